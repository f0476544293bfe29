#include "data/engine/SqliteEngine.h"

#include "app/Codepage.h"
#include "app/Error.h"
#include "data/engine/Database.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <iterator>

namespace velmora {

SqliteEngine::~SqliteEngine()
{
    // Removes the pre-update, commit and rollback hooks before the engine goes, so the connection
    // cannot call back into a destroyed object or a stale sink.
    stopCapture();
}

// --- SQL dialect ---------------------------------------------------------------------------

void SqliteEngine::keepInSession(const QString&, const QString& statement)
{
    // The key is ignored: the statement runs once on the connection, which is never reopened, so
    // its effect lasts the whole session.
    m_db.exec(statement);
}

QString SqliteEngine::dayNumber(const QString& expr) const
{
    // julianday turns a date text into a fractional day count, so the difference of two such
    // expressions is a number of days; two days a week apart differ by 7.0.
    return QStringLiteral("julianday(%1)").arg(expr);
}

QString SqliteEngine::withoutIndex(const QString& column) const
{
    // The unary plus keeps the planner off the column's index.
    return QLatin1Char('+') + column;
}

QString SqliteEngine::columnType(ColumnKind kind) const
{
    // Text is left to the return after the switch, so a kind outside the listed ones also gets
    // TEXT.
    switch (kind) {
    case ColumnKind::Integer:
        return QStringLiteral("INTEGER");
    case ColumnKind::Real:
        return QStringLiteral("REAL");
    case ColumnKind::Blob:
        return QStringLiteral("BLOB");
    case ColumnKind::Text:
        break;
    }
    return QStringLiteral("TEXT");
}

QString SqliteEngine::createTempKeyTable(const QString& name, const QString& columns, const QString& key) const
{
    // WITHOUT ROWID stores the rows in the key's own b-tree. IF NOT EXISTS lets the statement run
    // again in the same session, since a temp table lives as long as the connection.
    return QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS %1 (%2, PRIMARY KEY (%3)) WITHOUT ROWID").arg(name, columns, key);
}

QString SqliteEngine::byteOrderKey(const QString& quotedColumn, ColumnKind) const
{
    // The file compares text by its bytes and puts NULL first by itself.
    return quotedColumn;
}

void SqliteEngine::begin(bool writer)
{
    // BEGIN IMMEDIATE takes the write lock at once, so a writer meets a busy file at the start
    // rather than midway through when upgrading a read lock; a plain BEGIN takes no lock until the
    // first read.
    m_db.exec(writer ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"));
}

// --- catalog -----------------------------------------------------------------------------

QStringList SqliteEngine::tables(const QString& likePattern)
{
    // LIKE matches ASCII letters regardless of case here, and % and _ in the pattern are
    // wildcards.
    Statement st(m_db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE ?1 ORDER BY name"),
                 {likePattern});
    QStringList out;
    while (st.step())
        out << st.text(0);
    return out;
}

bool SqliteEngine::tableExists(const QString& name)
{
    // COLLATE NOCASE makes the check ignore ASCII case, so a name written in other case still
    // counts as present.
    return m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE"),
                       {name})
               .toLongLong()
        > 0;
}

QStringList SqliteEngine::columns(const QString& table)
{
    // PRAGMA takes no bound parameter: the name is quoted as an identifier.
    QString quoted = table;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    QStringList out;
    // Column 1 of each table_info row is the column's name; the rows come in declared column
    // order.
    for (const QVariantList& r : m_db.rows(QStringLiteral("PRAGMA table_info(\"%1\")").arg(quoted)))
        out << r.value(1).toString();
    return out;
}

QStringList SqliteEngine::relations()
{
    QStringList out;
    for (const QVariantList& r :
         m_db.rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table', 'view') ORDER BY name")))
        out << r.value(0).toString();
    return out;
}

QHash<QString, QList<TypedColumn>> SqliteEngine::typedColumns()
{
    // The kind a declared type gives its column (the engine's own affinity rules).
    const auto kindOf = [](const QString& declared) {
        // The checks run in this order, as the engine's affinity rules do: "BIGINT" is Integer,
        // and "FLOATING POINT" is also Integer because it contains INT; "VARCHAR(20)" is Text;
        // "NUMERIC" or "DOUBLE" falls through to Real.
        const QString t = declared.toUpper();
        if (t.contains(QLatin1String("INT")))
            return ColumnKind::Integer;
        if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("CLOB")) || t.contains(QLatin1String("TEXT")))
            return ColumnKind::Text;
        if (t.isEmpty() || t.contains(QLatin1String("BLOB")))
            return ColumnKind::Blob;
        return ColumnKind::Real;
    };
    QHash<QString, QList<TypedColumn>> out;
    // The pattern % matches every table name, sqlite_ tables included; views are not listed.
    for (const QString& table : tables(QStringLiteral("%"))) {
        QString quoted = table;
        quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        for (const QVariantList& r : m_db.rows(QStringLiteral("PRAGMA table_info(\"%1\")").arg(quoted))) {
            // Column 2 of a table_info row is the declared type and column 5 the column's position
            // in the primary key, 1 for its first column.
            const ColumnKind kind = kindOf(r.value(2).toString());
            // An INTEGER PRIMARY KEY is the row's own number, which the engine gives out.
            out[table].append(TypedColumn{r.value(1).toString(), kind, kind == ColumnKind::Integer && r.value(5).toInt() == 1});
        }
    }
    return out;
}

bool SqliteEngine::isOwnTable(const QString& table) const
{
    // The engine's bookkeeping, and the full-text index: a virtual table and its shadow tables.
    return table.startsWith(QLatin1String("sqlite_")) || table == QLatin1String("inquiry_search")
        || table.startsWith(QLatin1String("inquiry_search_"));
}

// --- schema ------------------------------------------------------------------------------

int SqliteEngine::schemaVersion()
{
    // user_version is an integer kept in the file header, 0 in a new file, so a new file reads as
    // schema version 0.
    return m_db.scalar(QStringLiteral("PRAGMA user_version")).toInt();
}

void SqliteEngine::setSchemaVersion(int version)
{
    // The version is an integer we own; PRAGMA takes no bound parameter.
    m_db.exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

const char* SqliteEngine::migrationScript(int version) const
{
    // Append only, one per schema version: an office database remembers the last step it took.
    static const char* const kSteps[] = {
        "CREATE TABLE IF NOT EXISTS name_exceptions (\n"
        "  id            INTEGER PRIMARY KEY AUTOINCREMENT,\n"
        "  full_name     TEXT NOT NULL UNIQUE,\n"
        "  genitive      TEXT DEFAULT '',\n"
        "  dative        TEXT DEFAULT '',\n"
        "  accusative    TEXT DEFAULT '',\n"
        "  instrumental  TEXT DEFAULT '',\n"
        "  prepositional TEXT DEFAULT '',\n"
        "  addressee     TEXT DEFAULT ''\n"
        ");",
        "CREATE TABLE IF NOT EXISTS calendar_days (\n"
        "  day     TEXT PRIMARY KEY,\n"
        "  working INTEGER NOT NULL,\n"
        "  note    TEXT DEFAULT ''\n"
        ");\n"
        "CREATE TABLE IF NOT EXISTS due_extensions (\n"
        "  id            INTEGER PRIMARY KEY AUTOINCREMENT,\n"
        "  year          INTEGER NOT NULL,\n"
        "  inquiry_id    INTEGER NOT NULL,\n"
        "  original_date TEXT,\n"
        "  new_date      TEXT NOT NULL,\n"
        "  reason        TEXT NOT NULL,\n"
        "  user_id       INTEGER,\n"
        "  user_name     TEXT,\n"
        "  created_at    TEXT NOT NULL\n"
        ");\n"
        "CREATE INDEX IF NOT EXISTS ix_due_extensions_inq ON due_extensions (year, inquiry_id);",
        // The change history of the inquiries, shared by every year.
        kHistoryScript,
        // The full-text index of every year's inquiries; the year tables' triggers fill it.
        kTextIndexScript,
        // 5: letters per kind, in code only.
        "",
        // The price list and the payments.
        "CREATE TABLE IF NOT EXISTS services (\n"
        "  id           INTEGER PRIMARY KEY AUTOINCREMENT,\n"
        "  service_name TEXT NOT NULL UNIQUE,\n"
        "  unit         TEXT NOT NULL DEFAULT '',\n"
        "  inquiry_type INTEGER DEFAULT 0,\n"
        "  topic_id     INTEGER DEFAULT 0,\n"
        "  hidden       INTEGER DEFAULT 0\n"
        ");\n"
        "CREATE TABLE IF NOT EXISTS service_prices (\n"
        "  id         INTEGER PRIMARY KEY AUTOINCREMENT,\n"
        "  service_id INTEGER NOT NULL,\n"
        "  valid_from TEXT NOT NULL,\n"
        "  price      INTEGER NOT NULL\n"
        ");\n"
        "CREATE INDEX IF NOT EXISTS ix_service_prices ON service_prices (service_id, valid_from);\n"
        "CREATE TABLE IF NOT EXISTS inquiry_services (\n"
        "  id         INTEGER PRIMARY KEY AUTOINCREMENT,\n"
        "  year       INTEGER NOT NULL,\n"
        "  inquiry_id INTEGER NOT NULL,\n"
        "  service_id INTEGER NOT NULL,\n"
        "  quantity   INTEGER NOT NULL,\n"
        "  price      INTEGER NOT NULL\n"
        ");\n"
        "CREATE INDEX IF NOT EXISTS ix_inquiry_services ON inquiry_services (year, inquiry_id);\n"
        "CREATE TABLE IF NOT EXISTS payments (\n"
        "  id         INTEGER PRIMARY KEY AUTOINCREMENT,\n"
        "  year       INTEGER NOT NULL,\n"
        "  inquiry_id INTEGER NOT NULL,\n"
        "  paid_on    TEXT NOT NULL,\n"
        "  amount     INTEGER NOT NULL,\n"
        "  doc_number TEXT DEFAULT '',\n"
        "  user_id    INTEGER,\n"
        "  user_name  TEXT,\n"
        "  created_at TEXT NOT NULL\n"
        ");\n"
        "CREATE INDEX IF NOT EXISTS ix_payments ON payments (year, inquiry_id);\n",
    };
    // Version 1 maps to kSteps[0]; with six steps, versions 1 to 6 return a script, while 0 and
    // anything from 7 up give nullptr. Step 5 returns an empty script rather than null.
    return version >= 1 && version <= int(std::size(kSteps)) ? kSteps[version - 1] : nullptr;
}

bool SqliteEngine::readScript(const QString& path, QString* text) const
{
    // The file engine's scripts are in code page 1251.
    return cp1251::readTextFile(path, text);
}

// --- ids ---------------------------------------------------------------------------------

QHash<QString, qint64> SqliteEngine::issuedIds()
{
    // AUTOINCREMENT keeps the highest id ever given, a deleted last row's included.
    QHash<QString, qint64> out;
    // sqlite_sequence exists only once some table has been created with AUTOINCREMENT.
    if (tableExists(QStringLiteral("sqlite_sequence"))) {
        for (const QVariantList& r : m_db.rows(QStringLiteral("SELECT name, seq FROM sqlite_sequence")))
            out.insert(r.value(0).toString(), r.value(1).toLongLong());
    }
    return out;
}

void SqliteEngine::continueIds(const QString& table, qint64 next)
{
    if (!tableExists(QStringLiteral("sqlite_sequence")))
        return; // no AUTOINCREMENT table: the engine takes the highest id present
    // The counter holds the last id given out, so next - 1 is stored: next 101 stores 100, and the
    // following insert gets 101. An UPDATE that changes no row means the table has no counter yet,
    // so one is inserted.
    if (m_db.exec(QStringLiteral("UPDATE sqlite_sequence SET seq = ?1 WHERE name = ?2"), {next - 1, table}) == 0)
        m_db.exec(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?1, ?2)"), {table, next - 1});
}

namespace {

// Rows through one prepared INSERT: the file has no round trips to save.
class SqliteBulkInsert final : public BulkInsert {
public:
    SqliteBulkInsert(Database& db, const QString& table, const QStringList& columns, std::vector<bool> binary)
        : m_binary(std::move(binary))
    {
        QStringList marks;
        // The marks ?1 to ?n match the column positions, which add() binds as c + 1.
        for (int i = 1; i <= columns.size(); ++i)
            marks << QStringLiteral("?%1").arg(i);
        m_insert = std::make_unique<Statement>(db, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                                       .arg(table, columns.join(QStringLiteral(", ")),
                                                            marks.join(QStringLiteral(", "))));
    }
    void add(std::vector<Value>&& row) override
    {
        m_insert->reset();
        for (size_t c = 0; c < row.size(); ++c) {
            const Value& v = row[c];
            // A null Value binds NULL. A column flagged binary binds its bytes as they are, and
            // any other column, including one past the end of the flag list, is read as UTF-8
            // text.
            if (!v)
                m_insert->bind(int(c) + 1, QVariant());
            else if (c < m_binary.size() && m_binary[c])
                m_insert->bind(int(c) + 1, *v);
            else
                m_insert->bind(int(c) + 1, QString::fromUtf8(*v));
        }
        // Each row is written as soon as it is added; there is no batching to flush later.
        m_insert->step();
    }
    // All rows are already written by add(), so finish only resets the statement.
    void finish() override { m_insert->reset(); }

private:
    std::unique_ptr<Statement> m_insert;
    std::vector<bool> m_binary;
};

} // namespace

std::unique_ptr<BulkInsert> SqliteEngine::bulkInsert(const QString& table, const QStringList& columns, std::vector<bool> binary)
{
    return std::make_unique<SqliteBulkInsert>(m_db, table, columns, std::move(binary));
}

void SqliteEngine::lockExclusive()
{
    // Taken for this connection alone until it is closed, not only for the transaction.
    m_db.exec(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE"));
    // With locking_mode EXCLUSIVE set first, the lock that BEGIN EXCLUSIVE takes is kept after the
    // commit until the connection closes.
    m_db.exec(QStringLiteral("BEGIN EXCLUSIVE"));
}

// --- notifications -----------------------------------------------------------------------

qint64 SqliteEngine::dataVersion()
{
    // data_version changes when another connection commits to the file, so two readings that
    // differ show that others have written in between.
    return m_db.scalar(QStringLiteral("PRAGMA data_version")).toLongLong();
}

// --- copies ------------------------------------------------------------------------------

QString SqliteEngine::databaseFile() const
{
    return m_db.path();
}

QString SqliteEngine::copyFileName() const
{
    // Only the file's own name is returned, without its folder, so a copy keeps the database
    // file's name.
    return QFileInfo(m_db.path()).fileName();
}

QString SqliteEngine::writeCopy(const QString& path, const std::function<QString(Database&)>& inCopy)
{
    // Any earlier file at the path is removed first, so sqlite3_open starts a fresh database
    // rather than writing into an old one.
    QFile::remove(path);
    // The engine's online backup: a transaction another workstation is writing is never caught
    // half way.
    sqlite3* dest = nullptr;
    const QByteArray p = path.toUtf8();
    int rc = sqlite3_open(p.constData(), &dest);
    if (rc == SQLITE_OK) {
        sqlite3_backup* b = sqlite3_backup_init(dest, "main", m_db.handle(), "main");
        if (b) {
            do {
                // Copies 256 pages per step. When the source is busy or locked the loop sleeps 50
                // ms and tries again, and it ends at SQLITE_DONE or at any other error.
                rc = sqlite3_backup_step(b, 256);
                if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
                    sqlite3_sleep(50);
            } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
            sqlite3_backup_finish(b);
        }
        // After backup_finish, the destination's error code carries any failure of the copy, or of
        // backup_init when it returned null; otherwise it is SQLITE_OK.
        rc = sqlite3_errcode(dest);
    }
    if (rc != SQLITE_OK && rc != SQLITE_DONE) {
        // Uses the destination's own message when a handle exists, and otherwise the generic text
        // for the code.
        const QString msg = engineErrorText(rc, dest ? QString::fromUtf8(sqlite3_errmsg(dest)) : QString::fromUtf8(sqlite3_errstr(rc)));
        // sqlite3_open can hand back a handle even when it fails, so the handle is closed on this
        // path as well.
        sqlite3_close(dest);
        throw DbError(QStringLiteral("Не удалось сделать копию базы данных: %1").arg(msg), rc);
    }
    sqlite3_close(dest);
    Database copy;
    copy.open(path);
    // integrity_check yields the single row "ok" for a whole file; scalar reads only the first
    // finding, which is enough to reject the copy.
    const QString check = copy.scalar(QStringLiteral("PRAGMA integrity_check")).toString();
    if (check != QLatin1String("ok"))
        throw DamagedCopy(QStringLiteral("Копия базы данных не прошла проверку целостности: %1").arg(check));
    // inCopy runs on the copy's open connection, and its text becomes the result.
    return inCopy ? inCopy(copy) : QString();
}

QString SqliteEngine::checkCopy(const QString& file)
{
    // Any Error from opening or reading the file becomes the returned text, so the caller gets the
    // findings or a message, never an Error thrown out of here.
    try {
        Database db;
        db.open(file);
        QStringList findings;
        for (const QVariantList& row : db.rows(QStringLiteral("PRAGMA integrity_check")))
            findings << row.value(0).toString();
        return findings.join(QLatin1Char('\n'));
    } catch (const Error& e) {
        return e.text();
    }
}

} // namespace velmora
