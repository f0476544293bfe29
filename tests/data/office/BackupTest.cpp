#include "app/Codepage.h"
#include "app/Error.h"
#include "app/Settings.h"
#include "data/office/Backup.h"
#include "data/engine/Database.h"
#include "data/engine/PgConnection.h"
#include "data/engine/ServerDump.h"
#include "support/ChildProcess.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <archive.h>
#include <archive_entry.h>

#include <clocale>
#include <string>

using namespace velmora;
using velmora::test::TempFolder;

namespace {

class Backups : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder.makeOffice();
        folder.write(QStringLiteral("cities.dat"), "Ржев\r\n");
        folder.write(QStringLiteral("Inquiry.ini"), "[SQL]\r\ndatabase=inquiry\r\n");
        folder.write(QStringLiteral("Ответы/2026/Тематические/12_2.rtf"), "{\\rtf1 ответ}");
        folder.write(QStringLiteral("Ответы/Файлы/7.pdf"), "%PDF");
        db.open(folder.file(QStringLiteral("inquiry.sdb")));
        db.exec(QStringLiteral("CREATE TABLE probe (v TEXT)"));
        db.exec(QStringLiteral("INSERT INTO probe VALUES ('сохранено')"));
    }

    QStringList names(const backup::Verification& v)
    {
        QStringList out;
        for (const QString& e : v.entries)
            out << e.section(QLatin1Char('\t'), 0, 0);
        return out;
    }

    TempFolder folder;
    Database db;
};

} // namespace

// Both formats hold the database snapshot, the answers tree with Cyrillic names, the settings
// and place lists; the database inside passes the engine's check. A second archive under the
// same name replaces the first rather than adding to it.
TEST_F(Backups, ZipAndSevenZipHoldEverythingAndReadBack)
{
    for (const char* name : {"копия.zip", "копия.7z"}) {
        const QString archive = folder.file(QString::fromUtf8(name));
        for (int round = 0; round < 2; ++round)
            ASSERT_TRUE(backup::makeArchive(db, folder.path(), archive)) << name;
        const auto v = backup::verifyArchive(archive);
        EXPECT_TRUE(v.ok()) << name << ": " << v.integrityCheck.toStdString();
        EXPECT_EQ(v.database, QStringLiteral("inquiry.sdb"));
        const QStringList n = names(v);
        for (const char* expected : {"inquiry.sdb", "Inquiry.ini", "cities.dat", "Ответы/2026/Тематические/12_2.rtf",
                                     "Ответы/Файлы/7.pdf"})
            EXPECT_EQ(n.count(QString::fromUtf8(expected)), 1) << name << ": " << expected;
        EXPECT_FALSE(QFileInfo::exists(archive + QStringLiteral(".part")));
    }
}

// A process whose C library speaks ASCII only (no locale, and nobody set a UTF-8 one) would store
// the answers without names; making such an archive fails with the reason, and an earlier
// archive of that name stays.
TEST_F(Backups, ArchiveRefusesNamesItCannotStore)
{
    const QString archive = folder.file(QStringLiteral("b.7z"));
    ASSERT_TRUE(backup::makeArchive(db, folder.path(), archive));
    const QByteArray before = folder.read(QStringLiteral("b.7z"));
    const std::string saved = std::setlocale(LC_CTYPE, nullptr);
    std::setlocale(LC_CTYPE, "C");
    for (const char* name : {"b.7z", "b.zip"}) {
        try {
            backup::makeArchive(db, folder.path(), folder.file(QString::fromLatin1(name)));
            ADD_FAILURE() << name << ": made without the names";
        } catch (const Error& e) {
            EXPECT_TRUE(e.text().contains(QStringLiteral("UTF-8"))) << e.text().toStdString();
        }
    }
    std::setlocale(LC_CTYPE, saved.c_str());
    EXPECT_EQ(folder.read(QStringLiteral("b.7z")), before);
    EXPECT_FALSE(QFileInfo::exists(folder.file(QStringLiteral("b.zip"))));
}

// Another workstation is in the middle of a write: the snapshot holds what was committed, whole.
TEST_F(Backups, SnapshotTakenDuringAnotherWritersTransactionIsConsistent)
{
    Database other;
    other.open(folder.file(QStringLiteral("inquiry.sdb")));
    other.exec(QStringLiteral("BEGIN IMMEDIATE"));
    other.exec(QStringLiteral("INSERT INTO probe VALUES ('не подтверждено')"));
    const QString archive = folder.file(QStringLiteral("b.zip"));
    ASSERT_TRUE(backup::makeArchive(db, folder.path(), archive));
    other.exec(QStringLiteral("ROLLBACK"));
    EXPECT_TRUE(backup::verifyArchive(archive).ok());

    const QString copy = backup::copyToFolder(db, folder.file(QStringLiteral("Backup/deeper/still")));
    Database c;
    c.open(copy);
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT group_concat(v) FROM probe")).toString(), QStringLiteral("сохранено"));
}

// Cancelling leaves no file, not even a partial one, and keeps an earlier archive of that name.
TEST_F(Backups, CancelLeavesNothingBehind)
{
    const QString archive = folder.file(QStringLiteral("b.7z"));
    ASSERT_TRUE(backup::makeArchive(db, folder.path(), archive));
    const QByteArray before = folder.read(QStringLiteral("b.7z"));
    EXPECT_FALSE(backup::makeArchive(db, folder.path(), archive, [](int done, int) { return done < 2; }));
    EXPECT_EQ(folder.read(QStringLiteral("b.7z")), before);
    EXPECT_FALSE(QFileInfo::exists(archive + QStringLiteral(".part")));
}

// A full disk while writing the copy at close: the last good copy stays and the failure is said.
TEST_F(Backups, FullDiskKeepsTheLastGoodCopy)
{
    const QString backupFolder = folder.file(QStringLiteral("Backup"));
    const QString good = backup::copyToFolder(db, backupFolder);
    const QByteArray before = folder.read(QStringLiteral("Backup/inquiry.sdb"));
    db.exec(QStringLiteral("INSERT INTO probe SELECT hex(randomblob(2000)) FROM (WITH RECURSIVE n(i) AS "
                           "(SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100) SELECT i FROM n)"));
    const QString outcome = test::inChild([&]() -> QString {
        test::limitFileSize(64 * 1024);
        try {
            backup::copyToFolder(db, backupFolder);
            return QStringLiteral("written");
        } catch (const Error& e) {
            return e.text();
        }
    });
    EXPECT_TRUE(outcome.startsWith(QStringLiteral("Копия базы данных в папке"))) << outcome.toStdString();
    EXPECT_EQ(folder.read(QStringLiteral("Backup/inquiry.sdb")), before);
    EXPECT_FALSE(QFileInfo::exists(good + QStringLiteral(".part")));
    // A copy cut short by the disk is no damaged database worth a look: nothing is kept of it.
    EXPECT_FALSE(QFileInfo::exists(good + QStringLiteral(".bad")));

    const QString archive = folder.file(QStringLiteral("full.zip"));
    const QString archiveOutcome = test::inChild([&]() -> QString {
        test::limitFileSize(64 * 1024);
        try {
            backup::makeArchive(db, folder.path(), archive);
            return QStringLiteral("written");
        } catch (const Error& e) {
            return e.text();
        }
    });
    EXPECT_TRUE(archiveOutcome.startsWith(QStringLiteral("Не удалось"))) << archiveOutcome.toStdString();
    EXPECT_FALSE(QFileInfo::exists(archive));
    EXPECT_FALSE(QFileInfo::exists(archive + QStringLiteral(".part")));
}

// The copy at close must never land on the live database: another workstation with the file
// open would fail every later write. An empty BackupPath means the default folder; one that is
// the office folder, however written, is refused and the live file stays as it is.
TEST_F(Backups, TheBackupFolderIsNeverTheOfficeFolder)
{
    Database other;
    other.open(folder.file(QStringLiteral("inquiry.sdb")));
    QFile::link(folder.path(), folder.file(QStringLiteral("ссылка")));
    const QString base = QFileInfo(folder.path()).fileName();
    const struct {
        QString backupPath;
        QString expected; // empty: refused
    } cases[] = {
        {QString(), folder.file(QStringLiteral("Backup"))},
        {QStringLiteral("  "), folder.file(QStringLiteral("Backup"))},
        {QStringLiteral("Копии"), folder.file(QStringLiteral("Копии"))},
        {folder.path(), {}},
        {folder.path() + QStringLiteral("/./"), {}},
        {QStringLiteral("."), {}},
        {QStringLiteral("../") + base, {}},
        {QStringLiteral("ссылка"), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.backupPath.toStdString());
        Settings(folder.path()).setText(IniKey::BackupPath, c.backupPath);
        const QByteArray live = folder.read(QStringLiteral("inquiry.sdb"));
        QString copy, error;
        try {
            copy = backup::copyToFolder(db, backup::backupFolder(folder.path()));
        } catch (const Error& e) {
            error = e.text();
        }
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(error.contains(QStringLiteral("папкой базы данных"))) << error.toStdString();
            EXPECT_EQ(folder.read(QStringLiteral("inquiry.sdb")), live);
        } else {
            EXPECT_EQ(copy, c.expected + QStringLiteral("/inquiry.sdb")) << error.toStdString();
        }
        other.exec(QStringLiteral("INSERT INTO probe VALUES ('ещё пишет')"));
    }
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM probe")).toInt(), 1 + int(std::size(cases)));
    // What "Параметры" asks before it saves a folder.
    EXPECT_TRUE(backup::backupFolderProblem(folder.path(), folder.path()).contains(QStringLiteral("папкой базы данных")));
    EXPECT_TRUE(backup::backupFolderProblem(QString(), folder.path()).isEmpty());
}

TEST_F(Backups, ArchiveWithoutADatabaseIsNotAGoodBackup)
{
    const QString zipPath = folder.file(QStringLiteral("other.zip"));
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    ASSERT_EQ(archive_write_open_filename(a, QFile::encodeName(zipPath).constData()), ARCHIVE_OK);
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, "note.txt");
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_entry_set_size(e, 2);
    archive_write_header(a, e);
    archive_write_data(a, "hi", 2);
    archive_entry_free(e);
    archive_write_close(a);
    archive_write_free(a);
    const auto v = backup::verifyArchive(zipPath);
    EXPECT_FALSE(v.ok());
    EXPECT_EQ(v.entries, QStringList{QStringLiteral("note.txt\t2")});

    folder.write(QStringLiteral("garbage.zip"), "not an archive at all");
    EXPECT_THROW(backup::verifyArchive(folder.file(QStringLiteral("garbage.zip"))), Error);
}

// --- A database on a server: pg_dump ---------------------------------------------------------

namespace {

// A stand-in for pg_dump in a folder of its own: it records its arguments and the password it
// was given in its environment, then does what `body` says (sh; $out is the --file argument).
QString fakePgDump(const TempFolder& folder, const QByteArray& body)
{
    folder.write(QStringLiteral("bin/pg_dump"),
                 "#!/bin/sh\n"
                 "dir=$(dirname \"$0\")\n"
                 "printf '%s\\n' \"$@\" > \"$dir/args.txt\"\n"
                 "printf '%s' \"$PGPASSWORD\" > \"$dir/password.txt\"\n"
                 "for a in \"$@\"; do case \"$a\" in --file=*) out=\"${a#--file=}\";; esac; done\n"
                 + body + "\n");
    const QString path = folder.file(QStringLiteral("bin/pg_dump"));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

ServerConnection officeOnServer()
{
    ServerConnection c;
    c.host = QStringLiteral("db.archive.local");
    c.port = 6543;
    c.user = QStringLiteral("clerk");
    c.password = QStringLiteral("секрет 'x' \"y\"");
    c.database = QStringLiteral("архив");
    return c;
}

} // namespace

// Without pg_dump nothing is written and the message says which program is missing and where
// it was looked for; a folder list without it finds nothing.
TEST(ServerDump, MissingProgramIsSaidAndNothingIsWritten)
{
    TempFolder folder;
    QDir(folder.path()).mkpath(QStringLiteral("empty"));
    EXPECT_TRUE(serverdump::findProgram(QStringLiteral("pg_dump"), {folder.file(QStringLiteral("empty"))}).isEmpty());
    EXPECT_TRUE(serverdump::findProgram(QStringLiteral("pg_dump"), {}).isEmpty());
    const QString fake = fakePgDump(folder, "exit 0");
    EXPECT_EQ(serverdump::findProgram(QStringLiteral("pg_dump"), {folder.file(QStringLiteral("empty")), folder.file(QStringLiteral("bin"))}),
              fake);

    const QString file = folder.file(QStringLiteral("Backup/архив.dump"));
    try {
        serverdump::dump(officeOnServer(), file, QString());
        ADD_FAILURE() << "a dump without pg_dump";
    } catch (const Error& e) {
        EXPECT_TRUE(e.text().startsWith(QStringLiteral("Программа pg_dump не найдена"))) << e.text().toStdString();
        EXPECT_TRUE(e.text().contains(QStringLiteral("PATH"))) << e.text().toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".part")));
    try {
        serverdump::contents(file, QString());
        ADD_FAILURE() << "a listing without pg_restore";
    } catch (const Error& e) {
        EXPECT_TRUE(e.text().startsWith(QStringLiteral("Программа pg_restore не найдена"))) << e.text().toStdString();
    }
}

// pg_dump gets the connection in its arguments and the password only in its environment; what
// it reports on failure reaches the message, and a failed or unfinished dump never replaces the
// last good one.
TEST(ServerDump, PasswordStaysOffTheCommandLineAndFailuresKeepTheLastGoodDump)
{
    TempFolder folder;
    const ServerConnection where = officeOnServer();
    const QString file = folder.file(QStringLiteral("архив.dump"));

    ASSERT_NO_THROW(serverdump::dump(where, file, fakePgDump(folder, "printf 'PGDMP good' > \"$out\"")));
    EXPECT_EQ(folder.read(QStringLiteral("архив.dump")), QByteArray("PGDMP good"));
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".part")));
    EXPECT_EQ(QString::fromUtf8(folder.read(QStringLiteral("bin/password.txt"))), where.password);
    const QString args = QString::fromUtf8(folder.read(QStringLiteral("bin/args.txt")));
    EXPECT_FALSE(args.contains(QStringLiteral("секрет"))) << args.toStdString();
    for (const QString& expected : {QStringLiteral("--format=custom"), QStringLiteral("--no-password"),
                                    QStringLiteral("host='db.archive.local'"), QStringLiteral("port=6543"),
                                    QStringLiteral("user='clerk'"), QStringLiteral("dbname='архив'")})
        EXPECT_TRUE(args.contains(expected)) << expected.toStdString() << " in " << args.toStdString();

    const struct {
        const char* what;
        QByteArray body;
        const char* said;
    } failures[] = {
        {"refused", "echo 'pg_dump: error: connection to server failed: FATAL:  password authentication failed' >&2\n"
                    "printf 'PGDMP half' > \"$out\"\nexit 1",
         "password authentication failed"},
        {"no dump written", "exit 0", "не записал файл"},
        {"not a dump", "printf 'something else' > \"$out\"", "не записал файл"},
        {"crashed", "printf 'PGDMP half' > \"$out\"\nkill -SEGV $$", "аварийно"},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.what);
        try {
            serverdump::dump(where, file, fakePgDump(folder, f.body));
            ADD_FAILURE() << "the dump must fail";
        } catch (const Error& e) {
            EXPECT_TRUE(e.text().startsWith(QStringLiteral("Резервная копия базы данных"))) << e.text().toStdString();
            EXPECT_TRUE(e.text().contains(QString::fromUtf8(f.said))) << e.text().toStdString();
        }
        EXPECT_EQ(folder.read(QStringLiteral("архив.dump")), QByteArray("PGDMP good"));
        EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".part")));
    }
}

TEST(ServerDump, FileNameOfADatabase)
{
    const struct {
        QString database;
        QString file;
    } cases[] = {
        {QStringLiteral("inquiry"), QStringLiteral("inquiry.dump")},
        {QStringLiteral("архив \"Ромашка\" 1/2"), QStringLiteral("архив _Ромашка_ 1_2.dump")},
        {QStringLiteral("..\\up"), QStringLiteral("_.._up.dump")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(serverdump::fileName(c.database), c.file) << c.database.toStdString();
}

namespace {

// An office whose data is on the test server, with pg_dump and pg_restore of this machine.
class ServerBackups : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::testServer())
            GTEST_SKIP() << "no test server (VELMORA_TEST_SERVER): scripts/test starts one";
        pgRestore = serverdump::findProgram(QStringLiteral("pg_restore"));
        if (pgRestore.isEmpty() || serverdump::findProgram(QStringLiteral("pg_dump")).isEmpty())
            GTEST_SKIP() << "no pg_dump or pg_restore";
        folder.useBackend(Backend::Postgres);
        folder.makeOffice();
        folder.write(QStringLiteral("Ответы/2026/Тематические/12_2.rtf"), "{\\rtf1 ответ}");
        folder.openDatabase(db);
        db.exec(QStringLiteral("CREATE TABLE probe (v text)"));
        db.exec(QStringLiteral("INSERT INTO probe VALUES ('сохранено')"));
    }

    // Restores a dump into a new database of the server and reads the probe back from it.
    QString restoredProbe(const QString& dump)
    {
        ServerConnection target = *test::testServer();
        target.database = made.name(QStringLiteral("velmora_restored"));
        {
            Database admin;
            admin.openServer(*test::testServer());
            admin.execScript(QStringLiteral("CREATE DATABASE \"%1\" TEMPLATE template0 ENCODING 'UTF8'").arg(target.database));
        }
        QProcess p;
        p.start(pgRestore, {QStringLiteral("--no-owner"), QStringLiteral("--exit-on-error"),
                            QStringLiteral("--dbname=") + QString::fromUtf8(target.toolConninfo()), dump});
        p.waitForFinished(120000);
        if (p.exitCode() != 0)
            return QString::fromLocal8Bit(p.readAllStandardError());
        Database restored;
        restored.openServer(target);
        return restored.scalar(QStringLiteral("SELECT string_agg(v, ',') FROM probe")).toString();
    }

    TempFolder folder;
    Database db;
    test::ServerDatabases made;
    QString pgRestore;
};

} // namespace

// The archive holds pg_dump's dump under the database's name with the answers beside it, and
// the check reads it back with pg_restore; the copy at close is "<name>.dump" in the backup
// folder. Both restore to what was committed: another workstation's open transaction is not in them.
TEST_F(ServerBackups, ArchiveAndCopyHoldADumpThatRestores)
{
    Database other;
    folder.openDatabase(other);
    other.execScript(QStringLiteral("BEGIN"));
    other.exec(QStringLiteral("INSERT INTO probe VALUES ('не подтверждено')"));

    const QString dumpName = db.engine().copyFileName();
    const QString archive = folder.file(QStringLiteral("копия.zip"));
    ASSERT_TRUE(backup::makeArchive(db, folder.path(), archive));
    const QString copy = backup::copyToFolder(db, folder.file(QStringLiteral("Backup")));
    other.execScript(QStringLiteral("ROLLBACK"));
    EXPECT_FALSE(db.inTransaction());

    const auto v = backup::verifyArchive(archive);
    EXPECT_TRUE(v.ok()) << v.integrityCheck.toStdString();
    EXPECT_EQ(v.database, dumpName);
    QStringList names;
    for (const QString& e : v.entries)
        names << e.section(QLatin1Char('\t'), 0, 0);
    EXPECT_TRUE(names.contains(QStringLiteral("Ответы/2026/Тематические/12_2.rtf"))) << names.join(' ').toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("Inquiry.ini")));

    EXPECT_EQ(copy, folder.file(QStringLiteral("Backup/") + dumpName));
    EXPECT_TRUE(serverdump::contents(copy, pgRestore).contains(QStringLiteral("TABLE public settings")));
    EXPECT_EQ(restoredProbe(copy), QStringLiteral("сохранено"));
}
