// Names declined for answer letters: any text a clerk may type.
#include "FuzzCheck.h"

#include "answers/Declension.h"

#include <cstddef>
#include <cstdint>

using namespace velmora;

// The input goes through QString::fromUtf8, so bytes that are not valid UTF-8 still reach every
// function, as replacement characters.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString name = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        fuzz::check(DeclineFullName(name, Nominative) == name, "the nominative changes the name", name);
        // the five oblique cases a letter uses, each something to print
        for (int c = Genitive; c <= Prepositional; ++c) {
            // The int runs from Genitive up to Prepositional, so every case value between them is
            // tried, and DeclineFullName takes each one as a plain int.
            const QString declined = DeclineFullName(name, c);
            // Only a name with some non-blank character must decline to something; an empty or
            // all-blank name may come back blank.
            if (!name.trimmed().isEmpty())
                fuzz::check(!declined.trimmed().isEmpty(), "a name declined to nothing", name);
            (void)LeadingSurnameInCase(name, c);
            (void)DeclineNote(name, QStringLiteral("(") + name + QStringLiteral(")"), c);
        }
        (void)SurnameWithInitials(name);
        (void)DativeSurname(name);
        const QString tidy = TidyName(name);
        // Tidying must be idempotent: a second pass over its own output changes nothing.
        fuzz::check(tidy == TidyName(tidy), "a tidied name changes when tidied again", name);
    } catch (...) {
        // Unlike the archive and web readers, here any exception counts as a failure, even one
        // that carries a message.
        fuzz::fail("declension threw", name);
    }
    return 0;
}
