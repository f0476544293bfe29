/*
 * Checks the journal's reference helpers. UsedInInquiries gives the Russian phrase for how many
 * inquiries use an entry, and InquiriesUsing counts those inquiries across every year table.
 * ReplaceReference moves every reference from one topic or status to another and deletes the old
 * entry. The counts run against a 2024 table built with CreateYearTables and the 2026 one.
 */
#include "app/Error.h"
#include "data/journal/ReferenceUse.h"
#include "support/OfficeTest.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace velmora;
using velmora::test::insertRow;

// The number agrees with "обращение" in the prepositional case.
TEST(ReferenceUse, TheNumberAgrees)
{
    // The singular goes with counts ending in 1 but not in 11: 21, 101 and 1021 take it, while 11
    // and 111 do not. Every other count here, 2 to 4 included, takes the plural.
    const struct {
        int count;
        const char* text;
    } cases[] = {
        {1, "используется в 1 обращении"},     {2, "используется в 2 обращениях"},
        {3, "используется в 3 обращениях"},    {5, "используется в 5 обращениях"},
        {11, "используется в 11 обращениях"},  {12, "используется в 12 обращениях"},
        {21, "используется в 21 обращении"},   {22, "используется в 22 обращениях"},
        {101, "используется в 101 обращении"}, {111, "используется в 111 обращениях"},
        {1021, "используется в 1021 обращении"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UsedInInquiries(c.count), QString::fromUtf8(c.text)) << c.count;
}

using ReferenceUseCount = velmora::test::OfficeTest;

// Inquiries of every year count, each by its own column; tables that are no year table do not.
TEST_F(ReferenceUseCount, CountsTheInquiriesOfAllYears)
{
    dm->CreateYearTables(2024);
    Database& db = dm->db();
    auto add = [&](int year, int kind, int topic, int status) {
        insertRow(db, QStringLiteral("inquiries%1").arg(year),
                  {{QStringLiteral("inquiry_type"), kind}, {QStringLiteral("topic_id"), topic},
                   {QStringLiteral("status_id"), status}});
    };
    // Kind 2 is used twice in 2024 and once in 2026, 3 in all. Topic 7 and status 3 likewise reach
    // 3 across both years.
    add(2024, 2, 7, 3);
    add(2024, 2, 5, 3);
    add(2026, 2, 7, 1);
    add(2026, 1, 7, 3);
    // A copy someone left in the file is not a journal.
    db.exec(QStringLiteral("CREATE TABLE inquiries2026_old AS SELECT * FROM inquiries2026"));

    const struct {
        Reference reference;
        qint64 id;
        int used;
    } cases[] = {
        {Reference::Kind, 2, 3},  {Reference::Kind, 1, 1},  {Reference::Kind, 3, 0},
        {Reference::Topic, 7, 3}, {Reference::Topic, 5, 1}, {Reference::Topic, 2, 0},
        {Reference::Status, 3, 3}, {Reference::Status, 1, 1}, {Reference::Status, 7, 0},
    };
    // If inquiries2026_old were counted as a year table, each 2026 use would count twice. Kind 2
    // would then read 4, not 3.
    for (const auto& c : cases)
        EXPECT_EQ(InquiriesUsing(db, c.reference, c.id), c.used) << int(c.reference) << " " << c.id;
}

// A topic or status is replaced by another in one step: the inquiries of every year, and what
// else names it, move; then it is deleted. A kind, the entry itself or one that is gone are
// refused with nothing changed.
TEST_F(ReferenceUseCount, ReplacingMovesEverythingThatNamesTheEntryThenDeletesIt)
{
    dm->CreateYearTables(2024);
    Database& db = dm->db();
    auto add = [&](int year, int topic, int status) {
        insertRow(db, QStringLiteral("inquiries%1").arg(year),
                  {{QStringLiteral("inquiry_type"), 1}, {QStringLiteral("topic_id"), topic},
                   {QStringLiteral("status_id"), status}});
    };
    // Topic 7 is named by a 2024 and a 2026 inquiry, two kind defaults, a template and an
    // a_template. Status 3 is named by two inquiries and an organisation.
    add(2024, 7, 3);
    add(2026, 7, 4);
    add(2026, 5, 3);
    db.exec(QStringLiteral("UPDATE v_inqtype SET topic_default = 7 WHERE id IN (1, 3)"));
    db.exec(QStringLiteral("INSERT INTO templates (template_name, topic_id) VALUES ('t', 7)"));
    db.exec(QStringLiteral("INSERT INTO a_templates (name, topic_id) VALUES ('a', 7)"));
    db.exec(QStringLiteral("INSERT INTO organisations (name, status) VALUES ('o', 3)"));
    // The result is turned into an int. It is used for counts and also to read one stored id.
    auto count = [&](const char* sql) { return db.scalar(QString::fromUtf8(sql)).toInt(); };

    for (const auto& [reference, from, to] : {std::tuple{Reference::Kind, 1, 2}, std::tuple{Reference::Topic, 7, 7},
                                              std::tuple{Reference::Topic, 7, 99}}) {
        // After each refusal topic 7 still exists and the 2024 inquiry still names it.
        EXPECT_THROW(ReplaceReference(db, reference, from, to), Error);
        EXPECT_EQ(count("SELECT COUNT(*) FROM v_topic WHERE id = 7"), 1);
        EXPECT_EQ(count("SELECT COUNT(*) FROM inquiries2024 WHERE topic_id = 7"), 1);
    }

    // Topic 10 receives both inquiries of topic 7, from both years, plus every default and
    // template. The inquiry of topic 5 is untouched.
    ReplaceReference(db, Reference::Topic, 7, 10);
    EXPECT_EQ(count("SELECT COUNT(*) FROM v_topic WHERE id = 7"), 0);
    EXPECT_EQ(InquiriesUsing(db, Reference::Topic, 10), 2);
    EXPECT_EQ(InquiriesUsing(db, Reference::Topic, 5), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM v_inqtype WHERE topic_default = 10"), 2);
    EXPECT_EQ(count("SELECT topic_id FROM templates WHERE template_name = 't'"), 10);
    EXPECT_EQ(count("SELECT topic_id FROM a_templates WHERE name = 'a'"), 10);

    // Status 3 is held by the 2024 row and by the 2026 row of topic 5, so both move. The row with
    // status 4 keeps it.
    ReplaceReference(db, Reference::Status, 3, 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM v_status WHERE id = 3"), 0);
    EXPECT_EQ(InquiriesUsing(db, Reference::Status, 2), 2);
    EXPECT_EQ(InquiriesUsing(db, Reference::Status, 4), 1);
    EXPECT_EQ(count("SELECT status FROM organisations WHERE name = 'o'"), 2);
}
