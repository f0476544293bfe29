/*
 * Drives the chart window through its named child widgets the way a user would, with a scripted
 * desktop whose recorded messages, errors, opened files and shown folders the tests read, and
 * whose chosenFiles list answers the save dialog. Each fixture test builds a ChartForm on the
 * fixture's data module with four inquiry kinds, the third one current and 10 March 2026 as today.
 * It then picks a dimension and a kind, presses the show button, and checks the counted points,
 * the chart series, the exported workbook or the saved picture. The last test opens the modal
 * chart window from the main window's action instead.
 */
#include "reports/ReportFixture.h"
#include "support/Spreadsheets.h"
#include "support/ScriptedDesktop.h"
#include "ui/reports/ChartForm.h"
#include "ui/reports/ChartPicture.h"
#include "ui/widgets/DateBox.h"
#include "ui/MainForm.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <QtCharts/QAbstractBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QChartView>
#include <QtCharts/QPieSeries>

using namespace velmora;
using namespace velmora::test;

namespace {
// The full text the failed-save test compares with equality, so any change to the form's wording
// must be made here too.
const QString kSaveFailed =
    QStringLiteral("Не удалось сохранить файл в указанную Вами папку. Возможно, недостаточно места на диске.");
}

// Adds a tmp folder to the report fixture, set as the data module's temp folder so that exported
// workbooks land under the test folder, plus helpers that act on the form's named widgets.
class ChartFormTest : public ReportFixture {
protected:
    void SetUp() override
    {
        ReportFixture::SetUp();
        // The folder is created before tempFolder points at it; the workbook test checks that the
        // export's absolute path is exactly this folder.
        QDir(folder.path()).mkdir("tmp");
        dm->values().tempFolder = folder.file("tmp");
        // Index 2 makes the third kind current, which the opening test expects to see selected in
        // cbInqType.
        open(2);
    }
    void open(int currentKind)
    {
        // The two lists run in parallel, display names and their ids as strings, with "Все" at
        // index 0 and id "0"; the date acts as today, so the period starts at 1 January 2026 and
        // ends on 10 March 2026.
        form = std::make_unique<ChartForm>(dm.get(),
                                           QStringList{QStringLiteral("Все"), QStringLiteral("Социально-правовые"),
                                                       QStringLiteral("Тематические"), QStringLiteral("Генеалогические")},
                                           QStringList{"0", "1", "2", "3"}, currentKind, QDate(2026, 3, 10));
        form->show();
    }
    template <class T>
    T* child(const char* name) const
    {
        // findChild searches all descendants by object name and type, and returns nullptr when no
        // match exists, so a renamed widget crashes the test at the call site.
        return form->findChild<T*>(QLatin1String(name));
    }
    // As the user picks from the lists.
    void chooseDimension(int index)
    {
        child<QComboBox>("cbDependOn")->setCurrentIndex(index);
        // Qt emits activated only on user interaction, never from setCurrentIndex, so it is
        // emitted here by hand after the index is set.
        emit child<QComboBox>("cbDependOn")->activated(index);
    }
    void chooseKind(int index)
    {
        child<QComboBox>("cbInqType")->setCurrentIndex(index);
        emit child<QComboBox>("cbInqType")->activated(index);
    }
    // checkedId returns -1 when no button in the group is checked.
    int dateKind() const { return child<QButtonGroup>("rgDate")->checkedId(); }
    void show(int dimension, int kind = 0)
    {
        // The dimension goes first because charting by kind sends the kind filter back to index 0;
        // choosing the kind second keeps the requested kind, which defaults to "Все".
        chooseDimension(dimension);
        chooseKind(kind);
        child<QPushButton>("btnShow")->click();
    }
    QChart* chart() const { return child<QChartView>("Chart1")->chart(); }

    // Declared before form, so members are destroyed in reverse order and the form goes first
    // while the desktop still exists.
    ScriptedDesktop desktop;
    std::unique_ptr<ChartForm> form;
};

TEST_F(ChartFormTest, OpensWithTheCurrentTabAndNoDimension)
{
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Диаграммы"));
    EXPECT_EQ(child<QComboBox>("cbInqType")->currentText(), QStringLiteral("Тематические"));
    // No dimension is chosen at first, and the show button stays disabled until one is chosen, as
    // the last two lines check.
    EXPECT_EQ(child<QComboBox>("cbDependOn")->currentIndex(), -1);
    EXPECT_EQ(child<QComboBox>("cbDependOn")->count(), kChartDimensions);
    EXPECT_FALSE(child<QPushButton>("btnShow")->isEnabled());
    EXPECT_EQ(child<DateBox>("dtDateStart")->date(), QDate(2026, 1, 1));
    EXPECT_EQ(child<DateBox>("dtDateEnd")->date(), QDate(2026, 3, 10));
    EXPECT_EQ(child<QButtonGroup>("rgChartKind")->checkedId(), 0);
    EXPECT_EQ(dateKind(), 0);
    EXPECT_FALSE(form->showsPie());
    chooseDimension(ChartByStatus);
    EXPECT_TRUE(child<QPushButton>("btnShow")->isEnabled());
}

TEST_F(ChartFormTest, DimensionAndKindFollowEachOther)
{
    auto* kinds = child<QComboBox>("cbInqType");
    auto* dimensions = child<QComboBox>("cbDependOn");
    // Results and executives count executed inquiries; the rest count registered ones.
    const int expectedDateKind[kChartDimensions] = {0, 0, 1, 1, 0, 0};
    // The order switches back and forth: 3 and 5 give 1, then 2 brings it back to 0. The last
    // pick, 0, is the one after which the kind filter is checked.
    for (int d : {2, 1, 3, 5, 2, 4, 0}) {
        SCOPED_TRACE(d);
        chooseDimension(d);
        EXPECT_EQ(dateKind(), expectedDateKind[d]);
    }
    // By kind: the kind filter went back to "Все".
    EXPECT_EQ(kinds->currentIndex(), 0);
    // A kind chosen while charting by kind moves the chart to topics.
    chooseKind(3);
    EXPECT_EQ(dimensions->currentIndex(), int(ChartByTopic));
    EXPECT_EQ(kinds->currentIndex(), 3);
    // "Все" keeps a chart by kind.
    chooseDimension(ChartByKind);
    chooseKind(0);
    EXPECT_EQ(dimensions->currentIndex(), int(ChartByKind));
    // The user may switch the count back after the automatic choice.
    chooseDimension(ChartByExecutive);
    // A manual click on button 0 overrides the executed count that the executives dimension chose
    // automatically.
    child<QButtonGroup>("rgDate")->button(0)->click();
    EXPECT_EQ(dateKind(), 0);
}

TEST_F(ChartFormTest, ShowsThePointsAsBarsOrPie)
{
    show(ChartByTopic, 1);
    // The fixture data for kind 1 in the default period gives two topics, with counts 2 and 4.
    const QList<ChartGroup> expected{{2, QStringLiteral("Стаж")}, {4, QStringLiteral("Зарплата")}};
    EXPECT_EQ(form->points(), expected);
    ASSERT_EQ(chart()->series().size(), 1);
    auto* bars = qobject_cast<QAbstractBarSeries*>(chart()->series().first());
    ASSERT_NE(bars, nullptr);
    ASSERT_EQ(bars->count(), 2);
    // Each point is its own bar set, which is why each bar can have its own colour and the legend
    // can list the points.
    EXPECT_NE(bars->barSets()[0]->color(), bars->barSets()[1]->color());
    // Bar labels read name, dash, count.
    EXPECT_EQ(bars->barSets()[1]->label(), QStringLiteral("Зарплата — 4"));
    EXPECT_TRUE(bars->isLabelsVisible());
    EXPECT_EQ(chart()->legend()->alignment(), Qt::AlignBottom);
    EXPECT_TRUE(chart()->title().isEmpty());

    child<QButtonGroup>("rgChartKind")->button(1)->click();
    EXPECT_TRUE(form->showsPie());
    // Switching to a pie redraws the same points without counting again.
    EXPECT_EQ(form->points(), expected);
    auto* pie = qobject_cast<QPieSeries*>(chart()->series().value(0));
    ASSERT_NE(pie, nullptr);
    ASSERT_EQ(pie->count(), 2);
    // Slices show rounded shares of the total 6: 2/6 = 33.3 gives "33 %" and 4/6 = 66.7 gives "67
    // %".
    EXPECT_EQ(pie->slices()[0]->label(), QStringLiteral("33 %"));
    EXPECT_EQ(pie->slices()[1]->label(), QStringLiteral("67 %"));

    // A new count replaces the old one; the executed count of executives reads result dates.
    show(ChartByExecutive);
    // show uses the default kind 0, so all kinds are counted by executive.
    EXPECT_EQ(form->points().size(), 2);
    EXPECT_EQ(form->points().last(), (ChartGroup{5, QStringLiteral("Смирнова Ольга Викторовна")}));
    // A period without inquiries empties the chart.
    child<DateBox>("dtDateStart")->setDate(QDate(2026, 6, 1));
    child<DateBox>("dtDateEnd")->setDate(QDate(2026, 6, 30));
    child<QPushButton>("btnShow")->click();
    EXPECT_TRUE(form->points().isEmpty());
    EXPECT_TRUE(desktop.errors.isEmpty());
}

// A refused date is not the period: «Показать» names it and counts nothing with the date the
// box showed before; «Передать в Excel» waits the same way.
TEST_F(ChartFormTest, ARefusedDateIsNotCountedWith)
{
    show(ChartByTopic, 1);
    const QList<ChartGroup> before = form->points();
    ASSERT_FALSE(before.isEmpty());
    auto* end = child<DateBox>("dtDateEnd");
    end->setFocus();
    end->selectAll();
    // Keys are typed one by one so that the box parses the text itself; 30 February does not
    // exist, so the box refuses it.
    for (const QChar c : QStringLiteral("30.02.2026"))
        QTest::keyClick(end, c.toLatin1());
    // Focus moves to the button first, as a mouse click would, so the date box sees focus leave
    // before the click.
    child<QPushButton>("btnShow")->setFocus();
    child<QPushButton>("btnShow")->click();
    ASSERT_EQ(desktop.messages.size(), 1);
    EXPECT_EQ(desktop.messages[0].caption, QStringLiteral("Неверная дата"));
    EXPECT_TRUE(desktop.messages[0].text.contains(QStringLiteral("30.02.2026")));
    EXPECT_EQ(form->points(), before) << "the chart shown stays, nothing was counted";
    EXPECT_TRUE(end->isRefused());
    // Export checks the dates the same way: a second message appears and no workbook is opened.
    child<QPushButton>("btnExcel")->click();
    EXPECT_EQ(desktop.messages.size(), 2);
    EXPECT_TRUE(desktop.opened.isEmpty());
}

TEST_F(ChartFormTest, ManyLongNamedPointsGetRoomAndShortLabels)
{
    QList<ChartGroup> many;
    for (int i = 1; i <= 40; ++i)
        many.append({i, QStringLiteral("Тема номер %1 о восстановлении трудового стажа и заработной платы").arg(i)});
    // At least 20 pixels of height per point, so 40 points need 800 or more.
    EXPECT_GE(chartMinimumSize(40, false).height(), 40 * 20);
    // The chart has no view to own it here, so the unique_ptr deletes it.
    std::unique_ptr<QChart> c(makeChart(many, false));
    auto* bars = qobject_cast<QAbstractBarSeries*>(c->series().first());
    ASSERT_EQ(bars->count(), 40);
    // The on-chart label is shortened below 50 characters, while chartPointText still gives the
    // full name followed by the count.
    EXPECT_LT(bars->barSets()[0]->label().size(), 50);
    EXPECT_EQ(chartPointText(many[0]), many[0].name + QStringLiteral(" — 1"));
}

TEST_F(ChartFormTest, PassesThePointsToAWorkbook)
{
    show(ChartByTopic, 1);
    child<QPushButton>("btnExcel")->click();
    const QString full = form->lastWorkbook();
    ASSERT_EQ(desktop.opened, QStringList{full});
    // The file name is built from the period in dd.MM.yyyy form, joined by a dash.
    EXPECT_EQ(QFileInfo(full).fileName(), QStringLiteral("Диаграмма 01.01.2026–10.03.2026.xlsx"));
    EXPECT_EQ(QFileInfo(full).absolutePath(), folder.file("tmp"));

    // An empty chart writes the title alone; an earlier file is kept.
    child<DateBox>("dtDateStart")->setDate(QDate(2026, 6, 1));
    child<DateBox>("dtDateEnd")->setDate(QDate(2026, 6, 30));
    child<QPushButton>("btnShow")->click();
    child<QPushButton>("btnExcel")->click();
    const QString empty = form->lastWorkbook();
    // A second export gets a new path and leaves the first file in place; both are read back
    // below.
    EXPECT_NE(empty, full);

    const auto sheets = readWorkbooks({full, empty});
    ASSERT_TRUE(sheets[0].loaded && sheets[1].loaded);
    // Row 1 holds the title with the period and the kind; each point takes one row from row 2,
    // name in column 1 and count in column 2, so two points give 3 rows.
    EXPECT_EQ(sheets[0].at(1, 1), QStringLiteral("Отчёт за период с 01.01.2026 по 10.03.2026. Социально-правовые запросы"));
    EXPECT_EQ(sheets[0].at(2, 1), QStringLiteral("Стаж"));
    EXPECT_EQ(sheets[0].at(2, 2), QStringLiteral("2"));
    EXPECT_EQ(sheets[0].at(3, 1), QStringLiteral("Зарплата"));
    EXPECT_EQ(sheets[0].at(3, 2), QStringLiteral("4"));
    EXPECT_EQ(sheets[0].rowCount(), 3);
    EXPECT_EQ(sheets[1].at(1, 1), QStringLiteral("Отчёт за период с 01.06.2026 по 30.06.2026. Социально-правовые запросы"));
    // The empty June chart writes only the title row.
    EXPECT_EQ(sheets[1].rowCount(), 1);
    QFile f(full);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(Workbook::fromBytes(f.readAll(), full)->sheetName(), QStringLiteral("Отчёт"));
}

TEST_F(ChartFormTest, SavesThePictureAtItsSizeAndShowsIt)
{
    show(ChartByCategory);
    // The saved picture must match the view's current size in pixels.
    const QSize size = form->findChild<QChartView*>("Chart1")->size();
    struct Case {
        QString chosen, written;
        QByteArray format;
    } cases[] = {{folder.file("Диаграмма.bmp"), folder.file("Диаграмма.bmp"), "bmp"},
                 {folder.file("chart.png"), folder.file("chart.png"), "png"},
                 {folder.file("без расширения"), folder.file("без расширения.bmp"), "bmp"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen.toStdString());
        desktop.chosenFiles = {c.chosen};
        child<QPushButton>("btnSave")->click();
        QImage back;
        // The format is given explicitly, so the load checks the real encoding rather than
        // trusting the suffix.
        ASSERT_TRUE(back.load(c.written, c.format.constData()));
        EXPECT_EQ(back.size(), size);
        // The folder shown after each save is the file just written.
        EXPECT_EQ(desktop.shownInFolder.value(desktop.shownInFolder.size() - 1), c.written);
    }
    EXPECT_TRUE(desktop.messages.isEmpty());
    // Cancelled dialog: nothing happens.
    child<QPushButton>("btnSave")->click();
    EXPECT_EQ(desktop.shownInFolder.size(), 3);
}

TEST_F(ChartFormTest, AFailedSaveSaysSoAndChangesNothing)
{
    show(ChartByCategory);
    const QList<ChartGroup> before = form->points();
    // A file where the folder should be cannot be written into, by root either.
    folder.write("blocked", "not a folder");
    desktop.chosenFiles = {folder.file("blocked/Диаграмма.bmp")};
    child<QPushButton>("btnSave")->click();
    ASSERT_EQ(desktop.messages.size(), 1);
    EXPECT_EQ(desktop.messages[0].caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(desktop.messages[0].text, kSaveFailed);
    EXPECT_EQ(desktop.messages[0].icon, Desktop::Icon::Error);
    EXPECT_TRUE(desktop.shownInFolder.isEmpty());
    // The failed save leaves the points, the series and the blocking file's content unchanged.
    EXPECT_EQ(form->points(), before);
    EXPECT_EQ(chart()->series().size(), 1);
    QFile blocked(folder.file("blocked"));
    ASSERT_TRUE(blocked.open(QIODevice::ReadOnly));
    EXPECT_EQ(blocked.readAll(), QByteArray("not a folder"));
}

TEST(ChartCommandTest, TheMainWindowOpensTheChartWindowOnItsCurrentTab)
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
    auto* act = main.findChild<QAction*>("actChart");
    ASSERT_NE(act, nullptr);
    EXPECT_TRUE(act->isEnabled());
    auto* tabs = main.findChild<QTabBar*>("tcInqTabs");
    ASSERT_NE(tabs, nullptr);
    // Selects the third tab, which the chart window must open with as its current kind.
    tabs->setCurrentIndex(2);
    QStringList kinds;
    QString current;
    // trigger runs the modal window's event loop and blocks; this zero-delay timer fires inside
    // that loop, reads the kind list, and rejects the window so that trigger returns.
    QTimer::singleShot(0, &main, [&] {
        auto* form = qobject_cast<ChartForm*>(QApplication::activeModalWidget());
        if (!form)
            return;
        auto* box = form->findChild<QComboBox*>("cbInqType");
        for (int i = 0; i < box->count(); ++i)
            kinds << box->itemText(i);
        current = box->currentText();
        form->reject();
    });
    act->trigger();
    // Five entries come through the main window, which is more than the fixture passes directly.
    ASSERT_EQ(kinds.size(), 5);
    EXPECT_EQ(kinds.value(0), QStringLiteral("Все"));
    // The current kind is the third entry, matching tab index 2.
    EXPECT_EQ(current, kinds.value(2));
    EXPECT_TRUE(desktop.errors.isEmpty());
}
