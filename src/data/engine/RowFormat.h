#pragma once

// The stored form of one row. Rows are variable-width: a tag byte per column (its kind, small
// integers and the length of a short text), a payload offset for every eighth column so a cell
// is found in a few steps, then the values packed back to back.

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace velmora::rowformat {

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
inline constexpr size_t kMaxShortText = 255 - kShortText;
inline constexpr int kHintEvery = 8;
inline constexpr uint8_t kFixedSize[kShortText] = {0, 0, 0, 1, 2, 4, 8, 8, 4, 0, 0, 0, 0, 0, 0, 0};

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

enum Kind : uint8_t { Null, Int, Real, Text, Blob };

// One value decoded from a stored row. A packed date is rebuilt into `date`, so the text is
// read through data(), never through `p` alone.
struct Cell {
    Kind type = Null;
    bool packedDate = false;
    qint64 i = 0;
    double d = 0;
    const char* p = nullptr;
    uint32_t len = 0;
    char date[10];
    const char* data() const { return packedDate ? date : p; }
};

// Finds and decodes cells of one stored row.
struct RowReader {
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

} // namespace velmora::rowformat
