// The everyday actions on a server over a slow link: a delaying TCP proxy of this program's own
// sits between the program's code and the server, and each action is taken with the link at
// 0 ms and at --latency ms round trip. For each action the table shows its round trips (what
// the program sent, counted by the proxy: one statement in flight at a time, so one chunk is
// one round trip), its time at both latencies, the physical floor (round trips × latency) and
// the budget of round trips an action may cost whatever the size of the office.
//
//   roundtrips --server "host=H port=P user=U [password=W]" [--latency MS] [--inquiries N]
//              [--repeat R] [--folder DIR]
//
//   register   a new inquiry through the card's path: number, insert, history, commit    <= 4
//   save       an edited card saved, the journal's row placed                            <= 3
//   open       a card opened on a row: its executives, resolutions and documents          <= 2
//   check      the journal's look for other workstations' changes, nothing changed       <= 1
//   tab        a kind's tab chosen                                                        <= 0
//   quick      a quick filter chosen ("В работе")                                         <= 0
//   history    saving an edit with the change history on / off, time at 0 ms             <= 1.10
//
// The base (N inquiries in the working year, default 10000: round trips do not grow with it) is
// made with the demo generator and moved to the database velmora_bench_trips on the server
// (dropped and made again). Times are medians of R rounds (default 7). Exits with 3 when an
// action exceeds its budget, 1 on an error.

#include "BenchSupport.h"
#include "support/TcpProxy.h"

#include "app/Clock.h"
#include "app/Error.h"
#include "app/Settings.h"
#include "data/DataModule.h"
#include "data/history/ChangeHistory.h"
#include "data/journal/JournalFilters.h"
#include "data/office/DatabaseSetup.h"
#include "data/office/OfficeMove.h"
#include "data/engine/Database.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

using namespace velmora;

namespace {

[[noreturn]] void fail(const QString& text)
{
    bench::fail("roundtrips", text);
}

void check(bool ok, const QString& text)
{
    if (!ok)
        fail(text);
}

struct Figure {
    const char* name;
    QString what;
    int budget; // round trips, -1: none
    qint64 trips = 0;
    double fast = 0; // ms at 0 ms
    double slow = 0; // ms at the latency
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QString serverInfo, keepFolder;
    int latency = 40, inquiries = 10000, repeat = 7;
    for (int i = 1; i < args.size(); ++i) {
        const QString a = args[i];
        const QString next = i + 1 < args.size() ? args[i + 1] : QString();
        if (a == QLatin1String("--server") && !next.isEmpty())
            serverInfo = args[++i];
        else if (a == QLatin1String("--latency") && !next.isEmpty())
            latency = args[++i].toInt();
        else if (a == QLatin1String("--inquiries") && !next.isEmpty())
            inquiries = args[++i].toInt();
        else if (a == QLatin1String("--repeat") && !next.isEmpty())
            repeat = std::max(1, args[++i].toInt());
        else if (a == QLatin1String("--folder") && !next.isEmpty())
            keepFolder = args[++i];
        else {
            std::fprintf(stderr, "usage: roundtrips --server \"host=H port=P user=U [password=W]\" [--latency MS] "
                                 "[--inquiries N] [--repeat R] [--folder DIR]\n");
            return 1;
        }
    }
    if (serverInfo.isEmpty())
        fail(QStringLiteral("--server is required"));

    const QDate today(QDate::currentDate().year(), 11, 27);
    Clock::setToday(today);
    QTemporaryDir tmp;
    check(tmp.isValid(), QStringLiteral("no temporary folder"));
    const QString folder = keepFolder.isEmpty() ? tmp.path() + QStringLiteral("/base") : keepFolder;
    QDir(folder).removeRecursively();
    std::printf("Building %s: %d inquiries ...\n", folder.toUtf8().constData(), inquiries);
    std::fflush(stdout);
    bench::makeDemoBase("roundtrips", folder, today, inquiries);

    ServerConnection where;
    QString bad;
    if (!where.readKeywords(serverInfo, &bad))
        fail(QStringLiteral("--server: %1 is not understood").arg(bad));
    try {
        where.database = QStringLiteral("postgres");
        {
            Database admin;
            admin.openServer(where);
            admin.execScript(QStringLiteral("DROP DATABASE IF EXISTS velmora_bench_trips WITH (FORCE)"));
            admin.execScript(QStringLiteral("CREATE DATABASE velmora_bench_trips TEMPLATE template0 ENCODING 'UTF8'"));
        }
        where.database = QStringLiteral("velmora_bench_trips");
        std::printf("Moving it to %s ...\n", where.display().toUtf8().constData());
        std::fflush(stdout);
        OfficeMove(folder, where).run();
    } catch (const Error& e) {
        fail(e.text());
    }

    // The office reaches its server through the proxy.
    test::TcpProxy proxy(where.port);
    Settings(folder).setInteger(IniKey::SqlPort, proxy.port());
    DataModule dm(folder);
    try {
        dm.DataModuleCreate();
        check(dm.isConnected(), QStringLiteral("the moved office does not open"));
        check(dm.SignIn(QStringLiteral("Администратор"), QString()), QStringLiteral("the administrator cannot sign in"));
    } catch (const Error& e) {
        fail(e.text());
    }
    Dataset& journal = *dm.zInquiry;
    check(journal.recordCount() > 0, QStringLiteral("the journal is empty"));
    QStringList kindNames, kindIds, prefixes;
    dm.KindLists(kindNames, kindIds, prefixes);
    QList<int> kinds;
    for (const QString& id : kindIds)
        if (id.toInt() > 0)
            kinds << id.toInt();
    check(kinds.size() >= 2, QStringLiteral("fewer than two kinds"));
    const int kindA = kinds[0], kindB = kinds[1];

    // One action, measured: round trips at 0 ms (they do not depend on the latency), then the
    // median time of the rounds at each latency. `prepare` runs untimed before each round.
    auto measure = [&](Figure& f, const std::function<void()>& prepare, const std::function<void()>& action) {
        std::vector<double> fast, slow;
        for (int round = 0; round <= repeat; ++round) {
            for (const int ms : {0, latency}) {
                proxy.setDelayMs(ms / 2); // each way
                prepare();
                const qint64 before = proxy.clientChunks();
                const double t = bench::timed([&] {
                    try {
                        action();
                    } catch (const Error& e) {
                        fail(QStringLiteral("%1: %2").arg(QString::fromLatin1(f.name), e.text()));
                    }
                });
                if (round == 0)
                    continue; // a warm-up
                (ms == 0 ? fast : slow).push_back(t);
                if (ms == 0)
                    f.trips = std::max(f.trips, proxy.clientChunks() - before);
            }
        }
        proxy.setDelayMs(0);
        f.fast = bench::median(fast);
        f.slow = bench::median(slow);
    };

    std::vector<Figure> figures;
    const auto startState = [&] {
        dm.SetInquiryKind(0);
        if (!dm.conditionEntries().isEmpty())
            dm.SetCondition(QString());
    };

    {
        Figure f{"register", QStringLiteral("a new inquiry through the card's path"), 4};
        int n = 0;
        measure(
            f, [&] { startState(); dm.SetInquiryKind(kindA); },
            [&] {
                dm.NewInquiry();
                journal.setValue(QStringLiteral("inquiry_type"), kindA);
                journal.setValue(QStringLiteral("source_id"), 1);
                journal.setValue(QStringLiteral("topic_id"), 1);
                journal.setValue(QStringLiteral("subject"), QStringLiteral("Проверка связи %1").arg(++n));
                journal.setValue(QStringLiteral("declarant"), QStringLiteral("Проверочный заявитель"));
                journal.post();
            });
        figures.push_back(f);
    }
    startState();
    check(journal.moveTo(journal.recordCount() / 2), QStringLiteral("no row to edit"));
    const qint64 editedId = journal.integer(QStringLiteral("id"));
    {
        Figure f{"save", QStringLiteral("an edited card saved, its row placed"), 3};
        int n = 0;
        measure(
            f, [&] { check(journal.locateId(editedId), QStringLiteral("the edited row is gone")); },
            [&] {
                dm.holdJournalRefresh(true);
                journal.setValue(QStringLiteral("notes"), QStringLiteral("правка %1").arg(++n));
                journal.post();
                dm.holdJournalRefresh(false);
                dm.placeInquiry(editedId);
            });
        figures.push_back(f);
    }
    {
        // The card shows the row's executives, resolutions and documents, which follow the
        // journal's row as details; moving between two rows reads them afresh.
        Figure f{"open", QStringLiteral("a card opened: the row's details read"), 2};
        const qint64 otherId = journal.idAt(journal.recordCount() / 3);
        bool toOther = false;
        measure(
            f, [&] {},
            [&] {
                toOther = !toOther;
                journal.locateId(toOther ? otherId : editedId);
                dm.zExecutives->open();
                dm.zOrders->open();
                dm.zDocs->open();
            });
        figures.push_back(f);
    }
    {
        Figure f{"check", QStringLiteral("the look for other workstations' changes"), 1};
        measure(f, [&] {}, [&] { dm.refreshIfChangedElsewhere(); });
        figures.push_back(f);
    }
    {
        Figure f{"tab", QStringLiteral("a kind's tab chosen"), 0};
        bool second = false;
        measure(f, [&] {}, [&] {
            second = !second;
            dm.SetInquiryKind(second ? kindB : kindA);
        });
        figures.push_back(f);
    }
    {
        Figure f{"quick", QStringLiteral("a quick filter chosen (\"В работе\")"), 0};
        const FilterCondition c = filters::quick(filters::Quick::Active, today);
        measure(
            f, [&] { startState(); }, [&] { dm.SetCondition(QStringLiteral("menu|") + c.text, c.params); });
        figures.push_back(f);
    }
    double historyRatio = 0;
    {
        startState();
        check(journal.locateId(editedId), QStringLiteral("the edited row is gone"));
        ChangeHistory* history = dm.history();
        check(history != nullptr, QStringLiteral("no change history"));
        std::vector<double> ratios;
        int n = 0;
        for (int round = 0; round <= std::max(repeat, 11); ++round) {
            double t[2] = {};
            for (const bool on : {round % 2 == 0, round % 2 != 0}) {
                history->setEnabled(on);
                journal.setValue(QStringLiteral("notes"), QStringLiteral("история %1").arg(++n));
                t[on ? 1 : 0] = bench::timed([&] { journal.post(); });
            }
            if (round > 0)
                ratios.push_back(t[1] / t[0]);
        }
        history->setEnabled(true);
        historyRatio = bench::median(ratios);
    }

    std::printf("\n%d inquiries in the working year on %s, link at 0 and %d ms round trip (median of %d)\n\n",
                inquiries, where.display().toUtf8().constData(), latency, repeat);
    std::printf("| Action | Round trips | Budget | At 0 ms | At %d ms | Floor (trips × %d ms) |\n|---|---:|---:|---:|---:|---:|\n",
                latency, latency);
    bool missed = false;
    for (const Figure& f : figures) {
        const bool over = f.budget >= 0 && f.trips > f.budget;
        missed = missed || over;
        std::printf("| %s: %s | %lld%s | ≤ %d | %.1f ms | %.1f ms | %lld ms |\n", f.name, f.what.toUtf8().constData(),
                    static_cast<long long>(f.trips), over ? " (over)" : "", f.budget, f.fast, f.slow,
                    static_cast<long long>(f.trips * latency));
    }
    std::printf("| history: saving with the change history on / off, at 0 ms | | | %.2f× | | ≤ 1.10× |\n", historyRatio);
    missed = missed || historyRatio > 1.10;
    return missed ? 3 : 0;
}
