/*
 * Loads the name_exceptions table into a hash keyed by the tidied full name and looks names up
 * under the same tidying, so a name typed with different spacing still finds its corrected forms.
 */
#include "answers/NameExceptions.h"

#include "answers/Declension.h"
#include "data/engine/Database.h"

namespace velmora {

NameExceptions NameExceptions::load(Database& db)
{
    NameExceptions out;
    if (!db.tableExists(QStringLiteral("name_exceptions")))
        return out;
    const QList<QVariantList> rows = db.rows(QStringLiteral(
        "SELECT full_name, genitive, dative, accusative, instrumental, prepositional, addressee FROM name_exceptions"));
    for (const QVariantList& r : rows) {
        NameForms f;
        // Columns 1 to 5 fill the five cases in their stored order, genitive to prepositional;
        // column 6 holds the addressee form.
        for (int i = 0; i < 5; ++i)
            f.cases[i] = r.value(i + 1).toString();
        f.addressee = r.value(6).toString();
        out.add(r.value(0).toString(), f);
    }
    return out;
}

void NameExceptions::add(const QString& fullName, const NameForms& forms)
{
    const QString key = TidyName(fullName);
    // A name that tidies to empty is dropped, and a later row with the same key replaces the
    // earlier forms.
    if (!key.isEmpty())
        m_forms.insert(key, forms);
}

const NameForms* NameExceptions::find(const QString& fullName) const
{
    const auto it = m_forms.constFind(TidyName(fullName));
    // The pointer refers into the hash and stays valid only until the next add.
    return it == m_forms.constEnd() ? nullptr : &it.value();
}

} // namespace velmora
