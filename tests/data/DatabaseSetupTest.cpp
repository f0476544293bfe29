/*
 * Checks dbsetup, which turns a database name and connection keys into a working office database
 * in a folder and writes the keys to Inquiry.ini. The first test starts from an empty folder. It
 * compares the new file's schema with one built by createOfficeDatabase, then starts a DataModule
 * on it. The second shows that a file with tables is opened as it is, while an empty file gets its
 * tables in place. The third runs several failing set-ups, each in a fresh folder, and checks that
 * the folder's file list and the ini bytes are unchanged. The last covers needsSetup,
 * databaseNames and nameProblem.
 */
#include "answers/TemplateStore.h"
#include "app/Clock.h"
#include "app/Error.h"
#include "app/Settings.h"
#include "data/DataModule.h"
#include "data/Database.h"
#include "data/DatabaseSetup.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

// Lists every schema object of a database file as "type name", sorted by type and then name, so
// two files can be compared object by object whatever rows they hold.
QStringList schemaObjects(const QString& file)
{
    Database db;
    db.open(file);
    QStringList names;
    for (const QVariantList& row :
         db.rows(QStringLiteral("SELECT type || ' ' || name FROM sqlite_master ORDER BY type, name")))
        names << row.value(0).toString();
    return names;
}

// Spaces, quotes and non-Latin letters in the keys mean the ini must store and return them
// exactly. The database key also gives the file name, "архив 2027.sdb" in the first test.
const dbsetup::ConnectionKeys kKeys{QStringLiteral("db.archive.local"), QStringLiteral("clerk"),
                                    QStringLiteral("пароль \"1\""), QStringLiteral("архив 2027")};

} // namespace

TEST(DatabaseSetup, NewNameMakesAWorkingOfficeDatabaseAndWritesTheKeys)
{
    TempFolder folder; // empty: no schema/, no Inquiry.ini
    // Although the folder has no schema script and no ini, apply reports Created; the loop below
    // then finds the scripts and data files it needed in the folder.
    EXPECT_EQ(dbsetup::apply(folder.path(), kKeys), dbsetup::Outcome::Created);

    // Every table, view and trigger of the shipped script, and the shipped templates.
    TempFolder reference;
    {
        // The inner braces end this Database before schemaObjects opens the same file with its own
        // connection.
        Database db;
        db.open(reference.file(QStringLiteral("ref.sdb")));
        createOfficeDatabase(db);
    }
    // The file is named by the database key plus the .sdb extension.
    const QString made = folder.file(QStringLiteral("архив 2027.sdb"));
    EXPECT_EQ(schemaObjects(made), schemaObjects(reference.file(QStringLiteral("ref.sdb"))));
    {
        Database db;
        db.open(made);
        // A count above zero shows the shipped template rows were inserted, not only the table
        // created.
        EXPECT_GT(db.scalar(QStringLiteral("SELECT COUNT(*) FROM templates")).toInt(), 0);
    }
    for (const char* file : {"schema/sqlite.sql", "schema/sqlite_y.sql", "cities.dat", "regions.dat"})
        EXPECT_TRUE(QFileInfo::exists(folder.file(QString::fromLatin1(file)))) << file;

    // A new Settings reads the folder again, so the values checked are the ones written to the
    // file.
    const Settings::Snapshot ini = Settings(folder.path()).read();
    EXPECT_EQ(ini.text(IniKey::SqlProtocol), QStringLiteral("sqlite-3"));
    EXPECT_EQ(ini.text(IniKey::SqlHostname), kKeys.host);
    EXPECT_EQ(ini.text(IniKey::SqlUsername), kKeys.user);
    EXPECT_EQ(ini.text(IniKey::SqlPassword), kKeys.password);
    EXPECT_EQ(ini.text(IniKey::SqlDatabase), kKeys.database);

    // The next start works in it: settings, lists and this year's tables.
    Clock::setToday(QDate(2027, 2, 1));
    DataModule dm(folder.path());
    dm.DataModuleCreate();
    Clock::setToday(QDate());
    EXPECT_FALSE(dm.databaseSetupNeeded());
    EXPECT_TRUE(dm.isConnected());
    EXPECT_EQ(dm.workingYear(), 2027);
    // databaseNames gives names without the extension; here only the one just made.
    EXPECT_EQ(dbsetup::databaseNames(folder.path()), QStringList{kKeys.database});
}

TEST(DatabaseSetup, ExistingDatabaseIsOpenedNotRecreated)
{
    TempFolder folder;
    // makeOffice leaves an inquiry.sdb that already holds the tables.
    folder.makeOffice();
    {
        Database db;
        db.open(folder.file(QStringLiteral("inquiry.sdb")));
        // A marked settings value; if apply rebuilt the file, this value would be lost.
        db.exec(QStringLiteral("UPDATE settings SET value = 'ГКУ \"Архив\"' WHERE name = 'establishment'"));
    }
    // Empty password and a plain localhost host; the result is Opened because the file already has
    // tables.
    EXPECT_EQ(dbsetup::apply(folder.path(), {QStringLiteral("localhost"), QStringLiteral("root"), {},
                                             QStringLiteral("inquiry")}),
              dbsetup::Outcome::Opened);
    Database db;
    db.open(folder.file(QStringLiteral("inquiry.sdb")));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT value FROM settings WHERE name = 'establishment'")).toString(),
              QStringLiteral("ГКУ \"Архив\""));
    EXPECT_EQ(Settings(folder.path()).text(IniKey::SqlDatabase), QStringLiteral("inquiry"));

    // An empty file gets the tables in place.
    folder.write(QStringLiteral("empty.sdb"), QByteArray());
    // A zero-byte file counts as needing set-up, so apply fills it and reports Created rather than
    // Opened; needsSetup is false afterwards.
    EXPECT_EQ(dbsetup::apply(folder.path(), {{}, {}, {}, QStringLiteral("empty")}), dbsetup::Outcome::Created);
    EXPECT_FALSE(dbsetup::needsSetup(folder.file(QStringLiteral("empty.sdb"))));
}

// Whatever step fails, the folder holds no new database file and Inquiry.ini is unchanged.
TEST(DatabaseSetup, FailureLeavesNoHalfMadeFileAndNoChangedKeys)
{
    // CRLF lines compared byte for byte further down, so any rewrite of the ini, even with the
    // same keys, would fail the test.
    const QByteArray ini = "[SQL]\r\ndatabase=inquiry\r\nhostname=old\r\n";
    // Each case holds a label for the trace, the database name passed to apply, and a step that
    // spoils the folder before apply runs.
    struct Case {
        const char* what;
        QString name;
        std::function<void(TempFolder&)> prepare;
    } cases[] = {
        {"a statement of the script fails half-way", QStringLiteral("new"),
         [](TempFolder& f) {
             f.copySchema();
             QByteArray script = f.read(QStringLiteral("schema/sqlite.sql"));
             // The appended statement names a table that does not exist, so the script fails after
             // its earlier statements have already run. A partly built file would stay behind
             // unless apply removes it.
             script.append("\r\nINSERT INTO no_such_table VALUES (1);\r\n");
             f.write(QStringLiteral("schema/sqlite.sql"), script);
         }},
        {"Inquiry.ini cannot be replaced", QStringLiteral("new"),
         [](TempFolder& f) {
             QFile::remove(f.file(QStringLiteral("Inquiry.ini")));
             // A directory with content stands where the ini file is expected, so the ini cannot
             // be written over.
             QDir(f.path()).mkpath(QStringLiteral("Inquiry.ini/locked"));
         }},
        {"the name is a path", QStringLiteral("../outside"), [](TempFolder&) {}},
        {"the name is empty", QStringLiteral("  "), [](TempFolder&) {}},
        {"the file is not a database", QStringLiteral("junk"),
         [](TempFolder& f) { f.write(QStringLiteral("junk.sdb"), QByteArray(4096, 'x')); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        folder.write(QStringLiteral("Inquiry.ini"), ini);
        c.prepare(folder);
        // Only plain files are listed, so the schema/ and Inquiry.ini directories do not enter the
        // comparison.
        const QStringList before = QDir(folder.path()).entryList(QDir::Files, QDir::Name);
        try {
            dbsetup::apply(folder.path(), {QStringLiteral("server"), QStringLiteral("user"), {}, c.name});
            // Reached only if apply returned instead of throwing.
            ADD_FAILURE() << "the set-up must fail";
        } catch (const Error& e) {
            EXPECT_FALSE(e.text().isEmpty());
        }
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files, QDir::Name), before);
        // In the locked case Inquiry.ini is a directory, so its bytes are compared only when it is
        // a file.
        if (QFileInfo(folder.file(QStringLiteral("Inquiry.ini"))).isFile())
            EXPECT_EQ(folder.read(QStringLiteral("Inquiry.ini")), ini);
    }
}

TEST(DatabaseSetup, WhenTheProgramAsksForTheSetup)
{
    TempFolder folder;
    folder.makeOffice();
    folder.write(QStringLiteral("empty.sdb"), QByteArray());
    {
        Database db;
        db.open(folder.file(QStringLiteral("bare.sdb")));
        db.exec(QStringLiteral("PRAGMA user_version = 1")); // a header, still no table
    }
    // needsSetup is true for a missing file, a zero-byte file and a file with no table; it is
    // false for the office database made by makeOffice.
    EXPECT_TRUE(dbsetup::needsSetup(folder.file(QStringLiteral("missing.sdb"))));
    EXPECT_TRUE(dbsetup::needsSetup(folder.file(QStringLiteral("empty.sdb"))));
    EXPECT_TRUE(dbsetup::needsSetup(folder.file(QStringLiteral("bare.sdb"))));
    EXPECT_FALSE(dbsetup::needsSetup(folder.file(QStringLiteral("inquiry.sdb"))));
    // Every .sdb file is listed, sorted by name, including those that still need set-up.
    EXPECT_EQ(dbsetup::databaseNames(folder.path()),
              (QStringList{QStringLiteral("bare"), QStringLiteral("empty"), QStringLiteral("inquiry")}));

    // Each bad name gets a non-empty message: empty, a leading space, a path separator of either
    // kind, a leading dot, a colon or a question mark. Spaces inside, non-Latin letters, hyphens
    // and inner dots pass.
    for (const char* bad : {"", " архив", "a/b", "a\\b", "..", ".hidden", "a:b", "что?"})
        EXPECT_FALSE(dbsetup::nameProblem(QString::fromUtf8(bad)).isEmpty()) << bad;
    for (const char* good : {"inquiry", "архив 2027", "arch-1.old"})
        EXPECT_TRUE(dbsetup::nameProblem(QString::fromUtf8(good)).isEmpty()) << good;
}
