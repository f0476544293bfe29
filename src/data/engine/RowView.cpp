#include "data/engine/RowView.h"

#include "data/engine/LargeMemory.h"
#include "data/engine/Utf8Text.h"

#include <algorithm>
#include <cstring>

// The visible rows: the filter and the sort, placing a posted row, finding a value.

namespace velmora {

using rowformat::Int;
using rowformat::Null;
using rowformat::Real;
using rowformat::Text;

int RowView::indexOf(uint32_t physical) const
{
    const auto it = std::find(m_rows.begin(), m_rows.end(), physical);
    return it == m_rows.end() ? -1 : int(it - m_rows.begin());
}

void RowView::clear()
{
    m_rows.clear();
    m_unplaced = kNoRow;
    m_unplacedMany = false;
}

void RowView::erase(uint32_t physical)
{
    const auto it = std::find(m_rows.begin(), m_rows.end(), physical);
    if (it != m_rows.end())
        m_rows.erase(it);
}

void RowView::notePosted(uint32_t physical)
{
    if (m_unplaced == kNoRow || m_unplaced == physical)
        m_unplaced = physical;
    else
        m_unplacedMany = true;
}

int RowView::place(uint32_t oldRow, uint32_t newRow)
{
    // Rows posted but not yet placed other than this one: only a full arrangement is right.
    const bool othersUnplaced = m_unplacedMany || (m_unplaced != kNoRow && m_unplaced != oldRow);
    m_unplaced = kNoRow;
    m_unplacedMany = false;
    if (othersUnplaced) {
        arrange();
        return newRow == kNoRow ? -1 : indexOf(newRow);
    }
    if (oldRow != kNoRow) {
        erase(oldRow);
    }
    if (newRow == kNoRow || (m_filter && !m_filter(StoredRow(m_store, newRow))))
        return -1;
    // Where a full arrangement would show it: by the sort key, equal keys in load order.
    std::vector<uint32_t> order(m_store.physicalCount(), std::numeric_limits<uint32_t>::max());
    const std::vector<uint32_t>& live = m_store.live();
    for (size_t i = 0; i < live.size(); ++i)
        order[live[i]] = uint32_t(i);
    const bool byKey = sorted();
    const SortKey key = byKey ? sortKey(newRow, m_sortCol) : SortKey{};
    const auto shownBefore = [&](uint32_t r, uint32_t) {
        if (byKey) {
            int c = compareSortKeys(sortKey(r, m_sortCol), key);
            if (!m_sortAsc)
                c = -c;
            if (c != 0)
                return c < 0;
        }
        return order[r] < order[newRow];
    };
    const auto at = std::lower_bound(m_rows.begin(), m_rows.end(), newRow, shownBefore);
    const int shownAt = int(at - m_rows.begin());
    m_rows.insert(at, newRow);
    return shownAt;
}

RowView::SortKey RowView::sortKey(uint32_t physical, int col) const
{
    SortKey k;
    const RowStore::Cell x = m_store.cell(physical, col);
    k.rank = x.type == Null ? 0 : (x.type == Int || x.type == Real) ? 1 : 2;
    if (x.type == Int) {
        k.num = double(x.i);
    } else if (x.type == Real) {
        k.num = x.d;
    } else if (x.type == Text) {
        utf8::appendUtf16(x.data(), qsizetype(x.len), true, k.exact);
        k.folded = k.exact;
        k.folded.replace(QChar(0x0451), QChar(0x0435));
    }
    return k;
}

int RowView::compareSortKeys(const SortKey& a, const SortKey& b)
{
    // The order arrange() sorts by: numbers before texts, texts as a dictionary orders them.
    if (a.rank != b.rank)
        return a.rank < b.rank ? -1 : 1;
    if (a.rank == 1)
        return a.num < b.num ? -1 : b.num < a.num ? 1 : 0;
    if (a.rank == 2) {
        if (const int c = QStringView(a.folded).compare(QStringView(b.folded)))
            return c < 0 ? -1 : 1;
        if (a.exact != b.exact)
            return QStringView(a.exact) < QStringView(b.exact) ? -1 : 1;
    }
    return 0;
}

void RowView::arrange()
{
    m_unplaced = kNoRow;
    m_unplacedMany = false;
    m_rows.clear();
    m_rows.reserve(m_store.live().size());
    for (uint32_t r : m_store.live()) {
        if (!m_filter || m_filter(StoredRow(m_store, r)))
            m_rows.push_back(r);
    }
    if (sorted())
        sortRows();
}

void RowView::sortRows()
{
    {
        const int col = m_sortCol;
        // Numbers before texts; texts compared without regard to case, Cyrillic included.
        // Each visible row's key is computed once and sorted together with the row, so the
        // comparisons read neighbouring memory; the first eight letters of a text are packed into
        // two numbers, which settle most comparisons without touching the text itself.
        struct Item {
            uint64_t prefix;  // UTF-16 units 0-3 of the folded text, big-endian, zero padded
            uint64_t prefix2; // units 4-7
            uint64_t prefix3; // units 8-11
            double num;
            uint32_t off; // case-folded text in `folded`, ё read as е: the order of a Russian dictionary
            uint32_t len;
            uint32_t exactOff; // the case-folded original, to order е before ё; same as off without ё
            uint32_t row;
            uint32_t seq; // place in load order: equal keys keep it, as a stable sort would
            uint8_t rank; // 0 NULL, 1 number, 2 text or blob
        };
        const size_t n = m_rows.size();
        // The keys and their texts go to scratch memory sized once (a UTF-8 text never has more
        // UTF-16 units than bytes; ё doubles it at most), so nothing is copied as it grows.
        ScratchArray<Item> items(n);
        ScratchArray<const char*> source(n); // each text where it is stored (null: decode again)
        size_t textBytes = 0;
        for (size_t i = 0; i < n; ++i) {
            const RowStore::Cell x = m_store.cell(m_rows[i], col);
            source[i] = x.type == Text && !x.packedDate ? x.p : nullptr;
            Item& k = items[i];
            k.row = m_rows[i];
            k.seq = uint32_t(i);
            k.num = 0;
            k.prefix = k.prefix2 = k.prefix3 = 0;
            k.rank = x.type == Null ? 0 : (x.type == Int || x.type == Real) ? 1 : 2;
            if (x.type == Int)
                k.num = double(x.i);
            else if (x.type == Real)
                k.num = x.d;
            else if (x.type == Text)
                textBytes += x.len;
            k.len = x.type == Text ? x.len : 0; // bytes for now, units below
        }
        ScratchArray<char16_t> folded(2 * textBytes);
        char16_t* const base = folded.data();
        size_t used = 0;
        QString fallback;
        for (size_t i = 0; i < n; ++i) {
            Item& k = items[i];
            k.off = k.exactOff = uint32_t(used);
            if (k.rank != 2)
                continue;
            RowStore::Cell packed; // a packed date is decoded again: its text lives only in the Cell
            const char* text8 = source[i];
            const uint32_t bytes = k.len;
            k.len = 0;
            if (!text8) {
                packed = m_store.cell(k.row, col);
                if (packed.type != Text)
                    continue;
                text8 = packed.data();
            }
            const auto* p = reinterpret_cast<const unsigned char*>(text8);
            char16_t* end = utf8::decodePlainUtf8(p, p + bytes, true, base + used);
            if (!end) {
                fallback = QString::fromUtf8(text8, qsizetype(bytes)).toCaseFolded();
                const size_t units = std::min(size_t(fallback.size()), size_t(bytes));
                std::memcpy(base + used, fallback.utf16(), units * sizeof(char16_t));
                end = base + used + units;
            }
            k.len = uint32_t(end - (base + used));
            used += k.len;
            const char16_t* const text = base + k.off;
            if (std::find(text, text + k.len, char16_t(0x0451)) != text + k.len) {
                k.off = uint32_t(used);
                std::replace_copy(text, text + k.len, base + used, char16_t(0x0451), char16_t(0x0435));
                used += k.len;
            }
            for (uint32_t c = 0; c < 4; ++c)
                k.prefix = (k.prefix << 16) | (c < k.len ? base[k.off + c] : 0u);
            for (uint32_t c = 4; c < 8; ++c)
                k.prefix2 = (k.prefix2 << 16) | (c < k.len ? base[k.off + c] : 0u);
            for (uint32_t c = 8; c < 12; ++c)
                k.prefix3 = (k.prefix3 << 16) | (c < k.len ? base[k.off + c] : 0u);
        }
        const QChar* const chars = reinterpret_cast<const QChar*>(base);
        auto compare = [chars](const Item& a, const Item& b) {
            if (a.rank != b.rank)
                return a.rank < b.rank ? -1 : 1;
            if (a.rank == 1)
                return a.num < b.num ? -1 : b.num < a.num ? 1 : 0;
            if (a.rank == 2) {
                if (a.prefix != b.prefix)
                    return a.prefix < b.prefix ? -1 : 1;
                if (a.prefix2 != b.prefix2)
                    return a.prefix2 < b.prefix2 ? -1 : 1;
                if (a.prefix3 != b.prefix3)
                    return a.prefix3 < b.prefix3 ? -1 : 1;
                // The first twelve units are equal as far as the shorter text goes. Large journals
                // repeat names often, so equal texts are settled by comparing bytes.
                const bool sameText =
                    a.len == b.len && std::memcmp(chars + a.off, chars + b.off, a.len * sizeof(QChar)) == 0;
                if (!sameText) {
                    const uint32_t known = std::min({a.len, b.len, 12u});
                    if (const int c = QStringView(chars + a.off + known, a.len - known)
                                          .compare(QStringView(chars + b.off + known, b.len - known)))
                        return c < 0 ? -1 : 1;
                }
                if (a.exactOff == a.off && b.exactOff == b.off)
                    return 0; // neither has ё
                if (const int c = QStringView(chars + a.exactOff, a.len).compare(QStringView(chars + b.exactOff, b.len)))
                    return c < 0 ? -1 : 1;
            }
            return 0;
        };
        // Ties go by load order whichever the direction, so an unstable sort orders as a stable one.
        const int sign = m_sortAsc ? 1 : -1;
        std::sort(items.data(), items.data() + n, [&](const Item& a, const Item& b) {
            const int c = sign * compare(a, b);
            return c != 0 ? c < 0 : a.seq < b.seq;
        });
        for (size_t i = 0; i < n; ++i)
            m_rows[i] = items[i].row;
    }
}

int RowView::find(int col, const QVariant& v, bool caseInsensitive, bool partial) const
{
    if (col < 0 || col >= m_store.columns())
        return -1;
    const bool numeric = v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong
        || v.typeId() == QMetaType::UInt || v.typeId() == QMetaType::ULongLong;
    const QString wanted = caseInsensitive ? v.toString().toCaseFolded() : v.toString();
    QString s; // reused for every row: typing in the search field scans many of them
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const RowStore::Cell x = m_store.cell(m_rows[i], col);
        bool hit = false;
        if (numeric && x.type == Int) {
            hit = x.i == v.toLongLong();
        } else if (x.type == Text) {
            s.resize(0);
            utf8::appendUtf16(x.data(), qsizetype(x.len), caseInsensitive, s);
            hit = partial ? s.startsWith(wanted) : s == wanted;
        } else if (x.type != Null) {
            s = m_store.value(m_rows[i], col).toString();
            if (caseInsensitive)
                s = s.toCaseFolded();
            hit = partial ? s.startsWith(wanted) : s == wanted;
        }
        if (hit)
            return int(i);
    }
    return -1;
}

} // namespace velmora
