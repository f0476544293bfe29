/*
 * Keeps the price list, its dated prices, the services charged on an inquiry and the payments on
 * it. These live in the tables services, service_prices, inquiry_services and payments, plus the
 * price and prepaid columns of the per-year inquiry tables. Reading functions return empty results
 * when those tables are absent, while every writing function starts with requireTables and throws
 * Error. Writes validate their input before opening an immediate transaction, then check inside it
 * that the service or inquiry still exists. Sums are whole kopecks in the new tables and reach the
 * journal columns through money::toStored.
 */
#include "data/payments/PriceList.h"

#include "app/Error.h"
#include "data/engine/Database.h"

#include <QDateTime>

namespace velmora::pricelist {

namespace {

const QString kDay = QStringLiteral("dd.MM.yyyy");

// The journal is split by year: inquiriesTable(2024) names the table inquiries2024.
QString inquiriesTable(int year) { return QStringLiteral("inquiries") + QString::number(year); }

void requireTables(Database& db)
{
    if (!present(db))
        throw Error(QStringLiteral("В базе данных нет таблиц прейскуранта: структура базы не обновлена.\n"
                                   "Перезапустите программу на рабочем месте с правом записи в папку базы."));
}

void requireInquiry(Database& db, int year, qint64 inquiryId)
{
    // Called after the caller's transaction has begun, so the check and the writes that follow
    // share it.
    if (db.rows(QStringLiteral("SELECT id FROM %1 WHERE id = ?1").arg(inquiriesTable(year)), {inquiryId}).isEmpty())
        throw Error(QStringLiteral("Обращение не найдено в журнале %1 года: возможно, его удалили на другом рабочем месте.").arg(year));
}

} // namespace

const QStringList& units()
{
    static const QStringList u = {QStringLiteral("запрос"), QStringLiteral("лист"), QStringLiteral("копия"), QStringLiteral("час")};
    return u;
}

bool present(Database& db)
{
    return db.tableExists(QStringLiteral("services")) && db.tableExists(QStringLiteral("service_prices"))
        && db.tableExists(QStringLiteral("inquiry_services")) && db.tableExists(QStringLiteral("payments"));
}

QList<Service> services(Database& db, bool withHidden)
{
    QList<Service> out;
    if (!present(db))
        return out;
    // Hidden services are read too and filtered below, so withHidden decides only what is
    // returned; the order is by name, then id.
    for (const QVariantList& r : db.rows(QStringLiteral("SELECT id, service_name, unit, inquiry_type, topic_id, hidden FROM services "
                                                        "ORDER BY service_name, id"))) {
        Service s{r.value(0).toLongLong(), r.value(1).toString(), r.value(2).toString(), r.value(3).toInt(),
                  r.value(4).toLongLong(), r.value(5).toInt() != 0};
        if (withHidden || !s.hidden)
            out.append(s);
    }
    return out;
}

qint64 saveService(Database& db, const Service& s)
{
    requireTables(db);
    // simplified() trims and collapses inner runs of whitespace, so names differing only in
    // spacing count as the same in the duplicate check.
    const QString name = s.name.simplified();
    if (name.isEmpty())
        throw Error(QStringLiteral("Укажите наименование услуги."));
    if (!units().contains(s.unit))
        throw Error(QStringLiteral("Единица услуги «%1» неизвестна: выберите одну из: %2.").arg(s.unit, units().join(QStringLiteral(", "))));
    Transaction tx(db, Transaction::Mode::Immediate);
    // The service's own row is excluded by its id; a new service with id 0 is compared with every
    // row whose id is not 0.
    const QVariant other = db.scalar(QStringLiteral("SELECT id FROM services WHERE service_name = ?1 AND id <> ?2"), {name, s.id});
    if (other.isValid())
        throw Error(QStringLiteral("Услуга «%1» уже есть в прейскуранте.").arg(name));
    qint64 id = s.id;
    // Zero or a negative id inserts a new row and returns the id the database assigned to it.
    if (id > 0) {
        db.exec(QStringLiteral("UPDATE services SET service_name = ?1, unit = ?2, inquiry_type = ?3, topic_id = ?4, hidden = ?5 WHERE id = ?6"),
                {name, s.unit, s.inquiryType, s.topicId, s.hidden ? 1 : 0, id});
    } else {
        db.exec(QStringLiteral("INSERT INTO services (service_name, unit, inquiry_type, topic_id, hidden) VALUES (?1, ?2, ?3, ?4, ?5)"),
                {name, s.unit, s.inquiryType, s.topicId, s.hidden ? 1 : 0});
        id = db.lastInsertId();
    }
    tx.commit();
    return id;
}

QList<ServicePrice> prices(Database& db, qint64 serviceId)
{
    QList<ServicePrice> out;
    if (!present(db))
        return out;
    for (const QVariantList& r : db.rows(QStringLiteral("SELECT valid_from, price FROM service_prices WHERE service_id = ?1 ORDER BY valid_from"),
                                         {serviceId}))
        out.append({serviceId, storedDate(r.value(0)), r.value(1).toLongLong()});
    return out;
}

void setPrice(Database& db, qint64 serviceId, const QDate& from, money::Kopecks price)
{
    requireTables(db);
    if (!from.isValid())
        throw Error(QStringLiteral("Укажите дату, с которой действует цена."));
    money::check(price, QStringLiteral("Цена"));
    Transaction tx(db, Transaction::Mode::Immediate);
    // Rechecked inside the transaction, so a service removed on another workstation meanwhile is
    // reported instead of getting a price row.
    if (!db.scalar(QStringLiteral("SELECT id FROM services WHERE id = ?1"), {serviceId}).isValid())
        throw Error(QStringLiteral("Услуга не найдена в прейскуранте: возможно, её удалили на другом рабочем месте."));
    // Delete then insert replaces a price set earlier for the same service and day; prices of
    // other days are kept.
    db.exec(QStringLiteral("DELETE FROM service_prices WHERE service_id = ?1 AND valid_from = ?2"), {serviceId, from});
    db.exec(QStringLiteral("INSERT INTO service_prices (service_id, valid_from, price) VALUES (?1, ?2, ?3)"), {serviceId, from, price});
    tx.commit();
}

std::optional<money::Kopecks> priceOn(Database& db, qint64 serviceId, const QDate& day)
{
    if (!present(db))
        return std::nullopt;
    // The newest price starting on or before the day wins. With 1 000,00 from day D1 and 1 500,00
    // from a later day D2, any day from D1 up to the day before D2 gives 1 000,00, and a day
    // before D1 gives nullopt.
    const QVariant v = db.scalar(QStringLiteral("SELECT price FROM service_prices WHERE service_id = ?1 AND valid_from <= ?2 "
                                                "ORDER BY valid_from DESC LIMIT 1"),
                                 {serviceId, day});
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    return v.toLongLong();
}

QList<ServiceLine> propose(Database& db, int inquiryType, qint64 topicId, int copies, int lists, const QDate& day)
{
    QList<ServiceLine> out;
    // services(db) leaves out hidden services, so they are never proposed.
    for (const Service& s : services(db)) {
        // A link that names another kind or topic rules the service out.
        if ((s.inquiryType && s.inquiryType != inquiryType) || (s.topicId && s.topicId != topicId))
            continue;
        // A kind or topic of 0 is no link and matches any inquiry. Copy and sheet services take
        // the counts given. A linked service counted in another unit gets 1, while an unlinked one
        // keeps 0 and is skipped below.
        int quantity = 0;
        if (s.unit == QStringLiteral("копия"))
            quantity = copies;
        else if (s.unit == QStringLiteral("лист"))
            quantity = lists;
        else if (s.inquiryType || s.topicId)
            quantity = 1; // an unlinked per-inquiry or hourly service is the clerk's choice
        if (quantity <= 0)
            continue;
        const std::optional<money::Kopecks> price = priceOn(db, s.id, day);
        if (!price)
            continue;
        // Quantities above kMaxQuantity are cut to it, so saveLines accepts the line. The price is
        // the one valid on `day`.
        out.append({s.id, s.name, s.unit, qMin(quantity, kMaxQuantity), *price});
    }
    return out;
}

QList<ServiceLine> lines(Database& db, int year, qint64 inquiryId)
{
    QList<ServiceLine> out;
    if (!present(db))
        return out;
    // The LEFT JOIN keeps a line whose service row is missing, with an empty name and unit. The
    // price is the one stored on the line, not the list's current one.
    for (const QVariantList& r : db.rows(QStringLiteral("SELECT l.service_id, s.service_name, s.unit, l.quantity, l.price "
                                                        "FROM inquiry_services l LEFT JOIN services s ON s.id = l.service_id "
                                                        "WHERE l.year = ?1 AND l.inquiry_id = ?2 ORDER BY l.id"),
                                         {year, inquiryId}))
        out.append({r.value(0).toLongLong(), r.value(1).toString(), r.value(2).toString(), r.value(3).toInt(), r.value(4).toLongLong()});
    return out;
}

money::Kopecks total(const QList<ServiceLine>& list)
{
    money::Kopecks sum = 0;
    for (const ServiceLine& l : list)
        sum += l.sum();
    return sum;
}

money::Kopecks saveLines(Database& db, int year, qint64 inquiryId, const QList<ServiceLine>& list)
{
    requireTables(db);
    // Every line is validated before the transaction opens, so an invalid line leaves the stored
    // lines untouched.
    for (const ServiceLine& l : list) {
        if (l.quantity < 1 || l.quantity > kMaxQuantity)
            throw Error(QStringLiteral("Количество услуги «%1» должно быть от 1 до %2.").arg(l.name).arg(kMaxQuantity));
        money::check(l.price, QStringLiteral("Цена услуги «%1»").arg(l.name));
        // Each line's sum is checked, not only the total, so the error names the line. The price
        // and quantity limits keep price times quantity within qint64.
        money::check(l.sum(), QStringLiteral("Сумма услуги «%1»").arg(l.name));
    }
    const money::Kopecks sum = total(list);
    money::check(sum, QStringLiteral("Итого"));
    Transaction tx(db, Transaction::Mode::Immediate);
    requireInquiry(db, year, inquiryId);
    // All old lines are deleted and the list is inserted anew, in its order. An empty list clears
    // them and sets the price to 0.
    db.exec(QStringLiteral("DELETE FROM inquiry_services WHERE year = ?1 AND inquiry_id = ?2"), {year, inquiryId});
    for (const ServiceLine& l : list)
        db.exec(QStringLiteral("INSERT INTO inquiry_services (year, inquiry_id, service_id, quantity, price) VALUES (?1, ?2, ?3, ?4, ?5)"),
                {year, inquiryId, l.serviceId, l.quantity, l.price});
    // The journal's price column gets the total in rubles as a real number.
    db.exec(QStringLiteral("UPDATE %1 SET price = ?1 WHERE id = ?2").arg(inquiriesTable(year)), {money::toStored(sum), inquiryId});
    tx.commit();
    return sum;
}

money::Kopecks recordPayment(Database& db, int year, qint64 inquiryId, const Payment& p, const CurrentUser& user, const QDate& today)
{
    requireTables(db);
    if (p.amount <= 0)
        throw Error(QStringLiteral("Укажите сумму оплаты больше нуля."));
    money::check(p.amount, QStringLiteral("Сумма оплаты"));
    if (!p.paidOn.isValid())
        throw Error(QStringLiteral("Укажите дату оплаты."));
    // An invalid `today` skips the future-date check.
    if (today.isValid() && p.paidOn > today)
        throw Error(QStringLiteral("Дата оплаты (%1) не может быть позже сегодняшней.").arg(p.paidOn.toString(kDay)));
    Transaction tx(db, Transaction::Mode::Immediate);
    requireInquiry(db, year, inquiryId);
    // The new prepaid sum is recomputed from the payments rows inside the transaction, not taken
    // from the journal's prepaid column. Earlier payments of 1 000,00 and 500,00 plus a new 250,00
    // give 175000 kopecks.
    const money::Kopecks before =
        db.scalar(QStringLiteral("SELECT COALESCE(SUM(amount), 0) FROM payments WHERE year = ?1 AND inquiry_id = ?2"), {year, inquiryId}).toLongLong();
    const money::Kopecks paid = before + p.amount;
    money::check(paid, QStringLiteral("Оплачено всего"));
    // The user's name is stored on the row; payments() reads it back from there.
    db.exec(QStringLiteral("INSERT INTO payments (year, inquiry_id, paid_on, amount, doc_number, user_id, user_name, created_at) "
                           "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"),
            {year, inquiryId, p.paidOn, p.amount, p.document.trimmed(), int(user.id), user.name,
             QDateTime::currentDateTime().toString(Qt::ISODate)});
    db.exec(QStringLiteral("UPDATE %1 SET prepaid = ?1 WHERE id = ?2").arg(inquiriesTable(year)), {money::toStored(paid), inquiryId});
    tx.commit();
    return paid;
}

QList<Payment> payments(Database& db, int year, qint64 inquiryId)
{
    QList<Payment> out;
    if (!present(db))
        return out;
    // Ordered by id, which is the order of recording; paymentSummary takes the last element as the
    // newest.
    for (const QVariantList& r : db.rows(QStringLiteral("SELECT paid_on, amount, doc_number, user_name FROM payments "
                                                        "WHERE year = ?1 AND inquiry_id = ?2 ORDER BY id"),
                                         {year, inquiryId}))
        out.append({storedDate(r.value(0)), r.value(1).toLongLong(), r.value(2).toString(), r.value(3).toString()});
    return out;
}

QString paymentSummary(const QList<Payment>& list)
{
    if (list.isEmpty())
        return {};
    // The total covers every payment, while the date and document are the last one's. Payments of
    // 1 000,00 and 500,00 give "Оплачено 1 500,00 руб." with the second one's date.
    money::Kopecks sum = 0;
    for (const Payment& p : list)
        sum += p.amount;
    const Payment& last = list.last();
    QString s = QStringLiteral("Оплачено %1 руб. %2").arg(money::format(sum), last.paidOn.toString(kDay));
    // The document part is left out when the last payment has none, even if an earlier one had.
    if (!last.document.isEmpty())
        s += QStringLiteral(", документ № ") + last.document;
    return s;
}

} // namespace velmora::pricelist
