/*
 * Sign-in dialog: each time it is shown, it fills an editable list of user names from the data
 * module and puts the last signed-in name back in the edit text. OK, or Return in the password
 * field, passes the name and password to `DataModule::SignIn`. On success the dialog is accepted
 * and the name is written to `Settings` under two keys. On failure a message is shown and the
 * password is cleared for another try.
 */
#include "ui/AuthForm.h"

#include "app/Settings.h"
#include "data/DataModule.h"
#include "ui/Desktop.h"
#include "ui/Guard.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

AuthForm::AuthForm(DataModule* dm, QWidget* parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("AuthForm"));
    setWindowTitle(QStringLiteral("Вход в программу"));
    // Drops the title bar's "?" button, which a dialog gets by default on some platforms.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    cbUsername = new QComboBox(this);
    cbUsername->setObjectName(QStringLiteral("cbUsername"));
    cbUsername->setEditable(true);
    // A typed name is never added to the list; it only stays as the edit text.
    cbUsername->setInsertPolicy(QComboBox::NoInsert);
    cbUsername->setMinimumWidth(260);
    edPassword = new QLineEdit(this);
    edPassword->setObjectName(QStringLiteral("edPassword"));
    edPassword->setEchoMode(QLineEdit::Password);
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel = new QPushButton(QStringLiteral("Выход"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // With auto-default off, Enter in the name combo presses no button; Return in the password
    // field reaches `btnOkClick` only through the connection made below.
    btnOk->setAutoDefault(false);
    btnCancel->setAutoDefault(false);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Пользователь"), cbUsername);
    form->addRow(QStringLiteral("Пароль"), edPassword);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    // The dialog keeps its layout's size and cannot be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(btnOk, &QPushButton::clicked, this, &AuthForm::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(edPassword, &QLineEdit::returnPressed, this, &AuthForm::btnOkClick);
}

void AuthForm::showEvent(QShowEvent* e)
{
    // The base handler runs first; the list is then refilled on every show, so a dialog shown
    // again sees users added meanwhile.
    QDialog::showEvent(e);
    FormShow();
}

void AuthForm::FormShow()
{
    guarded(this, [this] {
        // The last user is read before the list is touched, because adding items to the empty
        // combo selects the first one and replaces the edit text; `setEditText` below puts the
        // saved name back.
        const QString last = Settings(m_dm->values().baseFolder).text(IniKey::LastUser);
        QStringList names, ids;
        cbUsername->clear();
        // Without a connection the list stays empty, but the last user's name is still offered.
        if (m_dm->isConnected())
            m_dm->LookupList(0, names, QString(), ids);
        cbUsername->addItems(names);
        cbUsername->setEditText(last);
    });
    // Focus goes to the password, because the name is usually already filled in.
    edPassword->setFocus();
}

void AuthForm::btnOkClick()
{
    guarded(this, [this] {
        const QString name = cbUsername->currentText();
        if (m_dm->SignIn(name, edPassword->text())) {
            // Signed in even if the file cannot be written; that error is shown on its own.
            accept();
            // Settings are written only after `accept()`, so the dialog's result is Accepted
            // before the file is touched.
            Settings ini(m_dm->values().baseFolder);
            ini.setText(IniKey::CommonUsername, name);
            ini.setText(IniKey::LastUser, name);
            return;
        }
        Desktop::instance().message(this, QStringLiteral("Авторизация"),
                                    QStringLiteral("Пароль не верен, попробуйте еще раз"),
                                    Desktop::Icon::Information);
        // Only the password is cleared; the typed name stays for the next attempt.
        edPassword->clear();
        edPassword->setFocus();
    });
}

} // namespace velmora
