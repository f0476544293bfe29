/*
 * Tests for the inquiry journal window, run against a real office database in a temporary folder.
 * The Journal fixture fixes today's date and seeds users. Each test adds rows to the 2026 inquiry
 * table with add() and then calls open(), which builds a fresh DataModule and MainForm signed in
 * as a chosen user and role. Tests then drive widgets and check the zInquiry dataset, the status
 * bar and what ScriptedDesktop recorded. Rows written after open() stay out of the grid until
 * checkOtherWorkstations() re-reads them. File choices, filters and answers have to be queued on
 * desktop before the action that uses them is triggered.
 */
#include "app/Clock.h"
#include "app/Settings.h"
#include "data/office/Backup.h"
#include "data/DataModule.h"
#include "support/ScriptedDesktop.h"
#include "support/TestSupport.h"
#include "support/UiHelpers.h"
#include "ui/widgets/DateBox.h"
#include "ui/MainForm.h"
#include "ui/journal/RemindersForm.h"
#include "ui/journal/SearchAllForm.h"
#include "ui/card/InquiryRefList.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QTimer>
#include <QApplication>
#include <QScrollBar>
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QTest>

using namespace velmora;
using velmora::test::ScriptedDesktop;
using velmora::test::TempFolder;

namespace {

// Holds one office folder, one scripted desktop and the current data module and window. Members
// are destroyed in reverse order, so the form goes before the data module it was attached to, and
// the folder goes last.
class Journal : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fixed today keeps the deadline colours, the working days left or overdue, and the
        // startup year the same on every run. All the date literals below are measured from 11
        // March 2026.
        Clock::setToday(QDate(2026, 3, 11)); // a Wednesday
        // The office is laid out before the database in it is opened and written to.
        folder.makeOffice();
        Database db;
        db.open(folder.file(QStringLiteral("inquiry.sdb")));
        // Only users 2 and 3 are inserted here. open(1, ...) relies on an id 1 already being in
        // v_user, and the rights test expects that user to be shown as Администратор.
        db.exec(QStringLiteral("INSERT INTO v_user (id, user_name, password, access, hidden) VALUES "
                               "(2, 'Петров Сергей Николаевич', '', 2, 0), (3, 'Смирнова Ольга', '', 1, 0)"));
    }
    // Puts the clock back to a null date so later tests do not inherit the fixed day.
    void TearDown() override { Clock::setToday(QDate()); }

    // Opens the window signed in as `user` with role `role` after the rows are in.
    void open(quint16 user, quint16 role)
    {
        // The old window is destroyed first, while the data module it was attached to still
        // exists. Assigning dm on the next line destroys that old module.
        form.reset();
        dm = std::make_unique<DataModule>(folder.path());
        // DataModuleCreate must run before values() or db() are used on the new module.
        dm->DataModuleCreate();
        // The signed-in user is made from the id, the name looked up in v_user by the bound
        // parameter ?1, and the role given by the caller.
        dm->values().user = CurrentUser{user, dm->db().scalar(QStringLiteral("SELECT user_name FROM v_user WHERE id = ?1"),
                                                              {user}).toString(), role};
        // The user is set before the window is made and attached, so the window is built for that
        // sign-in. RightsPerRole reopens once per role for this reason.
        form = std::make_unique<MainForm>();
        form->attach(dm.get());
        form->show();
    }

    // Inserts one 2026 inquiry with reg_date 2026-03-01 and subject 'тема'. A null resultDate
    // means unanswered (result_id 0); any other value sets result_id 1. For example, add(2, 1,
    // ..., "2026-03-01", "2026-03-05", 1) gives an answered row under control. userId is left null
    // unless given, notified defaults to 1 and prepaid to 0.
    void add(int regId, int kind, const QString& declarant, const QString& due, const QVariant& resultDate = {},
             int control = 0, const QVariant& userId = {}, int notified = 1, double prepaid = 0)
    {
        Database db;
        db.open(folder.file(QStringLiteral("inquiry.sdb")));
        // Before the first add of a test the 2026 tables may not exist yet. A throwaway
        // DataModule's DataModuleCreate makes them, and it is gone again before the insert.
        if (!db.tableExists(QStringLiteral("inquiries2026"))) {
            DataModule m(folder.path());
            m.DataModuleCreate();
        }
        // The ten parameters bind in the order of the column list, and result_id is derived from
        // resultDate.
        db.exec(QStringLiteral("INSERT INTO inquiries2026 (reg_id, inquiry_type, declarant, subject, reg_date, due_date, "
                               "result_date, result_id, control, user_id, notified, prepaid) VALUES "
                               "(?1, ?2, ?3, 'тема', '2026-03-01', ?4, ?5, ?6, ?7, ?8, ?9, ?10)"),
                {regId, kind, declarant, due, resultDate, resultDate.isNull() ? 0 : 1, control, userId, notified, prepaid});
    }

    // Scans the loaded records linearly, comparing column 1 with the reg_id. Returns -1 when the
    // inquiry is not among the shown rows.
    int rowOf(int regId) const
    {
        for (int r = 0; r < dm->zInquiry->recordCount(); ++r)
            if (dm->zInquiry->valueAt(r, 1).toInt() == regId)
                return r;
        return -1;
    }

    TempFolder folder;
    ScriptedDesktop desktop;
    std::unique_ptr<DataModule> dm;
    std::unique_ptr<MainForm> form;
};

} // namespace

// Each row colour case. Today is 11 March: row 1 is both under control and overdue, and overdue
// wins. Row 2 is answered, so only control shows. Row 5 is due tomorrow but prepaid, and gets the
// prepaid colour. Row 6 has notified 0 and executive 2, so only its font is coloured. Row 7, with
// no due date, counts as overdue.
TEST_F(Journal, RowColours)
{
    const QString today = QStringLiteral("2026-03-11");
    add(1, 1, QStringLiteral("контроль, просрочен"), QStringLiteral("2026-03-01"), {}, 1);
    add(2, 1, QStringLiteral("отвечен, контроль"), QStringLiteral("2026-03-01"), QStringLiteral("2026-03-05"), 1);
    add(3, 1, QStringLiteral("срок сегодня"), today);
    add(4, 1, QStringLiteral("срок через 5 дней"), QStringLiteral("2026-03-16"));
    add(5, 1, QStringLiteral("предоплата"), QStringLiteral("2026-03-12"), {}, 0, {}, 1, 100);
    add(6, 1, QStringLiteral("новое для исполнителя"), QStringLiteral("2026-04-30"), {}, 0, 2, 0);
    add(7, 1, QStringLiteral("без срока"), QString());
    add(8, 1, QStringLiteral("контроль, срок далеко"), QStringLiteral("2026-04-30"), {}, 1);
    open(1, RoleAdministrator);
    // A default-constructed QColor is invalid and stands for "no colour set" in the expectations.
    const QColor none;
    const struct {
        int regId;
        QColor background;
        QColor font;
    } cases[] = {
        {1, JournalView::kOverdueColour, none},
        {2, JournalView::kControlColour, none},
        {3, JournalView::kDueSoonColour, none},
        {4, none, none},
        {5, JournalView::kPrepaidColour, none},
        {6, none, JournalView::kNewInquiryColour},
        {7, JournalView::kOverdueColour, none},
        {8, JournalView::kControlColour, none},
    };
    // Streaming regId into each expectation names the failing row in the test output.
    for (const auto& c : cases) {
        const auto got = form->journalView->rowColours(rowOf(c.regId));
        EXPECT_EQ(got.background, c.background) << c.regId;
        EXPECT_EQ(got.font, c.font) << c.regId;
    }
}

// users marks the administrator-only commands, del the visible delete item, and copies both copy
// items. Copies appear from RoleOwnInquiries up, delete from RoleAllInquiries up.
TEST_F(Journal, RightsPerRole)
{
    add(1, 1, QStringLiteral("x"), QStringLiteral("2026-04-01"));
    const struct {
        quint16 role;
        bool users, del, copies;
    } cases[] = {
        {RoleView, false, false, false},
        {RoleExecutive, false, false, false},
        {RoleOwnInquiries, false, false, true},
        {RoleAllInquiries, false, true, true},
        {RoleAdministrator, true, true, true},
    };
    for (const auto& c : cases) {
        // Reopening builds a new window per role, because rights are applied when the window is
        // attached.
        open(1, c.role);
        EXPECT_EQ(form->actUsers->isEnabled(), c.users) << c.role;
        EXPECT_EQ(form->miInqDel->isVisible(), c.del) << c.role;
        EXPECT_EQ(form->miInqCopy->isVisible(), c.copies) << c.role;
        EXPECT_EQ(form->miInqDuplicate->isVisible(), c.copies) << c.role;
        EXPECT_EQ(form->actVocab->isEnabled(), c.users) << c.role; // the reference books too
        EXPECT_EQ(form->actSetup->isEnabled(), c.users) << c.role; // the administrator's settings
        // The role changes from case to case but the text does not, so slot 3 names the signed-in
        // user rather than the role.
        EXPECT_EQ(form->sbStatus[3]->text(), QStringLiteral("Пользователь: Администратор"));
    }
}

// Reg 2 is answered and is linked to user 2 through executives2026; reg 1 is unanswered and has no
// executive.
TEST_F(Journal, StartupViews)
{
    add(1, 1, QStringLiteral("a"), QStringLiteral("2026-04-01"));
    add(2, 1, QStringLiteral("b"), QStringLiteral("2026-04-01"), QStringLiteral("2026-03-02"));
    {
        // A throwaway module creates the executives table, so the link row can be inserted before
        // the window opens.
        DataModule m(folder.path());
        m.DataModuleCreate();
        m.db().exec(QStringLiteral("INSERT INTO executives2026 (inquiry_id, user_id) SELECT id, 2 FROM inquiries2026 WHERE reg_id = 2"));
    }
    // The setting is written before open(), so the new data module reads it at startup.
    Settings ini(folder.path());
    ini.setInteger(IniKey::OnStartup, 2);
    open(1, RoleAdministrator);
    // Startup mode 2 opens on the active view, which hides the answered reg 2 and leaves one row.
    EXPECT_TRUE(form->actActive->isChecked());
    EXPECT_EQ(dm->zInquiry->recordCount(), 1);
    EXPECT_EQ(form->sbStatus[0]->text(), QStringLiteral("Показано обращений: 1"));

    ini.setInteger(IniKey::OnStartup, 1);
    open(1, RoleAdministrator); // the administrator starts unfiltered
    // With mode 1 the administrator's filter part of the query is a single space, meaning no
    // condition at all.
    EXPECT_EQ(dm->zInquiry->sql().value(1).toStdString(), " ");
    EXPECT_EQ(dm->zInquiry->recordCount(), 2);
    // A user with own-inquiries rights starts limited to his own rows. Only reg 2 is linked to
    // user 2, and the parameter box shows his name.
    open(2, RoleOwnInquiries);
    EXPECT_EQ(dm->zInquiry->recordCount(), 1);
    EXPECT_EQ(form->cbParamValue->currentText(), QStringLiteral("Петров Сергей Николаевич"));
}

// Kinds: reg 1 is kind 1, and regs 2 and 3 are kind 2, with reg 2 under control.
TEST_F(Journal, TabsRetitleAndFullListKeepsTab)
{
    add(1, 1, QStringLiteral("a"), QStringLiteral("2026-04-01"));
    add(2, 2, QStringLiteral("b"), QStringLiteral("2026-04-01"), {}, 1);
    add(3, 2, QStringLiteral("c"), QStringLiteral("2026-04-01"));
    open(1, RoleAdministrator);
    ASSERT_GE(form->tcInqTabs->count(), 3);
    EXPECT_EQ(form->tcInqTabs->tabText(0), QStringLiteral("Все"));
    auto* model = form->MainGrid->model();
    // Tab index 1 shows kind 1, which retitles column 3 and the third search option for a person's
    // name.
    form->tcInqTabs->setCurrentIndex(1); // kind 1, a person's name as subject
    EXPECT_EQ(model->headerData(3, Qt::Horizontal).toString(), QStringLiteral("ФИО"));
    EXPECT_EQ(form->cbSearchOpts->itemText(2), QStringLiteral("по ФИО"));
    form->tcInqTabs->setCurrentIndex(2);
    EXPECT_EQ(model->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Содержание"));
    EXPECT_EQ(form->cbSearchOpts->itemText(2), QStringLiteral("по Содержанию"));
    // Tab 2 holds the two kind-2 rows.
    EXPECT_EQ(dm->zInquiry->recordCount(), 2);

    // Control narrows the kind-2 tab to reg 2.
    form->actControl->trigger();
    EXPECT_EQ(dm->zInquiry->recordCount(), 1);
    EXPECT_TRUE(form->actControl->isChecked());
    // The full list drops the control filter but not the tab's kind, so the two kind-2 rows come
    // back rather than all three.
    form->miFull->trigger();
    EXPECT_TRUE(form->actFullList->isChecked());
    EXPECT_EQ(dm->zInquiry->recordCount(), 2); // the tab's kind stays
    EXPECT_EQ(form->sbStatus[0]->text(), QStringLiteral("Показано обращений: 2"));
}

// Emitting sectionClicked directly stands in for a plain click on the title.
TEST_F(Journal, TitleClickSortsDescendingThenAlternates)
{
    for (int i = 1; i <= 3; ++i)
        add(i, 1, QStringLiteral("x%1").arg(i), QStringLiteral("2026-04-01"));
    open(1, RoleAdministrator);
    auto* header = form->MainGrid->horizontalHeader();
    // The first click on reg № sorts descending: reg 3 comes first and the cursor moves to row 0.
    // Further clicks alternate ascending and descending.
    header->sectionClicked(1);
    EXPECT_EQ(dm->zInquiry->valueAt(0, 1).toInt(), 3);
    EXPECT_EQ(dm->zInquiry->recNo(), 0);
    header->sectionClicked(1);
    EXPECT_EQ(dm->zInquiry->valueAt(0, 1).toInt(), 1);
    header->sectionClicked(1);
    EXPECT_EQ(dm->zInquiry->valueAt(0, 1).toInt(), 3);
    // Column 8 ignores clicks, so the last order stays.
    header->sectionClicked(8); // not sortable
    EXPECT_EQ(dm->zInquiry->valueAt(0, 1).toInt(), 3);
}

// Regs 1 and 2 both start with "ив" in any case; reg 12 does not.
TEST_F(Journal, SearchOptionsFollowFirstCharacterAndEnterFilters)
{
    add(1, 1, QStringLiteral("Иванов"), QStringLiteral("2026-04-01"));
    add(2, 1, QStringLiteral("иванова"), QStringLiteral("2026-04-01"));
    add(12, 1, QStringLiteral("Петров"), QStringLiteral("2026-04-01"));
    open(1, RoleAdministrator);
    auto* search = form->edSearch;
    auto* opts = form->cbSearchOpts;

    // A leading digit switches the option to index 1, and a leading letter switches it back to 0.
    search->setText(QStringLiteral("1"));
    EXPECT_EQ(opts->currentIndex(), 1);
    search->setText(QStringLiteral("Ив"));
    EXPECT_EQ(opts->currentIndex(), 0);
    // Typing only moves the cursor to the first match, case-insensitively, and hides no rows.
    EXPECT_EQ(dm->zInquiry->text(QStringLiteral("declarant")).left(2).toLower(), QStringLiteral("ив"));
    EXPECT_EQ(dm->zInquiry->recordCount(), 3); // typing hides nothing
    // Option 3 is kept when digits are typed, so outgoing numbers are not switched to option 1.
    opts->setCurrentIndex(3);
    search->setText(QStringLiteral("5"));
    EXPECT_EQ(opts->currentIndex(), 3); // outgoing numbers keep their option

    opts->setCurrentIndex(0);
    search->setText(QStringLiteral("ив"));
    // Enter turns the typed text into a filter: "ив" matches Иванов and иванова, so two rows
    // remain.
    QTest::keyClick(search, Qt::Key_Return);
    EXPECT_EQ(dm->zInquiry->recordCount(), 2);
    EXPECT_EQ(form->sbStatus[0]->text(), QStringLiteral("Показано обращений: 2"));
    form->tcInqTabs->setCurrentIndex(1); // the search filter stays on the new tab
    EXPECT_EQ(dm->zInquiry->recordCount(), 2);
    // Escape drops the filter but keeps the typed text, so all three rows return.
    QTest::keyClick(search, Qt::Key_Escape);
    EXPECT_EQ(dm->zInquiry->recordCount(), 3);
    EXPECT_EQ(search->text(), QStringLiteral("ив"));

    // The quote and the percent sign are taken as plain text. The search runs without an error and
    // matches nothing.
    search->setText(QStringLiteral("O'Neil %"));
    QTest::keyClick(search, Qt::Key_Return);
    EXPECT_EQ(dm->zInquiry->recordCount(), 0);
    EXPECT_TRUE(desktop.errors.isEmpty());
    search->clear();
    EXPECT_EQ(dm->zInquiry->recordCount(), 3);

    // "12" starts with a digit and selects option 1. Enter then positions on reg 12 instead of
    // filtering, so all three rows stay.
    search->setText(QStringLiteral("12"));
    QTest::keyClick(search, Qt::Key_Return);
    EXPECT_EQ(dm->zInquiry->integer(QStringLiteral("reg_id")), 12);
    EXPECT_EQ(dm->zInquiry->recordCount(), 3);
}

// Stepping down from 2026 switches to 2025, which has no rows.
TEST_F(Journal, YearArrowsSwitchAndFailureKeepsYear)
{
    add(1, 1, QStringLiteral("a"), QStringLiteral("2026-04-01"));
    open(1, RoleAdministrator);
    form->edYear->stepBy(-1);
    EXPECT_EQ(dm->workingYear(), 2025);
    EXPECT_EQ(dm->zInquiry->recordCount(), 0);
    // With the year script gone the next earlier year cannot be prepared. The step fails, the year
    // and the box stay at 2025, and one error is reported.
    QFile::remove(folder.file(QStringLiteral("schema/sqlite_y.sql")));
    form->edYear->stepBy(-1);
    EXPECT_EQ(dm->workingYear(), 2025);
    EXPECT_EQ(form->edYear->value(), 2025);
    EXPECT_EQ(desktop.errors.size(), 1);
    // Stepping up from 2100 leaves the box at 2100.
    form->edYear->setValue(2100);
    form->edYear->stepBy(1);
    EXPECT_EQ(form->edYear->value(), 2100);
}

// Without the year tables the window says there is no working year and offers the switch; it
// never shows a year that is not in force.
TEST_F(Journal, NoWorkingYearIsShownAsSuchAndTheSwitchRecovers)
{
    {
        Database db;
        db.open(folder.file(QStringLiteral("inquiry.sdb")));
        // The pattern selects every table whose name ends in 2026. The block closes this
        // connection before the window opens.
        for (const QString& t : db.tables(QStringLiteral("%2026")))
            db.exec(QStringLiteral("DROP TABLE ") + t);
    }
    const QString script = folder.file(QStringLiteral("schema/sqlite_y.sql"));
    const QString aside = script + QStringLiteral(".aside");
    // The script is moved aside rather than deleted, so it can be put back later in the test to
    // show recovery.
    ASSERT_TRUE(QFile::rename(script, aside));
    open(1, RoleAdministrator);
    EXPECT_EQ(dm->workingYear(), 0);
    EXPECT_EQ(form->edYear->text(), QStringLiteral("—"));
    EXPECT_EQ(form->sbStatus[0]->text(), QStringLiteral("Рабочий год не выбран"));

    // Stepping again while the script is still away leaves the module with no year and the box
    // showing the dash.
    form->edYear->stepBy(1); // still no script: still no year
    EXPECT_EQ(dm->workingYear(), 0);
    EXPECT_EQ(form->edYear->text(), QStringLiteral("—"));

    ASSERT_TRUE(QFile::rename(aside, script));
    // Once the script is back, one step up makes 2026 the working year.
    form->edYear->stepBy(1);
    EXPECT_EQ(dm->workingYear(), 2026);
    EXPECT_EQ(form->edYear->value(), 2026);
    EXPECT_EQ(form->edYear->text(), QStringLiteral("2026"));
}

TEST_F(Journal, CtrlClickMarksSeveralTitlesWhileTheFirstMarkedOneSorts)
{
    add(1, 1, QStringLiteral("Борисов"), QStringLiteral("2026-04-01"));
    add(2, 1, QStringLiteral("Яковлев"), QStringLiteral("2026-04-01"));
    add(3, 1, QStringLiteral("Алексеев"), QStringLiteral("2026-04-01"));
    open(1, RoleAdministrator);
    auto* header = form->MainGrid->horizontalHeader();
    // Real mouse clicks at a section's centre on the header viewport are used, so the keyboard
    // modifiers reach the header. Emitting sectionClicked would carry no modifiers.
    auto click = [&](int column, Qt::KeyboardModifiers mods) {
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, mods, at);
    };
    auto title = [&](int column) { return form->MainGrid->model()->headerData(column, Qt::Horizontal).toString(); };
    auto firstReg = [&] { return dm->zInquiry->valueAt(0, 1).toInt(); };

    // ▼ marks descending and ▲ ascending. Each step gives the titles expected after the click and
    // the reg_id of the first row.
    const struct {
        int column;
        Qt::KeyboardModifiers mods;
        const char* regTitle;
        const char* declarantTitle;
        int firstRow; // reg_id of the first row
    } steps[] = {
        {1, Qt::NoModifier, "Рег. № ▼", "Заявитель", 3},
        {4, Qt::ControlModifier, "Рег. № ▼", "Заявитель ▼", 3},  // still by the first marked
        {4, Qt::ControlModifier, "Рег. № ▼", "Заявитель ▲", 3},
        {4, Qt::ControlModifier, "Рег. № ▼", "Заявитель", 3},    // Ctrl on the second state removes it
        {4, Qt::NoModifier, "Рег. №", "Заявитель ▼", 2},         // a plain click clears the others
        {1, Qt::ControlModifier, "Рег. № ▼", "Заявитель ▼", 2},
        {4, Qt::NoModifier, "Рег. №", "Заявитель ▲", 3},
    };
    // Trace: Ctrl-clicks on Заявитель cycle ▼, ▲, unmarked, while sorting stays by reg № ▼ (reg 3
    // first). A plain click clears reg № and sorts Заявитель ▼, so Яковлев (reg 2) comes first.
    // After a Ctrl-mark on reg №, another plain click on Заявитель turns it to ▲ and puts Алексеев
    // (reg 3) first.
    for (const auto& s : steps) {
        click(s.column, s.mods);
        EXPECT_EQ(title(1), QString::fromUtf8(s.regTitle));
        EXPECT_EQ(title(4), QString::fromUtf8(s.declarantTitle));
        EXPECT_EQ(firstReg(), s.firstRow) << s.regTitle << " / " << s.declarantTitle;
    }
}

TEST_F(Journal, FindDialogSearchesTheShownTextsBothWaysIgnoringCase)
{
    add(1, 1, QStringLiteral("Иванов Пётр"), QStringLiteral("2026-04-01"));
    add(2, 1, QStringLiteral("Петрова Анна"), QStringLiteral("2026-04-01"));
    add(3, 1, QStringLiteral("ИВАНОВА ЕЛЕНА"), QStringLiteral("2026-04-01"));
    open(1, RoleAdministrator);
    // Ctrl+F reaches the grid only when the window is active and the grid has focus. The wait
    // fails the test if activation never happens.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->MainGrid->setFocus();
    QTest::keyClick(form->MainGrid, Qt::Key_F, Qt::ControlModifier);
    // The dialog and its controls are found by object name, so renaming them breaks this test.
    auto* dialog = form->findChild<QDialog*>(QStringLiteral("GridFindForm"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Найти"));
    auto* text = dialog->findChild<QLineEdit*>(QStringLiteral("edFind"));
    auto* next = dialog->findChild<QPushButton*>(QStringLiteral("btnFindNext"));
    auto* prev = dialog->findChild<QPushButton*>(QStringLiteral("btnFindPrev"));
    auto* status = dialog->findChild<QLabel*>(QStringLiteral("lblFindStatus"));
    auto reg = [&] { return dm->zInquiry->integer(QStringLiteral("reg_id")); };
    ASSERT_EQ(reg(), 1);

    // "иванов" matches reg 1 and, ignoring case, reg 3. Starting on reg 1: next gives 3, next
    // wraps to 1, prev gives 3, prev wraps to 1. The status stays empty after each hit.
    text->setText(QStringLiteral("иванов"));
    const struct {
        QPushButton* button;
        int reg;
    } steps[] = {{next, 3}, {next, 1}, {prev, 3}, {prev, 1}};
    for (const auto& s : steps) {
        s.button->click();
        EXPECT_EQ(reg(), s.reg);
        EXPECT_TRUE(status->text().isEmpty());
    }
    // A miss leaves the cursor where it was and reports the text in the status label.
    text->setText(QStringLiteral("Сидоров"));
    next->click();
    EXPECT_EQ(reg(), 1);
    EXPECT_EQ(status->text(), QStringLiteral("Текст «Сидоров» не найден."));
}

TEST_F(Journal, ContextMenuNamesEnterAndDetailsShowTheStartOfLongValues)
{
    add(1, 1, QStringLiteral("Иванов"), QStringLiteral("2026-04-01"));
    Database db;
    db.open(folder.file(QStringLiteral("inquiry.sdb")));
    db.exec(QStringLiteral("UPDATE inquiries2026 SET address = ?1"),
            {QStringLiteral("172390, Тверская обл., г. Ржев, ул. Советская, д. 12, кв. 45, а также длинное продолжение")});
    open(1, RoleAdministrator);
    // Text after the tab in a Qt action's text is its shortcut label, so the menu item names
    // Enter.
    EXPECT_EQ(form->miInqForm->text().section(QLatin1Char('\t'), 1), QStringLiteral("Enter"));
    // Cursor position 0 keeps the beginning of the long address in view.
    EXPECT_EQ(form->dAddress->cursorPosition(), 0);
}

// Closing the window leaves a checked copy of the database in the backup folder, the edit still
// pending included; with automatic backup off it leaves none.
TEST_F(Journal, CloseLeavesACopyUnlessAutomaticBackupIsOff)
{
    add(1, 1, QStringLiteral("Иванов"), QStringLiteral("2026-04-01"));
    open(1, RoleAdministrator);
    // The change is made only in memory, and close() then writes no Backup folder.
    dm->values().autoBackup = false;
    form->close();
    EXPECT_FALSE(QFileInfo::exists(folder.file(QStringLiteral("Backup"))));

    open(1, RoleAdministrator);
    // The reopened module reads the settings again. The key was never saved, and a missing key
    // means backups are on.
    ASSERT_TRUE(dm->values().autoBackup); // the key is missing: on
    dm->zInquiry->first();
    // The edit is left unposted. The copy below still holds it, so closing saves the pending edit
    // before copying.
    dm->zInquiry->setValue(QStringLiteral("declarant"), QStringLiteral("Иванов-Петров"));
    form->close();
    EXPECT_TRUE(desktop.errors.isEmpty()) << desktop.errors.join(QStringLiteral("; ")).toStdString();
    Database copy;
    copy.open(folder.file(QStringLiteral("Backup/inquiry.sdb")));
    EXPECT_EQ(copy.scalar(QStringLiteral("SELECT declarant FROM inquiries2026")).toString(), QStringLiteral("Иванов-Петров"));
}

// "Резервная копия ...": the chosen name gets .zip when it has no archive suffix, the archive
// holds the database, and the user is told where it went; a cancelled picker writes nothing.
TEST_F(Journal, BackupCommandWritesTheChosenArchive)
{
    add(1, 1, QStringLiteral("Иванов"), QStringLiteral("2026-04-01"));
    open(1, RoleAdministrator);
    ASSERT_TRUE(form->actBackup->isEnabled());
    // An empty chosenFiles list acts as a cancelled picker: nothing is written and no message is
    // shown.
    form->actBackup->trigger(); // the picker cancelled
    EXPECT_TRUE(desktop.messages.isEmpty());

    desktop.chosenFiles << folder.file(QStringLiteral("копия"));
    form->actBackup->trigger();
    const QString archive = folder.file(QStringLiteral("копия.zip"));
    EXPECT_TRUE(desktop.errors.isEmpty()) << desktop.errors.join(QStringLiteral("; ")).toStdString();
    ASSERT_EQ(desktop.messages.size(), 1);
    // The message must end with the full archive path, extension added.
    EXPECT_TRUE(desktop.messages[0].text.endsWith(archive)) << desktop.messages[0].text.toStdString();
    const backup::Verification v = backup::verifyArchive(archive);
    // The integrity check text is printed when the verification fails.
    EXPECT_TRUE(v.ok()) << v.integrityCheck.toStdString();
}

// A name typed without an extension is of the type chosen in the dialog: "7Z-архивы" writes a
// 7z archive named *.7z; a typed extension wins over the chosen type.
TEST_F(Journal, BackupCommandTakesTheTypeFromTheChosenFilter)
{
    add(1, 1, QStringLiteral("Иванов"), QStringLiteral("2026-04-01"));
    open(1, RoleAdministrator);
    const struct {
        const char* typed;
        const char* filter;
        const char* written;
        QByteArray magic;
    } cases[] = {
        {"копия7", "7Z-архивы (*.7z)", "копия7.7z", QByteArray("7z\xBC\xAF\x27\x1C", 6)},
        {"копияZ", "ZIP-архивы (*.zip)", "копияZ.zip", QByteArray("PK")},
        {"явно.zip", "7Z-архивы (*.7z)", "явно.zip", QByteArray("PK")},
    };
    // Each case queues one file name and one filter for its trigger. The leading bytes of the
    // written file must match the case's signature, and the extension must follow the filter
    // unless one was typed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        desktop.messages.clear();
        desktop.chosenFiles << folder.file(QString::fromUtf8(c.typed));
        desktop.chosenFilters << QString::fromUtf8(c.filter);
        form->actBackup->trigger();
        const QString archive = folder.file(QString::fromUtf8(c.written));
        EXPECT_TRUE(desktop.errors.isEmpty()) << desktop.errors.join(QStringLiteral("; ")).toStdString();
        ASSERT_EQ(desktop.messages.size(), 1);
        EXPECT_TRUE(desktop.messages[0].text.endsWith(archive)) << desktop.messages[0].text.toStdString();
        EXPECT_TRUE(folder.read(QString::fromUtf8(c.written)).startsWith(c.magic));
        EXPECT_TRUE(backup::verifyArchive(archive).ok());
    }

    // The extension added after the dialog: an archive already under that name is replaced only
    // when the clerk says so.
    for (const int answer : {int(Desktop::No), int(Desktop::Yes)}) {
        // One queued answer is used for each run: No keeps the file as "earlier", Yes replaces it.
        // The existing file is rewritten before each trigger, so both runs start from the same
        // state.
        desktop.messages.clear();
        desktop.answers = {answer};
        desktop.chosenFiles << folder.file(QStringLiteral("копия7"));
        desktop.chosenFilters << QStringLiteral("7Z-архивы (*.7z)");
        folder.write(QStringLiteral("копия7.7z"), "earlier");
        form->actBackup->trigger();
        ASSERT_GE(desktop.messages.size(), 1);
        // The question names the file with the extension added after the dialog, so it is asked by
        // the command rather than by the picker.
        EXPECT_EQ(desktop.messages[0].text, QStringLiteral("Файл «копия7.7z» уже существует. Заменить его?"));
        EXPECT_EQ(folder.read(QStringLiteral("копия7.7z")) == "earlier", answer == Desktop::No);
    }
}

// Another workstation's new inquiry shows up at the timer's next look, but not while a dialog
// is open over the journal.
TEST_F(Journal, OtherWorkstationsChangesWaitForOpenDialogs)
{
    add(1, 1, QStringLiteral("Иванов"), QStringLiteral("2026-03-31"));
    open(1, RoleAdministrator);
    ASSERT_EQ(dm->zInquiry->recordCount(), 1);
    // Written straight to the database after open(), this row stands in for another workstation's
    // insert.
    add(2, 1, QStringLiteral("Петров"), QStringLiteral("2026-03-31"));

    // Starts at -1, so the check below fails if the timer callback never ran.
    int whileOpen = -1;
    QDialog dialog(form.get());
    // A zero timeout runs once dialog.exec() has started its event loop, so the re-read is
    // attempted while the modal dialog is open. reject() then ends exec().
    QTimer::singleShot(0, [&] {
        form->checkOtherWorkstations();
        whileOpen = dm->zInquiry->recordCount();
        dialog.reject();
    });
    dialog.exec();
    EXPECT_EQ(whileOpen, 1);
    // With no dialog open, the same call re-reads and picks up reg 2.
    form->checkOtherWorkstations();
    EXPECT_EQ(dm->zInquiry->recordCount(), 2);
    EXPECT_EQ(form->sbStatus[0]->text(), QStringLiteral("Показано обращений: 2"));
}

// The timer's re-read keeps the grid scrolled where the clerk left it, and it waits while a
// row is being edited rather than throw the edit away.
TEST_F(Journal, OtherWorkstationsChangesKeepTheScrollAndWaitForAPendingEdit)
{
    // Sixty rows make the grid tall enough to scroll.
    for (int i = 1; i <= 60; ++i)
        add(i, 1, QStringLiteral("Заявитель %1").arg(i), QStringLiteral("2026-04-01"));
    open(1, RoleAdministrator);
    // Processing events lets the grid lay out, so the scroll bar has its real maximum.
    QApplication::processEvents();
    QScrollBar* bar = form->MainGrid->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 10);
    // The cursor is put on row 0 before scrolling halfway down. The kept scroll position therefore
    // cannot come from the grid following the cursor.
    dm->zInquiry->first();
    bar->setValue(bar->maximum() / 2);
    const int scrolled = bar->value();
    add(61, 1, QStringLiteral("Заявитель 61"), QStringLiteral("2026-04-01"));

    // setValue leaves the dataset in edit. The re-read then waits: still 60 rows, and the edit
    // kept.
    dm->zInquiry->setValue(QStringLiteral("declarant"), QStringLiteral("Правка"));
    form->checkOtherWorkstations();
    EXPECT_EQ(dm->zInquiry->recordCount(), 60);
    EXPECT_EQ(dm->zInquiry->text(QStringLiteral("declarant")), QStringLiteral("Правка"));

    // After the edit is cancelled, the re-read adds reg 61 and the scroll bar stays at its earlier
    // value.
    dm->zInquiry->cancel();
    form->checkOtherWorkstations();
    EXPECT_EQ(dm->zInquiry->recordCount(), 61);
    EXPECT_EQ(bar->value(), scrolled);
    EXPECT_EQ(form->sbStatus[0]->text(), QStringLiteral("Показано обращений: 61"));
}

// "Отобрать" takes the period as the boxes show it away from the focus ("1 января 2026 г.");
// the words are the stored date, not a date typed wrong.
TEST_F(Journal, SelectionPanelSelectsByThePeriodItShows)
{
    add(1, 1, QStringLiteral("Иванов"), QStringLiteral("2026-04-01"));
    add(2, 1, QStringLiteral("Петров"), QStringLiteral("2026-04-01"));
    {
        Database db;
        db.open(folder.file(QStringLiteral("inquiry.sdb")));
        // Reg 2 is moved to 10 February, before the period's start. Reg 1 keeps 1 March.
        db.exec(QStringLiteral("UPDATE inquiries2026 SET reg_date = '2026-02-10' WHERE reg_id = 2"));
    }
    open(1, RoleAdministrator);
    form->actSelect->trigger();
    ASSERT_TRUE(form->pSelect->isVisible());
    form->dtDateStart->setDate(QDate(2026, 2, 15));
    // The text must be the long spelled-out form, so the click below proves that such text is read
    // back as the set date.
    ASSERT_EQ(form->dtDateStart->text(), QStringLiteral("15 февраля 2026 г."));

    // Neither box refuses its text, and only reg 1, registered on 1 March, falls in the period
    // from 15 February.
    form->btnSelect->click();
    EXPECT_FALSE(form->dtDateStart->isRefused());
    EXPECT_FALSE(form->dtDateEnd->isRefused());
    EXPECT_EQ(dm->zInquiry->recordCount(), 1);
    EXPECT_EQ(dm->zInquiry->text(QStringLiteral("declarant")), QStringLiteral("Иванов"));
    // The full form where there is room, a short one on a narrow window; both say it.
    const QStringList selected{QStringLiteral("Показано обращений: 1 — действует выборка"),
                               QStringLiteral("Показано: 1, выборка")};
    // Either status form is accepted, because the width of the window decides which one is shown.
    EXPECT_TRUE(selected.contains(form->sbStatus[0]->text())) << form->sbStatus[0]->text().toStdString();

    // Closing the panel keeps the selection, and the status line keeps saying so.
    form->btnReset->click();
    EXPECT_FALSE(form->pSelect->isVisible());
    EXPECT_EQ(dm->zInquiry->recordCount(), 1);
    EXPECT_TRUE(selected.contains(form->sbStatus[0]->text())) << form->sbStatus[0]->text().toStdString();
    EXPECT_FALSE(form->sbStatus[0]->toolTip().isEmpty());
    form->miFull->trigger();
    EXPECT_EQ(form->sbStatus[0]->text(), QStringLiteral("Показано обращений: 2"));

    form->actSelect->trigger();
    form->btnSelect->click();
    EXPECT_EQ(dm->zInquiry->recordCount(), 1);
    // With the period set to ignore dates and nothing else checked, selecting leaves no selection
    // and both rows return.
    form->cbPeriod->setCurrentIndex(2); // без учёта даты, nothing checked: no selection left
    form->btnSelect->click();
    EXPECT_EQ(dm->zInquiry->recordCount(), 2);
    EXPECT_EQ(form->sbStatus[0]->text(), QStringLiteral("Показано обращений: 2"));
}

// «Отобрать» with a refused date says so and leaves the journal as it was.
TEST_F(Journal, SelectionWithARefusedDateSelectsNothing)
{
    add(1, 1, QStringLiteral("Иванов"), QStringLiteral("2026-04-01"));
    add(2, 1, QStringLiteral("Петров"), QStringLiteral("2026-04-01"));
    open(1, RoleAdministrator);
    form->actSelect->trigger();
    // The text is typed key by key into the focused box. 31 November does not exist.
    form->dtDateEnd->setFocus();
    form->dtDateEnd->selectAll();
    for (const QChar c : QStringLiteral("31.11.2026"))
        QTest::keyClick(form->dtDateEnd, c.toLatin1());
    // Moving focus to the button first makes the box leave editing before the click, as a user's
    // click would.
    form->btnSelect->setFocus();
    form->btnSelect->click();
    // Exactly one message with this caption and text is shown, and the journal keeps both rows and
    // its status.
    ASSERT_EQ(desktop.messages.size(), 1);
    EXPECT_EQ(desktop.messages[0].caption, QStringLiteral("Неверная дата"));
    EXPECT_EQ(desktop.messages[0].text, QStringLiteral("Даты «31.11.2026» не существует. Исправьте её."));
    EXPECT_EQ(dm->zInquiry->recordCount(), 2);
    EXPECT_EQ(form->sbStatus[0]->text(), QStringLiteral("Показано обращений: 2"));
}

// After sign-in an executive sees his due and overdue inquiries of every year; a double-click
// switches the year and opens the card on the inquiry.
TEST_F(Journal, RemindersAfterSignInOpenTheInquiryOfAnyYear)
{
    // User 3's rows are reg 1, due Friday 13 March, and reg 3, due far off. Reg 2 belongs to user
    // 2.
    add(1, 1, QStringLiteral("скоро срок"), QStringLiteral("2026-03-13"), {}, 0, 3);
    add(2, 1, QStringLiteral("не его"), QStringLiteral("2026-03-01"), {}, 0, 2);
    add(3, 1, QStringLiteral("срок не скоро"), QStringLiteral("2026-04-30"), {}, 0, 3);
    {
        DataModule m(folder.path());
        m.DataModuleCreate();
        // The 2025 tables are made here because add() only writes 2026. Reg 7 there is user 3's
        // and unanswered, due 31 December 2025.
        m.CreateYearTables(2025);
        m.db().exec(QStringLiteral("INSERT INTO inquiries2025 (reg_id, inquiry_type, declarant, subject, reg_date, due_date, "
                                   "result_id, user_id) VALUES (7, 1, 'прошлогодний', 'тема', '2025-12-01', '2025-12-31', 0, 3)"));
    }
    // Reminders are expected only after this sign-in, so they are checked once the window is open.
    open(3, RoleExecutive);
    auto* notice = form->findChild<RemindersForm*>();
    ASSERT_TRUE(notice);
    // Shown once the journal is on screen, so that the journal does not cover it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return notice->isVisible(); }, 5000));
    // The notice must not be modal, so the journal under it stays usable.
    EXPECT_FALSE(notice->isModal()) << "the journal stays usable";
    // The 2025 row is listed first, overdue. From Wednesday 11 March, Thursday and Friday are the
    // two working days left on reg 1. Reg 3 is not listed.
    ASSERT_EQ(notice->lvReminders->topLevelItemCount(), 2);
    QTreeWidgetItem* old = notice->lvReminders->topLevelItem(0);
    EXPECT_EQ(old->text(0), QStringLiteral("2025"));
    EXPECT_EQ(old->text(4), QStringLiteral("просрочено на 42 раб. дн."));
    EXPECT_EQ(notice->lvReminders->topLevelItem(1)->text(4), QStringLiteral("осталось 2 раб. дн."));
    // Status slot 2 counts user 3's two unanswered 2026 inquiries, reg 1 and reg 3.
    EXPECT_EQ(form->sbStatus[2]->text(), QStringLiteral("Обращений на исполнении: 2"))
        << "the year's own overdue inquiries are counted; none is overdue in 2026";

    qint64 opened = 0;
    // The card opener is replaced, so no real card opens. It records the cursor's reg_id at the
    // moment of opening and returns 2.
    form->setCardOpener([&] {
        opened = dm->zInquiry->integer(QStringLiteral("reg_id"));
        return 2;
    });
    // Activating the 2025 row switches the working year first and then opens the card on reg 7.
    Q_EMIT notice->lvReminders->itemActivated(old, 0);
    EXPECT_EQ(dm->workingYear(), 2025);
    EXPECT_EQ(opened, 7);

    // Reminders off, or a viewer: no notice.
    form.reset();
    // The saved deadline settings turn reminders off, and the reopened window shows no notice.
    dm->SaveSettings({QString(), QString(), QString(), false, DeadlineSettings{false, 1, false}}, {});
    open(3, RoleExecutive);
    EXPECT_EQ(form->findChild<RemindersForm*>(), nullptr);
}

// "Поиск по всем годам": typed words find inquiries of every year, newest first; opening one of
// an earlier year switches the working year; text that looks like the engine's syntax is text.
// "Повторные" keeps the applicants who wrote before.
TEST_F(Journal, SearchAcrossAllYearsOpensTheInquiryOfAnyYearAndRepeatedFilter)
{
    // "Воронцова Ольга" wrote in 2026 and, with a kind-2 inquiry, in 2025. Прохоров wrote only in
    // 2026.
    add(1, 1, QStringLiteral("Воронцова Ольга"), QStringLiteral("2026-03-31"));
    add(2, 1, QStringLiteral("Прохоров Илья"), QStringLiteral("2026-03-31"));
    {
        DataModule m(folder.path());
        m.DataModuleCreate();
        m.CreateYearTables(2025);
        m.db().exec(QStringLiteral("INSERT INTO inquiries2025 (reg_id, inquiry_type, declarant, subject, reg_date, due_date) "
                                   "VALUES (9, 2, 'Воронцова Ольга', 'Родословная Воронцовых', '2025-05-06', '2025-06-05')"));
    }
    open(1, RoleAdministrator);
    ASSERT_TRUE(form->actSearchAll->isEnabled());
    form->actSearchAll->trigger();
    auto* search = form->findChild<SearchAllForm*>();
    ASSERT_TRUE(search);
    EXPECT_TRUE(search->isVisible());
    EXPECT_FALSE(search->isModal());
    // The trailing star is a prefix search. It finds both Воронцова rows, and the newer year is
    // listed first.
    velmora::test::typeText(search->edFind, QStringLiteral("воронцов*"));
    QTest::keyClick(search->edFind, Qt::Key_Return);
    ASSERT_EQ(search->lvFound->topLevelItemCount(), 2);
    EXPECT_EQ(search->lvFound->topLevelItem(0)->text(0), QStringLiteral("2026"));
    QTreeWidgetItem* old = search->lvFound->topLevelItem(1);
    // Column 1 shows the number as text and column 2 the registration date in day.month.year form.
    EXPECT_EQ(old->text(1), QStringLiteral("Т9"));
    EXPECT_EQ(old->text(2), QStringLiteral("06.05.2025"));

    // Each text looks like the search engine's syntax but must be searched as plain words, with no
    // message or error. Only the unbalanced quote still finds the two Воронцова rows; the other
    // two find nothing.
    for (const QString& text : {QStringLiteral("\"воронцова"), QStringLiteral("NEAR(ольга"), QStringLiteral("declarant:ольга -")}) {
        search->edFind->setText(text);
        search->btnFindClick();
        EXPECT_TRUE(desktop.messages.isEmpty() && desktop.errors.isEmpty()) << text.toStdString();
        EXPECT_EQ(search->lvFound->topLevelItemCount(), text.startsWith(u'"') ? 2 : 0) << text.toStdString();
    }

    search->edFind->setText(QStringLiteral("воронцов*"));
    search->btnFindClick();
    qint64 opened = 0;
    form->setCardOpener([&] {
        opened = dm->zInquiry->integer(QStringLiteral("reg_id"));
        dm->db().exec(QStringLiteral("UPDATE inquiries2025 SET result_id = 1 WHERE reg_id = 9"));
        return 1;
    });
    // The row is made current before it is activated, so the later checks can read the same row.
    search->lvFound->setCurrentItem(search->lvFound->topLevelItem(1));
    Q_EMIT search->lvFound->itemActivated(search->lvFound->topLevelItem(1), 0);
    EXPECT_EQ(dm->workingYear(), 2025);
    EXPECT_EQ(opened, 9);
    // What the card changed shows in the list at once, on the same row.
    ASSERT_TRUE(search->lvFound->currentItem());
    EXPECT_EQ(search->lvFound->currentItem()->text(1), QStringLiteral("Т9"));
    // After the card closes the row is refreshed in place and shows the new result.
    EXPECT_EQ(search->lvFound->currentItem()->text(5), QStringLiteral("Положительный"));

    // Switching back to 2026 goes through the filter bar's year handler, as the year box would.
    form->filterBar->udYearChangingEx(2025, 2026);
    ASSERT_EQ(dm->workingYear(), 2026);
    // "Повторные" keeps only applicants who wrote before, which here is Воронцова alone.
    form->actRepeated->trigger();
    EXPECT_EQ(dm->zInquiry->recordCount(), 1);
    EXPECT_EQ(dm->zInquiry->text(QStringLiteral("declarant")), QStringLiteral("Воронцова Ольга"));
    // An inquiry the journal's filter hides: the notice is the search window's, not another's.
    search->edFind->setText(QStringLiteral("прохоров"));
    search->btnFindClick();
    ASSERT_EQ(search->lvFound->topLevelItemCount(), 1);
    desktop.messages.clear();
    // Прохоров is hidden by the repeated filter. Opening him gives one notice under the search
    // window's caption, not under another window's.
    Q_EMIT search->lvFound->itemActivated(search->lvFound->topLevelItem(0), 0);
    ASSERT_EQ(desktop.messages.size(), 1);
    EXPECT_EQ(desktop.messages[0].caption, QStringLiteral("Поиск по всем годам"));
    EXPECT_TRUE(desktop.messages[0].text.startsWith(QStringLiteral("Обращение не показано в журнале")));
    desktop.messages.clear();
    search->edFind->setText(QStringLiteral("воронцов*"));
    // The full list brings both 2026 rows back before the index rebuild.
    form->actFullList->trigger();
    EXPECT_EQ(dm->zInquiry->recordCount(), 2);

    // The administrator's rebuild asks first and says when it is done; the index still finds.
    form->actRebuildSearch->trigger();
    ASSERT_EQ(desktop.messages.size(), 2);
    EXPECT_EQ(desktop.messages[0].buttons, Desktop::Buttons::YesNo);
    EXPECT_TRUE(desktop.messages[1].text.startsWith(QStringLiteral("Поисковый индекс перестроен")));
    // The search text is still "воронцов*", so the rebuilt index must find the same two rows.
    search->btnFindClick();
    EXPECT_EQ(search->lvFound->topLevelItemCount(), 2);
    // An executive may search across years but not rebuild the index.
    open(3, RoleExecutive);
    EXPECT_FALSE(form->actRebuildSearch->isEnabled());
    EXPECT_TRUE(form->actSearchAll->isEnabled());
}
