#pragma once

#include "data/terms/DueReminders.h"

#include <QDialog>

class QTreeWidget;

namespace velmora {

class DataModule;

// The notice after sign-in: the executive's unanswered inquiries due soon or overdue, in any
// year. It does not block the main window; a double-click asks it to open the inquiry.
class RemindersForm : public QDialog {
    Q_OBJECT
public:
    RemindersForm(const QList<DueReminder>& list, QWidget* parent = nullptr);
    // After sign-in: shows the notice when the office keeps reminders on and the signed-in
    // user has inquiries to be reminded of; null otherwise.
    static RemindersForm* showFor(DataModule* dm, QWidget* parent);

    QTreeWidget* lvReminders;

Q_SIGNALS:
    void openInquiry(int year, qint64 id);
};

} // namespace velmora
