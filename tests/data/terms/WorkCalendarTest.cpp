/*
 * Tests the working-day calendar and the deadline rules built on it. WorkCalendar::computed
 * classifies a date from fixed rules alone. A WorkCalendar instance lays marks over those rules,
 * and setWorking keeps in calendar_days only the marks that differ from the rules; load reads them
 * back. The Terms fixture pins Clock's today to 5 February 2026 and opens a DataModule in a new
 * office with two users, so registration, extensions, filters and reminders all count from that
 * fixed day.
 */
#include "app/Clock.h"
#include "data/DataModule.h"
#include "data/terms/DueExtensions.h"
#include "data/terms/DueReminders.h"
#include "data/journal/JournalFilters.h"
#include "data/terms/WorkCalendar.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace velmora;
using velmora::test::TempFolder;
using Day = WorkCalendar::Day;

TEST(WorkCalendar, RulesGiveWeekendsHolidaysAndMovedDaysOff)
{
    // Each case carries its reason, which is streamed into the failure message, so a failing date
    // names the rule it broke.
    const struct {
        QDate day;
        Day kind;
        const char* why;
    } cases[] = {
        {QDate(2025, 1, 1), Day::Holiday, "New Year"},
        {QDate(2025, 1, 7), Day::Holiday, "Christmas"},
        {QDate(2025, 1, 9), Day::Working, "the New Year days moved by decree only, never by rule"},
        {QDate(2025, 3, 8), Day::Holiday, "8 March on a Saturday is still the holiday"},
        {QDate(2025, 3, 10), Day::MovedDayOff, "8 March 2025 fell on Saturday: Monday off"},
        {QDate(2025, 2, 24), Day::MovedDayOff, "23 February 2025 fell on Sunday: Monday off"},
        {QDate(2025, 2, 25), Day::Working, "one day off per holiday"},
        {QDate(2026, 3, 9), Day::MovedDayOff, "8 March 2026 is a Sunday"},
        {QDate(2026, 5, 11), Day::MovedDayOff, "9 May 2026 is a Saturday"},
        {QDate(2023, 11, 6), Day::MovedDayOff, "4 November 2023 was a Saturday"},
        {QDate(2025, 5, 2), Day::Working, "the decreed transfer of 2025 is not a rule"},
        {QDate(2025, 3, 15), Day::Weekend, "a plain Saturday"},
        {QDate(2012, 1, 2), Day::Working, "before 2013 the office enters holidays itself"},
        {QDate(2012, 1, 1), Day::Weekend, "weekends hold in any year"},
    };
    // EXPECT rather than ASSERT, so one wrong date does not hide the rest.
    for (const auto& c : cases)
        EXPECT_EQ(WorkCalendar::computed(c.day), c.kind) << c.day.toString(Qt::ISODate).toStdString() << ": " << c.why;
}

TEST(WorkCalendar, MarksOverrideRulesAndNextWorkingDayFollowsThem)
{
    // A calendar with no marks answers from the rules alone.
    WorkCalendar cal;
    EXPECT_EQ(cal.nextWorkingDay(QDate(2025, 3, 8)), QDate(2025, 3, 11)) << "Saturday, Sunday, moved Monday";
    EXPECT_EQ(cal.nextWorkingDay(QDate(2025, 3, 11)), QDate(2025, 3, 11)) << "a working day is its own";
    EXPECT_EQ(cal.nextWorkingDay(QDate(2025, 12, 31)), QDate(2025, 12, 31));
    // The 2025 decree: 4 January to 2 May and 5 January to 31 December; a working Saturday.
    cal.mark(QDate(2025, 12, 31), false);
    // 2 May becomes a day off while 1 November, a Saturday, becomes a working day; both depart
    // from the rules.
    cal.mark(QDate(2025, 5, 2), false);
    cal.mark(QDate(2025, 11, 1), true);
    // 31 December is now off and 1 to 8 January are holidays; 9 January is a plain working day by
    // rule, so it is the answer.
    EXPECT_EQ(cal.nextWorkingDay(QDate(2025, 12, 31)), QDate(2026, 1, 9)) << "across the New Year holidays";
    // 1 May is a holiday, 2 May is marked off, and 3–4 May is the weekend, so Monday 5 May is
    // next.
    EXPECT_EQ(cal.nextWorkingDay(QDate(2025, 5, 1)), QDate(2025, 5, 5));
    EXPECT_TRUE(cal.isWorking(QDate(2025, 11, 1)));
    EXPECT_EQ(cal.kind(QDate(2025, 11, 1)), Day::MarkedWorking);
    // Mon 3 .. Fri 7 March 2025: four working days after the Monday; backwards is negative.
    EXPECT_EQ(cal.workingDaysBetween(QDate(2025, 3, 3), QDate(2025, 3, 7)), 4);
    // 8 and 9 March are the weekend and 10 March is the moved day off, so only 11 March counts.
    EXPECT_EQ(cal.workingDaysBetween(QDate(2025, 3, 7), QDate(2025, 3, 11)), 1) << "weekend and moved day skipped";
    EXPECT_EQ(cal.workingDaysBetween(QDate(2025, 3, 11), QDate(2025, 3, 7)), -1);
}

TEST(WorkCalendar, MarksAreStoredOnlyAsDeparturesFromTheRules)
{
    TempFolder folder;
    folder.makeOffice();
    Database db;
    db.open(folder.file(QStringLiteral("inquiry.sdb")));
    WorkCalendar cal;
    // 2 May 2025 is working by rule, so marking it off is a departure that gets a row.
    cal.setWorking(db, QDate(2025, 5, 2), false);
    cal.setWorking(db, QDate(2025, 11, 1), true);
    cal.setWorking(db, QDate(2025, 3, 12), true); // already working: nothing to keep
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM calendar_days")).toInt(), 2);

    // A second calendar sees the marks only through the database, which shows they are stored
    // rather than held in memory.
    WorkCalendar other; // another workstation reads them
    other.load(db);
    EXPECT_FALSE(other.isWorking(QDate(2025, 5, 2)));
    EXPECT_TRUE(other.isWorking(QDate(2025, 11, 1)));

    // Setting a day back to its rule value deletes the row instead of storing a mark equal to the
    // rule.
    cal.setWorking(db, QDate(2025, 5, 2), true); // clicked back: the mark goes
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM calendar_days WHERE day = '2025-05-02'")).toInt(), 0);
    EXPECT_TRUE(cal.isWorking(QDate(2025, 5, 2)));
}

namespace {

class Terms : public ::testing::Test {
protected:
    void SetUp() override
    {
        // 5 February 2026 + 30 days is Saturday 7 March; Sunday 8 March moves its day off to Monday.
        Clock::setToday(QDate(2026, 2, 5));
        folder.makeOffice();
        {
            // The users are inserted on a connection whose scope ends before the DataModule opens
            // the same file.
            Database db;
            db.open(folder.file(QStringLiteral("inquiry.sdb")));
            db.exec(QStringLiteral("INSERT INTO v_user (id, user_name, password, access, hidden) VALUES "
                                   "(2, 'Петрова Анна Сергеевна', '', 1, 0), (3, 'Сидоров Олег', '', 1, 0)"));
        }
        dm = open();
        // Signs in as user 2 with RoleExecutive; the extension author and the reminder owner both
        // come from this user.
        dm->values().user = CurrentUser{2, QStringLiteral("Петрова Анна Сергеевна"), RoleExecutive};
    }
    void TearDown() override { Clock::setToday(QDate()); }

    // Opens a new DataModule over the same folder, so a test can check what survives a reopen.
    std::unique_ptr<DataModule> open()
    {
        auto m = std::make_unique<DataModule>(folder.path());
        m->DataModuleCreate();
        return m;
    }

    // Keeps every other saved value as it is and replaces only the deadline settings.
    void saveDeadlines(const DeadlineSettings& d)
    {
        const AppValues& v = dm->values();
        dm->SaveSettings({v.establishment, v.directorPos, v.directorName, v.autoSignIn, d}, {});
    }

    // Returns the due date shown on the card after post, not one read back from the database.
    QDate registerOne()
    {
        dm->SetInquiryKind(1);
        dm->NewInquiry();
        dm->zInquiry->setValue(QStringLiteral("subject"), QStringLiteral("Петров"));
        dm->zInquiry->post();
        return dm->zInquiry->date(QStringLiteral("due_date"));
    }

    TempFolder folder;
    std::unique_ptr<DataModule> dm;
};

} // namespace

TEST_F(Terms, DueDateMovesOffNonWorkingDaysOnlyWhenTheOfficeAsks)
{
    EXPECT_EQ(registerOne(), QDate(2026, 3, 7)) << "off by default: calendar days";

    // The first field turns on moving due dates off non-working days, as
    // deadlines().moveToWorkingDay shows after the reopen.
    saveDeadlines({true, 1, true});
    EXPECT_EQ(registerOne(), QDate(2026, 3, 10)) << "Saturday, Sunday 8 March, its moved Monday";
    // Row 1 is the first registration, stored before the setting changed; its date must stay the
    // plain 30 days.
    const QDate stored = dm->db().scalar(QStringLiteral("SELECT due_date FROM inquiries2026 WHERE id = 1")).toDate();
    EXPECT_EQ(stored, QDate(2026, 3, 7)) << "stored due dates are never rewritten";

    dm->CopyInquiry(false);
    EXPECT_EQ(dm->zInquiry->date(QStringLiteral("due_date")), QDate(2026, 3, 10)) << "copies follow the rule";
    dm->zInquiry->cancel();

    dm = open(); // the setting is the office's, in the shared rows
    dm->values().user = CurrentUser{2, QStringLiteral("Петрова Анна Сергеевна"), RoleExecutive};
    EXPECT_TRUE(dm->deadlines().moveToWorkingDay);
    // 2 December 2025 plus 30 days is 1 January 2026; the New Year holidays run to 8 January, so 9
    // January is the due date.
    EXPECT_EQ(dm->dueDateFor(QDate(2025, 12, 2)), QDate(2026, 1, 9)) << "1 January to after the New Year days";
}

TEST_F(Terms, ExtensionIsStoredWithReasonAndSeenByFilters)
{
    registerOne();
    const qint64 id = dm->zInquiry->integer(QStringLiteral("id"));
    // The journal's "overdue" quick filter as it would run on 20 March.
    const auto overdueOn = [&](const QDate& day) {
        const FilterCondition f = filters::quick(filters::Quick::OverDue, day);
        dm->SetCondition(QStringLiteral("quick|") + f.text, f.params);
        dm->ApplyFilter();
        return dm->zInquiry->recordCount();
    };
    // The due date of 7 March is before 20 March, so the one inquiry counts as overdue.
    EXPECT_EQ(overdueOn(QDate(2026, 3, 20)), 1);

    // A reason of only spaces counts as empty and is refused.
    EXPECT_THROW(dm->ExtendDueDate(QDate(2026, 4, 6), QStringLiteral("  ")), Error) << "a reason is required";
    EXPECT_THROW(dm->ExtendDueDate(QDate(2026, 3, 1), QStringLiteral("запрос в другой архив")), Error)
        << "not earlier than the term";
    dm->ExtendDueDate(QDate(2026, 4, 6), QStringLiteral("запрос в другой архив"));
    dm->zInquiry->post();
    EXPECT_EQ(dm->db().scalar(QStringLiteral("SELECT due_date FROM inquiries2026 WHERE id = ?1"), {id}).toString(),
              QStringLiteral("2026-04-06"));
    EXPECT_EQ(overdueOn(QDate(2026, 3, 20)), 0) << "the filters see the extended term";
    // The plain "quick" condition with no parameters brings the inquiry back as the current record
    // before its extensions are read.
    dm->SetCondition(QStringLiteral("quick"));
    dm->ApplyFilter();
    ASSERT_EQ(dm->zInquiry->integer(QStringLiteral("id")), id);

    const QList<DueExtension> list = dm->dueExtensions(id);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].original, QDate(2026, 3, 7));
    EXPECT_EQ(list[0].userName, QStringLiteral("Петрова Анна Сергеевна"));
    EXPECT_EQ(dueextensions::summary(list), QStringLiteral("Срок продлён до 06.04.2026 (было 07.03.2026): запрос в другой архив"));

    EXPECT_THROW(dm->ExtendDueDate(QDate(2026, 5, 6), QStringLiteral("ещё раз")), Error) << "one extension by default";
    EXPECT_EQ(dm->dueExtensions(id).size(), 1) << "a refused extension leaves no record";
    saveDeadlines({false, 2, true});
    // With the deadline settings saved as {false, 2, true}, the second extension is accepted; the
    // summary still gives 7 March as the earlier term.
    dm->ExtendDueDate(QDate(2026, 5, 6), QStringLiteral("ещё раз"));
    EXPECT_EQ(dueextensions::summary(dm->dueExtensions(id)), QStringLiteral("Срок продлён до 06.05.2026 (было 07.03.2026): ещё раз"));
}

TEST_F(Terms, RemindersListOnlyTheSignedInExecutivesDueInquiriesOfAnyYear)
{
    // Creates the 2025 tables so that last year's inquiry can be inserted.
    dm->CreateYearTables(2025);
    Database& db = dm->db();
    using velmora::test::completeInquiry;
    using velmora::test::insertRow;
    const auto add = [&](const char* table, int reg, int user, const char* due, int result = 0) {
        insertRow(db, QString::fromLatin1(table),
                  completeInquiry(reg, {{QStringLiteral("user_id"), user},
                                        {QStringLiteral("due_date"), QString::fromLatin1(due)},
                                        {QStringLiteral("result_id"), result},
                                        {QStringLiteral("declarant"), QStringLiteral("Заявитель %1").arg(reg)}}));
    };
    // Today is Thursday 5 February; Friday 6 and Monday 9 February make 2 working days.
    add("inquiries2026", 1, 2, "2026-02-09");     // due in 2 working days: warned (kind warns 5 days ahead)
    add("inquiries2026", 2, 2, "2026-03-30");     // far ahead
    // Belongs to user 3, so it is left out while user 2 is signed in.
    add("inquiries2026", 3, 3, "2026-02-06");     // someone else's
    // Has a result, so it counts as answered and gets no reminder.
    add("inquiries2026", 4, 2, "2026-02-01", 1);  // answered
    add("inquiries2025", 7, 2, "2025-12-30");     // last year's, overdue

    // The 2025 row comes first, ahead of the 2026 one.
    const QList<DueReminder> list = duereminders::forCurrentUser(*dm);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].year, 2025);
    EXPECT_TRUE(list[0].overdue);
    EXPECT_EQ(list[0].term, QStringLiteral("просрочено на 21 раб. дн.")) << "30 December to 5 February, the New Year days skipped";
    EXPECT_EQ(list[1].year, 2026);
    EXPECT_EQ(list[1].applicant, QStringLiteral("Заявитель 1"));
    EXPECT_EQ(list[1].term, QStringLiteral("осталось 2 раб. дн."));

    // As user 3, only registration 3, due 6 February, is listed.
    dm->values().user = CurrentUser{3, QStringLiteral("Сидоров Олег"), RoleExecutive};
    EXPECT_EQ(duereminders::forCurrentUser(*dm).size(), 1);
}
