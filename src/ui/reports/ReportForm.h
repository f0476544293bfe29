#pragma once

#include "reports/ReportRun.h"

#include <QDate>
#include <QDialog>
#include <QStringList>

class QComboBox;
class QLabel;
class QFormLayout;
class QCheckBox;
class QListWidget;
class QPushButton;

namespace velmora {

class DataModule;
class DateBox;

// "Параметры отчёта": the user picks a report kind, a period and the filters that the kind uses,
// then "Показать" builds it and opens the result. The window stays open for the next report.
class ReportForm : public QDialog {
    Q_OBJECT
public:
    // kindNames and kindIds: the main window's journal tabs, "Все" and "0" first.
    ReportForm(DataModule* dm, const QStringList& kindNames, const QStringList& kindIds, const QDate& today,
               QWidget* parent = nullptr);
    ~ReportForm() override;

    // What the controls ask for now (kind 4's checked executives included).
    ReportRequest request() const;
    // The file of the last report that was written (empty before one).
    QString lastFile() const { return m_lastFile; }

public Q_SLOTS:
    void FormShow();
    void cbReportKindChange(int index);
    void dtStartExit();
    void dtEndExit();
    void btnSelectAllClick();
    void btnExecuteClick();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void FormCreate();
    QString outputFolder() const;
    void openResult(const QString& path);

    DataModule* m_dm;
    QDate m_today;
    QStringList m_kindIds;
    QStringList m_executiveIds; // "0" first, for "Все"
    QString m_lastFile;
    bool m_shown = false;

    QComboBox* cbReportKind;
    DateBox* dtStart;
    DateBox* dtEnd;
    QComboBox* cbInqType;
    QComboBox* cbCategory;
    QComboBox* cbLocation;
    QComboBox* cbExecutive;
    QLabel* lblUsers;
    QListWidget* chlUsers;
    QCheckBox* chbWorkingDays;
    QFormLayout* m_form = nullptr;
    QPushButton* btnSelectAll;
    QPushButton* btnExecute;
    QPushButton* btnClose;
};

} // namespace velmora
