#include "app/Settings.h"

#include "app/Error.h"

#include <QDir>
#include <QFile>

#include <array>
#include <utility>

namespace velmora {

namespace {

enum class Type { Text, Integer, Flag };

struct KeySpec {
    IniKey key;
    const char* section;
    const char* name;
    Type type;
    const char* defaultValue;  // UTF-8; integers and flags as decimal text
    bool underBaseFolder;      // the default is a path below the base folder
};

// Keys nobody reads back (StorePath, AutoAdminLogon, Width, Height, Details) have no default
// of their own; they read as empty or 0.
constexpr std::array kKeys{
    KeySpec{IniKey::SqlHostname, "SQL", "hostname", Type::Text, "localhost", false},
    KeySpec{IniKey::SqlUsername, "SQL", "username", Type::Text, "root", false},
    KeySpec{IniKey::SqlPassword, "SQL", "password", Type::Text, "", false},
    KeySpec{IniKey::SqlDatabase, "SQL", "database", Type::Text, "inquiry", false},
    // Which engine holds the data: "sqlite-3" (the file; host, user and password are not used)
    // or "postgresql" (the server at hostname:port, the database named by "database").
    KeySpec{IniKey::SqlProtocol, "SQL", "protocol", Type::Text, "sqlite-3", false},
    KeySpec{IniKey::SqlPort, "SQL", "port", Type::Integer, "5432", false},
    KeySpec{IniKey::SqlSslmode, "SQL", "sslmode", Type::Text, "prefer", false},
    KeySpec{IniKey::CommonUsername, "COMMON", "username", Type::Text, "Администратор", false},
    KeySpec{IniKey::CommonPassword, "COMMON", "password", Type::Text, "", false},
    KeySpec{IniKey::LastUser, "COMMON", "LastUser", Type::Text, "Администратор", false},
    KeySpec{IniKey::Anketa, "COMMON", "Anketa", Type::Flag, "0", false},
    KeySpec{IniKey::AutoBackup, "COMMON", "AutoBackup", Type::Flag, "1", false},
    KeySpec{IniKey::WaUrl, "COMMON", "WA_URL", Type::Text, "", false},
    KeySpec{IniKey::BackupPath, "COMMON", "BackupPath", Type::Text, "Backup", true},
    KeySpec{IniKey::StorePath, "COMMON", "StorePath", Type::Text, "", false},
    KeySpec{IniKey::AutoAdminLogon, "COMMON", "AutoAdminLogon", Type::Flag, "0", false},
    KeySpec{IniKey::Font, "COMMON", "Font", Type::Text, "Tahoma", false},
    KeySpec{IniKey::FontSize, "COMMON", "FontSize", Type::Integer, "9", false},
    KeySpec{IniKey::OnStartup, "COMMON", "OnStartup", Type::Integer, "0", false},
    KeySpec{IniKey::Width, "COMMON", "Width", Type::Integer, "0", false},
    KeySpec{IniKey::Height, "COMMON", "Height", Type::Integer, "0", false},
    KeySpec{IniKey::Details, "COMMON", "Details", Type::Flag, "0", false},
    KeySpec{IniKey::Region, "COMMON", "Region", Type::Text, "", false},
    KeySpec{IniKey::Raion, "COMMON", "Raion", Type::Text, "", false},
    KeySpec{IniKey::City, "COMMON", "City", Type::Text, "", false},
    KeySpec{IniKey::Index, "COMMON", "Index", Type::Text, "", false},
    KeySpec{IniKey::UseProxy, "Proxy", "UseProxy", Type::Flag, "0", false},
    KeySpec{IniKey::ProxyServer, "Proxy", "Server", Type::Text, "", false},
    KeySpec{IniKey::ProxyPort, "Proxy", "Port", Type::Integer, "0", false},
    KeySpec{IniKey::ProxyUser, "Proxy", "User", Type::Text, "", false},
    KeySpec{IniKey::ProxyPassword, "Proxy", "Password", Type::Text, "", false},
    // Seconds; a dead web service must not hang the program.
    KeySpec{IniKey::WaConnectTimeout, "COMMON", "WA_ConnectTimeout", Type::Integer, "10", false},
    KeySpec{IniKey::WaTimeout, "COMMON", "WA_Timeout", Type::Integer, "60", false},
    // Seconds between checks for other workstations' changes; 0 turns the check off.
    KeySpec{IniKey::RefreshSeconds, "COMMON", "RefreshSeconds", Type::Integer, "10", false},
    // Megabytes: the most of a web service's reply that is taken in. A misbehaving site must not
    // fill the memory; a large office may raise it.
    KeySpec{IniKey::WaMaxReplyMB, "COMMON", "WA_MaxReplyMB", Type::Integer, "8", false},
};

// The table is looked up by position, so its order must follow the enum.
constexpr bool tableFollowsEnum()
{
    for (std::size_t i = 0; i < kKeys.size(); ++i)
        if (static_cast<std::size_t>(kKeys[i].key) != i)
            return false;
    return true;
}
static_assert(tableFollowsEnum(), "kKeys must list the keys in the order of IniKey");
static_assert(kKeys.size() == static_cast<std::size_t>(IniKey::WaMaxReplyMB) + 1,
              "every IniKey needs a row in kKeys");

const KeySpec& spec(IniKey key, Type expected)
{
    const KeySpec& s = kKeys[static_cast<std::size_t>(key)];
    // Reading a flag as text or a size as a flag is a slip in the caller.
    Q_ASSERT_X(s.type == expected, "Settings", s.name);
    Q_UNUSED(expected);
    return s;
}

QString joinPath(const QString& folder, const QString& name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

QString defaultText(const KeySpec& s, const QString& baseFolder)
{
    const QString value = QString::fromUtf8(s.defaultValue);
    return s.underBaseFolder ? joinPath(baseFolder, value) : value;
}

int defaultInteger(const KeySpec& s)
{
    return QByteArray(s.defaultValue).toInt();
}

} // namespace

Settings::Settings(const QString& baseFolder) : m_baseFolder(baseFolder) {}

QString Settings::filePath() const
{
    return joinPath(m_baseFolder, QStringLiteral("Inquiry.ini"));
}

QString Settings::sectionOf(IniKey key)
{
    return QString::fromLatin1(kKeys[static_cast<std::size_t>(key)].section);
}

QString Settings::nameOf(IniKey key)
{
    return QString::fromLatin1(kKeys[static_cast<std::size_t>(key)].name);
}

Settings::Snapshot Settings::read() const
{
    return Snapshot(IniFile::load(filePath()), m_baseFolder);
}

QString Settings::text(IniKey key) const { return read().text(key); }
int Settings::integer(IniKey key) const { return read().integer(key); }
bool Settings::flag(IniKey key) const { return read().flag(key); }

IniFile Settings::loadForChange() const
{
    // Reading an unreadable file gives defaults, but writing over it would lose every other
    // key, so a file that exists and cannot be read is left alone.
    const QString path = filePath();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (file.exists())
            throw Error(QStringLiteral("Не удалось прочитать файл %1").arg(QDir::toNativeSeparators(path)));
        return IniFile();
    }
    return IniFile::fromBytes(file.readAll());
}

void Settings::setText(IniKey key, const QString& value)
{
    const KeySpec& s = spec(key, Type::Text);
    IniFile ini = loadForChange();
    ini.writeString(QString::fromLatin1(s.section), QString::fromLatin1(s.name), value);
    ini.save(filePath());
}

void Settings::setInteger(IniKey key, int value)
{
    const KeySpec& s = spec(key, Type::Integer);
    IniFile ini = loadForChange();
    ini.writeInteger(QString::fromLatin1(s.section), QString::fromLatin1(s.name), value);
    ini.save(filePath());
}

void Settings::setFlag(IniKey key, bool value)
{
    const KeySpec& s = spec(key, Type::Flag);
    IniFile ini = loadForChange();
    ini.writeBool(QString::fromLatin1(s.section), QString::fromLatin1(s.name), value);
    ini.save(filePath());
}

void Settings::setValues(const QList<QPair<IniKey, QVariant>>& values)
{
    IniFile ini = loadForChange();
    for (const auto& [key, value] : values) {
        const KeySpec& s = kKeys[static_cast<std::size_t>(key)];
        const QString section = QString::fromLatin1(s.section);
        const QString name = QString::fromLatin1(s.name);
        switch (s.type) {
        case Type::Text:
            ini.writeString(section, name, value.toString());
            break;
        case Type::Integer:
            ini.writeInteger(section, name, value.toInt());
            break;
        case Type::Flag:
            ini.writeBool(section, name, value.toBool());
            break;
        }
    }
    ini.save(filePath());
}

Settings::Snapshot::Snapshot(IniFile file, QString baseFolder)
    : m_file(std::move(file)), m_baseFolder(std::move(baseFolder))
{
}

QString Settings::Snapshot::text(IniKey key) const
{
    const KeySpec& s = spec(key, Type::Text);
    return m_file.readString(QString::fromLatin1(s.section), QString::fromLatin1(s.name),
                             defaultText(s, m_baseFolder));
}

int Settings::Snapshot::integer(IniKey key) const
{
    const KeySpec& s = spec(key, Type::Integer);
    return m_file.readInteger(QString::fromLatin1(s.section), QString::fromLatin1(s.name),
                              defaultInteger(s));
}

bool Settings::Snapshot::flag(IniKey key) const
{
    const KeySpec& s = spec(key, Type::Flag);
    return m_file.readBool(QString::fromLatin1(s.section), QString::fromLatin1(s.name),
                           defaultInteger(s) != 0);
}

} // namespace velmora
