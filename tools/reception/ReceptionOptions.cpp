/*
 * Parses the command line of the reception server into ReceptionOptions and checks that the
 * options fit together. parseOptions walks the arguments as key-value pairs, passing listen
 * addresses through ListenAddress::parse and the office path through normalisePath. It then
 * requires the database, the files folder and the public address, and an office end given either
 * as its own listener or as a path. Its std::optional result is empty when the program should go
 * on; otherwise it holds the exit status: 0 for help, or 2 for bad arguments with the reason in
 * error.
 */
#include "ReceptionOptions.h"

#include <QRegularExpression>

namespace velmora::reception {

const char* const kUsage =
    "Использование: velmora-reception --db ФАЙЛ --files ПАПКА --listen АДРЕС:ПОРТ\n"
    "                                 [--office-listen АДРЕС:ПОРТ] [--office-path /ПУТЬ/] [--config ФАЙЛ]\n"
    "Интернет-приёмная учреждения: страница, на которой граждане отправляют обращения и узнают\n"
    "их состояние, и вход канцелярии, с которым работает Velmora (параметр WA_URL).\n"
    "  --db ФАЙЛ                 база данных приёмной (SQLite; создаётся, если её нет)\n"
    "  --files ПАПКА             папка для приложенных файлов (создаётся, если её нет)\n"
    "  --listen АДРЕС:ПОРТ       общий адрес страниц для граждан (без адреса — 127.0.0.1;\n"
    "                            порт 0 — любой свободный)\n"
    "  --office-listen АДРЕС:ПОРТ  внутренний адрес входа канцелярии; вход канцелярии\n"
    "                            никогда не отвечает на общем адресе, если задан этот ключ\n"
    "  --office-path /ПУТЬ/      путь входа канцелярии; без --office-listen вход отвечает на\n"
    "                            общем адресе только под этим секретным путём (не короче 16 знаков)\n"
    "  --config ФАЙЛ             настройки: название учреждения, тексты, ограничения (UTF-8)\n"
    "  --help                    эта справка\n"
    "После запуска выводит адреса, по строке на каждый: назначение и адрес через табуляцию.\n"
    "Останавливается сигналом SIGTERM или SIGINT. Код завершения: 0 — остановлена, 1 — ошибка\n"
    "(база, папка, порт, настройки), 2 — неверные аргументы.\n";

std::optional<ListenAddress> ListenAddress::parse(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^(?:(\\[[0-9A-Fa-f:.]+\\]|[A-Za-z0-9.-]*):)?(\\d{1,5})$"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    bool ok = false;
    const int port = m.captured(2).toInt(&ok);
    // Five digits admit values up to 99999, so the port range is checked here.
    if (!ok || port > 65535)
        return std::nullopt;
    ListenAddress a;
    QString host = m.captured(1);
    // The brackets are stripped, so the host is the bare IPv6 address.
    if (host.startsWith(QLatin1Char('[')))
        host = host.mid(1, host.size() - 2);
    if (!host.isEmpty())
        a.host = host;
    a.port = port;
    return a;
}

namespace {

// "/", or "/segment/.../" of unreserved characters; a path typed without its slashes gets them.
std::optional<QString> normalisePath(QString p)
{
    // Examples: "abc" becomes "/abc/", an empty value becomes "/", and "/a//b/" fails because one
    // segment is empty.
    p = p.trimmed();
    if (!p.startsWith(QLatin1Char('/')))
        p.prepend(QLatin1Char('/'));
    if (!p.endsWith(QLatin1Char('/')))
        p.append(QLatin1Char('/'));
    static const QRegularExpression form(QStringLiteral("^/(?:[A-Za-z0-9._~-]+/)*$"));
    // Segments made only of dots match the pattern, so . and .. are refused separately: "a/../b"
    // becomes "/a/../b/" and is rejected.
    if (!form.match(p).hasMatch() || p.contains(QLatin1String("/../")) || p.contains(QLatin1String("/./")))
        return std::nullopt;
    return p;
}

} // namespace

std::optional<int> parseOptions(const QStringList& args, ReceptionOptions& o, QString& error)
{
    bool listenGiven = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString a = args.at(i);
        // --help ends the parse at once, so arguments after it go unchecked, while a bad argument
        // before it still returns 2.
        if (a == QLatin1String("--help") || a == QLatin1String("-h"))
            return 0;
        const bool takesValue = a == QLatin1String("--db") || a == QLatin1String("--files")
            || a == QLatin1String("--listen") || a == QLatin1String("--office-listen")
            || a == QLatin1String("--office-path") || a == QLatin1String("--config");
        if (!takesValue) {
            error = QStringLiteral("Неизвестный ключ: %1").arg(a);
            return 2;
        }
        // Every option needs a non-empty value. An option given twice keeps its last value.
        if (i + 1 >= args.size() || args.at(i + 1).isEmpty()) {
            error = QStringLiteral("У ключа %1 нет значения.").arg(a);
            return 2;
        }
        const QString v = args.at(++i);
        if (a == QLatin1String("--db")) {
            o.db = v;
        } else if (a == QLatin1String("--files")) {
            o.files = v;
        } else if (a == QLatin1String("--config")) {
            o.config = v;
        } else if (a == QLatin1String("--listen") || a == QLatin1String("--office-listen")) {
            const std::optional<ListenAddress> addr = ListenAddress::parse(v);
            if (!addr) {
                error = QStringLiteral("Неверный адрес у ключа %1: «%2» (нужно АДРЕС:ПОРТ, например 127.0.0.1:8080).")
                            .arg(a, v);
                return 2;
            }
            if (a == QLatin1String("--listen")) {
                o.listen = *addr;
                listenGiven = true;
            } else {
                o.officeListen = addr;
            }
        } else {
            const std::optional<QString> p = normalisePath(v);
            if (!p) {
                error = QStringLiteral("Неверный путь входа канцелярии: «%1» (допустимы латинские буквы, цифры и знаки . _ ~ -).")
                            .arg(v);
                return 2;
            }
            o.officePath = *p;
            o.officePathGiven = true;
        }
    }
    // The required options are checked after the loop, so they may appear in any order.
    if (o.db.isEmpty()) {
        error = QStringLiteral("Не указана база данных приёмной (--db).");
        return 2;
    }
    if (o.files.isEmpty()) {
        error = QStringLiteral("Не указана папка для приложенных файлов (--files).");
        return 2;
    }
    if (!listenGiven) {
        error = QStringLiteral("Не указан адрес страниц для граждан (--listen).");
        return 2;
    }
    if (!o.officeListen && !o.officePathGiven) {
        error = QStringLiteral("Не задан вход канцелярии: укажите внутренний адрес (--office-listen) "
                               "или секретный путь (--office-path).");
        return 2;
    }
    if (o.officeListen) {
        if (o.officeListen->port != 0 && o.officeListen->port == o.listen.port
            && (o.officeListen->host == o.listen.host || o.listen.host == QLatin1String("0.0.0.0")
                || o.officeListen->host == QLatin1String("0.0.0.0"))) {
            error = QStringLiteral("Вход канцелярии (--office-listen) должен быть на другом адресе или порту, "
                                   "чем страницы для граждан (--listen).");
            return 2;
        }
        // With a separate listener, the office path is not held to the length and public-page
        // rules below.
        return std::nullopt;
    }
    // On the public listener the path is the only thing between a citizen and the list.
    QString secret = o.officePath;
    // Only the path's characters count, not its slashes: "/a/b/" counts as 2.
    secret.remove(QLatin1Char('/'));
    if (secret.size() < kMinSecretPath) {
        error = QStringLiteral("Путь входа канцелярии на общем адресе должен быть секретным: не короче %1 знаков "
                               "(сейчас «%2»). Или задайте внутренний адрес --office-listen.")
                    .arg(kMinSecretPath)
                    .arg(o.officePath);
        return 2;
    }
    // normalisePath always ends the path in a slash, so these prefixes catch the public pages
    // themselves as well as any path below them; a path given as style.css becomes "/style.css/"
    // and is refused.
    for (const char* pub : {"/submit/", "/status/", "/style.css/"})
        if (o.officePath.startsWith(QLatin1String(pub))) {
            error = QStringLiteral("Путь входа канцелярии «%1» совпадает со страницей для граждан.").arg(o.officePath);
            return 2;
        }
    return std::nullopt;
}

} // namespace velmora::reception
