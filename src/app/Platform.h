#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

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

// Makes the C library's character type UTF-8 when the environment gave none (cron, a container,
// a minimal install with no LANG): libarchive and external programs convert file names through
// it, and a name like "Ответы/1.rtf" cannot pass through ASCII. Call it after the application
// object is made, since that sets the locale from the environment. The variables are set too, so
// that programs started from here (LibreOffice, pg_dump) see the same. Returns false when no
// UTF-8 locale could be set at all.
bool useUtf8Codeset();

// True when the C library currently converts characters as UTF-8.
bool codesetIsUtf8();

// While it lives, an interrupt (SIGINT, SIGTERM) first removes the files and then the (empty)
// folders named, and only then ends the process as the signal would have: work files of a
// long operation (a database copy, a partial archive) do not outlive a killed process. Only
// one may live at a time; the previous handlers come back when it goes.
class RemovedOnInterrupt {
public:
    RemovedOnInterrupt(const QStringList& files, const QStringList& folders);
    ~RemovedOnInterrupt();
    RemovedOnInterrupt(const RemovedOnInterrupt&) = delete;
    RemovedOnInterrupt& operator=(const RemovedOnInterrupt&) = delete;
};

} // namespace velmora::platform
