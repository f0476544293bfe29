/*
 * Runs the built velmora-report program as a child process against an office folder seeded by the
 * fixture, then checks its exit status, its error text and the files it writes. runReportTool
 * starts the binary, waits for it and gathers the exit code and both output streams into a
 * RunResult. The tests read the HTML output through the cp1251 reader and the workbooks through
 * readWorkbooks, then compare single cells. The fixture's SetUp has to run first, because the
 * expected counts come from the two users and two 2026 inquiries it inserts. Most runs pass the
 * office folder as the last positional argument.
 */
#include "app/Codepage.h"
#include "support/OfficeTest.h"
#include "support/Spreadsheets.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>

using namespace velmora;
using namespace velmora::test;

namespace {

// The path is fixed at build time from VELMORA_BINARY_DIR, so the tool must be built in the same
// tree; SetUp asserts that the file exists before any run.
QString reportBinary() { return QStringLiteral(VELMORA_BINARY_DIR "/tools/velmora-report"); }

// exitCode stays -1 when the run timed out or crashed, so a test expecting 0, 1 or 2 fails in
// either case.
struct RunResult {
    int exitCode = -1;
    QString out, err;
};

// An empty workingDir leaves QProcess on its default, the test process's own directory; the tool
// uses the working directory as the base folder when none is given.
RunResult runReportTool(const QStringList& args, const QString& workingDir = {})
{
    RunResult r;
    QProcess p;
    if (!workingDir.isEmpty())
        p.setWorkingDirectory(workingDir);
    p.start(reportBinary(), args);
    // The wait is limited to 120000 ms. If it runs out, the process is killed and then waited for
    // again so that it is reaped. err carries the reason and out stays empty.
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("velmora-report did not finish");
        return r;
    }
    // After a crash the exit code has no meaning, so it is reported as -1 like a timeout.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace

// OfficeTest provides folder and dm; this fixture adds the rows that the report expectations below
// count.
class ReportToolTest : public OfficeTest {
protected:
    void SetUp() override
    {
        OfficeTest::SetUp();
        ASSERT_TRUE(QFileInfo::exists(reportBinary())) << "velmora-report is not built";
        Database& db = dm->db();
        // User 2 is visible and user 3 has hidden = 1. The executives report check relies on this,
        // because only visible users become its columns.
        db.exec(QStringLiteral("INSERT INTO v_user (id, user_name, access, hidden) VALUES (2, ?, 1, 0), (3, ?, 1, 1)"),
                {QStringLiteral("Смирнова Ольга Викторовна"), QStringLiteral("Белова Татьяна Юрьевна")});
        const qint64 id = insertRow(db, "inquiries2026",
                                    completeInquiry(1, {{"topic_id", 2}, {"result_id", 1}, {"result_date", "2026-03-04"},
                                                        {"user_id", 2}, {"address", QStringLiteral("Ивановка, д. 1")}}));
        // Inquiry 2 shares topic 2 but has inquiry_type 2 and no result, so the reports see one
        // inquiry with a result and one without.
        insertRow(db, "inquiries2026", completeInquiry(2, {{"topic_id", 2}, {"inquiry_type", 2}}));
        db.exec(QStringLiteral("INSERT INTO executives2026 (inquiry_id, user_id) VALUES (?, 2)"), {id});
    }
    // The first quarter of 2026 covers both inserted inquiries; the period appears as "с
    // 01.01.2026 по 31.03.2026" in the report titles.
    QStringList period() const { return {"--from", "2026-01-01", "--to", "2026-03-31"}; }
};

// Each case is a command line that the tool must refuse with status 2 before writing anything,
// paired with a fragment its standard error must contain. The cases cover a missing --kind, 30
// February, an end before the start, options that don't belong to the chosen kind, wrong output
// extensions, an unknown kind, a non-numeric --executive and an unknown option.
TEST_F(ReportToolTest, BadArgumentsAreRefusedInRussianWithStatusTwo)
{
    const struct {
        QStringList args;
        QString says;
    } cases[] = {
        {{"--from", "2026-01-01", "--to", "2026-03-31", "--out", "a.xlsx"}, "--kind"},
        {{"--kind", "summary", "--from", "2026-02-30", "--to", "2026-03-31", "--out", "a.xlsx"}, QStringLiteral("не дата")},
        {{"--kind", "summary", "--from", "2026-04-01", "--to", "2026-03-31", "--out", "a.xlsx"},
         QStringLiteral("Конечная дата не должна быть меньше начальной")},
        {{"--kind", "president", "--from", "2026-01-01", "--to", "2026-03-31", "--place", QStringLiteral("Ивановка"), "--out", "a.xlsx"},
         QStringLiteral("не относится к отчёту «Президентский»")},
        {{"--kind", "executives", "--from", "2026-01-01", "--to", "2026-03-31", "--executive", "2", "--out", "a.xlsx"},
         "--executive"},
        {{"--kind", "summary", "--from", "2026-01-01", "--to", "2026-03-31", "--working-days", "--out", "a.xlsx"},
         QStringLiteral("не относится к отчёту «Сводный по темам»")},
        {{"--kind", "stat", "--from", "2026-01-01", "--to", "2026-03-31", "--out", "a.xlsx"}, ".html"},
        {{"--kind", "topics", "--from", "2026-01-01", "--to", "2026-03-31", "--out", "a.html"}, ".xlsx"},
        {{"--kind", "9", "--from", "2026-01-01", "--to", "2026-03-31", "--out", "a.xlsx"}, QStringLiteral("неизвестный вид")},
        {{"--kind", "terms", "--from", "2026-01-01", "--to", "2026-03-31", "--executive", "x", "--out", "a.xlsx"},
         QStringLiteral("не номер")},
        {{"--kind", "terms", "--from", "2026-01-01", "--to", "2026-03-31", "--colour", "red", "--out", "a.xlsx"},
         QStringLiteral("Неизвестный параметр")},
    };
    for (const auto& c : cases) {
        const RunResult r = runReportTool(c.args + QStringList{folder.path()}, folder.path());
        EXPECT_EQ(r.exitCode, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(folder.file("a.xlsx")) || QFile::exists(folder.file("a.html")));
    }
    // --help needs no folder and exits 0. Its standard output must name each option and the kinds
    // stat and summary.
    const RunResult help = runReportTool({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* option : {"--kind", "--from", "--to", "--inquiry-type", "--category", "--executive", "--executives",
                               "--place", "--out", "stat", "summary"})
        EXPECT_TRUE(help.out.contains(QLatin1String(option))) << option;
}

TEST_F(ReportToolTest, EveryKindIsWrittenAndOpensInTheOfficeSuite)
{
    // "3" is a kind given by its number rather than a name.
    const QStringList kinds{"stat", "president", "topics", "3", "executives", "terms", "docs", "summary", "paid"};
    QStringList books;
    for (const QString& kind : kinds) {
        // stat is written as .html and every other kind as .xlsx, which matches the extension rule
        // the refusal test enforces.
        const QString out = folder.file("out_" + kind + (kind == "stat" ? ".html" : ".xlsx"));
        QStringList args = QStringList{"--kind", kind} + period() + QStringList{"--out", out};
        if (kind == "stat")
            args << "--place" << QStringLiteral("ивановка");
        // The base folder defaults to the working directory.
        const RunResult r = runReportTool(args, folder.path());
        EXPECT_EQ(r.exitCode, 0) << kind.toStdString() << ": " << r.err.toStdString();
        EXPECT_TRUE(QFile::exists(out)) << kind.toStdString();
        if (kind != "stat")
            books << out;
    }
    QString page;
    // The page is read through the 1251 code page reader rather than as UTF-8.
    ASSERT_TRUE(cp1251::readTextFile(folder.file("out_stat.html"), &page));
    // The totals row must hold exactly these counts for the two seeded inquiries.
    EXPECT_TRUE(page.contains(QStringLiteral("<tr><th><b>Итого</b></th><td>1</td><td>0</td><td>1</td><td>1</td>")));
    EXPECT_TRUE(page.contains(QStringLiteral("<h2>ивановка</h2>")));

    // readWorkbooks returns one Sheet per book in order, so sheets[i] matches books[i]. These are
    // the kinds without stat: president at 0, topics 1, "3" at 2, executives 3, terms 4, docs 5,
    // summary 6 and paid 7.
    const QList<Sheet> sheets = readWorkbooks(books);
    ASSERT_EQ(sheets.size(), 8);
    for (int i = 0; i < sheets.size(); ++i)
        EXPECT_TRUE(sheets[i].loaded) << books[i].toStdString();
    EXPECT_EQ(sheets[0].at(3, 3), QStringLiteral("с 01.01.2026 по 31.03.2026"));       // president
    EXPECT_EQ(sheets[1].at(3, 2), "2");                                                  // topics
    EXPECT_EQ(sheets[2].at(4, 4), "2");                                                  // indicators, March
    // executives without --executives: every visible user, the hidden one left out
    EXPECT_EQ((QStringList{sheets[3].at(2, 2), sheets[3].at(2, 3), sheets[3].at(2, 4)}),
              (QStringList{QStringLiteral("Администратор"), QStringLiteral("Смирнова Ольга Викторовна"), ""}));
    // Smirnova's column counts 1, the one inquiry linked to her through executives2026.
    EXPECT_EQ(sheets[3].at(5, 3), "1");
    EXPECT_EQ(sheets[4].at(4, 1) + "=" + sheets[4].at(4, 2), "3=1");                    // terms
    EXPECT_EQ(sheets[6].at(4, 2), "1");                                                  // summary
    EXPECT_EQ(sheets[7].at(1, 1), QStringLiteral("Платные услуги с 01.01.2026 по 31.03.2026")); // paid
}

// Writing text that is not a workbook as president.xlsx in the base folder makes the president
// report fail at run time. The tool must then exit 1, not the argument status 2, and its error
// must name that file.
TEST_F(ReportToolTest, AFailedReportExitsWithOneAndSaysWhy)
{
    folder.write("president.xlsx", "not a workbook");
    const RunResult r = runReportTool(QStringList{"--kind", "president"} + period() +
                                      QStringList{"--out", folder.file("p.xlsx"), folder.path()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Отчёт не построен"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(folder.file("president.xlsx"))) << r.err.toStdString();
}

TEST_F(ReportToolTest, ChartsAreDrawnOrPassedToAWorkbookWithoutAWindow)
{
    // Each run adds the arguments to this common prefix for the chart kind and the first quarter.
    const QStringList chart{"--kind", "chart", "--from", "2026-01-01", "--to", "2026-03-31"};
    const struct {
        QStringList args;
        QString says;
    } bad[] = {
        {{"--out", "c.png"}, "--dimension"},
        {{"--dimension", "6", "--out", "c.png"}, "--dimension"},
        {{"--dimension", "0", "--inquiry-type", "1", "--out", "c.png"}, "--inquiry-type"},
        {{"--dimension", "1", "--size", "800", "--out", "c.png"}, "--size"},
        {{"--dimension", "1", "--out", "c.html"}, ".png"},
        {{"--dimension", "1", "--executive", "2", "--out", "c.png"}, QStringLiteral("не относится к диаграмме")},
    };
    // A refused chart must exit 2 and leave no c.png behind; the cases include a missing or
    // out-of-range --dimension, an option that doesn't fit the chart, --size without width and
    // height, and a .html output.
    for (const auto& c : bad) {
        const RunResult r = runReportTool(chart + c.args + QStringList{folder.path()}, folder.path());
        EXPECT_EQ(r.exitCode, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(folder.file("c.png")));
    }

    const struct {
        QStringList args;
        QString file;
        QSize size;
    } pictures[] = {{{"--dimension", "0", "--out", folder.file("default.png")}, folder.file("default.png"), {800, 600}},
                    {{"--dimension", "3", "--executed", "--pie", "--size", "640x480", "--out", folder.file("pie.bmp")},
                     folder.file("pie.bmp"),
                     {640, 480}}};
    // Without --size the picture is 800x600. "640x480" is read as width by height, and a .bmp
    // output is written as a loadable image.
    for (const auto& p : pictures) {
        // No working directory is given here because --out is already an absolute path in the
        // folder.
        const RunResult r = runReportTool(chart + p.args + QStringList{folder.path()});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        QImage image;
        ASSERT_TRUE(image.load(p.file));
        EXPECT_EQ(image.size(), p.size);
    }

    // With a .xlsx output the chart data goes into a workbook instead of a picture.
    const RunResult book = runReportTool(chart + QStringList{"--dimension", "0", "--out", folder.file("chart.xlsx"), folder.path()});
    ASSERT_EQ(book.exitCode, 0) << book.err.toStdString();
    const RunResult executed = runReportTool(
        chart + QStringList{"--dimension", "3", "--executed", "--out", folder.file("executed.xlsx"), folder.path()});
    ASSERT_EQ(executed.exitCode, 0) << executed.err.toStdString();
    const QList<Sheet> sheets = readWorkbooks({folder.file("chart.xlsx"), folder.file("executed.xlsx")});
    ASSERT_TRUE(sheets[0].loaded && sheets[1].loaded);
    // The first row holds the title with the period, and each following row holds a category name
    // with its count.
    EXPECT_EQ(sheets[0].at(1, 1), QStringLiteral("Отчёт за период с 01.01.2026 по 31.03.2026. Все запросы"));
    EXPECT_EQ(sheets[0].at(2, 1), QStringLiteral("Социально-правовые"));
    EXPECT_EQ(sheets[0].at(2, 2), QStringLiteral("1"));
    EXPECT_EQ(sheets[0].at(3, 1), QStringLiteral("Тематические"));
    EXPECT_EQ(sheets[1].at(2, 1), QStringLiteral("Смирнова Ольга Викторовна"));
    // Only user 2 has an executed inquiry, so the sheet holds one row besides the first.
    EXPECT_EQ(sheets[1].rowCount(), 2);
}
