// The eight period reports on a large office: each report end to end (queries, workbook or page,
// written file) against the one GROUP BY query that does the same counting, run by raw SQLite on
// the same data, timed alternately.
//
//   reports [--inquiries N] [--repeat R]
//
// Builds a demo base folder, then fills the year tables with N inquiries a year (default 100000)
// with executives and documents. First the current year alone is reported on (a one-year period),
// then two earlier years are filled and a period spanning all three is reported on. Prints the
// medians and their ratio to the raw query; exits with 3 when a ratio is above the target of 3.

#include "BenchSupport.h"

#include "app/Clock.h"
#include "data/history/ChangeHistory.h"
#include "data/DataModule.h"
#include "reports/ReportRun.h"
#include "reports/Reports.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace velmora;

namespace {

// A report passes when its median time is at most this multiple of the matching raw query's
// median.
constexpr double kTarget = 3.0;

using bench::median;
using bench::timed;

[[noreturn]] void fail(const QString& text) { bench::fail("reports", text); }

// Steps through every row and column of the query's result.
qint64 rawQuery(sqlite3* db, const QByteArray& sql)
{
    // A query that fails to prepare ends the program. Every column of every row is read as a
    // 64-bit integer, so SQLite has to produce each value, and the sum is returned so the result
    // stays in use.
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK)
        fail(QString::fromUtf8(sqlite3_errmsg(db)));
    qint64 sum = 0;
    const int n = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW)
        for (int c = 0; c < n; ++c)
            sum += sqlite3_column_int64(st, c);
    sqlite3_finalize(st);
    return sum;
}

// N inquiries spread over the year, every result code, two executives on every fifth inquiry,
// an archival reference on every second.
void fillYear(Database& db, int year, int n)
{
    const QString y = QString::number(year);
    // The dependent tables are emptied before the inquiries, and all three are emptied even when n
    // is 0, which leaves that year without rows.
    db.exec(QStringLiteral("DELETE FROM documents") + y);
    db.exec(QStringLiteral("DELETE FROM executives") + y);
    db.exec(QStringLiteral("DELETE FROM inquiries") + y);
    // Only the inserts run inside the transaction, committed at the end; the deletes above run on
    // their own.
    Transaction t(db);
    // A recursive CTE counts i from 1 to n (?1), and the list below binds ?1 to ?7 in order, ?7
    // being the first day of the year. The registration date is that day plus (i·7919) mod 365
    // days, so i = 1 lands 254 days in. r is 0 on every tenth i and otherwise (i·31) mod 9, itself
    // 0 when i = 9. A result date, 0 to 44 days after registration, is set only when r > 0, and
    // the due date is 30 days after registration.
    db.exec(QStringLiteral(
                "INSERT INTO inquiries%1 (reg_id, reg_date, inquiry_type, source_id, topic_id, result_id, result_date, "
                "due_date, control, user_id, count, docs_count, used_count, copies_count, lists_count, price, sentby_id, "
                "address, declarant, subject) "
                "SELECT i, rd, 1 + (i * 3) % 4, 1 + (i * 5) % 8, 1 + (i * 17) % 12, r, "
                "CASE WHEN r > 0 THEN date(rd, '+' || ((i * 13) % 45) || ' days') END, date(rd, '+30 days'), "
                "i % 7 = 0, 2 + (i * 11) % 5, CASE WHEN i % 50 = 0 THEN 2 ELSE 1 END, (i * 3) % 5, (i * 7) % 4, i % 3, "
                "(i * 5) % 10, CASE WHEN i % 9 = 0 THEN 150.0 ELSE 0 END, 1 + i % 4, "
                "CASE i % 3 WHEN 0 THEN ?2 WHEN 1 THEN ?3 ELSE ?4 END, ?5, ?6 "
                "FROM (WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < ?1) "
                "SELECT i, date(?7, '+' || ((i * 7919) % 365) || ' days') AS rd, "
                "CASE WHEN i % 10 = 0 THEN 0 ELSE (i * 31) % 9 END AS r FROM s)")
                .arg(y),
            {n, QStringLiteral("Ивановка, ул. Мира, 1"), QStringLiteral("г. Петровск, пр. Ленина, 5"),
             QStringLiteral("с. Покровское, д. 12"), QStringLiteral("Иванов Иван Иванович"), QStringLiteral("Стаж"),
             QDate(year, 1, 1)});
    // Every inquiry gets one executive, its own user. Ids divisible by 5 get a second, 2 + (user −
    // 1) mod 5, which for users 2 to 6 maps 2→3 … 6→2 and so never repeats the first.
    db.exec(QStringLiteral("INSERT INTO executives%1 (inquiry_id, user_id) SELECT id, user_id FROM inquiries%1").arg(y));
    db.exec(QStringLiteral("INSERT INTO executives%1 (inquiry_id, user_id) SELECT id, 2 + (user_id - 1) % 5 "
                           "FROM inquiries%1 WHERE id % 5 = 0")
                .arg(y));
    // Only even ids get a document row, so half the inquiries feed the documents query.
    db.exec(QStringLiteral("INSERT INTO documents%1 (inquiry_id, fund_num, opis, case_num, user_id) "
                           "SELECT id, 'Р-' || (id % 40), id % 7, id % 300, user_id FROM inquiries%1 WHERE id % 2 = 0")
                .arg(y));
    t.commit();
}

// One report to compare: kind goes into the ReportRequest, and raw is the SQL template that counts
// the same rows, with %S, %F and %Y standing for the period's start, its end and the current year.
struct Case {
    int kind;
    QString raw; // %T: the inquiries source, %E / %D: executives / documents joined per year
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int perYear = 100000;
    int repeat = 5;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        // An option lacking its value, an empty value or an unknown argument prints the usage and
        // exits with 2; a number below 1, or text that toInt reads as 0, is raised to 1.
        const QString next = i + 1 < args.size() ? args[i + 1] : QString();
        if (args[i] == QLatin1String("--inquiries") && !next.isEmpty()) {
            perYear = std::max(1, next.toInt());
            ++i;
        } else if (args[i] == QLatin1String("--repeat") && !next.isEmpty()) {
            repeat = std::max(1, next.toInt());
            ++i;
        } else {
            std::fprintf(stderr, "usage: reports [--inquiries N] [--repeat R]\n");
            return 2;
        }
    }

    // A fixed day keeps the working year, and with it the table names and the periods, the same on
    // every run.
    const QDate today(2026, 11, 27);
    Clock::setToday(today);
    const int year = today.year();
    QTemporaryDir tmp;
    const QString folder = tmp.path() + QStringLiteral("/base");
    bench::makeDemoBase("reports", folder, today, 200);
    DataModule dm(folder);
    dm.DataModuleCreate();
    if (!dm.isConnected())
        fail(QStringLiteral("the demo database does not open"));
    Database& db = dm.db();
    // Generated data, not anybody's changes: kept out of the change history.
    if (dm.history())
        dm.history()->setEnabled(false);
    // The three year tables are made if missing. The current year gets perYear inquiries and the
    // two before it are emptied, so the first pass sees one year of data.
    for (int y = year - 2; y <= year; ++y) {
        if (!db.tableExists(QStringLiteral("inquiries") + QString::number(y)))
            dm.CreateYearTables(quint16(y));
        fillYear(db, y, y == year ? perYear : 0);
    }
    // ANALYZE refreshes the planner's statistics after the bulk fill; it runs again once the
    // earlier years are filled.
    db.exec(QStringLiteral("ANALYZE"));

    // All visible users, in name order, are passed as the executives of every request.
    QList<int> executives;
    for (const QVariantList& r : db.rows(QStringLiteral("SELECT id FROM v_user WHERE hidden = 0 ORDER BY user_name")))
        executives << r.value(0).toInt();
    QStringList ids;
    for (int id : executives)
        ids << QString::number(id);

    // The unary + before reg_date keeps SQLite from using an index on that column for the range.
    // The indicators query reads only the current year's table by result date and groups by month
    // (characters 6–7 of an ISO date), so it ignores the period's first year.
    const QList<Case> cases{
        {StatReport, "SELECT topic_id, SUM(inquiry_type = 1), COUNT(*), SUM(result_id = 1), SUM(result_id = 2), "
                     "SUM(result_id = 3), SUM(result_id = 4), SUM(result_id = 0) FROM %T WHERE +reg_date BETWEEN '%S' AND "
                     "'%F' GROUP BY topic_id"},
        {PresidentReport, "SELECT topic_id, COUNT(*), SUM(control > 0), SUM(result_id = 0), SUM(result_id = 1), "
                          "SUM(result_id = 2), SUM(result_id = 3), SUM(result_id = 4), SUM(due_date < result_date) "
                          "FROM %T WHERE +reg_date BETWEEN '%S' AND '%F' GROUP BY topic_id"},
        {TopicsReport, "SELECT topic_id, COUNT(*) FROM %T WHERE +reg_date BETWEEN '%S' AND '%F' GROUP BY topic_id"},
        {IndicatorsReport, "SELECT substr(result_date, 6, 2), COUNT(*), SUM(result_id = 1), SUM(result_id = 2), "
                           "SUM(result_id = 3), SUM(result_id = 4), SUM(result_id = 5), SUM(result_id = 6), "
                           "SUM(result_id = 7), SUM(result_id = 8), SUM(count > 1), SUM(docs_count > 0), SUM(docs_count), "
                           "SUM(used_count), SUM(copies_count), SUM(lists_count), SUM(price > 0), SUM(price), "
                           "SUM(d < 5), SUM(d >= 5 AND d < 20), SUM(d >= 20 AND d < 32), SUM(d >= 32), "
                           "SUM(sentby_id = 1), SUM(sentby_id = 2), SUM(sentby_id = 3), SUM(sentby_id = 4), "
                           "SUM(sentby_id = 5) FROM (SELECT *, CAST(julianday(result_date) AS INTEGER) - "
                           "CAST(julianday(reg_date) AS INTEGER) AS d FROM inquiries%Y WHERE result_date BETWEEN "
                           "'%Y-01-01' AND '%Y-12-31') GROUP BY 1"},
        {ExecutivesReport, "SELECT e.user_id, COUNT(*), SUM(result_id = 1), SUM(result_id = 2), SUM(docs_count) FROM %E "
                           "WHERE result_date BETWEEN '%S' AND '%F' GROUP BY e.user_id"},
        {TermsReport, "SELECT julianday(result_date) - julianday(reg_date) AS due, COUNT(*) FROM %T WHERE result_id IN "
                      "(1, 2, 3, 4, 5, 8) AND result_date BETWEEN '%S' AND '%F' GROUP BY due"},
        {DocsUsageReport, "SELECT fund_num, opis, COUNT(*) FROM %D WHERE result_date BETWEEN '%S' AND '%F' "
                          "GROUP BY fund_num, opis"},
        {TopicSummaryReport, "SELECT topic_id, inquiry_type, COUNT(*) FROM %T WHERE +reg_date BETWEEN '%S' AND '%F' "
                             "GROUP BY topic_id, inquiry_type"},
    };

    bool missed = false;
    std::printf("Reports on %d inquiries a year, %d runs each, medians (SQLite %s)\n", perYear, repeat, sqlite3_libversion());
    // Pass 0 reports on the current year alone; pass 1 first fills the two earlier years, so its
    // timings include them.
    for (int spanning = 0; spanning < 2; ++spanning) {
        if (spanning) {
            for (int y = year - 2; y < year; ++y)
                fillYear(db, y, perYear);
            db.exec(QStringLiteral("ANALYZE"));
        }
        const int first = spanning ? year - 2 : year;
        const QDate start(first, 1, 1), end(year, 12, 31);
        // Joins copies of a per-year query, with {y} replaced by each year from first to the
        // current one, by UNION ALL inside parentheses: (…Y−2 UNION ALL …Y−1 UNION ALL …Y) in the
        // three-year pass.
        auto source = [&](const QString& perYearSql) {
            QStringList parts;
            for (int y = first; y <= year; ++y)
                parts << QString(perYearSql).replace(QStringLiteral("{y}"), QString::number(y));
            return QStringLiteral("(") + parts.join(QStringLiteral(" UNION ALL ")) + QStringLiteral(")");
        };
        std::printf("\n%s: %s to %s, %d inquiries\n", spanning ? "Three years" : "One year",
                    qPrintable(start.toString(Qt::ISODate)), qPrintable(end.toString(Qt::ISODate)),
                    perYear * (year - first + 1));
        std::printf("  %-30s %12s %12s %8s %8s\n", "report", "report, ms", "raw SQL, ms", "ratio", "target");
        for (const Case& c : cases) {
            QString raw = c.raw;
            raw.replace(QStringLiteral("%T"), source(QStringLiteral("SELECT * FROM inquiries{y}")));
            // The executives source gets the alias e so that the template's e.user_id resolves
            // against it.
            raw.replace(QStringLiteral("%E"),
                        source(QStringLiteral("SELECT e.user_id, i.result_id, i.result_date, i.docs_count FROM inquiries{y} i "
                                              "JOIN executives{y} e ON e.inquiry_id = i.id")) +
                            QStringLiteral(" e"));
            raw.replace(QStringLiteral("%D"), source(QStringLiteral("SELECT d.fund_num, d.opis, i.result_date FROM "
                                                                    "documents{y} d JOIN inquiries{y} i ON i.id = d.inquiry_id")));
            raw.replace(QStringLiteral("%S"), start.toString(Qt::ISODate));
            raw.replace(QStringLiteral("%F"), end.toString(Qt::ISODate));
            raw.replace(QStringLiteral("%Y"), QString::number(year));
            const QByteArray rawSql = raw.toUtf8();

            ReportRequest request;
            request.kind = c.kind;
            request.start = start;
            request.end = end;
            request.executives = executives;
            // The statistics report is written as a page and the others as workbooks; every run
            // overwrites the same file.
            const QString out = tmp.path() + QStringLiteral("/out.") + (c.kind == StatReport ? "html" : "xlsx");
            std::vector<double> reportMs, rawMs;
            qint64 sink = 0;
            // Report and raw query alternate inside each round, so both run with caches in a
            // similar state; round 0 is timed but dropped, leaving repeat samples of each.
            for (int i = 0; i <= repeat; ++i) { // the first round warms the caches up
                const double r = timed([&] {
                    // The Reports object is built inside the timed call, so its setup counts
                    // toward the report's time.
                    Reports reports(db, folder);
                    runReport(reports, request, out);
                });
                const double q = timed([&] { sink += rawQuery(db.handle(), rawSql); });
                if (i > 0) {
                    reportMs.push_back(r);
                    rawMs.push_back(q);
                }
            }
            const double rm = median(reportMs), qm = median(rawMs);
            // A raw median of 0 gives a ratio of 0, which passes.
            const double ratio = qm > 0 ? rm / qm : 0;
            const bool ok = ratio <= kTarget;
            // missed gathers misses from both passes and turns into exit code 3 at the end.
            missed = missed || !ok;
            std::printf("  %d %-28s %12.1f %12.1f %8.2f %8.0f%s\n", c.kind, qPrintable(reportKindName(c.kind)), rm, qm, ratio,
                        kTarget, ok ? "" : "  MISSED");
            std::fflush(stdout);
            (void)sink;
        }
    }
    return missed ? 3 : 0;
}
