/*
 * Tests the help system: which numeric context each window or control reports, that every context
 * and link has a page, how F1 behaves over normal and modal windows, and the About box. The
 * fixture fixes today's date, builds an office folder with empty city and region files, opens a
 * DataModule signed in as administrator, and hides the shared help window before and after each
 * test. Because the help window is a single instance used by every test, a window left visible by
 * one test would otherwise satisfy the visibility checks of the next. The helpers read the shown
 * page's file name and press F1 or click "Содержание" the way a user does. The tests check the
 * messages and opened links that the ScriptedDesktop collects.
 */
#include "app/Clock.h"
#include "data/DataModule.h"
#include "support/ScriptedDesktop.h"
#include "support/TestSupport.h"
#include "ui/help/AboutForm.h"
#include "ui/card/AddressForm.h"
#include "ui/office/AuthForm.h"
#include "ui/history/ChangeLogForm.h"
#include "ui/reports/ChartForm.h"
#include "ui/office/DatabaseSetupForm.h"
#include "ui/card/DueDateLine.h"
#include "ui/help/HelpWindow.h"
#include "ui/card/InquiryForm.h"
#include "ui/card/InquiryRefList.h"
#include "ui/MainForm.h"
#include "ui/books/PasswordDialog.h"
#include "ui/journal/RemindersForm.h"
#include "ui/reports/ReportForm.h"
#include "ui/journal/SearchAllForm.h"
#include "ui/books/SetupForm.h"
#include "ui/books/TemplatesForm.h"
#include "ui/web/UpdateStatusForm.h"
#include "ui/books/UsersForm.h"
#include "ui/books/VocabForm.h"
#include "ui/web/WebInquiriesListForm.h"
#include "web/WebInquiries.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTableView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QWindow>

using namespace velmora;
using velmora::test::ScriptedDesktop;
using velmora::test::TempFolder;

namespace {

class Help : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Pins the date so that forms built from today's date are the same on every run. TearDown
        // clears it again with a null QDate.
        Clock::setToday(QDate(2026, 3, 11));
        folder.makeOffice();
        folder.write(QStringLiteral("cities.dat"), "");
        folder.write(QStringLiteral("regions.dat"), "");
        dm = std::make_unique<DataModule>(folder.path());
        dm->DataModuleCreate();
        dm->values().user = CurrentUser{1, QStringLiteral("Администратор"), RoleAdministrator};
        // The singleton outlives each test, so it is hidden here in case an earlier test left it
        // open.
        HelpWindow::instance().hide();
    }
    void TearDown() override
    {
        HelpWindow::instance().hide();
        Clock::setToday(QDate());
    }

    TempFolder folder;
    ScriptedDesktop desktop;
    std::unique_ptr<DataModule> dm;
};

// Keeps only the file name of the browser's source URL, so a check compares "1130.html" and not
// the full resource path.
QString shownPage() { return HelpWindow::instance().tbPage->source().fileName(); }

// F1 as a clerk presses it: on the control that has the focus in the active window.
void pressF1(QWidget* window)
{
    window->activateWindow();
    // Falls back to the window itself when nothing inside it holds the focus.
    QWidget* target = window->focusWidget() ? window->focusWidget() : window;
    target->setFocus();
    // Lets the focus change take effect before the key is sent. The key then goes to whatever the
    // application reports as focused, and to the target only if nothing is.
    QApplication::processEvents();
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : target, Qt::Key_F1);
}

// A click on the help window's "Содержание", given to its window as the window system gives a
// mouse click, so that a window blocked by a modal dialog does not get it.
void clickContents()
{
    HelpWindow& help = HelpWindow::instance();
    // Every button with that text is clicked. The point is mapped into help-window coordinates
    // because the click goes to the QWindow handle and not to the button widget.
    for (auto* b : help.findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Содержание"))
            QTest::mouseClick(help.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                              b->mapTo(&help, b->rect().center()));
}

} // namespace

// F1 finds the context of the focused control or its nearest parent with one.
TEST_F(Help, F1ShowsTheContextOfTheFocusedControl)
{
    AddressForm address(folder.path());
    InquiryForm card(dm.get(), &address);
    MainForm journal;
    journal.attach(dm.get());
    ReportForm report(dm.get(), {}, {}, QDate(2026, 3, 11));
    // Each row pairs a control found by object name with the context it must report. For edSubject
    // the expected 1250 belongs to an enclosing widget.
    const struct {
        QWidget* widget;
        int context;
    } cases[] = {
        {card.findChild<QWidget*>(QStringLiteral("cbTemplate")), 1280}, // the answer group
        {card.tabResult, 1270},
        {card.findChild<QPlainTextEdit*>(QStringLiteral("edSubject")), 1250}, // no context of its own
        {journal.MainGrid, 1220},
        {journal.findChild<QLineEdit*>(QStringLiteral("edSearch")), 1225},
        {report.findChild<QWidget*>(QStringLiteral("cbReportKind")), 1300},
    };
    for (const auto& c : cases) {
        // Stops the test if a lookup by object name found nothing, and prints the expected context
        // to show which row failed.
        ASSERT_NE(c.widget, nullptr) << c.context;
        EXPECT_EQ(HelpWindow::contextOf(c.widget), c.context);
    }

    // The F1 handling is installed before the card is shown, so the key press below goes through
    // it rather than through a direct call.
    HelpWindow::installF1();
    card.show();
    card.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&card));
    card.PageControl1->setCurrentWidget(card.tabResult);
    auto* target = card.findChild<QWidget*>(QStringLiteral("cbTemplate"));
    target->setFocus();
    QApplication::processEvents();
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    // The expected page is taken from whatever ended up focused. Focus may settle on cbTemplate
    // (1280) or on a widget that reports the tab's 1270, so either is accepted.
    const int expected = HelpWindow::contextOf(focused);
    EXPECT_TRUE(expected == 1270 || expected == 1280) << expected; // on the result tab
    QTest::keyClick(focused, Qt::Key_F1);
    EXPECT_TRUE(HelpWindow::instance().isVisible());
    EXPECT_EQ(shownPage(), QStringLiteral("%1.html").arg(expected));
    card.hide();
}

// Every context of the windows that exist has its page, every link of the pages leads to one,
// and a context without a page shows nothing, without a word.
TEST_F(Help, PagesAndLinksAreCompleteAndAMissingPageIsSilent)
{
    // Contexts that must each have a page. 1105 is left out here because the test below uses it as
    // a context without one.
    for (int context : {1100, 1120, 1140, 1150, 1160, 1170, 1180, 1190, 1200, 1210, 1220, 1225, 1230, 1250, 1270, 1280, 1290, 1300, 1310})
        EXPECT_TRUE(HelpWindow::hasPage(context)) << context;
    // Only hrefs with no '#' at all match, because the closing quote must follow the captured text
    // directly. A link that carries an anchor is therefore not checked.
    static const QRegularExpression href(QStringLiteral("href=\"([^\"#]+)\""));
    // Walks the :/help resource folder without descending into subfolders.
    QDirIterator it(QStringLiteral(":/help"), {QStringLiteral("*.html")});
    int pages = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        ++pages;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(f.readAll());
        for (auto m = href.globalMatch(html); m.hasNext();) {
            const QString target = m.next().captured(1);
            // Each target is resolved inside :/help/, so links must be plain file names of pages
            // in the same folder.
            EXPECT_TRUE(QFile::exists(QStringLiteral(":/help/") + target)) << path.toStdString() << " -> " << target.toStdString();
        }
    }
    // More than one page shows that the help resources were actually built in and the loop ran.
    EXPECT_GT(pages, 1);

    // For a context with no page, showContext returns false, the window stays hidden and no
    // message box is raised.
    EXPECT_FALSE(HelpWindow::instance().showContext(1105)); // a context with no page
    EXPECT_FALSE(HelpWindow::instance().isVisible());
    EXPECT_TRUE(desktop.messages.isEmpty());

    // A word stem typed into the search must list at least one page.
    HelpWindow::instance().edSearch->setText(QStringLiteral("резервн"));
    EXPECT_GT(HelpWindow::instance().lbFound->count(), 0);
}

// Every window the program opens has a context with a page of its own.
TEST_F(Help, EveryWindowHasItsPage)
{
    MainForm journal;
    journal.attach(dm.get());
    AddressForm address(folder.path());
    InquiryForm card(dm.get(), &address, &journal);
    InquiryRef earlier;
    earlier.year = 2025;
    earlier.id = 7;
    earlier.number = QStringLiteral("П7");
    earlier.date = QDate(2025, 5, 6);
    earlier.applicant = QStringLiteral("Иванов");
    // Declared before the array, so it is also destroyed after the windows that hold a pointer to
    // it.
    WebInquiries site(*dm); // before the windows that bind to it
    // Each window is owned here. Their parents (journal, card) are declared earlier and so
    // destroyed later.
    const std::unique_ptr<QWidget> windows[] = {
        std::make_unique<AuthForm>(dm.get()),
        std::make_unique<DatabaseSetupForm>(folder.path()),
        std::make_unique<UsersForm>(dm.get(), &journal),
        std::make_unique<PasswordDialog>(QStringLiteral("Смена пароля"), true, false, &journal),
        std::make_unique<SetupForm>(dm.get(), &journal),
        std::make_unique<VocabForm>(dm.get(), &journal),
        std::make_unique<TemplatesForm>(dm.get(), &journal),
        std::make_unique<RemindersForm>(QList<DueReminder>{}, &journal),
        std::make_unique<SearchAllForm>(dm.get(), &journal),
        std::make_unique<EarlierInquiriesForm>(QStringLiteral("Иванов"), QList<InquiryRef>{earlier}, &card),
        std::make_unique<InquiryPreview>(earlier, &card),
        std::make_unique<ExtensionDialog>(QDate(2026, 4, 1), QDate(2026, 3, 20), &card),
        std::make_unique<ReportForm>(dm.get(), QStringList{}, QStringList{}, QDate(2026, 3, 11), &journal),
        std::make_unique<ChartForm>(dm.get(), QStringList{}, QStringList{}, 0, QDate(2026, 3, 11), &journal),
        std::make_unique<WebInquiriesListForm>(dm.get(), &site, nullptr, &journal),
        std::make_unique<UpdateStatusForm>(&site, &journal),
        std::make_unique<ChangeLogForm>(dm.get(), &journal),
    };
    // Expected contexts, in the same order as the windows. The earlier-inquiries list and the
    // inquiry preview share 1255.
    const int expected[] = {1100, 1110, 1120, 1125, 1130, 1140, 1200, 1235, 1245, 1255, 1255, 1265, 1300, 1310, 1320, 1330, 1340};
    // Keeps the two lists in step when one of them is edited.
    ASSERT_EQ(std::size(windows), std::size(expected));
    for (std::size_t i = 0; i < std::size(windows); ++i) {
        SCOPED_TRACE(windows[i]->windowTitle().toStdString());
        EXPECT_EQ(HelpWindow::contextOf(windows[i].get()), expected[i]);
        EXPECT_TRUE(HelpWindow::hasPage(HelpWindow::contextOf(windows[i].get())));
    }
    // For the three main windows the test only requires that their context has a page. The address
    // form's exact context is checked after the loop.
    for (QWidget* w : {static_cast<QWidget*>(&journal), static_cast<QWidget*>(&card), static_cast<QWidget*>(&address)}) {
        SCOPED_TRACE(w->windowTitle().toStdString());
        EXPECT_TRUE(HelpWindow::hasPage(HelpWindow::contextOf(w)));
    }
    EXPECT_EQ(HelpWindow::contextOf(&address), 1260);
}

// F1 under a modal dialog, the sign-in included: the help stands in front of the dialog and takes
// clicks; when the dialog closes, the help stays with the window under it.
TEST_F(Help, HelpUnderAModalDialogIsInFrontAndUsable)
{
    HelpWindow::installF1();
    MainForm journal;
    journal.attach(dm.get());
    journal.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&journal));

    bool checked = false;
    // Runs once the setup dialog's modal loop is spinning. trigger() below does not return until
    // the dialog closes, so the checks happen while it is open.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<SetupForm*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        dialog->edEsmt->setFocus();
        pressF1(dialog);
        HelpWindow& help = HelpWindow::instance();
        EXPECT_TRUE(help.isVisible());
        EXPECT_EQ(shownPage(), QStringLiteral("1130.html"));
        ASSERT_NE(help.windowHandle(), nullptr);
        // With the dialog as its transient parent, the help is stacked in front of the dialog and
        // not behind it.
        EXPECT_EQ(help.windowHandle()->transientParent(), dialog->windowHandle()) << "in front of the dialog";
        // The click goes through the window system. Had the modal dialog blocked the help window,
        // the page would stay on 1130.html.
        clickContents();
        EXPECT_EQ(shownPage(), QStringLiteral("index.html")) << "the click reached the help";
        checked = true;
        // Rejecting ends the modal loop so that trigger() returns and the checks after it run.
        dialog->reject();
    });
    journal.actSetup->trigger();
    EXPECT_TRUE(checked);
    EXPECT_TRUE(HelpWindow::instance().isVisible()) << "left open with the window under the dialog";
    // After the dialog has gone, the help is parented to the journal, which was under the dialog.
    EXPECT_EQ(HelpWindow::instance().parentWidget(), &journal);

    // The sign-in dialog is modal and has no window under it.
    HelpWindow::instance().hide();
    checked = false;
    // The sign-in form has no parent, so the help has no window to stay with once it closes.
    AuthForm auth(dm.get());
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&auth));
        pressF1(&auth);
        EXPECT_EQ(shownPage(), QStringLiteral("1100.html"));
        clickContents();
        EXPECT_EQ(shownPage(), QStringLiteral("index.html")) << "the click reached the help";
        checked = true;
        auth.reject();
    });
    // exec() runs the form's own loop, and the queued lambda runs inside it.
    auth.exec();
    EXPECT_TRUE(checked);
    EXPECT_FALSE(HelpWindow::instance().isVisible()) << "closed with the sign-in";
}

// F1 in "Параметры" and "Диаграммы" shows their own pages.
TEST_F(Help, F1InSettingsAndChartsShowsTheirPages)
{
    HelpWindow::installF1();
    SetupForm setup(dm.get());
    ChartForm charts(dm.get(), {QStringLiteral("Все")}, {QStringLiteral("0")}, 0, QDate(2026, 3, 11));
    const struct {
        QWidget* window;
        const char* page;
    } cases[] = {{&setup, "1130.html"}, {&charts, "1310.html"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        // Hidden before each press, so the visibility check reflects only this window's F1.
        HelpWindow::instance().hide();
        c.window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(c.window));
        pressF1(c.window);
        EXPECT_TRUE(HelpWindow::instance().isVisible());
        EXPECT_EQ(shownPage(), QString::fromLatin1(c.page));
        c.window->hide();
    }
}

// A help window left open does not keep the program running once its main window is closed.
TEST_F(Help, TheProgramEndsWithItsMainWindowWhateverHelpIsOpen)
{
    MainForm journal;
    journal.attach(dm.get());
    journal.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&journal));
    ASSERT_TRUE(HelpWindow::instance().showContext(1220, &journal));
    ASSERT_TRUE(HelpWindow::instance().isVisible());
    // Queued on the journal so that the close happens after exec() has started the event loop.
    QTimer::singleShot(0, &journal, [&] { journal.close(); });
    // Guards against a hang: if the program has not ended after 5 seconds, exec() returns 1 and
    // the check fails instead of blocking.
    QTimer::singleShot(5000, [] { QCoreApplication::exit(1); }); // the program did not end by itself
    // exec() returns 0 only if the application quit by itself when the journal closed, even with
    // the help still shown.
    EXPECT_EQ(QApplication::exec(), 0);
}

TEST_F(Help, AboutBoxShowsTheBuildAndOpensItsLinksThroughTheDesktop)
{
    AboutForm about;
    about.show();
    EXPECT_EQ(about.windowTitle(), QStringLiteral("О программе «Velmora»"));
    // Only the leading "0." of the version label is checked, so the test does not depend on the
    // exact build number.
    EXPECT_TRUE(about.lblVersion->text().startsWith(QStringLiteral("0."))) << about.lblVersion->text().toStdString();
    // The signal is emitted directly instead of clicking the label's link. Both targets must reach
    // the desktop in this order.
    Q_EMIT about.lblSite->linkActivated(QString::fromLatin1(AboutForm::webSite()));
    Q_EMIT about.lblMail->linkActivated(QStringLiteral("mailto:") + QString::fromLatin1(AboutForm::email()));
    EXPECT_EQ(desktop.opened, (QStringList{QString::fromLatin1(AboutForm::webSite()),
                                           QStringLiteral("mailto:") + QString::fromLatin1(AboutForm::email())}));
    // A click anywhere on the box, here at (5, 5), must accept and close it.
    QTest::mouseClick(&about, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(about.result(), QDialog::Accepted);
    EXPECT_FALSE(about.isVisible());
}
