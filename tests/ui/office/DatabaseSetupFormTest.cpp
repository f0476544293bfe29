/*
 * Drives the database set-up dialog through its widgets, with each test in its own temporary
 * folder holding Inquiry.ini and, where made, an office database, and a scripted desktop whose
 * recorded messages and errors the tests inspect. The tests check how the dialog fills its fields
 * from Inquiry.ini, which fields each database type shows, and how a typed name is refused, or
 * created and written back to Inquiry.ini. They also check how an unreachable server is reported.
 * Two tests go through Startup: a first start in an empty folder must reach this dialog, and the
 * start after it the sign-in. The last test needs a live PostgreSQL server and skips itself when
 * testServer gives none.
 */
#include "app/Settings.h"
#include "data/DataModule.h"
#include "data/engine/Database.h"
#include "data/office/DatabaseSetup.h"
#include "support/ScriptedDesktop.h"
#include "support/TestSupport.h"
#include "support/UiHelpers.h"
#include "ui/office/DatabaseSetupForm.h"
#include "ui/MainForm.h"
#include "ui/Startup.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

using namespace velmora;
using velmora::test::ScriptedDesktop;
using velmora::test::ServerDatabases;
using velmora::test::TempFolder;
using velmora::test::typeText;

// The fields come from Inquiry.ini and the folder; a name typed by the administrator makes
// that database; a bad name is refused and the dialog stays for a correction.
TEST(DatabaseSetupForm, TypedNameMakesTheDatabase)
{
    // Declared before the folder and the form, so it is destroyed after both.
    ScriptedDesktop desktop;
    TempFolder folder;
    // The one database in the folder, which is why the file list below holds exactly one entry.
    folder.makeOffice(QStringLiteral("archive"));
    // No protocol key: as the type test shows, that opens the dialog on the file type, while
    // hostname and username still fill their fields.
    folder.write(QStringLiteral("Inquiry.ini"), "[SQL]\r\nhostname=srv\r\nusername=clerk\r\ndatabase=archive\r\n");
    DatabaseSetupForm form(folder.path());
    form.show();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Параметры подключения к БД"));
    EXPECT_EQ(form.edHostName->text(), QStringLiteral("srv"));
    EXPECT_EQ(form.edUserName->text(), QStringLiteral("clerk"));
    EXPECT_EQ(form.edPassword->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(form.cbDatabase->currentText(), QStringLiteral("archive"));
    EXPECT_EQ(form.cbDatabase->count(), 1);
    EXPECT_TRUE(form.findChild<QLabel*>(QStringLiteral("lblNote"))->text().contains(QStringLiteral("в файле")));

    // Selecting all first makes the typed text replace the whole name rather than extend it.
    form.cbDatabase->lineEdit()->selectAll();
    typeText(form.cbDatabase->lineEdit(), QStringLiteral("архив/2027"));
    form.btnOk->click();
    // A name with a slash is refused with one error, the dialog stays open, and Inquiry.ini still
    // names archive, so nothing was written.
    ASSERT_EQ(desktop.errors.size(), 1);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(Settings(folder.path()).text(IniKey::SqlDatabase), QStringLiteral("archive"));

    form.cbDatabase->lineEdit()->selectAll();
    // A space is accepted; the label already announces a new file before OK, since no file of that
    // name exists yet.
    typeText(form.cbDatabase->lineEdit(), QStringLiteral("архив 2027"));
    EXPECT_TRUE(form.lblFile->text().startsWith(QStringLiteral("Будет создан файл"))) << form.lblFile->text().toStdString();
    form.btnOk->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    ASSERT_EQ(desktop.messages.size(), 1);
    EXPECT_EQ(desktop.messages[0].caption, QStringLiteral("Параметры подключения к БД")); // a file is no server
    EXPECT_EQ(desktop.messages[0].text,
              QStringLiteral("Соединение с базой данных успешно установлено, пожалуйста, перезапустите программу"));
    // The new database is made beside Inquiry.ini, named from the typed text plus .sdb.
    EXPECT_TRUE(QFileInfo::exists(folder.file(QStringLiteral("архив 2027.sdb"))));
    EXPECT_EQ(Settings(folder.path()).text(IniKey::SqlDatabase), QStringLiteral("архив 2027"));
    // The hostname from Inquiry.ini survives the save even though the file type does not use it.
    EXPECT_EQ(Settings(folder.path()).text(IniKey::SqlHostname), QStringLiteral("srv"));
}

// A first start in an empty folder reaches the set-up instead of an error; the start after it
// reaches the sign-in on the new database.
TEST(DatabaseSetupForm, FirstStartInAnEmptyFolderLeadsToTheSetup)
{
    ScriptedDesktop desktop;
    TempFolder folder;
    bool shown = false;
    // Queued with zero delay, so it runs inside the modal loop that start opens; it finds the
    // set-up dialog as the active modal widget and accepts the default name.
    QTimer::singleShot(0, [&] {
        auto* form = qobject_cast<DatabaseSetupForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        shown = true;
        EXPECT_EQ(form->cbDatabase->currentText(), QStringLiteral("inquiry"));
        form->btnOk->click();
    });
    {
        // Scoped so this Startup is destroyed before the second one opens the same folder.
        Startup startup(folder.path());
        // After the set-up this start goes no further: start gives false with exit code 0, which
        // fits the restart message the dialog shows.
        EXPECT_FALSE(startup.start());
        EXPECT_EQ(startup.exitCode(), 0);
    }
    EXPECT_TRUE(shown);
    EXPECT_TRUE(desktop.errors.isEmpty()) << desktop.errors.join('\n').toStdString();

    bool signIn = false;
    // The second start must open the sign-in dialog, known by its object name; closing it ends
    // that start with false.
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        signIn = dialog->objectName() == QStringLiteral("AuthForm");
        dialog->close();
    });
    Startup again(folder.path());
    EXPECT_FALSE(again.start());
    EXPECT_TRUE(signIn);
    // The connection is open although nobody signed in, so the database the first start made is
    // there and can be opened.
    EXPECT_TRUE(again.dataModule()->isConnected());
    EXPECT_TRUE(desktop.errors.isEmpty()) << desktop.errors.join('\n').toStdString();
}

namespace {

// Tests compare only the start of a message with this text, so anything after it goes unchecked.
const QString kUnreachable = QStringLiteral("Не удается установить подлючение к серверу.\r\nПроверьте параметры, а также "
                                            "запущен ли сервер и его доступность с этого компьютера");

// Shown and active, so that the focus moves as the clerk moves it.
void showActive(DatabaseSetupForm& form)
{
    form.show();
    form.activateWindow();
    // An ASSERT in a void helper returns only from the helper; the calling test carries on.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
}

// Tabbing into the database box from the field before it.
void enterDatabaseBox(DatabaseSetupForm& form)
{
    // Focusing the password field first makes the move into the box a real focus change even when
    // the box held focus already; processing events after each step lets the focus handlers run.
    form.edPassword->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    form.cbDatabase->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
}

bool shownIn(const QWidget* w, const DatabaseSetupForm& form)
{
    // Asks whether the widget would be visible if the form were, so the answer does not depend on
    // the form being on screen.
    return w->isVisibleTo(&form);
}

} // namespace

// The dialog opens with the type Inquiry.ini names; the file shows only the database box and
// its file, the server its name, port, user and password too; the list follows the type.
TEST(DatabaseSetupForm, TypeChoiceShowsTheFieldsOfThatType)
{
    ScriptedDesktop desktop;
    TempFolder folder;
    folder.makeOffice(QStringLiteral("archive"));
    // Each start gives the Inquiry.ini text and the type the dialog should open with: no protocol
    // key and sqlite-3 both mean the file type, postgresql the server.
    const struct {
        const char* ini;
        bool server;
    } starts[] = {
        {"[SQL]\r\ndatabase=archive\r\n", false},
        {"[SQL]\r\nprotocol=sqlite-3\r\nhostname=srv\r\ndatabase=archive\r\n", false},
        {"[SQL]\r\nprotocol=postgresql\r\nhostname=srv\r\nport=6543\r\nusername=clerk\r\ndatabase=office\r\n", true},
    };
    // Each start rewrites Inquiry.ini and builds a fresh form on it.
    for (const auto& start : starts) {
        SCOPED_TRACE(start.ini);
        folder.write(QStringLiteral("Inquiry.ini"), start.ini);
        DatabaseSetupForm form(folder.path());
        form.show();
        EXPECT_EQ(form.rbServer->isChecked(), start.server);
        EXPECT_EQ(form.rbFile->isChecked(), !start.server);
        EXPECT_EQ(form.findChild<QWidget*>(QStringLiteral("rgDatabaseType"))->property("title").toString(),
                  QStringLiteral("Тип базы данных"));
        EXPECT_EQ(form.rbFile->text(), QStringLiteral("Файл на этом компьютере или в общей папке"));
        EXPECT_EQ(form.rbServer->text(), QStringLiteral("Сервер PostgreSQL"));

        // Round 0 checks the opening type and clicks the other, round 1 checks that one and clicks
        // back, so each start covers both types.
        for (int round = 0; round < 2; ++round) {
            const bool server = form.rbServer->isChecked();
            for (QWidget* w : std::initializer_list<QWidget*>{form.edHostName, form.edPort, form.edUserName, form.edPassword})
                EXPECT_EQ(shownIn(w, form), server) << w->objectName().toStdString();
            EXPECT_TRUE(shownIn(form.cbDatabase, form));
            // The file list is the base folder's files; the server's is not read before the box is entered.
            EXPECT_EQ(form.cbDatabase->count(), server ? 0 : 1);
            // Only the file type names a .sdb file in the label under the box.
            EXPECT_EQ(form.lblFile->text().contains(QStringLiteral(".sdb")), !server) << form.lblFile->text().toStdString();
            (server ? form.rbFile : form.rbServer)->click();
        }
        // The type is back where it started here, so these checks show the server fields kept
        // Inquiry.ini's values through a switch to the file type and back.
        if (start.server) {
            EXPECT_EQ(form.edHostName->text(), QStringLiteral("srv"));
            EXPECT_EQ(form.edPort->value(), 6543);
            EXPECT_EQ(form.edUserName->text(), QStringLiteral("clerk"));
            EXPECT_EQ(form.cbDatabase->currentText(), QStringLiteral("office"));
        }
        // Switching types without entering the box never tries a server, so no message appears.
        EXPECT_TRUE(desktop.messages.isEmpty());
        EXPECT_TRUE(desktop.errors.isEmpty()) << desktop.errors.join('\n').toStdString();
    }
}

// A server that does not answer: entering the list says so once and puts the focus on the
// server's name; the list does not drop down nor ask again for the same fields; OK says the
// same and writes nothing.
TEST(DatabaseSetupForm, UnreachableServerIsSaidAndTheFocusGoesToTheServerName)
{
    ScriptedDesktop desktop;
    TempFolder folder;
    // Port 1 on the loopback address, where the test expects no server to answer; the bytes are
    // kept to compare Inquiry.ini with at the end.
    const QByteArray ini = "[SQL]\r\nprotocol=postgresql\r\nhostname=127.0.0.1\r\nport=1\r\nusername=clerk\r\n"
                           "database=office\r\n";
    folder.write(QStringLiteral("Inquiry.ini"), ini);
    DatabaseSetupForm form(folder.path());
    showActive(form);
    ASSERT_TRUE(form.rbServer->isChecked());

    // Entering the box tries to list the server's databases and fails.
    enterDatabaseBox(form);
    ASSERT_EQ(desktop.messages.size(), 1);
    EXPECT_EQ(desktop.messages[0].caption, QStringLiteral("Соединение с сервером"));
    EXPECT_TRUE(desktop.messages[0].text.startsWith(kUnreachable)) << desktop.messages[0].text.toStdString();
    EXPECT_EQ(desktop.messages[0].icon, Desktop::Icon::Error);
    EXPECT_EQ(form.focusWidget(), form.edHostName);
    EXPECT_EQ(form.cbDatabase->count(), 0);

    // With the fields unchanged, asking for the list again neither drops it down nor raises a
    // second message.
    form.cbDatabase->showPopup();
    EXPECT_FALSE(form.cbDatabase->view()->isVisible());
    EXPECT_EQ(desktop.messages.size(), 1);

    // OK tries the server again, says so a second time and sends the focus back to the server's
    // name.
    form.btnOk->click();
    ASSERT_EQ(desktop.messages.size(), 2);
    EXPECT_TRUE(desktop.messages[1].text.startsWith(kUnreachable));
    EXPECT_EQ(form.focusWidget(), form.edHostName);
    EXPECT_TRUE(form.isVisible());
    // Inquiry.ini is unchanged byte for byte.
    EXPECT_EQ(folder.read(QStringLiteral("Inquiry.ini")), ini);
    EXPECT_TRUE(desktop.errors.isEmpty()) << desktop.errors.join('\n').toStdString();
}

// Against a real server: the list is the server's databases; a name typed that it does not
// have is created on OK and the keys point the workstation at it.
TEST(DatabaseSetupForm, ServerListAndANewNameOnOk)
{
    const std::optional<ServerConnection> server = velmora::test::testServer();
    if (!server)
        GTEST_SKIP() << "no test server (VELMORA_TEST_SERVER): scripts/test starts one";
    // made.name turns the text below into the name the test types and then expects in Inquiry.ini.
    ServerDatabases made;
    ScriptedDesktop desktop;
    TempFolder folder;
    // No protocol key, so the dialog opens on the file type and the test switches to the server.
    folder.write(QStringLiteral("Inquiry.ini"), "[SQL]\r\ndatabase=inquiry\r\n");
    DatabaseSetupForm form(folder.path());
    showActive(form);
    ASSERT_TRUE(form.rbFile->isChecked());
    form.rbServer->click();
    form.edHostName->clear();
    typeText(form.edHostName, server->host);
    form.edPort->setValue(server->port);
    form.edUserName->clear();
    typeText(form.edUserName, server->user);
    // Cleared: this test connects with no password.
    form.edPassword->clear();

    enterDatabaseBox(form);
    EXPECT_TRUE(desktop.messages.isEmpty());
    QStringList listed;
    for (int i = 0; i < form.cbDatabase->count(); ++i)
        listed << form.cbDatabase->itemText(i);
    EXPECT_TRUE(listed.contains(QStringLiteral("postgres"))) << listed.join(' ').toStdString();
    // Server template databases such as template0 stay out of the list.
    EXPECT_FALSE(listed.contains(QStringLiteral("template0")));

    // The name holds a double quote and Cyrillic letters, which the server must create and
    // Inquiry.ini must store unchanged.
    const QString name = made.name(QStringLiteral("Архив \"Окно\""));
    form.cbDatabase->lineEdit()->selectAll();
    typeText(form.cbDatabase->lineEdit(), name);
    EXPECT_TRUE(form.lblFile->text().startsWith(QStringLiteral("Будет создана база данных"))) << form.lblFile->text().toStdString();
    form.btnOk->click();
    EXPECT_TRUE(desktop.errors.isEmpty()) << desktop.errors.join('\n').toStdString();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    ASSERT_EQ(desktop.messages.size(), 1);
    EXPECT_EQ(desktop.messages[0].caption, QStringLiteral("Соединение с сервером"));
    EXPECT_EQ(desktop.messages[0].text,
              QStringLiteral("Соединение с базой данных успешно установлено, пожалуйста, перезапустите программу"));

    // Read once into a snapshot that the checks below share.
    const Settings::Snapshot ini = Settings(folder.path()).read();
    EXPECT_EQ(ini.text(IniKey::SqlProtocol), QStringLiteral("postgresql"));
    EXPECT_EQ(ini.text(IniKey::SqlHostname), server->host);
    EXPECT_EQ(ini.integer(IniKey::SqlPort), server->port);
    EXPECT_EQ(ini.text(IniKey::SqlDatabase), name);
    // Rebuilt from the folder's keys alone; finding the settings table there shows the new
    // database got the office's tables, not just an empty database.
    const std::optional<ServerConnection> written = dbsetup::serverConnection(folder.path());
    ASSERT_TRUE(written.has_value());
    Database db;
    db.openServer(*written);
    EXPECT_TRUE(db.tableExists(QStringLiteral("settings")));
}
