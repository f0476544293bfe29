#include "app/Clock.h"
#include "app/Settings.h"
#include "data/DataModule.h"
#include "support/OfficeTest.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

#include <QElapsedTimer>
#include <QSet>
#include <thread>

using namespace velmora;
using velmora::test::TempFolder;

namespace {

// A new office (kinds 1, 2 share numbering, 3 and 4 number on their own; 4 editable)
// signed in as a user of the given role.
class Register : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        if (GetParam() == Backend::Postgres && !velmora::test::testServer())
            GTEST_SKIP() << "no test server (VELMORA_TEST_SERVER): scripts/test starts one";
        Clock::setToday(QDate(2026, 3, 10));
        folder.useBackend(GetParam());
        folder.makeOffice();
        {
            Database db;
            folder.openDatabase(db);
            db.exec(QStringLiteral("INSERT INTO v_user (id, user_name, password, access, hidden) VALUES "
                                   "(2, 'Петров Сергей Николаевич', '2222', 2, 0),"
                                   "(3, 'Смирнова \"Оля\" O''Neil', 'п\"а''р', 1, 0),"
                                   "(4, 'Скрытый Сотрудник', '', 3, 1),"
                                   "(5, 'password', 'x', 1, 0)"));
        }
        dm = open();
    }
    void TearDown() override { Clock::setToday(QDate()); }

    std::unique_ptr<DataModule> open()
    {
        auto m = std::make_unique<DataModule>(folder.path());
        m->DataModuleCreate();
        m->setBusyRetryDelay(5);
        return m;
    }

    void signInAs(DataModule& m, quint16 id, quint16 role)
    {
        m.values().user = CurrentUser{id, QStringLiteral("user"), role};
    }

    // Registers a new inquiry of `kind` through the register path and returns its stored number.
    qint64 registerOne(DataModule& m, int kind, const QString& subject = QStringLiteral("тема"))
    {
        m.SetInquiryKind(kind);
        m.NewInquiry();
        m.zInquiry->setValue(QStringLiteral("inquiry_type"), kind);
        m.zInquiry->setValue(QStringLiteral("subject"), subject);
        m.zInquiry->post();
        return m.zInquiry->integer(QStringLiteral("reg_id"));
    }

    TempFolder folder;
    std::unique_ptr<DataModule> dm;
};

} // namespace

VELMORA_ON_BOTH_BACKENDS(Register);

TEST_P(Register, NumberingRunsPerGroupAndYear)
{
    signInAs(*dm, 1, RoleAdministrator);
    // Kinds 1 and 2 share one sequence, 3 and 4 have their own.
    const struct {
        int kind;
        qint64 expected;
    } steps[] = {{1, 1}, {2, 2}, {1, 3}, {3, 1}, {3, 2}, {2, 4}, {4, 1}};
    for (const auto& s : steps)
        EXPECT_EQ(registerOne(*dm, s.kind), s.expected) << "kind " << s.kind;

    // Another year starts again at 1.
    dm->SetWorkingYear(2025);
    EXPECT_EQ(registerOne(*dm, 1), 1);
    EXPECT_EQ(dm->zInquiry->date(QStringLiteral("reg_date")), QDate(2025, 1, 1));
}

TEST_P(Register, SharingKindAloneStillUsesItsGroup)
{
    dm->db().exec(QStringLiteral("UPDATE v_inqtype SET own_numeration = CASE id WHEN 2 THEN 0 ELSE 1 END"));
    dm = open();
    EXPECT_EQ(dm->sharedNumbering(), QStringLiteral("2"));
    dm->db().exec(QStringLiteral("INSERT INTO inquiries2026 (reg_id, inquiry_type) VALUES (40, 1), (7, 2)"));
    dm->SetInquiryKind(2);
    EXPECT_EQ(dm->NextRegNumber(), 8);
    dm->SetInquiryKind(1);
    EXPECT_EQ(dm->NextRegNumber(), 41);
}

TEST_P(Register, NewInquiryDefaults)
{
    struct Case {
        quint16 role;
        bool responsible;
    } cases[] = {{RoleOwnInquiries, true}, {RoleAllInquiries, false}, {RoleAdministrator, false}};
    for (const Case& c : cases) {
        signInAs(*dm, 2, c.role);
        dm->SetInquiryKind(0);
        dm->NewInquiry();
        Dataset& q = *dm->zInquiry;
        EXPECT_EQ(q.state(), Dataset::State::Insert);
        EXPECT_TRUE(q.isNull(QStringLiteral("inquiry_type"))); // all-kinds tab
        EXPECT_EQ(q.date(QStringLiteral("reg_date")), QDate(2026, 3, 10));
        EXPECT_EQ(q.date(QStringLiteral("due_date")), QDate(2026, 3, 10).addDays(dm->currentTerm()));
        EXPECT_EQ(q.text(QStringLiteral("subject")), QString());
        EXPECT_FALSE(q.isNull(QStringLiteral("subject")));
        EXPECT_EQ(q.integer(QStringLiteral("status_id")), 1);
        EXPECT_EQ(q.integer(QStringLiteral("control")), 0);
        EXPECT_EQ(q.integer(QStringLiteral("prepaid")), 0);
        EXPECT_EQ(q.integer(QStringLiteral("registar_id")), 2);
        EXPECT_EQ(!q.isNull(QStringLiteral("user_id")), c.responsible) << c.role;
        EXPECT_TRUE(q.isNull(QStringLiteral("result_date")));
        q.cancel();
    }
}

TEST_P(Register, PostSetsNotifiedAndRemembersSource)
{
    signInAs(*dm, 2, RoleOwnInquiries);
    dm->SetInquiryKind(1);
    dm->NewInquiry();
    dm->zInquiry->setValue(QStringLiteral("inquiry_type"), 1);
    dm->zInquiry->setValue(QStringLiteral("source_id"), 3);
    dm->zInquiry->post();
    EXPECT_EQ(dm->zInquiry->integer(QStringLiteral("notified")), 1);
    EXPECT_EQ(dm->rememberedSource(), 3);

    signInAs(*dm, 1, RoleAdministrator);
    dm->NewInquiry();
    dm->zInquiry->setValue(QStringLiteral("inquiry_type"), 1);
    dm->zInquiry->setValue(QStringLiteral("user_id"), 2);
    dm->zInquiry->post();
    EXPECT_EQ(dm->zInquiry->integer(QStringLiteral("notified")), 0);
}

TEST_P(Register, NumberTakenAtPostUnlessEditable)
{
    signInAs(*dm, 1, RoleAdministrator);
    // Another workstation registers while our card is open.
    dm->SetInquiryKind(1);
    dm->NewInquiry();
    dm->zInquiry->setValue(QStringLiteral("inquiry_type"), 1);
    EXPECT_EQ(dm->zInquiry->integer(QStringLiteral("reg_id")), 1);
    dm->db().exec(QStringLiteral("INSERT INTO inquiries2026 (reg_id, inquiry_type) VALUES (1, 2)"));
    dm->zInquiry->post();
    EXPECT_EQ(dm->zInquiry->integer(QStringLiteral("reg_id")), 2);

    // Kind 4 lets the clerk type the number: it is kept.
    dm->SetInquiryKind(4);
    dm->NewInquiry();
    dm->zInquiry->setValue(QStringLiteral("inquiry_type"), 4);
    dm->zInquiry->setValue(QStringLiteral("reg_id"), 77);
    dm->zInquiry->post();
    EXPECT_EQ(dm->zInquiry->integer(QStringLiteral("reg_id")), 77);
}

// A typed number that another first registration of the same numbering holds is refused when
// stored, on both engines, whatever window stores it; duplicates share their number by design.
TEST_P(Register, ATypedNumberAlreadyTakenIsRefusedAtPost)
{
    signInAs(*dm, 1, RoleAdministrator);
    dm->db().exec(QStringLiteral("INSERT INTO inquiries2026 (reg_id, inquiry_type, reg_date, declarant) VALUES "
                                 "(25, 4, '2026-02-03', 'Иванова Анна Петровна'), (30, 1, '2026-02-04', 'Петров')"));
    dm->SetInquiryKind(4);
    dm->NewInquiry();
    dm->zInquiry->setValue(QStringLiteral("inquiry_type"), 4);
    dm->zInquiry->setValue(QStringLiteral("reg_id"), 25);
    EXPECT_EQ(dm->RegNumberTakenBy(),
              QStringLiteral("Номер О25 уже занят: под ним зарегистрировано обращение О25 от 03.02.2026 "
                             "(Иванова Анна Петровна). Укажите другой номер."));
    EXPECT_THROW(dm->zInquiry->post(), Error);
    EXPECT_EQ(dm->zInquiry->state(), Dataset::State::Insert) << "the typed row stays for correction";
    EXPECT_EQ(dm->db().scalar(QStringLiteral("SELECT COUNT(*) FROM inquiries2026 WHERE reg_id = 25")).toInt(), 1);

    dm->zInquiry->setValue(QStringLiteral("reg_id"), 30); // kind 1 numbers apart from kind 4
    EXPECT_TRUE(dm->RegNumberTakenBy().isEmpty());
    dm->zInquiry->post();
    EXPECT_EQ(dm->db().scalar(QStringLiteral("SELECT COUNT(*) FROM inquiries2026 WHERE reg_id = 30")).toInt(), 2);

    // A duplicate (count 2) of inquiry 25 keeps its number.
    dm->NewInquiry();
    dm->zInquiry->setValue(QStringLiteral("inquiry_type"), 4);
    dm->zInquiry->setValue(QStringLiteral("reg_id"), 25);
    dm->zInquiry->setValue(QStringLiteral("count"), 2);
    EXPECT_NO_THROW(dm->zInquiry->post());
    EXPECT_EQ(dm->db().scalar(QStringLiteral("SELECT COUNT(*) FROM inquiries2026 WHERE reg_id = 25")).toInt(), 2);
}

// The term of an answered inquiry is not extended: the result counts as soon as it is on the row.
TEST_P(Register, AnAnsweredInquirysTermIsNotExtended)
{
    signInAs(*dm, 1, RoleAdministrator);
    dm->db().exec(QStringLiteral("INSERT INTO inquiries2026 (reg_id, inquiry_type, due_date, result_id) VALUES "
                                 "(1, 1, '2026-03-31', 0)"));
    dm->zInquiry->refresh();
    ASSERT_TRUE(dm->zInquiry->locate(QStringLiteral("reg_id"), 1));
    dm->zInquiry->setValue(QStringLiteral("result_id"), 1);
    EXPECT_THROW(dm->ExtendDueDate(QDate(2026, 4, 30), QStringLiteral("причина")), Error);
    dm->zInquiry->cancel();
    dm->ExtendDueDate(QDate(2026, 4, 30), QStringLiteral("причина"));
    EXPECT_EQ(dm->db().scalar(QStringLiteral("SELECT COUNT(*) FROM due_extensions")).toInt(), 1);
}

TEST_P(Register, DuplicatesAndCopies)
{
    signInAs(*dm, 1, RoleAdministrator);
    const QString subject = QStringLiteral("100% _скидка_ \"Ромашка\" O'Neil");
    registerOne(*dm, 1, subject);
    registerOne(*dm, 1, QStringLiteral("100X XскидкаX \"Ромашка\" O'Neil")); // would match as wildcards
    ASSERT_TRUE(dm->zInquiry->locate(QStringLiteral("subject"), subject));
    EXPECT_EQ(dm->NextDuplicateCount(), 2); // count NULL counts as 1

    dm->CopyInquiry(true);
    EXPECT_EQ(dm->zInquiry->integer(QStringLiteral("reg_id")), 1);
    EXPECT_EQ(dm->zInquiry->integer(QStringLiteral("count")), 2);
    EXPECT_EQ(dm->zInquiry->text(QStringLiteral("subject")), subject);
    // Due a term after its registration like any new inquiry, not overdue at once.
    EXPECT_EQ(dm->zInquiry->date(QStringLiteral("due_date")),
              dm->zInquiry->date(QStringLiteral("reg_date")).addDays(dm->currentTerm()));
    dm->zInquiry->post();
    EXPECT_EQ(dm->zInquiry->integer(QStringLiteral("reg_id")), 1); // a duplicate keeps its number
    EXPECT_EQ(dm->NextDuplicateCount(), 3);

    dm->CopyInquiry(false);
    EXPECT_EQ(dm->zInquiry->integer(QStringLiteral("count")), 1);
    dm->zInquiry->post();
    EXPECT_EQ(dm->zInquiry->integer(QStringLiteral("reg_id")), 3);

    // A duplicate of another year's inquiry gets a number of this year.
    dm->SetWorkingYear(2025);
    registerOne(*dm, 1, subject);
    registerOne(*dm, 1, subject);
    // The row on which the duplicate is made was registered in 2024.
    dm->db().exec(QStringLiteral("UPDATE inquiries2025 SET reg_date = '2024-12-31'"));
    dm->zInquiry->refresh();
    dm->CopyInquiry(true);
    EXPECT_EQ(dm->zInquiry->integer(QStringLiteral("reg_id")), 3);
    dm->zInquiry->cancel();
}

// The birth year is a text: a copy takes it as it stands, an empty one stays empty.
TEST_P(Register, CopyKeepsTheBirthYearAsWritten)
{
    signInAs(*dm, 1, RoleAdministrator);
    const QVariant cases[] = {QVariant(), QStringLiteral("около 1962"), QStringLiteral("1962")};
    for (const QVariant& year : cases) {
        SCOPED_TRACE(year.toString().toStdString());
        registerOne(*dm, 1);
        dm->zInquiry->edit();
        dm->zInquiry->setValue(QStringLiteral("birth_year"), year);
        dm->zInquiry->post();
        for (const bool duplicate : {false, true}) {
            dm->CopyInquiry(duplicate);
            dm->zInquiry->post();
            const QVariant stored = dm->db().scalar(QStringLiteral("SELECT birth_year FROM inquiries2026 WHERE id = ?1"),
                                                    {dm->zInquiry->integer(QStringLiteral("id"))});
            EXPECT_EQ(stored.isNull(), year.isNull()) << duplicate;
            EXPECT_EQ(stored.toString(), year.toString()) << duplicate;
        }
    }
}

// Another workstation deleted the inquiry while it was open here: saving must not look like
// success. The edit stays for the clerk to copy, and nothing is stored or recorded.
TEST_P(Register, SavingAnInquiryDeletedElsewhereIsRefused)
{
    signInAs(*dm, 1, RoleAdministrator);
    registerOne(*dm, 1);
    const qint64 id = dm->zInquiry->integer(QStringLiteral("id"));
    dm->zInquiry->edit();
    dm->zInquiry->setValue(QStringLiteral("subject"), QStringLiteral("исправленная тема"));
    {
        Database other;
        folder.openDatabase(other);
        other.exec(QStringLiteral("DELETE FROM inquiries2026 WHERE id = ?1"), {id});
    }
    QString error;
    try {
        dm->zInquiry->post();
    } catch (const Error& e) {
        error = e.text();
    }
    EXPECT_EQ(error, QStringLiteral("Обращение удалено на другом рабочем месте"));
    EXPECT_EQ(dm->zInquiry->state(), Dataset::State::Edit);
    EXPECT_EQ(dm->zInquiry->text(QStringLiteral("subject")), QStringLiteral("исправленная тема"));
    EXPECT_EQ(dm->db().scalar(QStringLiteral("SELECT COUNT(*) FROM inquiries2026")).toInt(), 0);
    dm->zInquiry->cancel();
}

TEST_P(Register, CopyOnLeapDayIntoOrdinaryYear)
{
    signInAs(*dm, 1, RoleAdministrator);
    registerOne(*dm, 1);
    Clock::setToday(QDate(2028, 2, 29));
    dm->CopyInquiry(false);
    EXPECT_EQ(dm->zInquiry->date(QStringLiteral("reg_date")), QDate(2026, 2, 28));
    dm->zInquiry->cancel();
    dm->CopyInquiry(true);
    EXPECT_EQ(dm->zInquiry->date(QStringLiteral("reg_date")), QDate(2026, 2, 28));
    dm->zInquiry->cancel();
}

TEST_P(Register, FilterLineFromEntriesAndKind)
{
    struct Step {
        QString entry;
        int kind;
        QString line;
    } steps[] = {
        {QStringLiteral("menu|control = 1"), 0, QStringLiteral("WHERE control = 1")},
        {QStringLiteral("param|user_id = 3"), 2, QStringLiteral("WHERE control = 1 AND user_id = 3 AND inquiry_type = 2")},
        {QStringLiteral("MENU|result_id < 1"), 2, QStringLiteral("WHERE result_id < 1 AND user_id = 3 AND inquiry_type = 2")},
        {QStringLiteral("param"), 2, QStringLiteral("WHERE result_id < 1 AND inquiry_type = 2")},
        {QString(), 2, QStringLiteral("WHERE inquiry_type = 2")},
        {QString(), 0, QStringLiteral(" ")},
    };
    for (const Step& s : steps) {
        dm->SetInquiryKind(s.kind);
        dm->SetCondition(s.entry);
        EXPECT_EQ(dm->zInquiry->sql().value(1), s.line) << s.entry.toStdString();
        EXPECT_TRUE(dm->zInquiry->isOpen());
    }
}

TEST_P(Register, SetInquiryKindTwiceDoesNotReopenAndAllKindsWarnsFiveDays)
{
    dm->SetInquiryKind(3);
    int resets = 0;
    QObject::connect(dm->zInquiry, &Dataset::reset, [&] { ++resets; });
    dm->SetInquiryKind(3);
    EXPECT_EQ(resets, 0);
    dm->db().exec(QStringLiteral("UPDATE v_inqtype SET due_warn = 9"));
    dm->SetInquiryKind(0);
    EXPECT_EQ(dm->warnPeriod(), 5);
}

TEST_P(Register, YearBoundConditionFollowsWorkingYear)
{
    dm->db().exec(QStringLiteral("INSERT INTO inquiries2026 (id, reg_id, inquiry_type) VALUES (1, 1, 1), (2, 2, 1)"));
    dm->db().exec(QStringLiteral("INSERT INTO executives2026 (inquiry_id, user_id) VALUES (1, 2)"));
    dm->SetCondition(QStringLiteral("param|id IN (SELECT inquiry_id FROM executives{year} WHERE user_id = :param_user)"),
                     {{QStringLiteral(":param_user"), 2}});
    EXPECT_EQ(dm->zInquiry->recordCount(), 1);
    dm->SetWorkingYear(2025);
    EXPECT_TRUE(dm->zInquiry->sql().value(1).contains(QStringLiteral("executives2025")));
    dm->SetWorkingYear(2026);
    EXPECT_EQ(dm->zInquiry->recordCount(), 1);

    dm->SetCondition(QStringLiteral("param|") + DataModule::NoExecutiveCondition());
    EXPECT_EQ(dm->zInquiry->recordCount(), 1);
    EXPECT_EQ(dm->zInquiry->integer(QStringLiteral("id")), 2);
}

TEST_P(Register, SignInMatchesExactlyWithBoundValues)
{
    struct Case {
        QString name;
        QString password;
        bool ok;
        quint16 id;
    } cases[] = {
        {QStringLiteral("Администратор"), QString(), true, 1},
        {QStringLiteral("администратор"), QString(), false, 0},
        {QStringLiteral("Петров Сергей Николаевич"), QStringLiteral("2222"), true, 2},
        {QStringLiteral("Петров Сергей Николаевич"), QStringLiteral("2223"), false, 0},
        {QStringLiteral("Смирнова \"Оля\" O'Neil"), QStringLiteral("п\"а'р"), true, 3},
        {QStringLiteral("Скрытый Сотрудник"), QString(), true, 4},           // hidden users may sign in
        {QStringLiteral("password"), QStringLiteral("x"), true, 5},         // a name like a column
        {QStringLiteral("\" OR 1=1 OR \""), QString(), false, 0},
    };
    for (const Case& c : cases) {
        dm->values().user = CurrentUser{};
        EXPECT_EQ(dm->SignIn(c.name, c.password), c.ok) << c.name.toStdString();
        EXPECT_EQ(dm->user().id, c.id) << c.name.toStdString();
    }
}

TEST_P(Register, AutomaticSignInOnlyForVisibleUserWithRightPassword)
{
    struct Case {
        const char* name;
        const char* password;
        bool ok;
    } cases[] = {
        {"Администратор", "", true},
        {"Петров Сергей Николаевич", "2222", true},
        {"Петров Сергей Николаевич", "", false},
        {"Скрытый Сотрудник", "", false},
        {"Никто", "", false},
    };
    dm->db().exec(QStringLiteral("UPDATE settings SET value = '1' WHERE name = 'auto_login'"));
    for (const Case& c : cases) {
        Settings ini(folder.path());
        ini.setText(IniKey::CommonUsername, QString::fromUtf8(c.name));
        ini.setText(IniKey::CommonPassword, QString::fromUtf8(c.password));
        auto m = open();
        EXPECT_EQ(m->values().autoSignIn, c.ok) << c.name;
        EXPECT_EQ(m->user().name, c.ok ? QString::fromUtf8(c.name) : QString()) << c.name;
    }
}

TEST_P(Register, LookupListsAndKindLists)
{
    QStringList names, ids;
    dm->LookupList(0, names, QStringLiteral("hidden = 0"), ids);
    EXPECT_TRUE(names.contains(QStringLiteral("Администратор")));
    EXPECT_FALSE(names.contains(QStringLiteral("Скрытый Сотрудник")));
    EXPECT_EQ(names.size(), ids.size());
    QStringList kn, ki, kp;
    dm->KindLists(kn, ki, kp);
    EXPECT_EQ(ki, (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")}));
    EXPECT_EQ(kp.size(), 4);
    EXPECT_EQ(dm->FullRegNumber(1, 12, 2), kp[0] + QStringLiteral("12/2"));
    EXPECT_EQ(dm->FullRegNumber(1, 12, 1), kp[0] + QStringLiteral("12"));
}

// The status line's counts are the user's rows of the whole year, whatever the journal shows;
// counted among the loaded rows when the journal holds the whole year, by the engine otherwise,
// with the same result (NULLs, texts and other users' rows left out alike).
TEST_P(Register, CountUserInquiriesIgnoresFilters)
{
    signInAs(*dm, 2, RoleOwnInquiries);
    dm->db().exec(QStringLiteral("INSERT INTO inquiries2026 (reg_id, inquiry_type, user_id, notified, result_id) VALUES "
                                 "(1, 1, 2, 0, 0), (2, 1, 2, 1, 0), (3, 1, 2, 0, 1), (4, 1, 3, 0, 0), "
                                 "(5, 2, 2, NULL, NULL), (6, 2, 2, 0, -1), (7, 2, NULL, 0, 0), (8, 2, 2, 0, ?1)"),
                  // A text where a number belongs is possible in the file only; the server's row has a result.
                  {GetParam() == Backend::Postgres ? QVariant(9) : QVariant(QStringLiteral("x"))});
    const struct {
        const char* what;
        std::function<void()> view;
    } views[] = {
        {"whole year", [&] { dm->SetCondition(QString()); }},
        {"a condition", [&] { dm->SetCondition(QStringLiteral("menu|control = 1")); }},
        {"a kind's tab", [&] { dm->SetCondition(QString()); dm->SetInquiryKind(1); }},
        {"a search", [&] {
             dm->SetInquiryKind(0);
             dm->zInquiry->setFilter([](const Dataset::Row& r) { return r.integer(1) == 4; });
         }},
    };
    for (const auto& v : views) {
        SCOPED_TRACE(v.what);
        v.view();
        const auto c = dm->CountUserInquiries();
        EXPECT_EQ(c.fresh, 4);  // 1, 3, 6, 8
        EXPECT_EQ(c.active, 3); // 1, 2, 6
    }
}

TEST_P(Register, BusyPostKeepsRecordInInsertState)
{
    signInAs(*dm, 1, RoleAdministrator);
    dm->db().setBusyTimeout(0);
    dm->SetInquiryKind(1);
    dm->NewInquiry();
    dm->zInquiry->setValue(QStringLiteral("inquiry_type"), 1);
    dm->zInquiry->setValue(QStringLiteral("subject"), QStringLiteral("не потерять"));

    Database other;
    folder.openDatabase(other);
    other.setBusyTimeout(0);
    Transaction held(other, Transaction::Mode::Immediate);
    try {
        dm->zInquiry->post();
        FAIL() << "a post against a held lock must fail";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.isBusy());
    }
    EXPECT_EQ(dm->postRetries(), 10);
    EXPECT_EQ(dm->zInquiry->state(), Dataset::State::Insert);
    EXPECT_EQ(dm->zInquiry->text(QStringLiteral("subject")), QStringLiteral("не потерять"));
    other.exec(QStringLiteral("ROLLBACK"));
    EXPECT_EQ(other.scalar(QStringLiteral("SELECT COUNT(*) FROM inquiries2026")).toInt(), 0);

    dm->zInquiry->post(); // the lock is gone: the same record goes in
    EXPECT_EQ(other.scalar(QStringLiteral("SELECT COUNT(*) FROM inquiries2026")).toInt(), 1);
}

// Two workstations posting at once on one file: every number distinct, none lost, no gaps.
TEST_P(Register, ConcurrentRegistrationNeverRepeatsNumbers)
{
    dm.reset();
    constexpr int kPerWriter = 300;
    auto writer = [this](int kind, int* stored) {
        DataModule m(folder.path());
        m.DataModuleCreate();
        m.values().user = CurrentUser{1, QStringLiteral("Администратор"), RoleAdministrator};
        for (int i = 0; i < kPerWriter; ++i) {
            m.SetInquiryKind(kind);
            m.NewInquiry();
            m.zInquiry->setValue(QStringLiteral("inquiry_type"), kind);
            // A post gives up after about a second on a busy file and keeps the record; like a
            // clerk, the writer saves again. The other writer never pauses, so this does happen.
            for (int attempt = 0;; ++attempt) {
                try {
                    m.zInquiry->post();
                    break;
                } catch (const DbError& e) {
                    if (!e.isBusy() || attempt >= 50)
                        throw;
                }
            }
            ++*stored;
        }
    };
    int a = 0, b = 0;
    std::thread t1(writer, 1, &a);
    std::thread t2(writer, 2, &b);
    t1.join();
    t2.join();
    EXPECT_EQ(a, kPerWriter);
    EXPECT_EQ(b, kPerWriter);

    Database db;
    folder.openDatabase(db);
    const auto stats = db.rows(QStringLiteral("SELECT COUNT(*), COUNT(DISTINCT reg_id), MIN(reg_id), MAX(reg_id) "
                                              "FROM inquiries2026 WHERE inquiry_type IN (1, 2)"));
    ASSERT_EQ(stats.size(), 1);
    EXPECT_EQ(stats[0][0].toInt(), 2 * kPerWriter);
    EXPECT_EQ(stats[0][1].toInt(), 2 * kPerWriter);
    EXPECT_EQ(stats[0][2].toInt(), 1);
    EXPECT_EQ(stats[0][3].toInt(), 2 * kPerWriter);
}

// Workstation A opens a copy (number 2 shown), B stores a new inquiry as 2, A saves the copy:
// the copy is numbered under the write lock like a new inquiry. Empty fields of the source
// become 0 or empty text; the birth year stays as written (its own test).
TEST_P(Register, CopyTakesItsNumberWhenStored)
{
    signInAs(*dm, 1, RoleAdministrator);
    dm->db().exec(QStringLiteral("INSERT INTO inquiries2026 (reg_id, inquiry_type, reg_date) VALUES (1, 1, '2026-03-01')"));
    dm->SetInquiryKind(1);
    dm->zInquiry->refresh();
    ASSERT_EQ(dm->zInquiry->recordCount(), 1);

    dm->CopyInquiry(false);
    EXPECT_EQ(dm->zInquiry->integer(QStringLiteral("reg_id")), 2);
    EXPECT_EQ(dm->zInquiry->value(QStringLiteral("topic_id")), QVariant(qint64(0)));
    EXPECT_TRUE(dm->zInquiry->isNull(QStringLiteral("birth_year")));
    for (const char* text : {"subject", "content", "declarant", "declarant_contact", "out_num", "address", "phone"})
        EXPECT_EQ(dm->zInquiry->value(QString::fromLatin1(text)), QVariant(QString())) << text;
    EXPECT_TRUE(dm->zInquiry->isNull(QStringLiteral("out_date")));

    Database other;
    folder.openDatabase(other);
    other.exec(QStringLiteral("INSERT INTO inquiries2026 (reg_id, inquiry_type) VALUES (2, 2)"));
    dm->zInquiry->post();
    EXPECT_EQ(dm->zInquiry->integer(QStringLiteral("reg_id")), 3);
    EXPECT_EQ(other.scalar(QStringLiteral("SELECT COUNT(*) FROM inquiries2026 WHERE reg_id = 2")).toInt(), 1);
}

// A busy year of a large office passes 65,535; the next number must not wrap to a taken one.
TEST_P(Register, NumbersPastSixteenBits)
{
    signInAs(*dm, 1, RoleAdministrator);
    dm->db().exec(QStringLiteral("INSERT INTO inquiries2026 (reg_id, inquiry_type) VALUES (65535, 1), (80050, 2)"));
    dm->SetInquiryKind(1);
    EXPECT_EQ(dm->NextRegNumber(), 80051);
    EXPECT_EQ(registerOne(*dm, 1), 80051);
    EXPECT_EQ(registerOne(*dm, 2), 80052);
}

// Another program holds the write lock: the post gives up within about a second (not a minute),
// in Russian, and keeps the record for another try.
TEST_P(Register, PostOnAHeldLockGivesUpSoonInRussian)
{
    signInAs(*dm, 1, RoleAdministrator);
    dm->setBusyRetryDelay(50);
    dm->SetInquiryKind(1);
    dm->NewInquiry();
    dm->zInquiry->setValue(QStringLiteral("inquiry_type"), 1);

    Database other;
    folder.openDatabase(other);
    Transaction held(other, Transaction::Mode::Immediate);
    QElapsedTimer timer;
    timer.start();
    try {
        dm->zInquiry->post();
        FAIL() << "a post against a held lock must fail";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.text().startsWith(QStringLiteral("База данных занята"))) << e.text().toStdString();
        const QString engineWords = GetParam() == Backend::Postgres ? QStringLiteral("lock timeout") : QStringLiteral("(database is locked)");
        EXPECT_TRUE(e.text().contains(engineWords)) << e.text().toStdString();
    }
    // Ten retries 50 ms apart are 0.5 s at least; the old wait was a minute.
    EXPECT_LT(timer.elapsed(), 3000);
    EXPECT_EQ(dm->zInquiry->state(), Dataset::State::Insert);
    other.exec(QStringLiteral("ROLLBACK"));
    // Reading is still patient: the connection's own wait is back in force after the post.
    EXPECT_EQ(dm->db().busyTimeout(), 5000);
}

// A new inquiry that cannot be completed (its year table went away under it) is not left half
// made for the next refresh to store.
TEST_P(Register, FailedNewInquiryLeavesNoRowBehind)
{
    signInAs(*dm, 1, RoleAdministrator);
    dm->SetInquiryKind(1);
    Database other;
    folder.openDatabase(other);
    other.exec(QStringLiteral("ALTER TABLE inquiries2026 RENAME TO gone2026"));
    EXPECT_THROW(dm->NewInquiry(), DbError);
    EXPECT_EQ(dm->zInquiry->state(), Dataset::State::Browse);
    EXPECT_EQ(dm->zInquiry->recordCount(), 0);
}

// Several workstations start in a new year at once: the one that finds the tables made by
// another after it looked goes on without an error.
TEST_P(Register, YearTablesMadeMeanwhileByAnotherWorkstation)
{
    auto second = open();
    second->SetWorkingYear(2031);
    EXPECT_NO_THROW(dm->CreateYearTables(2031));
    EXPECT_NO_THROW(dm->SetWorkingYear(2031));
    EXPECT_EQ(dm->workingYear(), 2031);
}

// The post is stored but the journal cannot be read again: the rows stay and the window is told.
TEST_P(Register, FailedRereadAfterPostKeepsRowsAndSaysSo)
{
    signInAs(*dm, 1, RoleAdministrator);
    registerOne(*dm, 1);
    dm->db().exec(QStringLiteral("CREATE TABLE hidden_ids (id INTEGER)"));
    dm->SetCondition(QStringLiteral("test|id NOT IN (SELECT id FROM hidden_ids)"));
    ASSERT_EQ(dm->zInquiry->recordCount(), 1);
    QStringList told;
    QObject::connect(dm.get(), &DataModule::journalReadFailed, [&](const QString& text) { told << text; });

    dm->NewInquiry();
    dm->zInquiry->setValue(QStringLiteral("inquiry_type"), 1);
    Database other;
    folder.openDatabase(other);
    other.exec(QStringLiteral("DROP TABLE hidden_ids"));
    dm->zInquiry->post();

    EXPECT_EQ(other.scalar(QStringLiteral("SELECT COUNT(*) FROM inquiries2026")).toInt(), 2);
    EXPECT_EQ(dm->zInquiry->recordCount(), 2); // the rows it had, the new one among them
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].startsWith(QStringLiteral("Обращение сохранено, но журнал не удалось перечитать"))) << told[0].toStdString();
}

// The journal lists a year's rows in the order they were registered on either engine, also
// after an edit (the server would otherwise hand an edited row over last).
TEST_P(Register, JournalKeepsRegistrationOrderAfterAnEdit)
{
    signInAs(*dm, 1, RoleAdministrator);
    for (int reg = 1; reg <= 3; ++reg)
        dm->db().exec(QStringLiteral("INSERT INTO inquiries2026 (reg_id, inquiry_type) VALUES (?1, 1)"), {reg});
    dm->db().exec(QStringLiteral("UPDATE inquiries2026 SET subject = 'изменено' WHERE reg_id = 1"));
    dm->zInquiry->refresh();
    QList<qint64> order;
    for (int r = 0; r < dm->zInquiry->recordCount(); ++r)
        order << dm->zInquiry->valueAt(r, 1).toLongLong();
    EXPECT_EQ(order, (QList<qint64>{1, 2, 3}));
}
