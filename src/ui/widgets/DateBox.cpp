/*
 * Implements a line-edit date field that keeps its date in m_date and treats the text only as
 * input to parse. Typing sets the date as soon as the text is complete and valid; otherwise
 * commit(), run on leaving, Enter, stepping and confirmAll, either accepts the text or marks the
 * box refused, which tints it, sets a tooltip with the reason and leaves m_date unchanged.
 * render() writes m_date back as text, in the edit format while focused and in the display format
 * otherwise, but never over a refused text. A calendar popup, created on first use, and the
 * up/down keys also end in setDate.
 */
#include "ui/widgets/DateBox.h"

#include "app/Clock.h"
#include "ui/Desktop.h"

#include <QAction>
#include <QCalendarWidget>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QTimer>
#include <QToolTip>

namespace velmora {

namespace {

const QString kEditFormat = QStringLiteral("dd.MM.yyyy");
const QColor kRefusedColour(255, 200, 200);

// A small calendar sheet; the toolkit has no standard icon for it.
QIcon calendarIcon()
{
    // A 16 by 16 transparent pixmap with a framed page, a coloured band along its top and a
    // three-by-four grid of dots.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QColor(90, 90, 90));
    p.setBrush(Qt::white);
    p.drawRect(1, 2, 13, 12);
    p.fillRect(2, 3, 12, 3, QColor(70, 110, 170));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 90, 90));
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 4; ++col)
            p.drawRect(3 + col * 3, 7 + row * 2, 1, 1);
    return QIcon(pm);
}

// Typing may pass a text that is already a date but is meant to grow ("1.12.20" on the
// way to "1.12.2026"); such a text is taken only when the clerk leaves the box.
bool complete(const QString& text)
{
    const QString t = text.trimmed();
    // A cleared box is often about to be retyped: the blank counts when the clerk leaves.
    if (t.isEmpty())
        return false;
    // Bare digits are complete only at eight (ddMMyyyy); six digits, which parse would read, still
    // wait for the clerk to leave.
    static const QRegularExpression digits(QStringLiteral("^\\d+$"));
    if (digits.match(t).hasMatch())
        return t.size() == 8;
    // With separators the text is complete once it ends in a separator followed by four digits.
    static const QRegularExpression fullYear(QStringLiteral("[./,\\- ]\\d{4}$"));
    return fullYear.match(t).hasMatch();
}

} // namespace

DateBox::DateBox(QWidget* parent) : QLineEdit(parent)
{
    // Typed input is held to digits and the separator characters, at most ten of them.
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9./,\\- ]{0,10}")), this));
    setPlaceholderText(QStringLiteral("дд.мм.гггг"));
    QAction* pick = addAction(calendarIcon(), QLineEdit::TrailingPosition);
    pick->setToolTip(QStringLiteral("Календарь (Alt+Вниз)"));
    connect(pick, &QAction::triggered, this, &DateBox::showCalendar);
    // textEdited fires only for user edits, so render's setText never re-enters the parser.
    connect(this, &QLineEdit::textEdited, this, &DateBox::textEdited);
}

QDate DateBox::parse(const QString& text, bool* ok)
{
    *ok = false;
    const QString t = text.trimmed();
    // A blank is a valid reading, a null date with ok true; whether the box may be blank is left
    // to the callers.
    if (t.isEmpty()) {
        *ok = true;
        return {};
    }
    QString day, month, year;
    static const QRegularExpression digits(QStringLiteral("^\\d+$"));
    if (digits.match(t).hasMatch()) {
        // Bare digits split as two for the day, two for the month and the rest for the year: eight
        // digits give a four-digit year, six a two-digit one.
        if (t.size() != 8 && t.size() != 6)
            return {};
        day = t.mid(0, 2);
        month = t.mid(2, 2);
        year = t.mid(4);
    } else {
        static const QRegularExpression separators(QStringLiteral("[./,\\- ]+"));
        const QStringList parts = t.split(separators);
        if (parts.size() != 3)
            return {};
        day = parts[0];
        month = parts[1];
        year = parts[2];
        // Every part must be digits, so a part left empty by a separator at either end refuses the
        // text.
        for (const QString& p : parts)
            if (!digits.match(p).hasMatch())
                return {};
        if (day.size() > 2 || month.size() > 2 || (year.size() != 2 && year.size() != 4))
            return {};
    }
    int y = year.toInt();
    // Two-digit years count from 2000: "25" becomes 2025.
    if (year.size() == 2)
        y += 2000;
    if (y < 1900 || y > 2100)
        return {};
    // QDate refuses a day that does not exist, so such text gives ok false.
    const QDate d(y, month.toInt(), day.toInt());
    if (!d.isValid())
        return {};
    *ok = true;
    return d;
}

void DateBox::setDate(const QDate& date)
{
    const QDate d = date.isValid() ? date : QDate();
    // Setting a date always clears a refusal, so the refused text gives way to the new date;
    // dateChanged is emitted only when the date really differs.
    setRefused(false, false);
    const bool changed = d != m_date;
    m_date = d;
    render();
    if (changed)
        Q_EMIT dateChanged(m_date);
}

void DateBox::setDisplayFormat(const QString& format)
{
    m_displayFormat = format;
    render();
    updateGeometry();
}

void DateBox::render()
{
    // A refused text stays exactly as typed until something clears the refusal.
    if (m_refused)
        return;
    QString shown;
    if (m_date.isValid())
        shown = hasFocus() || m_displayFormat.isEmpty() ? m_date.toString(kEditFormat)
                                                        : locale().toString(m_date, m_displayFormat);
    if (shown != text())
        setText(shown);
}

void DateBox::setDateRange(const QDate& minimum, const QDate& maximum)
{
    m_minimum = minimum;
    m_maximum = maximum;
    if (m_calendar)
        m_calendar->setDateRange(minimum.isValid() ? minimum : QDate(100, 1, 1), maximum.isValid() ? maximum : QDate(9999, 12, 31));
}

bool DateBox::outOfRange(const QDate& d) const
{
    // A null date is never out of range.
    return d.isValid() && ((m_minimum.isValid() && d < m_minimum) || (m_maximum.isValid() && d > m_maximum));
}

bool DateBox::commit()
{
    // Away from the box a long display format shows the stored date in words, which is no
    // typed text to read back: the date stands as it is.
    if (!m_refused && !hasFocus() && !m_displayFormat.isEmpty() && m_date.isValid()
        && text() == locale().toString(m_date, m_displayFormat))
        return true;
    bool ok = false;
    const QDate d = parse(text(), &ok);
    // Refused when unreadable, blank in a box that is not nullable, or outside the range; tell
    // pops the reason up.
    if (!ok || (d.isNull() && !m_nullable) || outOfRange(d)) {
        setRefused(true, true);
        return false;
    }
    setRefused(false, false);
    if (d != m_date) {
        m_date = d;
        Q_EMIT dateChanged(m_date);
    }
    return true;
}

void DateBox::textEdited(const QString& text)
{
    // Incomplete text clears the red tint without changing the date; commit decides when the clerk
    // leaves.
    if (!complete(text)) {
        setRefused(false, false);
        return;
    }
    bool ok = false;
    const QDate d = parse(text, &ok);
    if (!ok || (d.isNull() && !m_nullable) || outOfRange(d)) {
        // Said aloud only when the clerk tries to leave; the colour is enough while typing.
        setRefused(true, false);
        return;
    }
    setRefused(false, false);
    if (d != m_date) {
        m_date = d;
        Q_EMIT dateChanged(m_date);
    }
}

QString DateBox::refusalText() const
{
    // The sentence follows the text: blank, a real date outside the range, a day-month-year shape
    // with no such day, or anything else.
    const QString typed = text().trimmed();
    if (typed.isEmpty())
        return QStringLiteral("Укажите дату.");
    bool ok = false;
    const QDate d = parse(typed, &ok);
    if (ok && outOfRange(d))
        return QStringLiteral("Дата %1 вне допустимых пределов (%2 – %3).")
            .arg(d.toString(QStringLiteral("dd.MM.yyyy")),
                 m_minimum.isValid() ? m_minimum.toString(QStringLiteral("dd.MM.yyyy")) : QStringLiteral("…"),
                 m_maximum.isValid() ? m_maximum.toString(QStringLiteral("dd.MM.yyyy")) : QStringLiteral("…"));
    // Day, month and year written out, only no such day: it does not exist. Anything else is
    // not written as a date at all.
    static const QRegularExpression written(QStringLiteral("^\\d{1,2}[./,\\- ]+\\d{1,2}[./,\\- ]+(\\d{2}|\\d{4})$"));
    if (written.match(typed).hasMatch())
        return QStringLiteral("Даты «%1» не существует.").arg(typed);
    return QStringLiteral("«%1» — не дата в виде ДД.ММ.ГГГГ.").arg(typed);
}

bool DateBox::confirmAll(QWidget* root, const std::function<void(DateBox*)>& reveal)
{
    if (!root)
        return true;
    // Boxes are checked in findChildren order and the first refusal stops the loop; every box
    // before it has already taken its text through commit.
    for (DateBox* d : root->findChildren<DateBox*>()) {
        if (d->isHidden() || !d->isEnabled() || d->isReadOnly() || d->commit())
            continue;
        if (reveal)
            reveal(d);
        d->setFocus(Qt::OtherFocusReason);
        Desktop::instance().message(root, QStringLiteral("Неверная дата"),
                                    d->refusalText() + QLatin1Char(' ')
                                        + (d->isNullable() ? QStringLiteral("Исправьте её или очистите поле.")
                                                           : QStringLiteral("Исправьте её.")),
                                    Desktop::Icon::Warning);
        return false;
    }
    return true;
}

void DateBox::setRefused(bool refused, bool tell)
{
    // The normal palette is saved only on the first refusal, so a second one cannot save the red
    // palette as normal.
    if (refused && !m_refused) {
        m_normal = palette();
        QPalette p = m_normal;
        p.setColor(QPalette::Base, kRefusedColour);
        setPalette(p);
    } else if (!refused && m_refused) {
        setPalette(m_normal);
        setToolTip({});
    }
    m_refused = refused;
    if (!refused)
        return;
    const QString tip = refusalText() + QStringLiteral(" Введите дату в виде ДД.ММ.ГГГГ; дата не изменена.");
    // Every refusal sets the tooltip, silent ones while typing included; only with tell is it also
    // popped up.
    setToolTip(tip);
    // Shown a moment later: the key that moved the focus away would close it at once.
    if (tell && isVisible())
        QTimer::singleShot(250, this, [this] {
            // Not over a message box that says the same (the box's window is not active then).
            if (m_refused && isVisible() && isActiveWindow())
                QToolTip::showText(mapToGlobal(rect().bottomLeft()), toolTip(), this);
        });
}

void DateBox::step(int steps)
{
    // A refused text blocks stepping; an empty box gets today rather than a step.
    if (!commit())
        return;
    if (!m_date.isValid()) {
        setDate(Clock::today());
        return;
    }
    // The part of dd.MM.yyyy under the caret is the one that moves.
    const int pos = cursorPosition();
    QDate d;
    // Caret at 0 to 2 moves the day, 3 to 5 the month, 6 or more the year: in "dd.MM.yyyy" the
    // caret at 4 steps the month.
    if (pos >= 6)
        d = m_date.addYears(steps);
    else if (pos >= 3)
        d = m_date.addMonths(steps);
    else
        d = m_date.addDays(steps);
    // Steps outside 1900 to 2100, the years parse accepts, are ignored.
    if (d.year() < 1900 || d.year() > 2100)
        return;
    setDate(d);
    // setDate rewrites the text, so the caret is put back where it was.
    setCursorPosition(pos);
}

void DateBox::keyPressEvent(QKeyEvent* e)
{
    const bool alt = e->modifiers() & Qt::AltModifier;
    // Alt+Down or F4 opens the calendar; Up and Down step the date and never reach QLineEdit.
    if ((e->key() == Qt::Key_Down && alt) || e->key() == Qt::Key_F4) {
        showCalendar();
        return;
    }
    if (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down) {
        step(e->key() == Qt::Key_Up ? 1 : -1);
        return;
    }
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // A refused date must not let Enter reach the dialog's default button.
        if (!commit()) {
            e->accept();
            return;
        }
        // After a successful commit the text is rewritten as dd.MM.yyyy before Enter goes on to
        // the base class.
        render();
    }
    QLineEdit::keyPressEvent(e);
}

void DateBox::focusInEvent(QFocusEvent* e)
{
    // Entering the box swaps a worded display text for digits that can be typed over.
    render();
    QLineEdit::focusInEvent(e);
}

void DateBox::focusOutEvent(QFocusEvent* e)
{
    // Focus lost to the calendar popup does not commit, so opening the calendar never refuses a
    // half-typed text.
    if (e->reason() != Qt::PopupFocusReason && commit())
        render();
    QLineEdit::focusOutEvent(e);
}

void DateBox::changeEvent(QEvent* e)
{
    QLineEdit::changeEvent(e);
    // The display text comes from the widget's locale, so a locale change rewrites it.
    if (e->type() == QEvent::LocaleChange)
        render();
}

QSize DateBox::sizeHint() const
{
    const QFontMetrics fm(font());
    QString sample = QStringLiteral("00.00.00000");
    if (!m_displayFormat.isEmpty())
        sample = locale().toString(QDate(2026, 9, 30), m_displayFormat) + QStringLiteral("0");
    // Text, the calendar button and the frame's margins.
    const int w = fm.horizontalAdvance(sample) + 16 + 6 + 14;
    return {w, QLineEdit::sizeHint().height()};
}

QSize DateBox::minimumSizeHint() const
{
    // The minimum width is the preferred one, so layouts do not squeeze the box below its text.
    return {sizeHint().width(), QLineEdit::minimumSizeHint().height()};
}

QCalendarWidget* DateBox::calendar() const
{
    return m_calendar;
}

void DateBox::showCalendar()
{
    if (!isEnabled() || isReadOnly())
        return;
    if (!m_calendar) {
        // Created as a child popup; clicked and activated both choose the date, and setDateRange
        // is run again now that the calendar exists to take the limits.
        m_calendar = new QCalendarWidget(this);
        m_calendar->setWindowFlags(Qt::Popup);
        m_calendar->setObjectName(QStringLiteral("calendar"));
        m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        // Its own typed-date editor mangles text typed into it; the box itself is for typing.
        m_calendar->setDateEditEnabled(false);
        connect(m_calendar, &QCalendarWidget::clicked, this, &DateBox::calendarChosen);
        setDateRange(m_minimum, m_maximum);
        connect(m_calendar, &QCalendarWidget::activated, this, &DateBox::calendarChosen);
    }
    bool ok = false;
    const QDate typed = parse(text(), &ok);
    // The calendar opens on the typed date when it parses, otherwise on today.
    const QDate start = ok && typed.isValid() ? typed : Clock::today();
    m_calendar->setSelectedDate(start);
    m_calendar->setCurrentPage(start.year(), start.month());
    m_calendar->adjustSize();
    QPoint at = mapToGlobal(rect().bottomLeft());
    if (const QScreen* s = screen()) {
        const QRect room = s->availableGeometry();
        const QSize size = m_calendar->sizeHint();
        // When it does not fit below the box it opens above it; horizontally it is kept within the
        // screen's available area.
        if (at.y() + size.height() > room.bottom())
            at.setY(mapToGlobal(QPoint(0, 0)).y() - size.height());
        at.setX(qBound(room.left(), at.x(), qMax(room.left(), room.right() - size.width())));
    }
    m_calendar->move(at);
    m_calendar->show();
    m_calendar->setFocus(Qt::PopupFocusReason);
}

void DateBox::calendarChosen(const QDate& date)
{
    if (m_calendar)
        m_calendar->hide();
    // Focus comes back before setDate, so the chosen date is rendered in the typing format.
    setFocus(Qt::PopupFocusReason);
    setDate(date);
}

} // namespace velmora
