#pragma once

#include <QDate>
#include <QHash>
#include <QString>

namespace velmora {

class Database;

// The office's rules for terms, kept in the shared settings rows.
struct DeadlineSettings {
    bool moveToWorkingDay = false; // a due date on a non-working day moves to the next working one
    int maxExtensions = 1;
    bool reminders = true; // the notice of due and overdue inquiries after sign-in
};

// The production calendar: weekends, the federal non-working holidays with the labour code's
// moved days off, and the office's own marks (decreed transfers, working Saturdays) kept in the
// shared table calendar_days. Computed days are never stored, so a mark is only ever a
// departure from the rules.
class WorkCalendar {
public:
    enum class Day { Working, Weekend, Holiday, MovedDayOff, MarkedWorking, MarkedOff };

    // The first year of the present holiday list; earlier years get weekends only.
    static constexpr int kFirstRuleYear = 2013;

    // Rules only, no marks.
    static Day computed(const QDate& day);
    static bool isHoliday(const QDate& day);

    // Loads every mark from calendar_days (absent table: no marks).
    void load(Database& db);
    // Stores the day as working or not; a day that then matches the rules loses its mark.
    void setWorking(Database& db, const QDate& day, bool working);
    // Marks without a database, for callers that keep them elsewhere.
    void mark(const QDate& day, bool working) { m_marks.insert(day, working); }

    Day kind(const QDate& day) const;
    bool isWorking(const QDate& day) const;
    bool isMarked(const QDate& day) const { return m_marks.contains(day); }
    // The day itself when it is working, otherwise the next working day.
    QDate nextWorkingDay(const QDate& day) const;
    // Working days after `from` up to and including `to` (negative when `to` is earlier).
    int workingDaysBetween(const QDate& from, const QDate& to) const;

private:
    QHash<QDate, bool> m_marks;
};

} // namespace velmora
