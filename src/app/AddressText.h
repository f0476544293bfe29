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

// The regions of the country offered in address boxes, in this fixed order: "Пермский край"
// leads, out of alphabetical order; the order is kept as clerks know it.
const QStringList& countryRegions();

} // namespace velmora
