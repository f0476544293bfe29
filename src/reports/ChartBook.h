#pragma once

#include "data/journal/ChartCounts.h"
#include "reports/Workbook.h"

#include <memory>

namespace velmora {

// The chart's points as a workbook: sheet "Отчёт", the period and the kind in A1, then one row
// per point with its name and count. An empty chart gives the title alone.
std::unique_ptr<Workbook> chartWorkbook(const QString& kindCaption, const QDate& start, const QDate& end,
                                        const QList<ChartGroup>& groups);

// "Диаграмма 01.01.2026–12.12.2026.xlsx"
QString chartWorkbookName(const QDate& start, const QDate& end);

} // namespace velmora
