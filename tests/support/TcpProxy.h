#pragma once

#include <QByteArray>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace velmora::test {

// A TCP proxy on 127.0.0.1 between a client and a server, in a thread of its own: it passes
// the bytes both ways, each chunk after a delay when asked (a slow link), counts what the
// client sends, and cuts the connections when told, or right after passing on a chunk that
// holds a given text (the server gets it, the client never hears the answer).
class TcpProxy {
public:
    TcpProxy(int serverPort, int delayMs = 0);
    ~TcpProxy();
    TcpProxy(const TcpProxy&) = delete;
    TcpProxy& operator=(const TcpProxy&) = delete;

    int port() const { return m_port; }
    // The next chunk from a client that holds `text` is passed on, then every connection is cut.
    void cutAfterClientSends(const QByteArray& text);
    void cutAll();
    // Chunks the clients sent so far: with one statement in flight at a time, its round trips.
    qint64 clientChunks() const { return m_clientChunks.load(); }
    void setDelayMs(int ms) { m_delayMs.store(ms); }

private:
    struct State;
    void run();

    int m_serverPort;
    int m_port = 0;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    std::atomic<int> m_delayMs;
    std::atomic<qint64> m_clientChunks{0};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_cutNow{false};
    std::mutex m_mutex; // guards m_cutText
    QByteArray m_cutText;
    std::thread m_thread;
};

} // namespace velmora::test
