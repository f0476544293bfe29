/*
 * Builds the journal's filter conditions as SQL fragments with named parameters, and also an
 * in-memory search predicate. quick, answerTime, parameter and selection each return a
 * FilterCondition whose text may contain {year}, which JoinConditions replaces with the working
 * year before the fragments are ANDed together. searchPredicate instead returns a function that is
 * run on each loaded row.
 */
#include "data/journal/JournalFilters.h"

#include "data/engine/Database.h"

namespace velmora::filters {

QDate nextMonday(const QDate& today)
{
    // Qt: Monday 1 .. Sunday 7.
    const int dow = today.dayOfWeek();
    // Wednesday (3) gives today plus 5 days, which is Monday. Sunday gives the next day. Monday
    // (1) gives the Monday a week later.
    return dow == 7 ? today.addDays(1) : today.addDays(8 - dow);
}

FilterCondition quick(Quick which, const QDate& today)
{
    switch (which) {
    case Quick::Control:
        return {QStringLiteral("control = 1"), {}};
    case Quick::Active:
        // A NULL result_id satisfies none of these comparisons, so such rows fall outside every
        // quick filter that tests it.
        return {QStringLiteral("result_id < 1"), {}};
    case Quick::DueSoon:
        // The window includes both ends: on the 10th it covers the 10th to the 15th.
        return {QStringLiteral("(result_id < 1) AND (due_date BETWEEN :menu_from AND :menu_to)"),
                {{QStringLiteral(":menu_from"), today}, {QStringLiteral(":menu_to"), today.addDays(5)}}};
    case Quick::ExpiresToday:
        // ExpiresToday, ExpiresTomorrow and ExpiresThisWeek match result_id exactly 0, while
        // Active, DueSoon and OverDue match anything below 1.
        return {QStringLiteral("result_id = 0 AND due_date = :menu_day"), {{QStringLiteral(":menu_day"), today}}};
    case Quick::ExpiresTomorrow:
        return {QStringLiteral("result_id = 0 AND due_date = :menu_day"),
                {{QStringLiteral(":menu_day"), today.addDays(1)}}};
    case Quick::ExpiresThisWeek:
        // The test is "before next Monday", so dates already past are included too.
        return {QStringLiteral("result_id = 0 AND due_date < :menu_day"),
                {{QStringLiteral(":menu_day"), nextMonday(today)}}};
    case Quick::OverDue:
        return {QStringLiteral("result_id < 1 AND due_date < :menu_day"), {{QStringLiteral(":menu_day"), today}}};
    }
    // This is reached only for a value outside the enum, and it gives empty text.
    return {};
}

FilterCondition answerTime(int tag, const Database& db)
{
    // Tag 10 gives "(result - reg) < 10", tag -30 gives "> 30", and tag 0 gives "> 0". The engine
    // supplies the day-number expressions, so the difference is in days.
    const QString sign = tag > 0 ? QStringLiteral("<") : QStringLiteral(">");
    const int days = tag > 0 ? tag : -tag;
    return {QStringLiteral("(%1 - %2) %3 %4")
                .arg(db.engine().dayNumber(QStringLiteral("result_date")), db.engine().dayNumber(QStringLiteral("reg_date")), sign)
                .arg(days),
            {}};
}

QString lookupName(int index)
{
    static const char* const names[] = {"user", "topic", "source", "status", "result", "sentby"};
    // An index outside 0..5 gives an empty name.
    return index >= 0 && index < 6 ? QString::fromLatin1(names[index]) : QString();
}

namespace {

// Ids come from the reference lists; anything that is not a whole number is dropped.
QStringList numericIds(const QStringList& ids)
{
    QStringList out;
    for (const QString& id : ids) {
        bool ok = false;
        // Each id is parsed and printed again, so " 12" becomes "12" and "abc" is dropped. The
        // list that selection splices into the SQL therefore holds only printed integers.
        const qint64 n = id.trimmed().toLongLong(&ok);
        if (ok)
            out << QString::number(n);
    }
    return out;
}

} // namespace

FilterCondition parameter(int position, const QString& id)
{
    // "NULL" at position 0 means no executive anywhere: neither a user_id on the inquiry nor any
    // executives row for it.
    if (position == 0 && id == QLatin1String("NULL"))
        return {QStringLiteral("(user_id IS NULL OR user_id = 0) AND id NOT IN "
                               "(SELECT inquiry_id FROM executives{year} WHERE inquiry_id IS NOT NULL)"),
                {}};
    bool ok = false;
    const qint64 n = id.toLongLong(&ok);
    // An id that is not a number gives an empty condition.
    if (!ok)
        return {};
    const QVariantMap p{{QStringLiteral(":param_id"), n}};
    // Position 0 goes through the executives table and position 5 through orders. Positions 1 to 4
    // use the inquiry's own column; for example, 2 gives "source_id = :param_id".
    switch (position) {
    case 0:
        return {QStringLiteral("id IN (SELECT inquiry_id FROM executives{year} WHERE user_id = :param_id)"), p};
    case 5:
        return {QStringLiteral("id IN (SELECT inquiry_id FROM orders{year} WHERE user_id = :param_id)"), p};
    case 1:
    case 2:
    case 3:
    case 4:
        return {lookupName(position) + QStringLiteral("_id = :param_id"), p};
    default:
        return {};
    }
}

FilterCondition selection(int period, const QDate& start, const QDate& end, int parameter, const QStringList& ids)
{
    FilterCondition c;
    QString periodText;
    // Period 2, or any other value, adds no date condition.
    if (period == 0 || period == 1) {
        periodText = (period == 0 ? QStringLiteral("reg_date") : QStringLiteral("result_date"))
            + QStringLiteral(" BETWEEN :sel_from AND :sel_to");
        c.params.insert(QStringLiteral(":sel_from"), start);
        c.params.insert(QStringLiteral(":sel_to"), end);
    }
    const QStringList values = numericIds(ids);
    // With no usable ids only the period remains, and that may itself be empty text.
    if (values.isEmpty()) {
        c.text = periodText;
        return c;
    }
    const QString list = values.join(QStringLiteral(", "));
    // The selection panel's last parameter is the way the answer was sent.
    static const char* const names[] = {"user", "topic", "source", "status", "result", "sentby"};
    QString cond;
    // A parameter of 0 or below goes through executives, and a value above 5 is clamped to sentby.
    // For example, parameter 3 with ids {"4","7"} gives "status_id IN (4, 7)".
    if (parameter <= 0)
        cond = QStringLiteral("id IN (SELECT inquiry_id FROM executives{year} WHERE user_id IN (%1))").arg(list);
    else
        cond = QString::fromLatin1(names[qMin(parameter, 5)]) + QStringLiteral("_id IN (%1)").arg(list);
    c.text = periodText.isEmpty() ? cond : periodText + QStringLiteral(" AND ") + cond;
    return c;
}

Dataset::Predicate searchPredicate(const Dataset& journal, SearchOption option, const QString& text)
{
    // The needle is case-folded once here; each cell is compared through row.foldedText.
    const QString needle = text.toCaseFolded();
    // A column the journal lacks gives index -1, which the predicate skips.
    auto col = [&](const char* name) { return journal.fieldIndex(QString::fromLatin1(name)); };
    enum Match { Prefix, Equal, Contains };
    auto test = [needle](QStringView v, Match m) {
        switch (m) {
        case Prefix:
            return v.startsWith(needle);
        case Equal:
            return v == needle;
        default:
            return v.contains(needle);
        }
    };
    struct Target {
        int col;
        Match match;
    };
    QVector<Target> targets;
    switch (option) {
    case SearchOption::Declarant:
        targets = {{col("declarant"), Prefix}};
        break;
    case SearchOption::Subject:
        targets = {{col("subject"), Prefix}};
        break;
    case SearchOption::OutNumber:
        targets = {{col("out_num"), Equal}};
        break;
    case SearchOption::Notes:
        targets = {{col("notes"), Contains}};
        break;
    case SearchOption::Address:
        targets = {{col("address"), Contains}};
        break;
    case SearchOption::SentNumber:
        targets = {{col("sent_num"), Equal}};
        break;
    case SearchOption::AllFields:
        targets = {{col("subject"), Contains}, {col("declarant"), Contains}, {col("content"), Contains},
                   {col("address"), Contains}};
        break;
    case SearchOption::RegNumber:
        // No in-memory predicate is built for the registration number; an empty Predicate is
        // returned.
        return {};
    }
    // One buffer for every cell of the scan: a search over all fields reads hundreds of
    // thousands of them.
    return [targets, test, scratch = QString()](const Dataset::Row& row) mutable {
        for (const Target& t : targets) {
            // NULL cells never match, and a row matches as soon as any one target does.
            if (t.col >= 0 && !row.isNull(t.col) && test(row.foldedText(t.col, scratch), t.match))
                return true;
        }
        return false;
    };
}

} // namespace velmora::filters
