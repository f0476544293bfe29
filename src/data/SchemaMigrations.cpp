#include "data/SchemaMigrations.h"

#include "data/ChangeHistory.h"
#include "data/Database.h"

#include <iterator>

namespace velmora {

namespace {

struct Migration {
    int version;
    const char* script;
};

// Append only: an office database remembers the last step it took.
const Migration kMigrations[] = {
    {1, "CREATE TABLE IF NOT EXISTS name_exceptions (\n"
        "  id            INTEGER PRIMARY KEY AUTOINCREMENT,\n"
        "  full_name     TEXT NOT NULL UNIQUE,\n"
        "  genitive      TEXT DEFAULT '',\n"
        "  dative        TEXT DEFAULT '',\n"
        "  accusative    TEXT DEFAULT '',\n"
        "  instrumental  TEXT DEFAULT '',\n"
        "  prepositional TEXT DEFAULT '',\n"
        "  addressee     TEXT DEFAULT ''\n"
        ");"},
    // The change history of the inquiries (ChangeHistory), shared by every year.
    {2, history::kCreateScript},
};
static_assert(std::size(kMigrations) == kSchemaVersion);

int userVersion(Database& db)
{
    return db.scalar(QStringLiteral("PRAGMA user_version")).toInt();
}

} // namespace

void migrateSchema(Database& db)
{
    if (userVersion(db) >= kSchemaVersion)
        return;
    for (const Migration& m : kMigrations) {
        Transaction tx(db, Transaction::Mode::Immediate);
        if (userVersion(db) >= m.version)
            continue;
        db.execScript(QString::fromUtf8(m.script));
        // The version is an integer we own; PRAGMA takes no bound parameter.
        db.exec(QStringLiteral("PRAGMA user_version = %1").arg(m.version));
        tx.commit();
    }
}

} // namespace velmora
