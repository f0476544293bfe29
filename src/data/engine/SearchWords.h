#pragma once

#include "data/engine/Engine.h"

#include <QList>
#include <QString>
#include <QStringList>

// How the full-text index cuts and folds words, on either engine: the engines' index scripts,
// their queries and the search feature all use these, so what is stored and what is looked for
// are cut alike.
namespace velmora::search {

// The file's tokenizer folds case but not ё; the triggers and the queries fold it the same way.
QString fold(const QString& text);

// The runs of letters and digits in `text`, as the file's tokenizer splits it.
QStringList words(const QString& text);

// The words of `text` as the server's index cuts them: lower case, ё as е, runs of Latin and
// Russian letters and digits.
QStringList serverWords(const QString& text);

// What a user typed, cut into terms (folded): "a phrase" in quotes, a bare word, each maybe a
// beginning (a trailing *). Everything else is data.
QList<SearchTerm> userTerms(const QString& userText);

// The file engine's FTS5 expression for what a user typed: words all required, "a phrase" in
// quotes, a trailing * for a word's beginning. Operators, columns, brackets and stray quotes
// never reach the engine as syntax. Empty when nothing is left to look for.
QString matchExpression(const QString& userText);

// One FTS5 term: the words of `text` as a quoted phrase (a word is a phrase of one), so nothing
// of it is read as syntax; empty when it has no words.
QString phraseTerm(const QString& text, bool prefix);

// The FTS5 expression of the terms: each a quoted phrase.
QString ftsExpression(const QList<SearchTerm>& terms);

} // namespace velmora::search
