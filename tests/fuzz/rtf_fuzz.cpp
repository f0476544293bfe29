// Answer letters: any template an office saves, filled with any values a card holds.
//
// Input: the template's bytes; or values (UTF-8, separated by 0x1E), a zero byte, then the
// template. Every marker the template shows gets a value, in turn.
#include "FuzzCheck.h"

#include "answers/RtfFiller.h"

#include <QList>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace velmora;

namespace {

// A plain RTF reader, written from the format's rules rather than from the filler: groups,
// destinations a reader does not show, \uN with its \uc fallback, \'xx, escaped symbols and
// the control words that stand for text. Bytes of a code page become U+FFFD, since which
// code page applies is not what is checked here.
struct Reading {
    QString text;
    bool balanced = true;
};

constexpr std::string_view kHidden[] = {
    "fonttbl", "colortbl", "stylesheet", "info", "pict", "object", "objdata", "listtable",
    "listoverridetable", "rsidtbl", "generator", "xmlnstbl", "themedata", "colorschememapping",
    "latentstyles", "datastore", "fldinst", "revtbl", "filetbl", "pgdsctbl", "listtext",
    "pntext", "pntxta", "pntxtb", "bkmkstart", "bkmkend", "template", "private", "nonshppict",
};

bool letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool digit(char c) { return c >= '0' && c <= '9'; }
bool hex(char c) { return digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

Reading read(const QByteArray& rtf)
{
    struct State {
        int uc = 1;
        bool hidden = false;
    };
    Reading r;
    QList<State> stack{State{}};
    bool groupStart = false;
    int skip = 0; // fallback characters of a \uN still to pass over
    const qsizetype n = rtf.size();
    const auto put = [&](QChar c) {
        if (!stack.last().hidden)
            r.text.append(c);
    };
    // One character of the text: the fallback of a \uN takes it instead, if it is pending.
    const auto character = [&](QChar c) {
        if (skip > 0)
            --skip;
        else
            put(c);
    };
    for (qsizetype i = 0; i < n;) {
        const char c = rtf[i];
        if (c == '{') {
            stack.append(stack.last());
            groupStart = true;
            skip = 0;
            ++i;
            continue;
        }
        if (c == '}') {
            if (stack.size() == 1)
                r.balanced = false;
            else
                stack.removeLast();
            groupStart = false;
            skip = 0;
            ++i;
            continue;
        }
        if (c == '\r' || c == '\n' || c == '\0') {
            ++i;
            continue;
        }
        const bool atGroupStart = groupStart;
        groupStart = false;
        if (c != '\\') {
            character(QChar(uchar(c) < 0x80 ? QChar(c) : QChar(0xFFFD)));
            ++i;
            continue;
        }
        if (i + 1 >= n)
            break;
        const char next = rtf[i + 1];
        if (next == '\'') {
            qsizetype j = i + 2;
            while (j < n && j < i + 4 && hex(rtf[j]))
                ++j;
            // code page bytes are not this reader's to spell, but ASCII is the same in all
            if (j == i + 4) {
                const int byte = rtf.mid(i + 2, 2).toInt(nullptr, 16);
                character(byte < 0x80 ? QChar(byte) : QChar(0xFFFD));
            }
            else if (skip > 0)
                --skip;
            i = j;
            continue;
        }
        if (!letter(next)) {
            i += 2;
            if (next == '*') {
                if (atGroupStart)
                    stack.last().hidden = true;
                continue;
            }
            switch (next) {
            case '\\': case '{': case '}': character(QChar(next)); break;
            case '~': character(QChar(0x00A0)); break;
            case '_': character(QChar(0x2011)); break;
            case '\r': case '\n': character(u'\n'); break;
            default: // shows nothing, but stands for a character of a fallback
                if (skip > 0)
                    --skip;
            }
            continue;
        }
        qsizetype j = i + 1;
        while (j < n && j - i - 1 < 32 && letter(rtf[j]))
            ++j;
        const QByteArray word = rtf.mid(i + 1, j - i - 1);
        bool hasParam = false;
        int param = 0;
        qsizetype k = j;
        if (k < n && rtf[k] == '-')
            ++k;
        if (k < n && digit(rtf[k])) {
            while (k < n && digit(rtf[k]))
                ++k;
            param = rtf.mid(j, k - j).toInt(); // 0 when it does not fit, as readers do
            hasParam = true;
            j = k;
        }
        if (j < n && rtf[j] == ' ')
            ++j;
        i = j;
        if (word == "bin") {
            i = std::min(i + std::max(param, 0), n);
            continue;
        }
        if (atGroupStart) {
            for (const std::string_view h : kHidden)
                if (word == QByteArrayView(h.data(), qsizetype(h.size())))
                    stack.last().hidden = true;
        }
        if (word == "uc" && hasParam) {
            stack.last().uc = std::max(param, 0);
            continue;
        }
        // settings of the document, not characters of a fallback
        if ((word == "ansicpg" || word == "deff") && hasParam)
            continue;
        if (word == "u" && hasParam) {
            skip = 0;
            if (stack.last().hidden)
                continue;
            put(QChar(char16_t(param < 0 ? param + 65536 : param)));
            skip = stack.last().uc;
            continue;
        }
        if (skip > 0) {
            --skip;
            continue;
        }
        if (word == "par" || word == "line" || word == "sect" || word == "page" || word == "row"
            || word == "cell" || word == "nestcell" || word == "column")
            put(u'\n');
        else if (word == "tab")
            put(u'\t');
    }
    if (stack.size() != 1)
        r.balanced = false;
    return r;
}

// The text a value shows as in a letter: line breaks as breaks, other control characters dropped.
QString shown(const QString& value)
{
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == u'\r') {
            if (i + 1 < value.size() && value[i + 1] == u'\n')
                ++i;
            out += u'\n';
        } else if (c == u'\n' || c == u'\t' || c.unicode() >= 0x20) {
            out += c;
        }
    }
    return out;
}

const QStringList kValues = {
    QStringLiteral("Иванову Ивану Ивановичу"),
    QStringLiteral("abc12"), // hex digits and a number right after whatever came before
    QStringLiteral("ООО \"Ромашка\" {x} \\par 100%"),
    QStringLiteral("строка 1\r\nстрока 2\tитог\rконец"),
    QStringLiteral("😀 ё Ё № – ∑"),
    QStringLiteral(" -7 "),
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    QByteArray rtf = input;
    QStringList values = kValues;
    if (const qsizetype zero = input.indexOf('\0'); zero >= 0) {
        values = QString::fromUtf8(input.left(zero)).split(QChar(0x1E));
        rtf = input.mid(zero + 1);
    }

    const Reading before = read(rtf);
    static const QRegularExpression marker(QStringLiteral(R"(\{\{([^{}\n]+)\}\})"));
    RtfFiller filler;
    QHash<QString, QString> given;
    for (auto it = marker.globalMatch(before.text); it.hasNext();) {
        const QString name = it.next().captured(1).trimmed();
        // a name with code page bytes is not this reader's to spell
        if (name.isEmpty() || name.contains(QChar(0xFFFD)) || given.contains(name))
            continue;
        const QString value = values.at(given.size() % values.size());
        given.insert(name, value);
        filler.setVariable(name, value);
    }
    filler.setVariable(QStringLiteral("Нет_в_шаблоне"), QStringLiteral("lost"));

    const QByteArray out = filler.fill(rtf);
    const Reading after = read(out);
    const auto describe = [&] { return QString::fromLatin1(rtf.left(2000)) + QStringLiteral("\n=>\n") + QString::fromLatin1(out.left(2000)); };
    if (before.balanced)
        fuzz::check(after.balanced, "filling broke the groups", describe());
    for (auto it = given.cbegin(); it != given.cend(); ++it)
        fuzz::check(after.text.contains(shown(it.value())), "a value is not in the letter's text",
                    it.key() + QStringLiteral(" = ") + it.value() + QStringLiteral("\n") + describe());
    return 0;
}
