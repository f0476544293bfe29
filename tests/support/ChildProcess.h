#pragma once

// Test-only POSIX: runs part of a test in a forked child whose limits or user differ from the
// test program's, the way a full disk or another user's account would.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <csignal>
#include <functional>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace velmora::test {

// Runs body in a child process and returns the text it returned. A child that dies, or does
// not finish within the timeout (it is killed then), gives a text saying so.
inline QString inChild(const std::function<QString()>& body, int timeoutMs = 30000)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return QStringLiteral("pipe failed");
    const pid_t pid = ::fork();
    if (pid < 0)
        return QStringLiteral("fork failed");
    if (pid == 0) {
        ::close(fds[0]);
        QByteArray out;
        try {
            out = body().toUtf8();
        } catch (...) {
            out = "unexpected exception";
        }
        for (qsizetype done = 0; done < out.size();) {
            const ssize_t n = ::write(fds[1], out.constData() + done, size_t(out.size() - done));
            if (n <= 0)
                break;
            done += n;
        }
        ::_exit(0); // nothing of the parent's state is torn down twice
    }
    ::close(fds[1]);
    QByteArray out;
    bool timedOut = false;
    for (;;) {
        pollfd p = {fds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, timeoutMs);
        if (ready == 0) {
            timedOut = true;
            ::kill(pid, SIGKILL);
            break;
        }
        if (ready < 0 && errno == EINTR)
            continue;
        char buf[4096];
        const ssize_t n = ready > 0 ? ::read(fds[0], buf, sizeof buf) : -1;
        if (n <= 0)
            break;
        out.append(buf, n);
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (timedOut)
        return QStringLiteral("child timed out");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return QStringLiteral("child died with status %1").arg(status);
    return QString::fromUtf8(out);
}

// In a child: files may grow to at most `bytes`, and a write beyond fails with EFBIG instead
// of killing the process, as a full disk fails a write.
inline bool limitFileSize(rlim_t bytes)
{
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit = {bytes, bytes};
    return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

// Runs body in a child process and kills it with SIGKILL after `delay`, as a power cut or a
// killed program stops it wherever it is. Returns false when the child ended before the kill.
inline bool killAfter(const std::function<void()>& body, std::chrono::microseconds delay)
{
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        body();
        ::_exit(0);
    }
    std::this_thread::sleep_for(delay);
    const bool killed = ::kill(pid, SIGKILL) == 0;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return killed && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// In a child run as root: a tmpfs of `bytes` mounted on the existing folder, in a mount
// namespace of the child's own, so the mount goes away with the child whatever happens.
// Returns why it could not (empty when mounted): only root may mount, and not even root in a
// chroot or an unprivileged container; callers skip their case then.
inline QString mountSmallDisk(const QString& folder, qsizetype bytes)
{
    if (::geteuid() != 0)
        return QStringLiteral("mounting a small file system needs root");
    const auto failed = [](const char* step) {
        return QStringLiteral("cannot mount a small file system here (%1: %2)")
            .arg(QString::fromLatin1(step), QString::fromLocal8Bit(std::strerror(errno)));
    };
    if (::unshare(CLONE_NEWNS) != 0)
        return failed("unshare");
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return failed("private /");
    const QByteArray options = "size=" + QByteArray::number(bytes);
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) != 0)
        return failed("tmpfs");
    return {};
}

// Root reads and writes any file whatever its permissions, and CI runs as root. A test that
// needs permissions to apply gives its files to the unprivileged user "nobody" and runs the
// part that must be refused in a child as that user. Any other user keeps its identity and
// its files: permissions apply to it already.
constexpr uid_t kUnprivileged = 65534;

inline bool handToUnprivilegedUser(const QString& path)
{
    return ::geteuid() != 0 || ::chown(QFile::encodeName(path).constData(), kUnprivileged, kUnprivileged) == 0;
}

// In a child.
inline bool dropRootPrivileges()
{
    if (::geteuid() != 0)
        return true;
    return ::setgroups(0, nullptr) == 0 && ::setgid(kUnprivileged) == 0 && ::setuid(kUnprivileged) == 0;
}

} // namespace velmora::test
