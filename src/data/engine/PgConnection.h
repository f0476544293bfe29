#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <vector>

struct pg_conn;
struct pg_result;

namespace velmora {

// Where the office's server database is (the SQL section of Inquiry.ini).
struct ServerConnection {
    QString host = QStringLiteral("localhost");
    int port = 5432;
    QString user;
    QString password; // empty: libpq's password file and environment apply
    QString database;
    QString sslmode = QStringLiteral("prefer");

    // A libpq connection string with every value quoted as libpq wants it.
    QByteArray conninfo() const;
    // The same for the server's own programs (pg_dump): without the password, which reaches them
    // through their environment, and without this program's session settings.
    QByteArray toolConninfo() const;
    // "база inquiry на сервере host:5432" for messages.
    QString display() const;
    // Reads libpq-style "key=value" pairs (host, port, user, password, dbname, sslmode) over the
    // values already set. False, with the pair in `bad`, at a key it does not know or a port that
    // is not a number.
    bool readKeywords(const QString& text, QString* bad = nullptr);
};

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

    [[noreturn]] void raise(pg_result* res, const QString& context = {});

private:
    pg_conn* m_conn = nullptr;
    ServerConnection m_where;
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
