#pragma once

#include <QString>
#include <QStringList>

namespace velmora {

class Database;

// The office's bank details that payment documents carry: the rows payee_* of `settings`.
// KBK and OKTMO are for budget institutions only and may stay empty.
struct PayeeDetails {
    QString name;
    QString inn;
    QString kpp;
    QString account;
    QString bank;
    QString bic;
    QString corrAccount;
    QString kbk;
    QString oktmo;
};

namespace payee {

// The settings keys in the order of the fields above.
const QStringList& keys();

PayeeDetails read(Database& db);
// Writes every key (missing rows are added), in the caller's transaction if there is one.
void write(Database& db, const PayeeDetails& details);

// What is wrong with the details, one Russian sentence per field naming it; empty when a payment
// document can be made from them. The required fields are the recipient, INN, account, bank and
// BIC; the others are checked when given.
QStringList problems(const PayeeDetails& details);

// The check digits of an INN (10 digits of an organisation, 12 of a person).
bool innValid(const QString& inn);
// The key digit of a settlement account against the bank's BIC.
bool accountValid(const QString& account, const QString& bic);
// The key digit of a bank's correspondent account against its BIC.
bool corrAccountValid(const QString& corrAccount, const QString& bic);

} // namespace payee

} // namespace velmora
