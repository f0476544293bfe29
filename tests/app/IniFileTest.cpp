/*
 * Tests for the cp1251 helpers and for IniFile. The helpers are encode/decode, readTextFile and
 * writeFileAtomically, with failure and disk-full behaviour. For IniFile, reading tests parse
 * bytes with fromBytes and query values. Writing tests apply one write to a fixture and expect
 * toBytes to equal that fixture with exactly one substring replaced, which proves every other byte
 * survives. File tests run inside a TempFolder, and the disk-full test runs in a child process so
 * its file size limit cannot affect the test runner.
 */
#include "app/Codepage.h"
#include "app/Error.h"
#include "app/IniFile.h"

#include "support/ChildProcess.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>

using velmora::IniFile;
namespace cp1251 = velmora::cp1251;
using velmora::test::TempFolder;

namespace {

// Builds the QString from the literal's UTF-8 bytes.
QString u8(const char* text) { return QString::fromUtf8(text); }

// "Администратор" as the office's Windows machines store it.
const QByteArray kAdminCp1251("\xC0\xE4\xEC\xE8\xED\xE8\xF1\xF2\xF0\xE0\xF2\xEE\xF0");

} // namespace

// ---- code page helper ----------------------------------------------------------------------

TEST(Codepage, EncodesAndDecodesCyrillic)
{
    struct Case { const char* text; QByteArray bytes; };
    const Case cases[] = {
        {"plain ASCII 123", QByteArray("plain ASCII 123")},
        {"Администратор", kAdminCp1251},
        {"Ёлка ёж", QByteArray("\xA8\xEB\xEA\xE0 \xB8\xE6")},
        {"№ 5 — «да»", QByteArray("\xB9 5 \x97 \xAB\xE4\xE0\xBB")},
        {"Їжак, Ґанок, і", QByteArray("\xAF\xE6\xE0\xEA, \xA5\xE0\xED\xEE\xEA, \xB3")},
        {"€100", QByteArray("\x88" "100")},
        {"", QByteArray()},
    };
    // Each case is checked in both directions, so the table pins encode and decode to the same
    // mapping. An empty string maps to an empty byte array.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(cp1251::encode(u8(c.text)), c.bytes);
        EXPECT_EQ(cp1251::decode(c.bytes), u8(c.text));
    }
}

// Encoding replaces each character without a code page byte with '?'. The emoji case shows a
// surrogate pair yields one '?', so encode works per code point, not per UTF-16 unit.
TEST(Codepage, CharactersOutsideTheCodePageBecomeQuestionMarks)
{
    struct Case { const char* text; QByteArray bytes; };
    const Case cases[] = {
        {"Müller", QByteArray("M?ller")},
        {"日本", QByteArray("??")},
        {"я😀я", QByteArray("\xFF?\xFF")},   // a character beyond the BMP is one '?'
        {"中", QByteArray("?")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(cp1251::encode(u8(c.text)), c.bytes);
    }
}

TEST(Codepage, EveryDefinedByteSurvivesARoundTrip)
{
    QByteArray all;
    // Byte 0 is left out, and 0x98 is skipped because it decodes to U+FFFD, which cannot encode
    // back to 0x98.
    for (int b = 1; b < 256; ++b)
        if (b != 0x98) // the one byte without a character
            all.append(char(b));
    const QString text = cp1251::decode(all);
    // Equal sizes prove each byte decodes to exactly one UTF-16 unit.
    EXPECT_EQ(text.size(), all.size());
    EXPECT_EQ(cp1251::encode(text), all);

    EXPECT_EQ(cp1251::decode(QByteArray("a\x98z")), QStringView(u"a\uFFFDz").toString());
}

// The decoded text keeps "\r\n" as stored; readTextFile does no line-ending conversion.
TEST(Codepage, ReadTextFile)
{
    TempFolder folder;
    folder.write("list.dat", "\xCC\xEE\xF1\xEA\xE2\xE0\r\n\xD2\xE2\xE5\xF0\xFC\r\n");
    QString text = "untouched";
    ASSERT_TRUE(cp1251::readTextFile(folder.file("list.dat"), &text));
    EXPECT_EQ(text, u8("Москва\r\nТверь\r\n"));

    text = "untouched";
    // A missing path and a folder both return false and leave the out-parameter as it was.
    EXPECT_FALSE(cp1251::readTextFile(folder.file("missing.dat"), &text));
    EXPECT_FALSE(cp1251::readTextFile(folder.path(), &text)); // a folder is not a file
    EXPECT_EQ(text, "untouched");
}

// The old content is longer than the new, so any leftover tail would show. Writing an empty array
// must still create the file.
TEST(Codepage, WriteFileAtomicallyReplacesTheFileAndLeavesNothingElse)
{
    TempFolder folder;
    folder.write("report.html", "old content that is longer than the new one");
    cp1251::writeFileAtomically(folder.file("report.html"), "new");
    EXPECT_EQ(folder.read("report.html"), QByteArray("new"));
    cp1251::writeFileAtomically(folder.file("empty.txt"), QByteArray());
    EXPECT_TRUE(QFileInfo::exists(folder.file("empty.txt")));
    // Listing hidden entries too ensures no temporary file is left beside the targets.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"empty.txt", "report.html"}));
}

// The error text names the path with native separators and a reason in Russian. velmora::Error
// carries it in text().
TEST(Codepage, WriteFileAtomicallyReportsAFailureInRussian)
{
    TempFolder folder;
    const QString path = folder.file("no such folder/Inquiry.ini");
    try {
        cp1251::writeFileAtomically(path, "x");
        FAIL() << "no error";
    } catch (const velmora::Error& e) {
        EXPECT_EQ(e.text(), u8("Не удалось записать файл ") + QDir::toNativeSeparators(path)
                                + u8(": папка не найдена"));
    }
}

TEST(Codepage, WriteFileAtomicallyKeepsTheOldFileWhenTheDiskIsFull)
{
    // The child may write 4 KiB per file. Less than Qt's write buffer reaches the disk only at
    // the final flush; more is written at once.
    constexpr rlim_t kLimit = 4096;
    // The original content that must survive both failed writes.
    const QByteArray old = "[SQL]\r\ndatabase=office\r\n";
    struct Case { const char* title; qsizetype size; };
    // Both sizes exceed the 4 KiB limit; 10000 still fits in the write buffer, while 300000 does
    // not.
    const Case cases[] = {{"fails at the final flush", 10000}, {"fails while writing", 300000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TempFolder folder;
        folder.write("Inquiry.ini", old);
        const QString path = folder.file("Inquiry.ini");
        // The lambda runs in a child process with the file size limit set. Its return value
        // carries the error text back, or a marker string when setrlimit fails or no error is
        // thrown.
        const QString error = velmora::test::inChild([&]() -> QString {
            if (!velmora::test::limitFileSize(kLimit))
                return "setrlimit failed";
            try {
                cp1251::writeFileAtomically(path, QByteArray(c.size, 'x'));
            } catch (const velmora::Error& e) {
                return e.text();
            }
            return "no error";
        });
        // Comparing std::string values makes a mismatch print readable text.
        EXPECT_EQ(error.toStdString(), (u8("Не удалось записать файл ") + QDir::toNativeSeparators(path)
                                        + u8(": превышен допустимый размер файла")).toStdString());
        // After the failure the original file is byte-identical, and no temporary file remains.
        EXPECT_EQ(folder.read("Inquiry.ini"), old);
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList({"Inquiry.ini"}));
    }
}

// ---- reading -------------------------------------------------------------------------------

namespace {

// A hand-edited profile: odd spacing, letter case, comments, duplicates.
const QByteArray kProfile =
    "; settings of the register\r\n"
    "top=above all sections\r\n"
    "\r\n"
    "[SQL]\r\n"
    "hostname=server1\r\n"
    "  UserName   =   clerk  \r\n"
    "\tpassword\t=\t\r\n"
    "database = \"my base\" \r\n"
    "quote1='x'\r\n"
    "quote2=\"x'\r\n"
    "quote3=\"\r\n"
    "equation=a=b=c\r\n"
    ";hidden=1\r\n"
    "no value here\r\n"
    "hostname=second copy is ignored\r\n"
    "[ common ]\r\n"
    "username=\xC0\xE4\xEC\xE8\xED\xE8\xF1\xF2\xF0\xE0\xF2\xEE\xF0\r\n"
    "\xC3\xEE\xF0\xEE\xE4=\xCC\xEE\xF1\xEA\xE2\xE0\r\n"
    "[Broken\r\n"
    "tail=in common still\r\n"
    "[sql]\r\n"
    "extra=duplicate sections: only the first one counts\r\n";

} // namespace

// The profile pins these rules. Section and key names match in any letter case, Cyrillic included.
// Spaces and tabs around names and values are trimmed. One matching pair of quotes is stripped.
// The first '=' splits key from value. Lines starting with ';' and lines without '=' are ignored.
// The first duplicate key and first duplicate section win. An unclosed "[Broken" header opens no
// section. Keys above every header belong to the empty section name.
TEST(IniFileRead, FollowsWindowsProfileRules)
{
    const IniFile ini = IniFile::fromBytes(kProfile);
    struct Case { const char* section; const char* key; const char* expected; };
    const Case cases[] = {
        {"SQL", "hostname", "server1"},
        {"sql", "HOSTNAME", "server1"},
        {"SQL", "username", "clerk"},
        {"SQL", "password", ""},                      // present and empty: not the default
        {"SQL", "database", "my base"},
        {"SQL", "quote1", "x"},
        {"SQL", "quote2", "\"x'"},                     // quotes that do not match stay
        {"SQL", "quote3", "\""},
        {"SQL", "equation", "a=b=c"},
        {"SQL", ";hidden", "<default>"},
        {"SQL", "no value here", "<default>"},
        {"SQL", "extra", "<default>"},
        {"Common", "USERNAME", "Администратор"},
        {"COMMON", "город", "Москва"},
        {"COMMON", "ГОРОД", "Москва"},
        {"COMMON", "tail", "in common still"},
        {"", "top", "above all sections"},
        {"COMMON", "hostname", "<default>"},
        {"Proxy", "Server", "<default>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(ini.readString(u8(c.section), u8(c.key), "<default>"), u8(c.expected));
    }
}

TEST(IniFileRead, AnyLineEnding)
{
    // Each line ending is tried on a file that ends with it and one that does not.
    const char* const endings[] = {"\r\n", "\n", "\r"};
    for (const char* eol : endings) {
        for (const bool terminated : {true, false}) {
            SCOPED_TRACE(QByteArray(eol).toHex().toStdString() + (terminated ? " terminated" : " open"));
            QByteArray bytes = QByteArray("[COMMON]") + eol + "Font=Arial" + eol + eol
                               + "[Proxy]" + eol + "Port=8080";
            if (terminated)
                bytes += eol;
            const IniFile ini = IniFile::fromBytes(bytes);
            EXPECT_EQ(ini.readString("COMMON", "Font"), "Arial");
            EXPECT_EQ(ini.readInteger("Proxy", "Port", -1), 8080);
            // toBytes must return the input unchanged, so parsing keeps the original bytes and
            // line endings.
            EXPECT_EQ(ini.toBytes(), bytes);
        }
    }
}

TEST(IniFileRead, MissingFileIsEmpty)
{
    TempFolder folder;
    // Both a missing file and a folder load as an empty IniFile without throwing. Every read then
    // returns its default.
    for (const QString& path : {folder.file("Inquiry.ini"), folder.path()}) {
        const IniFile ini = IniFile::load(path);
        EXPECT_EQ(ini.readString("SQL", "hostname", "localhost"), "localhost");
        EXPECT_EQ(ini.readInteger("COMMON", "FontSize", 9), 9);
        EXPECT_TRUE(ini.toBytes().isEmpty());
    }
}

// readInteger trims, strips quotes, takes an optional sign and the leading digits, and stops at
// the first non-digit. It returns the default when no digit follows the sign or the number
// overflows int. For example, "12px" gives 12, and "- 5" gives 77. readBool follows the same
// parse: zero is false, any other number is true, and non-numbers give the default.
TEST(IniFileRead, IntegersAndFlags)
{
    struct Case { const char* value; int asInteger; bool asFlag; };
    // Default 77 / true shows where the default is taken.
    const Case cases[] = {
        {"42", 42, true},
        {"0", 0, false},
        {"  -7  ", -7, true},
        {"+3", 3, true},
        {"007", 7, true},
        {"12px", 12, true},           // leading digits count, the rest is ignored
        {"0x10", 0, false},           // no hex: the digits stop at 'x'
        {"\"5\"", 5, true},           // quotes go first, as for text
        {"2147483647", 2147483647, true},
        {"-2147483648", -2147483647 - 1, true},
        {"2147483648", 77, true},     // does not fit an int
        {"99999999999999999999", 77, true},
        {"abc", 77, true},
        {"yes", 77, true},
        {"-", 77, true},
        {"", 77, true},
        {"- 5", 77, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const QByteArray bytes = "[COMMON]\r\nvalue=" + cp1251::encode(u8(c.value)) + "\r\n";
        const IniFile ini = IniFile::fromBytes(bytes);
        EXPECT_EQ(ini.readInteger("COMMON", "value", 77), c.asInteger);
        EXPECT_EQ(ini.readBool("COMMON", "value", true), c.asFlag);
    }
    // "no" is not a number, so readBool returns the default, here false.
    const IniFile ini = IniFile::fromBytes("[COMMON]\r\nword=no\r\n");
    EXPECT_FALSE(ini.readBool("COMMON", "word", false));
    EXPECT_FALSE(ini.readBool("COMMON", "missing", false));
    EXPECT_TRUE(ini.readBool("COMMON", "missing", true));
    EXPECT_EQ(ini.readInteger("NOSECTION", "value", -3), -3);
}

TEST(IniFileRead, Utf8FileWithByteOrderMark)
{
    // Notepad saves a hand-edited file like this; Windows reads it as UTF-8.
    const QByteArray bytes = "\xEF\xBB\xBF[COMMON]\r\nCity=" + u8("Тверь").toUtf8() + "\r\n";
    // A file starting with the UTF-8 byte order mark is read and written as UTF-8. The mark stays,
    // and the new key is appended in UTF-8 rather than cp1251.
    IniFile ini = IniFile::fromBytes(bytes);
    EXPECT_EQ(ini.readString("COMMON", "City"), u8("Тверь"));
    ini.writeString("COMMON", "Region", u8("Тверская обл."));
    EXPECT_EQ(ini.toBytes(), bytes + "Region=" + u8("Тверская обл.").toUtf8() + "\r\n");
}

// ---- writing -------------------------------------------------------------------------------

namespace {

// Comments, blank lines, mixed line endings, stray lines, a byte outside the code page and a
// last line without a line ending: none of it may change when another key is written.
const QByteArray kOfficeFile =
    "; Velmora settings\r\n"
    "\r\n"
    "[SQL]\n"
    "hostname = db-host\r\n"
    "  Database=inquiry\r\n"
    "garbage line \x98 without equals\r\n"
    "\r\n"
    "; proxy below is for the web service\r\n"
    "[Proxy]\r\n"
    "[COMMON]\r\n"
    "Font=Tahoma\n"
    "Font=ignored duplicate\r\n"
    "; trailing comment of COMMON\r\n"
    "\r\n"
    "[Last]\r\n"
    "key=value";

} // namespace

TEST(IniFileWrite, ChangesOnlyTheLineOfTheKey)
{
    struct Case {
        const char* name;
        const char* section;
        const char* key;
        const char* value;
        QByteArray before;  // bytes of kOfficeFile replaced ...
        QByteArray after;   // ... by these
    };
    const Case cases[] = {
        {"existing key keeps its spacing and line ending", "SQL", "hostname", "other",
         "hostname = db-host\r\n", "hostname = other\r\n"},
        {"key in other letter case keeps its name on disk", "sql", "DATABASE", "archive",
         "  Database=inquiry\r\n", "  Database=archive\r\n"},
        {"empty value", "SQL", "hostname", "", "hostname = db-host\r\n", "hostname = \r\n"},
        {"LF line keeps LF; only the first duplicate changes", "COMMON", "FONT", "Arial",
         "Font=Tahoma\n", "Font=Arial\n"},
        {"new key after the last key of its section", "SQL", "username", "root",
         "  Database=inquiry\r\n", "  Database=inquiry\r\nusername=root\r\n"},
        {"new key after the last key, before trailing comments", "COMMON", "Width", "800",
         "Font=ignored duplicate\r\n", "Font=ignored duplicate\r\nWidth=800\r\n"},
        {"new key in a section without keys", "proxy", "UseProxy", "1",
         "[Proxy]\r\n", "[Proxy]\r\nUseProxy=1\r\n"},
        {"new key in the last section of an unterminated file", "Last", "next", "2",
         "key=value", "key=value\r\nnext=2\r\n"},
        {"existing key on the unterminated last line", "LAST", "Key", "v2",
         "key=value", "key=v2"},
        {"new section at the end", "Новая", "Ключ", "Значение",
         "key=value", "key=value\r\n[\xCD\xEE\xE2\xE0\xFF]\r\n\xCA\xEB\xFE\xF7=\xC7\xED\xE0\xF7\xE5\xED\xE8\xE5\r\n"},
        {"line breaks in a value stay on one line", "SQL", "hostname", "a\r\nb\nc",
         "hostname = db-host\r\n", "hostname = a b c\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each "before" must occur exactly once in the fixture, so the replace below changes only
        // the intended spot.
        ASSERT_EQ(kOfficeFile.count(c.before), 1);
        QByteArray expected = kOfficeFile;
        expected.replace(c.before, c.after);

        IniFile ini = IniFile::fromBytes(kOfficeFile);
        ini.writeString(u8(c.section), u8(c.key), u8(c.value));
        EXPECT_EQ(ini.toBytes(), expected);
        // The written value reads back at once and after a fresh parse.
        const QString back = QString(u8(c.value)).replace(QStringLiteral("\r\n"), " ").replace('\n', ' ');
        EXPECT_EQ(ini.readString(u8(c.section), u8(c.key), "<default>"), back);
        // Reparsing the written bytes checks that what toBytes produces parses to the same value.
        EXPECT_EQ(IniFile::fromBytes(ini.toBytes()).readString(u8(c.section), u8(c.key), "<default>"), back);
    }
}

TEST(IniFileWrite, NumbersAndFlagsAsDecimalText)
{
    // A default-constructed IniFile is empty. Sections and keys appear in the order first written,
    // and the second write of Details replaces its line in place.
    IniFile ini;
    ini.writeInteger("COMMON", "Width", 1024);
    ini.writeInteger("COMMON", "Height", -1);
    ini.writeBool("COMMON", "Details", true);
    ini.writeBool("Proxy", "UseProxy", false);
    ini.writeBool("COMMON", "Details", false);
    EXPECT_EQ(ini.toBytes(), QByteArray("[COMMON]\r\nWidth=1024\r\nHeight=-1\r\nDetails=0\r\n"
                                        "[Proxy]\r\nUseProxy=0\r\n"));
    // The two-argument readInteger is used here on a key that exists, so its default does not
    // matter.
    EXPECT_EQ(ini.readInteger("common", "width"), 1024);
    EXPECT_FALSE(ini.readBool("COMMON", "Details", true));
}

// save writes cp1251, turning the character outside the code page into '?'. It creates the file
// where none existed and leaves no other file in the folder.
TEST(IniFileWrite, SavesCp1251AndReadsItBack)
{
    TempFolder folder;
    const QString path = folder.file("Inquiry.ini");
    IniFile ini = IniFile::load(path);
    ini.writeString("COMMON", "username", u8("Администратор"));
    ini.writeString("COMMON", "City", u8("Müllerstadt"));
    ini.save(path);

    EXPECT_EQ(folder.read("Inquiry.ini"),
              "[COMMON]\r\nusername=" + kAdminCp1251 + "\r\nCity=M?llerstadt\r\n");
    EXPECT_EQ(IniFile::load(path).readString("Common", "UserName"), u8("Администратор"));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"Inquiry.ini"});
}

TEST(IniFileWrite, SaveKeepsUntouchedBytes)
{
    TempFolder folder;
    folder.write("Inquiry.ini", kOfficeFile);
    IniFile ini = IniFile::load(folder.file("Inquiry.ini"));
    // Writing a value equal to the stored one, with the key in a different case, must leave every
    // byte unchanged. That includes the stray line, the 0x98 byte and the mixed line endings.
    ini.writeString("SQL", "Database", "inquiry");  // same value: the file must not change
    ini.save(folder.file("Inquiry.ini"));
    EXPECT_EQ(folder.read("Inquiry.ini"), kOfficeFile);
}
