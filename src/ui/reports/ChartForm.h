#pragma once

#include "data/journal/ChartCounts.h"

#include <QDate>
#include <QDialog>
#include <QStringList>

class QButtonGroup;
class QComboBox;
class QPushButton;
class QRadioButton;
class QScrollArea;

class QChartView;

namespace velmora {

class DataModule;
class DateBox;

// "Диаграммы": how the inquiries of a period spread over one dimension, as bars or a pie; the
// points can go to a workbook or the picture to a file.
class ChartForm : public QDialog {
    Q_OBJECT
public:
    // kindNames and kindIds: the main window's journal tabs, "Все" and "0" first; currentKind:
    // the tab to preselect.
    ChartForm(DataModule* dm, const QStringList& kindNames, const QStringList& kindIds, int currentKind,
              const QDate& today, QWidget* parent = nullptr);
    ~ChartForm() override;

    // The points on the chart now (both kinds of chart hold the same).
    const QList<ChartGroup>& points() const { return m_points; }
    bool showsPie() const;
    // The chart as drawn now, at its current size.
    QImage picture() const;
    QString lastWorkbook() const { return m_lastWorkbook; }

public Q_SLOTS:
    void cbDependOnChange(int index);
    void cbInqTypeChange(int index);
    void rgChartKindClick(int index);
    void btnShowClick();
    void btnExcelClick();
    void btnSaveClick();

private:
    void FormCreate();
    void redraw();
    QString outputFolder() const;

    DataModule* m_dm;
    QDate m_today;
    QStringList m_kindIds;
    QList<ChartGroup> m_points;
    QString m_lastWorkbook;

    QComboBox* cbInqType;
    QComboBox* cbDependOn;
    DateBox* dtDateStart;
    DateBox* dtDateEnd;
    QButtonGroup* rgChartKind;
    QButtonGroup* rgDate;
    QPushButton* btnShow;
    QPushButton* btnExcel;
    QPushButton* btnSave;
    QPushButton* btnCancel;
    QScrollArea* m_scroll;
    QChartView* Chart1;
};

} // namespace velmora
