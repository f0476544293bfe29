/*
 * Builds every main-window command as a QAction owned by the window, then lays them out in the
 * menu bar and the grid's context menu. buildActions must run before buildMenus, because
 * buildMenus reads the actions already made, creates two more of its own and wires a few. The
 * quick-filter commands share one exclusive group, so only one filter is checked at a time across
 * the top level and both submenus. Commands that are disabled at the end of buildActions also
 * ignore their shortcuts.
 */
#include "ui/MainForm.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>

// The main window's commands and menus: each command is made once here and wired to its slot.

namespace velmora {

// Creates one command parented to the window, so it is destroyed with it. The window-wide context
// makes its key work anywhere inside this window but not in separate dialogs it opens.
QAction* MainForm::makeAction(const char* name, const QString& text, const QKeySequence& key)
{
    auto* a = new QAction(text, this);
    a->setObjectName(QString::fromLatin1(name));
    // An empty sequence means no key, and the shortcut context is then left at its default.
    if (!key.isEmpty()) {
        a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
    }
    // Adding the action to the window itself keeps its key live even for commands listed only in
    // the grid's context menu, which is not part of the menu bar.
    addAction(a);
    return a;
}

void MainForm::buildActions()
{
    // The standard icons come from the window's current style, so their look follows that style.
    QStyle* st = style();
    actNew = makeAction("actNew", QStringLiteral("Новое обращение ..."), QKeySequence(Qt::Key_Insert));
    actNew->setIcon(st->standardIcon(QStyle::SP_FileIcon));
    actNew->setToolTip(QStringLiteral("Новое обращение"));
    actSelect = makeAction("actSelect", QStringLiteral("Выборка ..."));
    // Checkable, and wired through toggled below, so a setChecked from code reaches
    // actSelectExecute just as a click does.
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

    // With exclusive set, checking a filter unchecks the previous one, and a checked entry cannot
    // be unchecked by choosing it again.
    m_quickGroup = new QActionGroup(this);
    m_quickGroup->setExclusive(true);
    // Shorthand for a quick filter: a checkable command that joins m_quickGroup.
    auto quick = [this](const char* name, const QString& text) {
        QAction* a = makeAction(name, text);
        a->setCheckable(true);
        m_quickGroup->addAction(a);
        return a;
    };
    actControl = quick("actControl", QStringLiteral("На контроле"));
    actActive = quick("actActive", QStringLiteral("Неисполненные"));
    actDueSoon = quick("actDueSoon", QStringLiteral("Подходит срок исполнения"));
    // Made with makeAction, not quick, because it only holds the submenu that buildMenus attaches;
    // it is neither checkable nor in the group. actDue below is built the same way.
    actExpires = makeAction("actExpires", QStringLiteral("Срок исполнения истекает ..."));
    actExpiresToday = quick("actExpiresToday", QStringLiteral("сегодня"));
    actExpiresTomorrow = quick("actExpiresTomorrow", QStringLiteral("завтра"));
    actExpiresThisWeek = quick("actExpiresThisWeek", QStringLiteral("на этой неделе"));
    actOverDue = quick("actOverDue", QStringLiteral("Просроченные"));
    actDue = makeAction("actDue", QStringLiteral("Исполненные в срок ..."));
    act3Days = quick("act3Days", QStringLiteral("до &5-ти дней"));
    // Each entry of this submenu carries a day count in its data: positive on the "до" entries (5,
    // 20, 32) and negative on the "свыше" ones (-31, -45).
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
    // Bold marks the card as the main item, and buildMenus also makes it the grid menu's default
    // action.
    QFont bold = miInqForm->font();
    bold.setBold(true);
    miInqForm->setFont(bold);
    // F3 and Delete are bound window-wide, but both commands are disabled at the end of this
    // method, and a disabled action does not react to its key until it is enabled.
    miShowAnswer = makeAction("miShowAnswer", QStringLiteral("Показать ответ"), QKeySequence(Qt::Key_F3));
    miInqDuplicate = makeAction("miInqDuplicate", QStringLiteral("Создать дубль-запрос"));
    miInqCopy = makeAction("miInqCopy", QStringLiteral("Создать копию запроса"));
    miFull = makeAction("miFull", QStringLiteral("Показать полный список"));
    miInqDel = makeAction("miInqDel", QStringLiteral("Удалить"), QKeySequence(Qt::Key_Delete));
    miRefresh = makeAction("miRefresh", QStringLiteral("Обновить список"), QKeySequence(Qt::Key_F5));

    // The window's own commands and the openers; the views' and the record commands' actions
    // are wired in wireViews().
    connect(actSelect, &QAction::toggled, this, &MainForm::actSelectExecute);
    // Unlike actSelect, this reacts only to triggered, and the lambda always passes false to
    // actDetailsExecute rather than the new checked state.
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
    // Menus hold the same QAction objects listed elsewhere, so enabling or checking a command
    // shows in every place it appears.
    journal->addActions({actNew, actSelect, actSearchAll, actDetails, actPrint, actPrintPdf, actExport});
    journal->addSeparator();
    journal->addActions({actWebList, actUpdateStatus});
    journal->addSeparator();
    journal->addActions({actBackup, actExit});

    QMenu* inquiries = menuBar()->addMenu(QStringLiteral("Обращения"));
    inquiries->addAction(actControl);
    inquiries->addSeparator();
    inquiries->addActions({actActive, actDueSoon});
    // The submenu takes the holder's text as its title and is owned by the Обращения menu; setMenu
    // turns actExpires into the entry that opens it. Its three entries stay in m_quickGroup, so
    // picking "сегодня" unchecks a top-level filter such as "На контроле".
    auto* expires = new QMenu(actExpires->text(), inquiries);
    expires->setObjectName(QStringLiteral("mnuExpires"));
    expires->addActions({actExpiresToday, actExpiresTomorrow, actExpiresThisWeek});
    actExpires->setMenu(expires);
    inquiries->addAction(actExpires);
    inquiries->addSeparator();
    inquiries->addAction(actOverDue);
    // Same construction for the due-date submenu: actDue opens it, and its five entries stay in
    // the exclusive group.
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
    // Created here rather than in buildActions, so this command exists only after buildMenus has
    // run and is not among the commands disabled there; actChangePassword below is created the
    // same way.
    actChangeLog = makeAction("actChangeLog", QStringLiteral("Журнал изменений"));
    setup->addAction(actChangeLog);
    connect(actChangeLog, &QAction::triggered, this, &MainForm::actChangeLogExecute);
    setup->addAction(actRebuildSearch);
    connect(actRebuildSearch, &QAction::triggered, this, &MainForm::actRebuildSearchExecute);
    // actSearchAll is made in buildActions but wired here, so Ctrl+Shift+F does nothing until
    // buildMenus has run.
    connect(actSearchAll, &QAction::triggered, this, &MainForm::actSearchAllExecute);
    setup->addSeparator();
    actChangePassword = makeAction("actChangePassword", QStringLiteral("Сменить пароль..."));
    setup->addAction(actChangePassword);
    connect(actChangePassword, &QAction::triggered, this, &MainForm::actChangePasswordExecute);
    QMenu* help = menuBar()->addMenu(QStringLiteral("Справка"));
    help->addActions({actHelp, actAbout});

    // The grid's context menu is owned by the window and is not added to the menu bar; it holds
    // the card, record and list commands.
    pmGridMenu = new QMenu(this);
    pmGridMenu->setProperty("helpContext", 1230);
    pmGridMenu->setObjectName(QStringLiteral("pmGridMenu"));
    pmGridMenu->addActions({miInqForm, miShowAnswer});
    pmGridMenu->addSeparator();
    pmGridMenu->addActions({miInqDuplicate, miInqCopy});
    pmGridMenu->addSeparator();
    pmGridMenu->addActions({miFull, miInqDel, miRefresh});
    // Makes the card command the menu's default, matching the bold font set in buildActions.
    pmGridMenu->setDefaultAction(miInqForm);
}

} // namespace velmora
