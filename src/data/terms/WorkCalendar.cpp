#include "data/terms/WorkCalendar.h"

#include "data/engine/Database.h"

#include <array>

namespace velmora {

namespace {

bool isWeekend(const QDate& d) { return d.dayOfWeek() >= 6; }

// Holidays other than the New Year days: a day off taken on a weekend moves to the next working day.
constexpr std::array<std::pair<int, int>, 6> kMovable{{{2, 23}, {3, 8}, {5, 1}, {5, 9}, {6, 12}, {11, 4}}};

// Moved days off of one year, found by walking the holidays in date order so that two moves
// never land on the same day.
QList<QDate> movedDaysOff(int year)
{
    QList<QDate> moved;
    if (year < WorkCalendar::kFirstRuleYear)
        return moved;
    for (const auto& [month, dayOfMonth] : kMovable) {
        const QDate holiday(year, month, dayOfMonth);
        if (!isWeekend(holiday))
            continue;
        QDate d = holiday.addDays(1);
        while (isWeekend(d) || WorkCalendar::isHoliday(d) || moved.contains(d))
            d = d.addDays(1);
        moved << d;
    }
    return moved;
}

} // namespace

bool WorkCalendar::isHoliday(const QDate& d)
{
    if (!d.isValid() || d.year() < kFirstRuleYear)
        return false;
    if (d.month() == 1 && d.day() <= 8)
        return true;
    for (const auto& [month, dayOfMonth] : kMovable) {
        if (d.month() == month && d.day() == dayOfMonth)
            return true;
    }
    return false;
}

WorkCalendar::Day WorkCalendar::computed(const QDate& d)
{
    if (isHoliday(d))
        return Day::Holiday;
    if (isWeekend(d))
        return Day::Weekend;
    // A holiday late in December never moves into January, so the year's own list is enough.
    if (d.year() >= kFirstRuleYear && movedDaysOff(d.year()).contains(d))
        return Day::MovedDayOff;
    return Day::Working;
}

void WorkCalendar::load(Database& db)
{
    m_marks.clear();
    if (!db.tableExists(QStringLiteral("calendar_days")))
        return;
    for (const QVariantList& row : db.rows(QStringLiteral("SELECT day, working FROM calendar_days"))) {
        const QDate d = storedDate(row.value(0));
        if (d.isValid())
            m_marks.insert(d, row.value(1).toLongLong() != 0);
    }
}

void WorkCalendar::setWorking(Database& db, const QDate& day, bool working)
{
    const bool byRule = computed(day) == Day::Working;
    if (working == byRule)
        db.exec(QStringLiteral("DELETE FROM calendar_days WHERE day = ?1"), {day});
    else
        db.exec(db.engine().upsert(QStringLiteral("calendar_days"), {QStringLiteral("day"), QStringLiteral("working")},
                                   {QStringLiteral("day")}),
                {day, working ? 1 : 0});
    if (working == byRule)
        m_marks.remove(day);
    else
        m_marks.insert(day, working);
}

WorkCalendar::Day WorkCalendar::kind(const QDate& d) const
{
    const auto it = m_marks.constFind(d);
    if (it != m_marks.cend())
        return it.value() ? Day::MarkedWorking : Day::MarkedOff;
    return computed(d);
}

bool WorkCalendar::isWorking(const QDate& d) const
{
    const Day k = kind(d);
    return k == Day::Working || k == Day::MarkedWorking;
}

QDate WorkCalendar::nextWorkingDay(const QDate& day) const
{
    if (!day.isValid())
        return day;
    QDate d = day;
    // A year of marked days off would be a data error; stop rather than loop on it.
    for (int i = 0; i < 366 && !isWorking(d); ++i)
        d = d.addDays(1);
    return d;
}

int WorkCalendar::workingDaysBetween(const QDate& from, const QDate& to) const
{
    if (!from.isValid() || !to.isValid() || from == to)
        return 0;
    const bool forward = from < to;
    const QDate a = forward ? from : to;
    const QDate b = forward ? to : from;
    int n = 0;
    for (QDate d = a.addDays(1); d <= b; d = d.addDays(1))
        n += isWorking(d) ? 1 : 0;
    return forward ? n : -n;
}

} // namespace velmora
