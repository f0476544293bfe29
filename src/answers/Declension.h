#pragma once

#include <QChar>
#include <QString>

// Russian personal names in the forms that answer letters need.
namespace velmora {

// Position (from 1) of the first c in text, 0 when there is none.
int CharPos(QChar c, const QString& text);

// "Иванов Иван Иванович" -> "Иванов И. И." with non-breaking spaces; a single word comes back
// as it is. Positions are not limited to 255 characters.
QString SurnameWithInitials(const QString& name);

// Puts the first word of text (the surname) into the dative by its lower-case ending; the rest
// of the text, separator included, follows unchanged.
QString DativeSurname(const QString& text);

// Grammatical case numbers used with DeclineFullName.
enum GrammaticalCase {
    Nominative = 1,
    Genitive = 2,
    Dative = 3,
    Accusative = 4,
    Instrumental = 5,
    Prepositional = 6,
};

// Declines a Russian full name ("Иванов Иван Иванович", "Анна Петровна Смирнова",
// "Петров И.И.") into case 2..6. A note in brackets (a former surname) is kept as written.
// A name it cannot read (empty, digits, more than four words, one word that is not a surname)
// and case 1 come back unchanged, so a document is always filled.
QString DeclineFullName(const QString& fullName, int grammaticalCase);

} // namespace velmora
