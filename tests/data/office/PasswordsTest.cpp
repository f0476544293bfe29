#include "data/DataModule.h"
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

    std::unique_ptr<DataModule> start()
    {
        auto dm = std::make_unique<DataModule>(folder.path());
        dm->DataModuleCreate();
        return dm;
    }

    TempFolder folder;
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
    for (const auto& c : cases)
        EXPECT_EQ(dm->SignIn(QString::fromUtf8(c.name), QString::fromUtf8(c.password)), c.ok) << c.name << " / " << c.password;

    // A password an older version's users window set in plain text is hashed at its first use.
    dm->db().exec(QStringLiteral("UPDATE v_user SET password = 'старый' WHERE id = 3"));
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
