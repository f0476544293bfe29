// The PostgreSQL scripts must make the same database as the SQLite ones: programs read columns
// by position, the office-moving tool copies rows one to one, and the reference rows carry fixed
// meanings. These tests read all four scripts as text (no server needed) and compare them
// statement by statement.
#include "app/Codepage.h"
#include "app/Resources.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QHash>
#include <QStringDecoder>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace velmora {
namespace {

// Reads a script from the schema directory of the source tree as raw bytes and leaves decoding to
// the caller, because the SQLite scripts go through the code page and the PostgreSQL ones through
// strict UTF-8. A file that is missing or cannot be read throws, which stops the calling test
// instead of letting it compare an empty script.
QByteArray readSchemaFile(const QString& name)
{
    QFile f(test::sourceDir() + "/schema/" + name);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read schema/" + name.toStdString());
    return f.readAll();
}

// UTF-8 that refuses bad bytes instead of quietly turning them into U+FFFD.
std::optional<QString> strictUtf8(const QByteArray& raw)
{
    // A fresh decoder on each call, so hasError reports only on these bytes and never on an
    // earlier file.
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(raw);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// ---- Reading the scripts -------------------------------------------------------------------

struct Token {
    // Word covers keywords, bare names and double-quoted names; String is single-quoted text;
    // Number is a run of digits and dots; Punct is any other single character.
    enum Kind { Word, Number, String, Punct } kind;
    QString text; // a string's content, its doubled quotes undone
};

struct Statement {
    QList<Token> tokens;
    // The line of the statement's first token, set by push and shown in failure messages.
    int line = 0;
};

// Splits a script into statements the way a server would: a semicolon ends a statement only
// outside quotes and comments.
QList<Statement> statementsOf(const QString& sql)
{
    // One left-to-right pass. Whitespace and comments are skipped, quoted text is taken whole, and
    // a semicolon is reached only when the scan is outside all of them, so that is the only place
    // a statement can end.
    QList<Statement> out;
    Statement cur;
    int line = 1;
    qsizetype i = 0;
    const qsizetype n = sql.size();
    // The line is recorded only for the first token, so a statement preceded by blank lines or
    // comments is reported at its first real word.
    auto push = [&](Token::Kind kind, const QString& text) {
        if (cur.tokens.isEmpty())
            cur.line = line;
        cur.tokens.append({kind, text});
    };
    while (i < n) {
        const QChar c = sql[i];
        const QChar next = i + 1 < n ? sql[i + 1] : QChar();
        if (c == u'\n') {
            ++line;
            ++i;
        } else if (c.isSpace()) {
            ++i;
        } else if (c == u'-' && next == u'-') {
            while (i < n && sql[i] != u'\n')
                ++i;
        } else if (c == u'/' && next == u'*') {
            // The comment's newlines are added to the count so later statements keep correct line
            // numbers. An unclosed comment throws, and scriptOf turns that into a problem for the
            // whole script.
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            if (end < 0)
                throw std::runtime_error("unclosed comment from line " + std::to_string(line));
            line += int(sql.mid(i, end - i).count(u'\n'));
            i = end + 2;
        } else if (c == u'\'' || c == u'"') {
            const int from = line;
            QString s;
            for (++i;; ++i) {
                if (i >= n)
                    throw std::runtime_error("unclosed quote from line " + std::to_string(from));
                if (sql[i] == c) {
                    // A doubled quote is an escaped quote: append one quote and skip the second,
                    // then keep reading the string.
                    if (i + 1 < n && sql[i + 1] == c) {
                        s += c;
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                // Newlines inside a quoted value still advance the line count.
                if (sql[i] == u'\n')
                    ++line;
                s += sql[i];
            }
            // Double-quoted text becomes a Word so a quoted name compares like a bare one, while
            // single-quoted text stays a String.
            push(c == u'"' ? Token::Word : Token::String, s);
        } else if (c.isLetter() || c == u'_') {
            const qsizetype from = i;
            while (i < n && (sql[i].isLetterOrNumber() || sql[i] == u'_'))
                ++i;
            push(Token::Word, sql.mid(from, i - from));
        } else if (c.isDigit()) {
            const qsizetype from = i;
            // Dots are included, so 1.5 is a single token. A leading minus is a separate Punct
            // that Cursor::literal joins back on.
            while (i < n && (sql[i].isDigit() || sql[i] == u'.'))
                ++i;
            push(Token::Number, sql.mid(from, i - from));
        } else if (c == u';') {
            // Empty statements, such as those from ;; or a lone semicolon, are dropped rather than
            // kept as empty entries.
            if (!cur.tokens.isEmpty())
                out.append(cur);
            // Clearing the statement also clears its line, so the next statement takes its line
            // from its own first token.
            cur = {};
            ++i;
        } else {
            push(Token::Punct, QString(c));
            ++i;
        }
    }
    // Text after the last semicolon still forms a statement if it holds any token.
    if (!cur.tokens.isEmpty())
        out.append(cur);
    return out;
}

// Statement text with words lower-cased and strings quoted, for messages and for matching.
QString rendered(const QList<Token>& tokens)
{
    // Tokens are joined by single spaces, so setval(pg_get_serial_sequence('t' renders as setval (
    // pg_get_serial_sequence ( 't'. The sequence-reset checks match against exactly that spacing.
    // Quotes inside strings are doubled again, so the output reads back as SQL.
    QStringList parts;
    for (const Token& t : tokens) {
        if (t.kind == Token::String)
            parts << u'\'' + QString(t.text).replace(u'\'', QLatin1String("''")) + u'\'';
        else if (t.kind == Token::Word)
            parts << t.text.toLower();
        else
            parts << t.text;
    }
    return parts.join(u' ');
}

// A read position over one statement's tokens. It holds a reference, so the Statement must outlive
// the Cursor. Reads that need a token throw through fail, which names the statement's line.
class Cursor {
public:
    explicit Cursor(const Statement& s) : m_s(s) {}

    bool atEnd() const { return m_pos >= m_s.tokens.size(); }
    const Token& peek() const
    {
        // Past the end, peek returns an empty Punct token, so isWord and isPunct are simply false
        // there and no bounds check is needed.
        static const Token none{Token::Punct, QString()};
        return atEnd() ? none : m_s.tokens[m_pos];
    }
    bool isWord(const char* word) const
    {
        return peek().kind == Token::Word && peek().text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    bool isPunct(char c) const { return peek().kind == Token::Punct && peek().text == QChar::fromLatin1(c); }
    // Takes the words if all of them come next, in order.
    bool words(std::initializer_list<const char*> ws)
    {
        // On a partial match the position is restored, so scriptOf can try create unique index
        // from the same place after create index fails.
        const qsizetype start = m_pos;
        for (const char* w : ws) {
            if (!isWord(w)) {
                m_pos = start;
                return false;
            }
            ++m_pos;
        }
        return true;
    }
    bool punct(char c)
    {
        if (!isPunct(c))
            return false;
        ++m_pos;
        return true;
    }
    Token take()
    {
        if (atEnd())
            fail("ends too early");
        return m_s.tokens[m_pos++];
    }
    QString name()
    {
        if (peek().kind != Token::Word)
            fail("a name was expected");
        return take().text;
    }
    void expect(char c)
    {
        if (!punct(c))
            fail(std::string("'") + c + "' was expected");
    }
    // A constant as written: strings quoted, numbers bare, NULL in capitals.
    QString literal()
    {
        // A minus counts only before a number, so - 5 becomes -5. A minus before a string or a
        // word, or any token that is not a constant, fails. NULL, TRUE and FALSE are upper-cased
        // so null and NULL compare equal.
        const bool minus = punct('-');
        const Token t = take();
        if (t.kind == Token::Number)
            return (minus ? QStringLiteral("-") : QString()) + t.text;
        if (!minus && t.kind == Token::String)
            return rendered({t});
        if (!minus && t.kind == Token::Word &&
            QStringList({"null", "true", "false"}).contains(t.text.toLower()))
            return t.text.toUpper();
        fail("a constant was expected");
    }
    // Everything up to the next comma or closing bracket at this depth, left unread.
    QList<Token> rest()
    {
        // Depth counting keeps bracketed parts whole, so CHECK (x IN (1, 2)) comes back as one
        // clause. The comma or bracket that ends it is left for the caller's punct or expect.
        QList<Token> out;
        int depth = 0;
        while (!atEnd() && !(depth == 0 && (isPunct(',') || isPunct(')')))) {
            if (isPunct('('))
                ++depth;
            else if (isPunct(')'))
                --depth;
            out << take();
        }
        return out;
    }
    [[noreturn]] void fail(const std::string& what) const
    {
        // The message gives the statement's line and at most 120 characters of its rendered text.
        // Because fail is noreturn, literal may end without a return.
        throw std::runtime_error("line " + std::to_string(m_s.line) + ": " + what + " in: " +
                                 rendered(m_s.tokens).left(120).toStdString());
    }

private:
    const Statement& m_s;
    qsizetype m_pos = 0;
};

struct Column {
    // compareColumns compares each of these fields one by one against the PostgreSQL column at the
    // same position.
    QString name;
    QString type; // lower case, words joined by one space
    bool notNull = false;
    bool unique = false;
    bool primaryKey = false;
    QString generated; // "autoincrement", "by default as identity", "always as identity" or empty
    // Absent means no DEFAULT clause. DEFAULT NULL is held as NULL and DEFAULT '' as '', so both
    // differ from a missing default.
    std::optional<QString> defaultValue;
    QString other; // any clause not understood above, compared as written
};

struct Table {
    QString name;
    // Kept in declaration order, because the comparison pairs columns by position.
    QList<Column> columns;
    QStringList constraints; // table-level clauses, as written
};

struct Index {
    QString name;
    QString table;
    QStringList columns;
    bool unique = false;
    // This text is the index's identity in differences, so the name, table, uniqueness and column
    // order must all agree.
    QString text() const
    {
        return (unique ? QStringLiteral("unique index ") : QStringLiteral("index ")) + name + " on " +
               table + " (" + columns.join(QLatin1String(", ")) + ")";
    }
};

// One Row is made for each VALUES tuple. statement is the index of the INSERT within the script,
// so tuples of one INSERT share it and can be ordered against sequence resets.
struct Row {
    QString table;
    QStringList columns;
    QStringList values;
    int statement = 0;
    QString key() const // how a message names the row
    {
        // Rows are named by their id when they have one, otherwise by their first column and its
        // value.
        const qsizetype id = columns.indexOf(QLatin1String("id"));
        return id >= 0 ? "id " + values.value(id) : columns.value(0) + " " + values.value(0);
    }
};

struct SequenceReset {
    QString table;
    // The rendered statement, checked later for the exact setval form.
    QString text;
    int statement = 0;
};

struct Script {
    QList<Table> tables;
    QList<Index> indexes;
    QList<Row> rows;
    QList<SequenceReset> resets;
    std::optional<qint64> userVersion;
    // Messages for statements that could not be read. differences reports them, so an unreadable
    // statement fails the comparison rather than disappearing.
    QStringList problems;

    // A linear search by exact name, returning null when no table matches.
    const Table* table(const QString& name) const
    {
        for (const Table& t : tables) {
            if (t.name == name)
                return &t;
        }
        return nullptr;
    }
};

// The type is every word before the first clause keyword, so double precision DEFAULT 0 gives the
// type double precision. Clauses are then read until a comma or closing bracket. Recognised
// phrases set fields, and any other token is kept as written in other.
Column columnOf(Cursor& c)
{
    Column col;
    col.name = c.name();
    QStringList type;
    static const QStringList clauses = {"primary", "not",        "null",       "unique",  "default",
                                        "generated", "autoincrement", "references", "check", "collate",
                                        "constraint"};
    while (c.peek().kind == Token::Word && !clauses.contains(c.peek().text.toLower()))
        type << c.take().text.toLower();
    col.type = type.join(u' ');
    QStringList other;
    while (!c.atEnd() && !c.isPunct(',') && !c.isPunct(')')) {
        if (c.words({"primary", "key"}))
            col.primaryKey = true;
        else if (c.words({"not", "null"}))
            col.notNull = true;
        else if (c.words({"unique"}))
            col.unique = true;
        else if (c.words({"autoincrement"}))
            col.generated = QStringLiteral("autoincrement");
        else if (c.words({"generated", "by", "default", "as", "identity"}))
            col.generated = QStringLiteral("by default as identity");
        else if (c.words({"generated", "always", "as", "identity"}))
            col.generated = QStringLiteral("always as identity");
        else if (c.words({"default"}))
            col.defaultValue = c.isPunct('(') ? rendered(c.rest()) : c.literal();
        else
            other << rendered({c.take()});
    }
    col.other = other.join(u' ');
    return col;
}

// Called after CREATE TABLE has been consumed; IF NOT EXISTS is optional. An entry that begins
// with a table-level keyword is stored whole as a constraint. Any text after the closing bracket
// fails, so a trailing table option is reported rather than ignored.
void readCreateTable(Cursor& c, Script& s)
{
    Table t;
    c.words({"if", "not", "exists"});
    t.name = c.name();
    c.expect('(');
    do {
        if (c.isWord("primary") || c.isWord("unique") || c.isWord("constraint") || c.isWord("check") ||
            c.isWord("foreign"))
            t.constraints << rendered(c.rest());
        else
            t.columns << columnOf(c);
    } while (c.punct(','));
    c.expect(')');
    if (!c.atEnd())
        c.fail("text after the column list");
    s.tables << t;
}

void readCreateIndex(Cursor& c, Script& s, bool unique)
{
    Index ix;
    ix.unique = unique;
    c.words({"if", "not", "exists"});
    ix.name = c.name();
    if (!c.words({"on"}))
        c.fail("ON was expected");
    ix.table = c.name();
    c.expect('(');
    // Each indexed column is kept as rendered text, so an expression or a sort order still has to
    // match.
    do
        ix.columns << rendered(c.rest());
    while (c.punct(','));
    c.expect(')');
    if (!c.atEnd())
        c.fail("text after the index's columns");
    s.indexes << ix;
}

// Every tuple shares the column list and the statement index. A tuple whose value count differs
// from the column count fails the statement, but tuples read before it stay in s.rows.
void readInsert(Cursor& c, Script& s, int statement)
{
    const QString table = c.name();
    QStringList columns;
    c.expect('(');
    do
        columns << c.name();
    while (c.punct(','));
    c.expect(')');
    if (!c.words({"values"}))
        c.fail("VALUES was expected");
    do {
        Row row{table, columns, {}, statement};
        c.expect('(');
        do
            row.values << c.literal();
        while (c.punct(','));
        c.expect(')');
        if (row.values.size() != columns.size())
            c.fail("as many values as columns were expected");
        s.rows << row;
    } while (c.punct(','));
    if (!c.atEnd())
        c.fail("text after the values");
}

// SELECT setval(pg_get_serial_sequence('table', 'id'), ...): the table is its first string.
void readSequenceReset(const Statement& st, Script& s, int statement)
{
    // Matching the rendered text makes spacing and letter case in the script irrelevant. Any
    // SELECT other than this form is an error, and the table is taken from the statement's first
    // string.
    const QString text = rendered(st.tokens);
    const QString head = QStringLiteral("select setval ( pg_get_serial_sequence ( '");
    if (!text.startsWith(head))
        Cursor(st).fail("a statement that is not a sequence reset");
    for (const Token& t : st.tokens) {
        if (t.kind == Token::String) {
            s.resets << SequenceReset{t.text, text, statement};
            return;
        }
    }
}

// If splitting the script fails on an unclosed quote or comment, the result is empty apart from
// that one problem. Failures inside single statements are recorded and the loop goes on, so one
// bad statement does not hide the others.
Script scriptOf(const QString& sql)
{
    Script s;
    QList<Statement> statements;
    try {
        statements = statementsOf(sql);
    } catch (const std::exception& e) {
        s.problems << QString::fromStdString(e.what());
        return s;
    }
    for (int i = 0; i < statements.size(); ++i) {
        Cursor c(statements[i]);
        try {
            if (c.words({"create", "table"}))
                readCreateTable(c, s);
            else if (c.words({"create", "index"}))
                readCreateIndex(c, s, false);
            else if (c.words({"create", "unique", "index"}))
                readCreateIndex(c, s, true);
            else if (c.words({"insert", "into"}))
                readInsert(c, s, i);
            else if (c.words({"pragma", "user_version"})) {
                c.expect('=');
                s.userVersion = c.literal().toLongLong();
            } else if (c.isWord("select"))
                readSequenceReset(statements[i], s, i);
            else
                c.fail("a statement of an unknown kind");
        } catch (const std::exception& e) {
            s.problems << QString::fromStdString(e.what());
        }
    }
    return s;
}

// ---- Comparing them ------------------------------------------------------------------------

QString shown(const std::optional<QString>& v) { return v ? *v : QStringLiteral("none"); }
// Booleans print as yes or no. An empty string prints as none, as does an absent default, so
// messages never show blank values.
QString shown(bool v) { return v ? QStringLiteral("yes") : QStringLiteral("no"); }
QString shown(const QString& v) { return v.isEmpty() ? QStringLiteral("none") : v; }

// The PostgreSQL type each SQLite type becomes. Dates are text on both.
QString postgresType(const QString& sqliteType)
{
    // A SQLite type outside this map becomes a message text that no real PostgreSQL type can
    // equal, so such a column is always reported.
    static const QHash<QString, QString> map = {
        {"integer", "bigint"}, {"text", "text"}, {"real", "double precision"}, {"blob", "bytea"}};
    return map.value(sqliteType, "(no counterpart for " + sqliteType + ")");
}

// autoincrement becomes BY DEFAULT AS IDENTITY; an empty value and any other value pass through
// unchanged.
QString postgresGenerated(const QString& sqliteGenerated)
{
    // BY DEFAULT: the reference rows and the office-moving tool write ids themselves.
    return sqliteGenerated == QLatin1String("autoincrement") ? QStringLiteral("by default as identity")
                                                             : sqliteGenerated;
}

// PostgreSQL keeps the schema version in a table, where SQLite has PRAGMA user_version.
const QString kVersionTable = QStringLiteral("schema_version");

// Columns are paired by position up to the longer list. A name mismatch reports the pair and skips
// the other checks for that position, so swapping two columns is reported at both positions.
// Defaults and other clauses must be written identically on both sides. Table constraints are
// compared as ordered lists of rendered text.
void compareColumns(const Table& lite, const Table& pg, QStringList& d)
{
    const qsizetype count = std::max(lite.columns.size(), pg.columns.size());
    for (qsizetype i = 0; i < count; ++i) {
        const QString position = QString::number(i + 1);
        if (i >= pg.columns.size()) {
            d << lite.name + "." + lite.columns[i].name + ": column " + position + " is missing in PostgreSQL";
            continue;
        }
        if (i >= lite.columns.size()) {
            d << pg.name + "." + pg.columns[i].name + ": column " + position + " is only in PostgreSQL";
            continue;
        }
        const Column& a = lite.columns[i];
        const Column& b = pg.columns[i];
        const QString where = lite.name + "." + a.name + ": ";
        if (a.name != b.name) {
            d << lite.name + " column " + position + ": " + lite.name + "." + a.name + " in SQLite, " + pg.name +
                     "." + b.name + " in PostgreSQL";
            continue;
        }
        auto differ = [&](const QString& what, const QString& expected, const QString& actual) {
            if (expected != actual)
                d << where + what + " should be " + expected + " in PostgreSQL, it is " + actual;
        };
        differ("the type", postgresType(a.type), b.type);
        differ("the id generation", shown(postgresGenerated(a.generated)), shown(b.generated));
        differ("the default", shown(a.defaultValue), shown(b.defaultValue));
        differ("NOT NULL", shown(a.notNull), shown(b.notNull));
        differ("UNIQUE", shown(a.unique), shown(b.unique));
        differ("PRIMARY KEY", shown(a.primaryKey), shown(b.primaryKey));
        differ("the other clauses", shown(a.other), shown(b.other));
    }
    if (lite.constraints != pg.constraints)
        d << lite.name + ": table constraints [" + lite.constraints.join(", ") + "] in SQLite, [" +
                 pg.constraints.join(", ") + "] in PostgreSQL";
}

void compareRows(const Script& lite, const Script& pg, QStringList& d)
{
    // Tables are listed in order of first appearance, SQLite's first. schema_version is left to
    // compareVersion.
    QStringList tables;
    for (const Script* s : {&lite, &pg}) {
        for (const Row& r : s->rows) {
            if (r.table != kVersionTable && !tables.contains(r.table))
                tables << r.table;
        }
    }
    for (const QString& table : tables) {
        QList<Row> a, b;
        for (const Row& r : lite.rows)
            if (r.table == table)
                a << r;
        for (const Row& r : pg.rows)
            if (r.table == table)
                b << r;
        // A count mismatch is reported, and the rows the two sides have in common are still
        // compared in order.
        if (a.size() != b.size())
            d << table + ": " + QString::number(a.size()) + " reference rows in SQLite, " +
                     QString::number(b.size()) + " in PostgreSQL";
        for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i) {
            const QString row = "row " + a[i].key();
            // When the column lists differ, comparing values position by position would be
            // meaningless, so that row is skipped.
            if (a[i].columns != b[i].columns) {
                d << table + " " + row + ": columns (" + a[i].columns.join(", ") + ") in SQLite, (" +
                         b[i].columns.join(", ") + ") in PostgreSQL";
                continue;
            }
            // Equal column lists mean equal value counts, since readInsert requires each tuple to
            // match its column list.
            for (qsizetype c = 0; c < a[i].values.size(); ++c) {
                if (a[i].values[c] != b[i].values[c])
                    d << table + "." + a[i].columns[c] + ", " + row + ": " + a[i].values[c] + " in SQLite, " +
                             b[i].values[c] + " in PostgreSQL";
            }
        }
    }
}

void compareVersion(const Script& lite, const Script& pg, QStringList& d)
{
    const Table* table = pg.table(kVersionTable);
    QList<Row> rows;
    for (const Row& r : pg.rows)
        if (r.table == kVersionTable)
            rows << r;
    if (!lite.userVersion) {
        if (table || !rows.isEmpty())
            d << kVersionTable + ": SQLite sets no user_version here, PostgreSQL should not either";
        return;
    }
    if (!table) {
        d << kVersionTable + ": missing in PostgreSQL (SQLite sets user_version " +
                 QString::number(*lite.userVersion) + ")";
        return;
    }
    if (table->columns.size() != 1 || table->columns[0].name != QLatin1String("version") ||
        table->columns[0].type != QLatin1String("bigint") || !table->columns[0].notNull)
        d << kVersionTable + ": should have the one column version bigint NOT NULL";
    if (rows.size() != 1 || rows[0].values != QStringList{QString::number(*lite.userVersion)})
        d << kVersionTable + ": should hold the one row " + QString::number(*lite.userVersion) +
                 " (SQLite's user_version)";
}

// Rows inserted with explicit ids leave an identity sequence behind them: each such table needs
// its sequence moved past the highest id, after its last row, or the next new row collides.
void compareSequenceResets(const Script& pg, QStringList& d)
{
    // Rows come in script order, so each table maps to the index of its last INSERT that names id.
    QHash<QString, int> lastExplicitId;
    for (const Row& r : pg.rows) {
        if (r.columns.contains(QLatin1String("id")))
            lastExplicitId[r.table] = r.statement;
    }
    for (auto it = lastExplicitId.cbegin(); it != lastExplicitId.cend(); ++it) {
        bool found = false;
        for (const SequenceReset& reset : pg.resets) {
            if (reset.table != it.key())
                continue;
            found = true;
            // For example, a reset in statement 38 for a table whose last explicit-id insert is
            // statement 40 is reported.
            if (reset.statement < it.value())
                d << it.key() + ": the id sequence is reset before the last reference row";
            // An empty table has no MAX(id): the sequence then starts at 1, not past NULL.
            const QString t = it.key();
            // Matched against the rendered spacing: select setval ( pg_get_serial_sequence ( 't' ,
            // 'id' ) , ( select coalesce ( max ( id ) , 0 ) + 1 from t ) , false ). Every reset of
            // the table is checked.
            if (!reset.text.contains("pg_get_serial_sequence ( '" + t + "' , 'id' )") ||
                !reset.text.contains("coalesce ( max ( id ) , 0 ) + 1 from " + t + " )") ||
                !reset.text.endsWith(QLatin1String(", false )")))
                d << t + ": the id sequence should be set to COALESCE(MAX(id), 0) + 1 of " + t +
                         " with is_called false, not by: " + reset.text;
        }
        if (!found)
            d << it.key() + ": rows with explicit ids but no reset of the id sequence after them";
    }
    // The reverse check: a reset must name a table whose first column has an identity clause.
    for (const SequenceReset& reset : pg.resets) {
        const Table* t = pg.table(reset.table);
        if (!t || t->columns.isEmpty() || t->columns[0].generated.isEmpty())
            d << reset.table + ": a sequence reset for a table without an identity id";
    }
}

QStringList differences(const Script& lite, const Script& pg)
{
    QStringList d;
    for (const QString& p : lite.problems)
        d << "SQLite script: " + p;
    for (const QString& p : pg.problems)
        d << "PostgreSQL script: " + p;

    for (const Table& a : lite.tables) {
        if (const Table* b = pg.table(a.name))
            compareColumns(a, *b, d);
        else
            d << a.name + ": table missing in PostgreSQL";
    }
    for (const Table& b : pg.tables) {
        if (b.name != kVersionTable && !lite.table(b.name))
            d << b.name + ": table only in PostgreSQL";
    }

    QStringList liteIndexes, pgIndexes;
    for (const Index& ix : lite.indexes)
        liteIndexes << ix.text();
    for (const Index& ix : pg.indexes)
        pgIndexes << ix.text();
    for (const QString& ix : liteIndexes) {
        if (!pgIndexes.contains(ix))
            d << ix + ": missing in PostgreSQL";
    }
    for (const QString& ix : pgIndexes) {
        if (!liteIndexes.contains(ix))
            d << ix + ": only in PostgreSQL";
    }

    compareRows(lite, pg, d);
    compareVersion(lite, pg, d);
    compareSequenceResets(pg, d);
    return d;
}

// The year script's table heads are rewritten by line number, so every line that creates
// something or names a 0000 table must be the same line, on the same number, in both scripts.
QStringList headLineDifferences(const QString& lite, const QString& pg)
{
    QStringList d;
    const QStringList a = lite.split(u'\n');
    const QStringList b = pg.split(u'\n');
    auto matters = [](const QString& line) {
        // Only the text before the first -- counts, so a comment mentioning create does not make a
        // line matter.
        const QString code = line.section(QLatin1String("--"), 0, 0);
        return code.contains(QLatin1String("create"), Qt::CaseInsensitive) || code.contains(QLatin1String("0000"));
    };
    // value() yields an empty string past the end of the shorter script, so extra lines there are
    // still compared. Removing a blank line before a CREATE moves that CREATE, and the line is
    // reported at its number.
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        const QString x = a.value(i);
        const QString y = b.value(i);
        if ((matters(x) || matters(y)) && x != y)
            d << "line " + QString::number(i + 1) + ": \"" + x + "\" in SQLite, \"" + y + "\" in PostgreSQL";
    }
    return d;
}

struct Scripts {
    QString sqlite, sqliteYear, postgres, postgresYear;
};

// The SQLite scripts are decoded with the code page and the PostgreSQL ones as strict UTF-8.
// Either PostgreSQL file failing to decode throws, which fails every test that calls this.
Scripts sourceScripts()
{
    Scripts s;
    s.sqlite = cp1251::decode(readSchemaFile(QStringLiteral("sqlite.sql")));
    s.sqliteYear = cp1251::decode(readSchemaFile(QStringLiteral("sqlite_y.sql")));
    const auto pg = strictUtf8(readSchemaFile(QStringLiteral("postgresql.sql")));
    const auto pgYear = strictUtf8(readSchemaFile(QStringLiteral("postgresql_y.sql")));
    if (!pg || !pgYear)
        throw std::runtime_error("a PostgreSQL script is not UTF-8");
    s.postgres = *pg;
    s.postgresYear = *pgYear;
    return s;
}

// Puts each line on its own indented line after a leading newline, to append to a failure message.
std::string listed(const QStringList& lines) { return ("\n  " + lines.join(QLatin1String("\n  "))).toStdString(); }

// ---- Tests ---------------------------------------------------------------------------------

TEST(PostgresSchema, FilesAreUtf8AndShippedInsideTheProgram)
{
    // For each PostgreSQL script: it must be non-empty, decode as UTF-8, have no byte order mark
    // and no carriage return, and equal its compiled-in copy.
    for (const char* name : {"postgresql.sql", "postgresql_y.sql"}) {
        SCOPED_TRACE(name);
        const QByteArray raw = readSchemaFile(QLatin1String(name));
        ASSERT_FALSE(raw.isEmpty());
        EXPECT_TRUE(strictUtf8(raw).has_value());
        EXPECT_FALSE(raw.startsWith("\xEF\xBB\xBF")) << "a byte order mark would reach the server as text";
        EXPECT_FALSE(raw.contains('\r'));
        EXPECT_TRUE(shippedFile(QStringLiteral(":/schema/") + QLatin1String(name)) == raw)
            << "the compiled-in copy differs from schema/" << name;
    }
    // Cyrillic as UTF-8, which the code page would have stored in single bytes.
    const QByteArray shared = readSchemaFile(QStringLiteral("postgresql.sql"));
    // This Cyrillic text is searched for as UTF-8 bytes, so the check fails if the file was saved
    // in the code page.
    EXPECT_TRUE(shared.contains(QStringLiteral("Администратор").toUtf8()));
    // The year script is read by the same code as sqlite_y.sql: plain ASCII reads the same
    // whichever way it is decoded.
    const QByteArray year = readSchemaFile(QStringLiteral("postgresql_y.sql"));
    // ASSERT stops at the first non-ASCII byte and reports its offset.
    for (qsizetype i = 0; i < year.size(); ++i)
        ASSERT_LT(uchar(year[i]), 0x80) << "byte " << i << " of postgresql_y.sql is not ASCII";
}

TEST(PostgresSchema, SemicolonsOnlyEndStatements)
{
    // Scripts may be cut at every semicolon: one inside a comment or a value would cut a
    // statement in two.
    const Scripts s = sourceScripts();
    // Holds references to the texts in s, which lives until the loop ends.
    const struct {
        const char* name;
        const QString& text;
    } files[] = {{"sqlite.sql", s.sqlite},
                 {"sqlite_y.sql", s.sqliteYear},
                 {"postgresql.sql", s.postgres},
                 {"postgresql_y.sql", s.postgresYear}};
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        // A plain split cuts at every semicolon. Three statements each ending in ; followed by a
        // newline give four pieces, or three once the tail is dropped, and that equals the
        // parser's count only when no semicolon sits in a comment or value.
        QStringList pieces = f.text.split(u';');
        pieces.removeLast(); // what follows the last statement
        EXPECT_EQ(statementsOf(f.text).size(), pieces.size());
    }
}

TEST(PostgresSchema, SharedScriptMakesTheSameTablesAndRowsAsSqlite)
{
    const Scripts s = sourceScripts();
    const Script lite = scriptOf(s.sqlite);
    const Script pg = scriptOf(s.postgres);
    // Every statement was understood, so nothing can slip past the comparison unread.
    EXPECT_EQ(lite.tables.size(), s.sqlite.count(QLatin1String("CREATE TABLE")));
    EXPECT_EQ(lite.rows.size(), s.sqlite.count(QLatin1String("INSERT INTO")));
    EXPECT_EQ(lite.indexes.size(), s.sqlite.count(QLatin1String("CREATE INDEX")));
    EXPECT_EQ(lite.userVersion.value_or(-1), 2);
    // A minimum row count, so a parse that quietly reads little cannot pass as agreement.
    EXPECT_GE(lite.rows.size(), 40);

    const QStringList d = differences(lite, pg);
    EXPECT_TRUE(d.isEmpty()) << listed(d);
}

TEST(PostgresSchema, YearScriptMakesTheSameTablesOnTheSameLines)
{
    const Scripts s = sourceScripts();
    const Script lite = scriptOf(s.sqliteYear);
    const Script pg = scriptOf(s.postgresYear);
    // The year script must make exactly four tables, each named with the 0000 suffix.
    ASSERT_EQ(lite.tables.size(), 4);
    for (const Table& t : lite.tables)
        EXPECT_TRUE(t.name.endsWith(QLatin1String("0000"))) << t.name.toStdString();

    const QStringList d = differences(lite, pg);
    EXPECT_TRUE(d.isEmpty()) << listed(d);
    // Checked separately from the structural comparison, since two scripts can have matching
    // structure with their CREATE lines on different line numbers.
    const QStringList lines = headLineDifferences(s.sqliteYear, s.postgresYear);
    EXPECT_TRUE(lines.isEmpty()) << listed(lines);
}

// The comparison itself: each kind of drift, made in a copy of the real PostgreSQL script, is
// caught and named by its table and column.
TEST(PostgresSchema, DriftIsReportedByTableAndColumn)
{
    const Scripts s = sourceScripts();
    const struct {
        bool year;
        const char* from;
        const char* to;
        const char* named;
    } cases[] = {
        {false, "  due_warn       bigint DEFAULT 5,", "  due_warn       bigint DEFAULT 6,", "v_inqtype.due_warn"},
        {false, "  legal       bigint DEFAULT 0", "  legal       text DEFAULT 0", "v_status.legal"},
        {false, "  password   text DEFAULT '',", "  password   text DEFAULT ' ',", "v_user.password"},
        {false, "  password   text DEFAULT '',", "  password   text,", "v_user.password"},
        {false, "  reason        text NOT NULL,", "  reason        text,", "due_extensions.reason"},
        {false, "  full_name     text NOT NULL UNIQUE,", "  full_name     text NOT NULL,", "name_exceptions.full_name"},
        {false, "  day     text PRIMARY KEY,", "  day     text,", "calendar_days.day"},
        {false, "  template      bytea\n", "  template      text\n", "templates.template"},
        {false, "  position   text DEFAULT '',\n  phone      text DEFAULT '',",
         "  phone      text DEFAULT '',\n  position   text DEFAULT '',", "v_user.position"},
        {false, "  count   bigint DEFAULT 0,\n  contact text DEFAULT ''", "  count   bigint DEFAULT 0",
         "organisations.contact"},
        {false, "  topic_name      text,\n", "  topic_name      text,\n  extra text,\n", "v_topic.extra"},
        {false, "CREATE TABLE v_topic (\n  id              bigint GENERATED BY DEFAULT",
         "CREATE TABLE v_topic (\n  id              bigint GENERATED ALWAYS", "v_topic.id"},
        {false, "CREATE TABLE v_sentby (", "CREATE TABLE v_sent_by (", "v_sentby"},
        {false, "ON due_extensions (year, inquiry_id)", "ON due_extensions (inquiry_id, year)",
         "ix_due_extensions_inq"},
        {false, "'Интернет-приёмная (сайт)'", "'Интернет-приемная (сайт)'", "v_source.source_name, row id 5"},
        {false, "VALUES (1, 'Администратор', '', 4,", "VALUES (1, 'Администратор', NULL, 4,", "v_user.password, row id 1"},
        {false, "INSERT INTO v_result (id, result_name) VALUES (8, 'Пересылка по принадлежности');\n", "",
         "v_result"},
        {false, "INSERT INTO schema_version (version) VALUES (2)", "INSERT INTO schema_version (version) VALUES (3)",
         "schema_version"},
        {false,
         "SELECT setval(pg_get_serial_sequence('v_sentby', 'id'), (SELECT COALESCE(MAX(id), 0) + 1 FROM v_sentby), "
         "false);\n",
         "", "v_sentby"},
        {false, "(SELECT COALESCE(MAX(id), 0) + 1 FROM v_status), false)", "(SELECT MAX(id) FROM v_status))",
         "v_status"},
        {true, "  prepaid           double precision DEFAULT 0,", "  prepaid           bigint DEFAULT 0,",
         "inquiries0000.prepaid"},
        {true, "  opis       text\n", "  opis       text,\n  fund       text\n", "documents0000.fund"},
        {true, "\n\n\n\nCREATE TABLE executives0000 (", "\n\n\nCREATE TABLE executives0000 (\n", "line 68"},
        {true, "  end_date   text\n);\n\n--", "  end_date   text\n);\nCREATE INDEX ix ON orders0000 (exec_id);\n--",
         "orders0000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        const QString& original = c.year ? s.postgresYear : s.postgres;
        // The snippet must occur exactly once, so the edit is unambiguous and the test fails
        // loudly when the script changes under it.
        ASSERT_EQ(original.count(QString::fromUtf8(c.from)), 1) << "the case no longer matches the script";
        const QString broken = QString(original).replace(QString::fromUtf8(c.from), QString::fromUtf8(c.to));
        // Only the PostgreSQL copy is broken; the SQLite side is the real script.
        QStringList d = differences(scriptOf(c.year ? s.sqliteYear : s.sqlite), scriptOf(broken));
        // Year cases also run the line check, needed for the case that shifts a CREATE by one
        // line, which the structural comparison does not see.
        if (c.year)
            d << headLineDifferences(s.sqliteYear, broken);
        ASSERT_FALSE(d.isEmpty());
        EXPECT_TRUE(d.join(u'\n').contains(QString::fromUtf8(c.named)))
            << "expected a difference naming " << c.named << ", got:" << listed(d);
    }
}

} // namespace
} // namespace velmora
