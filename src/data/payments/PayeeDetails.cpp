/*
 * Reads, writes and checks the office's payee bank details, kept as name/value rows of the
 * settings table. keys() fixes an order that both read's field-pointer array and write's value
 * array follow, so the three must change together. read and write strip spaces from the numeric
 * fields, so the checks see bare digits. problems collects at most one message per field for a
 * form. It builds on innValid, accountValid and corrAccountValid, which apply the INN check digits
 * and the central bank key that ties an account to a BIC.
 */
#include "data/payments/PayeeDetails.h"

#include "data/engine/Database.h"
#include "data/engine/Engine.h"

#include <QRegularExpression>

#include <array>

namespace velmora::payee {

namespace {

bool allDigits(const QString& s, int length)
{
    // Requires the exact length and only ASCII digits; digit() relies on callers having checked
    // this.
    if (s.size() != length)
        return false;
    for (const QChar c : s) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

int digit(const QString& s, int i) { return s.at(i).unicode() - '0'; }

// The central bank's key: the 23 digits (3 of the bank, 20 of the account) weighted 7, 1, 3 in
// turn add up to a multiple of 10.
bool keyHolds(const QString& bankPart, const QString& account)
{
    const QString all = bankPart + account;
    static const int weights[] = {7, 1, 3};
    int sum = 0;
    for (int i = 0; i < all.size(); ++i)
        sum += digit(all, i) * weights[i % 3] % 10;
    return sum % 10 == 0;
}

QString fieldDigits(const QString& s)
{
    QString out = s.trimmed();
    // Only ordinary spaces are removed; any other character stays and fails the digit checks.
    out.remove(QLatin1Char(' '));
    return out;
}

} // namespace

const QStringList& keys()
{
    static const QStringList k = {
        QStringLiteral("payee_name"),    QStringLiteral("payee_inn"),          QStringLiteral("payee_kpp"),
        QStringLiteral("payee_account"), QStringLiteral("payee_bank"),         QStringLiteral("payee_bic"),
        QStringLiteral("payee_corr_account"), QStringLiteral("payee_kbk"),     QStringLiteral("payee_oktmo"),
    };
    return k;
}

PayeeDetails read(Database& db)
{
    PayeeDetails d;
    QString* fields[] = {&d.name, &d.inn, &d.kpp, &d.account, &d.bank, &d.bic, &d.corrAccount, &d.kbk, &d.oktmo};
    // The underscore is escaped because in LIKE it matches any single character. Rows whose name
    // is not one of keys() are ignored.
    for (const QVariantList& r : db.rows(QStringLiteral("SELECT name, value FROM settings WHERE name LIKE 'payee\\_%' ESCAPE '\\'"))) {
        const int i = int(keys().indexOf(r.value(0).toString()));
        // Fields with no row stay empty; if a key occurs in more than one row, the row read last
        // wins.
        if (i >= 0)
            *fields[i] = r.value(1).toString().trimmed();
    }
    // Digits typed with spaces for readability are the same digits.
    for (QString* f : {&d.inn, &d.kpp, &d.account, &d.bic, &d.corrAccount, &d.kbk, &d.oktmo})
        *f = fieldDigits(*f);
    return d;
}

void write(Database& db, const PayeeDetails& d)
{
    const QString values[] = {d.name.trimmed(), fieldDigits(d.inn), fieldDigits(d.kpp), fieldDigits(d.account), d.bank.trimmed(),
                              fieldDigits(d.bic), fieldDigits(d.corrAccount), fieldDigits(d.kbk), fieldDigits(d.oktmo)};
    // Each key is written by an upsert on name, so a missing row is added and an existing one
    // replaced. Empty fields are stored as empty values, not deleted.
    for (int i = 0; i < keys().size(); ++i)
        db.exec(db.engine().upsert(QStringLiteral("settings"), {QStringLiteral("name"), QStringLiteral("value")}, {QStringLiteral("name")}),
                {keys()[i], values[i]});
}

bool innValid(const QString& inn)
{
    auto control = [&](int count, const std::array<int, 11>& w) {
        int sum = 0;
        for (int i = 0; i < count; ++i)
            sum += digit(inn, i) * w[size_t(i)];
        // The remainder modulo 11 is taken modulo 10 again, so a remainder of 10 stands for the
        // check digit 0.
        return sum % 11 % 10;
    };
    // A 10-digit INN has one check digit, the tenth. A 12-digit one has two: the eleventh,
    // computed from the first ten, and the twelfth, computed from the first eleven. Any other form
    // is invalid.
    if (allDigits(inn, 10))
        return control(9, {2, 4, 10, 3, 5, 9, 4, 6, 8}) == digit(inn, 9);
    if (allDigits(inn, 12))
        return control(10, {7, 2, 4, 10, 3, 5, 9, 4, 6, 8}) == digit(inn, 10)
            && control(11, {3, 7, 2, 4, 10, 3, 5, 9, 4, 6, 8}) == digit(inn, 11);
    return false;
}

bool accountValid(const QString& account, const QString& bic)
{
    if (!allDigits(account, 20) || !allDigits(bic, 9))
        return false;
    // An account kept at a division of the central bank (BIC ending 000 to 002) is keyed by the
    // division's code, as its correspondent account is.
    const QString last = bic.right(3);
    // For any other BIC the bank part is its last three digits, e.g. a BIC ending in 123 keys the
    // account with "123".
    const QString bankPart = last.toInt() <= 2 ? QLatin1Char('0') + bic.mid(4, 2) : last;
    return keyHolds(bankPart, account);
}

bool corrAccountValid(const QString& corrAccount, const QString& bic)
{
    if (!allDigits(corrAccount, 20) || !allDigits(bic, 9))
        return false;
    // Keyed by "0" and the fifth and sixth digits of the BIC (the bank's division of the central bank).
    return keyHolds(QLatin1Char('0') + bic.mid(4, 2), corrAccount);
}

QStringList problems(const PayeeDetails& d)
{
    QStringList out;
    // Messages follow the form's field order. Each field gives at most one message, that of its
    // first failing check.
    if (d.name.trimmed().isEmpty())
        out << QStringLiteral("Не указан получатель платежа (поле «Получатель»).");
    if (d.inn.isEmpty())
        out << QStringLiteral("Не указан ИНН получателя (поле «ИНН»).");
    else if (!allDigits(d.inn, 10) && !allDigits(d.inn, 12))
        out << QStringLiteral("ИНН получателя должен состоять из 10 цифр (организация) или 12 цифр (поле «ИНН»).");
    else if (!innValid(d.inn))
        out << QStringLiteral("В ИНН получателя неверная контрольная цифра: проверьте номер (поле «ИНН»).");
    // Optional: an empty KPP passes, and the letters allowed in the 5th and 6th places are
    // uppercase Latin only.
    if (!d.kpp.isEmpty() && !QRegularExpression(QStringLiteral("^\\d{4}[\\dA-Z]{2}\\d{3}$")).match(d.kpp).hasMatch())
        out << QStringLiteral("КПП получателя должен состоять из 9 знаков: цифр, в 5-м и 6-м знаках допускаются латинские буквы (поле «КПП»).");
    if (d.bic.isEmpty())
        out << QStringLiteral("Не указан БИК банка (поле «БИК»).");
    else if (!allDigits(d.bic, 9))
        out << QStringLiteral("БИК банка должен состоять из 9 цифр (поле «БИК»).");
    if (d.bank.trimmed().isEmpty())
        out << QStringLiteral("Не указано наименование банка (поле «Банк»).");
    if (d.account.isEmpty())
        out << QStringLiteral("Не указан расчётный (казначейский) счёт получателя (поле «Расчётный счёт»).");
    else if (!allDigits(d.account, 20))
        out << QStringLiteral("Расчётный счёт должен состоять из 20 цифр (поле «Расчётный счёт»).");
    else if (allDigits(d.bic, 9) && !accountValid(d.account, d.bic))
        out << QStringLiteral("Расчётный счёт не сходится с БИК банка по контрольному ключу: проверьте счёт и БИК (поле «Расчётный счёт»).");
    if (!d.corrAccount.isEmpty()) {
        if (!allDigits(d.corrAccount, 20))
            out << QStringLiteral("Корреспондентский счёт должен состоять из 20 цифр (поле «Корр. счёт»).");
        else if (allDigits(d.bic, 9) && !corrAccountValid(d.corrAccount, d.bic))
            out << QStringLiteral("Корреспондентский счёт не сходится с БИК банка по контрольному ключу: проверьте счёт и БИК (поле «Корр. счёт»).");
    }
    if (!d.kbk.isEmpty() && !allDigits(d.kbk, 20))
        out << QStringLiteral("КБК должен состоять из 20 цифр (поле «КБК»).");
    if (!d.oktmo.isEmpty() && !allDigits(d.oktmo, 8) && !allDigits(d.oktmo, 11))
        out << QStringLiteral("ОКТМО должен состоять из 8 или 11 цифр (поле «ОКТМО»).");
    return out;
}

} // namespace velmora::payee
