#pragma once

#include "data/engine/Dataset.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace velmora {

// A filter condition for the journal: a fixed SQL fragment and the values bound into it.
struct FilterCondition {
    QString text;
    QVariantMap params;
};

// The journal's quick filters and selections. Values are bound, never spliced: ids come
// from the reference lists, dates from pickers. {year} stands for the working year.
namespace filters {

enum class Quick {
    Control,
    Active,
    DueSoon,
    ExpiresToday,
    ExpiresTomorrow,
    ExpiresThisWeek,
    OverDue,
};

// The first Monday after `today` (a Sunday gives the next day).
QDate nextMonday(const QDate& today);
FilterCondition quick(Quick which, const QDate& today);
// Answered within (tag > 0: less than tag days) or after (tag <= 0: more than |tag| days).
FilterCondition answerTime(int tag, const Database& db);

// The lookup list names of the "Отбор" and selection parameters.
QString lookupName(int index); // 0 user ... 5 sentby

// "Отбор": parameter position 0..5 of the top panel and the chosen id ("NULL" = no executive).
FilterCondition parameter(int position, const QString& id);

// Selection panel: period 0 registered, 1 answered, 2 no dates; parameter position of the
// panel's list (-1 none); the checked ids.
FilterCondition selection(int period, const QDate& start, const QDate& end, int parameter, const QStringList& ids);

// Search options of the journal's search field.
enum class SearchOption { Declarant = 0, RegNumber, Subject, OutNumber, Notes, Address, SentNumber, AllFields };
// The in-memory match for Enter: prefix, equality or containment as the option gives;
// letters compared without regard to case (Cyrillic included); the text is data, not a pattern.
Dataset::Predicate searchPredicate(const Dataset& journal, SearchOption option, const QString& text);

} // namespace filters
} // namespace velmora
