#pragma once

#include <QDate>
#include <QList>
#include <QString>

namespace velmora {

class Database;

// The dimensions a chart groups the inquiries by, in the order of the chart window's list.
enum ChartDimension {
    ChartByKind = 0,
    ChartByTopic = 1,
    ChartByResult = 2,
    ChartByExecutive = 3,
    ChartByStatus = 4,
    ChartByCategory = 5,
};
constexpr int kChartDimensions = 6;

// Which date puts an inquiry into the period.
enum ChartDateKind {
    ChartByRegistration = 0, // "поступивших"
    ChartByExecution = 1,    // "исполненных"
};

// "вида обращения (журнала)", "темы обращения", ... as the chart window lists them.
QString chartDimensionTitle(int dimension);

struct ChartGroup {
    qint64 count = 0;
    QString name;
    bool operator==(const ChartGroup&) const = default;
};

// Counts the inquiries of the period (both days included) per group of the dimension.
// kind > 0 keeps that inquiry kind only. Every year table the period touches is read; a year
// without a table counts as none. Groups come in ascending order of count (then by name);
// a group without inquiries, and an inquiry without a group, do not appear.
// Throws velmora::Error for a dimension or date kind out of range.
QList<ChartGroup> CountForChart(Database& db, int kind, int dimension, const QDate& start, const QDate& end,
                                int dateKind);

} // namespace velmora
