#pragma once

#include <QByteArray>
#include <QString>

// Windows Cyrillic (code page 1251) at the file boundary: the configuration file, the place
// lists, the SQL scripts and the HTML reports are stored in it, everything in memory is QString.
namespace velmora::cp1251 {

// Bytes in code page 1251 to text. The one byte the code page leaves undefined (0x98)
// becomes U+FFFD.
QString decode(const QByteArray& bytes);

// Text to code page 1251; every character the code page lacks becomes '?'.
QByteArray encode(const QString& text);

// Reads a whole code page 1251 file. Returns false, leaving *text alone, when the file
// cannot be opened.
bool readTextFile(const QString& path, QString* text);

// Replaces the file with the bytes through a temporary file in the same folder, so a failure
// (a full disk included) never leaves half a file or an empty one behind: the old file stays
// whole and the temporary file is removed. Throws velmora::Error naming the file and the reason.
void writeFileAtomically(const QString& path, const QByteArray& bytes);

} // namespace velmora::cp1251
