#include "data/SchemaMigrations.h"

#include "data/ChangeHistory.h"
#include "data/InquirySearch.h"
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
    {2, "CREATE TABLE IF NOT EXISTS calendar_days (\n"
        "  day     TEXT PRIMARY KEY,\n"
        "  working INTEGER NOT NULL,\n"
        "  note    TEXT DEFAULT ''\n"
        ");\n"
        "CREATE TABLE IF NOT EXISTS due_extensions (\n"
        "  id            INTEGER PRIMARY KEY AUTOINCREMENT,\n"
        "  year          INTEGER NOT NULL,\n"
        "  inquiry_id    INTEGER NOT NULL,\n"
        "  original_date TEXT,\n"
        "  new_date      TEXT NOT NULL,\n"
        "  reason        TEXT NOT NULL,\n"
        "  user_id       INTEGER,\n"
        "  user_name     TEXT,\n"
        "  created_at    TEXT NOT NULL\n"
        ");\n"
        "CREATE INDEX IF NOT EXISTS ix_due_extensions_inq ON due_extensions (year, inquiry_id);"},
    // The change history of the inquiries (ChangeHistory), shared by every year.
    {3, history::kCreateScript},
    // The full-text index of every year's inquiries (InquirySearch); the year tables' triggers
    // fill it, made in code for each year.
    {4, search::kCreateScript},
};
static_assert(std::size(kMigrations) == kSchemaVersion);

int userVersion(Database& db)
{
    return db.schemaVersion();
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
        db.setSchemaVersion(m.version);
        tx.commit();
    }
}

} // namespace velmora
