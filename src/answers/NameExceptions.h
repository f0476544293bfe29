#pragma once

#include <QHash>
#include <QString>

namespace velmora {

class Database;

// The forms of one name as an office corrected them; an empty form leaves that one to the rules.
struct NameForms {
    QString cases[5]; // genitive, dative, accusative, instrumental, prepositional
    QString addressee; // the dative with initials for "Адресат"
};

// The shared table name_exceptions: names that the declension rules get wrong, consulted before
// the rules for the five cases, "Адресат" and the card. A name is found as typed, with spaces
// tidied as names are stored.
class NameExceptions {
public:
    // Empty when the table is missing (a database not yet brought up to date).
    static NameExceptions load(Database& db);

    void add(const QString& fullName, const NameForms& forms);
    const NameForms* find(const QString& fullName) const;
    bool isEmpty() const { return m_forms.isEmpty(); }

private:
    QHash<QString, NameForms> m_forms;
};

} // namespace velmora
