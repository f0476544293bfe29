/*
 * Opens the windows of the main window's menus, one method per command. Every command except help
 * and about does nothing until attach has supplied a data module. Most dialogs are built for one
 * modal run inside guarded. The search window is built once and kept, and the site's inquiries go
 * through a WebCommands object owned here. Results the journal must act on leave through the
 * openInquiry and journalChanged signals.
 */
#include "ui/WindowCommands.h"

#include "data/DataModule.h"
#include "ui/Desktop.h"
#include "ui/Guard.h"
#include "ui/books/PasswordDialog.h"
#include "ui/books/SetupForm.h"
#include "ui/books/TemplatesForm.h"
#include "ui/books/UsersForm.h"
#include "ui/books/VocabForm.h"
#include "ui/help/AboutForm.h"
#include "ui/help/HelpWindow.h"
#include "ui/history/ChangeLogForm.h"
#include "ui/journal/JournalView.h"
#include "ui/journal/SearchAllForm.h"
#include "ui/office/BackupCommand.h"
#include "ui/reports/ChartForm.h"
#include "ui/reports/ReportForm.h"
#include "ui/web/WebCommands.h"

#include <QComboBox>
#include <QSpinBox>

namespace velmora {

WindowCommands::WindowCommands(QWidget* window, JournalView* journal, QDate today)
    : QObject(window), m_window(window), m_journal(journal), m_today(today),
      m_web(std::make_unique<WebCommands>(window))
{
}

WindowCommands::~WindowCommands() = default;

void WindowCommands::attach(DataModule* dm)
{
    m_dm = dm;
    m_web->attach(dm);
}

void WindowCommands::setCardOpener(std::function<int()> opener)
{
    m_web->setCardOpener(std::move(opener));
}

void WindowCommands::templates()
{
    if (m_dm)
        guarded(m_window, [&] { TemplatesForm(m_dm, m_window).exec(); });
}

void WindowCommands::users()
{
    if (!m_dm)
        return;
    // The users dataset is reopened after the dialog however the dialog closed, so the data
    // module's copy shows whatever the dialog changed.
    guarded(m_window, [&] { UsersForm(m_dm, m_window).exec(); });
    guarded(m_window, [&] {
        m_dm->zUsers->close();
        m_dm->zUsers->open();
    });
}

void WindowCommands::changePassword()
{
    if (!m_dm)
        return;
    PasswordDialog dialog(QStringLiteral("Смена пароля"), true, false, m_window);
    // The same dialog opens again after each refused change. The loop ends on cancel, or on the
    // first change that goes through, which is confirmed by a message.
    while (dialog.exec() == QDialog::Accepted) {
        if (guarded(m_window, [&] { m_dm->ChangeOwnPassword(dialog.currentPassword(), dialog.newPassword()); })) {
            Desktop::instance().message(m_window, QStringLiteral("Смена пароля"), QStringLiteral("Пароль изменён."),
                                        Desktop::Icon::Information);
            return;
        }
    }
}

void WindowCommands::setup()
{
    if (!m_dm)
        return;
    SetupForm form(m_dm, m_window);
    // The dialog starts from the journal's current font, so accepting without changes sets the
    // same family and size again.
    const QFont current = m_journal->journalFont();
    form.cbFonts->setCurrentText(current.family());
    form.edFontSize->setValue(current.pointSize());
    if (form.exec() != QDialog::Accepted)
        return;
    // The journal's font changes at once, as it is read at start-up.
    QFont f(form.cbFonts->currentText());
    f.setPointSize(form.edFontSize->value());
    m_journal->setJournalFont(f);
}

void WindowCommands::vocab()
{
    if (m_dm)
        guarded(m_window, [&] { VocabForm(m_dm, m_window).exec(); });
}

void WindowCommands::report()
{
    // The report window, created for one use; it stays open between reports.
    if (m_dm)
        guarded(m_window, [&] {
            ReportForm(m_dm, m_journal->tabCaptions(), m_journal->kindIds(), m_today, m_window).exec();
        });
}

void WindowCommands::chart()
{
    if (m_dm)
        guarded(m_window, [&] {
            ChartForm(m_dm, m_journal->tabCaptions(), m_journal->kindIds(), m_journal->currentTab(), m_today, m_window)
                .exec();
        });
}

void WindowCommands::changeLog()
{
    // Only administrators and higher roles get the change log; for any other role the call does
    // nothing.
    if (m_dm && m_dm->user().role >= RoleAdministrator)
        guarded(m_window, [&] { ChangeLogForm(m_dm, m_window).exec(); });
}

void WindowCommands::searchAll()
{
    if (!m_dm || !m_dm->isConnected())
        return;
    // Built once, parented to the main window and kept; later calls only show and focus the same
    // window.
    if (!m_searchAll) {
        m_searchAll = new SearchAllForm(m_dm, m_window);
        connect(m_searchAll, &SearchAllForm::openInquiry, this, [this](int year, qint64 id) {
            // The search window's title goes along as the asker that captions the notice.
            Q_EMIT openInquiry(year, id, m_searchAll->windowTitle());
            m_searchAll->refreshResults(); // the card may have changed what the list shows
        });
    }
    m_searchAll->showAndFocus();
}

void WindowCommands::rebuildSearch()
{
    if (m_dm && m_dm->user().role >= RoleAdministrator)
        SearchAllForm::rebuildIndex(m_dm, m_window);
}

void WindowCommands::webList()
{
    if (!m_dm)
        return;
    const WebCommands::ListResult r = m_web->showList();
    // Both results can come from one call: a registration makes the journal re-read, and a chosen
    // record opens its card.
    if (r.registered)
        Q_EMIT journalChanged();
    if (r.openRecord)
        Q_EMIT openInquiry(r.openRecord->first, r.openRecord->second, r.asker);
}

void WindowCommands::updateStatus()
{
    if (m_dm)
        m_web->showStatusRun();
}

void WindowCommands::backup()
{
    if (m_dm)
        makeBackupFromMenu(m_dm, m_window);
}

void WindowCommands::help()
{
    // Needs no data module, so help can be shown before attach.
    HelpWindow::instance().showContext(1220, m_window);
}

void WindowCommands::about()
{
    AboutForm(m_window).exec();
}

} // namespace velmora
