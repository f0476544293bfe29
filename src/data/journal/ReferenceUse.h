#pragma once

#include <QString>

namespace velmora {

class Database;

// The reference books whose rows the inquiries of every year point at.
enum class Reference { Kind, Topic, Status };

// How many inquiries of all years (every inquiriesYYYY table) point at the row `id` of the
// reference book. A deleted kind, topic or status leaves those inquiries without a name, so
// the reference books window says how many there are before it deletes.
int InquiriesUsing(Database& db, Reference reference, qint64 id);

// "используется в 1 обращении", "в 3 обращениях", "в 21 обращении": the number agrees.
QString UsedInInquiries(int count);

// Deletes the row `from` of a topic or status book after moving everything that points at it
// to the row `to`: the inquiries of every year, and for a topic also the kinds' default topic
// and the answer and questionnaire templates made for it, for a status the organisations of
// that status. One transaction: either all of it is done or nothing. A kind is not replaced
// (its inquiries would change numbering and answer folder); Error for it, for `to` == `from`
// and for a `to` that is not in the book.
void ReplaceReference(Database& db, Reference reference, qint64 from, qint64 to);

} // namespace velmora
