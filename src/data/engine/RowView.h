#pragma once

#include "data/engine/RowStore.h"

#include <QVariant>

#include <functional>
#include <vector>

namespace velmora {

// The visible rows of a dataset: an index over the store's live rows that the in-memory filter
// and sort rearrange, and where a posted or re-read row is placed as a full arrangement would.
class RowView {
public:
    using Predicate = std::function<bool(const StoredRow&)>;
    static constexpr uint32_t kNoRow = RowStore::kNoRow;

    explicit RowView(const RowStore& store) : m_store(store) {}

    int size() const { return int(m_rows.size()); }
    bool empty() const { return m_rows.empty(); }
    uint32_t at(int viewRow) const { return m_rows[size_t(viewRow)]; }
    int indexOf(uint32_t physical) const; // -1 when not shown

    void setFilter(Predicate p) { m_filter = std::move(p); }
    bool isFiltered() const { return bool(m_filter); }
    void setSort(int col, bool ascending)
    {
        m_sortCol = col;
        m_sortAsc = ascending;
    }
    int sortColumn() const { return m_sortCol; }
    bool sortAscending() const { return m_sortAsc; }

    // Every live row the filter holds for, in the sort's order (equal keys in load order).
    void arrange();
    void clear();
    // The rows as they stand, handed out and back when a reading fails half way.
    std::vector<uint32_t> take() { return std::exchange(m_rows, {}); }
    void restore(std::vector<uint32_t> rows) { m_rows = std::move(rows); }

    // A new row being entered: shown last until it is posted.
    void appendUnplaced(uint32_t physical) { m_rows.push_back(physical); }
    void erase(uint32_t physical);
    // A posted row may now belong elsewhere in the sort or the filter until it is placed.
    void notePosted(uint32_t physical);
    // Puts a new reading of a row where a full arrangement would (the old one taken out);
    // returns its visible index, -1 when hidden.
    int place(uint32_t oldRow, uint32_t newRow);

    // The first visible row whose column equals the value (text compared case-insensitively
    // when caseInsensitive; partial = prefix match), -1 when none.
    int find(int col, const QVariant& v, bool caseInsensitive, bool partial) const;

private:
    struct SortKey {
        uint8_t rank = 0; // 0 NULL, 1 number, 2 text or blob
        double num = 0;
        QString folded; // case-folded, ё read as е
        QString exact;  // case-folded
    };
    SortKey sortKey(uint32_t physical, int col) const;
    static int compareSortKeys(const SortKey& a, const SortKey& b);
    bool sorted() const { return m_sortCol >= 0 && m_sortCol < m_store.columns(); }
    void sortRows();

    const RowStore& m_store;
    std::vector<uint32_t> m_rows; // visible rows, in display order
    Predicate m_filter;
    int m_sortCol = -1;
    bool m_sortAsc = true;
    uint32_t m_unplaced = kNoRow; // a posted row the view has not been arranged for
    bool m_unplacedMany = false;  // more than one such row
};

} // namespace velmora
