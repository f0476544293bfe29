#pragma once

#include <QString>

namespace velmora {

// Files shipped inside the program (the schema scripts), for making new base folders.
void initCoreResources();
// ":/schema/sqlite.sql" and ":/schema/sqlite_y.sql" as raw bytes (code page 1251).
QByteArray shippedFile(const QString& resourcePath);

// The report templates a base folder keeps for the office to adjust (president.xlsx,
// report_y.xlsx, table.html), as ":/templates/<name>" ships them.
inline constexpr const char* kShippedReportTemplates[] = {"president.xlsx", "report_y.xlsx", "table.html"};

// Writes the shipped report templates into the folder where they are missing; an office's own
// templates are never replaced. Returns false when one could not be written.
bool installReportTemplates(const QString& baseFolder);

} // namespace velmora
