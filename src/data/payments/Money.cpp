/*
 * Converts sums between the forms the program meets them in: typed text, display text, the
 * journal's stored rubles and words for payment documents. Every conversion goes through whole
 * kopecks. parse is the entry for typed text and reports a reason instead of throwing, while check
 * throws Error for sums computed elsewhere. Both keep sums within 0..kMaxSum. format also
 * underlies decimal and the limit shown in error messages, and inWords builds its text from two
 * private helpers: one for groups below a thousand, one for the plural form of a noun.
 */
#include "data/payments/Money.h"

#include "app/Error.h"

#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace velmora::money {

std::optional<Kopecks> parse(const QString& text, const QString& what, QString* why)
{
    // Every refusal goes through here, so `why` is set only when parsing fails and may be null
    // when the caller needs no reason.
    auto refuse = [&](const QString& reason) -> std::optional<Kopecks> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    QString t = text.trimmed();
    // The currency suffix is stripped before the spaces, so "1 234,56 руб." becomes "1 234,56" and
    // then "1234,56". Ordinary, non-breaking and narrow no-break spaces are all dropped.
    t.remove(QRegularExpression(QStringLiteral("\\s*(руб\\.?|р\\.|₽)$"), QRegularExpression::CaseInsensitiveOption));
    t.remove(QRegularExpression(QStringLiteral("[\\s\\x{00A0}\\x{202F}]")));
    if (t.isEmpty())
        return refuse(QStringLiteral("Не указана сумма в поле «%1».").arg(what));
    if (t.startsWith(QLatin1Char('-')))
        return refuse(QStringLiteral("Сумма в поле «%1» не может быть отрицательной.").arg(what));
    // At most 12 ruble digits, then optionally a point or comma and up to two kopeck digits; "12,"
    // is accepted as 12 rubles.
    static const QRegularExpression form(QStringLiteral("^(\\d{1,12})(?:[.,](\\d{0,2}))?$"));
    const QRegularExpressionMatch m = form.match(t);
    if (!m.hasMatch()) {
        // Only chooses the message: "12,345" gets the kopeck-digits reason, any other non-sum the
        // general one.
        if (QRegularExpression(QStringLiteral("^\\d+[.,]\\d{3,}$")).match(t).hasMatch())
            return refuse(QStringLiteral("В поле «%1» больше двух знаков копеек: «%2».").arg(what, text.trimmed()));
        return refuse(QStringLiteral("В поле «%1» не сумма: «%2». Пример: 1 500,00").arg(what, text.trimmed()));
    }
    const Kopecks rubles = m.captured(1).toLongLong();
    QString kop = m.captured(2);
    // A single kopeck digit means tenths: "1234,5" pads to "50", giving 123450.
    while (kop.size() < 2)
        kop += QLatin1Char('0');
    // Checked in whole rubles first. Rubles equal to kMaxSum / 100 pass here and are caught below
    // once kopecks are added, e.g. "10000000,01" gives 1000000001 > kMaxSum.
    if (rubles > kMaxSum / 100)
        return refuse(QStringLiteral("Сумма в поле «%1» больше допустимой (%2 руб.).").arg(what, format(kMaxSum)));
    const Kopecks sum = rubles * 100 + kop.toLongLong();
    if (sum > kMaxSum)
        return refuse(QStringLiteral("Сумма в поле «%1» больше допустимой (%2 руб.).").arg(what, format(kMaxSum)));
    return sum;
}

QString format(Kopecks sum)
{
    const bool negative = sum < 0;
    // Negated as -(sum + 1) + 1 in unsigned arithmetic, so the smallest qint64 does not overflow.
    const quint64 abs = negative ? quint64(-(sum + 1)) + 1 : quint64(sum);
    QString rubles = QString::number(abs / 100);
    // Spaces go in from the right every three digits: "1234567" becomes "1 234 567".
    for (int i = rubles.size() - 3; i > 0; i -= 3)
        rubles.insert(i, QLatin1Char(' '));
    return (negative ? QStringLiteral("-") : QString()) + rubles + QLatin1Char(',')
        + QStringLiteral("%1").arg(abs % 100, 2, 10, QLatin1Char('0'));
}

QString decimal(Kopecks sum)
{
    // -123456 gives "-1 234,56" and then "-1234.56".
    return format(sum).remove(QLatin1Char(' ')).replace(QLatin1Char(','), QLatin1Char('.'));
}

Kopecks fromStored(const QVariant& rubles)
{
    // A missing or null stored value counts as 0, as does a value that does not convert to a
    // finite number.
    if (!rubles.isValid() || rubles.isNull())
        return 0;
    bool ok = false;
    const double d = rubles.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return 0;
    // Rounded to the nearest kopeck, so a stored 12.34 that is slightly off as a double still
    // gives 1234.
    return Kopecks(std::llround(d * 100.0));
}

double toStored(Kopecks sum)
{
    return double(sum) / 100.0;
}

void check(Kopecks sum, const QString& what)
{
    if (sum < 0)
        throw Error(QStringLiteral("Сумма в поле «%1» не может быть отрицательной.").arg(what));
    if (sum > kMaxSum)
        throw Error(QStringLiteral("Сумма в поле «%1» больше допустимой (%2 руб.).").arg(what, format(kMaxSum)));
}

namespace {

// Words of a number below 1000; `feminine` for thousands (одна, две).
QString hundredsInWords(int n, bool feminine)
{
    static const char* const hundreds[] = {"", "сто", "двести", "триста", "четыреста", "пятьсот", "шестьсот",
                                           "семьсот", "восемьсот", "девятьсот"};
    static const char* const tens[] = {"", "", "двадцать", "тридцать", "сорок", "пятьдесят", "шестьдесят",
                                       "семьдесят", "восемьдесят", "девяносто"};
    static const char* const teens[] = {"десять", "одиннадцать", "двенадцать", "тринадцать", "четырнадцать",
                                        "пятнадцать", "шестнадцать", "семнадцать", "восемнадцать", "девятнадцать"};
    static const char* const units[] = {"", "один", "два", "три", "четыре", "пять", "шесть", "семь", "восемь", "девять"};
    QStringList w;
    if (n / 100)
        w << QString::fromUtf8(hundreds[n / 100]);
    const int t = n % 100;
    if (t >= 10 && t < 20) {
        w << QString::fromUtf8(teens[t - 10]);
    } else {
        if (t / 10)
            w << QString::fromUtf8(tens[t / 10]);
        const int u = t % 10;
        // Only units 1 and 2 have feminine forms; teens have none, so hundredsInWords(21, true)
        // gives "двадцать одна" and 11 stays "одиннадцать".
        if (u == 1 && feminine)
            w << QStringLiteral("одна");
        else if (u == 2 && feminine)
            w << QStringLiteral("две");
        else if (u)
            w << QString::fromUtf8(units[u]);
    }
    return w.join(QLatin1Char(' '));
}

// one, few, many: 1 рубль, 2 рубля, 5 рублей.
QString plural(qint64 n, const char* one, const char* few, const char* many)
{
    const qint64 t = n % 100, u = n % 10;
    // 11 to 14 take the many form even though their last digit is 1 to 4: 111 gives "рублей", 21
    // gives "рубль".
    if (t >= 11 && t <= 14)
        return QString::fromUtf8(many);
    if (u == 1)
        return QString::fromUtf8(one);
    if (u >= 2 && u <= 4)
        return QString::fromUtf8(few);
    return QString::fromUtf8(many);
}

} // namespace

QString inWords(Kopecks sum)
{
    // Negative sums are spelled as zero.
    const qint64 rubles = (sum < 0 ? 0 : sum) / 100;
    const int kopecks = int((sum < 0 ? 0 : sum) % 100);
    QStringList w;
    // Split into three-digit groups: 120005 kopecks gives thousands 1, rest 200 and kopecks 5, so
    // the text is "Одна тысяча двести рублей 05 копеек".
    const int millions = int(rubles / 1'000'000), thousands = int(rubles / 1000 % 1000), rest = int(rubles % 1000);
    if (millions)
        w << hundredsInWords(millions, false) << plural(millions, "миллион", "миллиона", "миллионов");
    if (thousands)
        w << hundredsInWords(thousands, true) << plural(thousands, "тысяча", "тысячи", "тысяч");
    if (rest)
        w << hundredsInWords(rest, false);
    if (rubles == 0)
        w << QStringLiteral("ноль");
    // The noun agrees with the whole ruble count; plural looks only at its last two digits, so
    // this matches the last group's form.
    w << plural(rubles, "рубль", "рубля", "рублей");
    w << QStringLiteral("%1").arg(kopecks, 2, 10, QLatin1Char('0')) << plural(kopecks, "копейка", "копейки", "копеек");
    QString s = w.join(QLatin1Char(' '));
    // Only the first letter is upper-cased.
    if (!s.isEmpty())
        s[0] = s[0].toUpper();
    return s;
}

} // namespace velmora::money
