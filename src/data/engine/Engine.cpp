/*
 * Builds the shared upsert statement that engines may override, and sends a database copy to the
 * check of the engine whose files end that way.
 */
#include "data/engine/Engine.h"

#include "data/engine/PostgresEngine.h"
#include "data/engine/SqliteEngine.h"

namespace velmora {

QString Engine::upsert(const QString& table, const QStringList& columns, const QStringList& key) const
{
    QStringList marks, sets;
    for (int i = 0; i < columns.size(); ++i) {
        // Placeholders follow column order, so the caller binds the value of columns[i] as ?i+1.
        marks << QStringLiteral("?%1").arg(i + 1);
        // Key columns identify the row and are left as they are. For columns (id, year, name) with
        // key (id), the SET becomes "year = excluded.year, name = excluded.name".
        if (!key.contains(columns[i]))
            sets << QStringLiteral("%1 = excluded.%1").arg(columns[i]);
    }
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT (%4) DO UPDATE SET %5")
        .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")), key.join(QStringLiteral(", ")),
             sets.join(QStringLiteral(", ")));
}

namespace databasecopy {

bool isCopyName(const QString& name)
{
    return name.endsWith(QLatin1String(".sdb")) || name.endsWith(QLatin1String(".dump"));
}

QString check(const QString& file)
{
    // Only ".dump" goes to the server engine; every other name, ".sdb" included, goes to the file
    // engine.
    return file.endsWith(QLatin1String(".dump")) ? PostgresEngine::checkCopy(file) : SqliteEngine::checkCopy(file);
}

} // namespace databasecopy

} // namespace velmora
