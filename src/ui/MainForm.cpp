#include "ui/MainForm.h"

#include "data/Backup.h"
#include "reports/JournalExport.h"
#include "reports/ReportRun.h"
#include "ui/JournalPrint.h"
#include "ui/AboutForm.h"
#include "ui/HelpWindow.h"
#include "ui/PasswordDialog.h"
#include "ui/SetupForm.h"

#include "app/Clock.h"
#include "answers/AnswerDocuments.h"
#include "answers/AttachedDocuments.h"
#include "app/Platform.h"
#include "app/Settings.h"
#include "data/DataModule.h"
#include "data/DueReminders.h"
#include "data/InquiryDeletion.h"
#include "ui/DatasetModel.h"
#include "ui/DateBox.h"
#include "ui/Desktop.h"
#include "ui/UpdateStatusForm.h"
#include "ui/WebInquiriesListForm.h"
#include "ui/Guard.h"
#include "ui/RemindersForm.h"
#include "ui/ChartForm.h"
#include "ui/ReportForm.h"
#include "ui/TemplatesForm.h"
#include "ui/UsersForm.h"
#include "ui/VocabForm.h"
#include "ui/ChangeLogForm.h"

#include <QAction>
#include <QTimer>
#include <QScrollBar>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressDialog>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

const QColor MainForm::kControlColour(170, 255, 255);
const QColor MainForm::kOverdueColour(255, 153, 153);
const QColor MainForm::kPrepaidColour(170, 255, 170);
const QColor MainForm::kDueSoonColour(255, 255, 170);
const QColor MainForm::kNewInquiryColour(102, 51, 51);

namespace {

// Journal grid columns, in order.
enum GridColumn {
    ColKind = 0,
    ColRegId,
    ColCount,
    ColSubject,
    ColDeclarant,
    ColAddressPrint,
    ColRegDate,
    ColResultDate,
    ColResult,
    ColContent,
    ColAddress,
    ColDueDate,
};

// A window-modal progress window for long work: `step` reports progress and tells whether to
// go on; the window closes with this object.
class ProgressWindow {
public:
    ProgressWindow(QWidget* parent, const QString& title, const QString& text)
        : m_dialog(text, QStringLiteral("Отмена"), 0, 1, parent)
    {
        m_dialog.setWindowTitle(title);
        m_dialog.setWindowModality(Qt::WindowModal);
        m_dialog.setMinimumDuration(400);
    }
    ~ProgressWindow() { m_dialog.close(); }
    std::function<bool(int, int)> step()
    {
        return [this](int done, int total) {
            m_dialog.setMaximum(total);
            m_dialog.setValue(done);
            return !m_dialog.wasCanceled();
        };
    }

private:
    QProgressDialog m_dialog;
};

bool isSortable(int column)
{
    return column == ColRegId || column == ColSubject || column == ColDeclarant || column == ColRegDate
        || column == ColResultDate;
}

const char* const kParamItems[] = {"Отв. исполнитель", "Тема запроса", "Категория", "Статус заявителя", "Результат",
                                   "Исполнитель"};
const char* const kSelectionItems[] = {"Отв. исполнитель", "Тема запроса", "Категория", "Статус заявителя",
                                       "Результат ответа", "Ответ дан"};
const int kSelectionLookup[] = {0, 1, 2, 3, 4, 5};
const int kParamLookup[] = {0, 1, 2, 3, 4, 0};

// A status line panel: the design width when there is room, never less than its text.
// A panel given a short form as well (a name with initials) shows it when the full text
// does not fit, rather than cutting the full one.
class StatusPanel : public QLabel {
public:
    StatusPanel(int designWidth, QWidget* parent) : QLabel(parent), m_design(designWidth) {}
    void setTexts(const QString& full, const QString& brief)
    {
        m_full = full;
        m_brief = brief;
        setToolTip(full);
        setText(full);
        updateGeometry();
        choose();
    }
    QSize sizeHint() const override
    {
        const int full = m_full.isEmpty() ? minimumSizeHint().width() : needed(m_full);
        return {qMax(m_design, full), QLabel::minimumSizeHint().height()};
    }
    QSize minimumSizeHint() const override
    {
        return {needed(m_brief.isEmpty() ? text() : m_brief), QLabel::minimumSizeHint().height()};
    }

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        QLabel::resizeEvent(e);
        choose();
    }

private:
    int needed(const QString& t) const { return fontMetrics().horizontalAdvance(t) + 8; }
    void choose()
    {
        if (m_full.isEmpty())
            return;
        const QString t = width() >= needed(m_full) || m_brief.isEmpty() ? m_full : m_brief;
        if (t != text())
            setText(t);
    }

    int m_design;
    QString m_full;
    QString m_brief;
};

// "Смирнова Ольга Викторовна" as "Смирнова О. В.", the way names are shortened in letters.
QString withInitials(const QString& name)
{
    const QStringList parts = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() < 2)
        return name;
    QString out = parts[0];
    for (int i = 1; i < parts.size(); ++i)
        out += QLatin1Char(' ') + parts[i].left(1) + QLatin1Char('.');
    return out;
}

} // namespace

void YearSpinBox::setNoYear(bool on, int calendarYear)
{
    constexpr int kFirstYear = 2005;
    m_noYear = on;
    m_calendarYear = calendarYear;
    setSpecialValueText(on ? QStringLiteral("—") : QString());
    setMinimum(on ? kFirstYear - 1 : kFirstYear);
    if (on)
        setValue(minimum());
}

void YearSpinBox::stepBy(int steps)
{
    if (m_noYear) {
        const int to = qBound(minimum() + 1, m_calendarYear + (steps > 0 ? 0 : -1), maximum());
        Q_EMIT yearStepped(0, to);
        return;
    }
    const int from = value();
    const int to = from + steps;
    if (to < minimum() || to > maximum())
        return; // a click past the range changes nothing
    QSpinBox::stepBy(steps);
    Q_EMIT yearStepped(from, to);
}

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
    buildSelectionPanel(body);
    auto* journal = new QWidget(body);
    buildJournal(journal);
    layout->addWidget(tcInqTabs);
    layout->addWidget(body, 1);
    body->addWidget(pSelect);
    body->addWidget(journal);
    body->setStretchFactor(1, 1);
    body->setSizes({pSelect->sizeHint().width(), width()});
    setCentralWidget(central);

    // The design widths where there is room; on a narrow window a panel keeps its text.
    const int panelWidths[] = {200, 175, 200, 50};
    for (int i = 0; i < 4; ++i) {
        sbStatus[i] = new StatusPanel(panelWidths[i], this);
        sbStatus[i]->setObjectName(QStringLiteral("sbStatus%1").arg(i));
        statusBar()->addWidget(sbStatus[i], i == 3 ? 1 : 0);
    }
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
    actFullList = quick("actFullList", QStringLiteral("Все"));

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

    // Enter on the grid opens the card (see eventFilter); the menu names the key without
    // binding it, as a window-wide Enter would take the key from the search field.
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

    connect(actNew, &QAction::triggered, this, &MainForm::actNewExecute);
    connect(actSelect, &QAction::toggled, this, &MainForm::actSelectExecute);
    connect(actDetails, &QAction::triggered, this, [this] { actDetailsExecute(false); });
    connect(actExit, &QAction::triggered, this, &MainForm::actExitExecute);
    connect(actControl, &QAction::triggered, this, [this] { applyQuick(filters::Quick::Control); });
    connect(actActive, &QAction::triggered, this, [this] { applyQuick(filters::Quick::Active); });
    connect(actDueSoon, &QAction::triggered, this, [this] { applyQuick(filters::Quick::DueSoon); });
    connect(actExpiresToday, &QAction::triggered, this, [this] { applyQuick(filters::Quick::ExpiresToday); });
    connect(actExpiresTomorrow, &QAction::triggered, this, [this] { applyQuick(filters::Quick::ExpiresTomorrow); });
    connect(actExpiresThisWeek, &QAction::triggered, this, [this] { applyQuick(filters::Quick::ExpiresThisWeek); });
    connect(actOverDue, &QAction::triggered, this, [this] { applyQuick(filters::Quick::OverDue); });
    for (QAction* a : {act3Days, act10Days, actMonth, actMoreThanMonth, act45Days})
        connect(a, &QAction::triggered, this, &MainForm::act3DaysExecute);
    connect(actFullList, &QAction::triggered, this, &MainForm::actFullListExecute);
    connect(actUsers, &QAction::triggered, this, &MainForm::actUsersExecute);
    // actTemplatesExecute: the templates window, created for one use.
    connect(actTemplates, &QAction::triggered, this, [this] {
        if (!m_dm || !actTemplates->isEnabled())
            return;
        guarded(this, [&] {
            TemplatesForm form(m_dm, this);
            form.exec();
        });
    });
    // The report window, created for one use; it stays open between reports.
    connect(actReport, &QAction::triggered, this, [this] {
        if (!m_dm || !actReport->isEnabled())
            return;
        guarded(this, [&] {
            QStringList names;
            for (int i = 0; i < tcInqTabs->count(); ++i)
                names << tcInqTabs->tabText(i);
            ReportForm form(m_dm, names, m_kindIds, m_today, this);
            form.exec();
        });
    });
    connect(actChart, &QAction::triggered, this, [this] {
        if (!m_dm || !actChart->isEnabled())
            return;
        guarded(this, [&] {
            ChartForm form(m_dm, tabCaptions(), m_kindIds, tcInqTabs->currentIndex(), m_today, this);
            form.exec();
        });
    });
    connect(miInqForm, &QAction::triggered, this, &MainForm::miInqFormClick);
    connect(actWebList, &QAction::triggered, this, &MainForm::actWebListExecute);
    connect(actUpdateStatus, &QAction::triggered, this, &MainForm::actUpdateStatusExecute);
    connect(miInqDuplicate, &QAction::triggered, this, [this] { miInqCopyClick(true); });
    connect(miInqCopy, &QAction::triggered, this, [this] { miInqCopyClick(false); });
    connect(miInqDel, &QAction::triggered, this, &MainForm::miInqDelClick);
    connect(miShowAnswer, &QAction::triggered, this, &MainForm::miShowAnswerClick);
    connect(miFull, &QAction::triggered, this, &MainForm::miFullClick);
    connect(miRefresh, &QAction::triggered, this, &MainForm::miRefreshClick);
    connect(actBackup, &QAction::triggered, this, &MainForm::actBackupExecute);
    connect(actHelp, &QAction::triggered, this, [] { HelpWindow::instance().showContext(1220); });
    connect(actSetup, &QAction::triggered, this, &MainForm::actSetupExecute);
    connect(actVocab, &QAction::triggered, this, &MainForm::actVocabExecute);
    connect(actAbout, &QAction::triggered, this, [this] {
        AboutForm about(this);
        about.exec();
    });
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
    journal->addActions({actNew, actSelect, actDetails, actPrint, actPrintPdf, actExport});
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
    inquiries->addAction(actFullList);

    QMenu* reports = menuBar()->addMenu(QStringLiteral("Отчёты"));
    reports->addActions({actReport, actChart});
    QMenu* setup = menuBar()->addMenu(QStringLiteral("Настройка"));
    setup->addActions({actUsers, actVocab, actTemplates, actSetup});
    QAction* actChangeLog = makeAction("actChangeLog", QStringLiteral("Журнал изменений"));
    setup->addAction(actChangeLog);
    connect(setup, &QMenu::aboutToShow, actChangeLog,
            [this, actChangeLog] { actChangeLog->setEnabled(m_dm && m_dm->user().role >= RoleAdministrator); });
    connect(actChangeLog, &QAction::triggered, this, [this] {
        if (m_dm && m_dm->user().role >= RoleAdministrator)
            guarded(this, [&] { ChangeLogForm(m_dm, this).exec(); });
    });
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

    gbSearch = new QGroupBox(QStringLiteral("Поиск"), parent);
    gbSearch->setProperty("helpContext", 1225);
    gbSearch->setObjectName(QStringLiteral("gbSearch"));
    gbSearch->setMaximumWidth(550);
    auto* sl = new QHBoxLayout(gbSearch);
    edSearch = new QLineEdit(gbSearch);
    edSearch->setObjectName(QStringLiteral("edSearch"));
    edSearch->setClearButtonEnabled(true);
    edSearch->installEventFilter(this);
    edSearch->setMinimumWidth(100);
    cbSearchOpts = new QComboBox(gbSearch);
    cbSearchOpts->setObjectName(QStringLiteral("cbSearchOpts"));
    cbSearchOpts->addItems({QStringLiteral("по Заявителю"), QStringLiteral("по Рег. №"), QStringLiteral("по Содержанию"),
                            QStringLiteral("по Исх. № заявителя"), QStringLiteral("по Примечанию"),
                            QStringLiteral("по Адресу"), QStringLiteral("по Исх. № архива"),
                            QStringLiteral("по всем полям")});
    cbSearchOpts->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    sl->addWidget(edSearch, 1);
    sl->addWidget(cbSearchOpts);
    top->addWidget(gbSearch, 0, 1);
    // The search group takes the width up to its maximum; what is left past the groups
    // goes to the last column, not between the button and the search.
    top->setColumnStretch(1, 100);
    top->setColumnStretch(3, 1);

    gbSelect = new QGroupBox(QStringLiteral("Отбор"), parent);
    gbSelect->setProperty("helpContext", 1225);
    gbSelect->setObjectName(QStringLiteral("gbSelect"));
    auto* gl = new QHBoxLayout(gbSelect);
    cbParamSelect = new QComboBox(gbSelect);
    cbParamSelect->setObjectName(QStringLiteral("cbParamSelect"));
    for (const char* item : kParamItems)
        cbParamSelect->addItem(QString::fromUtf8(item));
    cbParamValue = new QComboBox(gbSelect);
    cbParamValue->setObjectName(QStringLiteral("cbParamValue"));
    // Wide enough for a user's full name; longer topic names show in the open list.
    cbParamValue->setMinimumWidth(qMin(cbParamValue->fontMetrics().horizontalAdvance(QStringLiteral("Смирнова Ольга Викторовна")) + 40, 300));
    cbParamSelect->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    cbParamSelect->setMinimumWidth(cbParamSelect->sizeHint().width());
    cbParamValue->setMaxVisibleItems(20);
    edYear = new YearSpinBox(gbSelect);
    edYear->setObjectName(QStringLiteral("edYear"));
    edYear->setRange(2005, 2100);
    edYear->setGroupSeparatorShown(false);
    edYear->setValue(m_today.year());
    edYear->setMinimumWidth(edYear->sizeHint().width());
    gl->addWidget(cbParamSelect);
    gl->addWidget(cbParamValue, 1);
    gl->addWidget(edYear);
    top->addWidget(gbSelect, 0, 2);


    // At the top right, beside the menus, where it takes no room from the two groups.
    chbDetails = new QCheckBox(QStringLiteral("Подробнее"), menuBar());
    chbDetails->setObjectName(QStringLiteral("chbDetails"));
    chbDetails->setChecked(true);
    menuBar()->setCornerWidget(chbDetails, Qt::TopRightCorner);

    static_cast<QVBoxLayout*>(parent->layout())->addLayout(top);

    connect(edSearch, &QLineEdit::textChanged, this, &MainForm::edSearchChange);
    connect(cbParamSelect, &QComboBox::activated, this, &MainForm::cbParamSelectChange);
    connect(cbParamValue, &QComboBox::activated, this, &MainForm::cbParamValueChange);
    connect(edYear, &YearSpinBox::yearStepped, this, &MainForm::udYearChangingEx);
    connect(chbDetails, &QCheckBox::clicked, this, [this] { actDetailsExecute(true); });
}

void MainForm::buildJournal(QWidget* parent)
{
    auto* l = new QVBoxLayout(parent);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    tcInqTabs = new QTabBar(parent);
    tcInqTabs->setObjectName(QStringLiteral("tcInqTabs"));
    tcInqTabs->setExpanding(false);
    tcInqTabs->setDrawBase(true);
    tcInqTabs->addTab(QStringLiteral("Все"));

    MainGrid = new QTableView(parent);
    MainGrid->setObjectName(QStringLiteral("MainGrid"));
    MainGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    MainGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    MainGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    MainGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    MainGrid->setWordWrap(false);
    MainGrid->setTextElideMode(Qt::ElideRight);
    MainGrid->verticalHeader()->setDefaultSectionSize(MainGrid->fontMetrics().height() + 6);
    MainGrid->verticalHeader()->setFixedWidth(14);
    MainGrid->horizontalHeader()->setSectionsMovable(true);
    MainGrid->horizontalHeader()->setHighlightSections(false);
    MainGrid->horizontalHeader()->setSortIndicatorShown(false);
    MainGrid->installEventFilter(this);
    MainGrid->viewport()->installEventFilter(this);
    // Columns never shrink below their titles; a grid narrower than that scrolls sideways.
    MainGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    l->addWidget(MainGrid, 1);

    gbDetails = new QGroupBox(QStringLiteral("Подробнее"), parent);
    gbDetails->setObjectName(QStringLiteral("gbDetails"));
    auto* dg = new QGridLayout(gbDetails);
    dContent = new QPlainTextEdit(gbDetails);
    dContent->setObjectName(QStringLiteral("dContent"));
    dContent->setReadOnly(true);
    dContent->setFixedHeight(58);
    dAddress = new QLineEdit(gbDetails);
    dAddress->setObjectName(QStringLiteral("dAddress"));
    dPhone = new QLineEdit(gbDetails);
    dPhone->setObjectName(QStringLiteral("dPhone"));
    dTopic = new QLineEdit(gbDetails);
    dTopic->setObjectName(QStringLiteral("dTopic"));
    dSource = new QLineEdit(gbDetails);
    dSource->setObjectName(QStringLiteral("dSource"));
    for (QLineEdit* e : {dAddress, dPhone, dTopic, dSource})
        e->setReadOnly(true);
    dg->addWidget(new QLabel(QStringLiteral("Содержание"), gbDetails), 0, 0, Qt::AlignTop);
    dg->addWidget(dContent, 0, 1, 1, 3);
    dg->addWidget(new QLabel(QStringLiteral("Адрес"), gbDetails), 1, 0);
    dg->addWidget(dAddress, 1, 1);
    dg->addWidget(new QLabel(QStringLiteral("Телефон"), gbDetails), 1, 2);
    dg->addWidget(dPhone, 1, 3);
    dg->addWidget(new QLabel(QStringLiteral("Тема обращения"), gbDetails), 2, 0);
    dg->addWidget(dTopic, 2, 1);
    dg->addWidget(new QLabel(QStringLiteral("Категория обращения"), gbDetails), 2, 2);
    dg->addWidget(dSource, 2, 3);
    dTerm = new QLineEdit(gbDetails);
    dTerm->setObjectName(QStringLiteral("dTerm"));
    dTerm->setReadOnly(true);
    dg->addWidget(new QLabel(QStringLiteral("Срок исполнения"), gbDetails), 3, 0);
    dg->addWidget(dTerm, 3, 1);
    dg->setColumnStretch(1, 3);
    dg->setColumnStretch(3, 2);
    l->addWidget(gbDetails);

    connect(tcInqTabs, &QTabBar::currentChanged, this, &MainForm::tcInqTabsChange);
    connect(MainGrid, &QTableView::doubleClicked, this, &MainForm::MainGridDblClick);
    connect(MainGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        pmGridMenuPopup();
        pmGridMenu->popup(MainGrid->viewport()->mapToGlobal(p));
    });
    connect(MainGrid->horizontalHeader(), &QHeaderView::sectionClicked, this, &MainForm::MainGridSortMarkingChanged);
    auto* find = new QAction(QStringLiteral("Найти ..."), MainGrid);
    find->setObjectName(QStringLiteral("actGridFind"));
    find->setShortcut(QKeySequence::Find);
    find->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    MainGrid->addAction(find);
    connect(find, &QAction::triggered, this, &MainForm::showFindDialog);
}

void MainForm::buildSelectionPanel(QWidget* parent)
{
    pSelect = new QWidget(parent);
    pSelect->setProperty("helpContext", 1290);
    pSelect->setObjectName(QStringLiteral("pSelect"));
    pSelect->setMinimumWidth(230);
    auto* l = new QVBoxLayout(pSelect);
    l->setContentsMargins(0, 0, 4, 0);
    cbPeriod = new QComboBox(pSelect);
    cbPeriod->setObjectName(QStringLiteral("cbPeriod"));
    cbPeriod->addItems({QStringLiteral("поступившие"), QStringLiteral("исполненные"), QStringLiteral("без учёта даты")});
    dtDateStart = new DateBox(pSelect);
    dtDateStart->setObjectName(QStringLiteral("dtDateStart"));
    dtDateEnd = new DateBox(pSelect);
    dtDateEnd->setObjectName(QStringLiteral("dtDateEnd"));
    for (DateBox* d : {dtDateStart, dtDateEnd}) {
        d->setNullable(false);
        d->setDisplayFormat(QStringLiteral("d MMMM yyyy 'г.'"));
    }
    dtDateStart->setDate(QDate(m_today.year(), 1, 1));
    dtDateEnd->setDate(m_today);
    cbParam = new QComboBox(pSelect);
    cbParam->setObjectName(QStringLiteral("cbParam"));
    for (const char* item : kSelectionItems)
        cbParam->addItem(QString::fromUtf8(item));
    cbParam->setCurrentIndex(-1);
    chlValues = new QListWidget(pSelect);
    chlValues->setObjectName(QStringLiteral("chlValues"));
    btnSelect = new QPushButton(QStringLiteral("Отобрать"), pSelect);
    btnSelect->setObjectName(QStringLiteral("btnSelect"));
    btnReset = new QPushButton(QStringLiteral("Закрыть"), pSelect);
    btnReset->setObjectName(QStringLiteral("btnReset"));

    l->addWidget(cbPeriod);
    l->addWidget(new QLabel(QStringLiteral("за период с"), pSelect));
    l->addWidget(dtDateStart);
    l->addWidget(new QLabel(QStringLiteral("по"), pSelect));
    l->addWidget(dtDateEnd);
    l->addWidget(new QLabel(QStringLiteral("Выберите параметр отбора"), pSelect));
    l->addWidget(cbParam);
    l->addWidget(new QLabel(QStringLiteral("Отметьте  нужные значения"), pSelect));
    l->addWidget(chlValues, 1);
    auto* b = new QHBoxLayout;
    b->addWidget(btnSelect);
    b->addWidget(btnReset);
    l->addLayout(b);
    pSelect->hide();

    connect(cbPeriod, &QComboBox::currentIndexChanged, this, &MainForm::cbPeriodChange);
    connect(cbParam, &QComboBox::activated, this, &MainForm::cbParamChange);
    connect(btnSelect, &QPushButton::clicked, this, &MainForm::btnSelectClick);
    connect(btnReset, &QPushButton::clicked, this, &MainForm::btnResetClick);
}

void MainForm::setCardOpener(std::function<int()> opener)
{
    m_cardOpener = std::move(opener);
    applyRights();
}

void MainForm::attach(DataModule* dm)
{
    m_dm = dm;
    m_model = new DatasetModel(dm->zInquiry, this);
    QVector<ColumnSpec> cols = {
        {QStringLiteral("inquiry_type"), QStringLiteral(" "), 80},
        {QStringLiteral("reg_id"), QStringLiteral("Рег. №"), 65},
        {QStringLiteral("count"), QStringLiteral("Кол-во"), 25, false},
        {QStringLiteral("subject"), QStringLiteral("Содержание"), 249},
        {QStringLiteral("declarant"), QStringLiteral("Заявитель"), 217},
        {QStringLiteral("address"), QStringLiteral("Адрес"), 150, false},
        {QStringLiteral("reg_date"), QStringLiteral("Дата рег."), 90, true, {}, true},
        {QStringLiteral("result_date"), QStringLiteral("Дата ответа"), 83, true, {}, true},
        {QStringLiteral("result_id"), QStringLiteral("Результат"), 122},
        {QStringLiteral("content"), QStringLiteral("Доп. сведения"), 200, false},
        {QStringLiteral("address"), QStringLiteral("Адрес"), 150},
        {QStringLiteral("due_date"), QStringLiteral("Срок ответа"), 80, true, {}, true},
    };
    m_model->setColumns(cols);
    for (const ColumnSpec& c : cols)
        m_titles << c.title;
    m_model->cellRole = [this](int row, int, int role) -> QVariant {
        if (role != Qt::BackgroundRole && role != Qt::ForegroundRole)
            return {};
        const RowColours c = rowColours(row);
        if (role == Qt::BackgroundRole && c.background.isValid())
            return c.background;
        if (role == Qt::ForegroundRole && c.font.isValid())
            return c.font;
        return {};
    };
    MainGrid->setModel(m_model);
    for (int i = 0; i < cols.size(); ++i) {
        MainGrid->setColumnWidth(i, cols[i].width);
        MainGrid->setColumnHidden(i, !cols[i].visible);
    }
    fitColumns();

    // Grid and journal cursor follow each other.
    connect(MainGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& cur) {
        if (m_syncing || !cur.isValid() || cur.row() == m_dm->zInquiry->recNo())
            return;
        guarded(this, [&] { m_dm->zInquiry->moveTo(cur.row()); });
    });
    // "Показать ответ" (and its F3) is there only for a row with a result.
    connect(m_dm->zInquiry, &Dataset::currentChanged, this, [this] {
        syncGridToDataset();
        showDetails();
        pmGridMenuPopup();
    });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        syncGridToDataset();
        showDetails();
        pmGridMenuPopup();
    });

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
    if (!m_dm || !isVisible() || QApplication::activeModalWidget() || QApplication::activePopupWidget())
        return;
    const int scroll = MainGrid->verticalScrollBar()->value();
    const int hscroll = MainGrid->horizontalScrollBar()->value();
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
    MainGrid->verticalScrollBar()->setValue(scroll);
    MainGrid->horizontalScrollBar()->setValue(hscroll);
    UpdateStatusLine();
}

void MainForm::syncGridToDataset()
{
    if (!m_dm || !MainGrid->selectionModel())
        return;
    const int row = m_dm->zInquiry->recNo();
    m_syncing = true;
    if (row >= 0 && row < m_model->rowCount()) {
        const QModelIndex idx = m_model->index(row, qMax(0, MainGrid->currentIndex().column()));
        MainGrid->selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        MainGrid->scrollTo(idx);
    }
    m_syncing = false;
}

void MainForm::showDetails()
{
    if (!m_dm)
        return;
    const Dataset& q = *m_dm->zInquiry;
    const bool has = q.isOpen() && q.recNo() >= 0;
    auto field = [&](const char* name) { return has ? q.text(QString::fromLatin1(name)) : QString(); };
    auto lookup = [&](Dataset* list, const char* idField, int nameCol) {
        if (!has || !list->isOpen())
            return QString();
        const qint64 id = q.integer(QString::fromLatin1(idField));
        for (int r = 0; r < list->recordCount(); ++r)
            if (list->valueAt(r, 0).toLongLong() == id)
                return list->valueAt(r, nameCol).toString();
        return QString();
    };
    dContent->setPlainText(field("content"));
    dAddress->setText(field("address"));
    dPhone->setText(field("phone"));
    dTopic->setText(lookup(m_dm->zTopics, "topic_id", 1));
    dSource->setText(lookup(m_dm->zSource, "source_id", 1));
    const QDate due = has ? q.date(QStringLiteral("due_date")) : QDate();
    const QString term = has && q.integer(QStringLiteral("result_id")) < 1
        ? duereminders::termText(m_dm->calendar(), m_dm->today(), due)
        : QString();
    dTerm->setText(due.isValid() ? due.toString(QStringLiteral("dd.MM.yyyy")) + (term.isEmpty() ? QString() : QStringLiteral(" — ") + term)
                                 : QString());
    // A long value shows its beginning, as the clerk reads it.
    for (QLineEdit* e : {dAddress, dPhone, dTopic, dSource, dTerm})
        e->setCursorPosition(0);
}

MainForm::RowColours MainForm::rowColours(int row) const
{
    RowColours c;
    if (!m_dm)
        return c;
    const Dataset& q = *m_dm->zInquiry;
    static const QString fControl = QStringLiteral("control"), fResultDate = QStringLiteral("result_date"),
                         fNotified = QStringLiteral("notified"), fUser = QStringLiteral("user_id"),
                         fDue = QStringLiteral("due_date"), fPrepaid = QStringLiteral("prepaid");
    auto v = [&](const QString& f) { return q.valueAt(row, q.fieldIndex(f)); };
    if (v(fControl).toLongLong() == 1)
        c.background = kControlColour;
    if (!v(fResultDate).toString().isEmpty())
        return c;
    if (v(fNotified).toLongLong() == 0 && !v(fUser).toString().isEmpty())
        c.font = kNewInquiryColour;
    const QDate due = QDate::fromString(v(fDue).toString().left(10), QStringLiteral("yyyy-MM-dd"));
    // An empty due date counts as day 0: such a row is overdue.
    const qint64 d = due.isValid() ? m_today.daysTo(due) : -m_today.toJulianDay();
    if (d < 0) {
        c.background = kOverdueColour;
        return c;
    }
    if (v(fPrepaid).toDouble() > 0) {
        c.background = kPrepaidColour;
        return c;
    }
    if (d < m_dm->warnPeriod())
        c.background = kDueSoonColour;
    return c;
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
    const int need = btnNew->sizeHint().width() + gbSearch->minimumSizeHint().width() + gbSelect->sizeHint().width()
        + 2 * spacing;
    const bool twoRows = room < need;
    int row, column, rowSpan, columnSpan;
    m_top->getItemPosition(m_top->indexOf(gbSelect), &row, &column, &rowSpan, &columnSpan);
    if ((row == 1) == twoRows)
        return;
    m_top->removeWidget(gbSelect);
    if (twoRows)
        m_top->addWidget(gbSelect, 1, 1, 1, 1, Qt::AlignLeft);
    else
        m_top->addWidget(gbSelect, 0, 2);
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
        tcInqTabs->setFont(f);
        MainGrid->setFont(f);
        gbDetails->setFont(f);
        MainGrid->verticalHeader()->setDefaultSectionSize(QFontMetrics(f).height() + 6);
        startView = ini.integer(IniKey::OnStartup);
    });
    guarded(this, [&] {
        QStringList names, ids, prefixes;
        m_dm->KindLists(names, ids, prefixes);
        QHash<qint64, QString> pick;
        for (int i = 0; i < ids.size(); ++i)
            pick.insert(ids[i].toLongLong(), prefixes[i]);
        m_model->column(ColKind).pickList = pick;
        m_kindIds = QStringList{QStringLiteral("0")} + ids;
        const QSignalBlocker block(tcInqTabs);
        while (tcInqTabs->count() > 1)
            tcInqTabs->removeTab(1);
        for (const QString& n : names)
            tcInqTabs->addTab(n);
        tcInqTabs->setCurrentIndex(0);
    });
    guarded(this, [&] { cbParamSelectChange(cbParamSelect->currentIndex()); });
    guarded(this, [&] {
        QStringList names, ids;
        m_dm->LookupList(4, names, QString(), ids);
        QHash<qint64, QString> pick;
        for (int i = 0; i < ids.size(); ++i)
            pick.insert(ids[i].toLongLong(), names[i]);
        m_model->column(ColResult).pickList = pick;
        Q_EMIT m_model->layoutChanged();
    });
    UpdateStatusLine();
    btnNew->setText(QString());
    static_cast<StatusPanel*>(sbStatus[3])->setTexts(QStringLiteral("Пользователь: ") + m_dm->user().name,
                                                     QStringLiteral("Пользователь: ") + withInitials(m_dm->user().name));
    showWorkingYear();
    applyRights();
    if (startView == 1) {
        if (m_dm->user().name != QStringLiteral("Администратор")) {
            for (int i = 1; i < cbParamValue->count(); ++i) {
                if (cbParamValue->itemText(i).compare(m_dm->user().name, Qt::CaseInsensitive) == 0) {
                    cbParamValue->setCurrentIndex(i);
                    cbParamValueChange(i);
                    break;
                }
            }
        }
    } else if (startView == 2) {
        actActive->setChecked(true);
        applyQuick(filters::Quick::Active);
    }
    showDetails();
    showReminders();
}

void MainForm::showReminders()
{
    if (!m_dm || !m_dm->isConnected() || !m_dm->deadlines().reminders || m_dm->user().role == RoleView)
        return;
    QList<DueReminder> list;
    guarded(this, [&] { list = duereminders::forCurrentUser(*m_dm); });
    if (list.isEmpty())
        return;
    auto* form = new RemindersForm(list, this);
    connect(form, &RemindersForm::openInquiry, this, &MainForm::openInquiryOf);
    form->show(); // not modal: the journal stays usable
}

void MainForm::openInquiryOf(int year, qint64 id)
{
    if (!m_dm || !m_cardOpener)
        return;
    if (year != m_dm->workingYear()) {
        udYearChangingEx(m_dm->workingYear(), year);
        if (year != m_dm->workingYear())
            return; // the switch failed and said why
    }
    Dataset* q = m_dm->zInquiry;
    if (!q->locate(q->fieldIndex(QStringLiteral("id")), id, false, false)) {
        Desktop::instance().message(this, QStringLiteral("Сроки исполнения"),
                                    QStringLiteral("Обращение не показано в журнале при нынешнем отборе. "
                                                   "Снимите отбор или выберите вкладку «Все»."),
                                    Desktop::Icon::Information);
        return;
    }
    miInqFormClick();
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
    const bool canDelete = role >= RoleAllInquiries;
    miInqDel->setVisible(canDelete);
    miInqDel->setEnabled(attached && canDelete);
    const bool canRegister = role >= RoleOwnInquiries;
    actNew->setEnabled(attached && canRegister && bool(m_cardOpener));
    actWebList->setEnabled(attached && canRegister && bool(m_cardOpener));
    actUpdateStatus->setEnabled(attached && canRegister);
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

int MainForm::kindBasis(int kind) const
{
    if (kind <= 0 || !m_dm)
        return 0;
    for (int r = 0; r < m_dm->zITypes->recordCount(); ++r)
        if (m_dm->zITypes->valueAt(r, 0).toLongLong() == kind)
            return int(m_dm->zITypes->valueAt(r, 4).toLongLong());
    return 0;
}

QStringList MainForm::tabCaptions() const
{
    QStringList out;
    for (int i = 0; i < tcInqTabs->count(); ++i)
        out << tcInqTabs->tabText(i);
    return out;
}

void MainForm::tcInqTabsChange(int index)
{
    if (!m_dm || index < 0 || index >= m_kindIds.size())
        return;
    guarded(this, [&] {
        const int kind = m_kindIds[index].toInt();
        const int basis = kindBasis(kind);
        m_dm->SetInquiryKind(quint8(kind));
        const bool person = basis == 1 || basis == 4;
        m_titles[ColSubject] = person ? QStringLiteral("ФИО") : QStringLiteral("Содержание");
        showSortMarks();
        fitColumns();
        cbSearchOpts->setItemText(2, person ? QStringLiteral("по ФИО") : QStringLiteral("по Содержанию"));
    });
    UpdateStatusLine();
}

void MainForm::UpdateStatusLine()
{
    if (!m_dm)
        return;
    guarded(this, [&] {
        if (m_dm->isConnected() && m_dm->workingYear() > 0) {
            const auto counts = m_dm->CountUserInquiries();
            sbStatus[1]->setText(QStringLiteral("Новых запросов: %1").arg(counts.fresh));
            sbStatus[2]->setText(counts.overdue > 0 ? QStringLiteral("Обращений на исполнении: %1, просрочено: %2")
                                                          .arg(counts.active)
                                                          .arg(counts.overdue)
                                                    : QStringLiteral("Обращений на исполнении: %1").arg(counts.active));
        }
    });
    sbStatus[0]->setText(m_dm->workingYear() == 0
                             ? QStringLiteral("Рабочий год не выбран")
                             : QStringLiteral("Показано обращений: %1").arg(m_dm->zInquiry->recordCount()));
}

void MainForm::MainGridSortMarkingChanged(int column)
{
    if (!m_dm || !isSortable(column))
        return;
    // The title's marker moves none -> first -> second -> first; a plain click clears the
    // other titles' markers, a Ctrl+click keeps them and takes a second-state marker away.
    const bool ctrl = QApplication::keyboardModifiers() & Qt::ControlModifier;
    int state = 0;
    for (const auto& m : m_sortMarks)
        if (m.first == column)
            state = m.second;
    const int next = state == 0 ? 1 : state == 1 ? 2 : (ctrl ? 0 : 1);
    if (!ctrl)
        m_sortMarks.clear();
    auto it = std::find_if(m_sortMarks.begin(), m_sortMarks.end(), [column](const auto& m) { return m.first == column; });
    if (next == 0) {
        if (it != m_sortMarks.end())
            m_sortMarks.erase(it);
    } else if (it != m_sortMarks.end()) {
        it->second = next;
    } else {
        m_sortMarks.append({column, next});
    }
    showSortMarks();
    // The journal is sorted by the first marked column only.
    if (m_sortMarks.isEmpty())
        return;
    // plain copies: clang before 16 cannot capture structured bindings
    const int first = m_sortMarks.first().first;
    const int firstState = m_sortMarks.first().second;
    guarded(this, [&] {
        const int field = m_dm->zInquiry->fieldIndex(m_model->columns()[first].field);
        // First click: highest first; then alternating.
        m_dm->zInquiry->setSort(field, firstState == 2);
        m_dm->zInquiry->first();
    });
}

void MainForm::showSortMarks()
{
    if (!m_model)
        return;
    for (int c = 0; c < m_titles.size(); ++c) {
        QString title = m_titles[c];
        for (const auto& m : m_sortMarks)
            if (m.first == c)
                title += m.second == 2 ? QStringLiteral(" ▲") : QStringLiteral(" ▼");
        if (m_model->headerData(c, Qt::Horizontal).toString() != title)
            m_model->setTitle(c, title);
    }
}

void MainForm::findInGrid(const QString& text, bool forward)
{
    // The grid's own find: the shown texts of the visible columns, letter case ignored.
    if (!m_model || text.isEmpty() || m_model->rowCount() == 0)
        return;
    const int rows = m_model->rowCount();
    const int from = qMax(0, MainGrid->currentIndex().row());
    for (int step = 1; step <= rows; ++step) {
        const int row = ((forward ? from + step : from - step) % rows + rows) % rows;
        for (int c = 0; c < m_model->columnCount(); ++c) {
            if (MainGrid->isColumnHidden(c))
                continue;
            if (m_model->index(row, c).data().toString().contains(text, Qt::CaseInsensitive)) {
                MainGrid->setCurrentIndex(m_model->index(row, c));
                MainGrid->scrollTo(m_model->index(row, c));
                m_findStatus->clear();
                return;
            }
        }
    }
    m_findStatus->setText(QStringLiteral("Текст «%1» не найден.").arg(text));
}

void MainForm::showFindDialog()
{
    if (!m_find) {
        m_find = new QDialog(this);
        m_find->setObjectName(QStringLiteral("GridFindForm"));
        m_find->setWindowTitle(QStringLiteral("Найти"));
        auto* edit = new QLineEdit(m_find);
        edit->setObjectName(QStringLiteral("edFind"));
        auto* next = new QPushButton(QStringLiteral("Найти далее"), m_find);
        next->setObjectName(QStringLiteral("btnFindNext"));
        next->setDefault(true);
        auto* prev = new QPushButton(QStringLiteral("Найти ранее"), m_find);
        prev->setObjectName(QStringLiteral("btnFindPrev"));
        auto* close = new QPushButton(QStringLiteral("Закрыть"), m_find);
        m_findStatus = new QLabel(m_find);
        m_findStatus->setObjectName(QStringLiteral("lblFindStatus"));
        auto* form = new QGridLayout(m_find);
        form->addWidget(new QLabel(QStringLiteral("Что искать:"), m_find), 0, 0);
        form->addWidget(edit, 0, 1);
        form->addWidget(next, 0, 2);
        form->addWidget(prev, 1, 2);
        form->addWidget(close, 2, 2);
        form->addWidget(m_findStatus, 1, 0, 2, 2, Qt::AlignTop);
        edit->setMinimumWidth(220);
        connect(next, &QPushButton::clicked, this, [this, edit] { findInGrid(edit->text(), true); });
        connect(prev, &QPushButton::clicked, this, [this, edit] { findInGrid(edit->text(), false); });
        connect(close, &QPushButton::clicked, m_find, &QDialog::hide);
    }
    m_findStatus->clear();
    m_find->show();
    m_find->raise();
    m_find->activateWindow();
    if (auto* edit = m_find->findChild<QLineEdit*>(QStringLiteral("edFind"))) {
        edit->setFocus();
        edit->selectAll();
    }
}

void MainForm::MainGridDblClick()
{
    if (!m_dm || !m_cardOpener || m_dm->zInquiry->recNo() < 0)
        return;
    if (m_dm->zInquiry->isNull(QStringLiteral("inquiry_type")))
        return;
    const qint64 id = m_dm->zInquiry->integer(QStringLiteral("id"));
    guarded(this, [&] { m_cardOpener(); });
    guarded(this, [&] { m_dm->placeInquiry(id); });
}

void MainForm::udYearChangingEx(int from, int to)
{
    if (!m_dm)
        return;
    Q_UNUSED(from);
    // On failure the previous year (or none) stays in force; the field shows what is in force.
    guarded(this, [&] { m_dm->SetWorkingYear(quint16(to)); });
    showWorkingYear();
    UpdateStatusLine();
}

void MainForm::showWorkingYear()
{
    const QSignalBlocker block(edYear);
    const quint16 year = m_dm ? m_dm->workingYear() : 0;
    edYear->setNoYear(year == 0, m_today.year());
    if (year != 0)
        edYear->setValue(year);
}

void MainForm::actDetailsExecute(bool fromCheckBox)
{
    if (fromCheckBox)
        actDetails->setChecked(chbDetails->isChecked());
    else
        chbDetails->setChecked(actDetails->isChecked());
    gbDetails->setVisible(chbDetails->isChecked());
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

void MainForm::actExitExecute()
{
    close();
}

// --- quick filters -------------------------------------------------------------------

void MainForm::setCondition(const QString& key, const FilterCondition& c)
{
    if (!m_dm)
        return;
    guarded(this, [&] {
        if (c.text.isEmpty())
            m_dm->SetCondition(key);
        else
            m_dm->SetCondition(key + QLatin1Char('|') + c.text, c.params);
    });
}

void MainForm::applyQuick(filters::Quick which)
{
    setCondition(QStringLiteral("menu"), filters::quick(which, m_today));
    UpdateStatusLine();
}

void MainForm::act3DaysExecute()
{
    auto* a = qobject_cast<QAction*>(sender());
    if (!a)
        return;
    setCondition(QStringLiteral("menu"), filters::answerTime(a->data().toInt()));
    UpdateStatusLine();
}

void MainForm::actFullListExecute()
{
    if (m_dm)
        guarded(this, [&] { m_dm->SetCondition(QStringLiteral("menu")); });
    UpdateStatusLine();
}

void MainForm::cbParamSelectChange(int index)
{
    if (!m_dm || index < 0)
        return;
    m_paramIds.clear();
    cbParamValue->clear();
    QStringList names;
    guarded(this, [&] { m_dm->LookupList(kParamLookup[index], names, QString(), m_paramIds); });
    cbParamValue->addItem(QStringLiteral("Все"));
    cbParamValue->addItems(names);
    if (index == 0) {
        cbParamValue->addItem(QStringLiteral("Без исполнителя"));
        m_paramIds << QStringLiteral("NULL");
    }
    cbParamValue->setCurrentIndex(-1);
}

void MainForm::cbParamValueChange(int index)
{
    if (!m_dm)
        return;
    if (index <= 0 || index - 1 >= m_paramIds.size())
        setCondition(QStringLiteral("param"), {});
    else
        setCondition(QStringLiteral("param"), filters::parameter(cbParamSelect->currentIndex(), m_paramIds[index - 1]));
    UpdateStatusLine();
}

void MainForm::actSelectExecute(bool checked)
{
    pSelect->setVisible(checked);
}

void MainForm::cbPeriodChange(int index)
{
    const bool dated = index != 2;
    dtDateStart->setEnabled(dated);
    dtDateEnd->setEnabled(dated);
}

void MainForm::cbParamChange(int index)
{
    m_selectIds.clear();
    chlValues->clear();
    if (!m_dm || index < 0)
        return;
    QStringList names;
    guarded(this, [&] { m_dm->LookupList(kSelectionLookup[index], names, QString(), m_selectIds); });
    for (const QString& n : names) {
        auto* item = new QListWidgetItem(n, chlValues);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
}

void MainForm::btnSelectClick()
{
    // A period with a refused date would select by the date the box no longer shows.
    if (dtDateStart->isEnabled() && (!dtDateStart->commit() || !dtDateEnd->commit()))
        return;
    QStringList ids;
    for (int i = 0; i < chlValues->count() && i < m_selectIds.size(); ++i)
        if (chlValues->item(i)->checkState() == Qt::Checked)
            ids << m_selectIds[i];
    const int period = dtDateStart->isEnabled() ? cbPeriod->currentIndex() : 2;
    setCondition(QStringLiteral("sel"),
                 filters::selection(period, dtDateStart->date(), dtDateEnd->date(), cbParam->currentIndex(), ids));
    UpdateStatusLine();
}

void MainForm::btnResetClick()
{
    actSelect->setChecked(false);
    pSelect->hide();
}

void MainForm::miFullClick()
{
    if (!m_dm)
        return;
    cbParamValue->setCurrentIndex(-1);
    actFullList->setChecked(true);
    {
        const QSignalBlocker block(edSearch);
        edSearch->clear();
    }
    guarded(this, [&] {
        if (m_dm->zInquiry->isFiltered())
            m_dm->zInquiry->setFilter({});
        if (!m_dm->JoinConditions().isEmpty())
            m_dm->SetCondition(QString());
    });
    UpdateStatusLine();
}

// --- search --------------------------------------------------------------------------------

void MainForm::edSearchChange(const QString& text)
{
    if (!m_dm)
        return;
    guarded(this, [&] {
        if (text.isEmpty()) {
            if (m_dm->zInquiry->isFiltered()) {
                m_dm->zInquiry->setFilter({});
                UpdateStatusLine();
            }
            return;
        }
        const bool digit = text.at(0) >= QLatin1Char('0') && text.at(0) <= QLatin1Char('9');
        const int opt = cbSearchOpts->currentIndex();
        if (!digit && opt == 1)
            cbSearchOpts->setCurrentIndex(0);
        else if (digit && (opt == 0 || opt == 2 || opt == 4 || opt == 5 || opt == 7))
            cbSearchOpts->setCurrentIndex(1);
        if (cbSearchOpts->currentIndex() == 0)
            m_dm->LocateInquiry(QStringLiteral("declarant"), text);
        else if (cbSearchOpts->currentIndex() == 2)
            m_dm->LocateInquiry(QStringLiteral("subject"), text);
    });
}

void MainForm::edSearchEnter()
{
    if (!m_dm)
        return;
    const QString text = edSearch->text();
    const auto option = filters::SearchOption(cbSearchOpts->currentIndex());
    guarded(this, [&] {
        if (option == filters::SearchOption::RegNumber) {
            m_dm->LocateInquiry(QStringLiteral("reg_id"), text);
            MainGrid->setFocus();
            return;
        }
        m_dm->zInquiry->setFilter(filters::searchPredicate(*m_dm->zInquiry, option, text));
    });
    if (option != filters::SearchOption::RegNumber)
        UpdateStatusLine();
}

void MainForm::edSearchEscape()
{
    if (m_dm && m_dm->zInquiry->isFiltered()) {
        guarded(this, [&] { m_dm->zInquiry->setFilter({}); });
        UpdateStatusLine();
    }
}

void MainForm::fitColumns()
{
    // Number and date columns keep the width their contents need; the text columns share
    // the rest of the grid's width in proportion to their design widths, but none gets
    // narrower than its title (the grid then scrolls sideways).
    if (!m_model)
        return;
    const auto& cols = m_model->columns();
    const QFontMetrics fm(MainGrid->font());
    const QFontMetrics hfm(MainGrid->horizontalHeader()->font());
    const int pad = 14;
    const int marker = 12; // room for a sort marker beside a sortable title
    const auto flexible = [](int c) { return c == ColSubject || c == ColDeclarant || c == ColResult || c == ColAddress; };
    const auto titleWidth = [&](int c) {
        return hfm.horizontalAdvance(m_model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()) + pad
            + (isSortable(c) ? marker : 0);
    };
    int fixedTotal = 0, flexTotal = 0;
    QVector<int> widths(cols.size(), 0);
    for (int i = 0; i < cols.size(); ++i) {
        if (!cols[i].visible)
            continue;
        if (flexible(i)) {
            flexTotal += cols[i].width;
            continue;
        }
        const QString sample = (i == ColRegDate || i == ColResultDate || i == ColDueDate) ? QStringLiteral("00.00.00000")
            : i == ColRegId ? QStringLiteral("000000") : QStringLiteral("ОГ");
        widths[i] = qMax(fm.horizontalAdvance(sample) + pad, titleWidth(i));
        fixedTotal += widths[i];
    }
    const int room = MainGrid->viewport()->width();
    const int rest = room - fixedTotal;
    int used = fixedTotal, lastFlex = -1;
    for (int i = 0; i < cols.size(); ++i) {
        if (!cols[i].visible)
            continue;
        if (flexible(i)) {
            widths[i] = qMax(qMax(60, titleWidth(i)), flexTotal > 0 ? cols[i].width * rest / flexTotal : 60);
            used += widths[i];
            lastFlex = i;
        }
        MainGrid->setColumnWidth(i, widths[i]);
    }
    if (lastFlex >= 0 && used < room)
        MainGrid->setColumnWidth(lastFlex, widths[lastFlex] + room - used);
}

bool MainForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && MainGrid && watched == MainGrid->viewport())
        fitColumns();
    if (event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
        if (watched == edSearch && enter) {
            edSearchEnter();
            return true;
        }
        if (watched == edSearch && k->key() == Qt::Key_Escape) {
            edSearchEscape();
            return true;
        }
        if (watched == MainGrid && enter) {
            if (miInqForm->isEnabled())
                miInqFormClick();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// --- record commands -------------------------------------------------------------------------

void MainForm::actNewExecute()
{
    if (!m_dm || !m_cardOpener || !actNew->isEnabled())
        return;
    guarded(this, [&] {
        m_dm->NewInquiry();
        m_cardOpener();
    });
    // A new record that never reached the card must not be stored half made.
    if (m_dm->zInquiry->state() == Dataset::State::Insert)
        guarded(this, [&] { m_dm->zInquiry->cancel(); });
    // The saved inquiry is the current row; its executives may change which filters it passes.
    if (m_dm->zInquiry->recNo() >= 0)
        guarded(this, [&] { m_dm->placeInquiry(m_dm->zInquiry->integer(QStringLiteral("id"))); });
    sbStatus[0]->setText(QStringLiteral("Показано обращений: %1").arg(m_dm->zInquiry->recordCount()));
}

bool MainForm::webAddressSet()
{
    if (!m_dm->webServiceUrl().trimmed().isEmpty())
        return true;
    Desktop::instance().message(this, QStringLiteral("Обращения с сайта"),
                                QStringLiteral("Не задан адрес сайта. Укажите его в параметре WA_URL раздела [COMMON] "
                                               "файла Inquiry.ini или обратитесь к администратору."),
                                Desktop::Icon::Warning);
    return false;
}

void MainForm::actWebListExecute()
{
    if (!m_dm || !m_cardOpener || !actWebList->isEnabled() || !webAddressSet())
        return;
    if (!m_webList)
        m_webList = new WebInquiriesListForm(m_dm, m_cardOpener, this);
    if (m_webList->exec() == QDialog::Accepted) {
        guarded(this, [&] { m_dm->zInquiry->refresh(); });
        sbStatus[0]->setText(QStringLiteral("Показано обращений: %1").arg(m_dm->zInquiry->recordCount()));
    }
}

void MainForm::actUpdateStatusExecute()
{
    if (!m_dm || !actUpdateStatus->isEnabled() || !webAddressSet())
        return;
    if (!m_updateStatus)
        m_updateStatus = new UpdateStatusForm(m_dm, this);
    m_updateStatus->exec();
}

void MainForm::miInqFormClick()
{
    if (!m_dm || !m_cardOpener)
        return;
    // Saved or cancelled, the card may have stored the inquiry or its executives: place its row.
    const qint64 id = m_dm->zInquiry->recNo() >= 0 ? m_dm->zInquiry->integer(QStringLiteral("id")) : 0;
    guarded(this, [&] { m_cardOpener(); });
    guarded(this, [&] { m_dm->placeInquiry(id); });
    sbStatus[0]->setText(QStringLiteral("Показано обращений: %1").arg(m_dm->zInquiry->recordCount()));
}

void MainForm::miInqCopyClick(bool duplicate)
{
    QAction* command = duplicate ? miInqDuplicate : miInqCopy;
    if (!m_dm || !m_cardOpener || !command->isEnabled() || !command->isVisible() || m_dm->zInquiry->recNo() < 0)
        return;
    Dataset* q = m_dm->zInquiry;
    const int before = q->recordCount();
    int result = 2;
    guarded(this, [&] {
        m_dm->CopyInquiry(duplicate);
        result = m_cardOpener();
    });
    // A copy that never reached the card must not stay behind half made.
    if (q->state() == Dataset::State::Insert)
        guarded(this, [&] { q->cancel(); });
    // Cancel leaves nothing to count, unless the card had stored the copy before it.
    if (result == 1 || q->recordCount() != before)
        UpdateStatusLine();
}

void MainForm::miInqDelClick()
{
    if (!m_dm || !miInqDel->isEnabled() || !miInqDel->isVisible() || m_dm->zInquiry->recNo() < 0)
        return;
    const int answer = Desktop::instance().message(this, QStringLiteral("Удаление обращения"),
                                                   QStringLiteral("Вы уверены, что хотите удалить обращение?"),
                                                   Desktop::Icon::Question, Desktop::Buttons::YesNo);
    if (answer != Desktop::Yes)
        return;
    guarded(this, [&] {
        // The answer's path belongs to the row being deleted: take it before the cursor moves on.
        QString answerPath;
        if (m_dm->zInquiry->integer(QStringLiteral("result_id")) > 0) {
            try {
                answerPath = AnswerDocuments(*m_dm).AnswerFileName(false);
            } catch (const Error&) {
                // No folder can be named for it (its kind is gone): there is no answer file to remove.
            }
        }
        DeleteInquiry(*m_dm, answerPath);
    });
    UpdateStatusLine();
}

void MainForm::miShowAnswerClick()
{
    if (!m_dm || !miShowAnswer->isEnabled() || m_dm->zInquiry->recNo() < 0)
        return;
    guarded(this, [&] {
        const QString path = AnswerDocuments(*m_dm).AnswerFileName(false);
        if (QFileInfo::exists(path)) {
            const CurrentUser& user = m_dm->user();
            setReadOnly(path, answerReadOnlyFor(user.role, user.id, m_dm->zInquiry->integer(QStringLiteral("user_id"))));
            Desktop::instance().openDocumentOrTell(this, path);
            return;
        }
        const int answer = Desktop::instance().message(this, QStringLiteral("Velmora"),
                                                       QStringLiteral("Ответ еще не создан, открыть карточку?"),
                                                       Desktop::Icon::Question, Desktop::Buttons::YesNo);
        if (answer == Desktop::Yes && m_cardOpener)
            m_cardOpener();
    });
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

QList<JournalPrintColumn> MainForm::printColumns() const
{
    // The grid's visible columns in their order and proportions, with the second address
    // column and "Доп. сведения" shown as well.
    QList<JournalPrintColumn> out;
    const QHeaderView* header = MainGrid->horizontalHeader();
    for (int v = 0; v < header->count(); ++v) {
        const int logical = header->logicalIndex(v);
        const bool extra = logical == ColAddressPrint || logical == ColContent;
        if (MainGrid->isColumnHidden(logical) && !extra)
            continue;
        const double width = MainGrid->isColumnHidden(logical) ? m_model->columns()[logical].width : header->sectionSize(logical);
        out << JournalPrintColumn{logical, width};
    }
    return out;
}

QString MainForm::printFilterLine() const
{
    if (cbParamValue->currentIndex() <= 0)
        return {};
    return cbParamSelect->currentText() + QStringLiteral(": ") + cbParamValue->currentText();
}

bool MainForm::printTo(QPagedPaintDevice& device)
{
    ProgressWindow progress(this, QStringLiteral("Печать журнала"), QStringLiteral("Печать журнала..."));
    return PrintJournal(device, *m_model, printColumns(), printFilterLine(), progress.step());
}

void MainForm::actPrintExecute()
{
    if (!m_dm || !actPrint->isEnabled())
        return;
    if (QPrinterInfo::availablePrinters().isEmpty() && !m_printerForTests) {
        Desktop::instance().message(this, QStringLiteral("Печать журнала"),
                                    QStringLiteral("Принтер не найден. Установите принтер или выберите печать журнала в PDF."),
                                    Desktop::Icon::Warning);
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    if (m_printerForTests)
        m_printerForTests(printer);
    printer.setPageOrientation(QPageLayout::Landscape);
    if (!Desktop::instance().choosePrinter(this, printer))
        return;
    guarded(this, [&] {
        if (!printTo(printer))
            printer.abort();
    });
}

void MainForm::actPrintPdfExecute()
{
    if (!m_dm || !actPrintPdf->isEnabled())
        return;
    QString path = Desktop::instance().chooseSaveFile(this, QStringLiteral("Печать журнала в PDF"),
                                                      QDir(m_dm->values().baseFolder).filePath(QStringLiteral("Журнал.pdf")),
                                                      QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) != 0)
        path += QStringLiteral(".pdf");
    guarded(this, [&] {
        // Written beside the target and renamed when whole: a cancelled print leaves no half file.
        const QString partial = path + QStringLiteral(".part");
        bool done = false;
        {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(partial);
            printer.setPageSize(QPageSize(QPageSize::A4));
            printer.setPageOrientation(QPageLayout::Landscape);
            done = printTo(printer);
        }
        if (!done) {
            QFile::remove(partial);
            return;
        }
        // One step, so an earlier PDF of that name is never lost on the way.
        if (!platform::renameOver(partial, path)) {
            QFile::remove(partial);
            throw Error(QStringLiteral("Не удалось записать файл %1.").arg(path));
        }
        Desktop::instance().openDocumentOrTell(this, path);
    });
}

void MainForm::actExportExecute()
{
    if (!m_dm || !actExport->isEnabled())
        return;
    const QString path = uniqueFilePath(reportOutputFolder(m_dm->values().tempFolder), QStringLiteral("Журнал %1.xlsx").arg(m_today.toString(QStringLiteral("dd.MM.yyyy"))));
    bool written = false;
    {
        ProgressWindow progress(this, QStringLiteral("Экспорт"), QStringLiteral("Экспорт журнала..."));
        written = guarded(this, [&] { ExportJournal(*m_dm, path, progress.step()); });
    }
    // What was written is opened, as far as it got.
    if (written || QFileInfo::exists(path))
        Desktop::instance().openDocumentOrTell(this, path);
}

void MainForm::actSetupExecute()
{
    if (!m_dm || !actSetup->isEnabled())
        return;
    SetupForm form(m_dm, this);
    form.cbFonts->setCurrentText(MainGrid->font().family());
    form.edFontSize->setValue(MainGrid->font().pointSize());
    if (form.exec() != QDialog::Accepted)
        return;
    // The journal's font changes at once, as it is read at start-up.
    QFont f(form.cbFonts->currentText());
    f.setPointSize(form.edFontSize->value());
    tcInqTabs->setFont(f);
    MainGrid->setFont(f);
    gbDetails->setFont(f);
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

void MainForm::actBackupExecute()
{
    if (!m_dm || !actBackup->isEnabled())
        return;
    const QString chosen = Desktop::instance().chooseSaveFile(
        this, QStringLiteral("Резервная копия"), QDir(m_dm->values().baseFolder).filePath(QStringLiteral("Резервная копия.zip")),
        QStringLiteral("ZIP-архивы (*.zip);;7Z-архивы (*.7z)"));
    if (chosen.isEmpty())
        return;
    QString archive = chosen;
    const QString suffix = QFileInfo(archive).suffix().toLower();
    if (suffix != QLatin1String("zip") && suffix != QLatin1String("7z"))
        archive += QStringLiteral(".zip");
    bool done = false;
    bool ok = false;
    {
        ProgressWindow progress(this, QStringLiteral("Резервная копия"), QStringLiteral("Резервная копия данных и ответов..."));
        ok = guarded(this, [&] { done = backup::makeArchive(m_dm->db(), m_dm->values().baseFolder, archive, progress.step()); });
    }
    if (ok && done)
        Desktop::instance().message(this, QStringLiteral("Резервная копия"),
                                    QStringLiteral("Резервная копия данных и ответов сохранена в файле %1").arg(archive),
                                    Desktop::Icon::Information);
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
