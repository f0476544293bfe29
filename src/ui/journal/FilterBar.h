#pragma once

#include "data/journal/JournalFilters.h"

#include <QDate>
#include <QGroupBox>
#include <QStringList>

class QComboBox;

namespace velmora {

class DataModule;
class YearSpinBox;

// "Отбор": a parameter and its value narrow the journal, the year field switches the working
// year; the quick filters of the "Обращения" menu land here too. Each change of the rows
// shown is announced, so the window can update its status line.
class FilterBar : public QGroupBox {
    Q_OBJECT
public:
    FilterBar(const QDate& today, QWidget* parent = nullptr);

    void attach(DataModule* dm);
    // Chooses the value that names `name` (a user, at start-up), as choosing it does.
    void chooseValue(const QString& name);
    // No value chosen; the condition stays as it is until the caller lifts it.
    void clearValue();
    // "Parameter: value" while a value narrows the journal, for the printout's heading.
    QString filterLine() const;

public Q_SLOTS:
    void cbParamSelectChange(int index);
    void cbParamValueChange(int index);
    void udYearChangingEx(int from, int to);
    void showWorkingYear();
    void applyQuick(filters::Quick which);
    // "Исполненные в срок ...": the triggering action's data is the days.
    void act3DaysExecute();
    void actFullListExecute();
    // "Повторные": inquiries whose applicant had written before, in any year.
    void actRepeatedExecute();

Q_SIGNALS:
    void rowsChanged();

private:
    DataModule* m_dm = nullptr;
    QDate m_today;
    QStringList m_paramIds;

public:
    QComboBox* cbParamSelect = nullptr;
    QComboBox* cbParamValue = nullptr;
    YearSpinBox* edYear = nullptr;
};

} // namespace velmora
