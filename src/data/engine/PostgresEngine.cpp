/*
 * Carries out the engine's operations against a PostgreSQL server: it builds dialect fragments,
 * reads the catalog of the current schema, keeps the schema version and migration scripts, sets id
 * sequences, announces commits through triggers and pg_notify, and makes and checks copies with
 * pg_dump and pg_restore. Ordinary statements go through m_db with ?N placeholders, while session
 * statements, change counts, bulk inserts and the connection details go straight to m_conn. Order
 * matters in two places: begin takes the writer lock only after BEGIN, and writeCopy exports its
 * snapshot before the dump and commits only after it.
 */
#include "data/engine/PostgresEngine.h"

#include "app/Error.h"
#include "data/engine/Database.h"
#include "data/engine/PgBatchInsert.h"
#include "data/engine/PgConnection.h"
#include "data/engine/ServerDump.h"
#include "data/engine/TableDigest.h"

#include <QFile>

#include <iterator>

namespace velmora {

namespace {

// Used by lockExclusive, so a caller gets the same code for a refused call whichever engine it
// talks to.
constexpr int kMisuse = 21; // the file engine's numbering of result codes, shared by both

} // namespace

PostgresEngine::~PostgresEngine() = default;

// --- SQL dialect ---------------------------------------------------------------------------

void PostgresEngine::keepInSession(const QString& key, const QString& statement)
{
    // The statement is translated once here, placeholders becoming $N; the connection keeps the
    // translated form and runs it again on every new session after a loss.
    m_conn.keepInSession(key, translateForServer(statement));
}

void PostgresEngine::endSession(const QString& key)
{
    m_conn.endSession(key);
}

// Date subtraction yields whole days: '2000-01-03' gives 2 and '1999-12-31' gives -1, while
// '2000-1-3' fails the pattern and the CASE without ELSE gives NULL. The expression is inserted
// twice, once for the test and once for the cast.
QString PostgresEngine::dayNumber(const QString& expr) const
{
    // Only a whole 'yyyy-MM-dd' becomes a day; anything else is NULL, as julianday makes it.
    return QStringLiteral("(CASE WHEN (%1) ~ '^[0-9]{4}-[0-9]{2}-[0-9]{2}$' THEN CAST(%1 AS date) - DATE '2000-01-01' END)")
        .arg(expr);
}

// Text, and any value the switch does not list, falls through to text.
QString PostgresEngine::columnType(ColumnKind kind) const
{
    switch (kind) {
    case ColumnKind::Integer:
        return QStringLiteral("bigint");
    case ColumnKind::Real:
        return QStringLiteral("double precision");
    case ColumnKind::Blob:
        return QStringLiteral("bytea");
    case ColumnKind::Text:
        break;
    }
    return QStringLiteral("text");
}

// IF NOT EXISTS lets the same call repeat within a session, since a temp table lasts as long as
// the session.
QString PostgresEngine::createTempKeyTable(const QString& name, const QString& columns, const QString& key) const
{
    return QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS %1 (%2, PRIMARY KEY (%3))").arg(name, columns, key);
}

// For example, a Text column "name" becomes "name" COLLATE "C" NULLS FIRST, while an Integer
// column "n" becomes "n" NULLS FIRST.
QString PostgresEngine::byteOrderKey(const QString& quotedColumn, ColumnKind kind) const
{
    // Told to compare text by its bytes and put NULL first, as the file does.
    return quotedColumn + (kind == ColumnKind::Text ? QStringLiteral(" COLLATE \"C\"") : QString())
        + QStringLiteral(" NULLS FIRST");
}

// Readers get a plain BEGIN; only writers go on to take the lock.
void PostgresEngine::begin(bool writer)
{
    m_db.exec(QStringLiteral("BEGIN"));
    if (!writer)
        return;
    // Writers that read before they write take one lock for the transaction, as the file's
    // write lock serialises them: whatever they read after it is what the previous writer
    // committed.
    try {
        // A transaction-level advisory lock is released by the server at COMMIT or ROLLBACK, so
        // nothing here unlocks it.
        m_db.scalar(QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(Transaction::kWriterLockKey));
    } catch (...) {
        // A throwing Transaction constructor runs no destructor: end the failed transaction here.
        try {
            // A failure of the ROLLBACK itself is swallowed so that the rethrow passes on the
            // lock's own error.
            m_db.exec(QStringLiteral("ROLLBACK"));
        } catch (...) {
        }
        throw;
    }
}

// --- catalog -----------------------------------------------------------------------------

QStringList PostgresEngine::tables(const QString& likePattern)
{
    // ILIKE matches the pattern without regard to case, and the C collation sorts the names by
    // their bytes.
    QStringList out;
    for (const QVariantList& r : m_db.rows(QStringLiteral("SELECT table_name FROM information_schema.tables WHERE "
                                                          "table_schema = current_schema() AND table_name ILIKE ?1 "
                                                          "ORDER BY table_name COLLATE \"C\""),
                                           {likePattern}))
        out << r.value(0).toString();
    return out;
}

bool PostgresEngine::tableExists(const QString& name)
{
    // Unquoted names are stored in lower case, so lowering the argument lets a mixed-case name
    // find its table.
    return m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = current_schema() "
                                      "AND table_name = lower(?1)"),
                       {name})
               .toLongLong()
        > 0;
}

QStringList PostgresEngine::columns(const QString& table)
{
    QStringList out;
    for (const QVariantList& r : m_db.rows(QStringLiteral("SELECT column_name FROM information_schema.columns WHERE "
                                                          "table_schema = current_schema() AND table_name = ?1 "
                                                          "ORDER BY ordinal_position"),
                                           {table.toLower()}))
        out << r.value(0).toString();
    return out;
}

QStringList PostgresEngine::relations()
{
    QStringList names;
    // The relkinds taken are ordinary and partitioned tables, views, materialized views and
    // foreign tables; indexes and sequences are left out.
    for (const QVariantList& r : m_db.rows(QStringLiteral(
             "SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
             "WHERE n.nspname = current_schema() AND c.relkind IN ('r', 'p', 'v', 'm', 'f') ORDER BY c.relname")))
        names << r.value(0).toString();
    return names;
}

QHash<QString, QList<TypedColumn>> PostgresEngine::typedColumns()
{
    QHash<QString, QList<TypedColumn>> out;
    // Rows come ordered by table and position, so each table's list keeps its columns in
    // declaration order; is_identity 'YES' marks a column whose id the server generates.
    for (const QVariantList& r :
         m_db.rows(QStringLiteral("SELECT table_name, column_name, data_type, is_identity FROM information_schema.columns "
                                  "WHERE table_schema = current_schema() ORDER BY table_name, ordinal_position")))
        out[r.value(0).toString()].append(TypedColumn{r.value(1).toString(), columnKindOfServerType(r.value(2).toString()),
                                                      r.value(3).toString() == QLatin1String("YES")});
    return out;
}

bool PostgresEngine::isOwnTable(const QString& table) const
{
    // Only these two tables count as the engine's own.
    return table == QLatin1String("schema_version") || table == QLatin1String("inquiry_search");
}

// --- schema ------------------------------------------------------------------------------

int PostgresEngine::schemaVersion()
{
    // The server keeps it in a one-row table the creation script makes.
    if (!tableExists(QStringLiteral("schema_version")))
        return 0;
    // MAX returns the largest value even if several rows exist; an empty table gives NULL, which
    // toInt turns into 0.
    return m_db.scalar(QStringLiteral("SELECT MAX(version) FROM schema_version")).toInt();
}

void PostgresEngine::setSchemaVersion(int version)
{
    m_db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version (version bigint NOT NULL)"));
    // Deleting before inserting leaves exactly one row holding the new version.
    m_db.exec(QStringLiteral("DELETE FROM schema_version"));
    m_db.exec(QStringLiteral("INSERT INTO schema_version (version) VALUES (?1)"), {version});
}

const char* PostgresEngine::migrationScript(int version) const
{
    // The creation script already has the tables of steps 1 and 2.
    switch (version) {
    case 3:
        return kHistoryScript;
    case 4:
        return kTextIndexScript;
    case 6:
        // The price list and the payments.
        return
            "CREATE TABLE IF NOT EXISTS services (\n"
            "  id           bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,\n"
            "  service_name text NOT NULL UNIQUE,\n"
            "  unit         text NOT NULL DEFAULT '',\n"
            "  inquiry_type bigint DEFAULT 0,\n"
            "  topic_id     bigint DEFAULT 0,\n"
            "  hidden       bigint DEFAULT 0\n"
            ");\n"
            "CREATE TABLE IF NOT EXISTS service_prices (\n"
            "  id         bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,\n"
            "  service_id bigint NOT NULL,\n"
            "  valid_from text NOT NULL,\n"
            "  price      bigint NOT NULL\n"
            ");\n"
            "CREATE INDEX IF NOT EXISTS ix_service_prices ON service_prices (service_id, valid_from);\n"
            "CREATE TABLE IF NOT EXISTS inquiry_services (\n"
            "  id         bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,\n"
            "  year       bigint NOT NULL,\n"
            "  inquiry_id bigint NOT NULL,\n"
            "  service_id bigint NOT NULL,\n"
            "  quantity   bigint NOT NULL,\n"
            "  price      bigint NOT NULL\n"
            ");\n"
            "CREATE INDEX IF NOT EXISTS ix_inquiry_services ON inquiry_services (year, inquiry_id);\n"
            "CREATE TABLE IF NOT EXISTS payments (\n"
            "  id         bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,\n"
            "  year       bigint NOT NULL,\n"
            "  inquiry_id bigint NOT NULL,\n"
            "  paid_on    text NOT NULL,\n"
            "  amount     bigint NOT NULL,\n"
            "  doc_number text DEFAULT '',\n"
            "  user_id    bigint,\n"
            "  user_name  text,\n"
            "  created_at text NOT NULL\n"
            ");\n"
            "CREATE INDEX IF NOT EXISTS ix_payments ON payments (year, inquiry_id);\n";
    // Versions 1, 2 and 5, and any other number, have no server script and get nullptr.
    default:
        return nullptr;
    }
}

bool PostgresEngine::readScript(const QString& path, QString* text) const
{
    // The server's scripts are UTF-8.
    QFile f(path);
    // On failure *text is left untouched.
    if (!f.open(QIODevice::ReadOnly))
        return false;
    *text = QString::fromUtf8(f.readAll());
    return true;
}

QString PostgresEngine::encodingProblem()
{
    // The result is empty only when the server encoding is UTF8; otherwise it is that encoding's
    // name.
    const QString encoding = m_db.scalar(QStringLiteral("SHOW server_encoding")).toString();
    return encoding == QLatin1String("UTF8") ? QString() : encoding;
}

// --- ids ---------------------------------------------------------------------------------

void PostgresEngine::continueIds(const QString& table, qint64 next)
{
    // With is_called false the next generated id is `next` itself: next = 101 makes the following
    // INSERT get id 101. pg_get_serial_sequence also finds the sequence of an identity column.
    m_db.scalar(QStringLiteral("SELECT setval(pg_get_serial_sequence(?1, 'id'), ?2, false)"), {table, next});
}

std::unique_ptr<BulkInsert> PostgresEngine::bulkInsert(const QString& table, const QStringList& columns,
                                                       std::vector<bool> binary)
{
    // `binary` holds one flag per column and is moved into the inserter.
    return std::make_unique<PgBatchInsert>(m_conn, table, columns, std::move(binary));
}

void PostgresEngine::lockExclusive()
{
    // Always throws; no server engine operation takes a whole-database lock.
    throw DbError(QStringLiteral("База данных на сервере не блокируется целиком"), kMisuse);
}

// --- notifications -----------------------------------------------------------------------

qint64 PostgresEngine::dataVersion()
{
    // The connection counts the change notices it has received since the previous call.
    return m_conn.changeCount();
}

void PostgresEngine::announceCommits(const QStringList& tables)
{
    // Only what is missing: several workstations starting at once must not replace each other's.
    QString script;
    // The function is created only when no function of that name exists in any schema.
    if (m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM pg_proc WHERE proname = 'velmora_announce_change'")).toLongLong() == 0)
        script = QStringLiteral(
            "CREATE OR REPLACE FUNCTION velmora_announce_change() RETURNS trigger LANGUAGE plpgsql AS $$\n"
            "BEGIN PERFORM pg_notify('velmora_change', TG_TABLE_NAME); RETURN NULL; END $$;\n");
    QStringList have;
    // Holds every table that already has the velmora_announce trigger, with names in lower case,
    // hence the toLower in the comparison.
    for (const QVariantList& r : m_db.rows(QStringLiteral("SELECT c.relname FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid "
                                                          "WHERE t.tgname = 'velmora_announce'")))
        have << r.value(0).toString();
    // Table names come from the program (letters and a checked year), never from a user.
    for (const QString& t : tables)
        if (!have.contains(t.toLower()))
            script += QStringLiteral("CREATE OR REPLACE TRIGGER velmora_announce AFTER INSERT OR UPDATE OR DELETE ON %1 "
                                     "FOR EACH STATEMENT EXECUTE FUNCTION velmora_announce_change();\n")
                          .arg(t);
    // Nothing is sent when the function and every trigger already exist.
    if (!script.isEmpty())
        m_db.execScript(script);
}

void PostgresEngine::announceAllCommits(const QStringList& except)
{
    // "%" matches every table of the current schema; the exceptions are then removed by exact,
    // case-sensitive name.
    QStringList announced = tables(QStringLiteral("%"));
    for (const QString& t : except)
        announced.removeAll(t);
    announceCommits(announced);
}

// --- copies ------------------------------------------------------------------------------

QString PostgresEngine::databaseFile() const
{
    // A server database has no file of its own, so an empty name is returned.
    return {};
}

QString PostgresEngine::copyFileName() const
{
    // The copy's name is derived from the database name alone.
    return serverdump::fileName(m_conn.where().database);
}

QString PostgresEngine::writeCopy(const QString& path, const std::function<QString(Database&)>& inCopy)
{
    // A dump taken in a transaction of its own whose snapshot pg_dump shares: what `inCopy` reads
    // here is what the dump holds.
    const ServerConnection& where = m_conn.where();
    const QString pgDump = serverdump::findProgram(QStringLiteral("pg_dump"));
    if (pgDump.isEmpty() || m_db.inTransaction()) {
        // Missing: dump() says so. Inside a transaction no snapshot can be shared: pg_dump's own
        // is as consistent, only without `inCopy`'s answer.
        serverdump::dump(where, path, pgDump);
        return {};
    }
    // REPEATABLE READ keeps one snapshot for the whole transaction, which is what
    // pg_export_snapshot hands on to pg_dump.
    m_db.execScript(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY"));
    try {
        // The exported snapshot stays usable only while this transaction is open, so the dump must
        // finish before the COMMIT.
        const QString snapshot = m_db.scalar(QStringLiteral("SELECT pg_export_snapshot()")).toString();
        // `inCopy` reads within the same snapshot; without it the answer stays empty.
        const QString answer = inCopy ? inCopy(m_db) : QString();
        serverdump::dump(where, path, pgDump, snapshot);
        m_db.execScript(QStringLiteral("COMMIT"));
        return answer;
    } catch (...) {
        try {
            // A failing ROLLBACK is ignored so that the rethrow keeps the original exception.
            m_db.execScript(QStringLiteral("ROLLBACK"));
        } catch (...) {
            // The dump's failure is the one to report.
        }
        throw;
    }
}

QString PostgresEngine::checkCopy(const QString& file)
{
    // A dump is checked by the server's own reader: it must read it whole.
    try {
        // The contents themselves are discarded; only whether pg_restore read the whole file
        // matters.
        serverdump::contents(file, serverdump::findProgram(QStringLiteral("pg_restore")));
        return QStringLiteral("ok");
    } catch (const Error& e) {
        // The reader's error text takes the place of "ok".
        return e.text();
    }
}

} // namespace velmora
