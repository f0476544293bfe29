#include "ui/MainForm.h"

#include "app/Clock.h"
#include "app/Settings.h"
#include "data/office/Backup.h"
#include "data/DataModule.h"
#include "ui/help/AboutForm.h"
#include "ui/office/BackupCommand.h"
#include "ui/history/ChangeLogForm.h"
#include "ui/reports/ChartForm.h"
#include "ui/widgets/DateBox.h"
#include "ui/Desktop.h"
#include "ui/Guard.h"
#include "ui/help/HelpWindow.h"
#include "ui/widgets/ProgressWindow.h"
#include "ui/journal/StatusPanel.h"
#include "ui/books/PasswordDialog.h"
#include "ui/journal/RemindersForm.h"
#include "ui/journal/SearchAllForm.h"
#include "ui/reports/ReportForm.h"
#include "ui/books/SetupForm.h"
#include "ui/books/TemplatesForm.h"
#include "ui/web/UpdateStatusForm.h"
#include "ui/books/UsersForm.h"
#include "ui/books/VocabForm.h"
#include "ui/web/WebInquiriesListForm.h"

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

MainForm::MainForm(QWidget* parent) : QMainWindow(parent)
{
    // FormCreate: no data yet, only today's date and the selection panel's period.
    setObjectName(QStringLiteral("MainForm"));
    setProperty("helpContext", 1220);
    setWindowTitle(QStringLiteral("Velmora"));
    resize(850, 581);
    setMinimumSize(740, 550);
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
    layout->addWidget(journalView->tcInqTabs);
    layout->addWidget(body, 1);
    body->addWidget(selectionPanel);
    body->addWidget(journalView);
    body->setStretchFactor(1, 1);
    body->setSizes({selectionPanel->sizeHint().width(), width()});
    setCentralWidget(central);

    // The design widths where there is room; on a narrow window a panel keeps its text.
    const int panelWidths[] = {200, 175, 200, 50};
    for (int i = 0; i < 4; ++i) {
        sbStatus[i] = new StatusPanel(panelWidths[i], this);
        sbStatus[i]->setObjectName(QStringLiteral("sbStatus%1").arg(i));
        statusBar()->addWidget(sbStatus[i], i == 3 ? 1 : 0);
    }
    recordCommands = new RecordCommands(this, {actNew, miInqDuplicate, miInqCopy, miInqDel, miShowAnswer});
    m_output = std::make_unique<JournalOutputCommands>(this, m_today, journalView, filterBar);
    wireViews();
    applyRights();
}

MainForm::~MainForm() = default;

QAction* MainForm::makeAction(const char* name, const QString& text, const QKeySequence& key)
{
    auto* a = new QAction(text, this);
    a->setObjectName(QString::fromLatin1(name));
    if (!key.isEmpty()) {
        a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
    }
    addAction(a);
    return a;
}

void MainForm::buildActions()
{
    QStyle* st = style();
    actNew = makeAction("actNew", QStringLiteral("Новое обращение ..."), QKeySequence(Qt::Key_Insert));
    actNew->setIcon(st->standardIcon(QStyle::SP_FileIcon));
    actNew->setToolTip(QStringLiteral("Новое обращение"));
    actSelect = makeAction("actSelect", QStringLiteral("Выборка ..."));
    actSelect->setCheckable(true);
    actDetails = makeAction("actDetails", QStringLiteral("Подробнее"));
    actDetails->setCheckable(true);
    actDetails->setChecked(true);
    actPrint = makeAction("actPrint", QStringLiteral("Печать журнала"), QKeySequence(Qt::CTRL | Qt::Key_P));
    actPrint->setIcon(st->standardIcon(QStyle::SP_DialogSaveButton));
    actPrintPdf = makeAction("actPrintPdf", QStringLiteral("Печать журнала в PDF..."));
    actExport = makeAction("actExport", QStringLiteral("Экспорт ..."));
    actExport->setIcon(st->standardIcon(QStyle::SP_DriveFDIcon));
    actWebList = makeAction("actWebList", QStringLiteral("Обращения с сайта ..."));
    actWebList->setIcon(st->standardIcon(QStyle::SP_DriveNetIcon));
    actUpdateStatus = makeAction("actUpdateStatus", QStringLiteral("Обновить статус на сайте"));
    actBackup = makeAction("actBackup", QStringLiteral("Резервная копия ..."));
    actBackup->setIcon(st->standardIcon(QStyle::SP_DriveHDIcon));
    actExit = makeAction("actExit", QStringLiteral("Выход"), QKeySequence(Qt::ALT | Qt::Key_F4));
    actExit->setIcon(st->standardIcon(QStyle::SP_DialogCloseButton));

    m_quickGroup = new QActionGroup(this);
    m_quickGroup->setExclusive(true);
    auto quick = [this](const char* name, const QString& text) {
        QAction* a = makeAction(name, text);
        a->setCheckable(true);
        m_quickGroup->addAction(a);
        return a;
    };
    actControl = quick("actControl", QStringLiteral("На контроле"));
    actActive = quick("actActive", QStringLiteral("Неисполненные"));
    actDueSoon = quick("actDueSoon", QStringLiteral("Подходит срок исполнения"));
    actExpires = makeAction("actExpires", QStringLiteral("Срок исполнения истекает ..."));
    actExpiresToday = quick("actExpiresToday", QStringLiteral("сегодня"));
    actExpiresTomorrow = quick("actExpiresTomorrow", QStringLiteral("завтра"));
    actExpiresThisWeek = quick("actExpiresThisWeek", QStringLiteral("на этой неделе"));
    actOverDue = quick("actOverDue", QStringLiteral("Просроченные"));
    actDue = makeAction("actDue", QStringLiteral("Исполненные в срок ..."));
    act3Days = quick("act3Days", QStringLiteral("до &5-ти дней"));
    act3Days->setData(5);
    act10Days = quick("act10Days", QStringLiteral("до &20-ти дней"));
    act10Days->setData(20);
    actMonth = quick("actMonth", QStringLiteral("до &1 месяца"));
    actMonth->setData(32);
    actMoreThanMonth = quick("actMoreThanMonth", QStringLiteral("свыше 1 месяца"));
    actMoreThanMonth->setData(-31);
    act45Days = quick("act45Days", QStringLiteral("свыше &45 дней"));
    act45Days->setData(-45);
    actRepeated = quick("actRepeated", QStringLiteral("Повторные"));
    actFullList = quick("actFullList", QStringLiteral("Все"));
    actSearchAll = makeAction("actSearchAll", QStringLiteral("Поиск по всем годам..."),
                              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    actRebuildSearch = makeAction("actRebuildSearch", QStringLiteral("Перестроить поисковый индекс"));

    actReport = makeAction("actReport", QStringLiteral("Текстовые ..."));
    actReport->setIcon(st->standardIcon(QStyle::SP_FileDialogDetailedView));
    actChart = makeAction("actChart", QStringLiteral("Графические ..."));
    actChart->setIcon(st->standardIcon(QStyle::SP_FileDialogInfoView));
    actUsers = makeAction("actUsers", QStringLiteral("Пользователи"));
    actUsers->setIcon(st->standardIcon(QStyle::SP_DirHomeIcon));
    actVocab = makeAction("actVocab", QStringLiteral("Справочники"));
    actTemplates = makeAction("actTemplates", QStringLiteral("Шаблоны"));
    actTemplates->setIcon(st->standardIcon(QStyle::SP_FileDialogContentsView));
    actSetup = makeAction("actSetup", QStringLiteral("Параметры"));
    actHelp = makeAction("actHelp", QStringLiteral("Помощь"), QKeySequence(Qt::Key_F1));
    actHelp->setIcon(st->standardIcon(QStyle::SP_DialogHelpButton));
    actAbout = makeAction("actAbout", QStringLiteral("О программе"));

    // Enter on the grid opens the card (see JournalView::enterPressed); the menu names the key
    // without binding it, as a window-wide Enter would take the key from the search field.
    miInqForm = makeAction("miInqForm", QStringLiteral("Карточка\tEnter"));
    QFont bold = miInqForm->font();
    bold.setBold(true);
    miInqForm->setFont(bold);
    miShowAnswer = makeAction("miShowAnswer", QStringLiteral("Показать ответ"), QKeySequence(Qt::Key_F3));
    miInqDuplicate = makeAction("miInqDuplicate", QStringLiteral("Создать дубль-запрос"));
    miInqCopy = makeAction("miInqCopy", QStringLiteral("Создать копию запроса"));
    miFull = makeAction("miFull", QStringLiteral("Показать полный список"));
    miInqDel = makeAction("miInqDel", QStringLiteral("Удалить"), QKeySequence(Qt::Key_Delete));
    miRefresh = makeAction("miRefresh", QStringLiteral("Обновить список"), QKeySequence(Qt::Key_F5));

    // The window's own commands and the openers; the views' and the record commands' actions
    // are wired in wireViews().
    connect(actSelect, &QAction::toggled, this, &MainForm::actSelectExecute);
    connect(actDetails, &QAction::triggered, this, [this] { actDetailsExecute(false); });
    connect(actExit, &QAction::triggered, this, &MainForm::actExitExecute);
    connect(miFull, &QAction::triggered, this, &MainForm::miFullClick);
    connect(miRefresh, &QAction::triggered, this, &MainForm::miRefreshClick);
    connect(actUsers, &QAction::triggered, this, &MainForm::actUsersExecute);
    connect(actTemplates, &QAction::triggered, this, &MainForm::actTemplatesExecute);
    connect(actReport, &QAction::triggered, this, &MainForm::actReportExecute);
    connect(actChart, &QAction::triggered, this, &MainForm::actChartExecute);
    connect(actWebList, &QAction::triggered, this, &MainForm::actWebListExecute);
    connect(actUpdateStatus, &QAction::triggered, this, &MainForm::actUpdateStatusExecute);
    connect(actBackup, &QAction::triggered, this, &MainForm::actBackupExecute);
    connect(actHelp, &QAction::triggered, this, &MainForm::actHelpExecute);
    connect(actSetup, &QAction::triggered, this, &MainForm::actSetupExecute);
    connect(actVocab, &QAction::triggered, this, &MainForm::actVocabExecute);
    connect(actAbout, &QAction::triggered, this, &MainForm::actAboutExecute);
    connect(actPrint, &QAction::triggered, this, &MainForm::actPrintExecute);
    connect(actPrintPdf, &QAction::triggered, this, &MainForm::actPrintPdfExecute);
    connect(actExport, &QAction::triggered, this, &MainForm::actExportExecute);

    // Windows and commands that come with later work stay unavailable rather than empty.
    for (QAction* a : {actPrint, actPrintPdf, actExport, actWebList, actUpdateStatus, actBackup, actReport, actChart, actVocab,
                       actTemplates, actSetup, actHelp, actAbout, miShowAnswer, miInqDuplicate, miInqCopy, miInqDel,
                       miInqForm})
        a->setEnabled(false);
}

void MainForm::buildMenus()
{
    QMenu* journal = menuBar()->addMenu(QStringLiteral("Журнал"));
    journal->addActions({actNew, actSelect, actSearchAll, actDetails, actPrint, actPrintPdf, actExport});
    journal->addSeparator();
    journal->addActions({actWebList, actUpdateStatus});
    journal->addSeparator();
    journal->addActions({actBackup, actExit});

    QMenu* inquiries = menuBar()->addMenu(QStringLiteral("Обращения"));
    inquiries->addAction(actControl);
    inquiries->addSeparator();
    inquiries->addActions({actActive, actDueSoon});
    auto* expires = new QMenu(actExpires->text(), inquiries);
    expires->setObjectName(QStringLiteral("mnuExpires"));
    expires->addActions({actExpiresToday, actExpiresTomorrow, actExpiresThisWeek});
    actExpires->setMenu(expires);
    inquiries->addAction(actExpires);
    inquiries->addSeparator();
    inquiries->addAction(actOverDue);
    auto* due = new QMenu(actDue->text(), inquiries);
    due->setObjectName(QStringLiteral("mnuDue"));
    due->addActions({act3Days, act10Days, actMonth, actMoreThanMonth, act45Days});
    actDue->setMenu(due);
    inquiries->addAction(actDue);
    inquiries->addSeparator();
    inquiries->addAction(actRepeated);
    inquiries->addSeparator();
    inquiries->addAction(actFullList);

    QMenu* reports = menuBar()->addMenu(QStringLiteral("Отчёты"));
    reports->addActions({actReport, actChart});
    QMenu* setup = menuBar()->addMenu(QStringLiteral("Настройка"));
    setup->addActions({actUsers, actVocab, actTemplates, actSetup});
    actChangeLog = makeAction("actChangeLog", QStringLiteral("Журнал изменений"));
    setup->addAction(actChangeLog);
    connect(actChangeLog, &QAction::triggered, this, &MainForm::actChangeLogExecute);
    setup->addAction(actRebuildSearch);
    connect(actRebuildSearch, &QAction::triggered, this, &MainForm::actRebuildSearchExecute);
    connect(actSearchAll, &QAction::triggered, this, &MainForm::actSearchAllExecute);
    setup->addSeparator();
    actChangePassword = makeAction("actChangePassword", QStringLiteral("Сменить пароль..."));
    setup->addAction(actChangePassword);
    connect(actChangePassword, &QAction::triggered, this, &MainForm::actChangePasswordExecute);
    QMenu* help = menuBar()->addMenu(QStringLiteral("Справка"));
    help->addActions({actHelp, actAbout});

    pmGridMenu = new QMenu(this);
    pmGridMenu->setProperty("helpContext", 1230);
    pmGridMenu->setObjectName(QStringLiteral("pmGridMenu"));
    pmGridMenu->addActions({miInqForm, miShowAnswer});
    pmGridMenu->addSeparator();
    pmGridMenu->addActions({miInqDuplicate, miInqCopy});
    pmGridMenu->addSeparator();
    pmGridMenu->addActions({miFull, miInqDel, miRefresh});
    pmGridMenu->setDefaultAction(miInqForm);
}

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

    static_cast<QVBoxLayout*>(parent->layout())->addLayout(top);
    connect(chbDetails, &QCheckBox::clicked, this, [this] { actDetailsExecute(true); });
}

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
    connect(journalView, &JournalView::currentRowChanged, this, &MainForm::pmGridMenuPopup);
    connect(journalView, &JournalView::openRequested, this, &MainForm::MainGridDblClick);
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
        const filters::Quick w = which; // clang before 16 cannot capture structured bindings
        connect(action, &QAction::triggered, filterBar, [this, w] { filterBar->applyQuick(w); });
    }
    for (QAction* a : {act3Days, act10Days, actMonth, actMoreThanMonth, act45Days})
        connect(a, &QAction::triggered, filterBar, &FilterBar::act3DaysExecute);
    connect(actFullList, &QAction::triggered, filterBar, &FilterBar::actFullListExecute);
    connect(actRepeated, &QAction::triggered, filterBar, &FilterBar::actRepeatedExecute);

    // Record commands.
    connect(actNew, &QAction::triggered, recordCommands, &RecordCommands::actNewExecute);
    connect(miInqForm, &QAction::triggered, recordCommands, &RecordCommands::miInqFormClick);
    connect(miInqDuplicate, &QAction::triggered, recordCommands, [this] { recordCommands->miInqCopyClick(true); });
    connect(miInqCopy, &QAction::triggered, recordCommands, [this] { recordCommands->miInqCopyClick(false); });
    connect(miInqDel, &QAction::triggered, recordCommands, &RecordCommands::miInqDelClick);
    connect(miShowAnswer, &QAction::triggered, recordCommands, &RecordCommands::miShowAnswerClick);
    connect(recordCommands, &RecordCommands::shownCountChanged, this, &MainForm::showShownCount);
    connect(recordCommands, &RecordCommands::countsChanged, this, &MainForm::UpdateStatusLine);
}

void MainForm::setCardOpener(std::function<int()> opener)
{
    m_cardOpener = opener;
    recordCommands->setCardOpener(std::move(opener));
    applyRights();
}

void MainForm::attach(DataModule* dm)
{
    m_dm = dm;
    journalView->attach(dm);
    searchBox->attach(dm);
    filterBar->attach(dm);
    selectionPanel->attach(dm);
    recordCommands->attach(dm);
    m_output->attach(dm);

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
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void MainForm::FormShow()
{
    if (!m_dm)
        return;
    int startView = 0;
    guarded(this, [&] {
        const Settings::Snapshot ini = Settings(m_dm->values().baseFolder).read();
        QFont f(ini.text(IniKey::Font));
        f.setPointSize(qMax(1, ini.integer(IniKey::FontSize)));
        journalView->setJournalFont(f);
        startView = ini.integer(IniKey::OnStartup);
    });
    guarded(this, [&] { journalView->loadKinds(); });
    guarded(this, [&] { filterBar->cbParamSelectChange(filterBar->cbParamSelect->currentIndex()); });
    guarded(this, [&] { journalView->loadResults(); });
    UpdateStatusLine();
    btnNew->setText(QString());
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
    if (RemindersForm* notice = RemindersForm::showFor(m_dm, this))
        connect(notice, &RemindersForm::openInquiry, this,
                [this, notice](int year, qint64 id) { openInquiryOf(year, id, notice->windowTitle()); });
}

void MainForm::openInquiryOf(int year, qint64 id, const QString& asker)
{
    // As the year arrows do; a failed switch has said why.
    if (m_dm && year != m_dm->workingYear())
        filterBar->udYearChangingEx(m_dm->workingYear(), year);
    if (m_dm && year == m_dm->workingYear())
        recordCommands->openInquiry(id, asker);
}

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
    const bool answered = m_dm && m_dm->zInquiry->recNo() >= 0 && m_dm->zInquiry->integer(QStringLiteral("result_id")) > 0;
    miShowAnswer->setVisible(answered);
}

void MainForm::miRefreshClick()
{
    if (m_dm)
        guarded(this, [&] { m_dm->zInquiry->refresh(); });
}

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
    selectionPanel->setVisible(checked);
}

void MainForm::actExitExecute()
{
    close();
}

// --- window openers --------------------------------------------------------------------------
// Each menu command that opens a window has one slot here, checked against its action so that
// a role without the command gets nothing whatever calls it.

void MainForm::actTemplatesExecute()
{
    if (!m_dm || !actTemplates->isEnabled())
        return;
    guarded(this, [&] {
        TemplatesForm form(m_dm, this);
        form.exec();
    });
}

void MainForm::actReportExecute()
{
    // The report window, created for one use; it stays open between reports.
    if (!m_dm || !actReport->isEnabled())
        return;
    guarded(this, [&] {
        ReportForm form(m_dm, journalView->tabCaptions(), journalView->kindIds(), m_today, this);
        form.exec();
    });
}

void MainForm::actChartExecute()
{
    if (!m_dm || !actChart->isEnabled())
        return;
    guarded(this, [&] {
        ChartForm form(m_dm, journalView->tabCaptions(), journalView->kindIds(), journalView->currentTab(), m_today, this);
        form.exec();
    });
}

void MainForm::actHelpExecute()
{
    HelpWindow::instance().showContext(1220, this);
}

void MainForm::actAboutExecute()
{
    AboutForm about(this);
    about.exec();
}

void MainForm::actChangePasswordExecute()
{
    if (!m_dm || !actChangePassword->isEnabled())
        return;
    PasswordDialog dialog(QStringLiteral("Смена пароля"), true, false, this);
    while (dialog.exec() == QDialog::Accepted) {
        if (guarded(this, [&] { m_dm->ChangeOwnPassword(dialog.currentPassword(), dialog.newPassword()); })) {
            Desktop::instance().message(this, QStringLiteral("Смена пароля"), QStringLiteral("Пароль изменён."),
                                        Desktop::Icon::Information);
            return;
        }
    }
}

void MainForm::actUsersExecute()
{
    if (!m_dm || !actUsers->isEnabled())
        return;
    guarded(this, [&] {
        UsersForm form(m_dm, this);
        form.exec();
    });
    guarded(this, [&] {
        m_dm->zUsers->close();
        m_dm->zUsers->open();
    });
}

void MainForm::actSetupExecute()
{
    if (!m_dm || !actSetup->isEnabled())
        return;
    SetupForm form(m_dm, this);
    const QFont current = journalView->journalFont();
    form.cbFonts->setCurrentText(current.family());
    form.edFontSize->setValue(current.pointSize());
    if (form.exec() != QDialog::Accepted)
        return;
    // The journal's font changes at once, as it is read at start-up.
    QFont f(form.cbFonts->currentText());
    f.setPointSize(form.edFontSize->value());
    journalView->setJournalFont(f);
}

void MainForm::actChangeLogExecute()
{
    if (m_dm && m_dm->user().role >= RoleAdministrator)
        guarded(this, [&] { ChangeLogForm(m_dm, this).exec(); });
}

void MainForm::actSearchAllExecute()
{
    if (!m_dm || !m_dm->isConnected())
        return;
    if (!m_searchAll) {
        m_searchAll = new SearchAllForm(m_dm, this);
        connect(m_searchAll, &SearchAllForm::openInquiry, this, [this](int year, qint64 id) {
            openInquiryOf(year, id, m_searchAll->windowTitle());
            m_searchAll->refreshResults(); // the card may have changed what the list shows
        });
    }
    m_searchAll->showAndFocus();
}

void MainForm::actRebuildSearchExecute()
{
    if (m_dm && m_dm->user().role >= RoleAdministrator)
        SearchAllForm::rebuildIndex(m_dm, this);
}

void MainForm::actVocabExecute()
{
    if (!m_dm || !actVocab->isEnabled())
        return;
    guarded(this, [&] {
        VocabForm form(m_dm, this);
        form.exec();
    });
}

bool MainForm::webAddressSet()
{
    if (!m_dm->webServiceUrl().trimmed().isEmpty())
        return true;
    Desktop::instance().message(this, QStringLiteral("Обращения с сайта"),
                                m_dm->user().role >= RoleAdministrator
                                    ? QStringLiteral("Не задан адрес сайта. Укажите его в окне «Настройка → Параметры» "
                                                     "на вкладке «Сайт».")
                                    : QStringLiteral("Не задан адрес сайта. Обратитесь к администратору: адрес "
                                                     "указывается в окне «Параметры» на вкладке «Сайт»."),
                                Desktop::Icon::Warning);
    return false;
}

void MainForm::actWebListExecute()
{
    if (!m_dm || !actWebList->isEnabled() || !webAddressSet())
        return;
    if (!m_webList)
        m_webList = new WebInquiriesListForm(m_dm, m_cardOpener, this);
    if (m_webList->exec() == QDialog::Accepted) {
        guarded(this, [&] { m_dm->zInquiry->refresh(); });
        showShownCount();
    }
    // An inquiry registered before, whose card the clerk asked for.
    if (const auto open = m_webList->takeInquiryToOpen())
        openInquiryOf(open->first, open->second);
}

void MainForm::actUpdateStatusExecute()
{
    if (!m_dm || !actUpdateStatus->isEnabled() || !webAddressSet())
        return;
    if (!m_updateStatus)
        m_updateStatus = new UpdateStatusForm(m_dm, this);
    m_updateStatus->exec();
}

void MainForm::actBackupExecute()
{
    if (m_dm && actBackup->isEnabled())
        makeBackupFromMenu(m_dm, this);
}

// --- journal output ----------------------------------------------------------------------------

void MainForm::actPrintExecute()
{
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
