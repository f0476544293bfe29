#include "data/ReferenceUse.h"

#include "data/Database.h"

#include <QRegularExpression>
#include <QStringList>

namespace velmora {

int InquiriesUsing(Database& db, Reference reference, qint64 id)
{
    const char* column = reference == Reference::Kind    ? "inquiry_type"
                         : reference == Reference::Topic ? "topic_id"
                                                         : "status_id";
    // Only real year tables: the name is concatenated, so it must be one the program made.
    static const QRegularExpression yearTable(QStringLiteral("^inquiries\\d{4}$"));
    int total = 0;
    for (const QString& table : db.tables(QStringLiteral("inquiries%"))) {
        if (!yearTable.match(table).hasMatch())
            continue;
        total += db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?1").arg(table, QLatin1String(column)),
                           {id})
                     .toInt();
    }
    return total;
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
