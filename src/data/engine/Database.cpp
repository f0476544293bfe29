/*
 * Gives the rest of the program one connection type over either an SQLite file or a PostgreSQL
 * server. Each Statement decides its engine once, in its constructor, from db.isServer(): it holds
 * either a prepared sqlite3_stmt or a PgCursor, and every accessor then branches on m_pg. Database
 * owns the file handle or server connection, the engine object and the busy timeout, and exec,
 * scalar and rows each build a Statement and step it to the end. Transaction starts through
 * engine().begin, runs the beforeCommit hook before COMMIT and rolls back in its destructor if
 * commit() was never reached. Failures surface as DbError, with text composed by engineErrorText.
 */
#include "data/engine/Database.h"

#include "data/engine/PgConnection.h"
#include "data/engine/PostgresEngine.h"
#include "data/engine/SqliteEngine.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>

#include <sqlite3.h>

#include <chrono>
#include <thread>

namespace velmora {

namespace {

// db is null when sqlite3_open_v2 could not even allocate a handle; then only the generic text for
// the code is available, otherwise the connection's own message is used.
QString engineMessage(sqlite3* db, int rc)
{
    const QString own = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    return engineErrorText(rc, own);
}

} // namespace

QString engineErrorText(int rc, const QString& engineText)
{
    QString sentence;
    // Masking keeps only the primary code, so extended codes share one sentence: SQLITE_IOERR_READ
    // (266) & 0xff = 10 = SQLITE_IOERR.
    switch (rc & 0xff) {
    case SQLITE_BUSY:
        sentence = QStringLiteral("База данных занята: её изменяет другая рабочая станция или программа. "
                                  "Повторите действие немного позже");
        break;
    case SQLITE_LOCKED:
        sentence = QStringLiteral("Таблица базы данных заблокирована другой операцией. Повторите действие позже");
        break;
    case SQLITE_READONLY:
        sentence = QStringLiteral("База данных открыта только для чтения: нет права записи в файл базы данных или в его папку");
        break;
    case SQLITE_FULL:
        sentence = QStringLiteral("Нет места на диске для записи в базу данных");
        break;
    case SQLITE_IOERR:
        sentence = QStringLiteral("Ошибка чтения или записи файла базы данных (диск или сетевая папка недоступны)");
        break;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        sentence = QStringLiteral("Файл базы данных повреждён или не является базой данных");
        break;
    case SQLITE_CONSTRAINT:
        sentence = QStringLiteral("Запись нарушает правило базы данных (повтор уникального значения или пустое обязательное поле)");
        break;
    case SQLITE_CANTOPEN:
        sentence = QStringLiteral("Не удаётся открыть файл базы данных");
        break;
    case SQLITE_PERM:
    case SQLITE_AUTH:
        sentence = QStringLiteral("Нет доступа к базе данных");
        break;
    // Codes with no sentence of their own, such as SQLITE_ERROR for a syntax error, pass the
    // engine text through unchanged.
    default:
        return engineText;
    }
    // The result is the sentence alone, or the sentence followed by the engine text in brackets.
    if (engineText.isEmpty())
        return sentence;
    return sentence + QStringLiteral(" (") + engineText + QLatin1Char(')');
}

QDate storedDate(const QVariant& value)
{
    // Only the first ten characters are read, so "2024-03-05 10:00:00" still yields a date; text
    // in any other shape gives an invalid QDate.
    return QDate::fromString(value.toString().left(10), QStringLiteral("yyyy-MM-dd"));
}

StorageKind storageKind(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return StorageKind::Null;
    // Bool and the char types count as integers. Every type not listed here, QDate and QString
    // included, falls through to Text.
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return StorageKind::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return StorageKind::Real;
    case QMetaType::QByteArray:
        return StorageKind::Blob;
    default:
        return StorageKind::Text;
    }
}

// --- Statement -------------------------------------------------------------

Statement::Statement(Database& db, const QString& sql, const QVariantList& params) : m_db(db)
{
    // Neither a file nor a server is open; the error carries SQLITE_MISUSE.
    if (!db.isOpen())
        throw DbError(QStringLiteral("Нет соединения с базой данных"), SQLITE_MISUSE);
    if (db.isServer()) {
        // On a server nothing is prepared here: the translated text and the bound values are kept
        // in the cursor.
        m_pg = std::make_unique<PgCursor>(translateForServer(sql));
        bindAll(params);
        return;
    }
    const QByteArray text = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(db.handle(), text.constData(), int(text.size()), &m_stmt, nullptr);
    // raise throws with the connection's message; m_stmt may be left null, which the destructor
    // tolerates.
    if (rc != SQLITE_OK)
        db.raise(rc);
    if (!params.isEmpty()) {
        // A throwing constructor runs no destructor: finalize here or the statement leaks.
        try {
            bindAll(params);
        } catch (...) {
            sqlite3_finalize(m_stmt);
            m_stmt = nullptr;
            throw;
        }
    }
}

Statement::~Statement()
{
    // sqlite3_finalize on a null pointer is a no-op, so server statements and failed prepares need
    // no check.
    sqlite3_finalize(m_stmt);
}

PgCursor* Statement::server() const
{
    // Column metadata on a server exists only after the cursor has run, so ensureRun is called
    // before the cursor is handed out.
    if (m_pg)
        m_pg->ensureRun(*m_db.server());
    return m_pg.get();
}

void Statement::bind(int index1, const QVariant& value)
{
    if (m_pg) {
        m_pg->bind(index1, value);
        return;
    }
    int rc = SQLITE_OK;
    if (!value.isValid() || value.isNull()) {
        rc = sqlite3_bind_null(m_stmt, index1);
    } else {
        switch (storageKind(value)) {
        case StorageKind::Integer:
            rc = sqlite3_bind_int64(m_stmt, index1, value.toLongLong());
            break;
        case StorageKind::Real:
            rc = sqlite3_bind_double(m_stmt, index1, value.toDouble());
            break;
        case StorageKind::Blob: {
            const QByteArray b = value.toByteArray();
            // SQLITE_TRANSIENT makes SQLite copy the bytes; b is destroyed at the end of this
            // case.
            rc = sqlite3_bind_blob(m_stmt, index1, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            // Dates go in as 'yyyy-MM-dd' text, the shape storedDate reads back; other text kinds
            // use QVariant::toString.
            const QByteArray t = value.typeId() == QMetaType::QDate
                ? value.toDate().toString(QStringLiteral("yyyy-MM-dd")).toUtf8()
                : value.toString().toUtf8();
            rc = sqlite3_bind_text(m_stmt, index1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        }
        }
    }
    // A failed bind, such as an index past the last parameter, throws with the connection's
    // message.
    if (rc != SQLITE_OK)
        m_db.raise(rc);
}

void Statement::bindAll(const QVariantList& params)
{
    // The list is 0-based and SQLite's indices are 1-based: params[0] binds to ?1.
    for (int i = 0; i < params.size(); ++i)
        bind(i + 1, params[i]);
}

bool Statement::step()
{
    if (m_pg)
        return m_pg->step(*m_db.server());
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // The connection's error text belongs to this statement until the next call.
    const int ext = sqlite3_extended_errcode(m_db.handle());
    const QString msg = engineMessage(m_db.handle(), rc);
    // The reset returns the statement to its start, so it can be stepped again after the error.
    // The thrown code prefers the extended code and falls back to rc when that is zero.
    sqlite3_reset(m_stmt);
    throw DbError(msg, ext ? ext : rc);
}

void Statement::reset()
{
    if (m_pg)
        m_pg->reset();
    else
        sqlite3_reset(m_stmt);
}

// On a server, server() runs the cursor first so that the count is known even before step().
int Statement::columnCount() const { return m_pg ? server()->columnCount() : sqlite3_column_count(m_stmt); }

QString Statement::columnName(int col) const
{
    if (m_pg)
        return server()->columnName(col);
    return QString::fromUtf8(sqlite3_column_name(m_stmt, col));
}

bool Statement::isNull(int col) const
{
    return m_pg ? m_pg->isNull(col) : sqlite3_column_type(m_stmt, col) == SQLITE_NULL;
}

int Statement::columnType(int col) const
{
    if (m_pg) {
        const int kind = m_pg->columnKind(col);
        // The cursor reports 0 for null; this maps it to SQLITE_NULL so that value() can use one
        // switch for both engines.
        return kind == 0 ? SQLITE_NULL : kind; // 1..4 are SQLite's INTEGER, FLOAT, TEXT, BLOB
    }
    return sqlite3_column_type(m_stmt, col);
}

int Statement::parameterIndex(const QString& name) const
{
    // Names are looked up in the translated text's table of named parameters. As with
    // sqlite3_bind_parameter_index, the result is 0 when the name is absent.
    if (m_pg)
        return m_pg->text().named.value(name.toUtf8(), 0);
    return sqlite3_bind_parameter_index(m_stmt, name.toUtf8().constData());
}

QByteArray Statement::blob(int col) const
{
    if (m_pg)
        return m_pg->blob(col);
    const void* p = sqlite3_column_blob(m_stmt, col);
    // For NULL or a zero-length blob, p is null and the size is 0, giving an empty QByteArray.
    return QByteArray(static_cast<const char*>(p), sqlite3_column_bytes(m_stmt, col));
}

const char* Statement::rawText(int col, int* bytes) const
{
    if (m_pg)
        return m_pg->rawText(col, bytes);
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, col));
    if (bytes)
        *bytes = sqlite3_column_bytes(m_stmt, col);
    return t;
}

QVariant Statement::value(int col) const
{
    switch (columnType(col)) {
    case SQLITE_NULL:
        return {};
    case SQLITE_INTEGER:
        return QVariant(integer(col));
    case SQLITE_FLOAT:
        return QVariant(real(col));
    case SQLITE_BLOB:
        return QVariant(blob(col));
    default:
        return QVariant(text(col));
    }
}

qint64 Statement::integer(int col) const { return m_pg ? m_pg->integer(col) : sqlite3_column_int64(m_stmt, col); }

double Statement::real(int col) const { return m_pg ? m_pg->real(col) : sqlite3_column_double(m_stmt, col); }

QString Statement::text(int col) const
{
    if (m_pg) {
        int n = 0;
        const char* t = m_pg->rawText(col, &n);
        // A NULL column gives a null QString, which is distinct from an empty one.
        return t ? QString::fromUtf8(t, n) : QString();
    }
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, col));
    return t ? QString::fromUtf8(t, sqlite3_column_bytes(m_stmt, col)) : QString();
}

// --- Database --------------------------------------------------------------

Database::Database() = default;

Database::~Database()
{
    close();
}

void Database::open(const QString& path)
{
    // Reopening first drops the previous connection and its engine.
    close();
    sqlite3* db = nullptr;
    const QByteArray p = path.toUtf8();
    // One thread uses a connection: the engine's own mutex would only cost time on every step.
    const int rc = sqlite3_open_v2(p.constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // The message is built before sqlite3_close, because the handle's error text goes with it.
        // SQLite may allocate a handle even when opening fails, so it is closed here.
        const QString msg = QStringLiteral("Не удалось открыть базу данных %1: %2").arg(path, engineMessage(db, rc));
        sqlite3_close(db);
        throw DbError(msg, rc);
    }
    m_db = db;
    m_path = path;
    m_engine = std::make_unique<SqliteEngine>(*this);
    // With extended codes off, sqlite3_errcode and therefore lastErrorCode report primary codes
    // only.
    sqlite3_extended_result_codes(m_db, 0);
    // Several workstations share the file: wait a little on a lock before reporting busy.
    setBusyTimeout(m_busyTimeoutMs);
    // Foreign-key enforcement is a per-connection setting, so it is switched off on every open.
    exec(QStringLiteral("PRAGMA foreign_keys = OFF"));
}

void Database::openServer(const ServerConnection& where)
{
    close();
    auto pg = std::make_unique<PgConnection>();
    pg->open(where);
    // m_pg is assigned only after pg->open succeeds; a failed connect leaves the Database closed,
    // since close() ran first.
    m_pg = std::move(pg);
    m_path = where.display();
    m_engine = std::make_unique<PostgresEngine>(*this, *m_pg);
    m_pg->setLockTimeout(m_busyTimeoutMs);
}

void Database::close()
{
    // The engine goes first: it was built on this Database and its connection, which close below.
    m_engine.reset();
    if (m_db) {
        // close_v2 defers the real close until outstanding statements are finalized.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    m_pg.reset();
}

Engine& Database::engine() const
{
    if (!m_engine)
        throw DbError(QStringLiteral("Нет соединения с базой данных"), SQLITE_MISUSE);
    return *m_engine;
}

QStringList Database::columns(const QString& table)
{
    return engine().columns(table);
}

namespace {

// Polls often instead of the engine's growing back-off: with several workstations
// committing in turn, long sleeps let a waiting reader starve.
int busyHandler(void* arg, int attempt)
{
    auto* db = static_cast<Database*>(arg);
    const int timeoutMs = db->busyTimeout();
    // onBusyWait fires once per wait, on the first retry only.
    if (attempt == 0 && db->onBusyWait)
        db->onBusyWait();
    // A commit holds the lock for a few milliseconds: a short step takes the file soon after
    // it is free, so two workstations registering at once lose little to waiting.
    constexpr int kStepUs = 250;
    // Elapsed time is counted in 250 µs steps, not by the clock. The default 5000 ms allows 20000
    // attempts; returning 0 makes SQLite report SQLITE_BUSY.
    if (qint64(attempt) * kStepUs >= qint64(timeoutMs) * 1000)
        return 0;
    std::this_thread::sleep_for(std::chrono::microseconds(kStepUs));
    return 1;
}

} // namespace

void Database::setBusyTimeout(int ms)
{
    // The value is stored even with no connection open, so the next open() or openServer() applies
    // it.
    m_busyTimeoutMs = ms;
    if (m_pg)
        m_pg->setLockTimeout(ms);
    if (m_db) {
        // With 0 or less, the handler is removed and a locked file fails at once with busy.
        if (ms > 0)
            sqlite3_busy_handler(m_db, busyHandler, this);
        else
            sqlite3_busy_handler(m_db, nullptr, nullptr);
    }
}

int Database::exec(const QString& sql, const QVariantList& params)
{
    Statement st(*this, sql, params);
    // On a server, only text starting with SELECT counts as read-only; on the file, SQLite's own
    // analysis of the prepared statement decides.
    const bool readOnly = m_pg ? QStringView(sql).trimmed().startsWith(u"SELECT", Qt::CaseInsensitive)
                               : sqlite3_stmt_readonly(st.handle()) != 0;
    // With the change history attached, a lone data change gets a transaction of its own, so
    // its record is written with it (the commit refuses a tracked change without one).
    if (needsTransaction && !inTransaction() && !readOnly) {
        // Only a recorded table's change takes the write lock early; a temporary table's does not.
        static const QRegularExpression target(
            QStringLiteral("^\\s*(?:INSERT(?:\\s+OR\\s+\\w+)?\\s+INTO|REPLACE\\s+INTO|UPDATE(?:\\s+OR\\s+\\w+)?|"
                           "DELETE\\s+FROM)\\s+(?:main\\.)?(\\w+)"),
            QRegularExpression::CaseInsensitiveOption);
        // Capture 1 is the target table without a "main." prefix: "UPDATE OR IGNORE main.orders
        // SET ..." captures "orders". Text that does not match is treated as a data change only
        // when it starts with WITH.
        const QRegularExpressionMatch m = target.match(sql);
        const bool dataChange = m.hasMatch() ? needsTransaction(m.captured(1))
                                             : QStringView(sql).trimmed().startsWith(u"WITH", Qt::CaseInsensitive);
        if (dataChange) {
            // If a step throws, tx is destroyed uncommitted and rolls back.
            Transaction tx(*this, Transaction::Mode::Immediate);
            while (st.step()) {
            }
            // The count is read before commit(), because beforeCommit may write history rows that
            // would replace changes().
            const int changed = changes();
            tx.commit();
            return changed;
        }
    }
    while (st.step()) {
    }
    return changes();
}

void Database::execScript(const QString& script)
{
    if (m_pg) {
        // On a server, the whole script goes to the server connection.
        m_pg->runScript(script);
        return;
    }
    if (!m_db)
        throw DbError(QStringLiteral("Нет соединения с базой данных"), SQLITE_MISUSE);
    const QByteArray text = script.toUtf8();
    char* err = nullptr;
    // sqlite3_exec runs the statements in order and stops at the first failure; statements already
    // run stay applied unless a transaction surrounds them.
    const int rc = sqlite3_exec(m_db, text.constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        // sqlite3_exec's own message is preferred and must be released with sqlite3_free, which
        // ignores null.
        const QString msg = err ? engineErrorText(rc, QString::fromUtf8(err)) : engineMessage(m_db, rc);
        sqlite3_free(err);
        throw DbError(msg, rc);
    }
}

QVariant Database::scalar(const QString& sql, const QVariantList& params)
{
    Statement st(*this, sql, params);
    // Only the first row is read; the rest is discarded when st is destroyed.
    if (st.step() && st.columnCount() > 0)
        return st.value(0);
    return {};
}

QList<QVariantList> Database::rows(const QString& sql, const QVariantList& params)
{
    Statement st(*this, sql, params);
    QList<QVariantList> out;
    // The count is taken before stepping; on a server, server() runs the cursor for it.
    const int n = st.columnCount();
    while (st.step()) {
        QVariantList row;
        row.reserve(n);
        for (int c = 0; c < n; ++c)
            row.append(st.value(c));
        out.append(row);
    }
    return out;
}

QStringList Database::tables(const QString& likePattern)
{
    return engine().tables(likePattern);
}

bool Database::tableExists(const QString& name)
{
    return engine().tableExists(name);
}

qint64 Database::lastInsertId() const
{
    if (m_pg)
        return m_pg->lastInsertId;
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}

void Database::setLastInsertId(qint64 id)
{
    if (m_pg)
        m_pg->lastInsertId = id;
    else if (m_db)
        sqlite3_set_last_insert_rowid(m_db, id);
}

int Database::changes() const
{
    if (m_pg)
        return m_pg->changes;
    return m_db ? sqlite3_changes(m_db) : 0;
}

int Database::lastErrorCode() const
{
    if (m_pg)
        return m_pg->lastCode;
    // With no connection, SQLITE_MISUSE is reported.
    return m_db ? sqlite3_errcode(m_db) : SQLITE_MISUSE;
}

QString Database::lastErrorText() const
{
    if (m_pg)
        return m_pg->lastText;
    return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString();
}

bool Database::inTransaction() const
{
    if (m_pg)
        return m_pg->inTransaction();
    // Autocommit being off means a transaction is open.
    return m_db && !sqlite3_get_autocommit(m_db);
}

// Always false on a server, where m_db is null.
bool Database::isReadOnly() const { return m_db && sqlite3_db_readonly(m_db, "main") == 1; }

void Database::raise(int rc, const QString& context) const
{
    // The text is composed the same way as for the file, but the engine text comes from the server
    // connection's last error.
    if (m_pg)
        throw DbError(context.isEmpty() ? engineErrorText(rc, m_pg->lastText) : context + QStringLiteral(": ") + engineErrorText(rc, m_pg->lastText), rc);
    // Any context is prefixed as "context: message".
    QString msg = engineMessage(m_db, rc);
    if (!context.isEmpty())
        msg = context + QStringLiteral(": ") + msg;
    throw DbError(msg, rc);
}

// The previous value is captured before the change and restored by the destructor, so nested
// scopes unwind in reverse order.
ScopedBusyTimeout::ScopedBusyTimeout(Database& db, int ms) : m_db(db), m_previous(db.busyTimeout())
{
    m_db.setBusyTimeout(ms);
}

ScopedBusyTimeout::~ScopedBusyTimeout()
{
    m_db.setBusyTimeout(m_previous);
}

// --- Transaction -----------------------------------------------------------

Transaction::Transaction(Database& db, Mode mode) : m_db(db)
{
    // m_open is set only after begin succeeds; a failed begin throws from the constructor, and no
    // destructor runs.
    db.engine().begin(mode == Mode::Immediate);
    m_open = true;
}

Transaction::~Transaction()
{
    if (m_open) {
        try {
            // Runs only when the transaction is left without commit(). Errors are swallowed
            // because this may run during unwinding.
            m_db.exec(QStringLiteral("ROLLBACK"));
        } catch (...) {
            // Nothing sensible to do while unwinding.
        }
    }
}

void Transaction::commit()
{
    // beforeCommit runs inside the open transaction; if it throws, m_open stays true and the
    // destructor rolls back.
    if (m_db.beforeCommit)
        m_db.beforeCommit();
    // If COMMIT throws, m_open remains true, so the destructor attempts a ROLLBACK.
    m_db.exec(QStringLiteral("COMMIT"));
    m_open = false;
}

} // namespace velmora
