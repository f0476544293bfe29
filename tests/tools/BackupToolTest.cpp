#include "app/Settings.h"
#include "data/engine/ServerDump.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QThread>

#include <csignal>

using velmora::test::TempFolder;

namespace {

using velmora::test::ToolRun;

ToolRun backupTool(const QStringList& args, const QString& workingDir)
{
    return velmora::test::runTool(QStringLiteral("velmora-backup"), args, workingDir);
}

} // namespace

// The scheduled commands: an archive, the close-time copy and the check, with the exit status
// telling a script what happened.
TEST(BackupTool, ArchiveCopyAndVerifyWithTheirExitStatus)
{
    TempFolder folder;
    folder.makeOffice();
    folder.write(QStringLiteral("Ответы/Файлы/1.pdf"), "%PDF");
    const QString archive = folder.file(QStringLiteral("копия.7z"));

    ToolRun r = backupTool({QStringLiteral("--archive"), archive, folder.path()}, QStringLiteral("/"));
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    r = backupTool({QStringLiteral("--verify"), archive}, folder.path());
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Ответы/Файлы/1.pdf\t4\n"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.endsWith(QStringLiteral("integrity_check: ok\n"))) << r.out.toStdString();

    r = backupTool({QStringLiteral("--copy")}, folder.path()); // the base folder is the working directory
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_FALSE(folder.read(QStringLiteral("Backup/inquiry.sdb")).isEmpty());

    const struct {
        QStringList args;
        int code;
    } failures[] = {
        {{QStringLiteral("--archive"), folder.file(QStringLiteral("copy.rar"))}, 2},
        {{QStringLiteral("--verify")}, 2},
        {{QStringLiteral("--shred")}, 2},
        {{QStringLiteral("--verify"), folder.file(QStringLiteral("нет такого.zip"))}, 1},
        {{QStringLiteral("--copy"), folder.file(QStringLiteral("пустая папка"))}, 1},
    };
    for (const auto& f : failures) {
        r = backupTool(f.args, folder.path());
        EXPECT_EQ(r.code, f.code) << f.args.join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(r.err.isEmpty());
    }
}

// Cron, containers and minimal installs run with no locale at all: every name under "Ответы"
// must still reach both kinds of archive, be listed by another reader, and pass the check.
TEST(BackupTool, ArchivesKeepCyrillicNamesWithoutALocale)
{
    TempFolder folder;
    folder.makeOffice();
    const QStringList answers = {QStringLiteral("Ответы/2026/Социально-правовые/О25.rtf"),
                                 QStringLiteral("Ответы/Файлы/2026_О25 справка №3.pdf")};
    for (const QString& name : answers)
        folder.write(name, "{\\rtf1}");
    const QString bsdtar = QStandardPaths::findExecutable(QStringLiteral("bsdtar"));
    for (const QString archiveName : {QStringLiteral("ночная.7z"), QStringLiteral("ночная.zip")}) {
        SCOPED_TRACE(archiveName.toStdString());
        const QString archive = folder.file(archiveName);
        ToolRun r = velmora::test::runTool(QStringLiteral("velmora-backup"), {QStringLiteral("--archive"), archive},
                                           folder.path(), velmora::test::environmentWithoutLocale());
        ASSERT_EQ(r.code, 0) << r.err.toStdString();

        r = velmora::test::runTool(QStringLiteral("velmora-backup"), {QStringLiteral("--verify"), archive},
                                   folder.path(), velmora::test::environmentWithoutLocale());
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        for (const QString& name : answers)
            EXPECT_TRUE(r.out.contains(name + QLatin1Char('\t'))) << r.out.toStdString();
        EXPECT_FALSE(r.out.contains(QStringLiteral("\n\t"))) << "a nameless entry:\n" << r.out.toStdString();

        if (bsdtar.isEmpty())
            continue; // libarchive-tools is installed by scripts/install-deps
        QProcess list;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        list.setProcessEnvironment(env);
        list.start(bsdtar, {QStringLiteral("-tf"), archive});
        ASSERT_TRUE(list.waitForFinished(30000));
        EXPECT_EQ(list.exitCode(), 0) << list.readAllStandardError().toStdString();
        const QString listed = QString::fromUtf8(list.readAllStandardOutput());
        for (const QString& name : answers)
            EXPECT_TRUE(listed.contains(name)) << listed.toStdString();
    }
}

// An office on the server: the copy is "<database>.dump" in the backup folder, the archive holds
// the dump, and the check reads it with pg_restore.
TEST(BackupTool, ServerOfficeIsDumpedAndChecked)
{
    if (!velmora::test::testServer())
        GTEST_SKIP() << "no test server (VELMORA_TEST_SERVER): scripts/test starts one";
    if (velmora::serverdump::findProgram(QStringLiteral("pg_dump")).isEmpty()
        || velmora::serverdump::findProgram(QStringLiteral("pg_restore")).isEmpty())
        GTEST_SKIP() << "no pg_dump or pg_restore";
    TempFolder folder;
    folder.useBackend(velmora::Backend::Postgres);
    folder.makeOffice();
    const QString database = velmora::Settings(folder.path()).text(velmora::IniKey::SqlDatabase);

    ToolRun r = backupTool({QStringLiteral("--copy")}, folder.path());
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(folder.read(QStringLiteral("Backup/") + database + QStringLiteral(".dump")).startsWith("PGDMP"));

    const QString archive = folder.file(QStringLiteral("копия.zip"));
    r = backupTool({QStringLiteral("--archive"), archive, folder.path()}, QStringLiteral("/"));
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    r = backupTool({QStringLiteral("--verify"), archive}, folder.path());
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(database + QStringLiteral(".dump\t"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.endsWith(QStringLiteral("integrity_check: ok\n"))) << r.out.toStdString();
}

// The copy of the command line follows the same rules as the program's at close: an empty
// BackupPath is the default folder, the office folder is refused with a message; a relative
// base folder is taken from the working directory once, not twice.
TEST(BackupTool, CopyGoesToTheRightFolderOrIsRefused)
{
    TempFolder folder;
    folder.makeOffice();
    const QString base = QFileInfo(folder.path()).fileName();
    const QString parent = QFileInfo(folder.path()).absolutePath();
    const QByteArray live = folder.read(QStringLiteral("inquiry.sdb"));

    velmora::Settings(folder.path()).setText(velmora::IniKey::BackupPath, folder.path());
    ToolRun r = backupTool({QStringLiteral("--copy"), folder.path()}, QStringLiteral("/"));
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("папкой базы данных"))) << r.err.toStdString();
    EXPECT_EQ(folder.read(QStringLiteral("inquiry.sdb")), live);

    velmora::Settings(folder.path()).setText(velmora::IniKey::BackupPath, QString());
    r = backupTool({QStringLiteral("--copy"), base}, parent);
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(folder.read(QStringLiteral("Backup/inquiry.sdb")).startsWith("SQLite format 3"));
    EXPECT_FALSE(QFileInfo::exists(folder.file(base))) << "joined to the base folder twice";

    // No Inquiry.ini at all: the default folder, under the base folder given relative.
    QFile::remove(folder.file(QStringLiteral("Backup/inquiry.sdb")));
    QFile::remove(folder.file(QStringLiteral("Inquiry.ini")));
    r = backupTool({QStringLiteral("--copy"), base}, parent);
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(folder.read(QStringLiteral("Backup/inquiry.sdb")).startsWith("SQLite format 3"));
    EXPECT_FALSE(QFileInfo::exists(folder.file(base))) << "joined to the base folder twice";
}

namespace {

// The backup tool on an office, with a temporary folder of the test's own.
struct ArchiveRun {
    QProcess process;
    ArchiveRun(const QString& tmp, const QString& archive, const QString& base)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), tmp);
        process.setProcessEnvironment(env);
        // As from a terminal: a runner that ignores SIGINT (a background job) would pass that on.
        process.setChildProcessModifier([] {
            ::signal(SIGINT, SIG_DFL);
            ::signal(SIGTERM, SIG_DFL);
        });
        process.start(QStringLiteral(VELMORA_BINARY_DIR "/tools/velmora-backup"),
                      {QStringLiteral("--archive"), archive, base});
    }
};

QStringList leftovers(const QString& tmp)
{
    QStringList out;
    QDirIterator it(tmp, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(tmp).relativeFilePath(it.next());
    out.sort();
    return out;
}

bool waitFor(const QString& path, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!QFileInfo::exists(path)) {
        if (t.elapsed() > ms)
            return false;
        QThread::msleep(2);
    }
    return true;
}

} // namespace

// An archive killed half way leaves neither its database copy in the temporary folder nor its
// partial archive: SIGTERM and SIGINT clean up at once; after SIGKILL the next archive removes
// what the killed one left.
TEST(BackupTool, AKilledArchiveLeavesNothingBehindForLong)
{
    TempFolder folder;
    folder.makeOffice();
    // Incompressible answers, so the archive takes a moment to write.
    QByteArray noise(24 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator rng(7);
    rng.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    folder.write(QStringLiteral("Ответы/скан.pdf"), noise);
    const QString tmp = folder.file(QStringLiteral("tmp"));
    QDir().mkpath(tmp);

    const QString killed = folder.file(QStringLiteral("убит.7z"));
    {
        ArchiveRun run(tmp, killed, folder.path());
        ASSERT_TRUE(waitFor(killed + QStringLiteral(".part"), 60000)) << leftovers(tmp).join(", ").toStdString();
        ::kill(pid_t(run.process.processId()), SIGKILL);
        run.process.waitForFinished(10000);
    }
    ASSERT_FALSE(leftovers(tmp).isEmpty()) << "a killed archive left nothing: nothing to test";

    const QString next = folder.file(QStringLiteral("следующий.zip"));
    {
        ArchiveRun run(tmp, next, folder.path());
        ASSERT_TRUE(run.process.waitForFinished(120000));
        EXPECT_EQ(run.process.exitCode(), 0) << run.process.readAllStandardError().toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(next));
    EXPECT_EQ(leftovers(tmp), QStringList()) << "the killed archive's copy is still there";
    EXPECT_FALSE(QFileInfo::exists(killed + QStringLiteral(".part")));

    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        const QString archive = folder.file(QStringLiteral("прерван.7z"));
        ArchiveRun run(tmp, archive, folder.path());
        ASSERT_TRUE(waitFor(archive + QStringLiteral(".part"), 60000));
        ::kill(pid_t(run.process.processId()), signal);
        ASSERT_TRUE(run.process.waitForFinished(10000));
        EXPECT_EQ(run.process.exitStatus(), QProcess::CrashExit); // ended by the signal, as before
        EXPECT_EQ(leftovers(tmp), QStringList());
        EXPECT_FALSE(QFileInfo::exists(archive + QStringLiteral(".part")));
        EXPECT_FALSE(QFileInfo::exists(archive));
    }
}
