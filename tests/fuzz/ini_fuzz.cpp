// Inquiry.ini as the program reads and rewrites it.
#include "FuzzCheck.h"

#include "app/Codepage.h"
#include "app/IniFile.h"

#include <QList>
#include <QRegularExpression>

#include <cstddef>
#include <cstdint>

using namespace velmora;

namespace {

struct Key {
    QString section;
    QString name;
    QString value;
};

const QString kMissing = QStringLiteral("\x01missing");

// Every key the profile answers for, found by asking it about each "name=" of the file.
QList<Key> keysRead(const IniFile& ini, const QByteArray& bytes, bool utf8)
{
    const QString text = utf8 ? QString::fromUtf8(bytes) : cp1251::decode(bytes);
    QList<Key> keys;
    QString section;
    for (QString line : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
        line = line.trimmed();
        if (line.startsWith(u'[') && line.lastIndexOf(u']') > 0) {
            section = line.mid(1, line.lastIndexOf(u']') - 1).trimmed();
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        const QString name = line.left(eq).trimmed();
        const QString value = ini.readString(section, name, kMissing);
        if (value != kMissing)
            keys.append({section, name, value});
    }
    return keys;
}

void expectKeys(const IniFile& ini, const QList<Key>& keys, const Key* except, const char* what)
{
    for (const Key& k : keys) {
        if (except && k.section.compare(except->section, Qt::CaseInsensitive) == 0
            && k.name.compare(except->name, Qt::CaseInsensitive) == 0)
            continue;
        const QString now = ini.readString(k.section, k.name, kMissing);
        fuzz::check(now == k.value, what, QStringLiteral("[%1] %2: %3 -> %4").arg(k.section, k.name, k.value, now));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const IniFile ini = IniFile::fromBytes(bytes);
    // Read and saved unchanged, the file keeps every byte.
    fuzz::check(ini.toBytes() == bytes, "an unchanged profile is saved differently");

    const bool utf8 = bytes.startsWith("\xEF\xBB\xBF");
    const QList<Key> keys = keysRead(ini, utf8 ? bytes.mid(3) : bytes, utf8);
    for (const Key& k : keys) {
        (void)ini.readInteger(k.section, k.name, 7);
        (void)ini.readBool(k.section, k.name);
    }

    // Writing one key, an added key and a new section leave every other key as it was read,
    // and the written ones read back as written.
    const QString value = QStringLiteral("D:\\Архив №1\\Inquiry.sdb");
    IniFile changed = ini;
    const Key* rewritten = keys.isEmpty() ? nullptr : &keys[qsizetype(size % keys.size())];
    if (rewritten)
        changed.writeString(rewritten->section, rewritten->name, value);
    const QString section = keys.isEmpty() ? QStringLiteral("COMMON") : keys.first().section;
    changed.writeString(section, QStringLiteral("FuzzAdded"), value);
    changed.writeInteger(QStringLiteral("FuzzSection"), QStringLiteral("Count"), -42);

    const IniFile reread = IniFile::fromBytes(changed.toBytes());
    expectKeys(reread, keys, rewritten, "a key read before another was written changed");
    if (rewritten)
        fuzz::check(reread.readString(rewritten->section, rewritten->name) == value, "a rewritten key reads back otherwise");
    // an added key may meet a same-named key already there: the first one wins, as on Windows
    if (ini.readString(section, QStringLiteral("FuzzAdded"), kMissing) == kMissing)
        fuzz::check(reread.readString(section, QStringLiteral("FuzzAdded")) == value, "an added key reads back otherwise");
    if (ini.readString(QStringLiteral("FuzzSection"), QStringLiteral("Count"), kMissing) == kMissing)
        fuzz::check(reread.readInteger(QStringLiteral("FuzzSection"), QStringLiteral("Count")) == -42,
                    "an added section reads back otherwise");
    return 0;
}
