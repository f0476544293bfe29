/*
 * Shows one year of the work calendar as twelve month boxes of day buttons, each coloured by the
 * day's kind, with a legend and a count of working days. Choosing a year or showing the page
 * rebuilds every box. A click flips one day between working and non-working in the database, then
 * repaints that button and the count. Buttons are kept in day-of-year order, so a date finds its
 * button by index.
 */
#include "ui/books/CalendarPage.h"

#include "data/DataModule.h"
#include "data/terms/WorkCalendar.h"
#include "ui/Guard.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QScrollArea>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmora {

namespace {

struct Look {
    const char* background;
    const char* tip;
};

// Colour and tooltip for each kind of day. An empty background means the default look, used for
// ordinary working days. The return after the switch covers values outside the listed kinds.
Look lookOf(WorkCalendar::Day kind)
{
    switch (kind) {
    case WorkCalendar::Day::Working:
        return {"", "рабочий день"};
    case WorkCalendar::Day::Weekend:
        return {"#f6d5d5", "выходной"};
    case WorkCalendar::Day::Holiday:
        return {"#e89090", "нерабочий праздничный день"};
    case WorkCalendar::Day::MovedDayOff:
        return {"#f2b27a", "выходной, перенесённый с праздника"};
    case WorkCalendar::Day::MarkedOff:
        return {"#c5a3e0", "нерабочий день (перенос, отмечен вручную)"};
    case WorkCalendar::Day::MarkedWorking:
        return {"#a8dca8", "рабочий день (отмечен вручную)"};
    }
    return {"", ""};
}

QLabel* legendItem(WorkCalendar::Day kind, QWidget* parent)
{
    const Look look = lookOf(kind);
    auto* l = new QLabel(QString::fromUtf8(look.tip), parent);
    // Ordinary working days have no colour, so their label gets no style sheet.
    if (*look.background)
        l->setStyleSheet(QStringLiteral("QLabel { background: %1; padding: 1px 4px; }").arg(QLatin1String(look.background)));
    return l;
}

} // namespace

CalendarPage::CalendarPage(DataModule* dm, QWidget* parent) : VocabPage(dm, "tshCalendar", 1195, parent)
{
    spYear = new QSpinBox(this);
    spYear->setObjectName(QStringLiteral("spYear"));
    spYear->setRange(1990, 2100);
    // The value is set before the valueChanged connection, so building the page draws no months;
    // the first grid appears on PageShow.
    spYear->setValue(dm->workingYear() > 0 ? dm->workingYear() : QDate::currentDate().year());
    auto* hint = new QLabel(QStringLiteral("Выходные и праздники рассчитываются сами. Щелчок по дню отмечает его "
                                           "рабочим или нерабочим (перенос по постановлению правительства), "
                                           "повторный щелчок снимает отметку."),
                            this);
    hint->setWordWrap(true);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Год"), this));
    top->addWidget(spYear);
    top->addWidget(hint, 1);

    auto* legend = new QHBoxLayout;
    // Working days are left out of the legend: they are the uncoloured buttons.
    for (auto k : {WorkCalendar::Day::Weekend, WorkCalendar::Day::Holiday, WorkCalendar::Day::MovedDayOff,
                   WorkCalendar::Day::MarkedOff, WorkCalendar::Day::MarkedWorking})
        legend->addWidget(legendItem(k, this));
    legend->addStretch();

    auto* area = new QScrollArea(this);
    area->setWidgetResizable(true);
    auto* months = new QWidget(area);
    m_months = new QGridLayout(months);
    m_months->setSpacing(6);
    area->setWidget(months);

    lblSummary = new QLabel(this);
    lblSummary->setObjectName(QStringLiteral("lblSummary"));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(legend);
    layout->addWidget(area, 1);
    layout->addWidget(lblSummary);

    connect(spYear, &QSpinBox::valueChanged, this, &CalendarPage::spYearChange);
}

void CalendarPage::PageShow()
{
    guarded(this, [this] {
        // Another workstation may have marked days since the program started.
        m_dm->calendar().load(m_dm->db());
        showYear();
    });
}

void CalendarPage::spYearChange(int) { showYear(); }

QToolButton* CalendarPage::dayButton(const QDate& day) const
{
    if (day.year() != spYear->value())
        return nullptr;
    return m_days.value(day.dayOfYear() - 1);
}

void CalendarPage::showYear()
{
    const int year = spYear->value();
    // Deleting each month box also deletes its day buttons, so m_days is cleared next and never
    // keeps pointers to them.
    while (QLayoutItem* item = m_months->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_days.clear();
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    static const char* const kWeekdays[] = {"Пн", "Вт", "Ср", "Чт", "Пт", "Сб", "Вс"};
    for (int month = 1; month <= 12; ++month) {
        QString name = ru.standaloneMonthName(month, QLocale::LongFormat);
        // Russian standalone month names come in lower case; the first letter is raised for the
        // box title.
        name[0] = name[0].toUpper();
        auto* box = new QGroupBox(name);
        auto* grid = new QGridLayout(box);
        grid->setSpacing(1);
        grid->setContentsMargins(4, 4, 4, 4);
        for (int c = 0; c < 7; ++c) {
            auto* h = new QLabel(QString::fromUtf8(kWeekdays[c]), box);
            h->setAlignment(Qt::AlignCenter);
            grid->addWidget(h, 0, c);
        }
        const QDate first(year, month, 1);
        int row = 1;
        // Columns run from Monday (0) to Sunday (6), and a new row starts after each Sunday. In a
        // month that begins on a Sunday, the 1st sits alone in row 1, column 6, and the 2nd opens
        // row 2 at column 0.
        for (QDate d = first; d.month() == month; d = d.addDays(1)) {
            auto* b = new QToolButton(box);
            b->setText(QString::number(d.day()));
            b->setAutoRaise(false);
            b->setFixedSize(26, 22);
            connect(b, &QToolButton::clicked, this, [this, d] { DayClick(d); });
            paintDay(b, d);
            grid->addWidget(b, row, d.dayOfWeek() - 1);
            if (d.dayOfWeek() == 7)
                ++row;
            // Buttons are appended in date order from 1 January, so index 0 is 1 January and 1
            // March of a leap year is index 60, which is what dayButton relies on.
            m_days.append(b);
        }
        // Four months per row: month 5 goes to row 1, column 0, and month 12 to row 2, column 3.
        m_months->addWidget(box, (month - 1) / 4, (month - 1) % 4);
    }
    showSummary();
}

void CalendarPage::showSummary()
{
    const int year = spYear->value();
    int working = 0, marked = 0;
    const WorkCalendar& cal = m_dm->calendar();
    // Walks every date of the year. Non-working days are the rest of the year's length, so 247
    // working days in a 366-day year leave 119.
    for (QDate d(year, 1, 1); d.year() == year; d = d.addDays(1)) {
        working += cal.isWorking(d) ? 1 : 0;
        marked += cal.isMarked(d) ? 1 : 0;
    }
    QString text = QStringLiteral("Рабочих дней в %1 году: %2, нерабочих: %3. Отмечено вручную: %4.")
                       .arg(year)
                       .arg(working)
                       .arg(QDate(year, 1, 1).daysInYear() - working)
                       .arg(marked);
    // Years before the first rule year get no computed holidays, so the summary asks for them to
    // be marked by hand.
    if (year < WorkCalendar::kFirstRuleYear)
        text += QStringLiteral(" До %1 года праздники не рассчитываются: отметьте их сами.").arg(WorkCalendar::kFirstRuleYear);
    lblSummary->setText(text);
}

void CalendarPage::paintDay(QToolButton* b, const QDate& day) const
{
    const WorkCalendar::Day kind = m_dm->calendar().kind(day);
    const Look look = lookOf(kind);
    b->setStyleSheet(*look.background ? QStringLiteral("QToolButton { background: %1; border: 1px solid #b0b0b0; }")
                                            .arg(QLatin1String(look.background))
                                      : QStringLiteral("QToolButton { border: 1px solid #d0d0d0; }"));
    b->setToolTip(QStringLiteral("%1 — %2").arg(day.toString(QStringLiteral("dd.MM.yyyy")), QString::fromUtf8(look.tip)));
    // The day's working state is stored as a dynamic property on the button, readable apart from
    // its colour.
    b->setProperty("working", m_dm->calendar().isWorking(day));
}

void CalendarPage::DayClick(const QDate& day)
{
    guarded(this, [this, day] {
        WorkCalendar& cal = m_dm->calendar();
        // Stores the opposite of the day's current state, so a second click undoes the first; then
        // that day's button is repainted and the year recounted.
        cal.setWorking(m_dm->db(), day, !cal.isWorking(day));
        if (QToolButton* b = dayButton(day))
            paintDay(b, day);
        showSummary();
    });
}

} // namespace velmora
