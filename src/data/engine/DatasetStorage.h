#pragma once

// The stored form of a dataset's rows, shared by the files that make up Dataset: the
// encoding of one row, the reader of its cells and the helpers they use. Not for other callers.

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

inline QString linkParam(int i) { return QStringLiteral(":__link%1").arg(i); }

// Well-formed UTF-8 to UTF-16 at `d`, letters case-folded when `fold`. Returns the end, or
// nullptr on anything it does not decode exactly as QString::fromUtf8 would.
inline char16_t* decodePlainUtf8(const unsigned char* p, const unsigned char* end, bool fold, char16_t* d)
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
inline void appendUtf16(const char* utf8, qsizetype n, bool fold, QString& out)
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

inline int hintCount(int columns) { return columns > 0 ? (columns - 1) / kHintEvery : 0; }

template <class T>
T readAs(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline uint32_t readU32(const uint8_t* p) { return readAs<uint32_t>(p); }

// Bytes the value of a tag takes at p.
inline size_t valueSize(uint8_t tag, const uint8_t* p)
{
    if (tag >= kShortText)
        return tag - kShortText;
    if (tag == kLongText || tag == kBlob)
        return 4 + readU32(p);
    return kFixedSize[tag];
}

inline bool isStoredDate(const char* t, size_t n)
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
inline uint8_t* mapHuge(size_t bytes, bool populate, size_t* mapped)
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

} // namespace velmora
