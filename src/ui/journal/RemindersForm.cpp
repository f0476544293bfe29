/*
 * Builds and shows the non-blocking due-date notice. showFor checks the data module's state and
 * the user's role, fetches the reminders, and then either shows the dialog at once or defers it
 * through ShowWhenExposed until the main window is on screen. The dialog lists one row per
 * reminder and keeps each inquiry's year and id as user data on the first two columns. It turns
 * the activation of a row into openInquiry(year, id) and deletes itself when closed.
 */
#include "ui/journal/RemindersForm.h"

#include "data/DataModule.h"
#include "ui/Guard.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWindow>

namespace velmora {

namespace {

// Shows a window once the one under it is on screen: shown before, it would be covered by it
// when the window manager maps the later one on top.
class ShowWhenExposed : public QObject {
public:
    // Parented to the reminder form, so the helper is destroyed with it if the form goes away
    // before the window under it is ever exposed.
    ShowWhenExposed(QWindow* under, QWidget* window) : QObject(window), m_under(under), m_window(window)
    {
        under->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only an Expose that leaves the window actually exposed counts, because an expose event
        // also reports a window becoming hidden.
        if (watched == m_under && event->type() == QEvent::Expose && m_under->isExposed()) {
            m_under->removeEventFilter(this);
            QWidget* window = m_window;
            // The show is queued rather than done inside the expose handling, with the form as
            // context, so the call is dropped if the form is deleted first. The helper then
            // deletes itself, so it fires at most once.
            QTimer::singleShot(0, window, [window] {
                window->show();
                window->raise();
                window->activateWindow();
            });
            deleteLater();
        }
        // Never consumes the event, so the window under still handles its own expose.
        return false;
    }

private:
    QWindow* m_under;
    QWidget* m_window;
};

} // namespace

RemindersForm* RemindersForm::showFor(DataModule* dm, QWidget* parent)
{
    // There is no notice without a connection, with reminders turned off in the deadline settings,
    // or for the view-only role; a null return means nothing was shown.
    if (!dm || !dm->isConnected() || !dm->deadlines().reminders || dm->user().role == RoleView)
        return nullptr;
    QList<DueReminder> list;
    // If the fetch does not complete, the list keeps its empty start and the function returns null
    // below.
    guarded(parent, [&] { list = duereminders::forCurrentUser(*dm); });
    if (list.isEmpty())
        return nullptr;
    auto* form = new RemindersForm(list, parent);
    // Not modal: the journal stays usable. In front of the journal, so shown once it is.
    QWindow* under = parent ? parent->window()->windowHandle() : nullptr;
    // Without a parent or a native window there is nothing to wait for, so the form shows at once,
    // as it also does when the main window is already exposed.
    if (!under || under->isExposed())
        form->show();
    else
        new ShowWhenExposed(under, form);
    return form;
}

RemindersForm::RemindersForm(const QList<DueReminder>& list, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("RemindersForm"));
    setWindowTitle(QStringLiteral("Сроки исполнения"));
    setProperty("helpContext", 1235);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // Closing the form deletes it, so the pointer showFor returns is valid only until then.
    setAttribute(Qt::WA_DeleteOnClose);
    // Counts the overdue rows for the heading. For example, eight reminders of which three are
    // overdue give 8 and 3 as its two numbers.
    int overdue = 0;
    for (const DueReminder& r : list)
        overdue += r.overdue ? 1 : 0;
    auto* head = new QLabel(QStringLiteral("Обращений, у которых подходит или истёк срок исполнения: %1 (просрочено: %2). "
                                           "Двойной щелчок открывает карточку.")
                                .arg(list.size())
                                .arg(overdue),
                            this);
    head->setWordWrap(true);
    lvReminders = new QTreeWidget(this);
    lvReminders->setObjectName(QStringLiteral("lvReminders"));
    lvReminders->setRootIsDecorated(false);
    lvReminders->setHeaderLabels({QStringLiteral("Год"), QStringLiteral("Номер"), QStringLiteral("Заявитель"),
                                  QStringLiteral("Срок"), QStringLiteral("Осталось")});
    for (const DueReminder& r : list) {
        auto* item = new QTreeWidgetItem(lvReminders, {QString::number(r.year), r.number, r.applicant,
                                                        r.due.toString(QStringLiteral("dd.MM.yyyy")), r.term});
        // Year and id are kept as user data on columns 0 and 1, where the activation handler reads
        // them back; the shown year text is never parsed.
        item->setData(0, Qt::UserRole, r.year);
        item->setData(1, Qt::UserRole, r.id);
        if (r.overdue)
            for (int c = 0; c < item->columnCount(); ++c)
                item->setForeground(c, QColor(0xb0, 0x00, 0x00));
    }
    // Every column but the applicant's fits its text; long names are cut, not the dates.
    QHeaderView* header = lvReminders->header();
    // Without this, the last column (the time remaining) would take the spare width instead of the
    // applicant column.
    header->setStretchLastSection(false);
    for (int c = 0; c < 5; ++c)
        header->setSectionResizeMode(c, c == 2 ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
    lvReminders->setTextElideMode(Qt::ElideRight);
    lvReminders->setMinimumSize(760, 260);
    auto* box = new QDialogButtonBox(this);
    box->addButton(QStringLiteral("Закрыть"), QDialogButtonBox::RejectRole);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(head);
    layout->addWidget(lvReminders, 1);
    layout->addWidget(box);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The form only emits the pair; opening the inquiry is left to whoever is connected.
    connect(lvReminders, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        Q_EMIT openInquiry(item->data(0, Qt::UserRole).toInt(), item->data(1, Qt::UserRole).toLongLong());
    });
}

} // namespace velmora
