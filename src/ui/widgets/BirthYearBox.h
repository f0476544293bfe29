#pragma once

#include <QLineEdit>

namespace velmora {

// «Год рождения»: the year of birth of the person an inquiry is about, as four digits. The
// same box serves every window that registers an inquiry (the card, the web inquiries list),
// so the year is typed and checked alike everywhere.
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
};

} // namespace velmora
