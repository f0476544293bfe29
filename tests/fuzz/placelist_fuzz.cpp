// cities.dat and regions.dat: read, saved by the address dialog, read again.
#include "FuzzCheck.h"

#include "app/PlaceLists.h"

#include <cstddef>
#include <cstdint>

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString path = fuzz::scratchFile(QStringLiteral("cities.dat"));
    fuzz::writeScratch(path, bytes);

    QStringList lines;
    fuzz::check(loadPlaceList(path, &lines), "an existing list does not read");
    for (const QString& line : lines)
        fuzz::check(!line.contains(u'\r') && !line.contains(u'\n'), "a line keeps a line break", line);

    // Saved and read again, the list is the same, the one undefined byte of the code page aside.
    savePlaceList(path, lines);
    QStringList again;
    fuzz::check(loadPlaceList(path, &again), "a saved list does not read");
    QStringList expected = lines;
    for (QString& line : expected)
        line.replace(QChar(0xFFFD), u'?');
    fuzz::check(again == expected, "a saved list reads back otherwise", lines.join(u'|') + QStringLiteral(" -> ") + again.join(u'|'));

    // A saved list is saved again byte for byte.
    QFile saved(path);
    fuzz::check(saved.open(QIODevice::ReadOnly), "the saved list cannot be opened");
    const QByteArray first = saved.readAll();
    saved.close();
    savePlaceList(path, again);
    fuzz::check(saved.open(QIODevice::ReadOnly) && saved.readAll() == first, "saving a saved list changes it");
    return 0;
}
