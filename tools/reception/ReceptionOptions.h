#pragma once

// The command line of velmora-reception.

#include <QString>
#include <QStringList>

#include <optional>

namespace velmora::reception {

struct ListenAddress {
    QString host = QStringLiteral("127.0.0.1");
    int port = 0; // 0: any free port
    // "ADDR:PORT", "[v6]:PORT", ":PORT" or "PORT" (127.0.0.1 then); false when not an address.
    static std::optional<ListenAddress> parse(const QString& text);
};

struct ReceptionOptions {
    QString db;
    QString files;
    QString config;
    ListenAddress listen;
    std::optional<ListenAddress> officeListen;
    // "/" or "/a/b/": where the office end answers. On the public listener only a long secret
    // path is accepted.
    QString officePath = QStringLiteral("/");
    bool officePathGiven = false;
};

extern const char* const kUsage;

// The shortest secret office path (without its slashes) that may be served on the public listener.
constexpr int kMinSecretPath = 16;

// Reads the arguments (without the program name). Returns the exit status when there is nothing
// more to do: 0 after --help (usage in `out`), 2 for bad arguments (the reason in `error`).
std::optional<int> parseOptions(const QStringList& args, ReceptionOptions& o, QString& error);

} // namespace velmora::reception
