#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace velmora {

class DataModule;

// Sign-in dialog: accepted only after a successful sign-in; "Выход" rejects.
class AuthForm : public QDialog {
    Q_OBJECT
public:
    explicit AuthForm(DataModule* dm, QWidget* parent = nullptr);

public Q_SLOTS:
    void FormShow();
    void btnOkClick();

protected:
    void showEvent(QShowEvent* e) override;

private:
    DataModule* m_dm;
    QComboBox* cbUsername;
    QLineEdit* edPassword;
    QPushButton* btnOk;
    QPushButton* btnCancel;
};

} // namespace velmora
