/*
 * Drives the report window through its named widgets and checks what a scripted desktop recorded:
 * opened files, messages and errors. The fixture builds a ReportForm with three inquiry kinds and
 * 10 March 2026 as today, after setting a tmp folder as the temp folder and writing a cp1251 place
 * list. Tests choose a report kind, a period and filters, then press execute. They check how the
 * controls follow the kind, how request() maps list choices to ids, where reports are written and
 * opened, and how bad dates, errors and cancelling are handled. The last test opens the window
 * from the main window's action.
 */
#include "reports/ReportFixture.h"
#include "app/Codepage.h"
#include "support/ScriptedDesktop.h"
#include "ui/MainForm.h"
#include "ui/widgets/DateBox.h"
#include "ui/reports/ReportForm.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace velmora;
using namespace velmora::test;

class ReportFormTest : public ReportFixture {
protected:
    void SetUp() override
    {
        ReportFixture::SetUp();
        QDir(folder.path()).mkdir("tmp");
        dm->values().tempFolder = folder.file("tmp");
        // Two CRLF-separated names in cp1251 give cbLocation its two entries; without this file
        // the window reports an error naming cities.dat, as the last test shows.
        folder.write("cities.dat", cp1251::encode(QStringLiteral("Ивановка\r\nПетровское\r\n")));
        form = std::make_unique<ReportForm>(dm.get(), QStringList{QStringLiteral("Все"), QStringLiteral("Социально-правовые"),
                                                                  QStringLiteral("Тематические")},
                                            QStringList{"0", "1", "2"}, QDate(2026, 3, 10));
        form->show();
    }
    template <class T>
    T* child(const char* name) const
    {
        return form->findChild<T*>(QLatin1String(name));
    }
    void setPeriod(QDate start, QDate end)
    {
        child<DateBox>("dtStart")->setDate(start);
        child<DateBox>("dtEnd")->setDate(end);
    }
    void execute() { child<QPushButton>("btnExecute")->click(); }

    ScriptedDesktop desktop;
    std::unique_ptr<ReportForm> form;
};

TEST_F(ReportFormTest, ControlsFollowTheChosenKind)
{
    auto* kind = child<QComboBox>("cbReportKind");
    auto* category = child<QComboBox>("cbCategory");
    auto* users = child<QListWidget>("chlUsers");
    // Nine report kinds, with the topic summary selected first.
    EXPECT_EQ(kind->count(), 9);
    EXPECT_EQ(kind->currentText(), QStringLiteral("Сводный по темам"));
    EXPECT_EQ(child<DateBox>("dtStart")->date(), QDate(2026, 1, 1));
    EXPECT_EQ(child<DateBox>("dtEnd")->date(), QDate(2026, 3, 10));
    EXPECT_EQ(child<QComboBox>("cbInqType")->currentText(), QStringLiteral("Все"));
    auto* executive = child<QComboBox>("cbExecutive");
    QStringList names;
    for (int i = 0; i < executive->count(); ++i)
        names << executive->itemText(i);
    // Executives follow "Все" in this order; their ids are not their positions, as the select-all
    // check below shows.
    EXPECT_EQ(names, (QStringList{QStringLiteral("Все"), QStringLiteral("Администратор"), QStringLiteral("Смирнова Ольга Викторовна"),
                                  QStringLiteral("Фёдоров Алексей Дмитриевич"), QStringLiteral("Кузнецов Андрей Иванович")}));
    EXPECT_FALSE(users->isVisible());
    EXPECT_EQ(child<QComboBox>("cbLocation")->count(), 2);
    EXPECT_TRUE(desktop.errors.isEmpty());

    // The president report selects its own category and leaves the category box enabled.
    kind->setCurrentIndex(PresidentReport);
    EXPECT_EQ(category->currentText(), QStringLiteral("Президентские"));
    EXPECT_TRUE(category->isEnabled());

    // The height is recorded before the executives list appears, to check the window shrinking
    // back later.
    const int shortHeight = form->height();
    kind->setCurrentIndex(ExecutivesReport);
    EXPECT_TRUE(users->isVisible());
    EXPECT_GE(form->height(), 305);
    EXPECT_TRUE(child<QPushButton>("btnSelectAll")->isVisible());
    EXPECT_TRUE(child<QLabel>("lblUsers")->isVisible());
    // The executives report disables the category box and resets it to the first entry.
    EXPECT_FALSE(category->isEnabled());
    EXPECT_EQ(category->currentIndex(), 0);
    // No executive is ticked until select all is pressed.
    EXPECT_TRUE(form->request().executives.isEmpty());
    child<QPushButton>("btnSelectAll")->click();
    // Ids 1, 2, 3 and 5: the fourth listed executive has id 5, so ids come from the data, not from
    // rows.
    EXPECT_EQ(form->request().executives, (QList<int>{1, 2, 3, 5}));

    kind->setCurrentIndex(TermsReport);
    EXPECT_FALSE(users->isVisible());
    EXPECT_LE(form->height(), shortHeight + 40) << "shrinks back without the list (one more row at most)";
    EXPECT_EQ(child<DateBox>("dtStart")->date(), QDate(2026, 1, 1));
    // The terms report stretches the end date to 31 December of the start's year, and switching
    // away keeps it.
    EXPECT_EQ(child<DateBox>("dtEnd")->date(), QDate(2026, 12, 31));
    kind->setCurrentIndex(TopicsReport); // the whole year stays
    EXPECT_EQ(child<DateBox>("dtEnd")->date(), QDate(2026, 12, 31));

    // Lists map to ids: "Все" is 0, an entry its id.
    child<QComboBox>("cbInqType")->setCurrentIndex(2);
    executive->setCurrentIndex(3);
    child<QComboBox>("cbCategory")->setCurrentIndex(2);
    // Each list maps to ids: kind row 2 gives id 2 from the id list, executive row 3 gives id 3,
    // and category row 2 gives 2.
    const ReportRequest r = form->request();
    EXPECT_EQ(r.kind, TopicsReport);
    EXPECT_EQ(r.inquiryType, 2);
    EXPECT_EQ(r.executive, 3);
    EXPECT_EQ(r.category, 2);

    // Leaving a date box limits the other one.
    setPeriod(QDate(2026, 2, 1), QDate(2026, 2, 20));
    // Leaving a box sets the other box's limit one day past its own date: start 1 Feb gives an end
    // minimum of 31 Jan, and end 20 Feb gives a start maximum of 21 Feb.
    form->dtStartExit();
    form->dtEndExit();
    EXPECT_EQ(child<DateBox>("dtEnd")->minimumDate(), QDate(2026, 1, 31));
    EXPECT_EQ(child<DateBox>("dtStart")->maximumDate(), QDate(2026, 2, 21));
}

TEST_F(ReportFormTest, ReportsOpenFromUniqueFilesAndTheWindowStaysOpen)
{
    setPeriod(QDate(2026, 1, 1), QDate(2026, 3, 31));
    execute();
    // The same period twice: the second file gets " (2)" before the extension, and the first file
    // is kept.
    execute();
    ASSERT_EQ(desktop.opened.size(), 2) << desktop.errors.join('\n').toStdString();
    EXPECT_EQ(desktop.opened[0], folder.file(QStringLiteral("tmp/Сводный по темам 01.01.2026–31.03.2026.xlsx")));
    EXPECT_EQ(desktop.opened[1], folder.file(QStringLiteral("tmp/Сводный по темам 01.01.2026–31.03.2026 (2).xlsx")));
    EXPECT_TRUE(QFileInfo::exists(desktop.opened[1]));
    EXPECT_TRUE(form->isVisible());

    // The statistical report goes to report.html in the base folder.
    child<QComboBox>("cbReportKind")->setCurrentIndex(StatReport);
    child<QComboBox>("cbLocation")->setEditText(QStringLiteral("Ивановка"));
    execute();
    ASSERT_EQ(desktop.opened.size(), 3);
    EXPECT_EQ(desktop.opened[2], folder.file("report.html"));
    EXPECT_TRUE(folder.read("report.html").contains("<h2>"));

    // One day is a period; nothing to open it with: the user is told where the file is.
    desktop.openSucceeds = false;
    child<QComboBox>("cbReportKind")->setCurrentIndex(TopicsReport);
    // A one-day period, with start equal to end, is accepted.
    setPeriod(QDate(2026, 1, 10), QDate(2026, 1, 10));
    execute();
    ASSERT_EQ(desktop.messages.size(), 1);
    const QFileInfo report(desktop.opened.last());
    EXPECT_TRUE(desktop.messages[0].text.contains(report.fileName()));
    // The message gives both the file name and its folder with native separators.
    EXPECT_TRUE(desktop.messages[0].text.contains(QDir::toNativeSeparators(report.absolutePath())));
    EXPECT_TRUE(desktop.errors.isEmpty());
}

TEST_F(ReportFormTest, AWrongPeriodErrorsAndCancellingAreShownAndWhatWasWrittenOpens)
{
    // An end one day before the start is refused with a message, and nothing is opened.
    setPeriod(QDate(2026, 3, 2), QDate(2026, 3, 1));
    execute();
    ASSERT_EQ(desktop.messages.size(), 1);
    EXPECT_EQ(desktop.messages[0].caption, QStringLiteral("Неверный период"));
    EXPECT_EQ(desktop.messages[0].text, QStringLiteral("Конечная дата не должна быть меньше начальной"));
    EXPECT_TRUE(desktop.opened.isEmpty());

    // Cancelled from the progress dialog between two steps: the workbook so far opens.
    setPeriod(QDate(2026, 1, 1), QDate(2026, 3, 31));
    child<QComboBox>("cbReportKind")->setCurrentIndex(IndicatorsReport);
    // The timer fires inside the event loop that execute runs while the progress dialog is up; if
    // no dialog exists yet, nothing is cancelled.
    QTimer::singleShot(0, form.get(), [this] {
        if (auto* p = form->findChild<QProgressDialog*>("dlgProgress"))
            p->cancel();
    });
    execute();
    // Cancelling between steps still opens the workbook written so far.
    EXPECT_EQ(desktop.opened.size(), 1);
    EXPECT_TRUE(desktop.errors.isEmpty());

    // An error after the workbook was made: it opens, then the error is shown.
    dm->db().exec("DROP TABLE v_topic");
    child<QComboBox>("cbReportKind")->setCurrentIndex(TopicSummaryReport);
    execute();
    EXPECT_EQ(desktop.opened.size(), 2);
    ASSERT_EQ(desktop.errors.size(), 1);
    EXPECT_TRUE(desktop.errors[0].contains("v_topic")) << desktop.errors[0].toStdString();
    EXPECT_TRUE(form->isVisible());
}

// A date the box refused is not the period: «Показать» says so and runs nothing, and the box
// keeps the typed text until it is corrected; it never runs with the date shown before.
TEST_F(ReportFormTest, ARefusedDateStopsTheReportUntilCorrected)
{
    auto* start = child<DateBox>("dtStart");
    start->setFocus();
    start->selectAll();
    // 31 February does not exist, so the box refuses the typed text.
    for (const QChar c : QStringLiteral("31.02.2026"))
        QTest::keyClick(start, c.toLatin1());
    child<QPushButton>("btnExecute")->setFocus(); // the mouse takes the focus there first
    execute();
    ASSERT_EQ(desktop.messages.size(), 1);
    EXPECT_EQ(desktop.messages[0].caption, QStringLiteral("Неверная дата"));
    EXPECT_EQ(desktop.messages[0].text, QStringLiteral("Даты «31.02.2026» не существует. Исправьте её."));
    EXPECT_TRUE(desktop.opened.isEmpty()) << "no report with the old date";
    EXPECT_TRUE(start->isRefused());
    // The refused box keeps the typed text instead of falling back to its previous date.
    EXPECT_EQ(start->text(), QStringLiteral("31.02.2026"));

    start->setFocus();
    start->selectAll();
    for (const QChar c : QStringLiteral("01.02.2026"))
        QTest::keyClick(start, c.toLatin1());
    // After a valid date is typed, execute runs: no new message appears and one report opens.
    execute();
    EXPECT_EQ(desktop.messages.size(), 1);
    EXPECT_EQ(desktop.opened.size(), 1);
}

TEST(ReportCommandTest, TheMainWindowOpensTheReportWindowWithItsTabs)
{
    TempFolder folder;
    folder.makeOffice();
    ScriptedDesktop desktop;
    DataModule dm(folder.path());
    dm.DataModuleCreate();
    dm.values().user = CurrentUser{1, QStringLiteral("Администратор"), 4};
    MainForm main;
    main.attach(&dm);
    main.show();
    auto* act = main.findChild<QAction*>("actReport");
    ASSERT_NE(act, nullptr);
    EXPECT_TRUE(act->isEnabled());
    QStringList kinds;
    // trigger blocks in the modal loop; this zero-delay timer reads the kinds and rejects the
    // window so that trigger returns.
    QTimer::singleShot(0, &main, [&] {
        auto* form = qobject_cast<ReportForm*>(QApplication::activeModalWidget());
        if (!form)
            return;
        auto* box = form->findChild<QComboBox*>("cbInqType");
        for (int i = 0; i < box->count(); ++i)
            kinds << box->itemText(i);
        form->reject();
    });
    act->trigger();
    EXPECT_EQ(kinds.value(0), QStringLiteral("Все"));
    EXPECT_EQ(kinds.value(1), QStringLiteral("Социально-правовые"));
    EXPECT_EQ(kinds.size(), 5);
    // No place list in a new folder: said once, and the window still opened.
    ASSERT_EQ(desktop.errors.size(), 1);
    EXPECT_TRUE(desktop.errors[0].contains("cities.dat"));
}
