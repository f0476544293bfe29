/*
 * Counts inquiries per reference-book group for the chart window. kDimensions maps each dimension
 * index to its title, the inquiry column holding the group id, the reference table and that
 * table's name column. CountForChart checks the dimension and date kind. It then builds one SELECT
 * for each inquiriesYYYY table that exists in the period, joins them with UNION ALL, and counts
 * the rows grouped against the reference table.
 */
#include "data/journal/ChartCounts.h"

#include "app/Error.h"
#include "data/engine/Database.h"

#include <QStringList>

namespace velmora {

namespace {

struct DimensionInfo {
    const char* title;
    const char* column;    // the inquiry's column that names the group
    const char* reference; // the reference table
    const char* nameColumn;
};
// The rows follow the ChartDimension values, because the dimension number indexes this array
// directly.
const DimensionInfo kDimensions[kChartDimensions] = {
    {"вида обращения (журнала)", "inquiry_type", "v_inqtype", "name"},
    {"темы обращения", "topic_id", "v_topic", "topic_name"},
    {"результата ответа", "result_id", "v_result", "result_name"},
    {"исполнителя", "user_id", "v_user", "user_name"},
    {"статуса заявителя", "status_id", "v_status", "status_name"},
    {"категории обращения", "source_id", "v_source", "source_name"},
};

} // namespace

QString chartDimensionTitle(int dimension)
{
    return dimension >= 0 && dimension < kChartDimensions ? QString::fromUtf8(kDimensions[dimension].title) : QString();
}

QList<ChartGroup> CountForChart(Database& db, int kind, int dimension, const QDate& start, const QDate& end,
                                int dateKind)
{
    if (dimension < 0 || dimension >= kChartDimensions)
        throw Error(QStringLiteral("Не выбрано, по какому признаку строить диаграмму."));
    if (dateKind != ChartByRegistration && dateKind != ChartByExecution)
        throw Error(QStringLiteral("Неизвестный вид даты диаграммы: %1.").arg(dateKind));
    // An invalid or reversed period gives an empty list, not an error.
    if (!start.isValid() || !end.isValid() || start > end)
        return {};
    const DimensionInfo& d = kDimensions[dimension];
    const QString dateColumn = dateKind == ChartByExecution ? QStringLiteral("result_date") : QStringLiteral("reg_date");

    // Only fixed fragments and the checked year become part of the statement.
    QStringList parts;
    QVariantList params;
    // The loop runs from the start year, at least 1, to the end year, at most 9999. For example,
    // 2023-11-01..2024-02-29 reads inquiries2023 and inquiries2024, whichever exist.
    for (int y = std::max(start.year(), 1); y <= end.year() && y <= 9999; ++y) {
        const QString table = QStringLiteral("inquiries") + QString::number(y);
        if (!db.tableExists(table))
            continue;
        QString part = QStringLiteral("SELECT %1 AS g FROM %2 WHERE %3 BETWEEN ? AND ?")
                           .arg(QLatin1String(d.column), table, dateColumn);
        // Each part appends its own two dates, plus the kind when one is set, so the values follow
        // the placeholders' order across the whole union.
        params << start.toString(Qt::ISODate) << end.toString(Qt::ISODate);
        if (kind > 0) {
            part += QStringLiteral(" AND inquiry_type = ?");
            params << kind;
        }
        parts << part;
    }
    if (parts.isEmpty())
        return {};
    // The inner JOIN drops inquiries whose group id is NULL or has no reference row. Grouping by
    // u.g as well as the name keeps two reference rows with the same name apart.
    const QString sql = QStringLiteral("SELECT COUNT(*) AS value, r.%1 FROM (%2) u JOIN %3 r ON r.id = u.g "
                                       "GROUP BY u.g, r.%1 ORDER BY value, r.%1, u.g")
                            .arg(QLatin1String(d.nameColumn), parts.join(QStringLiteral(" UNION ALL ")),
                                 QLatin1String(d.reference));
    QList<ChartGroup> groups;
    for (const QVariantList& row : db.rows(sql, params))
        groups.append({row.value(0).toLongLong(), row.value(1).toString()});
    return groups;
}

} // namespace velmora
