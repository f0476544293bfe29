#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace velmora {

// Asks for a new password twice; with `askCurrent` also for the current one (a user changing
// his own). The administrator may leave both new fields empty to remove a password.
class PasswordDialog : public QDialog {
    Q_OBJECT
public:
    // `who` names the user whose password is set, above the fields.
    PasswordDialog(const QString& title, bool askCurrent, bool mayClear, QWidget* parent = nullptr,
                   const QString& who = {});

    QString currentPassword() const;
    QString newPassword() const;

    QLineEdit* edCurrent = nullptr;
    QLineEdit* edNew = nullptr;
    QLineEdit* edRepeat = nullptr;
    QLabel* lblProblem = nullptr;
    QPushButton* btnOk = nullptr;

public Q_SLOTS:
    void btnOkClick();

private:
    bool m_mayClear;
};

} // namespace velmora
