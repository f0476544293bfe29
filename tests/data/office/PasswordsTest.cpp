#include "app/Clock.h"
#include "data/DataModule.h"
#include "data/history/ChangeHistory.h"
#include "data/history/HistoryText.h"
#include "data/office/Passwords.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace velmora;
using velmora::test::TempFolder;

namespace {

class Passwords : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder.makeOffice();
        Database db;
        db.open(folder.file(QStringLiteral("inquiry.sdb")));
        db.exec(QStringLiteral("INSERT INTO v_user (id, user_name, password, access, hidden) VALUES "
                               "(2, 'Петров', '2222', 2, 0), (3, 'Смирнова', '', 1, 0), (4, 'Орлова', ?1, 1, 0)"),
                {passwords::hash(QStringLiteral("пароль с пробелом"))});
    }

    QString stored(qint64 id)
    {
        Database db;
        db.open(folder.file(QStringLiteral("inquiry.sdb")));
        return db.scalar(QStringLiteral("SELECT password FROM v_user WHERE id = ?1"), {id}).toString();
    }

    void TearDown() override { Clock::setNowMs(0); }

    // A minute on: past any pause that earlier wrong passwords started.
    void later()
    {
        m_now += 60'000;
        Clock::setNowMs(m_now);
    }

    std::unique_ptr<DataModule> start()
    {
        auto dm = std::make_unique<DataModule>(folder.path());
        dm->DataModuleCreate();
        return dm;
    }

    TempFolder folder;
    qint64 m_now = 1'800'000'000'000;
};

} // namespace

// The first start hashes every plain password; empty ones stay "no password", hashes stay as
// they are, and a second start changes nothing.
TEST_F(Passwords, FirstStartHashesPlainPasswordsOnce)
{
    const QString orlova = stored(4);
    start();
    EXPECT_TRUE(passwords::isHash(stored(2)));
    EXPECT_TRUE(passwords::matches(stored(2), QStringLiteral("2222")));
    EXPECT_EQ(stored(3), QString());
    EXPECT_EQ(stored(4), orlova);
    const QString petrov = stored(2);
    start();
    EXPECT_EQ(stored(2), petrov);
}

TEST_F(Passwords, SignInChecksAgainstTheHash)
{
    auto dm = start();
    const struct {
        const char* name;
        const char* password;
        bool ok;
    } cases[] = {
        {"Петров", "2222", true},
        {"Петров", "2223", false},
        {"Петров", "", false},
        {"Смирнова", "", true},
        {"Смирнова", "x", false},
        {"Орлова", "пароль с пробелом", true},
        {"Орлова", "пароль с пробелом ", false},
    };
    for (const auto& c : cases) {
        later();
        EXPECT_EQ(dm->SignIn(QString::fromUtf8(c.name), QString::fromUtf8(c.password)), c.ok) << c.name << " / " << c.password;
    }

    // A password an older version's users window set in plain text is hashed at its first use.
    dm->db().exec(QStringLiteral("UPDATE v_user SET password = 'старый' WHERE id = 3"));
    later();
    EXPECT_TRUE(dm->SignIn(QStringLiteral("Смирнова"), QStringLiteral("старый")));
    EXPECT_TRUE(passwords::isHash(stored(3)));
    EXPECT_TRUE(dm->SignIn(QStringLiteral("Смирнова"), QStringLiteral("старый")));
}

TEST_F(Passwords, OwnPasswordChangesOnlyWithTheCurrentOne)
{
    auto dm = start();
    ASSERT_TRUE(dm->SignIn(QStringLiteral("Петров"), QStringLiteral("2222")));
    EXPECT_THROW(dm->ChangeOwnPassword(QStringLiteral("2223"), QStringLiteral("новый")), Error);
    EXPECT_TRUE(passwords::matches(stored(2), QStringLiteral("2222")));
    dm->ChangeOwnPassword(QStringLiteral("2222"), QStringLiteral("новый"));
    EXPECT_TRUE(passwords::isHash(stored(2)));
    EXPECT_FALSE(dm->SignIn(QStringLiteral("Петров"), QStringLiteral("2222")));
    later();
    EXPECT_TRUE(dm->SignIn(QStringLiteral("Петров"), QStringLiteral("новый")));
}

// Each failure doubles the wait of that name up to half a minute; a success starts it afresh,
// and other names are not held up.
TEST(SignInDelayTest, GrowsPerNameAndResets)
{
    SignInDelay delay;
    qint64 now = 0;
    for (const int expected : {1, 2, 4, 8, 16, 30, 30}) {
        delay.failed(QStringLiteral("Петров"), now);
        EXPECT_EQ(delay.secondsLeft(QStringLiteral("Петров"), now), expected);
        EXPECT_EQ(delay.secondsLeft(QStringLiteral(" петров "), now + 1), expected); // the same name as typed
        EXPECT_EQ(delay.secondsLeft(QStringLiteral("Смирнова"), now), 0);
        now += expected * 1000;
        EXPECT_EQ(delay.secondsLeft(QStringLiteral("Петров"), now), 0);
    }
    delay.succeeded(QStringLiteral("Петров"));
    delay.failed(QStringLiteral("Петров"), now);
    EXPECT_EQ(delay.secondsLeft(QStringLiteral("Петров"), now), 1);
}

// The pause after wrong passwords is the office's: a second workstation (or the same one after a
// restart) finds it, a right password within it is refused uncounted, and the administrator
// finds each failure in the change history.
TEST_F(Passwords, WrongPasswordsPauseEveryWorkstationAlike)
{
    qint64 now = 1'800'000'000'000;
    Clock::setNowMs(now);
    struct Restore {
        ~Restore() { Clock::setNowMs(0); }
    } restore;
    const QString name = QStringLiteral("Петров");
    for (const int expected : {1, 2, 4, 8, 16, 30, 30}) {
        auto first = start();
        EXPECT_FALSE(first->SignIn(name, QStringLiteral("нет")));
        auto second = start(); // another workstation, or the program started again
        EXPECT_EQ(signin::pauseMs(second->db(), QStringLiteral(" петров "), now), expected * 1000);
        EXPECT_EQ(signin::pauseMs(second->db(), QStringLiteral("Смирнова"), now), 0);
        EXPECT_FALSE(second->SignIn(name, QStringLiteral("2222"))); // within the pause
        EXPECT_EQ(second->user().id, 0);
        now += expected * 1000;
        Clock::setNowMs(now);
        EXPECT_EQ(signin::pauseMs(second->db(), name, now), 0);
    }
    auto dm = start();
    EXPECT_TRUE(dm->SignIn(name, QStringLiteral("2222")));
    EXPECT_FALSE(dm->SignIn(name, QStringLiteral("нет"))); // a success started the count afresh
    EXPECT_EQ(signin::pauseMs(dm->db(), name, now), 1000);

    // A clock set back after a failure does not hold the name for longer than the longest pause.
    EXPECT_EQ(signin::pauseMs(dm->db(), name, now - 3'600'000), 0);

    const auto failures = dm->db().rows(QStringLiteral("SELECT user_name, table_name, data FROM history WHERE action = ?1"),
                                        {QString::fromLatin1(history::kSignInFailed)});
    ASSERT_EQ(failures.size(), 8);
    history::Event e;
    e.action = QString::fromLatin1(history::kSignInFailed);
    e.data = failures.first()[2].toString();
    EXPECT_EQ(HistoryText(dm->db()).what(e), QStringLiteral("Неверный пароль при входе под именем «Петров»"));
    EXPECT_TRUE(history::verify(dm->db()).ok);
}
