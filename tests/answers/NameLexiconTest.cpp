/*
 * Checks the NameLexicon singleton: lower bounds on its sizes, the sex of given names, and which
 * words count as surnames, common nouns or fixed surnames. Lookups expect lower-case keys with "е"
 * in place of "ё", and any other spelling gives Unknown.
 */
#include "answers/NameLexicon.h"

#include <gtest/gtest.h>

#include <QString>

using namespace velmora;

namespace {

QString u8(const char* text) { return QString::fromUtf8(text); }

} // namespace

TEST(NameLexicon, ShipsThousandsOfNamesWithTheirSex)
{
    const NameLexicon& lex = NameLexicon::instance();
    // These bounds show that the full word lists were loaded, not a sample.
    EXPECT_GT(lex.givenNameCount(), 10000u);
    EXPECT_GT(lex.surnameCount(), 10000u);
    EXPECT_GT(lex.commonNounCount(), 50000u);

    using G = NameLexicon::GivenName;
    struct Case { const char* key; G sex; };
    // Capitalised or "ё" spellings, a common word and the empty key all give Unknown.
    const Case cases[] = {
        {"ференц", G::Male}, {"райнер", G::Male}, {"пафнутий", G::Male}, {"добрыня", G::Male},
        {"медея", G::Female}, {"галатея", G::Female}, {"лукерья", G::Female}, {"нинель", G::Female},
        {"саша", G::Either}, {"женя", G::Either},
        // looked up as the engine writes keys: lower case, "ё" as "е"
        {"петр", G::Male}, {"семен", G::Male}, {"Петр", G::Unknown}, {"пётр", G::Unknown},
        {"справка", G::Unknown}, {"", G::Unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(lex.givenName(u8(c.key)), c.sex);
    }
}

TEST(NameLexicon, TellsSurnamesAndCommonNounsApart)
{
    const NameLexicon& lex = NameLexicon::instance();
    // Both masculine and feminine forms, and surnames that do not decline, count as surnames.
    for (const char* s : {"иванов", "иванова", "трубецкой", "трубецкая", "шмидт", "бах", "дюма"})
        EXPECT_TRUE(lex.isSurname(u8(s))) << s;
    for (const char* s : {"справка", "отдел", "прибой", "герой", "разумник"})
        EXPECT_TRUE(lex.isCommonNoun(u8(s))) << s;
    // nouns that decline as adjectives, place names and names are not listed as common nouns
    for (const char* s : {"портной", "рабочий", "феодосия", "кашин", "роза", "лев", "иванов"})
        EXPECT_FALSE(lex.isCommonNoun(u8(s))) << s;
    // A fixed surname is one that does not decline. Both a declinable surname and a word missing
    // from the lexicon give false.
    EXPECT_TRUE(lex.isFixedSurname(u8("дюма")));
    EXPECT_TRUE(lex.isFixedSurname(u8("золя")));
    EXPECT_FALSE(lex.isFixedSurname(u8("иванова")));
    EXPECT_FALSE(lex.isFixedSurname(u8("нет-такой")));
}
