#pragma once

#include "app/Error.h"
#include "data/engine/Engine.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace velmora {

class Database;
class PgConnection;
class PgCursor;
struct ServerConnection;

// Which engine holds the office's data: the shared file (the default) or a PostgreSQL server.
enum class Backend { Sqlite, Postgres };

// How a value is stored: the one place that maps Qt's types onto the engine's.
enum class StorageKind { Null, Integer, Real, Text, Blob };
StorageKind storageKind(const QVariant& value);
// A date as bound below ('yyyy-MM-dd', a time after it ignored); invalid for anything else.
QDate storedDate(const QVariant& value);

// The clerk's sentence for an engine failure, the engine's own text kept in brackets.
// Result codes without a sentence of their own (SQL errors) keep the engine's text alone.
QString engineErrorText(int rc, const QString& engineText);

// One prepared statement. Values are always bound, never spliced into the text.
// Binding: QVariant() / null -> NULL, integral types -> INTEGER, double -> REAL,
// QDate -> 'yyyy-MM-dd' text, anything else -> UTF-8 text.
class Statement {
public:
    Statement(Database& db, const QString& sql, const QVariantList& params = {});
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(int index1, const QVariant& value); // 1-based
    void bindAll(const QVariantList& params);
    bool step();  // true while a row is available
    void reset();

    int columnCount() const;
    QString columnName(int col) const;
    bool isNull(int col) const;
    QVariant value(int col) const; // NULL -> invalid QVariant; INTEGER -> qint64; REAL -> double; TEXT -> QString
    qint64 integer(int col) const;
    double real(int col) const;
    QString text(int col) const;
    QByteArray blob(int col) const;
    // Raw column access for bulk loading without conversions.
    int columnType(int col) const; // SQLite's numbering on both engines: SQLITE_INTEGER, ... SQLITE_NULL
    const char* rawText(int col, int* bytes) const;
    // The index of a named parameter (":name"), 0 when the statement has none of that name.
    int parameterIndex(const QString& name) const;

    // The SQLite statement, or null on a server (callers keep a generic path for that).
    sqlite3_stmt* handle() const { return m_stmt; }

private:
    PgCursor* server() const;

    Database& m_db;
    sqlite3_stmt* m_stmt = nullptr;
    std::unique_ptr<PgCursor> m_pg;
};

// The one connection to the office's database: the shared file, or a PostgreSQL server.
// Statements, scripts and transactions are the same on both; what differs is asked of engine().
class Database {
public:
    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens (creating when missing) the file. Throws DbError on failure.
    void open(const QString& path);
    // Connects to a PostgreSQL database. Throws DbError on failure.
    void openServer(const ServerConnection& where);
    void close();
    bool isOpen() const { return m_db != nullptr || m_pg != nullptr; }
    // The file, or the server database's name for messages.
    QString path() const { return m_path; }
    // Which engine: for the engine implementations and the connection's set-up only. Feature
    // code asks engine() instead.
    bool isServer() const { return m_pg != nullptr; }
    // The engines' own connections, for their implementations: the SQLite handle (null on a
    // server) and the server's connection (null on the file).
    sqlite3* handle() const { return m_db; }
    PgConnection* server() const { return m_pg.get(); }

    // What the two engines do differently, asked by feature code (see Engine.h). Throws DbError
    // when the connection is not open.
    Engine& engine() const;

    // Column names of a table in order (empty when there is no such table).
    QStringList columns(const QString& table);

    // Milliseconds the engine waits on a locked file before reporting busy.
    void setBusyTimeout(int ms);
    int busyTimeout() const { return m_busyTimeoutMs; }
    // Called when a statement starts waiting on a lock held elsewhere (the window shows a busy cursor).
    std::function<void()> onBusyWait;

    // Runs one statement with bound values; returns the number of changed rows.
    int exec(const QString& sql, const QVariantList& params = {});
    // Runs a text of several statements in order, as one batch.
    void execScript(const QString& script);
    // The first column of the first row, or an invalid QVariant when there is none.
    QVariant scalar(const QString& sql, const QVariantList& params = {});
    // Every row of a query as a list of values.
    QList<QVariantList> rows(const QString& sql, const QVariantList& params = {});
    // Names of the tables matching a LIKE pattern.
    QStringList tables(const QString& likePattern);
    bool tableExists(const QString& name);

    qint64 lastInsertId() const;
    // Puts back the id a caller will read after writes of its own (the history's rows).
    void setLastInsertId(qint64 id);
    int changes() const;
    int lastErrorCode() const;
    QString lastErrorText() const;
    bool inTransaction() const;
    // The engine opened the file for reading only (no write permission on it).
    bool isReadOnly() const;
    // The change history hooks in here: Transaction::commit calls beforeCommit just before
    // COMMIT (a throw rolls the transaction back), and writers that are not in a transaction
    // open one for a table that needsTransaction names, so its change is recorded with it.
    std::function<void()> beforeCommit;
    std::function<bool(const QString& table)> needsTransaction;
    bool writeNeedsTransaction(const QString& table) const
    {
        return needsTransaction && !inTransaction() && needsTransaction(table);
    }

    [[noreturn]] void raise(int rc, const QString& context = {}) const;

private:
    sqlite3* m_db = nullptr;
    std::unique_ptr<PgConnection> m_pg;
    std::unique_ptr<Engine> m_engine; // made with the connection, gone before it closes
    QString m_path;
    int m_busyTimeoutMs = 5000;
};

// Waits a different time on a locked file while it lives (a post gives up sooner than a read).
class ScopedBusyTimeout {
public:
    ScopedBusyTimeout(Database& db, int ms);
    ~ScopedBusyTimeout();
    ScopedBusyTimeout(const ScopedBusyTimeout&) = delete;
    ScopedBusyTimeout& operator=(const ScopedBusyTimeout&) = delete;

private:
    Database& m_db;
    int m_previous;
};

// RAII transaction: commits on commit(), rolls back when left without it.
class Transaction {
public:
    // The server's advisory lock that immediate transactions take ("VELMORA" in ASCII).
    static constexpr qint64 kWriterLockKey = 0x56454C4D4F5241;
    enum class Mode { Deferred, Immediate };
    explicit Transaction(Database& db, Mode mode = Mode::Deferred);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    Database& m_db;
    bool m_open = false;
};

} // namespace velmora
