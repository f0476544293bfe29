#include "data/engine/Dataset.h"
#include "data/engine/DatasetStorage.h"

// The dataset's statement, its life cycle (open, load, refresh) and master-detail links.

namespace velmora {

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
        std::vector<const uint8_t*> rows;
        std::vector<Block> blocks;
        size_t blockFree, nextBlock;
        uint8_t* blockPos;
        std::vector<uint32_t> live, view;
        int cur;
        bool eof, bof;
    } kept{m_fields, m_fieldIndex, m_idCol, std::move(m_rows), std::move(m_blocks),
           m_blockFree, m_nextBlock, m_blockPos, std::move(m_live), std::move(m_view), m_cur, m_eof, m_bof};
    clearRows();
    m_fields = fields;
    m_fieldIndex = index;
    m_idCol = fieldIndex(QStringLiteral("id"));
    try {
        // The row index sized from the previous reading; the rows' own bytes go to blocks that
        // are never copied as they grow.
        m_rows.reserve(kept.rows.size());
        m_live.reserve(kept.live.size());
        loadRows(st);
    } catch (...) {
        m_fields = std::move(kept.fields);
        m_fieldIndex = std::move(kept.fieldIndex);
        m_idCol = kept.idCol;
        m_rows = std::move(kept.rows);
        m_blocks = std::move(kept.blocks);
        m_blockFree = kept.blockFree;
        m_nextBlock = kept.nextBlock;
        m_blockPos = kept.blockPos;
        m_live = std::move(kept.live);
        m_view = std::move(kept.view);
        m_cur = kept.cur;
        m_eof = kept.eof;
        m_bof = kept.bof;
        throw;
    }
    forgetIdIndex();
    m_liveInIdOrder = m_idCol >= 0;
    for (size_t i = 1; i < m_live.size() && m_liveInIdOrder; ++i)
        m_liveInIdOrder = idOf(m_live[i - 1]) < idOf(m_live[i]);
    // Callers announce the new rows and the cursor once, when the dataset is in its final state.
    arrangeView();
    m_cur = m_view.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_view.empty();
}

void Dataset::loadRows(Statement& st)
{
    const int n = st.columnCount();
    sqlite3_stmt* const h = st.handle();
    Encoder e;
    if (!h) {
        // A server's rows: the same values through the statement's own accessors.
        while (st.step()) {
            e.start(n);
            for (int c = 0; c < n; ++c) {
                switch (st.columnType(c)) {
                case SQLITE_INTEGER:
                    e.integer(st.integer(c));
                    break;
                case SQLITE_FLOAT:
                    e.real(st.real(c));
                    break;
                case SQLITE_TEXT: {
                    int bytes = 0;
                    const char* t = st.rawText(c, &bytes);
                    e.text(t, size_t(bytes));
                    break;
                }
                case SQLITE_BLOB: {
                    const QByteArray b = st.blob(c);
                    e.blob(b.constData(), size_t(b.size()));
                    break;
                }
                default:
                    e.null();
                }
            }
            m_live.push_back(storeEncoded(e));
        }
        return;
    }
    while (st.step()) {
        e.start(n);
        for (int c = 0; c < n; ++c) {
            switch (sqlite3_column_type(h, c)) {
            case SQLITE_INTEGER:
                e.integer(sqlite3_column_int64(h, c));
                break;
            case SQLITE_FLOAT:
                e.real(sqlite3_column_double(h, c));
                break;
            case SQLITE_TEXT: {
                const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(h, c));
                e.text(t, t ? size_t(sqlite3_column_bytes(h, c)) : 0);
                break;
            }
            case SQLITE_BLOB: {
                const auto* b = static_cast<const char*>(sqlite3_column_blob(h, c));
                e.blob(b, b ? size_t(sqlite3_column_bytes(h, c)) : 0);
                break;
            }
            default:
                e.null();
            }
        }
        m_live.push_back(storeEncoded(e));
    }
}

void Dataset::clearRows()
{
    forgetIdIndex();
    m_rows.clear();
    m_blocks.clear();
    m_blockFree = 0;
    m_nextBlock = 0;
    m_blockPos = nullptr;
    m_live.clear();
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
    setCursor(m_view.empty() ? -1 : std::min(std::max(oldCur, 0), int(m_view.size()) - 1));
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

    // Where the stored row of this id sits in load order, if loaded (an index: reading appends).
    std::ptrdiff_t stored = -1;
    const auto idBelow = [this](uint32_t r, qint64 v) { return idOf(r) < v; };
    if (const uint32_t r = physicalOfId(id); r != kNoRow) {
        const auto at = std::find(m_live.begin(), m_live.end(), r);
        if (at != m_live.end())
            stored = at - m_live.begin();
    } else if (!m_idIndexValid) {
        for (size_t i = 0; i < m_live.size(); ++i) {
            if (idOf(m_live[i]) == id) {
                stored = std::ptrdiff_t(i);
                break;
            }
        }
    }
    const int oldCur = m_cur;
    // Read into a fresh physical row: a failure half way leaves the rows as they were.
    // (The bytes of a reading given up stay in the blocks until the next full read.)
    const size_t rowsBefore = m_rows.size();
    const size_t liveBefore = m_live.size();
    try {
        loadRows(st);
    } catch (...) {
        m_rows.resize(rowsBefore);
        m_live.resize(liveBefore);
        throw;
    }
    if (m_live.size() > liveBefore + 1) {
        // Not one row per id (a join, say): only a full re-read knows where these go.
        m_rows.resize(rowsBefore);
        m_live.resize(liveBefore);
        return false;
    }
    const bool found = m_live.size() > liveBefore;
    if (!found && stored < 0)
        return true; // neither loaded nor passing the condition: nothing to show
    const uint32_t curRow = m_cur >= 0 ? m_view[size_t(m_cur)] : kNoRow;
    const uint32_t oldRow = stored >= 0 ? m_live[size_t(stored)] : kNoRow;
    const uint32_t newRow = found ? m_live.back() : kNoRow;
    if (stored >= 0) {
        if (found) {
            // The new reading takes the old one's place in load order; the old bytes stay unused.
            m_live[size_t(stored)] = newRow;
            m_live.pop_back();
        } else {
            m_live.erase(m_live.begin() + stored);
        }
    } else {
        // A row new to this dataset: a table read in id order has it at its id's place.
        m_live.pop_back();
        const auto at = m_liveInIdOrder ? std::lower_bound(m_live.begin(), m_live.end(), id, idBelow) : m_live.end();
        m_live.insert(at, newRow);
    }
    if (m_idIndexValid) {
        const auto at = std::lower_bound(m_idIndex.begin(), m_idIndex.end(), std::pair{id, uint32_t(0)});
        const bool listed = at != m_idIndex.end() && at->first == id;
        if (listed && newRow != kNoRow)
            at->second = newRow;
        else if (listed)
            m_idIndex.erase(at);
        else if (newRow != kNoRow)
            m_idIndex.insert(at, {id, newRow});
    }
    const int shownAt = placeInView(oldRow, newRow);
    Q_EMIT reset();
    if (shownAt >= 0) {
        setCursor(shownAt);
        return true;
    }
    if (curRow != kNoRow && curRow != oldRow) {
        const auto it = std::find(m_view.begin(), m_view.end(), curRow);
        if (it != m_view.end()) {
            setCursor(int(it - m_view.begin()));
            return true;
        }
    }
    setCursor(m_view.empty() ? -1 : std::min(std::max(oldCur, 0), int(m_view.size()) - 1));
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
