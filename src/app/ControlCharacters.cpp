/*
 * Both filters share one scan whose per-character rule answers 0 to drop, 1 to keep, 2 for a line
 * break or 3 for a blank. The scan returns the input itself when every character is kept, and
 * copies only from the first changed character on.
 */
#include "app/ControlCharacters.h"

namespace velmora::controls {

namespace {

bool isLineBreakControl(char16_t c)
{
    return c == 0x0B || c == 0x0C;
}

bool isKeptControl(char16_t c)
{
    return c == u'\t' || c == u'\n' || c == u'\r';
}

// Nothing to change in most texts: copy only when needed.
template <class Keep>
QString filtered(const QString& text, Keep keep)
{
    qsizetype i = 0;
    while (i < text.size() && keep(text, i) == 1)
        ++i;
    // Example: in "ab\vc" the scan stops at index 2, the copy starts as "ab", and the U+000B is
    // converted from there.
    if (i == text.size())
        return text;
    QString out = text.left(i);
    out.reserve(text.size());
    for (; i < text.size(); ++i) {
        const int k = keep(text, i);
        if (k == 1)
            out += text.at(i);
        else if (k == 2)
            out += u'\n';
        else if (k == 3)
            out += u' ';
    }
    return out;
}

} // namespace

QString cleaned(const QString& text, bool multiLine)
{
    // 0 drop, 1 keep, 2 line break, 3 blank
    return filtered(text, [multiLine](const QString& t, qsizetype i) {
        const char16_t c = t.at(i).unicode();
        if (c >= 0x20 || isKeptControl(c))
            return 1;
        if (isLineBreakControl(c))
            return multiLine ? 2 : 3;
        return 0;
    });
}

QString forXml(const QString& text)
{
    return filtered(text, [](const QString& t, qsizetype i) {
        const char16_t c = t.at(i).unicode();
        if (c < 0x20)
            return isKeptControl(c) ? 1 : isLineBreakControl(c) ? 2 : 0;
        if (c == 0xFFFE || c == 0xFFFF)
            return 0;
        if (QChar::isHighSurrogate(c))
            return i + 1 < t.size() && t.at(i + 1).isLowSurrogate() ? 1 : 0;
        if (QChar::isLowSurrogate(c))
            return i > 0 && t.at(i - 1).isHighSurrogate() ? 1 : 0;
        return 1;
    });
}

} // namespace velmora::controls
