/*
 * Tests tableSum, which reads a table's listed columns as their declared kinds and returns a
 * TableSum of row count and digest that is compared with ==. Helpers create a five-column sample
 * table with engine-specific types, refill it, and sum it with one fixed column list. The first
 * test compares a file database with a Postgres server and is skipped unless a test server is
 * configured. The second runs on a file database and checks which pairs of contents must sum equal
 * and which must differ.
 */
#include "data/engine/Database.h"
#include "data/engine/TableDigest.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace velmora;
using velmora::test::TempFolder;

namespace {

// kColumns and kKinds must stay aligned index by index with each other and with the columns
// makeTable creates.
const QStringList kColumns{QStringLiteral("id"), QStringLiteral("n"), QStringLiteral("r"), QStringLiteral("t"),
                           QStringLiteral("b")};
const QList<ColumnKind> kKinds{ColumnKind::Integer, ColumnKind::Integer, ColumnKind::Real, ColumnKind::Text,
                               ColumnKind::Blob};

void makeTable(Database& db)
{
    // The server gets the Postgres types bigint, double precision and bytea, and the file gets the
    // SQLite affinity names.
    if (db.isServer())
        db.exec(QStringLiteral("CREATE TABLE sample (id bigint PRIMARY KEY, n bigint, r double precision, t text, b bytea)"));
    else
        db.exec(QStringLiteral("CREATE TABLE sample (id INTEGER PRIMARY KEY, n INTEGER, r REAL, t TEXT, b BLOB)"));
}

void fill(Database& db, const QList<QVariantList>& rows)
{
    // Clearing first means each fill leaves only the rows given. The case loop relies on this to
    // compare a and b alone.
    db.exec(QStringLiteral("DELETE FROM sample"));
    for (const QVariantList& row : rows)
        db.exec(QStringLiteral("INSERT INTO sample (id, n, r, t, b) VALUES (?1, ?2, ?3, ?4, ?5)"), row);
}

TableSum sumOf(Database& db) { return tableSum(db, QStringLiteral("sample"), kColumns, kKinds); }

// Rows whose every value is one that a copy between the engines tends to change.
const QList<QVariantList> kAwkward{
    {1, QVariant(), QVariant(), QVariant(), QVariant()},
    {2, 0, 0.1, QString(), QByteArray()},
    {3, std::numeric_limits<qint64>::max(), 1e300, QStringLiteral("O'Neil, ООО \"Ромашка\"\n\\x00"),
     QByteArray("\x00\xff\\x41", 6)},
    {4, std::numeric_limits<qint64>::min(), -2.5e-300, QStringLiteral("ё"), QByteArray("text")},
    {5, -1, 1.0 / 3.0, QStringLiteral(" "), QByteArray(1, '\0')},
    {6, 1, std::numeric_limits<double>::infinity(), QStringLiteral("𝔸"), QByteArray("\\")},
    {7, 0, -0.0, QStringLiteral("\t"), QByteArray(300, 'x')},
};

} // namespace

// The same rows give the same count and digest on the file and on the server: the digest that
// decides whether a moved office commits must not differ over how an engine prints a value.
TEST(TableDigest, SameRowsGiveTheSameSumOnBothEngines)
{
    if (!test::testServer())
        GTEST_SKIP() << "VELMORA_TEST_SERVER is not set";
    TempFolder fileFolder;
    fileFolder.makeOffice();
    TempFolder serverFolder;
    serverFolder.useBackend(Backend::Postgres);
    serverFolder.makeOffice();
    Database file, server;
    fileFolder.openDatabase(file);
    serverFolder.openDatabase(server);
    makeTable(file);
    makeTable(server);
    fill(file, kAwkward);
    fill(server, kAwkward);
    const TableSum here = sumOf(file);
    // The count must equal the 7 rows of kAwkward, NULL rows included.
    EXPECT_EQ(here.rows, kAwkward.size());
    EXPECT_EQ(sumOf(server), here);

    // A table without id is read in the order of its columns, text by its bytes, on both.
    for (Database* db : {&file, &server})
        for (const char* day : {"2026-01-10", "2026-01-02", "Январь", "январь", "Z"})
            db->exec(QStringLiteral("INSERT INTO calendar_days (day, working, note) VALUES (?1, 1, NULL)"), {QString::fromUtf8(day)});
    // The days go in out of order and include two that differ only by the case of the first
    // letter. An engine sorting by locale rather than by bytes would read them in another order
    // and give another digest.
    const QStringList dayColumns{QStringLiteral("day"), QStringLiteral("working"), QStringLiteral("note")};
    const QList<ColumnKind> dayKinds{ColumnKind::Text, ColumnKind::Integer, ColumnKind::Text};
    EXPECT_EQ(tableSum(server, QStringLiteral("calendar_days"), dayColumns, dayKinds),
              tableSum(file, QStringLiteral("calendar_days"), dayColumns, dayKinds));
}

// One value changed in a way a lossy copy would change it gives another digest; values that are
// equal (0 and -0, an integer kept in a real column) give the same.
TEST(TableDigest, EveryDifferenceAndNoEqualityChangesTheSum)
{
    TempFolder folder;
    folder.makeOffice();
    Database db;
    folder.openDatabase(db);
    makeTable(db);
    struct Case {
        const char* name;
        QList<QVariantList> a, b;
        bool same;
    };
    // Each case fills a and b in turn. The same flag says whether their sums must be equal, so
    // false cases are differences a lossy copy could make and true cases are values equal as
    // numbers.
    const QList<Case> cases{
        {"NULL and an empty text", {{1, 0, 0.0, QVariant(), QVariant()}}, {{1, 0, 0.0, QString(""), QVariant()}}, false},
        {"NULL and an empty blob", {{1, 0, 0.0, QVariant(), QVariant()}}, {{1, 0, 0.0, QVariant(), QByteArray("")}}, false},
        {"NULL and zero", {{1, QVariant(), 0.0, QVariant(), QVariant()}}, {{1, 0, 0.0, QVariant(), QVariant()}}, false},
        {"a trailing space", {{1, 0, 0.0, QStringLiteral("a"), QVariant()}}, {{1, 0, 0.0, QStringLiteral("a "), QVariant()}}, false},
        {"the last digit of a real", {{1, 0, 0.1, QVariant(), QVariant()}}, {{1, 0, std::nextafter(0.1, 1.0), QVariant(), QVariant()}},
         false},
        {"a byte of a blob", {{1, 0, 0.0, QVariant(), QByteArray("a\0b", 3)}}, {{1, 0, 0.0, QVariant(), QByteArray("a\0c", 3)}}, false},
        {"values moved across the row's columns",
         {{1, 0, 0.0, QStringLiteral("ab"), QByteArray("")}},
         {{1, 0, 0.0, QStringLiteral("a"), QByteArray("b")}},
         false},
        {"values moved across rows",
         {{1, 0, 0.0, QStringLiteral("ab"), QVariant()}, {2, 0, 0.0, QStringLiteral(""), QVariant()}},
         {{1, 0, 0.0, QStringLiteral("a"), QVariant()}, {2, 0, 0.0, QStringLiteral("b"), QVariant()}},
         false},
        {"a row's id", {{1, 0, 0.0, QVariant(), QVariant()}}, {{2, 0, 0.0, QVariant(), QVariant()}}, false},
        {"zero and minus zero", {{1, 0, 0.0, QVariant(), QVariant()}}, {{1, 0, -0.0, QVariant(), QVariant()}}, true},
        {"an integer in the real column", {{1, 0, 3.0, QVariant(), QVariant()}}, {{1, 0, 3, QVariant(), QVariant()}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fill(db, c.a);
        const TableSum a = sumOf(db);
        fill(db, c.b);
        const TableSum b = sumOf(db);
        EXPECT_EQ(a.rows, c.a.size());
        // Comparing whole TableSum values covers both the count and the digest.
        EXPECT_EQ(a == b, c.same);
    }
}
