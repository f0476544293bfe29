/*
 * Dialog that edits where the office's data lives, either a file in the base folder or a database
 * on a PostgreSQL server, and writes that choice through dbsetup. FormShow loads the fields from
 * the base folder's settings. rgDatabaseTypeClick shows the server rows only for the server type
 * and drops any list read before. The database box lists the folder's files or the server's
 * databases. The server is asked each time the box is entered from another field, but for a
 * drop-down only when the connection fields changed since the last request; m_listedFor,
 * m_listedOk and m_asking hold that state. btnOkClick applies the choice and accepts only on
 * success.
 */
#include "ui/office/DatabaseSetupForm.h"

#include "app/Settings.h"
#include "data/office/DatabaseSetup.h"
#include "ui/Desktop.h"
#include "ui/Guard.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFocusEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <functional>

namespace velmora {

namespace {

const QString kCaption = QStringLiteral("Соединение с сервером");

// The database box asks before its list drops down, so the server's list is fresh when shown.
class DatabaseBox : public QComboBox {
public:
    using QComboBox::QComboBox;
    // A false result keeps the list closed; while the function is unset the list always opens.
    std::function<bool()> beforePopup;
    void showPopup() override
    {
        if (!beforePopup || beforePopup())
            QComboBox::showPopup();
    }
};

// Connecting may take a while when the server does not answer.
struct WaitCursor {
    // The override cursor is restored when the object leaves scope, also when the server call
    // throws; copying is deleted so that one set is never restored twice.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace

DatabaseSetupForm::DatabaseSetupForm(const QString& baseFolder, QWidget* parent)
    : QDialog(parent), m_baseFolder(baseFolder)
{
    setObjectName(QStringLiteral("DatabaseSetupForm"));
    setWindowTitle(QStringLiteral("Параметры подключения к БД"));
    setProperty("helpContext", 1110);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // Sets the object name and hands the same widget back, so creation and naming fit in one
    // assignment.
    auto named = [](auto* w, const char* name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };

    auto* types = new QGroupBox(QStringLiteral("Тип базы данных"), this);
    types->setObjectName(QStringLiteral("rgDatabaseType"));
    rbFile = named(new QRadioButton(QStringLiteral("Файл на этом компьютере или в общей папке"), types), "rbFile");
    rbServer = named(new QRadioButton(QStringLiteral("Сервер PostgreSQL"), types), "rbServer");
    rgDatabaseType = new QButtonGroup(this);
    // The button ids are the DatabaseType values.
    rgDatabaseType->addButton(rbFile, FileType);
    rgDatabaseType->addButton(rbServer, ServerType);
    rbFile->setChecked(true);
    auto* typesLayout = new QVBoxLayout(types);
    typesLayout->addWidget(rbFile);
    typesLayout->addWidget(rbServer);

    // The server's name and its port on one line, as an administrator reads them.
    auto* hostRow = new QWidget(this);
    hostRow->setObjectName(QStringLiteral("hostRow"));
    edHostName = named(new QLineEdit(hostRow), "edHostName");
    edPort = named(new QSpinBox(hostRow), "edPort");
    // Any port from 1 to 65535; 5432 stays only until FormShow puts in the value from the
    // settings.
    edPort->setRange(1, 65535);
    edPort->setValue(5432);
    auto* portLabel = new QLabel(QStringLiteral("Порт"), hostRow);
    portLabel->setBuddy(edPort);
    auto* hostLayout = new QHBoxLayout(hostRow);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    hostLayout->addWidget(edHostName, 1);
    hostLayout->addWidget(portLabel);
    hostLayout->addWidget(edPort);

    edUserName = named(new QLineEdit(this), "edUserName");
    edPassword = named(new QLineEdit(this), "edPassword");
    auto* box = new DatabaseBox(this);
    // The list is refreshed before it drops down. For a server it opens only when the last request
    // was answered, so an unreachable server shows its message instead of an empty list.
    box->beforePopup = [this] {
        cbDatabaseDropDown();
        return databaseType() == FileType || m_listedOk;
    };
    cbDatabase = named(box, "cbDatabase");
    cbDatabase->setEditable(true);
    cbDatabase->setInsertPolicy(QComboBox::NoInsert);
    // Both the box and its line edit are watched, since the focus can land on either of them.
    cbDatabase->installEventFilter(this);
    cbDatabase->lineEdit()->installEventFilter(this);
    lblNote = named(new QLabel(this), "lblNote");
    lblNote->setWordWrap(true);
    lblFile = named(new QLabel(this), "lblFile");
    lblFile->setWordWrap(true);
    lblFile->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_form = new QFormLayout;
    m_form->addRow(QStringLiteral("Сервер"), hostRow);
    m_form->addRow(QStringLiteral("Пользователь"), edUserName);
    m_form->addRow(QStringLiteral("Пароль"), edPassword);
    m_form->addRow(QStringLiteral("База данных"), cbDatabase);
    m_form->addRow(lblNote);
    m_form->addRow(lblFile);

    btnOk = named(new QPushButton(QStringLiteral("OK"), this), "btnOk");
    btnCancel = named(new QPushButton(QStringLiteral("Отмена"), this), "btnCancel");
    btnOk->setDefault(true);
    btnCancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(types);
    layout->addLayout(m_form);
    layout->addStretch();
    layout->addLayout(buttons);
    setMinimumWidth(500);

    connect(rgDatabaseType, &QButtonGroup::idClicked, this, &DatabaseSetupForm::rgDatabaseTypeClick);
    connect(cbDatabase, &QComboBox::currentTextChanged, this, &DatabaseSetupForm::showFileOf);
    connect(btnOk, &QPushButton::clicked, this, &DatabaseSetupForm::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Sets the rows, the note and the list for the file type that is checked at first.
    rgDatabaseTypeClick();
}

DatabaseSetupForm::DatabaseType DatabaseSetupForm::databaseType() const
{
    return rbServer->isChecked() ? ServerType : FileType;
}

void DatabaseSetupForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    FormShow();
}

bool DatabaseSetupForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == cbDatabase || watched == cbDatabase->lineEdit()) {
        // Entering is coming from another field. The box's own list dropping down, or the
        // window losing and regaining the focus, is no new entering: the server is not asked again.
        if (event->type() == QEvent::FocusIn && !m_inBox) {
            m_inBox = true;
            cbDatabaseEnter();
        } else if (event->type() == QEvent::FocusOut) {
            // Leaving counts only when the focus goes to another widget. A popup, a switch of
            // windows, or the focus staying in the box or its edit keeps m_inBox set, so the next
            // FocusIn does not ask the server again.
            const Qt::FocusReason why = static_cast<QFocusEvent*>(event)->reason();
            const QWidget* now = QApplication::focusWidget();
            if (why != Qt::PopupFocusReason && why != Qt::ActiveWindowFocusReason && now != cbDatabase
                && now != cbDatabase->lineEdit())
                m_inBox = false;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void DatabaseSetupForm::FormShow()
{
    guarded(this, [this] {
        const Settings::Snapshot ini = Settings(m_baseFolder).read();
        edHostName->setText(ini.text(IniKey::SqlHostname));
        edPort->setValue(ini.integer(IniKey::SqlPort));
        edUserName->setText(ini.text(IniKey::SqlUsername));
        edPassword->setText(ini.text(IniKey::SqlPassword));
        // An empty value leaves the connection's own sslmode untouched in serverFields.
        m_sslmode = ini.text(IniKey::SqlSslmode).trimmed();
        (dbsetup::serverConnection(m_baseFolder) ? rbServer : rbFile)->setChecked(true);
        rgDatabaseTypeClick();
        // Set after the type's list is filled; setListed keeps the edit text, so the saved name
        // survives the refill.
        cbDatabase->setEditText(ini.text(IniKey::SqlDatabase));
        showFileOf(cbDatabase->currentText());
    });
}

void DatabaseSetupForm::rgDatabaseTypeClick()
{
    const bool server = databaseType() == ServerType;
    // The host row is reached through the line edit's parent, the row widget that also holds the
    // port.
    m_form->setRowVisible(edHostName->parentWidget(), server);
    m_form->setRowVisible(edUserName, server);
    m_form->setRowVisible(edPassword, server);
    lblNote->setText(server ? QStringLiteral("Список — базы данных, которые есть на сервере. Базу данных с новым именем "
                                             "программа создаст на сервере.")
                            : QStringLiteral("База данных хранится в файле в рабочей папке программы. Рабочие места, "
                                             "которые открывают эту папку по сети, работают с одним файлом."));
    // The other type's list means nothing here; the server's is read when the box is entered.
    m_listedFor.clear();
    // Cleared together so that the next drop-down for a server asks again instead of reusing an
    // answer for other fields.
    m_listedOk = false;
    m_serverNames.clear();
    // A server's list is emptied now and read when the box is entered; a folder's files can be
    // listed at once.
    if (server)
        setListed({});
    else
        fillFileNames();
    showFileOf(cbDatabase->currentText());
    adjustSize();
}

void DatabaseSetupForm::cbDatabaseEnter()
{
    if (databaseType() == FileType)
        fillFileNames();
    else
        fillServerNames(true);
}

void DatabaseSetupForm::cbDatabaseDropDown()
{
    if (databaseType() == FileType)
        fillFileNames();
    else
        fillServerNames(false);
}

ServerConnection DatabaseSetupForm::serverFields() const
{
    ServerConnection c;
    c.host = edHostName->text().trimmed();
    c.port = edPort->value();
    c.user = edUserName->text().trimmed();
    // The password is taken as typed; host, user and database name are trimmed.
    c.password = edPassword->text();
    c.database = cbDatabase->currentText().trimmed();
    if (!m_sslmode.isEmpty())
        c.sslmode = m_sslmode;
    return c;
}

void DatabaseSetupForm::fillFileNames()
{
    setListed(dbsetup::databaseNames(m_baseFolder));
}

bool DatabaseSetupForm::fillServerNames(bool again)
{
    const ServerConnection c = serverFields();
    // The key joins host, port, user and password with newlines. The database name is left out, so
    // typing a name in the box does not make the list stale.
    const QString key = QStringList{c.host, QString::number(c.port), c.user, c.password}.join(QLatin1Char('\n'));
    // m_asking stops a nested request while one is still running; the last result is returned
    // instead.
    if (m_asking || (!again && key == m_listedFor))
        return m_listedOk;
    m_asking = true;
    QString unreachable;
    const bool read = guarded(this, [&] {
        try {
            const WaitCursor wait;
            m_serverNames = dbsetup::serverDatabaseNames(c);
        } catch (const dbsetup::ServerUnreachable& e) {
            unreachable = e.text();
            throw Abort{};
        }
    });
    // The key is stored even after a failure, so a drop-down with the same fields does not ask
    // again, while entering the box does.
    m_listedFor = key;
    m_listedOk = read;
    if (!read)
        m_serverNames.clear();
    setListed(m_serverNames);
    showFileOf(cbDatabase->currentText());
    if (!unreachable.isEmpty()) {
        // Before the message, so that the focus comes back to the server's name and not to
        // the box, which would ask again.
        edHostName->setFocus();
        m_inBox = false;
        Desktop::instance().message(this, kCaption, unreachable, Desktop::Icon::Error);
    }
    m_asking = false;
    return read;
}

void DatabaseSetupForm::setListed(const QStringList& names)
{
    // The list is what there is now; what was typed stays.
    QStringList shown;
    for (int i = 0; i < cbDatabase->count(); ++i)
        shown << cbDatabase->itemText(i);
    // An unchanged list leaves the box alone, so its edit text and cursor are not disturbed.
    if (shown == names)
        return;
    const QString typed = cbDatabase->currentText();
    // Signals are blocked while refilling, so showFileOf does not see the text that clear()
    // leaves; the typed text is then put back.
    const QSignalBlocker quiet(cbDatabase);
    cbDatabase->clear();
    cbDatabase->addItems(names);
    cbDatabase->setEditText(typed);
}

void DatabaseSetupForm::showFileOf(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (databaseType() == ServerType) {
        // Said only once the server's list is known: before that nobody knows.
        if (trimmed.isEmpty() || !m_listedOk || m_serverNames.contains(trimmed)
            || !dbsetup::serverNameProblem(trimmed).isEmpty())
            lblFile->clear();
        else
            lblFile->setText(QStringLiteral("Будет создана база данных «%1» на сервере %2").arg(trimmed, edHostName->text().trimmed()));
        return;
    }
    if (trimmed.isEmpty() || !dbsetup::nameProblem(trimmed).isEmpty()) {
        lblFile->clear();
        return;
    }
    // Example: base folder /srv/office and name "main" give /srv/office/main.sdb, shown with the
    // platform's separators.
    const QString file = QDir::toNativeSeparators(m_baseFolder + QLatin1Char('/') + trimmed + QStringLiteral(".sdb"));
    lblFile->setText(QFileInfo::exists(file) ? QStringLiteral("Файл: %1").arg(file)
                                             : QStringLiteral("Будет создан файл: %1").arg(file));
}

void DatabaseSetupForm::btnOkClick()
{
    // Tells the failure path below that the focus was already moved to the server's name.
    bool unreachable = false;
    bool done = false;
    if (databaseType() == ServerType) {
        const ServerConnection c = serverFields();
        done = guarded(this, [&] {
            try {
                const WaitCursor wait;
                dbsetup::applyServer(m_baseFolder, c);
            } catch (const dbsetup::ServerUnreachable& e) {
                unreachable = true;
                edHostName->setFocus();
                m_inBox = false;
                Desktop::instance().message(this, kCaption, e.text(), Desktop::Icon::Error);
                throw Abort{};
            }
        });
    } else {
        // For a file only the database name is trimmed; host, user and password are passed as they
        // stand in the fields, though those rows are hidden.
        const dbsetup::ConnectionKeys keys{edHostName->text(), edUserName->text(), edPassword->text(),
                                           cbDatabase->currentText().trimmed()};
        done = guarded(this, [&] { dbsetup::apply(m_baseFolder, keys); });
    }
    // A failure keeps the dialog open, so the administrator can correct and try again.
    if (!done) {
        // After an unreachable server the focus stays on the server's name; any other failure puts
        // it on the database box.
        if (!unreachable)
            cbDatabase->setFocus();
        return;
    }
    // A file is no server: its box says what the window did.
    Desktop::instance().message(this, databaseType() == ServerType ? kCaption : windowTitle(),
                                QStringLiteral("Соединение с базой данных успешно установлено, "
                                               "пожалуйста, перезапустите программу"),
                                Desktop::Icon::Information);
    // Accepted only after the success message has been shown.
    accept();
}

} // namespace velmora
