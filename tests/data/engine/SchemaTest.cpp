/*
 * Checks the two schema scripts, the shared one for reference tables and the yearly one whose four
 * CREATE TABLE head lines are rewritten with a year. The free tests read the raw files from the
 * source tree and check their encoding and line layout. The SchemaTest fixture copies the schema
 * into a temporary folder and opens a fresh database. It then runs the shared script and the year
 * script for 2026, and each TEST_F queries that database through Database rows, scalar and exec.
 * The head indices 0, 41, 54 and 67 appear both in yearScript and in the layout test, so the two
 * must change together.
 */
#include "app/Codepage.h"
#include "data/engine/Database.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QFile>
#include <QMap>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <stdexcept>

namespace velmora {
namespace {

using test::TempFolder;

// Reads from the source tree rather than the fixture's copy, so the layout tests see the files
// exactly as stored there. A file that cannot be opened throws, so an empty result can only mean
// an empty file.
QByteArray readSchemaFile(const QString& name)
{
    QFile f(test::sourceDir() + "/schema/" + name);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read schema/" + name.toStdString());
    return f.readAll();
}

// The year script as the program runs it: four head lines rewritten, nothing else.
QString yearScript(const QByteArray& raw, int year)
{
    // The bytes are decoded from the code page before splitting. Splitting on '\n' alone depends
    // on the file having no '\r', which AreCodePage1251WithUnixLineEnds checks.
    QStringList lines = cp1251::decode(raw).split(QLatin1Char('\n'));
    if (lines.size() < 68)
        throw std::runtime_error("year script is shorter than 68 lines");
    const QString y = QString::number(year);
    // Each head line is replaced whole, so whatever table name the file has there is discarded.
    // For example, year 2026 turns index 41 into "CREATE TABLE documents2026 (", while the column
    // lines below it are kept as written.
    lines[0] = "CREATE TABLE inquiries" + y + " (";
    lines[41] = "CREATE TABLE documents" + y + " (";
    lines[54] = "CREATE TABLE orders" + y + " (";
    lines[67] = "CREATE TABLE executives" + y + " (";
    return lines.join(QLatin1Char('\n'));
}

TEST(SchemaFiles, AreCodePage1251WithUnixLineEnds)
{
    // Each script must be non-empty and free of '\r'. It must also decode without replacement
    // characters and encode back to the identical bytes, so the code-page round trip loses
    // nothing.
    for (const char* name : {"sqlite.sql", "sqlite_y.sql"}) {
        SCOPED_TRACE(name);
        const QByteArray raw = readSchemaFile(QLatin1String(name));
        ASSERT_FALSE(raw.isEmpty());
        EXPECT_FALSE(raw.contains('\r'));
        EXPECT_FALSE(cp1251::decode(raw).contains(QChar::ReplacementCharacter));
        // Any byte that decodes and re-encodes to something else breaks this equality, even when
        // decoding produced no replacement character.
        EXPECT_EQ(cp1251::encode(cp1251::decode(raw)), raw);
    }
    // The Cyrillic reference rows must read back as Cyrillic through the code page,
    // which a UTF-8 file would not.
    const QByteArray shared = readSchemaFile(QStringLiteral("sqlite.sql"));
    const QString admin = QStringLiteral("Администратор");
    EXPECT_TRUE(cp1251::decode(shared).contains(admin));
    // Requiring that the UTF-8 bytes of the name are absent rules out a UTF-8 file that happened
    // to decode without replacement characters.
    EXPECT_FALSE(shared.contains(admin.toUtf8()));
}

TEST(SchemaFiles, YearScriptKeepsItsHeadLinesInPlace)
{
    const QStringList lines = cp1251::decode(readSchemaFile(QStringLiteral("sqlite_y.sql")))
                                  .split(QLatin1Char('\n'));
    // At least 69 lines are needed because the last head, at index 67, needs at least one more
    // line for its closing ");".
    ASSERT_GE(lines.size(), 69);
    const int heads[] = {0, 41, 54, 67}; // lines 1, 42, 55, 68
    for (int i = 0; i < 4; ++i) {
        const int head = heads[i];
        // Each head's search for its closing line stops at the next head, or at the end of the
        // file for the last one. For example, head 41 scans indices 42 to 53.
        const int next = i + 1 < 4 ? heads[i + 1] : int(lines.size());
        // The trace shows the 1-based line number, matching the numbers in the comment above.
        SCOPED_TRACE(head + 1);
        EXPECT_TRUE(lines[head].startsWith(QLatin1String("CREATE TABLE")));
        bool closed = false;
        for (int l = head + 1; l < next && !closed; ++l)
            closed = lines[l].trimmed().startsWith(QLatin1String(");"));
        EXPECT_TRUE(closed) << "column list runs into the next head line";
    }
    // Only the heads are rewritten per year: any other statement naming a year table
    // (an index, say) would still point at the placeholder tables.
    for (int l = 0; l < lines.size(); ++l) {
        // Head lines legitimately contain CREATE, so they are the only lines exempt from the two
        // checks below.
        if (std::find(std::begin(heads), std::end(heads), l) != std::end(heads))
            continue;
        // Only the text before the first "--" is checked, so CREATE or 0000 inside an SQL comment
        // is allowed.
        const QString code = lines[l].section(QLatin1String("--"), 0, 0);
        EXPECT_FALSE(code.contains(QLatin1String("CREATE"), Qt::CaseInsensitive)) << "line " << l + 1;
        // This matches the check in EachYearGetsItsOwnTables that no table ending in 0000 exists
        // after the year scripts run.
        EXPECT_FALSE(code.contains(QLatin1String("0000"))) << "line " << l + 1;
    }
}

// Each test gets its own TempFolder and Database, so rows inserted in one test never reach
// another.
class SchemaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The schema must be copied into the folder before the reads below, which go through
        // folder.read rather than the source tree.
        folder.copySchema();
        db.open(folder.file(QStringLiteral("inquiry.sdb")));
        db.execScript(cp1251::decode(folder.read(QStringLiteral("schema/sqlite.sql"))));
        // The year is fixed at 2026, which is why every year table named in the tests ends in
        // 2026.
        db.execScript(yearScript(folder.read(QStringLiteral("schema/sqlite_y.sql")), 2026));
    }

    QStringList columns(const QString& table)
    {
        QStringList names;
        for (const QVariantList& row :
             db.rows(QStringLiteral("SELECT name FROM pragma_table_info(?) ORDER BY cid"), {table}))
            names << row.at(0).toString();
        return names;
    }

    // Puts the first column as the key and the second as the value; a repeated id keeps the last
    // name. QMap keeps keys sorted, so keys() comes out ascending, which the exact key-list
    // comparisons in ReferenceIdsCarryTheirFixedMeanings rely on.
    QMap<qint64, QString> namesById(const QString& sql)
    {
        QMap<qint64, QString> out;
        for (const QVariantList& row : db.rows(sql))
            out.insert(row.at(0).toLongLong(), row.at(1).toString());
        return out;
    }

    TempFolder folder;
    Database db;
};

// Only the listed positions are pinned. Gaps such as v_inqtype 7 and inquiries2026 16, 22 to 27
// and 32 to 34 are not checked and may hold any column.
TEST_F(SchemaTest, PositionedColumnsSitAtTheirPositions)
{
    struct Case {
        const char* table;
        int pos;
        const char* name;
    };
    const Case cases[] = {
        {"v_user", 0, "id"}, {"v_user", 1, "user_name"}, {"v_user", 2, "password"},
        {"v_user", 3, "access"}, {"v_user", 4, "department"}, {"v_user", 5, "position"},
        {"v_user", 6, "phone"}, {"v_user", 7, "hidden"},
        {"v_topic", 0, "id"}, {"v_topic", 1, "topic_name"},
        {"v_status", 0, "id"}, {"v_status", 1, "status_name"}, {"v_status", 2, "legal"},
        {"v_source", 0, "id"}, {"v_source", 1, "source_name"},
        {"v_result", 0, "id"}, {"v_result", 1, "result_name"},
        {"v_sentby", 0, "id"}, {"v_sentby", 1, "sentby_name"},
        {"v_inqtype", 0, "id"}, {"v_inqtype", 1, "name"}, {"v_inqtype", 2, "due_default"},
        {"v_inqtype", 3, "suffix"}, {"v_inqtype", 4, "based_on"},
        {"v_inqtype", 5, "topic_default"}, {"v_inqtype", 6, "prefix"},
        {"v_inqtype", 8, "own_numeration"}, {"v_inqtype", 9, "due_warn"},
        {"v_inqtype", 10, "num_editable"},
        {"organisations", 0, "id"}, {"organisations", 1, "name"}, {"organisations", 2, "address"},
        {"organisations", 3, "status"}, {"organisations", 4, "count"},
        {"organisations", 5, "contact"},
        {"templates", 0, "id"}, {"templates", 1, "template_name"}, {"templates", 2, "topic_id"},
        {"templates", 3, "result_id"},
        {"a_templates", 0, "id"}, {"a_templates", 1, "name"}, {"a_templates", 2, "topic_id"},
        {"inquiries2026", 0, "id"}, {"inquiries2026", 1, "reg_id"},
        {"inquiries2026", 2, "reg_date"}, {"inquiries2026", 3, "inquiry_type"},
        {"inquiries2026", 4, "source_id"}, {"inquiries2026", 5, "subject"},
        {"inquiries2026", 6, "birth_year"}, {"inquiries2026", 7, "topic_id"},
        {"inquiries2026", 8, "content"}, {"inquiries2026", 9, "declarant"},
        {"inquiries2026", 10, "declarant_contact"}, {"inquiries2026", 11, "status_id"},
        {"inquiries2026", 12, "out_num"}, {"inquiries2026", 13, "out_date"},
        {"inquiries2026", 14, "address"}, {"inquiries2026", 15, "phone"},
        {"inquiries2026", 17, "control"}, {"inquiries2026", 18, "prepaid"},
        {"inquiries2026", 19, "result_id"}, {"inquiries2026", 20, "result_date"},
        {"inquiries2026", 21, "user_id"}, {"inquiries2026", 28, "registar_id"},
        {"inquiries2026", 29, "count"}, {"inquiries2026", 30, "notified"},
        {"inquiries2026", 31, "template_id"}, {"inquiries2026", 35, "due_date"},
        {"executives2026", 0, "id"}, {"executives2026", 2, "user_id"},
        {"orders2026", 0, "id"},
        {"documents2026", 0, "id"}, {"documents2026", 1, "doc_num"},
        {"documents2026", 2, "doc_title"}, {"documents2026", 3, "doc_ext"},
        {"documents2026", 4, "case_num"}, {"documents2026", 5, "sheets"},
    };
    QMap<QString, QStringList> cache;
    for (const Case& c : cases) {
        const QString table = QLatin1String(c.table);
        if (!cache.contains(table))
            cache.insert(table, columns(table));
        const QStringList& cols = cache[table];
        // An ASSERT ends the whole test at the first missing table, rather than reporting every
        // later case of it.
        ASSERT_FALSE(cols.isEmpty()) << c.table << " is missing";
        // For example, position 35 in inquiries2026 needs at least 36 columns.
        ASSERT_LT(c.pos, cols.size()) << c.table << " has too few columns";
        EXPECT_EQ(cols.at(c.pos), QLatin1String(c.name)) << c.table << " position " << c.pos;
    }
    // The blob is the column after the positioned ones.
    EXPECT_EQ(cache["templates"].size(), 5);
    EXPECT_EQ(cache["a_templates"].size(), 4);
    // Every table but settings is keyed by its own integer row id.
    for (const QString& table : cache.keys()) {
        SCOPED_TRACE(table.toStdString());
        EXPECT_EQ(db.scalar("SELECT pk FROM pragma_table_info(?) WHERE name = 'id'", {table}).toInt(), 1);
        EXPECT_EQ(db.scalar("SELECT type FROM pragma_table_info(?) WHERE name = 'id'", {table}).toString(),
                  QLatin1String("INTEGER"));
    }
}

TEST_F(SchemaTest, NamedColumnsExistForTheStatementsThatUseThem)
{
    // These columns are checked for existence only; their positions are free.
    const QMap<QString, QStringList> named = {
        {"v_topic", {"default_content"}},
        {"inquiries2026",
         {"due_days", "sentby_id", "sent_num", "notes_exec", "notes", "docs_count", "used_count",
          "copies_count", "lists_count", "price", "web_id"}},
        {"executives2026", {"inquiry_id", "start_date", "end_date"}},
        {"orders2026", {"exec_id", "inquiry_id", "user_id", "start_date", "work_desc", "end_date"}},
        {"documents2026", {"inquiry_id", "user_id", "fund_num", "opis"}},
    };
    for (auto it = named.begin(); it != named.end(); ++it) {
        const QStringList cols = columns(it.key());
        for (const QString& name : it.value())
            EXPECT_TRUE(cols.contains(name)) << it.key().toStdString() << "." << name.toStdString();
    }

    // Statements written the way the register and the reports write them, with
    // `count` unquoted.
    const QStringList statements = {
        "SELECT id, result_id, price, docs_count, used_count, copies_count, lists_count, sentby_id,"
        " reg_date, result_date, count FROM inquiries2026 WHERE result_date BETWEEN '2026-01-01' AND"
        " '2026-12-31' AND id IN (SELECT inquiry_id FROM executives2026 WHERE user_id = 1) ",
        "SELECT id, reg_id, inquiry_type, source_id, result_id, result_date, due_date, control,"
        " docs_count FROM inquiries2026 WHERE inquiry_type = 1 AND topic_id = 1",
        "SELECT id, web_id, result_id, reg_id FROM inquiries2026 WHERE web_id > 0 AND result_id > 0"
        " ORDER BY result_id",
        "SELECT MAX(reg_id) FROM inquiries2026 WHERE inquiry_type IN (1, 2) AND (count IS NULL OR count < 2)",
        "SELECT * FROM organisations ORDER BY name ASC",
        "SELECT * FROM templates WHERE topic_id IN (0, 3) AND result_id IN (0, 1)",
        "SELECT * FROM orders2026 WHERE exec_id = 1 AND inquiry_id = 1",
    };
    // Each statement only has to run. The seeded tables may return no rows at all.
    for (const QString& sql : statements)
        EXPECT_NO_THROW(db.rows(sql)) << sql.toStdString();
}

TEST_F(SchemaTest, EveryLookupListAnswersByName)
{
    const QStringList inquiryCols = columns(QStringLiteral("inquiries2026"));
    for (const char* name : {"user", "topic", "source", "status", "result", "sentby"}) {
        SCOPED_TRACE(name);
        const QString n = QLatin1String(name);
        QList<QVariantList> rows;
        // For "topic" this builds "SELECT id, topic_name FROM v_topic", so each list must follow
        // the naming rule of v_X with X_name, and inquiries2026 must have X_id.
        ASSERT_NO_THROW(rows = db.rows("SELECT id, " + n + "_name FROM v_" + n));
        EXPECT_FALSE(rows.isEmpty());
        for (const QVariantList& row : rows)
            EXPECT_FALSE(row.at(1).toString().isEmpty()) << "id " << row.at(0).toLongLong();
        // For example, "sentby" requires inquiries2026.sentby_id.
        EXPECT_TRUE(inquiryCols.contains(n + "_id"));
    }
}

TEST_F(SchemaTest, AdministratorSignsInWithAnEmptyPassword)
{
    const auto rows = db.rows(QStringLiteral(
        "SELECT id, user_name, password, access, hidden FROM v_user WHERE id = 1"));
    ASSERT_EQ(rows.size(), 1);
    const QVariantList& admin = rows.first();
    EXPECT_EQ(admin.at(1).toString(), QStringLiteral("Администратор"));
    // The password must be an empty string rather than NULL; an invalid QVariant here would mean
    // NULL.
    EXPECT_TRUE(admin.at(2).isValid()) << "password is NULL";
    EXPECT_EQ(admin.at(2).toString(), QString());
    // The administrator has access 4 and hidden 0.
    EXPECT_EQ(admin.at(3).toLongLong(), 4);
    EXPECT_EQ(admin.at(4).toLongLong(), 0);
    // The sign-in list hides dismissed users with this very condition.
    EXPECT_EQ(db.scalar(QStringLiteral(
                  "SELECT COUNT(*) FROM v_user WHERE hidden < 1 AND id = 1")).toLongLong(), 1);
}

TEST_F(SchemaTest, SettingsHoldTheFourRowsWithAutoLoginOff)
{
    QMap<QString, QString> settings;
    for (const QVariantList& row : db.rows(QStringLiteral("SELECT name, value FROM settings")))
        settings.insert(row.at(0).toString(), row.at(1).toString());
    // Set equality catches both missing and extra names. QMap collapses repeated names, so
    // duplicates are covered by the insert check below instead.
    EXPECT_EQ(QSet<QString>(settings.keyBegin(), settings.keyEnd()),
              (QSet<QString>{"establishment", "director_name", "director_pos", "auto_login"}));
    bool ok = false;
    // The ok flag is checked next because toInt also returns 0 for an empty or non-numeric value.
    EXPECT_EQ(settings.value("auto_login").toInt(&ok), 0);
    EXPECT_TRUE(ok) << "auto_login is read as an integer";
    EXPECT_FALSE(settings.value("establishment").isEmpty());
    EXPECT_FALSE(settings.value("director_pos").isEmpty());
    // The settings dialog updates by name: a second row of the same name would be ambiguous.
    EXPECT_THROW(db.exec(QStringLiteral("INSERT INTO settings (name, value) VALUES ('auto_login', '1')")),
                 std::exception);
}

TEST_F(SchemaTest, ReferenceIdsCarryTheirFixedMeanings)
{
    const auto results = namesById(QStringLiteral("SELECT id, result_name FROM v_result"));
    // Result ids must be exactly 1 to 8, with no gaps and no extras.
    EXPECT_EQ(results.keys(), (QList<qint64>{1, 2, 3, 4, 5, 6, 7, 8}));

    // The report window offers categories by index 1-4, web registration writes 5 and 8.
    const auto sources = namesById(QStringLiteral("SELECT id, source_name FROM v_source"));
    // Ids 5 and 8 only need to exist, while the names of ids 1 to 4 are pinned below.
    for (qint64 id : {1, 2, 3, 4, 5, 8})
        EXPECT_TRUE(sources.contains(id)) << "category " << id;
    EXPECT_EQ(sources.value(1), QStringLiteral("Местные"));
    EXPECT_EQ(sources.value(2), QStringLiteral("Областные"));
    EXPECT_EQ(sources.value(3), QStringLiteral("Президентские"));
    EXPECT_EQ(sources.value(4), QStringLiteral("Правительственные"));

    const auto sentby = namesById(QStringLiteral("SELECT id, sentby_name FROM v_sentby"));
    EXPECT_EQ(sentby.keys(), (QList<qint64>{1, 2, 3, 4}));

    // New inquiries start with status 1, which is a person. Organisations need a legal one.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT legal FROM v_status WHERE id = 1")).toLongLong(), 0);
    EXPECT_GE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM v_status WHERE legal = 1")).toLongLong(), 1);

    const qint64 topics = db.scalar(QStringLiteral("SELECT COUNT(*) FROM v_topic")).toLongLong();
    EXPECT_GE(topics, 10);
    // Every topic must carry default content; none may be NULL.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM v_topic WHERE default_content IS NULL"))
                  .toLongLong(), 0);
}

TEST_F(SchemaTest, InquiryKindsAreReadyForTheJournal)
{
    // The columns are read by index: 0 is id, 1 name, 2 due_default, 4 based_on, 5 topic_default,
    // 6 prefix, 8 own_numeration and 9 due_warn, as pinned in
    // PositionedColumnsSitAtTheirPositions.
    const auto kinds = db.rows(QStringLiteral("SELECT * FROM v_inqtype ORDER BY id"));
    ASSERT_GE(kinds.size(), 3);
    QStringList shared;
    QSet<QString> prefixes;
    for (const QVariantList& k : kinds) {
        const qint64 id = k.at(0).toLongLong();
        SCOPED_TRACE(id);
        EXPECT_GE(id, 1);
        EXPECT_LE(id, 255);
        EXPECT_FALSE(k.at(1).toString().isEmpty());
        EXPECT_GT(k.at(2).toLongLong(), 0) << "term";
        EXPECT_TRUE(k.at(4).toLongLong() == 1 || k.at(4).toLongLong() == 2) << "based_on";
        const qint64 topic = k.at(5).toLongLong();
        // A topic_default of 0 means the kind has no default topic. Any other value must name an
        // existing topic.
        if (topic != 0) {
            EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM v_topic WHERE id = ?", {topic}).toLongLong(), 1);
        }
        const QString prefix = k.at(6).toString();
        EXPECT_FALSE(prefix.isEmpty());
        // Prefixes must be unique across all kinds.
        EXPECT_FALSE(prefixes.contains(prefix)) << "two kinds print the same numbers";
        prefixes.insert(prefix);
        EXPECT_GE(k.at(9).toLongLong(), 0);
        // due_warn must lie in the range from 0 up to but not including due_default. For example,
        // a term of 30 allows a warning of 0 to 29.
        EXPECT_LT(k.at(9).toLongLong(), k.at(2).toLongLong()) << "warning longer than the term";
        // Kinds whose own_numeration is 0 are collected, and the check below requires them to be
        // exactly 1 and 2, in that order.
        if (k.at(8).toLongLong() == 0)
            shared << QString::number(id);
    }
    // Kinds 1 and 2 share one numbering, the others count on their own.
    EXPECT_EQ(shared.join(QLatin1String(", ")), QLatin1String("1, 2"));
    EXPECT_GT(db.scalar(QStringLiteral("SELECT COUNT(*) FROM v_inqtype WHERE based_on = 1")).toLongLong(), 0);
}

TEST_F(SchemaTest, ANewInquiryRowStartsUnexecutedAndOffControl)
{
    // Only three columns are given, so every column selected below comes from the schema's
    // defaults.
    db.exec(QStringLiteral("INSERT INTO inquiries2026 (reg_id, reg_date, inquiry_type) VALUES (?, ?, ?)"),
            {1, QDate(2026, 3, 5), 1});
    const auto row = db.rows(QStringLiteral(
        "SELECT control, prepaid, notified, result_id, due_days, price, web_id FROM inquiries2026"));
    ASSERT_EQ(row.size(), 1);
    for (int c = 0; c < row.first().size(); ++c) {
        EXPECT_TRUE(row.first().at(c).isValid()) << "column " << c << " is NULL";
        EXPECT_EQ(row.first().at(c).toDouble(), 0.0) << "column " << c;
    }
    // Both forms of the "not executed" test must see it.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM inquiries2026 WHERE result_id < 1")).toLongLong(), 1);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM inquiries2026 WHERE result_id = 0")).toLongLong(), 1);
}

TEST_F(SchemaTest, DatesCompareEqualToTheirWrittenForm)
{
    db.exec(QStringLiteral("INSERT INTO inquiries2026 (reg_id, reg_date, due_date, result_date, out_date)"
                           " VALUES (1, ?, ?, ?, ?)"),
            {QDate(2026, 3, 5), QDate(2026, 4, 4), QDate(2026, 3, 14), QDate(2026, 2, 28)});
    // The case with '2026-04-4' matching nothing shows that dates are compared as text in
    // 'YYYY-MM-DD' form. March 5 to March 14 is 9 days, and March 5 to April 4 is 26 + 4 = 30
    // days.
    const struct {
        const char* condition;
        qint64 expected;
    } cases[] = {
        {"reg_date = '2026-03-05'", 1},
        {"due_date = '2026-04-04'", 1},
        {"out_date = '2026-02-28'", 1},
        {"due_date = '2026-04-4'", 0},
        {"reg_date BETWEEN '2026-03-01' AND '2026-03-31'", 1},
        {"reg_date BETWEEN '2026-03-06' AND '2026-03-31'", 0},
        {"due_date < '2026-04-10'", 1},
        {"julianday(result_date) - julianday(reg_date) = 9", 1},
        {"julianday(due_date) - julianday(reg_date) = 30", 1},
        {"typeof(reg_date) = 'text' AND typeof(due_date) = 'text'", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM inquiries2026 WHERE ") +
                            QLatin1String(c.condition)).toLongLong(),
                  c.expected)
            << c.condition;
}

// Deleting the newest row and inserting again is the case where SQLite's plain row-id choice, the
// largest id plus one, would hand back the same id. EXPECT_GT fails unless the table keeps ids
// from being reused.
TEST_F(SchemaTest, DeletedIdsAreNotHandedOutAgain)
{
    // Executives, orders and documents point at inquiries by id, and inquiries at users,
    // topics and kinds: a reused id would attach old rows to a new one.
    for (const char* table : {"inquiries2026", "executives2026", "v_user", "v_topic", "v_inqtype",
                              "organisations", "templates"}) {
        SCOPED_TRACE(table);
        const QString t = QLatin1String(table);
        // DEFAULT VALUES requires every column of the table to accept NULL or have a default.
        db.exec("INSERT INTO " + t + " DEFAULT VALUES");
        const qint64 removed = db.lastInsertId();
        db.exec("DELETE FROM " + t + " WHERE id = ?", {removed});
        db.exec("INSERT INTO " + t + " DEFAULT VALUES");
        EXPECT_GT(db.lastInsertId(), removed);
    }
}

TEST_F(SchemaTest, EachYearGetsItsOwnTables)
{
    // A 2026 row inserted before the 2025 script runs shows that adding a year leaves existing
    // year tables and their data intact.
    db.exec(QStringLiteral("INSERT INTO inquiries2026 (reg_id, reg_date) VALUES (7, '2026-01-12')"));
    ASSERT_NO_THROW(db.execScript(yearScript(folder.read(QStringLiteral("schema/sqlite_y.sql")), 2025)));

    // The names are sorted because the order from tables() is not relied on.
    QStringList years = db.tables(QStringLiteral("inquiries%"));
    years.sort();
    EXPECT_EQ(years, (QStringList{"inquiries2025", "inquiries2026"}));
    for (const char* t : {"executives2025", "orders2025", "documents2025"})
        EXPECT_TRUE(db.tableExists(QLatin1String(t))) << t;
    // No table ending in 0000 may remain after either year script.
    EXPECT_TRUE(db.tables(QStringLiteral("%0000")).isEmpty());
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM inquiries2025")).toLongLong(), 0);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT reg_id FROM inquiries2026")).toLongLong(), 7);
    // Both years must have identical column lists in identical order.
    EXPECT_EQ(columns(QStringLiteral("inquiries2025")), columns(QStringLiteral("inquiries2026")));
}

TEST_F(SchemaTest, SharedScriptAlsoRunsStatementByStatement)
{
    // The database dialog's runner splits the script on ";" itself, so a semicolon
    // inside a comment or a value would cut a statement in two.
    Database split;
    split.open(folder.file(QStringLiteral("split.sdb")));
    const QString script = cp1251::decode(folder.read(QStringLiteral("schema/sqlite.sql")));
    // Each piece between semicolons runs alone with ";" appended back, the way a runner that
    // splits on ";" would see it.
    for (const QString& piece : script.split(QLatin1Char(';'))) {
        if (!piece.trimmed().isEmpty()) {
            ASSERT_NO_THROW(split.execScript(piece + ";")) << piece.toStdString();
        }
    }
    // The fixture's database also holds the 2026 tables, which the split database never created,
    // so those are removed before comparing. The comparison also requires tables() to list both
    // databases in the same order.
    QStringList tables = db.tables(QStringLiteral("%"));
    tables.removeIf([](const QString& t) { return t.endsWith(QLatin1String("2026")); });
    EXPECT_EQ(split.tables(QStringLiteral("%")), tables);
    for (const QString& t : tables) {
        const QString count = "SELECT COUNT(*) FROM " + t;
        // Equal row counts per table show that splitting lost or duplicated no insert.
        EXPECT_EQ(split.scalar(count).toLongLong(), db.scalar(count).toLongLong()) << t.toStdString();
    }
}

} // namespace
} // namespace velmora
