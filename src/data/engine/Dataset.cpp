#include "data/engine/Dataset.h"

#include "data/engine/Database.h"

#include <QRegularExpression>

#include <algorithm>

// The dataset's statement, its life cycle (open, load, refresh), the in-memory filter and
// sort, and master-detail links.

namespace velmora {

namespace {

QString linkParam(int i) { return QStringLiteral(":__link%1").arg(i); }

} // namespace

// --- construction and statement ---------------------------------------------

Dataset::Dataset(Database& db, const QString& name, QObject* parent) : QObject(parent), m_db(db), m_name(name)
{
    setObjectName(name);
}

Dataset::~Dataset()
{
    for (auto& c : m_masterConn)
        disconnect(c);
}

void Dataset::setSql(const QStringList& lines)
{
    if (lines == m_lines)
        return;
    close();
    m_lines = lines;
}

void Dataset::setLine(int index, const QString& text)
{
    QStringList lines = m_lines;
    while (lines.size() <= index)
        lines << QStringLiteral(" ");
    lines[index] = text;
    setSql(lines);
}

void Dataset::setParam(const QString& name, const QVariant& value)
{
    m_params.insert(name.startsWith(QLatin1Char(':')) ? name : QLatin1Char(':') + name, value);
}

QString Dataset::table() const
{
    if (!m_table.isEmpty())
        return m_table;
    static const QRegularExpression from(QStringLiteral("\\bFROM\\s+([A-Za-z_][A-Za-z0-9_]*)"),
                                         QRegularExpression::CaseInsensitiveOption);
    const auto m = from.match(sqlText());
    return m.hasMatch() ? m.captured(1) : QString();
}

QString Dataset::loadText()
{
    QString text = statementText();
    if (m_db.engine().readsTablesInIdOrder())
        return text;
    // The file engine hands a table's rows over in id order when nothing else is asked; the
    // server keeps no order (an edited row moves to the end), so say it where the table has ids.
    static const QRegularExpression orderBy(QStringLiteral("\\bORDER\\s+BY\\b"), QRegularExpression::CaseInsensitiveOption);
    if (orderBy.match(text).hasMatch())
        return text;
    const QString t = table();
    if (t.isEmpty())
        return text;
    if (m_idTable != t) {
        m_idTable = t;
        m_tableHasId = m_db.columns(t.section(QLatin1Char('.'), -1)).contains(QStringLiteral("id"), Qt::CaseInsensitive);
    }
    return m_tableHasId ? text + QStringLiteral(" ORDER BY id") : text;
}

QString Dataset::statementText() const
{
    QString text = sqlText();
    if (m_master) {
        QStringList conds;
        for (int i = 0; i < m_detailFields.size(); ++i)
            conds << m_detailFields[i] + QStringLiteral(" = ") + linkParam(i);
        text = QStringLiteral("SELECT * FROM (") + text + QStringLiteral(") AS detail_rows WHERE ") + conds.join(QStringLiteral(" AND "));
    }
    return text;
}

void Dataset::bindParams(Statement& st) const
{
    for (int i = 0; i < m_positional.size(); ++i)
        st.bind(i + 1, m_positional[i]);
    for (auto it = m_params.cbegin(); it != m_params.cend(); ++it) {
        const int idx = st.parameterIndex(it.key());
        if (idx > 0)
            st.bind(idx, it.value());
    }
    if (m_master) {
        for (int i = 0; i < m_masterFields.size(); ++i) {
            const int idx = st.parameterIndex(linkParam(i));
            QVariant v;
            if (m_master->isOpen() && !m_master->isEmpty())
                v = m_master->value(m_masterFields[i]);
            // A master without rows (or a new master row without id) has no details.
            if (v.isNull())
                v = QVariant(qint64(-0x7fffffffffffffffLL));
            st.bind(idx, v);
        }
    }
}

// --- life cycle -------------------------------------------------------------

void Dataset::open()
{
    if (isOpen())
        return;
    load();
    setState(State::Browse);
    Q_EMIT reset();
    setCursor(m_view.empty() ? -1 : 0);
    if (afterOpen)
        afterOpen(*this);
}

void Dataset::load()
{
    Statement st(m_db, loadText());
    bindParams(st);
    const int n = st.columnCount();
    QStringList fields;
    QHash<QString, int> index;
    for (int c = 0; c < n; ++c) {
        fields << st.columnName(c);
        index.insert(fields.last().toLower(), c);
    }
    // A read that fails half way (a locked or damaged file) keeps the rows shown before it.
    struct Kept {
        QStringList fields;
        QHash<QString, int> fieldIndex;
        int idCol;
        RowStore store;
        std::vector<uint32_t> view;
        int cur;
        bool eof, bof;
    } kept{m_fields, m_fieldIndex, m_idCol, std::move(m_store), m_view.take(), m_cur, m_eof, m_bof};
    clearRows();
    m_fields = fields;
    m_fieldIndex = index;
    m_idCol = fieldIndex(QStringLiteral("id"));
    m_store.start(n, m_idCol);
    try {
        m_store.reserveLike(kept.store);
        m_store.readAll(st);
    } catch (...) {
        m_fields = std::move(kept.fields);
        m_fieldIndex = std::move(kept.fieldIndex);
        m_idCol = kept.idCol;
        m_store = std::move(kept.store);
        m_view.restore(std::move(kept.view));
        m_cur = kept.cur;
        m_eof = kept.eof;
        m_bof = kept.bof;
        throw;
    }
    m_store.noteLoadOrder();
    // Callers announce the new rows and the cursor once, when the dataset is in its final state.
    m_view.arrange();
    m_cur = m_view.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_view.empty();
}

void Dataset::clearRows()
{
    m_store.start(0, -1);
    m_view.clear();
    m_buffer.clear();
    m_changed.clear();
    m_cur = -1;
    m_eof = m_bof = true;
}

void Dataset::close()
{
    if (!isOpen())
        return;
    if (isEditing() && beforeClose)
        beforeClose(*this);
    if (isEditing())
        cancel();
    clearRows();
    setState(State::Inactive);
    Q_EMIT reset();
    Q_EMIT currentChanged(-1);
}

void Dataset::refresh()
{
    if (!isOpen()) {
        open();
        return;
    }
    if (isEditing()) {
        post();
        if (isEditing())
            throw Abort{}; // beforePost kept the row: reloading would lose it
    }
    const int oldCur = m_cur;
    const qint64 keepId = (m_cur >= 0 && m_idCol >= 0) ? idAt(m_cur) : -1;
    load();
    Q_EMIT reset();
    if (keepId >= 0 && locateId(keepId))
        return;
    setCursor(m_view.empty() ? -1 : std::min(std::max(oldCur, 0), m_view.size() - 1));
}

bool Dataset::refreshRow(qint64 id)
{
    if (!isOpen() || isEditing() || m_idCol < 0)
        return false;
    static const QString kRowId = QStringLiteral(":velmora_row_id");
    Statement st(m_db, QStringLiteral("SELECT * FROM (") + statementText() + QStringLiteral(") AS journal_row WHERE id = ") + kRowId);
    bindParams(st);
    st.bind(st.parameterIndex(kRowId), id);
    if (st.columnCount() != int(m_fields.size()))
        return false;
    for (int c = 0; c < st.columnCount(); ++c) {
        if (st.columnName(c).compare(m_fields[c], Qt::CaseInsensitive) != 0)
            return false;
    }

    const int oldCur = m_cur;
    const uint32_t curRow = m_cur >= 0 ? m_view.at(m_cur) : kNoRow;
    const RowStore::Reread r = m_store.reread(id, st);
    if (!r.ok)
        return false; // not one row per id (a join, say): only a full re-read knows where these go
    if (r.oldRow == kNoRow && r.newRow == kNoRow)
        return true; // neither loaded nor passing the condition: nothing to show
    const uint32_t oldRow = r.oldRow;
    const int shownAt = m_view.place(oldRow, r.newRow);
    Q_EMIT reset();
    if (shownAt >= 0) {
        setCursor(shownAt);
        return true;
    }
    if (curRow != kNoRow && curRow != oldRow) {
        if (const int at = m_view.indexOf(curRow); at >= 0) {
            setCursor(at);
            return true;
        }
    }
    setCursor(m_view.empty() ? -1 : std::min(std::max(oldCur, 0), m_view.size() - 1));
    return true;
}

void Dataset::setState(State s)
{
    if (m_state == s)
        return;
    m_state = s;
    Q_EMIT stateChanged();
}

// --- fields ------------------------------------------------------------------

int Dataset::fieldIndex(const QString& name) const
{
    return m_fieldIndex.value(name.toLower(), -1);
}

int Dataset::field(const QString& name) const
{
    const int c = fieldIndex(name);
    if (c < 0)
        throw Error(QStringLiteral("Поле \"%1\" не найдено в наборе данных %2").arg(name, m_name));
    return c;
}

// --- filter, sort, locate -------------------------------------------------------------

void Dataset::setFilter(Predicate p)
{
    if (isEditing()) {
        post();
        if (isEditing())
            throw Abort{};
    }
    const qint64 keep = m_cur >= 0 ? idAt(m_cur) : -1;
    m_view.setFilter(std::move(p));
    if (!isOpen())
        return;
    rebuildView(keep);
}

void Dataset::setSort(int col, bool ascending)
{
    if (isEditing()) {
        post();
        if (isEditing())
            throw Abort{};
    }
    const qint64 keep = m_cur >= 0 ? idAt(m_cur) : -1;
    m_view.setSort(col, ascending);
    if (!isOpen())
        return;
    rebuildView(keep);
}

void Dataset::rebuildView(qint64 keepId)
{
    m_view.arrange();
    if (isOpen())
        Q_EMIT reset();
    if (keepId >= 0 && m_idCol >= 0) {
        for (int i = 0; i < m_view.size(); ++i) {
            if (m_store.idOf(m_view.at(i)) == keepId) {
                setCursor(i);
                return;
            }
        }
    }
    setCursor(m_view.empty() ? -1 : 0);
}

int Dataset::countLoaded(const Predicate& p) const
{
    int n = 0;
    for (uint32_t r : m_store.live())
        n += p(Row(m_store, r)) ? 1 : 0;
    return n;
}

bool Dataset::locate(int col, const QVariant& v, bool caseInsensitive, bool partial)
{
    const int at = m_view.find(col, v, caseInsensitive, partial);
    return at >= 0 && moveTo(at);
}

bool Dataset::locateId(qint64 id)
{
    if (m_idCol < 0)
        return false;
    // (A new row being entered is not in the index yet: it is looked for one by one.)
    if (const std::optional<uint32_t> r = isEditing() ? std::nullopt : m_store.rowOfId(id)) {
        const int i = *r == kNoRow ? -1 : m_view.indexOf(*r);
        if (i < 0)
            return false;
        if (i != m_cur)
            return moveTo(i);
        setCursor(i); // still tell the listeners after a reload
        return true;
    }
    for (int i = 0; i < m_view.size(); ++i) {
        if (m_store.idOf(m_view.at(i)) == id) {
            if (i != m_cur)
                return moveTo(i);
            setCursor(i); // still tell the listeners after a reload
            return true;
        }
    }
    return false;
}


// --- master-detail -----------------------------------------------------------------------

void Dataset::setMaster(Dataset* master, const QStringList& detailFields, const QStringList& masterFields)
{
    for (auto& c : m_masterConn)
        disconnect(c);
    close();
    m_master = master;
    m_detailFields = detailFields;
    m_masterFields = masterFields;
    if (!master)
        return;
    m_masterConn[0] = connect(master, &Dataset::currentChanged, this, [this] { masterMoved(); });
    m_masterConn[1] = connect(master, &Dataset::reset, this, [this] { masterMoved(); });
    m_masterConn[2] = connect(master, &Dataset::stateChanged, this, [this] {
        // A master row that just got its id after posting now has details to show.
        if (m_master->state() == State::Browse)
            masterMoved();
    });
}

void Dataset::masterMoved()
{
    if (!isOpen())
        return;
    if (isEditing()) {
        post();
        // beforePost kept the row: leave it and its rows as they are rather than lose it.
        if (isEditing())
            return;
    }
    const qint64 keep = m_cur >= 0 ? idAt(m_cur) : -1;
    load();
    Q_EMIT reset();
    if (keep < 0 || !locateId(keep))
        setCursor(m_view.empty() ? -1 : 0);
}

} // namespace velmora
