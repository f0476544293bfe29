#include "data/engine/Database.h"

#include "data/engine/PgConnection.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>

#include <sqlite3.h>

#include <chrono>
#include <thread>

namespace velmora {

namespace {

QString engineMessage(sqlite3* db, int rc)
{
    const QString own = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    return engineErrorText(rc, own);
}

} // namespace

QString engineErrorText(int rc, const QString& engineText)
{
    QString sentence;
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
    default:
        return engineText;
    }
    if (engineText.isEmpty())
        return sentence;
    return sentence + QStringLiteral(" (") + engineText + QLatin1Char(')');
}

QDate storedDate(const QVariant& value)
{
    return QDate::fromString(value.toString().left(10), QStringLiteral("yyyy-MM-dd"));
}

StorageKind storageKind(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return StorageKind::Null;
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
    if (!db.isOpen())
        throw DbError(QStringLiteral("Нет соединения с базой данных"), SQLITE_MISUSE);
    if (db.isServer()) {
        m_pg = std::make_unique<PgCursor>(translateForServer(sql));
        bindAll(params);
        return;
    }
    const QByteArray text = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(db.handle(), text.constData(), int(text.size()), &m_stmt, nullptr);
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
    sqlite3_finalize(m_stmt);
}

PgCursor* Statement::server() const
{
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
            rc = sqlite3_bind_blob(m_stmt, index1, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray t = value.typeId() == QMetaType::QDate
                ? value.toDate().toString(QStringLiteral("yyyy-MM-dd")).toUtf8()
                : value.toString().toUtf8();
            rc = sqlite3_bind_text(m_stmt, index1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        }
        }
    }
    if (rc != SQLITE_OK)
        m_db.raise(rc);
}

void Statement::bindAll(const QVariantList& params)
{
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
        return kind == 0 ? SQLITE_NULL : kind; // 1..4 are SQLite's INTEGER, FLOAT, TEXT, BLOB
    }
    return sqlite3_column_type(m_stmt, col);
}

int Statement::parameterIndex(const QString& name) const
{
    if (m_pg)
        return m_pg->text().named.value(name.toUtf8(), 0);
    return sqlite3_bind_parameter_index(m_stmt, name.toUtf8().constData());
}

QByteArray Statement::blob(int col) const
{
    if (m_pg)
        return m_pg->blob(col);
    const void* p = sqlite3_column_blob(m_stmt, col);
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
    close();
    sqlite3* db = nullptr;
    const QByteArray p = path.toUtf8();
    // One thread uses a connection: the engine's own mutex would only cost time on every step.
    const int rc = sqlite3_open_v2(p.constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = QStringLiteral("Не удалось открыть базу данных %1: %2").arg(path, engineMessage(db, rc));
        sqlite3_close(db);
        throw DbError(msg, rc);
    }
    m_db = db;
    m_path = path;
    sqlite3_extended_result_codes(m_db, 0);
    // Several workstations share the file: wait a little on a lock before reporting busy.
    setBusyTimeout(m_busyTimeoutMs);
    exec(QStringLiteral("PRAGMA foreign_keys = OFF"));
}

void Database::openServer(const ServerConnection& where)
{
    close();
    auto pg = std::make_unique<PgConnection>();
    pg->open(where);
    m_pg = std::move(pg);
    m_path = where.display();
    m_pg->setLockTimeout(m_busyTimeoutMs);
}

qint64 Database::dataVersion()
{
    if (m_pg)
        return m_pg->changeCount();
    return scalar(QStringLiteral("PRAGMA data_version")).toLongLong();
}

void Database::close()
{
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    m_pg.reset();
}

void Database::announceCommits(const QStringList& tables)
{
    if (!m_pg)
        return;
    // Only what is missing: several workstations starting at once must not replace each other's.
    QString script;
    if (scalar(QStringLiteral("SELECT COUNT(*) FROM pg_proc WHERE proname = 'velmora_announce_change'")).toLongLong() == 0)
        script = QStringLiteral(
            "CREATE OR REPLACE FUNCTION velmora_announce_change() RETURNS trigger LANGUAGE plpgsql AS $$\n"
            "BEGIN PERFORM pg_notify('velmora_change', TG_TABLE_NAME); RETURN NULL; END $$;\n");
    QStringList have;
    for (const QVariantList& r : rows(QStringLiteral("SELECT c.relname FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid "
                                                     "WHERE t.tgname = 'velmora_announce'")))
        have << r.value(0).toString();
    // Table names come from the program (letters and a checked year), never from a user.
    for (const QString& t : tables)
        if (!have.contains(t.toLower()))
            script += QStringLiteral("CREATE OR REPLACE TRIGGER velmora_announce AFTER INSERT OR UPDATE OR DELETE ON %1 "
                                 "FOR EACH STATEMENT EXECUTE FUNCTION velmora_announce_change();\n")
                      .arg(t);
    if (!script.isEmpty())
        execScript(script);
}

QString Database::dayNumber(const QString& expr) const
{
    if (m_pg) {
        // Only a whole 'yyyy-MM-dd' becomes a day; anything else is NULL, as julianday makes it.
        return QStringLiteral("(CASE WHEN (%1) ~ '^[0-9]{4}-[0-9]{2}-[0-9]{2}$' THEN CAST(%1 AS date) - DATE '2000-01-01' END)")
            .arg(expr);
    }
    return QStringLiteral("julianday(%1)").arg(expr);
}

QStringList Database::columns(const QString& table)
{
    QStringList out;
    if (m_pg) {
        for (const QVariantList& r : rows(QStringLiteral("SELECT column_name FROM information_schema.columns WHERE "
                                                         "table_schema = current_schema() AND table_name = ?1 "
                                                         "ORDER BY ordinal_position"),
                                          {table.toLower()}))
            out << r.value(0).toString();
        return out;
    }
    // PRAGMA takes no bound parameter: the name is quoted as an identifier.
    QString quoted = table;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    for (const QVariantList& r : rows(QStringLiteral("PRAGMA table_info(\"%1\")").arg(quoted)))
        out << r.value(1).toString();
    return out;
}

int Database::schemaVersion()
{
    if (m_pg) {
        // The server keeps it in a one-row table the creation script makes.
        if (!tableExists(QStringLiteral("schema_version")))
            return 0;
        return scalar(QStringLiteral("SELECT MAX(version) FROM schema_version")).toInt();
    }
    return scalar(QStringLiteral("PRAGMA user_version")).toInt();
}

void Database::setSchemaVersion(int version)
{
    if (m_pg) {
        exec(QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version (version bigint NOT NULL)"));
        exec(QStringLiteral("DELETE FROM schema_version"));
        exec(QStringLiteral("INSERT INTO schema_version (version) VALUES (?1)"), {version});
        return;
    }
    // The version is an integer we own; PRAGMA takes no bound parameter.
    exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

namespace {

// Polls often instead of the engine's growing back-off: with several workstations
// committing in turn, long sleeps let a waiting reader starve.
int busyHandler(void* arg, int attempt)
{
    auto* db = static_cast<Database*>(arg);
    const int timeoutMs = db->busyTimeout();
    if (attempt == 0 && db->onBusyWait)
        db->onBusyWait();
    // A commit holds the lock for a few milliseconds: a short step takes the file soon after
    // it is free, so two workstations registering at once lose little to waiting.
    constexpr int kStepUs = 250;
    if (qint64(attempt) * kStepUs >= qint64(timeoutMs) * 1000)
        return 0;
    std::this_thread::sleep_for(std::chrono::microseconds(kStepUs));
    return 1;
}

} // namespace

void Database::setBusyTimeout(int ms)
{
    m_busyTimeoutMs = ms;
    if (m_pg)
        m_pg->setLockTimeout(ms);
    if (m_db) {
        if (ms > 0)
            sqlite3_busy_handler(m_db, busyHandler, this);
        else
            sqlite3_busy_handler(m_db, nullptr, nullptr);
    }
}

int Database::exec(const QString& sql, const QVariantList& params)
{
    Statement st(*this, sql, params);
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
        const QRegularExpressionMatch m = target.match(sql);
        const bool dataChange = m.hasMatch() ? needsTransaction(m.captured(1))
                                             : QStringView(sql).trimmed().startsWith(u"WITH", Qt::CaseInsensitive);
        if (dataChange) {
            Transaction tx(*this, Transaction::Mode::Immediate);
            while (st.step()) {
            }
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
        m_pg->runScript(script);
        return;
    }
    if (!m_db)
        throw DbError(QStringLiteral("Нет соединения с базой данных"), SQLITE_MISUSE);
    const QByteArray text = script.toUtf8();
    char* err = nullptr;
    const int rc = sqlite3_exec(m_db, text.constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        const QString msg = err ? engineErrorText(rc, QString::fromUtf8(err)) : engineMessage(m_db, rc);
        sqlite3_free(err);
        throw DbError(msg, rc);
    }
}

QVariant Database::scalar(const QString& sql, const QVariantList& params)
{
    Statement st(*this, sql, params);
    if (st.step() && st.columnCount() > 0)
        return st.value(0);
    return {};
}

QList<QVariantList> Database::rows(const QString& sql, const QVariantList& params)
{
    Statement st(*this, sql, params);
    QList<QVariantList> out;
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
    if (m_pg) {
        QStringList out;
        for (const QVariantList& r : rows(QStringLiteral("SELECT table_name FROM information_schema.tables WHERE "
                                                         "table_schema = current_schema() AND table_name ILIKE ?1 "
                                                         "ORDER BY table_name COLLATE \"C\""),
                                          {likePattern}))
            out << r.value(0).toString();
        return out;
    }
    Statement st(*this,
                 QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE ?1 ORDER BY name"),
                 {likePattern});
    QStringList out;
    while (st.step())
        out << st.text(0);
    return out;
}

bool Database::tableExists(const QString& name)
{
    if (m_pg)
        return scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = current_schema() "
                                     "AND table_name = lower(?1)"),
                      {name})
                   .toLongLong()
            > 0;
    return scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE"),
                  {name})
               .toLongLong()
        > 0;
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
    return m_db && !sqlite3_get_autocommit(m_db);
}

bool Database::isReadOnly() const { return m_db && sqlite3_db_readonly(m_db, "main") == 1; }

void Database::backupTo(const QString& path)
{
    if (m_pg)
        throw DbError(QStringLiteral("Копию базы данных на сервере делает pg_dump"), SQLITE_MISUSE);
    if (!m_db)
        throw DbError(QStringLiteral("Нет соединения с базой данных"), SQLITE_MISUSE);
    sqlite3* dest = nullptr;
    const QByteArray p = path.toUtf8();
    int rc = sqlite3_open(p.constData(), &dest);
    if (rc == SQLITE_OK) {
        sqlite3_backup* b = sqlite3_backup_init(dest, "main", m_db, "main");
        if (b) {
            do {
                rc = sqlite3_backup_step(b, 256);
                if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
                    sqlite3_sleep(50);
            } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
            sqlite3_backup_finish(b);
        }
        rc = sqlite3_errcode(dest);
    }
    if (rc != SQLITE_OK && rc != SQLITE_DONE) {
        const QString msg = engineMessage(dest, rc);
        sqlite3_close(dest);
        throw DbError(QStringLiteral("Не удалось сделать копию базы данных: %1").arg(msg), rc);
    }
    sqlite3_close(dest);
}

void Database::raise(int rc, const QString& context) const
{
    if (m_pg)
        throw DbError(context.isEmpty() ? engineErrorText(rc, m_pg->lastText) : context + QStringLiteral(": ") + engineErrorText(rc, m_pg->lastText), rc);
    QString msg = engineMessage(m_db, rc);
    if (!context.isEmpty())
        msg = context + QStringLiteral(": ") + msg;
    throw DbError(msg, rc);
}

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
    if (db.isServer()) {
        db.exec(QStringLiteral("BEGIN"));
        if (mode == Mode::Immediate) {
            // Writers that read before they write (the next registration number, a new year's
            // tables) take one lock for the transaction, as the file's write lock serialises them:
            // whatever they read after it is what the previous writer committed.
            try {
                db.scalar(QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(kWriterLockKey));
            } catch (...) {
                // A throwing constructor runs no destructor: end the failed transaction here.
                try {
                    db.exec(QStringLiteral("ROLLBACK"));
                } catch (...) {
                }
                throw;
            }
        }
        m_open = true;
        return;
    }
    db.exec(mode == Mode::Immediate ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"));
    m_open = true;
}

Transaction::~Transaction()
{
    if (m_open) {
        try {
            m_db.exec(QStringLiteral("ROLLBACK"));
        } catch (...) {
            // Nothing sensible to do while unwinding.
        }
    }
}

void Transaction::commit()
{
    if (m_db.beforeCommit)
        m_db.beforeCommit();
    m_db.exec(QStringLiteral("COMMIT"));
    m_open = false;
}

} // namespace velmora
