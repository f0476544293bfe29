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

// Puts the finished file `from` in place of `to` in one step where the system can, so that
// a crash at any moment leaves either the old file or the new one. False when it failed; the
// old file is then still there.
bool renameOver(const QString& from, const QString& to);

} // namespace velmora::platform
