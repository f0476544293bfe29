#include "app/Platform.h"

#include <QFile>
#include <QFileInfo>

#if defined(Q_OS_UNIX)
#include <QRandomGenerator>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <langinfo.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <QSaveFile>
#endif

namespace velmora::platform {

#if defined(Q_OS_UNIX)

namespace {

QString reasonOf(int error)
{
    switch (error) {
    case ENOSPC:
        return QStringLiteral("на диске нет места");
#ifdef EDQUOT
    case EDQUOT:
        return QStringLiteral("исчерпана дисковая квота");
#endif
    case EFBIG:
        return QStringLiteral("превышен допустимый размер файла");
    case EACCES:
    case EPERM:
        return QStringLiteral("нет доступа");
    case EROFS:
        return QStringLiteral("диск доступен только для чтения");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("папка не найдена");
    case EISDIR:
        return QStringLiteral("на этом месте находится папка");
    case EIO:
        return QStringLiteral("ошибка ввода-вывода");
    default:
        return QStringLiteral("ошибка системы %1 (%2)").arg(error).arg(QString::fromLocal8Bit(std::strerror(error)));
    }
}

bool writeAll(int fd, const QByteArray& bytes)
{
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

} // namespace

QString replaceFile(const QString& path, const QByteArray& bytes)
{
    // A link stays a link: the file it points to is the one replaced.
    const QFileInfo info(path);
    const QString real = info.isSymLink() && !info.canonicalFilePath().isEmpty() ? info.canonicalFilePath() : path;
    const QByteArray target = QFile::encodeName(real);
    if (QFileInfo(real).isDir())
        return reasonOf(EISDIR);
    // A file made read-only is not replaced behind its owner's back.
    if (::access(target.constData(), F_OK) == 0 && ::access(target.constData(), W_OK) != 0)
        return reasonOf(errno);

    // The new file starts with the mode a new file gets (umask applies), or the old file's.
    int fd = -1;
    QByteArray temp;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = target + ".tmp" + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return reasonOf(errno);
    }
    if (fd < 0)
        return reasonOf(EEXIST);
    struct stat old = {};
    if (::stat(target.constData(), &old) == 0)
        ::fchmod(fd, old.st_mode & 07777);

    // A full disk may show only at fsync or close (network file systems), so both count; a
    // file system that cannot sync at all is no reason to refuse the write.
    bool ok = writeAll(fd, bytes) && (::fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP);
    int error = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(temp.constData(), target.constData()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temp.constData());
        return reasonOf(error);
    }
    return QString();
}

bool renameOver(const QString& from, const QString& to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

bool codesetIsUtf8()
{
    const char* codeset = nl_langinfo(CODESET);
    return codeset && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0);
}

bool useUtf8Codeset()
{
    if (codesetIsUtf8())
        return true;
    // C.UTF-8 is built into glibc 2.35 and later; the others are for systems that generate it.
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8", "ru_RU.UTF-8"}) {
        if (std::setlocale(LC_CTYPE, name) && codesetIsUtf8()) {
            // LC_ALL would override LC_CTYPE in a child; it is C or POSIX here, so only the
            // character type changes.
            if (qEnvironmentVariableIsSet("LC_ALL"))
                qputenv("LC_ALL", name);
            qputenv("LC_CTYPE", name);
            return true;
        }
    }
    return false;
}

namespace {

// The handler may only use what is safe in a signal handler: the paths are kept as bytes in
// fixed storage, filled before the handler can see them.
constexpr int kMaxPaths = 12;
constexpr int kMaxPathBytes = 4096;
char g_paths[kMaxPaths][kMaxPathBytes];
bool g_isFolder[kMaxPaths];
volatile sig_atomic_t g_pathCount = 0;
struct sigaction g_previousInt, g_previousTerm;

extern "C" void removeAndEnd(int signal)
{
    const int n = g_pathCount;
    for (int i = 0; i < n; ++i)
        if (!g_isFolder[i])
            ::unlink(g_paths[i]);
    for (int i = 0; i < n; ++i)
        if (g_isFolder[i])
            ::rmdir(g_paths[i]);
    // Ended by the signal, as without this handler.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

} // namespace

RemovedOnInterrupt::RemovedOnInterrupt(const QStringList& files, const QStringList& folders)
{
    g_pathCount = 0;
    int n = 0;
    auto add = [&](const QString& path, bool folder) {
        const QByteArray bytes = QFile::encodeName(path);
        if (n >= kMaxPaths || bytes.isEmpty() || bytes.size() >= kMaxPathBytes)
            return;
        std::memcpy(g_paths[n], bytes.constData(), size_t(bytes.size()) + 1);
        g_isFolder[n] = folder;
        ++n;
    };
    for (const QString& f : files)
        add(f, false);
    for (const QString& f : folders)
        add(f, true);
    g_pathCount = n;
    struct sigaction action = {};
    action.sa_handler = removeAndEnd;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    ::sigaction(SIGINT, &action, &g_previousInt);
    ::sigaction(SIGTERM, &action, &g_previousTerm);
    // A signal the process was told to ignore (a job started in the background) stays ignored.
    if (g_previousInt.sa_handler == SIG_IGN)
        ::sigaction(SIGINT, &g_previousInt, nullptr);
    if (g_previousTerm.sa_handler == SIG_IGN)
        ::sigaction(SIGTERM, &g_previousTerm, nullptr);
}

RemovedOnInterrupt::~RemovedOnInterrupt()
{
    ::sigaction(SIGINT, &g_previousInt, nullptr);
    ::sigaction(SIGTERM, &g_previousTerm, nullptr);
    g_pathCount = 0;
}

#else

bool renameOver(const QString& from, const QString& to)
{
    // no atomic replacement through Qt: the old file goes first
    QFile::remove(to);
    return QFile::rename(from, to);
}

// Windows ends a console program without a signal handler's chance; the next run removes
// what is left.
RemovedOnInterrupt::RemovedOnInterrupt(const QStringList&, const QStringList&) {}
RemovedOnInterrupt::~RemovedOnInterrupt() = default;

QString replaceFile(const QString& path, const QByteArray& bytes)
{
    // QSaveFile renames even when its buffered data failed to reach the file at the final
    // flush, so the flush is checked before committing.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        file.commit(); // removes the new file
        return reason;
    }
    if (!file.commit())
        return file.errorString();
    return QString();
}

// Windows passes file names as UTF-16 and libarchive writes UTF-8 names there without the
// C library's locale.
bool codesetIsUtf8() { return true; }
bool useUtf8Codeset() { return true; }

#endif

} // namespace velmora::platform
