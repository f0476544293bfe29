/*
 * Tests the sign-in dialog, the users window and its password dialog through their widgets on a
 * fixture office database, then runs the built program as a child process for its options, exit
 * codes, environment password and base folder. The SignInWindows fixture makes an office, adds a
 * second user with id 2, access 2 and password 2222, and opens a DataModule on it; each fixture
 * test drives AuthForm or UsersForm against that module and reads v_user or Inquiry.ini back. The
 * pause after a wrong password is tested by setting Clock's time, which a scope guard puts back to
 * 0. The ProgramStart tests run the velmora binary on the offscreen platform and read its status
 * and output.
 */
#include "app/Clock.h"
#include "app/Codepage.h"
#include "app/Settings.h"
#include "data/DataModule.h"
#include "data/office/Passwords.h"
#include "support/ScriptedDesktop.h"
#include "support/TestSupport.h"
#include "support/UiHelpers.h"
#include "ui/office/AuthForm.h"
#include "ui/office/BaseFolder.h"
#include "ui/Startup.h"
#include "ui/books/PasswordDialog.h"
#include "ui/books/UsersForm.h"

#include <gtest/gtest.h>

#include <chrono>

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>
#include <QTimer>

using namespace velmora;
using velmora::test::ScriptedDesktop;
using velmora::test::TempFolder;

namespace {

// Gives each test its own office folder whose database holds two users, ids 1 and 2, and a
// DataModule opened on it.
class SignInWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder.makeOffice();
        {
            // Scoped so this Database is destroyed before the DataModule is made on the same file.
            Database db;
            db.open(folder.file(QStringLiteral("inquiry.sdb")));
            // Stored in clear here; by the time a test reads it back it is a hash, as the password
            // test checks.
            db.exec(QStringLiteral("INSERT INTO v_user (id, user_name, password, access, hidden, position, department) "
                                   "VALUES (2, 'Петров Сергей Николаевич', '2222', 2, 0, 'главный специалист', "
                                   "'исполнения запросов')"));
        }
        dm = std::make_unique<DataModule>(folder.path());
        // Called after construction and before any form gets the module.
        dm->DataModuleCreate();
    }

    template <class T>
    T* child(QWidget& w, const char* name)
    {
        // Searches all descendants of w by object name and records a failure naming the widget
        // when none is found, returning null to the caller.
        T* c = w.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }

    // Destroyed in reverse order: the module first, then the desktop, then the folder.
    TempFolder folder;
    ScriptedDesktop desktop;
    std::unique_ptr<DataModule> dm;
};

} // namespace

TEST_F(SignInWindows, WrongPasswordAsksAgainThenSignsInAndRemembersUser)
{
    // LastUser picks the name the dialog opens with.
    Settings(folder.path()).setText(IniKey::LastUser, QStringLiteral("Петров Сергей Николаевич"));
    AuthForm form(dm.get());
    form.show();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Вход в программу"));
    auto* user = child<QComboBox>(form, "cbUsername");
    auto* password = child<QLineEdit>(form, "edPassword");
    EXPECT_EQ(user->currentText(), QStringLiteral("Петров Сергей Николаевич"));
    EXPECT_EQ(user->count(), 2); // every user, from LookupList
    // Lenient because an offscreen window may never become active, and then nothing holds the
    // focus.
    EXPECT_TRUE(password->hasFocus() || QApplication::focusWidget() == password || !form.isActiveWindow());

    // The pause is the office's, on the wall clock: moved here so that nobody waits.
    qint64 now = 1'800'000'000'000;
    // Restore puts the clock back to 0 at the end of the test, even when a check fails.
    Clock::setNowMs(now);
    struct Restore {
        ~Restore() { Clock::setNowMs(0); }
    } restore;
    auto* wait = child<QLabel>(form, "lblWait");
    // Each round: a wrong password, a check of the pause it starts, the right password tried
    // inside that pause, then the clock moved past it.
    for (int attempt = 0; attempt < 3; ++attempt) {
        password->setText(QStringLiteral("нет"));
        QTest::keyClick(password, Qt::Key_Return);
        EXPECT_TRUE(form.isVisible());
        EXPECT_TRUE(password->text().isEmpty());
        // Each failure makes the name wait longer; an attempt before that checks nothing.
        const int seconds = 1 << attempt;
        EXPECT_EQ(wait->text(), QStringLiteral("Следующая попытка через %1 с").arg(seconds));
        EXPECT_FALSE(child<QPushButton>(form, "btnOk")->isEnabled());
        password->setText(QStringLiteral("2222"));
        QTest::keyClick(password, Qt::Key_Return);
        EXPECT_EQ(dm->user().id, 0);
        // The right password inside the pause signs nobody in and adds no message, so only each
        // wrong one counts.
        EXPECT_EQ(desktop.messages.size(), attempt + 1);
        // Moved by exactly the pause; showWait then reads the clock and clears the label.
        now += seconds * 1000;
        Clock::setNowMs(now);
        form.showWait();
        EXPECT_TRUE(wait->text().isEmpty());
    }
    ASSERT_EQ(desktop.messages.size(), 3);
    EXPECT_EQ(desktop.messages[0].caption, QStringLiteral("Авторизация"));
    EXPECT_EQ(desktop.messages[0].text, QStringLiteral("Пароль не верен, попробуйте еще раз"));

    password->setText(QStringLiteral("2222"));
    // After the third pause the right password is accepted.
    QTest::mouseClick(child<QPushButton>(form, "btnOk"), Qt::LeftButton);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(dm->user().id, 2);
    EXPECT_EQ(dm->user().role, 2);
    const Settings ini(folder.path());
    // Both keys end up holding the signed-in name.
    EXPECT_EQ(ini.text(IniKey::CommonUsername), QStringLiteral("Петров Сергей Николаевич"));
    EXPECT_EQ(ini.text(IniKey::LastUser), QStringLiteral("Петров Сергей Николаевич"));
}

TEST_F(SignInWindows, ExitRejects)
{
    AuthForm form(dm.get());
    form.show();
    QTest::mouseClick(child<QPushButton>(form, "btnCancel"), Qt::LeftButton);
    EXPECT_EQ(form.result(), QDialog::Rejected);
    // Leaving by cancel signs nobody in.
    EXPECT_EQ(dm->user().id, 0);
}

TEST_F(SignInWindows, PositionsTypedBeforeAreOffered)
{
    // This position is held only by user 1; the second one expected below is in no row of this
    // fixture, so the list is not made from v_user alone.
    dm->db().exec(QStringLiteral("UPDATE v_user SET position = 'архивист I категории' WHERE id = 1"));
    UsersForm form(dm.get());
    form.show();
    auto* position = child<QComboBox>(form, "cbPosition");
    EXPECT_GE(position->findText(QStringLiteral("архивист I категории")), 0);
    EXPECT_GE(position->findText(QStringLiteral("ведущий специалист")), 0);

    // A position typed for a new user is offered for the next one.
    QTest::mouseClick(child<QPushButton>(form, "btnNewUser"), Qt::LeftButton);
    position->lineEdit()->selectAll();
    velmora::test::typeText(position->lineEdit(), QStringLiteral("хранитель фондов"));
    // Posting the new row refreshes the list with the typed position and keeps it selected.
    form.zUserEdit->post();
    EXPECT_GE(position->findText(QStringLiteral("хранитель фондов")), 0);
    EXPECT_EQ(position->currentText(), QStringLiteral("хранитель фондов"));
}

TEST_F(SignInWindows, UsersAddEditHideAndDelete)
{
    {
        UsersForm form(dm.get());
        form.show();
        auto* name = child<QLineEdit>(form, "edName");
        EXPECT_EQ(form.zUserEdit->recordCount(), 2);
        // Stand on Петров so that position and department carry over to the new row.
        ASSERT_TRUE(form.zUserEdit->locate(QStringLiteral("user_name"), QStringLiteral("Петров Сергей Николаевич")));
        QTest::mouseClick(child<QPushButton>(form, "btnNewUser"), Qt::LeftButton);
        // A new row starts with a fixed name and the access stored as 3 below, and copies position
        // and department from the row stood on.
        EXPECT_EQ(name->text(), QStringLiteral("Новый пользователь"));
        EXPECT_EQ(child<QComboBox>(form, "cbAccess")->currentText(), QStringLiteral("Полный ко всем запросам"));
        EXPECT_EQ(child<QComboBox>(form, "cbPosition")->currentText(), QStringLiteral("главный специалист"));
        name->selectAll();
        velmora::test::typeText(name, QStringLiteral("Орлова \"Анна\""));
        // Stored as hidden = 1.
        child<QCheckBox>(form, "chbHidden")->click();
        // Hidden without posting, and the form destroyed at the end of the scope; the query after
        // shows the edit was stored anyway.
        form.hide();
    }
    auto row = dm->db().rows(QStringLiteral("SELECT access, hidden, position, department FROM v_user WHERE user_name = ?1"),
                             {QStringLiteral("Орлова \"Анна\"")});
    ASSERT_EQ(row.size(), 1);
    EXPECT_EQ(row[0][0].toInt(), 3);
    EXPECT_EQ(row[0][1].toInt(), 1);
    EXPECT_EQ(row[0][2].toString(), QStringLiteral("главный специалист"));
    EXPECT_EQ(row[0][3].toString(), QStringLiteral("исполнения запросов"));

    {
        UsersForm form(dm.get());
        form.show();
        // The administrator cannot be deleted.
        ASSERT_TRUE(form.zUserEdit->locateId(1));
        QTest::mouseClick(child<QPushButton>(form, "btnDelUser"), Qt::LeftButton);
        ASSERT_EQ(desktop.messages.size(), 1);
        EXPECT_EQ(desktop.messages[0].text, QStringLiteral("Вы не можете удалить администратора программы"));
        // "No" keeps the user, "Yes" deletes.
        ASSERT_TRUE(form.zUserEdit->locate(QStringLiteral("user_name"), QStringLiteral("Орлова \"Анна\"")));
        // Answers are taken in order: No for the first delete question, Yes for the second.
        desktop.answers = {Desktop::No, Desktop::Yes};
        QTest::mouseClick(child<QPushButton>(form, "btnDelUser"), Qt::LeftButton);
        EXPECT_TRUE(desktop.messages.last().text.startsWith(
            QStringLiteral("Вы уверены, что хотите удалить пользователя: Орлова \"Анна\"?\r\n")));
        // Still three rows after No.
        EXPECT_EQ(form.zUserEdit->recordCount(), 3);
        QTest::mouseClick(child<QPushButton>(form, "btnDelUser"), Qt::LeftButton);
        EXPECT_EQ(form.zUserEdit->recordCount(), 2);
        form.hide();
    }
    EXPECT_EQ(dm->db().scalar(QStringLiteral("SELECT COUNT(*) FROM v_user")).toInt(), 2);
    EXPECT_TRUE(desktop.errors.isEmpty()) << desktop.errors.join(QStringLiteral("; ")).toStdString();
}

TEST_F(SignInWindows, NewUserClosedUnchangedIsStoredAndEmptiedNameIsDropped)
{
    {
        UsersForm form(dm.get());
        form.show();
        QTest::mouseClick(child<QPushButton>(form, "btnNewUser"), Qt::LeftButton);
        form.hide();
    }
    // A new row left unchanged is stored with its default access.
    EXPECT_EQ(dm->db().scalar(QStringLiteral("SELECT access FROM v_user WHERE user_name = 'Новый пользователь'")).toInt(), 3);
    {
        UsersForm form(dm.get());
        form.show();
        QTest::mouseClick(child<QPushButton>(form, "btnNewUser"), Qt::LeftButton);
        auto* name = child<QLineEdit>(form, "edName");
        name->selectAll();
        QTest::keyClick(name, Qt::Key_Delete);
        form.hide();
    }
    // Two fixture users plus the first new one: the row whose name was emptied is not stored.
    EXPECT_EQ(dm->db().scalar(QStringLiteral("SELECT COUNT(*) FROM v_user")).toInt(), 3);
}

// A name cleared or blanked by the administrator is no name: the row is not stored so, and he is told.
TEST_F(SignInWindows, BlankNameOfAUserIsRefused)
{
    // Both an empty name and one of spaces count as blank.
    for (const QString typed : {QString(), QStringLiteral("   ")}) {
        UsersForm form(dm.get());
        form.show();
        ASSERT_TRUE(form.zUserEdit->locate(QStringLiteral("user_name"), QStringLiteral("Петров Сергей Николаевич")));
        const int row = form.zUserEdit->recNo();
        auto* name = child<QLineEdit>(form, "edName");
        name->selectAll();
        QTest::keyClick(name, Qt::Key_Delete);
        velmora::test::typeText(name, typed);
        desktop.messages.clear();
        auto* grid = child<QTableView>(form, "grUserList");
        // Moving the grid to another row, row 1 if the user is on row 0 and row 0 otherwise, makes
        // the form try to store the edited row.
        grid->setCurrentIndex(grid->model()->index(row == 0 ? 1 : 0, 0));
        ASSERT_FALSE(desktop.messages.isEmpty());
        EXPECT_TRUE(desktop.messages.last().text.startsWith(QStringLiteral("Укажите имя пользователя")));
        // TRIM and IFNULL together catch both a NULL name and one of spaces.
        EXPECT_EQ(dm->db().scalar(QStringLiteral("SELECT COUNT(*) FROM v_user WHERE TRIM(IFNULL(user_name, '')) = ''")).toInt(), 0);
        form.hide();
    }
    // The user's row keeps its old name.
    EXPECT_EQ(dm->db().scalar(QStringLiteral("SELECT COUNT(*) FROM v_user WHERE user_name = 'Петров Сергей Николаевич'")).toInt(), 1);
}

// The users window never puts a stored password into a widget; it says whether one is set, and
// "Задать пароль..." takes a new one typed twice alike.
TEST_F(SignInWindows, UsersWindowSetsPasswordsButNeverShowsThem)
{
    const QString hash = dm->db().scalar(QStringLiteral("SELECT password FROM v_user WHERE id = 2")).toString();
    ASSERT_TRUE(passwords::isHash(hash));
    {
        UsersForm form(dm.get());
        form.show();
        ASSERT_TRUE(form.zUserEdit->locateId(2));
        EXPECT_EQ(child<QLabel>(form, "lblPassword")->text(), QStringLiteral("задан"));
        // Every line edit, label and combo box is checked for the clear password and for an argon2
        // hash prefix.
        for (QWidget* w : form.findChildren<QWidget*>()) {
            QString shown;
            if (auto* e = qobject_cast<QLineEdit*>(w))
                shown = e->text();
            else if (auto* l = qobject_cast<QLabel*>(w))
                shown = l->text();
            else if (auto* c = qobject_cast<QComboBox*>(w))
                shown = c->currentText();
            EXPECT_FALSE(shown.contains(QStringLiteral("2222")) || shown.contains(QStringLiteral("$argon2")))
                << w->objectName().toStdString();
        }

        // Two different entries are refused; the same twice is stored as a hash.
        QStringList problems;
        // Runs inside the PasswordDialog's modal loop that the button below opens; the first OK
        // with different entries keeps the dialog open and sets the problem label, the second with
        // matching entries closes it.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<PasswordDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->edNew->setText(QStringLiteral("раз"));
            dialog->edRepeat->setText(QStringLiteral("два"));
            dialog->btnOk->click();
            problems << dialog->lblProblem->text();
            dialog->edRepeat->setText(QStringLiteral("раз"));
            dialog->btnOk->click();
        });
        child<QPushButton>(form, "btnSetPassword")->click();
        EXPECT_EQ(problems, QStringList{QStringLiteral("Пароли не совпадают")});
        form.hide();
    }
    // The new password now signs this user in.
    EXPECT_TRUE(dm->SignIn(QStringLiteral("Петров Сергей Николаевич"), QStringLiteral("раз")));
    {
        UsersForm form(dm.get());
        form.show();
        ASSERT_TRUE(form.zUserEdit->locateId(2));
        // Both fields left empty remove the password.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<PasswordDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->btnOk->click();
        });
        child<QPushButton>(form, "btnSetPassword")->click();
        EXPECT_EQ(child<QLabel>(form, "lblPassword")->text(), QStringLiteral("не задан"));
        form.hide();
    }
    // With the password removed, an empty one signs in.
    EXPECT_TRUE(dm->SignIn(QStringLiteral("Петров Сергей Николаевич"), QString()));
}

// --sign-in: the named user's password is checked as the dialog checks it. Refused, the dialog
// asks as usual, even where the automatic sign-in would have let someone in.
TEST_F(SignInWindows, CommandLineSignInIsCheckedAndARefusalShowsTheDialog)
{
    const QString petrov = QStringLiteral("Петров Сергей Николаевич");
    const struct {
        const char* password;
        bool autoLogin;
        bool dialog;
    } cases[] = {
        {"нет", false, true},
        {"", false, true},     // VELMORA_PASSWORD unset
        {"нет", true, true},   // the administrator's automatic sign-in does not stand in
        {"2222", false, false},
        {"2222", true, false}, // the named user, not the automatic one
    };
    // Each case a minute after the last: past the pause its wrong password started.
    qint64 now = 1'800'000'000'000;
    struct Restore {
        ~Restore() { Clock::setNowMs(0); }
    } restore;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.password) + (c.autoLogin ? " with automatic sign-in" : ""));
        now += 60'000;
        Clock::setNowMs(now);
        // The auto_login row in the settings table is set per case.
        dm->db().exec(QStringLiteral("UPDATE settings SET value = ?1 WHERE name = 'auto_login'"),
                      {c.autoLogin ? QStringLiteral("1") : QStringLiteral("0")});
        QObject watch; // ends the check below with the case when no dialog came
        bool dialogShown = false;
        // Runs in the sign-in dialog's loop if one opens; rejecting it makes start give false.
        QTimer::singleShot(0, &watch, [&] {
            if (auto* auth = qobject_cast<AuthForm*>(QApplication::activeModalWidget())) {
                dialogShown = true;
                auth->reject();
            }
        });
        Startup startup(folder.path());
        startup.setSignIn(petrov, QString::fromUtf8(c.password));
        // start gives true only when the command-line sign-in passed and no dialog was needed.
        EXPECT_EQ(startup.start(), !c.dialog);
        EXPECT_EQ(dialogShown, c.dialog);
        if (!c.dialog) {
            EXPECT_EQ(startup.dataModule()->user().id, 2);
            EXPECT_EQ(startup.dataModule()->user().name, petrov);
        }
    }
}

// The program reads the password of --sign-in from VELMORA_PASSWORD; --report-first-paint prints
// the steady clock's time once the journal grid shows rows, and ends the program.
TEST(ProgramStart, SignInFromTheEnvironmentAndFirstPaintReport)
{
    // The built program, found from the build directory macro.
    const QString program = QStringLiteral(VELMORA_BINARY_DIR "/src/velmora");
    TempFolder office;
    office.makeOffice();
    // Without the place lists a warning would wait for an answer before the window shows.
    office.write(QStringLiteral("cities.dat"), "");
    office.write(QStringLiteral("regions.dat"), "");
    {
        Database db;
        db.open(office.file(QStringLiteral("inquiry.sdb")));
        // Stored in clear; the program must still check 2222 against it.
        db.exec(QStringLiteral("INSERT INTO v_user (id, user_name, password, access, hidden) "
                               "VALUES (2, 'Петров Сергей Николаевич', '2222', 2, 0)"));
    }
    struct Run {
        int code = -1;
        QString out, err;
    };
    // Runs the program on the offscreen platform with the base folder, the sign-in name and the
    // given VELMORA_PASSWORD, plus the extra arguments.
    auto run = [&](const QStringList& args, const QString& password) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("VELMORA_PASSWORD"), password);
        p.setProcessEnvironment(env);
        p.start(program, QStringList{QStringLiteral("--base"), office.path(), QStringLiteral("--sign-in"),
                                     QStringLiteral("Петров Сергей Николаевич")}
                             + args);
        Run r;
        // The code stays -1 after a timeout or a crash, so either fails the code checks.
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished();
        } else if (p.exitStatus() == QProcess::NormalExit) {
            r.code = p.exitCode();
        }
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    };

    // A wrong password under --smoke ends with status 3 and says on standard error that the
    // sign-in failed.
    const Run wrong = run({QStringLiteral("--smoke")}, QStringLiteral("нет"));
    EXPECT_EQ(wrong.code, 3) << wrong.err.toStdString();
    EXPECT_TRUE(wrong.err.contains(QStringLiteral("не выполнен"))) << wrong.err.toStdString();
    const Run right = run({QStringLiteral("--smoke")}, QStringLiteral("2222"));
    EXPECT_EQ(right.code, 0) << right.err.toStdString();

    // That start made the year's tables; one row for the grid to paint.
    {
        Database db;
        db.open(office.file(QStringLiteral("inquiry.sdb")));
        // The inquiries table name is suffixed with the current year.
        velmora::test::insertRow(db, QStringLiteral("inquiries%1").arg(QDate::currentDate().year()),
                                 velmora::test::completeInquiry(1));
    }
    // Nanoseconds of this process's steady clock; comparing it with the child's report takes both
    // clocks to count from the same point.
    auto now = [] {
        return qint64(std::chrono::duration_cast<std::chrono::nanoseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count());
    };
    const qint64 before = now();
    const Run painted = run({QStringLiteral("--report-first-paint")}, QStringLiteral("2222"));
    const qint64 after = now();
    EXPECT_EQ(painted.code, 0) << painted.err.toStdString();
    // The output must be exactly that one line and nothing else.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^first-paint (\\d+)\\n$")).match(painted.out);
    ASSERT_TRUE(m.hasMatch()) << painted.out.toStdString();
    const qint64 at = m.captured(1).toLongLong();
    EXPECT_GT(at, before);
    EXPECT_LT(at, after);
}

// The real program, started in a folder: that folder is its base folder.
TEST(ProgramStart, WorkingDirectoryIsTheBaseFolder)
{
    const QString program = QStringLiteral(VELMORA_BINARY_DIR "/src/velmora");
    TempFolder office;
    office.makeOffice();
    {
        Database db;
        db.open(office.file(QStringLiteral("inquiry.sdb")));
        // With automatic sign-in on, --smoke starts without --sign-in.
        db.exec(QStringLiteral("UPDATE settings SET value = '1' WHERE name = 'auto_login'"));
    }
    QProcess p;
    // No --base is given, so the working directory must serve as the base folder.
    p.setWorkingDirectory(office.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(program, {QStringLiteral("--smoke")});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const Settings ini(office.path());
    EXPECT_GE(ini.integer(IniKey::Width), 850); // the outer size, frame included
    // The program's exit wrote its window size and the Details flag into Inquiry.ini.
    EXPECT_TRUE(ini.flag(IniKey::Details));

    // A first start in an empty folder makes the folders, no database, and says that the
    // database set-up is wanted (unattended, nobody can answer its dialog).
    TempFolder empty;
    // The same QProcess is reused with a new working directory and the environment set above.
    p.setWorkingDirectory(empty.path());
    p.start(program, {QStringLiteral("--smoke")});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("Требуется настройка базы данных"))) << err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(empty.file(QStringLiteral("inquiry.sdb"))));
    EXPECT_TRUE(QFileInfo(empty.file(QStringLiteral("Ответы/Файлы"))).isDir());
    // Status 4 marks a start that needs the database set-up.
    EXPECT_EQ(p.exitCode(), 4);
}

// Options are read before anything else: a mistyped one stops the program with its usage and
// status 2, writing nothing into the folder it was started in; --help and --version need no
// display (none is given here: no DISPLAY, no offscreen platform).
TEST(ProgramStart, OptionsAreCheckedBeforeAnythingIsWritten)
{
    const QString program = QStringLiteral(VELMORA_BINARY_DIR "/src/velmora");
    TempFolder folder;
    const struct {
        QStringList args;
        int code;
        const char* says; // on standard output for 0, on standard error for 2
    } cases[] = {
        {{QStringLiteral("--bsae"), folder.path()}, 2, "Неизвестный параметр: --bsae"},
        {{QStringLiteral("--no-such-option")}, 2, "Использование: velmora"},
        {{folder.path()}, 2, "Лишний параметр"},
        {{QStringLiteral("--base")}, 2, "После --base нужна папка"},
        {{QStringLiteral("--sign-in"), QStringLiteral("--smoke")}, 2, "После --sign-in нужно имя"},
        {{QStringLiteral("--base"), folder.file(QStringLiteral("нет такой"))}, 2, "Папка учреждения не найдена"},
        {{QStringLiteral("--help")}, 0, "--choose-base"},
        {{QStringLiteral("--version")}, 0, "velmora 0."},
    };
    // Without locale variables the expected Russian messages must still appear.
    QProcessEnvironment env = velmora::test::environmentWithoutLocale();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        QProcess p;
        p.setProcessEnvironment(env);
        // Started in the folder that is checked empty after each case.
        p.setWorkingDirectory(folder.path());
        p.start(program, c.args);
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), c.code);
        const QString said = QString::fromUtf8(c.code == 0 ? p.readAllStandardOutput() : p.readAllStandardError());
        EXPECT_TRUE(said.contains(QString::fromUtf8(c.says))) << said.toStdString();
        EXPECT_TRUE(QDir(folder.path()).isEmpty()) << QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).join(QLatin1Char(' ')).toStdString();
    }
}

// Started from the desktop menu: the office's folder is asked once and remembered; the sign-in
// offers another one, which ends this start and names the folder to start again in.
TEST(BaseFolderChoice, AskedOnceRememberedAndChangeableAtSignIn)
{
    ScriptedDesktop desktop;
    TempFolder config, office, other;
    office.makeOffice();
    // Points the remembered choice at a temporary config folder; the old value is put back at the
    // end.
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());

    // chosenFiles queues answers for the folder dialog; each ask takes one.
    desktop.chosenFiles << office.path();
    EXPECT_EQ(chooseBaseFolder(), office.path());
    EXPECT_EQ(chooseBaseFolder(), office.path()); // remembered: not asked again
    EXPECT_TRUE(desktop.chosenFiles.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(config.file(QStringLiteral("Velmora/velmora.conf"))));

    desktop.chosenFiles << other.path();
    // At the sign-in dialog the base button must be visible; clicking it takes the next queued
    // folder.
    QTimer::singleShot(0, [] {
        QWidget* auth = QApplication::activeModalWidget();
        ASSERT_NE(auth, nullptr);
        auto* button = auth->findChild<QPushButton*>(QStringLiteral("btnBase"));
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isVisible());
        button->click();
    });
    {
        Startup startup(office.path());
        // Turns on the folder choice at sign-in, which shows the base button.
        startup.setBaseChoice(true);
        EXPECT_FALSE(startup.start());
        // This start ends with false and names the folder chosen at sign-in.
        EXPECT_EQ(startup.chosenBase(), other.path());
    }
    qputenv("XDG_CONFIG_HOME", savedConfig);
}
