#include "app/Clock.h"
#include "app/Settings.h"
#include "data/DataModule.h"
#include "support/ScriptedDesktop.h"
#include "support/TestSupport.h"
#include "support/WebService.h"
#include "app/Codepage.h"
#include "ui/MainForm.h"
#include "ui/books/SetupForm.h"
#include "web/WebInquiries.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

using namespace velmora;
using velmora::test::ScriptedDesktop;
using velmora::test::TempFolder;

namespace {

class Setup : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::setToday(QDate(2026, 3, 11));
        folder.makeOffice();
        folder.write(QStringLiteral("Inquiry.ini"), "[COMMON]\r\nOnStartup=2\r\nBackupPath=/srv/backup\r\n");
        dm = std::make_unique<DataModule>(folder.path());
        dm->DataModuleCreate();
        dm->values().user = CurrentUser{1, QStringLiteral("Администратор"), RoleAdministrator};
    }
    void TearDown() override { Clock::setToday(QDate()); }

    QString setting(const char* name)
    {
        return dm->db().scalar(QStringLiteral("SELECT value FROM settings WHERE name = ?1"), {QString::fromLatin1(name)}).toString();
    }

    TempFolder folder;
    ScriptedDesktop desktop;
    std::unique_ptr<DataModule> dm;
};

} // namespace

// What the dialog shows, and "Сохранить" writing the rows and the keys together, quotes and all;
// the next answer uses the director at once.
TEST_F(Setup, ShowsTheSettingsAndSavesRowsAndKeysTogether)
{
    dm->values().autoSignIn = true;
    SetupForm form(dm.get());
    form.show();
    EXPECT_TRUE(form.rgOnStartup->button(2)->isChecked());
    EXPECT_EQ(form.edBackupPath->text(), QStringLiteral("/srv/backup"));
    EXPECT_TRUE(form.chbAutoLogin->isChecked());
    EXPECT_FALSE(form.edStorePath->isEnabled());
    EXPECT_EQ(form.edStorePath->text(), dm->values().answersFolder);
    EXPECT_GT(form.cbFonts->count(), 0);
    form.edFontSize->setValue(14);
    EXPECT_EQ(form.edFontSize->value(), 12);

    form.edEsmt->setText(QStringLiteral("ГКУ \"Архив\" O'Neil"));
    form.edDirName->setText(QStringLiteral("Иванов И. И."));
    form.edDirPos->setText(QStringLiteral("Директор"));
    form.chbAutoLogin->setChecked(false);
    form.rgOnStartup->button(1)->setChecked(true);
    form.btnOk->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_TRUE(desktop.errors.isEmpty()) << desktop.errors.join(QStringLiteral("; ")).toStdString();
    EXPECT_EQ(setting("establishment"), QStringLiteral("ГКУ \"Архив\" O'Neil"));
    EXPECT_EQ(setting("director_name"), QStringLiteral("Иванов И. И."));
    EXPECT_EQ(setting("auto_login"), QStringLiteral("0"));
    EXPECT_EQ(dm->values().directorName, QStringLiteral("Иванов И. И."));
    const Settings ini(folder.path());
    EXPECT_EQ(ini.integer(IniKey::OnStartup), 1);
    EXPECT_EQ(ini.integer(IniKey::FontSize), 12);
    EXPECT_FALSE(ini.flag(IniKey::AutoAdminLogon));
    EXPECT_EQ(ini.text(IniKey::BackupPath), QStringLiteral("/srv/backup"));
}

// The rules for terms are the office's: shared rows, added to a database made before them.
TEST_F(Setup, TermRulesAreSavedAsSharedRows)
{
    SetupForm form(dm.get());
    form.show();
    EXPECT_FALSE(form.chbDueWorkdays->isChecked()) << "calendar days until the office asks";
    EXPECT_EQ(form.edMaxExtensions->value(), 1);
    EXPECT_TRUE(form.chbReminders->isChecked());
    form.chbDueWorkdays->setChecked(true);
    form.edMaxExtensions->setValue(2);
    form.chbReminders->setChecked(false);
    form.btnOk->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(setting("due_workdays"), QStringLiteral("1"));
    EXPECT_EQ(setting("max_extensions"), QStringLiteral("2"));
    EXPECT_EQ(setting("due_reminders"), QStringLiteral("0"));

    DataModule other(folder.path()); // another workstation
    other.DataModuleCreate();
    EXPECT_TRUE(other.deadlines().moveToWorkingDay);
    EXPECT_EQ(other.deadlines().maxExtensions, 2);
    EXPECT_FALSE(other.deadlines().reminders);
}

// A database error writes neither the rows nor the file, says so, and keeps the dialog open.
TEST_F(Setup, AFailedUpdateWritesNothing)
{
    const QByteArray before = folder.read(QStringLiteral("Inquiry.ini"));
    dm->db().exec(QStringLiteral("CREATE TRIGGER no_settings BEFORE UPDATE ON settings BEGIN "
                                 "SELECT RAISE(ABORT, 'settings are locked'); END"));
    SetupForm form(dm.get());
    form.show();
    form.edDirName->setText(QStringLiteral("Петров П. П."));
    form.btnOk->click();
    EXPECT_NE(form.result(), QDialog::Accepted);
    ASSERT_EQ(desktop.errors.size(), 1);
    EXPECT_TRUE(desktop.errors[0].contains(QStringLiteral("settings are locked"))) << desktop.errors[0].toStdString();
    EXPECT_EQ(folder.read(QStringLiteral("Inquiry.ini")), before);
    EXPECT_NE(dm->values().directorName, QStringLiteral("Петров П. П."));
}

// "Параметры" from the main window applies the chosen font to the journal at once.
TEST_F(Setup, TheJournalTakesTheNewFontAtOnce)
{
    MainForm journal;
    journal.attach(dm.get());
    journal.show();
    ASSERT_TRUE(journal.actSetup->isEnabled());
    QTimer::singleShot(0, [] {
        auto* form = qobject_cast<SetupForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        form->cbFonts->setCurrentText(QStringLiteral("DejaVu Serif"));
        form->edFontSize->setValue(12);
        form->btnOk->click();
    });
    journal.actSetup->trigger();
    EXPECT_EQ(journal.MainGrid->font().family(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(journal.MainGrid->font().pointSize(), 12);
    // The rows grow with the font at once (a line and its padding), not at the next start.
    EXPECT_GE(journal.MainGrid->verticalHeader()->defaultSectionSize(), QFontMetrics(journal.MainGrid->font()).height() + 6);
    EXPECT_EQ(Settings(folder.path()).text(IniKey::Font), QStringLiteral("DejaVu Serif"));
}

// "Сайт": "Проверить" asks the service at the address as typed (not the stored one), with the proxy
// and time-outs as typed, and says what came back; "Сохранить" writes the keys into Inquiry.ini in
// its code page, and the next request goes to the new address without a restart.
TEST_F(Setup, WebSiteIsCheckedAsTypedSavedAndUsedAtOnce)
{
    test::WebService svc(folder.file(QStringLiteral("web.json")), test::webList({test::webEntry(7), test::webEntry(8)}));
    ASSERT_FALSE(svc.url().isEmpty());
    WebInquiries site(*dm); // made before the save: it must take the new address without a restart
    SetupForm form(dm.get());
    form.show();
    EXPECT_TRUE(form.edWebUrl->text().isEmpty());
    EXPECT_EQ(form.edWebConnectTimeout->value(), 10);
    EXPECT_EQ(form.edWebTimeout->value(), 60);
    EXPECT_FALSE(form.edProxyServer->isEnabled()) << "the proxy's fields wait for its box";
    form.edWebConnectTimeout->setValue(2);
    form.edWebTimeout->setValue(3);

    const struct {
        const char* name;
        QString url;
        int proxyPort; // > 0: through a proxy at 127.0.0.1 on this port
        Desktop::Icon icon;
        QString says;
    } checks[] = {
        {"the service answers", svc.url(), 0, Desktop::Icon::Information, QStringLiteral("ожидающих регистрации: 2")},
        {"nobody listens", test::refusedUrl(), 0, Desktop::Icon::Warning, QStringLiteral("Не удалось подключиться к серверу")},
        {"no scheme", QStringLiteral("archive.example.ru/list"), 0, Desktop::Icon::Warning, QStringLiteral("http://")},
        // A host only a proxy could reach (and that no_proxy in the environment does not name).
        {"through a proxy that is not there", QStringLiteral("http://archive.invalid/list"), test::closedPort(), Desktop::Icon::Warning,
         QStringLiteral("Не удалось подключиться к серверу")},
    };
    for (const auto& c : checks) {
        SCOPED_TRACE(c.name);
        desktop.messages.clear();
        form.edWebUrl->clear();
        QTest::keyClicks(form.edWebUrl, c.url);
        form.chbUseProxy->setChecked(c.proxyPort > 0);
        form.edProxyServer->setText(c.proxyPort > 0 ? QStringLiteral("127.0.0.1") : QString());
        form.edProxyPort->setValue(c.proxyPort);
        form.btnCheckWeb->click();
        ASSERT_EQ(desktop.messages.size(), 1);
        EXPECT_EQ(desktop.messages[0].caption, QStringLiteral("Проверка связи с сайтом"));
        EXPECT_EQ(desktop.messages[0].icon, c.icon);
        EXPECT_TRUE(desktop.messages[0].text.contains(c.says)) << desktop.messages[0].text.toStdString();
    }
    EXPECT_TRUE(Settings(folder.path()).text(IniKey::WaUrl).isEmpty()) << "checking saves nothing";

    // An address that cannot be one is refused on saving, with nothing written.
    desktop.messages.clear();
    form.chbUseProxy->setChecked(false);
    form.edWebUrl->setText(QStringLiteral("archive.example.ru"));
    const QByteArray before = folder.read(QStringLiteral("Inquiry.ini"));
    form.btnOk->click();
    EXPECT_NE(form.result(), QDialog::Accepted);
    ASSERT_EQ(desktop.messages.size(), 1);
    EXPECT_EQ(form.pcSetup->currentWidget()->objectName(), QStringLiteral("tshWeb"));
    EXPECT_EQ(folder.read(QStringLiteral("Inquiry.ini")), before);

    // Saved: the keys, the proxy's kept while it is off, Cyrillic in code page 1251.
    form.edWebUrl->setText(svc.url());
    form.edProxyServer->setText(QStringLiteral("прокси.архив.local"));
    form.edProxyPort->setValue(3128);
    form.edProxyUser->setText(QStringLiteral("Иванова"));
    form.edProxyPassword->setText(QStringLiteral("пароль 1"));
    form.btnOk->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_TRUE(desktop.errors.isEmpty()) << desktop.errors.join(QStringLiteral("; ")).toStdString();
    const QByteArray ini = folder.read(QStringLiteral("Inquiry.ini"));
    EXPECT_TRUE(ini.contains(cp1251::encode(QStringLiteral("User=Иванова")))) << ini.toStdString();
    const Settings::Snapshot keys = Settings(folder.path()).read();
    EXPECT_EQ(keys.text(IniKey::WaUrl), svc.url());
    EXPECT_EQ(keys.integer(IniKey::WaConnectTimeout), 2);
    EXPECT_EQ(keys.integer(IniKey::WaTimeout), 3);
    EXPECT_FALSE(keys.flag(IniKey::UseProxy));
    EXPECT_EQ(keys.text(IniKey::ProxyServer), QStringLiteral("прокси.архив.local"));
    EXPECT_EQ(keys.integer(IniKey::ProxyPort), 3128);
    EXPECT_EQ(keys.text(IniKey::ProxyPassword), QStringLiteral("пароль 1"));

    EXPECT_EQ(site.webServiceUrl(), svc.url());
    EXPECT_EQ(site.webTimeout(), 3);
    EXPECT_FALSE(site.proxy().use);
    ASSERT_TRUE(site.FetchWebInquiries());
    EXPECT_EQ(site.mtWebInquiry->recordCount(), 2);

    SetupForm again(dm.get());
    again.show();
    EXPECT_EQ(again.edWebUrl->text(), svc.url());
    EXPECT_FALSE(again.chbUseProxy->isChecked());
    EXPECT_EQ(again.edProxyUser->text(), QStringLiteral("Иванова"));
    EXPECT_EQ(again.edWebTimeout->value(), 3);
}

// The office folder as the backup folder, typed or chosen with "Обзор...": the copy at close would
// replace the live database, so "Сохранить" refuses it and keeps the dialog open; an empty field
// (the default folder) and any other folder are saved.
TEST_F(Setup, TheOfficeFolderIsRefusedAsTheBackupFolder)
{
    SetupForm form(dm.get());
    form.show();
    desktop.chosenFiles = {folder.path()};
    form.btnBrowseBackup->click();
    form.btnOk->click();
    EXPECT_TRUE(form.isVisible());
    ASSERT_EQ(desktop.errors.size(), 1);
    EXPECT_TRUE(desktop.errors[0].contains(QStringLiteral("папкой базы данных"))) << desktop.errors[0].toStdString();
    EXPECT_EQ(Settings(folder.path()).text(IniKey::BackupPath), QStringLiteral("/srv/backup"));

    for (const QString& typed : {QStringLiteral("."), QStringLiteral(" ") + folder.path() + QStringLiteral("/ ")}) {
        desktop.errors.clear();
        form.edBackupPath->setText(typed);
        form.btnOk->click();
        EXPECT_TRUE(form.isVisible()) << typed.toStdString();
        EXPECT_EQ(desktop.errors.size(), 1) << typed.toStdString();
    }

    desktop.errors.clear();
    form.edBackupPath->clear();
    form.btnOk->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_TRUE(desktop.errors.isEmpty()) << desktop.errors.join(QStringLiteral("; ")).toStdString();
}

// «Реквизиты»: all empty is an office without paid services; details begun are checked before
// anything is saved, the wrong field named; sound ones become the payee_* rows.
TEST_F(Setup, PayeeDetailsAreCheckedBeforeTheyAreSaved)
{
    SetupForm form(dm.get());
    form.show();
    ASSERT_EQ(form.edPayee.size(), 9);
    form.btnOk->click();
    EXPECT_EQ(form.result(), QDialog::Accepted) << "no details at all is allowed";

    SetupForm again(dm.get());
    again.show();
    const char* typed[] = {"Архив", "7707 083 893", "", "40702810038000012345", "ПАО Сбербанк", "044525225",
                           "30101810400000000225", "", ""};
    for (int i = 0; i < 9; ++i)
        again.edPayee[i]->setText(QString::fromUtf8(typed[i]));
    again.btnOk->click();
    EXPECT_NE(again.result(), QDialog::Accepted);
    ASSERT_EQ(desktop.messages.size(), 1);
    EXPECT_TRUE(desktop.messages[0].text.contains(QStringLiteral("«Расчётный счёт»"))) << desktop.messages[0].text.toStdString();
    EXPECT_EQ(setting("payee_name"), QString()) << "nothing saved";

    again.edPayee[3]->setText(QStringLiteral("40702810938000012345"));
    again.btnOk->click();
    EXPECT_EQ(again.result(), QDialog::Accepted);
    EXPECT_EQ(setting("payee_inn"), QStringLiteral("7707083893"));
    EXPECT_EQ(setting("payee_account"), QStringLiteral("40702810938000012345"));
    EXPECT_EQ(setting("payee_bank"), QStringLiteral("ПАО Сбербанк"));
}
