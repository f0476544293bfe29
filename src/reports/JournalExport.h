#pragma once

#include <QString>

#include <functional>

namespace velmora {

class DataModule;

// Writes the journal's rows as shown (tab, filters, search, sort) into a workbook: the full
// registration number, topic, subject, details, applicant, address, registration date, result
// and answer date, one row each from row 3 under bold headers in row 2. The journal's cursor is
// not moved. `progress(done, total)` returning false stops the export; what was written is saved.
// Returns false when it was stopped.
bool ExportJournal(DataModule& dm, const QString& path, const std::function<bool(int, int)>& progress = {});

} // namespace velmora
