/*
 * Stands between a test client and a server port on loopback and passes bytes on each way after a
 * set delay. It can also cut connections: all at once, or the one whose client sends a given text.
 * The constructor listens on a free loopback port and starts run on its own thread. Other threads
 * reach run only through atomic flags, the mutex-held cut text, and a byte on the wake pipe that
 * ends a waiting poll. Each turn of run sends the queued chunks that are due, polls with a timeout
 * set by the earliest pending chunk, accepts new clients, and queues fresh reads.
 */
#include "support/TcpProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <stdexcept>
#include <vector>

namespace velmora::test {

namespace {

using Clock = std::chrono::steady_clock;

// Bytes read from one side, held until due, and then sent to the other side in arrival order.
struct Chunk {
    Clock::time_point due;
    QByteArray bytes;
};

// One client's connection and its server side, with what waits to be passed on each way.
struct Pair {
    int client = -1;
    int server = -1;
    std::deque<Chunk> toServer, toClient;
    // Set once the client's cut text has been seen: replies from the server are dropped, and the
    // pair closes once toServer is empty.
    bool cutAfterFlush = false;
};

void closePair(Pair& p)
{
    if (p.client >= 0)
        ::close(p.client);
    if (p.server >= 0)
        ::close(p.server);
    // A client of -1 is what the sweep after each flush uses to remove the pair.
    p.client = p.server = -1;
}

bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE
        // that would end the test program.
        const ssize_t n = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

int noDelay(int fd)
{
    // Without Nagle's algorithm, small chunks leave at once, so the proxy's delay is the only one
    // added.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

} // namespace

TcpProxy::TcpProxy(int serverPort, int delayMs) : m_serverPort(serverPort), m_delayMs(delayMs)
{
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, and getsockname reads it back into m_port.
    a.sin_port = 0;
    socklen_t len = sizeof a;
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_listen, 64) != 0
        || ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len) != 0 || ::pipe(m_wake) != 0)
        throw std::runtime_error("proxy: cannot listen");
    m_port = ntohs(a.sin_port);
    m_thread = std::thread([this] { run(); });
}

TcpProxy::~TcpProxy()
{
    // The byte on the wake pipe ends a poll that could otherwise wait forever when nothing is
    // queued.
    m_stop = true;
    (void)!::write(m_wake[1], "x", 1);
    m_thread.join();
    ::close(m_listen);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

void TcpProxy::cutAfterClientSends(const QByteArray& text)
{
    std::lock_guard lock(m_mutex);
    // Only the next client chunk that contains the text, on any connection, is cut; the text is
    // cleared when it matches.
    m_cutText = text;
}

void TcpProxy::cutAll()
{
    m_cutNow = true;
    (void)!::write(m_wake[1], "x", 1);
}

void TcpProxy::run()
{
    std::vector<Pair> pairs;
    std::vector<char> buffer(64 * 1024);
    while (!m_stop) {
        // exchange clears the request as it takes it, so each call to cutAll closes the
        // connections once.
        if (m_cutNow.exchange(false)) {
            for (Pair& p : pairs)
                closePair(p);
        }
        // Pass on what is due; find when the next chunk is.
        const auto now = Clock::now();
        int timeoutMs = -1;
        for (Pair& p : pairs) {
            for (auto* queue : {&p.toServer, &p.toClient}) {
                const int to = queue == &p.toServer ? p.server : p.client;
                // Checking the fd stops the loop when closePair has already run for this pair
                // during the same flush.
                while (!queue->empty() && queue->front().due <= now && to >= 0) {
                    if (!writeAll(to, queue->front().bytes)) {
                        closePair(p);
                        break;
                    }
                    queue->pop_front();
                }
                if (!queue->empty()) {
                    // The wait is rounded down to whole milliseconds, so one is added so that poll
                    // does not wake just before the chunk is due. A chunk due in 2.7 ms gives a 3
                    // ms timeout; -1 means nothing is queued, and poll waits only for events.
                    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(queue->front().due - now).count();
                    timeoutMs = timeoutMs < 0 ? int(wait) + 1 : std::min(timeoutMs, int(wait) + 1);
                }
            }
            if (p.cutAfterFlush && p.toServer.empty())
                closePair(p);
        }
        // Closed pairs are removed before the poll list is built, so entry 2+2i always belongs to
        // pairs[i].
        std::erase_if(pairs, [](const Pair& p) { return p.client < 0; });

        std::vector<pollfd> fds{{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        // A pair added by accept below has no poll entries this turn, so only the first polled
        // pairs are read.
        const size_t polled = pairs.size(); // a connection accepted below has no entry yet
        for (const Pair& p : pairs) {
            fds.push_back({p.client, POLLIN, 0});
            fds.push_back({p.server, POLLIN, 0});
        }
        // A failed poll, interrupted by a signal for example, starts the turn over.
        if (::poll(fds.data(), nfds_t(fds.size()), timeoutMs) < 0)
            continue;
        if (fds[1].revents) {
            // The wake bytes are drained so the pipe does not stay readable and keep poll from
            // waiting.
            char drain[16];
            (void)!::read(m_wake[0], drain, sizeof drain);
        }
        if (fds[0].revents & POLLIN) {
            const int client = ::accept(m_listen, nullptr, nullptr);
            if (client >= 0) {
                const int server = ::socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in a{};
                a.sin_family = AF_INET;
                a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                a.sin_port = htons(uint16_t(m_serverPort));
                // When the server cannot be reached, the client is closed at once and sees its
                // connection end.
                if (server >= 0 && ::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
                    Pair p;
                    p.client = noDelay(client);
                    p.server = noDelay(server);
                    pairs.push_back(std::move(p));
                } else {
                    ::close(client);
                    if (server >= 0)
                        ::close(server);
                }
            }
        }
        const auto arrived = Clock::now();
        // Every chunk read this turn is due one delay after now: with 50 ms, data read at t leaves
        // at t+50 ms or later.
        const auto due = arrived + std::chrono::milliseconds(m_delayMs.load());
        for (size_t i = 0; i < polled; ++i) {
            Pair& p = pairs[i];
            const pollfd& c = fds[2 + 2 * i];
            const pollfd& s = fds[3 + 2 * i];
            if (p.client < 0)
                continue;
            // A hang-up or error is read too: recv then returns 0 or less and the pair is closed.
            if (c.revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::recv(p.client, buffer.data(), buffer.size(), 0);
                if (n <= 0) {
                    closePair(p);
                    continue;
                }
                ++m_clientChunks;
                QByteArray bytes(buffer.data(), qsizetype(n));
                {
                    std::lock_guard lock(m_mutex);
                    // The text must appear within one received chunk; text split across two reads
                    // does not match.
                    if (!m_cutText.isEmpty() && bytes.contains(m_cutText)) {
                        m_cutText.clear();
                        // The server gets the chunk at once; the client never hears the answer.
                        ::shutdown(p.client, SHUT_RDWR);
                        // Stamped with the arrival time, this chunk reaches the server on the next
                        // turn without the usual delay.
                        p.toServer.push_back({arrived, bytes});
                        p.cutAfterFlush = true;
                        continue;
                    }
                }
                p.toServer.push_back({due, std::move(bytes)});
            }
            // The client branch may have closed the pair, so the server fd is checked before it is
            // read.
            if (p.server >= 0 && (s.revents & (POLLIN | POLLHUP | POLLERR))) {
                const ssize_t n = ::recv(p.server, buffer.data(), buffer.size(), 0);
                if (n <= 0) {
                    closePair(p);
                    continue;
                }
                if (!p.cutAfterFlush)
                    p.toClient.push_back({due, QByteArray(buffer.data(), qsizetype(n))});
            }
        }
    }
    // Connections still open when the proxy stops are closed here; the listening socket and pipe
    // are closed by the destructor.
    for (Pair& p : pairs)
        closePair(p);
}

} // namespace velmora::test
