/*
 * Tests for the inquiry card InquiryForm, working against a real database file in a temporary
 * office folder. Each test builds a DataModule, signs in a user and creates the address dialog and
 * the card. It then drives the card through its widgets and checks the widgets, the module's
 * datasets and the rows stored in inquiries2026. Clock is pinned to one day, so the working year,
 * the numbering and the due-date arithmetic are fixed. ScriptedDesktop records messages and errors
 * and answers questions from a queue. Modal dialogs are driven by zero-delay timers queued before
 * the call that opens them.
 */
#include "app/Clock.h"
#include "app/Error.h"
#include "data/DataModule.h"
#include "support/ScriptedDesktop.h"
#include "support/TestSupport.h"
#include "support/UiHelpers.h"
#include "ui/card/AddressForm.h"
#include "ui/widgets/BirthYearBox.h"
#include "ui/widgets/DateBox.h"
#include "ui/card/DueDateLine.h"
#include "ui/card/InquiryForm.h"
#include "ui/card/InquiryRefList.h"
#include "ui/card/PaymentGroup.h"
#include "data/payments/PriceList.h"
#include "ui/card/RegistrationPage.h"
#include "ui/MainForm.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QClipboard>
#include <QCompleter>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

using namespace velmora;
using velmora::test::ScriptedDesktop;
using velmora::test::TempFolder;
using velmora::test::typeText;

namespace {

// The caption and text prefix of the required-field warning; the missing field names follow the
// prefix, separated by commas.
const QString kMissingCaption = QStringLiteral("Не заполнены обязательные поля");
const QString kMissingText = QStringLiteral("Следует заполнить следующие поля: ");
// The background colour a field gets when it is flagged as missing. The tests read it from the
// palette's Base role.
const QColor kMissingColour(255, 255, 220);
// Card captions put a non-breaking space between the number sign and the number. The expected
// captions are built with it.
const QString kNbsp = QString(QChar(0x00A0));

// The fixture rebuilds the office folder, database, data module, address dialog and card for every
// test, so no state carries between tests.
class Card : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Pins today so the working year matches the inquiries2026 table and the due dates are
        // fixed. TearDown clears it with an invalid date.
        Clock::setToday(QDate(2026, 3, 11));
        folder.makeOffice();
        // Both address list files are written, so creating the AddressForm raises no read-error
        // message and desktop.messages starts empty.
        folder.write(QStringLiteral("cities.dat"), "Perm\r\n");
        folder.write(QStringLiteral("regions.dat"), "");
        // Users and kind terms are seeded through a connection of its own, before the DataModule
        // reads the database.
        Database db;
        db.open(folder.file(QStringLiteral("inquiry.sdb")));
        // Users 2 and 3 are active, and user 4 is marked hidden. The executive pick list test
        // checks that the hidden user is still offered.
        db.exec(QStringLiteral("INSERT INTO v_user (id, user_name, password, access, hidden) VALUES "
                               "(2, 'Петров Сергей Николаевич', '', 2, 0), (3, 'Смирнова Ольга', '', 1, 0), "
                               "(4, 'Уволенный Иван', '', 1, 1)"));
        // Kind 2 has a term of its own, so the term in use can be told from the default 30 days.
        db.exec(QStringLiteral("UPDATE v_inqtype SET due_default = 10 WHERE id = 2"));
        dm = std::make_unique<DataModule>(folder.path());
        dm->DataModuleCreate();
        dm->setBusyRetryDelay(1);
        // Signed in as administrator by default, so every tab of the card is enabled unless a test
        // signs in with another role.
        signIn(1, RoleAdministrator);
        address = std::make_unique<AddressForm>(folder.path());
        // The card receives the address dialog by pointer and uses it for the address button.
        card = std::make_unique<InquiryForm>(dm.get(), address.get());
    }

    void TearDown() override
    {
        // The card is destroyed before the address dialog it was given, then the pinned day is
        // cleared.
        card.reset();
        address.reset();
        Clock::setToday(QDate());
    }

    // The name is read from v_user, so id must exist there. The role is passed separately and is
    // not taken from the access column.
    void signIn(quint16 id, quint16 role)
    {
        const QString name = dm->db().scalar(QStringLiteral("SELECT user_name FROM v_user WHERE id = ?1"), {id}).toString();
        dm->values().user = CurrentUser{id, name, role};
    }

    // A stored inquiry of the working year; returns its id.
    qint64 addInquiry(int regId, int kind, const QVariantMap& more = {})
    {
        QVariantMap fields = more;
        if (!fields.contains(QStringLiteral("inquiry_type")))
            fields.insert(QStringLiteral("inquiry_type"), kind);
        const qint64 id = velmora::test::insertRow(dm->db(), QStringLiteral("inquiries2026"),
                                                   velmora::test::completeInquiry(regId, fields));
        dm->zInquiry->refresh();
        return id;
    }

    // Positions zInquiry on the row first; the card shows whatever row the dataset is on.
    void openExisting(qint64 id)
    {
        ASSERT_TRUE(dm->zInquiry->locateId(id));
        show();
    }

    // Kind 0 is the tab of all kinds. The kind is set before NewInquiry because the tab's kind
    // decides the new row's number.
    void openNew(int kind = 0)
    {
        dm->SetInquiryKind(kind);
        dm->NewInquiry();
        show();
    }

    // Waits until the window is active, so focus and focus-leave checks behave as for a real user.
    void show()
    {
        card->show();
        card->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(card.get()));
    }

    // Moves the keyboard focus the way Tab or a click would.
    static void focusTo(QWidget* w)
    {
        w->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
    }

    // Select-all, Delete, then type: the box sees the same edits as from the keyboard, including
    // the empty state in between.
    static void retype(QLineEdit* edit, const QString& text)
    {
        focusTo(edit);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        typeText(edit, text);
    }

    // setCurrentIndex does not emit activated. The card reacts to a user's pick, so the signal is
    // emitted by hand with the same index.
    static void choose(QComboBox* box, qint64 key)
    {
        const int i = box->findData(key);
        ASSERT_GE(i, 0) << key;
        box->setCurrentIndex(i);
        Q_EMIT box->activated(i);
    }

    // Fills everything the required-field check asks for on a new inquiry.
    void complete(int kind = 1)
    {
        choose(card->tabRegister->cbSource, 1);
        choose(card->tabRegister->cbInquiryType, kind);
        choose(card->tabRegister->cbTopic, 2);
        focusTo(card->tabRegister->edSubject);
        typeText(card->tabRegister->edSubject, QStringLiteral("Архивная справка о стаже"));
    }

    // where is spliced into the SQL text. Callers pass fixed conditions written in the test.
    int stored(const QString& where = QStringLiteral("1 = 1"))
    {
        return dm->db().scalar(QStringLiteral("SELECT COUNT(*) FROM inquiries2026 WHERE ") + where).toInt();
    }

    // The column name is spliced in with arg(); the organisation name is bound as a parameter.
    QVariant orgValue(const QString& name, const QString& column)
    {
        return dm->db().scalar(QStringLiteral("SELECT %1 FROM organisations WHERE name = ?1").arg(column), {name});
    }

    TempFolder folder;
    ScriptedDesktop desktop;
    std::unique_ptr<DataModule> dm;
    std::unique_ptr<AddressForm> address;
    std::unique_ptr<InquiryForm> card;
};

} // namespace

// --- required fields ---------------------------------------------------------------------

TEST_F(Card, AllFiveMissingFieldsAreNamedInOrderAndOnlyTheNumberIsHighlighted)
{
    openNew(0); // on the tab of all kinds the kind is still open
    // Clearing the number makes all five required fields missing, so all five names are expected
    // in the message.
    retype(card->tabRegister->edRegNum, QString());
    card->btnOk->click();

    ASSERT_EQ(desktop.messages.size(), 1);
    const auto& m = desktop.messages.first();
    EXPECT_EQ(m.caption, kMissingCaption);
    // The names come in a fixed order, joined by commas after the prefix.
    EXPECT_EQ(m.text, kMissingText + QStringLiteral("Рег. №, Категория, Вид обр-я, Тематика, Содержание обращения"));
    EXPECT_EQ(m.icon, Desktop::Icon::Warning);
    EXPECT_EQ(m.buttons, Desktop::Buttons::Ok);
    // Of the five missing fields, only the registration number gets the highlight colour.
    EXPECT_EQ(card->tabRegister->edRegNum->palette().color(QPalette::Base), kMissingColour);
    for (QWidget* w : std::initializer_list<QWidget*>{card->tabRegister->cbSource, card->tabRegister->cbInquiryType, card->tabRegister->cbTopic, card->tabRegister->edSubject})
        EXPECT_NE(w->palette().color(QPalette::Base), kMissingColour) << w->objectName().toStdString();
    EXPECT_TRUE(card->isVisible());
    // The refused save leaves the card open and the row still in insert state, with nothing
    // stored.
    EXPECT_EQ(dm->zInquiry->state(), Dataset::State::Insert);

    // The highlight goes as soon as the number is typed, before any further check.
    retype(card->tabRegister->edRegNum, QStringLiteral("1"));
    EXPECT_NE(card->tabRegister->edRegNum->palette().color(QPalette::Base), kMissingColour);
    // Passing kind 1 on the tab of all kinds chooses the kind; afterwards every required field is
    // filled.
    complete();
    card->btnOk->click();
    EXPECT_FALSE(card->isVisible());
    EXPECT_EQ(card->result(), int(InquiryForm::mrOk));
    EXPECT_NE(card->tabRegister->edRegNum->palette().color(QPalette::Base), kMissingColour);
    // The save stores exactly one row.
    EXPECT_EQ(stored(), 1);
}

TEST_F(Card, OpensCentredOnTheMainWindowEveryTime)
{
    QWidget main;
    main.resize(900, 700);
    main.move(100, 80);
    main.show();
    // The card is recreated with main as its parent window; the fixture's card has no parent.
    card.reset();
    card = std::make_unique<InquiryForm>(dm.get(), address.get(), &main);
    const qint64 id = addInquiry(1, 1);
    // Where the toolkit centres it (the test screen may be too small to centre it exactly).
    QList<QPoint> shownAt;
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(dm->zInquiry->locateId(id));
        // Queued before execute(): it records where the card opened, drags it aside and cancels,
        // so execute() returns.
        QTimer::singleShot(0, card.get(), [this, &shownAt] {
            shownAt << card->pos();
            card->move(shownAt.last() + QPoint(150, 120)); // the clerk drags it aside
            card->btnCancel->click();
        });
        card->execute();
    }
    ASSERT_EQ(shownAt.size(), 2);
    // The second showing opens where the first did, despite the drag, so the position is set again
    // on each execute().
    EXPECT_EQ(shownAt[1], shownAt[0]);
    card.reset(); // before the window that owns it goes
}

TEST_F(Card, BlankNumberIsMissingBlankSubjectOnlyAfterTheCleanUp)
{
    openNew(1);
    complete();
    // Blanks only: the number counts as missing and is highlighted.
    card->tabRegister->edRegNum->setText(QStringLiteral("   "));
    EXPECT_FALSE(card->CheckRequiredFields(true));
    EXPECT_EQ(card->tabRegister->edRegNum->palette().color(QPalette::Base), kMissingColour);
    retype(card->tabRegister->edRegNum, QStringLiteral("7"));

    focusTo(card->tabRegister->edSubject);
    card->tabRegister->edSubject->selectAll();
    // Typing over the selection replaces the subject with three blanks.
    typeText(card->tabRegister->edSubject, QStringLiteral("   "));
    EXPECT_TRUE(card->CheckRequiredFields(true)); // blanks are text until the box is left
    focusTo(card->tabRegister->cbStatus);
    // Leaving the box runs the clean-up, which reduces blanks only to an empty subject.
    EXPECT_EQ(card->tabRegister->edSubject->toPlainText(), QString());
    card->btnOk->click();
    ASSERT_EQ(desktop.messages.size(), 1);
    // After the clean-up, only the subject is named as missing.
    EXPECT_EQ(desktop.messages.first().text, kMissingText + QStringLiteral("Содержание обращения"));
}

TEST_F(Card, SubjectCleanUpOnNewInquiriesOnly)
{
    const struct {
        QString typed;
        QString kept;
    } cases[] = {
        {QStringLiteral("  Стаж   работы  в  колхозе "), QStringLiteral("Стаж работы в колхозе")},
        {QStringLiteral("ООО \"Ромашка\"  о стаже"), QStringLiteral("ООО \"Ромашка\" о стаже")},
        {QStringLiteral("Без лишних пробелов"), QStringLiteral("Без лишних пробелов")},
    };
    // Each case opens a fresh new inquiry and cancels it, so the cases do not see each other's
    // text.
    for (const auto& c : cases) {
        openNew(1);
        focusTo(card->tabRegister->edSubject);
        typeText(card->tabRegister->edSubject, c.typed);
        focusTo(card->tabRegister->cbStatus);
        EXPECT_EQ(card->tabRegister->edSubject->toPlainText(), c.kept);
        // The cleaned text also reaches the dataset field, not just the widget.
        EXPECT_EQ(dm->zInquiry->text(QStringLiteral("subject")), c.kept);
        card->btnCancel->click();
    }

    const qint64 id = addInquiry(3, 1);
    // A stored inquiry is not cleaned: its subject, with the two typed blanks at the end, stays as
    // typed after the box is left.
    openExisting(id);
    focusTo(card->tabRegister->edSubject);
    card->tabRegister->edSubject->moveCursor(QTextCursor::End);
    typeText(card->tabRegister->edSubject, QStringLiteral("  "));
    focusTo(card->tabRegister->cbStatus);
    EXPECT_EQ(card->tabRegister->edSubject->toPlainText(), QStringLiteral("Стаж работы  "));
}

// --- registration number, year and due date ------------------------------------------------

TEST_F(Card, KindChangeOnANewInquiryTakesTheKindsNumberAndLocksIt)
{
    addInquiry(5, 1);  // kinds 1 and 2 number together
    addInquiry(7, 4);  // kind 4 numbers on its own and lets the clerk type the number
    openNew(0);
    // Before a kind is chosen, the number can be typed.
    EXPECT_FALSE(card->tabRegister->edRegNum->isReadOnly());

    EXPECT_EQ(card->tabRegister->edSubject->toolTip(), QString()); // no kind yet
    const struct {
        int kind;
        QString number;
        bool readOnly;
        QString hint; // social-legal kinds hint at the subject
    } cases[] = {
        {4, QStringLiteral("8"), false, QString()},
        {1, QStringLiteral("6"), true, QStringLiteral("Содержание обращения")},
        {2, QStringLiteral("6"), true, QString()},
        {4, QStringLiteral("8"), false, QString()},
    };
    for (const auto& c : cases) {
        choose(card->tabRegister->cbInquiryType, c.kind);
        EXPECT_EQ(card->tabRegister->edRegNum->text(), c.number) << c.kind;
        EXPECT_EQ(card->tabRegister->edRegNum->isReadOnly(), c.readOnly) << c.kind;
        EXPECT_EQ(dm->zITypes->integer(0), c.kind); // the kinds list follows the card
        EXPECT_EQ(card->tabRegister->edSubject->toolTip(), c.hint) << c.kind;
    }
    card->btnCancel->click();

    // A duplicate keeps its number, and so does a stored inquiry.
    const qint64 id = addInquiry(5, 2, {{QStringLiteral("count"), 2}});
    ASSERT_TRUE(dm->zInquiry->locateId(id));
    // CopyInquiry(true) starts the card on a copy of the current row.
    dm->CopyInquiry(true);
    show();
    choose(card->tabRegister->cbInquiryType, 4);
    // The copy keeps its number 5 even after switching to kind 4, which numbers apart.
    EXPECT_EQ(card->tabRegister->edRegNum->text(), QStringLiteral("5"));
    card->btnCancel->click();
    openExisting(id);
    choose(card->tabRegister->cbInquiryType, 4);
    EXPECT_EQ(card->tabRegister->edRegNum->text(), QStringLiteral("5"));
    // A stored inquiry keeps its number, and kind 4 leaves the number editable.
    EXPECT_FALSE(card->tabRegister->edRegNum->isReadOnly());
    card->btnCancel->click();
}

TEST_F(Card, SavingShowsTheNumberActuallyStored)
{
    addInquiry(5, 1);
    openNew(1);
    complete();
    // Kind 1 follows the last number 5 of the shared numbering.
    EXPECT_EQ(card->tabRegister->edRegNum->text(), QStringLiteral("6"));
    // Another workstation registers number 6 meanwhile.
    addInquiry(6, 2);
    focusTo(card->tabRegister->grExecs); // stores the new inquiry
    // Number 6 is taken by the time the row is stored, so the stored number 7 is shown in place of
    // the 6 shown before.
    EXPECT_EQ(card->tabRegister->edRegNum->text(), QStringLiteral("7"));
    EXPECT_EQ(stored(QStringLiteral("reg_id = 7 AND inquiry_type = 1")), 1);
    card->btnOk->click();
    EXPECT_EQ(card->result(), int(InquiryForm::mrOk));
    // The dataset also holds 7 after OK.
    EXPECT_EQ(dm->zInquiry->integer(QStringLiteral("reg_id")), 7);
}

TEST_F(Card, TheCardStaysOnItsInquiryWhenTheJournalsFilterWouldHideIt)
{
    addInquiry(1, 1);
    openNew(1); // the journal shows kind 1 only
    // Kind 2 is chosen on the card while the journal tab shows kind 1 only.
    complete(2);
    // The add-executive button stores the new inquiry first. The card must stay on that row even
    // though the journal's filter hides kind 2.
    card->tabRegister->SpeedButton1->click();
    const qint64 id = dm->zInquiry->integer(QStringLiteral("id"));
    EXPECT_EQ(dm->db().scalar(QStringLiteral("SELECT inquiry_type FROM inquiries2026 WHERE id = ?1"), {id}).toInt(), 2);
    EXPECT_EQ(card->tabRegister->cbInquiryType->currentData().toInt(), 2);
    EXPECT_EQ(card->tabRegister->edSubject->toPlainText(), QStringLiteral("Архивная справка о стаже"));
    // The executives dataset follows the stored row.
    EXPECT_EQ(dm->zExecutives->integer(QStringLiteral("inquiry_id")), id);
    card->btnOk->click();
    // The journal re-reads with its kind-1 filter only after the card closes: one row shown of the
    // two stored.
    EXPECT_EQ(dm->zInquiry->recordCount(), 1); // re-read once the card is closed
    EXPECT_EQ(stored(), 2);
}

TEST_F(Card, ANewInquiryIsNumberedByTheTabsKindWhateverTheCardChoseBefore)
{
    addInquiry(4, 1);
    addInquiry(40, 4);
    openNew(1);
    complete(4); // the kinds list follows the card to kind 4
    // The card's kind 4 numbers after 40, giving 41.
    EXPECT_EQ(card->tabRegister->edRegNum->text(), QStringLiteral("41"));
    card->btnOk->click();
    EXPECT_EQ(stored(QStringLiteral("reg_id = 41 AND inquiry_type = 4")), 1);
    openNew(1); // the same tab
    // The next new inquiry on the kind-1 tab is numbered by kind 1 again, after 4, not by the kind
    // chosen last time.
    EXPECT_EQ(card->tabRegister->edRegNum->text(), QStringLiteral("5"));
    card->btnCancel->click();
}

TEST_F(Card, RegistrationYearQuestion)
{
    const QString question = QStringLiteral(
        "Если Вы хотите зарегистрировать запрос за прошлый год, переключитесь на нужный год в главном окне "
        "программы.\nОтменить регистрацию запроса в текущем году?");
    const struct {
        QDate typed;
        int answer;
        // regDate and dueDate give the expected stored values. An invalid regDate means the answer
        // Yes closed the card.
        QDate regDate;  // invalid: the card closed
        QDate dueDate;
    } cases[] = {
        {QDate(2025, 3, 15), Desktop::Yes, QDate(), QDate()},
        {QDate(2025, 3, 15), Desktop::No, QDate(2026, 3, 15), QDate(2026, 3, 25)},
        {QDate(2024, 2, 29), Desktop::No, QDate(2026, 2, 28), QDate(2026, 3, 10)},
        {QDate(2026, 4, 2), Desktop::Yes, QDate(2026, 4, 2), QDate(2026, 4, 12)}, // no question at all
    };
    for (const auto& c : cases) {
        desktop.messages.clear();
        // The queued answer is used by the next question the card asks.
        desktop.answers = {c.answer};
        openNew(2); // the term of kind 2 is 10 days
        complete(2);
        focusTo(card->tabRegister->edDateReg);
        card->tabRegister->edDateReg->setDate(c.typed);
        // The year check runs when the date box is left, not on setDate.
        focusTo(card->tabRegister->cbSource);
        if (!c.regDate.isValid()) {
            ASSERT_EQ(desktop.messages.size(), 1);
            EXPECT_EQ(desktop.messages[0].caption, QStringLiteral("Дата регистрации не соответствует текущему году"));
            EXPECT_EQ(desktop.messages[0].text, question);
            EXPECT_EQ(desktop.messages[0].icon, Desktop::Icon::Warning);
            EXPECT_EQ(desktop.messages[0].buttons, Desktop::Buttons::YesNo);
            EXPECT_FALSE(card->isVisible());
            EXPECT_EQ(card->result(), int(InquiryForm::mrCancel));
            EXPECT_EQ(stored(), 0);
            // The card closed on Yes, so the new row is dropped and the dataset is back to
            // browsing.
            EXPECT_EQ(dm->zInquiry->state(), Dataset::State::Browse);
            continue;
        }
        // Exactly one question when the typed year is not the working year, none otherwise.
        EXPECT_EQ(desktop.messages.size(), c.typed.year() == 2026 ? 0 : 1) << c.typed.toString().toStdString();
        EXPECT_EQ(dm->zInquiry->date(QStringLiteral("reg_date")), c.regDate);
        EXPECT_EQ(dm->zInquiry->date(QStringLiteral("due_date")), c.dueDate);
        EXPECT_EQ(card->tabRegister->edDueDate->date(), c.dueDate);
        card->btnCancel->click();
    }
}

TEST_F(Card, DueDateOfAStoredInquiryMovesOnlyWithItsRegistrationDate)
{
    // A due date stored by hand, not derived from the term.
    const qint64 id = addInquiry(3, 1, {{QStringLiteral("due_date"), QStringLiteral("2026-05-20")}});
    openExisting(id);
    focusTo(card->tabRegister->edDateReg);
    // Entering and leaving the date without changing it keeps the stored due date and puts the row
    // into no edit state.
    focusTo(card->tabRegister->cbSource);
    EXPECT_EQ(dm->zInquiry->date(QStringLiteral("due_date")), QDate(2026, 5, 20));
    EXPECT_EQ(dm->zInquiry->state(), Dataset::State::Browse);

    focusTo(card->tabRegister->edDateReg);
    card->tabRegister->edDateReg->setDate(QDate(2026, 3, 5));
    focusTo(card->tabRegister->cbSource);
    // A changed registration date resets the due date to the new date plus the current term. For
    // kind 1 the term is the default 30 days, so 5 March gives 4 April, as the stored check below
    // expects.
    EXPECT_EQ(dm->zInquiry->date(QStringLiteral("due_date")), QDate(2026, 3, 5).addDays(dm->currentTerm()));
    card->btnOk->click();
    EXPECT_EQ(stored(QStringLiteral("reg_date = '2026-03-05' AND due_date = '2026-04-04'")), 1);
}

// A registration date the box refused stays refused, red and as typed, after the box is left
// (the due date is not refreshed from the old date over it), and «Сохранить» says so instead
// of storing the date the box showed before.
TEST_F(Card, ARefusedRegistrationDateStaysUntilCorrected)
{
    openNew(2);
    complete(2);
    retype(card->tabRegister->edDateReg, QStringLiteral("31.02.2026"));
    focusTo(card->tabRegister->edSubject);
    DateBox* box = card->tabRegister->edDateReg;
    EXPECT_TRUE(box->isRefused());
    EXPECT_EQ(box->text(), QStringLiteral("31.02.2026"));
    // Today plus kind 2's ten days, from the date the new card started with.
    EXPECT_EQ(dm->zInquiry->date(QStringLiteral("due_date")), QDate(2026, 3, 21)) << "the term stays on the last good date";
    // Focus moves twice and another field is edited, to show that no later leave restores the old
    // date text.
    focusTo(card->tabRegister->edPhone); // leaving other boxes keeps it too
    retype(card->tabRegister->edPhone, QStringLiteral("8 342 000-00-00"));
    EXPECT_EQ(box->text(), QStringLiteral("31.02.2026"));

    card->btnOk->click();
    ASSERT_EQ(desktop.messages.size(), 1);
    EXPECT_EQ(desktop.messages[0].caption, QStringLiteral("Неверная дата"));
    EXPECT_EQ(desktop.messages[0].text, QStringLiteral("Даты «31.02.2026» не существует. Исправьте её или очистите поле."));
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(stored(), 0);
    // The refusal puts the focus back into the date box.
    EXPECT_TRUE(box->hasFocus());

    retype(box, QStringLiteral("28.02.2026"));
    focusTo(card->tabRegister->edSubject);
    EXPECT_FALSE(box->isRefused());
    // 28 February plus kind 2's ten days is 10 March.
    EXPECT_EQ(dm->zInquiry->date(QStringLiteral("due_date")), QDate(2026, 3, 10));
    card->btnOk->click();
    EXPECT_EQ(stored(QStringLiteral("reg_date = '2026-02-28' AND due_date = '2026-03-10'")), 1);
}

// «Продлить срок...» is for inquiries still running: a result entered on this card turns it off
// at once, and the term of an answered inquiry is not extended even when asked directly.
TEST_F(Card, AnAnsweredInquiryHasNoTermToExtend)
{
    const qint64 id = addInquiry(5, 1, {{QStringLiteral("due_date"), QStringLiteral("2026-03-31")}});
    openExisting(id);
    auto* extend = card->findChild<QPushButton*>(QStringLiteral("btnExtend"));
    ASSERT_TRUE(extend);
    EXPECT_TRUE(extend->isEnabled());
    card->PageControl1->setCurrentWidget(card->tabResult);
    // Choosing a result turns the extend command off at once, before any save.
    choose(card->tabResult->cbResult, 1);
    EXPECT_FALSE(extend->isEnabled());
    // The data module refuses the extension itself and throws, and no extension row is written.
    EXPECT_THROW(dm->ExtendDueDate(QDate(2026, 4, 30), QStringLiteral("запрос в другой архив")), Error);
    EXPECT_EQ(dm->db().scalar(QStringLiteral("SELECT COUNT(*) FROM due_extensions")).toInt(), 0);
    focusTo(card->tabResult->cbResult);
    card->tabResult->cbResult->setCurrentIndex(-1);
    // Clearing the result takes effect only when the box is left.
    focusTo(card->tabResult->edSentNum); // leaving the cleared box takes the result back
    EXPECT_TRUE(extend->isEnabled());
    card->btnCancel->click();

    // Stored with a result, the card opens with the command off.
    dm->db().exec(QStringLiteral("UPDATE inquiries2026 SET result_id = 2 WHERE id = ?1"), {id});
    dm->zInquiry->refresh();
    openExisting(id);
    EXPECT_FALSE(extend->isEnabled());
    card->btnCancel->click();
}

// A number typed by hand (kind 4 lets the clerk type it) that another inquiry of the same
// numbering holds is refused, naming that inquiry; a free number, a duplicate of the inquiry
// (count 2) and a save that leaves an old double number as it was are not.
TEST_F(Card, AHandTypedNumberThatIsTakenIsRefused)
{
    // Number 25 in kind 4, held by an inquiry whose date and declarant the refusal message must
    // name.
    addInquiry(25, 4, {{QStringLiteral("declarant"), QStringLiteral("Иванова Анна Петровна")},
                       {QStringLiteral("reg_date"), QStringLiteral("2026-02-03")}});
    addInquiry(25, 1); // another numbering: kind 1 numbers apart from kind 4
    openNew(4);
    complete(4);
    retype(card->tabRegister->edRegNum, QStringLiteral("25"));
    card->btnOk->click();
    ASSERT_EQ(desktop.messages.size(), 1);
    EXPECT_EQ(desktop.messages[0].caption, QStringLiteral("Номер уже занят"));
    // The message names the number and the holding inquiry's date and declarant.
    EXPECT_EQ(desktop.messages[0].text,
              QStringLiteral("Номер О25 уже занят: под ним зарегистрировано обращение О25 от 03.02.2026 "
                             "(Иванова Анна Петровна). Укажите другой номер."));
    EXPECT_TRUE(card->isVisible());
    // The focus goes back to the number, and only the first kind-4 row exists.
    EXPECT_TRUE(card->tabRegister->edRegNum->hasFocus());
    EXPECT_EQ(stored(QStringLiteral("inquiry_type = 4")), 1);

    // Stored some other way (a tab change stores a new inquiry) it is refused just the same.
    card->PageControl1->setCurrentWidget(card->tabResult);
    EXPECT_EQ(stored(QStringLiteral("inquiry_type = 4")), 1);
    EXPECT_FALSE(desktop.errors.isEmpty());
    card->PageControl1->setCurrentWidget(card->tabRegister);

    // A free number in kind 4 saves and closes the card.
    retype(card->tabRegister->edRegNum, QStringLiteral("26"));
    card->btnOk->click();
    EXPECT_FALSE(card->isVisible());
    EXPECT_EQ(stored(QStringLiteral("inquiry_type = 4 AND reg_id = 26")), 1);

    // Retyping a stored inquiry's number onto a taken one is refused too.
    const qint64 id = dm->db().scalar(QStringLiteral("SELECT id FROM inquiries2026 WHERE reg_id = 26")).toLongLong();
    desktop.messages.clear();
    openExisting(id);
    retype(card->tabRegister->edRegNum, QStringLiteral("25"));
    card->btnOk->click();
    ASSERT_EQ(desktop.messages.size(), 1);
    EXPECT_EQ(desktop.messages[0].caption, QStringLiteral("Номер уже занят"));
    card->btnCancel->click();

    // Old data holding a number twice: saving another field is not refused for it.
    dm->db().exec(QStringLiteral("UPDATE inquiries2026 SET reg_id = 25 WHERE id = ?1"), {id});
    dm->zInquiry->refresh();
    desktop.messages.clear();
    openExisting(id);
    retype(card->tabRegister->edPhone, QStringLiteral("8 342 000-00-00"));
    card->btnOk->click();
    EXPECT_TRUE(desktop.messages.isEmpty());
    EXPECT_EQ(stored(QStringLiteral("phone = '8 342 000-00-00'")), 1);
}

// The kind's default topic and the topic's default text, which the reference books promise,
// are filled in on the card: only over nothing or over what the card itself filled in.
TEST_F(Card, TheKindsTopicAndTheTopicsTextAreFilledInUntilTheClerkChoosesOtherwise)
{
    // Gives topic 7 a default text. zTopics is refreshed so the card sees it.
    dm->db().exec(QStringLiteral("UPDATE v_topic SET default_content = 'Прошу сведения о рождении' WHERE id = 7"));
    dm->zTopics->refresh();
    const QString stage = QStringLiteral("Прошу выдать архивную справку о подтверждении трудового стажа за период "
                                         "работы с ... по ... в ...");
    openNew(1); // the tab's kind: social-legal, default topic 1
    EXPECT_EQ(card->tabRegister->cbTopic->currentData().toLongLong(), 1);
    // Topic 1's default text from the reference book fills the empty content.
    EXPECT_EQ(card->tabRegister->edContent->toPlainText(), stage);

    choose(card->tabRegister->cbInquiryType, 3); // genealogical, default topic 7
    // The topic the card filled in is replaced by the new kind's default, and its text follows it.
    EXPECT_EQ(dm->zInquiry->integer(QStringLiteral("topic_id")), 7);
    EXPECT_EQ(card->tabRegister->edContent->toPlainText(), QStringLiteral("Прошу сведения о рождении"));

    choose(card->tabRegister->cbTopic, 2); // the clerk's own choice
    // Choosing topic 2 by hand replaces the card-filled text with topic 2's default.
    EXPECT_TRUE(card->tabRegister->edContent->toPlainText().startsWith(QStringLiteral("Прошу выдать архивную справку о заработной плате")));
    choose(card->tabRegister->cbInquiryType, 1);
    // Changing the kind now leaves the clerk's topic alone.
    EXPECT_EQ(dm->zInquiry->integer(QStringLiteral("topic_id")), 2) << "a topic the clerk chose stays";

    focusTo(card->tabRegister->edContent);
    card->tabRegister->edContent->selectAll();
    typeText(card->tabRegister->edContent, QStringLiteral("Справка о стаже в колхозе «Заря»"));
    choose(card->tabRegister->cbTopic, 1);
    // Text typed by the clerk is not overwritten when the topic changes again.
    EXPECT_EQ(card->tabRegister->edContent->toPlainText(), QStringLiteral("Справка о стаже в колхозе «Заря»"))
        << "typed text stays";
    card->btnCancel->click();

    openNew(2); // a kind without a default topic
    EXPECT_EQ(card->tabRegister->cbTopic->currentIndex(), -1);
    // No default topic leaves the topic unselected and the content empty.
    EXPECT_TRUE(card->tabRegister->edContent->toPlainText().isEmpty());
    card->btnCancel->click();
}

// «Год рождения» stands beside the subject for the kinds whose subject is a person, is stored
// as typed, and a year no letter could use is not saved.
TEST_F(Card, TheBirthYearIsTypedBesideAPersonsName)
{
    openNew(2);
    // Kind 2 hides the field; kind 1 shows it with its label.
    EXPECT_TRUE(card->tabRegister->edBirthYear->isHidden()) << "a thematic inquiry has no person";
    choose(card->tabRegister->cbInquiryType, 1);
    EXPECT_FALSE(card->tabRegister->edBirthYear->isHidden());
    EXPECT_EQ(card->tabRegister->lblBirthYear->text(), QStringLiteral("Год рождения"));
    complete();
    // A three-digit year and a year after the working year are both refused on save, with the card
    // left open.
    for (const char* wrong : {"193", "2027"}) {
        desktop.messages.clear();
        retype(card->tabRegister->edBirthYear, QString::fromLatin1(wrong));
        card->btnOk->click();
        ASSERT_EQ(desktop.messages.size(), 1) << wrong;
        EXPECT_EQ(desktop.messages[0].caption, QStringLiteral("Неверный год рождения"));
        EXPECT_TRUE(card->isVisible());
        EXPECT_EQ(stored(), 0);
    }
    retype(card->tabRegister->edBirthYear, QStringLiteral("1931"));
    card->btnOk->click();
    EXPECT_EQ(stored(QStringLiteral("birth_year = '1931'")), 1);

    dm->SetInquiryKind(0); // the journal was on kind 2's tab
    // Reopened from the all-kinds tab, the stored digits are shown back.
    openExisting(dm->db().scalar(QStringLiteral("SELECT id FROM inquiries2026 WHERE birth_year = '1931'")).toLongLong());
    EXPECT_EQ(card->tabRegister->edBirthYear->text(), QStringLiteral("1931"));
    card->btnCancel->click();
}

// Older data may hold the year in words. It is shown whole and kept when the card is saved
// untouched; the clerk can shorten it key by key to the digits, and only digits are saved.
TEST_F(Card, AStoredYearInWordsIsShownWholeAndKept)
{
    const qint64 id = addInquiry(5, 1, {{QStringLiteral("birth_year"), QStringLiteral("около 1962")}});
    openExisting(id);
    BirthYearBox* box = card->tabRegister->edBirthYear;
    EXPECT_EQ(box->text(), QStringLiteral("около 1962"));
    // An untouched year in words is saved without a refusal and kept.
    card->btnOk->click();
    EXPECT_TRUE(desktop.messages.isEmpty());
    EXPECT_EQ(stored(QStringLiteral("birth_year = 'около 1962'")), 1);

    openExisting(id);
    box = card->tabRegister->edBirthYear;
    focusTo(box);
    box->end(false);
    QTest::keyClick(box, Qt::Key_Backspace);
    EXPECT_EQ(box->text(), QStringLiteral("около 196")) << "deleting is not refused";
    // Once changed, text that is not a plain year is refused.
    card->btnOk->click();
    ASSERT_EQ(desktop.messages.size(), 1);
    EXPECT_EQ(desktop.messages[0].caption, QStringLiteral("Неверный год рождения"));
    box->home(false);
    // Six Deletes from the start remove the word and its blank, leaving the digits 196.
    for (int i = 0; i < 6; ++i)
        QTest::keyClick(box, Qt::Key_Delete);
    box->end(false);
    QTest::keyClick(box, Qt::Key_2);
    // The digit 2 completes 1962; the letter is dropped.
    QTest::keyClick(box, Qt::Key_A); // digits only again
    EXPECT_EQ(box->text(), QStringLiteral("1962"));
    card->btnOk->click();
    EXPECT_EQ(stored(QStringLiteral("birth_year = '1962'")), 1);
}

// --- showing ----------------------------------------------------------------------------------

TEST_F(Card, CaptionAndListsFollowTheShownInquiry)
{
    const struct {
        QVariant count;
        QString caption;
    } cases[] = {
        {2, QStringLiteral("Обращение №") + kNbsp + QStringLiteral("15/2")},
        {1, QStringLiteral("Обращение №") + kNbsp + QStringLiteral("15")},
        {QVariant(), QStringLiteral("Обращение №") + kNbsp + QStringLiteral("15")},
    };
    for (const auto& c : cases) {
        // Each case adds another row with number 15, kind 3, status 2 and registrar 2.
        const qint64 id = addInquiry(15, 3, {{QStringLiteral("count"), c.count}, {QStringLiteral("status_id"), 2},
                                             {QStringLiteral("registar_id"), 2}});
        openExisting(id);
        EXPECT_EQ(card->windowTitle(), c.caption);
        EXPECT_EQ(card->PageControl1->currentWidget(), card->tabRegister);
        // The reference datasets are positioned on the shown inquiry's kind, status and registrar.
        EXPECT_EQ(dm->zITypes->integer(0), 3);
        EXPECT_EQ(dm->zStatus->integer(0), 2);
        EXPECT_EQ(dm->zUsers->integer(0), 2);
        EXPECT_EQ(card->tabRegister->cbRegistar->currentText(), QStringLiteral("Петров Сергей Николаевич"));
        EXPECT_EQ(card->tabRegister->cbInquiryType->currentText(), QStringLiteral("Генеалогические"));
        card->btnCancel->click();
    }
    openNew(1);
    EXPECT_EQ(card->windowTitle(), QStringLiteral("Регистрация нового обращения"));
    // No kind-1 inquiries exist yet, so the first number is 1, and the focus starts in the number
    // box.
    EXPECT_EQ(card->tabRegister->edRegNum->text(), QStringLiteral("1"));
    EXPECT_TRUE(card->tabRegister->edRegNum->hasFocus());
    EXPECT_FALSE(card->btnShowAnswer->isVisible());
    EXPECT_TRUE(card->btnPrint->isEnabled()); // the card document can be made before saving
    card->btnCancel->click();
}

TEST_F(Card, OpeningMarksNotifiedOnlyForTheResponsibleExecutive)
{
    const struct {
        QVariant executive;
        quint16 viewer;
        int notified;
    } cases[] = {{2, 2, 1}, {2, 3, 0}, {QVariant(), 2, 0}};
    for (const auto& c : cases) {
        const qint64 id = addInquiry(20, 1, {{QStringLiteral("user_id"), c.executive}, {QStringLiteral("notified"), 0}});
        signIn(c.viewer, RoleAllInquiries);
        openExisting(id);
        EXPECT_EQ(dm->db().scalar(QStringLiteral("SELECT notified FROM inquiries2026 WHERE id = ?1"), {id}).toInt(),
                  c.notified);
        // Setting the mark leaves zInquiry browsing, not editing.
        EXPECT_EQ(dm->zInquiry->state(), Dataset::State::Browse);
        card->btnCancel->click();
        // Cancelling the card does not undo the mark.
        EXPECT_EQ(dm->db().scalar(QStringLiteral("SELECT notified FROM inquiries2026 WHERE id = ?1"), {id}).toInt(),
                  c.notified);
    }
}

TEST_F(Card, RightsFollowTheAccessLevel)
{
    const qint64 id = addInquiry(1, 1);
    const struct {
        quint16 role;
        bool registration, execution, readOnlyBoxes;
    } cases[] = {
        {RoleView, false, false, true},
        {RoleExecutive, false, true, true},
        {RoleOwnInquiries, true, true, false},
        {RoleAdministrator, true, true, false},
    };
    for (const auto& c : cases) {
        signIn(1, c.role);
        openExisting(id);
        EXPECT_EQ(card->tabRegister->isEnabled(), c.registration) << c.role;
        EXPECT_EQ(card->tabExDetails->isEnabled(), c.execution) << c.role;
        EXPECT_EQ(card->tabResult->isEnabled(), c.execution) << c.role;
        EXPECT_EQ(card->tabRegister->chbControl->isReadOnly(), c.readOnlyBoxes) << c.role;
        EXPECT_EQ(card->tabRegister->chbUrgent->isReadOnly(), c.readOnlyBoxes) << c.role;
        // The focus starts in the number box only when the registration tab is enabled.
        EXPECT_EQ(card->tabRegister->edRegNum->hasFocus(), c.registration) << c.role;
        // The tabs can still be looked at.
        card->PageControl1->setCurrentWidget(card->tabResult);
        EXPECT_EQ(card->PageControl1->currentWidget(), card->tabResult);
        card->btnCancel->click();
    }

}

// Help contexts, scripts and these tests find the card's controls by name: each name is on
// its own page, once.
TEST_F(Card, EveryControlKeepsItsNameOnItsPage)
{
    // Each page with the space-separated names of the controls expected on it.
    const std::pair<QWidget*, const char*> pages[] = {
        {card->tabRegister,
         "gbGeneral edRegNum edDateReg cbSource cbInquiryType cbTopic edSubject gbDeclarant cbStatus edOutNum "
         "edOutDate cbOrg edContact edAddress btnAddress edPhone chbControl chbUrgent edDueDate cbRegistar grExecs "
         "SpeedButton1 SpeedButton2"},
        {card->tabExDetails, "GroupBox1 grExecs2 dStartDate dEndDate gbDocs btnAddExec btnDelExec grOrders"},
        {card->tabResult,
         "gbResult cbResult edSentNum edSentDate edNotesEx cbSentBy cbConsider gbAnswer cbTemplate btnAnswer btnBrowse"},
        {card->gbDocuments, "grDocs btnAdd btnViewDoc btnSaveDoc btnDel btnSave btnAddRef"},
        {card.get(), "PageControl1 tabRegister tabExDetails tabResult gbDocuments btnOk btnCancel btnPrint btnSelect btnShowAnswer"},
    };
    for (const auto& [page, names] : pages) {
        for (const QString& name : QString::fromLatin1(names).split(QLatin1Char(' '))) {
            EXPECT_NE(page->findChild<QWidget*>(name), nullptr) << name.toStdString();
            // Each name is looked up across the whole card and must match exactly one widget.
            EXPECT_EQ(card->findChildren<QWidget*>(name).size(), 1) << name.toStdString();
        }
    }
    EXPECT_EQ(card->gbDocuments->parentWidget(), card->tabRegister); // until a role moves it
}

TEST(ReadOnlyCheckBoxTest, IgnoresMouseAndKeyboardWhileReadOnly)
{
    ReadOnlyCheckBox box(QStringLiteral("Контроль"));
    box.show();
    // While read-only, neither a click nor Space changes the state; after setReadOnly(false) a
    // click checks the box.
    box.setReadOnly(true);
    QTest::mouseClick(&box, Qt::LeftButton);
    QTest::keyClick(&box, Qt::Key_Space);
    EXPECT_FALSE(box.isChecked());
    box.setReadOnly(false);
    QTest::mouseClick(&box, Qt::LeftButton);
    EXPECT_TRUE(box.isChecked());
}

// --- declarant and organisations -----------------------------------------------------------

TEST_F(Card, DeclarantLayoutSwitchesBetweenCitizenAndOrganisation)
{
    openNew(1);
    // The size is kept to check that switching layouts does not resize the dialog.
    const QSize size = card->size();
    ASSERT_EQ(card->tabRegister->cbStatus->currentData().toInt(), 1);
    EXPECT_FALSE(card->tabRegister->cbOrg->isVisible());
    EXPECT_EQ(card->tabRegister->lblFio->text(), QStringLiteral("ФИО заявителя"));
    for (QWidget* w : std::initializer_list<QWidget*>{card->tabRegister->lblOutNum, card->tabRegister->lblOutDate, card->tabRegister->edOutNum, card->tabRegister->edOutDate,
                                                       card->tabRegister->lblContact})
        EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
    // For a citizen the name box takes the status box's column and width.
    EXPECT_EQ(card->tabRegister->edContact->geometry().left(), card->tabRegister->cbStatus->geometry().left());
    EXPECT_EQ(card->tabRegister->edContact->width(), card->tabRegister->cbStatus->width());
    retype(card->tabRegister->edContact, QStringLiteral("Сидоров Пётр"));
    EXPECT_EQ(dm->zInquiry->text(QStringLiteral("declarant")), QStringLiteral("Сидоров Пётр"));

    choose(card->tabRegister->cbStatus, 2);
    // Lets the layout change from the status switch take effect before geometry is read.
    QApplication::processEvents();
    EXPECT_TRUE(card->tabRegister->cbOrg->isVisible());
    EXPECT_EQ(card->tabRegister->lblFio->text(), QStringLiteral("Название организации"));
    for (QWidget* w : std::initializer_list<QWidget*>{card->tabRegister->lblOutNum, card->tabRegister->lblOutDate, card->tabRegister->edOutNum, card->tabRegister->edOutDate,
                                                       card->tabRegister->lblContact})
        EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
    // For an organisation the contact box moves under the phone box, and the organisation box
    // takes the status column.
    EXPECT_EQ(card->tabRegister->edContact->geometry().left(), card->tabRegister->edPhone->geometry().left());
    EXPECT_EQ(card->tabRegister->edContact->width(), card->tabRegister->edPhone->width());
    EXPECT_EQ(card->tabRegister->cbOrg->geometry().left(), card->tabRegister->cbStatus->geometry().left());
    EXPECT_EQ(card->tabRegister->cbOrg->currentText(), QStringLiteral("Сидоров Пётр")); // the same column, now as a name
    retype(card->tabRegister->edContact, QStringLiteral("Кузнецова Анна"));
    // In organisation layout, the contact box writes declarant_contact and the name stays in
    // declarant.
    EXPECT_EQ(dm->zInquiry->text(QStringLiteral("declarant_contact")), QStringLiteral("Кузнецова Анна"));
    EXPECT_EQ(dm->zInquiry->text(QStringLiteral("declarant")), QStringLiteral("Сидоров Пётр"));
    EXPECT_EQ(card->size(), size); // the fixed dialog keeps its size
    card->btnCancel->click();
}

TEST_F(Card, TypingNarrowsTheOrganisationsByTheLiteralPrefix)
{
    // Case variants of one prefix, one name of another status, and names holding % and _, which
    // would act as wildcards in an SQL LIKE.
    dm->db().exec(QStringLiteral("INSERT INTO organisations (name, status) VALUES ('ООО \"Ромашка\"', 2), "
                                 "('ООО Ромб', 2), ('ооо \"Роза\"', 2), ('ООО \"Розан\"', 3), ('АО 100%', 2), "
                                 "('АО 1000', 2), ('АО 1_1', 2)"));
    openNew(1);
    choose(card->tabRegister->cbStatus, 2);
    auto visibleNames = [this] {
        QStringList names;
        for (int r = 0; r < dm->zOrgs->recordCount(); ++r)
            names << dm->zOrgs->valueAt(r, 1).toString();
        names.sort();
        return names;
    };
    EXPECT_EQ(visibleNames().size(), 6); // only the organisations of the selected status

    const struct {
        QString typed;
        QStringList shown;
    } cases[] = {
        {QStringLiteral("ооо \"ро"), {QStringLiteral("ООО \"Ромашка\""), QStringLiteral("ооо \"Роза\"")}},
        {QStringLiteral("ООО Ро"), {QStringLiteral("ООО Ромб")}},
        {QStringLiteral("Ром"), {}}, // a prefix, not a part anywhere in the name
        {QStringLiteral("АО 100%"), {QStringLiteral("АО 100%")}},
        {QStringLiteral("АО 1_"), {QStringLiteral("АО 1_1")}},
        {QStringLiteral("%"), {}},
    };
    for (const auto& c : cases) {
        focusTo(card->tabRegister->cbOrg);
        card->tabRegister->cbOrg->lineEdit()->selectAll();
        QTest::keyClick(card->tabRegister->cbOrg->lineEdit(), Qt::Key_Delete);
        typeText(card->tabRegister->cbOrg, c.typed);
        EXPECT_EQ(card->tabRegister->cbOrg->currentText(), c.typed);
        EXPECT_EQ(visibleNames(), c.shown) << c.typed.toStdString();
        // Whatever is typed also goes straight into declarant.
        EXPECT_EQ(dm->zInquiry->text(QStringLiteral("declarant")), c.typed);
    }
    // Only the part before the caret counts.
    card->tabRegister->cbOrg->lineEdit()->selectAll();
    // From the end of the text, two Left keys put the caret before the digit, and Delete removes
    // it. The text before the caret is then the two letters and a blank, which matches all three
    // names that start with them.
    typeText(card->tabRegister->cbOrg, QStringLiteral("АО 1x"));
    QTest::keyClick(card->tabRegister->cbOrg->lineEdit(), Qt::Key_Left);
    QTest::keyClick(card->tabRegister->cbOrg->lineEdit(), Qt::Key_Left);
    QTest::keyClick(card->tabRegister->cbOrg->lineEdit(), Qt::Key_Delete);
    EXPECT_EQ(card->tabRegister->cbOrg->currentText(), QStringLiteral("АО x"));
    EXPECT_EQ(visibleNames(), (QStringList{QStringLiteral("АО 100%"), QStringLiteral("АО 1000"), QStringLiteral("АО 1_1")}));
    // Clearing the text brings back every organisation of the status.
    QTest::keyClick(card->tabRegister->cbOrg->lineEdit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(card->tabRegister->cbOrg->lineEdit(), Qt::Key_Delete);
    EXPECT_EQ(visibleNames().size(), 6);
    EXPECT_TRUE(desktop.errors.isEmpty());
    card->btnCancel->click();
    // The organisations dataset is closed once the card is cancelled.
    EXPECT_FALSE(dm->zOrgs->isOpen());
}

TEST_F(Card, LeavingTheOrganisationFillsAddressAndContactAndSavingCountsIt)
{
    dm->db().exec(QStringLiteral("INSERT INTO organisations (name, address, status, count, contact) VALUES "
                                 "('ООО \"Ромашка\"', 'г. Пермь, ул. Мира, 1', 2, NULL, 'Орлова Нина')"));
    openNew(1);
    complete();
    choose(card->tabRegister->cbStatus, 2);
    focusTo(card->tabRegister->cbOrg);
    typeText(card->tabRegister->cbOrg, QStringLiteral("ООО \"Ромашка\""));
    // Leaving the organisation box fills the address and contact from the book entry, without
    // adding an entry.
    focusTo(card->tabRegister->edPhone);
    EXPECT_EQ(card->tabRegister->edAddress->text(), QStringLiteral("г. Пермь, ул. Мира, 1"));
    EXPECT_EQ(card->tabRegister->edContact->text(), QStringLiteral("Орлова Нина"));
    EXPECT_EQ(dm->db().scalar(QStringLiteral("SELECT COUNT(*) FROM organisations")).toInt(), 1);

    retype(card->tabRegister->edAddress, QStringLiteral("г. Пермь, ул. Ленина, 5"));
    retype(card->tabRegister->edContact, QStringLiteral("Белова Ирина"));
    card->btnOk->click();
    ASSERT_EQ(card->result(), int(InquiryForm::mrOk));
    const QString name = QStringLiteral("ООО \"Ромашка\"");
    EXPECT_EQ(orgValue(name, QStringLiteral("count")).toInt(), 1); // NULL counted as 0
    // Saving writes the edited address and contact back into the book entry.
    EXPECT_EQ(orgValue(name, QStringLiteral("address")).toString(), QStringLiteral("г. Пермь, ул. Ленина, 5"));
    EXPECT_EQ(orgValue(name, QStringLiteral("contact")).toString(), QStringLiteral("Белова Ирина"));
    EXPECT_EQ(stored(QStringLiteral("declarant = 'ООО \"Ромашка\"' AND declarant_contact = 'Белова Ирина'")), 1);
}

// A name typed into the organisation box joins the book when the card is saved, with the
// selected status: a typo left behind or a card cancelled adds nothing.
TEST_F(Card, ANewOrganisationIsAddedWhenTheCardIsSavedWithTheSelectedStatus)
{
    // The name holds double quotes and an apostrophe, so the insert must quote them correctly.
    const QString name = QStringLiteral("ООО \"Лютик\" O'Neil");
    const auto organisations = [&] { return dm->db().scalar(QStringLiteral("SELECT COUNT(*) FROM organisations")).toInt(); };
    const auto typeWithATypo = [&] {
        openNew(1);
        complete();
        choose(card->tabRegister->cbStatus, 3);
        focusTo(card->tabRegister->cbOrg);
        typeText(card->tabRegister->cbOrg, QStringLiteral("ООО \"Лютек\""));
        focusTo(card->tabRegister->edContact);
    };
    typeWithATypo();
    EXPECT_EQ(organisations(), 0) << "leaving the box adds nothing";
    card->btnCancel->click();
    EXPECT_EQ(organisations(), 0) << "nor does a cancelled card";

    typeWithATypo();
    focusTo(card->tabRegister->cbOrg);
    card->tabRegister->cbOrg->lineEdit()->selectAll();
    typeText(card->tabRegister->cbOrg, name); // the typo corrected
    focusTo(card->tabRegister->edContact);
    // A corrected name left behind still adds nothing before the save.
    EXPECT_EQ(organisations(), 0);
    retype(card->tabRegister->edContact, QStringLiteral("Гусев Олег"));
    card->btnOk->click();
    ASSERT_EQ(card->result(), int(InquiryForm::mrOk));
    EXPECT_EQ(organisations(), 1) << "only the name saved";
    // The new entry takes the status chosen on the card, starts with a count of 1 and keeps the
    // typed contact.
    EXPECT_EQ(orgValue(name, QStringLiteral("status")).toInt(), 3);
    EXPECT_EQ(orgValue(name, QStringLiteral("count")).toInt(), 1);
    EXPECT_EQ(orgValue(name, QStringLiteral("contact")).toString(), QStringLiteral("Гусев Олег"));
    EXPECT_TRUE(desktop.errors.isEmpty()) << desktop.errors.join(QStringLiteral("; ")).toStdString();

    // The stored inquiry shows the name as plain text, and it can be found again.
    dm->zInquiry->refresh();
    // The stored row is found by a lowercase prefix of the name.
    ASSERT_TRUE(dm->LocateInquiry(QStringLiteral("declarant"), QStringLiteral("ооо \"лютик")));
    show();
    EXPECT_EQ(card->tabRegister->cbOrg->currentText(), name);
    // A stored inquiry's box offers no completions.
    EXPECT_EQ(card->tabRegister->cbOrg->completer()->model()->rowCount(), 0);
    card->btnOk->click();
    EXPECT_EQ(orgValue(name, QStringLiteral("count")).toInt(), 1); // nothing to save, nothing counted
}

TEST_F(Card, AnOrganisationsInquiryStoredWithItsExecutiveIsCountedOnSave)
{
    dm->db().exec(QStringLiteral("INSERT INTO organisations (name, status, count) VALUES ('Суд', 5, 2)"));
    openNew(1);
    complete();
    choose(card->tabRegister->cbStatus, 5);
    focusTo(card->tabRegister->cbOrg);
    typeText(card->tabRegister->cbOrg, QStringLiteral("Суд"));
    retype(card->tabRegister->edContact, QStringLiteral("Котова Е. В."));
    // The inquiry is stored before OK. The count must still rise at OK, from 2 to 3.
    card->tabRegister->SpeedButton1->click(); // stores the inquiry before the executive
    ASSERT_EQ(stored(), 1);
    auto* editor = card->tabRegister->grExecs->findChild<QComboBox*>(QStringLiteral("edExecUser"));
    ASSERT_NE(editor, nullptr);
    editor->setCurrentIndex(editor->findData(2));
    // Emitting activated, as a user pick would, commits the user chosen in the cell editor.
    Q_EMIT editor->activated(editor->currentIndex());
    focusTo(card->tabRegister->edPhone);
    // Leaving the grid has stored the executive row, so nothing is being edited when OK is
    // pressed.
    ASSERT_FALSE(dm->zInquiry->isEditing());
    card->btnOk->click();
    EXPECT_EQ(card->result(), int(InquiryForm::mrOk));
    EXPECT_EQ(orgValue(QStringLiteral("Суд"), QStringLiteral("count")).toInt(), 3);
    EXPECT_EQ(orgValue(QStringLiteral("Суд"), QStringLiteral("contact")).toString(), QStringLiteral("Котова Е. В."));
}

TEST_F(Card, ACitizenChangesNoOrganisation)
{
    dm->db().exec(QStringLiteral("INSERT INTO organisations (name, status, count) VALUES ('Иванов Иван', 2, 4)"));
    openNew(1);
    complete();
    // With the citizen status the name is stored as a person, even though it matches an
    // organisation in the book.
    retype(card->tabRegister->edContact, QStringLiteral("Иванов Иван"));
    retype(card->tabRegister->edAddress, QStringLiteral("г. Пермь"));
    card->btnOk->click();
    ASSERT_EQ(card->result(), int(InquiryForm::mrOk));
    // Neither the matching entry's count nor its address changes, and no entry is added.
    EXPECT_EQ(orgValue(QStringLiteral("Иванов Иван"), QStringLiteral("count")).toInt(), 4);
    EXPECT_EQ(orgValue(QStringLiteral("Иванов Иван"), QStringLiteral("address")).toString(), QString());
    EXPECT_EQ(dm->db().scalar(QStringLiteral("SELECT COUNT(*) FROM organisations")).toInt(), 1);
}

TEST_F(Card, AddressComesFromTheAddressDialog)
{
    openNew(1);
    QString composed;
    // Queued on the address dialog: it runs once the dialog's own edit loop is running.
    QTimer::singleShot(0, address.get(), [&] {
        ASSERT_TRUE(address->isVisible());
        address->findChild<QLineEdit*>(QStringLiteral("edAddress"))->setText(QStringLiteral("ул. Мира, д. 3"));
        address->findChild<QComboBox*>(QStringLiteral("cbCity"))->setEditText(QStringLiteral("Perm"));
        composed = address->composedAddress();
        address->findChild<QPushButton*>(QStringLiteral("Button1"))->click();
    });
    card->tabRegister->btnAddress->click();
    // The composed text starts with the street and the town typed into the dialog.
    EXPECT_TRUE(composed.startsWith(QStringLiteral("ул. Мира, д. 3, Perm, ")));
    EXPECT_EQ(card->tabRegister->edAddress->text(), composed);
    EXPECT_EQ(dm->zInquiry->text(QStringLiteral("address")), composed);

    // Closed without OK, the address stays.
    QTimer::singleShot(0, address.get(), [&] { address->close(); });
    card->tabRegister->btnAddress->click();
    EXPECT_EQ(dm->zInquiry->text(QStringLiteral("address")), composed);
    card->btnCancel->click();
}

// «Эл. почта» of the address dialog is kept with the applicant's phone, as the web registration
// writes it ("E-mail: ..."); the dialog shows this applicant's e-mail, never the last one typed.
TEST_F(Card, TheAddressDialogsEmailIsKeptWithThePhone)
{
    // Queues act against the dialog's e-mail box, then presses OK, then opens the dialog from the
    // card.
    auto viaDialog = [&](std::function<void(QLineEdit* email)> act) {
        QTimer::singleShot(0, address.get(), [&, act] {
            ASSERT_TRUE(address->isVisible());
            act(address->findChild<QLineEdit*>(QStringLiteral("edEmail")));
            address->findChild<QPushButton*>(QStringLiteral("Button1"))->click();
        });
        card->tabRegister->btnAddress->click();
    };
    openNew(1);
    complete();
    retype(card->tabRegister->edPhone, QStringLiteral("8 342 200-00-00"));
    viaDialog([](QLineEdit* email) {
        EXPECT_TRUE(email->text().isEmpty());
        email->setText(QStringLiteral("kashin@example.ru"));
    });
    // The e-mail is appended to the phone after a comma and an E-mail label.
    EXPECT_EQ(card->tabRegister->edPhone->text(), QStringLiteral("8 342 200-00-00, E-mail: kashin@example.ru"));
    viaDialog([](QLineEdit* email) {
        // The dialog reads the e-mail back out of the phone text, and a new one replaces the old
        // rather than adding a second.
        EXPECT_EQ(email->text(), QStringLiteral("kashin@example.ru"));
        email->setText(QStringLiteral("p.kashin@example.ru"));
    });
    EXPECT_EQ(card->tabRegister->edPhone->text(), QStringLiteral("8 342 200-00-00, E-mail: p.kashin@example.ru"));
    card->btnOk->click();
    EXPECT_EQ(stored(QStringLiteral("phone = '8 342 200-00-00, E-mail: p.kashin@example.ru'")), 1);

    openNew(1);
    viaDialog([](QLineEdit* email) { EXPECT_TRUE(email->text().isEmpty()) << "another applicant"; });
    // A new inquiry starts with an empty e-mail in the dialog, and its phone stays empty.
    EXPECT_TRUE(card->tabRegister->edPhone->text().isEmpty());
    card->btnCancel->click();
}

// --- executives -------------------------------------------------------------------------------

TEST_F(Card, ExecutivesAreAddedAfterTheNewInquiryIsStoredAndRemovedWithoutAsking)
{
    openNew(1); // nothing filled in: the grid stores the inquiry all the same
    card->tabRegister->SpeedButton1->click();
    EXPECT_TRUE(desktop.messages.isEmpty());
    ASSERT_EQ(stored(), 1);
    const qint64 inquiry = dm->zInquiry->integer(QStringLiteral("id"));
    Dataset* ex = dm->zExecutives;
    // A new executive row in insert state, already tied to the stored inquiry.
    EXPECT_EQ(ex->state(), Dataset::State::Insert);
    EXPECT_EQ(ex->integer(QStringLiteral("inquiry_id")), inquiry);
    auto* editor = card->tabRegister->grExecs->findChild<QComboBox*>(QStringLiteral("edExecUser"));
    ASSERT_NE(editor, nullptr); // the cell editor is open
    const int hidden = editor->findText(QStringLiteral("Уволенный Иван"));
    EXPECT_GE(hidden, 0); // the pick list keeps dismissed users
    editor->setCurrentIndex(editor->findText(QStringLiteral("Смирнова Ольга")));
    // The pick is committed by the activated signal. The grid's first cell then shows the user's
    // name.
    Q_EMIT editor->activated(editor->currentIndex());
    EXPECT_EQ(ex->integer(QStringLiteral("user_id")), 3);
    EXPECT_EQ(card->tabRegister->grExecs->model()->index(0, 0).data().toString(), QStringLiteral("Смирнова Ольга"));

    focusTo(card->tabRegister->edPhone); // leaving the grid stores the row
    EXPECT_EQ(ex->state(), Dataset::State::Browse);
    // The stored executive row holds the picked user.
    EXPECT_EQ(dm->db().scalar(QStringLiteral("SELECT user_id FROM executives2026 WHERE inquiry_id = ?1"), {inquiry}).toInt(), 3);

    // A row added and left without a user is dropped.
    card->tabRegister->SpeedButton1->click();
    focusTo(card->tabRegister->edPhone);
    // A row left without a user is dropped, so one row remains in the dataset and the table.
    EXPECT_EQ(ex->recordCount(), 1);
    EXPECT_EQ(dm->db().scalar(QStringLiteral("SELECT COUNT(*) FROM executives2026")).toInt(), 1);

    card->tabRegister->SpeedButton2->click();
    // The delete button removes the row straight from the table and asks nothing.
    EXPECT_EQ(dm->db().scalar(QStringLiteral("SELECT COUNT(*) FROM executives2026")).toInt(), 0);
    EXPECT_TRUE(desktop.messages.isEmpty());
    card->btnCancel->click();
}

TEST_F(Card, EnteringTheExecutivesStoresANewInquiryTheTabsDoNotUnlessComplete)
{
    openNew(1);
    card->PageControl1->setCurrentWidget(card->tabExDetails);
    // An incomplete new inquiry keeps the card on the registration tab and names the missing
    // fields.
    EXPECT_EQ(card->PageControl1->currentWidget(), card->tabRegister);
    ASSERT_EQ(desktop.messages.size(), 1);
    EXPECT_EQ(desktop.messages[0].caption, kMissingCaption);
    EXPECT_EQ(stored(), 0);

    focusTo(card->tabRegister->grExecs);
    // Entering the executives grid stores the row without checking the required fields, and asks
    // nothing more.
    EXPECT_EQ(stored(), 1);
    EXPECT_EQ(desktop.messages.size(), 1);
    // The cancel does not remove the row the grid stored.
    card->btnCancel->click(); // stored is stored

    openNew(1);
    complete();
    card->PageControl1->setCurrentWidget(card->tabResult);
    EXPECT_EQ(card->PageControl1->currentWidget(), card->tabResult);
    // A complete new inquiry may change tabs, and the change stores it.
    EXPECT_EQ(stored(), 2);
    card->PageControl1->setCurrentWidget(card->tabRegister);
    card->btnCancel->click();
}

// --- closing --------------------------------------------------------------------------------

// Esc and the title bar's close button never throw typed work away unasked: «Сохранить
// изменения?» Да saves (and stays open when the registration is incomplete), Нет drops, Отмена
// goes back to the card. Untouched, the card just closes; «Отменить» and «Сохранить» do not ask.
TEST_F(Card, ClosingWithTypedChangesAsksWhetherToSaveThem)
{
    const auto titleBar = [](InquiryForm& f) { f.close(); };
    const auto escape = [](InquiryForm& f) { QTest::keyClick(&f, Qt::Key_Escape); };
    // Stands for no question expected; no answer is queued in that case.
    const int none = -1;
    const struct {
        const char* name;
        int fill; // 0 nothing, 1 the subject only, 2 complete
        std::function<void(InquiryForm&)> close;
        int answer; // to «Сохранить изменения?»; none: no question expected
        bool open;  // the card is still open afterwards
        int kept;
    } cases[] = {
        {"title bar, untouched", 0, titleBar, none, false, 0},
        {"Escape, untouched", 0, escape, none, false, 0},
        {"title bar, complete, Да", 2, titleBar, Desktop::Yes, false, 1},
        {"title bar, complete, Нет", 2, titleBar, Desktop::No, false, 0},
        {"title bar, complete, Отмена", 2, titleBar, Desktop::Cancel, true, 0},
        {"Escape, complete, Да", 2, escape, Desktop::Yes, false, 1},
        {"Escape, complete, Нет", 2, escape, Desktop::No, false, 0},
        {"Escape, incomplete, Да", 1, escape, Desktop::Yes, true, 0},
        {"Отменить, complete", 2, [](InquiryForm& f) { f.btnCancel->click(); }, none, false, 0},
        {"Сохранить, complete", 2, [](InquiryForm& f) { f.btnOk->click(); }, none, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from an empty table, with the dataset refreshed to match.
        dm->db().exec(QStringLiteral("DELETE FROM inquiries2026"));
        dm->zInquiry->refresh();
        desktop.messages.clear();
        openNew(1);
        if (c.fill == 2) {
            complete();
        } else if (c.fill == 1) {
            focusTo(card->tabRegister->edSubject);
            typeText(card->tabRegister->edSubject, QStringLiteral("Кашин Пётр Семёнович"));
        }
        // An answer is queued only when a question is expected, so an unexpected question finds no
        // scripted answer.
        if (c.answer != none)
            desktop.answers = {c.answer};
        c.close(*card);
        if (c.answer == none) {
            EXPECT_TRUE(desktop.messages.isEmpty());
        } else {
            ASSERT_GE(desktop.messages.size(), 1);
            const auto& q = desktop.messages.first();
            EXPECT_EQ(q.caption, QStringLiteral("Регистрация нового обращения"));
            EXPECT_EQ(q.text, QStringLiteral("Сохранить изменения?"));
            EXPECT_EQ(q.icon, Desktop::Icon::Question);
            EXPECT_EQ(q.buttons, Desktop::Buttons::YesNoCancel);
        }
        EXPECT_EQ(card->isVisible(), c.open);
        EXPECT_EQ(stored(), c.kept);
        if (c.open) {
            EXPECT_EQ(dm->zInquiry->state(), Dataset::State::Insert) << "the typed work is still there";
            card->btnCancel->click();
        } else {
            // A closed card reports OK exactly when its row was stored.
            EXPECT_EQ(card->result(), c.kept ? int(InquiryForm::mrOk) : int(InquiryForm::mrCancel));
        }
        EXPECT_FALSE(dm->zInquiry->isEditing());
        EXPECT_EQ(dm->zInquiry->recordCount(), c.kept);
        // Every path leaves zInquiry out of edit state and the executives dataset closed.
        EXPECT_FALSE(dm->zExecutives->isOpen());
    }
    EXPECT_TRUE(desktop.errors.isEmpty()) << desktop.errors.join(QStringLiteral("; ")).toStdString();
}

// A stored inquiry: a changed phone asks on Esc; a date typed and refused counts as typed work.
TEST_F(Card, ClosingAStoredInquiryAsksOnlyForRealChanges)
{
    const qint64 id = addInquiry(4, 1);
    openExisting(id);
    // Escape on an untouched stored inquiry closes it without a question.
    QTest::keyClick(card.get(), Qt::Key_Escape);
    EXPECT_FALSE(card->isVisible()) << "nothing typed: no question";
    EXPECT_TRUE(desktop.messages.isEmpty());

    openExisting(id);
    retype(card->tabRegister->edPhone, QStringLiteral("+7 342 200-00-00"));
    desktop.answers = {Desktop::Yes};
    QTest::keyClick(card.get(), Qt::Key_Escape);
    ASSERT_EQ(desktop.messages.size(), 1);
    // For a stored inquiry the question's caption is the card's caption with its number.
    EXPECT_EQ(desktop.messages[0].caption, QStringLiteral("Обращение №") + kNbsp + QStringLiteral("4"));
    EXPECT_FALSE(card->isVisible());
    EXPECT_EQ(stored(QStringLiteral("phone = '+7 342 200-00-00'")), 1);

    desktop.messages.clear();
    openExisting(id);
    // An impossible date typed into the due date box counts as a change, even though the box
    // refused it.
    retype(card->tabRegister->edDueDate, QStringLiteral("31.04.2026"));
    focusTo(card->tabRegister->edPhone);
    desktop.answers = {Desktop::Cancel};
    card->close();
    ASSERT_EQ(desktop.messages.size(), 1);
    EXPECT_EQ(desktop.messages[0].text, QStringLiteral("Сохранить изменения?"));
    EXPECT_TRUE(card->isVisible());
    // Answering Cancel keeps the card open with the refused text still shown.
    EXPECT_EQ(card->tabRegister->edDueDate->text(), QStringLiteral("31.04.2026"));
    card->btnCancel->click();
}

TEST_F(Card, ChangesToAStoredInquiryAreSavedOrCancelled)
{
    const qint64 id = addInquiry(4, 1);
    openExisting(id);
    retype(card->tabRegister->edPhone, QStringLiteral("+7 342 200-00-00"));
    QTest::mouseClick(card->tabRegister->chbControl, Qt::LeftButton);
    card->btnCancel->click();
    // Cancel drops both the phone and the check box click: the stored row keeps no phone and
    // control 0.
    EXPECT_EQ(stored(QStringLiteral("phone IS NULL AND control = 0")), 1);

    openExisting(id);
    retype(card->tabRegister->edPhone, QStringLiteral("+7 342 200-00-00"));
    QTest::mouseClick(card->tabRegister->chbControl, Qt::LeftButton);
    QTest::mouseClick(card->tabRegister->chbUrgent, Qt::LeftButton);
    card->btnOk->click();
    EXPECT_EQ(card->result(), int(InquiryForm::mrOk));
    // The urgent box is stored as due_days 1, next to control 1.
    EXPECT_EQ(stored(QStringLiteral("phone = '+7 342 200-00-00' AND control = 1 AND due_days = 1")), 1);

    openExisting(id); // nothing changed: OK all the same
    card->btnOk->click();
    // OK with nothing changed still reports OK.
    EXPECT_EQ(card->result(), int(InquiryForm::mrOk));
}

// Another workstation deleted the inquiry while its card was open here. "Сохранить" says so and
// the card stays open with what was typed, so the clerk can copy it; nothing is stored.
TEST_F(Card, SavingAnInquiryDeletedElsewhereSaysSoAndKeepsTheCard)
{
    const qint64 id = addInquiry(4, 1);
    openExisting(id);
    retype(card->tabRegister->edPhone, QStringLiteral("+7 342 200-00-00"));
    {
        Database other;
        other.open(folder.file(QStringLiteral("inquiry.sdb")));
        other.exec(QStringLiteral("DELETE FROM inquiries2026 WHERE id = ?1"), {id});
    }
    card->btnOk->click();
    EXPECT_TRUE(card->isVisible());
    ASSERT_EQ(desktop.errors.size(), 1);
    // The save reports the deleted row as an error, keeps the card open and keeps the typed phone.
    EXPECT_EQ(desktop.errors[0], QStringLiteral("Обращение удалено на другом рабочем месте"));
    EXPECT_EQ(card->tabRegister->edPhone->text(), QStringLiteral("+7 342 200-00-00"));
    EXPECT_EQ(stored(), 0);
    card->btnCancel->click();
    EXPECT_FALSE(card->isVisible());
    // Cancel then closes the card; the row is not written back.
    EXPECT_EQ(stored(), 0);
}

// Text pasted from another program may hold control characters (Word's line break U+000B, a
// stray U+0001): they are not stored. In a one-line field a line break becomes a blank.
TEST_F(Card, PastedControlCharactersAreNotStored)
{
    const qint64 id = addInquiry(4, 1);
    openExisting(id);
    focusTo(card->tabRegister->edPhone);
    card->tabRegister->edPhone->selectAll();
    // In the one-line phone box the vertical tab becomes a blank and the other control character
    // is dropped.
    QApplication::clipboard()->setText(QStringLiteral("22") + QChar(0x0B) + QStringLiteral("33") + QChar(0x01));
    card->tabRegister->edPhone->paste();
    focusTo(card->tabRegister->edSubject);
    card->tabRegister->edSubject->selectAll();
    // In the multi-line subject the vertical tab becomes a line feed and the bell character is
    // dropped.
    QApplication::clipboard()->setText(QStringLiteral("Первая") + QChar(0x0B) + QStringLiteral("вторая") + QChar(0x07));
    card->tabRegister->edSubject->paste();
    card->btnOk->click();
    EXPECT_FALSE(card->isVisible());
    const auto row = dm->db().rows(QStringLiteral("SELECT phone, subject FROM inquiries2026 WHERE id = ?1"), {id});
    ASSERT_EQ(row.size(), 1);
    EXPECT_EQ(row[0][0].toString(), QStringLiteral("22 33"));
    EXPECT_EQ(row[0][1].toString(), QStringLiteral("Первая\nвторая"));
}

// --- from the journal --------------------------------------------------------------------------

TEST_F(Card, TheJournalRegistersAndOpensInquiriesThroughTheCard)
{
    addInquiry(1, 1);
    MainForm journal;
    journal.attach(dm.get());
    journal.show();
    InquiryForm* form = card.get();
    // The journal opens its card through this callback, so the fixture's card serves every journal
    // action.
    journal.setCardOpener([form] { return form->execute(); });
    ASSERT_TRUE(journal.actNew->isEnabled());
    auto status = [&] { return journal.sbStatus[0]->text(); };
    EXPECT_EQ(status(), QStringLiteral("Показано обращений: 1"));

    // Queues act for when the card shows. If the card did not open, or act left it open, a failure
    // is recorded, and a card left open is cancelled so the journal's call returns.
    auto whenShown = [&](std::function<void()> act) {
        QTimer::singleShot(0, form, [form, act] {
            if (!form->isVisible()) {
                ADD_FAILURE() << "the card did not open";
                return;
            }
            act();
            if (form->isVisible()) {
                ADD_FAILURE() << "the card did not close";
                form->btnCancelClick();
            }
        });
    };

    whenShown([&] {
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Регистрация нового обращения"));
        complete();
        form->btnOk->click();
    });
    journal.actNew->trigger();
    // After OK the journal shows both rows, its status bar shows 2, and the current row is the new
    // number 2.
    EXPECT_EQ(dm->zInquiry->recordCount(), 2);
    EXPECT_EQ(status(), QStringLiteral("Показано обращений: 2"));
    EXPECT_EQ(dm->zInquiry->integer(QStringLiteral("reg_id")), 2);

    whenShown([&] { form->btnCancel->click(); });
    journal.actNew->trigger();
    // A cancelled new inquiry changes neither the count shown nor the rows stored.
    EXPECT_EQ(status(), QStringLiteral("Показано обращений: 2"));
    EXPECT_EQ(stored(), 2);

    // Three ways to open the current row: Return in the grid, a double click, and the menu action.
    // Each must open the stored inquiry's caption.
    for (const auto& open : std::initializer_list<std::function<void()>>{
             [&] { QTest::keyClick(journal.MainGrid, Qt::Key_Return); },
             [&] { journal.MainGridDblClick(); },
             [&] { journal.miInqForm->trigger(); }}) {
        QString caption;
        whenShown([&] {
            caption = form->windowTitle();
            form->btnCancel->click();
        });
        open();
        EXPECT_TRUE(caption.startsWith(QStringLiteral("Обращение №") + kNbsp)) << caption.toStdString();
    }
}

// --- term ---------------------------------------------------------------------------------------

TEST_F(Card, TermIsExtendedFromTheCardWithAReasonAndShownAtOnce)
{
    const qint64 id = addInquiry(5, 1, {{QStringLiteral("due_date"), QStringLiteral("2026-03-31")},
                                        {QStringLiteral("user_id"), 3}});
    signIn(3, RoleExecutive);
    openExisting(id);
    auto* line = card->findChild<QLabel*>(QStringLiteral("lblTerm"));
    auto* extension = card->findChild<QLabel*>(QStringLiteral("lblExtension"));
    auto* extend = card->findChild<QPushButton*>(QStringLiteral("btnExtend"));
    ASSERT_TRUE(line && extension && extend);
    // The term line counts the working days left from the pinned day to the due date.
    EXPECT_EQ(line->text(), QStringLiteral("Срок исполнения: осталось 14 раб. дн."));
    EXPECT_TRUE(extension->text().isEmpty());
    ASSERT_TRUE(extend->isEnabled()) << "an executive may extend the term";

    bool proposedAMonthLater = false;
    QTimer::singleShot(0, card.get(), [&] {
        auto* dialog = qobject_cast<ExtensionDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        // The dialog proposes one month after the current due date.
        proposedAMonthLater = dialog->date() == QDate(2026, 4, 30);
        // OK stays disabled until a reason is typed.
        EXPECT_FALSE(dialog->btnOk->isEnabled()) << "no reason yet";
        dialog->edReason->setFocus();
        typeText(dialog->edReason, QStringLiteral("запрос в другой архив"));
        EXPECT_TRUE(dialog->btnOk->isEnabled());
        dialog->btnOk->click();
    });
    extend->click();
    EXPECT_TRUE(proposedAMonthLater);
    // The extension line shows the new date, the old one and the reason as soon as the dialog
    // closes.
    EXPECT_EQ(extension->text(), QStringLiteral("Срок продлён до 30.04.2026 (было 31.03.2026): запрос в другой архив"));
    EXPECT_EQ(card->tabRegister->edDueDate->date(), QDate(2026, 4, 30));
    // The due date is stored at once, and the card's own later save keeps it.
    EXPECT_EQ(stored(QStringLiteral("due_date = '2026-04-30'")), 1) << "stored at once, with its record";
    card->btnOk->click();
    EXPECT_EQ(stored(QStringLiteral("due_date = '2026-04-30'")), 1) << "the card's own save keeps it";
    // The extension row records the signed-in executive's name.
    EXPECT_EQ(dm->db().scalar(QStringLiteral("SELECT user_name FROM due_extensions")).toString(), QStringLiteral("Смирнова Ольга"));
}

// A new term typed wrong is not taken as the date the box proposed: «Продлить» says so and the
// dialog stays for the correction.
TEST_F(Card, TheExtensionDialogKeepsARefusedDate)
{
    const qint64 id = addInquiry(5, 1, {{QStringLiteral("due_date"), QStringLiteral("2026-03-31")}});
    openExisting(id);
    bool stayedOpen = false;
    QTimer::singleShot(0, card.get(), [&] {
        auto* dialog = qobject_cast<ExtensionDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        dialog->edReason->setFocus();
        typeText(dialog->edReason, QStringLiteral("запрос в другой архив"));
        dialog->edNewDate->setFocus();
        dialog->edNewDate->selectAll();
        // A day that does not exist in that month. OK must refuse it with a message and keep the
        // dialog open.
        typeText(dialog->edNewDate, QStringLiteral("31.04.2026"));
        dialog->btnOk->setFocus();
        dialog->btnOk->click();
        stayedOpen = dialog->isVisible();
        dialog->edNewDate->setFocus();
        dialog->edNewDate->selectAll();
        typeText(dialog->edNewDate, QStringLiteral("29.04.2026"));
        dialog->btnOk->click();
    });
    card->findChild<QPushButton*>(QStringLiteral("btnExtend"))->click();
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(desktop.messages.size(), 1);
    EXPECT_EQ(desktop.messages[0].caption, QStringLiteral("Неверная дата"));
    // Only one message was raised, and the stored date is the corrected one.
    EXPECT_EQ(stored(QStringLiteral("due_date = '2026-04-29'")), 1) << "the corrected date, not the proposed 30.04";
    card->btnCancel->click();
}

// Typing the applicant's name shows the inquiries of the same person in any year; the list
// shows each read-only. A namesake at another address is somebody else.
TEST_F(Card, TypedApplicantShowsTheirEarlierInquiriesOfAnyYear)
{
    // Two kind-1 inquiries at different addresses, and an inquiry of the previous year's table
    // with the name in capitals and initials.
    addInquiry(5, 1, {{QStringLiteral("address"), QStringLiteral("г. Пермь, ул. Мира, 1")}});
    addInquiry(6, 1, {{QStringLiteral("address"), QStringLiteral("г. Кунгур")}});
    dm->CreateYearTables(2025);
    velmora::test::insertRow(dm->db(), QStringLiteral("inquiries2025"),
                             velmora::test::completeInquiry(7, {{QStringLiteral("inquiry_type"), 2},
                                                                {QStringLiteral("reg_date"), QStringLiteral("2025-04-03")},
                                                                {QStringLiteral("declarant"), QStringLiteral("ИВАНОВ И. И.")}}));
    openNew(1);
    RegistrationPage* page = card->tabRegister;
    EXPECT_FALSE(page->lblEarlier->isVisible());
    // The name is typed with a double blank, which must still match.
    retype(page->edContact, QStringLiteral("Иванов  Иван Иванович"));
    retype(page->edAddress, QStringLiteral("г. Пермь, ул. Мира, 1"));
    // The lookup result arrives later, so QTRY polls the label for up to 3000 ms. Two matches are
    // found, and the inquiry at the other town is left out.
    QTRY_VERIFY_WITH_TIMEOUT(page->lblEarlier->text().contains(QStringLiteral("Прежних обращений: 2 (последнее — С5 от 01.03.2026)")),
                             3000);
    EXPECT_TRUE(page->lblEarlier->isVisible());

    int listed = -1;
    QString shown;
    // Three nested zero-delay steps: read the modal list, open the second item in its preview,
    // then close whatever modal dialog is still up.
    QTimer::singleShot(0, [&] {
        auto* list = qobject_cast<EarlierInquiriesForm*>(QApplication::activeModalWidget());
        if (!list)
            return;
        listed = list->lvEarlier->topLevelItemCount();
        QTimer::singleShot(0, [&] {
            if (auto* preview = qobject_cast<InquiryPreview*>(QApplication::activeModalWidget())) {
                shown = preview->windowTitle();
                preview->reject();
            }
            QTimer::singleShot(0, [] {
                if (QWidget* w = QApplication::activeModalWidget())
                    static_cast<QDialog*>(w)->reject();
            });
        });
        list->lvEarlier->setCurrentItem(list->lvEarlier->topLevelItem(1));
        // Activating the second item opens its preview. The preview's caption names the
        // earlier-year inquiry.
        Q_EMIT list->lvEarlier->itemActivated(list->lvEarlier->topLevelItem(1), 0);
    });
    Q_EMIT page->lblEarlier->linkActivated(QStringLiteral("earlier"));
    EXPECT_EQ(listed, 2);
    EXPECT_EQ(shown, QStringLiteral("Обращение Т7 от 03.04.2025"));

    retype(page->edAddress, QStringLiteral("г. Оса"));
    // At another address the same-address match drops out, leaving only the earlier-year one.
    QTRY_VERIFY_WITH_TIMEOUT(page->lblEarlier->text().contains(QStringLiteral("Прежних обращений: 1 (последнее — Т7")), 3000);
    retype(page->edContact, QStringLiteral("Никто Не Писал"));
    // A name with no earlier inquiries hides the label.
    QTRY_VERIFY_WITH_TIMEOUT(!page->lblEarlier->isVisible(), 3000);
    card->btnCancel->click();
}

// --- payment ------------------------------------------------------------------------------------

// The clerk picks the services of the inquiry's kind with its copies, the total becomes its
// price at once, and «Оплачено...» records the payment into prepaid with its history; the card's
// own save keeps both. A viewer sees no payment group.
TEST_F(Card, ServicesSetThePriceAndAPaymentSetsPrepaid)
{
    Database& db = dm->db();
    const qint64 search = pricelist::saveService(db, {0, QStringLiteral("Тематический поиск"), QStringLiteral("запрос"), 1, 0, false});
    const qint64 copy = pricelist::saveService(db, {0, QStringLiteral("Копия"), QStringLiteral("копия"), 0, 0, false});
    // Prices are kept in hundredths: 150000 is 1500.00 and 1050 is 10.50.
    pricelist::setPrice(db, search, QDate(2026, 1, 1), 150000);
    pricelist::setPrice(db, copy, QDate(2026, 1, 1), 1050);
    const qint64 id = addInquiry(5, 1, {{QStringLiteral("copies_count"), 2}});
    openExisting(id);
    PaymentGroup* group = card->gbPayment;
    card->PageControl1->setCurrentWidget(card->tabExDetails);
    ASSERT_TRUE(group->isVisible());
    // With no services picked, there is nothing to invoice.
    EXPECT_FALSE(group->btnInvoice->isEnabled()) << "nothing to pay yet";
    group->btnPropose->click();
    ASSERT_EQ(group->grServices->rowCount(), 2);
    // One search at 1500.00 plus two copies at 10.50 each, the inquiry's copies_count, gives
    // 1521.00. It is stored as the price at once.
    EXPECT_EQ(group->lblTotal->text(), QStringLiteral("Итого: 1 521,00 руб."));
    EXPECT_EQ(stored(QStringLiteral("price > 1520.99 AND price < 1521.01")), 1) << "stored at once";

    // Three copies instead of two.
    group->grServices->item(0, 2)->setText(QStringLiteral("3"));
    // Three copies give 1500.00 plus 31.50, which is 1531.50.
    EXPECT_EQ(group->lblTotal->text(), QStringLiteral("Итого: 1 531,50 руб."));
    EXPECT_TRUE(group->btnInvoice->isEnabled());

    QString proposed;
    QTimer::singleShot(0, card.get(), [&] {
        auto* dialog = qobject_cast<PaymentDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        proposed = dialog->edSum->text();
        // A negative sum disables OK and names the problem.
        retype(dialog->edSum, QStringLiteral("-5"));
        EXPECT_FALSE(dialog->btnOk->isEnabled());
        EXPECT_TRUE(dialog->lblProblem->text().contains(QStringLiteral("отрицательной")));
        retype(dialog->edSum, QStringLiteral("1531,50"));
        focusTo(dialog->edDocument);
        typeText(dialog->edDocument, QStringLiteral("п/п 17"));
        ASSERT_TRUE(dialog->btnOk->isEnabled());
        dialog->btnOk->click();
    });
    group->btnPaid->click();
    // The sum proposed in the dialog is the current total.
    EXPECT_EQ(proposed, QStringLiteral("1 531,50"));
    EXPECT_EQ(group->lblPaid->text(), QStringLiteral("Оплачено 1 531,50 руб. 11.03.2026, документ № п/п 17"));
    card->btnOk->click();
    EXPECT_EQ(stored(QStringLiteral("prepaid > 1531.49 AND prepaid < 1531.51 AND price > 1531.49 AND price < 1531.51")), 1);
    // The payment is stored into prepaid together with the price, and at least one history row
    // mentions prepaid.
    EXPECT_GE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM history WHERE inquiry_id = ?1 AND data LIKE '%prepaid%'"), {id}).toInt(), 1);

    signIn(3, RoleView);
    openExisting(id);
    // A viewer does not see the payment group at all.
    EXPECT_TRUE(group->isHidden());
}
