/*
 * Builds a password-entry dialog whose fields depend on its flags. The current-password edit
 * exists only with askCurrent, and the hint about clearing appears only with mayClear. OK runs
 * btnOkClick instead of accepting directly, so the dialog stays open while lblProblem shows why
 * the input was refused. The caller reads currentPassword and newPassword after the dialog is
 * accepted.
 */
#include "ui/books/PasswordDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

PasswordDialog::PasswordDialog(const QString& title, bool askCurrent, bool mayClear, QWidget* parent, const QString& who)
    : QDialog(parent), m_mayClear(mayClear)
{
    setObjectName(QStringLiteral("PasswordDialog"));
    setWindowTitle(title);
    setProperty("helpContext", 1125);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto make = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setEchoMode(QLineEdit::Password);
        e->setMinimumWidth(220);
        return e;
    };
    auto* form = new QFormLayout;
    if (askCurrent) {
        edCurrent = make("edCurrent");
        form->addRow(QStringLiteral("Текущий пароль"), edCurrent);
    }
    edNew = make("edNew");
    edRepeat = make("edRepeat");
    form->addRow(QStringLiteral("Новый пароль"), edNew);
    form->addRow(QStringLiteral("Ещё раз"), edRepeat);
    lblProblem = new QLabel(this);
    lblProblem->setObjectName(QStringLiteral("lblProblem"));
    lblProblem->setStyleSheet(QStringLiteral("color: #b00000"));
    auto* buttons = new QDialogButtonBox(this);
    btnOk = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    auto* layout = new QVBoxLayout(this);
    if (!who.isEmpty()) {
        auto* whoLabel = new QLabel(who, this);
        // Plain text, so a user name is never read as rich-text markup.
        whoLabel->setTextFormat(Qt::PlainText);
        layout->addWidget(whoLabel);
    }
    layout->addLayout(form);
    if (mayClear) {
        auto* hint = new QLabel(QStringLiteral("Оставьте оба поля пустыми, чтобы удалить пароль."), this);
        hint->setWordWrap(true);
        layout->addWidget(hint);
    }
    layout->addWidget(lblProblem);
    layout->addWidget(buttons);
    // The fixed size follows the contents, so the dialog grows when lblProblem gets its text.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(buttons, &QDialogButtonBox::accepted, this, &PasswordDialog::btnOkClick);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Without askCurrent there is no edit, and an empty string is returned.
QString PasswordDialog::currentPassword() const { return edCurrent ? edCurrent->text() : QString(); }

QString PasswordDialog::newPassword() const { return edNew->text(); }

void PasswordDialog::btnOkClick()
{
    // This check comes before the empty check. Two empty fields match, so with mayClear an
    // all-empty entry is accepted and newPassword() returns an empty string.
    if (edNew->text() != edRepeat->text()) {
        lblProblem->setText(QStringLiteral("Пароли не совпадают"));
        edRepeat->clear();
        edRepeat->setFocus();
        return;
    }
    if (edNew->text().isEmpty() && !m_mayClear) {
        lblProblem->setText(QStringLiteral("Введите новый пароль"));
        edNew->setFocus();
        return;
    }
    accept();
}

} // namespace velmora
