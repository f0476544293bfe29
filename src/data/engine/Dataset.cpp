#include "data/engine/Dataset.h"

#include "data/engine/Database.h"

#include <QRegularExpression>

#include <sqlite3.h>

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <limits>
#include <numeric>
#include <optional>
#include <type_traits>

namespace velmora {

namespace {

const QString kDateFormat = QStringLiteral("yyyy-MM-dd");

QString linkParam(int i) { return QStringLiteral(":__link%1").arg(i); }

// Well-formed UTF-8 to UTF-16 at `d`, letters case-folded when `fold`. Returns the end, or
// nullptr on anything it does not decode exactly as QString::fromUtf8 would.
char16_t* decodePlainUtf8(const unsigned char* p, const unsigned char* end, bool fold, char16_t* d)
{
    if (end - p >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        return nullptr; // Qt drops a leading byte order mark
    auto cont = [](unsigned char c) { return (c & 0xC0) == 0x80; };
    while (p < end) {
        const unsigned char b = *p;
        if (b < 0x80) {
            *d++ = char16_t(fold && b >= 'A' && b <= 'Z' ? b + 0x20 : b);
            ++p;
            continue;
        }
        char32_t cp;
        if (b >= 0xC2 && b <= 0xDF && end - p >= 2 && cont(p[1])) {
            cp = (char32_t(b & 0x1F) << 6) | (p[1] & 0x3F);
            p += 2;
        } else if (b >= 0xE0 && b <= 0xEF && end - p >= 3 && cont(p[1]) && cont(p[2])) {
            cp = (char32_t(b & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
            if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))
                return nullptr;
            p += 3;
        } else if (b >= 0xF0 && b <= 0xF4 && end - p >= 4 && cont(p[1]) && cont(p[2]) && cont(p[3])) {
            cp = (char32_t(b & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) | (char32_t(p[2] & 0x3F) << 6)
                | (p[3] & 0x3F);
            if (cp < 0x10000 || cp > 0x10FFFF)
                return nullptr;
            p += 4;
            if (fold)
                cp = QChar::toCaseFolded(cp);
            *d++ = QChar::highSurrogate(cp);
            *d++ = QChar::lowSurrogate(cp);
            continue;
        } else {
            return nullptr;
        }
        if (fold) {
            // Russian letters directly, the rest by Qt's table: its string folding is this same
            // simple folding, one code point at a time.
            if (cp >= 0x0410 && cp <= 0x042F)
                cp += 0x20;
            else if (cp >= 0x0400 && cp <= 0x040F)
                cp += 0x50;
            else if (cp < 0x0430 || cp > 0x045F)
                cp = QChar::toCaseFolded(cp);
        }
        *d++ = char16_t(cp);
    }
    return d;
}

// Appends the text of UTF-8 bytes to `out`, case-folded when `fold`: what QString::fromUtf8
// (and toCaseFolded) give, without a temporary string per cell.
void appendUtf16(const char* utf8, qsizetype n, bool fold, QString& out)
{
    const qsizetype start = out.size();
    out.resize(start + n); // UTF-8 never takes fewer bytes than UTF-16 takes code units
    char16_t* const begin = reinterpret_cast<char16_t*>(out.data()) + start;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8);
    if (char16_t* const d = decodePlainUtf8(p, p + n, fold, begin)) {
        out.resize(start + (d - begin));
        return;
    }
    out.resize(start);
    const QString s = QString::fromUtf8(utf8, n);
    out += fold ? s.toCaseFolded() : s;
}

// Tags of the stored row format; a short text's tag is kShortText plus its length.
enum Tag : uint8_t {
    kNull = 0,
    kZero = 1,
    kOne = 2,
    kInt8 = 3,
    kInt16 = 4,
    kInt32 = 5,
    kInt64 = 6,
    kReal = 7,
    kDate = 8, // 'yyyy-MM-dd' as the number yyyymmdd in four bytes
    kLongText = 9,
    kBlob = 10,
    kShortText = 16,
};
constexpr size_t kMaxShortText = 255 - kShortText;
constexpr int kHintEvery = 8;
constexpr uint8_t kFixedSize[kShortText] = {0, 0, 0, 1, 2, 4, 8, 8, 4, 0, 0, 0, 0, 0, 0, 0};

int hintCount(int columns) { return columns > 0 ? (columns - 1) / kHintEvery : 0; }

template <class T>
T readAs(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

uint32_t readU32(const uint8_t* p) { return readAs<uint32_t>(p); }

// Bytes the value of a tag takes at p.
size_t valueSize(uint8_t tag, const uint8_t* p)
{
    if (tag >= kShortText)
        return tag - kShortText;
    if (tag == kLongText || tag == kBlob)
        return 4 + readU32(p);
    return kFixedSize[tag];
}

bool isStoredDate(const char* t, size_t n)
{
    if (n != 10 || t[4] != '-' || t[7] != '-')
        return false;
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (t[i] < '0' || t[i] > '9')
            return false;
    return true;
}

constexpr size_t kHugePage = size_t(2) << 20;

// Anonymous memory of at least `bytes` on huge-page boundaries, or nullptr; `*mapped` gets the
// size to unmap. Filled at once when `populate`, else page by page as it is first written.
uint8_t* mapHuge(size_t bytes, bool populate, size_t* mapped)
{
    const size_t size = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* raw = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    auto* const start = static_cast<uint8_t*>(raw);
    auto* const aligned =
        reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(start) + kHugePage - 1) & ~(kHugePage - 1));
    if (aligned > start)
        munmap(start, size_t(aligned - start));
    if (const size_t tail = size_t(start + size + kHugePage - (aligned + size)))
        munmap(aligned + size, tail);
#ifdef MADV_HUGEPAGE
    madvise(aligned, size, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
    if (populate)
        madvise(aligned, size, MADV_POPULATE_WRITE); // older kernels refuse: pages come on touch
#else
    (void)populate;
#endif
    *mapped = size;
    return aligned;
}

// A sort's scratch array: large ones mapped as the row blocks are, never copied to grow.
template <class T>
class ScratchArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    explicit ScratchArray(size_t n)
    {
        const size_t bytes = std::max<size_t>(n, 1) * sizeof(T);
        if (bytes >= kHugePage)
            m_data = reinterpret_cast<T*>(mapHuge(bytes, false, &m_mapped));
        if (!m_data) {
            m_heap.reset(new T[std::max<size_t>(n, 1)]);
            m_data = m_heap.get();
        }
    }
    ~ScratchArray()
    {
        if (m_mapped)
            munmap(m_data, m_mapped);
    }
    ScratchArray(const ScratchArray&) = delete;
    ScratchArray& operator=(const ScratchArray&) = delete;
    T* data() { return m_data; }
    T& operator[](size_t i) { return m_data[i]; }

private:
    T* m_data = nullptr;
    size_t m_mapped = 0;
    std::unique_ptr<T[]> m_heap;
};

} // namespace

// Builds one row's encoding; reused from row to row, so loading allocates nothing per row.
// Texts are only pointed to until writeTo copies them into place: read straight from the
// engine, they are copied once.
class Dataset::Encoder {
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

// Finds and decodes cells of one stored row.
struct Dataset::RowReader {
    const uint8_t* tags;
    const uint8_t* payload;
    int columns;

    RowReader(const uint8_t* row, int n) : tags(row), payload(row + n + hintCount(n) * 4), columns(n) {}

    Cell cell(int col) const
    {
        const int start = col - col % kHintEvery;
        const uint8_t* p = payload + (start ? readU32(tags + columns + (start / kHintEvery - 1) * 4) : 0);
        for (int c = start; c < col; ++c)
            p += valueSize(tags[c], p);
        Cell x;
        const uint8_t tag = tags[col];
        if (tag >= kShortText) {
            x.type = Text;
            x.p = reinterpret_cast<const char*>(p);
            x.len = tag - kShortText;
            return x;
        }
        switch (tag) {
        case kZero:
        case kOne:
            x.type = Int;
            x.i = tag == kOne;
            break;
        case kInt8:
        case kInt16:
        case kInt32:
        case kInt64:
            x.type = Int;
            x.i = tag == kInt8 ? readAs<int8_t>(p) : tag == kInt16 ? readAs<int16_t>(p)
                : tag == kInt32                   ? readAs<int32_t>(p)
                                                  : readAs<qint64>(p);
            break;
        case kReal:
            x.type = Real;
            x.d = readAs<double>(p);
            break;
        case kDate: {
            uint32_t v = readU32(p);
            for (int i : {9, 8, 6, 5, 3, 2, 1, 0}) {
                x.date[i] = char('0' + v % 10);
                v /= 10;
            }
            x.date[4] = x.date[7] = '-';
            x.type = Text;
            x.packedDate = true;
            x.len = 10;
            break;
        }
        case kLongText:
        case kBlob:
            x.type = tag == kBlob ? Blob : Text;
            x.len = readU32(p);
            x.p = reinterpret_cast<const char*>(p + 4);
            break;
        default:
            break;
        }
        return x;
    }
};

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

void Dataset::setState(State s)
{
    if (m_state == s)
        return;
    m_state = s;
    Q_EMIT stateChanged();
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

// --- cursor --------------------------------------------------------------------

void Dataset::setCursor(int viewRow, bool notify)
{
    const int n = int(m_view.size());
    m_cur = n == 0 ? -1 : std::clamp(viewRow, 0, n - 1);
    m_bof = m_cur <= 0;
    m_eof = m_cur < 0;
    if (notify) {
        Q_EMIT currentChanged(m_cur);
        if (afterScroll)
            afterScroll(*this);
    }
}

bool Dataset::moveTo(int viewRow)
{
    if (viewRow < 0 || viewRow >= int(m_view.size()))
        return false;
    if (viewRow == m_cur)
        return true;
    if (isEditing()) {
        post();
        // A post stopped by beforePost keeps the row: the edit buffer belongs to this row.
        if (isEditing())
            return false;
    }
    setCursor(viewRow);
    return true;
}

void Dataset::first()
{
    if (!m_view.empty() && !moveTo(0))
        return;
    m_bof = true;
    m_eof = m_view.empty();
}

void Dataset::last()
{
    if (!m_view.empty() && !moveTo(int(m_view.size()) - 1))
        return;
    m_eof = true;
    m_bof = m_view.empty();
}

bool Dataset::next()
{
    if (m_cur + 1 >= int(m_view.size())) {
        m_eof = true;
        return false;
    }
    if (!moveTo(m_cur + 1))
        return false;
    m_eof = false;
    return true;
}

bool Dataset::prior()
{
    if (m_cur <= 0) {
        m_bof = true;
        return false;
    }
    if (!moveTo(m_cur - 1))
        return false;
    m_bof = false;
    return true;
}

// --- values ----------------------------------------------------------------------

QVariant Dataset::value(int col) const
{
    if (col < 0 || col >= int(m_fields.size()))
        throw Error(QStringLiteral("Нет поля с номером %1 в наборе данных %2").arg(col).arg(m_name));
    if (isEditing())
        return m_buffer[size_t(col)];
    if (m_cur < 0)
        return {};
    return cellValue(m_view[size_t(m_cur)], col);
}

qint64 Dataset::integer(int col) const
{
    const QVariant v = value(col);
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    if (ok)
        return n;
    return qint64(v.toDouble());
}

QString Dataset::text(int col) const
{
    const QVariant v = value(col);
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(kDateFormat);
    return v.toString();
}

QDate Dataset::date(int col) const
{
    const QVariant v = value(col);
    if (v.typeId() == QMetaType::QDate)
        return v.toDate();
    return storedDate(v);
}

void Dataset::setValue(int col, const QVariant& v)
{
    if (col < 0 || col >= int(m_fields.size()))
        throw Error(QStringLiteral("Нет поля с номером %1 в наборе данных %2").arg(col).arg(m_name));
    if (m_state == State::Browse)
        edit();
    if (!isEditing())
        throw Error(QStringLiteral("Набор данных %1 не открыт").arg(m_name));
    QVariant stored = v;
    if (v.typeId() == QMetaType::QDate)
        stored = v.toDate().isValid() ? QVariant(v.toDate().toString(kDateFormat)) : QVariant();
    m_buffer[size_t(col)] = stored;
    m_changed[size_t(col)] = true;
    if (m_cur >= 0)
        Q_EMIT rowChanged(m_cur);
}

QVariant Dataset::valueAt(int viewRow, int col) const
{
    if (viewRow < 0 || viewRow >= int(m_view.size()) || col < 0 || col >= int(m_fields.size()))
        return {};
    if (isEditing() && viewRow == m_cur)
        return m_buffer[size_t(col)];
    return cellValue(m_view[size_t(viewRow)], col);
}

qint64 Dataset::idAt(int viewRow) const
{
    if (m_idCol < 0)
        return -1;
    const QVariant v = valueAt(viewRow, m_idCol);
    return v.isNull() ? -1 : v.toLongLong();
}

// --- editing -----------------------------------------------------------------------

void Dataset::startBuffer()
{
    const size_t n = m_fields.size();
    m_buffer.assign(n, QVariant());
    m_changed.assign(n, false);
}

void Dataset::edit()
{
    if (m_state == State::Edit || m_state == State::Insert)
        return;
    if (m_state != State::Browse)
        throw Error(QStringLiteral("Набор данных %1 не открыт").arg(m_name));
    if (m_readOnly)
        throw Error(QStringLiteral("Набор данных %1 открыт только для чтения").arg(m_name));
    if (m_cur < 0) {
        append();
        return;
    }
    startBuffer();
    for (int c = 0; c < int(m_fields.size()); ++c)
        m_buffer[size_t(c)] = cellValue(m_view[size_t(m_cur)], c);
    setState(State::Edit);
}

void Dataset::append()
{
    if (!isOpen())
        throw Error(QStringLiteral("Набор данных %1 не открыт").arg(m_name));
    if (m_readOnly)
        throw Error(QStringLiteral("Набор данных %1 открыт только для чтения").arg(m_name));
    if (isEditing()) {
        post();
        if (isEditing())
            throw Abort{}; // the pending row stays; the caller must not fill it as a new one
    }
    m_curBeforeInsert = m_cur;
    m_insertRow = addPhysicalRow();
    m_view.push_back(m_insertRow);
    startBuffer();
    setState(State::Insert);
    Q_EMIT reset();
    setCursor(int(m_view.size()) - 1);
    // A detail row starts linked to its master.
    if (m_master && m_master->isOpen() && !m_master->isEmpty()) {
        for (int i = 0; i < m_detailFields.size(); ++i) {
            const int c = fieldIndex(m_detailFields[i]);
            if (c >= 0)
                setValue(c, m_master->value(m_masterFields[i]));
        }
    }
    if (onNewRecord)
        onNewRecord(*this);
}

bool Dataset::isModified() const
{
    return isEditing() && std::find(m_changed.begin(), m_changed.end(), true) != m_changed.end();
}

void Dataset::cancel()
{
    if (m_state == State::Insert) {
        m_view.erase(std::find(m_view.begin(), m_view.end(), m_insertRow));
        m_buffer.clear();
        m_changed.clear();
        setState(State::Browse);
        Q_EMIT reset();
        // Back to the row that was current before the new one.
        setCursor(std::min(m_curBeforeInsert, int(m_view.size()) - 1));
    } else if (m_state == State::Edit) {
        m_buffer.clear();
        m_changed.clear();
        setState(State::Browse);
        Q_EMIT rowChanged(m_cur);
    }
}

void Dataset::post()
{
    if (!isEditing())
        return;
    try {
        if (beforePost)
            beforePost(*this);
    } catch (const Abort&) {
        return; // the row stays in editing
    }
    for (;;) {
        // A failed attempt may have filled the buffer (new id, read-back values, beforeWrite's
        // values) for a row that was rolled back; the next attempt must start from the user's row.
        const std::vector<QVariant> savedBuffer = m_buffer;
        const std::vector<bool> savedChanged = m_changed;
        try {
            // A post gives up on a locked file soon, so its retries end within about a second.
            std::optional<ScopedBusyTimeout> shortWait;
            if (m_postBusyTimeoutMs >= 0)
                shortWait.emplace(m_db, m_postBusyTimeoutMs);
            // A recorded table's change is written with its history record, under the write lock.
            if (m_postInTransaction || m_db.writeNeedsTransaction(table())) {
                Transaction tx(m_db, Transaction::Mode::Immediate);
                if (beforeWrite)
                    beforeWrite(*this);
                writeRow();
                tx.commit();
            } else {
                if (beforeWrite)
                    beforeWrite(*this);
                writeRow();
            }
            break;
        } catch (const DbError& e) {
            m_buffer = savedBuffer;
            m_changed = savedChanged;
            if (onPostError && onPostError(*this, e) == PostAction::Retry)
                continue;
            throw;
        } catch (...) {
            m_buffer = savedBuffer;
            m_changed = savedChanged;
            throw;
        }
    }
    const bool inserted = m_state == State::Insert;
    // The stored row may now belong elsewhere in the sort or the filter until it is placed.
    const uint32_t posted = m_view[size_t(m_cur)];
    if (m_unplaced == kNoRow || m_unplaced == posted)
        m_unplaced = posted;
    else
        m_unplacedMany = true;
    if (m_idCol >= 0 && m_state == State::Edit && m_changed[size_t(m_idCol)]) {
        m_liveInIdOrder = false;
        forgetIdIndex();
    }
    storeBuffer();
    if (inserted) {
        if (m_liveInIdOrder && !m_live.empty() && idOf(m_live.back()) >= idOf(m_insertRow))
            m_liveInIdOrder = false;
        m_live.push_back(m_insertRow);
        if (m_idIndexValid) {
            const std::pair entry{idOf(m_insertRow), m_insertRow};
            const auto at = std::lower_bound(m_idIndex.begin(), m_idIndex.end(), entry);
            if (at != m_idIndex.end() && at->first == entry.first)
                forgetIdIndex(); // a second row with this id
            else
                m_idIndex.insert(at, entry);
        }
    }
    setState(State::Browse);
    Q_EMIT rowChanged(m_cur);
    if (afterPost)
        afterPost(*this);
}

void Dataset::writeRow()
{
    const QString t = table();
    if (t.isEmpty())
        throw Error(QStringLiteral("Не указана таблица для записи набора данных %1").arg(m_name));
    if (m_state == State::Insert) {
        QStringList cols, marks;
        QVariantList values;
        for (int c = 0; c < int(m_fields.size()); ++c) {
            if (c == m_idCol && m_buffer[size_t(c)].isNull())
                continue;
            if (!m_changed[size_t(c)] && m_buffer[size_t(c)].isNull())
                continue; // leave the column to its default
            cols << m_fields[c];
            values << m_buffer[size_t(c)];
            marks << QStringLiteral("?%1").arg(values.size());
        }
        const QString sql = cols.isEmpty()
            ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(t)
            : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(t, cols.join(QStringLiteral(", ")),
                                                                   marks.join(QStringLiteral(", ")));
        m_db.exec(sql, values);
        const qint64 id = m_db.lastInsertId();
        if (m_idCol >= 0)
            m_buffer[size_t(m_idCol)] = QVariant(id);
        // Read back what the database made of the row (defaults, conversions).
        Statement st(m_db, QStringLiteral("SELECT * FROM %1 WHERE id = ?1").arg(t), {QVariant(id)});
        if (st.step()) {
            for (int c = 0; c < st.columnCount(); ++c) {
                const int mine = fieldIndex(st.columnName(c));
                if (mine >= 0)
                    m_buffer[size_t(mine)] = st.value(c);
            }
        }
    } else {
        if (m_idCol < 0)
            throw Error(QStringLiteral("В наборе данных %1 нет поля id").arg(m_name));
        QStringList sets;
        QVariantList values;
        for (int c = 0; c < int(m_fields.size()); ++c) {
            if (!m_changed[size_t(c)] || c == m_idCol)
                continue;
            values << m_buffer[size_t(c)];
            sets << QStringLiteral("%1 = ?%2").arg(m_fields[c]).arg(values.size());
        }
        if (sets.isEmpty())
            return;
        values << cellValue(m_view[size_t(m_cur)], m_idCol);
        m_db.exec(QStringLiteral("UPDATE %1 SET %2 WHERE id = ?%3").arg(t, sets.join(QStringLiteral(", "))).arg(values.size()),
                  values);
        if (m_db.changes() == 0)
            throw Error(m_rowGoneText);
    }
}

void Dataset::storeBuffer()
{
    const uint32_t r = m_view[size_t(m_cur)];
    Encoder e;
    const int n = int(m_fields.size());
    e.start(n);
    for (int c = 0; c < n; ++c) {
        if (m_state == State::Edit && !m_changed[size_t(c)])
            e.cell(cell(r, c));
        else
            encodeValue(e, m_buffer[size_t(c)]);
    }
    replaceEncoded(r, e);
    m_buffer.clear();
    m_changed.clear();
}

void Dataset::forgetCurrent()
{
    if (isEditing())
        cancel();
    if (m_cur < 0)
        return;
    const uint32_t r = m_view[size_t(m_cur)];
    const int at = m_cur;
    m_view.erase(m_view.begin() + at);
    m_live.erase(std::find(m_live.begin(), m_live.end(), r));
    if (m_idIndexValid) {
        const auto entry = std::find_if(m_idIndex.begin(), m_idIndex.end(), [r](const auto& e) { return e.second == r; });
        if (entry != m_idIndex.end())
            m_idIndex.erase(entry);
    }
    Q_EMIT reset();
    setCursor(std::min(at, int(m_view.size()) - 1));
}

void Dataset::remove()
{
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    if (m_state == State::Edit)
        cancel();
    if (m_cur < 0)
        return;
    if (m_readOnly)
        throw Error(QStringLiteral("Набор данных %1 открыт только для чтения").arg(m_name));
    if (beforeDelete)
        beforeDelete(*this);
    const uint32_t r = m_view[size_t(m_cur)];
    if (m_idCol < 0)
        throw Error(QStringLiteral("В наборе данных %1 нет поля id").arg(m_name));
    if (m_db.writeNeedsTransaction(table())) {
        Transaction tx(m_db, Transaction::Mode::Immediate);
        m_db.exec(QStringLiteral("DELETE FROM %1 WHERE id = ?1").arg(table()), {cellValue(r, m_idCol)});
        tx.commit();
    } else {
        m_db.exec(QStringLiteral("DELETE FROM %1 WHERE id = ?1").arg(table()), {cellValue(r, m_idCol)});
    }
    forgetCurrent();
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
