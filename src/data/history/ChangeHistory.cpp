/*
 * Records changes to the per-year inquiry tables as a hash-chained history, and checks that chain.
 * ChangeHistory hooks into the database: attach starts the engine's capture and installs
 * beforeCommit. At each commit, beforeCommit pulls the captured row changes, and flush turns them
 * and any queued notes into rows of the history table inside the committing transaction. Each
 * row's hash covers the previous row's hash and its own fields. verify therefore walks the table
 * by id and can find a gap, a reordering, an edit, or a tail cut short against a recorded head.
 * read and forInquiry return stored events in id order.
 */
#include "data/history/ChangeHistory.h"

#include "data/engine/Database.h"
#include "data/engine/Engine.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cstring>

namespace velmora {

namespace {

// These are the three columns from which numberOf builds a registration number: kind, reg_id and
// count.
bool isNumberColumn(const QString& column)
{
    return column == QLatin1String("inquiry_type") || column == QLatin1String("reg_id") || column == QLatin1String("count");
}

// Integers and doubles stay numbers, and null or invalid values become JSON null. Every other type
// is written as its string form.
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

// Two nulls are the same, and a null never equals a non-null. Otherwise the types must match too,
// so integer 1 and text "1" count as a change.
bool same(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return a.typeId() == b.typeId() && a == b;
}

// Pairs names with values up to the shorter of the two lists. With withNulls false, null fields
// are dropped; insert and update rows are written this way.
QJsonObject rowObject(const QStringList& cols, const std::vector<QVariant>& values, bool withNulls)
{
    QJsonObject o;
    for (size_t k = 0; k < values.size() && k < size_t(cols.size()); ++k)
        if (withNulls || !values[k].isNull())
            o.insert(cols[int(k)], toJson(values[k]));
    return o;
}

// Returns a null QVariant when the column is absent or the row is shorter than the column list;
// toLongLong turns that into 0.
QVariant valueOf(const QStringList& cols, const std::vector<QVariant>& values, const char* name)
{
    const int k = cols.indexOf(QLatin1String(name));
    return k >= 0 && size_t(k) < values.size() ? values[size_t(k)] : QVariant();
}

// Both functions assume a name ending in four digits, as isTracked checks. For example, orders2024
// gives orders and 2024.
QString baseOf(const QString& table) { return table.left(table.size() - 4); }
int yearOf(const QString& table) { return table.right(4).toInt(); }

// Writes a length-prefixed field: "abc" becomes 3:abc. Adjacent fields therefore cannot give the
// same bytes as a different split of the same text.
void addField(QByteArray& out, const QByteArray& utf8)
{
    out += QByteArray::number(utf8.size());
    out += ':';
    out += utf8;
}

} // namespace

// --- recording ---------------------------------------------------------------------------

namespace history {

// Hands the engine only the tracked year tables among those given, and does not call it at all
// when there are none.
void captureTables(Database& db, const QStringList& tables)
{
    QStringList tracked;
    for (const QString& t : tables)
        if (ChangeHistory::isTrackedTable(t))
            tracked << t;
    if (!tracked.isEmpty())
        db.engine().captureTables(tracked);
}

} // namespace history

bool ChangeHistory::isTrackedTable(const QString& table)
{
    return isTracked(table.toUtf8().constData());
}

ChangeHistory::ChangeHistory(Database& db) : m_db(db)
{
    attach();
}

ChangeHistory::~ChangeHistory()
{
    detach();
}

// Does nothing when the database is closed or the engine refuses to capture; both hooks then stay
// unset. Otherwise, every commit first collects the engine's changes and writes them through
// flush. The database is also told that writes to tracked tables need a transaction.
void ChangeHistory::attach()
{
    if (!m_db.isOpen() || !m_db.engine().startCapture(*this))
        return;
    m_db.beforeCommit = [this] {
        m_db.engine().collectChanges(*this);
        flush();
    };
    m_db.needsTransaction = [](const QString& table) { return isTracked(table.toUtf8().constData()); };
}

// Prepares the statement on first use and keeps it in the given member. Every call resets it, so
// it starts again from its first row.
Statement& ChangeHistory::prepared(std::unique_ptr<Statement>& st, const char* sql)
{
    if (!st)
        st = std::make_unique<Statement>(m_db, QString::fromLatin1(sql));
    st->reset();
    return *st;
}

// Drops the cached statements, so a later attach prepares them anew. Pending changes and notes are
// discarded, not written.
void ChangeHistory::detach()
{
    m_head.reset();
    m_insert.reset();
    m_prefix.reset();
    if (m_db.isOpen())
        m_db.engine().stopCapture();
    m_db.beforeCommit = nullptr;
    m_db.needsTransaction = nullptr;
    m_changes.clear();
    m_notes.clear();
}

// Only a change of state attaches or detaches, so repeating the same value never installs the
// hooks twice.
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

// A tracked name is one of the four bases followed by exactly four digits. orders2024 is tracked;
// orders, orders24x and settings are not. Names shorter than five characters are rejected before
// the digit loop starts at n - 4.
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

// Returns a mask per column, cached per table, that is true only for inquiry_type, reg_id and
// count. nullptr means the engine hands over every column.
const std::vector<bool>* ChangeHistory::keptOnUpdate(const QString& table)
{
    // A save changes a column or two of an inquiry's many: the engine hands over only those, and
    // the columns of the registration number, which every event names, whatever their change.
    if (!table.startsWith(QLatin1String("inquiries")))
        return nullptr;
    const auto known = m_columns.constFind(table);
    if (known == m_columns.cend())
        return nullptr; // not read yet: every column, as for any other table
    auto it = m_keptOnUpdate.find(table);
    if (it == m_keptOnUpdate.end()) {
        std::vector<bool> kept;
        for (const QString& column : *known)
            kept.push_back(isNumberColumn(column));
        it = m_keptOnUpdate.insert(table, std::move(kept));
    }
    return &*it;
}

// Drops the captured changes and notes without writing them, as for a transaction that did not
// commit.
void ChangeHistory::rolledBack()
{
    m_changes.clear();
    m_notes.clear();
}

// Reads each table's column names once and caches them. flush pairs them with a change's values by
// position.
const QStringList& ChangeHistory::columns(const QString& table)
{
    auto it = m_columns.find(table);
    if (it == m_columns.end()) {
        it = m_columns.insert(table, m_db.columns(table));
    }
    return *it;
}

// Queues an event that is not a row change. Outside a transaction, an immediate transaction is
// opened and committed at once, so beforeCommit writes the note straight away. Inside a
// transaction, the note waits for that transaction's commit.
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
    // Moving the pending lists out first means anything queued while writing goes to the next
    // flush. The members are cleared because a moved-from vector's contents are unspecified.
    const std::vector<Change> changes = std::move(m_changes);
    const std::vector<Note> notes = std::move(m_notes);
    m_changes.clear();
    m_notes.clear();

    // Detail rows deleted with their inquiry go into the inquiry's event.
    QSet<QString> deletedInquiries; // "year:id"
    // Keys take the form "2024:17", the same text the key lambda builds.
    for (const Change& c : changes)
        if (c.op == ChangeOp::Delete && baseOf(c.table) == QLatin1String("inquiries"))
            deletedInquiries.insert(QStringLiteral("%1:%2").arg(yearOf(c.table)).arg(c.rowId));
    QHash<QString, QJsonObject> detailsOf;
    auto key = [](int year, qint64 id) { return QStringLiteral("%1:%2").arg(year).arg(id); };

    // Registration numbers, from this batch's rows where they are, else from the table.
    QHash<QString, QString> numbers;
    QHash<qint64, QString> prefixes;
    // Searches the batch from the newest change, so the latest values win; a deleted row gives its
    // old values and any other change its new ones. Failing that, the table is read, and an
    // inquiry not found there gets an empty number, cached like any other. With prefix X, reg_id
    // 12 and count 3 the number is X12/3; with count 1 it is X12.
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
            const auto& row = c->op == ChangeOp::Delete ? c->oldValues : c->newValues;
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
            // Resetting here releases the statement, so it does not stay on its row.
            st.reset();
        }
        QString s = prefixes[kindId] + QString::number(reg.toLongLong());
        if (count.toLongLong() > 1)
            s += QLatin1Char('/') + QString::number(count.toLongLong());
        return numbers[k] = s;
    };

    // First pass: rows of documents, orders and executives deleted together with their inquiry in
    // this batch are gathered under that inquiry's key, as one array per base name.
    for (const Change& c : changes) {
        const QString base = baseOf(c.table);
        if (c.op != ChangeOp::Delete || base == QLatin1String("inquiries"))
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

    // Second pass: one event per change, in capture order. Updates that changed nothing and detail
    // deletes already gathered in the first pass are skipped.
    std::vector<history::Event> events;
    for (const Change& c : changes) {
        const QString base = baseOf(c.table);
        const bool isInquiry = base == QLatin1String("inquiries");
        const QStringList& cols = columns(c.table);
        history::Event e;
        e.table = c.table;
        e.rowId = c.rowId;
        e.year = yearOf(c.table);
        // A detail row's inquiry comes from its inquiry_id column: old values on a delete, new
        // values otherwise. A missing column gives 0.
        e.inquiryId = isInquiry ? c.rowId
                                : valueOf(cols, c.op == ChangeOp::Delete ? c.oldValues : c.newValues, "inquiry_id").toLongLong();
        QJsonObject data;
        if (c.op == ChangeOp::Insert) {
            std::vector<QVariant> row = c.newValues;
            const int idCol = cols.indexOf(QLatin1String("id"));
            if (idCol >= 0 && size_t(idCol) < row.size())
                row[size_t(idCol)] = QVariant(c.rowId); // the engine may hand the rowid alias over as NULL
            e.action = QLatin1String(history::kInsert);
            data.insert(QStringLiteral("row"), rowObject(cols, row, false));
        } else if (c.op == ChangeOp::Update) {
            QJsonArray changed;
            // Each changed column becomes [name, old, new]. Number columns that the inquiries mask
            // forces through arrive unchanged, so they are left out here.
            for (size_t k = 0; k < c.newValues.size() && k < c.oldValues.size() && k < size_t(cols.size()); ++k)
                if (!same(c.oldValues[k], c.newValues[k]))
                    changed.append(QJsonArray{cols[int(k)], toJson(c.oldValues[k]), toJson(c.newValues[k])});
            if (changed.isEmpty())
                continue; // written back unchanged: nothing happened
            e.action = QLatin1String(history::kUpdate);
            data.insert(QStringLiteral("changes"), changed);
            // Detail updates also store their whole new row without nulls; inquiry updates store
            // only the changes.
            if (!isInquiry)
                data.insert(QStringLiteral("row"), rowObject(cols, c.newValues, false));
        } else {
            const QString k = key(e.year, e.inquiryId);
            if (!isInquiry && deletedInquiries.contains(k))
                continue; // kept in the inquiry's own event
            e.action = QLatin1String(history::kDelete);
            // Deletes keep nulls so the whole row is recorded. An inquiry's delete also gets the
            // detail rows gathered in the first pass, or an empty object when there were none.
            data.insert(QStringLiteral("row"), rowObject(cols, c.oldValues, true));
            if (isInquiry)
                data.insert(QStringLiteral("details"), detailsOf.value(k));
        }
        e.regNum = numberOf(e.year, e.inquiryId);
        e.data = QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact));
        events.push_back(std::move(e));
    }
    // Notes come after the row events of the same commit. A year of 0 marks an event of the users,
    // which has no registration number.
    for (const Note& n : notes) {
        history::Event e;
        e.action = n.action;
        e.year = n.year;
        e.rowId = n.inquiryId;
        e.inquiryId = n.inquiryId;
        if (n.year != 0) {
            e.table = QStringLiteral("inquiries%1").arg(n.year);
            e.regNum = numberOf(n.year, n.inquiryId);
        } else {
            e.table = QStringLiteral("v_user"); // an event of the users, not of an inquiry
            e.regNum = QLatin1String("");
        }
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
    // Without a who callback, events are recorded as user 0 with an empty name.
    const auto who = m_who ? m_who() : std::pair<qint64, QString>{0, QString()};
    // Local time to the second, in the format verify parses back. Every event of one flush gets
    // the same time.
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    Statement& insert = prepared(m_insert, "INSERT INTO history (id, happened, user_id, user_name, action, table_name, "
                                           "row_id, year, inquiry_id, reg_num, data, hash) "
                                           "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
    // Callers read the id of the row they inserted after the commit; the history rows keep it.
    const qint64 lastInsert = m_db.lastInsertId();
    // Ids continue from the head one by one, and each hash covers the previous hash. With head 41,
    // three events get ids 42, 43 and 44, and 42 is hashed on row 41's hash.
    for (history::Event& e : events) {
        e.id = head.id + 1;
        e.happened = now;
        e.userId = who.first;
        e.userName = who.second.isNull() ? QLatin1String("") : who.second; // nobody signed in yet
        e.hash = history::rowHash(head.hash, e);
        insert.reset();
        insert.bindAll({e.id, e.happened, e.userId, e.userName, e.action, e.table, e.rowId, e.year, e.inquiryId, e.regNum,
                        e.data, e.hash});
        insert.step();
        head = history::Head{e.id, e.hash};
    }
    insert.reset();
    // The history inserts changed the last insert id, so the caller's value is put back.
    m_db.setLastInsertId(lastInsert);
}

// --- the chain -----------------------------------------------------------------------------

namespace history {

// The previous hash of the first row, as long as a hex SHA-256 digest.
QString zeroHash()
{
    return QString(64, QLatin1Char('0'));
}

// Every field goes through addField in a fixed order; the hash column itself is not included.
// Changing this order, or any field's text form, changes every hash and makes existing histories
// fail verify.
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
    // Lowercase hex, matching the lowercase form Head::parse produces.
    return QString::fromLatin1(QCryptographicHash::hash(canonicalBytes(previousHash, e), QCryptographicHash::Sha256).toHex());
}

// Reads "id:hash", with spaces allowed around each part. A missing or leading colon, a non-numeric
// or negative id, or a hash that is not 64 hex digits gives nullopt. An uppercase hash is accepted
// and lowercased.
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

// Runs the same query as flush's head, without a cached statement. An empty history gives id 0 and
// the zero hash, the same values verify starts from.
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

// Column positions follow the order in kColumns.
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

// Walks every row by id, starting from 1. An id above the expected one means rows are missing; an
// id below it means the order is broken. A hash that does not recompute means the row was changed.
// With a recorded head, a head id beyond the last row means the tail was cut. A stored hash that
// differs from the recorded one means the history was rewritten from that row.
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
            // Reformats the time for the message; text that does not parse is shown as stored.
            const QDateTime at = QDateTime::fromString(e.happened, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            c.message = QStringLiteral("Цепочка истории нарушена на записи № %1 (%2, %3): запись изменена вне программы.")
                            .arg(e.id)
                            .arg(at.isValid() ? at.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) : e.happened, e.userName);
            return c;
        }
        previous = e.hash;
        ++expected;
    }
    // With no rows, last is 0 and previous stays the zero hash.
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
        // A head with id 0 names no row, so it only goes through the length check above.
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

// where is spliced into the SQL as given, with params bound to it. An empty where reads the whole
// history.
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
