#include "data/engine/Dataset.h"
#include "data/engine/DatasetStorage.h"

// The visible rows: the id index, the filter and the sort, placing a posted row, locating.

namespace velmora {

uint32_t Dataset::physicalOfId(qint64 id) const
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
        return kNoRow;
    const auto at = std::lower_bound(m_idIndex.begin(), m_idIndex.end(), std::pair{id, uint32_t(0)});
    return at != m_idIndex.end() && at->first == id ? at->second : kNoRow;
}

void Dataset::forgetIdIndex()
{
    m_idIndex.clear();
    m_idIndexValid = false;
    m_idIndexBroken = false;
}

int Dataset::placeInView(uint32_t oldRow, uint32_t newRow)
{
    // Rows posted but not yet placed other than this one: only a full arrangement is right.
    const bool othersUnplaced = m_unplacedMany || (m_unplaced != kNoRow && m_unplaced != oldRow);
    m_unplaced = kNoRow;
    m_unplacedMany = false;
    if (othersUnplaced) {
        arrangeView();
        if (newRow == kNoRow)
            return -1;
        const auto it = std::find(m_view.begin(), m_view.end(), newRow);
        return it == m_view.end() ? -1 : int(it - m_view.begin());
    }
    if (oldRow != kNoRow) {
        const auto it = std::find(m_view.begin(), m_view.end(), oldRow);
        if (it != m_view.end())
            m_view.erase(it);
    }
    if (newRow == kNoRow || (m_filter && !m_filter(Row(*this, newRow))))
        return -1;
    // Where a full arrangement would show it: by the sort key, equal keys in load order.
    std::vector<uint32_t> order(m_rows.size(), std::numeric_limits<uint32_t>::max());
    for (size_t i = 0; i < m_live.size(); ++i)
        order[m_live[i]] = uint32_t(i);
    const bool sorted = m_sortCol >= 0 && m_sortCol < int(m_fields.size());
    const SortKey key = sorted ? sortKey(newRow, m_sortCol) : SortKey{};
    const auto shownBefore = [&](uint32_t r, uint32_t) {
        if (sorted) {
            int c = compareSortKeys(sortKey(r, m_sortCol), key);
            if (!m_sortAsc)
                c = -c;
            if (c != 0)
                return c < 0;
        }
        return order[r] < order[newRow];
    };
    const auto at = std::lower_bound(m_view.begin(), m_view.end(), newRow, shownBefore);
    const int shownAt = int(at - m_view.begin());
    m_view.insert(at, newRow);
    return shownAt;
}

Dataset::SortKey Dataset::sortKey(uint32_t physical, int col) const
{
    SortKey k;
    const Cell x = cell(physical, col);
    k.rank = x.type == Null ? 0 : (x.type == Int || x.type == Real) ? 1 : 2;
    if (x.type == Int) {
        k.num = double(x.i);
    } else if (x.type == Real) {
        k.num = x.d;
    } else if (x.type == Text) {
        appendUtf16(x.data(), qsizetype(x.len), true, k.exact);
        k.folded = k.exact;
        k.folded.replace(QChar(0x0451), QChar(0x0435));
    }
    return k;
}

int Dataset::compareSortKeys(const SortKey& a, const SortKey& b)
{
    // The order arrangeView sorts by: numbers before texts, texts as a dictionary orders them.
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

// --- filter, sort, locate -------------------------------------------------------------

void Dataset::setFilter(Predicate p)
{
    if (isEditing()) {
        post();
        if (isEditing())
            throw Abort{};
    }
    const qint64 keep = m_cur >= 0 ? idAt(m_cur) : -1;
    m_filter = std::move(p);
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
    m_sortCol = col;
    m_sortAsc = ascending;
    if (!isOpen())
        return;
    rebuildView(keep);
}

void Dataset::rebuildView(qint64 keepId)
{
    arrangeView();
    if (isOpen())
        Q_EMIT reset();
    if (keepId >= 0 && m_idCol >= 0) {
        for (size_t i = 0; i < m_view.size(); ++i) {
            if (idOf(m_view[i]) == keepId) {
                setCursor(int(i));
                return;
            }
        }
    }
    setCursor(m_view.empty() ? -1 : 0);
}

void Dataset::arrangeView()
{
    m_unplaced = kNoRow;
    m_unplacedMany = false;
    m_view.clear();
    m_view.reserve(m_live.size());
    for (uint32_t r : m_live) {
        if (!m_filter || m_filter(Row(*this, r)))
            m_view.push_back(r);
    }
    if (m_sortCol >= 0 && m_sortCol < int(m_fields.size())) {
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
        const size_t n = m_view.size();
        // The keys and their texts go to scratch memory sized once (a UTF-8 text never has more
        // UTF-16 units than bytes; ё doubles it at most), so nothing is copied as it grows.
        ScratchArray<Item> items(n);
        ScratchArray<const char*> source(n); // each text where it is stored (null: decode again)
        size_t textBytes = 0;
        for (size_t i = 0; i < n; ++i) {
            const Cell x = cell(m_view[i], col);
            source[i] = x.type == Text && !x.packedDate ? x.p : nullptr;
            Item& k = items[i];
            k.row = m_view[i];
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
            Cell packed; // a packed date is decoded again: its text lives only in the Cell
            const char* text8 = source[i];
            const uint32_t bytes = k.len;
            k.len = 0;
            if (!text8) {
                packed = cell(k.row, col);
                if (packed.type != Text)
                    continue;
                text8 = packed.data();
            }
            const auto* p = reinterpret_cast<const unsigned char*>(text8);
            char16_t* end = decodePlainUtf8(p, p + bytes, true, base + used);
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
            m_view[i] = items[i].row;
    }
}

int Dataset::countLoaded(const Predicate& p) const
{
    int n = 0;
    for (uint32_t r : m_live)
        n += p(Row(*this, r)) ? 1 : 0;
    return n;
}

bool Dataset::locate(int col, const QVariant& v, bool caseInsensitive, bool partial)
{
    if (col < 0 || col >= int(m_fields.size()))
        return false;
    const bool numeric = v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong
        || v.typeId() == QMetaType::UInt || v.typeId() == QMetaType::ULongLong;
    const QString wanted = caseInsensitive ? v.toString().toCaseFolded() : v.toString();
    QString s; // reused for every row: typing in the search field scans many of them
    for (size_t i = 0; i < m_view.size(); ++i) {
        const Cell x = cell(m_view[i], col);
        bool hit = false;
        if (numeric && x.type == Int) {
            hit = x.i == v.toLongLong();
        } else if (x.type == Text) {
            s.resize(0);
            appendUtf16(x.data(), qsizetype(x.len), caseInsensitive, s);
            hit = partial ? s.startsWith(wanted) : s == wanted;
        } else if (x.type != Null) {
            s = cellValue(m_view[i], col).toString();
            if (caseInsensitive)
                s = s.toCaseFolded();
            hit = partial ? s.startsWith(wanted) : s == wanted;
        }
        if (hit)
            return moveTo(int(i));
    }
    return false;
}

bool Dataset::locateId(qint64 id)
{
    if (m_idCol < 0)
        return false;
    // (A new row being entered is not in the index yet: it is looked for one by one.)
    if (const uint32_t r = isEditing() ? kNoRow : physicalOfId(id); m_idIndexValid && !isEditing()) {
        const auto it = r == kNoRow ? m_view.end() : std::find(m_view.begin(), m_view.end(), r);
        if (it == m_view.end())
            return false;
        const int i = int(it - m_view.begin());
        if (i != m_cur)
            return moveTo(i);
        setCursor(i); // still tell the listeners after a reload
        return true;
    }
    for (size_t i = 0; i < m_view.size(); ++i) {
        if (idOf(m_view[i]) == id) {
            if (int(i) != m_cur)
                return moveTo(int(i));
            setCursor(int(i)); // still tell the listeners after a reload
            return true;
        }
    }
    return false;
}

} // namespace velmora
