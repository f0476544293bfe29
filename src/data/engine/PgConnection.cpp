#include "data/engine/PgConnection.h"

#include "app/Error.h"
#include "data/engine/Database.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>

#include <libpq-fe.h>

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace velmora {

namespace {

// libpq's quoting of a connection-string value: in single quotes, \ and ' escaped.
QByteArray quotedValue(const QString& v)
{
    QByteArray out = "'";
    for (const char c : v.toUtf8()) {
        if (c == '\'' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '\'';
    return out;
}

// Result codes shared with the SQLite side (the numbers are SQLite's).
constexpr int kError = 1;
constexpr int kPerm = 3;
constexpr int kBusy = 5;
constexpr int kReadOnly = 8;
constexpr int kIoErr = 10;
constexpr int kFull = 13;
constexpr int kCantOpen = 14;
constexpr int kConstraint = 19;
constexpr int kMisuse = 21;

QString serverText(const PGresult* res, const PGconn* conn)
{
    if (res) {
        if (const char* primary = PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY))
            return QString::fromUtf8(primary);
    }
    return QString::fromUtf8(PQerrorMessage(conn)).trimmed();
}

enum Kind : uint8_t { kNullKind = 0, kIntegerKind = 1, kRealKind = 2, kTextKind = 3, kBlobKind = 4, kNumericKind = 5, kBoolKind = 6 };

uint8_t kindOfType(Oid type)
{
    switch (type) {
    case 20: // int8
    case 21: // int2
    case 23: // int4
    case 26: // oid
        return kIntegerKind;
    case 16:
        return kBoolKind;
    case 700:
    case 701:
        return kRealKind;
    case 1700: // numeric: SUM over integers comes back as numeric
        return kNumericKind;
    case 17:
        return kBlobKind;
    default:
        return kTextKind;
    }
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}

} // namespace

QByteArray ServerConnection::conninfo() const
{
    QByteArray s = "host=" + quotedValue(host) + " port=" + QByteArray::number(port);
    if (!user.isEmpty())
        s += " user=" + quotedValue(user);
    if (!password.isEmpty())
        s += " password=" + quotedValue(password);
    s += " dbname=" + quotedValue(database);
    s += " sslmode=" + quotedValue(sslmode.isEmpty() ? QStringLiteral("prefer") : sslmode);
    s += " application_name='velmora' connect_timeout=10 client_encoding='UTF8'";
    // A link that drops without a word (a VPN gone) is noticed within about half a minute
    // rather than after the system's TCP time-out of a quarter of an hour.
    s += " keepalives=1 keepalives_idle=15 keepalives_interval=5 keepalives_count=3 tcp_user_timeout=30000";
    return s;
}

QByteArray ServerConnection::toolConninfo() const
{
    QByteArray s = "host=" + quotedValue(host) + " port=" + QByteArray::number(port);
    if (!user.isEmpty())
        s += " user=" + quotedValue(user);
    s += " dbname=" + quotedValue(database);
    s += " sslmode=" + quotedValue(sslmode.isEmpty() ? QStringLiteral("prefer") : sslmode);
    s += " connect_timeout=10";
    return s;
}

QString ServerConnection::display() const
{
    return QStringLiteral("%1 (сервер %2:%3)").arg(database, host).arg(port);
}

bool ServerConnection::readKeywords(const QString& text, QString* bad)
{
    for (const QString& pair : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString key = pair.section(QLatin1Char('='), 0, 0);
        const QString value = pair.section(QLatin1Char('='), 1);
        bool ok = true;
        if (key == QLatin1String("host"))
            host = value;
        else if (key == QLatin1String("port"))
            port = value.toInt(&ok);
        else if (key == QLatin1String("user"))
            user = value;
        else if (key == QLatin1String("password"))
            password = value;
        else if (key == QLatin1String("dbname"))
            database = value;
        else if (key == QLatin1String("sslmode"))
            sslmode = value;
        else
            ok = false;
        if (!ok) {
            if (bad)
                *bad = pair;
            return false;
        }
    }
    return true;
}

PgStatementText translateForServer(const QString& source)
{
    PgStatementText out;
    QString sql = source;
    // The few spellings of the file engine that the program's own statements use: its name
    // for the temporary schema, and a rowid id in a table made at run time.
    static const QRegularExpression tempSchema(QStringLiteral("\\btemp\\.(?=\\w)"), QRegularExpression::CaseInsensitiveOption);
    sql.replace(tempSchema, QStringLiteral("pg_temp."));
    static const QRegularExpression create(QStringLiteral("^\\s*CREATE\\b"), QRegularExpression::CaseInsensitiveOption);
    if (create.match(sql).hasMatch()) {
        static const QRegularExpression rowid(QStringLiteral("\\bINTEGER\\s+PRIMARY\\s+KEY(\\s+AUTOINCREMENT)?"),
                                              QRegularExpression::CaseInsensitiveOption);
        sql.replace(rowid, QStringLiteral("bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"));
        static const QRegularExpression integer(QStringLiteral("\\bINTEGER\\b"), QRegularExpression::CaseInsensitiveOption);
        sql.replace(integer, QStringLiteral("bigint"));
        // The file's REAL is eight bytes; the server's real would be four.
        static const QRegularExpression real(QStringLiteral("\\bREAL\\b"), QRegularExpression::CaseInsensitiveOption);
        sql.replace(real, QStringLiteral("double precision"));
    }
    const QByteArray in = sql.toUtf8();
    QByteArray& o = out.sql;
    o.reserve(in.size() + 16);
    int highest = 0;
    const auto isWord = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; };
    const int n = int(in.size());
    for (int i = 0; i < n; ++i) {
        const char c = in[i];
        if (c == '\'' || c == '"') {
            // A quoted text or name passes unchanged; a doubled quote stays inside it.
            int j = i + 1;
            while (j < n) {
                if (in[j] == c) {
                    if (j + 1 < n && in[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            o += in.mid(i, j - i + 1);
            i = j;
        } else if (c == '-' && i + 1 < n && in[i + 1] == '-') {
            const int end = in.indexOf('\n', i);
            const int stop = end < 0 ? n : end;
            o += in.mid(i, stop - i);
            i = stop - 1;
        } else if (c == '/' && i + 1 < n && in[i + 1] == '*') {
            const int end = in.indexOf("*/", i + 2);
            const int stop = end < 0 ? n : end + 2;
            o += in.mid(i, stop - i);
            i = stop - 1;
        } else if (c == '?') {
            int j = i + 1;
            while (j < n && in[j] >= '0' && in[j] <= '9')
                ++j;
            int index = j > i + 1 ? in.mid(i + 1, j - i - 1).toInt() : highest + 1;
            highest = std::max(highest, index);
            o += '$' + QByteArray::number(index);
            i = j - 1;
        } else if (c == ':' && i + 1 < n && in[i + 1] != ':' && (i == 0 || in[i - 1] != ':')
                   && ((in[i + 1] >= 'a' && in[i + 1] <= 'z') || (in[i + 1] >= 'A' && in[i + 1] <= 'Z') || in[i + 1] == '_')) {
            int j = i + 1;
            while (j < n && isWord(in[j]))
                ++j;
            const QByteArray name = in.mid(i, j - i);
            int index = out.named.value(name, 0);
            if (index == 0) {
                index = ++highest;
                out.named.insert(name, index);
            }
            o += '$' + QByteArray::number(index);
            i = j - 1;
        } else {
            o += c;
        }
    }
    out.parameterCount = highest;
    static const QRegularExpression insert(QStringLiteral("^\\s*INSERT\\s+INTO\\s+(?:\"?\\w+\"?\\.)?\"?(\\w+)\"?"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression returning(QStringLiteral("\\bRETURNING\\b"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = insert.match(sql);
    if (m.hasMatch() && !returning.match(sql).hasMatch())
        out.insertTable = m.captured(1).toLower();
    return out;
}

int pgResultCode(const char* sqlstate)
{
    if (!sqlstate || std::strlen(sqlstate) != 5)
        return kError;
    const QByteArray s(sqlstate);
    if (s == "40001" || s == "40P01" || s == "55P03" || s == "55006" || s == "57014")
        return kBusy;
    if (s.startsWith("23"))
        return kConstraint;
    if (s.startsWith("08") || s == "57P01" || s == "57P02" || s == "57P03")
        return kIoErr;
    if (s == "53100")
        return kFull;
    if (s == "25006")
        return kReadOnly;
    if (s == "42501" || s.startsWith("28"))
        return kPerm;
    if (s == "3D000")
        return kCantOpen;
    return kError;
}

// --- PgConnection -----------------------------------------------------------

PgConnection::~PgConnection()
{
    if (m_conn)
        PQfinish(m_conn);
}

void PgConnection::open(const ServerConnection& where)
{
    const QByteArray info = where.conninfo();
    m_conn = PQconnectdb(info.constData());
    if (!m_conn || PQstatus(m_conn) != CONNECTION_OK) {
        const QString why = m_conn ? QString::fromUtf8(PQerrorMessage(m_conn)).trimmed() : QStringLiteral("нет памяти");
        if (m_conn)
            PQfinish(m_conn);
        m_conn = nullptr;
        throw DbError(QStringLiteral("Не удается установить подлючение к серверу базы данных %1: %2").arg(where.display(), why),
                      kCantOpen);
    }
    m_where = where;
    startSession();
}

void PgConnection::startSession()
{
    m_ownPid = PQbackendPID(m_conn);
    m_inTransaction = false;
    m_lockTimeoutMs = -1;
    forgetTables();
    // Other workstations' commits are announced on this channel by the tables' triggers.
    runScript(QStringLiteral("SET client_min_messages = warning; LISTEN velmora_change"));
    // What the program set the lost session up with (the change history's capture table).
    for (const auto& kept : std::as_const(m_sessionStatements))
        PQclear(run(kept.second, {}));
}

void PgConnection::keepInSession(const QString& key, const PgStatementText& text)
{
    endSession(key);
    m_sessionStatements.append({key, text});
    PQclear(run(text, {}));
}

void PgConnection::endSession(const QString& key)
{
    m_sessionStatements.removeIf([&](const auto& kept) { return kept.first == key; });
}

void PgConnection::raiseLost(const QString& why, bool atCommit)
{
    lastCode = atCommit ? DbError::kLostAtCommit : DbError::kLost;
    // libpq's own words (English, several lines) tell the clerk nothing more; they go to the log.
    if (!why.isEmpty())
        qWarning("%s", why.toUtf8().constData());
    lastText = QStringLiteral("Нет связи с сервером базы данных %1. Повторите действие, когда связь восстановится: "
                              "программа подключится снова сама")
                   .arg(m_where.display());
    throw DbError(lastText, lastCode);
}

bool PgConnection::reconnectIfLost(const QByteArray& sql)
{
    if (!m_conn || PQstatus(m_conn) == CONNECTION_OK)
        return false;
    // The statements of a transaction cut off went with the old session: until its ROLLBACK
    // everything of it fails as lost, rather than run the rest on a new session one by one.
    const bool rollback = sql.trimmed().left(8).toUpper() == "ROLLBACK";
    if (m_inTransaction && !rollback)
        raiseLost(QStringLiteral("транзакция прервана"));
    m_resetting = false;
    PQreset(m_conn);
    if (PQstatus(m_conn) != CONNECTION_OK)
        raiseLost(QString::fromUtf8(PQerrorMessage(m_conn)).trimmed());
    m_retryPauseMs = 0;
    startSession();
    // Other workstations may have committed meanwhile: the journal's next look re-reads.
    ++m_changeCount;
    return rollback;
}

void PgConnection::noteTransaction()
{
    if (PQstatus(m_conn) == CONNECTION_OK)
        m_inTransaction = PQtransactionStatus(m_conn) != PQTRANS_IDLE;
}

void PgConnection::raise(PGresult* res, const QString& context, bool atCommit)
{
    const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    const int code = state ? pgResultCode(state) : (PQstatus(m_conn) == CONNECTION_OK ? kError : kIoErr);
    if (m_conn && PQstatus(m_conn) != CONNECTION_OK) {
        // A restart, a dropped VPN, a fail-over: not a disk error, and not for good.
        const QString why = serverText(res, m_conn);
        if (res)
            PQclear(res);
        raiseLost(why, atCommit);
    }
    noteTransaction();
    QString text = engineErrorText(code, serverText(res, m_conn));
    if (res)
        PQclear(res);
    lastCode = code;
    lastText = text;
    if (!context.isEmpty())
        text = context + QStringLiteral(": ") + text;
    throw DbError(text, code);
}

PGresult* PgConnection::run(const PgStatementText& text, const std::vector<QVariant>& values)
{
    const int n = text.parameterCount;
    std::vector<QByteArray> held(static_cast<size_t>(n));
    std::vector<const char*> ptrs(size_t(n), nullptr);
    std::vector<int> lengths(size_t(n), 0);
    std::vector<int> formats(size_t(n), 0);
    std::vector<Oid> types(size_t(n), 0);
    for (int i = 0; i < n && i < int(values.size()); ++i) {
        const QVariant& v = values[size_t(i)];
        switch (storageKind(v)) {
        case StorageKind::Null:
            continue;
        case StorageKind::Integer:
            held[size_t(i)] = QByteArray::number(v.typeId() == QMetaType::Bool ? (v.toBool() ? 1 : 0) : v.toLongLong());
            break;
        case StorageKind::Real:
            held[size_t(i)] = QByteArray::number(v.toDouble(), 'g', 17);
            break;
        case StorageKind::Blob:
            held[size_t(i)] = v.toByteArray();
            formats[size_t(i)] = 1;
            types[size_t(i)] = 17;
            break;
        case StorageKind::Text:
            held[size_t(i)] = v.typeId() == QMetaType::QDate ? v.toDate().toString(QStringLiteral("yyyy-MM-dd")).toUtf8()
                                                              : v.toString().toUtf8();
            break;
        }
        ptrs[size_t(i)] = held[size_t(i)].constData();
        lengths[size_t(i)] = int(held[size_t(i)].size());
    }
    if (reconnectIfLost(text.sql))
        return nullptr;
    QByteArray sql = text.sql;
    const bool returnsId = !text.insertTable.isEmpty() && hasIdentityId(text.insertTable);
    if (returnsId)
        sql += " RETURNING id";
    PGresult* res = PQexecParams(m_conn, sql.constData(), n, types.data(), ptrs.data(), lengths.data(), formats.data(), 0);
    const ExecStatusType st = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
    if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK && st != PGRES_EMPTY_QUERY)
        raise(res, {}, sql.trimmed().left(6).toUpper() == "COMMIT");
    noteTransaction();
    const char* affected = PQcmdTuples(res);
    changes = affected && *affected ? std::atoi(affected) : 0;
    if (returnsId) {
        if (PQntuples(res) > 0)
            lastInsertId = std::strtoll(PQgetvalue(res, PQntuples(res) - 1, 0), nullptr, 10);
        PQclear(res);
        return nullptr;
    }
    // A table made or dropped changes which tables return their ids.
    if (st == PGRES_COMMAND_OK && (std::strncmp(PQcmdStatus(res), "CREATE", 6) == 0 || std::strncmp(PQcmdStatus(res), "DROP", 4) == 0
                                   || std::strncmp(PQcmdStatus(res), "ALTER", 5) == 0))
        forgetTables();
    return res;
}

void PgConnection::runScript(const QString& script)
{
    if (!m_conn)
        throw DbError(QStringLiteral("Нет соединения с базой данных"), kMisuse);
    const QByteArray text = script.toUtf8();
    if (reconnectIfLost(text))
        return;
    // Several statements in one call: the server returns the last one's result or the first error.
    PGresult* res = PQexec(m_conn, text.constData());
    const ExecStatusType st = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
    if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK && st != PGRES_EMPTY_QUERY)
        raise(res, {}, text.trimmed().left(6).toUpper() == "COMMIT");
    noteTransaction();
    PQclear(res);
    forgetTables();
}

bool PgConnection::inTransaction() const
{
    return m_conn && PQtransactionStatus(m_conn) != PQTRANS_IDLE;
}

void PgConnection::setLockTimeout(int ms)
{
    if (!m_conn || ms == m_lockTimeoutMs)
        return;
    // Inside a failed transaction nothing runs until it is rolled back; keep the old value.
    if (PQtransactionStatus(m_conn) == PQTRANS_INERROR)
        return;
    const QByteArray sql = "SET lock_timeout = " + QByteArray::number(std::max(ms, 0));
    PGresult* res = PQexec(m_conn, sql.constData());
    if (res && PQresultStatus(res) == PGRES_COMMAND_OK)
        m_lockTimeoutMs = ms;
    PQclear(res);
}

void PgConnection::reconnectInBackground()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (!m_resetting) {
        if (now < m_nextAttemptMs)
            return;
        m_resetting = PQresetStart(m_conn) == 1;
    }
    // A few steps of the connection's start, each waiting at most a moment for the network:
    // the window stays responsive while the server is away.
    for (int step = 0; m_resetting && step < 8; ++step) {
        const PostgresPollingStatusType st = PQresetPoll(m_conn);
        if (st == PGRES_POLLING_OK) {
            m_resetting = false;
            m_retryPauseMs = 0;
            try {
                startSession();
            } catch (const DbError&) {
                return; // lost again at once: the next look starts over
            }
            ++m_changeCount; // others may have committed meanwhile: the journal re-reads
            return;
        }
        if (st == PGRES_POLLING_FAILED)
            break;
        pollfd fd{PQsocket(m_conn), short(st == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        if (fd.fd < 0 || ::poll(&fd, 1, 40) <= 0)
            return; // not yet: the next look goes on from here
    }
    if (m_resetting && PQstatus(m_conn) == CONNECTION_BAD) {
        m_resetting = false;
        // Tried again after a growing pause, at most a minute.
        m_retryPauseMs = std::min<qint64>(std::max<qint64>(1000, m_retryPauseMs * 2), 60000);
        m_nextAttemptMs = now + m_retryPauseMs;
    } else if (!m_resetting) {
        m_retryPauseMs = std::min<qint64>(std::max<qint64>(1000, m_retryPauseMs * 2), 60000);
        m_nextAttemptMs = now + m_retryPauseMs;
    }
}

qint64 PgConnection::changeCount()
{
    if (!m_conn)
        return m_changeCount;
    // The look for changes is what reconnects an idle workstation, once the server is back.
    if (PQstatus(m_conn) != CONNECTION_OK && !m_inTransaction) {
        reconnectInBackground();
        if (PQstatus(m_conn) != CONNECTION_OK)
            return m_changeCount;
    }
    PQconsumeInput(m_conn);
    while (PGnotify* note = PQnotifies(m_conn)) {
        if (note->be_pid != m_ownPid)
            ++m_changeCount;
        PQfreemem(note);
    }
    return m_changeCount;
}

bool PgConnection::hasIdentityId(const QString& table)
{
    if (!m_identityKnown) {
        PGresult* res = PQexec(m_conn, "SELECT table_name FROM information_schema.columns WHERE column_name = 'id' "
                                       "AND is_identity = 'YES' AND (table_schema = current_schema() "
                                       "OR table_schema = pg_my_temp_schema()::regnamespace::text)");
        if (!res || PQresultStatus(res) != PGRES_TUPLES_OK)
            raise(res);
        m_identityTables.clear();
        for (int r = 0; r < PQntuples(res); ++r)
            m_identityTables.insert(QString::fromUtf8(PQgetvalue(res, r, 0)));
        PQclear(res);
        m_identityKnown = true;
    }
    return m_identityTables.contains(table);
}

// --- PgCursor ---------------------------------------------------------------

PgCursor::~PgCursor()
{
    if (m_res)
        PQclear(m_res);
}

void PgCursor::bind(int index1, const QVariant& value)
{
    if (index1 < 1 || index1 > m_text.parameterCount)
        throw DbError(QStringLiteral("Номер параметра %1 вне диапазона").arg(index1), 25);
    if (m_values.size() < size_t(m_text.parameterCount))
        m_values.resize(size_t(m_text.parameterCount));
    m_values[size_t(index1 - 1)] = value;
}

void PgCursor::ensureRun(PgConnection& conn)
{
    if (m_ran)
        return;
    m_ran = true;
    m_res = conn.run(m_text, m_values);
    m_nullCol = -1; // a new result may sit where the last one was
    m_row = -1;
    m_rows = m_res ? PQntuples(m_res) : 0;
    m_kinds.clear();
    if (m_res) {
        for (int c = 0; c < PQnfields(m_res); ++c)
            m_kinds.push_back(kindOfType(PQftype(m_res, c)));
    }
}

bool PgCursor::step(PgConnection& conn)
{
    ensureRun(conn);
    if (!m_res)
        return false; // a statement without rows, or an INSERT that returned its id
    if (m_row + 1 >= m_rows) {
        m_row = m_rows;
        return false;
    }
    ++m_row;
    return true;
}

void PgCursor::reset()
{
    if (m_res)
        PQclear(m_res);
    m_res = nullptr;
    m_nullCol = -1;
    m_ran = false;
    m_row = -1;
    m_rows = 0;
}

int PgCursor::columnCount() const { return m_res ? PQnfields(m_res) : 0; }

QString PgCursor::columnName(int col) const
{
    return m_res ? QString::fromUtf8(PQfname(m_res, col)) : QString();
}

bool PgCursor::isNull(int col) const
{
    // Asked once for the type and again by the reader of the value: answer the second from the first.
    if (col == m_nullCol && m_row == m_nullRow)
        return m_null;
    m_nullCol = col;
    m_nullRow = m_row;
    m_null = !m_res || m_row < 0 || m_row >= m_rows || PQgetisnull(m_res, m_row, col);
    return m_null;
}

int PgCursor::columnKind(int col) const
{
    if (isNull(col))
        return kNullKind;
    const uint8_t k = m_kinds[size_t(col)];
    if (k == kNumericKind)
        return std::strchr(PQgetvalue(m_res, m_row, col), '.') ? kRealKind : kIntegerKind;
    if (k == kBoolKind)
        return kIntegerKind;
    return k;
}

const char* PgCursor::rawText(int col, int* bytes) const
{
    if (isNull(col)) {
        if (bytes)
            *bytes = 0;
        return nullptr;
    }
    if (bytes)
        *bytes = PQgetlength(m_res, m_row, col);
    return PQgetvalue(m_res, m_row, col);
}

namespace {

// The server writes integers as plain decimal digits; reading them directly is much quicker than
// strtoll, which a journal of a hundred thousand rows calls millions of times. Anything else
// (more digits than fit safely, a stray character) goes to strtoll.
qint64 parseInteger(const char* v)
{
    const char* p = v;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    qint64 n = 0;
    int digits = 0;
    while (*p >= '0' && *p <= '9' && digits < 18) {
        n = n * 10 + (*p - '0');
        ++p;
        ++digits;
    }
    if (*p != '\0' || digits == 0)
        return std::strtoll(v, nullptr, 10);
    return negative ? -n : n;
}

} // namespace

qint64 PgCursor::integer(int col) const
{
    if (isNull(col))
        return 0;
    const char* v = PQgetvalue(m_res, m_row, col);
    if (m_kinds[size_t(col)] == kBoolKind)
        return v[0] == 't' ? 1 : 0;
    // A numeric with a fraction is cut as a real is; a whole one (a SUM of integers) keeps every
    // digit, which a double would round from 2^53 on.
    if (m_kinds[size_t(col)] == kRealKind || (m_kinds[size_t(col)] == kNumericKind && std::strpbrk(v, ".eE")))
        return qint64(std::strtod(v, nullptr));
    return parseInteger(v);
}

double PgCursor::real(int col) const
{
    if (isNull(col))
        return 0;
    const char* v = PQgetvalue(m_res, m_row, col);
    if (m_kinds[size_t(col)] == kBoolKind)
        return v[0] == 't' ? 1 : 0;
    return std::strtod(v, nullptr);
}

QByteArray PgCursor::blob(int col) const
{
    if (isNull(col))
        return {};
    const char* v = PQgetvalue(m_res, m_row, col);
    const int len = PQgetlength(m_res, m_row, col);
    if (m_kinds[size_t(col)] != kBlobKind)
        return QByteArray(v, len);
    // bytea in text form: \x and two hex digits a byte.
    QByteArray out;
    if (len >= 2 && v[0] == '\\' && v[1] == 'x') {
        out.resize((len - 2) / 2);
        for (int i = 0; i < out.size(); ++i)
            out[i] = char(hexDigit(v[2 + 2 * i]) * 16 + hexDigit(v[3 + 2 * i]));
    }
    return out;
}

} // namespace velmora
