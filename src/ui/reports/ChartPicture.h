#pragma once

#include "data/journal/ChartCounts.h"

#include <QImage>
#include <QList>
#include <QSize>

#include <QtCharts/QChart>

namespace velmora {

// The chart of the chart window: horizontal bars, one colour per point, each bar with its count;
// or a pie whose slices show their share. No title, legend at the bottom listing every point with
// its count, no value axis. Long names are shortened on the chart; the full name is the point's
// tool tip (see chartPointText).
QChart* makeChart(const QList<ChartGroup>& groups, bool pie);

// "Название — 5": a point as the legend and the tool tips show it.
QString chartPointText(const ChartGroup& group);

// The least size in which `groups` points stay legible; the window scrolls beyond it.
QSize chartMinimumSize(int groups, bool pie);
// The same for a chart made by makeChart, with room for its legend's longest entry.
QSize chartMinimumSize(const QChart& chart, int groups, bool pie);

// The chart drawn at `size`, without a window.
QImage renderChart(const QList<ChartGroup>& groups, bool pie, const QSize& size);

// Writes the image as BMP or PNG by the file's suffix (BMP when there is none). The file is
// replaced only when the whole image was written; false when it was not.
bool saveChartImage(const QImage& image, const QString& path);

} // namespace velmora
