#pragma once

#include "data/engine/SearchWords.h"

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

// The full-text search across every year's inquiries. The index itself is the engine's (one
// per engine behind Engine's full-text part: an FTS5 table on the file, word vectors on a
// server), kept in step by triggers on each year's table; this is what the windows ask of it.
namespace search {

using velmora::IndexedApplicant;

// Newest year first, then the latest registration date, then the latest id.
bool newestFirst(const InquiryRef& a, const InquiryRef& b);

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
