/*
 * Holds an INI file as its lines, each keeping its raw bytes and line ending next to the kind,
 * name and value parsed from them. Saving writes the bytes back, so comments, unknown lines and
 * the file's own line endings survive. Text is UTF-8 when the file opens with a byte order mark
 * and code page 1251 otherwise, for reading and writing alike. Section and key names match without
 * regard to case, and the first match wins. Writes change only the value part of an existing line
 * or insert new lines, reparsing each so that lookups stay current.
 */
#include "app/IniFile.h"

#include "app/Codepage.h"

#include <QFile>

#include <limits>

namespace velmora {

namespace {

const QByteArray kUtf8Bom("\xEF\xBB\xBF");
const QByteArray kNewLine("\r\n"); // what Windows writes

// Ctrl-Z counts as blank: old editors ended files with it.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n' || c == '\x1a';
}

qsizetype skipBlanks(const QByteArray& text, qsizetype from, qsizetype to)
{
    while (from < to && isBlank(text[from]))
        ++from;
    return from;
}

qsizetype trimBlanksBack(const QByteArray& text, qsizetype from, qsizetype to)
{
    while (to > from && isBlank(text[to - 1]))
        --to;
    return to;
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Windows removes one pair of matching quotes around a value on reading, never on writing.
QString unquote(const QString& value)
{
    // Example: "a b" in double quotes reads as a b; a value with mismatched quotes, such as 'x",
    // is returned untouched.
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'')
        && value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

// A value written into a one-line format must stay on its line.
QString singleLine(const QString& value)
{
    QString result = value;
    result.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    result.replace(u'\r', u' ');
    result.replace(u'\n', u' ');
    return result;
}

} // namespace

IniFile IniFile::load(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file gives an empty object; writes can fill it, and save then
    // creates the file.
    if (!file.open(QIODevice::ReadOnly))
        return IniFile();
    return fromBytes(file.readAll());
}

IniFile IniFile::fromBytes(const QByteArray& bytes)
{
    IniFile ini;
    qsizetype pos = 0;
    // The mark decides the encoding of every line and is written back by toBytes.
    if (bytes.startsWith(kUtf8Bom)) {
        ini.m_utf8 = true;
        pos = kUtf8Bom.size();
    }
    // CRLF, LF and a lone CR all end a line.
    while (pos < bytes.size()) {
        qsizetype end = pos;
        while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r')
            ++end;
        Line line;
        line.text = bytes.mid(pos, end - pos);
        if (end < bytes.size()) {
            // Example: "a\r\nb" gives line "a" with ending "\r\n" and line "b" with no ending, as
            // a file may end without one.
            const qsizetype eolSize = (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') ? 2 : 1;
            line.eol = bytes.mid(end, eolSize);
            end += eolSize;
        }
        ini.parse(line);
        ini.m_lines.push_back(std::move(line));
        pos = end;
    }
    return ini;
}

QByteArray IniFile::toBytes() const
{
    QByteArray bytes;
    if (m_utf8)
        bytes += kUtf8Bom;
    for (const Line& line : m_lines) {
        bytes += line.text;
        bytes += line.eol;
    }
    return bytes;
}

void IniFile::save(const QString& path) const
{
    cp1251::writeFileAtomically(path, toBytes());
}

QString IniFile::decodeText(const QByteArray& bytes) const
{
    return m_utf8 ? QString::fromUtf8(bytes) : cp1251::decode(bytes);
}

QByteArray IniFile::encodeText(const QString& text) const
{
    return m_utf8 ? text.toUtf8() : cp1251::encode(text);
}

void IniFile::parse(Line& line) const
{
    line.kind = Kind::Other;
    line.name.clear();
    line.value.clear();
    const QByteArray& t = line.text;
    const qsizetype begin = skipBlanks(t, 0, t.size());
    const qsizetype end = trimBlanksBack(t, begin, t.size());
    // Blank lines, and lines opening with ';' after blanks, stay Other and are never matched.
    if (begin == end || t[begin] == ';')
        return;

    if (t[begin] == '[') {
        // The name runs to the last ']' on the line; without one the line is not a header.
        const qsizetype close = t.lastIndexOf(']', end - 1);
        // Without a ']' the line falls through to the key test: "[a=b" becomes key "[a" with value
        // "b".
        if (close > begin) {
            const qsizetype nameBegin = skipBlanks(t, begin + 1, close);
            const qsizetype nameEnd = trimBlanksBack(t, nameBegin, close);
            line.kind = Kind::Section;
            line.name = decodeText(t.mid(nameBegin, nameEnd - nameBegin));
            return;
        }
    }

    // A line without '=' has no value, and Windows reads such a key as missing.
    const qsizetype eq = t.indexOf('=', begin);
    if (eq < 0 || eq >= end)
        return;
    const qsizetype nameEnd = trimBlanksBack(t, begin, eq);
    if (nameEnd == begin)
        return;
    const qsizetype valueBegin = skipBlanks(t, eq + 1, end);
    line.kind = Kind::Key;
    line.name = decodeText(t.mid(begin, nameEnd - begin));
    line.value = decodeText(t.mid(valueBegin, end - valueBegin));
    // Keep the spacing the author used after '=' unless the value is empty.
    line.valueStart = valueBegin < end ? valueBegin : eq + 1;
}

bool IniFile::findSection(const QString& section, Range* range) const
{
    const auto count = static_cast<qsizetype>(m_lines.size());
    qsizetype start = -1;
    if (section.isEmpty()) {
        // Keys above the first header belong to the section without a name.
        start = 0;
        range->header = -1;
    } else {
        for (qsizetype i = 0; i < count; ++i) {
            // Only the first section of a name is found; keys under a later header with the same
            // name are never read or written.
            if (m_lines[i].kind == Kind::Section && sameName(m_lines[i].name, section)) {
                range->header = i;
                start = i + 1;
                break;
            }
        }
        if (start < 0)
            return false;
    }
    qsizetype end = start;
    while (end < count && m_lines[end].kind != Kind::Section)
        ++end;
    range->begin = start;
    range->end = end;
    return true;
}

qsizetype IniFile::findKey(const Range& range, const QString& key) const
{
    for (qsizetype i = range.begin; i < range.end; ++i)
        if (m_lines[i].kind == Kind::Key && sameName(m_lines[i].name, key))
            return i;
    return -1;
}

QString IniFile::readString(const QString& section, const QString& key,
                            const QString& defaultValue) const
{
    Range range;
    if (!findSection(section, &range))
        return defaultValue;
    const qsizetype index = findKey(range, key);
    return index < 0 ? defaultValue : unquote(m_lines[index].value);
}

int IniFile::readInteger(const QString& section, const QString& key, int defaultValue) const
{
    // Reads a sign and the leading digits and ignores what follows, so "12abc" is 12; blank or
    // digit-free text gives the default.
    const QString text = readString(section, key).trimmed();
    qsizetype pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == u'-' || text[pos] == u'+')) {
        negative = text[pos] == u'-';
        ++pos;
    }
    const qsizetype digitsBegin = pos;
    qint64 magnitude = 0;
    // One past INT_MAX, so "-2147483648" parses, while "2147483648" passes the loop but is refused
    // below.
    constexpr qint64 limit = qint64(std::numeric_limits<int>::max()) + 1;
    while (pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9') {
        magnitude = magnitude * 10 + (text[pos].unicode() - u'0');
        if (magnitude > limit)
            return defaultValue;
        ++pos;
    }
    if (pos == digitsBegin)
        return defaultValue;
    const qint64 value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<int>::max())
        return defaultValue;
    return static_cast<int>(value);
}

bool IniFile::readBool(const QString& section, const QString& key, bool defaultValue) const
{
    // Any nonzero number is true; text that is not a number, such as "yes", gives the default.
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void IniFile::insertLine(qsizetype index, const QByteArray& text)
{
    // The line before must end, or the new line would run into it.
    if (index > 0 && m_lines[index - 1].eol.isEmpty())
        m_lines[index - 1].eol = kNewLine;
    Line line;
    line.text = text;
    line.eol = kNewLine;
    parse(line);
    m_lines.insert(m_lines.begin() + index, std::move(line));
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    const QByteArray encodedValue = encodeText(singleLine(value));
    Range range;
    if (!findSection(section, &range)) {
        // A missing section is appended at the end of the file, with the key under it.
        insertLine(static_cast<qsizetype>(m_lines.size()), '[' + encodeText(section) + ']');
        insertLine(static_cast<qsizetype>(m_lines.size()), encodeText(key) + '=' + encodedValue);
        return;
    }

    if (const qsizetype index = findKey(range, key); index >= 0) {
        Line& line = m_lines[index];
        // Everything from the value start to the end of the line is replaced, so the name and the
        // spacing before the value stay.
        line.text = line.text.left(line.valueStart) + encodedValue;
        parse(line);
        return;
    }

    qsizetype at = range.header + 1;
    for (qsizetype i = range.begin; i < range.end; ++i)
        if (m_lines[i].kind == Kind::Key)
            at = i + 1;
    insertLine(at, encodeText(key) + '=' + encodedValue);
}

void IniFile::writeInteger(const QString& section, const QString& key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString& section, const QString& key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

} // namespace velmora
