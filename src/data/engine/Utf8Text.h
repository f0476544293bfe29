#pragma once

// Decoding stored UTF-8 straight into UTF-16, case-folded on request: what QString::fromUtf8
// (and toCaseFolded) give, without a temporary string per cell.

#include <QChar>
#include <QString>

namespace velmora::utf8 {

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

} // namespace velmora::utf8
