#include "ui/widgets/BirthYearBox.h"

#include "data/journal/BirthYear.h"

#include <QRegularExpressionValidator>

namespace velmora {

namespace {

const QRegularExpression& digitsOnly()
{
    static const QRegularExpression digits(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{0,4}")));
    return digits;
}

} // namespace

BirthYearBox::BirthYearBox(QWidget* parent) : QLineEdit(parent)
{
    m_digits = new QRegularExpressionValidator(digitsOnly(), this);
    setPlaceholderText(QStringLiteral("гггг"));
    // No maximum length: it would cut a stored year in words when the record is shown.
    connect(this, &QLineEdit::textChanged, this, &BirthYearBox::followText);
    followText(text());
}

void BirthYearBox::followText(const QString& text)
{
    // The digits' validator would refuse every keystroke inside a year in words, deleting
    // included; it returns once the text is digits again.
    const bool plain = digitsOnly().match(text).hasMatch();
    if (plain != (validator() != nullptr))
        setValidator(plain ? m_digits : nullptr);
    setToolTip(plain ? QStringLiteral("Год рождения лица, о котором запрос: четыре цифры. В ответе — «…, 1931 года рождения».")
                     : QStringLiteral("Записано прежде: «%1». Замените четырьмя цифрами года.").arg(text));
    updateGeometry();
}

QString BirthYearBox::problem(int currentYear) const
{
    // A value set from the record and not touched since is kept as it is.
    if (!isModified())
        return {};
    return birthyear::problem(text(), currentYear);
}

QString BirthYearBox::caption()
{
    return QStringLiteral("Год рождения");
}

QSize BirthYearBox::sizeHint() const
{
    // Four digits and the frame, whatever the font; a stored year in words whole.
    const QSize base = QLineEdit::sizeHint();
    const int digits = fontMetrics().horizontalAdvance(QStringLiteral("00000"));
    return {qMax(digits, qMin(fontMetrics().horizontalAdvance(text() + QLatin1Char('0')), 4 * digits)) + 16, base.height()};
}

} // namespace velmora
