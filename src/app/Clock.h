#pragma once

#include <QDate>

namespace velmora {

// "Today" for the whole program; tests fix it.
class Clock {
public:
    static QDate today();
    static void setToday(const QDate& d); // invalid date returns to the system clock
};

} // namespace velmora
