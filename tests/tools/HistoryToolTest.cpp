/*
 * Runs the velmora-history tool as a child process against an office folder whose history was
 * written through DataModule. One insert and four updates give five history records. The test
 * checks the printed head, verification against that head, the listing, detection of a record
 * altered with the sqlite3 shell, and the exit codes for bad arguments.
 */
#include "app/Clock.h"
#include "data/history/ChangeHistory.h"
#include "data/DataModule.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

using namespace velmora;
using velmora::test::TempFolder;

namespace {

using velmora::test::ToolRun;

// The working folder defaults to /, so relative paths resolve against the test folder only when a
// caller passes it.
ToolRun historyTool(const QStringList& args, const QString& workingDir = QStringLiteral("/"))
{
    return velmora::test::runTool(QStringLiteral("velmora-history"), args, workingDir);
}

} // namespace

// The check an office schedules: the head printed for keeping, the chain verified against it,
// and an alteration made with the sqlite3 shell found at its row.
TEST(HistoryTool, HeadVerifyAndAnAlterationFromOutside)
{
    TempFolder folder;
    folder.makeOffice();
    // Clock is pinned while the rows are written and reset afterwards, so the tool runs on the
    // real date.
    Clock::setToday(QDate(2026, 3, 10));
    {
        DataModule dm(folder.path());
        dm.DataModuleCreate();
        dm.values().user = CurrentUser{1, QStringLiteral("Администратор"), RoleAdministrator};
        const qint64 id = velmora::test::insertRow(dm.db(), QStringLiteral("inquiries2026"), velmora::test::completeInquiry(1));
        // The insert plus these four updates give the five records that the head id, the verify
        // message and the listing line count expect.
        for (int i = 0; i < 4; ++i)
            dm.db().exec(QStringLiteral("UPDATE inquiries2026 SET notes = ?1 WHERE id = ?2"), {QString::number(i), id});
    }
    Clock::setToday(QDate());

    ToolRun r = historyTool({QStringLiteral("--head"), folder.path()});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QString head = r.out.trimmed();
    ASSERT_TRUE(history::Head::parse(head)) << head.toStdString();
    EXPECT_EQ(history::Head::parse(head)->id, 5);

    // No folder argument is given here; the run's working folder is the office folder instead.
    r = historyTool({QStringLiteral("--verify"), QStringLiteral("--head"), head}, folder.path());
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("Цепочка истории цела: записей 5"))) << r.out.toStdString();

    r = historyTool({QStringLiteral("--list"), folder.path()});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out.count(QLatin1Char('\n')), 5);
    // The second listed line is the first update, which sets the notes from empty to "0".
    EXPECT_TRUE(r.out.section(QLatin1Char('\n'), 1, 1).endsWith(QStringLiteral("Заметки: «—» → «0»")))
        << r.out.toStdString();

    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty())
        GTEST_SKIP() << "no sqlite3 shell";
    // The trigger guarding history rows must be dropped before the shell can change record 4.
    // Verify must then fail with code 1 and name that record.
    QProcess::execute(shell, {folder.file(QStringLiteral("inquiry.sdb")),
                              QStringLiteral("DROP TRIGGER history_no_update; "
                                             "UPDATE history SET data = replace(data, '\"2\"', '\"7\"') WHERE id = 4;")});
    r = historyTool({QStringLiteral("--verify"), folder.path()});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("на записи № 4"))) << r.err.toStdString();

    const struct {
        QStringList args;
        int code;
    } bad[] = {{{}, 2},
               {{QStringLiteral("--verify"), QStringLiteral("--head"), QStringLiteral("5:abc")}, 2},
               {{QStringLiteral("--head"), folder.path(), folder.path()}, 2},
               {{QStringLiteral("--frobnicate")}, 2},
               {{QStringLiteral("--head"), folder.file(QStringLiteral("нет такой"))}, 1}};
    // Argument errors give 2, while a folder that does not exist gives 1.
    for (const auto& b : bad)
        EXPECT_EQ(historyTool(b.args).code, b.code) << b.args.join(u' ').toStdString();
    EXPECT_EQ(historyTool({QStringLiteral("--help")}).code, 0);
}
