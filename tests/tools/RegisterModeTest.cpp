#include "data/history/ChangeHistory.h"
#include "data/engine/Database.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

#include <signal.h>
#include <sys/types.h>

using velmora::test::TempFolder;

namespace {

const QString kDemo = QStringLiteral(VELMORA_BINARY_DIR "/tools/velmora-demo");

QProcess* startDemo(const QStringList& args)
{
    auto* p = new QProcess;
    p->start(kDemo, args);
    return p;
}

// Kinds without their own numbering share group 0.
const QString kNumberingGroup = QStringLiteral("CASE WHEN inquiry_type IN (SELECT id FROM v_inqtype WHERE own_numeration = 0) "
                                               "THEN 0 ELSE inquiry_type END");

// Within each numbering group a number and duplicate count occur once, and the numbers run without gaps.
void expectNumberingIntact(velmora::Database& db, const QString& table)
{
    const auto repeats = db.rows(QStringLiteral("SELECT %1 AS g, reg_id, COALESCE(count, 1) FROM %2 GROUP BY 1, 2, 3 "
                                                "HAVING COUNT(*) > 1").arg(kNumberingGroup, table));
    EXPECT_TRUE(repeats.isEmpty()) << repeats.size() << " repeated numbers";
    for (const auto& r : repeats)
        ADD_FAILURE() << "group " << r[0].toInt() << " number " << r[1].toInt() << " count " << r[2].toInt() << " repeated";
    const auto gaps = db.rows(QStringLiteral("SELECT g, COUNT(DISTINCT reg_id), MAX(reg_id) FROM "
                                             "(SELECT %1 AS g, reg_id FROM %2) AS numbered GROUP BY g").arg(kNumberingGroup, table));
    for (const auto& g : gaps)
        EXPECT_EQ(g[1].toInt(), g[2].toInt()) << "gaps in numbering group " << g[0].toInt();
}

QStringList registerArgs(int count, const QString& folder, bool secondUser)
{
    QStringList args{QStringLiteral("--register"), QString::number(count)};
    if (secondUser)
        args << QStringLiteral("--user") << QStringLiteral("Иванова Мария Петровна") << QStringLiteral("--password")
             << QStringLiteral("3333");
    return args << folder;
}

} // namespace

// Two workstations registering at once through the program's own register path.
TEST(RegisterMode, TwoProcessesNeverStoreTheSameNumber)
{
    TempFolder folder;
    std::unique_ptr<QProcess> make(startDemo({QStringLiteral("--inquiries"), QStringLiteral("50"), QStringLiteral("--force"),
                                              folder.path()}));
    ASSERT_TRUE(make->waitForFinished(60000));
    ASSERT_EQ(make->exitCode(), 0) << make->readAllStandardError().toStdString();

    velmora::Database db;
    db.open(folder.file(QStringLiteral("inquiry.sdb")));
    const QString year = db.tables(QStringLiteral("inquiries%")).last().mid(9);
    const QString table = QStringLiteral("inquiries") + year;
    const int before = db.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
    db.close();

    constexpr int kEach = 150;
    std::unique_ptr<QProcess> a(startDemo({QStringLiteral("--register"), QString::number(kEach), QStringLiteral("--user"),
                                           QStringLiteral("Иванова Мария Петровна"), QStringLiteral("--password"),
                                           QStringLiteral("3333"), folder.path()}));
    std::unique_ptr<QProcess> b(startDemo({QStringLiteral("--register"), QString::number(kEach), folder.path()}));
    ASSERT_TRUE(a->waitForFinished(120000));
    ASSERT_TRUE(b->waitForFinished(120000));
    EXPECT_EQ(a->exitCode(), 0) << a->readAllStandardError().toStdString() << a->readAllStandardOutput().toStdString();
    EXPECT_EQ(b->exitCode(), 0) << b->readAllStandardError().toStdString() << b->readAllStandardOutput().toStdString();

    db.open(folder.file(QStringLiteral("inquiry.sdb")));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt(), before + 2 * kEach);
    expectNumberingIntact(db, table);

    // Both wrote their events into one chain: each registration once, under its own user.
    const velmora::history::Check chain = velmora::history::verify(db);
    EXPECT_TRUE(chain.ok) << chain.message.toStdString();
    EXPECT_EQ(chain.rows, 2 * kEach);
    const auto perUser = db.rows(QStringLiteral("SELECT user_name, COUNT(*), COUNT(DISTINCT row_id) FROM history "
                                                "WHERE action = 'insert' AND table_name = ?1 GROUP BY user_name"),
                                 {table});
    ASSERT_EQ(perUser.size(), 2);
    for (const auto& u : perUser) {
        EXPECT_EQ(u[1].toInt(), kEach) << u[0].toString().toStdString();
        EXPECT_EQ(u[2].toInt(), kEach) << u[0].toString().toStdString();
    }
}

// Workstations killed at random moments while registering. Whatever a killed one left
// half-written (a hot journal, a held lock) must be undone by the next opener: nothing lost,
// no half rows, no repeated or skipped numbers, and registration goes on afterwards.
TEST(RegisterMode, KilledWorkstationsLeaveTheFileConsistent)
{
    TempFolder folder;
    std::unique_ptr<QProcess> make(startDemo({QStringLiteral("--inquiries"), QStringLiteral("50"), QStringLiteral("--force"),
                                              folder.path()}));
    ASSERT_TRUE(make->waitForFinished(60000));
    ASSERT_EQ(make->exitCode(), 0) << make->readAllStandardError().toStdString();

    const QString file = folder.file(QStringLiteral("inquiry.sdb"));
    velmora::Database db;
    db.open(file);
    const QString table = db.tables(QStringLiteral("inquiries%")).last();
    const QString countSql = QStringLiteral("SELECT COUNT(*) FROM ") + table;
    const int demoRows = db.scalar(countSql).toInt();
    const qint64 lastDemoId = db.scalar(QStringLiteral("SELECT MAX(id) FROM ") + table).toLongLong();
    db.close();

    // Fixed seed: the same kill moments every run; only the machine's timing varies.
    std::mt19937 random(1957);
    std::uniform_int_distribution<int> killAfterMs(50, 800);
    constexpr int kRounds = 12;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        // Far more than can be registered before the kill.
        std::unique_ptr<QProcess> a(startDemo(registerArgs(5000, folder.path(), true)));
        std::unique_ptr<QProcess> b(startDemo(registerArgs(5000, folder.path(), false)));
        ASSERT_TRUE(a->waitForStarted(10000));
        ASSERT_TRUE(b->waitForStarted(10000));
        QElapsedTimer clock;
        clock.start();
        std::pair<int, QProcess*> kills[] = {{killAfterMs(random), a.get()}, {killAfterMs(random), b.get()}};
        std::sort(std::begin(kills), std::end(kills), [](const auto& x, const auto& y) { return x.first < y.first; });
        for (const auto& [at, p] : kills) {
            const qint64 wait = at - clock.elapsed();
            if (wait > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(wait));
            if (p->state() == QProcess::Running)
                ::kill(pid_t(p->processId()), SIGKILL);
        }
        for (QProcess* p : {a.get(), b.get()}) {
            ASSERT_TRUE(p->waitForFinished(10000));
            // One that ended before its kill (at start-up) must have ended cleanly.
            if (p->exitStatus() == QProcess::NormalExit) {
                EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
            }
        }
    }

    db.open(file);
    EXPECT_EQ(db.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    EXPECT_EQ(db.scalar(countSql + QStringLiteral(" WHERE id <= ?1"), {lastDemoId}).toInt(), demoRows)
        << "rows stored before the kills were lost";
    EXPECT_EQ(db.scalar(countSql + QStringLiteral(" WHERE reg_id IS NULL OR reg_date IS NULL OR inquiry_type IS NULL "
                                                  "OR registar_id IS NULL")).toInt(), 0)
        << "half rows";
    // A registered row carries everything the card and the registrar set, or is not there.
    EXPECT_EQ(db.scalar(countSql + QStringLiteral(" WHERE id > ?1 AND (subject IS NULL OR declarant IS NULL "
                                                  "OR source_id IS NULL OR topic_id IS NULL OR status_id IS NULL "
                                                  "OR due_date IS NULL)"), {lastDemoId}).toInt(), 0)
        << "half rows among the registered ones";
    expectNumberingIntact(db, table);
    // Every registration that was stored has its one event, and no event lacks its registration.
    const velmora::history::Check chain = velmora::history::verify(db);
    EXPECT_TRUE(chain.ok) << chain.message.toStdString();
    EXPECT_EQ(db.scalar(countSql + QStringLiteral(" WHERE id > ?1"), {lastDemoId}).toInt(),
              db.scalar(QStringLiteral("SELECT COUNT(*) FROM history WHERE action = 'insert' AND table_name = ?1"), {table})
                  .toInt());
    EXPECT_EQ(db.scalar(countSql + QStringLiteral(" WHERE id > ?1 AND id NOT IN (SELECT row_id FROM history "
                                                  "WHERE action = 'insert' AND table_name = ?2)"),
                        {lastDemoId, table})
                  .toInt(),
              0);
    const int before = db.scalar(countSql).toInt();
    db.close();

    constexpr int kFinal = 20;
    std::unique_ptr<QProcess> last(startDemo(registerArgs(kFinal, folder.path(), true)));
    ASSERT_TRUE(last->waitForFinished(60000));
    EXPECT_EQ(last->exitCode(), 0) << last->readAllStandardError().toStdString() << last->readAllStandardOutput().toStdString();

    db.open(file);
    EXPECT_EQ(db.scalar(countSql).toInt(), before + kFinal);
    expectNumberingIntact(db, table);
    EXPECT_EQ(db.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
}

// Wrong passwords fail clearly, and separate runs share the pause as attempts in one sign-in
// dialog do: the second run may try only a second after the first failed, the right password
// two seconds after the second failure, so the three runs take three seconds at least.
TEST(RegisterMode, WrongPasswordFailsClearlyAndRunsShareThePause)
{
    TempFolder folder;
    std::unique_ptr<QProcess> make(startDemo({QStringLiteral("--inquiries"), QStringLiteral("0"), folder.path()}));
    ASSERT_TRUE(make->waitForFinished(60000));
    auto run = [&](const QString& password) {
        std::unique_ptr<QProcess> p(startDemo({QStringLiteral("--register"), QStringLiteral("1"), QStringLiteral("--user"),
                                               QStringLiteral("Иванова Мария Петровна"), QStringLiteral("--password"),
                                               password, folder.path()}));
        EXPECT_TRUE(p->waitForFinished(60000));
        const QString err = QString::fromUtf8(p->readAllStandardError());
        if (p->exitCode() != 0) {
            EXPECT_TRUE(err.contains(QStringLiteral("неверное имя или пароль"))) << err.toStdString();
        }
        return p->exitCode();
    };
    QElapsedTimer t;
    t.start();
    EXPECT_NE(run(QStringLiteral("нет")), 0);
    EXPECT_NE(run(QStringLiteral("нет")), 0);
    EXPECT_EQ(run(QStringLiteral("3333")), 0);
    EXPECT_GE(t.elapsed(), 3000);
}

// Four workstations registering at once against the server: the numbering lock keeps every
// number once, with no number lost between them.
TEST(RegisterMode, FourServerWorkstationsNeverShareANumber)
{
    if (!velmora::test::testServer())
        GTEST_SKIP() << "no test server (VELMORA_TEST_SERVER): scripts/test starts one";
    TempFolder folder;
    folder.useBackend(velmora::Backend::Postgres);
    folder.makeOffice();
    // The place lists a workstation reads at start are not what this test is about.
    folder.write(QStringLiteral("cities.dat"), QByteArray());
    folder.write(QStringLiteral("regions.dat"), QByteArray());

    constexpr int kEach = 500;
    std::vector<std::unique_ptr<QProcess>> runs;
    for (int i = 0; i < 4; ++i)
        runs.emplace_back(startDemo({QStringLiteral("--register"), QString::number(kEach), QStringLiteral("--kind"),
                                     QStringLiteral("1"), folder.path()}));
    for (auto& p : runs) {
        ASSERT_TRUE(p->waitForFinished(300000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString() << p->readAllStandardOutput().toStdString();
    }
    velmora::Database db;
    folder.openDatabase(db);
    const QString table = db.tables(QStringLiteral("inquiries%")).last();
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt(), 4 * kEach);
    expectNumberingIntact(db, table);
}
