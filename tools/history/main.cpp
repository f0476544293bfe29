// The change history without a window: its head for a record kept elsewhere, the check of the
// chain (against a recorded head), and the events as tab-separated lines.
#include "app/Platform.h"
#include "app/Error.h"
#include "app/Settings.h"
#include "data/history/ChangeHistory.h"
#include "data/engine/Database.h"
#include "data/history/HistoryText.h"

#include "common/ToolConsole.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace {

using velmora::tool::err;
using velmora::tool::out;

const char* const kUsage =
    "velmora-history — история изменений обращений базы Velmora\n"
    "\n"
    "  velmora-history --head [ПАПКА_БАЗЫ]\n"
    "      вершина цепочки истории: номер последней записи и её хеш (N:ХЕШ)\n"
    "  velmora-history --verify [--head N:ХЕШ] [ПАПКА_БАЗЫ]\n"
    "      проверка цепочки; с --head ещё и того, что история доходит до записанной вершины\n"
    "      (из резервной копии, выгрузки журнала изменений или прежнего вывода --head)\n"
    "  velmora-history --list [ПАПКА_БАЗЫ]\n"
    "      все записи: номер, время, пользователь, действие, год, рег. номер, описание (через табуляцию)\n"
    "  velmora-history --help\n"
    "\n"
    "Папка базы по умолчанию — текущая. Код выхода: 0 — готово (цепочка цела), 1 — ошибка или\n"
    "цепочка нарушена, 2 — неверные аргументы.\n";

// Binds this tool's usage text, so every argument error shows the same help.
int badArguments(const QString& why) { return velmora::tool::badArguments(why, kUsage); }

// The database of a base folder as Inquiry.ini names it; never created here.
void openDatabase(velmora::Database& db, const QString& base)
{
    velmora::tool::openDatabase(db, base);
    // Checked right after opening, so the actions below can assume the history table exists.
    if (!db.tableExists(QStringLiteral("history")))
        throw velmora::Error(QStringLiteral("В базе данных %1 нет истории изменений: запустите программу на ней, "
                                            "чтобы обновить её структуру.")
                                 .arg(db.path()));
}

QString oneLine(QString s)
{
    // Tabs and newlines in free text become spaces. Each event then stays on one line with exactly
    // seven tab-separated fields, even when a description spans several lines.
    return s.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    velmora::platform::useUtf8Codeset();
    QStringList args = app.arguments().mid(1);
    QString action;
    // When takeAction yields a code, main exits with it at once. Otherwise action holds the chosen
    // action and args the arguments the branches below read.
    if (const std::optional<int> done = velmora::tool::takeAction(args, kUsage, action))
        return *done;
    try {
        if (action == QLatin1String("--head") || action == QLatin1String("--list")) {
            // Both actions take at most one folder, and the current directory is used when none is
            // given.
            if (args.size() > 1)
                return badArguments(QStringLiteral("%1 ждёт не больше одной папки базы.").arg(action));
            velmora::Database db;
            openDatabase(db, args.isEmpty() ? QDir::currentPath() : args[0]);
            if (action == QLatin1String("--head")) {
                // Prints the head in the N:ХЕШ form that "--verify --head" parses back.
                out() << velmora::history::head(db).text() << '\n';
                return 0;
            }
            // Built once and reused to describe every event in the loop.
            const velmora::HistoryText text(db);
            for (const velmora::history::Event& e : velmora::history::read(db))
                out() << e.id << '\t' << e.happened << '\t' << oneLine(e.userName) << '\t' << e.action << '\t' << e.year
                      << '\t' << oneLine(e.regNum) << '\t' << oneLine(text.what(e)) << '\n';
            return 0;
        }
        if (action == QLatin1String("--verify")) {
            std::optional<velmora::history::Head> recorded;
            // The recorded head is accepted only directly after --verify. "--verify ПАПКА --head
            // …" leaves three arguments and fails the folder count below.
            if (!args.isEmpty() && args[0] == QLatin1String("--head")) {
                if (args.size() < 2)
                    return badArguments(QStringLiteral("--head ждёт вершину в виде N:ХЕШ."));
                recorded = velmora::history::Head::parse(args[1]);
                if (!recorded)
                    return badArguments(QStringLiteral("«%1» — не вершина цепочки (N:ХЕШ, 64 шестнадцатеричные цифры).")
                                            .arg(args[1]));
                // Drops "--head" and its value, so that at most the folder remains.
                args = args.mid(2);
            }
            if (args.size() > 1)
                return badArguments(QStringLiteral("--verify ждёт не больше одной папки базы."));
            velmora::Database db;
            openDatabase(db, args.isEmpty() ? QDir::currentPath() : args[0]);
            const velmora::history::Check c = velmora::history::verify(db, recorded);
            (c.ok ? out() : err()) << c.message << '\n';
            return c.ok ? 0 : 1;
        }
    } catch (const velmora::Error& e) {
        // Flushing stdout first keeps lines already printed ahead of the error when both streams
        // share a terminal.
        out().flush();
        err() << e.text() << '\n';
        return 1;
    }
    // Reached only for an action other than the three above, since each of those branches returns.
    return badArguments(QStringLiteral("Неизвестное действие %1.").arg(action));
}
