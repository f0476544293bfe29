#include "app/Settings.h"
#include "data/engine/ServerDump.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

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
