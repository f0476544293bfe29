#include "answers/RtfFiller.h"

#include "app/Codepage.h"
#include "app/Error.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <string_view>

namespace velmora {

namespace {

// Groups whose text is not part of the document: tables, document properties, pictures,
// field instructions. Any group opened with \* is skipped as well.
constexpr std::string_view kHiddenDestinations[] = {
    "fonttbl", "colortbl", "stylesheet", "info", "pict", "object", "objdata", "listtable",
    "listoverridetable", "rsidtbl", "generator", "xmlnstbl", "themedata", "colorschememapping",
    "latentstyles", "datastore", "fldinst", "revtbl", "filetbl", "pgdsctbl", "listtext",
    "pntext", "pntxta", "pntxtb", "bkmkstart", "bkmkend", "template", "private", "nonshppict",
};

// Control words that stand for a character of the text.
constexpr struct {
    std::string_view word;
    char16_t ch;
} kTextWords[] = {
    {"par", u'\n'}, {"line", u'\n'}, {"sect", u'\n'}, {"page", u'\n'}, {"row", u'\n'},
    {"cell", u'\n'}, {"nestcell", u'\n'}, {"column", u'\n'}, {"tab", u'\t'},
    {"emdash", u'\u2014'}, {"endash", u'\u2013'}, {"lquote", u'\u2018'}, {"rquote", u'\u2019'},
    {"ldblquote", u'\u201C'}, {"rdblquote", u'\u201D'}, {"bullet", u'\u2022'},
    {"emspace", u' '}, {"enspace", u' '}, {"qmspace", u' '},
};

// \fcharset values whose code page differs from the document's.
constexpr struct {
    int charset;
    int codepage;
} kCharsetCodepages[] = {
    {128, 932}, {129, 949}, {134, 936}, {136, 950}, {161, 1253}, {162, 1254}, {163, 1258},
    {177, 1255}, {178, 1256}, {186, 1257}, {204, 1251}, {222, 874}, {238, 1250},
};

constexpr int kDefaultCodepage = 1251;

// RTF caps the letters of a control word; letters beyond them are text.
constexpr qsizetype kMaxWordLetters = 32;

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c)
{
    if (isDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The upper half of a single-byte code page.
class CodepageTables {
public:
    QChar decode(int codepage, unsigned char byte)
    {
        if (byte < 0x80)
            return QChar(byte);
        auto it = m_tables.find(codepage);
        if (it == m_tables.end())
            it = m_tables.insert(codepage, build(codepage));
        return it.value().at(byte - 0x80);
    }

private:
    static QString build(int codepage)
    {
        QByteArray upper;
        for (int b = 0x80; b < 0x100; ++b)
            upper.append(char(b));
        QString table;
        if (codepage == 1251) {
            table = cp1251::decode(upper);
        } else {
            QStringDecoder decoder(QByteArray("windows-" + QByteArray::number(codepage)).constData());
            if (decoder.isValid())
                table = decoder.decode(upper);
        }
        if (table.size() != 0x80)
            table = QString::fromLatin1(upper);
        return table;
    }

    QHash<int, QString> m_tables;
};

// One character of the visible text and the bytes of the template that produce it (for \uN,
// together with its fallback characters).
struct Source {
    qsizetype begin;
    qsizetype end;
    int uc; // \uc in force where the character stands
};

struct VisibleText {
    QString text;
    QList<Source> sources; // one per character of text
};

struct GroupState {
    int uc = 1;
    bool hidden = false;
    bool fontTable = false;
    int font = -1;
};

// Reads the template once, keeping the text a reader would show and where each character came from.
class Scanner {
public:
    explicit Scanner(const QByteArray& rtf) : m_rtf(rtf) {}

    VisibleText run()
    {
        m_stack = {GroupState{}};
        const qsizetype n = m_rtf.size();
        qsizetype i = 0;
        while (i < n) {
            const char c = m_rtf[i];
            if (c == '{') {
                endFallback();
                m_stack.append(m_stack.last());
                m_groupStart = true;
                ++i;
                continue;
            }
            if (c == '}') {
                endFallback();
                if (m_stack.size() > 1)
                    m_stack.removeLast();
                m_groupStart = false;
                ++i;
                continue;
            }
            if (c == '\r' || c == '\n' || c == '\0') {
                ++i;
                continue;
            }
            const bool groupStart = m_groupStart;
            m_groupStart = false;
            if (c != '\\') {
                if (!fallback(i, i + 1) && !state().hidden)
                    put(decodeByte(static_cast<unsigned char>(c)), i, i + 1);
                ++i;
                continue;
            }
            i = controlAt(i, groupStart);
        }
        return std::move(m_out);
    }

private:
    GroupState& state() { return m_stack.last(); }

    int codepage() const
    {
        const int font = m_stack.last().font >= 0 ? m_stack.last().font : m_defaultFont;
        if (font >= 0) {
            if (const auto it = m_fontCodepage.find(font); it != m_fontCodepage.end())
                return it.value();
        }
        return m_ansiCodepage > 0 ? m_ansiCodepage : kDefaultCodepage;
    }

    QChar decodeByte(unsigned char byte) { return m_tables.decode(codepage(), byte); }

    void put(QChar ch, qsizetype begin, qsizetype end)
    {
        m_out.text.append(ch);
        m_out.sources.append({begin, end, state().uc});
    }

    // While the fallback of a \uN is being skipped, the skipped bytes join that character.
    bool fallback(qsizetype /*begin*/, qsizetype end)
    {
        if (m_skip <= 0)
            return false;
        --m_skip;
        if (m_skipOwner >= 0)
            m_out.sources[m_skipOwner].end = end;
        return true;
    }

    void endFallback()
    {
        m_skip = 0;
        m_skipOwner = -1;
    }

    // Reads the control word or symbol at i; returns the position after it.
    qsizetype controlAt(qsizetype i, bool groupStart)
    {
        const qsizetype n = m_rtf.size();
        const qsizetype begin = i;
        if (i + 1 >= n)
            return n;
        const char next = m_rtf[i + 1];

        if (next == '\'') {
            // The escape is \' and the hex digits that follow, at most two; a damaged one must
            // not swallow a brace, or a marker removed with it takes a group's brace along.
            const int hi = i + 2 < n ? hexValue(m_rtf[i + 2]) : -1;
            const int lo = hi >= 0 && i + 3 < n ? hexValue(m_rtf[i + 3]) : -1;
            const qsizetype end = i + 2 + (hi >= 0) + (lo >= 0);
            if (!fallback(begin, end) && !state().hidden && hi >= 0 && lo >= 0)
                put(decodeByte(static_cast<unsigned char>(hi * 16 + lo)), begin, end);
            return end;
        }

        if (!isLetter(next)) {
            const qsizetype end = i + 2;
            if (next == '*') {
                if (groupStart)
                    state().hidden = true;
                return end;
            }
            if (fallback(begin, end) || state().hidden)
                return end;
            switch (next) {
            case '\\': case '{': case '}':
                put(QChar(next), begin, end);
                break;
            case '~':
                put(QChar(0x00A0), begin, end);
                break;
            case '_':
                put(QChar(0x2011), begin, end);
                break;
            case '\r': case '\n':
                put(u'\n', begin, end);
                break;
            default: // \- optional hyphen, \| \: and others show nothing
                break;
            }
            return end;
        }

        qsizetype j = i + 1;
        while (j < n && j - i - 1 < kMaxWordLetters && isLetter(m_rtf[j]))
            ++j;
        const QByteArray word = m_rtf.mid(i + 1, j - i - 1);
        bool hasParam = false;
        int param = 0;
        {
            qsizetype k = j;
            if (k < n && m_rtf[k] == '-')
                ++k;
            if (k < n && isDigit(m_rtf[k])) {
                while (k < n && isDigit(m_rtf[k]))
                    ++k;
                param = m_rtf.mid(j, k - j).toInt();
                hasParam = true;
                j = k;
            }
        }
        if (j < n && m_rtf[j] == ' ')
            ++j;
        const qsizetype end = j;

        if (word == "bin") {
            // raw bytes follow; they are never text
            return std::min(end + std::max(param, 0), n);
        }
        if (groupStart && isHiddenDestination(word)) {
            state().hidden = true;
            if (word == "fonttbl")
                state().fontTable = true;
        }
        if (state().fontTable) {
            fontTableWord(word, hasParam, param);
            return end;
        }
        if (word == "ansicpg" && hasParam) {
            m_ansiCodepage = param;
            return end;
        }
        if (word == "deff" && hasParam) {
            m_defaultFont = param;
            return end;
        }
        if (word == "uc" && hasParam) {
            state().uc = std::max(param, 0);
            return end;
        }
        if (word == "u" && hasParam) {
            endFallback();
            if (state().hidden)
                return end;
            put(QChar(char16_t(param < 0 ? param + 65536 : param)), begin, end);
            m_skip = state().uc;
            m_skipOwner = m_out.sources.size() - 1;
            return end;
        }
        if (fallback(begin, end))
            return end;
        if (word == "f" && hasParam) {
            state().font = param;
            return end;
        }
        if (word == "plain") {
            state().font = -1; // back to the default font
            return end;
        }
        if (!state().hidden) {
            for (const auto& t : kTextWords) {
                if (word == QByteArrayView(t.word.data(), qsizetype(t.word.size()))) {
                    put(QChar(t.ch), begin, end);
                    break;
                }
            }
        }
        return end;
    }

    static bool isHiddenDestination(const QByteArray& word)
    {
        for (const std::string_view d : kHiddenDestinations)
            if (word == QByteArrayView(d.data(), qsizetype(d.size())))
                return true;
        return false;
    }

    void fontTableWord(const QByteArray& word, bool hasParam, int param)
    {
        if (!hasParam)
            return;
        if (word == "f") {
            m_fontBeingDefined = param;
        } else if (word == "cpg" && m_fontBeingDefined >= 0) {
            m_fontCodepage[m_fontBeingDefined] = param;
        } else if (word == "fcharset" && m_fontBeingDefined >= 0
                   && !m_fontCodepage.contains(m_fontBeingDefined)) {
            for (const auto& cc : kCharsetCodepages)
                if (cc.charset == param)
                    m_fontCodepage[m_fontBeingDefined] = cc.codepage;
        }
    }

    const QByteArray& m_rtf;
    QList<GroupState> m_stack;
    bool m_groupStart = false;
    int m_skip = 0;
    qsizetype m_skipOwner = -1;
    int m_ansiCodepage = 0;
    int m_defaultFont = -1;
    int m_fontBeingDefined = -1;
    QHash<int, int> m_fontCodepage;
    CodepageTables m_tables;
    VisibleText m_out;
};

// The filled document. Text appended directly after a control word that has no delimiter yet
// would run into it (\b followed by "Иван" written as "Ivan" becomes \bIvan), and hex digits
// after a damaged escape (\' or \'f) would complete it, so the tail of what was written is
// followed byte by byte rather than scanned back on every append, which would go over a long
// run of letters again each time.
class Output {
public:
    explicit Output(qsizetype reserve) { m_out.reserve(reserve); }

    void append(const QByteArrayView chunk)
    {
        if (chunk.isEmpty())
            return;
        const char first = chunk.front();
        if ((isLetter(first) || isDigit(first) || first == ' ' || first == '-')
            && (m_tail == Tail::Word || m_tail == Tail::Number))
            feed(' ');
        qsizetype from = 0;
        // No delimiter fits here (the dash after a word is text already), so the first
        // character goes in as an escape of its own, which reads the same.
        if ((hexValue(first) >= 0 && (m_tail == Tail::Quote || m_tail == Tail::Hex))
            || (isDigit(first) && m_tail == Tail::Sign)) {
            static const char hex[] = "0123456789abcdef";
            const auto b = static_cast<unsigned char>(first);
            for (const char c : {'\\', '\'', hex[b >> 4], hex[b & 15]})
                feed(c);
            from = 1;
        }
        for (const char c : chunk.sliced(from))
            feed(c);
    }

    QByteArray take() { return std::move(m_out); }

private:
    enum class Tail { Text, Backslash, Word, Sign, Number, Quote, Hex };

    void feed(char c)
    {
        m_out.append(c);
        if (c == '\\') {
            m_tail = m_tail == Tail::Backslash ? Tail::Text : Tail::Backslash;
            return;
        }
        switch (m_tail) {
        case Tail::Backslash:
            m_tail = isLetter(c) ? Tail::Word : c == '\'' ? Tail::Quote : Tail::Text;
            m_letters = 1;
            break;
        case Tail::Quote:
            m_tail = hexValue(c) >= 0 ? Tail::Hex : Tail::Text;
            break;
        case Tail::Hex:
            m_tail = Tail::Text;
            break;
        case Tail::Word:
            if (isLetter(c))
                m_tail = ++m_letters <= kMaxWordLetters ? Tail::Word : Tail::Text;
            else if (isDigit(c))
                m_tail = Tail::Number;
            else
                m_tail = c == '-' ? Tail::Sign : Tail::Text;
            break;
        case Tail::Sign:
        case Tail::Number:
            m_tail = isDigit(c) ? Tail::Number : Tail::Text;
            break;
        case Tail::Text:
            break;
        }
    }

    QByteArray m_out;
    Tail m_tail = Tail::Text;
    qsizetype m_letters = 0;
};

struct Replacement {
    QList<std::pair<qsizetype, qsizetype>> removed; // byte ranges, ascending
    qsizetype at;
    QByteArray bytes;
};

} // namespace

void RtfFiller::setVariable(const QString& name, const QString& value)
{
    m_variables.insert(name, value);
}

void RtfFiller::clear()
{
    m_variables.clear();
}

QByteArray RtfFiller::encodeText(const QString& text)
{
    QByteArray out;
    out.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        if (u == u'\r') {
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            out.append("\\line ");
        } else if (u == u'\n') {
            out.append("\\line ");
        } else if (u == u'\t') {
            out.append("\\tab ");
        } else if (u == u'\\' || u == u'{' || u == u'}') {
            out.append('\\').append(char(u));
        } else if (u < 0x20) {
            // other control characters have no place in a document
        } else if (u < 0x80) {
            out.append(char(u));
        } else {
            // \u takes a signed 16-bit number; readers that do not know it show the fallback
            out.append("\\u").append(QByteArray::number(u > 32767 ? int(u) - 65536 : int(u)));
            // The fallback is always a \'xx escape, "?" included: some readers skip a whole
            // run of plain text after \uN instead of one character.
            const QByteArray fallback = cp1251::encode(QString(c));
            const unsigned char b = fallback.isEmpty() ? '?' : static_cast<unsigned char>(fallback[0]);
            static const char hex[] = "0123456789abcdef";
            out.append("\\'").append(hex[b >> 4]).append(hex[b & 15]);
        }
    }
    return out;
}

QByteArray RtfFiller::fill(const QByteArray& rtfTemplate) const
{
    const VisibleText visible = Scanner(rtfTemplate).run();

    static const QRegularExpression marker(QStringLiteral(R"(\{\{([^{}\n]+)\}\})"));
    QList<Replacement> replacements;
    for (auto it = marker.globalMatch(visible.text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const auto found = m_variables.constFind(m.captured(1).trimmed());
        if (found == m_variables.cend())
            continue;
        const qsizetype first = m.capturedStart(0);
        const qsizetype last = m.capturedEnd(0);
        Replacement r;
        r.at = visible.sources[first].begin;
        for (qsizetype k = first; k < last; ++k) {
            const Source& s = visible.sources[k];
            if (!r.removed.isEmpty() && r.removed.last().second == s.begin)
                r.removed.last().second = s.end;
            else
                r.removed.append({s.begin, s.end});
        }
        // A value that ends a sentence itself ("в 1992 г.") takes the template's full stop
        // after the marker: one full stop, never "г..".
        const QString value = found.value();
        if (last < visible.text.size() && visible.text[last] == u'.'
            && (last + 1 >= visible.text.size() || visible.text[last + 1] != u'.')) {
            qsizetype end = value.size();
            while (end > 0 && value[end - 1].isSpace())
                --end;
            if (end > 0 && (value[end - 1] == u'.' || value[end - 1] == QChar(0x2026))) {
                const Source& dot = visible.sources[last];
                if (!r.removed.isEmpty() && r.removed.last().second == dot.begin)
                    r.removed.last().second = dot.end;
                else
                    r.removed.append({dot.begin, dot.end});
            }
        }
        r.bytes = encodeText(value);
        // a \uN needs exactly one fallback character after it wherever it is put
        if (visible.sources[first].uc != 1 && r.bytes.contains("\\u"))
            r.bytes = "{\\uc1 " + r.bytes + "}";
        replacements.append(std::move(r));
    }
    if (replacements.isEmpty())
        return rtfTemplate;

    Output out(rtfTemplate.size() + 256);
    qsizetype pos = 0;
    for (const Replacement& r : replacements) {
        out.append(QByteArrayView(rtfTemplate).sliced(pos, r.at - pos));
        out.append(r.bytes);
        pos = r.at;
        for (const auto& [begin, end] : r.removed) {
            out.append(QByteArrayView(rtfTemplate).sliced(pos, begin - pos));
            pos = end;
        }
    }
    out.append(QByteArrayView(rtfTemplate).sliced(pos));
    return out.take();
}

void RtfFiller::fillFile(const QString& templatePath, const QString& outputPath) const
{
    QFile file(templatePath);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Не удалось открыть шаблон документа %1").arg(QDir::toNativeSeparators(templatePath)));
    const QByteArray rtf = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Error(QStringLiteral("Не удалось прочитать шаблон документа %1").arg(QDir::toNativeSeparators(templatePath)));
    file.close();
    cp1251::writeFileAtomically(outputPath, fill(rtf));
}

} // namespace velmora
