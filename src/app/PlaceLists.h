#pragma once

#include <QString>
#include <QStringList>

// The local place names offered when an address is typed: cities.dat (towns and settlements)
// and regions.dat (municipal districts) in the base folder. Plain text in code page 1251, one
// name per line, kept in file order with empty lines; no header, no sorting.
namespace velmora {

QString citiesFile(const QString& baseFolder);  // baseFolder + "/cities.dat"
QString regionsFile(const QString& baseFolder); // baseFolder + "/regions.dat"

// Replaces *lines with the lines of the file. CR LF, a lone LF and a lone CR each end a line;
// a break after the last line adds no empty line, so a saved list reads back as it was.
// Returns false, leaving *lines alone, when the file cannot be read.
bool loadPlaceList(const QString& path, QStringList* lines);

// Writes every line followed by CR LF (an empty list gives an empty file), replacing the
// file through a temporary one. Throws velmora::Error when it cannot be written.
void savePlaceList(const QString& path, const QStringList& lines);

struct PlaceLists {
    QStringList cities;
    QStringList regions;
};

// Both files as the address dialog takes them at start-up: towns first, then districts.
// Returns false when either could not be read; a missing towns file leaves the districts
// unread too, so both lists are empty then.
bool loadPlaceLists(const QString& baseFolder, PlaceLists* lists);

// Writes cities.dat, then regions.dat; stops at the first that fails (velmora::Error).
void savePlaceLists(const QString& baseFolder, const PlaceLists& lists);

} // namespace velmora
