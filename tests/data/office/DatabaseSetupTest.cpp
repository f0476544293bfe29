/*
 * Tests the office database set-up, first for a local SQLite file and then for a database on a
 * test server. `dbsetup::apply` and `dbsetup::applyServer` either create the program's tables or
 * open a database that already has them, and report which through `Outcome`. Both write the SQL
 * keys to Inquiry.ini and put the schema scripts and list files into the folder. Any failure
 * throws an `Error` and leaves the folder's files, the server's databases and Inquiry.ini as they
 * were. The name checks and the listing helpers decide when the program asks for this set-up and
 * which names it accepts.
 */
#include "data/office/ShippedTemplates.h"
#include "app/Clock.h"
#include "app/Error.h"
#include "app/Settings.h"
#include "data/DataModule.h"
#include "data/engine/Database.h"
#include "data/office/DatabaseSetup.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

// Opens the file and lists each sqlite_master entry as "type name", sorted by type and then by
// name, for example "table settings". Two databases give equal lists only when they hold the same
// tables, indexes, views and triggers.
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

// The password holds Cyrillic letters and a double quote, and the database name holds a space. The
// keys must therefore reach Inquiry.ini exactly as given, and the name becomes the file stem.
const dbsetup::ConnectionKeys kKeys{QStringLiteral("db.archive.local"), QStringLiteral("clerk"),
                                    QStringLiteral("пароль \"1\""), QStringLiteral("архив 2027")};

} // namespace

TEST(DatabaseSetup, NewNameMakesAWorkingOfficeDatabaseAndWritesTheKeys)
{
    TempFolder folder; // empty: no schema/, no Inquiry.ini
    // The folder has no scripts, yet the set-up succeeds, so `apply` writes the shipped schema and
    // list files itself (checked below).
    EXPECT_EQ(dbsetup::apply(folder.path(), kKeys), dbsetup::Outcome::Created);

    // Every table, view and trigger of the shipped script, and the shipped templates.
    TempFolder reference;
    {
        Database db;
        db.open(reference.file(QStringLiteral("ref.sdb")));
        // The reference is built in another folder by the library call. Its scope closes the
        // connection before `schemaObjects` opens the file again.
        createOfficeDatabase(db);
    }
    // The file is the database name plus ".sdb", with the space kept.
    const QString made = folder.file(QStringLiteral("архив 2027.sdb"));
    EXPECT_EQ(schemaObjects(made), schemaObjects(reference.file(QStringLiteral("ref.sdb"))));
    {
        Database db;
        db.open(made);
        // A positive count shows that the shipped templates were inserted, not only the tables
        // made.
        EXPECT_GT(db.scalar(QStringLiteral("SELECT COUNT(*) FROM templates")).toInt(), 0);
    }
    for (const char* file : {"schema/sqlite.sql", "schema/sqlite_y.sql", "cities.dat", "regions.dat"})
        EXPECT_TRUE(QFileInfo::exists(folder.file(QString::fromLatin1(file)))) << file;

    // Each SQL key is read back from the written Inquiry.ini. A local file is marked by the
    // protocol "sqlite-3".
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
    // The fixed date is cleared right after the start, so it only decides the working year (2027)
    // and no later test runs with a frozen clock.
    Clock::setToday(QDate());
    EXPECT_FALSE(dm.databaseSetupNeeded());
    EXPECT_TRUE(dm.isConnected());
    EXPECT_EQ(dm.workingYear(), 2027);
    // Only "архив 2027.sdb" lies in the folder, so the listing holds just its stem.
    EXPECT_EQ(dbsetup::databaseNames(folder.path()), QStringList{kKeys.database});
}

TEST(DatabaseSetup, ExistingDatabaseIsOpenedNotRecreated)
{
    TempFolder folder;
    // `makeOffice` provides inquiry.sdb with the program's tables.
    folder.makeOffice();
    {
        Database db;
        db.open(folder.file(QStringLiteral("inquiry.sdb")));
        // A changed value marks this database; if set-up recreated it, the value would be gone.
        db.exec(QStringLiteral("UPDATE settings SET value = 'ГКУ \"Архив\"' WHERE name = 'establishment'"));
    }
    // Even with an empty password the result is `Opened`, and the keys still point Inquiry.ini at
    // this database (checked below).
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
    // A zero-byte file with the name already exists, yet the outcome is `Created` because the file
    // has no tables. Empty host, user and password do not stop a local set-up.
    EXPECT_EQ(dbsetup::apply(folder.path(), {{}, {}, {}, QStringLiteral("empty")}), dbsetup::Outcome::Created);
    EXPECT_FALSE(dbsetup::needsSetup(folder.file(QStringLiteral("empty.sdb"))));
}

// Whatever step fails, the folder holds no new database file and Inquiry.ini is unchanged.
TEST(DatabaseSetup, FailureLeavesNoHalfMadeFileAndNoChangedKeys)
{
    // The lines end in CRLF, and the check at the end compares bytes, so any rewrite of the file,
    // even one that keeps the same values, fails the case.
    const QByteArray ini = "[SQL]\r\ndatabase=inquiry\r\nhostname=old\r\n";
    struct Case {
        const char* what;
        QString name;
        // Runs after Inquiry.ini is written and before the file list is taken, so whatever it adds
        // counts as already there.
        std::function<void(TempFolder&)> prepare;
    } cases[] = {
        {"a statement of the script fails half-way", QStringLiteral("new"),
         [](TempFolder& f) {
             // The folder's own copy of the script gets a failing statement at its end. Every
             // earlier statement succeeds, so a partly filled database exists when the error
             // comes.
             f.copySchema();
             QByteArray script = f.read(QStringLiteral("schema/sqlite.sql"));
             script.append("\r\nINSERT INTO no_such_table VALUES (1);\r\n");
             f.write(QStringLiteral("schema/sqlite.sql"), script);
         }},
        {"Inquiry.ini cannot be replaced", QStringLiteral("new"),
         [](TempFolder& f) {
             QFile::remove(f.file(QStringLiteral("Inquiry.ini")));
             // A directory named Inquiry.ini makes replacing the file impossible. The comparison
             // at the end is skipped because the path is no longer a file.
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
        const QStringList before = QDir(folder.path()).entryList(QDir::Files, QDir::Name);
        try {
            // The outcome is ignored: only a thrown `Error` passes the case.
            dbsetup::apply(folder.path(), {QStringLiteral("server"), QStringLiteral("user"), {}, c.name});
            ADD_FAILURE() << "the set-up must fail";
        } catch (const Error& e) {
            EXPECT_FALSE(e.text().isEmpty());
        }
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files, QDir::Name), before);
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
    EXPECT_TRUE(dbsetup::needsSetup(folder.file(QStringLiteral("missing.sdb"))));
    EXPECT_TRUE(dbsetup::needsSetup(folder.file(QStringLiteral("empty.sdb"))));
    EXPECT_TRUE(dbsetup::needsSetup(folder.file(QStringLiteral("bare.sdb"))));
    EXPECT_FALSE(dbsetup::needsSetup(folder.file(QStringLiteral("inquiry.sdb"))));
    // The listing is sorted and holds every .sdb stem, including those still needing set-up;
    // missing.sdb is not there because no such file exists.
    EXPECT_EQ(dbsetup::databaseNames(folder.path()),
              (QStringList{QStringLiteral("bare"), QStringLiteral("empty"), QStringLiteral("inquiry")}));

    // Refused names include the empty one, a leading space, either path separator, "..", a leading
    // dot, a colon and a question mark.
    for (const char* bad : {"", " архив", "a/b", "a\\b", "..", ".hidden", "a:b", "что?"})
        EXPECT_FALSE(dbsetup::nameProblem(QString::fromUtf8(bad)).isEmpty()) << bad;
    for (const char* good : {"inquiry", "архив 2027", "arch-1.old"})
        EXPECT_TRUE(dbsetup::nameProblem(QString::fromUtf8(good)).isEmpty()) << good;
}

// --- A database on a server -------------------------------------------------------------

TEST(DatabaseSetup, ServerNameRules)
{
    // The length limit counts UTF-8 bytes, not characters: 63 ASCII letters pass and 64 fail. Each
    // U+0410 takes two bytes, so 31 of them (62 bytes) pass and 32 of them (64 bytes) fail.
    const struct {
        QString name;
        bool good;
    } cases[] = {
        {QString(), false},
        {QStringLiteral(" архив"), false},
        {QStringLiteral("архив "), false},
        {QStringLiteral("a\tb"), false},
        {QString(63, QLatin1Char('a')), true},
        {QString(64, QLatin1Char('a')), false}, // the server would cut it and never find it as typed
        {QString(31, QChar(0x0410)), true},     // 62 bytes in UTF-8
        {QString(32, QChar(0x0410)), false},    // 64 bytes
        // No file is made of it: what a file name cannot hold is fine here.
        {QStringLiteral("архив \"Ромашка\" O'Neil: 1/2"), true},
        {QStringLiteral(".archive"), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dbsetup::serverNameProblem(c.name).isEmpty(), c.good) << c.name.toStdString();
}

namespace {

// The set-up against the test server. Every database a case makes is dropped afterwards.
class ServerSetup : public ::testing::Test {
public:
    void SetUp() override
    {
        // With no server configured, `GTEST_SKIP` in `SetUp` skips the test body, so these tests
        // pass on a machine without one.
        const std::optional<ServerConnection> s = testServer();
        if (!s)
            GTEST_SKIP() << "no test server (VELMORA_TEST_SERVER): scripts/test starts one";
        server = *s;
        server.password = QStringLiteral("не нужен \"1\""); // trust: any password; it must be written as given
    }

    // A copy of the fixture's connection aimed at another database, leaving `server` itself
    // unchanged.
    ServerConnection at(const QString& database) const
    {
        ServerConnection c = server;
        c.database = database;
        return c;
    }

    // Each call opens its own connection to that database and lists the tables matching the
    // pattern "%"; the tests compare this whole list.
    static QStringList tablesOf(const ServerConnection& where)
    {
        Database db;
        db.openServer(where);
        return db.tables(QStringLiteral("%"));
    }

    ServerConnection server;
    ServerDatabases made;
};

} // namespace

// A new name becomes a database with every table and reference row of the script and the
// shipped templates; the name is taken as typed, quotes included, and found in the list; all
// the SQL keys are written and the next start works on it.
TEST_F(ServerSetup, NewNameMakesAWorkingDatabaseAndWritesTheKeys)
{
    TempFolder reference;
    reference.useBackend(Backend::Postgres);
    // A reference office on the Postgres backend supplies the expected table list and topic count
    // for the created databases.
    reference.makeOffice();
    Database ref;
    reference.openDatabase(ref);
    const QStringList expectedTables = ref.tables(QStringLiteral("%"));
    const qint64 expectedTopics = ref.scalar(QStringLiteral("SELECT COUNT(*) FROM v_topic")).toLongLong();
    ASSERT_FALSE(expectedTables.isEmpty());

    // One stem holds double quotes and another an apostrophe, so the name must survive quoting
    // both as an identifier and as a string.
    for (const QString& stem : {QStringLiteral("velmora_setup"), QStringLiteral("архив \"Ромашка\""), QStringLiteral("O'Neil")}) {
        SCOPED_TRACE(stem.toStdString());
        TempFolder folder; // empty: no schema/, no Inquiry.ini
        const ServerConnection where = at(made.name(stem));
        // Checked beforehand, so the later listing shows that the set-up made the database and did
        // not find one already there.
        EXPECT_FALSE(dbsetup::serverDatabaseNames(where).contains(where.database));
        EXPECT_EQ(dbsetup::applyServer(folder.path(), where), dbsetup::Outcome::Created);

        EXPECT_TRUE(dbsetup::serverDatabaseNames(where).contains(where.database));
        EXPECT_EQ(tablesOf(where), expectedTables);
        Database db;
        db.openServer(where);
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM v_topic")).toLongLong(), expectedTopics);
        EXPECT_GT(db.scalar(QStringLiteral("SELECT COUNT(*) FROM templates")).toInt(), 0);
        // The database must be made in UTF-8, so Cyrillic text is stored as written.
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT pg_encoding_to_char(encoding) FROM pg_database WHERE datname = ?1"),
                            {where.database})
                      .toString(),
                  QStringLiteral("UTF8"));
        db.close();

        const Settings::Snapshot ini = Settings(folder.path()).read();
        EXPECT_EQ(ini.text(IniKey::SqlProtocol), QStringLiteral("postgresql"));
        EXPECT_EQ(ini.text(IniKey::SqlHostname), where.host);
        // The port is stored and read back as a number.
        EXPECT_EQ(ini.integer(IniKey::SqlPort), where.port);
        EXPECT_EQ(ini.text(IniKey::SqlUsername), where.user);
        EXPECT_EQ(ini.text(IniKey::SqlPassword), where.password);
        EXPECT_EQ(ini.text(IniKey::SqlDatabase), where.database);
        EXPECT_EQ(ini.text(IniKey::SqlSslmode), where.sslmode);
        for (const char* file : {"schema/postgresql.sql", "schema/postgresql_y.sql", "cities.dat", "regions.dat"})
            EXPECT_TRUE(QFileInfo::exists(folder.file(QString::fromLatin1(file)))) << file;

        Clock::setToday(QDate(2027, 2, 1));
        DataModule dm(folder.path());
        dm.DataModuleCreate();
        Clock::setToday(QDate());
        // On failure the start's reason is printed, to tell a connection problem from a wrong key.
        EXPECT_TRUE(dm.isConnected()) << dm.connectFailure().toStdString();
        EXPECT_TRUE(dm.db().isServer());
        EXPECT_EQ(dm.workingYear(), 2027);
    }
}

// An existing database without the program's tables gets them; one with them is only opened,
// its data kept.
TEST_F(ServerSetup, ExistingDatabaseGetsTheTablesOnlyWhenItHasNone)
{
    TempFolder folder;
    const ServerConnection where = at(made.name(QStringLiteral("velmora_empty")));
    {
        Database admin;
        admin.openServer(server);
        // The database is made by hand from template0, so it starts with no tables, as the next
        // check confirms.
        admin.execScript(QStringLiteral("CREATE DATABASE \"%1\" TEMPLATE template0 ENCODING 'UTF8'").arg(where.database));
    }
    EXPECT_TRUE(tablesOf(where).isEmpty());
    // An existing database with no tables gets the schema and is reported as `Created`.
    EXPECT_EQ(dbsetup::applyServer(folder.path(), where), dbsetup::Outcome::Created);
    EXPECT_TRUE(tablesOf(where).contains(QStringLiteral("settings")));
    {
        Database db;
        db.openServer(where);
        db.exec(QStringLiteral("UPDATE settings SET value = ?1 WHERE name = 'establishment'"), {QStringLiteral("ГКУ \"Архив\"")});
    }
    TempFolder second;
    // A fresh folder finds the tables and only opens the database. Its own Inquiry.ini still gets
    // the database name.
    EXPECT_EQ(dbsetup::applyServer(second.path(), where), dbsetup::Outcome::Opened);
    Database db;
    db.openServer(where);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT value FROM settings WHERE name = 'establishment'")).toString(),
              QStringLiteral("ГКУ \"Архив\""));
    EXPECT_EQ(Settings(second.path()).text(IniKey::SqlDatabase), where.database);
}

// Whatever step fails, the server keeps no new database, and Inquiry.ini is unchanged. A server
// that cannot be reached is told apart, with the dialog's text and the server's reason.
TEST_F(ServerSetup, FailureLeavesNoNewDatabaseAndNoChangedKeys)
{
    const QByteArray ini = "[SQL]\r\ndatabase=inquiry\r\nhostname=old\r\n";
    struct Case {
        const char* what;
        std::function<ServerConnection(ServerSetup&)> where;
        std::function<void(TempFolder&)> prepare;
        // Marks the cases that must throw `ServerUnreachable` rather than a general `Error`.
        bool unreachable;
    } cases[] = {
        {"nothing listens on the port",
         [](ServerSetup& t) {
             ServerConnection c = t.at(t.made.name(QStringLiteral("velmora_refused")));
             // Port 1 is taken as a port nothing listens on, so the connection is refused.
             c.port = 1;
             return c;
         },
         [](TempFolder&) {}, true},
        {"the server has no such user",
         [](ServerSetup& t) {
             ServerConnection c = t.at(t.made.name(QStringLiteral("velmora_nouser")));
             // An unknown user also counts as an unreachable server, not as a failed set-up.
             c.user = QStringLiteral("нет_такого_пользователя");
             return c;
         },
         [](TempFolder&) {}, true},
        {"a statement of the script fails half-way",
         [](ServerSetup& t) { return t.at(t.made.name(QStringLiteral("velmora_badscript"))); },
         [](TempFolder& f) {
             f.copySchema();
             QByteArray script = f.read(QStringLiteral("schema/postgresql.sql"));
             script.append("\nINSERT INTO no_such_table VALUES (1);\n");
             f.write(QStringLiteral("schema/postgresql.sql"), script);
         },
         false},
        {"Inquiry.ini cannot be replaced",
         [](ServerSetup& t) { return t.at(t.made.name(QStringLiteral("velmora_noini"))); },
         [](TempFolder& f) {
             QFile::remove(f.file(QStringLiteral("Inquiry.ini")));
             QDir(f.path()).mkpath(QStringLiteral("Inquiry.ini/locked"));
         },
         false},
        {"the name is too long for the server",
         [](ServerSetup& t) { return t.at(QString(64, QLatin1Char('x'))); }, [](TempFolder&) {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        folder.write(QStringLiteral("Inquiry.ini"), ini);
        c.prepare(folder);
        const ServerConnection where = c.where(*this);
        try {
            dbsetup::applyServer(folder.path(), where);
            ADD_FAILURE() << "the set-up must fail";
        } catch (const dbsetup::ServerUnreachable& e) {
            EXPECT_TRUE(c.unreachable) << e.text().toStdString();
            // The message must begin with the dialog's fixed text, and the server's own reason
            // follows it.
            EXPECT_TRUE(e.text().startsWith(QStringLiteral("Не удается установить подлючение к серверу.\r\nПроверьте параметры, "
                                                           "а также запущен ли сервер и его доступность с этого компьютера")))
                << e.text().toStdString();
            // Listing databases over the same connection must fail the same way.
            EXPECT_THROW(dbsetup::serverDatabaseNames(where), dbsetup::ServerUnreachable);
        } catch (const Error& e) {
            EXPECT_FALSE(c.unreachable) << e.text().toStdString();
            EXPECT_FALSE(e.text().isEmpty());
        }
        // The check uses the fixture's working connection, since `where` may not connect at all.
        // For no case may the failed database remain on the server.
        EXPECT_FALSE(dbsetup::serverDatabaseNames(server).contains(where.database));
        if (QFileInfo(folder.file(QStringLiteral("Inquiry.ini"))).isFile()) {
            EXPECT_EQ(folder.read(QStringLiteral("Inquiry.ini")), ini);
        }
    }
}
