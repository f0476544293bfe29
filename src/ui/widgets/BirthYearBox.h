#pragma once

#include <QLineEdit>

namespace velmora {

// «Год рождения»: the year of birth of the person an inquiry is about, as four digits. The
// same box serves every window that registers an inquiry (the card, the web inquiries list),
// so the year is typed and checked alike everywhere. Older data may hold a year in words
// ("около 1962"): such a value is shown whole and kept while it is not edited, and the clerk can
// shorten it to the four digits.
class BirthYearBox : public QLineEdit {
    Q_OBJECT
public:
    explicit BirthYearBox(QWidget* parent = nullptr);

    // What is wrong with the typed year (empty when it is a year or blank), for `currentYear`.
    QString problem(int currentYear) const;

    // The caption the windows put beside the box.
    static QString caption();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    void followText(const QString& text);

    QValidator* m_digits = nullptr;
};

} // namespace velmora
