/*
 * Wraps one libcurl easy handle for GET and form POST requests. The constructor initialises
 * libcurl once per process and turns on the in-memory cookie engine. perform sets every transfer
 * option again on each call and gathers the body into a size-capped Reply through collect. It then
 * clears the handle's pointers to its local buffers and turns the outcome into WebConnectionError,
 * Error or the body.
 */
#include "web/WebClient.h"

#include <curl/curl.h>

#include <mutex>

namespace velmora {

namespace {

void globalInit()
{
    // call_once runs curl_global_init a single time, even when clients are built on several
    // threads.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// limit is the byte cap on body. tooLong records that collect refused data, so perform can tell
// the cap apart from other write failures.
struct Reply {
    QByteArray body;
    qint64 limit = 0;
    bool tooLong = false;
};

size_t collect(char* data, size_t size, size_t count, void* user)
{
    auto* reply = static_cast<Reply*>(user);
    const size_t n = size * count;
    // A site that sends without end must not take all the memory: stop at the limit.
    if (reply->body.size() + qint64(n) > reply->limit) {
        reply->tooLong = true;
        return 0; // libcurl aborts the transfer
    }
    reply->body.append(data, qsizetype(n));
    return n;
}

bool isConnectionFailure(CURLcode code)
{
    switch (code) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
        return true;
    default:
        return false;
    }
}

} // namespace

WebClient::WebClient(const WebClientOptions& options) : m_options(options)
{
    globalInit();
    // When init fails the constructor throws and no object exists, so a live client always holds a
    // handle.
    CURL* c = curl_easy_init();
    if (!c)
        throw Error(QStringLiteral("Не удалось создать HTTP-клиент."));
    m_curl = c;
    // An empty file name switches the cookie engine on without reading or writing a file.
    curl_easy_setopt(c, CURLOPT_COOKIEFILE, "");
}

WebClient::~WebClient()
{
    if (m_curl)
        curl_easy_cleanup(static_cast<CURL*>(m_curl));
}

QByteArray WebClient::formEncode(const FormFields& fields)
{
    // Unreserved characters stay; everything else, Cyrillic included, is percent-encoded
    // from UTF-8, and a blank becomes "+".
    auto encode = [](const QString& s) {
        // The blank is excluded from encoding so it can become "+", and a literal "+" becomes %2B:
        // "a b+c" gives "a+b%2Bc".
        QByteArray out = s.toUtf8().toPercentEncoding(" ");
        out.replace(' ', '+');
        return out;
    };
    QByteArray body;
    // Fields keep their order, and duplicates are all sent. An empty list gives an empty body.
    for (const auto& f : fields) {
        if (!body.isEmpty())
            body += '&';
        body += encode(f.first) + '=' + encode(f.second);
    }
    return body;
}

QByteArray WebClient::get()
{
    return perform(nullptr);
}

QByteArray WebClient::post(const FormFields& fields)
{
    const QByteArray body = formEncode(fields);
    return perform(&body);
}

QByteArray WebClient::perform(const QByteArray* postBody)
{
    if (m_options.url.trimmed().isEmpty())
        throw Error(QStringLiteral("Не задан адрес веб-сервиса (параметр WA_URL в Inquiry.ini)."));
    CURL* c = static_cast<CURL*>(m_curl);
    // Options are set anew for every request; the cookies stay in the handle.
    const QByteArray url = m_options.url.trimmed().toUtf8();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_USERAGENT, "Mozilla/3.0 (compatible; Inquiry)");
    curl_slist* headers = curl_slist_append(nullptr, "Accept: text/html, */*");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    // Each transfer closes its connection, so every request opens a new one.
    curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    // A zero or negative time-out becomes 1 second, because libcurl reads 0 as no limit at all.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, long(qMax(1, m_options.connectTimeoutSec)));
    curl_easy_setopt(c, CURLOPT_TIMEOUT, long(qMax(1, m_options.timeoutSec)));
    // https: libcurl verifies against the system's certificate store by default.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);

    QByteArray proxy, proxyUser, proxyPassword;
    if (m_options.useProxy && !m_options.proxyServer.isEmpty()) {
        proxy = m_options.proxyServer.toUtf8();
        curl_easy_setopt(c, CURLOPT_PROXY, proxy.constData());
        if (m_options.proxyPort > 0)
            curl_easy_setopt(c, CURLOPT_PROXYPORT, long(m_options.proxyPort));
        if (!m_options.proxyUser.isEmpty()) {
            proxyUser = m_options.proxyUser.toUtf8();
            proxyPassword = m_options.proxyPassword.toUtf8();
            curl_easy_setopt(c, CURLOPT_PROXYAUTH, long(CURLAUTH_BASIC));
            curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, proxyUser.constData());
            curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, proxyPassword.constData());
        }
    } else {
        // No proxy at all, not even one named by the environment.
        curl_easy_setopt(c, CURLOPT_PROXY, "");
    }

    if (postBody) {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, postBody->constData());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, long(postBody->size()));
    } else {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    }

    Reply reply;
    const int maxMB = qMax(1, m_options.maxReplyMB);
    // The default 8 gives 8 × 1024 × 1024 = 8388608 bytes, and a zero or negative setting counts
    // as 1 MB.
    reply.limit = qint64(maxMB) * 1024 * 1024;
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply);
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);

    const CURLcode code = curl_easy_perform(c);
    // The handle outlives this call, so its pointers to headers, errorText and the caller's body
    // are cleared while those are still alive. The header list is freed only afterwards.
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, nullptr);
    curl_slist_free_all(headers);

    // This is checked before the code, because an abort from collect also fails the transfer and
    // the size message is the more useful one.
    if (reply.tooLong)
        throw Error(QStringLiteral("Ответ веб-сервиса больше %1 МБ: приём прерван. Если такой ответ ожидаем, увеличьте "
                                   "параметр WA_MaxReplyMB раздела [COMMON] файла Inquiry.ini.")
                        .arg(maxMB));
    if (code != CURLE_OK) {
        // libcurl's own text from the error buffer wins, and the generic text for the code fills
        // in only when the buffer stayed empty.
        QString detail = QString::fromUtf8(errorText).trimmed();
        if (detail.isEmpty())
            detail = QString::fromUtf8(curl_easy_strerror(code));
        if (code == CURLE_OPERATION_TIMEDOUT)
            detail = QStringLiteral("Сервер не ответил вовремя (%1)").arg(detail);
        if (isConnectionFailure(code))
            throw WebConnectionError(detail);
        throw Error(QStringLiteral("Ошибка обмена с веб-сервисом: %1").arg(detail));
    }
    // Redirects were followed, so this is the final response's status. A status of 400 or above
    // throws, and any lower one returns the body.
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 400)
        throw Error(QStringLiteral("Веб-сервис ответил ошибкой HTTP %1.").arg(status));
    return reply.body;
}

} // namespace velmora
