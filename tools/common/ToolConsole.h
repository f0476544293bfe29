#pragma once

// What the command-line tools share: UTF-8 console streams, the refusal of bad arguments with
// exit status 2, and opening the database a base folder's Inquiry.ini names (never a newer
// version's).

#include "app/Error.h"
#include "app/Settings.h"
#include "data/engine/Database.h"
#include "data/office/DatabaseSetup.h"
#include "data/office/SchemaMigrations.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <optional>

namespace velmora::tool {

inline QTextStream& out()
{
    static QTextStream s(stdout);
    s.setEncoding(QStringConverter::Utf8);
    return s;
}

inline QTextStream& err()
{
    static QTextStream s(stderr);
    s.setEncoding(QStringConverter::Utf8);
    return s;
}

// Says why, then the usage; the tools' status for bad arguments.
inline int badArguments(const QString& why, const char* usage)
{
    err() << why << "\n\n" << QString::fromUtf8(usage);
    err().flush();
    return 2;
}

// Takes the action (the first argument) off `args`. Returns the exit status when there is
// nothing more to do: no action (refused) or --help (the usage printed).
inline std::optional<int> takeAction(QStringList& args, const char* usage, QString& action)
{
    if (args.isEmpty())
        return badArguments(QStringLiteral("Не указано действие."), usage);
    action = args.takeFirst();
    if (action == QLatin1String("--help") || action == QLatin1String("-h")) {
        out() << QString::fromUtf8(usage);
        return 0;
    }
    return std::nullopt;
}

// The database of a base folder as Inquiry.ini names it, the file or the database on the
// server; never created here.
inline void openDatabase(Database& db, const QString& base)
{
    if (const std::optional<ServerConnection> server = dbsetup::serverConnection(base)) {
        db.openServer(*server);
    } else {
        const QString catalog = Settings(base).text(IniKey::SqlDatabase);
        const QString path = QDir(base).filePath(catalog + QStringLiteral(".sdb"));
        if (!QFileInfo(path).isFile())
            throw Error(QStringLiteral("База данных %1 не найдена.").arg(path));
        db.open(path);
    }
    // A newer version's database is left alone.
    refuseNewerSchema(db);
}

} // namespace velmora::tool
