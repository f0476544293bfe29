#pragma once

#include <QByteArray>
#include <QString>

// The calls that differ between operating systems, kept in one place so the rest of the code
// stays portable.
namespace velmora::platform {

// Writes the bytes to a new file in the folder of path, forces them to disk and renames that
// file over path. On failure the old file is untouched, the new one is removed, and the reason
// is returned in Russian; on success the result is empty.
QString replaceFile(const QString& path, const QByteArray& bytes);

} // namespace velmora::platform
