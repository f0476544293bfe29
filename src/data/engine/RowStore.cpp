#include "data/engine/RowStore.h"

#include "data/engine/Database.h"
#include "data/engine/LargeMemory.h"
#include "data/engine/Utf8Text.h"

#include <QDate>

#include <sqlite3.h>

#include <sys/mman.h>

#include <algorithm>
#include <deque>

// Row storage: the rows' blocks of memory, their encoding, and the live rows with their id index.

namespace velmora {

using namespace rowformat;

// Builds one row's encoding; reused from row to row, so loading allocates nothing per row.
// Texts are only pointed to until writeTo copies them into place: read straight from the
// engine, they are copied once.
class RowStore::Encoder {
public:
    void start(int columns)
    {
        m_values.resize(size_t(columns));
        m_hints.resize(size_t(hintCount(columns)));
        m_col = 0;
        m_payload = 0;
        m_owned.clear();
    }
    void null() { column(kNull, 0); }
    void integer(qint64 v)
    {
        uint8_t tag = kInt64;
        if (v == 0 || v == 1)
            tag = v == 0 ? kZero : kOne;
        else if (v >= INT8_MIN && v <= INT8_MAX)
            tag = kInt8;
        else if (v >= INT16_MIN && v <= INT16_MAX)
            tag = kInt16;
        else if (v >= INT32_MIN && v <= INT32_MAX)
            tag = kInt32;
        column(tag, kFixedSize[tag]).i = v;
    }
    void real(double d) { column(kReal, 8).d = d; }
    // `t` must stay valid until writeTo (dates are packed at once and need not).
    void text(const char* t, size_t n)
    {
        if (isStoredDate(t, n)) {
            auto two = [t](int i) { return int(t[i] - '0') * 10 + int(t[i + 1] - '0'); };
            column(kDate, 4).i = (two(0) * 100 + two(2)) * 10000 + two(5) * 100 + two(8);
        } else if (n <= kMaxShortText) {
            column(uint8_t(kShortText + n), n).p = t;
        } else {
            Value& v = column(kLongText, 4 + n);
            v.p = t;
            v.len = uint32_t(n);
        }
    }
    void blob(const char* b, size_t n)
    {
        Value& v = column(kBlob, 4 + n);
        v.p = b;
        v.len = uint32_t(n);
    }
    // A text or blob that does not outlive the call: kept here until the next start().
    void ownedText(QByteArray bytes, bool isBlob)
    {
        m_owned.push_back(std::move(bytes));
        const QByteArray& b = m_owned.back();
        if (isBlob)
            blob(b.constData(), size_t(b.size()));
        else
            text(b.constData(), size_t(b.size()));
    }
    void cell(const Cell& x)
    {
        switch (x.type) {
        case Int:
            integer(x.i);
            break;
        case Real:
            real(x.d);
            break;
        case Text:
            text(x.data(), x.len); // a packed date is packed again from the copy in `x`
            break;
        case Blob:
            blob(x.p, x.len);
            break;
        default:
            null();
        }
    }
    size_t size() const { return m_values.size() + m_hints.size() * 4 + m_payload; }
    void writeTo(uint8_t* d) const
    {
        Q_ASSERT(m_col == int(m_values.size()));
        for (const Value& v : m_values)
            *d++ = v.tag;
        if (!m_hints.empty()) {
            std::memcpy(d, m_hints.data(), m_hints.size() * 4);
            d += m_hints.size() * 4;
        }
        for (const Value& v : m_values) {
            switch (v.tag) {
            case kNull:
            case kZero:
            case kOne:
                break;
            case kInt8:
                *d++ = uint8_t(int8_t(v.i));
                break;
            case kInt16:
                d = put(d, int16_t(v.i));
                break;
            case kInt32:
                d = put(d, int32_t(v.i));
                break;
            case kDate:
                d = put(d, uint32_t(v.i));
                break;
            case kInt64:
                d = put(d, v.i);
                break;
            case kReal:
                d = put(d, v.d);
                break;
            case kLongText:
            case kBlob:
                d = put(d, v.len);
                std::memcpy(d, v.p, v.len);
                d += v.len;
                break;
            default: // a short text
                std::memcpy(d, v.p, size_t(v.tag - kShortText));
                d += v.tag - kShortText;
            }
        }
    }

private:
    struct Value {
        uint8_t tag;
        uint32_t len;
        union {
            qint64 i;
            double d;
            const char* p;
        };
    };
    Value& column(uint8_t tag, size_t bytes)
    {
        if (m_col > 0 && m_col % kHintEvery == 0)
            m_hints[size_t(m_col / kHintEvery - 1)] = uint32_t(m_payload);
        Value& v = m_values[size_t(m_col++)];
        v.tag = tag;
        m_payload += bytes;
        return v;
    }
    template <class T>
    static uint8_t* put(uint8_t* d, T v)
    {
        std::memcpy(d, &v, sizeof v);
        return d + sizeof v;
    }

    std::vector<Value> m_values;
    std::vector<uint32_t> m_hints;
    int m_col = 0;
    size_t m_payload = 0;
    std::deque<QByteArray> m_owned; // never moves what it holds
};

// --- StoredRow -----------------------------------------------------------------

QVariant StoredRow::value(int col) const { return m_store.value(m_row, col); }

QString StoredRow::text(int col) const { return value(col).toString(); }

qint64 StoredRow::integer(int col) const { return value(col).toLongLong(); }

bool StoredRow::isNull(int col) const { return m_store.cell(m_row, col).type == Null; }

QStringView StoredRow::foldedText(int col, QString& scratch) const
{
    scratch.resize(0);
    if (col < 0 || col >= m_store.columns())
        return scratch;
    const Cell x = m_store.cell(m_row, col);
    if (x.type == Text)
        utf8::appendUtf16(x.data(), qsizetype(x.len), true, scratch);
    else if (x.type != Null)
        scratch = text(col).toCaseFolded();
    return scratch;
}

// --- the store ---------------------------------------------------------------------

void RowStore::start(int columns, int idCol)
{
    *this = RowStore();
    m_columns = columns;
    m_idCol = idCol;
}

void RowStore::reserveLike(const RowStore& other)
{
    // The row index sized from the previous reading; the rows' own bytes go to blocks that
    // are never copied as they grow.
    m_rows.reserve(other.m_rows.size());
    m_live.reserve(other.m_live.size());
}

void RowStore::readAll(Statement& st)
{
    forgetIdIndex();
    readRows(st);
}

void RowStore::noteLoadOrder()
{
    forgetIdIndex();
    m_liveInIdOrder = m_idCol >= 0;
    for (size_t i = 1; i < m_live.size() && m_liveInIdOrder; ++i)
        m_liveInIdOrder = idOf(m_live[i - 1]) < idOf(m_live[i]);
}

void RowStore::readRows(Statement& st)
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
            m_live.push_back(store(e));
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
        m_live.push_back(store(e));
    }
}

uint32_t RowStore::addEmpty()
{
    Encoder e;
    e.start(m_columns);
    for (int c = 0; c < m_columns; ++c)
        e.null();
    return store(e);
}

void RowStore::rewrite(uint32_t physical, const std::vector<QVariant>& values, const std::vector<bool>* changed)
{
    Encoder e;
    e.start(m_columns);
    for (int c = 0; c < m_columns; ++c) {
        if (changed && !(*changed)[size_t(c)])
            e.cell(cell(physical, c));
        else
            encodeValue(e, values[size_t(c)]);
    }
    uint8_t* const d = allocate(e.size());
    e.writeTo(d);
    m_rows[physical] = d; // the old bytes stay unused until the next full read
}

uint32_t RowStore::store(const Encoder& e)
{
    uint8_t* const d = allocate(e.size());
    e.writeTo(d);
    m_rows.push_back(d);
    return uint32_t(m_rows.size() - 1);
}

uint8_t* RowStore::allocate(size_t bytes)
{
    if (bytes > m_blockFree) {
        // Blocks double up to a few megabytes: small datasets stay small, large ones do not
        // allocate often, and nothing already stored is ever copied.
        constexpr size_t kFirst = 4096;
        constexpr size_t kLargest = size_t(4) << 20;
        m_nextBlock = m_nextBlock == 0 ? kFirst : std::min(m_nextBlock * 2, kLargest);
        const size_t size = std::max(m_nextBlock, bytes);
        m_blocks.push_back(newBlock(size));
        m_blockPos = m_blocks.back().get();
        m_blockFree = size;
    }
    uint8_t* const out = m_blockPos;
    m_blockPos += bytes;
    m_blockFree -= bytes;
    return out;
}

void RowStore::BlockFree::operator()(uint8_t* p) const
{
    if (mapped)
        munmap(p, mapped);
    else
        delete[] p;
}

RowStore::Block RowStore::newBlock(size_t bytes)
{
    // Large blocks are mapped on huge-page boundaries and filled in one call: on virtual
    // machines a fault per 4 KiB page cost more than reading the rows from the engine.
    size_t mapped = 0;
    if (bytes >= kHugePage) {
        if (uint8_t* p = mapHuge(bytes, true, &mapped))
            return Block(p, BlockFree{mapped});
    }
    return Block(new uint8_t[bytes], BlockFree{0});
}

qint64 RowStore::idOf(uint32_t physical) const
{
    if (m_idCol < 0)
        return std::numeric_limits<qint64>::min();
    const Cell x = cell(physical, m_idCol);
    return x.type == Int ? x.i : std::numeric_limits<qint64>::min();
}

void RowStore::encodeValue(Encoder& e, const QVariant& v) const
{
    switch (storageKind(v)) {
    case StorageKind::Null:
        e.null();
        return;
    case StorageKind::Integer:
        e.integer(v.toLongLong());
        return;
    case StorageKind::Real:
        e.real(v.toDouble());
        return;
    case StorageKind::Blob:
        e.ownedText(v.toByteArray(), true);
        return;
    default:
        e.ownedText(v.typeId() == QMetaType::QDate ? v.toDate().toString(QStringLiteral("yyyy-MM-dd")).toUtf8()
                                                   : v.toString().toUtf8(),
                    false);
        return;
    }
}

QVariant RowStore::value(uint32_t physical, int col) const
{
    if (col < 0 || col >= m_columns)
        return {};
    const Cell x = cell(physical, col);
    switch (x.type) {
    case Int:
        return QVariant(x.i);
    case Real:
        return QVariant(x.d);
    case Text:
        return QVariant(QString::fromUtf8(x.data(), qsizetype(x.len)));
    case Blob:
        return QVariant(QByteArray(x.p, qsizetype(x.len)));
    default:
        return {};
    }
}

// --- live rows and their id index ------------------------------------------------------

void RowStore::forgetIdIndex()
{
    m_idIndex.clear();
    m_idIndexValid = false;
    m_idIndexBroken = false;
}

std::optional<uint32_t> RowStore::rowOfId(qint64 id) const
{
    if (!m_idIndexValid && m_idCol >= 0 && !m_idIndexBroken) {
        m_idIndex.clear();
        m_idIndex.reserve(m_live.size());
        for (uint32_t r : m_live)
            m_idIndex.emplace_back(idOf(r), r);
        std::sort(m_idIndex.begin(), m_idIndex.end());
        // Ids that are not one per row (a join, say) cannot be looked up this way.
        const bool unique = std::adjacent_find(m_idIndex.begin(), m_idIndex.end(), [](const auto& a, const auto& b) {
                                return a.first == b.first;
                            }) == m_idIndex.end();
        m_idIndexValid = unique;
        m_idIndexBroken = !unique;
        if (!unique)
            m_idIndex.clear();
    }
    if (!m_idIndexValid)
        return std::nullopt;
    const auto at = std::lower_bound(m_idIndex.begin(), m_idIndex.end(), std::pair{id, uint32_t(0)});
    return at != m_idIndex.end() && at->first == id ? at->second : kNoRow;
}

void RowStore::addLive(uint32_t physical)
{
    if (m_liveInIdOrder && !m_live.empty() && idOf(m_live.back()) >= idOf(physical))
        m_liveInIdOrder = false;
    m_live.push_back(physical);
    if (m_idIndexValid) {
        const std::pair entry{idOf(physical), physical};
        const auto at = std::lower_bound(m_idIndex.begin(), m_idIndex.end(), entry);
        if (at != m_idIndex.end() && at->first == entry.first)
            forgetIdIndex(); // a second row with this id
        else
            m_idIndex.insert(at, entry);
    }
}

void RowStore::removeLive(uint32_t physical)
{
    const auto it = std::find(m_live.begin(), m_live.end(), physical);
    if (it != m_live.end())
        m_live.erase(it);
    if (m_idIndexValid) {
        const auto entry =
            std::find_if(m_idIndex.begin(), m_idIndex.end(), [physical](const auto& e) { return e.second == physical; });
        if (entry != m_idIndex.end())
            m_idIndex.erase(entry);
    }
}

void RowStore::idChanged()
{
    m_liveInIdOrder = false;
    forgetIdIndex();
}

RowStore::Reread RowStore::reread(qint64 id, Statement& st)
{
    Reread out;
    // Where the stored row of this id sits in load order, if loaded (an index: reading appends).
    std::ptrdiff_t stored = -1;
    if (const std::optional<uint32_t> r = rowOfId(id); r && *r != kNoRow) {
        const auto at = std::find(m_live.begin(), m_live.end(), *r);
        if (at != m_live.end())
            stored = at - m_live.begin();
    } else if (!r) {
        for (size_t i = 0; i < m_live.size(); ++i) {
            if (idOf(m_live[i]) == id) {
                stored = std::ptrdiff_t(i);
                break;
            }
        }
    }
    // Read into a fresh physical row: a failure half way leaves the rows as they were.
    // (The bytes of a reading given up stay in the blocks until the next full read.)
    const size_t rowsBefore = m_rows.size();
    const size_t liveBefore = m_live.size();
    try {
        readRows(st);
    } catch (...) {
        m_rows.resize(rowsBefore);
        m_live.resize(liveBefore);
        throw;
    }
    if (m_live.size() > liveBefore + 1) {
        // Not one row per id (a join, say): only a full re-read knows where these go.
        m_rows.resize(rowsBefore);
        m_live.resize(liveBefore);
        out.ok = false;
        return out;
    }
    const bool found = m_live.size() > liveBefore;
    out.oldRow = stored >= 0 ? m_live[size_t(stored)] : kNoRow;
    out.newRow = found ? m_live.back() : kNoRow;
    if (!found && stored < 0)
        return out; // neither loaded nor passing the condition: nothing to show
    if (stored >= 0) {
        if (found) {
            // The new reading takes the old one's place in load order; the old bytes stay unused.
            m_live[size_t(stored)] = out.newRow;
            m_live.pop_back();
        } else {
            m_live.erase(m_live.begin() + stored);
        }
    } else {
        // A row new to this dataset: a table read in id order has it at its id's place.
        m_live.pop_back();
        const auto idBelow = [this](uint32_t r, qint64 v) { return idOf(r) < v; };
        const auto at = m_liveInIdOrder ? std::lower_bound(m_live.begin(), m_live.end(), id, idBelow) : m_live.end();
        m_live.insert(at, out.newRow);
    }
    if (m_idIndexValid) {
        const auto at = std::lower_bound(m_idIndex.begin(), m_idIndex.end(), std::pair{id, uint32_t(0)});
        const bool listed = at != m_idIndex.end() && at->first == id;
        if (listed && out.newRow != kNoRow)
            at->second = out.newRow;
        else if (listed)
            m_idIndex.erase(at);
        else if (out.newRow != kNoRow)
            m_idIndex.insert(at, {id, out.newRow});
    }
    return out;
}

} // namespace velmora
