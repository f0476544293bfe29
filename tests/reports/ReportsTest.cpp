/*
 * Checks the spreadsheet reports against ReportFixtureOnBoth on both engines. The main test runs
 * many report requests, each into its own .xlsx, and reads them all back with readWorkbooks in a
 * single office-suite run before checking shown cell text. Other tests check that the shared
 * database keeps only its own views and that sheet names are cut to fit. They also check that a
 * report stopped by an error or by its progress callback still writes the workbook it had made,
 * and that file names and kind names round-trip.
 */
#include "ReportFixture.h"

#include "app/Codepage.h"
#include "app/Error.h"
#include "support/Spreadsheets.h"

#include <QFile>
#include <QMap>

using namespace velmora;
using namespace velmora::test;

namespace {

// Default period of request(): the first quarter of 2026.
const QDate kQ1Start(2026, 1, 1), kQ1End(2026, 3, 31);

// Expected cells of one column: row -> shown value.
void expectColumn(const Sheet& s, int col, const QMap<int, QString>& cells, const char* what)
{
    // Cells are addressed as (row, column) counted from 1, as in the title checks at (1, 1).
    for (auto it = cells.cbegin(); it != cells.cend(); ++it)
        EXPECT_EQ(s.at(it.key(), col), it.value()) << what << ": row " << it.key() << ", column " << col;
}

// Turns row/number pairs into the text the office suite shows, since every cell is read back as a
// string.
QMap<int, QString> numbers(std::initializer_list<std::pair<int, int>> cells)
{
    QMap<int, QString> m;
    for (auto [row, value] : cells)
        m.insert(row, QString::number(value));
    return m;
}

} // namespace

class SpreadsheetReportsTest : public ReportFixtureOnBoth {
protected:
    // Runs a report into <name>.xlsx in the base folder and remembers it for one reading.
    void run(const QString& name, ReportRequest r)
    {
        // The report is written at once, but reading is deferred to readAll, which opens every
        // remembered file together.
        runReport(*reports, r, folder.file(name + ".xlsx"));
        names << name;
    }
    QMap<QString, Sheet> readAll()
    {
        QStringList paths;
        for (const QString& n : names)
            paths << folder.file(n + ".xlsx");
        // Sheet i is taken to belong to names[i], so paths are built in the same order as names.
        const QList<Sheet> sheets = readWorkbooks(paths);
        QMap<QString, Sheet> byName;
        for (int i = 0; i < names.size(); ++i) {
            // A workbook that failed to load is still stored, so the later checks on it fail with
            // their own messages.
            EXPECT_TRUE(sheets[i].loaded) << names[i].toStdString() << " could not be opened by LibreOffice";
            byName.insert(names[i], sheets[i]);
        }
        return byName;
    }
    // Kind and period only; the other filters keep ReportRequest's defaults.
    static ReportRequest request(int kind, QDate start = kQ1Start, QDate end = kQ1End)
    {
        ReportRequest r;
        r.kind = kind;
        r.start = start;
        r.end = end;
        return r;
    }
    QStringList names;
};

VELMORA_ON_BOTH_BACKENDS(SpreadsheetReportsTest);

// Every spreadsheet report of the fixture, read back in one LibreOffice run.
TEST_P(SpreadsheetReportsTest, CountsMatchTheFixtureWhenReadByTheOfficeSuite)
{
    run("president", request(PresidentReport));
    ReportRequest presidential = request(PresidentReport);
    // Restricts the President report to category 3.
    presidential.category = 3;
    run("president_cat3", presidential);
    // A period in 2030, which has no year tables.
    run("president_2030", request(PresidentReport, QDate(2030, 1, 1), QDate(2030, 3, 1)));

    run("summary", request(TopicSummaryReport));
    ReportRequest ownSummary = request(TopicSummaryReport);
    ownSummary.executive = 2;
    run("summary_exec", ownSummary);
    // Crosses the year boundary, so both the 2025 and 2026 tables are read.
    run("summary_decjan", request(TopicSummaryReport, QDate(2025, 12, 1), QDate(2026, 1, 31)));

    run("indicators", request(IndicatorsReport));
    // The period ends on 10 February 2024. The checks below still find M (1 March) in March's
    // column, and the title names the year 2024.
    run("indicators_2024", request(IndicatorsReport, QDate(2023, 6, 1), QDate(2024, 2, 10)));

    run("topics", request(TopicsReport, QDate(2026, 1, 1), QDate(2026, 2, 28)));
    ReportRequest decJanTopics = request(TopicsReport, QDate(2025, 12, 1), QDate(2026, 1, 31));
    // Kind 1 only, from December to January. Topic 2 has C, D and E (3), and topic 1 has J and A
    // (2), because B is kind 2.
    decJanTopics.inquiryType = 1;
    run("topics_decjan", decJanTopics);

    run("terms", request(TermsReport));
    ReportRequest ownTerms = request(TermsReport);
    ownTerms.inquiryType = 1;
    ownTerms.executive = 2;
    run("terms_kind_exec", ownTerms);
    ReportRequest execTerms = request(TermsReport);
    execTerms.executive = 3;
    run("terms_exec", execTerms);
    // No inquiry is executed in June, so only the three heading rows remain.
    run("terms_empty", request(TermsReport, QDate(2026, 6, 1), QDate(2026, 6, 30)));
    ReportRequest workdayTerms = request(TermsReport);
    // Counts working days instead of calendar days.
    workdayTerms.workingDays = true;
    run("terms_workdays", workdayTerms);

    ReportRequest executives = request(ExecutivesReport);
    // User 5 has no inquiries but still gets a column of zeros.
    executives.executives = {2, 3, 5};
    run("executives", executives);
    // With no executives listed, only the title row is written.
    run("executives_none", request(ExecutivesReport));

    run("docs", request(DocsUsageReport));
    ReportRequest ownDocs = request(DocsUsageReport);
    ownDocs.executive = 3;
    run("docs_exec", ownDocs);

    const QMap<QString, Sheet> s = readAll();

    // President: topic columns 3..5, then the year to date; codes 1 and 2 twice.
    const Sheet& p = s["president"];
    EXPECT_EQ(p.at(3, 3), QStringLiteral("с 01.01.2026 по 31.03.2026"));
    EXPECT_EQ(p.at(5, 2), QStringLiteral("Поступило обращений, всего")); // the template's caption stays
    EXPECT_EQ(p.at(4, 3), QStringLiteral("Стаж"));
    expectColumn(p, 3, numbers({{5, 4}, {7, 1}, {8, 1}, {9, 1}, {11, 1}, {12, 1}, {13, 0}, {14, 1}, {20, 1}, {21, 1}}), "topic 1");
    expectColumn(p, 4, numbers({{5, 4}, {7, 0}, {8, 0}, {9, 0}, {13, 1}, {14, 0}, {20, 0}, {21, 0}}), "topic 2");
    EXPECT_EQ(p.at(4, 5), QStringLiteral("Пустая тема"));
    expectColumn(p, 5, numbers({{5, 0}, {7, 0}, {21, 0}}), "topic without inquiries");
    EXPECT_EQ(p.at(3, 6), QStringLiteral("С начала года"));
    EXPECT_EQ(p.at(4, 6), QStringLiteral("Кол-во обращений"));
    // The whole 2026 table, the inquiry of the missing topic included; a NULL result is code 0.
    expectColumn(p, 6, numbers({{5, 9}, {7, 1}, {8, 1}, {9, 1}, {13, 1}, {14, 1}, {20, 1}, {21, 2}}), "year to date");
    EXPECT_EQ(s["president_cat3"].at(5, 3), "1");
    EXPECT_EQ(s["president_cat3"].at(20, 3), "1");
    EXPECT_EQ(s["president_cat3"].at(5, 4), "1");
    EXPECT_EQ(s["president_cat3"].at(5, 6), "2");
    EXPECT_EQ(s["president_2030"].at(5, 6), "0"); // no year table: no rows, no error

    // Topic summary: kinds in columns 2..5, topics from row 3.
    const Sheet& sum = s["summary"];
    EXPECT_EQ(sum.at(1, 1), QStringLiteral("СВЕДЕНИЯ о количестве и характере обращений граждан с 01.01.2026 по 31.03.2026"));
    EXPECT_EQ(sum.at(2, 2), QStringLiteral("Социально-правовые"));
    EXPECT_EQ(sum.at(2, 5), QStringLiteral("Обращения граждан"));
    EXPECT_EQ(sum.at(3, 1), QStringLiteral("Стаж"));
    // Topic 1 split by kind: kind 1 has A and I (2), kind 2 has B and kind 3 has H (1 each), and
    // the fourth kind has none.
    EXPECT_EQ((QStringList{sum.at(3, 2), sum.at(3, 3), sum.at(3, 4), sum.at(3, 5)}), (QStringList{"2", "1", "1", "0"}));
    EXPECT_EQ((QStringList{sum.at(4, 2), sum.at(4, 3)}), (QStringList{"4", "0"}));
    EXPECT_EQ(sum.at(5, 1), QStringLiteral("Пустая тема"));
    EXPECT_EQ(sum.at(5, 2), "0");
    EXPECT_EQ(sum.rowCount(), 5); // the inquiry of the missing topic has no row
    EXPECT_TRUE(s["summary_exec"].at(1, 1).endsWith(QStringLiteral("по 31.03.2026. Исполнитель: Смирнова Ольга Викторовна")));
    EXPECT_EQ(s["summary_exec"].at(3, 2), "2");
    EXPECT_EQ(s["summary_exec"].at(4, 2), "3");
    EXPECT_EQ(s["summary_decjan"].at(3, 2), "2"); // December's inquiry of 2025 and January's of 2026
    // Topic 2 from December to January: C, D and E, all from January.
    EXPECT_EQ(s["summary_decjan"].at(4, 2), "3");

    // Indicators: months in columns 2..13, the template's year column 14 recalculated.
    const Sheet& ind = s["indicators"];
    EXPECT_EQ(ind.at(1, 1), QStringLiteral("Сведения об исполнении обращений за 2026 год"));
    EXPECT_EQ(ind.at(2, 2), QStringLiteral("2026 ГОД"));
    EXPECT_EQ(ind.at(25, 1), QStringLiteral("до 5 дней"));
    expectColumn(ind, 2, numbers({{4, 5}, {5, 2}, {6, 1}, {7, 1}, {9, 1}, {10, 1}, {14, 0}, {16, 2}, {17, 1}, {18, 3},
                                  {19, 5}, {20, 1}, {22, 3}, {23, 0}, {25, 1}, {26, 1}, {27, 0}, {28, 0}, {30, 1}, {31, 1}}),
                 "January");
    // A's price of 100.5, shown with two decimals.
    EXPECT_EQ(ind.at(21, 2), "100.50");
    expectColumn(ind, 3, numbers({{4, 2}, {5, 0}, {6, 0}, {7, 1}, {14, 1}, {16, 1}, {17, 4}, {22, 2}, {23, 1}, {25, 0},
                                  {26, 0}, {27, 0}, {28, 0}, {32, 0}}),
                 "February: codes 6 and 7 only");
    expectColumn(ind, 4, numbers({{4, 2}, {5, 3}, {6, 3}, {11, 1}, {12, 1}, {15, 1}, {22, 1}, {25, 1}, {26, 0}, {27, 1},
                                  {28, 1}, {31, 1}, {33, 1}, {34, 1}}),
                 "March: 0, 31 and 32 days");
    expectColumn(ind, 5, numbers({{4, 0}, {5, 0}, {25, 0}}), "April");
    EXPECT_EQ(ind.at(21, 5), "0.00");
    // The template's year formulas add up the months: 5 + 2 + 2 = 9 in row 4.
    expectColumn(ind, 14, numbers({{4, 9}, {5, 5}, {25, 2}, {28, 1}}), "year formulas");
    EXPECT_EQ(ind.at(8, 2), ""); // rows 8, 24 and 29 are not written
    const Sheet& leap = s["indicators_2024"];
    EXPECT_EQ(leap.at(1, 1), QStringLiteral("Сведения об исполнении обращений за 2024 год"));
    expectColumn(leap, 3, numbers({{4, 1}, {5, 1}, {25, 1}}), "29 February 2024");
    expectColumn(leap, 4, numbers({{4, 1}, {5, 1}}), "March 2024");

    // Topics: most frequent first, topics without inquiries and the missing topic left out.
    const Sheet& t = s["topics"];
    // January to February: topic 2 has C–F (4) and topic 1 has A and B (2). G's missing topic and
    // the topic without inquiries get no row, so four rows in all.
    EXPECT_EQ(t.at(1, 1), QStringLiteral("Отчёт о темах обращений, поступивших с 01.01.2026 по 28.02.2026"));
    EXPECT_EQ((QStringList{t.at(2, 1), t.at(2, 2)}), (QStringList{QStringLiteral("Тема"), QStringLiteral("Поступило обращений")}));
    EXPECT_EQ((QStringList{t.at(3, 1), t.at(3, 2), t.at(4, 1), t.at(4, 2)}),
              (QStringList{QStringLiteral("Зарплата"), "4", QStringLiteral("Стаж"), "2"}));
    EXPECT_EQ(t.rowCount(), 4);
    const Sheet& tdj = s["topics_decjan"];
    EXPECT_EQ((QStringList{tdj.at(3, 1), tdj.at(3, 2), tdj.at(4, 1), tdj.at(4, 2)}),
              (QStringList{QStringLiteral("Зарплата"), "3", QStringLiteral("Стаж"), "2"}));

    // Terms: days, codes 6 and 7 left out.
    const Sheet& terms = s["terms"];
    EXPECT_EQ(terms.at(1, 1), QStringLiteral("Отчёт о сроках исполнения с 01.01.2026 по 31.03.2026"));
    EXPECT_EQ(terms.at(2, 1), "");
    EXPECT_EQ((QStringList{terms.at(3, 1), terms.at(3, 2)}),
              (QStringList{QStringLiteral("Срок в днях"), QStringLiteral("Исполнено обращений")}));
    QStringList termRows;
    for (int r = 4; r <= terms.rowCount(); ++r)
        termRows << terms.at(r, 1) + "=" + terms.at(r, 2);
    EXPECT_EQ(termRows, (QStringList{"0=1", "4=1", "5=1", "31=1", "32=1"}));
    EXPECT_EQ(s["terms_kind_exec"].at(2, 1),
              QStringLiteral("Вид обращений: Социально-правовые. Исполнитель: Смирнова Ольга Викторовна."));
    // Kind 1 and user 2 leave I, A, E and F, which gives four rows under the three heading rows.
    EXPECT_EQ(s["terms_kind_exec"].rowCount(), 7);
    // Without a kind filter the text starts straight with ". Исполнитель"; user 3's only counted
    // inquiry is B, at 5 days.
    EXPECT_EQ(s["terms_exec"].at(2, 1), QStringLiteral(". Исполнитель: Фёдоров Алексей Дмитриевич."));
    EXPECT_EQ(s["terms_exec"].at(4, 1) + "=" + s["terms_exec"].at(4, 2), "5=1");
    EXPECT_EQ(s["terms_empty"].rowCount(), 3);
    const Sheet& workdays = s["terms_workdays"];
    EXPECT_EQ(workdays.at(3, 1), QStringLiteral("Срок в рабочих днях"));
    QStringList workdayRows;
    for (int r = 4; r <= workdays.rowCount(); ++r)
        workdayRows << workdays.at(r, 1) + "=" + workdays.at(r, 2);
    // A is registered on Saturday 10 January and executed on Wednesday 14 January, so it counts 3
    // working days (12th–14th) against 4 calendar days. E runs from 31 January to 3 March: 19
    // February working days without the 23rd, plus 2 March days, gives 21.
    EXPECT_EQ(workdayRows, (QStringList{"0=1", "3=1", "4=1", "21=1", "23=1"})) << "weekends and 23 February are not counted";

    // Executives: an inquiry of two executives counts for both; a listed executive once.
    const Sheet& ex = s["executives"];
    EXPECT_EQ(ex.at(1, 1), QStringLiteral("Отчёт с 01.01.2026 по 31.03.2026"));
    EXPECT_EQ(ex.at(4, 1), QStringLiteral("Исполнено"));
    EXPECT_EQ(ex.at(15, 1), QStringLiteral("Консультаций"));
    EXPECT_EQ(ex.at(2, 2), QStringLiteral("Смирнова Ольга Викторовна"));
    expectColumn(ex, 2, numbers({{4, 4}, {5, 1}, {6, 0}, {7, 1}, {8, 1}, {9, 1}, {10, 0}, {11, 0}, {12, 1}, {13, 3}, {14, 5}, {15, 1}}),
                 "Смирнова");
    expectColumn(ex, 3, numbers({{4, 2}, {5, 1}, {6, 1}, {7, 0}, {11, 1}, {12, 1}, {13, 2}, {14, 1}, {15, 0}}), "Фёдоров");
    EXPECT_EQ(ex.at(2, 4), QStringLiteral("Кузнецов Андрей Иванович"));
    expectColumn(ex, 4, numbers({{4, 0}, {5, 0}, {15, 0}}), "without inquiries");
    // No executives requested: the sheet holds only its title row.
    EXPECT_EQ(s["executives_none"].rowCount(), 1);

    // Documents use: funds most used first, each followed by its inventories.
    const Sheet& docs = s["docs"];
    QStringList docRows;
    for (int r = 1; r <= docs.rowCount(); ++r)
        docRows << docs.at(r, 1) + "|" + docs.at(r, 2) + "|" + docs.at(r, 3);
    // Fund Р-1 is used three times (A twice, B once), split into inventory 1 twice and inventory 2
    // once. C's empty fund and inventory and E's NULL inventory are both shown as not given.
    EXPECT_EQ(docRows, (QStringList{QStringLiteral("Фонд|Опись|Кол-во использований"), QStringLiteral("Р-1||3"), "|1|2", "|2|1",
                                    QStringLiteral("не указан||1"), QStringLiteral("|не указана|1"), QStringLiteral("Р-2||1"),
                                    QStringLiteral("|не указана|1")}));
    const Sheet& docsExec = s["docs_exec"];
    EXPECT_EQ(docsExec.rowCount(), 3);
    // Fund Р-1, inventory 1 and one use, joined into one string.
    EXPECT_EQ(docsExec.at(2, 1) + docsExec.at(3, 2) + docsExec.at(3, 3), QStringLiteral("Р-111"));
}

TEST_P(SpreadsheetReportsTest, SheetNamesAndSharedDatabaseAreLeftSound)
{
    // A view of the old name in the shared file does not stop the report, and none is left.
    dm->db().exec(QStringLiteral("CREATE VIEW v_temp AS SELECT 1"));
    reports->BuildDocsUsageReport(0, 0, kQ1Start, kQ1End);
    // Counts the views in the current schema on Postgres, or in sqlite_master on SQLite. The
    // expected 1 is the view the test made itself.
    const QString views = GetParam() == Backend::Postgres
        ? QStringLiteral("SELECT COUNT(*) FROM information_schema.views WHERE table_schema = current_schema()")
        : QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'view'");
    EXPECT_EQ(dm->db().scalar(views).toInt(), 1);

    reports->BuildTopicSummaryReport(0, 0, kQ1Start, kQ1End);
    EXPECT_EQ(reports->book()->sheetName(), QStringLiteral("СВЕДЕНИЯ"));
    dm->db().exec(QStringLiteral("UPDATE v_user SET user_name = ? WHERE id = 2"),
                  {QStringLiteral("O'Neil [отдел]: Константинопольская-Задунайская")});
    reports->BuildTopicSummaryReport(0, 2, kQ1Start, kQ1End);
    // Brackets and the colon are dropped and the name is cut to 31 characters: 6 + 1 + 5 + 1 + 18.
    EXPECT_EQ(reports->book()->sheetName(), QStringLiteral("O'Neil отдел Константинопольска"));
}

TEST_P(SpreadsheetReportsTest, AStoppedReportStillWritesWhatItHas)
{
    // An error after the workbook was made: the workbook is written, the error goes on.
    dm->db().exec(QStringLiteral("DROP TABLE v_topic"));
    const QString failed = folder.file("failed.xlsx");
    EXPECT_THROW(runReport(*reports, request(TopicSummaryReport), failed), DbError);
    EXPECT_TRUE(QFile::exists(failed));

    // Cancelled between steps.
    int calls = 0;
    // The first call returns true and the second false, so the report is cancelled at its second
    // progress step.
    reports->progress = [&calls](int, int) { return ++calls < 2; };
    const QString cancelled = folder.file("cancelled.xlsx");
    EXPECT_THROW(runReport(*reports, request(IndicatorsReport), cancelled), ReportCancelled);
    EXPECT_TRUE(QFile::exists(cancelled));

    // A report that stopped before making its workbook writes nothing, not an earlier one.
    reports->progress = nullptr;
    // A president.xlsx with content that is not a workbook, placed in the reports folder, makes
    // this report fail before it makes a workbook.
    folder.write("president.xlsx", "broken");
    const QString none = folder.file("none.xlsx");
    EXPECT_THROW(runReport(*reports, request(PresidentReport), none), Error);
    EXPECT_FALSE(QFile::exists(none));

    // Both stopped reports open in the office suite and keep the titles they had written.
    const auto sheets = readWorkbooks({failed, cancelled});
    EXPECT_TRUE(sheets[0].loaded);
    EXPECT_TRUE(sheets[0].at(1, 1).startsWith(QStringLiteral("СВЕДЕНИЯ о количестве")));
    EXPECT_TRUE(sheets[1].loaded);
    EXPECT_EQ(sheets[1].at(1, 1), QStringLiteral("Сведения об исполнении обращений за 2026 год"));
}

TEST(ReportFilesTest, NamesAreDescriptiveAndNeverReused)
{
    TempFolder folder;
    ReportRequest r;
    r.kind = TopicSummaryReport;
    r.start = QDate(2026, 1, 1);
    r.end = QDate(2026, 12, 12);
    // The period is joined by an en dash, with dates written as dd.MM.yyyy.
    EXPECT_EQ(reportFileName(r), QStringLiteral("Сводный по темам 01.01.2026–12.12.2026.xlsx"));
    r.kind = StatReport;
    EXPECT_TRUE(reportFileName(r).endsWith(".html"));
    const QString name = QStringLiteral("Отчёт.xlsx");
    EXPECT_EQ(uniqueFilePath(folder.path(), name), folder.file(name));
    folder.write(name, "x");
    folder.write(QStringLiteral("Отчёт (2).xlsx"), "x");
    // With "Отчёт.xlsx" and "Отчёт (2).xlsx" taken, the next free name is number 3.
    EXPECT_EQ(uniqueFilePath(folder.path(), name), folder.file(QStringLiteral("Отчёт (3).xlsx")));
    // Every kind's name maps back to the same kind, and an unknown name gives -1.
    for (int k = 0; k < kReportKinds; ++k)
        EXPECT_EQ(reportKindFromName(reportKindName(k)), k);
    EXPECT_EQ(reportKindFromName("nonsense"), -1);
}
