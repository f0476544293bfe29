#include "ui/widgets/BirthYearBox.h"

#include "data/journal/BirthYear.h"

#include <QRegularExpressionValidator>

namespace velmora {

BirthYearBox::BirthYearBox(QWidget* parent) : QLineEdit(parent)
{
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), this));
    setPlaceholderText(QStringLiteral("гггг"));
    setToolTip(QStringLiteral("Год рождения лица, о котором запрос: четыре цифры. В ответе — «…, 1931 года рождения»."));
    setMaxLength(4);
}

QString BirthYearBox::problem(int currentYear) const
{
    return birthyear::problem(text(), currentYear);
}

QString BirthYearBox::caption()
{
    return QStringLiteral("Год рождения");
}

QSize BirthYearBox::sizeHint() const
{
    // Four digits and the frame, whatever the font.
    const QSize base = QLineEdit::sizeHint();
    return {fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 16, base.height()};
}

} // namespace velmora
