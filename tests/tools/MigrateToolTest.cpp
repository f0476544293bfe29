/*
 * Runs the velmora-migrate tool as a separate process against an office folder and a fresh
 * database on the test server, then checks the result from both sides. ServerDatabase creates and
 * drops a uniquely named empty target, and toServer builds the tool's command line from its
 * connection. movingTables and tableRows read each table's rows in a stable key order, so the
 * file's rows can be compared with what the server gives back. One test moves a demo office and
 * checks rows, id sequences, Inquiry.ini, the renamed file, and the program and tools reopening
 * from the server. The others check that refusals, rejected rows and bad arguments end the run and
 * leave the folder and the server database unchanged.
 */
#include "app/Clock.h"
#include "app/Codepage.h"
#include "app/Settings.h"
#include "data/DataModule.h"
#include "data/engine/Database.h"
#include "data/search/InquirySearch.h"
#include "data/engine/YearTables.h"
#include "support/TestSupport.h"
#include "support/WebService.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include <atomic>
#include <functional>
#include <optional>

using namespace velmora;
using velmora::test::TempFolder;
using velmora::test::ToolRun;

namespace {

// One fixed day is given both to the demo tool's --today and to Clock::setToday, so the current
// year's table name used below is the one the program opens as its working year.
const QDate kToday(2026, 6, 15);

ToolRun migrateTool(const QStringList& args) { return test::runTool(QStringLiteral("velmora-migrate"), args, QStringLiteral("/")); }

// An empty database of the test server, made for one test and dropped after it.
class ServerDatabase {
public:
    // The name is made unique per process, per object made in it and per millisecond slice, so
    // parallel test processes and several targets in one process do not collide.
    ServerDatabase()
    {
        // Atomic, so that objects constructed at the same time still get distinct numbers.
        static std::atomic<int> made{0};
        where = *test::testServer();
        where.database = QStringLiteral("velmora_mig_%1_%2_%3")
                             .arg(QCoreApplication::applicationPid())
                             .arg(made++)
                             .arg(QDateTime::currentMSecsSinceEpoch() % 100000);
        // Connects with the test server's own settings rather than where, because the target
        // database does not exist yet.
        Database admin;
        admin.openServer(*test::testServer());
        // Copying template0 with an explicit encoding and C.UTF-8 locale gives every target the
        // same empty contents and text handling, whatever template1 holds or the server's defaults
        // are.
        admin.exec(QStringLiteral("CREATE DATABASE \"%1\" TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C.UTF-8' "
                                  "LC_CTYPE 'C.UTF-8'")
                       .arg(where.database));
    }
    // FORCE lets the drop go through even while a connection to the target is still open, and any
    // failure is swallowed, because an exception leaving a destructor would end the test program.
    ~ServerDatabase()
    {
        try {
            Database admin;
            admin.openServer(*test::testServer());
            admin.exec(QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(where.database));
        } catch (...) {
            // Left for the throwaway server to take with it.
        }
    }
    // Not copyable, because each copy would try to drop the same database in its destructor.
    ServerDatabase(const ServerDatabase&) = delete;
    ServerDatabase& operator=(const ServerDatabase&) = delete;

    // Opens a new connection on each call, so it sees whatever a tool run has committed; the
    // refusal tests compare its result before and after a run.
    QStringList tables()
    {
        Database db;
        db.openServer(where);
        return db.tables(QStringLiteral("%"));
    }

    // The test server's connection settings with only the database name replaced.
    ServerConnection where;
};

// No password is passed, and the folder comes last as the tool's one positional argument; the
// first test later checks that Inquiry.ini ends up with an empty password and sslmode disable.
QStringList toServer(const ServerConnection& c, const QString& folder)
{
    return {QStringLiteral("--to-server"), QStringLiteral("--host"), c.host,        QStringLiteral("--port"),
            QString::number(c.port),       QStringLiteral("--user"), c.user,        QStringLiteral("--database"),
            c.database,                    QStringLiteral("--sslmode"), QStringLiteral("disable"), folder};
}

// The file's tables that move: all but the engine's own and the full-text index.
QStringList movingTables(Database& file)
{
    QStringList out;
    // The name filters are prefix matches, so any table whose name begins with inquiry_search is
    // left out along with the engine's sqlite_ tables.
    for (const QString& t : file.tables(QStringLiteral("%"))) {
        if (!t.startsWith(QLatin1String("sqlite_")) && !t.startsWith(QLatin1String("inquiry_search")))
            out << t;
    }
    return out;
}

// Every row of a table in key order, as the engine gives the values back.
QList<QVariantList> tableRows(Database& db, const QString& table)
{
    const QStringList columns = db.columns(table);
    // The sort key is id when the table has one and otherwise its first column, so the file and
    // the server list rows in the same order.
    const QString key = columns.contains(QStringLiteral("id")) ? QStringLiteral("id") : columns.value(0);
    // On the server a non-id key is compared byte by byte with COLLATE "C", which sorts text as
    // SQLite's default BINARY collation does; id is left as it is.
    const QString order = db.isServer() && key != QLatin1String("id") ? key + QStringLiteral(" COLLATE \"C\"") : key;
    // Table and key names are spliced into the SQL text, so they must be names as the engine
    // itself lists them.
    return db.rows(QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(table, order));
}

QByteArray digestOf(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened, one that does not exist included, gives an empty digest, so
    // comparing digests also checks that an absent file stays absent.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// A new office's file with the tables of two years and a few inquiries in each.
void makeSmallOffice(const TempFolder& folder)
{
    folder.makeOffice();
    // Marks the folder as a file office, the state the move starts from; the first test checks
    // that the tool later sets the protocol to postgresql.
    Settings(folder.path()).setValues({{IniKey::SqlProtocol, QStringLiteral("sqlite-3")}});
    QString yearScript;
    // Inside this void helper, ASSERT_TRUE returns only from the helper, not from the calling
    // test.
    ASSERT_TRUE(cp1251::readTextFile(folder.file(QStringLiteral("schema/sqlite_y.sql")), &yearScript));
    Database db;
    db.open(folder.file(QStringLiteral("inquiry.sdb")));
    // Each of two consecutive years gets its tables from the year script and three complete
    // inquiries, so both years have rows to move.
    for (int year : {2025, 2026}) {
        db.execScript(yeartables::createScript(yearScript, year));
        for (int n = 1; n <= 3; ++n)
            test::insertRow(db, QStringLiteral("inquiries%1").arg(year), test::completeInquiry(n));
    }
}


} // namespace

// A demo office of two years moved to a fresh server database: every row with its id, ids that
// go on past the highest one the file ever gave, Inquiry.ini pointing at the server with the old
// one kept, the file renamed, and the program then opening the same journal from the server.
TEST(MigrateTool, DemoOfficeMovesWithEveryRowAndTheProgramOpensItFromTheServer)
{
    // Skipped rather than failed when no test server is configured.
    if (!test::testServer())
        GTEST_SKIP() << "VELMORA_TEST_SERVER is not set";
    TempFolder folder;
    // 300 inquiries are generated as of kToday, so the demo's current-year table is the one named
    // thisYear below.
    ToolRun demo = test::runTool(QStringLiteral("velmora-demo"),
                                 {QStringLiteral("--inquiries"), QStringLiteral("300"), QStringLiteral("--today"),
                                  kToday.toString(Qt::ISODate), QStringLiteral("--force"), folder.path()});
    ASSERT_EQ(demo.code, 0) << demo.err.toStdString();

    // The program's today is set to the same day, so DataModule opens that year's journal both
    // before and after the move.
    Clock::setToday(kToday);
    int journalRows = 0;
    {
        // Kept in its own scope so the module has closed the file before it is opened directly and
        // before the tool runs.
        DataModule dm(folder.path());
        dm.DataModuleCreate();
        ASSERT_TRUE(dm.isConnected());
        // The journal row count as the program shows it; it is compared with the server-backed
        // module at the end.
        journalRows = dm.zInquiry->recordCount();
        // A few changes, so that the change history has rows to move.
        dm.values().user = CurrentUser{1, QStringLiteral("Администратор"), RoleAdministrator};
        const QString table = dm.inquiriesTable();
        for (int i = 0; i < 3; ++i)
            dm.db().exec(QStringLiteral("UPDATE %1 SET notes = ?1 WHERE id = (SELECT MAX(id) - ?2 FROM %1)").arg(table),
                         {QStringLiteral("Заметка %1").arg(i), i});
    }
    const QString thisYear = QStringLiteral("inquiries%1").arg(kToday.year());
    QMap<QString, QList<QVariantList>> fileRows;
    // The current year's highest id, read before it is deleted; a new row on the server must get
    // deletedId + 1.
    qint64 deletedId = 0;
    int fileVersion = 0;
    {
        Database file;
        file.open(folder.file(QStringLiteral("inquiry.sdb")));
        // Values that a careless copy changes: bytes that are not text, NULL next to an empty
        // text, a real without an exact decimal form. And the year's last inquiry deleted: its
        // id must not come back for a new row.
        test::insertRow(file, QStringLiteral("templates"),
                        {{QStringLiteral("template_name"), QStringLiteral("Двоичный \"шаблон\"")},
                         {QStringLiteral("template"), QByteArray("\x00\xff\x7f\\x00'", 7)}});
        // The lowest id gets an empty text note and 0.1, which has no exact binary form, while the
        // next id gets NULL, so a move that merged NULL with empty text or rounded reals fails the
        // row comparison.
        file.exec(QStringLiteral("UPDATE %1 SET notes = '', prepaid = 0.1 WHERE id = (SELECT MIN(id) FROM %1)").arg(thisYear));
        file.exec(QStringLiteral("UPDATE %1 SET notes = NULL WHERE id = (SELECT MIN(id) + 1 FROM %1)").arg(thisYear));
        deletedId = file.scalar(QStringLiteral("SELECT MAX(id) FROM %1").arg(thisYear)).toLongLong();
        file.exec(QStringLiteral("DELETE FROM %1 WHERE id = ?1").arg(thisYear), {deletedId});
        // The deleted row leaves the journal, so the expected count drops by one.
        --journalRows;
        // Both tables exist in the file before the move; movingTables leaves the index out of the
        // comparison, because the server builds its own.
        ASSERT_TRUE(file.tableExists(QStringLiteral("inquiry_search")));
        ASSERT_TRUE(file.tableExists(QStringLiteral("history")));
        // Snapshots every moving table while the file is still in place, since a successful run
        // renames it.
        for (const QString& t : movingTables(file))
            fileRows.insert(t, tableRows(file, t));
        // The server must report this same schema version after the move.
        fileVersion = file.engine().schemaVersion();
    }
    // Rows in the previous year's table and in the history table make sure that the move covers
    // more than one year and the change history.
    ASSERT_TRUE(fileRows.contains(QStringLiteral("inquiries%1").arg(kToday.year() - 1)));
    ASSERT_GT(fileRows.value(QStringLiteral("history")).size(), 0);
    // Kept to check that the tool's backup holds the old Inquiry.ini byte for byte.
    const QByteArray oldIni = folder.read(QStringLiteral("Inquiry.ini"));

    // Declared here so the target is dropped when the test ends, however it ends.
    ServerDatabase target;
    const ToolRun r = migrateTool(toServer(target.where, folder.path()));
    ASSERT_EQ(r.code, 0) << r.err.toStdString() << r.out.toStdString();
    // The summary must count exactly the moving tables, and the per-table line must give the
    // current year's row count.
    EXPECT_TRUE(r.out.contains(QStringLiteral("Перенос завершён: таблиц %1").arg(fileRows.size()))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("  %1: строк %2").arg(thisYear).arg(fileRows.value(thisYear).size())))
        << r.out.toStdString();

    {
        Database server;
        server.openServer(target.where);
        // The server must hold exactly the moved tables plus its own two; both lists are sorted,
        // so their order does not matter.
        QStringList expected = fileRows.keys();
        // The server's own: its schema version and the search index, built by the move.
        expected << QStringLiteral("schema_version") << QStringLiteral("inquiry_search");
        expected.sort();
        QStringList tables = server.tables(QStringLiteral("%"));
        tables.sort();
        EXPECT_EQ(tables, expected);
        // Each table is compared row by row, in the same key order and with the values as each
        // engine returns them.
        for (auto it = fileRows.cbegin(); it != fileRows.cend(); ++it)
            EXPECT_EQ(tableRows(server, it.key()), it.value()) << it.key().toStdString();
        EXPECT_EQ(server.engine().schemaVersion(), fileVersion);
        qint64 inquiries = 0;
        // Sums the rows of every year table that search::years lists; the index must hold one row
        // per inquiry.
        for (const int year : search::years(server))
            inquiries += server.scalar(QStringLiteral("SELECT count(*) FROM inquiries%1").arg(year)).toLongLong();
        EXPECT_EQ(server.scalar(QStringLiteral("SELECT count(*) FROM inquiry_search")).toLongLong(), inquiries);
        // Searching for the first non-empty declarant as a quoted phrase shows the index was
        // filled with text, not only created.
        const QString declarant =
            server.scalar(QStringLiteral("SELECT declarant FROM %1 WHERE declarant <> '' ORDER BY id LIMIT 1").arg(thisYear)).toString();
        EXPECT_FALSE(search::find(server, QLatin1Char('"') + declarant + QLatin1Char('"'), 5).isEmpty()) << declarant.toStdString();

        // New rows continue after the file's ids, the deleted inquiry's included.
        EXPECT_EQ(test::insertRow(server, thisYear, test::completeInquiry(9999)), deletedId + 1);
        // The first value of v_user's last row in key order; a new user must get the next number
        // after it.
        const qint64 lastUser = fileRows.value(QStringLiteral("v_user")).last().value(0).toLongLong();
        EXPECT_EQ(test::insertRow(server, QStringLiteral("v_user"), {{QStringLiteral("user_name"), QStringLiteral("Новый")}}),
                  lastUser + 1);
        // The probe rows are removed so that the journal on the server again holds only the moved
        // rows when the module counts them below.
        server.exec(QStringLiteral("DELETE FROM %1 WHERE reg_id = 9999").arg(thisYear));
        server.exec(QStringLiteral("DELETE FROM v_user WHERE user_name = 'Новый'"));
    }

    // The tool keeps the original settings file as Inquiry.ini.bak.
    EXPECT_EQ(folder.read(QStringLiteral("Inquiry.ini.bak")), oldIni);
    // Inquiry.ini is read again from disk; every connection field must name the target, with
    // sslmode as passed and no password.
    const Settings::Snapshot ini = Settings(folder.path()).read();
    EXPECT_EQ(ini.text(IniKey::SqlProtocol), QStringLiteral("postgresql"));
    EXPECT_EQ(ini.text(IniKey::SqlHostname), target.where.host);
    EXPECT_EQ(ini.integer(IniKey::SqlPort), target.where.port);
    EXPECT_EQ(ini.text(IniKey::SqlUsername), target.where.user);
    EXPECT_EQ(ini.text(IniKey::SqlDatabase), target.where.database);
    EXPECT_EQ(ini.text(IniKey::SqlSslmode), QStringLiteral("disable"));
    EXPECT_TRUE(ini.text(IniKey::SqlPassword).isEmpty());
    // The file itself no longer opens under its old name; it stays beside it with the .migrated
    // suffix.
    EXPECT_FALSE(QFileInfo::exists(folder.file(QStringLiteral("inquiry.sdb"))));
    EXPECT_TRUE(QFileInfo::exists(folder.file(QStringLiteral("inquiry.sdb.migrated"))));

    {
        // Opened through Inquiry.ini alone: the module must now be on the server and show the same
        // journal row count as before the move.
        DataModule dm(folder.path());
        dm.DataModuleCreate();
        ASSERT_TRUE(dm.isConnected());
        EXPECT_TRUE(dm.db().isServer());
        EXPECT_EQ(dm.workingYear(), kToday.year());
        EXPECT_EQ(dm.zInquiry->recordCount(), journalRows);
    }

    // The scheduled tools follow Inquiry.ini to the server as the program does.
    const ToolRun found = test::runTool(QStringLiteral("velmora-search"), {QStringLiteral("--find"), QStringLiteral("справка"),
                                                                           QStringLiteral("--limit"), QStringLiteral("3"), folder.path()});
    EXPECT_EQ(found.code, 0) << found.err.toStdString();
    // --limit 3 must give exactly three result lines.
    EXPECT_EQ(found.out.count(QLatin1Char('\n')), 3) << found.out.toStdString();
    // The history chain, moved table by table, must still verify on the server.
    const ToolRun chain = test::runTool(QStringLiteral("velmora-history"), {QStringLiteral("--verify"), folder.path()});
    EXPECT_EQ(chain.code, 0) << chain.err.toStdString() << chain.out.toStdString();
    // Clears the fixed day with an invalid QDate.
    Clock::setToday(QDate());
}

// Each refusal exits with its reason before anything changes: Inquiry.ini, the file and what
// lies beside it stay as they were, and so does the server database the run was pointed at.
TEST(MigrateTool, RefusalsLeaveTheFolderAndTheServerAsTheyWere)
{
    if (!test::testServer())
        GTEST_SKIP() << "VELMORA_TEST_SERVER is not set";
    // Each case gives its name, a step that prepares folder and target, the text expected on
    // stderr, and whether a local writer holds the file during the run.
    struct Case {
        const char* name;
        // Prepares the folder and the target; returns where the run goes.
        std::function<ServerConnection(TempFolder&, ServerDatabase&)> prepare;
        QString message;
        bool writerHoldsTheFile = false;
    };
    const QList<Case> cases{
        {"a second run on the moved folder",
         [](TempFolder& folder, ServerDatabase& target) {
             // This step migrates once and must succeed; the run under test then repeats the move
             // on the already moved folder.
             const ToolRun once = migrateTool(toServer(target.where, folder.path()));
             EXPECT_EQ(once.code, 0) << once.err.toStdString();
             return target.where;
         },
         QStringLiteral("уже перенесены на сервер")},
        {"a target that already has a table",
         [](TempFolder&, ServerDatabase& target) {
             Database db;
             db.openServer(target.where);
             // One table is enough to make the target count as not empty.
             db.exec(QStringLiteral("CREATE TABLE notes (id integer)"));
             return target.where;
         },
         QStringLiteral("не пуста: в ней уже есть таблицы (notes)")},
        {"a server that refuses the connection",
         [](TempFolder&, ServerDatabase& target) {
             ServerConnection c = target.where;
             // A port where nothing listens, so the connection is refused.
             c.port = velmora::test::closedPort();
             return c;
         },
         QStringLiteral("Не удается установить")},
        {"a database that does not exist",
         [](TempFolder&, ServerDatabase& target) {
             ServerConnection c = target.where;
             // The server is reachable, but this database name does not exist on it.
             c.database += QStringLiteral("_none");
             return c;
         },
         QStringLiteral("does not exist")},
        {"a file already renamed",
         [](TempFolder& folder, ServerDatabase& target) {
             // Leaves only the .migrated file, as a finished move would.
             QFile::rename(folder.file(QStringLiteral("inquiry.sdb")), folder.file(QStringLiteral("inquiry.sdb.migrated")));
             return target.where;
         },
         QStringLiteral("не найден, а рядом есть")},
        {"a file another workstation is writing to", [](TempFolder&, ServerDatabase& target) { return target.where; },
         QStringLiteral("занят"), true},
    };
    // Digests of these four files are taken after preparation and again after the run; one that is
    // absent has an empty digest, so a file appearing also counts as a change.
    const QStringList names{QStringLiteral("Inquiry.ini"), QStringLiteral("Inquiry.ini.bak"), QStringLiteral("inquiry.sdb"),
                            QStringLiteral("inquiry.sdb.migrated")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder and target for each case, so no case sees what another left behind.
        TempFolder folder;
        makeSmallOffice(folder);
        ServerDatabase target;
        const ServerConnection where = c.prepare(folder, target);
        QList<QByteArray> before;
        for (const QString& n : names)
            before << digestOf(folder.file(n));
        // Compared after the run, so the target keeps whatever the preparation put there and
        // nothing more.
        const QStringList tablesBefore = target.tables();

        // Taken only now: closing any descriptor of the file in this process (reading it above)
        // would drop this process's locks on it.
        std::optional<Database> writer;
        if (c.writerHoldsTheFile) {
            writer.emplace();
            writer->open(folder.file(QStringLiteral("inquiry.sdb")));
            // BEGIN IMMEDIATE takes SQLite's reserved lock for writing, and the no-op UPDATE
            // writes inside that transaction, so the tool finds the file busy.
            writer->exec(QStringLiteral("BEGIN IMMEDIATE"));
            writer->exec(QStringLiteral("UPDATE settings SET value = value"));
        }
        const ToolRun r = migrateTool(toServer(where, folder.path()));
        // The writer is ended before the files are read again for their digests.
        writer.reset();
        // Refusals end with status 1; argument errors end with status 2.
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
        // No completion summary may appear for a refused run.
        EXPECT_FALSE(r.out.contains(QStringLiteral("Перенос завершён"))) << r.out.toStdString();
        for (int i = 0; i < names.size(); ++i)
            EXPECT_EQ(digestOf(folder.file(names[i])), before[i]) << names[i].toStdString();
        EXPECT_EQ(target.tables(), tablesBefore);
    }
}

// A row the server cannot take as it is ends the whole move: the transaction is rolled back, so
// the server database is empty again, the folder is as it was and the message names the table.
// The server refuses a text in an integer column outright; a text with a NUL inside is cut short
// on the way and only the read-back check finds it.
TEST(MigrateTool, ARowTheServerCannotHoldRollsEverythingBack)
{
    if (!test::testServer())
        GTEST_SKIP() << "VELMORA_TEST_SERVER is not set";
    // Each case has a statement run on the file, its bound values and the text expected on stderr.
    struct Case {
        const char* name;
        QString statement;
        QVariantList values;
        QString message;
    };
    const QList<Case> cases{
        {"text in an integer column", QStringLiteral("UPDATE inquiries2026 SET reg_id = 'x' WHERE id = 2"), {},
         QStringLiteral("Сервер не принял строки таблицы inquiries2026")},
        {"a NUL inside a text", QStringLiteral("UPDATE organisations SET address = ?1"),
         {QString(QStringLiteral("ул. Ленина, 1") + QChar(0) + QStringLiteral("кв. 2"))},
         QStringLiteral("таблица organisations: строк поровну (1), но данные различаются")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        // A fresh office for each case, so a rejected move in one case cannot affect the next.
        makeSmallOffice(folder);
        {
            Database file;
            file.open(folder.file(QStringLiteral("inquiry.sdb")));
            // Adds an organisations row, so the UPDATE in the NUL case has a row to change.
            test::insertRow(file, QStringLiteral("organisations"), {{QStringLiteral("name"), QStringLiteral("Архив")}});
            file.exec(c.statement, c.values);
        }
        const QByteArray ini = folder.read(QStringLiteral("Inquiry.ini"));
        // The file's digest and the Inquiry.ini bytes, both taken before the run, must be the same
        // after the failed move.
        const QByteArray sdb = digestOf(folder.file(QStringLiteral("inquiry.sdb")));
        ServerDatabase target;

        const ToolRun r = migrateTool(toServer(target.where, folder.path()));
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
        // Besides naming the table, stderr must say that the server database was left empty, and
        // tables() confirms this.
        EXPECT_TRUE(r.err.contains(QStringLiteral("база данных на сервере осталась пустой"))) << r.err.toStdString();
        EXPECT_EQ(target.tables(), QStringList());
        EXPECT_EQ(folder.read(QStringLiteral("Inquiry.ini")), ini);
        EXPECT_EQ(digestOf(folder.file(QStringLiteral("inquiry.sdb"))), sdb);
        // The file keeps its name and Inquiry.ini has no backup, so neither the rename nor the
        // settings change took place.
        EXPECT_FALSE(QFileInfo::exists(folder.file(QStringLiteral("inquiry.sdb.migrated"))));
        EXPECT_FALSE(QFileInfo::exists(folder.file(QStringLiteral("Inquiry.ini.bak"))));
    }
}

// Arguments the run cannot go on with end with status 2 and the usage, before the folder is read.
TEST(MigrateTool, BadArgumentsEndWithStatusTwoAndTheUsage)
{
    TempFolder folder;
    makeSmallOffice(folder);
    // Kept to show that no case touched the folder.
    const QByteArray ini = folder.read(QStringLiteral("Inquiry.ini"));
    const QString f = folder.path();
    // Each pair is an argument list and the text stderr must begin with: a missing host, a missing
    // database, --port=0 outside 1 to 65535, an unknown SSL mode, two folders, an unknown action,
    // and --host with no value after it.
    const QList<QPair<QStringList, QString>> cases{
        {{QStringLiteral("--to-server"), QStringLiteral("--user"), QStringLiteral("u"), QStringLiteral("--database"),
          QStringLiteral("d"), f},
         QStringLiteral("Не указан сервер (--host).")},
        {{QStringLiteral("--to-server"), QStringLiteral("--host"), QStringLiteral("h"), QStringLiteral("--user"),
          QStringLiteral("u"), f},
         QStringLiteral("Не указана база данных на сервере (--database).")},
        {{QStringLiteral("--to-server"), QStringLiteral("--host"), QStringLiteral("h"), QStringLiteral("--port=0"),
          QStringLiteral("--user"), QStringLiteral("u"), QStringLiteral("--database"), QStringLiteral("d"), f},
         QStringLiteral("Порт должен быть числом от 1 до 65535, а не «0».")},
        {{QStringLiteral("--to-server"), QStringLiteral("--host"), QStringLiteral("h"), QStringLiteral("--user"),
          QStringLiteral("u"), QStringLiteral("--database"), QStringLiteral("d"), QStringLiteral("--sslmode"),
          QStringLiteral("always"), f},
         QStringLiteral("Неизвестный режим SSL «always».")},
        {{QStringLiteral("--to-server"), QStringLiteral("--host"), QStringLiteral("h"), QStringLiteral("--user"),
          QStringLiteral("u"), QStringLiteral("--database"), QStringLiteral("d"), f, f},
         QStringLiteral("Укажите не больше одной папки базы.")},
        {{QStringLiteral("--to-file"), f}, QStringLiteral("Неизвестное действие --to-file.")},
        {{QStringLiteral("--to-server"), QStringLiteral("--host")}, QStringLiteral("После --host нужно значение.")},
    };
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        const ToolRun r = migrateTool(args);
        // Status 2 marks an argument error, apart from the status 1 of refusals; none of these
        // cases needs the test server.
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(r.err.startsWith(message)) << r.err.toStdString();
        // Each error is followed by the usage text, which is recognised by its first example line.
        EXPECT_TRUE(r.err.contains(QStringLiteral("velmora-migrate --to-server --host СЕРВЕР"))) << r.err.toStdString();
    }
    // No case changed Inquiry.ini or moved the file.
    EXPECT_EQ(folder.read(QStringLiteral("Inquiry.ini")), ini);
    EXPECT_TRUE(QFileInfo::exists(folder.file(QStringLiteral("inquiry.sdb"))));

    // --help ends with status 0 and prints the usage on stdout, with its advice to update the
    // program before the move.
    const ToolRun help = migrateTool({QStringLiteral("--help")});
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.contains(QStringLiteral("Перед переносом обновите программу на всех рабочих местах."))) << help.out.toStdString();
}
