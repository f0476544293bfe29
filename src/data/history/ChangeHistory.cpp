#include "data/history/ChangeHistory.h"

#include "data/engine/Database.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

// The pre-update hook is declared only on request; Debian's library is built with it (the
// build checks that it links).
#define SQLITE_ENABLE_PREUPDATE_HOOK 1
#include <sqlite3.h>

#include <algorithm>
#include <cstring>

namespace velmora {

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

bool isNumberColumn(const QString& column)
{
    return column == QLatin1String("inquiry_type") || column == QLatin1String("reg_id") || column == QLatin1String("count");
}

QJsonValue toJson(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return QJsonValue(QJsonValue::Null);
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
        return QJsonValue(v.toLongLong());
    case QMetaType::Double:
        return QJsonValue(v.toDouble());
    case QMetaType::QByteArray:
        // File contents never go into the history, only their size.
        return QJsonValue(QStringLiteral("<%1 байт>").arg(v.toByteArray().size()));
    default:
        return QJsonValue(v.toString());
    }
}

bool same(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return a.typeId() == b.typeId() && a == b;
}

QJsonObject rowObject(const QStringList& cols, const std::vector<QVariant>& values, bool withNulls)
{
    QJsonObject o;
    for (size_t k = 0; k < values.size() && k < size_t(cols.size()); ++k)
        if (withNulls || !values[k].isNull())
            o.insert(cols[int(k)], toJson(values[k]));
    return o;
}

QVariant valueOf(const QStringList& cols, const std::vector<QVariant>& values, const char* name)
{
    const int k = cols.indexOf(QLatin1String(name));
    return k >= 0 && size_t(k) < values.size() ? values[size_t(k)] : QVariant();
}

QString baseOf(const QString& table) { return table.left(table.size() - 4); }
int yearOf(const QString& table) { return table.right(4).toInt(); }

void addField(QByteArray& out, const QByteArray& utf8)
{
    out += QByteArray::number(utf8.size());
    out += ':';
    out += utf8;
}

} // namespace

// --- recording ---------------------------------------------------------------------------

namespace {

// On a server, row triggers copy each change of a recorded table into a temporary table of the
// connection that made it (other programs' connections have none, and their changes pass
// unrecorded, as a foreign tool's do on the file); the commit reads them back.
constexpr const char* kCaptureFunction =
    "CREATE OR REPLACE FUNCTION velmora_capture_change() RETURNS trigger LANGUAGE plpgsql AS $$\n"
    "BEGIN\n"
    "  IF to_regclass('pg_temp.velmora_changes') IS NOT NULL THEN\n"
    "    INSERT INTO pg_temp.velmora_changes (op, tbl, row_id, old_row, new_row) VALUES (\n"
    "      CASE TG_OP WHEN 'INSERT' THEN 18 WHEN 'DELETE' THEN 9 ELSE 23 END, TG_TABLE_NAME,\n"
    "      CASE WHEN TG_OP = 'INSERT' THEN NEW.id ELSE OLD.id END,\n"
    "      CASE WHEN TG_OP <> 'INSERT' THEN to_jsonb(OLD) END,\n"
    "      CASE WHEN TG_OP <> 'DELETE' THEN to_jsonb(NEW) END);\n"
    "  END IF;\n"
    "  RETURN NULL;\n"
    "END $$;\n"
    // Checked at the commit, after the program has read the copies: a change that reaches it
    // still unread was committed past the history (a bare statement) and is refused.
    "CREATE OR REPLACE FUNCTION velmora_require_record() RETURNS trigger LANGUAGE plpgsql AS $$\n"
    "BEGIN\n"
    // Nested: a statement naming the table is planned only where the table exists.
    "  IF to_regclass('pg_temp.velmora_changes') IS NOT NULL THEN\n"
    "    IF EXISTS (SELECT 1 FROM pg_temp.velmora_changes) THEN\n"
    "      RAISE EXCEPTION 'Изменение записи обращения не попало в историю изменений';\n"
    "    END IF;\n"
    "  END IF;\n"
    "  RETURN NULL;\n"
    "END $$;\n";

QVariant fromJson(const QJsonValue& v, bool real)
{
    switch (v.type()) {
    case QJsonValue::Double:
        if (real)
            return QVariant(v.toDouble());
        return QVariant(qint64(v.toInteger()));
    case QJsonValue::String:
        return QVariant(v.toString());
    case QJsonValue::Bool:
        return QVariant(qint64(v.toBool() ? 1 : 0));
    default:
        return {};
    }
}

} // namespace

namespace history {

void captureOnServer(Database& db, const QStringList& tables)
{
    if (!db.isServer())
        return;
    QString script;
    // Made once, or again where an earlier version of the check is found.
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM pg_proc WHERE proname = 'velmora_capture_change' OR "
                                 "(proname = 'velmora_require_record' AND position('IF EXISTS' IN prosrc) > 0)"))
            .toLongLong()
        != 2)
        script = QString::fromUtf8(kCaptureFunction);
    QStringList have;
    for (const QVariantList& r : db.rows(QStringLiteral("SELECT c.relname FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid "
                                                        "WHERE t.tgname = 'velmora_capture'")))
        have << r.value(0).toString();
    for (const QString& t : tables) {
        // Recorded tables only: names of letters and a year, never a user's text.
        if (!ChangeHistory::isTrackedTable(t) || have.contains(t))
            continue;
        script += QStringLiteral("CREATE OR REPLACE TRIGGER velmora_capture AFTER INSERT OR UPDATE OR DELETE ON %1 "
                                 "FOR EACH ROW EXECUTE FUNCTION velmora_capture_change();\n"
                                 "CREATE CONSTRAINT TRIGGER velmora_recorded AFTER INSERT OR UPDATE OR DELETE ON %1 "
                                 "DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION velmora_require_record();\n")
                      .arg(t);
    }
    if (!script.isEmpty())
        db.execScript(script);
}

} // namespace history

bool ChangeHistory::isTrackedTable(const QString& table)
{
    return isTracked(table.toUtf8().constData());
}

void ChangeHistory::attachServer()
{
    try {
        history::captureOnServer(m_db, m_db.tables(QStringLiteral("%")));
        m_db.exec(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS velmora_changes (seq bigint GENERATED ALWAYS AS IDENTITY, "
                                 "op int, tbl text, row_id bigint, old_row jsonb, new_row jsonb)"));
    } catch (const DbError&) {
        // A server that does not let this user make the triggers keeps no history; the rest works.
        return;
    }
    m_db.beforeCommit = [this] {
        collectServerChanges();
        flush();
    };
    m_db.needsTransaction = [](const QString& table) { return isTracked(table.toUtf8().constData()); };
}

void ChangeHistory::collectServerChanges()
{
    // Read and emptied in one round trip; RETURNING gives no order, the sequence restores it.
    QList<QVariantList> rows = m_db.rows(
        QStringLiteral("DELETE FROM pg_temp.velmora_changes RETURNING op, tbl, row_id, old_row::text, new_row::text, seq"));
    if (rows.isEmpty())
        return;
    std::sort(rows.begin(), rows.end(),
              [](const QVariantList& a, const QVariantList& b) { return a.value(5).toLongLong() < b.value(5).toLongLong(); });
    for (const QVariantList& r : rows) {
        Change c;
        c.op = r.value(0).toInt();
        c.table = r.value(1).toString();
        c.rowId = r.value(2).toLongLong();
        const QStringList& cols = columns(c.table);
        const QSet<QString>& reals = realColumns(c.table);
        const auto values = [&](const QVariant& text) {
            std::vector<QVariant> out;
            const QJsonObject o = QJsonDocument::fromJson(text.toString().toUtf8()).object();
            out.reserve(size_t(cols.size()));
            for (const QString& col : cols)
                out.push_back(fromJson(o.value(col), reals.contains(col)));
            return out;
        };
        if (!r.value(3).isNull())
            c.oldValues = values(r.value(3));
        if (!r.value(4).isNull())
            c.newValues = values(r.value(4));
        m_changes.push_back(std::move(c));
    }
}

const QSet<QString>& ChangeHistory::realColumns(const QString& table)
{
    auto it = m_realColumns.find(table);
    if (it == m_realColumns.end()) {
        QSet<QString> reals;
        for (const QVariantList& r : m_db.rows(QStringLiteral("SELECT column_name FROM information_schema.columns WHERE "
                                                              "table_schema = current_schema() AND table_name = ?1 AND "
                                                              "data_type IN ('double precision', 'real', 'numeric')"),
                                               {table}))
            reals.insert(r.value(0).toString());
        it = m_realColumns.insert(table, reals);
    }
    return *it;
}

ChangeHistory::ChangeHistory(Database& db) : m_db(db)
{
    attach();
}

ChangeHistory::~ChangeHistory()
{
    detach();
}

void ChangeHistory::attach()
{
    if (m_db.isServer()) {
        attachServer();
        return;
    }
    if (!m_db.handle())
        return;
    sqlite3_preupdate_hook(m_db.handle(), &ChangeHistory::preupdate, this);
    sqlite3_commit_hook(m_db.handle(), &ChangeHistory::commitHook, this);
    sqlite3_rollback_hook(m_db.handle(), &ChangeHistory::rollbackHook, this);
    m_db.beforeCommit = [this] { flush(); };
    m_db.needsTransaction = [](const QString& table) { return isTracked(table.toUtf8().constData()); };
}

Statement& ChangeHistory::prepared(std::unique_ptr<Statement>& st, const char* sql)
{
    if (!st)
        st = std::make_unique<Statement>(m_db, QString::fromLatin1(sql));
    st->reset();
    return *st;
}

void ChangeHistory::detach()
{
    m_head.reset();
    m_insert.reset();
    m_prefix.reset();
    if (m_db.isServer() && m_db.isOpen()) {
        try {
            // Without it the capture triggers record nothing for this connection.
            m_db.exec(QStringLiteral("DROP TABLE IF EXISTS pg_temp.velmora_changes"));
        } catch (const DbError&) {
        }
    }
    if (m_db.handle()) {
        sqlite3_preupdate_hook(m_db.handle(), nullptr, nullptr);
        sqlite3_commit_hook(m_db.handle(), nullptr, nullptr);
        sqlite3_rollback_hook(m_db.handle(), nullptr, nullptr);
    }
    m_db.beforeCommit = nullptr;
    m_db.needsTransaction = nullptr;
    m_changes.clear();
    m_notes.clear();
}

void ChangeHistory::setEnabled(bool on)
{
    if (on == m_enabled)
        return;
    m_enabled = on;
    if (on)
        attach();
    else
        detach();
}

bool ChangeHistory::isTracked(const char* table)
{
    const size_t n = std::strlen(table);
    if (n < 5)
        return false;
    for (size_t i = n - 4; i < n; ++i)
        if (table[i] < '0' || table[i] > '9')
            return false;
    const std::string_view base(table, n - 4);
    return base == "inquiries" || base == "executives" || base == "orders" || base == "documents";
}

void ChangeHistory::preupdate(void* self, sqlite3* db, int op, const char* dbName, const char* table, long long oldKey,
                              long long newKey)
{
    auto* me = static_cast<ChangeHistory*>(self);
    if (std::strcmp(dbName, "main") != 0 || !isTracked(table))
        return;
    Change c;
    c.op = op;
    c.table = QString::fromUtf8(table);
    c.rowId = op == SQLITE_INSERT ? newKey : oldKey;
    const int n = sqlite3_preupdate_count(db);
    sqlite3_value* v = nullptr;
    if (op == SQLITE_UPDATE && std::strncmp(table, "inquiries", 9) == 0) {
        // A save changes a column or two of 37: only those are converted, with the columns
        // that make the registration number (once the table's column names are known).
        const auto known = me->m_columns.constFind(c.table);
        c.oldValues.resize(size_t(n));
        c.newValues.resize(size_t(n));
        for (int i = 0; i < n; ++i) {
            sqlite3_value* before = nullptr;
            sqlite3_value* after = nullptr;
            if (sqlite3_preupdate_old(db, i, &before) != SQLITE_OK || sqlite3_preupdate_new(db, i, &after) != SQLITE_OK)
                continue;
            const bool key = known == me->m_columns.cend() || i >= known->size() || isNumberColumn(known->at(i));
            if (!key && sameValue(before, after))
                continue;
            c.oldValues[size_t(i)] = fromEngine(before);
            c.newValues[size_t(i)] = fromEngine(after);
        }
        me->m_changes.push_back(std::move(c));
        return;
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
    me->m_changes.push_back(std::move(c));
}

int ChangeHistory::commitHook(void* self)
{
    // A change of a recorded table that reaches the commit unrecorded was written outside a
    // transaction: refuse it rather than store a change without its record.
    return static_cast<ChangeHistory*>(self)->m_changes.empty() ? 0 : 1;
}

void ChangeHistory::rollbackHook(void* self)
{
    auto* me = static_cast<ChangeHistory*>(self);
    me->m_changes.clear();
    me->m_notes.clear();
}

const QStringList& ChangeHistory::columns(const QString& table)
{
    auto it = m_columns.find(table);
    if (it == m_columns.end()) {
        it = m_columns.insert(table, m_db.columns(table));
    }
    return *it;
}

void ChangeHistory::note(const QString& action, int year, qint64 inquiryId, const QJsonObject& details)
{
    if (!m_enabled)
        return;
    m_notes.push_back(Note{action, year, inquiryId, details});
    if (!m_db.inTransaction()) {
        Transaction tx(m_db, Transaction::Mode::Immediate);
        tx.commit();
    }
}

void ChangeHistory::flush()
{
    if (m_changes.empty() && m_notes.empty())
        return;
    const std::vector<Change> changes = std::move(m_changes);
    const std::vector<Note> notes = std::move(m_notes);
    m_changes.clear();
    m_notes.clear();

    // Detail rows deleted with their inquiry go into the inquiry's event.
    QSet<QString> deletedInquiries; // "year:id"
    for (const Change& c : changes)
        if (c.op == SQLITE_DELETE && baseOf(c.table) == QLatin1String("inquiries"))
            deletedInquiries.insert(QStringLiteral("%1:%2").arg(yearOf(c.table)).arg(c.rowId));
    QHash<QString, QJsonObject> detailsOf;
    auto key = [](int year, qint64 id) { return QStringLiteral("%1:%2").arg(year).arg(id); };

    // Registration numbers, from this batch's rows where they are, else from the table.
    QHash<QString, QString> numbers;
    QHash<qint64, QString> prefixes;
    auto numberOf = [&](int year, qint64 inquiryId) -> QString {
        const QString k = key(year, inquiryId);
        if (auto it = numbers.find(k); it != numbers.end())
            return *it;
        QVariant kind, reg, count;
        bool found = false;
        const QString table = QStringLiteral("inquiries%1").arg(year);
        for (auto c = changes.rbegin(); c != changes.rend() && !found; ++c) {
            if (c->table != table || c->rowId != inquiryId)
                continue;
            const auto& row = c->op == SQLITE_DELETE ? c->oldValues : c->newValues;
            const QStringList& cols = columns(table);
            kind = valueOf(cols, row, "inquiry_type");
            reg = valueOf(cols, row, "reg_id");
            count = valueOf(cols, row, "count");
            found = true;
        }
        if (!found) {
            const auto r = m_db.rows(QStringLiteral("SELECT inquiry_type, reg_id, count FROM %1 WHERE id = ?1").arg(table),
                                     {inquiryId});
            if (r.isEmpty())
                return numbers[k] = QString();
            kind = r[0].value(0);
            reg = r[0].value(1);
            count = r[0].value(2);
        }
        const qint64 kindId = kind.toLongLong();
        if (!prefixes.contains(kindId)) {
            Statement& st = prepared(m_prefix, "SELECT prefix FROM v_inqtype WHERE id = ?1");
            st.bind(1, kindId);
            prefixes[kindId] = st.step() ? st.text(0) : QString();
            st.reset();
        }
        QString s = prefixes[kindId] + QString::number(reg.toLongLong());
        if (count.toLongLong() > 1)
            s += QLatin1Char('/') + QString::number(count.toLongLong());
        return numbers[k] = s;
    };

    for (const Change& c : changes) {
        const QString base = baseOf(c.table);
        if (c.op != SQLITE_DELETE || base == QLatin1String("inquiries"))
            continue;
        const qint64 inquiryId = valueOf(columns(c.table), c.oldValues, "inquiry_id").toLongLong();
        const QString k = key(yearOf(c.table), inquiryId);
        if (!deletedInquiries.contains(k))
            continue;
        QJsonObject& d = detailsOf[k];
        QJsonArray rows = d.value(base).toArray();
        rows.append(rowObject(columns(c.table), c.oldValues, true));
        d.insert(base, rows);
    }

    std::vector<history::Event> events;
    for (const Change& c : changes) {
        const QString base = baseOf(c.table);
        const bool isInquiry = base == QLatin1String("inquiries");
        const QStringList& cols = columns(c.table);
        history::Event e;
        e.table = c.table;
        e.rowId = c.rowId;
        e.year = yearOf(c.table);
        e.inquiryId = isInquiry ? c.rowId
                                : valueOf(cols, c.op == SQLITE_DELETE ? c.oldValues : c.newValues, "inquiry_id").toLongLong();
        QJsonObject data;
        if (c.op == SQLITE_INSERT) {
            std::vector<QVariant> row = c.newValues;
            const int idCol = cols.indexOf(QLatin1String("id"));
            if (idCol >= 0 && size_t(idCol) < row.size())
                row[size_t(idCol)] = QVariant(c.rowId); // the engine may hand the rowid alias over as NULL
            e.action = QLatin1String(history::kInsert);
            data.insert(QStringLiteral("row"), rowObject(cols, row, false));
        } else if (c.op == SQLITE_UPDATE) {
            QJsonArray changed;
            for (size_t k = 0; k < c.newValues.size() && k < c.oldValues.size() && k < size_t(cols.size()); ++k)
                if (!same(c.oldValues[k], c.newValues[k]))
                    changed.append(QJsonArray{cols[int(k)], toJson(c.oldValues[k]), toJson(c.newValues[k])});
            if (changed.isEmpty())
                continue; // written back unchanged: nothing happened
            e.action = QLatin1String(history::kUpdate);
            data.insert(QStringLiteral("changes"), changed);
            if (!isInquiry)
                data.insert(QStringLiteral("row"), rowObject(cols, c.newValues, false));
        } else {
            const QString k = key(e.year, e.inquiryId);
            if (!isInquiry && deletedInquiries.contains(k))
                continue; // kept in the inquiry's own event
            e.action = QLatin1String(history::kDelete);
            data.insert(QStringLiteral("row"), rowObject(cols, c.oldValues, true));
            if (isInquiry)
                data.insert(QStringLiteral("details"), detailsOf.value(k));
        }
        e.regNum = numberOf(e.year, e.inquiryId);
        e.data = QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact));
        events.push_back(std::move(e));
    }
    for (const Note& n : notes) {
        history::Event e;
        e.action = n.action;
        e.year = n.year;
        e.table = QStringLiteral("inquiries%1").arg(n.year);
        e.rowId = n.inquiryId;
        e.inquiryId = n.inquiryId;
        e.regNum = numberOf(n.year, n.inquiryId);
        e.data = QString::fromUtf8(QJsonDocument(n.details).toJson(QJsonDocument::Compact));
        events.push_back(std::move(e));
    }
    if (events.empty())
        return;

    // The head is read under the write lock this transaction holds, so no other workstation
    // can append between reading it and writing after it.
    history::Head head{0, history::zeroHash()};
    {
        Statement& st = prepared(m_head, "SELECT id, hash FROM history ORDER BY id DESC LIMIT 1");
        if (st.step())
            head = history::Head{st.integer(0), st.text(1)};
        st.reset(); // a statement left on its row would hold the read lock
    }
    const auto who = m_who ? m_who() : std::pair<qint64, QString>{0, QString()};
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    Statement& insert = prepared(m_insert, "INSERT INTO history (id, happened, user_id, user_name, action, table_name, "
                                           "row_id, year, inquiry_id, reg_num, data, hash) "
                                           "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
    // Callers read the id of the row they inserted after the commit; the history rows keep it.
    const qint64 lastInsert = m_db.lastInsertId();
    for (history::Event& e : events) {
        e.id = head.id + 1;
        e.happened = now;
        e.userId = who.first;
        e.userName = who.second;
        e.hash = history::rowHash(head.hash, e);
        insert.reset();
        insert.bindAll({e.id, e.happened, e.userId, e.userName, e.action, e.table, e.rowId, e.year, e.inquiryId, e.regNum,
                        e.data, e.hash});
        insert.step();
        head = history::Head{e.id, e.hash};
    }
    insert.reset();
    m_db.setLastInsertId(lastInsert);
}

// --- the chain -----------------------------------------------------------------------------

namespace history {

const char* const kCreateScript =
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

QString zeroHash()
{
    return QString(64, QLatin1Char('0'));
}

QByteArray canonicalBytes(const QString& previousHash, const Event& e)
{
    QByteArray out;
    out.reserve(256 + e.data.size() * 2);
    addField(out, previousHash.toUtf8());
    addField(out, QByteArray::number(e.id));
    addField(out, e.happened.toUtf8());
    addField(out, QByteArray::number(e.userId));
    addField(out, e.userName.toUtf8());
    addField(out, e.action.toUtf8());
    addField(out, e.table.toUtf8());
    addField(out, QByteArray::number(e.rowId));
    addField(out, QByteArray::number(e.year));
    addField(out, QByteArray::number(e.inquiryId));
    addField(out, e.regNum.toUtf8());
    addField(out, e.data.toUtf8());
    return out;
}

QString rowHash(const QString& previousHash, const Event& e)
{
    return QString::fromLatin1(QCryptographicHash::hash(canonicalBytes(previousHash, e), QCryptographicHash::Sha256).toHex());
}

std::optional<Head> Head::parse(const QString& text)
{
    const int colon = text.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return std::nullopt;
    bool ok = false;
    Head h;
    h.id = text.left(colon).trimmed().toLongLong(&ok);
    h.hash = text.mid(colon + 1).trimmed().toLower();
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    if (!ok || h.id < 0 || !hex.match(h.hash).hasMatch())
        return std::nullopt;
    return h;
}

Head head(Database& db)
{
    const auto r = db.rows(QStringLiteral("SELECT id, hash FROM history ORDER BY id DESC LIMIT 1"));
    if (r.isEmpty())
        return Head{0, zeroHash()};
    return Head{r[0].value(0).toLongLong(), r[0].value(1).toString()};
}

namespace {

const char* const kColumns =
    "SELECT id, happened, user_id, user_name, action, table_name, row_id, year, inquiry_id, reg_num, data, hash "
    "FROM history";

Event eventAt(const Statement& st)
{
    Event e;
    e.id = st.integer(0);
    e.happened = st.text(1);
    e.userId = st.integer(2);
    e.userName = st.text(3);
    e.action = st.text(4);
    e.table = st.text(5);
    e.rowId = st.integer(6);
    e.year = int(st.integer(7));
    e.inquiryId = st.integer(8);
    e.regNum = st.text(9);
    e.data = st.text(10);
    e.hash = st.text(11);
    return e;
}

} // namespace

Check verify(Database& db, const std::optional<Head>& recorded)
{
    Check c;
    if (!db.tableExists(QStringLiteral("history"))) {
        c.ok = false;
        c.message = QStringLiteral("В базе данных нет таблицы истории изменений.");
        return c;
    }
    Statement st(db, QString::fromLatin1(kColumns) + QStringLiteral(" ORDER BY id"));
    QString previous = zeroHash();
    qint64 expected = 1;
    while (st.step()) {
        const Event e = eventAt(st);
        ++c.rows;
        if (e.id != expected) {
            c.ok = false;
            c.brokenAt = e.id;
            c.message = e.id > expected
                ? QStringLiteral("Цепочка истории нарушена на записи № %1: нет записей № %2–%3 (удалены вне программы).")
                      .arg(e.id)
                      .arg(expected)
                      .arg(e.id - 1)
                : QStringLiteral("Цепочка истории нарушена на записи № %1: номер не по порядку.").arg(e.id);
            return c;
        }
        if (rowHash(previous, e) != e.hash) {
            c.ok = false;
            c.brokenAt = e.id;
            const QDateTime at = QDateTime::fromString(e.happened, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            c.message = QStringLiteral("Цепочка истории нарушена на записи № %1 (%2, %3): запись изменена вне программы.")
                            .arg(e.id)
                            .arg(at.isValid() ? at.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) : e.happened, e.userName);
            return c;
        }
        previous = e.hash;
        ++expected;
    }
    const qint64 last = expected - 1;
    if (recorded) {
        if (recorded->id > last) {
            c.ok = false;
            c.brokenAt = last + 1;
            c.message = QStringLiteral("История заканчивается записью № %1, а записанная вершина цепочки — № %2: "
                                       "последние записи удалены.")
                            .arg(last)
                            .arg(recorded->id);
            return c;
        }
        if (recorded->id > 0) {
            const QString stored =
                db.scalar(QStringLiteral("SELECT hash FROM history WHERE id = ?1"), {recorded->id}).toString();
            if (stored != recorded->hash) {
                c.ok = false;
                c.brokenAt = recorded->id;
                c.message = QStringLiteral("Запись № %1 не совпадает с записанной вершиной цепочки: история с неё "
                                           "переписана.")
                                .arg(recorded->id);
                return c;
            }
        }
    }
    c.message = QStringLiteral("Цепочка истории цела: записей %1, вершина %2.")
                    .arg(c.rows)
                    .arg(Head{last, previous}.text());
    return c;
}

std::vector<Event> read(Database& db, const QString& where, const QVariantList& params)
{
    std::vector<Event> out;
    Statement st(db, QString::fromLatin1(kColumns) + (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where)
                         + QStringLiteral(" ORDER BY id"),
                 params);
    while (st.step())
        out.push_back(eventAt(st));
    return out;
}

std::vector<Event> forInquiry(Database& db, int year, qint64 inquiryId)
{
    return read(db, QStringLiteral("year = ?1 AND inquiry_id = ?2"), {year, inquiryId});
}

} // namespace history

} // namespace velmora
