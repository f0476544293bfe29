#include "app/AddressText.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace velmora;

namespace {

QString u8(const char* text) { return QString::fromUtf8(text); }

} // namespace

TEST(AddressText, CompositionKeepsStreetAndTownSeparatorsAndDropsEmptyDistrictAndRegion)
{
    struct Case {
        const char* name;
        AddressParts parts;
        QString expected;
    };
    const Case cases[] = {
        {"town and region", {"S", "T", "", "R", "C"}, "S, T, R, C"},
        {"every part", {"S", "T", "D", "R", "C"}, "S, T, D, R, C"},
        {"no town keeps its separator", {"S", "", "", "R", "C"}, "S, , R, C"},
        {"no code ends after the region", {"S", "T", "", "R", ""}, "S, T, R, "},
        {"no region, no code ends after the town", {"S", "T", "", "", ""}, "S, T, "},
        {"district without region", {"S", "T", "D", "", "C"}, "S, T, D, C"},
        {"nothing at all", {"", "", "", "", ""}, ", , "},
        {"blank district is a district", {"S", "T", " ", "R", "C"}, "S, T,  , R, C"},
        {"street line left as offered",
         {u8("ул. , д. "), u8("г. Пермь"), "", u8("Пермский край"), "614000"},
         u8("ул. , д. , г. Пермь, Пермский край, 614000")},
        {"Cyrillic and quotes as typed",
         {u8("ул. \"Заречная\", д. 3"), u8("с. Ёлкино"), u8("Кунгурский район"), u8("Пермский край"), "617470"},
         u8("ул. \"Заречная\", д. 3, с. Ёлкино, Кунгурский район, Пермский край, 617470")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(composeAddress(c.parts), c.expected) << c.name;
}

TEST(AddressText, EightyOneRegionsPermFirstThenAlphabetical)
{
    const QStringList& regions = countryRegions();
    ASSERT_EQ(regions.size(), 81);
    EXPECT_EQ(regions.first(), u8("Пермский край"));
    EXPECT_EQ(regions.at(1), u8("Респ. Адыгея"));
    EXPECT_EQ(regions.last(), u8("Ярославская область"));
    EXPECT_EQ(QSet<QString>(regions.begin(), regions.end()).size(), 81);
    EXPECT_TRUE(regions.contains(u8("Республика Хакасия")));
    EXPECT_TRUE(regions.contains(u8("Респ. Северная Осетия (Алания)")));

    // After the first entry the list runs alphabetically by the name without "Респ."; a
    // transposed or misplaced entry breaks this.
    auto key = [](QString name) {
        for (const QString& prefix : {u8("Респ. "), u8("Республика ")})
            if (name.startsWith(prefix))
                return name.mid(prefix.size());
        return name;
    };
    for (qsizetype i = 2; i < regions.size(); ++i)
        EXPECT_LT(key(regions.at(i - 1)), key(regions.at(i))) << regions.at(i).toStdString();
}
