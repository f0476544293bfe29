// Change capture on the file: the engine's pre-update hook hands over each changed row with its
// old and new values, so every writer is covered without asking it to cooperate. A recorded
// change that reaches a commit without its record (a write outside a transaction) is turned
// into a rollback by the commit hook.
#include "data/engine/SqliteEngine.h"

#include "data/engine/Database.h"

// The pre-update hook is declared only on request; Debian's library is built with it (the
// build checks that it links).
#define SQLITE_ENABLE_PREUPDATE_HOOK 1
#include <sqlite3.h>

#include <cstring>

namespace velmora {

const char* const SqliteEngine::kHistoryScript =
    "CREATE TABLE IF NOT EXISTS history (\n"
    "  id         INTEGER PRIMARY KEY,\n"
    "  happened   TEXT NOT NULL,\n"
    "  user_id    INTEGER NOT NULL,\n"
    "  user_name  TEXT NOT NULL,\n"
    "  action     TEXT NOT NULL,\n"
    "  table_name TEXT NOT NULL,\n"
    "  row_id     INTEGER NOT NULL,\n"
    "  year       INTEGER NOT NULL,\n"
    "  inquiry_id INTEGER NOT NULL,\n"
    "  reg_num    TEXT NOT NULL,\n"
    "  data       TEXT NOT NULL,\n"
    "  hash       TEXT NOT NULL\n"
    ");\n"
    // Rows are only ever appended; an outside tool has to drop these first to change one.
    "CREATE TRIGGER IF NOT EXISTS history_no_update BEFORE UPDATE ON history\n"
    "BEGIN SELECT RAISE(ABORT, 'Записи истории изменений не изменяются'); END;\n"
    "CREATE TRIGGER IF NOT EXISTS history_no_delete BEFORE DELETE ON history\n"
    "BEGIN SELECT RAISE(ABORT, 'Записи истории изменений не удаляются'); END;\n";

namespace {

QVariant fromEngine(sqlite3_value* v)
{
    if (!v)
        return {};
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_value_int64(v)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_value_double(v));
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v)));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_value_blob(v)), sqlite3_value_bytes(v)));
    default:
        return {};
    }
}

// The engine's values compared without converting them.
bool sameValue(sqlite3_value* a, sqlite3_value* b)
{
    const int type = sqlite3_value_type(a);
    if (type != sqlite3_value_type(b))
        return false;
    switch (type) {
    case SQLITE_NULL:
        return true;
    case SQLITE_INTEGER:
        return sqlite3_value_int64(a) == sqlite3_value_int64(b);
    case SQLITE_FLOAT:
        return sqlite3_value_double(a) == sqlite3_value_double(b);
    default: {
        const void* x = type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_value_text(a)) : sqlite3_value_blob(a);
        const void* y = type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_value_text(b)) : sqlite3_value_blob(b);
        const int n = sqlite3_value_bytes(a);
        return n == sqlite3_value_bytes(b) && (n == 0 || std::memcmp(x, y, size_t(n)) == 0);
    }
    }
}

static_assert(int(ChangeOp::Insert) == SQLITE_INSERT && int(ChangeOp::Update) == SQLITE_UPDATE
              && int(ChangeOp::Delete) == SQLITE_DELETE);

} // namespace

bool SqliteEngine::startCapture(ChangeSink& sink)
{
    if (!m_db.handle())
        return false;
    m_sink = &sink;
    sqlite3_preupdate_hook(m_db.handle(), &SqliteEngine::preupdate, this);
    sqlite3_commit_hook(m_db.handle(), &SqliteEngine::commitHook, this);
    sqlite3_rollback_hook(m_db.handle(), &SqliteEngine::rollbackHook, this);
    return true;
}

void SqliteEngine::stopCapture()
{
    if (m_db.handle()) {
        sqlite3_preupdate_hook(m_db.handle(), nullptr, nullptr);
        sqlite3_commit_hook(m_db.handle(), nullptr, nullptr);
        sqlite3_rollback_hook(m_db.handle(), nullptr, nullptr);
    }
    m_sink = nullptr;
}

void SqliteEngine::preupdate(void* self, sqlite3* db, int op, const char* dbName, const char* table, long long oldKey,
                             long long newKey)
{
    ChangeSink* const sink = static_cast<SqliteEngine*>(self)->m_sink;
    if (!sink || std::strcmp(dbName, "main") != 0 || !sink->tracks(table))
        return;
    RowChange c;
    c.op = ChangeOp(op);
    c.table = QString::fromUtf8(table);
    c.rowId = op == SQLITE_INSERT ? newKey : oldKey;
    const int n = sqlite3_preupdate_count(db);
    sqlite3_value* v = nullptr;
    if (op == SQLITE_UPDATE) {
        if (const std::vector<bool>* kept = sink->keptOnUpdate(c.table)) {
            // A save changes a column or two of many: only those are converted, with the
            // columns the sink wants whatever their change.
            c.oldValues.resize(size_t(n));
            c.newValues.resize(size_t(n));
            for (int i = 0; i < n; ++i) {
                sqlite3_value* before = nullptr;
                sqlite3_value* after = nullptr;
                if (sqlite3_preupdate_old(db, i, &before) != SQLITE_OK || sqlite3_preupdate_new(db, i, &after) != SQLITE_OK)
                    continue;
                const bool key = size_t(i) >= kept->size() || (*kept)[size_t(i)];
                if (!key && sameValue(before, after))
                    continue;
                c.oldValues[size_t(i)] = fromEngine(before);
                c.newValues[size_t(i)] = fromEngine(after);
            }
            sink->changed(std::move(c));
            return;
        }
    }
    if (op != SQLITE_INSERT) {
        c.oldValues.reserve(size_t(n));
        for (int i = 0; i < n; ++i)
            c.oldValues.push_back(sqlite3_preupdate_old(db, i, &v) == SQLITE_OK ? fromEngine(v) : QVariant());
    }
    if (op != SQLITE_DELETE) {
        c.newValues.reserve(size_t(n));
        for (int i = 0; i < n; ++i)
            c.newValues.push_back(sqlite3_preupdate_new(db, i, &v) == SQLITE_OK ? fromEngine(v) : QVariant());
    }
    sink->changed(std::move(c));
}

int SqliteEngine::commitHook(void* self)
{
    // A change of a recorded table that reaches the commit unrecorded was written outside a
    // transaction: refuse it rather than store a change without its record.
    ChangeSink* const sink = static_cast<SqliteEngine*>(self)->m_sink;
    return sink && sink->hasPending() ? 1 : 0;
}

void SqliteEngine::rollbackHook(void* self)
{
    if (ChangeSink* const sink = static_cast<SqliteEngine*>(self)->m_sink)
        sink->rolledBack();
}

} // namespace velmora
