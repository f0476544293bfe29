#pragma once

#include "data/payments/PayeeDetails.h"

#include <optional>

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
struct WebClientOptions;

// "Параметры": the establishment's details, the start-up behaviour, the journal's font, the
// backup folder, the rules for terms and the web site's address, time-outs and proxy.
// "Сохранить" writes the settings rows and Inquiry.ini together.
class SetupForm : public QDialog {
    Q_OBJECT
public:
    explicit SetupForm(DataModule* dm, QWidget* parent = nullptr);

    QTabWidget* pcSetup = nullptr;
    QLineEdit* edStorePath = nullptr;
    QPushButton* btnBrowse = nullptr;
    QLineEdit* edEsmt = nullptr;
    // "Реквизиты": the payee of invoices, in the order of PayeeDetails.
    QList<QLineEdit*> edPayee;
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
    // "Сайт".
    QLineEdit* edWebUrl = nullptr;
    QSpinBox* edWebConnectTimeout = nullptr;
    QSpinBox* edWebTimeout = nullptr;
    QCheckBox* chbUseProxy = nullptr;
    QLineEdit* edProxyServer = nullptr;
    QSpinBox* edProxyPort = nullptr;
    QLineEdit* edProxyUser = nullptr;
    QLineEdit* edProxyPassword = nullptr;
    QPushButton* btnCheckWeb = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

public Q_SLOTS:
    void FormShow();
    void btnBrowseBackupClick();
    // A real request to the address as typed, with the proxy and time-outs as typed.
    void btnCheckWebClick();
    void btnOkClick();

protected:
    void showEvent(QShowEvent* e) override;

private:
    WebClientOptions webOptions() const;
    // False, having said why and shown the field, when the site's fields cannot be saved.
    bool webFieldsValid();
    // The details typed on "Реквизиты", or nullopt after saying what is wrong with them.
    std::optional<PayeeDetails> payeeDetails();

    DataModule* m_dm;
};

} // namespace velmora
