// The search across every year on a large office, timed alternately against the raw work it
// replaces, in one run so that drift cancels:
//   a  a word looked up through the full-text index (search::find, the rows loaded) against a raw
//      LIKE '%word%' scan of the same columns of every year's table by SQLite;
//   b  the card's earlier-inquiries lookup for an applicant (median, target under 20 ms);
//   c  posting one inquiry through the data module with the index's triggers on against off;
// and the index's size on disk beside the inquiry tables' (dbstat).
//
//   search [--years Y] [--inquiries N] [--repeat R]
//
// Builds a demo base folder and fills Y years (default 10) with N inquiries each (default
// 100000) of varied names, addresses and subjects. Exits with 3 when a target is missed.

#include "BenchSupport.h"

#include "app/Clock.h"
#include "data/search/Applicants.h"
#include "data/history/ChangeHistory.h"
#include "data/DataModule.h"
#include "data/search/InquirySearch.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace velmora;

namespace {

using SteadyClock = std::chrono::steady_clock;
using bench::median;
using bench::timed;

// Passes the benchmark's name along with the message; because it never returns, callers can use it
// right after a failed check.
[[noreturn]] void fail(const QString& text) { bench::fail("search", text); }

// A full name takes one entry from each of three pools, 32 surnames, 12 names and 8 patronymics,
// giving 3072 combinations. Across 100000 rows a year the same applicant therefore turns up many
// times.
const QStringList kSurnames = {
    QStringLiteral("Иванов"),  QStringLiteral("Петров"),   QStringLiteral("Сидоров"),  QStringLiteral("Смирнов"),
    QStringLiteral("Кузнецов"), QStringLiteral("Попов"),   QStringLiteral("Васильев"), QStringLiteral("Соколов"),
    QStringLiteral("Михайлов"), QStringLiteral("Новиков"), QStringLiteral("Фёдоров"),  QStringLiteral("Морозов"),
    QStringLiteral("Волков"),  QStringLiteral("Алексеев"), QStringLiteral("Лебедев"),  QStringLiteral("Семёнов"),
    QStringLiteral("Егоров"),  QStringLiteral("Павлов"),   QStringLiteral("Козлов"),   QStringLiteral("Степанов"),
    QStringLiteral("Николаев"), QStringLiteral("Орлов"),   QStringLiteral("Андреев"),  QStringLiteral("Макаров"),
    QStringLiteral("Никитин"), QStringLiteral("Захаров"),  QStringLiteral("Зайцев"),   QStringLiteral("Соловьёв"),
    QStringLiteral("Борисов"), QStringLiteral("Яковлев"),  QStringLiteral("Григорьев"), QStringLiteral("Романов"),
};
const QStringList kNames = {QStringLiteral("Иван"),   QStringLiteral("Пётр"),   QStringLiteral("Сергей"),
                            QStringLiteral("Андрей"), QStringLiteral("Олег"),   QStringLiteral("Михаил"),
                            QStringLiteral("Николай"), QStringLiteral("Юрий"),  QStringLiteral("Алексей"),
                            QStringLiteral("Виктор"), QStringLiteral("Дмитрий"), QStringLiteral("Павел")};
const QStringList kPatronymics = {QStringLiteral("Иванович"),   QStringLiteral("Петрович"),
                                  QStringLiteral("Сергеевич"),  QStringLiteral("Андреевич"),
                                  QStringLiteral("Олегович"),   QStringLiteral("Михайлович"),
                                  QStringLiteral("Николаевич"), QStringLiteral("Юрьевич")};
const QStringList kStreets = {QStringLiteral("Ленина"), QStringLiteral("Мира"),     QStringLiteral("Гагарина"),
                              QStringLiteral("Садовая"), QStringLiteral("Школьная"), QStringLiteral("Полевая"),
                              QStringLiteral("Лесная"), QStringLiteral("Советская")};
const QStringList kTowns = {QStringLiteral("Ржев"),  QStringLiteral("Тверь"), QStringLiteral("Кашин"),
                            QStringLiteral("Бежецк"), QStringLiteral("Торжок"), QStringLiteral("Кимры")};
const QStringList kSubjects = {
    QStringLiteral("Подтверждение трудового стажа на заводе"), QStringLiteral("Справка о заработной плате"),
    QStringLiteral("Сведения о награждении медалью"),          QStringLiteral("Родословная семьи"),
    QStringLiteral("Архивная копия решения исполкома"),        QStringLiteral("Подтверждение места рождения"),
    QStringLiteral("Сведения о реабилитации"),                 QStringLiteral("Выписка из приказа по личному составу"),
    QStringLiteral("История деревни и колхоза"),               QStringLiteral("Подтверждение обучения в училище"),
};

// Maps a random 32-bit value onto the list by modulo, so the list must not be empty. For example,
// 70 on the six towns gives index 4.
QString pick(const QStringList& list, quint32 r) { return list[int(r % quint32(list.size()))]; }

// N inquiries of `year` with varied applicants (a third of them writing more than once).
void fillYear(Database& db, int year, int n, QRandomGenerator& rnd)
{
    // One transaction per year, so the N inserts are committed together at t.commit() instead of
    // one by one.
    Transaction t(db);
    // The insert is prepared once with the year's table name and reused through reset. status_id
    // is always 1 and result_id is always 0.
    Statement insert(db, QStringLiteral("INSERT INTO inquiries%1 (reg_id, reg_date, inquiry_type, status_id, declarant, "
                                        "address, subject, content, phone, notes, result_id) "
                                        "VALUES (?, ?, ?, 1, ?, ?, ?, ?, ?, ?, 0)")
                             .arg(year));
    // reg_id runs 1..n in each year, and main empties the table before filling it, so reg_ids
    // within a table are distinct.
    for (int i = 1; i <= n; ++i) {
        const QString name = pick(kSurnames, rnd.generate()) + QLatin1Char(' ') + pick(kNames, rnd.generate())
            + QLatin1Char(' ') + pick(kPatronymics, rnd.generate());
        const QString address = QStringLiteral("г. %1, ул. %2, д. %3, кв. %4")
                                    .arg(pick(kTowns, rnd.generate()), pick(kStreets, rnd.generate()))
                                    .arg(1 + rnd.bounded(120))
                                    .arg(1 + rnd.bounded(200));
        insert.reset();
        // reg_date is January 1 plus 0..364 days, so it stays within the year. inquiry_type is
        // 1..4, the phone has 8 zero-padded digits, and notes are set on about one row in ten.
        insert.bindAll({i, QDate(year, 1, 1).addDays(rnd.bounded(365)).toString(Qt::ISODate), 1 + rnd.bounded(4), name,
                        address, pick(kSubjects, rnd.generate()),
                        QStringLiteral("за %1-%2 годы, фонд Р-%3").arg(1950 + rnd.bounded(50)).arg(1960 + rnd.bounded(50)).arg(rnd.bounded(900)),
                        QStringLiteral("8-9%1").arg(rnd.bounded(100000000), 8, 10, QLatin1Char('0')),
                        rnd.bounded(10) == 0 ? QStringLiteral("повторно, лично") : QString()});
        insert.step();
    }
    t.commit();
}

// All years are joined with UNION ALL into one statement that binds the same ?1 to all seven
// columns, so a single prepare and bind scans every table. It counts the rows with a positive id.
qint64 rawLike(sqlite3* db, const QList<int>& years, const QByteArray& word)
{
    QByteArray sql;
    for (int y : years) {
        if (!sql.isEmpty())
            sql += " UNION ALL ";
        sql += "SELECT id FROM inquiries" + QByteArray::number(y) + " WHERE declarant LIKE ?1 OR declarant_contact LIKE ?1 "
               "OR address LIKE ?1 OR subject LIKE ?1 OR content LIKE ?1 OR phone LIKE ?1 OR notes LIKE ?1";
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK)
        fail(QString::fromUtf8(sqlite3_errmsg(db)));
    const QByteArray pattern = '%' + word + '%';
    // SQLITE_TRANSIENT makes SQLite copy the pattern, which is a local array.
    sqlite3_bind_text(st, 1, pattern.constData(), int(pattern.size()), SQLITE_TRANSIENT);
    qint64 n = 0;
    while (sqlite3_step(st) == SQLITE_ROW)
        n += sqlite3_column_int64(st, 0) > 0;
    sqlite3_finalize(st);
    return n;
}

// Sums the page sizes of every b-tree in dbstat whose name matches the pattern; coalesce turns no
// match into 0.
qint64 pages(Database& db, const QString& like)
{
    return db.scalar(QStringLiteral("SELECT coalesce(sum(pgsize), 0) FROM dbstat WHERE name LIKE ?"), {like}).toLongLong();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int years = 10;
    int perYear = 100000;
    int repeat = 7;
    const QStringList args = app.arguments();
    // Each flag needs a following non-empty value. A value that does not parse becomes 0 and is
    // raised to 1. An unknown flag, or one without a value, prints usage and exits with 2.
    for (int i = 1; i < args.size(); ++i) {
        const QString next = i + 1 < args.size() ? args[i + 1] : QString();
        if (args[i] == QLatin1String("--years") && !next.isEmpty()) {
            years = std::max(1, next.toInt());
            ++i;
        } else if (args[i] == QLatin1String("--inquiries") && !next.isEmpty()) {
            perYear = std::max(1, next.toInt());
            ++i;
        } else if (args[i] == QLatin1String("--repeat") && !next.isEmpty()) {
            repeat = std::max(1, next.toInt());
            ++i;
        } else {
            std::fprintf(stderr, "usage: search [--years Y] [--inquiries N] [--repeat R]\n");
            return 2;
        }
    }

    const QDate today(2026, 11, 27);
    // A fixed today makes the run repeatable and decides the newest year filled.
    Clock::setToday(today);
    const int year = today.year();
    QTemporaryDir tmp;
    const QString folder = tmp.path() + QStringLiteral("/base");
    bench::makeDemoBase("search", folder, today, 10);
    DataModule dm(folder);
    dm.DataModuleCreate();
    if (!dm.isConnected())
        fail(QStringLiteral("the demo database does not open"));
    Database& db = dm.db();
    // Change history is switched off, so neither the bulk fill nor the timed posts write history
    // rows.
    if (dm.history())
        dm.history()->setEnabled(false);
    // A fixed seed gives the same rows on every run.
    QRandomGenerator rnd(20261127);
    QList<int> all;
    const auto t0 = SteadyClock::now();
    // With --years 10 and newest year Y, the years Y-9..Y are filled. Missing tables are created
    // first, and existing rows are deleted so that each table holds exactly perYear rows.
    for (int y = year - years + 1; y <= year; ++y) {
        const QString table = QStringLiteral("inquiries") + QString::number(y);
        if (!db.tableExists(table))
            dm.CreateYearTables(quint16(y));
        search::ensureYear(db, y);
        db.exec(QStringLiteral("DELETE FROM ") + table);
        fillYear(db, y, perYear, rnd);
        all << y;
    }
    // The full-text table's 'optimize' command merges its index before any timing, and ANALYZE
    // gathers planner statistics for the scan.
    db.exec(QStringLiteral("INSERT INTO inquiry_search (inquiry_search) VALUES ('optimize')"));
    db.exec(QStringLiteral("ANALYZE"));
    std::printf("Search on %d years x %d inquiries (filled in %.0f s), %d runs each, medians (SQLite %s)\n\n", years,
                perYear, std::chrono::duration<double>(SteadyClock::now() - t0).count(), repeat, sqlite3_libversion());

    sqlite3* raw = nullptr;
    // A second, read-only connection runs the raw LIKE scan directly against the same file.
    if (sqlite3_open_v2(db.path().toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        fail(QStringLiteral("cannot open the database a second time"));
    bool missed = false;

    // a: words of different frequency.
    std::printf("  a  word search across all years     index, ms   LIKE scan, ms   ratio   target\n");
    for (const char* w : {"Кашин", "реабилитации", "Соловьёв", "Р-517"}) {
        const QString word = QString::fromUtf8(w);
        std::vector<double> ratios, fts, like;
        int found = 0;
        // repeat+1 rounds: round 0 is a warm-up that is dropped. The order alternates with round
        // parity so that neither side always runs second on warm caches. With repeat 7, seven
        // ratios are kept and the fourth in sorted order is the median.
        for (int r = 0; r < repeat + 1; ++r) {
            const bool indexFirst = r % 2 == 0;
            double a = 0, b = 0;
            // find returns at most 100 rows, so the count shown is capped at 100.
            const auto index = [&] { a = timed([&] { found = int(search::find(db, word, 100).size()); }); };
            const auto scan = [&] { b = timed([&] { rawLike(raw, all, word.toUtf8()); }); };
            if (indexFirst) {
                index();
                scan();
            } else {
                scan();
                index();
            }
            if (r == 0)
                continue; // warm-up
            fts.push_back(a);
            like.push_back(b);
            // The ratio is scan time over index time, and it must be at least 50.
            ratios.push_back(b / a);
        }
        const double ratio = median(ratios);
        missed = missed || ratio < 50;
        const QString padded = word.leftJustified(32);
        std::printf("     %s %10.2f %15.1f %7.0fx %8s   (%d shown)\n", padded.toUtf8().constData(), median(fts), median(like),
                    ratio, ">= 50x", found);
    }

    // b: earlier inquiries of applicants that exist and of one that does not.
    std::vector<double> lookups;
    // repeat*3 random applicants are taken from the newest year's table, 21 by default; each
    // lookup is timed once.
    const QList<QVariantList> people =
        db.rows(QStringLiteral("SELECT declarant, address FROM inquiries%1 ORDER BY random() LIMIT %2").arg(year).arg(repeat * 3));
    int listed = 0;
    for (const QVariantList& p : people) {
        lookups.push_back(timed([&] {
            listed += int(applicants::earlier(db, {p[0].toString(), p[1].toString(), false}, year, 0, today).size());
        }));
    }
    const double lookup = median(lookups);
    // The median lookup must stay below 20 ms.
    missed = missed || lookup >= 20;
    std::printf("\n  b  earlier inquiries on the card: median %.2f ms over %d applicants (%d listed in all), target < 20 ms\n",
                lookup, int(lookups.size()), listed);

    // c: one post through the data module with the year's triggers on and off.
    dm.SetWorkingYear(quint16(year));
    // The triggers' names and SQL are kept, so setIndex can drop them and create them again from
    // the stored text.
    const QList<QVariantList> triggers = db.rows(
        QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'inquiries%1_search_%'").arg(year));
    // The triggers are always dropped and recreated only when on is true, so setIndex(false)
    // leaves the year without index triggers.
    const auto setIndex = [&](bool on) {
        for (const QVariantList& t : triggers) {
            db.exec(QStringLiteral("DROP TRIGGER IF EXISTS ") + t[0].toString());
            if (on)
                db.exec(t[1].toString());
        }
    };
    const auto post = [&] {
        dm.SetInquiryKind(1);
        dm.NewInquiry();
        Dataset& q = *dm.zInquiry;
        q.setValue(QStringLiteral("inquiry_type"), 1);
        q.setValue(QStringLiteral("subject"), QStringLiteral("Справка о стаже работы на заводе"));
        q.setValue(QStringLiteral("declarant"), QStringLiteral("Контрольный Пост Постович"));
        q.setValue(QStringLiteral("address"), QStringLiteral("г. Ржев, ул. Ленина, д. 1"));
        q.post();
    };
    std::vector<double> postRatios, on, off;
    // 2*repeat+1 rounds, with round 0 dropped. The index state that goes first alternates with
    // round parity, and each round adds four inquiries.
    for (int r = 0; r < 2 * repeat + 1; ++r) {
        double a = 0, b = 0;
        const bool onFirst = r % 2 == 0;
        for (int k = 0; k < 2; ++k) {
            const bool withIndex = (k == 0) == onFirst;
            setIndex(withIndex);
            post(); // after the schema change every statement is prepared again: not timed
            (withIndex ? a : b) = timed(post);
        }
        if (r == 0)
            continue;
        on.push_back(a);
        off.push_back(b);
        // The ratio is the post time with triggers over the time without, and it may be at most
        // 1.15.
        postRatios.push_back(a / b);
    }
    // The triggers are restored so the base ends the run with its index triggers in place.
    setIndex(true);
    const double postRatio = median(postRatios);
    missed = missed || postRatio > 1.15;
    std::printf("\n  c  posting one inquiry: with the index %.2f ms, without %.2f ms, ratio %.2f, target <= 1.15\n",
                median(on), median(off), postRatio);

    // The first pattern covers the full-text table and its shadow tables; the second covers every
    // year's inquiry table and each index whose name starts the same way.
    const qint64 index = pages(db, QStringLiteral("inquiry_search%"));
    const qint64 tables = pages(db, QStringLiteral("inquiries%"));
    std::printf("\n  index on disk: %.1f MiB beside %.1f MiB of inquiry tables and their indexes (%.2fx)\n",
                index / 1048576.0, tables / 1048576.0, double(index) / double(tables));
    sqlite3_close(raw);
    return missed ? 3 : 0;
}
