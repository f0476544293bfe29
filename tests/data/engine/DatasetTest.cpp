/*
 * Exercises Dataset, a cursor over a loaded query result whose rows can be appended, edited and
 * removed, with changes posted to its table. DatasetFixture builds a small items/parts schema
 * either in a file or on a test server. A second connection, other, reads the same data to show
 * what was committed. The tests go through opening and typed values, statement lines and
 * parameters, the edit states, NULLs and defaults, busy and failing posts and their hooks, hook
 * order, cursor moves, refresh, master-detail, sort, filter, locate, and large and packed rows.
 * DatasetTest runs on each backend, skipping the server where it needs file-engine behaviour;
 * DatasetBusyTest runs on the file only.
 */
#include "data/engine/Database.h"
#include "data/engine/Dataset.h"
#include "support/OfficeTest.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDate>

#include <sqlite3.h>

#include <functional>
#include <limits>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

// Readable failure messages for Qt strings.
static void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace velmora {
namespace {

using test::TempFolder;
using State = Dataset::State;
using Rows = std::vector<std::string>;

// Defaults and a CHECK give posts something to read back and something to fail on.
const char* const kSchema = R"(
CREATE TABLE items(id INTEGER PRIMARY KEY, name TEXT, qty INTEGER DEFAULT 1 CHECK (qty >= 0),
                   price REAL, born TEXT DEFAULT '2000-01-01', note TEXT DEFAULT 'новая');
CREATE TABLE parts(id INTEGER PRIMARY KEY, item_id INTEGER, label TEXT);
INSERT INTO items VALUES (1, 'Альфа', 10, 1.5, '2020-01-02', NULL);
INSERT INTO items VALUES (2, 'ООО "Ромашка"', 3, NULL, NULL, 'x');
INSERT INTO items VALUES (3, 'O''Neil', NULL, 2.25, '1999-12-31', '');
INSERT INTO parts VALUES (1, 1, 'винт'), (2, 1, 'гайка'), (3, 2, 'шайба');
)";

// The seed rows as stored() renders them: id, name, qty and note joined with "|", with "NULL" for
// a null and nothing for empty text. Row 3 shows both cases: a NULL qty and an empty note.
const Rows kSeed = {"1|Альфа|10|NULL", "2|ООО \"Ромашка\"|3|x", "3|O'Neil|NULL|"};

// A null becomes the word NULL, so it can be told apart from empty text, which becomes an empty
// string.
std::string shown(const QVariant& v)
{
    return v.isNull() ? std::string("NULL") : v.toString().toStdString();
}

// Joins one row's cells with "|" in column order, for example "1|Альфа|10|NULL".
std::string joined(const QVariantList& row)
{
    std::string out;
    for (int i = 0; i < row.size(); ++i)
        out += (i ? "|" : "") + shown(row[i]);
    return out;
}

// Ids in the order the cursor shows them after sort and filter, read with idAt for each visible
// row.
std::vector<qint64> visibleIds(const Dataset& ds)
{
    std::vector<qint64> out;
    for (int r = 0; r < ds.recordCount(); ++r)
        out.push_back(ds.idAt(r));
    return out;
}

// The given field of every visible row, joined with commas; an empty result gives an empty string.
std::string visibleTexts(const Dataset& ds, const QString& field)
{
    QStringList out;
    for (int r = 0; r < ds.recordCount(); ++r)
        out << ds.valueAt(r, ds.field(field)).toString();
    return out.join(QLatin1Char(',')).toStdString();
}

// The same small database on either engine: the file, or a database of the test server.
template <class Base>
class DatasetFixture : public Base {
protected:
    // Fixtures that are not parameterised, such as DatasetBusyTest, always run on the file.
    virtual Backend backend() const { return Backend::Sqlite; }
    void SetUp() override
    {
        // Without a test server the whole test is skipped. Otherwise the schema is sent one
        // statement at a time, split on semicolons; no literal in kSchema contains one.
        if (backend() == Backend::Postgres) {
            if (!test::testServer())
                GTEST_SKIP() << "no test server (VELMORA_TEST_SERVER): scripts/test starts one";
            tmp.useBackend(Backend::Postgres);
            tmp.makeOffice();
            tmp.openDatabase(db);
            // One statement at a time, as the program's own tables made at run time reach the
            // server: with the file's types translated.
            for (const QString& statement : QString::fromUtf8(kSchema).split(QLatin1Char(';'), Qt::SkipEmptyParts))
                if (!statement.trimmed().isEmpty())
                    db.exec(statement);
            // The seed's ids were given, which a server's identity does not count.
            db.execScript(QStringLiteral("SELECT setval(pg_get_serial_sequence('items', 'id'), 3);"
                                         "SELECT setval(pg_get_serial_sequence('parts', 'id'), 3);"));
            // other is a second connection to the same server database.
            tmp.openDatabase(other);
            return;
        }
        // Both connections open one file, so other sees only what db has committed.
        db.open(tmp.file("velmora.sdb"));
        db.execScript(QString::fromUtf8(kSchema));
        other.open(tmp.file("velmora.sdb"));
    }

    // Ordering by id by default makes row numbers equal the seed ids minus one.
    std::unique_ptr<Dataset> open(const QString& sql = "SELECT * FROM items ORDER BY id")
    {
        auto ds = std::make_unique<Dataset>(db, "zItems");
        ds->setSql(sql);
        ds->open();
        return ds;
    }

    // Read through a second connection: only committed rows count.
    Rows stored(const QString& sql = "SELECT id, name, qty, note FROM items ORDER BY id", const QVariantList& params = {})
    {
        // Reads through other, so rows still pending in db's dataset do not show up.
        Rows out;
        for (const QVariantList& row : other.rows(sql, params))
            out.push_back(joined(row));
        return out;
    }
    // The table name is spliced into the statement text, so only fixed names are passed in.
    qint64 count(const QString& table) { return other.scalar("SELECT COUNT(*) FROM " + table).toLongLong(); }

    TempFolder tmp;
    Database db;
    Database other; // another workstation on the same database
};

class DatasetTest : public DatasetFixture<::testing::TestWithParam<Backend>> {
protected:
    Backend backend() const override { return GetParam(); }
};
VELMORA_ON_BOTH_BACKENDS(DatasetTest);

// --- opening, fields, statement lines ------------------------------------------

TEST_P(DatasetTest, OpensWithFieldsByNameAndTypedValues)
{
    // A new dataset opens in Browse with the cursor on row 0.
    auto ds = open();
    EXPECT_EQ(ds->state(), State::Browse);
    EXPECT_EQ(ds->fieldNames(), (QStringList{"id", "name", "qty", "price", "born", "note"}));
    // fieldIndex ignores case and gives -1 for an unknown name, while field throws Error; value
    // with an index past the last column throws too.
    EXPECT_EQ(ds->fieldIndex("NaMe"), 1);
    EXPECT_EQ(ds->fieldIndex("missing"), -1);
    EXPECT_THROW(ds->field("missing"), Error);
    EXPECT_THROW(ds->value(42), Error);
    ASSERT_EQ(ds->recordCount(), 3);
    EXPECT_EQ(ds->recNo(), 0);

    struct Case {
        int row;
        const char* field;
        int type;
        std::string value;
    };
    // Integers come back as LongLong, reals as Double and text as QString. A NULL is an invalid
    // QVariant whatever the column type, and empty text stays a QString.
    const Case cases[] = {
        {0, "id", QMetaType::LongLong, "1"},     {0, "price", QMetaType::Double, "1.5"},
        {0, "name", QMetaType::QString, "Альфа"}, {0, "note", QMetaType::UnknownType, "NULL"},
        {2, "note", QMetaType::QString, ""},      {2, "qty", QMetaType::UnknownType, "NULL"},
        {1, "name", QMetaType::QString, "ООО \"Ромашка\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " of row " + std::to_string(c.row));
        ASSERT_TRUE(ds->moveTo(c.row));
        EXPECT_EQ(ds->value(c.field).typeId(), c.type);
        EXPECT_EQ(shown(ds->value(c.field)), c.value);
        EXPECT_EQ(ds->isNull(c.field), c.value == "NULL");
        // valueAt reads a cell by row and column without moving the cursor, and gives the same
        // value.
        EXPECT_EQ(shown(ds->valueAt(c.row, ds->field(c.field))), c.value);
    }

    ds->moveTo(0);
    // date parses yyyy-MM-dd text, and a NULL gives an invalid date. integer gives 0 for NULL and
    // 2 for 2.25, and text of a NULL is a null QString.
    EXPECT_EQ(ds->date("born"), QDate(2020, 1, 2));
    EXPECT_EQ(ds->integer("qty"), 10);
    EXPECT_EQ(ds->text("note"), QString());
    ds->moveTo(1);
    EXPECT_FALSE(ds->date("born").isValid());
    ds->moveTo(2);
    EXPECT_EQ(ds->integer("qty"), 0);
    EXPECT_EQ(ds->integer("price"), 2);
}

TEST_P(DatasetTest, StatementLinesAndNamedParamsAreBound)
{
    Dataset ds(db, "zItems");
    ds.setSql(QStringList{"SELECT * FROM items", " "});
    ds.setLine(1, "WHERE qty >= :least");
    // A parameter can be named with or without its colon; the next setParam uses ":least" for the
    // same one.
    ds.setParam("least", 3);
    ds.open();
    EXPECT_EQ(visibleIds(ds), (std::vector<qint64>{1, 2}));

    ds.setParam(":least", 5);
    ds.refresh();
    EXPECT_EQ(visibleIds(ds), (std::vector<qint64>{1}));

    // A parameter value is data, quotes and all.
    ds.setLine(1, "WHERE name = :n");
    EXPECT_FALSE(ds.isOpen()) << "a changed statement closes the dataset";
    ds.setParam("n", "O'Neil");
    ds.open();
    EXPECT_EQ(visibleIds(ds), (std::vector<qint64>{3}));

    ds.setLine(3, "ORDER BY id DESC");
    EXPECT_EQ(ds.sql(), (QStringList{"SELECT * FROM items", "WHERE name = :n", " ", "ORDER BY id DESC"}));
    ds.setLine(1, " ");
    ds.open();
    EXPECT_EQ(visibleIds(ds), (std::vector<qint64>{3, 2, 1}));
    EXPECT_EQ(ds.table(), "items");
}

// --- insert, edit, cancel, delete -------------------------------------------------

TEST_P(DatasetTest, EditingRoundTripsReachTheDatabaseAndPlaceTheCursor)
{
    // Each case starts on a row, acts on it, and then checks the committed rows, the cursor row,
    // the current name and the visible count.
    struct Case {
        const char* name;
        int startRow;
        std::function<void(Dataset&)> act;
        Rows db;
        int recNo;
        std::string current;
        int count;
    };
    const Case cases[] = {
        {"append and post", 1,
         [](Dataset& ds) {
             // The new row gets id 4, and its note reads back the column default "новая".
             ds.append();
             ds.setValue("name", "Бета");
             ds.setValue("qty", 5);
             ds.post();
         },
         {kSeed[0], kSeed[1], kSeed[2], "4|Бета|5|новая"}, 3, "Бета", 4},
        {"append then cancel returns to the row before", 1,
         [](Dataset& ds) {
             // cancel drops the new row and returns to the row that was current before append, row
             // 1.
             ds.append();
             ds.setValue("name", "Бета");
             ds.cancel();
         },
         kSeed, 1, "ООО \"Ромашка\"", 3},
        {"remove while inserting drops only the new row", 0,
         [](Dataset& ds) {
             ds.append();
             // remove on a row being inserted only discards it: nothing is deleted from the table.
             ds.remove();
         },
         kSeed, 0, "Альфа", 3},
        {"edit and post", 0,
         [](Dataset& ds) {
             ds.edit();
             ds.setValue("name", "Альфа-2");
             ds.post();
         },
         {"1|Альфа-2|10|NULL", kSeed[1], kSeed[2]}, 0, "Альфа-2", 3},
        {"setValue in browse starts an edit; cancel restores", 0,
         [](Dataset& ds) {
             // setValue in Browse starts an edit by itself; cancel restores the loaded value.
             ds.setValue("name", "черновик");
             EXPECT_EQ(ds.state(), State::Edit);
             EXPECT_TRUE(ds.isModified());
             ds.cancel();
         },
         kSeed, 0, "Альфа", 3},
        {"edit without changes posts nothing", 2,
         [](Dataset& ds) {
             // No value changed, so post writes nothing and the cursor stays put.
             ds.edit();
             ds.post();
         },
         kSeed, 2, "O'Neil", 3},
        {"remove a middle row", 1, [](Dataset& ds) { ds.remove(); }, {kSeed[0], kSeed[2]}, 1, "O'Neil", 2},
        {"remove the last row", 2, [](Dataset& ds) { ds.remove(); }, {kSeed[0], kSeed[1]}, 1, "ООО \"Ромашка\"", 2},
        {"remove a row being edited deletes it", 0,
         [](Dataset& ds) {
             // remove during an edit deletes the stored row instead of only cancelling the edit.
             ds.setValue("name", "черновик");
             ds.remove();
         },
         {kSeed[1], kSeed[2]}, 0, "ООО \"Ромашка\"", 2},
        {"append, post, remove", 0,
         [](Dataset& ds) {
             // The removed row was the last one, so the cursor moves back to the new last row, 2.
             // Removing a middle row leaves the cursor on the same index, which then holds the
             // next row.
             ds.append();
             ds.setValue("name", "Бета");
             ds.post();
             ds.remove();
         },
         kSeed, 2, "O'Neil", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reseeding before each case keeps one case's writes out of the next.
        db.execScript("DELETE FROM items;"
                      "INSERT INTO items VALUES (1, 'Альфа', 10, 1.5, '2020-01-02', NULL);"
                      "INSERT INTO items VALUES (2, 'ООО \"Ромашка\"', 3, NULL, NULL, 'x');"
                      "INSERT INTO items VALUES (3, 'O''Neil', NULL, 2.25, '1999-12-31', '');");
        auto ds = open();
        ASSERT_TRUE(ds->moveTo(c.startRow));
        c.act(*ds);
        EXPECT_EQ(stored(), c.db);
        EXPECT_EQ(ds->state(), State::Browse);
        EXPECT_EQ(ds->recordCount(), c.count);
        EXPECT_EQ(ds->recNo(), c.recNo);
        EXPECT_EQ(ds->text("name").toStdString(), c.current);
        // What the dataset holds is what a fresh read gives.
        auto fresh = open();
        // Every cell the dataset holds after the action must equal a fresh load; this catches a
        // row moved, dropped or left stale in memory.
        for (int r = 0; r < fresh->recordCount(); ++r)
            for (int col = 0; col < fresh->fieldCount(); ++col)
                EXPECT_EQ(shown(ds->valueAt(r, col)), shown(fresh->valueAt(r, col))) << "row " << r << " col " << col;
    }
}

TEST_P(DatasetTest, ReadOnlyDatasetRefusesChanges)
{
    auto ds = open();
    // Once read-only, every change method throws Error. The state stays Browse and nothing reaches
    // the table.
    ds->setReadOnly(true);
    EXPECT_THROW(ds->append(), Error);
    EXPECT_THROW(ds->edit(), Error);
    EXPECT_THROW(ds->setValue("name", "x"), Error);
    EXPECT_THROW(ds->remove(), Error);
    EXPECT_EQ(ds->state(), State::Browse);
    EXPECT_EQ(stored(), kSeed);
}

// --- NULLs, empty text, defaults, quotes ----------------------------------------------

TEST_P(DatasetTest, NullsAndEmptyTextSurviveEdits)
{
    if (GetParam() == Backend::Postgres)
        GTEST_SKIP() << "the file engine's storage classes (typeof) are what is checked";
    struct Case {
        const char* name;
        int startRow; // -1: append a new row
        std::function<void(Dataset&)> act;
        const char* column;
        const char* type; // typeof() in the database
        std::string value;
    };
    // A null QString is stored as empty text, while an invalid QDate and an empty QVariant are
    // stored as NULL. A date is written as yyyy-MM-dd, and an untouched column of a new row gets
    // its default. SQLite's integer affinity turns the text "5" into the integer 5.
    const Case cases[] = {
        {"NULL stays NULL when another column is edited", 0, [](Dataset& ds) { ds.setValue("qty", 11); }, "note",
         "null", "NULL"},
        {"setting NULL stores NULL", 1, [](Dataset& ds) { ds.setValue("note", QVariant()); }, "note", "null", "NULL"},
        {"empty text is not NULL", 0, [](Dataset& ds) { ds.setValue("note", QString("")); }, "note", "text", ""},
        {"a null QString is empty text, not NULL", 0, [](Dataset& ds) { ds.setValue("note", QString()); }, "note",
         "text", ""},
        {"empty text stays empty when another column is edited", 2, [](Dataset& ds) { ds.setValue("qty", 4); },
         "note", "text", ""},
        {"an invalid date stores NULL", 0, [](Dataset& ds) { ds.setValue("born", QDate()); }, "born", "null", "NULL"},
        {"a date stores yyyy-MM-dd", 1, [](Dataset& ds) { ds.setValue("born", QDate(2024, 2, 29)); }, "born", "text",
         "2024-02-29"},
        {"an untouched column of a new row takes its default", -1, [](Dataset& ds) { ds.setValue("name", "n"); },
         "note", "text", "новая"},
        {"an explicit NULL on a new row overrides the default", -1,
         [](Dataset& ds) {
             ds.setValue("name", "n");
             ds.setValue("note", QVariant());
         },
         "note", "null", "NULL"},
        {"text put into an integer column is read back as a number", -1, [](Dataset& ds) { ds.setValue("qty", "5"); },
         "qty", "integer", "5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto ds = open();
        if (c.startRow < 0)
            ds->append();
        else
            ds->moveTo(c.startRow);
        c.act(*ds);
        ds->post();
        // After post the dataset holds the id the database gave, which lets the checks find the
        // row through other.
        const qint64 id = ds->integer("id");
        ASSERT_GT(id, 0);
        const QString col = c.column;
        // typeof shows the storage class SQLite chose, so NULL, empty text and numbers can be told
        // apart beyond their printed form.
        EXPECT_EQ(stored("SELECT typeof(" + col + "), " + col + " FROM items WHERE id = ?1", {id}),
                  (Rows{std::string(c.type) + "|" + c.value}));
        EXPECT_EQ(shown(ds->value(col)), c.value);
        EXPECT_EQ(ds->isNull(col), c.value == "NULL");
        // Reloading and locating the row shows the value survives a fresh read, not only the
        // dataset's copy.
        ds->close();
        ds->open();
        ASSERT_TRUE(ds->locateId(id));
        EXPECT_EQ(shown(ds->value(col)), c.value);
    }
}

TEST_P(DatasetTest, PostReadsBackIdAndDefaults)
{
    auto ds = open();
    ds->append();
    EXPECT_TRUE(ds->isNull("id"));
    EXPECT_TRUE(ds->isNull("qty")) << "defaults are the database's business until the row is posted";
    ds->setValue("name", "Бета");
    // post reads the defaults back: qty 1, born 2000-01-01 and note "новая", as the DEFAULT
    // clauses of kSchema give.
    ds->post();
    EXPECT_EQ(ds->state(), State::Browse);
    EXPECT_FALSE(ds->isModified());
    // MAX(id) through the other connection shows the id held in memory is the committed one.
    EXPECT_EQ(ds->integer("id"), other.scalar("SELECT MAX(id) FROM items").toLongLong());
    EXPECT_EQ(ds->value("qty").typeId(), QMetaType::LongLong);
    EXPECT_EQ(ds->integer("qty"), 1);
    EXPECT_EQ(ds->date("born"), QDate(2000, 1, 1));
    EXPECT_EQ(ds->text("note"), "новая");
    EXPECT_EQ(ds->idAt(ds->recNo()), ds->integer("id"));

    // A second new row gets the next id, and the first keeps its own.
    const qint64 first = ds->integer("id");
    // A row with no values set still posts, using only defaults, and gets id first + 1; five rows
    // in all: three seeded and two added.
    ds->append();
    ds->post();
    EXPECT_EQ(ds->integer("id"), first + 1);
    EXPECT_EQ(ds->idAt(ds->recNo() - 1), first);
    EXPECT_EQ(count("items"), 5);
}

TEST_P(DatasetTest, QuotesAndSqlLookalikesAreStoredAsData)
{
    // Quotes of both kinds, a string shaped like a statement, and parameter-marker lookalikes.
    // Each must be stored exactly as given and add exactly one row.
    const QString texts[] = {
        "ООО \"Ромашка\"", "O'Neil", "Д'Артаньян и \"сыновья\"", "'); DELETE FROM items; --", ":name ?1 @x $y",
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        const qint64 before = count("items");
        auto ds = open();
        ds->append();
        ds->setValue("name", text);
        ds->setValue("note", text);
        ds->post();
        const qint64 id = ds->integer("id");
        EXPECT_EQ(count("items"), before + 1);
        // The same text is bound twice to ?2, so name and note must both match it exactly.
        EXPECT_EQ(other.scalar("SELECT COUNT(*) FROM items WHERE id = ?1 AND name = ?2 AND note = ?2", {id, text}).toInt(), 1);

        // setValue in Browse starts an edit, and post then writes an update with extra quotes
        // appended.
        ds->setValue("note", text + "'\"");
        ds->post();
        EXPECT_EQ(other.scalar("SELECT note FROM items WHERE id = ?1", {id}).toString(), text + "'\"");

        ds->close();
        ds->open();
        // After a reload the row is found by the edited note, which proves the update stored the
        // full text.
        ASSERT_TRUE(ds->locate("note", text + "'\""));
        EXPECT_EQ(ds->integer("id"), id);
        EXPECT_EQ(ds->text("name"), text);
    }
}

// --- post errors, busy file, write transaction ------------------------------------

class DatasetBusyTest : public DatasetFixture<::testing::Test> {
protected:
    void SetUp() override
    {
        DatasetFixture::SetUp();
        db.setBusyTimeout(0); // the engine's own wait is not what is tested here
    }
    // BEGIN IMMEDIATE on the other connection holds the file's write lock. With a busy timeout of
    // 0, any write from db fails at once; COMMIT releases the lock.
    void lock() { other.exec("BEGIN IMMEDIATE"); }
    void unlock() { other.exec("COMMIT"); }
};

TEST_F(DatasetBusyTest, BusyPostFailsAndKeepsTheRowInEditing)
{
    // Both insert and edit, with and without a write transaction around the post.
    for (const bool inTransaction : {false, true}) {
        for (const bool insert : {true, false}) {
            SCOPED_TRACE(std::string(insert ? "insert" : "edit") + (inTransaction ? " in a transaction" : ""));
            const Rows before = stored();
            auto ds = open();
            ds->setPostInWriteTransaction(inTransaction);
            if (insert)
                ds->append();
            else
                ds->moveTo(1);
            ds->setValue("name", "Занято");
            lock();
            try {
                ds->post();
                ADD_FAILURE() << "post went through a locked file";
            } catch (const DbError& e) {
                // 5 is SQLite's busy result code, and isBusy reports it.
                EXPECT_EQ(e.code(), 5);
                EXPECT_TRUE(e.isBusy());
            }
            // The failed post leaves the row in its editing state with the typed value and the
            // modified flag. For an insert, no id or default is read back, and no transaction is
            // left open.
            EXPECT_EQ(ds->state(), insert ? State::Insert : State::Edit);
            EXPECT_EQ(ds->text("name"), "Занято");
            EXPECT_TRUE(ds->isModified());
            if (insert) {
                EXPECT_TRUE(ds->isNull("id"));
                EXPECT_TRUE(ds->isNull("note")) << "nothing of a failed write is read back";
            }
            EXPECT_FALSE(db.inTransaction());
            unlock();
            // Once the lock is gone the table still equals the snapshot, so nothing of the failed
            // write was committed.
            EXPECT_EQ(stored(), before);

            // The same post, tried again without the lock, goes through and adds the row or
            // changes the name.
            ds->post();
            EXPECT_EQ(ds->state(), State::Browse);
            EXPECT_EQ(other.scalar("SELECT name FROM items WHERE id = ?1", {ds->integer("id")}).toString(), "Занято");
            EXPECT_EQ(count("items"), qint64(before.size()) + (insert ? 1 : 0));
        }
    }
}

TEST_F(DatasetBusyTest, RetryHookPostsOnceTheLockIsGone)
{
    for (const bool inTransaction : {false, true}) {
        SCOPED_TRACE(inTransaction ? "in a transaction" : "autocommit");
        const qint64 before = count("items");
        auto ds = open();
        ds->setPostInWriteTransaction(inTransaction);
        int tries = 0;
        // The hook is called after each failed attempt, and Retry makes post try again. The hook
        // unlocks on its third call, so the fourth attempt succeeds and the hook has run three
        // times.
        ds->onPostError = [&](Dataset& d, const DbError& e) {
            ++tries;
            EXPECT_TRUE(e.isBusy());
            EXPECT_EQ(d.state(), State::Insert);
            EXPECT_EQ(d.text("name"), "Повтор");
            if (tries == 3)
                unlock();
            return Dataset::PostAction::Retry;
        };
        ds->append();
        ds->setValue("name", "Повтор");
        lock();
        ds->post();
        EXPECT_EQ(tries, 3);
        EXPECT_EQ(ds->state(), State::Browse);
        EXPECT_EQ(count("items"), before + 1);
        // The note default is read back after the post that finally succeeded.
        EXPECT_EQ(ds->text("note"), "новая");
    }
}

TEST_F(DatasetBusyTest, FailingHookRethrowsWithTheRowKept)
{
    auto ds = open();
    int calls = 0;
    // Fail makes post rethrow the DbError after one call. The row stays in Insert with its value,
    // and nothing is stored.
    ds->onPostError = [&](Dataset&, const DbError&) {
        ++calls;
        return Dataset::PostAction::Fail;
    };
    ds->append();
    ds->setValue("name", "Отказ");
    lock();
    EXPECT_THROW(ds->post(), DbError);
    unlock();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(ds->state(), State::Insert);
    EXPECT_EQ(ds->text("name"), "Отказ");
    EXPECT_EQ(stored(), kSeed);
}

// A commit that cannot finish rolls the row back; the retry must insert it afresh,
// not with the id the rolled-back insert had, which another workstation may take.
TEST_F(DatasetBusyTest, RetryAfterAFailedCommitDoesNotReuseTheRolledBackId)
{
    auto ds = open();
    ds->setPostInWriteTransaction(true);
    int tries = 0;
    // On the first failure the other connection ends its read and inserts a row of its own, which
    // takes the next free id. The retry must then insert afresh under a new id. The tries < 4
    // limit stops the retries if it never succeeds.
    ds->onPostError = [&](Dataset&, const DbError& e) {
        ++tries;
        if (tries == 1) {
            EXPECT_TRUE(e.isBusy());
            other.exec("COMMIT");
            other.exec("INSERT INTO items(name) VALUES ('чужая')");
        }
        return tries < 4 ? Dataset::PostAction::Retry : Dataset::PostAction::Fail;
    };
    other.exec("BEGIN");
    other.scalar("SELECT COUNT(*) FROM items"); // a reader keeps our COMMIT from finishing
    ds->append();
    ds->setValue("name", "своя");
    ASSERT_NO_THROW(ds->post());
    EXPECT_EQ(tries, 1);
    // "чужая" comes before "своя" by id, so the retried insert took an id after the other
    // workstation's row.
    EXPECT_EQ(stored("SELECT name FROM items WHERE id > 3 ORDER BY id"), (Rows{"чужая", "своя"}));
    // The id the dataset holds matches the row the retry committed.
    EXPECT_EQ(other.scalar("SELECT id FROM items WHERE name = 'своя'").toLongLong(), ds->integer("id"));
}

TEST_P(DatasetTest, BeforeWriteRunsInsideTheWriteTransactionWhenAsked)
{
    for (const bool inTransaction : {false, true}) {
        SCOPED_TRACE(inTransaction ? "in a transaction" : "autocommit");
        const qint64 partsBefore = count("parts");
        auto ds = open();
        ds->setPostInWriteTransaction(inTransaction);
        std::vector<bool> sawTransaction;
        // beforeWrite runs just before the row is written. It logs whether a transaction is open,
        // makes a side insert in parts and sets a value that must be stored with the row.
        ds->beforeWrite = [&](Dataset& d) {
            sawTransaction.push_back(db.inTransaction());
            // Like taking a number: a side write that must go with the row or not at all.
            db.exec("INSERT INTO parts(item_id, label) VALUES (0, 'номер')");
            d.setValue("note", "из beforeWrite");
        };
        ds->append();
        ds->setValue("name", "Бета");
        ds->setValue("qty", -1); // breaks the CHECK
        EXPECT_THROW(ds->post(), DbError);
        EXPECT_EQ(ds->state(), State::Insert);
        // Without a transaction the side insert stays after the failed post; inside one it is
        // rolled back with the row.
        EXPECT_EQ(count("parts"), partsBefore + (inTransaction ? 0 : 1));
        EXPECT_FALSE(db.inTransaction());

        ds->setValue("qty", 2);
        ds->post();
        // The hook ran once for each of the two posts, each time seeing a transaction exactly when
        // one was asked for.
        EXPECT_EQ(sawTransaction, (std::vector<bool>{inTransaction, inTransaction}));
        // In a transaction only the successful post's side insert is kept (1); in autocommit both
        // are kept (2).
        EXPECT_EQ(count("parts"), partsBefore + (inTransaction ? 1 : 2));
        EXPECT_EQ(other.scalar("SELECT note FROM items WHERE id = ?1", {ds->integer("id")}).toString(), "из beforeWrite");
        // Only the items rows are removed. The parts rows stay, which is why partsBefore is read
        // again at the start of each pass.
        db.exec("DELETE FROM items WHERE id > 3");
    }
}

// --- hooks ------------------------------------------------------------------------------

TEST_P(DatasetTest, AbortInBeforePostKeepsTheRowEditingAndInPlace)
{
    for (const bool insert : {true, false}) {
        SCOPED_TRACE(insert ? "insert" : "edit");
        // The edit pass changes row 1's name, so both passes start from the seeded values.
        db.exec("DELETE FROM items WHERE id > 3");
        db.exec("UPDATE items SET name = 'Альфа' WHERE id = 1");
        auto ds = open();
        // Throwing Abort from beforePost stops the post quietly: post returns without an
        // exception, and the row stays pending.
        ds->beforePost = [](Dataset& d) {
            if (d.text("name").isEmpty())
                throw Abort{};
        };
        // For the edit pass, setting an empty name in Browse starts an edit of row 0, which the
        // hook then refuses.
        if (insert)
            ds->append();
        else
            ds->setValue("name", QString(""));
        const int row = ds->recNo();
        const State state = ds->state();
        ds->setValue("qty", 7);

        ds->post();
        EXPECT_EQ(ds->state(), state);
        EXPECT_EQ(stored(), kSeed);

        // Everything that would post first must stop with the row where it is.
        EXPECT_FALSE(ds->moveTo(2));
        EXPECT_FALSE(ds->locateId(2));
        EXPECT_FALSE(ds->locate("name", "O'Neil"));
        EXPECT_FALSE(ds->next());
        EXPECT_FALSE(ds->prior());
        EXPECT_THROW(ds->append(), Abort);
        EXPECT_THROW(ds->refresh(), Abort);
        EXPECT_THROW(ds->setSort(1, true), Abort);
        EXPECT_THROW(ds->setFilter([](const Dataset::Row&) { return false; }), Abort);
        EXPECT_EQ(ds->state(), state);
        // The pending new row is still counted among the visible rows, and the cursor has not
        // moved.
        EXPECT_EQ(ds->recordCount(), insert ? 4 : 3);
        EXPECT_EQ(ds->recNo(), row);
        EXPECT_EQ(ds->integer("qty"), 7);
        EXPECT_EQ(ds->valueAt(2, 1).toString(), "O'Neil") << "another row must not show the edit";

        // With a non-empty name the post goes through, and the qty of 7 set before the aborted
        // post is kept.
        ds->setValue("name", "Гамма");
        ds->post();
        EXPECT_EQ(ds->state(), State::Browse);
        if (insert)
            EXPECT_EQ(stored(), (Rows{kSeed[0], kSeed[1], kSeed[2], "4|Гамма|7|новая"}));
        else
            EXPECT_EQ(stored(), (Rows{"1|Гамма|7|NULL", kSeed[1], kSeed[2]}));
        // A posted new row stays at the end of the visible rows, after the loaded ones.
        EXPECT_EQ(visibleTexts(*ds, "name"), insert ? "Альфа,ООО \"Ромашка\",O'Neil,Гамма" : "Гамма,ООО \"Ромашка\",O'Neil");
    }
}

TEST_P(DatasetTest, HooksRunInOrderAroundPostAndDelete)
{
    QStringList log;
    const auto state = [](const Dataset& d) {
        switch (d.state()) {
        case State::Insert: return QStringLiteral("insert");
        case State::Edit: return QStringLiteral("edit");
        case State::Browse: return QStringLiteral("browse");
        default: return QStringLiteral("inactive");
        }
    };
    Dataset ds(db, "zItems");
    ds.setSql("SELECT * FROM items ORDER BY id");
    ds.afterOpen = [&](Dataset& d) { log << "afterOpen:" + state(d); };
    ds.onNewRecord = [&](Dataset& d) { log << "onNewRecord:" + state(d); };
    ds.beforePost = [&](Dataset& d) { log << "beforePost:" + state(d); };
    ds.beforeWrite = [&](Dataset& d) { log << "beforeWrite:" + state(d); };
    // The row count after each post is read through other; 4 after the insert shows afterPost runs
    // once the row is committed.
    ds.afterPost = [&](Dataset& d) { log << "afterPost:" + state(d) + ":" + QString::number(count("items")); };
    // The count is still 4 inside beforeDelete, so the hook runs before the row is deleted.
    ds.beforeDelete = [&](Dataset& d) { log << "beforeDelete:" + d.text("name") + ":" + QString::number(count("items")); };
    ds.beforeClose = [&](Dataset& d) { log << "beforeClose:" + state(d); };

    ds.open();
    ds.append();
    ds.setValue("name", "Бета");
    ds.post();
    ds.setValue("qty", 4);
    ds.post();
    ds.remove();
    ds.close();
    // The setValue in Browse starts an edit without calling onNewRecord. beforeClose is missing
    // from the log because close was called with nothing pending.
    EXPECT_EQ(log, (QStringList{"afterOpen:browse", "onNewRecord:insert", "beforePost:insert", "beforeWrite:insert",
                                "afterPost:browse:4", "beforePost:edit", "beforeWrite:edit", "afterPost:browse:4",
                                "beforeDelete:Бета:4"}))
        << log.join(", ").toStdString();
}

TEST_P(DatasetTest, BeforeCloseSeesAPendingRow)
{
    // An empty hook means beforeClose is left unset.
    struct Case {
        const char* name;
        bool insert;
        std::function<void(Dataset&)> hook; // empty: no hook
        Rows db;
    };
    // A hook that posts on close saves the row, a new one with the qty default of 1. Otherwise the
    // pending row is dropped without being written.
    const Case cases[] = {
        {"hook posts a new row", true, [](Dataset& d) { d.post(); },
         {kSeed[0], kSeed[1], kSeed[2], "4|Закрытие|1|новая"}},
        {"hook posts an edit", false, [](Dataset& d) { d.post(); },
         {"1|Закрытие|10|NULL", kSeed[1], kSeed[2]}},
        {"hook leaves the row: it is dropped", true, [](Dataset&) {}, kSeed},
        {"no hook: the row is dropped", false, {}, kSeed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db.exec("DELETE FROM items WHERE id > 3");
        db.exec("UPDATE items SET name = 'Альфа' WHERE id = 1");
        auto ds = open();
        int calls = 0;
        if (c.hook) {
            ds->beforeClose = [&](Dataset& d) {
                ++calls;
                EXPECT_EQ(d.state(), c.insert ? State::Insert : State::Edit);
                c.hook(d);
            };
        }
        if (c.insert)
            ds->append();
        // In the edit cases this setValue starts an edit of row 0.
        ds->setValue("name", "Закрытие");
        ds->close();
        // beforeClose was called once, and only because a row was pending when close ran.
        EXPECT_EQ(calls, c.hook ? 1 : 0);
        EXPECT_EQ(ds->state(), State::Inactive);
        EXPECT_EQ(stored(), c.db);

        // Nothing pending: the hook is not asked.
        ds->open();
        ds->close();
        EXPECT_EQ(calls, c.hook ? 1 : 0);
    }
}

TEST_P(DatasetTest, AfterScrollSeesOnlyTheRowsTheCursorStopsOn)
{
    QStringList log;
    Dataset ds(db, "zItems");
    ds.setSql("SELECT * FROM items ORDER BY id");
    // Logs the cursor row and name, with a "!" if the hook is reached outside Browse.
    ds.afterScroll = [&](Dataset& d) {
        log << QString::number(d.recNo()) + (d.state() == State::Browse ? "" : "!") + ":" + d.text("name");
    };
    ds.open();
    ds.moveTo(2);
    ds.moveTo(2);
    ds.refresh();
    // Opening fires the hook on row 0, and moving to row 2 fires it. Moving to row 2 again does
    // not, and the refresh that stays on row 2 fires it once more.
    EXPECT_EQ(log, (QStringList{"0:Альфа", "2:O'Neil", "2:O'Neil"})) << log.join(", ").toStdString();
}

// --- cursor -----------------------------------------------------------------------

TEST_P(DatasetTest, EofAndBofLoopsVisitEveryRow)
{
    // An empty result, a single row and several rows.
    for (const int rows : {0, 1, 3}) {
        SCOPED_TRACE(std::to_string(rows) + " rows");
        Dataset ds(db, "zItems");
        ds.setSql("SELECT * FROM items WHERE id <= :n ORDER BY id");
        ds.setParam("n", rows);
        ds.open();
        // With no rows, recNo is -1 and eof is already true. bof is true right after open in every
        // case.
        EXPECT_EQ(ds.recNo(), rows ? 0 : -1);
        EXPECT_EQ(ds.eof(), rows == 0);
        EXPECT_TRUE(ds.bof());

        std::vector<qint64> forward;
        // next from the last row sets eof, which ends the loop after every row has been visited
        // once.
        while (!ds.eof()) {
            forward.push_back(ds.integer("id"));
            ds.next();
        }
        std::vector<qint64> backward;
        // last and then prior until bof visits the rows backwards; the ids are inserted at the
        // front to restore the order.
        ds.last();
        while (!ds.bof()) {
            backward.insert(backward.begin(), ds.integer("id"));
            ds.prior();
        }
        std::vector<qint64> again;
        for (ds.first(); !ds.eof(); ds.next())
            again.push_back(ds.integer("id"));
        std::vector<qint64> all;
        for (int i = 1; i <= rows; ++i)
            all.push_back(i);
        EXPECT_EQ(forward, all);
        EXPECT_EQ(backward, all);
        EXPECT_EQ(again, all);
        // moveTo refuses any index outside 0 to rows - 1.
        EXPECT_FALSE(ds.moveTo(rows));
        EXPECT_FALSE(ds.moveTo(-1));
    }
}

TEST_P(DatasetTest, RefreshStaysOnTheSameRecordById)
{
    // With plain text ordering, "O'Neil" sorts before the Cyrillic names, so "Альфа" is at index
    // 1.
    auto ds = open("SELECT * FROM items ORDER BY name");
    ASSERT_TRUE(ds->locate("name", "Альфа"));
    ASSERT_EQ(ds->recNo(), 1);

    other.exec("INSERT INTO items(name) VALUES ('Aaa'), ('Abc')"); // sort before it
    ds->refresh();
    EXPECT_EQ(ds->recordCount(), 5);
    // Two new rows sort before "Альфа", so refresh finds it by id at index 3 instead of keeping
    // index 1.
    EXPECT_EQ(ds->recNo(), 3);
    EXPECT_EQ(ds->text("name"), "Альфа");

    // The record is gone: stay at the same place.
    other.exec("DELETE FROM items WHERE name = 'Альфа'");
    // With the row gone, refresh keeps index 3, which now holds the next name.
    ds->refresh();
    EXPECT_EQ(ds->recordCount(), 4);
    EXPECT_EQ(ds->recNo(), 3);
    EXPECT_EQ(ds->text("name"), "ООО \"Ромашка\"");

    // A pending row is posted first and then kept.
    ds->append();
    ds->setValue("name", "Бета");
    // refresh posts the pending row and then keeps the cursor on it; five committed rows show it
    // was written.
    ds->refresh();
    EXPECT_EQ(ds->state(), State::Browse);
    EXPECT_EQ(ds->text("name"), "Бета");
    EXPECT_EQ(count("items"), 5);
}

// --- master-detail ------------------------------------------------------------------

TEST_P(DatasetTest, DetailFollowsItsMaster)
{
    auto master = open();
    Dataset detail(db, "zParts");
    detail.setSql("SELECT * FROM parts ORDER BY id");
    // The detail shows the parts whose item_id equals the master's current id.
    detail.setMaster(master.get(), {"item_id"}, {"id"});
    detail.open();

    struct Step {
        int masterRow;
        std::string labels;
    };
    // Master row 2 has no parts, so the detail is empty with recNo -1; returning to row 0 brings
    // its two parts back.
    for (const Step& s : {Step{0, "винт,гайка"}, Step{1, "шайба"}, Step{2, ""}, Step{0, "винт,гайка"}}) {
        master->moveTo(s.masterRow);
        EXPECT_EQ(visibleTexts(detail, "label"), s.labels) << "master row " << s.masterRow;
        EXPECT_EQ(detail.recNo(), s.labels.empty() ? -1 : 0);
    }

    // A new detail row carries the link.
    master->moveTo(2);
    // append on the detail fills item_id from the master's current id, 3.
    detail.append();
    EXPECT_EQ(detail.integer("item_id"), 3);
    detail.setValue("label", "болт");
    detail.post();
    EXPECT_EQ(stored("SELECT item_id, label FROM parts WHERE id = ?1", {detail.integer("id")}), (Rows{"3|болт"}));

    // A master edit keeps the detail on its row.
    master->moveTo(0);
    // Detail row 1 is "гайка"; posting a master edit does not move the detail.
    detail.moveTo(1);
    master->setValue("name", "Альфа-2");
    master->post();
    EXPECT_EQ(detail.text("label"), "гайка");

    // A new master row has no details until it is posted; then new details take its id.
    master->append();
    EXPECT_EQ(detail.recordCount(), 0);
    master->setValue("name", "Новая");
    master->post();
    EXPECT_EQ(detail.recordCount(), 0);
    detail.append();
    EXPECT_EQ(detail.integer("item_id"), master->integer("id"));
    detail.post();
    EXPECT_EQ(detail.recordCount(), 1);

    // A pending detail row is posted before the detail follows the master.
    detail.append();
    detail.setValue("label", "хвост");
    master->moveTo(1);
    EXPECT_EQ(visibleTexts(detail, "label"), "шайба");
    EXPECT_EQ(other.scalar("SELECT item_id FROM parts WHERE label = 'хвост'").toLongLong(), 4);

    // Closing the master leaves the detail with no rows.
    master->close();
    EXPECT_EQ(detail.recordCount(), 0);
}

TEST_P(DatasetTest, DetailOfAnEmptyMasterIsEmpty)
{
    // No item has qty above 100. With no master row, the detail is empty and a new detail row gets
    // NULL in item_id.
    auto master = open("SELECT * FROM items WHERE qty > 100");
    Dataset detail(db, "zParts");
    detail.setSql("SELECT * FROM parts");
    detail.setMaster(master.get(), {"item_id"}, {"id"});
    detail.open();
    EXPECT_EQ(detail.recordCount(), 0);
    EXPECT_EQ(detail.recNo(), -1);
    detail.append();
    EXPECT_TRUE(detail.isNull("item_id"));
    detail.cancel();
    EXPECT_EQ(detail.recordCount(), 0);
}

// --- sort, filter, locate -----------------------------------------------------------------

TEST_P(DatasetTest, SortOrdersLoadedRowsAndKeepsTheCurrentOne)
{
    if (GetParam() == Backend::Postgres)
        GTEST_SKIP() << "mixes types in one column, which only the file engine allows";
    // qty holds NULL, whole numbers, a real and the text 'abc' in one column. Id 16 is left free
    // for the row inserted later.
    db.execScript("DELETE FROM items;"
                  "INSERT INTO items(id, name, qty) VALUES (10, 'ёлка', 10), (11, 'Ель', 2), (12, 'абрикос', NULL),"
                  " (13, 'Яблоко', 'abc'), (14, NULL, 2.5), (15, 'Apple', 0), (17, 'ЕЛЬ', 2);");
    auto ds = open();
    struct Case {
        int col;
        bool asc;
        std::vector<qint64> ids;
    };
    const Case cases[] = {
        // NULL, Latin, then Cyrillic with ё beside е, case ignored; equal keys in load order
        // whichever the direction
        {1, true, {14, 15, 12, 10, 11, 17, 13}},
        {1, false, {13, 11, 17, 10, 12, 15, 14}},
        {2, true, {12, 15, 11, 17, 14, 10, 13}}, // NULL, numbers by value, then text
        {2, false, {13, 10, 14, 11, 17, 15, 12}},
        {-1, true, {10, 11, 12, 13, 14, 15, 17}}, // off: load order
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("column " + std::to_string(c.col) + (c.asc ? " asc" : " desc"));
        // Every case starts on id 11 and checks that sorting keeps it current, both by id and by
        // the visible row number.
        ASSERT_TRUE(ds->locateId(11));
        ds->setSort(c.col, c.asc);
        EXPECT_EQ(visibleIds(*ds), c.ids);
        EXPECT_EQ(ds->integer("id"), 11);
        EXPECT_EQ(ds->idAt(ds->recNo()), 11);
    }

    // A sort chosen before opening applies to the loaded rows; so does a refresh.
    ds->close();
    // A sort chosen while closed applies when the rows load.
    ds->setSort(1, true);
    ds->open();
    EXPECT_EQ(visibleIds(*ds), (std::vector<qint64>{14, 15, 12, 10, 11, 17, 13}));
    other.exec("INSERT INTO items(id, name) VALUES (16, 'Ёж')");
    ds->refresh();
    // "Ёж" sorts as if written "еж", so it comes before "ёлка" and "Ель"; refresh re-sorts the new
    // row into place.
    EXPECT_EQ(visibleIds(*ds), (std::vector<qint64>{14, 15, 12, 16, 10, 11, 17, 13}));
}

// Long texts that agree in their first letters are ordered by the rest, е before ё, and texts
// equal but for case keep load order.
TEST_P(DatasetTest, LongTextsSortByTheirWholeText)
{
    db.execScript("DELETE FROM items;"
                  "INSERT INTO items(id, name) VALUES (1, 'Иванова Ирина Петровна'), (2, 'Иванова Ирина Павловна'),"
                  " (3, 'Иванова Ирина Фёдоровна'), (4, 'Иванова Ирина Федоровна'), (5, 'ИВАНОВА ИРИНА ПАВЛОВНА'),"
                  " (6, 'Иванова Ирина');");
    auto ds = open();
    ds->setSort(1, true);
    // Ascending, the shortest name comes first. The two "Павловна" rows differ only in case and
    // keep load order 2, 5, and "Федоровна" comes before "Фёдоровна". Descending reverses the keys
    // but still keeps 2 before 5.
    EXPECT_EQ(visibleIds(*ds), (std::vector<qint64>{6, 2, 5, 1, 4, 3}));
    ds->setSort(1, false);
    EXPECT_EQ(visibleIds(*ds), (std::vector<qint64>{3, 4, 1, 2, 5, 6}));
}

TEST_P(DatasetTest, FilterShowsMatchingRowsAndKeepsTheCurrentOne)
{
    auto ds = open();
    using Row = Dataset::Row;
    // A Row predicate reads cells by column index: 1 name, 2 qty, 5 note. currentBefore is the id
    // located before filtering, and currentAfter is where the cursor ends up.
    struct Case {
        const char* name;
        Dataset::Predicate filter;
        qint64 currentBefore;
        std::vector<qint64> ids;
        qint64 currentAfter; // -1: no row
    };
    // A current row the filter keeps stays current. A hidden one gives way to a visible one: from
    // id 1, the quote filter lands on 2. A filter that keeps nothing leaves no row and sets eof.
    const Case cases[] = {
        {"quantity at least 3", [](const Row& r) { return !r.isNull(2) && r.integer(2) >= 3; }, 2, {1, 2}, 2},
        {"names with a quote", [](const Row& r) { return r.text(1).contains('"') || r.text(1).contains('\''); }, 1,
         {2, 3}, 2},
        {"no NULL note", [](const Row& r) { return !r.isNull(5); }, 3, {2, 3}, 3},
        {"nothing", [](const Row&) { return false; }, 1, {}, -1},
        {"off", {}, 3, {1, 2, 3}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The filter is cleared first so every case can locate its starting id among all rows.
        ds->setFilter({});
        ASSERT_TRUE(ds->locateId(c.currentBefore));
        ds->setFilter(c.filter);
        EXPECT_EQ(ds->isFiltered(), bool(c.filter));
        EXPECT_EQ(visibleIds(*ds), c.ids);
        EXPECT_EQ(ds->idAt(ds->recNo()), c.currentAfter);
        EXPECT_EQ(ds->eof(), c.ids.empty());
    }

    // Filter and sort together; both stay over a refresh.
    ds->setFilter([](const Row& r) { return !r.isNull(2); });
    // Id 3 has a NULL qty and is hidden; the rest sort by id descending.
    ds->setSort(0, false);
    EXPECT_EQ(visibleIds(*ds), (std::vector<qint64>{2, 1}));
    other.exec("INSERT INTO items(id, name, qty) VALUES (7, 'Семь', 7), (8, 'Восемь', NULL)");
    ds->refresh();
    // After refresh both still apply: 7 is added and sorted first, and 8, with NULL qty, is
    // hidden.
    EXPECT_EQ(visibleIds(*ds), (std::vector<qint64>{7, 2, 1}));
}

TEST_P(DatasetTest, LocateFindsCaseInsensitiveAndPartialMatches)
{
    auto ds = open();
    struct Case {
        const char* field;
        QVariant value;
        bool caseInsensitive;
        bool partial;
        qint64 id; // -1: not found
    };
    // partial means a prefix match, and the case-insensitive mode works for Cyrillic too. Numbers
    // compare by value, so the text "10" finds qty 10. Empty text matches the empty note and not a
    // NULL.
    const Case cases[] = {
        {"name", "Альфа", false, false, 1},
        {"name", "альфа", false, false, -1},
        {"name", "альфа", true, false, 1},
        {"name", "АЛЬ", true, true, 1},
        {"name", "АЛЬ", true, false, -1},
        {"name", "ооо \"ром", true, true, 2},
        {"name", "ООО \"Ром", false, true, 2},
        {"name", "Ромашка", true, true, -1}, // a prefix, not a part in the middle
        {"name", "o'neil", true, false, 3},
        {"qty", 3, false, false, 2},
        {"qty", "10", false, false, 1},
        {"price", 2.25, false, false, 3},
        {"note", "", false, false, 3}, // empty text, not NULL
        {"note", "X", true, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " = " + c.value.toString().toStdString());
        // Each locate starts from the last row, id 3, so a miss can be seen by the cursor staying
        // there.
        ds->last();
        EXPECT_EQ(ds->locate(c.field, c.value, c.caseInsensitive, c.partial), c.id > 0);
        EXPECT_EQ(ds->integer("id"), c.id > 0 ? c.id : 3) << "a miss leaves the cursor";
    }
    // locateId moves to id 2 at index 1; a missing id returns false and leaves the cursor where it
    // was.
    EXPECT_TRUE(ds->locateId(2));
    EXPECT_EQ(ds->recNo(), 1);
    EXPECT_FALSE(ds->locateId(99));
    EXPECT_EQ(ds->recNo(), 1);
}

TEST_P(DatasetTest, LoadsAHundredThousandRows)
{
    if (GetParam() == Backend::Postgres)
        GTEST_SKIP() << "generates its rows with the file engine's SQL";
    // Odd i get a NULL note and even i get text.
    db.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)"
            " INSERT INTO items(name, qty, note) SELECT 'строка ' || i, i, CASE WHEN i % 2 THEN NULL ELSE 'чётная' END"
            " FROM n");
    auto ds = open();
    // The three seed rows come first, so the row with i is at index i + 2.
    ASSERT_EQ(ds->recordCount(), 100003);
    ds->last();
    EXPECT_EQ(ds->text("name"), "строка 100000");
    EXPECT_EQ(ds->text("note"), "чётная");
    EXPECT_FALSE(ds->isNull("note"));
    // Index 100001 is i = 99999, which is odd, so its note is NULL; index 50002 is i = 50000.
    EXPECT_TRUE(ds->valueAt(100001, 5).isNull());
    EXPECT_EQ(ds->valueAt(50002, 1).toString(), "строка 50000");

    // A descending sort by qty moves the current row, qty 100000, to index 0, and the cursor stays
    // on it.
    ds->setSort(2, false);
    EXPECT_EQ(ds->integer("qty"), 100000) << "the current row is kept";
    EXPECT_EQ(ds->valueAt(0, 2).toLongLong(), 100000);
    EXPECT_TRUE(ds->locate("name", "СТРОКА 777", true));
    EXPECT_EQ(ds->integer("qty"), 777);
}

// Rows are stored packed (small numbers and dates shortened, texts inline, NULLs as a tag);
// every kind of value in every column position must read back as the engine holds it, also
// after an edit re-packs the row around one changed cell.
TEST_P(DatasetTest, StoredRowsReadBackEveryValueAsTheEngineHoldsIt)
{
    if (GetParam() == Backend::Postgres)
        GTEST_SKIP() << "stores every type in every column, which only the file engine allows";
    // Five bytes including two zero bytes, so the length is given explicitly.
    const QByteArray blob("\0\x01\xff" "a\0", 5);
    // Integers on each side of the 8-, 16- and 32-bit signed limits and at the 64-bit extremes.
    // Also reals, empty and ordinary text, well-formed and malformed date-like text, texts of
    // neighbouring and very large lengths, and a blob.
    const QVariantList samples = {
        QVariant(), qint64(0), qint64(1), qint64(-1), qint64(127), qint64(128), qint64(-129), qint64(32767),
        qint64(-32769), qint64(2147483647), qint64(-2147483648LL) - 1, std::numeric_limits<qint64>::max(),
        std::numeric_limits<qint64>::min(), 0.5, -1e300, QString(""), QString("2026-02-28"), QString("0000-00-00"),
        QString("2026-2-28"), QString("2026-02-28 "), QString("99-99-9999"), QString::fromUtf8("Ёлкина А. Б."),
        QString(239, QLatin1Char('x')), QString(240, QChar(0x0436)), QString(100000, QLatin1Char('z')), blob,
    };
    constexpr int kColumns = 21; // past two of the every-eighth-column offsets
    QStringList cols, marks;
    for (int c = 0; c < kColumns; ++c) {
        cols << QStringLiteral("c%1").arg(c);
        marks << QStringLiteral("?%1").arg(c + 1);
    }
    db.exec("CREATE TABLE wide(id INTEGER PRIMARY KEY, " + cols.join(", ") + ")");
    const int rows = int(samples.size());
    for (int r = 0; r < rows; ++r) {
        QVariantList values;
        for (int c = 0; c < kColumns; ++c)
            values << samples[(r + c * 7) % samples.size()];
        db.exec("INSERT INTO wide (" + cols.join(", ") + ") VALUES (" + marks.join(", ") + ")", values);
    }
    auto ds = open("SELECT * FROM wide ORDER BY id");
    ASSERT_EQ(ds->recordCount(), rows);

    auto expectAsStored = [&](const char* when) {
        SCOPED_TRACE(when);
        const QList<QVariantList> truth = other.rows("SELECT * FROM wide ORDER BY id");
        for (int r = 0; r < rows; ++r) {
            // The bound includes kColumns because column 0 is id, so all 22 columns are compared.
            for (int c = 0; c <= kColumns; ++c) {
                const QVariant mine = ds->valueAt(r, c);
                const QVariant engine = truth[r][c];
                SCOPED_TRACE(testing::Message() << "row " << r << " column " << c);
                EXPECT_EQ(mine.isNull(), engine.isNull());
                if (engine.isNull())
                    continue;
                // The type must match as well as the value, so an integer read back as a real, or
                // date-like text read back as a date, fails.
                EXPECT_EQ(mine.typeId(), engine.typeId());
                EXPECT_EQ(mine, engine);
            }
        }
    };
    expectAsStored("after reading");

    // An edit of one cell per row, written back and re-packed with the cells around it.
    for (int r = 0; r < rows; ++r) {
        ASSERT_TRUE(ds->moveTo(r));
        // One cell per row is changed: column (r * 5) % 21 gets sample (r * 3 + 1) % 26. Row 1,
        // for example, sets c5 to 127.
        ds->setValue(QStringLiteral("c%1").arg((r * 5) % kColumns), samples[(r * 3 + 1) % samples.size()]);
        ds->post();
    }
    expectAsStored("after editing");
}

// --- the connection underneath ---------------------------------------------------------

TEST_P(DatasetTest, FailedStatementsLeaveNothingPrepared)
{
    if (GetParam() == Backend::Postgres)
        GTEST_SKIP() << "checks the file engine's prepared statements";
    // Three failures of different kinds: too many bound values, a missing table and a duplicate
    // primary key.
    EXPECT_THROW(db.exec("SELECT ?1", {1, 2}), DbError); // one value too many
    EXPECT_THROW(db.exec("SELECT * FROM nowhere"), DbError);
    EXPECT_THROW(db.exec("INSERT INTO items(id) VALUES (1)"), DbError);
    // sqlite3_next_stmt with null returns the connection's first prepared statement; null means
    // every failed statement was finalized.
    EXPECT_EQ(sqlite3_next_stmt(db.handle(), nullptr), nullptr);
    EXPECT_FALSE(db.inTransaction());
}

} // namespace
} // namespace velmora
