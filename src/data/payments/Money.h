#pragma once

#include <QString>
#include <QVariant>

#include <optional>

namespace velmora::money {

// Sums of money are whole kopecks from the moment they are typed or read: binary floating point
// never takes part in adding them up, in the payment code or in a report.
using Kopecks = qint64;

// No single service, invoice or payment of an archive comes near it; anything above is a typing
// error (an extra digit, a date typed into the sum).
constexpr Kopecks kMaxSum = Kopecks(10'000'000) * 100;

// "1234", "1 234,5", "1234.56", "1 234,56 руб." -> kopecks. Empty optional with the reason in
// `why` for a text that is not a sum, has more than two kopeck digits, is negative or over
// kMaxSum. `what` names the field in the reason.
std::optional<Kopecks> parse(const QString& text, const QString& what, QString* why);

// "1 234,56" (a non-breaking thin gap is not used: the text goes into RTF and spreadsheets).
QString format(Kopecks sum);
// "1234.56", the rubles as a plain decimal.
QString decimal(Kopecks sum);

// The journal's price and prepaid columns hold rubles as a real number (other workstations'
// programs read them so). Each stored value is the nearest double to a whole number of
// kopecks, so rounding it back is exact.
Kopecks fromStored(const QVariant& rubles);
double toStored(Kopecks sum);

// Throws Error naming `what` when the sum is negative or above kMaxSum.
void check(Kopecks sum, const QString& what);

// The sum in words for a payment document: "Одна тысяча двести рублей 05 копеек".
QString inWords(Kopecks sum);

} // namespace velmora::money
