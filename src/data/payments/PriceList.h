#pragma once

#include "app/AppValues.h"
#include "data/payments/Money.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace velmora {

class Database;

// One service of the price list. A service linked to a kind of inquiry or a topic (0: none) is
// proposed for the inquiries of that kind or topic.
struct Service {
    qint64 id = 0;
    QString name;
    QString unit;
    int inquiryType = 0;
    qint64 topicId = 0;
    bool hidden = false;
};

// A price of a service from a day on; the newest one not after a day is the price of that day.
struct ServicePrice {
    qint64 serviceId = 0;
    QDate from;
    money::Kopecks price = 0;
};

// A service rendered on an inquiry: the price is the one of the day it was put on the inquiry,
// so a later change of the price list leaves it as it was.
struct ServiceLine {
    qint64 serviceId = 0;
    QString name;
    QString unit;
    int quantity = 1;
    money::Kopecks price = 0;
    money::Kopecks sum() const { return price * quantity; }
};

// A payment recorded on an inquiry.
struct Payment {
    QDate paidOn;
    money::Kopecks amount = 0;
    QString document;
    QString userName;
};

namespace pricelist {

// The units a service is counted in.
const QStringList& units();

// Biggest quantity of one line: more is a typing error.
constexpr int kMaxQuantity = 100000;

// Whether the database has the price list's tables (an older database not yet migrated has not).
bool present(Database& db);

QList<Service> services(Database& db, bool withHidden = false);
// Adds a service or changes one (id > 0); returns its id. Throws Error when the name is empty,
// the unit unknown or another service has the name.
qint64 saveService(Database& db, const Service& service);

// The prices of a service, oldest first.
QList<ServicePrice> prices(Database& db, qint64 serviceId);
// Sets the price of a service from a day on (replacing a price set for the same day).
void setPrice(Database& db, qint64 serviceId, const QDate& from, money::Kopecks price);
// The price on a day; nullopt when the service had no price yet.
std::optional<money::Kopecks> priceOn(Database& db, qint64 serviceId, const QDate& day);

// The services proposed for a new paid inquiry of a kind and topic registered on `day`, with
// quantities: a copy-counted service takes copies_count, a sheet-counted one lists_count,
// others 1. Services without a price on that day are left out.
QList<ServiceLine> propose(Database& db, int inquiryType, qint64 topicId, int copies, int lists, const QDate& day);

// The services stored on an inquiry.
QList<ServiceLine> lines(Database& db, int year, qint64 inquiryId);
money::Kopecks total(const QList<ServiceLine>& lines);

// Replaces an inquiry's services and writes their total into its `price`, in one transaction.
// Throws Error naming the line when a quantity or a sum is out of range. Returns the total.
money::Kopecks saveLines(Database& db, int year, qint64 inquiryId, const QList<ServiceLine>& lines);

// Records a payment: a row of `payments` and the inquiry's `prepaid` := all payments' sum,
// in one transaction (the change history records the new prepaid). Throws Error for a sum of 0,
// a negative one or one over the limit, a day in the future, or a missing inquiry. Returns the
// new prepaid sum.
money::Kopecks recordPayment(Database& db, int year, qint64 inquiryId, const Payment& payment, const CurrentUser& user,
                             const QDate& today);
QList<Payment> payments(Database& db, int year, qint64 inquiryId);

// "Оплачено 1 500,00 руб. 12.03.2026, п/п № 17" for the newest payment, empty without.
QString paymentSummary(const QList<Payment>& list);

} // namespace pricelist

} // namespace velmora
