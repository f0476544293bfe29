/*
 * Prepares search text: ё is folded to е, text is split into words, and a user's query becomes
 * terms that are rendered as a full-text match expression. matchExpression splits the text with
 * userTerms, and ftsExpression passes each term through phraseTerm, which rebuilds it from words()
 * as a quoted phrase. serverWords instead keeps only the runs that match the server's pattern.
 */
#include "data/engine/SearchWords.h"

#include <QRegularExpression>

namespace velmora::search {

namespace {

// A word as the server's index has it: a run of Latin and Russian letters and digits, once
// case and ё are folded.
const QRegularExpression& serverWord()
{
    // The pattern has only lowercase letters, so serverWords lowercases and folds the text before
    // matching.
    static const QRegularExpression word(QStringLiteral("[0-9a-zа-я]+"));
    return word;
}

} // namespace

QString fold(const QString& text)
{
    QString out = text;
    out.replace(QChar(0x0451), QChar(0x0435)).replace(QChar(0x0401), QChar(0x0415));
    return out;
}

QStringList words(const QString& text)
{
    QStringList out;
    QString word;
    for (const QChar c : text) {
        // Marks stay inside a word so that combining accents remain with their letter; any other
        // character ends the word.
        if (c.isLetterOrNumber() || c.isMark()) {
            word += c;
        } else if (!word.isEmpty()) {
            out << word;
            word.clear();
        }
    }
    if (!word.isEmpty())
        out << word;
    return out;
}

QStringList serverWords(const QString& text)
{
    QStringList out;
    for (QRegularExpressionMatchIterator it = serverWord().globalMatch(fold(text).toLower()); it.hasNext();)
        out << it.next().captured(0);
    return out;
}

QList<SearchTerm> userTerms(const QString& userText)
{
    const QString text = fold(userText);
    QList<SearchTerm> terms;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (c == u'"') {
            qsizetype close = text.indexOf(u'"', i + 1);
            // An unclosed quote runs the phrase to the end of the text: `"abc` gives the phrase
            // abc.
            if (close < 0)
                close = n;
            const QString phrase = text.mid(i + 1, close - i - 1);
            i = close + 1;
            const bool prefix = i < n && text[i] == u'*';
            if (prefix)
                ++i;
            terms.append({phrase, prefix});
        } else {
            qsizetype end = i;
            while (end < n && !text[end].isSpace() && text[end] != u'"')
                ++end;
            const QString word = text.mid(i, end - i);
            i = end;
            // A bare word ending in * is a prefix term; the * itself is dropped later by words(),
            // so `мир*` becomes "мир"*.
            terms.append({word, word.endsWith(u'*')});
        }
    }
    return terms;
}

QString phraseTerm(const QString& text, bool prefix)
{
    const QStringList tokens = words(text);
    if (tokens.isEmpty())
        return {};
    // Tokens are joined by single spaces inside quotes: `Hello, world` gives "Hello world".
    return QLatin1Char('"') + tokens.join(QLatin1Char(' ')) + QLatin1Char('"') + (prefix ? QStringLiteral("*") : QString());
}

QString ftsExpression(const QList<SearchTerm>& terms)
{
    QStringList out;
    for (const SearchTerm& t : terms) {
        const QString term = phraseTerm(t.text, t.prefix);
        // Terms with no letters or digits, such as `--`, add nothing to the expression.
        if (!term.isEmpty())
            out << term;
    }
    return out.join(QLatin1Char(' '));
}

QString matchExpression(const QString& userText)
{
    return ftsExpression(userTerms(userText));
}

} // namespace velmora::search
