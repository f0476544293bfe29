/*
 * Reports each year step as yearStepped(from, to). In no-year mode the shown value never moves and
 * from is 0.
 */
#include "ui/widgets/YearSpinBox.h"

namespace velmora {

void YearSpinBox::setNoYear(bool on, int calendarYear)
{
    constexpr int kFirstYear = 2005;
    m_noYear = on;
    m_calendarYear = calendarYear;
    setSpecialValueText(on ? QStringLiteral("—") : QString());
    // The minimum shows as the special text, so the value one below 2005 displays the dash.
    setMinimum(on ? kFirstYear - 1 : kFirstYear);
    if (on)
        setValue(minimum());
}

void YearSpinBox::stepBy(int steps)
{
    if (m_noYear) {
        // With calendar year 2024, up offers 2024 and down offers 2023, kept within the real
        // range.
        const int to = qBound(minimum() + 1, m_calendarYear + (steps > 0 ? 0 : -1), maximum());
        Q_EMIT yearStepped(0, to);
        return;
    }
    const int from = value();
    const int to = from + steps;
    if (to < minimum() || to > maximum())
        return; // a click past the range changes nothing
    QSpinBox::stepBy(steps);
    Q_EMIT yearStepped(from, to);
}

} // namespace velmora
