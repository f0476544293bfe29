#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace velmora {

class DataModule;
class DateBox;

// The administrator's "Журнал изменений": every recorded change, deleted inquiries included,
// newest first, filtered by period, user, kind of event and registration number; exported to a
// workbook with the chain's head; "Проверить целостность" checks the hash chain.
class ChangeLogForm : public QDialog {
    Q_OBJECT
public:
    explicit ChangeLogForm(DataModule* dm, QWidget* parent = nullptr);

    DateBox* dFrom;
    DateBox* dTo;
    QComboBox* cbUser;
    QComboBox* cbAction;
    QLineEdit* edRegNum;
    QTableWidget* grHistory;
    QLabel* lblCount;
    QPushButton* btnExport;
    QPushButton* btnVerify;
    QPushButton* btnClose;

public Q_SLOTS:
    void applyFilter();
    void btnExportClick();
    void btnVerifyClick();

private:
    DataModule* m_dm;
};

} // namespace velmora
