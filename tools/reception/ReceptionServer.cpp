/*
 * Serves the citizens' inquiry form and the office's feed over one or two cpp-httplib servers,
 * with a shared config, a store held by reference and a form-token issuer seeded from the store's
 * secret. On the public side, GET / issues a token tied to a session cookie. POST /submit checks
 * that token, its age, a trap field, the filling time, the fields and the files, then hands a
 * Submission to the store, which may refuse for too many recent sends; GET /status looks an
 * inquiry up by its code. The office side, under m_officePath, lists waiting inquiries as JSON,
 * takes state reports as plain "1 …"/"0 …" replies and serves attachments by a 32-hex token.
 */
#include "ReceptionServer.h"

#include "ReceptionPages.h"

#include <httplib.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <cstdio>

#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

namespace velmora::reception {

namespace {

const char* const kSessionCookie = "reception_session";
const char* const kHtml = "text/html; charset=utf-8";
const char* const kText = "text/plain; charset=utf-8";

// Takes the size explicitly, so a string with embedded NUL bytes is converted whole.
QString text(const std::string& s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

std::string bytes(const QString& s)
{
    return s.toUtf8().toStdString();
}

// A page of the public side: no framing by other sites, no referrer (a status address carries
// the code), nothing kept in caches (pages hold what the citizen typed).
void pageHeaders(httplib::Response& res)
{
    // No script source is allowed at all; style-src 'self' is what lets the page load /style.css.
    res.set_header("Content-Security-Policy",
                   "default-src 'none'; style-src 'self'; img-src 'self'; form-action 'self'; "
                   "frame-ancestors 'none'; base-uri 'none'");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("X-Frame-Options", "DENY");
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_header("Cache-Control", "no-store");
}

void sendPage(httplib::Response& res, int status, const QByteArray& html)
{
    pageHeaders(res);
    res.status = status;
    res.set_content(html.toStdString(), kHtml);
}

// The text of a form field, from a multipart or a url-encoded body.
QString field(const httplib::Request& req, const char* name)
{
    // A multipart part with a file name is an upload, not text, so only name-less parts count
    // here. Otherwise the request's params are used, which httplib fills from a url-encoded body
    // or the query string. A missing field gives an empty string.
    const auto part = req.files.find(name);
    if (part != req.files.end() && part->second.filename.empty())
        return text(part->second.content);
    if (req.has_param(name))
        return text(req.get_param_value(name));
    return {};
}

QString cookie(const httplib::Request& req, const char* name)
{
    // Splits the Cookie header on ';' and returns the first pair whose trimmed name matches, e.g.
    // "a=1; reception_session=xyz" gives "xyz". Pairs without '=' or with '=' first are skipped,
    // and values are not unquoted.
    const QString header = text(req.get_header_value("Cookie"));
    for (const QString& pair : header.split(QLatin1Char(';'))) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        if (eq > 0 && pair.left(eq).trimmed() == QLatin1String(name))
            return pair.mid(eq + 1).trimmed();
    }
    return {};
}

// A file name as the browser sent it, without any folder part or control characters.
QString cleanFileName(const QString& raw)
{
    // Keeps only what follows the last '/' or '\', so "C:\docs\scan.pdf" becomes "scan.pdf".
    QString name = raw;
    const qsizetype slash = qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (slash >= 0)
        name = name.mid(slash + 1);
    QString out;
    // Drops C0 control characters and DEL; everything from U+0020 up except 0x7f is kept.
    for (const QChar c : name)
        if (c.unicode() >= 0x20 && c.unicode() != 0x7f)
            out += c;
    out = out.trimmed();
    // Caps the name at 200 UTF-16 units, keeping an extension of up to 10 characters after a dot
    // that is not the first character. A 250-unit name ending ".pdf" becomes its first 196 units
    // plus ".pdf".
    if (out.size() > 200) {
        const qsizetype dot = out.lastIndexOf(QLatin1Char('.'));
        const QString ext = dot > 0 && out.size() - dot <= 11 ? out.mid(dot) : QString();
        out = out.left(200 - ext.size()) + ext;
    }
    // A name that is empty after cleaning gets a fixed fallback, so every upload has a name.
    return out.isEmpty() ? QStringLiteral("файл") : out;
}

// Lower-cased text after the last dot, checked against allowedTypes. "Scan.PDF" gives "pdf";
// "file" and ".pdf" (dot first) give an empty extension.
QString extensionOf(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.mid(dot + 1).toLower() : QString();
}

// The name in an attachment's address: short enough that the addresses of every file fit the
// desktop's "extra" field, the extension kept.
QString addressName(const QString& name)
{
    // Same extension rule as cleanFileName, with a limit of 40. A 60-unit name ending ".docx"
    // becomes 35 units plus ".docx". A trailing high surrogate is chopped so a split pair does not
    // leave half a character.
    constexpr int kMax = 40;
    if (name.size() <= kMax)
        return name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot > 0 && name.size() - dot <= 11 ? name.mid(dot) : QString();
    QString stem = name.left(kMax - ext.size());
    if (!stem.isEmpty() && stem.back().isHighSurrogate())
        stem.chop(1);
    return stem + ext;
}

QString sizeText(qint64 bytes)
{
    // Traditional format counts in powers of 1024 with one decimal and Russian unit names.
    return QLocale(QLocale::Russian).formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

// The fields of the form and what is wrong with them; texts are checked, never changed.
QMap<QString, QString> checkFields(const QMap<QString, QString>& v, bool consent)
{
    // tooLong records an error with the limit and the current count, and returns whether the value
    // was too long, so callers skip format checks on over-long values. It measures the untrimmed
    // value in UTF-16 units, while emptiness is judged on the trimmed value.
    QMap<QString, QString> errors;
    auto tooLong = [&](const QString& name, const QString& what, int max) {
        const int n = int(v.value(name).size());
        if (n > max)
            errors.insert(name, QStringLiteral("%1 — не более %2 знаков (сейчас %3).").arg(what, QString::number(max), QString::number(n)));
        return n > max;
    };
    const QString fio = v.value(QStringLiteral("fio")).trimmed();
    if (fio.isEmpty())
        errors.insert(QStringLiteral("fio"), QStringLiteral("Укажите фамилию, имя и отчество."));
    else
        tooLong(QStringLiteral("fio"), QStringLiteral("Фамилия, имя, отчество"), 255);

    const QString email = v.value(QStringLiteral("email")).trimmed();
    const QString address = v.value(QStringLiteral("address")).trimmed();
    static const QRegularExpression mail(QStringLiteral("^[^@\\s]+@[^@\\s.]+(\\.[^@\\s.]+)+$"));
    // At least one of e-mail or postal address is required. When both are empty, the error sits on
    // the "email" field.
    if (email.isEmpty() && address.isEmpty())
        errors.insert(QStringLiteral("email"),
                      QStringLiteral("Укажите адрес электронной почты или почтовый адрес — иначе ответ некуда отправить."));
    else if (!email.isEmpty() && !tooLong(QStringLiteral("email"), QStringLiteral("Адрес электронной почты"), 50)
             && !mail.match(email).hasMatch())
        errors.insert(QStringLiteral("email"), QStringLiteral("Адрес электронной почты указан неверно. Пример: ivanova@mail.ru"));
    // Checked even when empty, since an empty address passes the length test.
    tooLong(QStringLiteral("address"), QStringLiteral("Почтовый адрес"), 255);

    const QString phone = v.value(QStringLiteral("phone")).trimmed();
    // The phone is optional. A given one may hold only digits, '+', '(', ')', '-' and spaces, with
    // at least five digits, so "+7 (999)" (four digits) is refused.
    if (!phone.isEmpty() && !tooLong(QStringLiteral("phone"), QStringLiteral("Телефон"), 50)) {
        static const QRegularExpression allowed(QStringLiteral("^[0-9+()\\- ]+$"));
        const qsizetype digits = std::count_if(phone.begin(), phone.end(), [](QChar c) { return c.isDigit(); });
        if (!allowed.match(phone).hasMatch() || digits < 5)
            errors.insert(QStringLiteral("phone"),
                          QStringLiteral("Телефон указан неверно: нужны цифры (не меньше пяти), можно пробелы и знаки + ( ) -."));
    }
    // Subject and text are both required after trimming, with limits of 755 and 2000 units.
    if (v.value(QStringLiteral("subject")).trimmed().isEmpty())
        errors.insert(QStringLiteral("subject"), QStringLiteral("Укажите тему обращения."));
    else
        tooLong(QStringLiteral("subject"), QStringLiteral("Тема обращения"), 755);
    if (v.value(QStringLiteral("content")).trimmed().isEmpty())
        errors.insert(QStringLiteral("content"), QStringLiteral("Напишите текст обращения."));
    else
        tooLong(QStringLiteral("content"), QStringLiteral("Текст обращения"), 2000);
    if (!consent)
        errors.insert(QStringLiteral("consent"),
                      QStringLiteral("Без согласия на обработку персональных данных обращение не может быть принято."));
    return errors;
}

// /a/b/ as a regular expression.
std::string pattern(const QString& path, const char* rest = "")
{
    // Escapes the path so characters like '.' match literally, then appends `rest` unescaped as
    // regex syntax. For example, "/office/" with "files/([0-9a-f]{32})/[^/]*" becomes an
    // attachment route.
    return bytes(QRegularExpression::escape(path)) + rest;
}

} // namespace

// Logs a category instead of the raw path, so the office path and attachment addresses never reach
// the log. officePath must end with '/'; "/office" without the slash also counts as the office.
// When officePath is "/", every path starts with it, so that test is skipped and "/files/…" is
// logged as an attachment. For example, "GET /office/files/…/x.pdf" with status 200 logs as "GET
// [канцелярия] 200".
QString logLine(const QString& officePath, const std::string& method, const std::string& path, int status)
{
    const QString p = text(path);
    QString what;
    if (officePath != QLatin1String("/") && (p.startsWith(officePath) || p == officePath.chopped(1)))
        what = QStringLiteral("[канцелярия]");
    else if (p == QLatin1String("/") || p == QLatin1String("/submit") || p == QLatin1String("/status")
             || p == QLatin1String("/style.css") || p == QLatin1String("/favicon.ico"))
        what = p;
    else if (officePath == QLatin1String("/") && p.startsWith(QLatin1String("/files/")))
        what = QStringLiteral("[вложение]");
    else
        what = QStringLiteral("[другой путь]");
    return QStringLiteral("%1 %2 %3").arg(text(method), what, QString::number(status));
}

// The store is kept by reference and must outlive this object; the token issuer is built from the
// store's secret.
Reception::Reception(ReceptionConfig config, ReceptionStore& store, QString officePath)
    : m_config(std::move(config)), m_store(store), m_officePath(std::move(officePath)), m_token(store.secret())
{
}

QString Reception::senderAddress(const httplib::Request& req) const
{
    // Forwarding headers count only when the connection comes from a configured trusted proxy.
    // X-Real-IP wins; otherwise the last X-Forwarded-For entry, the one the proxy itself appended,
    // is used.
    QString address = text(req.remote_addr);
    if (m_config.trustedProxies.contains(address)) {
        QString named = text(req.get_header_value("X-Real-IP")).trimmed();
        if (named.isEmpty()) {
            const QStringList chain = text(req.get_header_value("X-Forwarded-For")).split(QLatin1Char(','), Qt::SkipEmptyParts);
            if (!chain.isEmpty())
                named = chain.last().trimmed();
        }
        if (!named.isEmpty())
            address = named;
    }
    // One IPv6 subscriber holds a whole /64: the limit counts the network, not the address.
    in6_addr v6{};
    const QByteArray a = address.toLatin1();
    // IPv4-mapped addresses (::ffff:a.b.c.d) are left as typed. Other IPv6 addresses have their
    // lower 64 bits zeroed, so "2001:db8:1:2:3:4:5:6" becomes "2001:db8:1:2::/64". If inet_ntop
    // fails, the address stays unchanged.
    if (address.contains(QLatin1Char(':')) && inet_pton(AF_INET6, a.constData(), &v6) == 1) {
        bool mappedV4 = true;
        for (int i = 0; i < 10; ++i)
            mappedV4 = mappedV4 && v6.s6_addr[i] == 0;
        mappedV4 = mappedV4 && v6.s6_addr[10] == 0xff && v6.s6_addr[11] == 0xff;
        if (!mappedV4) {
            for (int i = 8; i < 16; ++i)
                v6.s6_addr[i] = 0;
            char buf[INET6_ADDRSTRLEN] = {};
            if (inet_ntop(AF_INET6, &v6, buf, sizeof buf))
                address = QString::fromLatin1(buf) + QStringLiteral("/64");
        }
    }
    return address;
}

bool Reception::viaHttps(const httplib::Request& req) const
{
    // Only a trusted proxy's X-Forwarded-Proto is believed; the result decides whether the session
    // cookie gets Secure.
    return m_config.trustedProxies.contains(text(req.remote_addr))
        && text(req.get_header_value("X-Forwarded-Proto")).trimmed().toLower() == QLatin1String("https");
}

QString Reception::session(const httplib::Request& req, httplib::Response& res) const
{
    QString s = cookie(req, kSessionCookie);
    // An existing cookie is reused only if it is 16–64 characters of [A-Za-z0-9_-]. Otherwise a
    // new session is made and sent with Set-Cookie on this response.
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9_-]{16,64}$"));
    if (form.match(s).hasMatch())
        return s;
    s = FormToken::newSession();
    res.set_header("Set-Cookie", bytes(QStringLiteral("%1=%2; Path=/; HttpOnly; SameSite=Lax%3")
                                           .arg(QLatin1String(kSessionCookie), s,
                                                viaHttps(req) ? QStringLiteral("; Secure") : QString())));
    return s;
}

void Reception::servePublic(httplib::Server& server)
{
    routePublic(server);
}

void Reception::serveOffice(httplib::Server& server)
{
    routeOffice(server);
    // Plain-text errors for the office side. serveBoth does not install this handler, so there
    // routePublic's HTML handler covers every route.
    server.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty())
            res.set_content(res.status == 404 ? "Not found\n" : "Error\n", kText);
        return httplib::Server::HandlerResponse::Handled;
    }));
}

void Reception::serveBoth(httplib::Server& server)
{
    // Office routes go in first. httplib tries handlers in registration order, so where patterns
    // overlap the office ones win.
    routeOffice(server);
    routePublic(server);
}

void Reception::routePublic(httplib::Server& server)
{
    server.Get("/", [this](const httplib::Request& req, httplib::Response& res) { showForm(req, res); });
    server.Post("/submit", [this](const httplib::Request& req, httplib::Response& res) { submit(req, res); });
    // A GET of /submit, e.g. after reloading the result page, is sent back to the form; "./"
    // resolves to "/".
    server.Get("/submit", [](const httplib::Request&, httplib::Response& res) {
        res.status = 303;
        res.set_header("Location", "./");
    });
    server.Get("/status", [this](const httplib::Request& req, httplib::Response& res) { showStatus(req, res); });
    // Browsers ask for it on every page; there is none.
    server.Get("/favicon.ico", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    // Does not go through pageHeaders and may be cached for a day, unlike the pages.
    server.Get("/style.css", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("X-Content-Type-Options", "nosniff");
        res.set_header("Cache-Control", "public, max-age=86400");
        res.set_content(page::kStyle, "text/css; charset=utf-8");
    });
    // Runs for error statuses. A handler that already wrote a body is left alone, so refused forms
    // keep their own pages. 405 is shown as 404, and any other status gets a generic page that
    // names the code.
    server.set_error_handler(httplib::Server::HandlerWithResponse([this](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty())
            return httplib::Server::HandlerResponse::Handled;
        if (res.status == 413)
            sendPage(res, 413, page::message(m_config, QStringLiteral("Слишком большой объём"),
                                             QStringLiteral("Обращение вместе с файлами больше допустимого: не более %1 %2, каждый до %3. "
                                                            "Вернитесь назад, уменьшите или уберите файлы и отправьте обращение снова.")
                                                 .arg(QString::number(m_config.maxFiles),
                                                      m_config.maxFiles == 1 ? QStringLiteral("файла") : QStringLiteral("файлов"),
                                                      sizeText(m_config.maxFileBytes))));
        else if (res.status == 404 || res.status == 405)
            sendPage(res, 404, page::message(m_config, QStringLiteral("Страница не найдена"),
                                             QStringLiteral("Такой страницы нет. Проверьте адрес.")));
        else
            sendPage(res, res.status, page::message(m_config, QStringLiteral("Ошибка"),
                                                    QStringLiteral("Запрос не может быть выполнен (код %1).").arg(res.status)));
        return httplib::Server::HandlerResponse::Handled;
    }));
}

void Reception::showForm(const httplib::Request& req, httplib::Response& res)
{
    page::FormState s;
    // session() may mint a new session here, and the token is issued for that one.
    s.token = m_token.issue(session(req, res), QDateTime::currentDateTimeUtc());
    sendPage(res, 200, page::form(m_config, s));
}

void Reception::submit(const httplib::Request& req, httplib::Response& res)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    page::FormState s;
    // Every labelled field except attachment and consent is copied; absent ones become empty
    // strings.
    for (const auto& [name, label] : page::fieldLabels())
        if (name != QLatin1String("attachment") && name != QLatin1String("consent"))
            s.values.insert(name, field(req, name.toLatin1().constData()));
    // Any non-empty consent value counts as given.
    s.consent = !field(req, "consent").isEmpty();

    QList<Upload> files;
    const auto parts = req.files.equal_range("attachment");
    for (auto it = parts.first; it != parts.second; ++it) {
        // A part with neither a name nor content is a file input left blank; a named but empty
        // file is kept and refused below.
        if (it->second.filename.empty() && it->second.content.empty())
            continue; // no file chosen
        files << Upload{cleanFileName(text(it->second.filename)), text(it->second.content_type),
                        QByteArray::fromStdString(it->second.content)};
    }
    // Set whenever files were chosen, because a refused form cannot carry them back.
    s.filesDropped = !files.isEmpty();

    // Taken before any refusal so that every refused form carries a token for the current,
    // possibly new, session.
    const QString sessionId = session(req, res);
    // Every refusal gives the form back as it was typed, with a fresh token.
    auto refuse = [&](int status, const QString& notice) {
        s.notice = notice;
        s.token = m_token.issue(sessionId, now);
        sendPage(res, status, page::form(m_config, s));
    };

    // Checked against the cookie as the browser sent it, not sessionId, so a session created on
    // this very request does not count.
    const std::optional<FormToken::Checked> token = m_token.check(field(req, "token"), cookie(req, kSessionCookie));
    if (!token)
        return refuse(403, QStringLiteral("Форма не прошла проверку безопасности: она открыта не с этого сайта, "
                                          "или в браузере запрещены файлы cookie. Проверьте данные и отправьте "
                                          "обращение ещё раз."));
    // With tokenHours of 24, a token issued more than 86400 seconds ago is refused.
    if (token->issued.secsTo(now) > qint64(m_config.tokenHours) * 3600)
        return refuse(403, QStringLiteral("Страница с формой устарела. Проверьте данные и отправьте обращение ещё раз."));
    // Any text in the "homepage" field refuses the form; this and the earlier checks stop before
    // field errors are shown.
    if (!field(req, "homepage").isEmpty())
        return refuse(400, QStringLiteral("Обращение не принято: форма заполнена автоматически. "
                                          "Если вы заполняли её сами, отправьте обращение ещё раз."));
    // Compared in milliseconds: with minFillSeconds of 5, a form sent 4.2 s after issue is
    // refused.
    if (token->issued.msecsTo(now) < qint64(m_config.minFillSeconds) * 1000)
        return refuse(400, QStringLiteral("Форма отправлена слишком быстро — так её заполняют программы, а не люди. "
                                          "Проверьте данные и отправьте обращение ещё раз."));

    s.errors = checkFields(s.values, s.consent);
    // 400 unless some file exceeds maxFileBytes, which makes it 413. The 413 is used only if the
    // attachment error exists, and then it wins even when there are field errors too.
    int status = 400;
    QStringList fileErrors;
    // Too many files is one error, but each file is still checked below.
    if (files.size() > m_config.maxFiles) {
        fileErrors << (m_config.maxFiles == 0 ? QStringLiteral("Файлы к обращению не принимаются.")
                                              : QStringLiteral("Можно приложить не более %1 %2, выбрано %3.")
                                                    .arg(QString::number(m_config.maxFiles),
                                                         m_config.maxFiles == 1 ? QStringLiteral("файла") : QStringLiteral("файлов"),
                                                         QString::number(files.size())));
    }
    // At most one error per file, tried in order size, type, emptiness, so an empty file with a
    // refused extension reports only the type.
    for (const Upload& u : files) {
        if (u.data.size() > m_config.maxFileBytes) {
            fileErrors << QStringLiteral("Файл «%1» больше допустимого размера (%2, а можно до %3).")
                              .arg(u.name, sizeText(u.data.size()), sizeText(m_config.maxFileBytes));
            status = 413;
        } else if (!m_config.allowedTypes.contains(extensionOf(u.name))) {
            fileErrors << QStringLiteral("Файл «%1»: такие файлы не принимаются. Допустимые форматы: %2.")
                              .arg(u.name, m_config.allowedTypesText());
        } else if (u.data.isEmpty()) {
            fileErrors << QStringLiteral("Файл «%1» пустой.").arg(u.name);
        }
    }
    if (!fileErrors.isEmpty())
        s.errors.insert(QStringLiteral("attachment"), fileErrors.join(QLatin1Char(' ')));
    if (!s.errors.isEmpty())
        return refuse(s.errors.contains(QStringLiteral("attachment")) ? status : 400, QString());

    // Values are stored as typed, untrimmed, matching checkFields, which never changes them.
    Submission sub;
    sub.fio = s.values.value(QStringLiteral("fio"));
    sub.email = s.values.value(QStringLiteral("email"));
    sub.phone = s.values.value(QStringLiteral("phone"));
    sub.address = s.values.value(QStringLiteral("address"));
    sub.subject = s.values.value(QStringLiteral("subject"));
    sub.content = s.values.value(QStringLiteral("content"));
    sub.files = files;
    sub.form = token->nonce;
    // The sender key is built from the /64-grouped address, which is what the store's per-hour
    // limit counts.
    sub.sender = m_token.senderKey(senderAddress(req));
    ReceptionStore::Result stored;
    try {
        stored = m_store.submit(sub, m_config.perHour, now);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Не удалось сохранить обращение: %s\n", e.what());
        return refuse(500, QStringLiteral("Обращение не сохранено из-за ошибки на сервере. Попробуйте отправить его позже."));
    }
    // TooMany returns 429 with the form kept as typed.
    if (stored.outcome == ReceptionStore::Outcome::TooMany)
        return refuse(429, QStringLiteral("С вашего адреса за последний час отправлено слишком много обращений (не более %1). "
                                          "Попробуйте позже — введённый текст сохранён на этой странице.")
                               .arg(m_config.perHour));
    sendPage(res, 200, page::submitted(m_config, stored.code, sub.subject, int(files.size())));
}

void Reception::showStatus(const httplib::Request& req, httplib::Response& res)
{
    const QString typed = text(req.get_param_value("code"));
    // Nothing is looked up when normalising leaves nothing.
    const QString code = ReceptionStore::normaliseCode(typed);
    std::optional<StoredInquiry> found;
    try {
        if (!code.isEmpty())
            found = m_store.byCode(code);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Не удалось прочитать обращение: %s\n", e.what());
        return sendPage(res, 500, page::message(m_config, QStringLiteral("Ошибка"),
                                                QStringLiteral("Сведения об обращении сейчас недоступны. Попробуйте позже.")));
    }
    // 200 when found or nothing was typed; 404 when something was typed but no inquiry matched,
    // including input that normalises to nothing.
    sendPage(res, found || typed.trimmed().isEmpty() ? 200 : 404, page::status(m_config, typed, found));
}

// ---------------------------------------------------------------------------------------------
// The office end.

void Reception::routeOffice(httplib::Server& server)
{
    // The address works with and without its last slash, as WA_URL may be typed either way.
    QString bare = m_officePath;
    // "/office/" becomes "/office", and the pattern "/office/?" matches both forms.
    bare.chop(1);
    server.Get(pattern(bare, "/?"), [this](const httplib::Request& req, httplib::Response& res) { list(req, res); });
    server.Post(pattern(bare, "/?"), [this](const httplib::Request& req, httplib::Response& res) { update(req, res); });
    // The token must be 32 lowercase hex digits and is read back as matches[1]; the name segment
    // after it is ignored.
    server.Get(pattern(m_officePath, "files/([0-9a-f]{32})/[^/]*"),
               [this](const httplib::Request& req, httplib::Response& res) { download(req, res); });
}

void Reception::list(const httplib::Request&, httplib::Response& res)
{
    QList<StoredInquiry> waiting;
    try {
        // A storage failure gives a plain-text 500 rather than an empty list.
        waiting = m_store.waiting();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Не удалось прочитать список обращений: %s\n", e.what());
        res.status = 500;
        res.set_content("Storage error\n", kText);
        return;
    }
    // Relative to the office end's own address (the desktop's WA_URL) unless told otherwise:
    // right behind any proxy, whatever host name it passes on.
    const QString base = m_config.officeUrl;
    QJsonArray entries;
    for (const StoredInquiry& q : waiting) {
        // One line for the code, then one per attachment. Names are shortened by addressName and
        // percent-encoded so every address stays a single URL.
        QStringList extra{QStringLiteral("Код обращения: ") + q.code};
        for (const Attachment& a : q.attachments)
            extra << QStringLiteral("Вложение: ") + base + QStringLiteral("files/") + a.token + QLatin1Char('/')
                    + QString::fromLatin1(QUrl::toPercentEncoding(addressName(a.name)));
        entries.append(QJsonObject{
            {QStringLiteral("id"), q.id},
            {QStringLiteral("fio"), q.fio},
            {QStringLiteral("address"), q.address},
            {QStringLiteral("email"), q.email},
            {QStringLiteral("phone"), q.phone},
            {QStringLiteral("subject"), q.subject},
            {QStringLiteral("content"), q.content},
            {QStringLiteral("reg_date"), q.submitted.toLocalTime().date().toString(QStringLiteral("dd.MM.yyyy"))},
            {QStringLiteral("extra"), extra.join(QLatin1Char('\n'))},
            {QStringLiteral("type"), 1},
            {QStringLiteral("smev_id"), 0},
        });
    }
    const QJsonObject doc{{QStringLiteral("count"), entries.size()}, {QStringLiteral("inquiries"), entries}};
    res.set_header("Cache-Control", "no-store");
    res.set_content(QJsonDocument(doc).toJson(QJsonDocument::Compact).toStdString(), "application/json; charset=utf-8");
}

void Reception::update(const httplib::Request& req, httplib::Response& res)
{
    // Every reply is plain text starting with "1" on success or "0" with a reason.
    auto reply = [&](const char* t) { res.set_content(t, kText); };
    if (text(req.get_param_value("action")) != QLatin1String("update"))
        return reply("0 unknown action");
    bool idOk = false, statusOk = false;
    // The id must be a positive integer; status may be any integer, and the store decides whether
    // it is Bad.
    const qint64 id = text(req.get_param_value("id")).trimmed().toLongLong(&idOk);
    const int status = text(req.get_param_value("status")).trimmed().toInt(&statusOk);
    if (!idOk || !statusOk || id <= 0)
        return reply("0 bad request");
    // An absent comment stays nullopt, distinct from a comment sent empty.
    std::optional<QString> comment;
    if (req.has_param("comment"))
        comment = text(req.get_param_value("comment"));
    const QString regNum = text(req.get_param_value("reg_num")).trimmed();
    // A missing or malformed date yields an invalid QDate, which is passed on as is; reg_num is
    // cut to 50 characters.
    const QDate regDate = QDate::fromString(text(req.get_param_value("reg_date")).trimmed(), QStringLiteral("dd.MM.yyyy"));
    try {
        switch (m_store.report(id, status, comment, regNum.left(50), regDate, QDateTime::currentDateTimeUtc())) {
        case ReceptionStore::Update::Accepted: return reply("1 ok");
        case ReceptionStore::Update::Unknown: return reply("0 unknown");
        case ReceptionStore::Update::Bad: return reply("0 bad request");
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Не удалось записать состояние обращения: %s\n", e.what());
        return reply("0 storage error");
    }
}

void Reception::download(const httplib::Request& req, httplib::Response& res)
{
    const QString token = text(req.matches[1].str());
    std::optional<ReceptionStore::File> file;
    try {
        // Store errors are swallowed, so they give the same 404 as an unknown token or an
        // unreadable file.
        file = m_store.attachmentFile(token);
    } catch (const std::exception&) {
    }
    QFile f(file ? file->path : QString());
    if (!file || !f.open(QIODevice::ReadOnly)) {
        res.status = 404;
        res.set_content("Not found\n", kText);
        return;
    }
    // ASCII fallback for filename=: printable ASCII except '"' and '\' is kept, anything else
    // becomes '_'. filename* carries the full UTF-8 name percent-encoded.
    QString ascii;
    for (const QChar c : file->name)
        ascii += c.unicode() >= 0x20 && c.unicode() < 0x7f && c != QLatin1Char('"') && c != QLatin1Char('\\') ? c : QLatin1Char('_');
    res.set_header("Content-Disposition",
                   bytes(QStringLiteral("attachment; filename=\"%1\"; filename*=UTF-8''%2")
                             .arg(ascii, QString::fromLatin1(QUrl::toPercentEncoding(file->name)))));
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Cache-Control", "no-store");
    // The whole file is read into memory; octet-stream with nosniff makes browsers save it rather
    // than render it.
    res.set_content(f.readAll().toStdString(), "application/octet-stream");
}

} // namespace velmora::reception
