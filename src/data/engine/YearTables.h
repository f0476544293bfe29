#pragma once

#include <QString>

namespace velmora::yeartables {

// The year-table scripts (sqlite_y.sql, postgresql_y.sql) name their tables with 0000 in four
// head lines; these are rewritten per year, so a script shorter than the last one is unusable.
inline constexpr int kLastHeadLine = 68;

// The script with its head lines naming the tables of `year`; empty when it is too short.
QString createScript(const QString& script, int year);

// The indexes of a year's tables, on either engine (each made only when missing).
QString indexScript(int year);

// The year of inquiriesYYYY, documentsYYYY, ordersYYYY or executivesYYYY; 0 for any other name.
int yearOf(const QString& table);

} // namespace velmora::yeartables
