#pragma once

#include "answers/PaymentQr.h"
#include "data/payments/PriceList.h"

#include <QByteArray>
#include <QDate>
#include <QString>

namespace velmora {

class Database;

// What an invoice needs of one inquiry.
struct InvoiceInquiry {
    int year = 0;
    qint64 id = 0;
    QString number; // as the journal shows it: prefix, number and "/count"
    QDate regDate;
    QString applicant;
    QString address;
    money::Kopecks price = 0;
    QList<ServiceLine> lines;
};

namespace invoice {

// The inquiry of a year by its registration number as the journal shows it ("12", "П-12",
// "12/2"). When several kinds share the number and no prefix tells them apart, the one with a
// price is taken; throws Error when there is none, or several with a price.
qint64 findInquiry(Database& db, int year, const QString& number);

InvoiceInquiry read(Database& db, int year, qint64 inquiryId);

// The code's fields for an inquiry: the sum is its price, the purpose names the inquiry, an
// applicant of two or three words is taken for a person's name.
PaymentRequest request(const InvoiceInquiry& inquiry, const QDate& today);

// The invoice: the shipped template filled with the office's details, the applicant, the
// services and the sum, and the QR code drawn into it. Throws Error (naming the field) when the
// details or the sum do not make a payment.
QByteArray rtf(Database& db, const InvoiceInquiry& inquiry, const QDate& today);

// Writes the invoice (.rtf) or only its QR code (.png), chosen by the file's extension.
// Throws Error for another extension or when the file cannot be written; a file that was there
// stays whole until the new one is complete.
void write(Database& db, int year, qint64 inquiryId, const QString& path, const QDate& today);

} // namespace invoice

} // namespace velmora
