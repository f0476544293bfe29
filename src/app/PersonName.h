#pragma once

#include <QString>

// A person's name as the register stores and shows it; the declension into cases is the
// answers' (answers/Declension.h).
namespace velmora {

// "Иванов Иван Иванович" -> "Иванов И. И." with non-breaking spaces; a single word comes back
// as it is. Positions are not limited to 255 characters.
QString SurnameWithInitials(const QString& name);

// A name as it is stored: no leading or trailing spaces, one space between words.
QString TidyName(const QString& name);

} // namespace velmora
