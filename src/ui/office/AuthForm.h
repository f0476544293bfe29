#pragma once

#include "data/office/Passwords.h"

#include <QDialog>
#include <QElapsedTimer>

#include <functional>

class QComboBox;
class QLabel;
class QTimer;
class QLineEdit;
class QPushButton;

namespace velmora {

class DataModule;

// Sign-in dialog: accepted only after a successful sign-in; "Выход" rejects.
class AuthForm : public QDialog {
    Q_OBJECT
public:
    explicit AuthForm(DataModule* dm, QWidget* parent = nullptr);

    // Started from the menu (--choose-base): a button "Папка..." picks another office's folder;
    // the dialog then closes with BaseChanged and chosenBase() names the folder.
    enum { BaseChanged = 2 };
    void offerBaseChoice(const QString& currentBase);
    QString chosenBase() const { return m_chosenBase; }

public Q_SLOTS:
    void FormShow();
    void btnOkClick();
    void showWait();

protected:
    void showEvent(QShowEvent* e) override;

private:
    DataModule* m_dm;
    QComboBox* cbUsername;
    QLineEdit* edPassword;
    QPushButton* btnOk;
    QPushButton* btnCancel;
    QLabel* lblWait;
    QTimer* m_tick;
    QPushButton* btnBase = nullptr;
    QString m_currentBase;
    QString m_chosenBase;
};

} // namespace velmora
