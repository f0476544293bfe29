/*
 * Implements the "Отбор" box. Choosing a parameter fills the value list from a lookup, choosing a
 * value sets the journal's "param" condition, and stepping the year switches the data module's
 * working year. The quick-menu slots set the "menu" condition instead, which leaves "param" as it
 * is. Most slots do nothing until attach supplies the data module. The slots that change the
 * condition or the year emit rowsChanged after trying, whether or not the change succeeded.
 */
#include "ui/journal/FilterBar.h"

#include "data/search/Applicants.h"
#include "data/DataModule.h"
#include "ui/Guard.h"
#include "ui/journal/JournalCondition.h"
#include "ui/widgets/YearSpinBox.h"

#include <QAction>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>

namespace velmora {

namespace {

// A parameter's position here is the index passed to filters::parameter. kParamLookup gives the
// lookup list each one fills from, so "Отв. исполнитель" and "Исполнитель" list the same names
// (lookup 0) but filter by different indexes.
const char* const kParamItems[] = {"Отв. исполнитель", "Тема запроса", "Категория", "Статус заявителя", "Результат",
                                   "Исполнитель"};
const int kParamLookup[] = {0, 1, 2, 3, 4, 0};

} // namespace

FilterBar::FilterBar(const QDate& today, QWidget* parent)
    : QGroupBox(QStringLiteral("Отбор"), parent), m_today(today)
{
    setProperty("helpContext", 1225);
    setObjectName(QStringLiteral("gbSelect"));
    auto* gl = new QHBoxLayout(this);
    cbParamSelect = new QComboBox(this);
    cbParamSelect->setObjectName(QStringLiteral("cbParamSelect"));
    for (const char* item : kParamItems)
        cbParamSelect->addItem(QString::fromUtf8(item));
    cbParamValue = new QComboBox(this);
    cbParamValue->setObjectName(QStringLiteral("cbParamValue"));
    // Wide enough for a user's full name; longer topic names show in the open list.
    cbParamValue->setMinimumWidth(
        qMin(cbParamValue->fontMetrics().horizontalAdvance(QStringLiteral("Смирнова Ольга Викторовна")) + 40, 300));
    cbParamSelect->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The parameter box is never narrower than its widest item.
    cbParamSelect->setMinimumWidth(cbParamSelect->sizeHint().width());
    cbParamValue->setMaxVisibleItems(20);
    edYear = new YearSpinBox(this);
    edYear->setObjectName(QStringLiteral("edYear"));
    // The year starts at today's year; the range limits stepping to 2005–2100.
    edYear->setRange(2005, 2100);
    edYear->setGroupSeparatorShown(false);
    edYear->setValue(m_today.year());
    edYear->setMinimumWidth(edYear->sizeHint().width());
    gl->addWidget(cbParamSelect);
    gl->addWidget(cbParamValue, 1);
    gl->addWidget(edYear);

    connect(cbParamSelect, &QComboBox::activated, this, &FilterBar::cbParamSelectChange);
    connect(cbParamValue, &QComboBox::activated, this, &FilterBar::cbParamValueChange);
    connect(edYear, &YearSpinBox::yearStepped, this, &FilterBar::udYearChangingEx);
}

void FilterBar::attach(DataModule* dm)
{
    m_dm = dm;
}

void FilterBar::chooseValue(const QString& name)
{
    // Starts at 1 to skip "Все"; the match ignores case. With no match, the value and the
    // condition stay as they are.
    for (int i = 1; i < cbParamValue->count(); ++i) {
        if (cbParamValue->itemText(i).compare(name, Qt::CaseInsensitive) == 0) {
            cbParamValue->setCurrentIndex(i);
            cbParamValueChange(i);
            return;
        }
    }
}

void FilterBar::clearValue()
{
    // Index -1 shows no value and emits no activated signal, so the condition in force is left
    // alone.
    cbParamValue->setCurrentIndex(-1);
}

QString FilterBar::filterLine() const
{
    // Index 0 ("Все") and -1 (nothing chosen) both give an empty line, since neither narrows the
    // journal.
    if (cbParamValue->currentIndex() <= 0)
        return {};
    return cbParamSelect->currentText() + QStringLiteral(": ") + cbParamValue->currentText();
}

void FilterBar::cbParamSelectChange(int index)
{
    if (!m_dm || index < 0)
        return;
    // m_paramIds[i] is the id of value item i+1, because "Все" holds index 0 and has no id.
    m_paramIds.clear();
    cbParamValue->clear();
    QStringList names;
    guarded(this, [&] { m_dm->LookupList(kParamLookup[index], names, QString(), m_paramIds); });
    cbParamValue->addItem(QStringLiteral("Все"));
    cbParamValue->addItems(names);
    // Only the responsible executor gets "Без исполнителя", with the id NULL; it is appended after
    // the lookup items, so ids and items stay aligned.
    if (index == 0) {
        cbParamValue->addItem(QStringLiteral("Без исполнителя"));
        m_paramIds << QStringLiteral("NULL");
    }
    // No value is chosen after a switch, and the previous "param" condition stays in force until
    // the user picks one.
    cbParamValue->setCurrentIndex(-1);
}

void FilterBar::cbParamValueChange(int index)
{
    if (!m_dm)
        return;
    // "Все", or an index with no id, lifts "param". With names [A, B] and ids [7, 9], index 2
    // selects id 9.
    if (index <= 0 || index - 1 >= m_paramIds.size())
        setJournalCondition(this, m_dm, QStringLiteral("param"), {});
    else
        setJournalCondition(this, m_dm, QStringLiteral("param"),
                            filters::parameter(cbParamSelect->currentIndex(), m_paramIds[index - 1]));
    Q_EMIT rowsChanged();
}

void FilterBar::udYearChangingEx(int from, int to)
{
    if (!m_dm)
        return;
    Q_UNUSED(from);
    // On failure the previous year (or none) stays in force; the field shows what is in force.
    guarded(this, [&] { m_dm->SetWorkingYear(quint16(to)); });
    showWorkingYear();
    Q_EMIT rowsChanged();
}

void FilterBar::showWorkingYear()
{
    // The blocker keeps showing the year from counting as a step by the user.
    const QSignalBlocker block(edYear);
    const quint16 year = m_dm ? m_dm->workingYear() : 0;
    // Working year 0 means none is in force; the field is then told so and given today's year.
    edYear->setNoYear(year == 0, m_today.year());
    if (year != 0)
        edYear->setValue(year);
}

void FilterBar::applyQuick(filters::Quick which)
{
    // Replaces the "menu" condition; a value chosen in the box stays in force alongside it.
    setJournalCondition(this, m_dm, QStringLiteral("menu"), filters::quick(which, m_today));
    Q_EMIT rowsChanged();
}

void FilterBar::act3DaysExecute()
{
    // The days come from the triggering action's data, so an action holding 3 gives answerTime(3,
    // ...); a call not made by an action does nothing.
    auto* a = qobject_cast<QAction*>(sender());
    if (!a)
        return;
    setJournalCondition(this, m_dm, QStringLiteral("menu"), filters::answerTime(a->data().toInt(), m_dm->db()));
    Q_EMIT rowsChanged();
}

void FilterBar::actRepeatedExecute()
{
    if (!m_dm)
        return;
    // The wait cursor covers only the marking and is restored before any result is used.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const bool marked = guarded(this, [&] { applicants::markRepeated(m_dm->db()); });
    QGuiApplication::restoreOverrideCursor();
    // The "Повторные" condition is set only when marking succeeded; otherwise the previous "menu"
    // condition stays.
    if (marked)
        setJournalCondition(this, m_dm, QStringLiteral("menu"), applicants::repeatedCondition());
    Q_EMIT rowsChanged();
}

void FilterBar::actFullListExecute()
{
    if (m_dm)
        guarded(this, [&] { m_dm->SetCondition(QStringLiteral("menu")); });
    Q_EMIT rowsChanged();
}

} // namespace velmora
