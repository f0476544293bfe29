// The document number taken from an attached file's name.
#include "FuzzCheck.h"

#include "answers/AttachedDocuments.h"

#include <cstddef>
#include <cstdint>

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString name = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString number = DocNumberFromFileName(name);
    if (number.isEmpty()) {
        // nothing only when the name has no digit at all
        for (const QChar c : name)
            fuzz::check(!(c >= u'0' && c <= u'9'), "a digit in the name but no number", name);
        return 0;
    }
    // From the first digit, a piece of the name, never past a blank or a full stop.
    const qsizetype at = name.indexOf(number);
    fuzz::check(at >= 0, "the number is not a piece of the name", name);
    fuzz::check(number.front() >= u'0' && number.front() <= u'9', "the number does not start at a digit", name);
    for (qsizetype i = 0; i < at; ++i)
        fuzz::check(!(name[i] >= u'0' && name[i] <= u'9'), "the number does not start at the first digit", name);
    fuzz::check(!number.contains(u' ') && !number.contains(u'.'), "the number runs past a blank or a full stop", name);
    const qsizetype end = at + number.size();
    fuzz::check(end == name.size() || name[end] == u' ' || name[end] == u'.', "the number stops early", name);
    return 0;
}
