/*
 * Dialog for editing the database connection keys kept in the base folder. On each show it loads
 * the keys with `dbsetup::readKeys`, fills the edits and refreshes the list of database names,
 * which is also refreshed whenever the name combo gains focus. Under the combo a label shows the
 * full path of the file the name leads to and whether that file exists. OK passes all four keys to
 * `dbsetup::apply`. If that does not finish, the dialog stays open with focus on the name;
 * otherwise it tells the user to restart and closes as accepted.
 */
#include "ui/DatabaseSetupForm.h"

#include "data/DatabaseSetup.h"
#include "ui/Desktop.h"
#include "ui/Guard.h"

#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

DatabaseSetupForm::DatabaseSetupForm(const QString& baseFolder, QWidget* parent)
    : QDialog(parent), m_baseFolder(baseFolder)
{
    setObjectName(QStringLiteral("DatabaseSetupForm"));
    setWindowTitle(QStringLiteral("Параметры подключения к БД"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // Sets the object name and returns the same pointer with its own type, so each control is
    // created, named and stored in one statement.
    auto named = [](auto* w, const char* name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    edHostName = named(new QLineEdit(this), "edHostName");
    edUserName = named(new QLineEdit(this), "edUserName");
    edPassword = named(new QLineEdit(this), "edPassword");
    cbDatabase = named(new QComboBox(this), "cbDatabase");
    cbDatabase->setEditable(true);
    cbDatabase->setInsertPolicy(QComboBox::NoInsert);
    // Focus can land on the combo or on its line edit, so both are watched; either one refreshes
    // the list of names.
    cbDatabase->installEventFilter(this);
    cbDatabase->lineEdit()->installEventFilter(this);
    auto* note = new QLabel(QStringLiteral("База данных хранится в файле в рабочей папке программы. Поля «Сервер», "
                                           "«Пользователь» и «Пароль» для файла не используются: они "
                                           "сохраняются для подключения к серверу баз данных."),
                            this);
    note->setObjectName(QStringLiteral("lblNote"));
    note->setWordWrap(true);
    lblFile = named(new QLabel(this), "lblFile");
    lblFile->setWordWrap(true);
    lblFile->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Сервер"), edHostName);
    form->addRow(QStringLiteral("Пользователь"), edUserName);
    form->addRow(QStringLiteral("Пароль"), edPassword);
    form->addRow(note);
    form->addRow(QStringLiteral("База данных"), cbDatabase);
    form->addRow(lblFile);

    btnOk = named(new QPushButton(QStringLiteral("OK"), this), "btnOk");
    btnCancel = named(new QPushButton(QStringLiteral("Отмена"), this), "btnCancel");
    // OK is the default button, so Enter in any field confirms; Cancel must be clicked.
    btnOk->setDefault(true);
    btnCancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch();
    layout->addLayout(buttons);
    setMinimumWidth(460);

    // The file label follows every change of the name, whether typed or picked from the list.
    connect(cbDatabase, &QComboBox::currentTextChanged, this, &DatabaseSetupForm::showFileOf);
    connect(btnOk, &QPushButton::clicked, this, &DatabaseSetupForm::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void DatabaseSetupForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    FormShow();
}

bool DatabaseSetupForm::eventFilter(QObject* watched, QEvent* event)
{
    // The event is only observed: the base result is returned, so focus handling goes on as usual.
    if ((watched == cbDatabase || watched == cbDatabase->lineEdit()) && event->type() == QEvent::FocusIn)
        cbDatabaseEnter();
    return QDialog::eventFilter(watched, event);
}

void DatabaseSetupForm::FormShow()
{
    guarded(this, [this] {
        const dbsetup::ConnectionKeys keys = dbsetup::readKeys(m_baseFolder);
        edHostName->setText(keys.host);
        edUserName->setText(keys.user);
        edPassword->setText(keys.password);
        // The list is filled before the saved name is set, so the refill cannot replace it.
        cbDatabaseEnter();
        cbDatabase->setEditText(keys.database);
        // Called directly because `currentTextChanged` is not emitted when the edit text already
        // equals the saved name.
        showFileOf(keys.database);
    });
}

void DatabaseSetupForm::cbDatabaseEnter()
{
    // The list is the database files there are now; what was typed stays.
    const QString typed = cbDatabase->currentText();
    const QStringList names = dbsetup::databaseNames(m_baseFolder);
    QStringList shown;
    for (int i = 0; i < cbDatabase->count(); ++i)
        shown << cbDatabase->itemText(i);
    // The same names in the same order leave the combo alone, so the text and cursor stay where
    // the user put them.
    if (shown == names)
        return;
    // Signals are blocked so that clearing and refilling do not run `showFileOf` with an empty or
    // passing text; after the typed text is restored, the label is still right.
    const QSignalBlocker quiet(cbDatabase);
    cbDatabase->clear();
    cbDatabase->addItems(names);
    cbDatabase->setEditText(typed);
}

void DatabaseSetupForm::showFileOf(const QString& name)
{
    const QString trimmed = name.trimmed();
    // An empty name, or one for which `dbsetup::nameProblem` returns a message, shows no path.
    if (trimmed.isEmpty() || !dbsetup::nameProblem(trimmed).isEmpty()) {
        lblFile->clear();
        return;
    }
    // Example: base folder "/srv/office" and name " main " give "/srv/office/main.sdb", with
    // backslashes on Windows.
    const QString file = QDir::toNativeSeparators(m_baseFolder + QLatin1Char('/') + trimmed + QStringLiteral(".sdb"));
    lblFile->setText(QFileInfo::exists(file) ? QStringLiteral("Файл: %1").arg(file)
                                             : QStringLiteral("Будет создан файл: %1").arg(file));
}

void DatabaseSetupForm::btnOkClick()
{
    // The name is trimmed as in the label; host, user and password are passed exactly as typed.
    const dbsetup::ConnectionKeys keys{edHostName->text(), edUserName->text(), edPassword->text(),
                                       cbDatabase->currentText().trimmed()};
    // A failure keeps the dialog open, so the administrator can correct the name and try again.
    const bool done = guarded(this, [&] { dbsetup::apply(m_baseFolder, keys); });
    // A false result from `guarded` means `apply` did not finish; nothing is accepted.
    if (!done) {
        cbDatabase->setFocus();
        return;
    }
    Desktop::instance().message(this, QStringLiteral("Соединение с сервером"),
                                QStringLiteral("Соединение с базой данных успешно установлено, "
                                               "пожалуйста, перезапустите программу"),
                                Desktop::Icon::Information);
    // Accepted only after the user has closed the message.
    accept();
}

} // namespace velmora
