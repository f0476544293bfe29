#include "data/engine/Dataset.h"
#include "data/engine/DatasetStorage.h"

// Row storage: the rows' blocks of memory, their cells and the values read from them.

namespace velmora {

// --- Row -------------------------------------------------------------------

QVariant Dataset::Row::value(int col) const { return m_ds.cellValue(m_row, col); }

QString Dataset::Row::text(int col) const { return value(col).toString(); }

qint64 Dataset::Row::integer(int col) const { return value(col).toLongLong(); }

bool Dataset::Row::isNull(int col) const { return m_ds.cell(m_row, col).type == Null; }

QStringView Dataset::Row::foldedText(int col, QString& scratch) const
{
    scratch.resize(0);
    if (col < 0 || col >= int(m_ds.m_fields.size()))
        return scratch;
    const Cell x = m_ds.cell(m_row, col);
    if (x.type == Text)
        appendUtf16(x.data(), qsizetype(x.len), true, scratch);
    else if (x.type != Null)
        scratch = text(col).toCaseFolded();
    return scratch;
}

// --- storage -----------------------------------------------------------------

uint32_t Dataset::addPhysicalRow()
{
    Encoder e;
    const int n = int(m_fields.size());
    e.start(n);
    for (int c = 0; c < n; ++c)
        e.null();
    return storeEncoded(e);
}

uint32_t Dataset::storeEncoded(const Encoder& e)
{
    m_rows.push_back(writeEncoded(e));
    return uint32_t(m_rows.size() - 1);
}

void Dataset::replaceEncoded(uint32_t physical, const Encoder& e)
{
    m_rows[physical] = writeEncoded(e); // the old bytes stay unused until the next full read
}

const uint8_t* Dataset::writeEncoded(const Encoder& e)
{
    uint8_t* const d = allocate(e.size());
    e.writeTo(d);
    return d;
}

uint8_t* Dataset::allocate(size_t bytes)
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

void Dataset::BlockFree::operator()(uint8_t* p) const
{
    if (mapped)
        munmap(p, mapped);
    else
        delete[] p;
}

Dataset::Block Dataset::newBlock(size_t bytes)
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

Dataset::Cell Dataset::cell(uint32_t physical, int col) const
{
    return RowReader(m_rows[physical], int(m_fields.size())).cell(col);
}

qint64 Dataset::idOf(uint32_t physical) const
{
    if (m_idCol < 0)
        return std::numeric_limits<qint64>::min();
    const Cell x = cell(physical, m_idCol);
    return x.type == Int ? x.i : std::numeric_limits<qint64>::min();
}

void Dataset::encodeValue(Encoder& e, const QVariant& v) const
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
        e.ownedText(v.typeId() == QMetaType::QDate ? v.toDate().toString(kDateFormat).toUtf8() : v.toString().toUtf8(),
                    false);
        return;
    }
}

QVariant Dataset::cellValue(uint32_t physical, int col) const
{
    if (col < 0 || col >= int(m_fields.size()))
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

} // namespace velmora
