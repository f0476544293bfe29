/*
 * Decides whether a file may be read back, returning 0 when it is free, 1 when it does not exist
 * and 2 when another program appears to hold it. FileIsFree checks that the file exists, then
 * looks for owner files beside it. On Linux it then probes fcntl and flock locks and scans /proc
 * for other processes that have the file open for writing; elsewhere it tries to open the file for
 * reading and writing. The helpers share no state, and each returns false whenever it cannot tell,
 * so a failed probe counts as free.
 */
#include "answers/FileIsFree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#if defined(Q_OS_LINUX)

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace velmora {

namespace {

// Word processors mark a document they have open with a small file beside it.
bool ownerFileExists(const QFileInfo& file)
{
    const QDir dir = file.absoluteDir();
    const QString name = file.fileName();
    // For "report.docx" the candidates are ".~lock.report.docx#" and "~$report.docx", and the loop
    // below adds "~$eport.docx" and "~$port.docx".
    QStringList owners{QStringLiteral(".~lock.") + name + QLatin1Char('#'), QStringLiteral("~$") + name};
    // Word shortens the name it puts after "~$" by one or two characters.
    for (int cut : {1, 2})
        if (name.size() > cut)
            owners << QStringLiteral("~$") + name.mid(cut);
    for (const QString& owner : owners)
        if (QFileInfo::exists(dir.filePath(owner)))
            return true;
    return false;
}

#if defined(Q_OS_LINUX)

bool lockedByAnotherProcess(const QByteArray& path)
{
    // A read-only descriptor is enough for both lock probes; a file that cannot be opened is
    // reported as not locked.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct flock probe = {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    // F_GETLK with l_start and l_len left at zero asks about a write lock over the whole file; the
    // kernel sets l_type to F_UNLCK when nothing conflicts and otherwise describes the conflicting
    // lock.
    bool locked = ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    if (!locked) {
        // flock locks are separate from fcntl locks, so when the fcntl probe finds nothing, an
        // exclusive non-blocking flock is taken and released at once; only EWOULDBLOCK counts as
        // held, and any other error leaves the file free.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::flock(fd, LOCK_UN);
        else
            locked = errno == EWOULDBLOCK;
    }
    ::close(fd);
    return locked;
}

bool openForWritingElsewhere(const QByteArray& path)
{
    struct stat target = {};
    if (::stat(path.constData(), &target) != 0)
        return false;
    // This process's own descriptors are skipped so that the program does not see itself as the
    // holder.
    const QString self = QString::number(::getpid());
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        // Non-numeric entries of /proc, such as "self", are not processes and are passed over.
        if (pid == self || !pid.front().isDigit())
            continue;
        const QString fdDir = QStringLiteral("/proc/") + pid + QStringLiteral("/fd");
        // Other users' processes cannot be listed; they are simply not seen.
        const QStringList fds = QDir(fdDir).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& fd : fds) {
            struct stat st = {};
            // stat follows the descriptor's link to the opened file, so matching device and inode
            // finds the same file even when it was opened by another path or a hard link.
            if (::stat(QFile::encodeName(fdDir + QLatin1Char('/') + fd).constData(), &st) != 0)
                continue;
            if (st.st_dev != target.st_dev || st.st_ino != target.st_ino)
                continue;
            QFile info(QStringLiteral("/proc/") + pid + QStringLiteral("/fdinfo/") + fd);
            if (!info.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray& line : info.readAll().split('\n')) {
                if (!line.startsWith("flags:"))
                    continue;
                bool ok = false;
                // fdinfo prints the open flags in octal after "flags:"; for "flags:\t0100002" the
                // access bits are 2 (O_RDWR), which is not O_RDONLY, so the file counts as held.
                const int flags = line.mid(6).trimmed().toInt(&ok, 8);
                if (ok && (flags & O_ACCMODE) != O_RDONLY)
                    return true;
            }
        }
    }
    return false;
}

#endif

} // namespace

int FileIsFree(const QString& path)
{
    const QFileInfo file(path);
    if (!file.exists())
        return 1;
    if (ownerFileExists(file))
        return 2;
#if defined(Q_OS_LINUX)
    // The absolute path is encoded into the bytes the system calls expect.
    const QByteArray native = QFile::encodeName(file.absoluteFilePath());
    if (lockedByAnotherProcess(native) || openForWritingElsewhere(native))
        return 2;
#else
    // Elsewhere a program that holds the file denies other openers.
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return 2;
#endif
    return 0;
}

} // namespace velmora
