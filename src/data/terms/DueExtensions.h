#pragma once

#include "app/AppValues.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

namespace velmora {

class Database;

// One extension of an inquiry's term. The inquiry's due_date holds the newest date, so the
// journal's colours, filters, reports and older programs all see it; this keeps the rest.
struct DueExtension {
    QDate original;
    QDate extended;
    QString reason;
    QString userName;
    QDateTime at;
};

namespace dueextensions {

// Oldest first; an older database without the table has none.
QList<DueExtension> list(Database& db, int year, qint64 inquiryId);

// Writes the new due date and its record in one transaction after checking, under the write
// lock, the stored due date and how many extensions there were. Throws Error with the
// clerk's sentence when refused (no reason, not a later date, too many extensions).
// Returns the stored due date it replaced.
QDate extend(Database& db, int year, qint64 inquiryId, const QDate& newDate, const QString& reason,
             const CurrentUser& user, int maxExtensions);

// "Срок продлён до 12.02.2026 (было 12.01.2026): причина" for the newest one, empty without.
QString summary(const QList<DueExtension>& list);

} // namespace dueextensions

} // namespace velmora
