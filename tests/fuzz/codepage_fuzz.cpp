// Code page 1251 both ways: bytes from a file, and text on its way to one.
#include "FuzzCheck.h"

#include "app/Codepage.h"

#include <cstddef>
#include <cstdint>

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    // Every byte is one character, and every one but the undefined 0x98 comes back as it was.
    const QString text = cp1251::decode(bytes);
    fuzz::check(text.size() == bytes.size(), "decode: one character per byte");
    QByteArray expected = bytes;
    expected.replace('\x98', '?');
    fuzz::check(cp1251::encode(text) == expected, "decode then encode changes the bytes");

    // Text (the input read as UTF-8): one byte per character, '?' for what the code page lacks,
    // and what it has reads back unchanged.
    const QString utf8 = QString::fromUtf8(bytes);
    const QByteArray encoded = cp1251::encode(utf8);
    const QList<uint> chars = utf8.toUcs4();
    fuzz::check(encoded.size() == chars.size(), "encode: one byte per character", utf8);
    const QString back = cp1251::decode(encoded);
    const QList<uint> backChars = back.toUcs4();
    for (qsizetype i = 0; i < chars.size(); ++i) {
        if (backChars[i] != chars[i] && backChars[i] != '?')
            fuzz::fail("encode: a character became another", utf8);
    }
    return 0;
}
