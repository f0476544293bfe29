/*
 * Tests Settings, which keeps the program's options in Inquiry.ini in a base folder; each IniKey
 * has a section, a name, a type and a default. text, integer and flag read the file again on every
 * call, while read() returns a Snapshot that keeps what it saw. setText, setInteger and setFlag
 * rewrite the file at once in code page 1251. They change only the key's line or add one, and
 * leave other lines, comments and line ends as they were. Names match in any case, and values that
 * don't parse give the default. A file that exists but can't be read reads as defaults and makes
 * every write throw Error instead of being replaced.
 */
#include "app/Error.h"
#include "app/Settings.h"

#include "support/ChildProcess.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <variant>

using velmora::IniKey;
using velmora::Settings;
using velmora::test::TempFolder;

namespace {

QString u8(const char* text) { return QString::fromUtf8(text); }

using Value = std::variant<QString, int, bool>;

// Reads a key through the accessor of its type.
Value readKey(const Settings::Snapshot& snapshot, IniKey key, const Value& like)
{
    // The alternative held by the expected value, not its content, picks the accessor, so each
    // case also states its key's type.
    if (std::holds_alternative<int>(like))
        return snapshot.integer(key);
    if (std::holds_alternative<bool>(like))
        return snapshot.flag(key);
    return snapshot.text(key);
}

// Marks each alternative differently (strings in quotes), so a text "0" never equals an integer 0
// and failures print in a readable form.
std::string show(const Value& v)
{
    if (const auto* s = std::get_if<QString>(&v))
        return '"' + s->toStdString() + '"';
    if (const auto* i = std::get_if<int>(&v))
        return std::to_string(*i);
    return std::get<bool>(v) ? "true" : "false";
}

// A key with the value one read must give; the value's alternative also chooses the accessor used.
struct KeyCase {
    IniKey key;
    Value expected;
};

} // namespace

TEST(Settings, FileIsInquiryIniInTheBaseFolder)
{
    // The file path is the folder plus Inquiry.ini, and a trailing slash on the folder gives no
    // doubled separator.
    EXPECT_EQ(Settings("/srv/archive").filePath(), "/srv/archive/Inquiry.ini");
    EXPECT_EQ(Settings("/srv/archive/").filePath(), "/srv/archive/Inquiry.ini");
}

TEST(Settings, DefaultsWhenThereIsNoFile)
{
    TempFolder folder;
    const Settings settings(folder.path());
    const QString admin = u8("Администратор");
    // BackupPath has the only default built from the base folder: its path plus "/Backup". Every
    // other default is fixed.
    const KeyCase cases[] = {
        {IniKey::SqlHostname, QString("localhost")},
        {IniKey::SqlUsername, QString("root")},
        {IniKey::SqlPassword, QString()},
        {IniKey::SqlDatabase, QString("inquiry")},
        {IniKey::SqlProtocol, QString("sqlite-3")},
        {IniKey::CommonUsername, admin},
        {IniKey::CommonPassword, QString()},
        {IniKey::LastUser, admin},
        {IniKey::Anketa, false},
        {IniKey::AutoBackup, true},
        {IniKey::WaUrl, QString()},
        {IniKey::BackupPath, folder.path() + "/Backup"},
        {IniKey::StorePath, QString()},
        {IniKey::AutoAdminLogon, false},
        {IniKey::Font, QString("Tahoma")},
        {IniKey::FontSize, 9},
        {IniKey::OnStartup, 0},
        {IniKey::Width, 0},
        {IniKey::Height, 0},
        {IniKey::Details, false},
        {IniKey::Region, QString()},
        {IniKey::Raion, QString()},
        {IniKey::City, QString()},
        {IniKey::Index, QString()},
        {IniKey::UseProxy, false},
        {IniKey::ProxyServer, QString()},
        {IniKey::ProxyPort, 0},
        {IniKey::ProxyUser, QString()},
        {IniKey::ProxyPassword, QString()},
    };
    // A file with unrelated content and numbers that are not numbers gives the same defaults.
    const QByteArray unrelated = "[COMMON]\r\nFontSize=big\r\nAutoBackup=\r\nOnStartup=x\r\n"
                                 "[Proxy]\r\nPort=none\r\n";
    // The empty content comes first and writes nothing, so the first round runs with no file at
    // all. The second round writes the unrelated file into the same folder. "big", an empty value,
    // "x" and "none" don't parse, so FontSize stays 9, AutoBackup true, and OnStartup and
    // ProxyPort 0.
    for (const QByteArray& content : {QByteArray(), unrelated}) {
        if (!content.isEmpty())
            folder.write("Inquiry.ini", content);
        // The snapshot is taken inside the loop, after that round's file has been written.
        const Settings::Snapshot snapshot = settings.read();
        for (const KeyCase& c : cases) {
            // The trace names the key as "section/name", so a failing row is known from the two
            // maps alone.
            SCOPED_TRACE((Settings::sectionOf(c.key) + "/" + Settings::nameOf(c.key)).toStdString());
            EXPECT_EQ(show(readKey(snapshot, c.key, c.expected)), show(c.expected));
        }
    }
}

TEST(Settings, ReadsEveryKeyOfAnOfficeFile)
{
    // Written by hand on a Windows machine: cp1251, CRLF, names in whatever case the clerk
    // typed. The same key names in different sections must not be confused.
    TempFolder folder;
    // Section headers come as sql, Common and PROXY, and key names in several cases. username and
    // password appear both under [sql] and [PROXY], and UserName and Password under [Common]. Each
    // must reach its own key.
    folder.write("Inquiry.ini",
                 "[sql]\r\n"
                 "HostName=db.archive.local\r\n"
                 "username=sqluser\r\n"
                 "password=sqlpass\r\n"
                 "database=archive2024\r\n"
                 "\r\n"
                 "[Common]\r\n"
                 "UserName=\xC8\xE2\xE0\xED\xEE\xE2\r\n"           // Иванов
                 "Password=autopass\r\n"
                 "lastuser=\xCF\xE5\xF2\xF0\xEE\xE2\r\n"           // Петров
                 "ANKETA=1\r\n"
                 "AutoBackup=0\r\n"
                 "wa_url=http://127.0.0.1:8080/api\r\n"
                 "BackupPath=D:\\Backup\\\xC0\xF0\xF5\xE8\xE2\r\n" // D:\Backup\Архив
                 "StorePath=D:\\Inquiry\\\xCE\xF2\xE2\xE5\xF2\xFB\r\n"
                 "AutoAdminLogon=1\r\n"
                 "Font=Times New Roman\r\n"
                 "FontSize=12\r\n"
                 "OnStartup=2\r\n"
                 "Width=1280\r\n"
                 "Height=1024\r\n"
                 "Details=1\r\n"
                 "Region=\xD2\xE2\xE5\xF0\xF1\xEA\xE0\xFF \xEE\xE1\xEB.\r\n" // Тверская обл.
                 "Raion=\xCA\xE0\xEB\xE8\xED\xE8\xED\xF1\xEA\xE8\xE9\r\n"      // Калининский
                 "City=\xD2\xE2\xE5\xF0\xFC\r\n"                                // Тверь
                 "Index=170000\r\n"
                 "[PROXY]\r\n"
                 "useproxy=1\r\n"
                 "server=proxy.local\r\n"
                 "port=3128\r\n"
                 "user=proxyuser\r\n"
                 "password=proxypass\r\n");
    const KeyCase cases[] = {
        {IniKey::SqlHostname, QString("db.archive.local")},
        {IniKey::SqlUsername, QString("sqluser")},
        {IniKey::SqlPassword, QString("sqlpass")},
        {IniKey::SqlDatabase, QString("archive2024")},
        {IniKey::CommonUsername, u8("Иванов")},
        {IniKey::CommonPassword, QString("autopass")},
        {IniKey::LastUser, u8("Петров")},
        {IniKey::Anketa, true},
        {IniKey::AutoBackup, false},
        {IniKey::WaUrl, QString("http://127.0.0.1:8080/api")},
        {IniKey::BackupPath, u8("D:\\Backup\\Архив")},
        {IniKey::StorePath, u8("D:\\Inquiry\\Ответы")},
        {IniKey::AutoAdminLogon, true},
        {IniKey::Font, QString("Times New Roman")},
        {IniKey::FontSize, 12},
        {IniKey::OnStartup, 2},
        {IniKey::Width, 1280},
        {IniKey::Height, 1024},
        {IniKey::Details, true},
        {IniKey::Region, u8("Тверская обл.")},
        {IniKey::Raion, u8("Калининский")},
        {IniKey::City, u8("Тверь")},
        {IniKey::Index, QString("170000")},
        {IniKey::UseProxy, true},
        {IniKey::ProxyServer, QString("proxy.local")},
        {IniKey::ProxyPort, 3128},
        {IniKey::ProxyUser, QString("proxyuser")},
        {IniKey::ProxyPassword, QString("proxypass")},
    };
    const Settings settings(folder.path());
    const Settings::Snapshot snapshot = settings.read();
    // One snapshot serves every row, so the file is parsed once for the whole table.
    for (const KeyCase& c : cases) {
        SCOPED_TRACE((Settings::sectionOf(c.key) + "/" + Settings::nameOf(c.key)).toStdString());
        EXPECT_EQ(show(readKey(snapshot, c.key, c.expected)), show(c.expected));
    }
    // The one-key readers see the same values.
    EXPECT_EQ(settings.text(IniKey::CommonUsername), u8("Иванов"));
    EXPECT_EQ(settings.integer(IniKey::ProxyPort), 3128);
    EXPECT_TRUE(settings.flag(IniKey::Anketa));
}

TEST(Settings, WritesCp1251WithWindowsLineEndings)
{
    TempFolder folder;
    Settings settings(folder.path());
    // The first key written is in COMMON, so a [COMMON] section is made first. Later keys are
    // added at its end, and [SQL] is added after it when first needed.
    settings.setText(IniKey::LastUser, u8("Администратор"));
    settings.setText(IniKey::SqlDatabase, "archive");
    settings.setInteger(IniKey::FontSize, 11);
    settings.setFlag(IniKey::Details, true);
    settings.setFlag(IniKey::AutoAdminLogon, false);
    settings.setText(IniKey::CommonUsername, u8("Иванов"));
    // FontSize was already written with 11. The second write changes that line in place to 10, so
    // it stays second and is not added again.
    settings.setInteger(IniKey::FontSize, 10);

    // Flags are stored as 1 and 0. Each key is written under the name Settings gives it, so
    // LastUser and username differ in case.
    EXPECT_EQ(folder.read("Inquiry.ini"),
              QByteArray("[COMMON]\r\n"
                         "LastUser=\xC0\xE4\xEC\xE8\xED\xE8\xF1\xF2\xF0\xE0\xF2\xEE\xF0\r\n"
                         "FontSize=10\r\n"
                         "Details=1\r\n"
                         "AutoAdminLogon=0\r\n"
                         "username=\xC8\xE2\xE0\xED\xEE\xE2\r\n"
                         "[SQL]\r\n"
                         "database=archive\r\n"));
    EXPECT_EQ(settings.text(IniKey::LastUser), u8("Администратор"));
    // Only SQL's username was never set, so it still reads its default even though COMMON holds a
    // key of that name.
    EXPECT_EQ(settings.text(IniKey::SqlUsername), "root"); // same name, other section
    EXPECT_EQ(settings.integer(IniKey::FontSize), 10);
    EXPECT_TRUE(settings.flag(IniKey::Details));
    // Hidden files are listed too, so a temporary or backup file left beside Inquiry.ini would
    // fail here.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"Inquiry.ini"});
}

TEST(Settings, WritingKeepsTheRestOfTheFile)
{
    TempFolder folder;
    // The file mixes CR LF and bare LF sections and has comments, a blank line, a spaced "username
    // = " line and a section Settings doesn't know.
    const QByteArray before =
        "; office settings, edited by hand\r\n"
        "[SQL]\r\n"
        "hostname=localhost\r\n"
        "\r\n"
        "[COMMON]\n"
        "username = \xC8\xE2\xE0\xED\xEE\xE2\n"
        "password=secret\n"
        "; the clerk's note\n"
        "[Custom]\r\n"
        "Something=else\r\n";
    folder.write("Inquiry.ini", before);
    Settings settings(folder.path());
    // The existing line keeps its spaces around "=" and its bare LF; only the value's bytes
    // change.
    settings.setText(IniKey::CommonUsername, u8("Петров"));
    // A new key goes straight after the section's last key line, before the comment that follows
    // it, and gets CR LF even in an LF section.
    settings.setInteger(IniKey::Width, 800);
    // An empty value is still written as "password=", placed after hostname and before the blank
    // line that ends [SQL].
    settings.setText(IniKey::SqlPassword, QString());
    // With no proxy section in the file, a "[Proxy]" section is appended after everything,
    // including the unknown [Custom] section.
    settings.setFlag(IniKey::UseProxy, false);

    EXPECT_EQ(folder.read("Inquiry.ini"),
              QByteArray("; office settings, edited by hand\r\n"
                         "[SQL]\r\n"
                         "hostname=localhost\r\n"
                         "password=\r\n"
                         "\r\n"
                         "[COMMON]\n"
                         "username = \xCF\xE5\xF2\xF0\xEE\xE2\n"
                         "password=secret\n"
                         "Width=800\r\n"
                         "; the clerk's note\n"
                         "[Custom]\r\n"
                         "Something=else\r\n"
                         "[Proxy]\r\n"
                         "UseProxy=0\r\n"));
    // CommonPassword was never set, so reading it back shows the hand-written value survived the
    // rewrites.
    EXPECT_EQ(settings.text(IniKey::CommonPassword), "secret");
    EXPECT_EQ(settings.text(IniKey::SqlPassword), "");
}

TEST(Settings, EveryReadSeesTheFileAsItIsNow)
{
    TempFolder folder;
    const Settings settings(folder.path());
    // No file exists yet, so the default is read.
    EXPECT_EQ(settings.text(IniKey::Font), "Tahoma");

    // Another window (another Settings object) writes; the file is edited by hand.
    Settings(folder.path()).setText(IniKey::Font, "Arial");
    // This object had already read once, yet it sees the other object's write, so nothing is
    // cached between calls.
    EXPECT_EQ(settings.text(IniKey::Font), "Arial");
    folder.write("Inquiry.ini", "[COMMON]\r\nFont=Verdana\r\n");
    EXPECT_EQ(settings.text(IniKey::Font), "Verdana");

    // A snapshot keeps what it read.
    const Settings::Snapshot snapshot = settings.read();
    folder.write("Inquiry.ini", "[COMMON]\r\nFont=Courier\r\n");
    EXPECT_EQ(snapshot.text(IniKey::Font), "Verdana");
    EXPECT_EQ(settings.text(IniKey::Font), "Courier");
    // Once the file is gone the next read falls back to the default rather than the last value
    // seen.
    QFile::remove(folder.file("Inquiry.ini"));
    EXPECT_EQ(settings.text(IniKey::Font), "Tahoma");
}

TEST(Settings, WriteFailureIsReportedInRussian)
{
    TempFolder folder;
    const QString missing = folder.file("gone");
    try {
        // The base folder itself doesn't exist, so writing fails. The path in the message is shown
        // with native separators.
        Settings(missing).setText(IniKey::City, "x");
        FAIL() << "no error";
    } catch (const velmora::Error& e) {
        EXPECT_EQ(e.text(), u8("Не удалось записать файл ") + QDir::toNativeSeparators(missing + "/Inquiry.ini")
                                + u8(": папка не найдена"));
    }
}

// A file that exists but cannot be read reads as defaults, but must not be replaced by a file
// with one key.
TEST(Settings, UnreadableFileIsNotOverwritten)
{
    TempFolder folder;
    const QString path = folder.file("Inquiry.ini");
    Settings settings(folder.path());

    // A folder with the file's name exists but can't be read as a file, which is the first
    // unreadable case.
    QDir().mkdir(path); // unreadable as a file for every user
    // Reading such a file gives the default (empty) value without throwing.
    EXPECT_EQ(settings.text(IniKey::City), "");
    try {
        // The write must throw with the read error instead of writing a file that holds one key.
        settings.setText(IniKey::Region, "x");
        FAIL() << "no error";
    } catch (const velmora::Error& e) {
        EXPECT_EQ(e.text(), u8("Не удалось прочитать файл ") + QDir::toNativeSeparators(path));
    }
    // The folder is removed so that a real file can be written at the same path for the second
    // case.
    QDir().rmdir(path);

    // A file its user may write but not read, in a folder the user may write to.
    const QByteArray content = "[COMMON]\r\nCity=keep\r\n";
    folder.write("Inquiry.ini", content);
    // The owner may write but not read. Root ignores these bits, so the check runs as another
    // user.
    QFile::setPermissions(path, QFile::WriteOwner);
    // Both the folder and the file go to the unprivileged user, so the child owns the file and may
    // write into the folder.
    ASSERT_TRUE(velmora::test::handToUnprivilegedUser(folder.path()));
    ASSERT_TRUE(velmora::test::handToUnprivilegedUser(path));
    // The lambda runs in a child process, and its returned string is the test's outcome; each
    // early return names the step that went wrong.
    const QString outcome = velmora::test::inChild([&]() -> QString {
        if (!velmora::test::dropRootPrivileges())
            return "cannot drop root privileges";
        // If the child could still read the file, the test would prove nothing, so that is
        // reported as its own outcome.
        if (QFile probe(path); probe.open(QIODevice::ReadOnly))
            return "the file is readable";
        if (settings.text(IniKey::City) != "")
            return "not the default";
        try {
            settings.setText(IniKey::Region, "x");
        } catch (const velmora::Error&) {
            return "refused";
        }
        return "written";
    });
    // Only "refused" passes: the read gave the default and the write threw rather than replacing
    // the file.
    EXPECT_EQ(outcome.toStdString(), "refused");
    // Read permission is given back so that the parent can compare the bytes.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(folder.read("Inquiry.ini"), content);
}
