#pragma once

// The two faces of the reception on cpp-httplib: the citizens' pages and the office end that
// Velmora's web client speaks to (the list of waiting inquiries, status reports, attachments).
// The office end is put only on the server it is given: an internal listener, or the public one
// under a secret path.

#include "FormToken.h"
#include "ReceptionConfig.h"
#include "ReceptionStore.h"

#include <QString>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace velmora::reception {

class Reception {
public:
    Reception(ReceptionConfig config, ReceptionStore& store, QString officePath);

    // The citizens' pages on `server`, and every other path answered "not found".
    void servePublic(httplib::Server& server);
    // The office end on `server` under the office path.
    void serveOffice(httplib::Server& server);
    // Both on one server: the office end under its secret path.
    void serveBoth(httplib::Server& server);

    const ReceptionConfig& config() const { return m_config; }

private:
    void routePublic(httplib::Server& server);
    void routeOffice(httplib::Server& server);
    void showForm(const httplib::Request& req, httplib::Response& res);
    void submit(const httplib::Request& req, httplib::Response& res);
    void showStatus(const httplib::Request& req, httplib::Response& res);
    void list(const httplib::Request& req, httplib::Response& res);
    void update(const httplib::Request& req, httplib::Response& res);
    void download(const httplib::Request& req, httplib::Response& res);

    // The sender's address: the peer, or the address a trusted proxy names.
    QString senderAddress(const httplib::Request& req) const;
    bool viaHttps(const httplib::Request& req) const;
    // The session cookie of the request, or a new one set on the response.
    QString session(const httplib::Request& req, httplib::Response& res) const;

    ReceptionConfig m_config;
    ReceptionStore& m_store;
    QString m_officePath;
    FormToken m_token;
};

// The log line of a request: no query, no personal data, no secret path.
QString logLine(const QString& officePath, const std::string& method, const std::string& path, int status);

} // namespace velmora::reception
