/*
 * Builds the paths of the two place-name files in a base folder and reads and writes them as
 * code-page-1251 text, one name per line. loadPlaceList splits the decoded text on any line break
 * and savePlaceList ends each line with CR LF, so a saved list reads back unchanged.
 */
#include "app/PlaceLists.h"

#include "app/Codepage.h"

namespace velmora {

namespace {

QString inFolder(const QString& baseFolder, const QString& name)
{
    // A folder already ending in '/' gets no second separator: "base/" and "base" both give
    // "base/cities.dat".
    return baseFolder.endsWith(QLatin1Char('/')) ? baseFolder + name : baseFolder + QLatin1Char('/') + name;
}

// The files are edited by hand on Windows and elsewhere, so every common line end counts.
QStringList splitLines(const QString& text)
{
    QStringList lines;
    QString current;
    bool open = false; // something (even an empty line) has begun since the last break
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            // CR followed by LF counts as one break, so "a\r\nb" gives two lines, not three.
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            lines << current;
            current.clear();
            open = false;
        } else {
            current += c;
            open = true;
        }
    }
    // Text ending in a break leaves open false, so "a\r\n" gives just ["a"] and an empty text
    // gives no lines.
    if (open)
        lines << current;
    return lines;
}

} // namespace

QString citiesFile(const QString& baseFolder)
{
    return inFolder(baseFolder, QStringLiteral("cities.dat"));
}

QString regionsFile(const QString& baseFolder)
{
    return inFolder(baseFolder, QStringLiteral("regions.dat"));
}

bool loadPlaceList(const QString& path, QStringList* lines)
{
    QString text;
    if (!cp1251::readTextFile(path, &text))
        return false;
    *lines = splitLines(text);
    return true;
}

void savePlaceList(const QString& path, const QStringList& lines)
{
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    cp1251::writeFileAtomically(path, cp1251::encode(text));
}

bool loadPlaceLists(const QString& baseFolder, PlaceLists* lists)
{
    // Both lists are emptied first, so when the towns file fails neither list keeps names from an
    // earlier load.
    lists->cities.clear();
    lists->regions.clear();
    if (!loadPlaceList(citiesFile(baseFolder), &lists->cities))
        return false;
    return loadPlaceList(regionsFile(baseFolder), &lists->regions);
}

void savePlaceLists(const QString& baseFolder, const PlaceLists& lists)
{
    savePlaceList(citiesFile(baseFolder), lists.cities);
    savePlaceList(regionsFile(baseFolder), lists.regions);
}

} // namespace velmora
