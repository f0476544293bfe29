/*
 * Tests the backup functions. makeArchive packs a snapshot of an open Database together with the
 * base folder's files into a zip or 7z archive. verifyArchive lists an archive's entries and
 * checks the database inside it, and copyToFolder writes a database copy into a folder. The
 * Backups fixture builds an office in a fresh folder with settings, a place list, answer files
 * under Cyrillic paths and a database holding one committed row. The tests check that no ".part"
 * file stays after success, cancel or failure, and that a failed or cancelled run keeps the
 * earlier archive or copy.
 */
#include "app/Codepage.h"
#include "data/Backup.h"
#include "data/Database.h"
#include "support/ChildProcess.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>

using namespace velmora;
using velmora::test::TempFolder;

namespace {

class Backups : public ::testing::Test {
protected:
    // Each test gets its own office, files and open database, so archives made in one test never
    // reach another.
    void SetUp() override
    {
        folder.makeOffice();
        folder.write(QStringLiteral("cities.dat"), "Ржев\r\n");
        folder.write(QStringLiteral("Inquiry.ini"), "[SQL]\r\ndatabase=inquiry\r\n");
        folder.write(QStringLiteral("Ответы/2026/Тематические/12_2.rtf"), "{\\rtf1 ответ}");
        folder.write(QStringLiteral("Ответы/Файлы/7.pdf"), "%PDF");
        // The fixture's connection is the one passed to makeArchive and copyToFolder, and its one
        // committed row is what the snapshots must hold.
        db.open(folder.file(QStringLiteral("inquiry.sdb")));
        db.exec(QStringLiteral("CREATE TABLE probe (v TEXT)"));
        db.exec(QStringLiteral("INSERT INTO probe VALUES ('сохранено')"));
    }

    // Each entry is "path<TAB>size", as the hand-made zip below shows with "note.txt\t2". Only the
    // path part is kept, so counts can be taken by name.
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
        // The second round writes the same archive name again; a single entry for each name below
        // shows it replaced the first archive.
        for (int round = 0; round < 2; ++round)
            ASSERT_TRUE(backup::makeArchive(db, folder.path(), archive)) << name;
        const auto v = backup::verifyArchive(archive);
        EXPECT_TRUE(v.ok()) << name << ": " << v.integrityCheck.toStdString();
        EXPECT_EQ(v.database, QStringLiteral("inquiry.sdb"));
        const QStringList n = names(v);
        // Each name must appear exactly once; the answer paths cover nested Cyrillic folders.
        for (const char* expected : {"inquiry.sdb", "Inquiry.ini", "cities.dat", "Ответы/2026/Тематические/12_2.rtf",
                                     "Ответы/Файлы/7.pdf"})
            EXPECT_EQ(n.count(QString::fromUtf8(expected)), 1) << name << ": " << expected;
        EXPECT_FALSE(QFileInfo::exists(archive + QStringLiteral(".part")));
    }
}

// Another workstation is in the middle of a write: the snapshot holds what was committed, whole.
TEST_F(Backups, SnapshotTakenDuringAnotherWritersTransactionIsConsistent)
{
    Database other;
    other.open(folder.file(QStringLiteral("inquiry.sdb")));
    // The other connection holds the write lock with a row that is never committed while the
    // snapshot is taken.
    other.exec(QStringLiteral("BEGIN IMMEDIATE"));
    other.exec(QStringLiteral("INSERT INTO probe VALUES ('не подтверждено')"));
    const QString archive = folder.file(QStringLiteral("b.zip"));
    ASSERT_TRUE(backup::makeArchive(db, folder.path(), archive));
    // The rollback comes only after the archive is done, so the snapshot had to be taken alongside
    // the open transaction.
    other.exec(QStringLiteral("ROLLBACK"));
    EXPECT_TRUE(backup::verifyArchive(archive).ok());

    // The target folders are made on the way, and the returned path is opened to check the copy's
    // contents.
    const QString copy = backup::copyToFolder(db, folder.file(QStringLiteral("Backup/deeper/still")));
    Database c;
    c.open(copy);
    // group_concat joins every row, so a result of just the committed row proves the uncommitted
    // insert is absent.
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT group_concat(v) FROM probe")).toString(), QStringLiteral("сохранено"));
}

// Cancelling leaves no file, not even a partial one, and keeps an earlier archive of that name.
TEST_F(Backups, CancelLeavesNothingBehind)
{
    const QString archive = folder.file(QStringLiteral("b.7z"));
    ASSERT_TRUE(backup::makeArchive(db, folder.path(), archive));
    const QByteArray before = folder.read(QStringLiteral("b.7z"));
    // The callback gets the step done and the total; it returns false once done reaches 2, which
    // cancels, and makeArchive then returns false.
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
    // The recursive query yields 100 rows, each of hex(randomblob(2000)), that is 4000 characters.
    // About 400 KB more data puts the copy well past the 64 KiB limit set in the child.
    db.exec(QStringLiteral("INSERT INTO probe SELECT hex(randomblob(2000)) FROM (WITH RECURSIVE n(i) AS "
                           "(SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100) SELECT i FROM n)"));
    const QString outcome = test::inChild([&]() -> QString {
        // The file-size limit applies only inside the child, so writing the copy fails there the
        // way a full disk would.
        test::limitFileSize(64 * 1024);
        try {
            backup::copyToFolder(db, backupFolder);
            return QStringLiteral("written");
        } catch (const Error& e) {
            return e.text();
        }
    });
    EXPECT_TRUE(outcome.startsWith(QStringLiteral("Копия базы данных в папке"))) << outcome.toStdString();
    // The copy made before the insert still holds its old bytes.
    EXPECT_EQ(folder.read(QStringLiteral("Backup/inquiry.sdb")), before);
    EXPECT_FALSE(QFileInfo::exists(good + QStringLiteral(".part")));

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
    // No archive of that name existed before, so a failure must leave neither the archive nor its
    // part file.
    EXPECT_FALSE(QFileInfo::exists(archive));
    EXPECT_FALSE(QFileInfo::exists(archive + QStringLiteral(".part")));
}

TEST_F(Backups, ArchiveWithoutADatabaseIsNotAGoodBackup)
{
    const QString zipPath = folder.file(QStringLiteral("other.zip"));
    // A zip holding only a small text file is written straight through libarchive, bypassing
    // makeArchive.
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
    // An archive that opens but holds no database is listed, yet doesn't pass.
    EXPECT_FALSE(v.ok());
    EXPECT_EQ(v.entries, QStringList{QStringLiteral("note.txt\t2")});

    folder.write(QStringLiteral("garbage.zip"), "not an archive at all");
    // Bytes that are not an archive throw Error instead of giving a failed Verification.
    EXPECT_THROW(backup::verifyArchive(folder.file(QStringLiteral("garbage.zip"))), Error);
}
