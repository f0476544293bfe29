#pragma once

#include "data/search/InquirySearch.h"
#include "data/journal/JournalFilters.h"

#include <QHash>

#include <QSet>
#include <QString>
#include <QStringList>

namespace velmora {

class Database;

// Recognising an applicant who wrote before, in any year: names compared without regard to
// case, ё or spacing, initials taken for a full name when no other known person fits them,
// and two inquiries with different addresses taken for namesakes.
namespace applicants {

// The words of a person's name, folded and lower-cased, surname first ("П. П. Петров" and
// "Петров П.П." both give петров, п, п).
QStringList nameParts(const QString& name);
// An address or an organisation's name with case, ё, punctuation and spacing taken out.
QString plainKey(const QString& text);

enum class Match { None, Same, ByInitials };
Match compareNames(const QStringList& a, const QStringList& b);

// Who wrote: for an organisation its name (the contact person is not compared).
struct Applicant {
    QString name;
    QString address;
    bool organisation = false;
};

// The inquiries among `known` that come from `who`. `known` are the inquiries that may be
// theirs (the same surname or organisation); a match by initials is dropped when another
// person among them fits the initials as well.
QList<InquiryRef> matching(const Applicant& who, const QList<InquiryRef>& known);

// The applicant's inquiries registered before (year, date), the inquiry (year, id) itself left
// out, newest first.
QList<InquiryRef> earlier(Database& db, const Applicant& who, int year, qint64 id, const QDate& date);

// Ids of the inquiries, by year, whose applicant had written before.
QHash<int, QSet<qint64>> repeated(Database& db);

// The journal's quick filter "Повторные": markRepeated writes what repeated() finds into a
// table of this connection (temp.repeated_inquiries), which the condition reads for the
// working year, so it holds across year switches until chosen again.
void markRepeated(Database& db);
FilterCondition repeatedCondition();

} // namespace applicants
} // namespace velmora
