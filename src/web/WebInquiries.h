#pragma once

#include "web/WebClient.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class DataModule;
class Dataset;

// Proxy of the web client.
struct ProxySettings {
    bool use = false;
    QString server;
    int port = 0;
    QString user;
    QString password;
};

// The office's inquiries from its web site: the list waiting there, the registration of one of
// them in the journal (through the data module, as the card registers any inquiry) and the
// statuses reported back. Made on an open data module; the site's address, proxy and
// time-outs are read from Inquiry.ini then and set anew when the settings window saves them.
class WebInquiries : public QObject {
    Q_OBJECT
public:
    explicit WebInquiries(DataModule& dm, QObject* parent = nullptr);
    ~WebInquiries() override;

    // The waiting inquiries of the web site, held in a temporary table of the one connection.
    Dataset* mtWebInquiry;
    static const QString kWebNoConnection;

    // Downloads the list into mtWebInquiry. When the service cannot be reached the list keeps
    // its rows, webConnectionFailed is emitted and false returned. Other faults throw Error;
    // the entries read before the fault stay. The cursor goes to keepWebId when it is still
    // listed, else to the first row.
    bool FetchWebInquiries(qint64 keepWebId = 0);
    // A new, unposted journal record filled from mtWebInquiry's current row. The status
    // "registered" is reported by ConfirmWebRegistration once the record is stored. A web
    // inquiry the journal already holds (the site missed its report and listed it again) throws
    // WebInquiryRegistered; so does storing a second record of it.
    void RegisterWebInquiry();
    // Sends status 2 when the journal holds a record for the web inquiry; false when none.
    bool ConfirmWebRegistration(qint64 webId);
    qint64 journalRecordOfWeb(qint64 webId);
    // True when the service could not be reached (webConnectionFailed emitted).
    bool SendWebStatus(int status, qint64 webId, const std::optional<QString>& comment = std::nullopt);
    // The reply; empty after a connection failure.
    QString SendWebStatusReply(int status, qint64 webId, const std::optional<QString>& comment = std::nullopt);
    struct WebStatusRun {
        int reported = 0;
        int failed = 0;
        bool connectionLost = false;
    };
    // Reports the result of every registered web inquiry of every year that has one. `log`
    // receives text: a new line when `newLine`, else the end of the current line.
    WebStatusRun UpdateWebStatuses(const std::function<void(const QString& text, bool newLine)>& log,
                                   int pauseMs = 100);

    WebClient& webClient();
    QString webServiceUrl() const { return m_webOptions.url; }
    ProxySettings proxy() const
    {
        return {m_webOptions.useProxy, m_webOptions.proxyServer, m_webOptions.proxyPort, m_webOptions.proxyUser,
                m_webOptions.proxyPassword};
    }
    int webConnectTimeout() const { return m_webOptions.connectTimeoutSec; }
    int webTimeout() const { return m_webOptions.timeoutSec; }
    const WebClientOptions& webOptions() const { return m_webOptions; }
    // The next request goes out with these (and without the old site's cookies).
    void setWebOptions(const WebClientOptions& options);
    // Reads them again from Inquiry.ini (after the settings window stored them).
    void readWebOptions();

Q_SIGNALS:
    // The web service could not be reached; the text is the message to show.
    void webConnectionFailed(const QString& text);

private:
    void prepareWebList();
    // Names the journal record of each listed inquiry that any year already holds.
    void markRegisteredWebInquiries();

    DataModule& m_dm;
    WebClientOptions m_webOptions;
    std::unique_ptr<WebClient> m_web;
};

} // namespace velmora
