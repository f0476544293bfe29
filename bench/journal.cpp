// Journal of the main window on a large working year: how the in-memory dataset layer compares
// with fetching the same rows straight from SQLite.
//
//   journal [--inquiries N] [--repeat R] [--folder DIR] [--only bcdefh]
//
// Builds a base folder with N inquiries in the working year (default 100000) once, in a temporary
// folder unless --folder names one to keep, then times each action R times (default 11) after one
// untimed warm-up and prints the medians with their ratio to the raw fetch. --only times just the
// named actions besides the raw fetch (handy under a profiler).

#include "DemoBuilder.h"
#include "DemoOptions.h"

#include "app/Clock.h"
#include "app/Error.h"
#include "data/ChangeHistory.h"
#include "data/DataModule.h"
#include "data/JournalFilters.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

using namespace velmora;

namespace {

using Clock_ = std::chrono::steady_clock;

struct Figure {
    std::string label;
    std::string what;
    double target = 0; // allowed multiple of the raw fetch; 0 = informative only
    std::vector<double> ms;  // wall clock
    std::vector<double> cpu; // processor time of the process: steadier on a shared machine

    static double medianOf(std::vector<double> v)
    {
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
    double median() const { return medianOf(ms); }
    double cpuMedian() const { return medianOf(cpu); }
    double best() const { return *std::min_element(ms.begin(), ms.end()); }
};

// Runs `prepare` untimed and `action` timed, once to warm up and then `repeat` times.
void measure(Figure& f, int repeat, const std::function<void()>& prepare, const std::function<void()>& action)
{
    for (int i = 0; i <= repeat; ++i) {
        if (prepare)
            prepare();
        const std::clock_t c0 = std::clock();
        const auto t0 = Clock_::now();
        action();
        const auto t1 = Clock_::now();
        const std::clock_t c1 = std::clock();
        if (i > 0) {
            f.ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            f.cpu.push_back(double(c1 - c0) * 1000.0 / CLOCKS_PER_SEC);
        }
    }
}

[[noreturn]] void fail(const QString& text)
{
    std::fprintf(stderr, "journal: %s\n", text.toUtf8().constData());
    std::exit(1);
}

void check(bool ok, const char* what)
{
    if (!ok)
        fail(QString::fromUtf8(what));
}

// Reads every column of every row the way the dataset's loader does; the sum keeps the
// compiler from dropping the reads.
quint64 rawFetch(sqlite3* db, const QByteArray& sql, qint64* rows)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK)
        fail(QString::fromUtf8(sqlite3_errmsg(db)));
    const int n = sqlite3_column_count(st);
    quint64 sum = 0;
    qint64 count = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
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
    sqlite3_finalize(st);
    *rows = count;
    return sum;
}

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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int wanted = 100000;
    int repeat = 11;
    QString keepFolder;
    QString only; // labels of the actions to time, for profiling one of them; the raw fetch always runs
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const QString next = i + 1 < args.size() ? args[i + 1] : QString();
        if (a == QLatin1String("--inquiries") && !next.isEmpty()) {
            wanted = next.toInt();
            ++i;
        } else if (a == QLatin1String("--repeat") && !next.isEmpty()) {
            repeat = std::max(1, next.toInt());
            ++i;
        } else if (a == QLatin1String("--only") && !next.isEmpty()) {
            only = next;
            ++i;
        } else if (a == QLatin1String("--folder") && !next.isEmpty()) {
            keepFolder = next;
            ++i;
        } else {
            std::fprintf(stderr, "usage: journal [--inquiries N] [--repeat R] [--folder DIR] [--only bcdefh]\n");
            return 2;
        }
    }
    check(wanted > 0, "--inquiries must be positive");

    // A fixed day late in the year: the same seed then gives the same rows on any run date.
    const QDate today(2026, 11, 27);
    velmora::Clock::setToday(today);

    QTemporaryDir tmp;
    const QString folder = keepFolder.isEmpty() ? tmp.path() + QStringLiteral("/base") : keepFolder;

    // The demo puts three fifths of its inquiries in the current year: ask for enough that the
    // working year gets exactly the wanted number.
    int total = int((qint64(wanted) * 5 + 2) / 3);
    while (total - int(qint64(total) * 2 / 5) < wanted)
        ++total;
    while (total - int(qint64(total) * 2 / 5) > wanted)
        --total;

    const QString yearTable = QStringLiteral("inquiries") + QString::number(today.year());
    bool reuse = false;
    if (!keepFolder.isEmpty() && QDir(keepFolder).exists()) {
        // A kept folder of the right size is used as it is, to skip the build when profiling.
        DataModule probe(folder);
        try {
            probe.DataModuleCreate();
            reuse = probe.isConnected()
                && probe.db().scalar(QStringLiteral("SELECT count(*) FROM ") + yearTable).toLongLong() == wanted;
        } catch (const Error&) {
            reuse = false;
        }
    }
    if (!reuse) {
        std::printf("Building a base folder with %d inquiries (%d in %d) ...\n", total, wanted, today.year());
        std::fflush(stdout);
        demo::DemoOptions options;
        options.folder = folder;
        options.inquiries = total;
        options.force = true;
        options.today = today;
        QElapsedTimer t;
        t.start();
        try {
            demo::DemoBuilder(options).build();
        } catch (const Error& e) {
            fail(e.text());
        }
        std::printf("  built in %.1f s\n", double(t.elapsed()) / 1000);
    }

    DataModule dm(folder);
    try {
        dm.DataModuleCreate();
    } catch (const Error& e) {
        fail(e.text());
    }
    check(dm.isConnected(), "the demo database does not open");
    check(dm.workingYear() == today.year(), "the working year is not the demo's current year");
    Dataset& journal = *dm.zInquiry;
    check(journal.recordCount() == wanted, "the journal does not hold the wanted number of rows");

    const int declarant = journal.fieldIndex(QStringLiteral("declarant"));
    check(declarant >= 0, "the journal has no declarant column");
    const auto noSortNoFilter = [&] {
        journal.setFilter({});
        journal.setSort(-1, true);
    };

    const auto runs = [&](const char* label) { return only.isEmpty() || only.contains(QLatin1String(label)); };
    std::vector<Figure> figures;
    auto add = [&](const char* label, const char* what, double target) -> Figure& {
        figures.push_back(Figure{label, what, target, {}, {}});
        return figures.back();
    };

    // (a) the engine alone, on the program's own connection.
    const QByteArray rawSql = (QStringLiteral("SELECT * FROM ") + yearTable).toUtf8();
    qint64 rawRows = 0;
    quint64 sink = 0;
    measure(add("a", "raw SQLite: step through all rows and columns", 0), repeat, nullptr,
            [&] { sink += rawFetch(dm.db().handle(), rawSql, &rawRows); });
    check(rawRows == wanted, "the raw fetch saw another number of rows");

    // (b) what a re-run of the journal statement costs the dataset.
    if (runs("b")) {
        noSortNoFilter();
        measure(add("b", "open the journal dataset (close + open)", 2), repeat, nullptr, [&] {
            journal.close();
            journal.open();
        });
        check(journal.recordCount() == wanted, "the reopened journal lost rows");
    }

    // (c) first click on the declarant title: descending.
    if (runs("c")) {
        noSortNoFilter();
        measure(add("c", "title-click sort by declarant", 1), repeat, [&] { journal.setSort(-1, true); },
                [&] { journal.setSort(declarant, false); });
        check(journal.recordCount() == wanted, "sorting changed the number of rows");
        const QString first = journal.valueAt(0, declarant).toString();
        const QString last = journal.valueAt(wanted - 1, declarant).toString();
        check(first.compare(last, Qt::CaseInsensitive) >= 0, "the declarant sort is not descending");
    }

    // (d) typing two letters in the search field: sorts by the column, then locates.
    if (runs("d")) {
        noSortNoFilter();
        bool located = false;
        measure(add("d", "LocateInquiry(declarant, \"Ив\") from unsorted", 1), repeat,
                [&] { journal.setSort(-1, true); },
                [&] { located = dm.LocateInquiry(QStringLiteral("declarant"), QStringLiteral("Ив")); });
        check(located, "no declarant begins with Ив");
        check(journal.text(declarant).startsWith(QStringLiteral("Ив"), Qt::CaseInsensitive),
              "LocateInquiry stopped on a row that does not begin with Ив");
        check(journal.recNo() == 0
                  || !journal.valueAt(journal.recNo() - 1, declarant)
                          .toString()
                          .startsWith(QStringLiteral("Ив"), Qt::CaseInsensitive),
              "LocateInquiry did not stop on the first match");
    }

    // (e) Enter in the search field with "по всем полям".
    int found = -1;
    if (runs("e")) {
        noSortNoFilter();
        measure(add("e", "Enter search \"по всем полям\" for \"лен\"", 1), repeat,
                [&] { journal.setFilter({}); },
                [&] {
                    journal.setFilter(filters::searchPredicate(journal, filters::SearchOption::AllFields,
                                                               QStringLiteral("лен")));
                });
        found = journal.recordCount();
        check(found > 0 && found < wanted, "the search found nothing or everything");
    }

    // (f) one edit posted from the card: the after-post hook reads that one row back and places it.
    if (runs("f")) {
        noSortNoFilter();
        journal.moveTo(wanted / 2);
        const qint64 editedId = journal.idAt(journal.recNo());
        int round = 0;
        QString written;
        measure(add("f", "post one edit (UPDATE + placing the row)", 2), repeat,
                [&] {
                    written = (round++ % 2) ? QStringLiteral("x") : QStringLiteral("y");
                    journal.setValue(QStringLiteral("notes"), written);
                },
                [&] { journal.post(); });
        check(journal.state() == Dataset::State::Browse, "the post left the journal in editing");
        check(journal.idAt(journal.recNo()) == editedId, "the re-read journal moved off the edited row");
        check(journal.text(QStringLiteral("notes")) == written, "the re-read journal does not show the edit");
        check(dm.db().scalar(QStringLiteral("SELECT notes FROM ") + yearTable + QStringLiteral(" WHERE id = ?1"),
                             {editedId})
                      .toString()
                  == written,
              "the edit did not reach the database");

        measure(add("f2", "refresh() of the journal alone", 2), repeat, nullptr, [&] { journal.refresh(); });
        check(journal.idAt(journal.recNo()) == editedId, "refresh moved off the current row");

        // The same edit while the clerk works in a sorted, searched journal: the re-read then
        // filters and sorts again.
        journal.setSort(declarant, false);
        journal.setFilter(
            filters::searchPredicate(journal, filters::SearchOption::AllFields, QStringLiteral("лен")));
        const int kept = journal.recordCount();
        check(kept > 0 && journal.moveTo(kept / 2), "the searched journal is empty");
        const qint64 sortedId = journal.idAt(journal.recNo());
        measure(add("f3", "post one edit, journal sorted and searched", 2), repeat,
                [&] {
                    written = (round++ % 2) ? QStringLiteral("x") : QStringLiteral("y");
                    journal.setValue(QStringLiteral("notes"), written);
                },
                [&] { journal.post(); });
        check(journal.idAt(journal.recNo()) == sortedId, "the re-read journal moved off the edited row");
        check(journal.recordCount() == kept, "the re-read lost the search");
        noSortNoFilter();
    }

    // (h) what the change history adds to saving one inquiry: the same post with the history
    // recorded and without, alternately (which goes first alternates too), one ratio per pair.
    double historyRatio = -1;
    constexpr double kHistoryTarget = 1.10;
    if (runs("h")) {
        noSortNoFilter();
        check(journal.moveTo(wanted / 3), "no row to edit");
        ChangeHistory* history = dm.history();
        check(history != nullptr, "the data module has no change history");
        const qint64 eventsBefore = history::head(dm.db()).id;
        const size_t offAt = figures.size();
        add("h0", "post one edit, change history off", 0);
        add("h1", "post one edit, change history on", 0);
        int round = 0;
        auto timedPost = [&](bool recorded) {
            history->setEnabled(recorded);
            journal.setValue(QStringLiteral("notes"), (round++ % 2) ? QStringLiteral("x") : QStringLiteral("y"));
            const std::clock_t c0 = std::clock();
            const auto t0 = Clock_::now();
            journal.post();
            const auto t1 = Clock_::now();
            const std::clock_t c1 = std::clock();
            return std::pair{std::chrono::duration<double, std::milli>(t1 - t0).count(),
                             double(c1 - c0) * 1000.0 / CLOCKS_PER_SEC};
        };
        // Saves are ruled by the disk's sync, which varies run to run: more pairs than the others.
        const int pairs = std::max(repeat, 21);
        std::vector<double> ratios;
        qint64 recorded = 0;
        for (int i = 0; i <= pairs; ++i) {
            std::pair<double, double> off, on;
            if (i % 2) {
                on = timedPost(true);
                off = timedPost(false);
            } else {
                off = timedPost(false);
                on = timedPost(true);
            }
            ++recorded;
            if (i == 0)
                continue; // warm-up
            figures[offAt].ms.push_back(off.first);
            figures[offAt].cpu.push_back(off.second);
            figures[offAt + 1].ms.push_back(on.first);
            figures[offAt + 1].cpu.push_back(on.second);
            ratios.push_back(on.first / off.first);
        }
        history->setEnabled(true);
        check(history::head(dm.db()).id == eventsBefore + recorded, "the recorded posts did not each write one event");
        check(history::verify(dm.db()).ok, "the chain does not verify after the benchmark");
        historyRatio = Figure::medianOf(ratios);
    }

    // --- report ---
    const double raw = figures.front().median();
    const double rawCpu = figures.front().cpuMedian();
    std::printf("\nJournal benchmark: %lld rows x %d columns in %s, median of %d runs (after one warm-up)\n",
                static_cast<long long>(wanted), journal.fieldCount(), yearTable.toUtf8().constData(), repeat);
    std::printf("Machine: %s, %d logical cores, %s; SQLite %s, Qt %s\n", cpuModel().toUtf8().constData(),
                QThread::idealThreadCount(), QSysInfo::prettyProductName().toUtf8().constData(), sqlite3_libversion(),
                qVersion());
    if (found >= 0)
        std::printf("Search \"лен\" over all fields kept %d rows.\n", found);
    std::printf("\n");
    std::printf("| %-3s | %-50s | %10s | %8s | %8s | %10s | %8s | %8s | %-6s |\n", "", "action", "median ms",
                "x (a)", "target", "best ms", "cpu ms", "cpu x(a)", "");
    std::printf("|-----|----------------------------------------------------|-----------:|---------:|---------:|"
                "-----------:|---------:|---------:|--------|\n");
    bool allMet = true;
    for (const Figure& f : figures) {
        const double m = f.median();
        const double ratio = m / raw;
        char target[16] = "";
        const char* verdict = "";
        if (f.target > 0) {
            std::snprintf(target, sizeof target, "<= %.0fx", f.target);
            verdict = ratio <= f.target ? "met" : "MISSED";
            allMet = allMet && ratio <= f.target;
        }
        // Pad by characters, not bytes: the labels hold Cyrillic.
        QString what = QString::fromStdString(f.what);
        what = what.leftJustified(50);
        std::printf("| %-3s | %s | %10.1f | %7.2fx | %8s | %10.1f | %8.1f | %7.2fx | %-6s |\n", f.label.c_str(),
                    what.toUtf8().constData(), m, ratio, target, f.best(), f.cpuMedian(), f.cpuMedian() / rawCpu,
                    verdict);
    }
    if (historyRatio >= 0) {
        const bool met = historyRatio <= kHistoryTarget;
        allMet = allMet && met;
        std::printf("\nChange history: saving one inquiry with it on / off, median of the pairs' ratios: %.3fx "
                    "(target <= %.2fx) %s\n",
                    historyRatio, kHistoryTarget, met ? "met" : "MISSED");
    }
    std::printf("\nTargets are judged on the wall-clock medians; cpu = processor time of the process.\n%s\n",
                allMet ? "All targets met." : "Some targets MISSED.");
    if (sink == 42)
        std::printf("\n"); // keeps the raw reads observable
    return allMet ? 0 : 3;
}
