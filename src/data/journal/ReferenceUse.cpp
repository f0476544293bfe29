/*
 * Counts the inquiries that point at a kind, topic or status row across every year table, and
 * moves them to another row. yearTables keeps only tables named "inquiries" plus four digits, and
 * inquiryColumn picks the column for each reference. InquiriesUsing sums the per-table counts.
 * ReplaceReference repoints every referrer inside one immediate transaction and then deletes the
 * old row. UsedInInquiries words a count in Russian.
 */
#include "data/journal/ReferenceUse.h"

#include "app/Error.h"
#include "data/engine/Database.h"

#include <QRegularExpression>
#include <QStringList>

namespace velmora {

namespace {

const char* inquiryColumn(Reference reference)
{
    // Any value other than Kind or Topic maps to status_id.
    return reference == Reference::Kind    ? "inquiry_type"
           : reference == Reference::Topic ? "topic_id"
                                           : "status_id";
}

// Only real year tables: the name is concatenated, so it must be one the program made.
QStringList yearTables(Database& db)
{
    static const QRegularExpression yearTable(QStringLiteral("^inquiries\\d{4}$"));
    QStringList out;
    // The LIKE pattern only narrows the list; the regex then rejects names such as "inquiries_old"
    // or "inquiries20241".
    for (const QString& table : db.tables(QStringLiteral("inquiries%")))
        if (yearTable.match(table).hasMatch())
            out << table;
    return out;
}

} // namespace

int InquiriesUsing(Database& db, Reference reference, qint64 id)
{
    int total = 0;
    // With no year tables the total is 0.
    for (const QString& table : yearTables(db))
        total += db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?1").arg(table, QLatin1String(inquiryColumn(reference))),
                           {id})
                     .toInt();
    return total;
}

void ReplaceReference(Database& db, Reference reference, qint64 from, qint64 to)
{
    if (reference == Reference::Kind)
        throw Error(QStringLiteral("Вид обращений не заменяется другим: у обращений изменились бы нумерация и папка ответов."));
    if (from == to)
        throw Error(QStringLiteral("Запись нельзя заменить ею самой."));
    const QString book = reference == Reference::Topic ? QStringLiteral("v_topic") : QStringLiteral("v_status");
    // The transaction starts before the existence check, so the check and all the updates run
    // under one write lock.
    Transaction tx(db, Transaction::Mode::Immediate);
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE id = ?1").arg(book), {to}).toInt() == 0)
        throw Error(QStringLiteral("Запись, на которую переносятся обращения, уже удалена из справочника."));
    for (const QString& table : yearTables(db))
        db.exec(QStringLiteral("UPDATE %1 SET %2 = ?1 WHERE %2 = ?2").arg(table, QLatin1String(inquiryColumn(reference))),
                {to, from});
    if (reference == Reference::Topic) {
        db.exec(QStringLiteral("UPDATE v_inqtype SET topic_default = ?1 WHERE topic_default = ?2"), {to, from});
        db.exec(QStringLiteral("UPDATE templates SET topic_id = ?1 WHERE topic_id = ?2"), {to, from});
        db.exec(QStringLiteral("UPDATE a_templates SET topic_id = ?1 WHERE topic_id = ?2"), {to, from});
    } else {
        // For a status, the organisations table's status column also points at the book.
        db.exec(QStringLiteral("UPDATE organisations SET status = ?1 WHERE status = ?2"), {to, from});
    }
    // The old row is deleted only after every referrer has been moved.
    db.exec(QStringLiteral("DELETE FROM %1 WHERE id = ?1").arg(book), {from});
    tx.commit();
}

QString UsedInInquiries(int count)
{
    // The prepositional case has one form for 1, 21, 31 ... (but not 11) and one for the rest.
    const bool singular = count % 10 == 1 && count % 100 != 11;
    return QStringLiteral("используется в %1 %2")
        .arg(count)
        .arg(singular ? QStringLiteral("обращении") : QStringLiteral("обращениях"));
}

} // namespace velmora
