#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QProcess>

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
