#pragma once

#include <QSpinBox>

namespace velmora {

// The year field: only its arrows switch the year; typing changes nothing.
class YearSpinBox : public QSpinBox {
    Q_OBJECT
public:
    using QSpinBox::QSpinBox;
    void stepBy(int steps) override;
    // Without a working year the box shows a dash, never a year that is not in force; a step
    // then offers the current calendar year (up) or the one before it (down).
    void setNoYear(bool on, int calendarYear);
    bool noYear() const { return m_noYear; }

Q_SIGNALS:
    void yearStepped(int from, int to);

private:
    bool m_noYear = false;
    int m_calendarYear = 0;
};

} // namespace velmora
