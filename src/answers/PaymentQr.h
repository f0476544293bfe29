#pragma once

#include "data/payments/Money.h"
#include "data/payments/PayeeDetails.h"

#include <QByteArray>
#include <QDate>
#include <QString>

namespace velmora {

// What a payment code says besides the payee's details. Empty fields are left out.
struct PaymentRequest {
    money::Kopecks sum = 0;
    QString purpose;
    QString lastName, firstName, middleName; // a person paying
    QString payerAddress;
    QString docNumber; // the invoice's number
    QDate docDate;
};

namespace paymentqr {

// The payment line of a Russian bank transfer code in its UTF-8 variant:
// "ST00012|Name=…|PersonalAcc=…|BankName=…|BIC=…|CorrespAcc=…|Sum=<kopecks>|Purpose=…", then
// PayeeINN, KPP, CBC, OKTMO, LastName, FirstName, MiddleName, PayerAddress, DocNo, DocDate when
// given. A "|" in a value would end its field early, so it becomes "/"; line breaks become
// blanks. Throws Error (naming the field) when the details are not fit for a payment.
QByteArray payload(const PayeeDetails& payee, const PaymentRequest& request);

// The code of a payload as a PNG picture: black modules on white, `scale` pixels each, with
// the quiet zone of four modules the readers need. Throws Error when it does not fit a code.
QByteArray png(const QByteArray& payload, int scale = 6);
// The size in pixels of that picture's side.
int pngSide(const QByteArray& pngData);

// The picture as an RTF \pict group of `sideMm` millimetres.
QByteArray rtfPicture(const QByteArray& pngData, int sideMm = 50);

} // namespace paymentqr

} // namespace velmora
