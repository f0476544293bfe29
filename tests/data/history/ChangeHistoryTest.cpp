/*
 * Tests the change history: every insert, update or delete on a recorded year table (inquiries and
 * their executives, orders and documents) adds one event. The event carries the user, the
 * registration number and a JSON body, with the whole row, the changed columns as [column, old,
 * new], or the deleted details. The fixtures register an inquiry through the card's dataset or
 * write rows with plain SQL, then read the events back with history::read. The chain tests drop
 * the triggers that guard the history table, alter rows, and expect history::verify to name the
 * first broken row, checking against a saved head where needed. Further tests cover the card texts
 * from HistoryText, the head kept in a backup archive, and the migration of a database that has no
 * history table.
 */
#include "data/office/Backup.h"
#include "data/history/ChangeHistory.h"
#include "data/DataModule.h"
#include "data/history/HistoryText.h"
#include "data/journal/InquiryDeletion.h"
#include "data/office/SchemaMigrations.h"
#include "support/OfficeTest.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace velmora;

namespace {

// Takes its base as a parameter, so the same helpers serve both the fixture that runs on both
// engines and the fixture that runs on the file only.
template <class Base>
class HistoryFixture : public Base {
protected:
    using Base::dm;
    using Base::folder;
    void SetUp() override
    {
        Base::SetUp();
        // When the base has marked the test skipped, nothing below runs, so dm is not touched.
        if (::testing::Test::IsSkipped())
            return;
        // The tests below name the 2026 tables (inquiries2026, executives2026, …), and choosing
        // this working year is what gives them those names.
        dm->SetWorkingYear(2026);
        // User id 2 is the author that the first test expects on the insert event.
        signIn(2, QStringLiteral("Иванова Мария Петровна"));
    }
    // Each later write is recorded under this user, so a test can switch authors between changes.
    void signIn(quint16 id, const QString& name) { dm->values().user = CurrentUser{id, name, RoleAllInquiries}; }

    // A registered inquiry through the card's path; returns its id.
    qint64 registerInquiry()
    {
        // Goes through the same steps as the card (kind, NewInquiry, post), so the insert is
        // recorded through the dataset and not through raw SQL.
        dm->SetInquiryKind(1);
        dm->NewInquiry();
        Dataset& q = *dm->zInquiry;
        q.setValue(QStringLiteral("inquiry_type"), 1);
        q.setValue(QStringLiteral("subject"), QStringLiteral("Стаж работы"));
        q.setValue(QStringLiteral("declarant"), QStringLiteral("Иванов Иван Иванович"));
        // After post the dataset holds the new row, so id and reg_id can be read from it.
        q.post();
        return q.integer(QStringLiteral("id"));
    }

    std::vector<history::Event> events() { return history::read(dm->db()); }
    // The table name is joined straight into the SQL; callers pass only literal names.
    int rows(const QString& table) { return dm->db().scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt(); }
    // Parses the event's JSON body; the tests read "row", "changes" and "details" from it.
    static QJsonObject json(const history::Event& e) { return QJsonDocument::fromJson(e.data.toUtf8()).object(); }
};

// Recording works the same on both engines; the chain's tampering tests drop the file's triggers.
class History : public HistoryFixture<velmora::test::OfficeTestOnBoth> {};
// File-only fixture: the chain tests use trigger names (history_no_update, history_no_delete) and
// rewrite history rows in place.
class FileHistory : public HistoryFixture<velmora::test::OfficeTest> {};

// What an event's "changes" say, as "column:old>new" for comparing.
QStringList changesOf(const history::Event& e)
{
    QStringList out;
    for (const QJsonValue& c : QJsonDocument::fromJson(e.data.toUtf8()).object().value(QStringLiteral("changes")).toArray()) {
        const QJsonArray a = c.toArray();
        out << a.at(0).toString() + QLatin1Char(':') + a.at(1).toVariant().toString() + QLatin1Char('>')
                + a.at(2).toVariant().toString();
    }
    return out;
}

} // namespace

VELMORA_ON_BOTH_BACKENDS(History);

TEST_P(History, EachKindOfChangeRecordsExactlyItsEvent)
{
    // The registration is the first and only event so far, so ev[0] is its insert.
    const qint64 id = registerInquiry();
    auto ev = events();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].action, QLatin1String(history::kInsert));
    EXPECT_EQ(ev[0].table, QStringLiteral("inquiries2026"));
    EXPECT_EQ(ev[0].inquiryId, id);
    EXPECT_EQ(ev[0].year, 2026);
    EXPECT_EQ(ev[0].userId, 2);
    EXPECT_EQ(ev[0].userName, QStringLiteral("Иванова Мария Петровна"));
    EXPECT_EQ(ev[0].regNum, dm->FullRegNumber(1, dm->zInquiry->integer(QStringLiteral("reg_id")), 0));
    EXPECT_EQ(json(ev[0]).value(QStringLiteral("row")).toObject().value(QStringLiteral("declarant")).toString(),
              QStringLiteral("Иванов Иван Иванович"));

    // Another user edits two columns on the card: one event with both, old and new values.
    signIn(3, QStringLiteral("Петров Сергей Николаевич"));
    Dataset& q = *dm->zInquiry;
    q.setValue(QStringLiteral("result_id"), 1);
    q.setValue(QStringLiteral("declarant"), QStringLiteral("Иванов И. И."));
    // Giving a column its current value must not appear in "changes", so the expected list holds
    // only the two columns that really changed.
    q.setValue(QStringLiteral("subject"), QStringLiteral("Стаж работы")); // set to what it was: not a change
    q.post();
    ev = events();
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[1].action, QLatin1String(history::kUpdate));
    EXPECT_EQ(ev[1].userName, QStringLiteral("Петров Сергей Николаевич"));
    QStringList changed = changesOf(ev[1]);
    // Sorted because the test does not fix the order of the changes inside the event.
    changed.sort();
    EXPECT_EQ(changed, (QStringList{QStringLiteral("declarant:Иванов Иван Иванович>Иванов И. И."),
                                    QStringLiteral("result_id:0>1")}));

    // Detail rows, whoever writes them (here plain statements, as a tool would).
    Database& db = dm->db();
    db.exec(QStringLiteral("INSERT INTO executives2026 (inquiry_id, user_id) VALUES (?1, 4)"), {id});
    const qint64 execId = db.lastInsertId();
    // Two events exist, so ev.size() + 1 is 3, the id that a history row added by the insert would
    // take if ids count from 1. lastInsertId must report the executives row instead.
    EXPECT_NE(execId, qint64(ev.size() + 1)) << "the insert's own id, not the history row's";
    db.exec(QStringLiteral("UPDATE executives2026 SET end_date = '2026-03-12' WHERE id = ?1"), {execId});
    db.exec(QStringLiteral("INSERT INTO orders2026 (exec_id, inquiry_id, work_desc) VALUES (?1, ?2, 'Подготовить ответ')"),
            {execId, id});
    db.exec(QStringLiteral("INSERT INTO documents2026 (inquiry_id, doc_title, doc_ext) VALUES (?1, 'Справка', '.pdf')"), {id});
    db.exec(QStringLiteral("DELETE FROM executives2026 WHERE id = ?1"), {execId});
    // The WHERE matches no row, so no event is added. That is why the count below is 7: the 2
    // earlier events plus the 5 writes in the expected list.
    db.exec(QStringLiteral("UPDATE executives2026 SET end_date = NULL WHERE id = -1")); // no row: no event
    ev = events();
    ASSERT_EQ(ev.size(), 7u);
    const std::pair<const char*, const char*> expected[] = {
        {"executives2026", history::kInsert}, {"executives2026", history::kUpdate}, {"orders2026", history::kInsert},
        {"documents2026", history::kInsert},  {"executives2026", history::kDelete}};
    for (size_t i = 0; i < std::size(expected); ++i) {
        // The detail events follow the insert and the card update, so they start at index 2.
        const history::Event& e = ev[2 + i];
        EXPECT_EQ(e.table, QLatin1String(expected[i].first)) << i;
        EXPECT_EQ(e.action, QLatin1String(expected[i].second)) << i;
        EXPECT_EQ(e.inquiryId, id) << i;
        // Detail rows carry their inquiry's registration number, so a deleted inquiry's events can
        // still be found by it.
        EXPECT_EQ(e.regNum, ev[0].regNum) << i;
    }
    // ev[3] is the update of executives2026. end_date was null before, which changesOf shows as an
    // empty old value.
    EXPECT_EQ(changesOf(ev[3]), QStringList{QStringLiteral("end_date:>2026-03-12")});
    EXPECT_EQ(json(ev[6]).value(QStringLiteral("row")).toObject().value(QStringLiteral("end_date")).toString(),
              QStringLiteral("2026-03-12"))
        << "a deleted row is kept whole";
    // With no head given, verify checks only the chain within the table.
    EXPECT_TRUE(history::verify(db).ok);
}

// A post that fails leaves neither the change nor its record, wherever it fails: in the row's
// own statement (after the engine handed the row over) or while the record is written.
TEST_P(History, FailedPostLeavesNeitherChangeNorEvent)
{
    const qint64 id = registerInquiry();
    Database& db = dm->db();
    // The same refusing trigger, written in each engine's dialect. It fires after the row is
    // updated, and only when result_id becomes 7.
    if (GetParam() == Backend::Postgres)
        db.execScript(QStringLiteral("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ "
                                     "BEGIN RAISE EXCEPTION 'refused'; END $$; "
                                     "CREATE TRIGGER refuse AFTER UPDATE OF result_id ON inquiries2026 FOR EACH ROW "
                                     "WHEN (NEW.result_id = 7) EXECUTE FUNCTION refuse()"));
    else
        db.exec(QStringLiteral("CREATE TRIGGER refuse AFTER UPDATE OF result_id ON inquiries2026 WHEN NEW.result_id = 7 "
                               "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    Dataset& q = *dm->zInquiry;
    q.setValue(QStringLiteral("result_id"), 7);
    EXPECT_THROW(q.post(), DbError);
    // cancel drops the failed edit so the dataset can take the next value.
    q.cancel();
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT result_id FROM inquiries2026 WHERE id = ?1"), {id}).toInt(), 0);
    // The change was refused, so only the registration event remains.
    EXPECT_EQ(events().size(), 1u);

    // The next good post is recorded alone: nothing of the failed one is left pending.
    q.setValue(QStringLiteral("result_id"), 2);
    q.post();
    ASSERT_EQ(events().size(), 2u);
    // The old value is still 0: the failed 7 left nothing behind in the row or in the history.
    EXPECT_EQ(changesOf(events()[1]), QStringList{QStringLiteral("result_id:0>2")});

    // Without its table the record cannot be written, so the change is not stored either.
    db.exec(QStringLiteral("ALTER TABLE history RENAME TO history_away"));
    q.setValue(QStringLiteral("result_id"), 3);
    EXPECT_THROW(q.post(), DbError);
    q.cancel();
    EXPECT_THROW(db.exec(QStringLiteral("DELETE FROM inquiries2026 WHERE id = ?1"), {id}), DbError);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT result_id FROM inquiries2026 WHERE id = ?1"), {id}).toInt(), 2);
    // The delete failed too, so the single inquiry is still there.
    EXPECT_EQ(rows(QStringLiteral("inquiries2026")), 1);
}

// A statement that bypasses every helper and commits on its own is refused, not stored unrecorded.
TEST_P(History, ChangeCommittedWithoutItsRecordIsRefused)
{
    const qint64 id = registerInquiry();
    Database& db = dm->db();
    {
        // A bare Statement bypasses the helpers and commits on its own. The braces finalize it
        // before the checks below read the table.
        Statement raw(db, QStringLiteral("UPDATE inquiries2026 SET notes = 'тайком' WHERE id = ?1"), {id});
        EXPECT_THROW(raw.step(), DbError);
    }
    // notes stays null because the update was refused whole.
    EXPECT_TRUE(db.scalar(QStringLiteral("SELECT notes FROM inquiries2026 WHERE id = ?1"), {id}).isNull());
    EXPECT_EQ(events().size(), 1u);
    // Tables that are not recorded are written as before.
    Statement other(db, QStringLiteral("UPDATE settings SET value = 'x' WHERE name = 'director_pos'"));
    EXPECT_NO_THROW(other.step());
}

// Only a recorded table's change waits for the write lock: another workstation writing does not
// hold up the temporary tables (the web list) of this one.
TEST_P(History, TemporaryTablesDoNotTakeTheWriteLock)
{
    Database& db = dm->db();
    db.exec(QStringLiteral("CREATE TEMP TABLE scratch (x INTEGER)"));
    // A second connection to the same file holds an immediate transaction, which keeps the write
    // lock for the rest of the test.
    Database other;
    folder.openDatabase(other);
    Transaction writing(other, Transaction::Mode::Immediate);
    // Waits for at most 100 ms, so the refused update throws quickly instead of waiting the usual
    // timeout.
    ScopedBusyTimeout shortWait(db, 100);
    // The temp table belongs to this connection only, so writing to it does not need the file's
    // write lock.
    EXPECT_NO_THROW(db.exec(QStringLiteral("INSERT INTO temp.scratch (x) VALUES (1)")));
    // A recorded table's change waits for the write lock, which the other connection holds, and
    // fails after the short wait.
    EXPECT_THROW(db.exec(QStringLiteral("UPDATE inquiries2026 SET notes = 'x'")), DbError);
}

TEST_P(History, DeletionKeepsTheRowAndItsDetailsInOneEvent)
{
    const qint64 id = registerInquiry();
    Database& db = dm->db();
    // One statement inserts two executives, which the deletion event must count as 2.
    db.exec(QStringLiteral("INSERT INTO executives2026 (inquiry_id, user_id) VALUES (?1, 4), (?1, 5)"), {id});
    db.exec(QStringLiteral("INSERT INTO orders2026 (inquiry_id, work_desc) VALUES (?1, 'Ответить')"), {id});
    db.exec(QStringLiteral("INSERT INTO documents2026 (inquiry_id, doc_title) VALUES (?1, 'Письмо')"), {id});
    // Only the events added from here on are counted, so the test does not depend on how many
    // events the detail inserts wrote.
    const auto before = events().size();
    ASSERT_TRUE(dm->zInquiry->locateId(id));
    // An empty answer path: this test looks only at the history, not at the answer files.
    DeleteInquiry(*dm, QString());
    const auto ev = events();
    ASSERT_EQ(ev.size(), before + 1) << "one event for the inquiry and its details";
    const history::Event& e = ev.back();
    EXPECT_EQ(e.action, QLatin1String(history::kDelete));
    EXPECT_EQ(e.inquiryId, id);
    const QJsonObject data = json(e);
    EXPECT_EQ(data.value(QStringLiteral("row")).toObject().value(QStringLiteral("subject")).toString(),
              QStringLiteral("Стаж работы"));
    const QJsonObject details = data.value(QStringLiteral("details")).toObject();
    EXPECT_EQ(details.value(QStringLiteral("executives")).toArray().size(), 2);
    EXPECT_EQ(details.value(QStringLiteral("orders")).toArray().size(), 1);
    EXPECT_EQ(details.value(QStringLiteral("documents")).toArray()[0].toObject().value(QStringLiteral("doc_title")).toString(),
              QStringLiteral("Письмо"));
    // The summary counts every detail list, and the deletion gives 2, 1 and 1 here.
    EXPECT_EQ(HistoryText(db).what(e), QStringLiteral("Обращение %1 удалено (исполнителей: 2, резолюций: 1, документов: 1)")
                                           .arg(e.regNum));
    // The deleted inquiry's history stays readable by its number.
    EXPECT_EQ(history::read(db, QStringLiteral("reg_num = ?1"), {e.regNum}).size(), before + 1);
}

TEST_P(History, CardTextForATableOfChanges)
{
    // Adds names for users 2 and 3, which the expected lines show as executives.
    dm->db().exec(QStringLiteral("INSERT INTO v_user (id, user_name) VALUES (2, 'Петров Сергей Николаевич'), "
                                 "(3, 'Смирнова Ольга Викторовна')"));
    HistoryText text(dm->db());
    // Every case shares the time, the author and the registration number, so only the table, the
    // action and the JSON change between them. A line starts with the time as dd.MM.yyyy hh:mm and
    // the author in short form.
    auto event = [](const char* table, const char* action, const char* data) {
        history::Event e;
        e.happened = QStringLiteral("2026-12-12 14:05:33");
        e.userName = QStringLiteral("Иванова Мария Петровна");
        e.table = QString::fromLatin1(table);
        e.action = QString::fromLatin1(action);
        e.regNum = QStringLiteral("С12");
        e.data = QString::fromUtf8(data);
        return e;
    };
    const struct {
        history::Event e;
        const char* line;
    } cases[] = {
        {event("inquiries2026", history::kUpdate, R"({"changes":[["result_id",0,1]]})"),
         "12.12.2026 14:05 Иванова М. П.: Результат: «—» → «Положительный»"},
        {event("inquiries2026", history::kUpdate,
               R"({"changes":[["due_date","2026-12-20","2027-01-10"],["topic_id",null,1],["user_id",2,3],["control",0,1]]})"),
         "12.12.2026 14:05 Иванова М. П.: Срок исполнения: «20.12.2026» → «10.01.2027»; Тематика: «—» → «%1»; "
         "Исполнитель: «%2» → «%3»; Контроль: «нет» → «да»"},
        // Lists of the card without a reference book are shown by their names too.
        {event("inquiries2026", history::kUpdate, R"({"changes":[["docs_count",0,2],["sentby_id",0,2]]})"),
         "12.12.2026 14:05 Иванова М. П.: Рассмотрено: «—» → «комиссионно»; Ответ дан: «—» → «Письменно (почтой)»"},
        {event("inquiries2026", history::kUpdate, R"({"changes":[["declarant","О'Нил \"Ромашка\"",""]]})"),
         "12.12.2026 14:05 Иванова М. П.: ФИО заявителя: «О'Нил \"Ромашка\"» → «—»"},
        {event("inquiries2026", history::kInsert, R"({"row":{"id":1}})"),
         "12.12.2026 14:05 Иванова М. П.: Зарегистрировано обращение С12"},
        {event("executives2026", history::kInsert, R"({"row":{"user_id":2}})"),
         "12.12.2026 14:05 Иванова М. П.: Назначен исполнитель %2"},
        {event("executives2026", history::kUpdate, R"({"changes":[["end_date",null,"2026-12-12"]],"row":{"user_id":2}})"),
         "12.12.2026 14:05 Иванова М. П.: Исполнитель %2: Дата исполнения обращения: «—» → «12.12.2026»"},
        {event("documents2026", history::kDelete, R"({"row":{"doc_title":"Справка","doc_ext":".pdf"}})"),
         "12.12.2026 14:05 Иванова М. П.: Удалён документ: «Справка.pdf»"},
        {event("inquiries2026", history::kAnswer, R"({"file":"С12.rtf"})"),
         "12.12.2026 14:05 Иванова М. П.: Создан ответ «С12.rtf»"},
    };
    // Reference names are read from the database and not written into the cases. %1 is the name of
    // topic 1, and %2 and %3 are users 2 and 3.
    const QString topic = dm->db().scalar(QStringLiteral("SELECT topic_name FROM v_topic WHERE id = 1")).toString();
    auto user = [&](int id) {
        // Builds an event that holds only the user name and passes it to HistoryText::who, so the
        // expected name is shortened the same way as the line's author.
        return HistoryText::who([&] {
            history::Event e;
            e.userName = dm->db().scalar(QStringLiteral("SELECT user_name FROM v_user WHERE id = ?1"), {id}).toString();
            return e;
        }());
    };
    for (const auto& c : cases) {
        QString expected = QString::fromUtf8(c.line);
        expected.replace(QStringLiteral("%1"), topic).replace(QStringLiteral("%2"), user(2)).replace(QStringLiteral("%3"), user(3));
        // Compared as std::string so a mismatch prints readable text.
        EXPECT_EQ(text.line(c.e).toStdString(), expected.toStdString());
    }
}

namespace {

// Ten recorded changes, then the given tampering done as an outside tool would (triggers dropped).
class Chain : public FileHistory {
protected:
    // Produces exactly ten events: one for the registration and one for each of the nine updates
    // of notes, with ids 1 to 10. The head is saved after the tenth.
    void SetUp() override
    {
        FileHistory::SetUp();
        const qint64 id = registerInquiry();
        for (int i = 1; i < 10; ++i)
            dm->db().exec(QStringLiteral("UPDATE inquiries2026 SET notes = ?1 WHERE id = ?2"), {QString::number(i), id});
        ASSERT_EQ(events().size(), 10u);
        head = history::head(dm->db());
    }
    // Drops the two triggers that refuse updates and deletes on history, then runs the given SQL
    // as a tool outside the program would.
    void tamper(const char* sql)
    {
        Database& db = dm->db();
        db.exec(QStringLiteral("DROP TRIGGER history_no_update"));
        db.exec(QStringLiteral("DROP TRIGGER history_no_delete"));
        db.execScript(QString::fromUtf8(sql));
    }
    // The head saved in SetUp, used by the cases that check against it.
    history::Head head;
};

} // namespace

TEST_F(Chain, TheProgramCannotChangeItsHistory)
{
    // The triggers are still in place here, so both writes to history are refused.
    EXPECT_THROW(dm->db().exec(QStringLiteral("UPDATE history SET user_name = 'x' WHERE id = 3")), DbError);
    EXPECT_THROW(dm->db().exec(QStringLiteral("DELETE FROM history WHERE id = 10")), DbError);
    const history::Check c = history::verify(dm->db(), head);
    EXPECT_TRUE(c.ok) << c.message.toStdString();
    // rows counts the events checked; all ten remain.
    EXPECT_EQ(c.rows, 10);
}

namespace {

struct Tampering {
    const char* name;
    const char* sql;
    // The row id that verify must report as the first broken one.
    qint64 brokenAt;
    bool withHead; // checked against the head recorded before
};

// Prints the case's name in gtest output instead of the struct's bytes.
void PrintTo(const Tampering& t, std::ostream* os) { *os << t.name; }

class ChainTampering : public Chain, public ::testing::WithParamInterface<Tampering> {};

} // namespace

TEST_P(ChainTampering, BrokenLinkIsFoundAtTheRightRow)
{
    const Tampering& c = GetParam();
    tamper(c.sql);
    // Without a head, verify can judge only the links between the rows it has.
    const history::Check check = history::verify(dm->db(), c.withHead ? std::optional(head) : std::nullopt);
    EXPECT_FALSE(check.ok);
    EXPECT_EQ(check.brokenAt, c.brokenAt) << check.message.toStdString();
    if (c.withHead) {
        // When a case is caught only by the head, the chain checked alone must still pass.
        EXPECT_TRUE(history::verify(dm->db()).ok) << "the chain alone cannot see it";
    }
}

// A removed row is reported at the row after it. For example, deleting id 4 makes id 5 the first
// row whose link no longer matches. Deleting ids 9 and 10 leaves 1 to 8 linked, and the saved
// head, which names id 10, is reported at 9.
INSTANTIATE_TEST_SUITE_P(
    Rows, ChainTampering,
    ::testing::Values(Tampering{"row_edited", "UPDATE history SET data = replace(data, '\"5\"', '\"55\"') WHERE id = 6", 6, false},
                      Tampering{"first_row_edited", "UPDATE history SET happened = '2026-01-01 00:00:00' WHERE id = 1", 1, false},
                      Tampering{"last_row_edited", "UPDATE history SET user_name = 'Кто-то' WHERE id = 10", 10, false},
                      Tampering{"hash_replaced", "UPDATE history SET hash = '" "0000000000000000000000000000000000000000000000000000000000000000"
                                "' WHERE id = 7",
                                7, false},
                      Tampering{"row_removed", "DELETE FROM history WHERE id = 4", 5, false},
                      Tampering{"first_row_removed", "DELETE FROM history WHERE id = 1", 2, false},
                      // Rows dropped from the end leave a sound chain: only the recorded head shows it.
                      Tampering{"newest_rows_dropped", "DELETE FROM history WHERE id >= 9", 9, true}),
    [](const ::testing::TestParamInfo<Tampering>& info) { return std::string(info.param.name); });

TEST_F(Chain, RecomputedRowIsCaughtByTheNextLink)
{
    Database& db = dm->db();
    // Forges row 4 as a careful tool would: it changes the user and recomputes the hash from row
    // 3's hash with history::rowHash, so row 4 alone passes.
    history::Event e = history::read(db, QStringLiteral("id = 4"))[0];
    const QString previous = history::read(db, QStringLiteral("id = 3"))[0].hash;
    e.userName = QStringLiteral("Кто-то");
    const QString forged = history::rowHash(previous, e);
    dm->db().exec(QStringLiteral("DROP TRIGGER history_no_update"));
    db.exec(QStringLiteral("UPDATE history SET user_name = ?1, hash = ?2 WHERE id = 4"), {e.userName, forged});
    // Row 5 was linked to row 4's old hash, so the break appears at 5.
    EXPECT_EQ(history::verify(db).brokenAt, 5);
}

// Whoever rewrites the newest row and recomputes its hash keeps the chain whole; the head
// recorded elsewhere is what shows it.
TEST_F(Chain, RecomputedNewestRowIsCaughtByTheRecordedHead)
{
    Database& db = dm->db();
    // The same forgery on the newest row: no later row links to it, so the chain stays whole.
    history::Event e = history::read(db, QStringLiteral("id = 10"))[0];
    const QString previous = history::read(db, QStringLiteral("id = 9"))[0].hash;
    e.userName = QStringLiteral("Кто-то");
    dm->db().exec(QStringLiteral("DROP TRIGGER history_no_update"));
    db.exec(QStringLiteral("UPDATE history SET user_name = ?1, hash = ?2 WHERE id = 10"), {e.userName, history::rowHash(previous, e)});
    EXPECT_TRUE(history::verify(db).ok);
    // The saved head still names row 10's old hash, so the check against it fails at 10.
    const history::Check c = history::verify(db, head);
    EXPECT_FALSE(c.ok);
    EXPECT_EQ(c.brokenAt, 10);
}

TEST_F(Chain, BackupArchiveRecordsTheHead)
{
    const QString archive = folder.file(QStringLiteral("copy.zip"));
    // The archive is made from the chain of ten events, so its head must match the one saved in
    // SetUp.
    ASSERT_TRUE(backup::makeArchive(dm->db(), folder.path(), archive));
    const backup::Verification v = backup::verifyArchive(archive);
    EXPECT_EQ(v.historyHead, head.text());
    ASSERT_TRUE(history::Head::parse(v.historyHead));
    EXPECT_EQ(history::Head::parse(v.historyHead)->id, 10);
}

TEST_P(History, HeadTextParses)
{
    // A head text is "<id>:<hash>"; 64 'a' characters make a hash of the accepted form.
    const QString hash(64, QLatin1Char('a'));
    EXPECT_EQ(history::Head::parse(QStringLiteral("12:") + hash)->id, 12);
    // Rejected: no hash, an id that is not a number, a short hash, a negative id, and a hash with
    // a non-hex character.
    for (const QString& bad : {QStringLiteral("12"), QStringLiteral("x:") + hash, QStringLiteral("12:abc"),
                               QStringLiteral("-1:") + hash, QStringLiteral("12:") + QString(64, QLatin1Char('g'))})
        EXPECT_FALSE(history::Head::parse(bad)) << bad.toStdString();
}

// An office database of the previous version keeps every row and gets the history once.
TEST(HistoryMigration, ExistingDatabaseKeepsItsRows)
{
    // Fixes today's date for this test and clears it at the end, so other tests are not affected.
    Clock::setToday(QDate(2026, 3, 10));
    velmora::test::TempFolder folder;
    folder.makeOffice();
    {
        // The first DataModule is scoped, so it closes before the file is opened directly below.
        DataModule dm(folder.path());
        dm.DataModuleCreate();
        dm.SetWorkingYear(2026);
    }
    {
        // As the earlier version left it: no history table, version 1, inquiries written.
        Database db;
        db.open(folder.file(QStringLiteral("inquiry.sdb")));
        // Dropping the history table and lowering user_version leaves a schema older than
        // kSchemaVersion, so the next start must migrate it.
        db.execScript(QStringLiteral("DROP TABLE history; PRAGMA user_version = 2;"));
        for (int i = 1; i <= 3; ++i)
            velmora::test::insertRow(db, QStringLiteral("inquiries2026"), velmora::test::completeInquiry(i));
    }
    // Two starts: the second must find the history already present and keep the event written by
    // the first.
    for (int start = 0; start < 2; ++start) {
        DataModule dm(folder.path());
        dm.DataModuleCreate();
        EXPECT_TRUE(dm.startupWarnings().isEmpty()) << dm.startupWarnings().join(u'\n').toStdString();
        EXPECT_EQ(dm.db().scalar(QStringLiteral("PRAGMA user_version")).toInt(), kSchemaVersion);
        EXPECT_EQ(dm.db().scalar(QStringLiteral("SELECT COUNT(*) FROM inquiries2026")).toInt(), 3);
        dm.db().exec(QStringLiteral("UPDATE inquiries2026 SET notes = ?1 WHERE reg_id = 1"), {QString::number(start)});
        // After start 0 one event exists, and after start 1 two exist, so the second start neither
        // recreates nor empties the history.
        EXPECT_EQ(history::read(dm.db()).size(), size_t(start + 1)) << "the second start keeps the first's event";
        EXPECT_TRUE(history::verify(dm.db()).ok);
    }
    Clock::setToday(QDate());
}
