#pragma once

#include <QString>
#include <QStringList>

namespace velmora {

// The pieces of a postal address as the address dialog collects them.
struct AddressParts {
    QString street;     // "ул. Ленина, д. 5"
    QString town;       // city or settlement
    QString district;   // municipal district
    QString region;     // region of the country
    QString postalCode;
};

// "street, town, [district, ][region, ]code". Street and town keep their separators even
// when empty; an empty district or region drops out together with its separator. Texts are
// taken as typed (no trimming), so a blank-only district still counts as given.
QString composeAddress(const AddressParts& parts);

// An applicant's e-mail kept in a contact line as "E-mail: name@example.ru", the form the web
// registration writes. emailIn reads it back (empty when the line has none); withEmail puts it
// after what else the line holds (a phone number), replacing an earlier one, or takes it out
// when `email` is blank.
QString emailIn(const QString& contact);
QString withEmail(const QString& contact, const QString& email);
extern const QString kEmailLead; // "E-mail: "

// The regions of the country offered in address boxes, in this fixed order: "Пермский край"
// leads, out of alphabetical order; the order is kept as clerks know it.
const QStringList& countryRegions();

} // namespace velmora
