/*
 * Checks DateBox, the date editor, in a shown window with a second line edit so focus can leave
 * it. Most tests type text, move the focus away and then read date(), isRefused(), the text, the
 * palette and the tooltip. Others cover the calendar popup, stepping with arrow keys, a long
 * display format and a date range. Today is pinned so that defaults for an empty box are known.
 */
#include "app/Clock.h"
#include "support/UiHelpers.h"
#include "ui/widgets/DateBox.h"

#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace velmora;
using velmora::test::typeText;

namespace {

// A date box in a window with a second control to move the focus to, as on a card.
class DateBoxWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::setToday(QDate(2026, 3, 11));
        auto* l = new QVBoxLayout(&window);
        box = new DateBox(&window);
        other = new QLineEdit(&window);
        l->addWidget(box);
        l->addWidget(other);
        window.show();
        window.activateWindow();
        // Focus changes take effect only in an active window, so the test waits for it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void TearDown() override { Clock::setToday(QDate()); }

    void type(const QString& text)
    {
        // Reached by Tab, emptied with select-all and Delete, then typed into.
        box->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Delete);
        typeText(box, text);
    }
    void leave()
    {
        other->setFocus(Qt::TabFocusReason);
        // processEvents delivers the focus change; the typed text is judged once focus has left.
        QApplication::processEvents();
    }

    QWidget window;
    DateBox* box = nullptr;
    QLineEdit* other = nullptr;
};

} // namespace

TEST_F(DateBoxWindow, TypedTextIsTakenAsTheDateOrRefusedKeepingTheOldDate)
{
    // The date a refusal must keep when the box did not start empty.
    const QDate before(2026, 1, 11);
    const struct {
        const char* typed;
        QDate expected; // null: a blank box
        bool refused;
    } cases[] = {
        {"01.12.2026", QDate(2026, 12, 1), false},
        {"1.12.26", QDate(2026, 12, 1), false},
        {"1.2.2027", QDate(2027, 2, 1), false},
        {"01122026", QDate(2026, 12, 1), false},
        {"011226", QDate(2026, 12, 1), false},
        {"29.02.2028", QDate(2028, 2, 29), false},
        {"01/12/2026", QDate(2026, 12, 1), false}, // the dot key of a Russian layout
        {"", QDate(), false},
        {"31.02.2026", before, true},
        {"29.02.2027", before, true},
        {"32.01.2026", before, true},
        {"01.13.2026", before, true},
        {"12.2026", before, true},
        {"0112", before, true},
        {"01.12.0026", before, true},
    };
    // Each case runs from an empty box and from 11.01.2026. A refusal keeps whichever date the box
    // started with, and dateChanged fires only on a real change: e.g. "" typed into an empty box
    // fires nothing.
    for (const bool startsEmpty : {true, false}) {
        for (const auto& c : cases) {
            const QString typed = QString::fromLatin1(c.typed);
            const QDate start = startsEmpty ? QDate() : before;
            box->setDate(start);
            QSignalSpy changed(box, &DateBox::dateChanged);
            type(typed);
            leave();
            const QDate expected = c.refused ? start : c.expected;
            EXPECT_EQ(box->date(), expected) << c.typed << " empty " << startsEmpty;
            EXPECT_EQ(box->isRefused(), c.refused) << c.typed;
            EXPECT_EQ(changed.size(), expected != start ? 1 : 0) << c.typed;
            if (c.refused) {
                // The clerk's text stays in view, marked, with the reason at hand.
                EXPECT_EQ(box->text(), typed) << c.typed;
                // A refused box's base colour differs from the other field's.
                EXPECT_NE(box->palette().color(QPalette::Base), other->palette().color(QPalette::Base));
                EXPECT_FALSE(box->toolTip().isEmpty());
            } else {
                EXPECT_EQ(box->text(), expected.isValid() ? expected.toString(QStringLiteral("dd.MM.yyyy")) : QString())
                    << c.typed;
                EXPECT_EQ(box->palette().color(QPalette::Base), other->palette().color(QPalette::Base));
            }
        }
    }
}

TEST_F(DateBoxWindow, LettersCannotBeTypedAndBackspaceClearsToNoDate)
{
    box->setDate(QDate(2026, 5, 4));
    box->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    // The caret is at the end, so any letter would be appended; none are.
    box->end(false);
    typeText(box, QStringLiteral("абв"));
    EXPECT_EQ(box->text(), QStringLiteral("04.05.2026"));
    // Ten backspaces erase all ten characters of dd.MM.yyyy.
    for (int i = 0; i < 10; ++i)
        QTest::keyClick(box, Qt::Key_Backspace);
    leave();
    EXPECT_EQ(box->date(), QDate());
    EXPECT_FALSE(box->isRefused());
}

TEST_F(DateBoxWindow, ABoxThatMustHoldADateRefusesABlank)
{
    // With a date required, a blank is refused and commit() reports false.
    box->setNullable(false);
    box->setDate(QDate(2026, 1, 1));
    type({});
    leave();
    EXPECT_TRUE(box->isRefused());
    EXPECT_EQ(box->date(), QDate(2026, 1, 1));
    EXPECT_FALSE(box->commit());
}

TEST_F(DateBoxWindow, EnterOnARefusedDateIsKeptFromTheDialog)
{
    type(QStringLiteral("30.02.2026"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(box, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(box->isRefused());
    EXPECT_TRUE(box->hasFocus());
}

TEST_F(DateBoxWindow, CalendarOpensOnTodayWhenEmptyOnTheDateOtherwiseAndSetsTheChosenDay)
{
    for (const QDate shown : {QDate(), QDate(2027, 1, 11)}) {
        box->setDate(shown);
        box->setFocus();
        // Alt+Down opens the calendar popup.
        QTest::keyClick(box, Qt::Key_Down, Qt::AltModifier);
        QCalendarWidget* cal = box->calendar();
        ASSERT_NE(cal, nullptr);
        EXPECT_TRUE(cal->isVisible());
        const QDate expected = shown.isValid() ? shown : Clock::today();
        EXPECT_EQ(cal->selectedDate(), expected);
        EXPECT_EQ(cal->yearShown(), expected.year());
        EXPECT_EQ(cal->monthShown(), expected.month());
        EXPECT_EQ(cal->firstDayOfWeek(), Qt::Monday);
        // A click signal on 17.04.2026 closes the popup and sets that date.
        Q_EMIT cal->clicked(QDate(2026, 4, 17));
        EXPECT_FALSE(cal->isVisible());
        EXPECT_EQ(box->date(), QDate(2026, 4, 17));
    }
}

TEST_F(DateBoxWindow, OnlyTheArrowKeysWithFocusStepTheDateNeverAClickOrTheWheel)
{
    box->setDate(QDate(2027, 1, 11));
    leave();
    // Clicks all along the lower and upper edges, where a spin box hides its arrows.
    for (int x = 2; x < box->width() - 20; x += 7)
        for (int y : {1, box->height() / 2, box->height() - 2})
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(x, y));
    EXPECT_EQ(box->date(), QDate(2027, 1, 11));
    leave();
    // One wheel notch down (-120) must not move the date either.
    QWheelEvent wheel(QPointF(5, 5), box->mapToGlobal(QPointF(5, 5)), {}, QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(box, &wheel);
    EXPECT_EQ(box->date(), QDate(2027, 1, 11));

    // With the focus, the arrows move the part under the caret: day, month, year.
    box->setFocus(Qt::TabFocusReason);
    const struct {
        int caret;
        Qt::Key key;
        QDate expected;
    } steps[] = {
        {1, Qt::Key_Up, QDate(2027, 1, 12)},
        {1, Qt::Key_Down, QDate(2027, 1, 11)},
        {4, Qt::Key_Up, QDate(2027, 2, 11)},
        {8, Qt::Key_Down, QDate(2026, 2, 11)},
    };
    for (const auto& s : steps) {
        box->setCursorPosition(s.caret);
        QTest::keyClick(box, s.key);
        EXPECT_EQ(box->date(), s.expected);
    }
    // An empty box starts from today.
    box->setDate({});
    // Up from an empty box gives today itself, not today plus one.
    QTest::keyClick(box, Qt::Key_Up);
    EXPECT_EQ(box->date(), Clock::today());
}

TEST_F(DateBoxWindow, LongFormatShowsRussianMonthsAndTypesAsDigits)
{
    box->setNullable(false);
    // The long form is shown without focus; with focus the box switches to dd.MM.yyyy for typing.
    box->setDisplayFormat(QStringLiteral("d MMMM yyyy 'г.'"));
    box->setDate(QDate(2026, 1, 1));
    leave();
    EXPECT_EQ(box->text(), QStringLiteral("1 января 2026 г."));
    // Wide enough for the longest month name in that format.
    EXPECT_GE(box->width(), box->fontMetrics().horizontalAdvance(QStringLiteral("30 сентября 2026 г.")));
    box->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(box->text(), QStringLiteral("01.01.2026"));
    type(QStringLiteral("15.3.26"));
    leave();
    EXPECT_EQ(box->date(), QDate(2026, 3, 15));
    EXPECT_EQ(box->text(), QStringLiteral("15 марта 2026 г."));
}

// A period's end may not be typed before its start: a date outside the box's range is refused
// like a date that does not exist, and the one in range is taken.
TEST_F(DateBoxWindow, DatesOutsideTheRangeAreRefused)
{
    box->setDate(QDate(2026, 2, 1));
    // Lower bound 31.01.2026 and a null upper date.
    box->setDateRange(QDate(2026, 1, 31), QDate());
    type(QStringLiteral("30.01.2026"));
    leave();
    EXPECT_TRUE(box->isRefused());
    EXPECT_EQ(box->date(), QDate(2026, 2, 1));
    EXPECT_TRUE(box->toolTip().contains(QStringLiteral("вне допустимых пределов"))) << box->toolTip().toStdString();
    type(QStringLiteral("31.01.2026"));
    leave();
    EXPECT_FALSE(box->isRefused());
    EXPECT_EQ(box->date(), QDate(2026, 1, 31));
}
