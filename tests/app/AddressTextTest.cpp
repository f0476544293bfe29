/*
 * Table-driven tests of the address text helpers: composeAddress joining AddressParts into one
 * line, the fixed countryRegions list, and reading or rewriting the e-mail inside a contact line
 * with emailIn and withEmail. Each case feeds one input through the helper and compares the whole
 * result, so a separator or ordering change shows up as a named failing case.
 */
#include "app/AddressText.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace velmora;

namespace {

// Builds the QString from the literal's UTF-8 bytes, so Cyrillic cases compare as text rather than
// raw bytes.
QString u8(const char* text) { return QString::fromUtf8(text); }

} // namespace

TEST(AddressText, CompositionKeepsStreetAndTownSeparatorsAndDropsEmptyDistrictAndRegion)
{
    struct Case {
        const char* name;
        AddressParts parts;
        QString expected;
    };
    // Street and town are always followed by ", ", even when empty. District and region are added
    // with ", " only when non-empty, and the code comes last as given. Thus five empty parts give
    // "" + ", " + "" + ", " + "" = ", , ". A single space counts as a district.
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
    // The tests read the list through a const reference; indexes below follow its stored order.
    const QStringList& regions = countryRegions();
    ASSERT_EQ(regions.size(), 81);
    EXPECT_EQ(regions.first(), u8("Пермский край"));
    EXPECT_EQ(regions.at(1), u8("Респ. Адыгея"));
    EXPECT_EQ(regions.last(), u8("Ярославская область"));
    // Putting the list into a set and getting 81 again proves no region appears twice.
    EXPECT_EQ(QSet<QString>(regions.begin(), regions.end()).size(), 81);
    EXPECT_TRUE(regions.contains(u8("Республика Хакасия")));
    EXPECT_TRUE(regions.contains(u8("Респ. Северная Осетия (Алания)")));

    // After the first entry the list runs alphabetically by the name without "Респ."; a
    // transposed or misplaced entry breaks this.
    auto key = [](QString name) {
        // Strips either spelling of the republic prefix so that, for example, "Респ. Адыгея" sorts
        // under its name "Адыгея".
        for (const QString& prefix : {u8("Респ. "), u8("Республика ")})
            if (name.startsWith(prefix))
                return name.mid(prefix.size());
        return name;
    };
    // Starts at 2 because index 0 is the fixed first entry. EXPECT_LT uses QString's code-unit
    // order, not locale collation, and being strict also rejects two entries with the same key.
    for (qsizetype i = 2; i < regions.size(); ++i)
        EXPECT_LT(key(regions.at(i - 1)), key(regions.at(i))) << regions.at(i).toStdString();
}

// The applicant's e-mail lives in the contact line as "E-mail: ...": read back, replaced,
// added after a phone, taken out, whatever else the line holds.
TEST(AddressText, EmailIsKeptInTheContactLine)
{
    // The cases show the rules. The label is found with any letter case, with or without a space
    // or hyphen, after ", " or "; ". A blank typed address removes the entry, and a new one is
    // appended after the remaining text as ", E-mail: ...".
    const struct {
        const char* contact;
        const char* email;  // typed in «Эл. почта»
        const char* found;  // emailIn(contact)
        const char* result; // withEmail(contact, email)
    } cases[] = {
        {"", "a@b.ru", "", "E-mail: a@b.ru"},
        {"8 342 200-00-00", "a@b.ru", "", "8 342 200-00-00, E-mail: a@b.ru"},
        {"8 342 200-00-00, E-mail: a@b.ru", "c@d.ru", "a@b.ru", "8 342 200-00-00, E-mail: c@d.ru"},
        {"E-mail: a@b.ru", "", "a@b.ru", ""},
        {"8 342 200-00-00; e-mail: a@b.ru", " ", "a@b.ru", "8 342 200-00-00"},
        {"email:a@b.ru, 8 342 200-00-00", "a@b.ru", "a@b.ru", "8 342 200-00-00, E-mail: a@b.ru"},
        {"8 342 200-00-00", "", "", "8 342 200-00-00"},
    };
    for (const auto& c : cases) {
        // Labels every failure with the contact line it came from, since a case has no name.
        SCOPED_TRACE(c.contact);
        EXPECT_EQ(emailIn(u8(c.contact)), u8(c.found));
        EXPECT_EQ(withEmail(u8(c.contact), u8(c.email)), u8(c.result));
    }
}
