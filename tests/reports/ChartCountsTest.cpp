/*
 * Tests CountForChart against the hand-counted rows of ReportFixtureOnBoth on both database
 * backends, and checks the list of chart dimension titles. SetUp moves inquiries B and C to status
 * 3, so the status dimension yields two groups. One table-driven test passes each CountCase to
 * CountForChart and compares the returned ChartGroup list in order; on a mismatch it prints the
 * groups it got as "count name". Another test checks that a dimension or date kind outside its
 * range throws Error.
 */
#include "data/journal/ChartCounts.h"
#include "reports/ReportFixture.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// One call of CountForChart and the groups it must return, in order; what labels the case in
// SCOPED_TRACE.
struct CountCase {
    const char* what;
    int kind, dimension;
    QDate start, end;
    int dateKind;
    QList<std::pair<int, const char*>> expected; // count, name
};

QList<ChartGroup> groups(const QList<std::pair<int, const char*>>& list)
{
    QList<ChartGroup> out;
    for (const auto& [count, name] : list)
        out.append({count, QString::fromUtf8(name)});
    return out;
}

// The first quarter of 2026, the period of most cases.
const QDate q1Start(2026, 1, 1), q1End(2026, 3, 31);

} // namespace

class ChartCountsTest : public ReportFixtureOnBoth {
protected:
    void SetUp() override
    {
        ReportFixtureOnBoth::SetUp();
        // A skipped base SetUp returns before inserting the fixture rows, so there is nothing to
        // update.
        if (IsSkipped())
            return;
        // Two applicants of another status, so that the status chart has two groups.
        dm->db().exec(QStringLiteral("UPDATE inquiries2026 SET status_id = 3 WHERE id IN (?, ?)"), {B, C});
    }
};

VELMORA_ON_BOTH_BACKENDS(ChartCountsTest);

// See ReportFixture for the rows behind these counts.
TEST_P(ChartCountsTest, CountsEachDimensionAndDateKindInAscendingOrder)
{
    // Groups come in ascending order of count, and equal counts in order of name. For example, in
    // Q1 kinds 2 (B) and 3 (H) have one inquiry each and kind 1 (A, C–G, I) has seven. The
    // executive dimension follows each inquiry's user_id: by registration user 3 has B, D and H
    // (3) and user 2 has the other six. By execution date H drops out, since it has no result
    // date, leaving B and D (2) against A, C, E, F and I (5).
    const CountCase cases[] = {
        {"kinds; equal counts by name", 0, ChartByKind, q1Start, q1End, ChartByRegistration,
         {{1, "Генеалогические"}, {1, "Тематические"}, {7, "Социально-правовые"}}},
        // Topic 99 is gone and topic 3 has no inquiries: neither appears.
        {"topics of one kind, larger group last", 1, ChartByTopic, q1Start, q1End, ChartByRegistration,
         {{2, "Стаж"}, {4, "Зарплата"}}},
        {"topics of a kind with one inquiry", 3, ChartByTopic, q1Start, q1End, ChartByRegistration, {{1, "Стаж"}}},
        // Result 0 (H) and no result (G) have no reference row.
        {"results executed in Feb-Mar", 1, ChartByResult, QDate(2026, 2, 1), q1End, ChartByExecution,
         {{1, "Консультация"}, {1, "Нет документов"}, {1, "Отказ"}, {1, "Пересылка по принадлежности"},
          {1, "Промежуточный"}}},
        {"executives by execution date", 0, ChartByExecutive, q1Start, q1End, ChartByExecution,
         {{2, "Фёдоров Алексей Дмитриевич"}, {5, "Смирнова Ольга Викторовна"}}},
        {"executives by registration date", 0, ChartByExecutive, q1Start, q1End, ChartByRegistration,
         {{3, "Фёдоров Алексей Дмитриевич"}, {6, "Смирнова Ольга Викторовна"}}},
        {"statuses", 0, ChartByStatus, q1Start, q1End, ChartByRegistration,
         {{2, "Орган государственной власти"}, {7, "Гражданин"}}},
        {"categories", 0, ChartByCategory, q1Start, q1End, ChartByRegistration,
         {{1, "Областные"}, {2, "Президентские"}, {6, "Местные"}}},
        {"categories of kind 2", 2, ChartByCategory, q1Start, q1End, ChartByRegistration, {{1, "Президентские"}}},
        // Both days of the period count.
        {"a single day", 0, ChartByTopic, QDate(2026, 1, 20), QDate(2026, 1, 20), ChartByRegistration,
         {{2, "Зарплата"}}},
        // December's table is read as well as January's.
        {"spanning two years, registration", 0, ChartByTopic, QDate(2025, 12, 1), QDate(2026, 1, 31),
         ChartByRegistration, {{3, "Зарплата"}, {3, "Стаж"}}},
        {"spanning two years, execution", 0, ChartByExecutive, QDate(2025, 12, 1), QDate(2026, 1, 31),
         ChartByExecution, {{1, "Фёдоров Алексей Дмитриевич"}, {2, "Смирнова Ольга Викторовна"}}},
        {"an earlier year alone", 0, ChartByTopic, QDate(2024, 1, 1), QDate(2024, 12, 31), ChartByRegistration,
         {{2, "Стаж"}}},
        {"a year without tables", 0, ChartByTopic, QDate(2030, 1, 1), QDate(2030, 12, 31), ChartByRegistration, {}},
        {"a kind without inquiries", 4, ChartByTopic, q1Start, q1End, ChartByRegistration, {}},
        {"start after end", 0, ChartByTopic, q1End, q1Start, ChartByRegistration, {}},
    };
    // Each case runs under its own SCOPED_TRACE, so a failure names the case it came from.
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.what);
        const QList<ChartGroup> got = CountForChart(dm->db(), c.kind, c.dimension, c.start, c.end, c.dateKind);
        QStringList text;
        for (const ChartGroup& g : got)
            text << QStringLiteral("%1 %2").arg(g.count).arg(g.name);
        EXPECT_EQ(got, groups(c.expected)) << text.join(QStringLiteral("; ")).toStdString();
    }
}

TEST_P(ChartCountsTest, RefusesADimensionOrDateKindOutOfRange)
{
    // Dimensions -1 and 6 fall outside the six titled dimensions 0..5, and date kinds 2 and -1
    // fall outside the two date kinds used above.
    for (auto [dimension, dateKind] : {std::pair{-1, 0}, {6, 0}, {1, 2}, {1, -1}}) {
        // Folds the pair into one traced number: {6, 0} shows as 60 and {1, -1} as 9.
        SCOPED_TRACE(dimension * 10 + dateKind);
        EXPECT_THROW(CountForChart(dm->db(), 0, dimension, q1Start, q1End, dateKind), Error);
    }
}

// The six titles must come back in dimension order for indices 0 to kChartDimensions - 1. The list
// equality therefore also requires kChartDimensions to be 6, and index 6 must give an empty title.
TEST(ChartDimensions, TitlesAreTheWindowsList)
{
    QStringList titles;
    for (int d = 0; d < kChartDimensions; ++d)
        titles << chartDimensionTitle(d);
    EXPECT_EQ(titles, (QStringList{"вида обращения (журнала)", "темы обращения", "результата ответа", "исполнителя",
                                   "статуса заявителя", "категории обращения"}));
    EXPECT_TRUE(chartDimensionTitle(6).isEmpty());
}
