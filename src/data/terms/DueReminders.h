#pragma once

#include <QDate>
#include <QList>
#include <QString>

namespace velmora {

class DataModule;
class WorkCalendar;

// An unanswered inquiry of the signed-in executive that is due within its kind's warning
// period or overdue, in any year.
struct DueReminder {
    int year = 0;
    qint64 id = 0;
    QString number; // with prefix and "/count"
    QString applicant;
    QDate due;
    int workingDaysLeft = 0; // negative when overdue
    bool overdue = false;
    QString term; // as termText gives it
};

namespace duereminders {

// "осталось N раб. дн." / "просрочено на N раб. дн." / "срок истекает сегодня" / "срок истёк";
// empty without a due date.
QString termText(const WorkCalendar& calendar, const QDate& today, const QDate& due);

// Earliest due date first. Years whose tables lack a column are skipped, not fatal.
QList<DueReminder> forCurrentUser(DataModule& dm);

} // namespace duereminders

} // namespace velmora
