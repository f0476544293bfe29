/*
 * Reads and writes the web client's settings and checks a configured service from end to end.
 * readOptions fills WebClientOptions from a settings snapshot, putting defaults in place of
 * non-positive limits. optionValues gives the key-value pairs to store. checkService validates the
 * address and the proxy, fetches the list once and counts its entries with parseWebInquiries,
 * turning every failure into text.
 */
#include "web/WebSettings.h"

#include "web/WebInquiryList.h"

#include <QUrl>

namespace velmora::web {

namespace {

// Fallbacks used when the stored value is 0 or negative: 10 s to connect, 60 s in total and an 8
// MB reply.
const int kDefaultConnectTimeout = 10;
const int kDefaultTimeout = 60;
const int kDefaultMaxReplyMB = 8;

} // namespace

WebClientOptions readOptions(const Settings::Snapshot& ini)
{
    WebClientOptions o;
    o.url = ini.text(IniKey::WaUrl).trimmed();
    if (ini.flag(IniKey::UseProxy)) {
        // Proxy fields are read only under this flag; when it is off they keep the defaults of
        // WebClientOptions, whatever is stored.
        o.useProxy = true;
        o.proxyServer = ini.text(IniKey::ProxyServer).trimmed();
        o.proxyPort = ini.integer(IniKey::ProxyPort);
        o.proxyUser = ini.text(IniKey::ProxyUser);
        o.proxyPassword = ini.text(IniKey::ProxyPassword);
    }
    const int connect = ini.integer(IniKey::WaConnectTimeout);
    const int total = ini.integer(IniKey::WaTimeout);
    o.connectTimeoutSec = connect > 0 ? connect : kDefaultConnectTimeout;
    o.timeoutSec = total > 0 ? total : kDefaultTimeout;
    const int maxReply = ini.integer(IniKey::WaMaxReplyMB);
    o.maxReplyMB = maxReply > 0 ? maxReply : kDefaultMaxReplyMB;
    return o;
}

QList<QPair<IniKey, QVariant>> optionValues(const WebClientOptions& o)
{
    return {{IniKey::WaUrl, o.url.trimmed()},
            {IniKey::WaConnectTimeout, o.connectTimeoutSec},
            {IniKey::WaTimeout, o.timeoutSec},
            {IniKey::UseProxy, o.useProxy},
            {IniKey::ProxyServer, o.proxyServer.trimmed()},
            {IniKey::ProxyPort, o.proxyPort},
            {IniKey::ProxyUser, o.proxyUser},
            {IniKey::ProxyPassword, o.proxyPassword}};
}

QString addressProblem(const QString& url)
{
    const QString t = url.trimmed();
    if (t.isEmpty())
        return QStringLiteral("Не задан адрес сайта.");
    const QUrl u(t, QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    if (!u.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || u.host().isEmpty())
        return QStringLiteral("Адрес сайта «%1» не похож на адрес веб-сервиса: он должен начинаться с http:// или https:// "
                              "и содержать имя сервера, например https://archive.example.ru/inquiries.php")
            .arg(t);
    return {};
}

ServiceCheck checkService(const WebClientOptions& options)
{
    ServiceCheck out;
    // Checks run from cheapest to costliest: address, proxy, request, parse. Only the first
    // problem found is reported.
    if (const QString problem = addressProblem(options.url); !problem.isEmpty()) {
        out.text = problem;
        return out;
    }
    if (options.useProxy && options.proxyServer.trimmed().isEmpty()) {
        out.text = QStringLiteral("Включён прокси-сервер, но не указан его адрес.");
        return out;
    }
    QByteArray body;
    try {
        WebClient client(options);
        body = client.get();
    } catch (const WebConnectionError& e) {
        // The connection failure is handled before the general Error, so it gets its own advice
        // about the Internet connection.
        out.text = QStringLiteral("Не удалось подключиться к серверу - проверьте подключение к Интернет\n%1").arg(e.detail());
        return out;
    } catch (const Error& e) {
        out.text = QStringLiteral("Сайт не выдал список обращений.\n%1").arg(e.text());
        return out;
    }
    try {
        // Both callbacks do nothing; only the returned count of entries is wanted here.
        out.waiting = parseWebInquiries(body, [] {}, [](const WebInquiry&) {});
    } catch (const Error& e) {
        out.text = QStringLiteral("Сайт ответил, но не списком обращений.\n%1").arg(e.text());
        return out;
    }
    out.ok = true;
    out.text = QStringLiteral("Связь с сайтом есть. Обращений, ожидающих регистрации: %1.").arg(out.waiting);
    return out;
}

} // namespace velmora::web
