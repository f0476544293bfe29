// Moves an office from the shared file to a PostgreSQL server: every table copied with its ids
// in one server transaction, checked table by table, then Inquiry.ini pointed at the server.
#include "app/Platform.h"
#include "app/Error.h"
#include "data/office/OfficeMove.h"

#include "common/ToolConsole.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace {

using velmora::tool::err;
using velmora::tool::out;

const char* const kUsage =
    "velmora-migrate — перенос данных офиса из файла базы данных на сервер PostgreSQL\n"
    "\n"
    "  velmora-migrate --to-server --host СЕРВЕР [--port ПОРТ] --user ПОЛЬЗОВАТЕЛЬ [--password ПАРОЛЬ]\n"
    "                  --database БАЗА [--sslmode РЕЖИМ] [ПАПКА_БАЗЫ]\n"
    "      копирует все таблицы файла базы данных (<имя>.sdb из Inquiry.ini) в пустую базу данных\n"
    "      на сервере одной транзакцией, сверяет число строк и контрольные суммы каждой таблицы,\n"
    "      затем записывает в Inquiry.ini protocol=postgresql и параметры сервера (прежний файл\n"
    "      остаётся как Inquiry.ini.bak) и переименовывает файл базы данных в <имя>.sdb.migrated\n"
    "  velmora-migrate --help\n"
    "\n"
    "  --port ПОРТ       порт сервера (по умолчанию 5432)\n"
    "  --password ПАРОЛЬ пароль; без него действуют файл паролей libpq (~/.pgpass) и PGPASSWORD,\n"
    "                    и пароль не записывается в Inquiry.ini\n"
    "  --sslmode РЕЖИМ   disable, allow, prefer (по умолчанию), require, verify-ca или verify-full\n"
    "\n"
    "База данных на сервере должна уже существовать и быть пустой (createdb -E UTF8 -T template0 БАЗА).\n"
    "На время переноса файл базы данных заблокирован: закройте программу на всех рабочих местах.\n"
    "Перед переносом обновите программу на всех рабочих местах.\n"
    "Папка базы по умолчанию — текущая. Код выхода: 0 — готово, 1 — ошибка, 2 — неверные аргументы.\n";

int badArguments(const QString& why) { return velmora::tool::badArguments(why, kUsage); }

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    velmora::platform::useUtf8Codeset();
    QStringList args = app.arguments().mid(1);
    QString action;
    if (const std::optional<int> done = velmora::tool::takeAction(args, kUsage, action))
        return *done;
    // This tool has a single action; anything else is reported as unknown with exit code 2.
    if (action != QLatin1String("--to-server"))
        return badArguments(QStringLiteral("Неизвестное действие %1.").arg(action));

    velmora::ServerConnection server;
    // The host starts empty so that only an explicit --host fills it. hasHost tracks whether a
    // usable one came.
    server.host.clear();
    bool hasHost = false, hasUser = false, hasDatabase = false;
    QStringList folders;
    for (int i = 0; i < args.size(); ++i) {
        QString name = args[i];
        // Anything not starting with "--" is a folder candidate, counted after the loop.
        if (!name.startsWith(QLatin1String("--"))) {
            folders << name;
            continue;
        }
        QString value;
        // "--name=value" is split at the first '=', so the value may itself contain '='. eq > 0
        // leaves "--" forms without '=' to the branches below.
        if (const qsizetype eq = name.indexOf(QLatin1Char('=')); eq > 0) {
            value = name.mid(eq + 1);
            name = name.left(eq);
        } else if (name == QLatin1String("--help")) {
            out() << QString::fromUtf8(kUsage);
            return 0;
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            return badArguments(QStringLiteral("После %1 нужно значение.").arg(name));
        }
        if (name == QLatin1String("--host")) {
            server.host = value;
            // A host of only spaces counts as missing. User and database only have to be
            // non-empty.
            hasHost = !value.trimmed().isEmpty();
        } else if (name == QLatin1String("--port")) {
            bool ok = false;
            // The port must parse as an integer within 1..65535. "--port 70000" or "--port abc"
            // give exit code 2.
            server.port = value.toInt(&ok);
            if (!ok || server.port < 1 || server.port > 65535)
                return badArguments(QStringLiteral("Порт должен быть числом от 1 до 65535, а не «%1».").arg(value));
        } else if (name == QLatin1String("--user")) {
            server.user = value;
            hasUser = !value.isEmpty();
        } else if (name == QLatin1String("--password")) {
            server.password = value;
        } else if (name == QLatin1String("--database")) {
            server.database = value;
            hasDatabase = !value.isEmpty();
        } else if (name == QLatin1String("--sslmode")) {
            // Matching is exact and case-sensitive, so "Require" is rejected.
            static const QStringList modes{QStringLiteral("disable"), QStringLiteral("allow"), QStringLiteral("prefer"),
                                           QStringLiteral("require"), QStringLiteral("verify-ca"), QStringLiteral("verify-full")};
            if (!modes.contains(value))
                return badArguments(QStringLiteral("Неизвестный режим SSL «%1».").arg(value));
            server.sslmode = value;
        } else {
            return badArguments(QStringLiteral("Неизвестный ключ %1.").arg(name));
        }
    }
    // The required keys are checked only after the loop, so keys may come in any order. Port,
    // password and sslmode keep their defaults when absent.
    if (!hasHost)
        return badArguments(QStringLiteral("Не указан сервер (--host)."));
    if (!hasUser)
        return badArguments(QStringLiteral("Не указан пользователь сервера (--user)."));
    if (!hasDatabase)
        return badArguments(QStringLiteral("Не указана база данных на сервере (--database)."));
    if (folders.size() > 1)
        return badArguments(QStringLiteral("Укажите не больше одной папки базы."));
    // The folder is made absolute before OfficeMove gets it, so the move does not depend on
    // relative paths.
    const QString base = folders.isEmpty() ? QDir::currentPath() : QFileInfo(folders[0]).absoluteFilePath();

    try {
        velmora::OfficeMove move(base, server);
        move.progress = [](const QString& line) {
            out() << line << '\n';
            out().flush();
        };
        const velmora::OfficeMove::Summary s = move.run();
        // Milliseconds become seconds with one decimal and a decimal comma, e.g. 12340 ms gives
        // "12,3".
        out() << QStringLiteral("Перенос завершён: таблиц %1, строк %2, время %3 с.\n")
                     .arg(s.tables.size())
                     .arg(s.rows)
                     .arg(QString::number(double(s.elapsedMs) / 1000.0, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(',')));
        // display() names the server connection that Inquiry.ini now points at, so the operator
        // knows where the workstations will connect.
        out() << QStringLiteral("Запускайте программу на рабочих местах: она работает с базой данных %1.\n").arg(server.display());
        return 0;
    } catch (const velmora::Error& e) {
        // Progress lines already printed stay ahead of the error message.
        out().flush();
        err() << e.text() << '\n';
        return 1;
    }
}
