// velmora-reception: the office's internet reception. Citizens submit inquiries and follow their
// status on its pages; Velmora's desktop lists and registers them through its office end.

#include "ReceptionConfig.h"
#include "ReceptionOptions.h"
#include "ReceptionServer.h"
#include "ReceptionStore.h"

#include "app/Error.h"
#include "app/Platform.h"
#include "common/ToolConsole.h"

#include <httplib.h>

#include <QCoreApplication>
#include <QDateTime>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <thread>

using namespace velmora;
using namespace velmora::reception;

namespace {

// Set by the signal handler and polled by main every 100 ms; atomic because it is written in a
// signal handler and read in the main loop.
std::atomic<bool> g_stop{false};

// Declared with C linkage for std::signal, and does nothing except set the flag.
extern "C" void onStopSignal(int)
{
    g_stop = true;
}

QString urlOf(const ListenAddress& a, int port, const QString& path)
{
    const QString host = a.host.contains(QLatin1Char(':')) ? QLatin1Char('[') + a.host + QLatin1Char(']') : a.host;
    return QStringLiteral("http://%1:%2%3").arg(host, QString::number(port), path);
}

// Binds to the address; the port taken (the one asked for, or a free one for 0), or -1.
int bind(httplib::Server& server, const ListenAddress& a)
{
    // The socket-options callback is the only place where the listening socket is visible here, so
    // the callback records it. The shared_ptr keeps that slot alive inside the lambda, which the
    // server stores.
    auto listening = std::make_shared<socket_t>(INVALID_SOCKET);
    server.set_socket_options([listening](socket_t sock) {
        httplib::default_socket_options(sock);
        *listening = sock;
    });
    const std::string host = a.host.toStdString();
    // Port 0 asks for any free port and returns the one the library chose; otherwise a successful
    // bind returns the port asked for, and a failed one returns -1.
    const int port = a.port == 0 ? server.bind_to_any_port(host) : server.bind_to_port(host, a.port) ? a.port : -1;
    // The library listens with a queue of five: a sixth browser connecting at the same moment
    // would wait a second for its retry. A second listen() only lengthens the queue.
    if (port > 0 && *listening != INVALID_SOCKET)
        ::listen(*listening, 128);
    return port;
}

// Configures a server before it is bound: the thread-pool size, the largest accepted body, read
// and write timeouts of 30 seconds, and a log line on stderr that passes through logLine, so the
// office path is not written out.
void setUp(httplib::Server& server, const QString& officePath, size_t maxPayload, size_t threads)
{
    // A browser keeps its connection (and so a thread) for a few seconds after each page.
    server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    server.set_payload_max_length(maxPayload);
    server.set_read_timeout(30, 0);
    server.set_write_timeout(30, 0);
    server.set_logger([officePath](const httplib::Request& req, const httplib::Response& res) {
        // The local time in ISO form starts each line; logLine supplies the rest.
        const QString line = QDateTime::currentDateTime().toString(Qt::ISODate) + QLatin1Char(' ')
            + logLine(officePath, req.method, req.path, res.status);
        std::fprintf(stderr, "%s\n", line.toUtf8().constData());
    });
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    platform::useUtf8Codeset();

    ReceptionOptions o;
    QString why;
    // A value means the program ends here: 0 asks for the usage text, and any other value means
    // the arguments were bad and why holds the reason.
    if (const std::optional<int> done = parseOptions(app.arguments().mid(1), o, why)) {
        if (*done == 0) {
            tool::out() << QString::fromUtf8(kUsage);
            tool::out().flush();
            return 0;
        }
        return tool::badArguments(why, kUsage);
    }

    // store is declared before reception, so reception, which holds a reference to it, is
    // destroyed first.
    std::unique_ptr<ReceptionStore> store;
    std::unique_ptr<Reception> reception;
    try {
        ReceptionConfig config = ReceptionConfig::load(o.config);
        store = std::make_unique<ReceptionStore>(o.db, o.files);
        reception = std::make_unique<Reception>(std::move(config), *store, o.officePath);
    } catch (const Error& e) {
        tool::err() << e.text() << '\n';
        tool::err().flush();
        return 1;
    }

    httplib::Server pub;
    std::unique_ptr<httplib::Server> office;
    // The public server's body limit comes from the configuration, since it must take citizens'
    // attachments.
    setUp(pub, o.officePath, size_t(reception->config().maxRequestBytes()), 32);
    // With a separate office address there are two servers, each with its own routes; without one,
    // both ends share the public server.
    if (o.officeListen) {
        office = std::make_unique<httplib::Server>();
        // Status reports are a few form fields.
        setUp(*office, o.officePath, 64 * 1024, 4);
        reception->servePublic(pub);
        reception->serveOffice(*office);
    } else {
        reception->serveBoth(pub);
    }

    const int pubPort = bind(pub, o.listen);
    if (pubPort <= 0) {
        tool::err() << QStringLiteral("Не удалось открыть адрес %1:%2 для страниц граждан (занят или недоступен).\n")
                           .arg(o.listen.host, QString::number(o.listen.port));
        tool::err().flush();
        return 1;
    }
    // Defaults to the public port, because in the single-server case the office URL uses that
    // port.
    int officePort = pubPort;
    if (office) {
        officePort = bind(*office, *o.officeListen);
        if (officePort <= 0) {
            tool::err() << QStringLiteral("Не удалось открыть адрес %1:%2 для входа канцелярии (занят или недоступен).\n")
                               .arg(o.officeListen->host, QString::number(o.officeListen->port));
            tool::err().flush();
            return 1;
        }
    }
    tool::out() << QStringLiteral("Страницы для граждан\t") << urlOf(o.listen, pubPort, QStringLiteral("/")) << '\n'
                << QStringLiteral("Вход канцелярии\t") << urlOf(office ? *o.officeListen : o.listen, officePort, o.officePath)
                << '\n';
    tool::out().flush();

    // Handlers are installed only after both binds have succeeded and the URLs are printed; a
    // signal before this point still ends the process the default way.
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
#ifndef _WIN32
    // Ignored so that writing to a connection the browser has closed returns an error instead of
    // ending the process.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    std::thread pubThread([&] { pub.listen_after_bind(); });
    std::thread officeThread;
    if (office)
        officeThread = std::thread([&] { office->listen_after_bind(); });
    while (!g_stop)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // stop makes each listen_after_bind return, so the joins below finish.
    pub.stop();
    if (office)
        office->stop();
    pubThread.join();
    if (officeThread.joinable())
        officeThread.join();
    return 0;
}
