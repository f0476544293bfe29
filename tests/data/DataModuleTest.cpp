/*
 * Tests how DataModule starts an office and switches its working year. After construction on a
 * base folder, DataModuleCreate makes the answer and template folders and picks the database from
 * Inquiry.ini. It then asks for set-up, reports a failed connection, or opens the database, reads
 * its settings rows and opens the current year's four tables and the lookup datasets.
 * SetWorkingYear posts any pending edit and builds a year's tables from schema/sqlite_y.sql only
 * when they are missing. On any failure it keeps the previous year in force. The fixtures pin
 * Clock's today so the current year is 2026.
 */
#include "app/Clock.h"
#include "app/Codepage.h"
#include "app/Settings.h"
#include "data/DataModule.h"
#include "data/office/SchemaMigrations.h"
#include "support/ChildProcess.h"
#include "support/TestSupport.h"
#include "web/WebInquiries.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

using namespace velmora;
using velmora::test::TempFolder;

namespace {

class DataModuleStart : public ::testing::Test {
protected:
    // A fixed today makes the year DataModuleCreate opens, 2026, the same on every run.
    void SetUp() override { Clock::setToday(QDate(2026, 3, 10)); }
    // A null date clears the fixed day so later tests see the real clock.
    void TearDown() override { Clock::setToday(QDate()); }

    TempFolder folder;
};

// The pattern "%" plus the year matches every table whose name ends in that year. Four such tables
// make a full year, and any at all after a failure means half-made tables.
QStringList yearTables(Database& db, int year)
{
    QStringList out;
    for (const QString& t : db.tables(QStringLiteral("%") + QString::number(year)))
        out << t;
    return out;
}

} // namespace

TEST_F(DataModuleStart, EmptyFolderMakesFoldersAndAsksForDatabaseSetup)
{
    DataModule dm(folder.path());
    dm.DataModuleCreate();
    EXPECT_TRUE(dm.databaseSetupNeeded());
    EXPECT_FALSE(dm.isConnected());
    EXPECT_TRUE(QFileInfo(folder.file(QStringLiteral("Ответы"))).isDir());
    EXPECT_TRUE(QFileInfo(folder.file(QStringLiteral("Ответы/Файлы"))).isDir());
    EXPECT_TRUE(QFileInfo(folder.file(QStringLiteral("tpl_cache"))).isDir());
    // Nothing is made in the office's name before the administrator says which database.
    EXPECT_FALSE(QFileInfo::exists(folder.file(QStringLiteral("inquiry.sdb"))));
    // The attached-files folder is given with a trailing separator.
    EXPECT_EQ(dm.values().attachedFolder, folder.path() + QStringLiteral("/Ответы/Файлы/"));
    // With no database open, no year is in force and 0 stands for that.
    EXPECT_EQ(dm.workingYear(), 0);

    // An empty file (left by an earlier version's first start) asks the same.
    folder.write(QStringLiteral("inquiry.sdb"), QByteArray());
    DataModule again(folder.path());
    again.DataModuleCreate();
    EXPECT_TRUE(again.databaseSetupNeeded());
}

// On a server, a database without the program's tables asks for the set-up as an empty file
// does; an unreachable server is a failed connection with the library's reason, not a set-up.
TEST(DataModuleServerStart, EmptyServerDatabaseAsksForSetupAndRefusalSaysWhy)
{
    // Runs only when a test server is configured, and is skipped otherwise.
    const std::optional<ServerConnection> server = velmora::test::testServer();
    if (!server)
        GTEST_SKIP() << "no test server (VELMORA_TEST_SERVER): scripts/test starts one";
    velmora::test::TempFolder folder;
    folder.useBackend(Backend::Postgres);
    folder.makeOffice();
    Settings ini(folder.path());
    const QString database = ini.read().text(IniKey::SqlDatabase);
    {
        Database admin;
        admin.openServer(*server);
        // FORCE drops the database even while other sessions use it. It is then made again from
        // template0, so it holds no tables at all.
        admin.exec(QStringLiteral("DROP DATABASE \"%1\" WITH (FORCE)").arg(database));
        admin.exec(QStringLiteral("CREATE DATABASE \"%1\" TEMPLATE template0 ENCODING 'UTF8'").arg(database));
    }
    DataModule empty(folder.path());
    empty.DataModuleCreate();
    EXPECT_TRUE(empty.databaseSetupNeeded());
    EXPECT_FALSE(empty.isConnected());

    ini.setInteger(IniKey::SqlPort, 1); // nothing listens there
    DataModule refused(folder.path());
    refused.DataModuleCreate();
    // A refused connection does not ask for set-up. The library's reason is kept in connectFailure
    // instead.
    EXPECT_FALSE(refused.databaseSetupNeeded());
    EXPECT_FALSE(refused.isConnected());
    EXPECT_TRUE(refused.connectFailure().startsWith(QStringLiteral("Не удается установить подлючение к серверу")))
        << refused.connectFailure().toStdString();
}

TEST_F(DataModuleStart, DatabaseWithoutProgramTablesReportsMissingSettings)
{
    {
        Database db;
        db.open(folder.file(QStringLiteral("inquiry.sdb")));
        // The database has tables, but none of the program's, so it is opened and the settings
        // read is the step that fails.
        db.exec(QStringLiteral("CREATE TABLE notes (id INTEGER)"));
    }
    DataModule dm(folder.path());
    try {
        dm.DataModuleCreate();
        FAIL() << "reading the settings of a foreign database must fail";
    } catch (const Error& e) {
        EXPECT_TRUE(e.text().startsWith(QStringLiteral("Не удалось прочитать настройки"))) << e.text().toStdString();
    }
    EXPECT_FALSE(dm.databaseSetupNeeded());
    // The connection stays open even though start-up threw.
    EXPECT_TRUE(dm.isConnected());
}

TEST_F(DataModuleStart, NewOfficeGetsCurrentYearTablesAndLists)
{
    folder.makeOffice();
    DataModule dm(folder.path());
    dm.DataModuleCreate();
    EXPECT_EQ(dm.workingYear(), 2026);
    EXPECT_EQ(dm.inquiriesTable(), QStringLiteral("inquiries2026"));
    EXPECT_EQ(yearTables(dm.db(), 2026).size(), 4);
    EXPECT_TRUE(dm.zInquiry->isOpen());
    EXPECT_EQ(dm.zInquiry->recordCount(), 0);
    // sql() holds the query as lines: the first is the year's SELECT, and the second is the filter
    // line, a single space while no filter is set.
    EXPECT_EQ(dm.zInquiry->sql().value(0), QStringLiteral("SELECT * FROM inquiries2026"));
    EXPECT_EQ(dm.zInquiry->sql().value(1), QStringLiteral(" "));
    for (Dataset* ds : {dm.zUsers, dm.zTopics, dm.zStatus, dm.zSource, dm.zResults, dm.zITypes})
        EXPECT_TRUE(ds->isOpen()) << ds->name().toStdString();
    // Kinds sorted by id; the term comes from the last (highest id) kind.
    for (int r = 1; r < dm.zITypes->recordCount(); ++r)
        EXPECT_LT(dm.zITypes->valueAt(r - 1, 0).toLongLong(), dm.zITypes->valueAt(r, 0).toLongLong());
    // Kinds are sorted by id, so the last row is the highest id, whose column 2 gives the term and
    // column 9 the warning period.
    const int last = dm.zITypes->recordCount() - 1;
    EXPECT_EQ(dm.currentTerm(), dm.zITypes->valueAt(last, 2).toInt());
    EXPECT_EQ(dm.warnPeriod(), dm.zITypes->valueAt(last, 9).toInt());
    // The list holds the ids of kinds whose own_numeration is 0, joined by ", ", as the next
    // test's cases show.
    EXPECT_EQ(dm.sharedNumbering(), QStringLiteral("1, 2"));
    EXPECT_EQ(dm.values().establishment, QStringLiteral("Государственный архив"));
    EXPECT_FALSE(dm.values().autoSignIn);
}

TEST_F(DataModuleStart, SharedNumberingListFollowsKinds)
{
    folder.makeOffice();
    struct Case {
        const char* update;
        const char* expected;
    } cases[] = {
        {"UPDATE v_inqtype SET own_numeration = 1", ""},
        {"UPDATE v_inqtype SET own_numeration = 0", "1, 2, 3, 4"},
        {"UPDATE v_inqtype SET own_numeration = CASE id WHEN 3 THEN 0 ELSE 1 END", "3"},
    };
    // Each update sets every kind, so the order of cases doesn't matter. A new DataModule re-reads
    // the kinds each time.
    for (const Case& c : cases) {
        {
            Database db;
            db.open(folder.file(QStringLiteral("inquiry.sdb")));
            db.exec(QString::fromUtf8(c.update));
        }
        DataModule dm(folder.path());
        dm.DataModuleCreate();
        EXPECT_EQ(dm.sharedNumbering(), QString::fromUtf8(c.expected)) << c.update;
    }
}

TEST_F(DataModuleStart, OtherCatalogOpensThatFile)
{
    // The database name from the settings file becomes the file name with ".sdb" in the base
    // folder.
    folder.makeOffice(QStringLiteral("archive"));
    Settings(folder.path()).setText(IniKey::SqlDatabase, QStringLiteral("archive"));
    DataModule dm(folder.path());
    dm.DataModuleCreate();
    EXPECT_EQ(dm.databaseFile(), folder.file(QStringLiteral("archive.sdb")));
    EXPECT_TRUE(dm.db().tableExists(QStringLiteral("inquiries2026")));
    EXPECT_FALSE(QFileInfo::exists(folder.file(QStringLiteral("inquiry.sdb"))));
}

TEST_F(DataModuleStart, SettingsRowsAndConfigurationValues)
{
    folder.makeOffice();
    {
        Database db;
        db.open(folder.file(QStringLiteral("inquiry.sdb")));
        // The ?1 placeholder binds the Cyrillic name as a parameter rather than splicing it into
        // the SQL.
        db.exec(QStringLiteral("UPDATE settings SET value = ?1 WHERE name = 'director_name'"), {QStringLiteral("Сидоров И. И.")});
        // Without its row, auto sign-in reads as off.
        db.exec(QStringLiteral("DELETE FROM settings WHERE name = 'auto_login'"));
    }
    // Section and key names are written in other cases than Settings writes them, and must still
    // be read.
    folder.write(QStringLiteral("Inquiry.ini"),
                 cp1251::encode(QStringLiteral("[common]\r\nanketa=1\r\nAutoBackup=0\r\nWA_URL=http://127.0.0.1:1/x\r\n"
                                               "[proxy]\r\nUseProxy=0\r\nServer=proxy.local\r\n")));
    DataModule dm(folder.path());
    dm.DataModuleCreate();
    EXPECT_EQ(dm.values().directorName, QStringLiteral("Сидоров И. И."));
    EXPECT_FALSE(dm.values().autoSignIn); // no auto_login row
    EXPECT_TRUE(dm.values().questionnaireMode);
    EXPECT_FALSE(dm.values().autoBackup);
    const WebInquiries site(dm);
    EXPECT_EQ(site.webServiceUrl(), QStringLiteral("http://127.0.0.1:1/x"));
    EXPECT_FALSE(site.proxy().use);
    EXPECT_TRUE(site.proxy().server.isEmpty()); // not read without UseProxy
}

class WorkingYear : public DataModuleStart {
protected:
    // Every test starts with a started office whose working year is 2026.
    void SetUp() override
    {
        DataModuleStart::SetUp();
        folder.makeOffice();
        dm = std::make_unique<DataModule>(folder.path());
        dm->DataModuleCreate();
    }
    // Overwrites the year script that table creation reads, with raw bytes.
    void breakScript(const QByteArray& bytes) { folder.write(QStringLiteral("schema/sqlite_y.sql"), bytes); }

    std::unique_ptr<DataModule> dm;
};

TEST_F(WorkingYear, ExistingYearIsNotCreatedAgain)
{
    // Switching to 2025 creates its tables from the script, while it still exists.
    dm->SetWorkingYear(2025);
    dm->db().exec(QStringLiteral("INSERT INTO inquiries2025 (reg_id, reg_date, subject) VALUES (7, '2025-05-05', 'x')"));
    dm->SetWorkingYear(2026);
    // Without a script any creation would fail: the existing tables must simply be used.
    QFile::remove(folder.file(QStringLiteral("schema/sqlite_y.sql")));
    dm->SetWorkingYear(2025);
    EXPECT_EQ(dm->workingYear(), 2025);
    ASSERT_EQ(dm->zInquiry->recordCount(), 1);
    EXPECT_EQ(dm->zInquiry->integer(QStringLiteral("reg_id")), 7);
    // Every year dataset is pointed at the chosen year's table, not only the inquiries.
    EXPECT_EQ(dm->zExecutives->sql().value(0), QStringLiteral("SELECT * FROM executives2025"));
    EXPECT_EQ(dm->zOrders->sql().value(0), QStringLiteral("SELECT * FROM orders2025"));
    EXPECT_EQ(dm->zDocs->sql().value(0), QStringLiteral("SELECT * FROM documents2025"));
}

TEST_F(WorkingYear, SwitchKeepsFilterLine)
{
    // The part after the bar becomes the condition; SetInquiryKind then adds its own test with
    // AND.
    dm->SetCondition(QStringLiteral("menu|control = 1"));
    dm->SetInquiryKind(2);
    const QString line = dm->zInquiry->sql().value(1);
    EXPECT_EQ(line, QStringLiteral("WHERE control = 1 AND inquiry_type = 2"));
    // Switching years only changes the table name in the first line, so the filter line comes back
    // unchanged, and again on the way back.
    dm->SetWorkingYear(2024);
    EXPECT_EQ(dm->zInquiry->sql().value(1), line);
    dm->SetWorkingYear(2026);
    EXPECT_EQ(dm->zInquiry->sql().value(1), line);
}

TEST_F(WorkingYear, PendingEditIsPostedOnSwitch)
{
    dm->NewInquiry();
    dm->zInquiry->setValue(QStringLiteral("subject"), QStringLiteral("Иванов Иван Иванович"));
    dm->zInquiry->setValue(QStringLiteral("inquiry_type"), 1);
    dm->SetWorkingYear(2025);
    // The new record was never posted explicitly, yet it is in the 2026 table once the year has
    // changed.
    EXPECT_EQ(dm->db().scalar(QStringLiteral("SELECT COUNT(*) FROM inquiries2026 WHERE subject = ?1"),
                              {QStringLiteral("Иванов Иван Иванович")})
                  .toInt(),
              1);
    dm->SetWorkingYear(2026);
    ASSERT_EQ(dm->zInquiry->recordCount(), 1);
    // The row is changed through setValue alone, and the switch to 2024 must still save it.
    dm->zInquiry->setValue(QStringLiteral("subject"), QStringLiteral("Петров"));
    dm->SetWorkingYear(2024);
    EXPECT_EQ(dm->db().scalar(QStringLiteral("SELECT subject FROM inquiries2026")).toString(), QStringLiteral("Петров"));
}

TEST_F(WorkingYear, NamesAreStoredTrimmedWithSingleSpaces)
{
    // Reads a column of the single 2026 row straight from the database, bypassing the dataset.
    const auto stored = [&](const char* column) {
        return dm->db().scalar(QStringLiteral("SELECT %1 FROM inquiries2026").arg(QLatin1String(column))).toString();
    };
    dm->NewInquiry();
    dm->zInquiry->setValue(QStringLiteral("inquiry_type"), 1);
    // Leading and trailing blanks go, and inner runs of spaces or tabs become one space. A value
    // of blanks only is stored as nothing.
    dm->zInquiry->setValue(QStringLiteral("declarant"), QStringLiteral(" Сидоров   Пётр\tИльич "));
    dm->zInquiry->setValue(QStringLiteral("declarant_contact"), QStringLiteral("  "));
    dm->zInquiry->setValue(QStringLiteral("subject"), QStringLiteral("Иванов  Иван Иванович  "));
    dm->zInquiry->post();
    EXPECT_EQ(stored("declarant"), QStringLiteral("Сидоров Пётр Ильич"));
    EXPECT_EQ(stored("declarant_contact"), QString());
    EXPECT_EQ(stored("subject"), QStringLiteral("Иванов Иван Иванович"));

    // an edit is tidied too
    dm->zInquiry->edit();
    dm->zInquiry->setValue(QStringLiteral("declarant_contact"), QStringLiteral("   Смирнова  Анна Петровна"));
    dm->zInquiry->post();
    EXPECT_EQ(stored("declarant_contact"), QStringLiteral("Смирнова Анна Петровна"));
}

TEST_F(WorkingYear, BrokenScriptLeavesPreviousYear)
{
    dm->NewInquiry();
    dm->zInquiry->setValue(QStringLiteral("inquiry_type"), 1);
    // One posted row in 2026 lets each failure below show that the old year is still loaded, with
    // its record count of 1.
    dm->zInquiry->post();

    QString full;
    ASSERT_TRUE(cp1251::readTextFile(folder.file(QStringLiteral("schema/sqlite_y.sql")), &full));
    const QStringList lines = full.split(QLatin1Char('\n'));
    // A line that isn't SQL is placed after the first 60 lines, so creation fails only after some
    // statements have run.
    const QString broken = lines.mid(0, 60).join(QLatin1Char('\n')) + QStringLiteral("\nthis is not sql;\n")
        + lines.mid(60).join(QLatin1Char('\n'));
    struct Case {
        const char* what;
        bool remove;
        QByteArray bytes;
    } cases[] = {
        {"missing", true, {}},
        {"short", false, cp1251::encode(lines.mid(0, 50).join(QLatin1Char('\n')))},
        {"sql error after the first tables", false, cp1251::encode(broken)},
    };
    // The cases run in turn on the same module. Each must throw and leave 2026 in force with no
    // 2030 table left behind.
    for (const Case& c : cases) {
        if (c.remove)
            QFile::remove(folder.file(QStringLiteral("schema/sqlite_y.sql")));
        else
            breakScript(c.bytes);
        EXPECT_THROW(dm->SetWorkingYear(2030), Error) << c.what;
        EXPECT_EQ(dm->workingYear(), 2026) << c.what;
        EXPECT_EQ(dm->inquiriesTable(), QStringLiteral("inquiries2026")) << c.what;
        EXPECT_TRUE(dm->zInquiry->isOpen()) << c.what;
        EXPECT_EQ(dm->zInquiry->recordCount(), 1) << c.what;
        EXPECT_TRUE(yearTables(dm->db(), 2030).isEmpty()) << c.what << ": half-made tables";
    }
    // Choosing the year again retries once the script is mended.
    folder.copySchema();
    dm->SetWorkingYear(2030);
    EXPECT_EQ(dm->workingYear(), 2030);
    EXPECT_EQ(yearTables(dm->db(), 2030).size(), 4);
}

TEST_F(WorkingYear, HeadLinesOfScriptMayHoldAnyText)
{
    QString full;
    ASSERT_TRUE(cp1251::readTextFile(folder.file(QStringLiteral("schema/sqlite_y.sql")), &full));
    QStringList lines = full.split(QLatin1Char('\n'));
    // Four lines are replaced with a comment, and the lines are joined with CR LF. Year creation
    // must still make all four tables.
    for (int head : {1, 42, 55, 68})
        lines[head - 1] = QStringLiteral("-- заменяется программой");
    breakScript(cp1251::encode(lines.join(QStringLiteral("\r\n"))));
    dm->SetWorkingYear(2031);
    EXPECT_EQ(yearTables(dm->db(), 2031).size(), 4);
}

// The clerk reads what went wrong in Russian; the engine's own words stay in brackets for support.
TEST(EngineErrors, CommonFailuresReadInRussian)
{
    TempFolder folder;
    // 4096 bytes of 'x' form a file that SQLite can't read as a database.
    folder.write(QStringLiteral("garbage.sdb"), QByteArray(4096, 'x'));
    struct Case {
        const char* what;
        std::function<void(Database&)> provoke;
        const char* sentence;
        const char* engine;
    } cases[] = {
        {"read-only", [](Database& db) {
             // query_only makes the next insert fail as a write to a read-only database.
             db.exec(QStringLiteral("PRAGMA query_only = 1"));
             db.exec(QStringLiteral("INSERT INTO t VALUES (2)"));
         }, "База данных открыта только для чтения", "(attempt to write a readonly database)"},
        {"constraint", [](Database& db) { db.exec(QStringLiteral("INSERT INTO t VALUES (1)")); },
         "Запись нарушает правило базы данных", "(UNIQUE constraint failed: t.id)"},
        {"full", [](Database& db) {
             // Capping the database at three pages makes the 100000-byte blob fail as a full
             // database.
             db.exec(QStringLiteral("PRAGMA max_page_count = 3"));
             db.exec(QStringLiteral("INSERT INTO t VALUES (3), (4)"));
             db.exec(QStringLiteral("CREATE TABLE big AS SELECT randomblob(100000) AS b"));
         }, "Нет места на диске", "(database or disk is full)"},
        {"not a database", [&](Database& db) {
             db.open(folder.file(QStringLiteral("garbage.sdb")));
             db.exec(QStringLiteral("SELECT * FROM sqlite_master"));
         }, "Файл базы данных повреждён или не является базой данных", "(file is not a database)"},
        {"syntax", [](Database& db) { db.exec(QStringLiteral("SELEKT 1")); }, "", "near \"SELEKT\": syntax error"},
    };
    for (const Case& c : cases) {
        Database db;
        db.open(folder.file(QStringLiteral("t.sdb")));
        // Each case reuses t.sdb, so the script drops what a previous case made and restores table
        // t with its single row.
        db.execScript(QStringLiteral("DROP TABLE IF EXISTS t; DROP TABLE IF EXISTS big; CREATE TABLE t (id INTEGER PRIMARY KEY); "
                                     "INSERT INTO t VALUES (1);"));
        try {
            c.provoke(db);
            // ADD_FAILURE instead of FAIL, so the remaining cases still run after one that raised
            // no error.
            ADD_FAILURE() << c.what << ": no error";
        } catch (const DbError& e) {
            EXPECT_TRUE(e.text().startsWith(QString::fromUtf8(c.sentence))) << c.what << ": " << e.text().toStdString();
            EXPECT_TRUE(e.text().contains(QString::fromUtf8(c.engine))) << c.what << ": " << e.text().toStdString();
        }
    }
}

// A database that another program holds locked is not mistaken for a database without tables.
TEST_F(DataModuleStart, OlderDatabaseGetsTheNewSharedTablesOnce)
{
    folder.makeOffice();
    {
        Database db;
        db.open(folder.file(QStringLiteral("inquiry.sdb")));
        EXPECT_EQ(db.scalar(QStringLiteral("PRAGMA user_version")).toInt(), 2) << "the script makes the tables it can hold";
        // as the database of an earlier version was
        db.exec(QStringLiteral("DROP TABLE name_exceptions"));
        db.exec(QStringLiteral("DROP TABLE calendar_days"));
        db.exec(QStringLiteral("DROP TABLE due_extensions"));
        db.exec(QStringLiteral("PRAGMA user_version = 0"));
    }
    // The first start must add the tables and raise the version. The second start must keep the
    // rows written in the first.
    for (int start = 0; start < 2; ++start) {
        DataModule dm(folder.path());
        dm.DataModuleCreate();
        EXPECT_TRUE(dm.startupWarnings().isEmpty()) << dm.startupWarnings().join(u'\n').toStdString();
        EXPECT_EQ(dm.db().scalar(QStringLiteral("PRAGMA user_version")).toInt(), kSchemaVersion);
        dm.db().exec(QStringLiteral("INSERT INTO name_exceptions (full_name, dative) VALUES (?1, ?2)"),
                     {QStringLiteral("Гусь %1").arg(start), QStringLiteral("Гусь")});
        EXPECT_EQ(dm.db().scalar(QStringLiteral("SELECT COUNT(*) FROM name_exceptions")).toInt(), start + 1)
            << "a second start keeps the rows";
        // addDays(start) gives each round a different day, so the second insert doesn't repeat the
        // first.
        dm.db().exec(QStringLiteral("INSERT INTO calendar_days (day, working) VALUES (?1, 0)"), {QDate(2025, 5, 2).addDays(start)});
        EXPECT_EQ(dm.db().scalar(QStringLiteral("SELECT COUNT(*) FROM calendar_days")).toInt(), start + 1);
        EXPECT_TRUE(dm.db().tableExists(QStringLiteral("due_extensions")));
    }
}

TEST_F(DataModuleStart, LockedDatabaseIsReportedAsBusyNotAsMissingTables)
{
    folder.makeOffice();
    Database other;
    other.open(folder.file(QStringLiteral("inquiry.sdb")));
    // The exclusive transaction locks the file against every other connection until the rollback.
    other.exec(QStringLiteral("BEGIN EXCLUSIVE"));
    DataModule dm(folder.path());
    try {
        dm.DataModuleCreate();
        FAIL() << "reading a locked database must fail";
    } catch (const Error& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("занята другой программой"))) << e.text().toStdString();
        // The message must not point at the schema script, which it would if the lock were taken
        // for missing tables.
        EXPECT_FALSE(e.text().contains(QStringLiteral("schema/sqlite.sql"))) << e.text().toStdString();
    }
    other.exec(QStringLiteral("ROLLBACK"));
}

// Without its year tables the program starts without a working year and says why; it never
// goes on as if some year were in force.
TEST_F(DataModuleStart, YearTablesThatCannotBeMadeLeaveNoWorkingYear)
{
    folder.makeOffice();
    // Without the year script the 2026 tables can't be made, yet start-up must not throw.
    QFile::remove(folder.file(QStringLiteral("schema/sqlite_y.sql")));
    DataModule dm(folder.path());
    ASSERT_NO_THROW(dm.DataModuleCreate());
    EXPECT_EQ(dm.workingYear(), 0);
    ASSERT_EQ(dm.startupWarnings().size(), 1);
    EXPECT_TRUE(dm.startupWarnings()[0].startsWith(QStringLiteral("Не удалось открыть журнал 2026 года"))) << dm.startupWarnings()[0].toStdString();
    EXPECT_TRUE(dm.startupWarnings()[0].contains(QStringLiteral("sqlite_y.sql")));
    try {
        // Making an inquiry with no working year throws before the dataset enters editing.
        dm.NewInquiry();
        FAIL() << "no inquiry without a working year";
    } catch (const Error& e) {
        EXPECT_TRUE(e.text().startsWith(QStringLiteral("Рабочий год не выбран"))) << e.text().toStdString();
    }
    EXPECT_FALSE(dm.zInquiry->isEditing());
}

// A database file the user may only read is said at start-up, not at the first save. Permission
// bits do not stop root, so the check runs in a child without privileges.
TEST_F(DataModuleStart, ReadOnlyDatabaseIsReportedAtStart)
{
    folder.makeOffice();
    const QString db = folder.file(QStringLiteral("inquiry.sdb"));
    // The folder and every file in it get all permission flags, so the child can enter them and
    // write beside the database.
    QFile::setPermissions(folder.path(), QFileDevice::Permissions(0x7777));
    for (const QString& f : QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
        QFile::setPermissions(folder.file(f), QFileDevice::Permissions(0x7777));
    // The database alone is read-only for every user.
    QFile::setPermissions(db, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);

    const QString outcome = velmora::test::inChild([&]() -> QString {
        if (!velmora::test::dropRootPrivileges())
            return QStringLiteral("could not drop privileges");
        DataModule dm(folder.path());
        try {
            dm.DataModuleCreate();
        } catch (const Error& e) {
            return e.text();
        }
        // Whether start-up throws or only warns, the outcome must name the read-only state and the
        // database path.
        return dm.startupWarnings().value(0);
    });
    EXPECT_TRUE(outcome.contains(QStringLiteral("открыт только для чтения")) && outcome.contains(db)) << outcome.toStdString();
}
