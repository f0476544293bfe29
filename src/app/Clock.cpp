/*
 * Fixed values live in file-level variables that replace the system clock until they are reset
 * with an invalid date or zero milliseconds.
 */
#include "app/Clock.h"

#include <QDateTime>

namespace velmora {

namespace {
QDate g_fixed;
qint64 g_fixedMs = 0;
} // namespace

QDate Clock::today()
{
    return g_fixed.isValid() ? g_fixed : QDate::currentDate();
}

void Clock::setToday(const QDate& d)
{
    g_fixed = d;
}

qint64 Clock::nowMs()
{
    return g_fixedMs != 0 ? g_fixedMs : QDateTime::currentMSecsSinceEpoch();
}

void Clock::setNowMs(qint64 ms)
{
    g_fixedMs = ms;
}

} // namespace velmora
