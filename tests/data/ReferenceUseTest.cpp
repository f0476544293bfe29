/*
 * Tests UsedInInquiries, which builds the Russian phrase saying in how many inquiries something is
 * used, and InquiriesUsing, which counts inquiries that use a given kind, topic or status across
 * every year table.
 */
#include "data/ReferenceUse.h"
#include "support/OfficeTest.h"

#include <gtest/gtest.h>

using namespace velmora;
using velmora::test::insertRow;

// The number agrees with "обращение" in the prepositional case.
TEST(ReferenceUse, TheNumberAgrees)
{
    // The ending follows the last digits. 1, 21, 101 and 1021 take the singular form; 2 to 5 take
    // the plural, and so do 11, 12 and 111, whose last two digits are in the teens.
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
    // Adds 2024 tables beside the 2026 ones the fixture already has.
    dm->CreateYearTables(2024);
    Database& db = dm->db();
    auto add = [&](int year, int kind, int topic, int status) {
        insertRow(db, QStringLiteral("inquiries%1").arg(year),
                  {{QStringLiteral("inquiry_type"), kind}, {QStringLiteral("topic_id"), topic},
                   {QStringLiteral("status_id"), status}});
    };
    // Kind 2, topic 7 and status 3 each appear in three rows spread over both years. Kind 1, topic
    // 5 and status 1 appear once.
    add(2024, 2, 7, 3);
    add(2024, 2, 5, 3);
    add(2026, 2, 7, 1);
    add(2026, 1, 7, 3);
    // A copy someone left in the file is not a journal.
    db.exec(QStringLiteral("CREATE TABLE inquiries2026_old AS SELECT * FROM inquiries2026"));

    // If the _old copy were counted, the 2026 rows would count twice; for example, kind 2 would
    // give 4 instead of 3.
    const struct {
        Reference reference;
        qint64 id;
        int used;
    } cases[] = {
        {Reference::Kind, 2, 3},  {Reference::Kind, 1, 1},  {Reference::Kind, 3, 0},
        {Reference::Topic, 7, 3}, {Reference::Topic, 5, 1}, {Reference::Topic, 2, 0},
        {Reference::Status, 3, 3}, {Reference::Status, 1, 1}, {Reference::Status, 7, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InquiriesUsing(db, c.reference, c.id), c.used) << int(c.reference) << " " << c.id;
}
