/*
 * Drives DatabaseSetupForm and Startup under ScriptedDesktop, which records error boxes, messages
 * and opened links so the tests can read them. The form is filled from Inquiry.ini and from the
 * databases found in the folder. On OK it checks the typed name, makes the .sdb file and saves the
 * name to the settings. Modal dialogs that Startup opens are answered by zero-delay timers queued
 * before the call that blocks.
 */
#include "app/Settings.h"
#include "data/DataModule.h"
#include "support/ScriptedDesktop.h"
#include "support/TestSupport.h"
#include "support/UiHelpers.h"
#include "ui/DatabaseSetupForm.h"
#include "ui/MainForm.h"
#include "ui/Startup.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace velmora;
using velmora::test::ScriptedDesktop;
using velmora::test::TempFolder;
using velmora::test::typeText;

// The fields come from Inquiry.ini and the folder; a name typed by the administrator makes
// that database; a bad name is refused and the dialog stays for a correction.
TEST(DatabaseSetupForm, TypedNameMakesTheDatabase)
{
    ScriptedDesktop desktop;
    TempFolder folder;
    folder.makeOffice(QStringLiteral("archive"));
    // The ini has CRLF line ends and an [SQL] section; the form reads its hostname, username and
    // database.
    folder.write(QStringLiteral("Inquiry.ini"), "[SQL]\r\nhostname=srv\r\nusername=clerk\r\ndatabase=archive\r\n");
    DatabaseSetupForm form(folder.path());
    form.show();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Параметры подключения к БД"));
    EXPECT_EQ(form.edHostName->text(), QStringLiteral("srv"));
    EXPECT_EQ(form.edUserName->text(), QStringLiteral("clerk"));
    EXPECT_EQ(form.edPassword->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(form.cbDatabase->currentText(), QStringLiteral("archive"));
    // Only one database is offered, because makeOffice("archive") left a single database in the
    // folder.
    EXPECT_EQ(form.cbDatabase->count(), 1);
    EXPECT_TRUE(form.findChild<QLabel*>(QStringLiteral("lblNote"))->text().contains(QStringLiteral("не используются")));

    form.cbDatabase->lineEdit()->selectAll();
    // A name with a slash is refused with one error. The dialog stays open and the settings still
    // hold the old name.
    typeText(form.cbDatabase->lineEdit(), QStringLiteral("архив/2027"));
    form.btnOk->click();
    ASSERT_EQ(desktop.errors.size(), 1);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(Settings(folder.path()).text(IniKey::SqlDatabase), QStringLiteral("archive"));

    form.cbDatabase->lineEdit()->selectAll();
    typeText(form.cbDatabase->lineEdit(), QStringLiteral("архив 2027"));
    // lblFile is updated while the name is typed, before OK is pressed.
    EXPECT_TRUE(form.lblFile->text().startsWith(QStringLiteral("Будет создан файл"))) << form.lblFile->text().toStdString();
    form.btnOk->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    ASSERT_EQ(desktop.messages.size(), 1);
    EXPECT_EQ(desktop.messages[0].caption, QStringLiteral("Соединение с сервером"));
    EXPECT_EQ(desktop.messages[0].text,
              QStringLiteral("Соединение с базой данных успешно установлено, пожалуйста, перезапустите программу"));
    // The new file takes the typed name as it is, with its space and Cyrillic letters, plus .sdb.
    EXPECT_TRUE(QFileInfo::exists(folder.file(QStringLiteral("архив 2027.sdb"))));
    EXPECT_EQ(Settings(folder.path()).text(IniKey::SqlDatabase), QStringLiteral("архив 2027"));
    EXPECT_EQ(Settings(folder.path()).text(IniKey::SqlHostname), QStringLiteral("srv"));
}

// A first start in an empty folder reaches the set-up instead of an error; the start after it
// reaches the sign-in on the new database.
TEST(DatabaseSetupForm, FirstStartInAnEmptyFolderLeadsToTheSetup)
{
    ScriptedDesktop desktop;
    TempFolder folder;
    bool shown = false;
    // The timer fires once the modal set-up dialog's own event loop runs inside start(). It
    // accepts the offered name "inquiry".
    QTimer::singleShot(0, [&] {
        auto* form = qobject_cast<DatabaseSetupForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        shown = true;
        EXPECT_EQ(form->cbDatabase->currentText(), QStringLiteral("inquiry"));
        form->btnOk->click();
    });
    {
        Startup startup(folder.path());
        // start() returns false with exit code 0: after the set-up the program ends normally and
        // asks for a restart instead of going on.
        EXPECT_FALSE(startup.start());
        EXPECT_EQ(startup.exitCode(), 0);
    }
    EXPECT_TRUE(shown);
    EXPECT_TRUE(desktop.errors.isEmpty()) << desktop.errors.join('\n').toStdString();

    bool signIn = false;
    // On the second start the first modal dialog must be the sign-in form. Closing it makes
    // start() return false, while the data module stays connected to the new database.
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        signIn = dialog->objectName() == QStringLiteral("AuthForm");
        dialog->close();
    });
    Startup again(folder.path());
    EXPECT_FALSE(again.start());
    EXPECT_TRUE(signIn);
    EXPECT_TRUE(again.dataModule()->isConnected());
    EXPECT_TRUE(desktop.errors.isEmpty()) << desktop.errors.join('\n').toStdString();
}
