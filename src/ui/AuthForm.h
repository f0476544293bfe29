#pragma once

#include "data/Passwords.h"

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

    // Milliseconds of a monotonic clock; tests replace it so that nobody waits.
    std::function<qint64()> clock;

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
    QElapsedTimer m_clock;
    SignInDelay m_delay;
};

} // namespace velmora
