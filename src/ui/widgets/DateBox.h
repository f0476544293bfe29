#pragma once

#include <QDate>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>

#include <functional>

class QCalendarWidget;

namespace velmora {

// The one date box of the program. The clerk types the date (dd.MM.yyyy, d.M.yy or just
// the digits ddMMyyyy), picks it from the calendar, or steps it with the up/down keys
// while the box has focus; nothing else changes it. A blank box means no date. A text
// that is no date is refused: the box keeps it, turns red and the date stays as it was.
class DateBox : public QLineEdit {
    Q_OBJECT
public:
    explicit DateBox(QWidget* parent = nullptr);

    // Null when the box is blank.
    QDate date() const { return m_date; }
    // Shows the date (a null date blanks the box); emits dateChanged when it differs.
    void setDate(const QDate& date);

    // Format shown while the box has no focus (the Russian locale's month names); while it
    // has focus the date is shown as dd.MM.yyyy for typing.
    void setDisplayFormat(const QString& format);
    // A box that must always hold a date refuses a blank.
    void setNullable(bool nullable) { m_nullable = nullable; }
    bool isNullable() const { return m_nullable; }
    // Dates outside the range are refused like a date that does not exist (null: no limit).
    void setDateRange(const QDate& minimum, const QDate& maximum);
    QDate minimumDate() const { return m_minimum; }
    QDate maximumDate() const { return m_maximum; }

    // Takes the typed text as the date. False (box highlighted) when it is no date.
    bool commit();
    bool isRefused() const { return m_refused; }
    // Why the text was refused, in a sentence: "Даты «31.02.2026» не существует."
    QString refusalText() const;

    // Every date box of `root` that is shown and enabled takes its text; the first that refuses
    // it is named in a message box ("Неверная дата") and gets the focus after `reveal` has
    // brought it to the front (a tab page). False then: the command asked for must not run on
    // the date the box showed before.
    static bool confirmAll(QWidget* root, const std::function<void(DateBox*)>& reveal = {});

    void showCalendar();
    QCalendarWidget* calendar() const;

    // The text read as a date: null and ok for a blank; ok false when it is no date.
    static QDate parse(const QString& text, bool* ok);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void dateChanged(const QDate& date);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void textEdited(const QString& text);
    void render();
    void setRefused(bool refused, bool tell);
    void step(int steps);
    void calendarChosen(const QDate& date);

    QDate m_date;
    QString m_displayFormat;
    bool m_nullable = true;
    QDate m_minimum, m_maximum;
    bool outOfRange(const QDate& d) const;
    bool m_refused = false;
    QPalette m_normal;
    QCalendarWidget* m_calendar = nullptr; // a child: it goes with the box
};

} // namespace velmora
