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

} // namespace velmora
