// The search across every year without a window: rebuilding the full-text index (scheduled or
// after an outside tool wrote the tables without it) and looking inquiries up.
#include "app/Platform.h"
#include "app/Error.h"
#include "data/engine/Database.h"
#include "data/search/InquirySearch.h"

#include "common/ToolConsole.h"

#include <QCoreApplication>
#include <QDir>

namespace {

using velmora::tool::err;
using velmora::tool::out;

// Usage text. takeAction and badArguments receive it so that help and argument errors print it.
// Exit codes 0, 1 and 2 are the values main returns.
const char* const kUsage =
    "velmora-search — поиск обращений по всем годам базы Velmora\n"
    "\n"
    "  velmora-search --rebuild [ПАПКА_БАЗЫ]\n"
    "      перестроить поисковый индекс по обращениям всех лет\n"
    "  velmora-search --find ТЕКСТ [--limit N] [ПАПКА_БАЗЫ]\n"
    "      найденные обращения, новые первыми: год, номер, дата, заявитель, содержание, результат\n"
    "      (через табуляцию); N — не больше стольких строк (по умолчанию 100)\n"
    "  velmora-search --help\n"
    "\n"
    "Все слова ТЕКСТА обязательны; Петров* — начало слова; \"фраза в кавычках\" — фраза целиком.\n"
    "Папка базы по умолчанию — текущая. Код выхода: 0 — готово, 1 — ошибка, 2 — неверные аргументы.\n";

// Hands the reason and kUsage to the shared tool helper, and passes its result straight back as
// main's exit code.
int badArguments(const QString& why) { return velmora::tool::badArguments(why, kUsage); }

// Keeps each found inquiry on one tab-separated row. Tabs and newlines become blanks and carriage
// returns are dropped, so "a\tb\r\nc" becomes "a b c".
QString oneLine(QString s)
{
    return s.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' ')).remove(QLatin1Char('\r'));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Called before anything is written to the console.
    velmora::platform::useUtf8Codeset();
    // mid(1) drops the program name.
    QStringList args = app.arguments().mid(1);
    QString action;
    // A returned value means the shared helper has already finished the run, and that value is the
    // exit code. Otherwise the action is known, and the checks below treat args as only what
    // follows it.
    if (const std::optional<int> done = velmora::tool::takeAction(args, kUsage, action))
        return *done;
    // Only velmora::Error is caught here. It becomes exit code 1, with its text on stderr.
    try {
        if (action == QLatin1String("--rebuild")) {
            if (args.size() > 1)
                return badArguments(QStringLiteral("--rebuild ждёт не больше одной папки базы."));
            velmora::Database db;
            velmora::tool::openDatabase(db, args.isEmpty() ? QDir::currentPath() : args[0]);
            // Progress goes to stderr and is flushed after each year, so it shows while indexing
            // runs and stdout keeps only the final line.
            velmora::search::rebuild(db, [](int done, int total) {
                err() << QStringLiteral("Проиндексировано лет: %1 из %2").arg(done).arg(total) << '\n';
                err().flush();
            });
            out() << QStringLiteral("Поисковый индекс перестроен.") << '\n';
            return 0;
        }
        if (action == QLatin1String("--find")) {
            if (args.isEmpty())
                return badArguments(QStringLiteral("--find ждёт текст для поиска."));
            // The first argument after --find is always the search text, even if it starts with
            // "--".
            const QString text = args.takeFirst();
            int limit = 100;
            // --limit is recognised only directly after the text. "--find Петров db --limit 5"
            // leaves three arguments, and the folder check below rejects them.
            if (!args.isEmpty() && args[0] == QLatin1String("--limit")) {
                bool ok = false;
                // A missing value leaves ok false, and "0" or "-3" fail the limit <= 0 test.
                limit = args.size() > 1 ? args[1].toInt(&ok) : 0;
                if (!ok || limit <= 0)
                    return badArguments(QStringLiteral("--limit ждёт положительное число."));
                // Drops --limit and its value so that at most the folder remains.
                args = args.mid(2);
            }
            if (args.size() > 1)
                return badArguments(QStringLiteral("--find ждёт не больше одной папки базы."));
            velmora::Database db;
            velmora::tool::openDatabase(db, args.isEmpty() ? QDir::currentPath() : args[0]);
            // Year and date are written as they are. Only the free-text fields pass through
            // oneLine, so the tab columns stay aligned.
            for (const velmora::InquiryRef& r : velmora::search::find(db, text, limit))
                out() << r.year << '\t' << oneLine(r.number) << '\t' << r.date.toString(QStringLiteral("dd.MM.yyyy")) << '\t'
                      << oneLine(r.applicant) << '\t' << oneLine(r.subject) << '\t' << oneLine(r.result) << '\n';
            return 0;
        }
    } catch (const velmora::Error& e) {
        // Rows already written reach stdout before the error text appears.
        out().flush();
        err() << e.text() << '\n';
        return 1;
    }
    // Reached only when the action is neither --rebuild nor --find. The message quotes that
    // action.
    return badArguments(QStringLiteral("Неизвестное действие %1.").arg(action));
}
