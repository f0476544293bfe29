// The journal of a large working year against SQLite's own work on the same rows. Every figure
// pairs a user action with its raw counterpart and times the two alternately in one run (action
// first in one round, the baseline first in the next), after one untimed warm-up; the figure is
// the median of the per-round ratios, so drift on a shared machine falls on both sides alike.
//
//   journal [--inquiries N] [--repeat R] [--folder DIR] [--only LETTERS] [--sort-rows N]
//           [--program PATH] [--server "host=H port=P user=U [password=W]"]
//
//   o  first open of the journal in a fresh process / raw fetch in a fresh process       <= 1.3
//   w  program start to the first paint of the grid with rows / the sqlite3 shell's
//      SELECT * of the year (needs DISPLAY; run under xvfb-run -a)                       <= 1.5
//   e  one edit saved through the card's path / raw UPDATE + COMMIT of the same row      <= 3
//   c  a card closed with "Отмена": placeInquiry / raw fetch                             <= 0.05
//   t  a kind's tab chosen / raw fetch with the same WHERE                               <= 1.1
//   q  a quick filter chosen / raw fetch with the same WHERE                             <= 1.1
//   n  the status line's counts, on tab "all" and on a kind's tab / raw fetch            <= 0.01
//   s  title-click sort by declarant / raw fetch, at N rows (shown) and at --sort-rows
//      rows (<= 0.5), and the growth between them (<= 1.2 x n log n)
//   m  memory the journal holds after opening, and its peak / the table's pgsize    <= 1.2, 1.4
//   p  velmora-demo --register, posts a second (raw INSERT + COMMIT shown beside)      >= 100/s
//   d  two register processes at once / one, posts a second in all                      >= 1.0
//   h  saving one edit with the change history on / off                                 <= 1.10
//
// "Raw fetch": sqlite3_step over SELECT * FROM inquiries<year>, reading every value, on a
// connection of its own opened with SQLite's default flags. The base folder (N inquiries in the
// working year, default 100000) is made with the demo generator, in a temporary folder unless
// --folder names one to keep; a kept folder with the right number of rows is used as it is. The
// sort's second base (default 1,000,000 rows, 0 skips it) lives beside it in DIR-sort. o and m
// run this program again as a fresh child (a hidden first argument --child); w starts the program
// next to this one in the build tree (<build>/src/velmora) unless --program names it, and p and d
// start <build>/tools/velmora-demo on a copy of the base. Exits with 3 when a goal is missed, 1 on
// an error.
//
// With --server the same journal runs on a PostgreSQL server: the base is moved with
// velmora-migrate's own code into the database velmora_bench_journal (dropped and made again,
// unless the moved folder kept beside --folder still has it),
// and every figure that has a server counterpart is timed against a raw libpq fetch of the same
// rows (PQexecParams, every value read): o, e, c, t, q, n, s (at N rows) and h. w, m, p and d are
// the file's own (the sqlite3 shell, dbstat, the file's writers); bench/register-writers gives the
// server's registration throughput.

#include "BenchSupport.h"

#include "app/Clock.h"
#include "app/Error.h"
#include "app/Settings.h"
#include "data/history/ChangeHistory.h"
#include "data/DataModule.h"
#include "data/office/DatabaseSetup.h"
#include "data/journal/JournalFilters.h"
#include "data/office/OfficeMove.h"
#include "data/engine/PgConnection.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

using namespace velmora;

namespace {

using SteadyClock = std::chrono::steady_clock;
using bench::median;
using bench::timed;

[[noreturn]] void fail(const QString& text) { bench::fail("journal", text); }

void check(bool ok, const QString& what)
{
    if (!ok)
        fail(what);
}

qint64 steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(SteadyClock::now().time_since_epoch()).count();
}

quint64 g_sink = 0; // keeps the raw reads observable

// A connection of its own, opened with SQLite's default flags as any other program would.
class RawDb {
public:
    explicit RawDb(const QString& file)
    {
        if (sqlite3_open_v2(QFile::encodeName(file).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            fail(QStringLiteral("%1: %2").arg(file, QString::fromUtf8(sqlite3_errmsg(m_db))));
        // Only ever waits when a child process of the benchmark still holds the file.
        sqlite3_busy_timeout(m_db, 5000);
    }
    ~RawDb() { sqlite3_close(m_db); }
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;
    sqlite3* handle() const { return m_db; }

    sqlite3_stmt* prepare(const QByteArray& sql) const
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK)
            fail(QStringLiteral("%1: %2").arg(QString::fromUtf8(sql), QString::fromUtf8(sqlite3_errmsg(m_db))));
        return st;
    }
    void exec(const char* sql) const
    {
        char* message = nullptr;
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
            const QString text = QString::fromUtf8(message ? message : sqlite3_errmsg(m_db));
            sqlite3_free(message);
            fail(QStringLiteral("%1: %2").arg(QString::fromUtf8(sql), text));
        }
    }
    // The first column of the first row; `fallback` when there is none or the statement fails.
    QVariant scalar(const QString& sql, const QVariantList& params = {}, const QVariant& fallback = {}) const
    {
        const QByteArray text = sql.toUtf8();
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK)
            return fallback;
        // A value the statement has no place for is left out (the binding reports a range error).
        for (int i = 0; i < params.size(); ++i)
            bindValue(st, i + 1, params[i]);
        QVariant v = fallback;
        if (sqlite3_step(st) == SQLITE_ROW) {
            switch (sqlite3_column_type(st, 0)) {
            case SQLITE_INTEGER:
                v = qint64(sqlite3_column_int64(st, 0));
                break;
            case SQLITE_FLOAT:
                v = sqlite3_column_double(st, 0);
                break;
            case SQLITE_NULL:
                break;
            default:
                v = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
            }
        }
        sqlite3_finalize(st);
        return v;
    }

    // Values as the program binds them: dates as 'yyyy-MM-dd' text, integers as integers.
    static void bindValue(sqlite3_stmt* st, int index, const QVariant& v)
    {
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            sqlite3_bind_int64(st, index, v.toLongLong());
            break;
        case QMetaType::Double:
            sqlite3_bind_double(st, index, v.toDouble());
            break;
        case QMetaType::QDate: {
            const QByteArray t = v.toDate().toString(Qt::ISODate).toUtf8();
            sqlite3_bind_text(st, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            break;
        }
        default:
            if (v.isNull()) {
                sqlite3_bind_null(st, index);
            } else {
                const QByteArray t = v.toString().toUtf8();
                sqlite3_bind_text(st, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            }
        }
    }

private:
    sqlite3* m_db = nullptr;
};

// Steps through every row of the statement reading every value of every column, as the
// dataset's loader does; named values (":name") are bound from `params`. Returns the rows.
qint64 rawFetch(sqlite3* db, const QByteArray& sql, const QVariantMap& params = {})
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK)
        fail(QString::fromUtf8(sqlite3_errmsg(db)));
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        const QByteArray name = (it.key().startsWith(QLatin1Char(':')) ? it.key() : QLatin1Char(':') + it.key()).toUtf8();
        const int index = sqlite3_bind_parameter_index(st, name.constData());
        if (index > 0)
            RawDb::bindValue(st, index, it.value());
    }
    const int n = sqlite3_column_count(st);
    quint64 sum = 0;
    qint64 count = 0;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        ++count;
        for (int c = 0; c < n; ++c) {
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_INTEGER:
                sum += quint64(sqlite3_column_int64(st, c));
                break;
            case SQLITE_FLOAT:
                sum += quint64(sqlite3_column_double(st, c));
                break;
            case SQLITE_TEXT: {
                const unsigned char* t = sqlite3_column_text(st, c);
                sum += quint64(sqlite3_column_bytes(st, c)) + (t ? t[0] : 0);
                break;
            }
            case SQLITE_BLOB:
                sum += quint64(sqlite3_column_bytes(st, c)) + quintptr(sqlite3_column_blob(st, c)) % 2;
                break;
            default:
                break;
            }
        }
    }
    if (rc != SQLITE_DONE)
        fail(QString::fromUtf8(sqlite3_errmsg(db)));
    sqlite3_finalize(st);
    g_sink += sum;
    return count;
}

// The server's raw side: a libpq connection of its own; statements written as for the file are
// rewritten by the same translation the program uses, values sent as text.
class RawPg {
public:
    explicit RawPg(const QByteArray& conninfo) : m_conn(PQconnectdb(conninfo.constData()))
    {
        if (PQstatus(m_conn) != CONNECTION_OK)
            fail(QStringLiteral("server: %1").arg(QString::fromUtf8(PQerrorMessage(m_conn)).trimmed()));
    }
    ~RawPg() { PQfinish(m_conn); }
    RawPg(const RawPg&) = delete;
    RawPg& operator=(const RawPg&) = delete;

    static QByteArray textOf(const QVariant& v)
    {
        if (v.typeId() == QMetaType::QDate)
            return v.toDate().toString(Qt::ISODate).toUtf8();
        return v.toString().toUtf8();
    }

    // Runs `sql` with positional values (?, ?N) or named ones (:name); the result is the caller's.
    PGresult* run(const QString& sql, const QVariantList& positional, const QVariantMap& named = {}) const
    {
        const PgStatementText t = translateForServer(sql);
        std::vector<QByteArray> values(size_t(t.parameterCount));
        std::vector<bool> given(size_t(t.parameterCount), false);
        for (int i = 0; i < t.parameterCount && i < positional.size(); ++i) {
            given[size_t(i)] = !positional[i].isNull();
            values[size_t(i)] = textOf(positional[i]);
        }
        for (auto it = named.cbegin(); it != named.cend(); ++it) {
            const QByteArray name = (it.key().startsWith(QLatin1Char(':')) ? it.key() : QLatin1Char(':') + it.key()).toUtf8();
            const int index = t.named.value(name, 0);
            if (index > 0) {
                given[size_t(index - 1)] = !it.value().isNull();
                values[size_t(index - 1)] = textOf(it.value());
            }
        }
        std::vector<const char*> pointers;
        for (size_t i = 0; i < values.size(); ++i)
            pointers.push_back(given[i] ? values[i].constData() : nullptr);
        PGresult* res = PQexecParams(m_conn, t.sql.constData(), t.parameterCount, nullptr, pointers.data(), nullptr, nullptr, 0);
        const ExecStatusType status = PQresultStatus(res);
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
            const QString why = QString::fromUtf8(PQresultErrorMessage(res)).trimmed();
            PQclear(res);
            fail(QStringLiteral("%1: %2").arg(QString::fromUtf8(t.sql), why));
        }
        return res;
    }
    void exec(const QString& sql, const QVariantList& values = {}) const { PQclear(run(sql, values)); }
    QVariant scalar(const QString& sql, const QVariantList& params = {}, const QVariant& fallback = {}) const
    {
        PGresult* res = run(sql, params);
        QVariant v = fallback;
        if (PQntuples(res) > 0 && PQnfields(res) > 0 && !PQgetisnull(res, 0, 0))
            v = QString::fromUtf8(PQgetvalue(res, 0, 0));
        PQclear(res);
        return v;
    }
    // Every value of every row read, as the file's raw fetch reads them. Returns the rows.
    qint64 fetch(const QByteArray& sql, const QVariantMap& params = {}) const
    {
        PGresult* res = run(QString::fromUtf8(sql), {}, params);
        const int rows = PQntuples(res);
        const int columns = PQnfields(res);
        quint64 sum = 0;
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                if (PQgetisnull(res, r, c))
                    continue;
                sum += quint64(PQgetlength(res, r, c)) + quint8(PQgetvalue(res, r, c)[0]);
            }
        }
        PQclear(res);
        g_sink += sum;
        return rows;
    }

private:
    PGconn* m_conn;
};

// The raw side of the engine the journal runs on.
class Raw {
public:
    explicit Raw(const QString& file) : m_file(std::in_place, file) {}
    explicit Raw(const QByteArray& conninfo) : m_server(std::in_place, conninfo) {}

    bool server() const { return m_server.has_value(); }
    const RawDb& file() const { return *m_file; }
    qint64 fetch(const QByteArray& sql, const QVariantMap& params = {}) const
    {
        return m_server ? m_server->fetch(sql, params) : rawFetch(m_file->handle(), sql, params);
    }
    QVariant scalar(const QString& sql, const QVariantList& params = {}, const QVariant& fallback = {}) const
    {
        return m_server ? m_server->scalar(sql, params, fallback) : m_file->scalar(sql, params, fallback);
    }
    // One UPDATE of a row's notes in a transaction of its own.
    void setNotes(const QString& table, qint64 id, const QByteArray& value)
    {
        if (m_server) {
            m_server->exec(QStringLiteral("BEGIN"));
            m_server->exec(QStringLiteral("UPDATE %1 SET notes = ?1 WHERE id = ?2").arg(table), {QString::fromUtf8(value), id});
            m_server->exec(QStringLiteral("COMMIT"));
            return;
        }
        if (!m_update)
            m_update = m_file->prepare((QStringLiteral("UPDATE %1 SET notes = ?1 WHERE id = ?2").arg(table)).toUtf8());
        m_file->exec("BEGIN");
        sqlite3_bind_text(m_update, 1, value.constData(), int(value.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(m_update, 2, id);
        if (sqlite3_step(m_update) != SQLITE_DONE)
            fail(QString::fromUtf8(sqlite3_errmsg(m_file->handle())));
        sqlite3_reset(m_update);
        m_file->exec("COMMIT");
    }
    ~Raw()
    {
        if (m_update)
            sqlite3_finalize(m_update);
    }

private:
    std::optional<RawDb> m_file;
    std::optional<RawPg> m_server;
    sqlite3_stmt* m_update = nullptr;
};

QString cpuModel()
{
    QFile f(QStringLiteral("/proc/cpuinfo"));
    if (f.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (line.startsWith("model name")) {
                const int colon = line.indexOf(':');
                return QString::fromUtf8(line.mid(colon + 1)).trimmed();
            }
        }
    }
    return QSysInfo::currentCpuArchitecture();
}

// --- the child process: work that must meet a fresh process ---------------------------------

struct ProcMemory {
    qint64 rss = -1; // bytes
    qint64 hwm = -1;
};

ProcMemory procMemory()
{
    ProcMemory m;
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return m;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const bool rss = line.startsWith("VmRSS:");
        if (!rss && !line.startsWith("VmHWM:"))
            continue;
        const qint64 kb = line.mid(6).trimmed().split(' ').value(0).toLongLong();
        (rss ? m.rss : m.hwm) = kb * 1024;
    }
    return m;
}

// Lets VmHWM start again from the present RSS, so that the peak is the opening's own.
bool resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

// `--child MODE FILE ...`, one line of numbers on stdout:
//   raw FILE TABLE          ms rows    a fresh default connection, prepare and step every row
//   open FILE LINE...       ms rows    the journal's statement opened by a fresh Dataset
//   memory FILE LINE...     held peak rows (bytes)
//   rawpg BASE TABLE        ms rows    the same on the server that BASE's Inquiry.ini names
//   openpg BASE LINE...     ms rows
int childMain(const QStringList& args)
{
    const QString mode = args.value(0);
    const QString file = args.value(1);
    if (args.size() < 3 || !QFileInfo::exists(file))
        fail(QStringLiteral("child: bad arguments %1").arg(args.join(QLatin1Char(' '))));
    try {
        const auto serverOf = [&] {
            const std::optional<ServerConnection> where = dbsetup::serverConnection(file);
            if (!where)
                fail(QStringLiteral("child: %1 names no server").arg(file));
            return *where;
        };
        if (mode == QLatin1String("rawpg")) {
            qint64 rows = 0;
            const QByteArray sql = (QStringLiteral("SELECT * FROM ") + args[2]).toUtf8();
            const QByteArray conninfo = serverOf().conninfo();
            std::optional<RawPg> db;
            const double ms = timed([&] {
                db.emplace(conninfo);
                rows = db->fetch(sql);
            });
            std::printf("%.3f %lld\n", ms, static_cast<long long>(rows));
        } else if (mode == QLatin1String("openpg")) {
            const ServerConnection where = serverOf();
            std::optional<Database> db;
            std::optional<Dataset> journal;
            const double ms = timed([&] {
                db.emplace();
                db->openServer(where);
                journal.emplace(*db, QStringLiteral("zInquiry"));
                journal->setSql(args.mid(2));
                journal->open();
            });
            std::printf("%.3f %lld\n", ms, static_cast<long long>(journal->recordCount()));
        } else if (mode == QLatin1String("raw")) {
            qint64 rows = 0;
            const QByteArray sql = (QStringLiteral("SELECT * FROM ") + args[2]).toUtf8();
            std::optional<RawDb> db; // closed after the timing, as the journal's side is
            const double ms = timed([&] {
                db.emplace(file);
                rows = rawFetch(db->handle(), sql);
            });
            std::printf("%.3f %lld\n", ms, static_cast<long long>(rows));
        } else if (mode == QLatin1String("open")) {
            // DataModuleCreate does much besides the journal (settings, lists, the schema step, the
            // search index's check) and reads the year before the journal does, so timing inside
            // it would not meet a fresh connection; a second open in the same process would meet
            // a warm one. So a fresh Database and a Dataset with the journal's own statement, as
            // the data module makes it, are timed here, the connection's opening included just as
            // the raw side includes its own (the first statement on a connection reads the schema).
            // Closing and freeing the journal afterwards is not part of opening it.
            std::optional<Database> db;
            std::optional<Dataset> journal;
            const double ms = timed([&] {
                db.emplace();
                db->open(file);
                journal.emplace(*db, QStringLiteral("zInquiry"));
                journal->setSql(args.mid(2));
                journal->open();
            });
            const qint64 rows = journal->recordCount();
            std::printf("%.3f %lld\n", ms, static_cast<long long>(rows));
        } else if (mode == QLatin1String("memory")) {
            Database db;
            db.open(file);
            // The parsed schema belongs to the connection, not to the journal.
            db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_schema"));
            Dataset journal(db, QStringLiteral("zInquiry"));
            journal.setSql(args.mid(2));
            const bool peakReset = resetPeak();
            const ProcMemory before = procMemory();
            journal.open();
            const ProcMemory after = procMemory();
            if (before.rss < 0 || after.rss < 0 || after.hwm < 0)
                fail(QStringLiteral("child: /proc/self/status has no VmRSS or VmHWM"));
            // Without the reset the peak may be an earlier one: then it is only known to be at most this.
            std::printf("%lld %lld %d %d\n", static_cast<long long>(after.rss - before.rss),
                        static_cast<long long>(after.hwm - before.rss), journal.recordCount(), peakReset ? 1 : 0);
        } else {
            fail(QStringLiteral("child: unknown mode %1").arg(mode));
        }
    } catch (const Error& e) {
        fail(e.text());
    }
    std::fflush(stdout);
    return 0;
}

// Runs this program again as a child; the fields of the last line it printed.
QStringList runChild(const QStringList& args)
{
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--child")} + args);
    if (!p.waitForFinished(10 * 60 * 1000)) {
        p.kill();
        p.waitForFinished();
        fail(QStringLiteral("child %1 did not finish").arg(args.value(0)));
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        fail(QStringLiteral("child %1 failed: %2").arg(args.value(0), QString::fromUtf8(p.readAllStandardError())));
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines.isEmpty() ? QStringList{} : lines.last().split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// --- measuring -------------------------------------------------------------------------------

struct Samples {
    std::vector<double> action, baseline, ratio;
};

// One untimed warm-up of both sides (round 0), then `repeat` rounds with the action first in odd
// rounds and the baseline first in even ones. Each side returns what it measured (it times itself
// or reads a child's figure) and is told the round, so that both sides of a round do the same.
Samples alternate(int repeat, const std::function<double(int)>& action, const std::function<double(int)>& baseline)
{
    Samples s;
    action(0);
    baseline(0);
    for (int round = 1; round <= repeat; ++round) {
        double a = 0, b = 0;
        if (round % 2) {
            a = action(round);
            b = baseline(round);
        } else {
            b = baseline(round);
            a = action(round);
        }
        s.action.push_back(a);
        s.baseline.push_back(b);
        s.ratio.push_back(b > 0 ? a / b : 0);
    }
    return s;
}

enum class Verdict { Info, Met, Missed };

struct Row {
    QString label;
    QString what;
    QString action;
    QString baseline;
    double ratio = -1; // < 0: none
    QString goal;
    Verdict verdict = Verdict::Info;
};

QString ms(double v)
{
    return QString::number(v, 'f', v < 1 ? 3 : v < 100 ? 2 : 1) + QStringLiteral(" ms");
}

QString mib(double bytes) { return QString::number(bytes / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MiB"); }

QString perSecond(double v) { return QString::number(v, 'f', 1) + QStringLiteral(" /s"); }

class Report {
public:
    Row& add(const char* label, const QString& what)
    {
        m_rows.push_back(Row{QString::fromLatin1(label), what});
        return m_rows.back();
    }
    // A timed pair: medians of both sides and of the per-round ratios, judged against `limit`
    // (at most; 0: shown only).
    Row& pair(const char* label, const QString& what, const Samples& s, double limit)
    {
        Row& r = add(label, what);
        r.action = ms(median(s.action));
        r.baseline = ms(median(s.baseline));
        r.ratio = median(s.ratio);
        if (limit > 0)
            atMost(r, r.ratio, limit);
        return r;
    }
    static void atMost(Row& r, double value, double limit)
    {
        r.goal = QStringLiteral("<= %1x").arg(limit, 0, 'g', 4);
        r.verdict = value <= limit ? Verdict::Met : Verdict::Missed;
    }
    void note(const QString& text) { m_notes << text; }
    bool allMet() const
    {
        return std::none_of(m_rows.begin(), m_rows.end(), [](const Row& r) { return r.verdict == Verdict::Missed; });
    }

    void print() const
    {
        // Padded by characters, not bytes: the texts hold Cyrillic.
        auto cell = [](const QString& s, int width, bool right) {
            return (right ? s.rightJustified(width) : s.leftJustified(width)).toUtf8();
        };
        // In the order of the goals' table, whatever order they were measured in.
        std::vector<const Row*> rows;
        for (const Row& r : m_rows)
            rows.push_back(&r);
        static const QString kOrder = QStringLiteral("owectqnsmpdh");
        std::stable_sort(rows.begin(), rows.end(),
                         [](const Row* a, const Row* b) { return kOrder.indexOf(a->label) < kOrder.indexOf(b->label); });
        int whatWidth = 6;
        for (const Row& r : m_rows)
            whatWidth = std::max(whatWidth, int(r.what.size()));
        std::printf("| %-2s | %s | %12s | %12s | %12s | %-12s | %-6s |\n", "", cell(QStringLiteral("figure"), whatWidth, false).constData(),
                    "action", "baseline", "median ratio", "goal", "");
        std::printf("|----|-%s-|-------------:|-------------:|-------------:|--------------|--------|\n",
                    QByteArray(whatWidth, '-').constData());
        for (const Row* row : rows) {
            const Row& r = *row;
            const QString ratio = r.ratio < 0 ? QStringLiteral("—") : QString::number(r.ratio, 'f', r.ratio < 0.1 ? 4 : 3) + QLatin1Char('x');
            const char* verdict = r.verdict == Verdict::Met ? "met" : r.verdict == Verdict::Missed ? "MISSED" : "";
            std::printf("| %-2s | %s | %s | %s | %s | %s | %-6s |\n", r.label.toUtf8().constData(),
                        cell(r.what, whatWidth, false).constData(), cell(r.action, 12, true).constData(),
                        cell(r.baseline, 12, true).constData(), cell(ratio, 12, true).constData(),
                        cell(r.goal.isEmpty() ? QStringLiteral("—") : r.goal, 12, false).constData(), verdict);
        }
        for (const QString& n : m_notes)
            std::printf("\n%s", n.toUtf8().constData());
        std::printf("\n");
    }

private:
    std::deque<Row> m_rows; // rows handed out stay where they are
    QStringList m_notes;
};

// --- base folders ----------------------------------------------------------------------------

// The demo puts three fifths of its inquiries in the current year: how many to ask for so that
// the working year gets exactly `yearRows`.
int demoTotalFor(int yearRows)
{
    int total = int((qint64(yearRows) * 5 + 2) / 3);
    while (total - int(qint64(total) * 2 / 5) < yearRows)
        ++total;
    while (total - int(qint64(total) * 2 / 5) > yearRows)
        --total;
    return total;
}

QString databaseFileOf(const QString& folder)
{
    return folder + QLatin1Char('/') + Settings(folder).read().text(IniKey::SqlDatabase) + QStringLiteral(".sdb");
}

// A base folder with `yearRows` inquiries in the year of `today`: a kept one of that size is used
// as it is (read through a plain connection: opening a million-row journal only to count it
// would cost more than the check is worth).
void ensureBase(const QString& folder, int yearRows, const QDate& today)
{
    bool reuse = false;
    if (QDir(folder).exists() && QFileInfo::exists(databaseFileOf(folder))) {
        const RawDb probe(databaseFileOf(folder));
        reuse = probe.scalar(QStringLiteral("SELECT count(*) FROM inquiries%1").arg(today.year()), {}, -1).toLongLong()
            == yearRows;
    }
    if (!reuse) {
        const int total = demoTotalFor(yearRows);
        std::printf("Building %s: %d inquiries (%d in %d) ...\n", QDir::toNativeSeparators(folder).toUtf8().constData(),
                    total, yearRows, today.year());
        std::fflush(stdout);
        const double t = timed([&] { bench::makeDemoBase("journal", folder, today, total); });
        std::printf("  built in %.1f s\n", t / 1000);
    }
    // The window figure ends the program once a round; its copy of the database at close (a
    // checked snapshot of the whole base) is not what is measured and would only lengthen the run.
    Settings(folder).setFlag(IniKey::AutoBackup, false);
}

// The files a data module needs (the database as an online copy, the configuration, schema/).
void copyBase(DataModule& dm, const QString& to)
{
    const QString from = dm.values().baseFolder;
    check(QDir().mkpath(to + QStringLiteral("/schema")), QStringLiteral("cannot make %1").arg(to));
    const QString dbName = QFileInfo(dm.databaseFile()).fileName();
    for (const QString& sub : {QString(), QStringLiteral("/schema")}) {
        for (const QFileInfo& f : QDir(from + sub).entryInfoList(QDir::Files)) {
            if (f.fileName() == dbName || f.fileName().endsWith(QLatin1String("-journal")))
                continue;
            const QString target = to + sub + QLatin1Char('/') + f.fileName();
            QFile::remove(target);
            check(QFile::copy(f.filePath(), target), QStringLiteral("cannot copy %1").arg(f.filePath()));
        }
    }
    try {
        dm.db().engine().writeCopy(to + QLatin1Char('/') + dbName);
    } catch (const Error& e) {
        fail(e.text());
    }
}

// A copy of the base folder moved to the database velmora_bench_journal on the server that
// `conninfo` names ("host=H port=P user=U [password=W] [sslmode=M]"), made again unless a kept
// one still holds the year's rows.
QString serverBase(const QString& folder, const QString& to, const QString& conninfo, int yearRows, const QDate& today)
{
    // A kept folder moved by an earlier run, whose database still has the year's rows, is used as it is.
    if (const std::optional<ServerConnection> moved = dbsetup::serverConnection(to)) {
        PGconn* probe = PQconnectdb(moved->conninfo().constData());
        qint64 rows = -1;
        if (PQstatus(probe) == CONNECTION_OK) {
            PGresult* res = PQexec(probe, QStringLiteral("SELECT count(*) FROM inquiries%1").arg(today.year()).toUtf8().constData());
            if (PQresultStatus(res) == PGRES_TUPLES_OK && PQntuples(res) == 1)
                rows = std::strtoll(PQgetvalue(res, 0, 0), nullptr, 10);
            PQclear(res);
        }
        PQfinish(probe);
        if (rows == yearRows)
            return to;
    }
    ServerConnection where;
    QString bad;
    if (!where.readKeywords(conninfo, &bad))
        fail(QStringLiteral("--server: %1 is not understood").arg(bad));
    where.database = QStringLiteral("postgres");
    {
        const RawPg admin(where.conninfo());
        admin.exec(QStringLiteral("DROP DATABASE IF EXISTS velmora_bench_journal"));
        admin.exec(QStringLiteral("CREATE DATABASE velmora_bench_journal TEMPLATE template0 ENCODING 'UTF8'"));
    }
    where.database = QStringLiteral("velmora_bench_journal");
    QDir(to).removeRecursively();
    for (const QString& sub : {QString(), QStringLiteral("/schema")}) {
        check(QDir().mkpath(to + sub), QStringLiteral("cannot make %1").arg(to + sub));
        for (const QFileInfo& f : QDir(folder + sub).entryInfoList(QDir::Files))
            check(QFile::copy(f.filePath(), to + sub + QLatin1Char('/') + f.fileName()),
                  QStringLiteral("cannot copy %1").arg(f.filePath()));
    }
    std::printf("Moving a copy of the base to %s ...\n", where.display().toUtf8().constData());
    std::fflush(stdout);
    try {
        OfficeMove move(to, where);
        const double t = timed([&] { move.run(); });
        std::printf("  moved in %.1f s\n", t / 1000);
    } catch (const Error& e) {
        fail(e.text());
    }
    return to;
}

// --- the register processes ------------------------------------------------------------------

struct Registered {
    int stored = 0;
    int failed = 0;
    double seconds = 0; // of posting, as the tool reports it
    qint64 endedNs = 0; // when the process was seen to end (steady clock)
    qint64 postingStartNs() const { return endedNs - qint64(seconds * 1e9); }
};

// velmora-demo --register, started at once; finishAll waits for several and notes when each ended.
class RegisterRun {
public:
    RegisterRun(const QString& tool, const QString& folder, int posts, const QDate& today)
    {
        m_process.start(tool, {QStringLiteral("--register"), QString::number(posts), QStringLiteral("--kind"),
                               QStringLiteral("1"), QStringLiteral("--today"), today.toString(Qt::ISODate), folder});
    }

    static void finishAll(const std::vector<RegisterRun*>& runs)
    {
        const qint64 deadline = steadyNs() + qint64(10) * 60 * 1000000000;
        for (;;) {
            bool waiting = false;
            for (RegisterRun* r : runs) {
                if (r->m_endedNs != 0)
                    continue;
                // A few milliseconds each: the end of each is known to about that.
                if (r->m_process.state() == QProcess::NotRunning || r->m_process.waitForFinished(2))
                    r->m_endedNs = steadyNs();
                else
                    waiting = true;
            }
            if (!waiting)
                return;
            if (steadyNs() > deadline) {
                for (RegisterRun* r : runs) {
                    r->m_process.kill();
                    r->m_process.waitForFinished();
                }
                fail(QStringLiteral("velmora-demo --register did not finish"));
            }
        }
    }

    Registered result()
    {
        finishAll({this});
        const QString out = QString::fromUtf8(m_process.readAllStandardOutput());
        // "Зарегистрировано обращений: S (...), не записано: F, время T с"
        static const QRegularExpression summary(
            QStringLiteral("Зарегистрировано обращений: (\\d+) .*не записано: (\\d+), время ([0-9.]+) с"));
        const QRegularExpressionMatch m = summary.match(out);
        if (m_process.exitStatus() != QProcess::NormalExit || !m.hasMatch())
            fail(QStringLiteral("velmora-demo --register: %1%2").arg(out, QString::fromUtf8(m_process.readAllStandardError())));
        Registered r{m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toDouble(), m_endedNs};
        if (r.failed > 0 || r.seconds <= 0)
            fail(QStringLiteral("velmora-demo --register did not store every inquiry: %1").arg(out));
        return r;
    }

private:
    QProcess m_process;
    qint64 m_endedNs = 0;
};

// After registering processes: the rows added since `idBefore` are exactly `posted`, and their
// numbers run on without a gap and without one number given twice (among them or with an older
// row of the kind). Empty when all is well, else what is wrong.
QString checkRegistrations(const RawDb& db, const QString& table, qint64 idBefore, qint64 posted)
{
    const qint64 added = db.scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE id > ?1").arg(table), {idBefore}).toLongLong();
    if (added != posted)
        return QStringLiteral("%1 rows were added for %2 posts").arg(added).arg(posted);
    const qint64 doubled = db.scalar(QStringLiteral("SELECT count(*) FROM %1 n JOIN %1 o ON o.inquiry_type = n.inquiry_type "
                                                    "AND o.reg_id = n.reg_id AND o.id <> n.id WHERE n.id > ?1")
                                         .arg(table),
                                     {idBefore})
                                 .toLongLong();
    if (doubled > 0)
        return QStringLiteral("%1 registration numbers were given twice").arg(doubled);
    const qint64 span = db.scalar(QStringLiteral("SELECT max(reg_id) - min(reg_id) + 1 FROM %1 WHERE id > ?1").arg(table),
                                  {idBefore})
                            .toLongLong();
    if (span != posted)
        return QStringLiteral("the %1 new numbers span %2: some were skipped").arg(posted).arg(span);
    return {};
}

void usage()
{
    std::fprintf(stderr, "usage: journal [--inquiries N] [--repeat R] [--folder DIR] [--only LETTERS] "
                         "[--sort-rows N] [--program PATH]\n"
                         "               [--server \"host=H port=P user=U [password=W]\"]\n"
                         "  figures (for --only): o w e c t q n s m p d h\n");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("--child"))
        return childMain(args.mid(2));

    int wanted = 100000;
    int repeat = 11;
    int sortRows = 1000000;
    QString keepFolder;
    QString only;
    QString program;
    QString serverInfo;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const QString next = i + 1 < args.size() ? args[i + 1] : QString();
        bool ok = true;
        if (a == QLatin1String("--inquiries") && !next.isEmpty()) {
            wanted = next.toInt(&ok);
        } else if (a == QLatin1String("--repeat") && !next.isEmpty()) {
            repeat = std::max(1, next.toInt(&ok));
        } else if (a == QLatin1String("--sort-rows") && !next.isEmpty()) {
            sortRows = next.toInt(&ok);
        } else if (a == QLatin1String("--only") && !next.isEmpty()) {
            only = next;
        } else if (a == QLatin1String("--folder") && !next.isEmpty()) {
            keepFolder = QDir::cleanPath(QDir(next).absolutePath());
        } else if (a == QLatin1String("--program") && !next.isEmpty()) {
            program = next;
        } else if (a == QLatin1String("--server") && !next.isEmpty()) {
            serverInfo = next;
        } else if (a == QLatin1String("--help")) {
            usage();
            return 0;
        } else {
            usage();
            return 2;
        }
        if (!ok) {
            usage();
            return 2;
        }
        ++i;
    }
    check(wanted > 0, QStringLiteral("--inquiries must be positive"));
    check(sortRows >= 0, QStringLiteral("--sort-rows must not be negative"));
    const auto runs = [&](char label) { return only.isEmpty() || only.contains(QLatin1Char(label)); };

    // A fixed day of the current year: the same seed gives the same rows all year, and the program
    // started for the window figure, which works in the year of the real date, opens this year.
    const QDate today(QDate::currentDate().year(), 11, 27);
    velmora::Clock::setToday(today);

    QTemporaryDir tmp;
    check(tmp.isValid(), QStringLiteral("no temporary folder"));
    const QString folder = keepFolder.isEmpty() ? tmp.path() + QStringLiteral("/base") : keepFolder;
    ensureBase(folder, wanted, today);
    const bool onServer = !serverInfo.isEmpty();
    const QString base = onServer ? serverBase(folder, folder + QStringLiteral("-server"), serverInfo, wanted, today) : folder;

    DataModule dm(base);
    try {
        dm.DataModuleCreate();
        check(dm.isConnected(), QStringLiteral("the demo database does not open"));
        // As the clerk: the status line counts the signed-in user's inquiries.
        check(dm.SignIn(QStringLiteral("Администратор"), QString()), QStringLiteral("the administrator cannot sign in"));
    } catch (const Error& e) {
        fail(e.text());
    }
    check(dm.workingYear() == today.year(), QStringLiteral("the working year is not the demo's current year"));
    Dataset& journal = *dm.zInquiry;
    check(journal.recordCount() == wanted, QStringLiteral("the journal does not hold the wanted number of rows"));
    const QStringList startSql = journal.sql(); // the journal's statement as the program starts with it
    const QString file = dm.databaseFile();
    const QString yearTable = dm.inquiriesTable();
    const QByteArray rawSql = (QStringLiteral("SELECT * FROM ") + yearTable).toUtf8();
    const int declarant = journal.fieldIndex(QStringLiteral("declarant"));
    check(declarant >= 0, QStringLiteral("the journal has no declarant column"));

    Raw raw = onServer ? Raw(dbsetup::serverConnection(base)->conninfo()) : Raw(file);
    const qint64 pgsize = onServer ? raw.scalar(QStringLiteral("SELECT pg_table_size(?1)"), {yearTable}, -1).toLongLong()
                                   : raw.scalar(QStringLiteral("SELECT sum(pgsize) FROM dbstat WHERE name = ?1"), {yearTable}, -1)
                                         .toLongLong();
    check(pgsize > 0, QStringLiteral("no size is known for %1").arg(yearTable));
    const auto fetchAll = [&](int) {
        qint64 rows = 0;
        const double t = timed([&] { rows = raw.fetch(rawSql); });
        check(rows == wanted, QStringLiteral("the raw fetch saw another number of rows"));
        return t;
    };
    // The journal as the program starts: tab "all", no condition, no sort.
    const auto startState = [&] {
        dm.SetInquiryKind(0);
        if (!dm.conditionEntries().isEmpty())
            dm.SetCondition(QString());
        journal.setFilter({});
        journal.setSort(-1, true);
    };

    Report report;

    // (o) first open in a fresh process, against the raw fetch in a fresh process.
    if (runs('o')) {
        const Samples s = alternate(
            repeat,
            [&](int) {
                const QStringList f = runChild(onServer ? QStringList{QStringLiteral("openpg"), base} + startSql
                                                        : QStringList{QStringLiteral("open"), file} + startSql);
                check(f.value(1).toLongLong() == wanted, QStringLiteral("the child's journal holds another number of rows"));
                return f.value(0).toDouble();
            },
            [&](int) {
                const QStringList f = onServer ? runChild({QStringLiteral("rawpg"), base, yearTable})
                                               : runChild({QStringLiteral("raw"), file, yearTable});
                check(f.value(1).toLongLong() == wanted, QStringLiteral("the child's raw fetch saw another number of rows"));
                return f.value(0).toDouble();
            });
        report.pair("o", QStringLiteral("first open of the journal, fresh process / raw fetch, fresh process"), s, 1.3);
    }

    // (m) what the journal holds once open, and its peak while opening, in a fresh process.
    if (runs('m') && onServer) {
        report.note(QStringLiteral("m: the file's own figure (the table's pages by dbstat), not timed on a server."));
    } else if (runs('m')) {
        std::vector<double> held, peak;
        bool peakReset = true;
        for (int i = 0; i < repeat; ++i) {
            const QStringList f = runChild(QStringList{QStringLiteral("memory"), file} + startSql);
            check(f.value(2).toLongLong() == wanted, QStringLiteral("the child's journal holds another number of rows"));
            held.push_back(f.value(0).toDouble());
            peak.push_back(f.value(1).toDouble());
            peakReset = peakReset && f.value(3) == QLatin1String("1");
        }
        Row& h = report.add("m", QStringLiteral("memory held after opening (RSS growth) / the table's pgsize"));
        h.action = mib(median(held));
        h.baseline = mib(double(pgsize));
        h.ratio = median(held) / double(pgsize);
        Report::atMost(h, h.ratio, 1.2);
        Row& p = report.add("m", QStringLiteral("memory peak while opening (VmHWM - RSS before) / pgsize"));
        p.action = mib(median(peak));
        p.baseline = mib(double(pgsize));
        p.ratio = median(peak) / double(pgsize);
        Report::atMost(p, p.ratio, 1.4);
        if (!peakReset)
            report.note(QStringLiteral("m: /proc/self/clear_refs could not reset VmHWM; the peak may be an earlier one."));
    }

    // (w) the program's start to its first paint of the grid with rows, against the sqlite3
    // shell's SELECT of the year, both as processes.
    if (runs('w') && onServer) {
        report.note(QStringLiteral("w: the file's own figure (against the sqlite3 shell), not timed on a server."));
    } else if (runs('w')) {
        const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
        if (program.isEmpty())
            program = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../src/velmora"));
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            report.note(QStringLiteral("w: skipped, DISPLAY is not set (run the benchmark under xvfb-run -a)."));
        } else if (shell.isEmpty()) {
            report.note(QStringLiteral("w: skipped, no sqlite3 shell on PATH."));
        } else {
            check(QFileInfo(program).isExecutable(), QStringLiteral("%1 is not the program (--program PATH)").arg(program));
            const Samples s = alternate(
                repeat,
                [&](int) {
                    QProcess p;
                    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
                    env.remove(QStringLiteral("VELMORA_PASSWORD")); // the demo administrator's password is empty
                    p.setProcessEnvironment(env);
                    p.setProgram(program);
                    p.setArguments({QStringLiteral("--base"), folder, QStringLiteral("--sign-in"),
                                    QStringLiteral("Администратор"), QStringLiteral("--report-first-paint")});
                    const qint64 started = steadyNs();
                    p.start();
                    if (!p.waitForFinished(120000)) {
                        p.kill();
                        p.waitForFinished();
                        fail(QStringLiteral("the program did not report its first paint within 2 minutes: %1")
                                 .arg(QString::fromUtf8(p.readAllStandardError())));
                    }
                    static const QRegularExpression line(QStringLiteral("^first-paint (\\d+)$"),
                                                         QRegularExpression::MultilineOption);
                    const QRegularExpressionMatch m = line.match(QString::fromUtf8(p.readAllStandardOutput()));
                    if (!m.hasMatch())
                        fail(QStringLiteral("the program reported no first paint: %1")
                                 .arg(QString::fromUtf8(p.readAllStandardError())));
                    return double(m.captured(1).toLongLong() - started) / 1e6;
                },
                [&](int) {
                    QProcess p;
                    p.setStandardOutputFile(QProcess::nullDevice());
                    p.setProgram(shell);
                    p.setArguments({file, QStringLiteral("SELECT * FROM ") + yearTable});
                    const qint64 started = steadyNs();
                    p.start();
                    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
                        fail(QStringLiteral("the sqlite3 shell failed: %1").arg(QString::fromUtf8(p.readAllStandardError())));
                    return double(steadyNs() - started) / 1e6;
                });
            report.pair("w", QStringLiteral("window visible: start to first paint with rows / sqlite3 shell SELECT *"), s,
                        1.5);
        }
    }

    // (e) one edit saved through the card's path. The card holds the journal while it is open, so
    // the post only notes the row; closing releases the hold, which places it, and the command
    // that opened the card places it once more (RecordCommands::miInqFormClick).
    startState();
    check(journal.moveTo(wanted / 2), QStringLiteral("no row to edit"));
    const qint64 editedId = journal.integer(QStringLiteral("id"));
    if (runs('e')) {
        int written = 0;
        const Samples s = alternate(
            repeat,
            [&](int) {
                const QString value = QStringLiteral("правка %1").arg(++written);
                dm.holdJournalRefresh(true);
                journal.setValue(QStringLiteral("notes"), value);
                const double t = timed([&] {
                    journal.post();
                    dm.holdJournalRefresh(false);
                    dm.placeInquiry(editedId);
                });
                check(journal.state() == Dataset::State::Browse, QStringLiteral("the save left the journal in editing"));
                check(journal.recNo() >= 0 && journal.idAt(journal.recNo()) == editedId,
                      QStringLiteral("the journal moved off the saved row"));
                check(journal.text(QStringLiteral("notes")) == value, QStringLiteral("the journal does not show the edit"));
                check(raw.scalar(QStringLiteral("SELECT notes FROM %1 WHERE id = ?1").arg(yearTable), {editedId}).toString()
                          == value,
                      QStringLiteral("the edit did not reach the database"));
                return t;
            },
            [&](int) {
                const QByteArray value = "сырая " + QByteArray::number(++written);
                return timed([&] { raw.setNotes(yearTable, editedId, value); });
            });
        report.pair("e", QStringLiteral("save one edit through the card's path / raw UPDATE + COMMIT"), s, 3);
    }

    // (c) a card closed with "Отмена": nothing posted, the command places the row again.
    if (runs('c')) {
        startState();
        check(journal.locateId(editedId), QStringLiteral("the edited row is gone"));
        const Samples s = alternate(
            repeat,
            [&](int) {
                const double t = timed([&] { dm.placeInquiry(editedId); });
                check(journal.idAt(journal.recNo()) == editedId, QStringLiteral("placing moved off the row"));
                check(journal.recordCount() == wanted, QStringLiteral("placing changed the number of rows"));
                return t;
            },
            fetchAll);
        report.pair("c", QStringLiteral("close a card with \"Отмена\": placeInquiry / raw fetch"), s, 0.05);
    }

    // The kinds with rows, for the tabs (and the status line on a kind's tab).
    QList<int> kinds;
    {
        QStringList names, ids, prefixes;
        dm.KindLists(names, ids, prefixes);
        for (const QString& id : ids) {
            if (raw.scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE inquiry_type = ?1").arg(yearTable), {id.toInt()})
                    .toLongLong()
                > 0)
                kinds << id.toInt();
        }
        check(kinds.size() >= 2, QStringLiteral("the demo year has fewer than two kinds with rows"));
    }

    // (t) a kind's tab, and (q) a quick filter: the journal's statement re-run with the condition,
    // against the raw fetch of the same statement. Each round switches between two of them, so
    // every timed switch is a real one.
    struct Switch {
        std::function<void()> apply;
        QByteArray sql;
        QVariantMap params;
    };
    auto measureSwitches = [&](const char* label, const QString& what, QList<Switch> both) {
        // The raw side reads the rows the journal reads, in the same order (a server is asked for
        // the id order the file engine keeps by itself).
        for (Switch& sw : both) {
            sw.apply();
            sw.sql = journal.loadText().toUtf8();
        }
        std::vector<int> shown(2, -1);
        const Samples s = alternate(
            repeat,
            [&](int round) {
                const Switch& sw = both[round % 2];
                const double t = timed(sw.apply);
                shown[round % 2] = journal.recordCount();
                return t;
            },
            [&](int round) {
                const Switch& sw = both[round % 2];
                qint64 rows = 0;
                const double t = timed([&] { rows = raw.fetch(sw.sql, sw.params); });
                check(shown[round % 2] < 0 || rows == shown[round % 2],
                      QStringLiteral("%1: the journal shows %2 rows, the raw fetch %3").arg(QLatin1String(label)).arg(shown[round % 2]).arg(rows));
                return t;
            });
        report.pair(label, what, s, 1.1);
    };
    if (runs('t')) {
        startState();
        QList<Switch> tabs;
        for (int k : {kinds[0], kinds[1]})
            tabs << Switch{[&dm, k] { dm.SetInquiryKind(k); }, {}, {}};
        measureSwitches("t", QStringLiteral("kind tab chosen: SetInquiryKind / raw fetch, same WHERE"), tabs);
    }
    if (runs('q')) {
        startState();
        QList<Switch> quick;
        for (filters::Quick which : {filters::Quick::Active, filters::Quick::OverDue}) {
            const FilterCondition c = filters::quick(which, dm.today());
            // As the menu's quick filters set it (setJournalCondition).
            quick << Switch{[&dm, c] { dm.SetCondition(QStringLiteral("menu|") + c.text, c.params); }, {}, c.params};
        }
        measureSwitches("q", QStringLiteral("quick filter chosen: SetCondition / raw fetch, same WHERE"), quick);
    }

    // (n) what MainForm::UpdateStatusLine computes: the user's counts (the shown count is free).
    if (runs('n')) {
        // The engine's own answer, to hold the counts against whichever way they were made.
        const QVariantList user{dm.user().id, dm.today()};
        const auto count = [&](const char* condition) {
            return int(raw.scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE user_id = ?1 AND %2")
                                      .arg(yearTable, QLatin1String(condition)),
                                  user)
                           .toLongLong());
        };
        const int fresh = count("notified = 0");
        const int active = count("result_id < 1");
        const int overdue = count("result_id < 1 AND due_date <> '' AND due_date < ?2");
        for (const bool allTab : {true, false}) {
            startState();
            if (!allTab)
                dm.SetInquiryKind(kinds[0]);
            DataModule::UserCounts counts;
            const Samples s = alternate(
                repeat, [&](int) { return timed([&] { counts = dm.CountUserInquiries(); }); }, fetchAll);
            check(counts.fresh == fresh && counts.active == active && counts.overdue == overdue,
                  QStringLiteral("the status line's counts (%1, %2, %3) are not the table's (%4, %5, %6)")
                      .arg(counts.fresh)
                      .arg(counts.active)
                      .arg(counts.overdue)
                      .arg(fresh)
                      .arg(active)
                      .arg(overdue));
            report.pair("n",
                        allTab ? QStringLiteral("status line counts, tab \"all\" / raw fetch")
                               : QStringLiteral("status line counts, a kind's tab / raw fetch"),
                        s, 0.01);
        }
    }

    // (s) the first click on the declarant title (descending), from an unsorted journal.
    double sortMain = -1;
    double sortMainRatio = -1; // against the raw fetch of the same rows
    const auto measureSort = [&](Dataset& ds, int col, const std::function<double(int)>& baseline) {
        const int rows = ds.recordCount();
        const Samples s = alternate(
            repeat,
            [&](int) {
                ds.setSort(-1, true);
                const double t = timed([&] { ds.setSort(col, false); });
                check(ds.recordCount() == rows, QStringLiteral("sorting changed the number of rows"));
                return t;
            },
            baseline);
        const QString first = ds.valueAt(0, col).toString();
        const QString last = ds.valueAt(rows - 1, col).toString();
        check(first.compare(last, Qt::CaseInsensitive) >= 0, QStringLiteral("the declarant sort is not descending"));
        ds.setSort(-1, true);
        return s;
    };
    if (runs('s')) {
        startState();
        const Samples s = measureSort(journal, declarant, fetchAll);
        sortMain = median(s.action);
        sortMainRatio = median(s.ratio);
        // The goal is set for the larger size; here the figure is the growth's starting point.
        report.pair("s", QStringLiteral("title-click sort by declarant, %L1 rows / raw fetch").arg(wanted), s, 0);
    }

    // (h) what the change history adds to saving one inquiry: the same post with the history
    // recorded and without, alternately (which goes first alternates too), one ratio per pair.
    if (runs('h')) {
        startState();
        check(journal.moveTo(wanted / 3), QStringLiteral("no row to edit"));
        ChangeHistory* history = dm.history();
        check(history != nullptr, QStringLiteral("the data module has no change history"));
        const qint64 eventsBefore = history::head(dm.db()).id;
        int round = 0;
        qint64 recorded = 0;
        auto timedPost = [&](bool on) {
            history->setEnabled(on);
            journal.setValue(QStringLiteral("notes"), (round++ % 2) ? QStringLiteral("x") : QStringLiteral("y"));
            recorded += on ? 1 : 0;
            return timed([&] { journal.post(); });
        };
        // Saves are ruled by the disk's sync, which varies run to run: more pairs than the others.
        const Samples s = alternate(
            std::max(repeat, 21), [&](int) { return timedPost(true); }, [&](int) { return timedPost(false); });
        history->setEnabled(true);
        check(history::head(dm.db()).id == eventsBefore + recorded,
              QStringLiteral("the recorded posts did not each write one event"));
        check(history::verify(dm.db()).ok, QStringLiteral("the chain does not verify after the benchmark"));
        report.pair("h", QStringLiteral("post one edit, change history on / off"), s, 1.10);
    }

    // (p) registering with velmora-demo, and (d) two such processes at once, on a copy of the base
    // beside it (the same disk), so that the base keeps its number of rows.
    if ((runs('p') || runs('d')) && onServer) {
        report.note(QStringLiteral("p, d: the file's own figures; bench/register-writers times registering on a server."));
    } else if (runs('p') || runs('d')) {
        const QString tool = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/velmora-demo"));
        check(QFileInfo(tool).isExecutable(), QStringLiteral("%1 is missing: build the velmora-demo target").arg(tool));
        QTemporaryDir scratch(QFileInfo(folder).absolutePath() + QStringLiteral("/journal-register-XXXXXX"));
        check(scratch.isValid(), QStringLiteral("no scratch folder beside %1").arg(folder));
        copyBase(dm, scratch.path());
        const QString scratchFile = scratch.path() + QLatin1Char('/') + QFileInfo(file).fileName();
        RawDb copy(scratchFile);
        constexpr int kPosts = 100; // per process and round
        const auto lastId = [&] {
            return copy.scalar(QStringLiteral("SELECT max(id) FROM %1").arg(yearTable), {}, 0).toLongLong();
        };
        const auto registerOnce = [&] {
            RegisterRun run(tool, scratch.path(), kPosts, today);
            const Registered r = run.result();
            return r.stored / r.seconds;
        };
        if (runs('p')) {
            copy.exec("CREATE TABLE IF NOT EXISTS bench_raw_posts (id INTEGER PRIMARY KEY, reg_id INTEGER, reg_date TEXT, "
                      "inquiry_type INTEGER, subject TEXT, declarant TEXT)");
            sqlite3_stmt* insert = copy.prepare("INSERT INTO bench_raw_posts (reg_id, reg_date, inquiry_type, subject, declarant) "
                                                "VALUES (?1, ?2, 1, 'Проверочное обращение', 'Проверочный заявитель')");
            const QByteArray date = today.toString(Qt::ISODate).toUtf8();
            int number = 0;
            const qint64 idBefore = lastId();
            const Samples s = alternate(repeat, [&](int) { return registerOnce(); },
                                        [&](int) {
                                            const double t = timed([&] {
                                                for (int i = 0; i < kPosts; ++i) {
                                                    copy.exec("BEGIN");
                                                    sqlite3_bind_int64(insert, 1, ++number);
                                                    sqlite3_bind_text(insert, 2, date.constData(), int(date.size()), SQLITE_STATIC);
                                                    if (sqlite3_step(insert) != SQLITE_DONE)
                                                        fail(QString::fromUtf8(sqlite3_errmsg(copy.handle())));
                                                    sqlite3_reset(insert);
                                                    copy.exec("COMMIT");
                                                }
                                            });
                                            return kPosts / (t / 1000);
                                        });
            sqlite3_finalize(insert);
            Row& r = report.add("p", QStringLiteral("velmora-demo --register %1 --kind 1 / raw INSERT + COMMIT").arg(kPosts));
            r.action = perSecond(median(s.action));
            r.baseline = perSecond(median(s.baseline));
            r.ratio = median(s.ratio);
            r.goal = QStringLiteral(">= 100/s");
            r.verdict = median(s.action) >= 100 ? Verdict::Met : Verdict::Missed;
            const QString wrong = checkRegistrations(copy, yearTable, idBefore, qint64(repeat + 1) * kPosts);
            if (!wrong.isEmpty()) {
                r.verdict = Verdict::Missed;
                report.note(QStringLiteral("p: ") + wrong);
            }
        }
        if (runs('d')) {
            const qint64 idBefore = lastId();
            qint64 posted = 0;
            const Samples s = alternate(
                repeat,
                [&](int) {
                    RegisterRun a(tool, scratch.path(), kPosts, today);
                    RegisterRun b(tool, scratch.path(), kPosts, today);
                    RegisterRun::finishAll({&a, &b});
                    const Registered ra = a.result();
                    const Registered rb = b.result();
                    posted += ra.stored + rb.stored;
                    // From the first post of either to the last of either: a process that got
                    // going sooner posted alone for a while, which must not count as overlap.
                    const qint64 window = std::max(ra.endedNs, rb.endedNs)
                        - std::min(ra.postingStartNs(), rb.postingStartNs());
                    return (ra.stored + rb.stored) / (double(window) / 1e9);
                },
                [&](int) {
                    posted += kPosts;
                    return registerOnce();
                });
            Row& r = report.add("d", QStringLiteral("two register processes at once / one, posts a second in all"));
            r.action = perSecond(median(s.action));
            r.baseline = perSecond(median(s.baseline));
            r.ratio = median(s.ratio);
            r.goal = QStringLiteral(">= 1x");
            r.verdict = r.ratio >= 1.0 ? Verdict::Met : Verdict::Missed;
            const QString wrong = checkRegistrations(copy, yearTable, idBefore, posted);
            if (!wrong.isEmpty()) {
                r.verdict = Verdict::Missed;
                report.note(QStringLiteral("d: ") + wrong);
            } else {
                report.note(QStringLiteral("d: %1 registrations by the processes, every number once, none skipped.").arg(posted));
            }
        }
    }

    // (s) again on a base of --sort-rows rows, and the growth between the two sizes.
    if (runs('s') && sortRows > 0 && onServer) {
        report.note(QStringLiteral("s: the sort's second size is timed on the file only."));
    } else if (runs('s') && sortRows > 0) {
        const QString sortFolder = keepFolder.isEmpty() ? tmp.path() + QStringLiteral("/sort") : keepFolder + QStringLiteral("-sort");
        ensureBase(sortFolder, sortRows, today);
        std::printf("Opening the %d-row journal ...\n", sortRows);
        std::fflush(stdout);
        DataModule big(sortFolder);
        try {
            big.DataModuleCreate();
        } catch (const Error& e) {
            fail(e.text());
        }
        check(big.isConnected() && big.zInquiry->recordCount() == sortRows,
              QStringLiteral("the sort base's journal does not hold %1 rows").arg(sortRows));
        RawDb bigRaw(big.databaseFile());
        const QByteArray bigSql = (QStringLiteral("SELECT * FROM ") + big.inquiriesTable()).toUtf8();
        const Samples s = measureSort(*big.zInquiry, big.zInquiry->fieldIndex(QStringLiteral("declarant")), [&](int) {
            qint64 rows = 0;
            const double t = timed([&] { rows = rawFetch(bigRaw.handle(), bigSql); });
            check(rows == sortRows, QStringLiteral("the raw fetch of the sort base saw another number of rows"));
            return t;
        });
        report.pair("s", QStringLiteral("title-click sort by declarant, %L1 rows / raw fetch").arg(sortRows), s, 0.5);
        const double n1 = wanted, n2 = sortRows;
        const double limit = 1.2 * (n2 / n1) * std::log(n2) / std::log(n1);
        // The two sizes are timed minutes apart, when a shared machine may run at another speed:
        // the growth is judged on each size's ratio to its own raw fetch (alternated with it, and
        // itself linear in the rows) times the growth of the rows; the plain ratio of the two
        // medians is shown beside it.
        Row& plain = report.add("s", QStringLiteral("sort growth %L1 -> %L2 rows, plain ratio of the sort medians")
                                         .arg(wanted)
                                         .arg(sortRows));
        plain.action = ms(median(s.action));
        plain.baseline = ms(sortMain);
        plain.ratio = median(s.action) / sortMain;
        Row& g = report.add("s", QStringLiteral("sort growth %L1 -> %L2 rows, each against its raw fetch x %3")
                                     .arg(wanted)
                                     .arg(sortRows)
                                     .arg(n2 / n1, 0, 'g', 3));
        g.action = QString::number(median(s.ratio), 'f', 3) + QStringLiteral("x");
        g.baseline = QString::number(sortMainRatio, 'f', 3) + QStringLiteral("x");
        g.ratio = median(s.ratio) / sortMainRatio * (n2 / n1);
        Report::atMost(g, g.ratio, limit);
    }

    // --- report ---
    std::printf("\nJournal benchmark: %d rows x %d columns in %s (%s on disk by %s), %d rounds after one "
                "warm-up,\neach pair timed alternately; the ratio is the median of the rounds' ratios.\n",
                wanted, journal.fieldCount(), yearTable.toUtf8().constData(), mib(double(pgsize)).toUtf8().constData(),
                onServer ? "pg_table_size" : "dbstat", repeat);
    const QString engine = onServer
        ? QStringLiteral("PostgreSQL %1 (libpq %2)")
              .arg(raw.scalar(QStringLiteral("SHOW server_version")).toString())
              .arg(PQlibVersion())
        : QStringLiteral("SQLite %1").arg(QString::fromLatin1(sqlite3_libversion()));
    std::printf("Machine: %s, %d logical cores, %s; %s, Qt %s\n\n", cpuModel().toUtf8().constData(),
                QThread::idealThreadCount(), QSysInfo::prettyProductName().toUtf8().constData(),
                engine.toUtf8().constData(), qVersion());
    report.print();
    const bool allMet = report.allMet();
    std::printf("\n%s\n", allMet ? "All goals met." : "Some goals MISSED.");
    if (g_sink == 42)
        std::printf("\n");
    return allMet ? 0 : 3;
}
