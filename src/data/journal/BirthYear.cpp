/*
 * Checks a typed birth year and reads a stored one back as a number. problem trims the text,
 * accepts it when empty, and otherwise requires exactly four digits within kEarliest..currentYear,
 * returning the message to show. yearOf gives 0 for anything that does not parse or is not
 * positive.
 */
#include "data/journal/BirthYear.h"

#include <QRegularExpression>

namespace velmora::birthyear {

namespace {

// The oldest year an archive answers about: parish registers go back that far.
constexpr int kEarliest = 1500;

} // namespace

QString problem(const QString& text, int currentYear)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    static const QRegularExpression fourDigits(QStringLiteral("^\\d{4}$"));
    if (!fourDigits.match(t).hasMatch())
        return QStringLiteral("Год рождения «%1» указан неверно: введите четыре цифры года, например 1931.").arg(t);
    const int year = t.toInt();
    // With currentYear 2024, "1499" and "2025" are refused, while "1500" and "2024" pass.
    if (year < kEarliest || year > currentYear)
        return QStringLiteral("Год рождения %1 невозможен: укажите год от %2 до %3.").arg(t).arg(kEarliest).arg(currentYear);
    return {};
}

int yearOf(const QString& stored)
{
    bool ok = false;
    const int year = stored.trimmed().toInt(&ok);
    return ok && year > 0 ? year : 0;
}

} // namespace velmora::birthyear
