#pragma once

#include <QDate>

namespace velmora {

// "Today" for the whole program; tests fix it.
class Clock {
public:
    static QDate today();
    static void setToday(const QDate& d); // invalid date returns to the system clock
    // Milliseconds since the epoch of the wall clock (shared by workstations, unlike a steady
    // clock); tests move it so that nobody waits.
    static qint64 nowMs();
    static void setNowMs(qint64 ms); // 0 returns to the system clock
};

} // namespace velmora
