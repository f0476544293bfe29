/*
 * Tests reading and writing the office's place lists. loadPlaceList turns a code page 1251 file
 * into lines, and savePlaceList writes lines back. loadPlaceLists and savePlaceLists do the same
 * for both cities.dat and regions.dat in a base folder. Every test builds its files in a fresh
 * TempFolder. Reading accepts CR LF, LF or a lone CR as a line end and keeps empty and blank
 * lines. Saving writes 1251 bytes with CR LF after each line, so a load then a save only changes
 * the line ends. A failed read is a false return, while a failed write throws Error.
 */
#include "app/Codepage.h"
#include "app/Error.h"
#include "app/PlaceLists.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace velmora;
using velmora::test::TempFolder;

namespace {

// Builds expected strings from the UTF-8 literals of this source, kept apart from the 1251 byte
// strings handed to the reader.
QString u8(const char* text) { return QString::fromUtf8(text); }

// One row of the read table: name labels failures, bytes is the exact file content, lines is what
// loadPlaceList must produce.
struct ReadCase {
    const char* name;
    QByteArray bytes;
    QStringList lines;
};

} // namespace

TEST(PlaceLists, EveryLineEndIsReadAndEmptyLinesStay)
{
    // "Пермь" and "Кунгур" in code page 1251.
    const QByteArray perm("\xcf\xe5\xf0\xec\xfc");
    const QByteArray kungur("\xca\xf3\xed\xe3\xf3\xf0");
    // Only the CR LF pair counts as one break, so "\n\r" gives an extra empty line. A final break
    // adds no trailing empty line: "\r\n" gives one empty line and an empty file gives none.
    const ReadCase cases[] = {
        {"CR LF", perm + "\r\n" + kungur + "\r\n", {u8("Пермь"), u8("Кунгур")}},
        {"LF only", perm + "\n" + kungur + "\n", {u8("Пермь"), u8("Кунгур")}},
        {"CR only", perm + "\r" + kungur + "\r", {u8("Пермь"), u8("Кунгур")}},
        {"no break after the last line", perm + "\r\n" + kungur, {u8("Пермь"), u8("Кунгур")}},
        {"mixed ends", QByteArray("a\nb\r\nc\rd"), {"a", "b", "c", "d"}},
        {"empty lines inside", QByteArray("a\r\n\r\n\nb\r\n"), {"a", "", "", "b"}},
        {"LF then CR is two breaks", QByteArray("a\n\rb"), {"a", "", "b"}},
        {"one empty line", QByteArray("\r\n"), {""}},
        {"empty file", QByteArray(), {}},
        {"blanks kept", QByteArray("  x \n\t\n"), {"  x ", "\t"}},
    };
    for (const ReadCase& c : cases) {
        // A new folder for each row, so no file from an earlier row can be read.
        TempFolder folder;
        folder.write("cities.dat", c.bytes);
        // Pre-filled so a successful load is shown to replace the list rather than append to it.
        QStringList lines{"left over"};
        ASSERT_TRUE(loadPlaceList(folder.file("cities.dat"), &lines)) << c.name;
        EXPECT_EQ(lines, c.lines) << c.name;
    }
}

TEST(PlaceLists, MissingFileFailsAndLeavesTheListAlone)
{
    TempFolder folder;
    // A distinct value proves the failed load neither clears nor changes the list.
    QStringList lines{"kept"};
    EXPECT_FALSE(loadPlaceList(folder.file("cities.dat"), &lines));
    EXPECT_EQ(lines, QStringList{"kept"});
}

TEST(PlaceLists, SaveWritesCodePage1251WithCrLfAfterEveryLine)
{
    TempFolder folder;
    // The empty middle string is written as a bare CR LF, and the last line still gets its own CR
    // LF.
    savePlaceList(folder.file("cities.dat"), {u8("г. Пермь"), QString(), u8("Ёлкино")});
    EXPECT_EQ(folder.read("cities.dat"), QByteArray("\xe3. \xcf\xe5\xf0\xec\xfc\r\n"
                                                    "\r\n"
                                                    "\xa8\xeb\xea\xe8\xed\xee\r\n"));
}

TEST(PlaceLists, LfFileSavedUnchangedReadsBackTheSameLinesWithCrLf)
{
    TempFolder folder;
    folder.write("regions.dat", cp1251::encode(u8("Кунгурский район\n\nЧайковский район\n")));
    QStringList lines;
    ASSERT_TRUE(loadPlaceList(folder.file("regions.dat"), &lines));
    savePlaceList(folder.file("regions.dat"), lines);
    EXPECT_EQ(folder.read("regions.dat"), cp1251::encode(u8("Кунгурский район\r\n\r\nЧайковский район\r\n")));
    QStringList again;
    ASSERT_TRUE(loadPlaceList(folder.file("regions.dat"), &again));
    EXPECT_EQ(again, lines);
}

TEST(PlaceLists, EmptyListReplacesTheFileWithAnEmptyOne)
{
    TempFolder folder;
    folder.write("cities.dat", "a\r\nb\r\n");
    // An empty list empties the file instead of deleting it, and loading that file succeeds with
    // no lines.
    savePlaceList(folder.file("cities.dat"), {});
    EXPECT_TRUE(QFile::exists(folder.file("cities.dat")));
    EXPECT_TRUE(folder.read("cities.dat").isEmpty());
    QStringList lines{"x"};
    ASSERT_TRUE(loadPlaceList(folder.file("cities.dat"), &lines));
    EXPECT_TRUE(lines.isEmpty());
}

TEST(PlaceLists, SaveIntoAMissingFolderThrows)
{
    TempFolder folder;
    // The parent folders are not created, so the save throws Error.
    EXPECT_THROW(savePlaceList(folder.file("no/such/cities.dat"), {"a"}), Error);
}

TEST(PlaceLists, BothFilesOfTheBaseFolderTownsFirst)
{
    struct Case {
        const char* name;
        bool cities;
        bool regions;
        bool ok;
        QStringList expectedCities;
        QStringList expectedRegions;
    };
    const Case cases[] = {
        {"both present", true, true, true, {u8("г. Пермь")}, {u8("Пермский район")}},
        // Without the towns the districts are not read at all.
        {"towns missing", false, true, false, {}, {}},
        {"districts missing", true, false, false, {u8("г. Пермь")}, {}},
        {"both missing", false, false, false, {}, {}},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        if (c.cities)
            folder.write("cities.dat", cp1251::encode(u8("г. Пермь\r\n")));
        if (c.regions)
            folder.write("regions.dat", cp1251::encode(u8("Пермский район\r\n")));
        // Both lists start stale, and every row expects that value gone. When the towns fail,
        // neither list is read; when the districts fail, the towns already read are kept.
        PlaceLists lists{{"stale"}, {"stale"}};
        EXPECT_EQ(loadPlaceLists(folder.path(), &lists), c.ok) << c.name;
        EXPECT_EQ(lists.cities, c.expectedCities) << c.name;
        EXPECT_EQ(lists.regions, c.expectedRegions) << c.name;
    }
}

TEST(PlaceLists, SavingBothCreatesTheFilesInTheBaseFolder)
{
    TempFolder folder;
    // PlaceLists is built as {cities, regions}, which is the order its two files are checked in
    // below.
    savePlaceLists(folder.path(), {{u8("с. Усть-Кишерть")}, {u8("Кишертский район"), u8("Ординский район")}});
    EXPECT_EQ(folder.read("cities.dat"), cp1251::encode(u8("с. Усть-Кишерть\r\n")));
    EXPECT_EQ(folder.read("regions.dat"), cp1251::encode(u8("Кишертский район\r\nОрдинский район\r\n")));
}
