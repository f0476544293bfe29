/*
 * Builds the six-tab settings dialog and refills it on every show from the settings file under the
 * base folder, the DataModule's values and deadlines, and the payee details read from the
 * database. Saving runs three checks in a fixed order: the site fields, then the payee details,
 * then the backup folder. The first failure says why and keeps the dialog open, and the first two
 * also switch to the tab at fault. Only when all three pass does a single SaveSettings call
 * receive the database values and the ini keys together, and the dialog is accepted. "Проверить"
 * builds the same WebClientOptions that saving uses, so a check tests exactly what would be
 * stored.
 */
#include "ui/books/SetupForm.h"

#include "app/Settings.h"
#include "data/office/Backup.h"
#include "data/DataModule.h"
#include "ui/Desktop.h"
#include "ui/Guard.h"
#include "web/WebSettings.h"

#include <QApplication>
#include <QLabel>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace velmora {

// Widgets are only built and laid out here; FormShow puts the stored values into them each time
// the dialog is shown.
SetupForm::SetupForm(DataModule* dm, QWidget* parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("SetupForm"));
    setProperty("helpContext", 1130);
    setWindowTitle(QStringLiteral("Параметры"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // Sets the object name and returns the widget with its own type, so that creating, naming and
    // assigning fit in one expression.
    auto named = [](auto* w, const char* name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    pcSetup = named(new QTabWidget(this), "pcSetup");

    // "Основные": the answers folder cannot be changed here; the establishment's details.
    auto* main = new QWidget;
    edStorePath = named(new QLineEdit(main), "edStorePath");
    btnBrowse = named(new QPushButton(QStringLiteral("Обзор..."), main), "btnBrowse");
    // Both stay disabled, and btnBrowse is not connected here, so the answers folder is shown and
    // then saved back exactly as it was read.
    edStorePath->setEnabled(false);
    btnBrowse->setEnabled(false);
    auto* store = new QHBoxLayout;
    store->addWidget(edStorePath, 1);
    store->addWidget(btnBrowse);
    auto* esmt = new QGroupBox(QStringLiteral("Учреждение"), main);
    edEsmt = named(new QLineEdit(esmt), "edEsmt");
    edDirPos = named(new QLineEdit(esmt), "edDirPos");
    edDirName = named(new QLineEdit(esmt), "edDirName");
    auto* esmtForm = new QFormLayout(esmt);
    esmtForm->addRow(QStringLiteral("Наименование"), edEsmt);
    esmtForm->addRow(QStringLiteral("Должность"), edDirPos);
    esmtForm->addRow(QStringLiteral("Руководитель"), edDirName);
    auto* mainLayout = new QFormLayout(main);
    mainLayout->addRow(QStringLiteral("Папка для хранения ответов"), store);
    mainLayout->addRow(esmt);
    pcSetup->addTab(main, QStringLiteral("Основные"));

    // "Запуск".
    auto* start = new QWidget;
    chbAutoLogin = named(new QCheckBox(QStringLiteral("Отключить запрос пароля при входе"), start), "chbAutoLogin");
    auto* views = new QGroupBox(QStringLiteral("При запуске показывать"), start);
    views->setObjectName(QStringLiteral("rgOnStartup"));
    // The group is owned by the dialog, not the box. The button ids 0..2 are the values that are
    // read and written under OnStartup.
    rgOnStartup = new QButtonGroup(this);
    auto* viewsGrid = new QGridLayout(views);
    const QStringList viewNames{QStringLiteral("все запросы"), QStringLiteral("мои запросы"),
                                QStringLiteral("неисполненные запросы")};
    for (int i = 0; i < viewNames.size(); ++i) {
        auto* b = new QRadioButton(viewNames[i], views);
        rgOnStartup->addButton(b, i);
        // Two columns: the three views land at (0,0), (0,1) and (1,0).
        viewsGrid->addWidget(b, i / 2, i % 2);
    }
    auto* startLayout = new QVBoxLayout(start);
    startLayout->addWidget(chbAutoLogin);
    startLayout->addWidget(views);
    startLayout->addStretch();
    pcSetup->addTab(start, QStringLiteral("Запуск"));

    // "Дополнительно".
    auto* more = new QWidget;
    cbFonts = named(new QComboBox(more), "cbFonts");
    cbFonts->setEditable(true);
    // Editable, so a family that is not in the list can still be typed; whatever text the combo
    // shows is saved as the font.
    cbFonts->addItems(QFontDatabase::families());
    edFontSize = named(new QSpinBox(more), "edFontSize");
    edFontSize->setRange(8, 12);
    edBackupPath = named(new QLineEdit(more), "edBackupPath");
    btnBrowseBackup = named(new QPushButton(QStringLiteral("Обзор..."), more), "btnBrowseBackup");
    auto* backup = new QHBoxLayout;
    backup->addWidget(edBackupPath, 1);
    backup->addWidget(btnBrowseBackup);
    auto* moreForm = new QFormLayout(more);
    moreForm->addRow(QStringLiteral("Шрифт в таблице"), cbFonts);
    moreForm->addRow(QStringLiteral("Размер"), edFontSize);
    moreForm->addRow(QStringLiteral("Папка для резервного копирования"), backup);
    pcSetup->addTab(more, QStringLiteral("Дополнительно"));

    // "Сроки": the office's rules for due dates, shared by every workstation.
    auto* terms = new QWidget;
    chbDueWorkdays = named(new QCheckBox(QStringLiteral("Переносить срок с нерабочего дня на следующий рабочий"), terms),
                           "chbDueWorkdays");
    edMaxExtensions = named(new QSpinBox(terms), "edMaxExtensions");
    edMaxExtensions->setRange(0, 9);
    edMaxExtensions->setMaximumWidth(80);
    chbReminders = named(new QCheckBox(QStringLiteral("Напоминать исполнителю о подходящих сроках после входа"), terms),
                         "chbReminders");
    auto* termsForm = new QFormLayout(terms);
    termsForm->addRow(chbDueWorkdays);
    termsForm->addRow(QStringLiteral("Сколько раз можно продлить срок"), edMaxExtensions);
    termsForm->addRow(chbReminders);
    pcSetup->addTab(terms, QStringLiteral("Сроки"));

    // "Реквизиты": the payee of the invoices for paid services.
    auto* details = new QWidget;
    details->setObjectName(QStringLiteral("tshPayee"));
    auto* detailsForm = new QFormLayout(details);
    // One row for each field of PayeeDetails, in its order. FormShow and payeeDetails pair edits
    // and fields only by this index.
    const struct {
        const char* name;
        const char* label;
        int digits; // 0: text
        const char* hint;
    } payeeFields[] = {
        {"edPayeeName", "Получатель", 0, "Наименование получателя платежа (для бюджетного учреждения — УФК по ... (учреждение, л/с ...))"},
        {"edPayeeInn", "ИНН", 12, "10 цифр организации или 12 цифр"},
        {"edPayeeKpp", "КПП", 9, "9 знаков"},
        {"edPayeeAccount", "Расчётный счёт", 20, "20 цифр: расчётный или казначейский счёт"},
        {"edPayeeBank", "Банк", 0, "Наименование банка получателя"},
        {"edPayeeBic", "БИК", 9, "9 цифр"},
        {"edPayeeCorr", "Корр. счёт", 20, "20 цифр: корреспондентский счёт банка (единый казначейский счёт)"},
        {"edPayeeKbk", "КБК", 20, "Для бюджетного учреждения: 20 цифр"},
        {"edPayeeOktmo", "ОКТМО", 11, "Для бюджетного учреждения: 8 или 11 цифр"},
    };
    for (const auto& f : payeeFields) {
        auto* edit = named(new QLineEdit(details), f.name);
        edit->setPlaceholderText(QString::fromUtf8(f.hint));
        if (f.digits)
            edit->setMaxLength(f.digits + 4); // blanks typed between groups of digits
        detailsForm->addRow(QString::fromUtf8(f.label), edit);
        // edPayee ends with nine edits, indexed 0..8 in table order. Only name (0) and bank (4)
        // are free text.
        edPayee << edit;
    }
    pcSetup->addTab(details, QStringLiteral("Реквизиты"));

    // "Сайт": where the inquiries of the office's web site come from.
    auto* site = new QWidget;
    site->setObjectName(QStringLiteral("tshWeb"));
    edWebUrl = named(new QLineEdit(site), "edWebUrl");
    edWebUrl->setPlaceholderText(QStringLiteral("https://archive.example.ru/inquiries.php"));
    // Every time-out box starts at 1 s, so neither time-out can be set to zero.
    auto seconds = [&](const char* name, int maximum) {
        auto* box = named(new QSpinBox(site), name);
        box->setRange(1, maximum);
        box->setSuffix(QStringLiteral(" с"));
        box->setMaximumWidth(110);
        return box;
    };
    edWebConnectTimeout = seconds("edWebConnectTimeout", 300);
    edWebTimeout = seconds("edWebTimeout", 3600);
    chbUseProxy = named(new QCheckBox(QStringLiteral("Подключаться через прокси-сервер"), site), "chbUseProxy");
    auto* proxy = new QGroupBox(QStringLiteral("Прокси-сервер"), site);
    proxy->setObjectName(QStringLiteral("gbProxy"));
    edProxyServer = named(new QLineEdit(proxy), "edProxyServer");
    edProxyServer->setPlaceholderText(QStringLiteral("proxy.example.ru"));
    edProxyPort = named(new QSpinBox(proxy), "edProxyPort");
    edProxyPort->setRange(0, 65535);
    // The special text replaces the number at the minimum, so a port of 0 is shown as the default
    // port.
    edProxyPort->setSpecialValueText(QStringLiteral("по умолчанию"));
    edProxyPort->setMaximumWidth(140);
    edProxyUser = named(new QLineEdit(proxy), "edProxyUser");
    edProxyPassword = named(new QLineEdit(proxy), "edProxyPassword");
    edProxyPassword->setEchoMode(QLineEdit::Password);
    auto* proxyForm = new QFormLayout(proxy);
    proxyForm->addRow(QStringLiteral("Сервер"), edProxyServer);
    proxyForm->addRow(QStringLiteral("Порт"), edProxyPort);
    proxyForm->addRow(QStringLiteral("Пользователь"), edProxyUser);
    proxyForm->addRow(QStringLiteral("Пароль"), edProxyPassword);
    btnCheckWeb = named(new QPushButton(QStringLiteral("Проверить"), site), "btnCheckWeb");
    btnCheckWeb->setToolTip(QStringLiteral("Запросить у сайта список обращений с указанными здесь параметрами"));
    auto* check = new QHBoxLayout;
    check->addWidget(btnCheckWeb);
    check->addStretch();
    auto* siteForm = new QFormLayout(site);
    siteForm->addRow(QStringLiteral("Адрес веб-сервиса"), edWebUrl);
    siteForm->addRow(QStringLiteral("Ожидание соединения"), edWebConnectTimeout);
    siteForm->addRow(QStringLiteral("Ожидание ответа"), edWebTimeout);
    siteForm->addRow(chbUseProxy);
    siteForm->addRow(proxy);
    siteForm->addRow(check);
    pcSetup->addTab(site, QStringLiteral("Сайт"));
    // The group follows the check box. It starts disabled, and FormShow's setChecked(true) emits
    // toggled and enables it when the ini flag is set.
    connect(chbUseProxy, &QCheckBox::toggled, proxy, &QWidget::setEnabled);
    proxy->setEnabled(false);

    btnOk = named(new QPushButton(QStringLiteral("Сохранить"), this), "btnOk");
    btnCancel = named(new QPushButton(QStringLiteral("Закрыть"), this), "btnCancel");
    // Only btnOk keeps autoDefault, so pressing Enter in a field does not browse, check the site
    // or close the dialog.
    for (QPushButton* b : {btnBrowse, btnBrowseBackup, btnCheckWeb, btnCancel})
        b->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pcSetup);
    layout->addLayout(buttons);
    setMinimumWidth(640);

    connect(btnBrowseBackup, &QPushButton::clicked, this, &SetupForm::btnBrowseBackupClick);
    connect(btnCheckWeb, &QPushButton::clicked, this, &SetupForm::btnCheckWebClick);
    connect(btnOk, &QPushButton::clicked, this, &SetupForm::btnOkClick);
    // "Закрыть" rejects without writing anything; the next show reloads the stored values over
    // what was typed.
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void SetupForm::showEvent(QShowEvent* e)
{
    // The base class runs first, then the fields are filled again on every show.
    QDialog::showEvent(e);
    FormShow();
}

void SetupForm::FormShow()
{
    guarded(this, [this] {
        // A single snapshot of the ini file serves every ini-backed field below.
        const Settings::Snapshot ini = Settings(m_dm->values().baseFolder).read();
        const int view = ini.integer(IniKey::OnStartup);
        // A stored view outside 0..2 falls back to the first button; for example, 5 selects "все
        // запросы". The null check guards against a missing button.
        if (QAbstractButton* b = rgOnStartup->button(view >= 0 && view <= 2 ? view : 0))
            b->setChecked(true);
        edBackupPath->setText(ini.text(IniKey::BackupPath));
        edEsmt->setText(m_dm->values().establishment);
        edDirName->setText(m_dm->values().directorName);
        edDirPos->setText(m_dm->values().directorPos);
        edStorePath->setText(m_dm->values().answersFolder);
        chbAutoLogin->setChecked(m_dm->values().autoSignIn);
        chbDueWorkdays->setChecked(m_dm->deadlines().moveToWorkingDay);
        edMaxExtensions->setValue(m_dm->deadlines().maxExtensions);
        chbReminders->setChecked(m_dm->deadlines().reminders);
        // The proxy's keys are shown also while it is off, so that switching it on finds them.
        const WebClientOptions site = web::readOptions(ini);
        edWebUrl->setText(site.url);
        edWebConnectTimeout->setValue(site.connectTimeoutSec);
        edWebTimeout->setValue(site.timeoutSec);
        chbUseProxy->setChecked(ini.flag(IniKey::UseProxy));
        edProxyServer->setText(ini.text(IniKey::ProxyServer));
        edProxyPort->setValue(ini.integer(IniKey::ProxyPort));
        edProxyUser->setText(ini.text(IniKey::ProxyUser));
        edProxyPassword->setText(ini.text(IniKey::ProxyPassword));
        // The payee comes from the database on each show, not from the ini file.
        const PayeeDetails payee = payee::read(m_dm->db());
        const QString payeeValues[] = {payee.name, payee.inn, payee.kpp, payee.account, payee.bank,
                                       payee.bic, payee.corrAccount, payee.kbk, payee.oktmo};
        // The pairing is by index, so payeeValues must list the fields in the order of payeeFields
        // in the constructor.
        for (int i = 0; i < edPayee.size(); ++i) {
            edPayee[i]->setText(payeeValues[i]);
            edPayee[i]->setCursorPosition(0);
        }
        // Long names and paths read from their start.
        for (QLineEdit* e : {edEsmt, edDirName, edDirPos, edStorePath, edBackupPath, edWebUrl})
            e->setCursorPosition(0);
    });
}

void SetupForm::btnBrowseBackupClick()
{
    const QString folder = Desktop::instance().chooseFolder(
        this, QStringLiteral("Укажите папку для хранения резервных копий"), edBackupPath->text());
    // An empty result means the chooser was cancelled, and the path already typed is kept.
    if (!folder.isEmpty())
        edBackupPath->setText(folder);
}

// Collects the site tab as typed. URL and proxy server are trimmed; user and password are taken
// unchanged.
WebClientOptions SetupForm::webOptions() const
{
    WebClientOptions o;
    o.url = edWebUrl->text().trimmed();
    o.connectTimeoutSec = edWebConnectTimeout->value();
    o.timeoutSec = edWebTimeout->value();
    o.useProxy = chbUseProxy->isChecked();
    o.proxyServer = edProxyServer->text().trimmed();
    o.proxyPort = edProxyPort->value();
    o.proxyUser = edProxyUser->text();
    o.proxyPassword = edProxyPassword->text();
    return o;
}

// The URL is checked first and the proxy only when the URL passes, so one problem is reported at a
// time. Either problem leads to the same tab switch, focus and warning.
bool SetupForm::webFieldsValid()
{
    const WebClientOptions o = webOptions();
    QString problem;
    QWidget* field = nullptr;
    // No address is allowed: an office without a site has none.
    if (!o.url.isEmpty() && !(problem = web::addressProblem(o.url)).isEmpty())
        field = edWebUrl;
    else if (o.useProxy && o.proxyServer.isEmpty()) {
        problem = QStringLiteral("Включено подключение через прокси-сервер, но не указан сервер.");
        field = edProxyServer;
    }
    if (!field)
        return true;
    // The site tab is found by the object name the constructor gave it.
    pcSetup->setCurrentWidget(pcSetup->findChild<QWidget*>(QStringLiteral("tshWeb")));
    field->setFocus();
    Desktop::instance().message(this, QStringLiteral("Параметры"), problem, Desktop::Icon::Warning);
    return false;
}

void SetupForm::btnCheckWebClick()
{
    // Uses the unsaved fields, so a setting can be tried before it is stored.
    const WebClientOptions o = webOptions();
    web::ServiceCheck result;
    {
        // The request blocks the window for at most the time-outs typed.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        result = web::checkService(o);
        QApplication::restoreOverrideCursor();
    }
    Desktop::instance().message(this, QStringLiteral("Проверка связи с сайтом"), result.text,
                                result.ok ? Desktop::Icon::Information : Desktop::Icon::Warning);
}

// Reads the nine edits into d through pointers in PayeeDetails order, strips blanks from every
// field except name and bank, and validates only when something was entered.
std::optional<PayeeDetails> SetupForm::payeeDetails()
{
    PayeeDetails d;
    QString* fields[] = {&d.name, &d.inn, &d.kpp, &d.account, &d.bank, &d.bic, &d.corrAccount, &d.kbk, &d.oktmo};
    bool any = false;
    for (int i = 0; i < edPayee.size(); ++i) {
        *fields[i] = edPayee[i]->text().trimmed();
        // Name and bank keep their inner blanks; the number fields lose theirs, so "1234 5678 90"
        // becomes "1234567890".
        if (i == 0 || i == 4)
            continue;
        fields[i]->remove(QLatin1Char(' '));
        any = any || !fields[i]->isEmpty();
    }
    // Name and bank were skipped in the loop, so they are counted here. Any one non-empty field
    // makes the whole set subject to payee::problems.
    any = any || !d.name.isEmpty() || !d.bank.isEmpty();
    // An office without paid services leaves them all empty; details begun must be whole.
    const QStringList problems = any ? payee::problems(d) : QStringList();
    if (problems.isEmpty())
        return d;
    // The tab is switched before the message, so the fields the list refers to are in view.
    pcSetup->setCurrentWidget(pcSetup->findChild<QWidget*>(QStringLiteral("tshPayee")));
    Desktop::instance().message(this, QStringLiteral("Параметры"),
                                QStringLiteral("Реквизиты для счетов заполнены неверно:\n") + problems.join(QLatin1Char('\n')),
                                Desktop::Icon::Warning);
    return std::nullopt;
}

void SetupForm::btnOkClick()
{
    // Both checks run before anything is written, and each shows its own message, so only the
    // first failure is reported.
    if (!webFieldsValid())
        return;
    const std::optional<PayeeDetails> payee = payeeDetails();
    if (!payee)
        return;
    // An error thrown inside makes guarded return false, which keeps the dialog open with the
    // typed values.
    const bool saved = guarded(this, [this, &payee] {
        // The copy at close must never replace the live database.
        const QString problem = backup::backupFolderProblem(edBackupPath->text(), m_dm->values().baseFolder);
        if (!problem.isEmpty())
            throw Error(problem);
        // Built from the "Сроки" tab. These rules go to SaveSettings with the database values, not
        // among the ini keys.
        const DeadlineSettings deadlines{chbDueWorkdays->isChecked(), edMaxExtensions->value(), chbReminders->isChecked()};
        // checkedId is -1 when no button is checked; qMax then stores 0.
        QList<QPair<IniKey, QVariant>> keys{{IniKey::Font, cbFonts->currentText()},
                                            {IniKey::FontSize, edFontSize->value()},
                                            {IniKey::OnStartup, qMax(0, rgOnStartup->checkedId())},
                                            {IniKey::StorePath, edStorePath->text()},
                                            {IniKey::BackupPath, edBackupPath->text()},
                                            {IniKey::AutoAdminLogon, chbAutoLogin->isChecked()}};
        // The site keys come from the same webOptions the check uses and are appended after the
        // general keys.
        keys += web::optionValues(webOptions());
        // One call receives both the database values and the ini keys. The dialog is accepted only
        // if the call returns without throwing.
        m_dm->SaveSettings({edEsmt->text(), edDirPos->text(), edDirName->text(), chbAutoLogin->isChecked(), deadlines, payee},
                           keys);
    });
    if (saved)
        accept();
}

} // namespace velmora
