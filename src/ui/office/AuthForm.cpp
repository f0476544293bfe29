/*
 * Sign-in dialog that lists user names from the database, checks the password through
 * DataModule::SignIn and keeps OK disabled while the office's pause for the typed name runs.
 * showWait is the one place that reads the remaining pause. It runs on each name change, on every
 * half-second tick while a pause is left, and after each paused or refused attempt, and it starts
 * and stops the tick itself. After offerBaseChoice, the folder button can end the dialog with
 * BaseChanged instead of accept or reject.
 */
#include "ui/office/AuthForm.h"

#include "app/Clock.h"
#include "app/Settings.h"
#include "data/DataModule.h"
#include "ui/office/BaseFolder.h"
#include "ui/Desktop.h"
#include "ui/Guard.h"

#include <QComboBox>
#include <QFormLayout>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace velmora {

AuthForm::AuthForm(DataModule* dm, QWidget* parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("AuthForm"));
    setProperty("helpContext", 1100);
    setWindowTitle(QStringLiteral("Вход в программу"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    cbUsername = new QComboBox(this);
    cbUsername->setObjectName(QStringLiteral("cbUsername"));
    cbUsername->setEditable(true);
    // Editable so that a name missing from the list can be typed; NoInsert keeps typed names out
    // of the list.
    cbUsername->setInsertPolicy(QComboBox::NoInsert);
    cbUsername->setMinimumWidth(260);
    edPassword = new QLineEdit(this);
    edPassword->setObjectName(QStringLiteral("edPassword"));
    edPassword->setEchoMode(QLineEdit::Password);
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel = new QPushButton(QStringLiteral("Выход"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Neither button is auto-default, so Enter in the password field reaches btnOkClick only
    // through returnPressed.
    btnOk->setAutoDefault(false);
    btnCancel->setAutoDefault(false);

    lblWait = new QLabel(this);
    lblWait->setObjectName(QStringLiteral("lblWait"));
    // The countdown of a delayed name goes on by itself.
    m_tick = new QTimer(this);
    m_tick->setInterval(500);
    connect(m_tick, &QTimer::timeout, this, &AuthForm::showWait);
    connect(cbUsername, &QComboBox::currentTextChanged, this, &AuthForm::showWait);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Пользователь"), cbUsername);
    form->addRow(QStringLiteral("Пароль"), edPassword);
    auto* buttons = new QHBoxLayout;
    btnBase = new QPushButton(QStringLiteral("Папка..."), this);
    btnBase->setObjectName(QStringLiteral("btnBase"));
    btnBase->setAutoDefault(false);
    btnBase->setVisible(false);
    buttons->addWidget(btnBase);
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(lblWait);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(btnOk, &QPushButton::clicked, this, &AuthForm::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(edPassword, &QLineEdit::returnPressed, this, &AuthForm::btnOkClick);
    connect(btnBase, &QPushButton::clicked, this, [this] {
        const QString folder = Desktop::instance().chooseFolder(this, kChooseBaseTitle, m_currentBase);
        // A cancelled picker or the current folder changes nothing; QDir compares the folders
        // rather than the path strings.
        if (folder.isEmpty() || QDir(folder) == QDir(m_currentBase))
            return;
        m_chosenBase = folder;
        done(BaseChanged);
    });
}

void AuthForm::offerBaseChoice(const QString& currentBase)
{
    m_currentBase = currentBase;
    btnBase->setToolTip(QStringLiteral("Папка учреждения: %1").arg(QDir::toNativeSeparators(currentBase)));
    btnBase->setVisible(true);
}

void AuthForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    FormShow();
}

void AuthForm::FormShow()
{
    guarded(this, [this] {
        // The last name is read from the settings of the connected base folder and set as edit
        // text, so it shows even when it is not in the list.
        const QString last = Settings(m_dm->values().baseFolder).text(IniKey::LastUser);
        QStringList names, ids;
        cbUsername->clear();
        // Without a connection the list stays empty, but the last name is still put in the box.
        if (m_dm->isConnected())
            m_dm->LookupList(0, names, QString(), ids);
        cbUsername->addItems(names);
        cbUsername->setEditText(last);
    });
    edPassword->setFocus();
}

void AuthForm::btnOkClick()
{
    guarded(this, [this] {
        const QString name = cbUsername->currentText();
        // The pause after wrong passwords is the office's, shared with every workstation and tool.
        if (signin::pauseMs(m_dm->db(), name, Clock::nowMs()) > 0) {
            showWait();
            return;
        }
        if (m_dm->SignIn(name, edPassword->text())) {
            // Signed in even if the file cannot be written; that error is shown on its own.
            accept();
            Settings ini(m_dm->values().baseFolder);
            ini.setText(IniKey::CommonUsername, name);
            ini.setText(IniKey::LastUser, name);
            return;
        }
        // Each failure made the next attempt for the name wait longer, so guessing is slow.
        Desktop::instance().message(this, QStringLiteral("Авторизация"),
                                    QStringLiteral("Пароль не верен, попробуйте еще раз"),
                                    Desktop::Icon::Information);
        edPassword->clear();
        edPassword->setFocus();
        showWait();
    });
}

void AuthForm::showWait()
{
    int left = 0;
    try {
        // The remaining pause is rounded up to whole seconds: 1 ms left shows 1 s, 1000 ms shows 1
        // s and 1001 ms shows 2 s.
        if (m_dm->isConnected())
            left = int((signin::pauseMs(m_dm->db(), cbUsername->currentText(), Clock::nowMs()) + 999) / 1000);
    } catch (const Error&) {
        // Unreadable now: the next tick or the button says more.
    }
    lblWait->setText(left > 0 ? QStringLiteral("Следующая попытка через %1 с").arg(left) : QString());
    // OK is usable only when no pause is left, so the tick is what enables it again once the pause
    // runs out.
    btnOk->setEnabled(left == 0);
    // The tick runs only while a pause is left and is stopped at zero, so it keeps no timer going
    // when nothing is counted.
    if (left > 0 && !m_tick->isActive())
        m_tick->start();
    else if (left == 0)
        m_tick->stop();
}

} // namespace velmora
