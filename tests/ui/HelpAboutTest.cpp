/*
 * Checks the help window and the about box. HelpWindow::contextOf gives a widget's context number,
 * falling back to the nearest parent that has one. installF1 makes F1 show that context's page,
 * and the pages are kept in the :/help resources. The Help fixture fixes the clock, makes an
 * office with empty address files and a data module signed in as administrator, and hides the
 * shared HelpWindow before and after each test, so every visibility check starts from a hidden
 * window. The about box's links go through ScriptedDesktop.
 */
#include "app/Clock.h"
#include "data/DataModule.h"
#include "support/ScriptedDesktop.h"
#include "support/TestSupport.h"
#include "ui/AboutForm.h"
#include "ui/AddressForm.h"
#include "ui/HelpWindow.h"
#include "ui/InquiryForm.h"
#include "ui/MainForm.h"
#include "ui/ReportForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTableView>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>
#include <QTextBrowser>

using namespace velmora;
using velmora::test::ScriptedDesktop;
using velmora::test::TempFolder;

namespace {

class Help : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::setToday(QDate(2026, 3, 11));
        folder.makeOffice();
        // Empty address data files are enough to build the AddressForm that InquiryForm needs.
        folder.write(QStringLiteral("cities.dat"), "");
        folder.write(QStringLiteral("regions.dat"), "");
        dm = std::make_unique<DataModule>(folder.path());
        dm->DataModuleCreate();
        dm->values().user = CurrentUser{1, QStringLiteral("Администратор"), RoleAdministrator};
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

// Only the file name of the shown source is returned, for example "1270.html", so it can be
// compared with the context number.
QString shownPage() { return HelpWindow::instance().tbPage->source().fileName(); }

} // namespace

// F1 finds the context of the focused control or its nearest parent with one.
TEST_F(Help, F1ShowsTheContextOfTheFocusedControl)
{
    AddressForm address(folder.path());
    InquiryForm card(dm.get(), &address);
    MainForm journal;
    journal.attach(dm.get());
    ReportForm report(dm.get(), {}, {}, QDate(2026, 3, 11));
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
    // A widget that isn't found stops the test, and the message gives its expected context.
    for (const auto& c : cases) {
        ASSERT_NE(c.widget, nullptr) << c.context;
        EXPECT_EQ(HelpWindow::contextOf(c.widget), c.context);
    }

    HelpWindow::installF1();
    card.show();
    card.activateWindow();
    // F1 is only delivered once the card is the active window, so the test waits for it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&card));
    card.PageControl1->setCurrentWidget(card.tabResult);
    auto* target = card.findChild<QWidget*>(QStringLiteral("cbTemplate"));
    target->setFocus();
    QApplication::processEvents();
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    const int expected = HelpWindow::contextOf(focused);
    // The widget that ends up focused may be cbTemplate or another control on the result tab, so
    // either context is accepted. The shown page must then match the one computed for that widget.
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
    for (int context : {1100, 1120, 1140, 1150, 1160, 1170, 1180, 1190, 1200, 1210, 1220, 1225, 1230, 1250, 1270, 1280, 1290, 1300, 1310})
        EXPECT_TRUE(HelpWindow::hasPage(context)) << context;
    // The pattern keeps only the part of an href before any fragment; each such target must exist
    // as a file under :/help.
    static const QRegularExpression href(QStringLiteral("href=\"([^\"#]+)\""));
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
            EXPECT_TRUE(QFile::exists(QStringLiteral(":/help/") + target)) << path.toStdString() << " -> " << target.toStdString();
        }
    }
    // More than one page must be found, so an empty resource directory can't pass the link check.
    EXPECT_GT(pages, 1);

    // An unknown context returns false, leaves the window hidden and shows no message.
    EXPECT_FALSE(HelpWindow::instance().showContext(1105)); // a context with no page
    EXPECT_FALSE(HelpWindow::instance().isVisible());
    EXPECT_TRUE(desktop.messages.isEmpty());

    // Setting the text starts the search by itself, and the partial word must match at least one
    // page.
    HelpWindow::instance().edSearch->setText(QStringLiteral("резервн"));
    EXPECT_GT(HelpWindow::instance().lbFound->count(), 0);
}

TEST_F(Help, AboutBoxShowsTheBuildAndOpensItsLinksThroughTheDesktop)
{
    AboutForm about;
    about.show();
    EXPECT_EQ(about.windowTitle(), QStringLiteral("О программе «Velmora»"));
    EXPECT_TRUE(about.lblVersion->text().startsWith(QStringLiteral("0."))) << about.lblVersion->text().toStdString();
    // The signals are emitted directly instead of clicked. ScriptedDesktop records the opened
    // targets in order: the site first, then the mailto link.
    Q_EMIT about.lblSite->linkActivated(QString::fromLatin1(AboutForm::webSite()));
    Q_EMIT about.lblMail->linkActivated(QStringLiteral("mailto:") + QString::fromLatin1(AboutForm::email()));
    EXPECT_EQ(desktop.opened, (QStringList{QString::fromLatin1(AboutForm::webSite()),
                                           QStringLiteral("mailto:") + QString::fromLatin1(AboutForm::email())}));
    // A click on the form itself at (5, 5) accepts and closes the dialog.
    QTest::mouseClick(&about, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(about.result(), QDialog::Accepted);
    EXPECT_FALSE(about.isVisible());
}
