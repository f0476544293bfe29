/*
 * Checks the journal's filter builders against rows written straight into the 2026 inquiry table,
 * once per backend. Quick and answer-time filters become a FilterCondition that goes through
 * SetCondition. Each test compares the surviving reg_ids as a set, so row order does not matter.
 * Text search is different: searchPredicate builds a row predicate that is installed on zInquiry
 * with setFilter. LocateInquiry is checked for where it leaves the cursor.
 */
#include "app/Clock.h"
#include "data/DataModule.h"
#include "data/journal/JournalFilters.h"
#include "support/OfficeTest.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace velmora;
using velmora::test::TempFolder;

namespace {

// Rows of the 2026 journal keyed by reg_id; each test selects and compares reg_ids.
class JournalFilters : public velmora::test::OfficeTestOnBoth {
protected:
    // Every row is of kind 1. An invalid result QVariant stores NULL, so a row can have no result
    // at all. The result date stays NULL unless it is given.
    void add(int regId, const QVariant& result, const QString& due, const QString& regDate = QStringLiteral("2026-01-10"),
             const QVariant& resultDate = {}, int control = 0)
    {
        dm->db().exec(QStringLiteral("INSERT INTO inquiries2026 (reg_id, inquiry_type, result_id, due_date, reg_date, "
                                     "result_date, control) VALUES (?1, 1, ?2, ?3, ?4, ?5, ?6)"),
                      {regId, result, due, regDate, resultDate, control});
    }

    QSet<int> select(const FilterCondition& c)
    {
        // The condition goes in as a "menu|" entry with its own named parameters, and the rows
        // that pass are read back from zInquiry.
        dm->SetCondition(QStringLiteral("menu|") + c.text, c.params);
        QSet<int> out;
        for (int r = 0; r < dm->zInquiry->recordCount(); ++r)
            out << dm->zInquiry->valueAt(r, 1).toInt();
        return out;
    }
};

} // namespace

VELMORA_ON_BOTH_BACKENDS(JournalFilters);

TEST(JournalFiltersDates, NextMonday)
{
    // 9 to 15 March 2026 run Monday to Sunday. Every one of those days, Monday included, must give
    // 16 March, so a Monday never returns itself.
    const struct {
        QDate today;
        QDate monday;
    } cases[] = {
        {QDate(2026, 3, 9), QDate(2026, 3, 16)},  // Monday
        {QDate(2026, 3, 11), QDate(2026, 3, 16)}, // Wednesday
        {QDate(2026, 3, 14), QDate(2026, 3, 16)}, // Saturday
        {QDate(2026, 3, 15), QDate(2026, 3, 16)}, // Sunday: the next day
    };
    for (const auto& c : cases)
        EXPECT_EQ(filters::nextMonday(c.today), c.monday) << c.today.toString(Qt::ISODate).toStdString();
}

TEST_P(JournalFilters, DueDateFilters)
{
    // Today is fixed at Tuesday 10 March, and due dates sit on either side of each bound. Row 8 is
    // due today and under control. Row 6 has a NULL result and row 7 is answered; neither appears
    // in any expected set below.
    add(1, 0, QStringLiteral("2026-03-09"));  // overdue
    add(2, 0, QStringLiteral("2026-03-10"));  // today
    add(3, 0, QStringLiteral("2026-03-11"));  // tomorrow
    add(4, 0, QStringLiteral("2026-03-15"));  // today + 5, Sunday
    add(5, 0, QStringLiteral("2026-03-16"));  // next Monday
    add(6, QVariant(), QStringLiteral("2026-03-10")); // no result at all: NULL
    add(7, 1, QStringLiteral("2026-03-10"));  // answered
    add(8, 0, QStringLiteral("2026-03-10"), QStringLiteral("2026-01-10"), {}, 1);

    const QDate wednesday(2026, 3, 11), sunday(2026, 3, 15), march10(2026, 3, 10);
    using Q = filters::Quick;
    // Due soon spans today through today + 5, so 15 March (row 4) is in and 16 March (row 5) is
    // out. This week runs Monday to Sunday of today's week. From Wednesday or Sunday it also takes
    // row 1, overdue since Monday 9 March. From Sunday 8 March it covers the week before, which is
    // empty. Active means result 0; a NULL result is not active.
    const struct {
        const char* what;
        Q which;
        QDate today;
        QSet<int> expected;
    } cases[] = {
        {"due soon on 10 March", Q::DueSoon, march10, {2, 3, 4, 8}},
        {"today", Q::ExpiresToday, march10, {2, 8}},
        {"tomorrow", Q::ExpiresTomorrow, march10, {3}},
        {"this week on a Wednesday", Q::ExpiresThisWeek, wednesday, {1, 2, 3, 4, 8}},
        {"this week on a Sunday", Q::ExpiresThisWeek, sunday, {1, 2, 3, 4, 8}},
        {"this week on the Sunday before", Q::ExpiresThisWeek, QDate(2026, 3, 8), {}},
        {"overdue", Q::OverDue, march10, {1}},
        {"unexecuted", Q::Active, march10, {1, 2, 3, 4, 5, 8}},
        {"control", Q::Control, march10, {8}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(select(filters::quick(c.which, c.today)), c.expected) << c.what;
}

TEST_P(JournalFilters, AnswerTimeBoundaries)
{
    // reg_id d is registered on 1 January and answered d days later. So 4 and 5 straddle the 5-day
    // bound, and 19 and 20 straddle the 20-day one.
    const QDate reg(2026, 1, 1);
    const int days[] = {4, 5, 19, 20, 31, 32, 45, 46};
    for (int d : days)
        add(d, 1, QStringLiteral("2026-02-01"), reg.toString(Qt::ISODate), reg.addDays(d).toString(Qt::ISODate));
    add(99, 0, QStringLiteral("2026-02-01"), reg.toString(Qt::ISODate)); // no answer date: never matches
    const struct {
        int tag;
        QSet<int> expected;
    } cases[] = {
        {5, {4}},
        {20, {4, 5, 19}},
        {32, {4, 5, 19, 20, 31}},
        {-31, {32, 45, 46}},
        {-45, {46}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(select(filters::answerTime(c.tag, dm->db())), c.expected) << c.tag;
}

TEST_P(JournalFilters, ParameterAndSelection)
{
    // The rows are registered on 5 January, 5 February and 5 March. Only row 2 has a result and a
    // result date.
    add(1, 0, QStringLiteral("2026-03-20"), QStringLiteral("2026-01-05"));
    add(2, 2, QStringLiteral("2026-03-20"), QStringLiteral("2026-02-05"), QStringLiteral("2026-02-20"));
    add(3, 0, QStringLiteral("2026-03-20"), QStringLiteral("2026-03-05"));
    // topic_id copies reg_id, so topic 3 belongs to row 3 alone. Row 3 also has no user_id and,
    // after the next line, no executive.
    dm->db().exec(QStringLiteral("UPDATE inquiries2026 SET topic_id = reg_id, user_id = CASE reg_id WHEN 3 THEN NULL ELSE 2 END"));
    dm->db().exec(QStringLiteral("INSERT INTO executives2026 (inquiry_id, user_id) SELECT id, 2 FROM inquiries2026 WHERE reg_id IN (1, 2)"));
    dm->db().exec(QStringLiteral("INSERT INTO orders2026 (inquiry_id, user_id) SELECT id, 5 FROM inquiries2026 WHERE reg_id = 2"));

    EXPECT_EQ(select(filters::parameter(0, QStringLiteral("2"))), (QSet<int>{1, 2}));
    EXPECT_EQ(select(filters::parameter(0, QStringLiteral("NULL"))), (QSet<int>{3}));
    EXPECT_EQ(select(filters::parameter(1, QStringLiteral("3"))), (QSet<int>{3}));
    EXPECT_EQ(select(filters::parameter(4, QStringLiteral("2"))), (QSet<int>{2}));
    EXPECT_EQ(select(filters::parameter(5, QStringLiteral("5"))), (QSet<int>{2}));

    const QDate jan(2026, 1, 1), feb28(2026, 2, 28);
    // Index 0 over 1 January to 28 February takes rows 1 and 2. Index 1 keeps only row 2, the one
    // row with a result date. Reversed bounds match nothing.
    EXPECT_EQ(select(filters::selection(0, jan, feb28, -1, {})), (QSet<int>{1, 2}));
    EXPECT_EQ(select(filters::selection(1, jan, feb28, -1, {})), (QSet<int>{2}));
    EXPECT_EQ(select(filters::selection(0, feb28, jan, -1, {})), QSet<int>{}); // start after end
    // With index 2 and flag 1 the listed values decide. Row 3, registered in March, passes even
    // though it lies outside the dates.
    EXPECT_EQ(select(filters::selection(2, jan, feb28, 1, {QStringLiteral("1"), QStringLiteral("3")})), (QSet<int>{1, 3}));
    // With flag 0 the list does not narrow anything; the date range alone gives rows 1 and 2.
    EXPECT_EQ(select(filters::selection(0, jan, feb28, 0, {QStringLiteral("2")})), (QSet<int>{1, 2}));
    EXPECT_TRUE(filters::selection(2, jan, feb28, 1, {}).text.isEmpty());
    // Anything but a number never reaches the statement.
    EXPECT_EQ(filters::selection(2, jan, feb28, 1, {QStringLiteral("1); DROP TABLE v_user; --")}).text, QString());
}

TEST_P(JournalFilters, SearchMatchesTextLiterally)
{
    const struct {
        const char* declarant;
        const char* address;
    } rows[] = {
        {"Иванов Иван", "ул. Ленина, д. 1"},
        {"ИВАНОВА Анна", "пр. Мира, д. 2"},
        {"O'Neil 100% _x_", "пер. Зелёный"},
        {"Петров", nullptr},
    };
    // Each row gets the subject 'тема' and an out number from И-1 to И-4. Row 4 has a NULL
    // address.
    for (int i = 0; i < 4; ++i)
        dm->db().exec(QStringLiteral("INSERT INTO inquiries2026 (reg_id, inquiry_type, declarant, address, subject, "
                                     "out_num) VALUES (?1, 1, ?2, ?3, 'тема', ?4)"),
                      {i + 1, QString::fromUtf8(rows[i].declarant),
                       rows[i].address ? QVariant(QString::fromUtf8(rows[i].address)) : QVariant(),
                       QStringLiteral("И-%1").arg(i + 1)});
    dm->zInquiry->refresh();
    using O = filters::SearchOption;
    const struct {
        O option;
        const char* text;
        QSet<int> expected;
    } cases[] = {
        {O::Declarant, "ив", {1, 2}},
        {O::Declarant, "иванов ", {1}},
        {O::Declarant, "O'N", {3}},
        {O::Declarant, "100%", {}},
        {O::AllFields, "100% _x", {3}},
        {O::AllFields, "%", {3}},
        {O::Address, "лен", {1}},
        {O::Address, "ЗЕЛЁН", {3}},
        {O::OutNumber, "и-2", {2}},
        {O::OutNumber, "И-", {}},
        {O::AllFields, "*", {}},
    };
    for (const auto& c : cases) {
        dm->zInquiry->setFilter(filters::searchPredicate(*dm->zInquiry, c.option, QString::fromUtf8(c.text)));
        QSet<int> got;
        for (int r = 0; r < dm->zInquiry->recordCount(); ++r)
            got << dm->zInquiry->valueAt(r, 1).toInt();
        EXPECT_EQ(got, c.expected) << c.text;
    }
    // The search filter survives a re-read and a tab change.
    dm->zInquiry->setFilter(filters::searchPredicate(*dm->zInquiry, O::Declarant, QStringLiteral("ив")));
    // Every row here is of kind 1, so switching to that tab and re-reading must still leave only
    // the two "ив" rows.
    dm->SetInquiryKind(1);
    EXPECT_EQ(dm->zInquiry->recordCount(), 2);
    dm->zInquiry->refresh();
    EXPECT_EQ(dm->zInquiry->recordCount(), 2);
}

TEST_P(JournalFilters, LocateInquirySortsAndIgnoresCase)
{
    const char* names[] = {"Яковлев", "ивченко", "Абрамов", "ИВАНОВ"};
    for (int i = 0; i < 4; ++i)
        dm->db().exec(QStringLiteral("INSERT INTO inquiries2026 (reg_id, inquiry_type, declarant) VALUES (?1, 1, ?2)"),
                      {i + 1, QString::fromUtf8(names[i])});
    dm->zInquiry->refresh();
    // The journal ends up sorted by declarant, Абрамов first. In that order the first match is
    // ИВАНОВ, ahead of ивченко, although ивченко is stored earlier. All four rows stay loaded.
    EXPECT_TRUE(dm->LocateInquiry(QStringLiteral("declarant"), QStringLiteral("Ив")));
    EXPECT_EQ(dm->zInquiry->text(QStringLiteral("declarant")), QStringLiteral("ИВАНОВ"));
    EXPECT_EQ(dm->zInquiry->recordCount(), 4);
    EXPECT_EQ(dm->zInquiry->valueAt(0, dm->zInquiry->fieldIndex(QStringLiteral("declarant"))).toString(),
              QStringLiteral("Абрамов"));
    dm->zInquiry->first();
    EXPECT_FALSE(dm->LocateInquiry(QStringLiteral("declarant"), QStringLiteral("Щ")));
    EXPECT_EQ(dm->zInquiry->recNo(), 0); // stays where it was
    EXPECT_TRUE(dm->LocateInquiry(QStringLiteral("reg_id"), QStringLiteral("3")));
    EXPECT_EQ(dm->zInquiry->integer(QStringLiteral("reg_id")), 3);
}

// Searching and locating fold the stored text directly; they must agree with folding the
// decoded text, whatever letters it holds.
TEST_P(JournalFilters, FoldingAgreesWithDecodedText)
{
    const char* names[] = {"Ёлкин Пётр", "ЁЛКИНА", "елкин", "Straße Weg", "STRASSE", "Ǆemal", "Ωμέγα", "\xEF\xBB\xBF" "Бом"};
    for (int i = 0; i < int(std::size(names)); ++i)
        dm->db().exec(QStringLiteral("INSERT INTO inquiries2026 (reg_id, inquiry_type, declarant) VALUES (?1, 1, ?2)"),
                      {i + 1, QString::fromUtf8(names[i])});
    // Malformed UTF-8 written as raw bytes.
    dm->db().exec(QStringLiteral("INSERT INTO inquiries2026 (reg_id, inquiry_type, declarant) VALUES (99, 1, CAST(X'D0C0FF41' AS TEXT))"));
    dm->zInquiry->refresh();
    const int col = dm->zInquiry->fieldIndex(QStringLiteral("declarant"));
    const char* needles[] = {"ёл", "ЕЛ", "straß", "ǆ", "ΩΜ", "Бо", "a", ""};
    for (const char* n : needles) {
        const QString needle = QString::fromUtf8(n);
        QSet<int> expected;
        // The expected rows come from Qt itself: case-fold the decoded value and the needle, then
        // test the prefix. The malformed row is judged by its decoded text like any other.
        for (int r = 0; r < dm->zInquiry->recordCount(); ++r) {
            const QString v = dm->zInquiry->valueAt(r, col).toString();
            if (v.toCaseFolded().startsWith(needle.toCaseFolded()))
                expected << dm->zInquiry->valueAt(r, 1).toInt();
        }
        for (int pass = 0; pass < 2; ++pass) { // the same predicate twice gives the same rows
            auto pred = filters::searchPredicate(*dm->zInquiry, filters::SearchOption::Declarant, needle);
            dm->zInquiry->setFilter(pred);
            QSet<int> got;
            for (int r = 0; r < dm->zInquiry->recordCount(); ++r)
                got << dm->zInquiry->valueAt(r, 1).toInt();
            EXPECT_EQ(got, expected) << n;
            // The filter is cleared after each pass. That way the next needle's expected set, and
            // the locate below, see every row.
            dm->zInquiry->setFilter({});
        }
        // Locating is only tried when some row matches, and the row it lands on must pass the same
        // folded-prefix test.
        if (!expected.isEmpty()) {
            ASSERT_TRUE(dm->LocateInquiry(QStringLiteral("declarant"), needle)) << n;
            EXPECT_TRUE(dm->zInquiry->text(col).toCaseFolded().startsWith(needle.toCaseFolded())) << n;
        }
    }
}
