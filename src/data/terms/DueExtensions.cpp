/*
 * Keeps and reads the history of due-date extensions in the due_extensions table, keyed by year
 * and inquiry id. extend validates its input, then in an Immediate transaction reads the inquiry's
 * stored due date, counts earlier extensions, and both updates due_date and appends a history row,
 * so the inquiry itself always carries the newest date. list returns the history in insertion
 * order and summary turns it into one line. A database without the table gives an empty list, but
 * extend throws.
 */
#include "data/terms/DueExtensions.h"

#include "app/Error.h"
#include "data/engine/Database.h"

namespace velmora::dueextensions {

namespace {

const QString kDay = QStringLiteral("dd.MM.yyyy");

} // namespace

// created_at is parsed from the ISO text that extend writes; a value that does not parse gives an
// invalid QDateTime.
QList<DueExtension> list(Database& db, int year, qint64 inquiryId)
{
    QList<DueExtension> out;
    if (!db.tableExists(QStringLiteral("due_extensions")))
        return out;
    const auto rows = db.rows(QStringLiteral("SELECT original_date, new_date, reason, user_name, created_at "
                                             "FROM due_extensions WHERE year = ?1 AND inquiry_id = ?2 ORDER BY id"),
                              {year, inquiryId});
    for (const QVariantList& r : rows)
        out.append({storedDate(r.value(0)), storedDate(r.value(1)), r.value(2).toString(), r.value(3).toString(),
                    QDateTime::fromString(r.value(4).toString(), Qt::ISODate)});
    return out;
}

QDate extend(Database& db, int year, qint64 inquiryId, const QDate& newDate, const QString& reason,
             const CurrentUser& user, int maxExtensions)
{
    // The input checks come before the transaction, so a refusal for missing input takes no write
    // lock.
    if (reason.trimmed().isEmpty())
        throw Error(QStringLiteral("Укажите причину продления срока."));
    if (!newDate.isValid())
        throw Error(QStringLiteral("Укажите новую дату срока исполнения."));
    if (!db.tableExists(QStringLiteral("due_extensions")))
        throw Error(QStringLiteral("В базе данных нет таблицы продлений сроков: структура базы не обновлена.\n"
                                   "Перезапустите программу на рабочем месте с правом записи в папку базы."));
    // Example: year 2025 reads and updates inquiries2025.
    const QString table = QStringLiteral("inquiries") + QString::number(year);
    // Immediate: two workstations extending at once see each other's count.
    Transaction tx(db, Transaction::Mode::Immediate);
    const auto rows = db.rows(QStringLiteral("SELECT due_date FROM %1 WHERE id = ?1").arg(table), {inquiryId});
    if (rows.isEmpty())
        throw Error(QStringLiteral("Обращение не найдено в журнале %1 года: возможно, его удалили на другом рабочем месте.").arg(year));
    const QDate original = storedDate(rows.first().value(0));
    // With maxExtensions 2 and two rows already recorded the call is refused; with maxExtensions 0
    // every extension is refused.
    const int done = db.scalar(QStringLiteral("SELECT COUNT(*) FROM due_extensions WHERE year = ?1 AND inquiry_id = ?2"),
                               {year, inquiryId})
                         .toInt();
    if (done >= maxExtensions)
        throw Error(maxExtensions == 1 ? QStringLiteral("Срок исполнения этого обращения уже продлевался: продлить его можно только один раз.")
                                       : QStringLiteral("Срок исполнения этого обращения продлевался уже %1 раз(а): больше продлевать нельзя.").arg(done));
    // An empty stored due date accepts any valid new date; otherwise the new date must be strictly
    // later, so the same day is refused.
    if (original.isValid() && newDate <= original)
        throw Error(QStringLiteral("Новый срок (%1) должен быть позже нынешнего (%2).")
                        .arg(newDate.toString(kDay), original.toString(kDay)));
    // The update and the history row share the transaction, so the due date and its record change
    // together or not at all.
    db.exec(QStringLiteral("UPDATE %1 SET due_date = ?1 WHERE id = ?2").arg(table), {newDate, inquiryId});
    db.exec(QStringLiteral("INSERT INTO due_extensions (year, inquiry_id, original_date, new_date, reason, user_id, "
                           "user_name, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"),
            {year, inquiryId, original.isValid() ? QVariant(original) : QVariant(), newDate, reason.trimmed(),
             int(user.id), user.name, QDateTime::currentDateTime().toString(Qt::ISODate)});
    tx.commit();
    // May be an invalid QDate when the inquiry had no due date; the history row then stores NULL
    // for it.
    return original;
}

// Example: extensions 10.01→20.01 and then 20.01→30.01 give "до 30.01 (было 10.01)" with the
// second extension's reason.
QString summary(const QList<DueExtension>& list)
{
    if (list.isEmpty())
        return {};
    const DueExtension& last = list.last();
    // "было" names the term before the first extension: that is what the law counts from.
    const QDate before = list.first().original;
    return QStringLiteral("Срок продлён до %1 (было %2): %3")
        .arg(last.extended.toString(kDay), before.isValid() ? before.toString(kDay) : QStringLiteral("—"), last.reason);
}

} // namespace velmora::dueextensions
