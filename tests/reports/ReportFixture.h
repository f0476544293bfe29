#pragma once

#include "reports/ReportRun.h"
#include "reports/Reports.h"
#include "support/OfficeTest.h"

#include <QVariantMap>

namespace velmora::test {

// A small office whose counts are known by hand.
//
// Topics: 1 "Стаж", 2 "Зарплата", 3 "Пустая тема" (no inquiries); inquiry G names topic 99,
// which is gone. Users: 2 Смирнова, 3 Фёдоров, 4 Белова (hidden), 5 Кузнецов (no inquiries).
//
//     reg        kind src topic result      days user notes
// A 2026-01-10   1    1   1    1 2026-01-14   4   2   control, dup 1, docs 2/1/3/5, 100.50 paid, sent 2,
//                                                  executives 2 and 3, "Ивановка, ул. Ленина, 1"
// B 2026-01-10   2    3   1    2 2026-01-15   5   3   late (due 01-12), duplicate 2, sent 1, "г. Ивановка"
// C 2026-01-20   1    3   2    6 2026-02-20  31   2   docs 1/4, sent 3
// D 2026-01-20   1    1   2    7 2026-02-21  32   3   sent 3
// E 2026-01-31   1    1   2    8 2026-03-03  31   2   sent 4
// F 2026-02-01   1    1   2    3 2026-03-05  32   2   sent 2
// G 2026-02-10   1    1  99 NULL                  2   no due date
// H 2026-03-01   3    2   1    0                  3   "ИВАНОВКА, д. 5"
// I 2026-03-05   1    1   1    4 2026-03-05   0   2   sent 5, listed twice as executive 2
// J 2025-12-20   1    1   1    1 2025-12-25   5   2
// K 2025-06-01   1    1   2    1 2025-06-03   2   2
// L 2024-02-29   1    1   1    1 2024-02-29   0   2   leap day
// M 2024-03-01   1    1   1    1 2024-03-01   0   2
//
// Documents (2026): A Р-1/1, A Р-1/2, B Р-1/1, C ""/"", E Р-2/NULL, H Р-2/1 (H has no result).
template <class Base>
class ReportFixtureOn : public Base {
protected:
    using Base::dm;
    using Base::folder;
    void SetUp() override
    {
        Base::SetUp();
        // A skipped base gives no database to fill, so the rows are not inserted and reports stays
        // null.
        if (::testing::Test::IsSkipped())
            return;
        Database& db = dm->db();
        // These year tables must exist before J–M are inserted into inquiries2025 and
        // inquiries2024. The 2026 tables are used without being created here.
        dm->CreateYearTables(2025);
        dm->CreateYearTables(2024);
        // Clearing the topics makes ids 1 to 3 exactly the three listed below, so topic 99 named
        // by G has no row.
        db.exec(QStringLiteral("DELETE FROM v_topic"));
        const QStringList topics{QStringLiteral("Стаж"), QStringLiteral("Зарплата"), QStringLiteral("Пустая тема")};
        // Ids are i + 1, giving 1 "Стаж", 2 "Зарплата" and 3 for the topic without inquiries.
        for (int i = 0; i < topics.size(); ++i)
            db.exec(QStringLiteral("INSERT INTO v_topic (id, topic_name) VALUES (?, ?)"), {i + 1, topics[i]});
        const struct {
            int id;
            const char* name;
            int hidden;
        } users[] = {{2, "Смирнова Ольга Викторовна", 0}, {3, "Фёдоров Алексей Дмитриевич", 0},
                     {4, "Белова Татьяна Юрьевна", 1}, {5, "Кузнецов Андрей Иванович", 0}};
        // Every user gets access 1. Only user 4 is hidden, and user 5 owns no inquiry.
        for (const auto& u : users)
            db.exec(QStringLiteral("INSERT INTO v_user (id, user_name, access, hidden) VALUES (?, ?, 1, ?)"),
                    {u.id, QString::fromUtf8(u.name), u.hidden});

        // Passes the register number and the given columns through completeInquiry, inserts the
        // row into that year's inquiries table and returns the id that insertRow gives.
        auto add = [&](int year, int reg, const QVariantMap& more) {
            return insertRow(db, QStringLiteral("inquiries%1").arg(year), completeInquiry(reg, more));
        };
        // Dates are stored as ISO text.
        auto d = [](const char* s) { return QVariant(QString::fromLatin1(s)); };
        // A default QVariant, which Qt binds as SQL NULL; G uses it for its result and due date.
        const QVariant null;
        A = add(2026, 1, {{"reg_date", d("2026-01-10")}, {"source_id", 1}, {"topic_id", 1}, {"result_id", 1},
                          {"result_date", d("2026-01-14")}, {"due_date", d("2026-02-09")}, {"control", 1},
                          {"user_id", 2}, {"count", 1}, {"docs_count", 2}, {"used_count", 1}, {"copies_count", 3},
                          {"lists_count", 5}, {"price", 100.5}, {"sentby_id", 2},
                          {"address", QStringLiteral("Ивановка, ул. Ленина, 1")}});
        // B is executed on 15 January, after its due date of 12 January, which makes it the late
        // inquiry.
        B = add(2026, 2, {{"reg_date", d("2026-01-10")}, {"inquiry_type", 2}, {"source_id", 3}, {"topic_id", 1},
                          {"result_id", 2}, {"result_date", d("2026-01-15")}, {"due_date", d("2026-01-12")},
                          {"user_id", 3}, {"count", 2}, {"sentby_id", 1}, {"address", QStringLiteral("г. Ивановка")}});
        C = add(2026, 3, {{"reg_date", d("2026-01-20")}, {"source_id", 3}, {"topic_id", 2}, {"result_id", 6},
                          {"result_date", d("2026-02-20")}, {"user_id", 2}, {"docs_count", 1}, {"used_count", 4},
                          {"sentby_id", 3}});
        D = add(2026, 4, {{"reg_date", d("2026-01-20")}, {"topic_id", 2}, {"result_id", 7},
                          {"result_date", d("2026-02-21")}, {"user_id", 3}, {"sentby_id", 3}});
        E = add(2026, 5, {{"reg_date", d("2026-01-31")}, {"topic_id", 2}, {"result_id", 8},
                          {"result_date", d("2026-03-03")}, {"user_id", 2}, {"sentby_id", 4}});
        F = add(2026, 6, {{"reg_date", d("2026-02-01")}, {"topic_id", 2}, {"result_id", 3},
                          {"result_date", d("2026-03-05")}, {"user_id", 2}, {"sentby_id", 2}});
        // G names topic 99, which has no row in v_topic. It has no result, so execution-dated
        // counts never include it.
        G = add(2026, 7, {{"reg_date", d("2026-02-10")}, {"topic_id", 99}, {"result_id", null}, {"due_date", null},
                          {"user_id", 2}});
        // H has result 0 but no result date, so it counts as registered but not as executed on a
        // date.
        H = add(2026, 8, {{"reg_date", d("2026-03-01")}, {"inquiry_type", 3}, {"source_id", 2}, {"topic_id", 1},
                          {"result_id", 0}, {"user_id", 3}, {"address", QStringLiteral("ИВАНОВКА, д. 5")}});
        I = add(2026, 9, {{"reg_date", d("2026-03-05")}, {"topic_id", 1}, {"result_id", 4},
                          {"result_date", d("2026-03-05")}, {"user_id", 2}, {"sentby_id", 5}});
        // J's id is kept because its executive row goes into executives2025.
        const qint64 J = add(2025, 1, {{"reg_date", d("2025-12-20")}, {"topic_id", 1}, {"result_id", 1},
                                       {"result_date", d("2025-12-25")}, {"due_date", d("2026-01-19")}, {"user_id", 2}});
        add(2025, 2, {{"reg_date", d("2025-06-01")}, {"topic_id", 2}, {"result_id", 1}, {"result_date", d("2025-06-03")},
                      {"due_date", d("2025-07-01")}, {"user_id", 2}});
        add(2024, 1, {{"reg_date", d("2024-02-29")}, {"topic_id", 1}, {"result_id", 1}, {"result_date", d("2024-02-29")},
                      {"user_id", 2}});
        add(2024, 2, {{"reg_date", d("2024-03-01")}, {"topic_id", 1}, {"result_id", 1}, {"result_date", d("2024-03-01")},
                      {"user_id", 2}});

        // A has two executives, 2 and 3, and the pair {I, 2} appears twice. The executives2026
        // rows may therefore differ from the inquiries' own user_id.
        const QList<std::pair<qint64, int>> executives{{A, 2}, {A, 3}, {B, 3}, {C, 2}, {D, 3}, {E, 2},
                                                       {F, 2}, {H, 3}, {I, 2}, {I, 2}};
        for (auto [inquiry, user] : executives)
            db.exec(QStringLiteral("INSERT INTO executives2026 (inquiry_id, user_id) VALUES (?, ?)"), {inquiry, user});
        db.exec(QStringLiteral("INSERT INTO executives2025 (inquiry_id, user_id) VALUES (?, 2)"), {J});
        // C's fund and inventory are empty strings and E's inventory is NULL; the documents report
        // shows both cases as not given.
        const QList<std::tuple<qint64, QVariant, QVariant>> documents{
            {A, QStringLiteral("Р-1"), QStringLiteral("1")}, {A, QStringLiteral("Р-1"), QStringLiteral("2")},
            {B, QStringLiteral("Р-1"), QStringLiteral("1")}, {C, QString(""), QString("")},
            {E, QStringLiteral("Р-2"), null},                {H, QStringLiteral("Р-2"), QStringLiteral("1")}};
        for (const auto& [inquiry, fund, opis] : documents)
            db.exec(QStringLiteral("INSERT INTO documents2026 (inquiry_id, fund_num, opis, user_id) VALUES (?, ?, ?, 1)"),
                    {inquiry, fund, opis});
        // Created last, so it sees the finished database and writes into the base folder.
        reports = std::make_unique<Reports>(db, folder.path());
    }

    // Ids of the 2026 inquiries, set by SetUp; they stay 0 when the setup is skipped.
    qint64 A = 0, B = 0, C = 0, D = 0, E = 0, F = 0, G = 0, H = 0, I = 0;
    std::unique_ptr<Reports> reports;
};

class ReportFixture : public ReportFixtureOn<OfficeTest> {};
// The same office on each engine (TEST_P with VELMORA_ON_BOTH_BACKENDS).
class ReportFixtureOnBoth : public ReportFixtureOn<OfficeTestOnBoth> {};

} // namespace velmora::test
