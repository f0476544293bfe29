#pragma once

#include <QString>

namespace velmora::birthyear {

// The year of birth of the person an inquiry is about (`birth_year`), as a clerk types it on
// the card or in a registration window: four digits, not in the future. Empty text means no
// year. Returns what is wrong in a Russian sentence, or an empty text when it is acceptable.
QString problem(const QString& text, int currentYear);

// The stored value as a year, 0 when there is none (blank, "0", or text that is no number).
int yearOf(const QString& stored);

} // namespace velmora::birthyear
