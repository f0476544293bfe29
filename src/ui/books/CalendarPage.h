#pragma once

#include "ui/books/VocabPage.h"

#include <QDate>

class QGridLayout;
class QLabel;
class QSpinBox;
class QToolButton;

namespace velmora {

// "Календарь": a year of the production calendar as twelve month grids. Weekends, holidays and
// moved days off come from the rules; a click marks a day working or non-working (a decreed
// transfer, a working Saturday) and a second click takes the mark back.
class CalendarPage : public VocabPage {
    Q_OBJECT
public:
    explicit CalendarPage(DataModule* dm, QWidget* parent = nullptr);

    void PageShow() override;
    bool PageHide() override { return true; } // every click is stored at once
    bool PageSave() override { return true; }

    // The button of a day in the shown year (for tests), or null.
    QToolButton* dayButton(const QDate& day) const;

public Q_SLOTS:
    void spYearChange(int year);
    void DayClick(const QDate& day);

private:
    void showYear();
    void showSummary();
    void paintDay(QToolButton* b, const QDate& day) const;

    QSpinBox* spYear;
    QLabel* lblSummary;
    QGridLayout* m_months;
    QList<QToolButton*> m_days; // index: day of the year - 1
};

} // namespace velmora
