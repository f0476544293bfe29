#pragma once

#include "app/Error.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace velmora {

// The service could not be reached: no route, refused, name not resolved, or no answer in time.
// `detail` is the HTTP library's own text.
class WebConnectionError : public Error {
public:
    explicit WebConnectionError(const QString& detail) : Error(detail), m_detail(detail) {}
    const QString& detail() const noexcept { return m_detail; }

private:
    QString m_detail;
};

struct WebClientOptions {
    QString url;
    bool useProxy = false;
    QString proxyServer;
    int proxyPort = 0;
    QString proxyUser;
    QString proxyPassword;
    int connectTimeoutSec = 10;
    int timeoutSec = 60;
    int maxReplyMB = 8; // a longer reply is cut off with an Error
};

using FormFields = QList<QPair<QString, QString>>;

// HTTP client of the office's web service on libcurl's easy interface. One handle lives for
// the client's life, so the cookies the service sets are sent back for the rest of the run.
class WebClient {
public:
    explicit WebClient(const WebClientOptions& options);
    ~WebClient();
    WebClient(const WebClient&) = delete;
    WebClient& operator=(const WebClient&) = delete;

    const WebClientOptions& options() const { return m_options; }

    // The body of the reply. Throws WebConnectionError when the service cannot be reached and
    // Error for an HTTP error status, a reply longer than maxReplyMB or any other transfer failure.
    QByteArray get();
    QByteArray post(const FormFields& fields);

    // "application/x-www-form-urlencoded" from UTF-8: a blank becomes "+".
    static QByteArray formEncode(const FormFields& fields);

private:
    QByteArray perform(const QByteArray* postBody);

    WebClientOptions m_options;
    void* m_curl = nullptr; // CURL*
};

} // namespace velmora
