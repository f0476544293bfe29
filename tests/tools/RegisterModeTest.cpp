#include "data/Database.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QProcess>

using velmora::test::TempFolder;

namespace {

const QString kDemo = QStringLiteral(VELMORA_BINARY_DIR "/tools/velmora-demo");

QProcess* startDemo(const QStringList& args)
{
    auto* p = new QProcess;
    p->start(kDemo, args);
    return p;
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
    // Within each numbering group a number and duplicate count occur once, and the numbers run without gaps.
    const QString groups = QStringLiteral("CASE WHEN inquiry_type IN (SELECT id FROM v_inqtype WHERE own_numeration = 0) "
                                          "THEN 0 ELSE inquiry_type END");
    const auto repeats = db.rows(QStringLiteral("SELECT %1 AS g, reg_id, IFNULL(count, 1) FROM %2 GROUP BY 1, 2, 3 "
                                                "HAVING COUNT(*) > 1").arg(groups, table));
    EXPECT_TRUE(repeats.isEmpty()) << repeats.size() << " repeated numbers";
    const auto gaps = db.rows(QStringLiteral("SELECT g, COUNT(DISTINCT reg_id), MAX(reg_id) FROM "
                                             "(SELECT %1 AS g, reg_id FROM %2) GROUP BY g").arg(groups, table));
    for (const auto& g : gaps)
        EXPECT_EQ(g[1].toInt(), g[2].toInt()) << "gaps in numbering group " << g[0].toInt();
}

TEST(RegisterMode, WrongPasswordFailsClearly)
{
    TempFolder folder;
    std::unique_ptr<QProcess> make(startDemo({QStringLiteral("--inquiries"), QStringLiteral("0"), folder.path()}));
    ASSERT_TRUE(make->waitForFinished(60000));
    std::unique_ptr<QProcess> p(startDemo({QStringLiteral("--register"), QStringLiteral("3"), QStringLiteral("--user"),
                                           QStringLiteral("Иванова Мария Петровна"), folder.path()}));
    ASSERT_TRUE(p->waitForFinished(60000));
    EXPECT_NE(p->exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(p->readAllStandardError()).contains(QStringLiteral("неверное имя или пароль")));
}
