/*
 * Builds the signed-in user's due-date reminders: every four-digit-year inquiries table is queried
 * for that user's unanswered inquiries whose due date falls within the kind's warning window or
 * has passed, and the rows are sorted by due date. termText words the distance from today to the
 * due date in working days from WorkCalendar, and forCurrentUser fills workingDaysLeft and term
 * with the same calendar and today. Date arithmetic in SQL goes through the engine's dayNumber, so
 * one query text serves each engine.
 */
#include "data/terms/DueReminders.h"

#include "data/DataModule.h"

#include <QRegularExpression>

#include <algorithm>

namespace velmora::duereminders {

// Example: today Monday, due Wednesday counts Tuesday and Wednesday, giving "осталось 2 раб. дн.";
// due Friday, today Saturday counts no working day, giving "срок истёк".
QString termText(const WorkCalendar& calendar, const QDate& today, const QDate& due)
{
    if (!due.isValid())
        return {};
    if (due == today)
        return QStringLiteral("срок истекает сегодня");
    if (due > today)
        return QStringLiteral("осталось %1 раб. дн.").arg(calendar.workingDaysBetween(today, due));
    // Between a due date on a day off and the next working day no working day is lost.
    const int late = calendar.workingDaysBetween(due, today);
    return late > 0 ? QStringLiteral("просрочено на %1 раб. дн.").arg(late) : QStringLiteral("срок истёк");
}

QList<DueReminder> forCurrentUser(DataModule& dm)
{
    QList<DueReminder> out;
    const qint64 user = dm.user().id;
    // No signed-in user, an id of zero or less, gives no reminders.
    if (user <= 0)
        return out;
    Database& db = dm.db();
    const QDate today = dm.today();
    static const QRegularExpression yearTable(QStringLiteral("^inquiries(\\d{4})$"));
    for (const QString& table : db.tables(QStringLiteral("inquiries%"))) {
        const auto m = yearTable.match(table);
        if (!m.hasMatch())
            continue;
        // The warning period is the kind's; a kind without one warns 5 days ahead as a new kind does.
        const QString sql = QStringLiteral(
                                "SELECT i.id, i.inquiry_type, i.reg_id, i.count, i.declarant, i.due_date FROM %1 i "
                                "LEFT JOIN v_inqtype k ON k.id = i.inquiry_type "
                                "WHERE i.user_id = ?1 AND COALESCE(i.result_id, 0) < 1 AND i.due_date IS NOT NULL "
                                "AND i.due_date <> '' AND %2 - %3 <= COALESCE(k.due_warn, 5)")
                                .arg(table, db.engine().dayNumber(QStringLiteral("i.due_date")), db.engine().dayNumber(QStringLiteral("?2")));
        QList<QVariantList> rows;
        try {
            rows = db.rows(sql, {user, today});
        } catch (const DbError&) {
            continue; // a year made by a foreign tool without these columns
        }
        for (const QVariantList& r : rows) {
            DueReminder d;
            d.year = m.captured(1).toInt();
            d.id = r.value(0).toLongLong();
            d.number = dm.FullRegNumber(r.value(1).toLongLong(), r.value(2).toLongLong(), r.value(3).toLongLong());
            d.applicant = r.value(4).toString();
            d.due = storedDate(r.value(5));
            // The SQL only rules out NULL and empty text, so a stored value that does not parse as
            // a date is dropped here.
            if (!d.due.isValid())
                continue;
            // Negative for an overdue inquiry, since the calendar counts backwards when the due
            // date is before today.
            d.workingDaysLeft = dm.calendar().workingDaysBetween(today, d.due);
            d.overdue = d.due < today;
            d.term = termText(dm.calendar(), today, d.due);
            out.append(d);
        }
    }
    // stable_sort keeps table and row order among inquiries due on the same day.
    std::stable_sort(out.begin(), out.end(), [](const DueReminder& a, const DueReminder& b) { return a.due < b.due; });
    return out;
}

} // namespace velmora::duereminders
