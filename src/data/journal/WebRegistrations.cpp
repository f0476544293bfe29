/*
 * Looks up which yearly inquiry table already holds a web registration, and refuses a second one.
 * inquiryYearTables lists the year tables newest first, webRegistration queries them in that order
 * until one holds the web id, and refuseSecondWebRegistration throws when that lookup finds a
 * record.
 */
#include "data/DataModule.h"

#include <QRegularExpression>

#include <algorithm>
#include <functional>

namespace velmora {

QStringList DataModule::inquiryYearTables()
{
    QStringList tables;
    // The LIKE pattern accepts any name starting with "inquiries"; this keeps only those ending in
    // exactly four digits.
    static const QRegularExpression yearTable(QStringLiteral("^inquiries\\d{4}$"));
    for (const QString& t : m_db.tables(QStringLiteral("inquiries%")))
        if (yearTable.match(t).hasMatch())
            tables << t;
    // All names share one width, so descending text order is descending year order and the newest
    // year is searched first.
    std::sort(tables.begin(), tables.end(), std::greater<>());
    return tables;
}

QString DataModule::WebRegistration::text() const
{
    return number + QStringLiteral(" от ") + regDate.toString(QStringLiteral("dd.MM.yyyy"));
}

DataModule::WebRegistration DataModule::webRegistration(qint64 webId)
{
    WebRegistration found;
    if (webId <= 0)
        return found;
    // Once its result is reported the record keeps the id negated; it is registered all the same.
    for (const QString& table : inquiryYearTables()) {
        const auto rows = m_db.rows(QStringLiteral("SELECT id, inquiry_type, reg_id, count, reg_date FROM ") + table
                                        + QStringLiteral(" WHERE web_id = ?1 OR web_id = ?2 ORDER BY id LIMIT 1"),
                                    {webId, -webId});
        if (rows.isEmpty())
            continue;
        const QVariantList& r = rows.first();
        // Skips the nine letters of "inquiries", so "inquiries2023" yields 2023.
        found.year = table.mid(9).toInt();
        found.id = r.value(0).toLongLong();
        found.number = FullRegNumber(r.value(1).toLongLong(), r.value(2).toLongLong(), r.value(3).toLongLong());
        // Keeps only the yyyy-MM-dd part, dropping any time that follows.
        found.regDate = QDate::fromString(r.value(4).toString().left(10), Qt::ISODate);
        return found;
    }
    return found;
}

void DataModule::refuseSecondWebRegistration(qint64 webId)
{
    const WebRegistration r = webRegistration(webId);
    // A positive id means a record was found.
    if (r.id > 0)
        throw WebInquiryRegistered(webId, r.year, r.id, r.text());
}

} // namespace velmora
