/*
 * Builds an office holding inquiries of 2025 and 2026 through DataModule, then runs the
 * velmora-search program through runTool and checks its printed rows, its index rebuild and its
 * exit statuses. The DataModule sits in its own block, so it is destroyed before the tool opens
 * the same database.
 */
#include "app/Clock.h"
#include "data/DataModule.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QProcess>

using namespace velmora;
using velmora::test::TempFolder;

namespace {

using velmora::test::ToolRun;

// The default working directory "/" makes the runs that pass the folder as an argument independent
// of where the tests run.
ToolRun searchTool(const QStringList& args, const QString& workingDir = QStringLiteral("/"))
{
    return velmora::test::runTool(QStringLiteral("velmora-search"), args, workingDir);
}

} // namespace

// What a script relies on: found rows as tab-separated lines newest first, a rebuild that mends
// an index emptied from outside, and the exit statuses.
TEST(SearchTool, FindRebuildAndRefusals)
{
    TempFolder folder;
    folder.makeOffice();
    Clock::setToday(QDate(2026, 3, 10));
    {
        DataModule dm(folder.path());
        dm.DataModuleCreate();
        // Setting 2025 and then 2026 as the working year makes both years' inquiry tables.
        dm.SetWorkingYear(2025);
        dm.SetWorkingYear(2026);
        velmora::test::insertRow(dm.db(), QStringLiteral("inquiries2025"),
                                 velmora::test::completeInquiry(4, {{QStringLiteral("reg_date"), QStringLiteral("2025-05-06")},
                                                                    {QStringLiteral("subject"), QStringLiteral("Справка\tо стаже")}}));
        velmora::test::insertRow(dm.db(), QStringLiteral("inquiries2026"),
                                 velmora::test::completeInquiry(7, {{QStringLiteral("inquiry_type"), 2}}));
    }
    Clock::setToday(QDate());

    // Both inquiries match both words, and the 2026 row comes first. Each line ends in a tab
    // because its last column is empty.
    ToolRun r = searchTool({QStringLiteral("--find"), QStringLiteral("иванов стаж*"), folder.path()});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("2026\tТ7\t01.03.2026\tИванов Иван Иванович\tСтаж работы\t\n"
                                    "2025\tС4\t06.05.2025\tИванов Иван Иванович\tСправка о стаже\t\n"));
    // No folder argument is given here, so the tool takes the working directory as the office.
    // --limit 1 cuts the two matches to one line.
    r = searchTool({QStringLiteral("--find"), QStringLiteral("стаж*"), QStringLiteral("--limit"), QStringLiteral("1")},
                   folder.path());
    EXPECT_EQ(r.out.count(QLatin1Char('\n')), 1) << r.out.toStdString();

    // Emptied behind the program's back, then mended.
    {
        // The database file is opened directly, past DataModule, and its inquiry_search table is
        // emptied, so the search finds nothing until --rebuild restores both rows.
        Database db;
        db.open(folder.file(QStringLiteral("inquiry.sdb")));
        db.exec(QStringLiteral("DELETE FROM inquiry_search"));
    }
    EXPECT_TRUE(searchTool({QStringLiteral("--find"), QStringLiteral("иванов"), folder.path()}).out.isEmpty());
    r = searchTool({QStringLiteral("--rebuild"), folder.path()});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(searchTool({QStringLiteral("--find"), QStringLiteral("иванов"), folder.path()}).out.count(QLatin1Char('\n')), 2);

    const struct {
        QStringList args;
        int code;
    } bad[] = {
        {{}, 2},
        {{QStringLiteral("--find")}, 2},
        {{QStringLiteral("--find"), QStringLiteral("x"), QStringLiteral("--limit"), QStringLiteral("0")}, 2},
        {{QStringLiteral("--rebuild"), QStringLiteral("a"), QStringLiteral("b")}, 2},
        {{QStringLiteral("--what")}, 2},
        {{QStringLiteral("--find"), QStringLiteral("x"), QStringLiteral("/nonexistent-folder")}, 1},
    };
    for (const auto& b : bad) {
        r = searchTool(b.args);
        EXPECT_EQ(r.code, b.code) << b.args.join(u' ').toStdString();
        EXPECT_FALSE(r.err.isEmpty()) << b.args.join(u' ').toStdString();
    }
    EXPECT_EQ(searchTool({QStringLiteral("--help")}).code, 0);
}
