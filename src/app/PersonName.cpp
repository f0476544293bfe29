/*
 * Shortens a full name to a surname with initials and tidies the spacing of names before they are
 * stored; neither function limits the length of the name.
 */
#include "app/PersonName.h"

#include <QRegularExpression>

namespace velmora {

namespace {

constexpr QChar kSpace = u' ';
constexpr QChar kNbsp = QChar(0x00A0);

} // namespace

QString SurnameWithInitials(const QString& name)
{
    // Positions below count from 1, as the rule is written.
    const auto at = [](const QString& s, qsizetype i) { return i >= 1 && i <= s.size() ? s[i - 1] : QChar(); };

    // A space followed by a non-space makes the name several words; the loop stops one short of
    // the end, so a trailing space alone does not count.
    bool severalWords = false;
    for (qsizetype i = 1; i <= name.size() - 1 && !severalWords; ++i)
        severalWords = at(name, i) == kSpace && at(name, i + 1) != kSpace;
    if (!severalWords)
        return name;

    QString n = name;
    const qsizetype twoSpaces = n.indexOf(QLatin1String("  "));
    if (twoSpaces >= 0)
        n.remove(twoSpaces, 1);
    const qsizetype len = n.size();
    // s is the 1-based position of the first space; for "Иванов Иван Иванович" s = 7, so the
    // surname is the first 6 characters and the first initial sits at 8.
    const qsizetype s = n.indexOf(kSpace) + 1;

    QString result = n.left(s - 1);
    result += kNbsp;
    result += at(n, s + 1);
    result += u'.';
    result += kNbsp;
    qsizetype k = s + 1;
    // k walks on to the next space (12 in the example, giving the second initial at 13); with no
    // further space k reaches len and no second initial is added.
    while (at(n, k) != kSpace && k < len)
        ++k;
    if (k < len) {
        result += at(n, k + 1);
        result += u'.';
    }
    return result;
}

QString TidyName(const QString& name)
{
    static const QRegularExpression runs(QStringLiteral("[ \\t]+"));
    QString t = name;
    t.replace(runs, QStringLiteral(" "));
    return t.trimmed();
}

} // namespace velmora
