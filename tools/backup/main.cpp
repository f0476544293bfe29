// Backups for a schedule: the archive of the menu command, the copy made at close, and the
// check of an archive.
#include "app/Platform.h"
#include "app/Error.h"
#include "app/Settings.h"
#include "data/office/Backup.h"
#include "data/engine/Database.h"

#include "common/ToolConsole.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace {

using velmora::tool::err;
using velmora::tool::openDatabase;
using velmora::tool::out;

const char* const kUsage =
    "velmora-backup — резервные копии базы Velmora\n"
    "\n"
    "  velmora-backup --archive ФАЙЛ.zip|ФАЙЛ.7z [ПАПКА_БАЗЫ]\n"
    "      архив базы данных (снимок), папки «Ответы», Inquiry.ini, списков мест и шаблонов отчётов\n"
    "  velmora-backup --copy [ПАПКА_БАЗЫ]\n"
    "      копия базы данных в папку резервных копий (COMMON/BackupPath, по умолчанию Backup)\n"
    "  velmora-backup --verify ФАЙЛ\n"
    "      содержимое архива (путь<TAB>размер) и проверка целостности базы данных в нём\n"
    "\n"
    "База данных на сервере PostgreSQL (Inquiry.ini: [SQL] protocol=postgresql) сохраняется программой\n"
    "pg_dump в её формате custom: в архиве и в папке резервных копий это файл ИМЯ_БАЗЫ.dump,\n"
    "его читает pg_restore (он же проверяет его при --verify).\n"
    "  velmora-backup --help\n"
    "\n"
    "Папка базы по умолчанию — текущая. Код выхода: 0 — готово, 1 — ошибка, 2 — неверные аргументы.\n";

// Binds kUsage so that every refusal below prints the same usage text, and ends with exit status
// 2.
int badArguments(const QString& why) { return velmora::tool::badArguments(why, kUsage); }

} // namespace

int main(int argc, char** argv)
{
    // The application object is made before the arguments are read, because app.arguments() draws
    // on it.
    QCoreApplication app(argc, argv);
    velmora::platform::useUtf8Codeset();
    // Drops the program's own name, so args holds only what the user typed.
    QStringList args = app.arguments().mid(1);
    QString action;
    // A value here means there is nothing more to do: no action was given, or the help was
    // printed. Otherwise action holds the first argument and args holds the rest.
    if (const std::optional<int> done = velmora::tool::takeAction(args, kUsage, action))
        return *done;
    try {
        if (action == QLatin1String("--archive")) {
            // Takes one or two arguments: the archive name, then an optional base folder.
            if (args.isEmpty() || args.size() > 2)
                return badArguments(QStringLiteral("--archive ждёт имя архива и, возможно, папку базы."));
            // Made absolute against the current folder, so the success message names the full
            // path.
            const QString archive = QFileInfo(args[0]).absoluteFilePath();
            // suffix() is the part after the last dot, lowercased, so "Base.ZIP" passes while
            // "base.tar.gz" gives "gz" and is refused.
            const QString suffix = QFileInfo(archive).suffix().toLower();
            if (suffix != QLatin1String("zip") && suffix != QLatin1String("7z"))
                return badArguments(QStringLiteral("Архив должен называться *.zip или *.7z."));
            const QString base = args.size() > 1 ? args[1] : QDir::currentPath();
            velmora::Database db;
            // Throws Error when the database file is missing or its schema is newer; the catch
            // below turns that into status 1.
            openDatabase(db, base);
            velmora::backup::makeArchive(db, base, archive);
            out() << QStringLiteral("Резервная копия данных и ответов сохранена в файле %1\n").arg(archive);
            return 0;
        }
        if (action == QLatin1String("--copy")) {
            if (args.size() > 1)
                return badArguments(QStringLiteral("--copy ждёт не больше одной папки базы."));
            const QString base = args.isEmpty() ? QDir::currentPath() : args[0];
            velmora::Database db;
            openDatabase(db, base);
            // copyToFolder returns the path of the copy it made, and that path is printed.
            const QString copy = velmora::backup::copyToFolder(db, velmora::backup::backupFolder(base));
            out() << QStringLiteral("Копия базы данных: %1\n").arg(copy);
            return 0;
        }
        if (action == QLatin1String("--verify")) {
            if (args.size() != 1)
                return badArguments(QStringLiteral("--verify ждёт имя архива."));
            // Works on the archive file alone, so no base folder and no database are opened here.
            const auto v = velmora::backup::verifyArchive(args[0]);
            for (const QString& e : v.entries)
                out() << e << '\n';
            // An empty database name means the archive holds no database file. The entry listing
            // has already been printed, so the user sees what the archive did hold.
            if (v.database.isEmpty()) {
                out() << "integrity_check: нет базы данных в архиве\n";
                // Flushed first, so the listing comes before the error text when both streams go
                // to the same terminal.
                out().flush();
                err() << QStringLiteral("В архиве %1 нет файла базы данных (*.sdb или *.dump).\n").arg(args[0]);
                return 1;
            }
            if (!v.historyHead.isEmpty())
                out() << "history_head: " << v.historyHead << '\n';
            // The check result may span several lines; they are joined into one, so "a\nb" prints
            // as "a; b".
            out() << "integrity_check: " << QString(v.integrityCheck).replace(QLatin1Char('\n'), QStringLiteral("; ")) << '\n';
            return v.ok() ? 0 : 1;
        }
    } catch (const velmora::Error& e) {
        out().flush();
        err() << e.text() << '\n';
        return 1;
    }
    // Reached only when the action matches none of the three; --help was already handled by
    // takeAction.
    return badArguments(QStringLiteral("Неизвестное действие %1.").arg(action));
}
