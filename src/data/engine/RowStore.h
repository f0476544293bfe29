#pragma once

#include "data/engine/RowFormat.h"

#include <QString>
#include <QStringView>
#include <QVariant>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace velmora {

class RowStore;
class Statement;

// Read access to one stored row, handed to filter predicates.
class StoredRow {
public:
    StoredRow(const RowStore& store, uint32_t physical) : m_store(store), m_row(physical) {}
    QVariant value(int col) const;
    QString text(int col) const;
    qint64 integer(int col) const;
    bool isNull(int col) const;
    // text(col).toCaseFolded(), decoded into `scratch` and valid until it changes; a filter
    // that passes the same scratch for every row allocates nothing per cell.
    QStringView foldedText(int col, QString& scratch) const;

private:
    const RowStore& m_store;
    uint32_t m_row;
};

// The rows a dataset read, stored compactly: each row's encoding in blocks of memory that
// never move, so a journal of 100,000 rows costs no per-cell heap objects. A row is known by
// its physical index; the live rows are those not deleted, in load order; an index by id is
// built at the first lookup after a reading.
//
// Moving a store hands its blocks over; the moved-from store is only to be assigned anew.
class RowStore {
public:
    using Cell = rowformat::Cell;
    static constexpr uint32_t kNoRow = std::numeric_limits<uint32_t>::max();

    // Empties the store for rows of this many columns, the id in `idCol` (-1: none).
    void start(int columns, int idCol);
    int columns() const { return m_columns; }
    int idColumn() const { return m_idCol; }
    // Room for as many rows as `other` holds, before a reading like its one.
    void reserveLike(const RowStore& other);

    // Appends every row of the statement to the live rows; a failure half way throws with the
    // rows read so far kept (the caller restores or discards the store).
    void readAll(Statement& st);
    // After a full reading: note whether the live rows ascend by id.
    void noteLoadOrder();

    // --- one row's cells ---
    Cell cell(uint32_t physical, int col) const
    {
        return rowformat::RowReader(m_rows[physical], m_columns).cell(col);
    }
    QVariant value(uint32_t physical, int col) const; // NULL for a column out of range
    qint64 idOf(uint32_t physical) const;             // the id column's integer, or the lowest qint64
    size_t physicalCount() const { return m_rows.size(); }

    // --- writing rows ---
    uint32_t addEmpty(); // a new physical row of NULLs, not live
    // Stores `values` as the row's new encoding; given `changed`, only the columns it marks take
    // their new value and the rest keep their stored cells.
    void rewrite(uint32_t physical, const std::vector<QVariant>& values, const std::vector<bool>* changed = nullptr);

    // --- the live rows ---
    const std::vector<uint32_t>& live() const { return m_live; }
    void addLive(uint32_t physical);    // a posted new row
    void removeLive(uint32_t physical); // a deleted row
    void idChanged();                   // a row's id was edited: the order and the index are void

    // The physical row of this id: kNoRow when not stored, nullopt when ids cannot be indexed
    // (no id column, or ids that repeat as in a join).
    std::optional<uint32_t> rowOfId(qint64 id) const;

    // Reads the rows of `st` (the statement narrowed to one id) as the new reading of that id:
    // it takes the old row's place in load order, or an id's place in a table read in id
    // order. `ok` is false when the statement gave more than one row: nothing changed then.
    struct Reread {
        bool ok = true;
        uint32_t oldRow = kNoRow; // the reading replaced or dropped
        uint32_t newRow = kNoRow; // the new reading, kNoRow when the row no longer qualifies
    };
    Reread reread(qint64 id, Statement& st);

private:
    class Encoder;
    uint32_t store(const Encoder& e);
    uint8_t* allocate(size_t bytes);
    void forgetIdIndex();
    void encodeValue(Encoder& e, const QVariant& v) const;
    void readRows(Statement& st);

    // A block of row bytes: small ones from the heap, large ones mapped on their own.
    struct BlockFree {
        size_t mapped = 0; // bytes mapped, 0 for a heap block
        void operator()(uint8_t* p) const;
    };
    using Block = std::unique_ptr<uint8_t[], BlockFree>;
    static Block newBlock(size_t bytes);

    int m_columns = 0;
    int m_idCol = -1;
    std::vector<const uint8_t*> m_rows; // physical row -> its encoding
    std::vector<Block> m_blocks;        // where the encodings live
    uint8_t* m_blockPos = nullptr;      // next free byte of the last block
    size_t m_blockFree = 0;             // bytes left in the last block
    size_t m_nextBlock = 0;             // size of the last block asked for
    std::vector<uint32_t> m_live;       // stored rows not deleted, in load order
    // id -> physical row of the live rows, sorted; built at the first lookup after a reading.
    mutable std::vector<std::pair<qint64, uint32_t>> m_idIndex;
    mutable bool m_idIndexValid = false;
    mutable bool m_idIndexBroken = false; // ids repeat: look rows up one by one
    bool m_liveInIdOrder = false; // m_live ascends by id (a table read in id order): found by halving
};

} // namespace velmora
