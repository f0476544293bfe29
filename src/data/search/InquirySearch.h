#pragma once

#include <QDate>
#include <QList>
#include <QString>

#include <functional>
#include <utility>

namespace velmora {

class Database;

// One inquiry of any year as a search or an applicant's history lists it.
struct InquiryRef {
    int year = 0;
    qint64 id = 0;
    QString number; // prefix, number and "/count"
    QDate date;
    QString applicant; // the declarant; an organisation's contact person after a comma
    QString address;
    QString subject;
    QString content;
    QString result; // empty while unanswered
    bool organisation = false;
    QString declarant; // as stored, for the applicant comparison
    // Matched words in `subject`: start and length, in characters.
    QList<std::pair<int, int>> subjectMarks;
};

// The full-text index of every year's inquiries: one FTS5 table (inquiry_search, made by a
// schema step) whose rows are keyed by year and id, kept in step by triggers on each year's
// table. Only SQLite's own tokenizer and functions are used, so that the sqlite3 shell and
// any other program writing the tables keep working.
namespace search {

// The index itself, made by a schema step. No column sizes: nothing ranks by them, and each
// post writes one table less.
inline constexpr const char* kCreateScript =
    "CREATE VIRTUAL TABLE IF NOT EXISTS inquiry_search USING fts5(\n"
    "  number, applicant, contact, address, subject, content, phone, notes, tokenize = 'unicode61', columnsize = 0\n"
    ");";

// The index on a PostgreSQL server: a table of word vectors per inquiry, filled by a trigger on
// each year's table. Words are cut and folded by these functions and by serverWords() alike,
// so neither the server's locale nor its text-search configuration changes what is found.
extern const char* const kServerCreateScript;

// The tokenizer folds case but not ё; the triggers and the queries fold it the same way.
QString fold(const QString& text);

// The runs of letters and digits in `text`, as the tokenizer splits it.
QStringList words(const QString& text);

// The words of `text` as the server's index cuts them: lower case, ё as е, runs of Latin and
// Russian letters and digits.
QStringList serverWords(const QString& text);

// Newest year first, then the latest registration date, then the latest id.
bool newestFirst(const InquiryRef& a, const InquiryRef& b);

// The FTS5 expression for what a user typed: words all required, "a phrase" in quotes, a
// trailing * for a word's beginning. Everything else is data: operators, columns, brackets
// and stray quotes never reach the engine as syntax. Empty when nothing is left to look for.
QString matchExpression(const QString& userText);

// Years that have an inquiries table, newest first.
QList<int> years(Database& db);

// Makes the triggers of a year's table where they are missing and, having made them, indexes
// the rows that were written without them. Cheap when they exist.
void ensureYear(Database& db, int year);
// Makes a year's triggers and indexes its rows, in the caller's transaction: for tables filled
// without them, as a move to a server fills them.
void indexCopiedYear(Database& db, int year);
// The triggers of a year's table made just now, in the caller's transaction (no rows to index).
void addNewYear(Database& db, int year);
void ensureAllYears(Database& db);

// Throws the index away and builds it again from every year's table, in one transaction.
// progress(done, total) is called after each year.
void rebuild(Database& db, const std::function<void(int, int)>& progress = {});

// Inquiries matching what a user typed, newest first; at most `limit` (truncated set when
// there were more).
QList<InquiryRef> find(Database& db, const QString& userText, int limit, bool* truncated = nullptr);

// An applicant as the index holds it (folded), for comparing many before loading a few.
struct IndexedApplicant {
    int year = 0;
    qint64 id = 0;
    QString applicant;
    QString address;
};
// Rows whose applicant holds the words of `phrase` in a row (whole words, folded).
QList<IndexedApplicant> applicantsWithWords(Database& db, const QString& phrase);
// Rows whose applicant may be the person named by `name` (one word each, surname first): the
// surname, and for each other word that word or its initial, or for an initial (or for every
// word, byInitials) any word it begins.
QList<IndexedApplicant> personsNamed(Database& db, const QStringList& name, bool byInitials = false);

// The inquiries named by year and id; those no longer there are left out.
QList<InquiryRef> load(Database& db, const QList<std::pair<int, qint64>>& keys);

} // namespace search
} // namespace velmora
