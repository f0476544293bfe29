#pragma once

#include <QString>

namespace velmora {

// Files shipped inside the program (the schema scripts), for making new base folders.
void initCoreResources();
// ":/schema/sqlite.sql" and ":/schema/sqlite_y.sql" as raw bytes (code page 1251).
QByteArray shippedFile(const QString& resourcePath);

} // namespace velmora
