#pragma once

#include "data/history/ChangeHistory.h"

#include <QString>

#include <vector>

namespace velmora {

class HistoryText;

// Writes change history events into a workbook: a title, the chain's head at the time of the
// export ("N:HASH", for a later `velmora-history --verify --head`), then one row per event
// (number, date and time, user, action, year, registration number, description).
void ExportHistory(const std::vector<history::Event>& events, const HistoryText& text, const history::Head& head,
                   const QString& path);

} // namespace velmora
