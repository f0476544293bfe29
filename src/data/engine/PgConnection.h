#pragma once

#include "data/engine/ServerConnection.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <vector>

struct pg_conn;
struct pg_result;

namespace velmora {

// A statement's text rewritten for the server: SQLite's ?, ?N and :name placeholders become $N.
struct PgStatementText {
    QByteArray sql;
    int parameterCount = 0;
    QHash<QByteArray, int> named; // ":name" -> 1-based index
    QString insertTable;          // the table of an INSERT that has no RETURNING of its own
};
PgStatementText translateForServer(const QString& sql);

// The result code the rest of the program knows (SQLite's numbering) for a server SQLSTATE.
int pgResultCode(const char* sqlstate);

// One connection to a PostgreSQL server through libpq; the Database object owns it.
class PgConnection {
public:
    PgConnection() = default;
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    void open(const ServerConnection& where); // throws DbError
    pg_conn* handle() const { return m_conn; }
    // What open() was given: the server's own programs (pg_dump) reach the same database.
    const ServerConnection& where() const { return m_where; }

    // Runs a translated statement with its values (text, or bytes for a blob). Throws DbError.
    pg_result* run(const PgStatementText& text, const std::vector<QVariant>& values);
    // Runs a text of several statements without values.
    void runScript(const QString& script);
    // Runs a statement that sets the session up, and again on every new session after a loss.
    void keepInSession(const QString& key, const PgStatementText& text);
    void endSession(const QString& key);

    bool inTransaction() const;
    void setLockTimeout(int ms);
    // Commits that other connections announced since the last call (LISTEN/NOTIFY).
    qint64 changeCount();
    // Whether a table has an identity id (its INSERTs return the new id).
    bool hasIdentityId(const QString& table);
    void forgetTables() { m_identityKnown = false; }

    qint64 lastInsertId = 0;
    int changes = 0;
    int lastCode = 0;
    QString lastText;

    // A connection found lost is said as such; `atCommit`: the statement was a COMMIT.
    [[noreturn]] void raise(pg_result* res, const QString& context = {}, bool atCommit = false);

private:
    // The session as every connection starts it: notices kept quiet, change notices subscribed.
    void startSession();
    // Opens a connection the server or the network dropped again before the next statement;
    // true when `sql` is a ROLLBACK that has nothing left to roll back.
    bool reconnectIfLost(const QByteArray& sql);
    [[noreturn]] void raiseLost(const QString& why, bool atCommit = false);
    void noteTransaction();
    // Advances a reconnection without blocking for long; started again after a growing pause.
    void reconnectInBackground();

    pg_conn* m_conn = nullptr;
    ServerConnection m_where;
    bool m_inTransaction = false; // as the last statement that reached the server left it
    QList<QPair<QString, PgStatementText>> m_sessionStatements; // run again on a new session
    bool m_resetting = false;     // a background reconnection is under way
    qint64 m_retryPauseMs = 0;
    qint64 m_nextAttemptMs = 0;   // wall-clock ms before which no new attempt starts
    int m_lockTimeoutMs = -1;
    qint64 m_changeCount = 0;
    int m_ownPid = 0;
    bool m_identityKnown = false;
    QSet<QString> m_identityTables;
};

// The rows of one executed statement.
class PgCursor {
public:
    explicit PgCursor(PgStatementText text) : m_text(std::move(text)) {}
    ~PgCursor();
    PgCursor(const PgCursor&) = delete;
    PgCursor& operator=(const PgCursor&) = delete;

    const PgStatementText& text() const { return m_text; }
    void bind(int index1, const QVariant& value);
    bool step(PgConnection& conn);
    void reset();
    // Executes on first need, so that the column names are known before the first step.
    void ensureRun(PgConnection& conn);

    int columnCount() const;
    QString columnName(int col) const;
    bool isNull(int col) const;
    // 0 null, 1 integer, 2 real, 3 text, 4 blob (the order of SQLite's types).
    int columnKind(int col) const;
    const char* rawText(int col, int* bytes) const;
    qint64 integer(int col) const;
    double real(int col) const;
    QByteArray blob(int col) const;

private:
    PgStatementText m_text;
    std::vector<QVariant> m_values;
    pg_result* m_res = nullptr;
    bool m_ran = false;
    std::vector<uint8_t> m_kinds;
    int m_row = -1;
    int m_rows = 0;
    // The last null check, by row and column (forgotten when the result changes).
    mutable int m_nullRow = -1;
    mutable int m_nullCol = -1;
    mutable bool m_null = false;
};

} // namespace velmora
