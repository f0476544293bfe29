#include "answers/RtfFiller.h"

#include "app/Codepage.h"
#include "app/Error.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

using velmora::RtfFiller;
using velmora::test::TempFolder;

namespace {

QString u8(const char* text) { return QString::fromUtf8(text); }

// Document text as a word processor writes it. Braces and backslashes of the text are escaped.
QByteArray escaped(QChar c)
{
    // Only the three RTF special characters get a backslash. An empty result tells callers that
    // the character needs other handling.
    if (c == u'{' || c == u'}' || c == u'\\')
        return QByteArray("\\") + char(c.unicode());
    return {};
}

// Windows word processors: code page bytes as \'xx.
QByteArray hex1251(const char* text)
{
    QByteArray out;
    // The loop walks UTF-16 units. ASCII passes unchanged, and every other character becomes \'
    // followed by the lowercase hex, as QByteArray::toHex writes it, of its code page 1251 byte.
    for (const QChar c : u8(text)) {
        if (const QByteArray e = escaped(c); !e.isEmpty()) {
            out += e;
        } else if (c.unicode() < 0x80) {
            out += char(c.unicode());
        } else {
            out += "\\'" + velmora::cp1251::encode(QString(c)).toHex();
        }
    }
    return out;
}

// LibreOffice: \uN followed by one fallback character (or `fallbacks` of them under \ucN).
QByteArray unicode(const char* text, int fallbacks = 1)
{
    QByteArray out;
    for (const QChar c : u8(text)) {
        if (const QByteArray e = escaped(c); !e.isEmpty()) {
            out += e;
        } else if (c.unicode() < 0x80) {
            out += char(c.unicode());
        } else {
            out += "\\u" + QByteArray::number(c.unicode());
            for (int i = 0; i < fallbacks; ++i)
                out += "\\'" + velmora::cp1251::encode(QString(c)).toHex();
        }
    }
    return out;
}

QByteArray document(const QByteArray& body,
                    const QByteArray& prolog = "\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\froman\\fcharset204 Times New Roman;}}")
{
    // The space after \fs24 ends that control word, so the body's first character is read as text.
    // One \par closes the paragraph.
    return "{\\rtf1" + prolog + "{\\colortbl;\\red0\\green0\\blue0;}\n\\pard\\plain\\f0\\fs24 " + body + "\\par\n}";
}

// Groups must stay balanced for the document to open at all.
bool balanced(const QByteArray& rtf)
{
    // The character after a backslash is skipped, so \{ and \} are not counted. A closing brace
    // with no open group fails at once: "{a}}" reaches depth -1 on its last byte.
    int depth = 0;
    for (qsizetype i = 0; i < rtf.size(); ++i) {
        if (rtf[i] == '\\')
            ++i;
        else if (rtf[i] == '{')
            ++depth;
        else if (rtf[i] == '}' && --depth < 0)
            return false;
    }
    return depth == 0;
}

// Reads documents back with unrtf, a reader that shares no code with the filler.
class RtfReadBack : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A missing reader counts as a failure rather than a skip, so the read-back tests cannot
        // pass without running.
        if (QStandardPaths::findExecutable(QStringLiteral("unrtf")).isEmpty())
            FAIL() << "unrtf is not installed: scripts/install-deps installs it";
    }

    // unrtf's HTML output: its plain-text mode drops the high byte of every \uN character.
    QString html(const QByteArray& rtf)
    {
        // doc.rtf is overwritten on every call, so each result must be used before the next call.
        m_folder.write("doc.rtf", rtf);
        QProcess unrtf;
        unrtf.start(QStringLiteral("unrtf"), {QStringLiteral("--html"), m_folder.file("doc.rtf")});
        EXPECT_TRUE(unrtf.waitForFinished(20000)) << "unrtf did not finish";
        EXPECT_EQ(unrtf.exitCode(), 0) << unrtf.readAllStandardError().toStdString();
        const QString out = QString::fromUtf8(unrtf.readAllStandardOutput());
        const qsizetype body = out.indexOf(QStringLiteral("<body>"));
        const qsizetype end = out.lastIndexOf(QStringLiteral("</body>"));
        EXPECT_GE(body, 0) << out.toStdString();
        // Only the part between the body tags is returned, 6 being the length of "<body>". Without
        // both tags, the whole output is returned so the failure message shows it.
        return body >= 0 && end > body ? out.mid(body + 6, end - body - 6) : out;
    }

    // The text a reader shows: paragraphs and line breaks as "\n", surrounding breaks trimmed.
    QString text(const QByteArray& rtf)
    {
        QString h = html(rtf);
        // Newlines in unrtf's HTML source are layout only, so they are removed first; then each
        // <br> stands for one line break.
        h.remove(u'\n');
        h.replace(QStringLiteral("<br>"), QStringLiteral("\n"));
        static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
        h.remove(tag);
        static const QRegularExpression entity(QStringLiteral("&#(\\d+);"));
        QString out;
        qsizetype pos = 0;
        // Numeric entities are decoded by hand, copying the text between matches. Codes above
        // 0xFFFF become one code point through fromUcs4 instead of a truncated QChar.
        for (auto it = entity.globalMatch(h); it.hasNext();) {
            const auto m = it.next();
            out += h.mid(pos, m.capturedStart() - pos);
            const uint code = m.captured(1).toUInt();
            out += code > 0xFFFF ? QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1)
                                 : QString(QChar(char16_t(code)));
            pos = m.capturedEnd();
        }
        out += h.mid(pos);
        // the named entities unrtf writes for the characters these tests use
        const std::pair<const char*, char16_t> named[] = {
            {"&nbsp;", 0x00A0}, {"&lt;", u'<'}, {"&gt;", u'>'}, {"&quot;", u'"'},
            {"&uuml;", 0x00FC}, {"&eacute;", 0x00E9}, {"&amp;", u'&'}, {"&hellip;", 0x2026},
        };
        for (const auto& [name, ch] : named)
            out.replace(QLatin1String(name), QString(QChar(ch)));
        static const QRegularExpression unknown(QStringLiteral("&[a-z]+;"));
        // A named entity left over means unrtf wrote a character this table does not map, which
        // would make the comparison meaningless.
        EXPECT_FALSE(out.contains(unknown)) << "an entity the test does not know: " << out.toStdString();
        // Breaks at either end come from the closing \par and unrtf's layout, not from the values.
        while (out.startsWith(u'\n'))
            out.remove(0, 1);
        while (out.endsWith(u'\n'))
            out.chop(1);
        return out;
    }

    TempFolder m_folder;
};

// One read-back case holds the template body, the variables to set, and the text a reader must
// show. An empty prolog selects document()'s default code page 1251 header.
struct Snippet {
    const char* title;
    QByteArray body;
    QList<std::pair<const char*, const char*>> variables;
    const char* shown;
    QByteArray prolog = {};
};

} // namespace

TEST(RtfFiller, WritesValuesAsUnicodeWithACodePageFallback)
{
    EXPECT_EQ(RtfFiller::encodeText(u8("Иван {x} \\ ok")),
              QByteArray("\\u1048\\'c8\\u1074\\'e2\\u1072\\'e0\\u1085\\'ed \\{x\\} \\\\ ok"));
    // CRLF, LF and CR each give exactly one \line. The space after it ends the control word, so
    // "b" stays text.
    EXPECT_EQ(RtfFiller::encodeText(u8("a\r\nb\nc\rd")), QByteArray("a\\line b\\line c\\line d"));
    // outside code page 1251 the fallback is a question mark
    EXPECT_EQ(RtfFiller::encodeText(u8("ü€")), QByteArray("\\u252\\'3f\\u8364\\'88"));
    // \u takes a signed 16-bit number
    EXPECT_EQ(RtfFiller::encodeText(QString(QChar(0xFF01))), QByteArray("\\u-255\\'3f"));
}

TEST_F(RtfReadBack, FindsMarkersHoweverTheWordProcessorWroteThem)
{
    const Snippet snippets[] = {
        {"plain marker", hex1251("Уважаемый {{Имя}}!"), {{"Имя", "Иван Петрович"}},
         "Уважаемый Иван Петрович!"},
        {"ASCII name and value", "Dear \\{\\{Name\\}\\}, hello", {{"Name", "John"}}, "Dear John, hello"},
        {"marker split by \\rtlch groups and revision marks",
         "{\\rtlch\\fcs1 \\af0 \\ltrch\\fcs0 \\insrsid1336573 " + hex1251("Кому: {{") + "}"
         "{\\rtlch\\fcs1 \\af0 \\ltrch\\fcs0 \\lang1049\\langfe1049\\insrsid2245678 " + hex1251("Адр") + "}"
         "{\\rtlch\\fcs1 \\af0 \\ltrch\\fcs0 \\insrsid9911 " + hex1251("есат}}") + "}"
         "{\\rtlch\\fcs1 \\af0 \\ltrch\\fcs0 \\insrsid1336573 " + hex1251(" далее") + "}",
         {{"Адресат", "Петрову П. П."}}, "Кому: Петрову П. П. далее"},
        {"marker in \\uN escapes", "{\\rtlch \\ltrch\\loch " + unicode("Дело {{ФИО_Р}} из архива") + "}",
         {{"ФИО_Р", "Иванова Ивана"}}, "Дело Иванова Ивана из архива"},
        {"marker in \\uN escapes without fallback",
         "{\\uc0 " + unicode("{{Имя}}", 0) + "} ok", {{"Имя", "Ёлкин"}}, "Ёлкин ok"},
        {"marker in \\uN escapes with two fallback bytes",
         "{\\uc2 " + unicode("{{Имя}}", 2) + "} ok", {{"Имя", "Ёлкин"}}, "Ёлкин ok"},
        {"marker with a bookmark inside",
         hex1251("{{Им") + "{\\*\\bkmkstart _GoBack}{\\*\\bkmkend _GoBack}" + hex1251("я}}."),
         {{"Имя", "Иван"}}, "Иван."},
        {"formatting switched inside the marker",
         hex1251("{{Им") + "\\b " + hex1251("я}} жирный") + "\\b0", {{"Имя", "Иван"}}, "Иван жирный"},
        {"unknown marker stays", hex1251("{{Нет такой}} и {{Имя}}"), {{"Имя", "Иван"}},
         "{{Нет такой}} и Иван"},
        {"same marker twice, two markers side by side", hex1251("{{А}}{{Б}}-{{А}}"),
         {{"А", "1"}, {"Б", "2"}}, "12-1"},
        {"value with line breaks and RTF characters", hex1251("<{{Основание}}>"),
         {{"Основание", "Ф.12 {опись} \\ дело\r\nстрока 2\nстрока 3"}},
         "<Ф.12 {опись} \\ дело\nстрока 2\nстрока 3>"},
        {"value beyond code page 1251", hex1251("{{Имя}}"), {{"Имя", "Müller 日本 Ёж"}}, "Müller 日本 Ёж"},
        {"empty value next to a control word without delimiter",
         "\\b\\{\\{X\\}\\}5 items\\b0", {{"X", ""}}, "5 items"},
        {"ASCII value next to a control word without delimiter",
         "\\b\\{\\{X\\}\\}-1\\b0", {{"X", "Ivan"}}, "Ivan-1"},
        {"a word's delimiter space is not the value's", "\\fs24\\{\\{X\\}\\}", {{"X", " -7 "}}, " -7 "},
        {"code page of the document", "Caf\\'e9 \\{\\{Caf\\'e9\\}\\}", {{"Café", "ok"}}, "Café ok",
         "\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\froman\\fcharset0 Times New Roman;}}"},
        {"code page of the font",
         "Caf\\'e9 {\\f1 \\{\\{\\'c8\\'ec\\'ff\\}\\}}", {{"Имя", "Иван"}}, "Café Иван",
         "\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\froman\\fcharset0 Times New Roman;}"
         "{\\f1\\froman\\fcharset204 Times New Roman Cyr;}}"},
    };

    // A new filler is made per snippet, so no variable from an earlier case can fill a later one.
    for (const Snippet& s : snippets) {
        SCOPED_TRACE(s.title);
        RtfFiller filler;
        for (const auto& [name, value] : s.variables)
            filler.setVariable(u8(name), u8(value));
        const QByteArray out = filler.fill(s.prolog.isEmpty() ? document(s.body) : document(s.body, s.prolog));
        EXPECT_TRUE(balanced(out)) << out.toStdString();
        EXPECT_EQ(text(out), u8(s.shown)) << out.toStdString();
    }
}

TEST_F(RtfReadBack, ValueTakesTheFormattingOfTheMarkersFirstCharacter)
{
    // The marker starts in a bold group and ends in an italic one. The value must come out bold
    // only, and the italic text after it must stay italic.
    RtfFiller filler;
    filler.setVariable(u8("Имя"), u8("Иван"));
    const QByteArray out = filler.fill(
        document("{\\b " + hex1251("{{") + "}{\\i " + hex1251("Имя}}") + "} {\\i italic}"));
    EXPECT_TRUE(balanced(out));
    const QString h = html(out);
    // unrtf writes the value's Cyrillic as numeric entities, so the bold run is checked in the
    // HTML rather than in the plain text.
    EXPECT_TRUE(h.contains(QStringLiteral("<b>&#1048;&#1074;&#1072;&#1085;</b>"))) << h.toStdString();
    EXPECT_TRUE(h.contains(QStringLiteral("<i>italic</i>"))) << h.toStdString();
    EXPECT_FALSE(h.contains(QStringLiteral("<i>&#1048;"))) << h.toStdString();
}

TEST(RtfFiller, ValueKeepsOneFallbackWhereTheTemplateSetsAnotherCount)
{
    // \uc is group state: the value gets its own group, so the template's text after it is
    // still read with the template's count
    for (const int uc : {0, 2}) {
        SCOPED_TRACE(uc);
        RtfFiller filler;
        filler.setVariable(u8("Имя"), u8("Ёж"));
        const QByteArray out = filler.fill(
            document("{\\uc" + QByteArray::number(uc) + " " + unicode("{{Имя}} и", uc) + "}"));
        EXPECT_TRUE(out.contains("{\\uc" + QByteArray::number(uc) + " {\\uc1 \\u1025\\'a8\\u1078\\'e6} "
                                 + unicode("и", uc) + "}"))
            << out.toStdString();
    }
}

// A value that ends a sentence itself takes the template's full stop after its marker, also
// when the stop stands in a group or as an escape of its own; nothing else is taken.
TEST_F(RtfReadBack, AValueEndingInAFullStopTakesTheOneAfterItsMarker)
{
    struct Case {
        const char* title;
        const char* value;
        QByteArray body;
        const char* shown;
    };
    // A value ending in a stop or an ellipsis absorbs a single stop right after its marker. Three
    // stops, a comma, a value without a stop, and an empty value all leave the template's
    // punctuation as it is.
    const Case cases[] = {
        {"plain", "в 1992 г.", hex1251("Тема: {{Тема}}. Далее"), "Тема: в 1992 г. Далее"},
        {"the stop in a group", "в 1992 г.", hex1251("Тема: {{Тема}}") + "{\\b .}" + hex1251(" Далее"),
         "Тема: в 1992 г. Далее"},
        {"the stop as an escape", "в 1992 г.", hex1251("Тема: {{Тема}}") + "\\'2e" + hex1251(" Далее"),
         "Тема: в 1992 г. Далее"},
        {"an ellipsis", "и так далее…", hex1251("Тема: {{Тема}}."), "Тема: и так далее…"},
        {"no stop in the value", "в 1992 году", hex1251("Тема: {{Тема}}. Далее"), "Тема: в 1992 году. Далее"},
        {"an ellipsis in the template", "в 1992 г.", hex1251("Тема: {{Тема}}..."), "Тема: в 1992 г...."},
        {"a comma is kept", "в 1992 г.", hex1251("Тема: {{Тема}}, далее"), "Тема: в 1992 г., далее"},
        {"an empty value", "", hex1251("Тема: {{Тема}}."), "Тема: ."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        RtfFiller filler;
        filler.setVariable(u8("Тема"), u8(c.value));
        const QByteArray out = filler.fill(document(c.body));
        EXPECT_TRUE(balanced(out));
        EXPECT_EQ(text(out), u8(c.shown));
    }
}

TEST(RtfFiller, LeavesATemplateWithoutKnownMarkersAsItIs)
{
    const QByteArray rtf = document(hex1251("{{Неизвестно}} и {\\b текст}"));
    RtfFiller filler;
    filler.setVariable(u8("Имя"), u8("Иван"));
    // Without any marker whose name is set, the output is byte-identical to the input.
    EXPECT_EQ(filler.fill(rtf), rtf);
    // clear() drops every variable, so the marker that matched before is now left as it was.
    filler.clear();
    EXPECT_EQ(filler.fill(document(hex1251("{{Имя}}"))), document(hex1251("{{Имя}}")));
}

TEST(RtfFiller, IgnoresMarkersInHiddenParts)
{
    // the document title and a field instruction are not document text
    const QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1251{\\info{\\title \\{\\{X\\}\\}}}"
                           "{\\field{\\*\\fldinst \\{\\{X\\}\\}}{\\fldrslt \\{\\{X\\}\\}}}\\par}";
    RtfFiller filler;
    filler.setVariable(QStringLiteral("X"), QStringLiteral("1"));
    // Only the field result, which a reader shows, is filled. The \info title and the \*\fldinst
    // instruction keep their markers.
    EXPECT_EQ(filler.fill(rtf), QByteArray("{\\rtf1\\ansi\\ansicpg1251{\\info{\\title \\{\\{X\\}\\}}}"
                                           "{\\field{\\*\\fldinst \\{\\{X\\}\\}}{\\fldrslt 1}}\\par}"));
}

TEST(RtfFiller, SkipsBinaryData)
{
    // \bin bytes may hold anything, braces included
    const QByteArray rtf = QByteArray("{\\rtf1{\\*\\blip\\bin4 }{{{}A \\{\\{X\\}\\}\\par}");
    // After \bin4 and its delimiter space, the four bytes "}{{{" are data, and the next "}" closes
    // the blip group. Read as text, those bytes would shift every group that follows.
    RtfFiller filler;
    filler.setVariable(QStringLiteral("X"), QStringLiteral("1"));
    EXPECT_EQ(filler.fill(rtf), QByteArray("{\\rtf1{\\*\\blip\\bin4 }{{{}A 1\\par}"));
}

namespace {

// The group braces of a document: those not escaped by a backslash.
std::pair<int, int> groupBraces(const QByteArray& rtf)
{
    // Opening and closing braces are counted separately, so an unbalanced template can still be
    // compared with its filled form.
    int open = 0;
    int close = 0;
    for (qsizetype i = 0; i < rtf.size(); ++i) {
        if (rtf[i] == '\\')
            ++i;
        else if (rtf[i] == '{')
            ++open;
        else if (rtf[i] == '}')
            ++close;
    }
    return {open, close};
}

} // namespace

TEST(RtfFiller, DamagedHexEscapeKeepsTheBracesAfterIt)
{
    // \' takes at most two hex digits; a marker removed with a damaged escape must not take a
    // group brace with it
    const QByteArray bodies[] = {
        "\\{\\{\\u1048\\'{x}\\}\\}",       // fallback escape without digits before a group
        "\\{\\{\\u1048\\'a{x}\\}\\}",      // one digit
        "\\{\\{\\u1048\\'}\\}\\}{\\b x}",  // before a closing brace
        "{\\b \\{\\{X\\}\\}\\'}",          // after the marker, at the end of a group
        "\\{\\{X\\}\\}\\'",              // at the end of the document text
        "\\{\\{X\\'{\\}\\}}",            // inside the marker's name
    };
    for (const QByteArray& body : bodies) {
        SCOPED_TRACE(body.toStdString());
        RtfFiller filler;
        filler.setVariable(u8("X"), u8("1"));
        filler.setVariable(u8("И"), u8("2"));
        filler.setVariable(u8("Иx"), u8("3"));
        const QByteArray rtf = document(body);
        const QByteArray out = filler.fill(rtf);
        EXPECT_EQ(groupBraces(out), groupBraces(rtf)) << out.toStdString();
    }
}

TEST(RtfFiller, FillingKeepsTheGroupBracesOfDamagedTemplates)
{
    // Templates damaged the way hand editing and broken converters do it, in a fixed sequence.
    // ASCII values add no group of their own (their braces are escaped).
    const QByteArray base = document(hex1251("Уважаемый {{Имя}}!") + "{\\b " + unicode("Дело {{ФИО_Р}}") + "}"
                                     + "{\\uc2 " + unicode("{{Имя}} и", 2) + "}\\par "
                                     + hex1251("{{Им") + "{\\*\\bkmkstart a}" + hex1251("я}}.") + "\\b\\{\\{X\\}\\}5");
    const QByteArray pieces[] = {"\\'", "\\'a", "\\'4", "{", "}", "\\", "\\u1048", "\\uc0 ", "\\{", "x", "\\b"};
    RtfFiller filler;
    filler.setVariable(u8("Имя"), u8("Ivan {I.} \\ P."));
    filler.setVariable(u8("ФИО_Р"), u8("Ivanova"));
    filler.setVariable(u8("X"), u8("7"));
    // A fixed seed and a linear congruential step produce the same damaged templates on every run,
    // so any failure can be reproduced. The low 8 bits, which repeat fastest, are dropped.
    quint32 seed = 12345;
    const auto next = [&seed](quint32 bound) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % bound;
    };
    int failures = 0;
    // Rounds stop after 5 failures, each reported with the template and the filled text, so one
    // systematic fault does not flood the output.
    for (int round = 0; round < 20000 && failures < 5; ++round) {
        QByteArray rtf = base;
        // Each round makes 1 to 3 edits at random positions. An edit either deletes a byte,
        // inserts a piece, or overwrites up to two bytes after the next \' with 0 to 2 bytes of a
        // piece.
        for (quint32 edits = 1 + next(3); edits > 0; --edits) {
            const qsizetype at = next(quint32(rtf.size()));
            switch (next(3)) {
            case 0:
                rtf.remove(at, 1);
                break;
            case 1:
                rtf.insert(at, pieces[next(std::size(pieces))]);
                break;
            default: { // the digits of a hex escape lost or overwritten
                const qsizetype escape = rtf.indexOf("\\'", at);
                // The length is clipped so that a \' near the end of the text is replaced only up
                // to that end.
                if (escape >= 0)
                    rtf.replace(escape + 2, std::min<qsizetype>(2, rtf.size() - escape - 2),
                                pieces[next(std::size(pieces))].left(next(3)));
                break;
            }
            }
        }
        const QByteArray out = filler.fill(rtf);
        // The text may change, but filling must neither add nor remove a group brace.
        if (groupBraces(out) != groupBraces(rtf)) {
            ++failures;
            ADD_FAILURE() << "template: " << rtf.toStdString() << "\nfilled:   " << out.toStdString();
        }
    }
}

TEST(RtfFiller, ControlWordEndsAfterThirtyTwoLetters)
{
    // Letters beyond the 32nd are text, so a value put right after them needs no delimiter.
    const QByteArray word = "\\" + QByteArray(32, 'a') + "bbbb";
    // A control word holds at most 32 letters, so "bbbb" is text and the value can follow it
    // directly.
    RtfFiller filler;
    filler.setVariable(u8("X"), u8("Ivan"));
    EXPECT_EQ(filler.fill("{\\rtf1 " + word + "\\{\\{X\\}\\}\\par}"), "{\\rtf1 " + word + "Ivan\\par}");
    // After \b, a space must come before the value, or "Ivan" would be read as part of the control
    // word.
    EXPECT_EQ(filler.fill("{\\rtf1 \\b\\{\\{X\\}\\}\\par}"), QByteArray("{\\rtf1 \\b Ivan\\par}"));
}

namespace {

// Every variable of an answer letter, as the shipped fixtures use them.
const std::pair<const char*, const char*> kAnswerValues[] = {
    {"Учреждение", "Государственный архив Тверской области"},
    {"Рег_номер", "Т-15/2"},
    {"Адресат", "Сидорову\u00A0П.\u00A0И."},
    {"ФИО_П", "Иванове Иване Ивановиче"},
    {"Дата_ответа", "12.03.2024"},
    {"Основание", "Ф.12. Оп.3. Д.45. Л.1-10, Д.46. Л.5"},
    {"ФИО_руководителя", "Петрова А.\u00A0В."},
};

} // namespace

TEST_F(RtfReadBack, FillsWordProcessorTemplates)
{
    // The two fixtures were saved by different word processors. Every variable is set and the
    // whole file goes through fillFile.
    for (const char* fixture : {"word.rtf", "libreoffice.rtf"}) {
        SCOPED_TRACE(fixture);
        const QString source = velmora::test::fixturesDir() + "/rtf/" + QLatin1String(fixture);
        ASSERT_TRUE(QFile::exists(source));
        RtfFiller filler;
        for (const auto& [name, value] : kAnswerValues)
            filler.setVariable(u8(name), u8(value));
        const QString output = m_folder.file(QStringLiteral("answer.rtf"));
        filler.fillFile(source, output);

        QFile file(output);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray out = file.readAll();
        EXPECT_TRUE(balanced(out));
        const QString shown = text(out);
        for (const auto& [name, value] : kAnswerValues) {
            // The registration number is checked in the raw bytes further down instead.
            if (QByteArray(name) == "Рег_номер")
                continue; // it lives in the page header, which unrtf does not show
            EXPECT_TRUE(shown.contains(u8(value))) << name << "\n" << shown.toStdString();
        }
        // only the one unknown marker of each template remains
        EXPECT_EQ(shown.count(QStringLiteral("{{")), 1) << shown.toStdString();
        EXPECT_TRUE(shown.contains(u8("{{Неизвестная_переменная}}"))) << shown.toStdString();
        // the header marker was replaced as well
        EXPECT_TRUE(out.contains(RtfFiller::encodeText(u8("Т-15/2"))));
    }
}

TEST(RtfFiller, FillFileReportsFilesItCannotUse)
{
    TempFolder folder;
    RtfFiller filler;
    // A missing source throws and must leave no output file behind.
    EXPECT_THROW(filler.fillFile(folder.file("missing.rtf"), folder.file("out.rtf")), velmora::Error);
    EXPECT_FALSE(QFile::exists(folder.file("out.rtf")));

    folder.write("t.rtf", document("x"));
    // An output path inside a folder that does not exist also throws.
    EXPECT_THROW(filler.fillFile(folder.file("t.rtf"), folder.file("no/such/folder/out.rtf")), velmora::Error);
    try {
        // The message must name the missing source. This repeats the call that threw above.
        filler.fillFile(folder.file("missing.rtf"), folder.file("out.rtf"));
    } catch (const velmora::Error& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("missing.rtf"))) << e.text().toStdString();
    }
}
