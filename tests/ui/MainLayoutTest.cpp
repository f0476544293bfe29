/*
 * Checks that the main window shows every text whole and lets no controls overlap, at its design
 * size and its minimum size, with the selection panel shown and hidden. The fixture seeds two
 * users and 1114 inquiries for one of them, 999 of them overdue, so that the status line carries
 * its longest counts. It also picks a long full name in the parameter-value box.
 * `expectNothingCut` then compares each visible widget's width with the font-metric width of its
 * text. It also checks that the top row's boxes stay apart, that the tabs and grid column titles
 * fit, and that the status panels fit and run left to right.
 */
#include "app/Clock.h"
#include "data/DataModule.h"
#include "data/engine/Database.h"
#include "support/ScriptedDesktop.h"
#include "support/TestSupport.h"
#include "ui/widgets/DateBox.h"
#include "ui/MainForm.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabBar>
#include <QTableView>
#include <QTest>

using namespace velmora;
using velmora::test::ScriptedDesktop;
using velmora::test::TempFolder;

namespace {

// Falls back to the class name when the widget has no object name, so every failure message still
// points at a widget.
QString where(const QWidget* w)
{
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

// Everything a clerk reads on the main window is shown whole: labels, group titles, tabs,
// column titles, status panels, the chosen entries of the boxes; and no control is
// squeezed below the size it needs, which is what makes neighbours overlap.
void expectNothingCut(MainForm& form, const std::string& situation)
{
    SCOPED_TRACE(situation);
    // `isVisibleTo(&form)` counts widgets that show whenever the form does, and the width test
    // skips any widget the layout gave no room.
    const auto visible = [&](const QWidget* w) { return w->isVisibleTo(&form) && w->width() > 0; };
    for (const QLabel* l : form.findChildren<QLabel*>()) {
        // A word-wrapped label may break its text over several lines, so the single-line advance
        // is not a width it must reach.
        if (!visible(l) || l->text().isEmpty() || l->wordWrap())
            continue;
        EXPECT_GE(l->width(), l->fontMetrics().horizontalAdvance(l->text())) << where(l).toStdString() << ": "
                                                                               << l->text().toStdString();
    }
    for (const QGroupBox* g : form.findChildren<QGroupBox*>()) {
        // The title must fit with 8 pixels to spare.
        if (visible(g))
            EXPECT_GE(g->width(), g->fontMetrics().horizontalAdvance(g->title()) + 8) << g->title().toStdString();
    }
    for (const QAbstractButton* b : form.findChildren<QAbstractButton*>()) {
        if (visible(b) && !b->text().isEmpty())
            EXPECT_GE(b->width(), b->minimumSizeHint().width()) << b->text().toStdString();
    }
    for (const QComboBox* c : form.findChildren<QComboBox*>()) {
        if (!visible(c))
            continue;
        EXPECT_GE(c->width(), c->minimumSizeHint().width()) << where(c).toStdString();
        // An index of -1 means nothing is chosen, so only a chosen entry's text is measured, with
        // 30 pixels beyond the text.
        if (c->currentIndex() >= 0)
            EXPECT_GE(c->width(), c->fontMetrics().horizontalAdvance(c->currentText()) + 30)
                << where(c).toStdString() << ": " << c->currentText().toStdString();
    }
    for (const DateBox* d : form.findChildren<DateBox*>()) {
        if (visible(d))
            EXPECT_GE(d->width(), d->fontMetrics().horizontalAdvance(d->text()) + 16 + 12) << where(d).toStdString();
    }
    for (const QSpinBox* s : form.findChildren<QSpinBox*>()) {
        if (visible(s))
            EXPECT_GE(s->width(), s->minimumSizeHint().width()) << where(s).toStdString();
    }

    // The top row's boxes lie side by side or one above the other, never on each other.
    const QList<QWidget*> top = {form.btnNew, form.edSearch, form.cbSearchOpts, form.cbParamSelect,
                                 form.cbParamValue, static_cast<QWidget*>(form.edYear)};
    // Each pair is compared once (j starts after i). Rectangles are mapped into form coordinates
    // because the six widgets need not share a parent.
    for (int i = 0; i < top.size(); ++i)
        for (int j = i + 1; j < top.size(); ++j) {
            const QRect a(top[i]->mapTo(&form, QPoint(0, 0)), top[i]->size());
            const QRect b(top[j]->mapTo(&form, QPoint(0, 0)), top[j]->size());
            EXPECT_FALSE(a.intersects(b)) << where(top[i]).toStdString() << " / " << where(top[j]).toStdString();
        }

    QTabBar* tabs = form.tcInqTabs;
    for (int i = 0; i < tabs->count(); ++i) {
        const QRect r = tabs->tabRect(i);
        EXPECT_GE(r.width(), tabs->fontMetrics().horizontalAdvance(tabs->tabText(i))) << tabs->tabText(i).toStdString();
        // The right edge must lie inside the bar, so that no tab is pushed out of view.
        EXPECT_LE(r.right(), tabs->width()) << "tab out of view: " << tabs->tabText(i).toStdString();
    }

    QHeaderView* header = form.MainGrid->horizontalHeader();
    for (int c = 0; c < header->count(); ++c) {
        // Hidden columns take no width and are not checked.
        if (header->isSectionHidden(c))
            continue;
        // The title comes from the model's header data, which is what the header draws.
        const QString title = form.MainGrid->model()->headerData(c, Qt::Horizontal).toString();
        EXPECT_GE(header->sectionSize(c), header->fontMetrics().horizontalAdvance(title) + 8) << title.toStdString();
    }

    // Confirms the seeded 999 overdue inquiries reached the third panel, so the widths below are
    // measured on the longest text.
    EXPECT_TRUE(form.sbStatus[2]->text().endsWith(QStringLiteral("просрочено: 999"))) << form.sbStatus[2]->text().toStdString();
    // `x` holds the last pixel of the previous panel; starting at -1 lets the first panel sit at
    // 0. Each panel must start right of it, which rules out both overlap and a wrong order.
    int x = -1;
    for (const QLabel* panel : form.sbStatus) {
        EXPECT_GE(panel->width(), panel->fontMetrics().horizontalAdvance(panel->text())) << panel->text().toStdString();
        EXPECT_GT(panel->x(), x) << "panels out of order";
        x = panel->x() + panel->width() - 1;
    }
    // The last panel's final pixel must still lie within the status bar.
    EXPECT_LE(x, form.statusBar()->width());
}

// Builds the office, the seeded data and the shown, attached main form before each test.
class MainLayout : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Pins today so that the two due dates seeded below fall on either side of it.
        Clock::setToday(QDate(2026, 3, 11));
        folder.makeOffice();
        {
            // The scoped `Database` closes the file before `DataModule` opens it.
            Database db;
            db.open(folder.file(QStringLiteral("inquiry.sdb")));
            db.exec(QStringLiteral("INSERT INTO v_user (id, user_name, password, access, hidden) VALUES "
                                   "(2, 'Смирнова Ольга Викторовна', '', 3, 0), "
                                   "(3, 'Константинопольский Владислав Святославович', '', 1, 0)"));
        }
        dm = std::make_unique<DataModule>(folder.path());
        dm->DataModuleCreate();
        // The current user is id 2, so the inquiries inserted next (all with `user_id` 2) count as
        // this user's. The recursive query numbers rows 1 to 1114, and rows up to 999 get the due
        // date already past.
        dm->values().user = CurrentUser{2, QStringLiteral("Смирнова Ольга Викторовна"), 3};
        // A busy executive: the status line's longest counts, "…: 1114, просрочено: 999".
        dm->db().exec(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1114) "
            "INSERT INTO inquiries2026 (reg_id, inquiry_type, reg_date, due_date, result_id, user_id, notified) "
            "SELECT i, 1, '2026-01-10', CASE WHEN i <= 999 THEN '2026-02-10' ELSE '2026-04-10' END, 0, 2, 0 FROM n"));
        form = std::make_unique<MainForm>();
        form->attach(dm.get());
        form->show();
        // Geometry is only final once the window is exposed; a failed ASSERT ends `SetUp` and the
        // test.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        // A full name chosen in "Отбор" must be readable in the closed box.
        const int i = form->cbParamValue->findText(QStringLiteral("Смирнова Ольга Викторовна"));
        // `findText` gives -1 when the seeded name is not in the box.
        ASSERT_GE(i, 0);
        form->cbParamValue->setCurrentIndex(i);
    }
    // Hands `Clock` an empty date in place of the pinned one.
    void TearDown() override { Clock::setToday(QDate()); }

    void resizeTo(QSize size)
    {
        // The second `processEvents` pass handles events posted while the first ran, such as
        // layout requests raised by the resize.
        form->resize(size);
        QApplication::processEvents();
        QApplication::processEvents();
    }

    TempFolder folder;
    ScriptedDesktop desktop;
    std::unique_ptr<DataModule> dm;
    std::unique_ptr<MainForm> form;
};

} // namespace

TEST_F(MainLayout, NothingIsCutOrOverlappingAtTheDesignAndTheMinimumSizeWithAndWithoutTheSelectionPanel)
{
    // The form must open at its design size and refuse to shrink below its minimum, the two sizes
    // the loop checks.
    EXPECT_EQ(form->size(), QSize(850, 581));
    EXPECT_EQ(form->minimumSize(), QSize(740, 550));
    for (const bool panel : {false, true}) {
        // Both the action's check state and its handler are set, so the panel and the action
        // agree.
        form->actSelect->setChecked(panel);
        form->actSelectExecute(panel);
        for (const QSize size : {QSize(850, 581), QSize(740, 550)}) {
            resizeTo(size);
            expectNothingCut(*form, QStringLiteral("%1x%2, panel %3")
                                        .arg(size.width())
                                        .arg(size.height())
                                        .arg(panel ? "shown" : "hidden")
                                        .toStdString());
        }
    }
}

// On a 1200-wide window the first three panels reach their design widths of 200, 175 and 200, and
// the last gets at least 50.
TEST_F(MainLayout, StatusPanelsTakeTheirDesignWidthsWhereThereIsRoom)
{
    resizeTo(QSize(1200, 700));
    const int widths[] = {200, 175, 200};
    for (int i = 0; i < 3; ++i)
        EXPECT_GE(form->sbStatus[i]->width(), widths[i]) << i;
    EXPECT_GE(form->sbStatus[3]->width(), 50);
    // Each panel starts where the previous one's design width ends, not right after its text.
    EXPECT_GE(form->sbStatus[1]->x() - form->sbStatus[0]->x(), 200);
}
