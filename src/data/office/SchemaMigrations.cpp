#include "data/office/SchemaMigrations.h"

#include "data/engine/Database.h"
#include "data/engine/Engine.h"
#include "data/office/ShippedTemplates.h"

#include <iterator>

namespace velmora {

namespace {

// A step's script is the engine's own (Engine::migrationScript); what a step does in code is
// here, after the script, on either engine. `ownDatabase` is false for a database being filled
// from another one (an office moved to a server brings its rows).
using StepCode = void (*)(Database&, bool ownDatabase);

// Letters per kind of inquiry: a template names the kind it is for (0 any). The column is added
// only when missing, so the step may be taken again by a database whose version was set back.
void lettersPerKind(Database& db, bool ownDatabase)
{
    if (!db.columns(QStringLiteral("templates")).contains(QStringLiteral("inquiry_type"), Qt::CaseInsensitive))
        db.exec(QStringLiteral("ALTER TABLE templates ADD COLUMN inquiry_type %1 DEFAULT 0")
                    .arg(db.engine().columnType(ColumnKind::Integer)));
    // The shipped letters an office never edited become the letters per kind.
    if (ownDatabase)
        upgradeShippedTemplates(db);
}

// Append only, one per schema version: an office database remembers the last step it took.
// 1 name exceptions, 2 calendar and extensions, 3 the change history, 4 the full-text index
// (scripts only), 5 letters per kind, 6 the price list and payments (scripts only).
const StepCode kStepCode[] = {nullptr, nullptr, nullptr, nullptr, &lettersPerKind, nullptr};
static_assert(std::size(kStepCode) == kSchemaVersion);

void takeStep(Database& db, int version, bool ownDatabase)
{
    const char* script = db.engine().migrationScript(version);
    if (script && *script)
        db.execScript(QString::fromUtf8(script));
    if (const StepCode code = kStepCode[version - 1])
        code(db, ownDatabase);
    db.engine().setSchemaVersion(version);
}

} // namespace

void refuseNewerSchema(Database& db)
{
    const int version = db.engine().schemaVersion();
    if (version > kSchemaVersion)
        throw Error(QStringLiteral("База данных создана более новой версией программы (схема %1, эта программа знает %2)")
                        .arg(version)
                        .arg(kSchemaVersion));
}

void migrateSchema(Database& db)
{
    if (db.engine().schemaVersion() >= kSchemaVersion)
        return;
    for (int version = 1; version <= kSchemaVersion; ++version) {
        Transaction tx(db, Transaction::Mode::Immediate);
        if (db.engine().schemaVersion() >= version)
            continue;
        takeStep(db, version, true);
        tx.commit();
    }
}

void takeSchemaSteps(Database& db)
{
    for (int version = 1; version <= kSchemaVersion; ++version) {
        if (db.engine().schemaVersion() < version)
            takeStep(db, version, false);
    }
}

} // namespace velmora
