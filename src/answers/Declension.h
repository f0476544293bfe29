#pragma once

#include "app/PersonName.h"

#include <QChar>
#include <QString>

// Russian personal names in the forms that answer letters need.
namespace velmora {

// Position (from 1) of the first c in text, 0 when there is none.
int CharPos(QChar c, const QString& text);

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
// "Петров И.И.", "Верн Жюль") into case 2..6. A former surname in brackets takes the same case:
// "Ивановой (Петровой) Марии Ивановны"; another note in brackets, and a tail after a comma,
// semicolon or dash ("…, 1931 г.р."), stay as typed. Two to four capitalised words are a
// personal name unless they read as something else (common nouns such as "Архивная Справка",
// words of offices); a single word only when it is a surname by its shape ("Петров",
// "Трубецкой"). Anything else ("Выписка из приказа", digits in a word, more than four words)
// and case 1 come back unchanged, so a document is always filled.
QString DeclineFullName(const QString& fullName, int grammaticalCase);

// Where the tail that DeclineFullName keeps as typed begins: the comma of
// "Кашин Пётр Семёнович, 1931 г.р.", or -1 when there is none.
qsizetype NameTailStart(const QString& fullName);

// The first word of fullName in case 2..6 when it is the surname and the first name or
// patronymic tells whose it is ("Шевчук Андрей Петрович" -> "Шевчуку"); empty otherwise, so
// that the caller can fall back to the ending rules.
QString LeadingSurnameInCase(const QString& fullName, int grammaticalCase);

// A bracketed note of fullName ("(Петрова)", "(Петрова) ") with its one surname put into the
// case as the name's own surname would be; any other note comes back unchanged.
QString DeclineNote(const QString& fullName, const QString& note, int grammaticalCase);

} // namespace velmora
