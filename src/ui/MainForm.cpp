/*
 * The journal's main window. It builds the actions and menus, a top panel with the new-record
 * button, the search box and the filter bar, a splitter holding the selection panel and the
 * journal view, and four status panels. It then connects the views' signals to the status line,
 * and the actions to RecordCommands, WindowCommands and JournalOutputCommands. The window is built
 * without data: attach binds the data module to every view and helper, and setCardOpener supplies
 * the card. applyRights recomputes which commands are enabled after each of these steps. The first
 * show loads the settings and the start-up view, and closing saves the window state before the
 * database is closed.
 */
#include "ui/MainForm.h"

#include "app/Clock.h"
#include "app/Settings.h"
#include "data/office/Backup.h"
#include "data/DataModule.h"
#include "ui/widgets/DateBox.h"
#include "ui/Desktop.h"
#include "ui/Guard.h"
#include "ui/WindowCommands.h"
#include "ui/widgets/ProgressWindow.h"
#include "ui/journal/StatusPanel.h"
#include "ui/journal/RemindersForm.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmora {

// Order matters here. The actions exist before the top panel, whose button uses actNew. The views
// exist before the helpers that receive them. applyRights runs last with no data module, which
// leaves only help and about enabled.
MainForm::MainForm(QWidget* parent) : QMainWindow(parent)
{
    // FormCreate: no data yet, only today's date and the selection panel's period.
    setObjectName(QStringLiteral("MainForm"));
    setProperty("helpContext", 1220);
    setWindowTitle(QStringLiteral("Velmora"));
    resize(850, 581);
    setMinimumSize(740, 550);
    // Taken once and handed to the views and helpers.
    m_today = Clock::today();

    buildActions();
    buildMenus();

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(4, 4, 4, 4);
    buildTopPanel(central);
    // The tabs span the window, so that the selection panel beside the grid never leaves
    // them too little room for their captions.
    auto* body = new QSplitter(Qt::Horizontal, central);
    body->setObjectName(QStringLiteral("splSelect"));
    body->setChildrenCollapsible(false);
    selectionPanel = new SelectionPanel(m_today, body);
    journalView = new JournalView(m_today, body);
    // The journal view's tab bar is placed in the central layout above the splitter, so it spans
    // the full window width.
    layout->addWidget(journalView->tcInqTabs);
    layout->addWidget(body, 1);
    body->addWidget(selectionPanel);
    body->addWidget(journalView);
    body->setStretchFactor(1, 1);
    // The panel gets its hinted width, and the splitter gives the rest to the journal.
    body->setSizes({selectionPanel->sizeHint().width(), width()});
    setCentralWidget(central);

    // The design widths where there is room; on a narrow window a panel keeps its text.
    const int panelWidths[] = {200, 175, 200, 50};
    for (int i = 0; i < 4; ++i) {
        sbStatus[i] = new StatusPanel(panelWidths[i], this);
        sbStatus[i]->setObjectName(QStringLiteral("sbStatus%1").arg(i));
        // Only the last panel stretches, so it takes whatever width is left.
        statusBar()->addWidget(sbStatus[i], i == 3 ? 1 : 0);
    }
    // These are the actions whose state RecordCommands manages.
    recordCommands = new RecordCommands(this, {actNew, miInqDuplicate, miInqCopy, miInqDel, miShowAnswer});
    m_output = std::make_unique<JournalOutputCommands>(this, m_today, journalView, filterBar);
    m_windows = new WindowCommands(this, journalView, m_today);
    connect(m_windows, &WindowCommands::openInquiry, this, &MainForm::openInquiryOf);
    // After a window changes the journal, the dataset is re-read under guard and the shown count
    // is refreshed.
    connect(m_windows, &WindowCommands::journalChanged, this, [this] {
        guarded(this, [&] { m_dm->zInquiry->refresh(); });
        showShownCount();
    });
    wireViews();
    applyRights();
}

MainForm::~MainForm() = default;

// Lays out a grid: the new-record button spans two rows at column 0, and the search box sits at
// row 0, column 1. The filter bar starts at row 0, column 2, and FormResize may move it to row 1,
// column 1.
void MainForm::buildTopPanel(QWidget* parent)
{
    auto* top = new QGridLayout;
    top->setContentsMargins(0, 0, 0, 0);
    m_top = top;

    btnNew = new QToolButton(parent);
    btnNew->setObjectName(QStringLiteral("btnNew"));
    btnNew->setDefaultAction(actNew);
    btnNew->setToolButtonStyle(Qt::ToolButtonIconOnly);
    btnNew->setIconSize(QSize(32, 32));
    btnNew->setFixedSize(48, 48);
    top->addWidget(btnNew, 0, 0, 2, 1, Qt::AlignLeft | Qt::AlignVCenter);

    searchBox = new SearchBox(parent);
    top->addWidget(searchBox, 0, 1);
    // The search group takes the width up to its maximum; what is left past the groups
    // goes to the last column, not between the button and the search.
    top->setColumnStretch(1, 100);
    top->setColumnStretch(3, 1);

    filterBar = new FilterBar(m_today, parent);
    top->addWidget(filterBar, 0, 2);

    // At the top right, beside the menus, where it takes no room from the two groups.
    chbDetails = new QCheckBox(QStringLiteral("Подробнее"), menuBar());
    chbDetails->setObjectName(QStringLiteral("chbDetails"));
    chbDetails->setChecked(true);
    menuBar()->setCornerWidget(chbDetails, Qt::TopRightCorner);

    // The cast assumes the parent's layout is the QVBoxLayout made in the constructor. Adding the
    // grid first puts it above the tabs.
    static_cast<QVBoxLayout*>(parent->layout())->addLayout(top);
    // Passes true so that the state flows from the check box to the action.
    connect(chbDetails, &QCheckBox::clicked, this, [this] { actDetailsExecute(true); });
}

// Copies the views' control pointers into the named fields and connects the signals. It must run
// after every view and helper exists.
void MainForm::wireViews()
{
    // The views' controls by name (see the header).
    gbSearch = searchBox;
    edSearch = searchBox->edSearch;
    cbSearchOpts = searchBox->cbSearchOpts;
    gbSelect = filterBar;
    cbParamSelect = filterBar->cbParamSelect;
    cbParamValue = filterBar->cbParamValue;
    edYear = filterBar->edYear;
    tcInqTabs = journalView->tcInqTabs;
    MainGrid = journalView->MainGrid;
    gbDetails = journalView->gbDetails;
    dContent = journalView->dContent;
    dAddress = journalView->dAddress;
    dPhone = journalView->dPhone;
    dTopic = journalView->dTopic;
    dSource = journalView->dSource;
    pSelect = selectionPanel;
    cbPeriod = selectionPanel->cbPeriod;
    dtDateStart = selectionPanel->dtDateStart;
    dtDateEnd = selectionPanel->dtDateEnd;
    cbParam = selectionPanel->cbParam;
    chlValues = selectionPanel->chlValues;
    btnSelect = selectionPanel->btnSelect;
    btnReset = selectionPanel->btnReset;

    // Whatever changes the rows shown is counted again in the status line.
    connect(journalView, &JournalView::rowsChanged, this, &MainForm::UpdateStatusLine);
    connect(searchBox, &SearchBox::rowsChanged, this, &MainForm::UpdateStatusLine);
    connect(filterBar, &FilterBar::rowsChanged, this, &MainForm::UpdateStatusLine);
    connect(selectionPanel, &SelectionPanel::rowsChanged, this, &MainForm::UpdateStatusLine);

    connect(journalView, &JournalView::kindChanged, searchBox, &SearchBox::setPersonSubject);
    // The answer item's visibility follows the current row.
    connect(journalView, &JournalView::currentRowChanged, this, &MainForm::pmGridMenuPopup);
    connect(journalView, &JournalView::openRequested, this, &MainForm::MainGridDblClick);
    // Enter opens the card only when that command is enabled, which needs both a data module and a
    // card opener.
    connect(journalView, &JournalView::enterPressed, this, [this] {
        if (miInqForm->isEnabled())
            recordCommands->miInqFormClick();
    });
    connect(journalView, &JournalView::menuRequested, this, [this](const QPoint& at) {
        pmGridMenuPopup();
        pmGridMenu->popup(at);
    });
    connect(searchBox, &SearchBox::numberLocated, journalView, &JournalView::focusGrid);
    connect(selectionPanel, &SelectionPanel::closed, this, [this] { actSelect->setChecked(false); });

    // Quick filters of the "Обращения" menu.
    const std::pair<QAction*, filters::Quick> quick[] = {
        {actControl, filters::Quick::Control},
        {actActive, filters::Quick::Active},
        {actDueSoon, filters::Quick::DueSoon},
        {actExpiresToday, filters::Quick::ExpiresToday},
        {actExpiresTomorrow, filters::Quick::ExpiresTomorrow},
        {actExpiresThisWeek, filters::Quick::ExpiresThisWeek},
        {actOverDue, filters::Quick::OverDue},
    };
    for (const auto& [action, which] : quick) {
        // A plain local copy is what the lambda captures.
        const filters::Quick w = which; // clang before 16 cannot capture structured bindings
        connect(action, &QAction::triggered, filterBar, [this, w] { filterBar->applyQuick(w); });
    }
    // All five period actions go to one slot of the filter bar.
    for (QAction* a : {act3Days, act10Days, actMonth, actMoreThanMonth, act45Days})
        connect(a, &QAction::triggered, filterBar, &FilterBar::act3DaysExecute);
    connect(actFullList, &QAction::triggered, filterBar, &FilterBar::actFullListExecute);
    connect(actRepeated, &QAction::triggered, filterBar, &FilterBar::actRepeatedExecute);

    // Record commands.
    connect(actNew, &QAction::triggered, recordCommands, &RecordCommands::actNewExecute);
    connect(miInqForm, &QAction::triggered, recordCommands, &RecordCommands::miInqFormClick);
    // The same slot serves both commands: true for the duplicate, false for the copy.
    connect(miInqDuplicate, &QAction::triggered, recordCommands, [this] { recordCommands->miInqCopyClick(true); });
    connect(miInqCopy, &QAction::triggered, recordCommands, [this] { recordCommands->miInqCopyClick(false); });
    connect(miInqDel, &QAction::triggered, recordCommands, &RecordCommands::miInqDelClick);
    connect(miShowAnswer, &QAction::triggered, recordCommands, &RecordCommands::miShowAnswerClick);
    connect(recordCommands, &RecordCommands::shownCountChanged, this, &MainForm::showShownCount);
    connect(recordCommands, &RecordCommands::countsChanged, this, &MainForm::UpdateStatusLine);
}

// Kept here for applyRights' checks and given to both helpers. The last helper takes it by move
// because the earlier ones have copied it.
void MainForm::setCardOpener(std::function<int()> opener)
{
    m_cardOpener = opener;
    m_windows->setCardOpener(opener);
    recordCommands->setCardOpener(std::move(opener));
    applyRights();
}

// Binds every view and helper in turn. The refresh timer starts only for a positive setting; for
// example, 30 seconds gives a 30000 ms interval.
void MainForm::attach(DataModule* dm)
{
    m_dm = dm;
    journalView->attach(dm);
    searchBox->attach(dm);
    filterBar->attach(dm);
    selectionPanel->attach(dm);
    recordCommands->attach(dm);
    m_output->attach(dm);
    m_windows->attach(dm);

    // Other workstations' changes appear without F5 (COMMON/RefreshSeconds, 0 turns it off).
    const int seconds = Settings(dm->values().baseFolder).integer(IniKey::RefreshSeconds);
    if (seconds > 0) {
        m_changeTimer = new QTimer(this);
        m_changeTimer->setInterval(seconds * 1000);
        connect(m_changeTimer, &QTimer::timeout, this, &MainForm::checkOtherWorkstations);
        m_changeTimer->start();
    }
}

void MainForm::checkOtherWorkstations()
{
    // An open dialog, a pending edit or a hidden window: the clerk is busy, look again later.
    // (The data module declines the re-read while the journal's row is being edited.)
    if (!m_dm || !isVisible() || QApplication::activeModalWidget() || QApplication::activePopupWidget())
        return;
    // The scroll position is saved before the re-read and restored only when rows were actually
    // re-read.
    const JournalView::Scroll scroll = journalView->scroll();
    bool reread = false;
    try {
        reread = m_dm->refreshIfChangedElsewhere();
    } catch (const Error&) {
        return; // a busy or unreadable file now: the next look tries again, nothing to tell yet
    } catch (const Abort&) {
        return;
    }
    if (!reread)
        return;
    journalView->setScroll(scroll);
    UpdateStatusLine();
}

void MainForm::resizeEvent(QResizeEvent* e)
{
    QMainWindow::resizeEvent(e);
    FormResize();
}

// need is the button's hint, plus the search box's minimum hint, plus the filter bar's hint, plus
// two spacings. For example, room 700 against need 760 puts the filter bar on the second row.
// Nothing is moved when the bar already sits in the wanted row. A negative style spacing counts as
// 0.
void MainForm::FormResize()
{
    // The "Отбор" group sits beside the search group while both fit; on a narrow window it
    // goes under it rather than overlap it or cut its boxes.
    if (!m_top || !centralWidget())
        return;
    const QMargins m = centralWidget()->layout()->contentsMargins();
    const int room = centralWidget()->width() - m.left() - m.right();
    const int spacing = qMax(0, m_top->horizontalSpacing());
    const int need = btnNew->sizeHint().width() + searchBox->minimumSizeHint().width() + filterBar->sizeHint().width()
        + 2 * spacing;
    const bool twoRows = room < need;
    int row, column, rowSpan, columnSpan;
    m_top->getItemPosition(m_top->indexOf(filterBar), &row, &column, &rowSpan, &columnSpan);
    if ((row == 1) == twoRows)
        return;
    m_top->removeWidget(filterBar);
    if (twoRows)
        m_top->addWidget(filterBar, 1, 1, 1, 1, Qt::AlignLeft);
    else
        m_top->addWidget(filterBar, 0, 2);
}

void MainForm::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    // FormShow runs only at the first show, not after each hide and show.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

// Each loading step is guarded on its own, so one failure does not stop the rest. OnStartup 1
// picks the user's own name as the filter value, except for the administrator. OnStartup 2 applies
// the Active quick filter.
void MainForm::FormShow()
{
    if (!m_dm)
        return;
    int startView = 0;
    guarded(this, [&] {
        const Settings::Snapshot ini = Settings(m_dm->values().baseFolder).read();
        QFont f(ini.text(IniKey::Font));
        // At least 1, since a zero or missing size would be invalid for the font.
        f.setPointSize(qMax(1, ini.integer(IniKey::FontSize)));
        journalView->setJournalFont(f);
        startView = ini.integer(IniKey::OnStartup);
    });
    guarded(this, [&] { journalView->loadKinds(); });
    guarded(this, [&] { filterBar->cbParamSelectChange(filterBar->cbParamSelect->currentIndex()); });
    guarded(this, [&] { journalView->loadResults(); });
    UpdateStatusLine();
    btnNew->setText(QString());
    // A full form and a shorter form with initials, for a narrow status bar.
    sbStatus[3]->setTexts(QStringLiteral("Пользователь: ") + m_dm->user().name,
                                                     QStringLiteral("Пользователь: ") + StatusPanel::withInitials(m_dm->user().name));
    filterBar->showWorkingYear();
    applyRights();
    if (startView == 1) {
        if (m_dm->user().name != QStringLiteral("Администратор"))
            filterBar->chooseValue(m_dm->user().name);
    } else if (startView == 2) {
        actActive->setChecked(true);
        filterBar->applyQuick(filters::Quick::Active);
    }
    journalView->showDetails();
    // The reminders notice may open the card, passing its own title as the asker.
    if (RemindersForm* notice = RemindersForm::showFor(m_dm, this))
        connect(notice, &RemindersForm::openInquiry, this,
                [this, notice](int year, qint64 id) { openInquiryOf(year, id, notice->windowTitle()); });
}

// The second check opens the card only if the year switch actually took place.
void MainForm::openInquiryOf(int year, qint64 id, const QString& asker)
{
    // As the year arrows do; a failed switch has said why.
    if (m_dm && year != m_dm->workingYear())
        filterBar->udYearChangingEx(m_dm->workingYear(), year);
    if (m_dm && year == m_dm->workingYear())
        recordCommands->openInquiry(id, asker);
}

// Role counts as 0 while no data module is attached. The delete item's visibility depends on the
// role alone. The card commands also need a card opener.
void MainForm::applyRights()
{
    const quint16 role = m_dm ? m_dm->user().role : 0;
    const bool attached = m_dm != nullptr;
    actUsers->setEnabled(attached && role >= RoleAdministrator);
    actChangePassword->setEnabled(attached);
    actBackup->setEnabled(attached && m_dm->isConnected());
    for (QAction* a : {actPrint, actPrintPdf, actExport})
        a->setEnabled(attached);
    actHelp->setEnabled(true);
    actAbout->setEnabled(true);
    actVocab->setEnabled(attached && role >= RoleAdministrator);
    actSetup->setEnabled(attached && role >= RoleAdministrator);
    actChangeLog->setEnabled(attached && role >= RoleAdministrator);
    actRebuildSearch->setEnabled(attached && role >= RoleAdministrator && m_dm->isConnected());
    actSearchAll->setEnabled(attached && m_dm->isConnected());
    const bool canDelete = role >= RoleAllInquiries;
    miInqDel->setVisible(canDelete);
    miInqDel->setEnabled(attached && canDelete);
    const bool canRegister = role >= RoleOwnInquiries;
    actNew->setEnabled(attached && canRegister && bool(m_cardOpener));
    // Every role may look at the site's inquiries and report results; registering one from the
    // list needs the right to register (the list window asks for it).
    actWebList->setEnabled(attached);
    actUpdateStatus->setEnabled(attached);
    miInqDuplicate->setVisible(canRegister);
    miInqCopy->setVisible(canRegister);
    miInqDuplicate->setEnabled(attached && canRegister && bool(m_cardOpener));
    miInqCopy->setEnabled(attached && canRegister && bool(m_cardOpener));
    miShowAnswer->setEnabled(attached);
    actTemplates->setEnabled(attached && role >= RoleExecutive);
    actReport->setEnabled(attached);
    actChart->setEnabled(attached);
    miInqForm->setEnabled(attached && bool(m_cardOpener));
}

// Counts are fetched only when connected with a working year chosen. Panel 1 shows new inquiries,
// and panel 2 shows those being executed, with the overdue count appended only when it is
// positive. Panel 0 either says no year is chosen or shows the shown count.
void MainForm::UpdateStatusLine()
{
    if (!m_dm)
        return;
    guarded(this, [&] {
        if (m_dm->isConnected() && m_dm->workingYear() > 0) {
            const auto counts = m_dm->CountUserInquiries();
            // Each panel has a short form for a window too narrow for every full text.
            sbStatus[1]->setTexts(QStringLiteral("Новых запросов: %1").arg(counts.fresh),
                                  QStringLiteral("Новых: %1").arg(counts.fresh));
            QString active = QStringLiteral("Обращений на исполнении: %1").arg(counts.active);
            QString brief = QStringLiteral("На исполнении: %1").arg(counts.active);
            if (counts.overdue > 0) {
                active += QStringLiteral(", просрочено: %1").arg(counts.overdue);
                brief += QStringLiteral(", просрочено: %1").arg(counts.overdue);
            }
            sbStatus[2]->setTexts(active, brief);
        }
    });
    if (m_dm->workingYear() == 0) {
        sbStatus[0]->setTexts(QStringLiteral("Рабочий год не выбран"), QString());
        sbStatus[0]->setToolTip(QString());
    } else {
        showShownCount();
    }
}

// A selection is in force when any condition entry starts with "sel|", in any letter case. It uses
// m_dm without checking it.
void MainForm::showShownCount()
{
    // A selection stays in force when its panel is closed: the line says so, or the clerk
    // would take the narrowed journal for the whole one.
    bool selection = false;
    for (const QString& entry : m_dm->conditionEntries())
        if (entry.startsWith(QLatin1String("sel|"), Qt::CaseInsensitive))
            selection = true;
    const int shown = m_dm->zInquiry->recordCount();
    const QString text = QStringLiteral("Показано обращений: %1").arg(shown);
    if (selection) {
        // On a narrow window the short form, never a cut one.
        sbStatus[0]->setTexts(text + QStringLiteral(" — действует выборка"),
                                                         QStringLiteral("Показано: %1, выборка").arg(shown));
        sbStatus[0]->setToolTip(QStringLiteral("Журнал сужен выборкой («Журнал» → «Выборка ...»). "
                                               "Весь журнал — «Показать полный список» в меню журнала."));
    } else {
        sbStatus[0]->setTexts(text, QString());
        sbStatus[0]->setToolTip(QString());
    }
}

void MainForm::MainGridDblClick()
{
    recordCommands->MainGridDblClick();
}

// Synchronises the check box and the action in whichever direction the call came from, then shows
// or hides the details.
void MainForm::actDetailsExecute(bool fromCheckBox)
{
    if (fromCheckBox)
        actDetails->setChecked(chbDetails->isChecked());
    else
        chbDetails->setChecked(actDetails->isChecked());
    journalView->setDetailsVisible(chbDetails->isChecked());
}

void MainForm::pmGridMenuPopup()
{
    // Shown only when there is a current record whose result_id is positive.
    const bool answered = m_dm && m_dm->zInquiry->recNo() >= 0 && m_dm->zInquiry->integer(QStringLiteral("result_id")) > 0;
    miShowAnswer->setVisible(answered);
}

void MainForm::miRefreshClick()
{
    if (m_dm)
        guarded(this, [&] { m_dm->zInquiry->refresh(); });
}

// Clears the filter value, marks the full list and silently empties the search. It drops the
// dataset filter and the conditions only when they are set, then recounts.
void MainForm::miFullClick()
{
    if (!m_dm)
        return;
    filterBar->clearValue();
    actFullList->setChecked(true);
    searchBox->clearQuietly();
    guarded(this, [&] {
        if (m_dm->zInquiry->isFiltered())
            m_dm->zInquiry->setFilter({});
        if (!m_dm->JoinConditions().isEmpty())
            m_dm->SetCondition(QString());
    });
    UpdateStatusLine();
}

void MainForm::actSelectExecute(bool checked)
{
    // Closing the panel unchecks the action through the panel's closed signal.
    selectionPanel->setVisible(checked);
}

void MainForm::actExitExecute()
{
    close();
}

// --- window openers --------------------------------------------------------------------------
// Checked against their actions, so that a role without the command gets nothing whatever
// calls it; WindowCommands opens the windows.

void MainForm::actTemplatesExecute()
{
    if (actTemplates->isEnabled())
        m_windows->templates();
}

void MainForm::actReportExecute()
{
    if (actReport->isEnabled())
        m_windows->report();
}

void MainForm::actChartExecute()
{
    if (actChart->isEnabled())
        m_windows->chart();
}

void MainForm::actHelpExecute()
{
    m_windows->help();
}

void MainForm::actAboutExecute()
{
    m_windows->about();
}

void MainForm::actChangePasswordExecute()
{
    if (actChangePassword->isEnabled())
        m_windows->changePassword();
}

void MainForm::actUsersExecute()
{
    if (actUsers->isEnabled())
        m_windows->users();
}

void MainForm::actSetupExecute()
{
    if (actSetup->isEnabled())
        m_windows->setup();
}

void MainForm::actChangeLogExecute()
{
    m_windows->changeLog();
}

void MainForm::actSearchAllExecute()
{
    m_windows->searchAll();
}

void MainForm::actRebuildSearchExecute()
{
    m_windows->rebuildSearch();
}

void MainForm::actVocabExecute()
{
    if (actVocab->isEnabled())
        m_windows->vocab();
}

void MainForm::actWebListExecute()
{
    if (actWebList->isEnabled())
        m_windows->webList();
}

void MainForm::actUpdateStatusExecute()
{
    if (actUpdateStatus->isEnabled())
        m_windows->updateStatus();
}

void MainForm::actBackupExecute()
{
    if (actBackup->isEnabled())
        m_windows->backup();
}

// --- journal output ----------------------------------------------------------------------------

void MainForm::actPrintExecute()
{
    // The test printer hook is passed through to the output helper.
    if (m_dm && actPrint->isEnabled())
        m_output->print(m_printerForTests);
}

void MainForm::actPrintPdfExecute()
{
    if (m_dm && actPrintPdf->isEnabled())
        m_output->printPdf();
}

void MainForm::actExportExecute()
{
    if (m_dm && actExport->isEnabled())
        m_output->exportWorkbook();
}

// Saves the window size and the details flag, then closes the dataset before any copy. The copy is
// made only when auto-backup is on and the database is open. The database is then closed, and the
// close is always accepted.
void MainForm::closeEvent(QCloseEvent* e)
{
    if (m_dm) {
        guarded(this, [&] {
            Settings ini(m_dm->values().baseFolder);
            ini.setInteger(IniKey::Width, frameGeometry().width());
            ini.setInteger(IniKey::Height, frameGeometry().height());
            ini.setFlag(IniKey::Details, chbDetails->isChecked());
        });
        guarded(this, [&] { m_dm->zInquiry->close(); });
        // The copy at close is a checked snapshot of everything posted, the pending edit included;
        // a failure is said once, before the program ends.
        if (m_dm->values().autoBackup && m_dm->db().isOpen())
            guarded(this, [&] { backup::copyToFolder(m_dm->db(), backup::backupFolder(m_dm->values().baseFolder)); });
        m_dm->db().close();
    }
    e->accept();
}

} // namespace velmora
