/*
 * Tests full-text search over the yearly inquiries tables and the applicant matching built on it.
 * Search seeds three inquiries across 2025 and 2026 and renders hits as year:number. search::find
 * reads an inquiry_search index that table triggers keep in step, and rebuild and the schema
 * migration refill it. matchExpression turns user text into quoted terms, and on a server
 * serverWords must split words exactly as the server's own function does. The Earlier fixture
 * checks compareNames, earlier, repeated and the journal's repeated filter against seeded rows.
 */
#include "data/search/Applicants.h"
#include "data/search/InquirySearch.h"
#include "data/office/SchemaMigrations.h"
#include "support/OfficeTest.h"

#include <gtest/gtest.h>

using namespace velmora;
using velmora::test::completeInquiry;
using velmora::test::insertRow;

namespace {

// Two years of inquiries; "year:number" names each in the expectations.
class Search : public velmora::test::OfficeTestOnBoth {
protected:
    // Runs the base setup first. When the base skipped the test, there is nothing to seed.
    void SetUp() override
    {
        OfficeTestOnBoth::SetUp();
        if (IsSkipped())
            return;
        // Both years are selected in turn before rows go into their tables, leaving 2026 as the
        // working year.
        dm->SetWorkingYear(2025);
        dm->SetWorkingYear(2026);
        // These are the rows the cases name. Kind 1 rows read С1 and С2/2, with the count 2 after
        // the slash, and the kind 2 row in 2025 reads Т12.
        add(2026, 1, 1, QStringLiteral("Петрова Алёна Сергеевна"), QStringLiteral("Справка о стаже работы на заводе"),
            {{QStringLiteral("address"), QStringLiteral("г. Пермь, ул. Ленина, 5")}});
        add(2026, 2, 1, QStringLiteral("Иванов Иван Иванович"), QStringLiteral("Архивная справка о заработной плате"),
            {{QStringLiteral("content"), QStringLiteral("за 1990-1995 годы")},
             {QStringLiteral("phone"), QStringLiteral("8-912-000-11-22")},
             {QStringLiteral("count"), 2}});
        // ЁЛКИН in the notes column checks case and ё folding, since елкин must find it.
        add(2025, 12, 2, QStringLiteral("Сидоров Пётр"), QStringLiteral("Подтверждение награждения медалью"),
            {{QStringLiteral("notes"), QStringLiteral("ЁЛКИН передал лично")}});
    }

    // Inserts a complete inquiry with kind, declarant and subject set and returns the new row's
    // id. reg_date defaults to 1 March of the year unless more already holds one.
    qint64 add(int year, int regId, int kind, const QString& declarant, const QString& subject, QVariantMap more = {})
    {
        more.insert(QStringLiteral("inquiry_type"), kind);
        more.insert(QStringLiteral("declarant"), declarant);
        more.insert(QStringLiteral("subject"), subject);
        if (!more.contains(QStringLiteral("reg_date")))
            more.insert(QStringLiteral("reg_date"), QStringLiteral("%1-03-01").arg(year));
        return insertRow(dm->db(), QStringLiteral("inquiries%1").arg(year), completeInquiry(regId, more));
    }

    // Returns hits as year:number strings in the order find returns them, up to 100 of them.
    QStringList found(const QString& text)
    {
        QStringList out;
        for (const InquiryRef& r : search::find(dm->db(), text, 100))
            out << QStringLiteral("%1:%2").arg(r.year).arg(r.number);
        return out;
    }
    // Counts the rows in the index, which should be one per indexed inquiry.
    int indexRows() { return dm->db().scalar(QStringLiteral("SELECT count(*) FROM inquiry_search")).toInt(); }

    // What another program could do behind this one's back.
    static void dropIndexTriggers(Database& db, int year)
    {
        // On a server one trigger serves all three kinds of write, while the file engine has
        // separate ins, upd and del triggers.
        if (db.isServer()) {
            db.exec(QStringLiteral("DROP TRIGGER inquiries%1_search ON inquiries%1").arg(year));
            return;
        }
        for (const char* t : {"ins", "upd", "del"})
            db.exec(QStringLiteral("DROP TRIGGER inquiries%1_search_%2").arg(year).arg(QLatin1String(t)));
    }
    // Removes an index row without touching the inquiry. The file engine keys rows by a rowid that
    // packs the year above 32 bits: year 2026 and id 1 give 2026 × 2^32 + 1.
    void forgetIndexRow(int year, qint64 id)
    {
        if (dm->db().isServer())
            dm->db().exec(QStringLiteral("DELETE FROM inquiry_search WHERE year = ? AND id = ?"), {year, id});
        else
            dm->db().exec(QStringLiteral("DELETE FROM inquiry_search WHERE rowid = (? << 32) + ?"), {year, id});
    }
};
// Instantiates the TEST_P cases with the fixture's backend parameter.
VELMORA_ON_BOTH_BACKENDS(Search);

TEST_P(Search, WhatUsersTypeFindsTheRightInquiries)
{
    // Each query runs against the three seeded rows, and the expected list also fixes the order of
    // hits. All words must occur, in any order and any indexed column, while a quoted phrase keeps
    // its word order. 912 and 1995 are found because hyphens split the phone and the year range
    // into words. 12 alone finds the number Т12.
    const struct {
        const char* text;
        QStringList expected;
    } cases[] = {
        {"петрова", {"2026:С1"}},
        {"ПЕТРОВА", {"2026:С1"}},
        {"Алена", {"2026:С1"}},
        {"алёна", {"2026:С1"}},
        {"елкин", {"2025:Т12"}},
        {"Петров*", {"2026:С1"}},
        {"справ*", {"2026:С2/2", "2026:С1"}},
        {"справка стаже", {"2026:С1"}},
        {"справка медалью", {}},
        {"\"о стаже работы\"", {"2026:С1"}},
        {"\"работы о стаже\"", {}},
        {"\"сергеевна г пермь\"", {}}, // a phrase never runs from one column into the next
        {"С1", {"2026:С1"}},
        {"т12", {"2025:Т12"}},
        {"12", {"2025:Т12"}},
        {"медалью", {"2025:Т12"}},
        {"пермь ленина", {"2026:С1"}},
        {"912", {"2026:С2/2"}},
        {"1995", {"2026:С2/2"}},
        // Operators, columns and stray quotes are text, never syntax.
        {"справка OR медалью", {}},
        {"справка AND заводе", {}},
        {"-стаже", {"2026:С1"}},
        {"subject:справка", {}},
        {"NEAR(справка заводе)", {}},
        {"справка \"", {"2026:С2/2", "2026:С1"}},
        {"(медалью", {"2025:Т12"}},
        {"^медалью", {"2025:Т12"}},
        {"*", {}},
        {"\"\"", {}},
        {"   ", {}},
        {"", {}},
    };
    // Operator words and column names must be present as plain words, so справка OR медалью finds
    // nothing. Minus, parenthesis and caret are dropped, and a lone * or empty quotes finds
    // nothing.
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        QStringList got;
        // Any input must return a list rather than throw; a throw would leave got empty.
        EXPECT_NO_THROW(got = found(text)) << c.text;
        EXPECT_EQ(got, c.expected) << c.text;
    }
}

// The server's index cuts words in its own functions and the program cuts the queries: the two
// must agree, whatever the server's locale.
TEST_P(Search, ServerCutsWordsAsTheProgramDoes)
{
    // Only a server splits indexed text in a function of its own. In the file, splitting happens
    // inside the engine, so there is nothing to compare.
    if (!dm->db().isServer())
        GTEST_SKIP() << "the file's index cuts words in the engine";
    // Each sample, including empty and punctuation-only text, is split by velmora_search_words in
    // SQL. The lexemes, ordered by position, must equal serverWords' list.
    for (const char* text : {"ЁЛКИН Пётр", "Müller-Schmidt, д.5/2", "Т12/3 12", "«Ромашка» — ООО №7", "ÀÉÎ straße", "", "  ,,  "}) {
        QStringList cut;
        for (const QVariantList& r : dm->db().rows(QStringLiteral("SELECT u.lexeme, p FROM unnest(velmora_search_words("
                                                                  "ARRAY[CAST(? AS text)])) u, unnest(u.positions) p ORDER BY p"),
                                                   {QString::fromUtf8(text)}))
            cut << r.value(0).toString();
        EXPECT_EQ(cut, search::serverWords(QString::fromUtf8(text))) << text;
    }
    // ё folds to е and case is lowered. ü does not count as a word character, so Müller splits
    // into m and ller, and / splits Т12/3.
    EXPECT_EQ(search::serverWords(QStringLiteral("ЁЛКИН Müller, Т12/3")),
              (QStringList{QStringLiteral("елкин"), QStringLiteral("m"), QStringLiteral("ller"), QStringLiteral("т12"), QStringLiteral("3")}));
}

TEST_P(Search, ResultsAreNewestFirstWithTheirDetailsAndMarks)
{
    // С2/2 gets result_id 1, which find reports as Положительный, while С1 stays without a result.
    dm->db().exec(QStringLiteral("UPDATE inquiries2026 SET result_id = 1, result_date = '2026-03-05' WHERE reg_id = 2"));
    const QList<InquiryRef> list = search::find(dm->db(), QStringLiteral("справка"), 100);
    ASSERT_EQ(list.size(), 2);
    // С2/2 comes first although both rows share the date 1 March 2026.
    EXPECT_EQ(list[0].number, QStringLiteral("С2/2"));
    EXPECT_EQ(list[0].date, QDate(2026, 3, 1));
    EXPECT_EQ(list[0].applicant, QStringLiteral("Иванов Иван Иванович"));
    EXPECT_EQ(list[0].result, QStringLiteral("Положительный"));
    EXPECT_EQ(list[1].result, QString()) << "unanswered";

    // The marks point into the original subject, ё and case as stored.
    const auto marked = [](const InquiryRef& r) {
        QStringList out;
        for (const auto& [start, length] : r.subjectMarks)
            out << r.subject.mid(start, length);
        return out;
    };
    EXPECT_EQ(marked(list[0]), QStringList{QStringLiteral("справка")});
    // Query words in another order and without ё still mark Ёмкость and ёлки as stored, in subject
    // order.
    add(2026, 3, 1, QStringLiteral("Щукин"), QStringLiteral("Ёмкость складов и ёлки"));
    const QList<InquiryRef> yo = search::find(dm->db(), QStringLiteral("ёлки емкость"), 10);
    ASSERT_EQ(yo.size(), 1);
    EXPECT_EQ(marked(yo[0]), (QStringList{QStringLiteral("Ёмкость"), QStringLiteral("ёлки")}));

    // truncated is set when more hits exist than the limit: two matches with limit 1 give true,
    // and with limit 2 give false.
    bool truncated = false;
    EXPECT_EQ(search::find(dm->db(), QStringLiteral("справка"), 1, &truncated).size(), 1);
    EXPECT_TRUE(truncated);
    search::find(dm->db(), QStringLiteral("справка"), 2, &truncated);
    EXPECT_FALSE(truncated);
}

// The index is written by the tables' own triggers, in the writer's transaction: the card's
// posts, a rolled-back post, and another program's connection.
TEST_P(Search, IndexFollowsEveryWriteInItsTransaction)
{
    // A card is created through the data module and posted, and its index row must appear right
    // after the post.
    dm->SetInquiryKind(1);
    dm->NewInquiry();
    Dataset& q = *dm->zInquiry;
    q.setValue(QStringLiteral("inquiry_type"), 1);
    q.setValue(QStringLiteral("subject"), QStringLiteral("Справка о реабилитации"));
    q.setValue(QStringLiteral("declarant"), QStringLiteral("Кузьмина Ольга"));
    q.post();
    const qint64 id = q.integer(QStringLiteral("id"));
    // The displayed number is built from the new reg_id, with С as for every kind 1 row here.
    const QString number = QStringLiteral("2026:С") + q.text(QStringLiteral("reg_id"));
    EXPECT_EQ(found(QStringLiteral("реабилитации")), QStringList{number});

    q.edit();
    // Editing the declarant updates the index. белова is found because the hyphen splits
    // Кузьмина-Белова.
    q.setValue(QStringLiteral("declarant"), QStringLiteral("Кузьмина-Белова Ольга"));
    q.post();
    EXPECT_EQ(found(QStringLiteral("белова")), QStringList{number});

    {
        // tx is never committed, so leaving the block rolls back both the update and the insert.
        // Inside the block, find on the same connection already sees both.
        Transaction tx(dm->db());
        dm->db().exec(QStringLiteral("UPDATE inquiries2026 SET subject = 'Справка о переименовании' WHERE id = ?"), {id});
        add(2026, 50, 1, QStringLiteral("Откатов"), QStringLiteral("Не сохранится"));
        EXPECT_EQ(found(QStringLiteral("переименовании")), QStringList{number}) << "seen inside the transaction";
    } // rolled back
    EXPECT_EQ(found(QStringLiteral("переименовании")), QStringList());
    EXPECT_EQ(found(QStringLiteral("откатов")), QStringList());
    EXPECT_EQ(found(QStringLiteral("реабилитации")), QStringList{number});

    {
        // Another workstation, or the engine's own shell: no function of this program is needed.
        Database other;
        // A second connection writes with plain SQL, and its insert and delete still reach the
        // index through the tables' triggers.
        folder.openDatabase(other);
        other.exec(QStringLiteral("INSERT INTO inquiries2025 (reg_id, inquiry_type, declarant, subject, reg_date) "
                                  "VALUES (40, 2, 'Шелест', 'Родословная семьи', '2025-06-01')"));
        other.exec(QStringLiteral("DELETE FROM inquiries2026 WHERE id = ?"), {id});
    }
    EXPECT_EQ(found(QStringLiteral("родословная")), QStringList{QStringLiteral("2025:Т40")});
    EXPECT_EQ(found(QStringLiteral("реабилитации")), QStringList());
    // After inserts, an update, a rollback and a delete, there is exactly one index row per
    // inquiry across both years.
    const int inquiries = dm->db().scalar(QStringLiteral("SELECT (SELECT count(*) FROM inquiries2025) + "
                                                          "(SELECT count(*) FROM inquiries2026)")).toInt();
    EXPECT_EQ(indexRows(), inquiries);
}

// A database of the previous version (no index) gets it at the first start, every year's rows
// in it; a second start adds nothing; a rebuild mends an index that went out of step.
TEST_P(Search, MigrationBackFillsEveryYearAndRebuildMendsTheIndex)
{
    // Closes the data module so a raw connection can reshape the database as version 3: no
    // triggers, no index table, and a row with no index entry.
    dm.reset();
    {
        Database db;
        folder.openDatabase(db);
        for (int year : {2025, 2026})
            dropIndexTriggers(db, year);
        // On a server the index's functions go with it, as before the step made them.
        db.execScript(db.isServer() ? QStringLiteral("DROP TABLE inquiry_search CASCADE") : QStringLiteral("DROP TABLE inquiry_search"));
        db.engine().setSchemaVersion(3);
        // This 2025 row, С13, exists only in the table, so the migration must index it.
        insertRow(db, QStringLiteral("inquiries2025"), completeInquiry(13, {{QStringLiteral("subject"), QStringLiteral("Записан старой версией")}}));
    }
    // Two starts: the first migrates and back-fills, and the second must change nothing. Both must
    // end with no warnings and 4 index rows, the three seeded ones plus С13.
    for (int start = 0; start < 2; ++start) {
        dm = std::make_unique<DataModule>(folder.path());
        dm->DataModuleCreate();
        EXPECT_TRUE(dm->startupWarnings().isEmpty()) << dm->startupWarnings().join(u'\n').toStdString();
        EXPECT_EQ(dm->db().engine().schemaVersion(), kSchemaVersion);
        EXPECT_EQ(found(QStringLiteral("старой версией")), QStringList{QStringLiteral("2025:С13")});
        EXPECT_EQ(found(QStringLiteral("медалью")), QStringList{QStringLiteral("2025:Т12")});
        EXPECT_EQ(found(QStringLiteral("заводе")), QStringList{QStringLiteral("2026:С1")});
        EXPECT_EQ(indexRows(), 4);
    }

    // Out of step: a row lost from the index and a trigger dropped behind the program's back.
    forgetIndexRow(2026, 1);
    dropIndexTriggers(dm->db(), 2025);
    // With its row gone, С1 is no longer found even though the inquiry still exists.
    EXPECT_EQ(found(QStringLiteral("заводе")), QStringList());
    // rebuild reports progress once per year table, with done counting 1 and 2 out of a total of
    // 2.
    int calls = 0;
    search::rebuild(dm->db(), [&](int done, int total) {
        ++calls;
        EXPECT_EQ(total, 2);
        EXPECT_EQ(done, calls);
    });
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(found(QStringLiteral("заводе")), QStringList{QStringLiteral("2026:С1")});
    // A 2025 insert after the rebuild is indexed, so the rebuild also restored the dropped 2025
    // triggers. 5 rows = 4 + С14.
    add(2025, 14, 1, QStringLiteral("Новиков"), QStringLiteral("После перестроения"));
    EXPECT_EQ(found(QStringLiteral("перестроения")), QStringList{QStringLiteral("2025:С14")});
    EXPECT_EQ(indexRows(), 5);
}

// matchExpression quotes every word, so the engine never sees an operator. ё becomes е, a trailing
// * stays outside the quotes, and a colon turns into a space. A stray quote splits or closes a
// phrase, and punctuation alone gives an empty expression.
TEST(SearchExpression, UserTextBecomesQuotedTerms)
{
    const struct {
        const char* text;
        const char* expression;
    } cases[] = {
        {"Петров", "\"Петров\""},
        {"Петров* Пётр", "\"Петров\"* \"Петр\""},
        {"\"о стаже\" работы", "\"о стаже\" \"работы\""},
        {"\"о ст\"*", "\"о ст\"*"},
        {"a\"b", "\"a\" \"b\""},
        {"col:value", "\"col value\""},
        {"x OR y", "\"x\" \"OR\" \"y\""},
        {"\"незакрытая фраза", "\"незакрытая фраза\""},
        {"- * ( ) :", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(search::matchExpression(QString::fromUtf8(c.text)), QString::fromUtf8(c.expression)) << c.text;
}

// Names as clerks type them: who is the same person, who may be, who is not.
TEST(ApplicantNames, MatchingTable)
{
    using applicants::Match;
    // Names are compared through nameParts. Case, extra blanks, ё and hyphens are ignored for
    // Same, and initials in either order give ByInitials only when they agree. Another first name,
    // feminine forms or a missing patronymic give None.
    const struct {
        const char* a;
        const char* b;
        Match expected;
    } cases[] = {
        {"Петров Пётр Петрович", "петров  петр петрович", Match::Same},
        {"Петров Пётр Петрович", "ПЕТРОВ ПЁТР ПЕТРОВИЧ", Match::Same},
        {"Петров Пётр Петрович", "Петров П. П.", Match::ByInitials},
        {"Петров Пётр Петрович", "П.П. Петров", Match::ByInitials},
        {"Петров Пётр Петрович", "Петров П.И.", Match::None},
        {"Петров Пётр Петрович", "Петров Павел Петрович", Match::None},
        {"Петров Пётр Петрович", "Петрова Петра Петровна", Match::None},
        {"Петров Пётр Петрович", "Петров Пётр", Match::None},
        {"Семёнова-Тян-Шанская Анна", "семенова тян шанская анна", Match::Same},
    };
    for (const auto& c : cases)
        EXPECT_EQ(applicants::compareNames(applicants::nameParts(QString::fromUtf8(c.a)),
                                           applicants::nameParts(QString::fromUtf8(c.b))),
                  c.expected)
            << c.a << " / " << c.b;
}

// Extends the seeded Search fixture with helpers for asking about earlier inquiries by the same
// applicant.
class Earlier : public Search {
protected:
    // Asks for inquiries by this applicant dated before 10 March of the year, leaving out the
    // inquiry with the given id, and renders them as year:number.
    QStringList earlier(const QString& name, const QString& address, bool organisation = false, int year = 2026,
                        qint64 id = 0)
    {
        QStringList out;
        for (const InquiryRef& r :
             applicants::earlier(dm->db(), {name, address, organisation}, year, id, QDate(year, 3, 10)))
            out << QStringLiteral("%1:%2").arg(r.year).arg(r.number);
        return out;
    }
    // Adds a kind 1 Справка at the address, dated 1 February of the year unless a date is given.
    void person(int year, int regId, const QString& name, const QString& address, const QString& date = {})
    {
        add(year, regId, 1, name, QStringLiteral("Справка"),
            {{QStringLiteral("address"), address},
             {QStringLiteral("reg_date"), date.isEmpty() ? QStringLiteral("%1-02-01").arg(year) : date}});
    }
};

VELMORA_ON_BOTH_BACKENDS(Earlier);

TEST_P(Earlier, SamePersonInAnyYearNamesakesAndInitials)
{
    // Five Гаврилов rows. С20 and С21 are the same name and address written two ways, С22 is a
    // namesake in Кунгур, С23 is initials without an address, and С24 is dated after the card's
    // date.
    person(2025, 20, QStringLiteral("Гаврилов Олег Юрьевич"), QStringLiteral("г. Пермь, ул. Мира, 1"));
    person(2026, 21, QStringLiteral("гаврилов  олег юрьевич"), QStringLiteral("Г. ПЕРМЬ, УЛ. МИРА, 1"));
    person(2025, 22, QStringLiteral("Гаврилов Олег Юрьевич"), QStringLiteral("г. Кунгур, ул. Ленина, 7"));
    person(2025, 23, QStringLiteral("Гаврилов О. Ю."), QStringLiteral(""));
    person(2026, 24, QStringLiteral("Гаврилов Олег Юрьевич"), QStringLiteral("г. Пермь, ул. Мира, 1"), QStringLiteral("2026-04-01"));

    // The namesake in Кунгур is another man; the entry by initials has no address and fits him.
    EXPECT_EQ(earlier(QStringLiteral("Гаврилов Олег Юрьевич"), QStringLiteral("г. Пермь, ул. Мира, 1")),
              (QStringList{QStringLiteral("2026:С21"), QStringLiteral("2025:С23"), QStringLiteral("2025:С20")}))
        << "newest first; registered after the card's date (С24) is not earlier";
    // Seen from the Кунгур address, the Пермь entries belong to another man, while С23, having no
    // address, fits either.
    EXPECT_EQ(earlier(QStringLiteral("Гаврилов Олег Юрьевич"), QStringLiteral("г. Кунгур, ул. Ленина, 7")),
              (QStringList{QStringLiteral("2025:С23"), QStringLiteral("2025:С22")}));

    // Initials typed: unambiguous while one person fits them.
    EXPECT_EQ(earlier(QStringLiteral("Гаврилов О.Ю."), QStringLiteral("г. Пермь, ул. Мира, 1")),
              (QStringList{QStringLiteral("2026:С21"), QStringLiteral("2025:С23"), QStringLiteral("2025:С20")}));
    // A second person with the initials О.Ю. makes them ambiguous. Typed initials then match only
    // the entry written with those initials, and the full name no longer takes С23.
    person(2025, 25, QStringLiteral("Гаврилов Осип Юлианович"), QStringLiteral(""));
    EXPECT_EQ(earlier(QStringLiteral("Гаврилов О.Ю."), QStringLiteral("г. Пермь, ул. Мира, 1")),
              (QStringList{QStringLiteral("2025:С23")}))
        << "two people fit the initials now: only the entry written the same way is taken";
    EXPECT_EQ(earlier(QStringLiteral("Гаврилов Олег Юрьевич"), QStringLiteral("г. Пермь, ул. Мира, 1")),
              (QStringList{QStringLiteral("2026:С21"), QStringLiteral("2025:С20")}))
        << "the entry by initials may be Осип as well";

    // The inquiry itself is not its own earlier inquiry.
    const qint64 id21 = dm->db().scalar(QStringLiteral("SELECT id FROM inquiries2026 WHERE reg_id = 21")).toLongLong();
    // Passing С21's own id leaves it out, and С23 is ambiguous, so only С20 remains.
    EXPECT_EQ(earlier(QStringLiteral("Гаврилов Олег Юрьевич"), QStringLiteral("г. Пермь, ул. Мира, 1"), false, 2026, id21),
              (QStringList{QStringLiteral("2025:С20")}));
    // A different name finds nothing, and a blank name finds nothing either.
    EXPECT_EQ(earlier(QStringLiteral("Гаврилова Ольга"), QString()), QStringList());
    EXPECT_EQ(earlier(QStringLiteral("  "), QString()), QStringList());
}

TEST_P(Earlier, OrganisationsByNameAndTheRepeatedFilter)
{
    // Quote style, case and doubled blanks do not change an organisation's name, but Ромашка-2 is
    // a different name.
    const auto org = [&](int year, int regId, const QString& name) {
        add(year, regId, 1, name, QStringLiteral("Запрос"),
            {{QStringLiteral("status_id"), 2}, {QStringLiteral("reg_date"), QStringLiteral("%1-02-01").arg(year)}});
    };
    org(2025, 30, QStringLiteral("ООО \"Ромашка\""));
    org(2026, 31, QStringLiteral("ооо  «Ромашка»"));
    org(2026, 32, QStringLiteral("ООО \"Ромашка-2\""));
    EXPECT_EQ(earlier(QStringLiteral("ООО Ромашка"), QString(), true), (QStringList{QStringLiteral("2026:С31"), QStringLiteral("2025:С30")}));
    EXPECT_EQ(earlier(QStringLiteral("Петрова Алёна Сергеевна"), QString(), true), QStringList()) << "a person is no organisation";
    person(2026, 33, QStringLiteral("Петрова Алена Сергеевна"), QStringLiteral("г. Пермь, ул. Ленина, 5"),
           QStringLiteral("2026-04-01"));
    person(2026, 34, QStringLiteral("Сидоров Пётр"), QStringLiteral("г. Оса")); // wrote in 2025 without an address
    person(2026, 35, QStringLiteral("Иванов Иван Иванович"), QStringLiteral("г. Оса"), QStringLiteral("2026-03-05")); // С2 has no address...
    person(2026, 36, QStringLiteral("Иванов Иван Иванович"), QStringLiteral("г. Кунгур"), QStringLiteral("2026-03-06")); // ...so both repeat it

    // repeated maps each year to the ids of inquiries whose applicant has an earlier one. С31
    // repeats С30, С33 repeats С1 (same address, ё folded) and С34 repeats Т12 from 2025. С35 and
    // С36 both repeat С2, which has no address to contradict them.
    const QHash<int, QSet<qint64>> repeated = applicants::repeated(dm->db());
    // QSet order is unspecified, so reg_ids are sorted before comparing.
    const auto regIds = [&](int year) {
        QList<int> out;
        for (const qint64 id : repeated.value(year))
            out << dm->db().scalar(QStringLiteral("SELECT reg_id FROM inquiries%1 WHERE id = ?").arg(year), {id}).toInt();
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(regIds(2026), (QList<int>{31, 33, 34, 35, 36})) << "С1 is Петрова's first; С32 and С2 are firsts";
    // No 2025 inquiry has an earlier one by the same applicant.
    EXPECT_EQ(regIds(2025), QList<int>());

    // The journal's quick filter reads them for the working year, across a year switch.
    applicants::markRepeated(dm->db());
    const FilterCondition c = applicants::repeatedCondition();
    dm->SetCondition(QStringLiteral("menu|") + c.text, c.params);
    EXPECT_EQ(dm->zInquiry->recordCount(), 5);
    dm->SetWorkingYear(2025);
    EXPECT_EQ(dm->zInquiry->recordCount(), 0);
}

} // namespace
