// velmora-websvc: a small web service on 127.0.0.1 that serves the waiting web inquiries of a
// JSON file and takes status updates, for the demo and the tests.

#include <httplib.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QUrl>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace {

const char* kUsage =
    "Использование: velmora-websvc --file ФАЙЛ [--port N] [--delay МС] [--fail КОД] [--fail-first-status С]\n"
    "                      [--garbage] [--endless] [--exit-after С]\n"
    "Веб-сервис обращений с сайта для демонстрации и тестов; слушает только 127.0.0.1.\n"
    "Первая строка вывода — адрес сервиса.\n"
    "  --file ФАЙЛ      список ожидающих обращений (JSON: count, inquiries); сюда же записываются\n"
    "                   полученные статусы (statuses) и обработанные обращения (handled)\n"
    "  --port N         порт (0 или не задан — любой свободный)\n"
    "  --delay МС       отвечать на каждый запрос с задержкой\n"
    "  --fail КОД       отвечать на каждый запрос этим кодом HTTP (например, 500)\n"
    "  --fail-first-status С  на первое сообщение о статусе С ответить ошибкой HTTP 500 и не\n"
    "                   записывать его; следующие принимаются как обычно\n"
    "  --garbage        отвечать на каждый запрос не-JSON текстом\n"
    "  --endless        отвечать на запрос списка бесконечным телом\n"
    "  --exit-after С   завершиться через С секунд\n"
    "  --help           эта справка\n";

// Zero in port, delayMs, failCode or exitAfterSec, and an empty failFirstStatus, leave that
// behaviour off.
struct Options {
    QString file;
    int port = 0;
    int delayMs = 0;
    int failCode = 0;
    std::optional<int> failFirstStatus;
    bool garbage = false;
    bool endless = false;
    int exitAfterSec = 0;
};

// Guards every read and write of the JSON file, and the first-status flag in main. httplib may run
// handlers on several threads, so a read-modify-write without it could lose a concurrent status.
std::mutex g_fileLock;

// A missing file, or JSON that is not an object, gives an empty object. takeStatus then finds no
// inquiries and answers "0 unknown".
QJsonObject readStore(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

// QSaveFile writes beside the target and replaces it only on commit, so a failed write leaves the
// old list intact. takeStatus then answers "0 storage error".
bool writeStore(const QString& path, const QJsonObject& o)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(QJsonDocument(o).toJson(QJsonDocument::Indented));
    return f.commit();
}

QString idText(const QJsonValue& v)
{
    // Ids may be stored as JSON numbers or strings. The number 42 gives "42" to match the form's
    // id, and 42.7 also gives "42". String ids are trimmed.
    return v.isDouble() ? QString::number(qint64(v.toDouble())) : v.toString().trimmed();
}

// x-www-form-urlencoded: "+" is a blank, the rest percent-encoded UTF-8.
QMap<QString, QString> parseForm(const std::string& body)
{
    QMap<QString, QString> out;
    const QByteArray b = QByteArray::fromStdString(body);
    // Empty pairs, as between "a=1&&b=2", are skipped.
    for (const QByteArray& pair : b.split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype eq = pair.indexOf('=');
        // A pair without '=' yields that name with an empty value.
        QByteArray name = eq < 0 ? pair : pair.left(eq);
        QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        // Plus signs are replaced before percent-decoding, so "a+b%2Bc" decodes to "a b+c".
        name.replace('+', ' ');
        value.replace('+', ' ');
        // QMap::insert replaces, so for a repeated name the last value wins.
        out.insert(QString::fromUtf8(QByteArray::fromPercentEncoding(name)),
                   QString::fromUtf8(QByteArray::fromPercentEncoding(value)));
    }
    return out;
}

// Records the status; a registration, refusal or "done" takes the inquiry off the list.
std::string takeStatus(const QString& path, const QMap<QString, QString>& form)
{
    // Every answer is one line of text whose first character is "1" for accepted and "0" for
    // rejected.
    if (form.value(QStringLiteral("action")) != QLatin1String("update"))
        return "0 unknown action";
    bool ok = false;
    // status must parse as an integer, and id must be non-empty after trimming.
    const int status = form.value(QStringLiteral("status")).toInt(&ok);
    const QString id = form.value(QStringLiteral("id")).trimmed();
    if (!ok || id.isEmpty())
        return "0 bad request";
    // Held from the read to the write, so two status posts cannot overwrite each other's changes.
    std::lock_guard<std::mutex> lock(g_fileLock);
    QJsonObject store = readStore(path);
    QJsonArray waiting = store.value(QLatin1String("inquiries")).toArray();
    QJsonArray handled = store.value(QLatin1String("handled")).toArray();
    int at = -1;
    // If an id appears twice among the waiting inquiries, the last index wins.
    for (int i = 0; i < waiting.size(); ++i)
        if (idText(waiting.at(i).toObject().value(QLatin1String("id"))) == id)
            at = i;
    // An id already handled is still known. Its new status is logged in statuses, but nothing
    // moves because at stays -1.
    bool known = at >= 0;
    for (const QJsonValue& h : handled)
        if (idText(h.toObject().value(QLatin1String("id"))) == id)
            known = true;
    if (!known)
        return "0 unknown";
    // Local time in ISO form. comment is stored whenever the field is present, even when it is
    // empty.
    QJsonObject record{{QStringLiteral("id"), id},
                       {QStringLiteral("status"), status},
                       {QStringLiteral("time"), QDateTime::currentDateTime().toString(Qt::ISODate)}};
    if (form.contains(QStringLiteral("comment")))
        record.insert(QStringLiteral("comment"), form.value(QStringLiteral("comment")));
    QJsonArray statuses = store.value(QLatin1String("statuses")).toArray();
    statuses.append(record);
    store.insert(QStringLiteral("statuses"), statuses);
    // Only statuses 2, -1 and 3 move a still-waiting entry; others are only logged. With waiting
    // [A, B], status 2 for A leaves waiting [B], appends A with status 2 to handled, and sets
    // count to 1.
    if (at >= 0 && (status == 2 || status == -1 || status == 3)) {
        QJsonObject entry = waiting.at(at).toObject();
        entry.insert(QStringLiteral("status"), status);
        handled.append(entry);
        waiting.removeAt(at);
        store.insert(QStringLiteral("inquiries"), waiting);
        store.insert(QStringLiteral("handled"), handled);
        store.insert(QStringLiteral("count"), waiting.size());
    }
    if (!writeStore(path, store))
        return "0 storage error";
    return "1 ok";
}

// Returns -1 to go on, 0 after --help, and 2 for any argument error. The loop starts at 1 to skip
// the program name.
int parseArgs(const QStringList& args, Options& o)
{
    for (int i = 1; i < args.size(); ++i) {
        const QString a = args.at(i);
        // Consumes the next argument by advancing i. It is false when there is none.
        auto value = [&](QString& out) {
            if (i + 1 >= args.size())
                return false;
            out = args.at(++i);
            return true;
        };
        // Fails on a missing value, on text that is not a number, and on negatives. A missing
        // value leaves the field unchanged.
        auto number = [&](int& out) {
            QString t;
            bool ok = false;
            if (value(t))
                out = t.toInt(&ok);
            return ok && out >= 0;
        };
        // Ends at once. Options after it are not checked, but an earlier error would already have
        // returned 2.
        if (a == QLatin1String("--help")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        bool ok = true;
        if (a == QLatin1String("--file"))
            ok = value(o.file);
        else if (a == QLatin1String("--port"))
            ok = number(o.port) && o.port <= 65535;
        else if (a == QLatin1String("--delay"))
            ok = number(o.delayMs);
        else if (a == QLatin1String("--fail"))
            ok = number(o.failCode) && o.failCode >= 100 && o.failCode <= 599;
        else if (a == QLatin1String("--fail-first-status")) {
            // Unlike number(), this option accepts any integer, negatives included.
            QString t;
            ok = value(t);
            if (ok)
                o.failFirstStatus = t.toInt(&ok);
        } else if (a == QLatin1String("--garbage"))
            o.garbage = true;
        else if (a == QLatin1String("--endless"))
            o.endless = true;
        else if (a == QLatin1String("--exit-after"))
            ok = number(o.exitAfterSec);
        else {
            std::fprintf(stderr, "Неизвестный ключ: %s\n%s", a.toUtf8().constData(), kUsage);
            return 2;
        }
        if (!ok) {
            std::fprintf(stderr, "Неверное значение ключа %s\n%s", a.toUtf8().constData(), kUsage);
            return 2;
        }
    }
    // --file is the only required option.
    if (o.file.isEmpty()) {
        std::fprintf(stderr, "Не указан файл списка (--file).\n%s", kUsage);
        return 2;
    }
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Options o;
    const int parsed = parseArgs(app.arguments(), o);
    if (parsed >= 0)
        return parsed;
    // A missing list file exits with 1, unlike argument errors, which exit with 2.
    if (!QFile::exists(o.file)) {
        std::fprintf(stderr, "Файл списка не найден: %s\n", o.file.toUtf8().constData());
        return 1;
    }

    httplib::Server server;
    const QString path = o.file;
    // The delay comes first on every request, including ones that fail.
    auto pause = [&] {
        if (o.delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(o.delayMs));
    };
    // failCode wins over garbage. Garbage sends its non-JSON body without setting a status.
    auto failed = [&](httplib::Response& res) {
        if (o.failCode) {
            res.status = o.failCode;
            res.set_content("Internal error", "text/plain; charset=utf-8");
            return true;
        }
        if (o.garbage) {
            res.set_content("<html><body>Сайт на обслуживании {", "text/html; charset=utf-8");
            return true;
        }
        return false;
    };
    server.Get("/", [&](const httplib::Request&, httplib::Response& res) {
        pause();
        if (failed(res))
            return;
        // Checked before the file is read, so endless mode never touches the list.
        if (o.endless) {
            // A list that never ends, as from a misbehaving site: chunks until the client hangs up.
            res.set_chunked_content_provider("application/json; charset=utf-8", [](size_t, httplib::DataSink& sink) {
                // 24 characters of JSON head plus 65536 - 24 blanks make exactly 64 KiB. The array
                // is never closed, so no client can parse the body.
                static const std::string chunk = "{\"count\":1,\"inquiries\":[" + std::string(64 * 1024 - 24, ' ');
                // About 60 MB a second: fast enough to matter, slow enough not to flood a test machine.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                return sink.write(chunk.data(), chunk.size());
            });
            return;
        }
        std::lock_guard<std::mutex> lock(g_fileLock);
        QFile f(path);
        // An unreadable file is served as an empty list. Otherwise the file's bytes are sent
        // unchecked.
        QByteArray body = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("{\"count\":0,\"inquiries\":[]}");
        res.set_header("Set-Cookie", "session=velmora-websvc; Path=/");
        res.set_content(body.toStdString(), "application/json; charset=utf-8");
    });
    // Shared by the POST calls and read and set only under g_fileLock.
    bool failedFirstStatus = false;
    server.Post("/", [&](const httplib::Request& req, httplib::Response& res) {
        pause();
        if (failed(res))
            return;
        const QMap<QString, QString> form = parseForm(req.body);
        // Matches by text, so "02" does not match 2. The check runs under the lock so that two
        // concurrent posts cannot both get the 500.
        if (o.failFirstStatus && form.value(QStringLiteral("status")) == QString::number(*o.failFirstStatus)) {
            std::lock_guard<std::mutex> lock(g_fileLock);
            if (!failedFirstStatus) {
                failedFirstStatus = true;
                res.status = 500;
                res.set_content("Internal error", "text/plain; charset=utf-8");
                return;
            }
        }
        res.set_content(takeStatus(path, form), "text/plain; charset=utf-8");
    });

    // Binds only the loopback address.
    const char* host = "127.0.0.1";
    int port = o.port;
    if (port == 0) {
        // bind_to_any_port returns the chosen port, or -1 on failure. A failed fixed bind is
        // mapped to -1 so one check covers both.
        port = server.bind_to_any_port(host);
    } else if (!server.bind_to_port(host, port)) {
        port = -1;
    }
    if (port <= 0) {
        std::fprintf(stderr, "Не удалось открыть порт на 127.0.0.1.\n");
        return 1;
    }
    // The address is flushed before listen blocks, so a parent reading a pipe gets it immediately.
    std::printf("http://127.0.0.1:%d/\n", port);
    std::fflush(stdout);

    std::thread stopper;
    if (o.exitAfterSec > 0)
        stopper = std::thread([&] {
            for (int i = 0; i < o.exitAfterSec * 10; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            server.stop();
        });
    // Blocks until stop(). Without --exit-after the service runs until it is killed.
    server.listen_after_bind();
    if (stopper.joinable())
        stopper.join();
    return 0;
}
