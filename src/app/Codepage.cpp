#include "app/Codepage.h"

#include "app/Error.h"
#include "app/Platform.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <iconv.h>

namespace velmora::cp1251 {

namespace {

// One conversion descriptor per call: descriptors keep state and must not be shared between
// threads, and opening one costs far less than the file access around it.
class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from))
    {
        if (m_cd == reinterpret_cast<iconv_t>(-1))
            throw Error(QStringLiteral("Кодовая страница 1251 недоступна"));
    }
    ~Converter() { iconv_close(m_cd); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts as much as it can; returns false with errno set where it stopped.
    bool run(const char*& in, size_t& inLeft, char*& out, size_t& outLeft)
    {
        char* src = const_cast<char*>(in);
        const size_t rc = iconv(m_cd, &src, &inLeft, &out, &outLeft);
        in = src;
        return rc != static_cast<size_t>(-1);
    }

private:
    iconv_t m_cd;
};

bool isAscii(const QByteArray& bytes)
{
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// Length of the UTF-8 sequence starting with this byte (1 for a stray continuation byte).
size_t utf8Length(unsigned char lead)
{
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

} // namespace

QString decode(const QByteArray& bytes)
{
    if (isAscii(bytes))
        return QString::fromLatin1(bytes);

    static const char replacement[] = "\xEF\xBF\xBD"; // U+FFFD in UTF-8
    Converter conv("UTF-8", "CP1251");
    QByteArray utf8(bytes.size() * 3, Qt::Uninitialized); // no 1251 letter needs more than 3
    const char* in = bytes.constData();
    size_t inLeft = static_cast<size_t>(bytes.size());
    char* out = utf8.data();
    size_t outLeft = static_cast<size_t>(utf8.size());
    while (inLeft > 0 && !conv.run(in, inLeft, out, outLeft)) {
        if (errno != EILSEQ && errno != EINVAL)
            break;
        // A byte without a character: mark it and go on with the next one.
        for (const char c : {replacement[0], replacement[1], replacement[2]})
            *out++ = c;
        outLeft -= 3;
        ++in;
        --inLeft;
    }
    utf8.truncate(out - utf8.data());
    return QString::fromUtf8(utf8);
}

QByteArray encode(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    if (isAscii(utf8))
        return utf8;

    Converter conv("CP1251", "UTF-8");
    QByteArray result(utf8.size(), Qt::Uninitialized); // never more bytes than in UTF-8
    const char* in = utf8.constData();
    size_t inLeft = static_cast<size_t>(utf8.size());
    char* out = result.data();
    size_t outLeft = static_cast<size_t>(result.size());
    while (inLeft > 0 && !conv.run(in, inLeft, out, outLeft)) {
        if (errno != EILSEQ && errno != EINVAL)
            break;
        const size_t skip = std::min(utf8Length(static_cast<unsigned char>(*in)), inLeft);
        *out++ = '?';
        --outLeft;
        in += skip;
        inLeft -= skip;
    }
    result.truncate(out - result.data());
    return result;
}

bool readTextFile(const QString& path, QString* text)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *text = decode(file.readAll());
    return true;
}

void writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    const QString reason = platform::replaceFile(path, bytes);
    if (!reason.isEmpty())
        throw Error(QStringLiteral("Не удалось записать файл %1: %2").arg(QDir::toNativeSeparators(path), reason));
}

} // namespace velmora::cp1251
