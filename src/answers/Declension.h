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

// A name as it is stored: no leading or trailing spaces, one space between words.
QString TidyName(const QString& name);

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
// "Петров И.И.") into case 2..6. A former surname in brackets takes the same case:
// "Ивановой (Петровой) Марии Ивановны". Only what is recognisably a personal name is declined
// (a known first name, a patronymic, a surname with initials or a surname on its own);
// anything else ("Выписка из приказа", digits, more than four words) and case 1 come back
// unchanged, so a document is always filled.
QString DeclineFullName(const QString& fullName, int grammaticalCase);

// The first word of fullName in case 2..6 when it is the surname and the first name or
// patronymic tells whose it is ("Шевчук Андрей Петрович" -> "Шевчуку"); empty otherwise, so
// that the caller can fall back to the ending rules.
QString LeadingSurnameInCase(const QString& fullName, int grammaticalCase);

// A bracketed note of fullName ("(Петрова)", "(Петрова) ") with its one surname put into the
// case as the name's own surname would be; any other note comes back unchanged.
QString DeclineNote(const QString& fullName, const QString& note, int grammaticalCase);

} // namespace velmora
