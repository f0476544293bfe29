#pragma once

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace velmora {

class DataModule;

// "Параметры": the establishment's details, the start-up behaviour, the journal's font and the
// backup folder. "Сохранить" writes the settings rows and Inquiry.ini together.
class SetupForm : public QDialog {
    Q_OBJECT
public:
    explicit SetupForm(DataModule* dm, QWidget* parent = nullptr);

    QTabWidget* pcSetup = nullptr;
    QLineEdit* edStorePath = nullptr;
    QPushButton* btnBrowse = nullptr;
    QLineEdit* edEsmt = nullptr;
    QLineEdit* edDirPos = nullptr;
    QLineEdit* edDirName = nullptr;
    QCheckBox* chbAutoLogin = nullptr;
    QCheckBox* chbDueWorkdays = nullptr;
    QSpinBox* edMaxExtensions = nullptr;
    QCheckBox* chbReminders = nullptr;
    QButtonGroup* rgOnStartup = nullptr;
    QComboBox* cbFonts = nullptr;
    QSpinBox* edFontSize = nullptr;
    QLineEdit* edBackupPath = nullptr;
    QPushButton* btnBrowseBackup = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

public Q_SLOTS:
    void FormShow();
    void btnBrowseBackupClick();
    void btnOkClick();

protected:
    void showEvent(QShowEvent* e) override;

private:
    DataModule* m_dm;
};

} // namespace velmora
