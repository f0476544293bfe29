#pragma once

#include <QByteArray>
#include <QStringView>

#include <string_view>
#include <vector>

namespace velmora {

// The words the declension engine looks up: thousands of given names with their sex, surnames,
// and the common nouns that tell a phrase ("Архивная Справка") from a person. The lists are
// shipped inside the program (generated from the OpenCorpora dictionary, see
// resources/names/); words are looked up in lower case with "ё" read as "е".
class NameLexicon {
public:
    enum class GivenName { Unknown, Male, Female, Either };

    // Loaded once, on first use.
    static const NameLexicon& instance();

    GivenName givenName(QStringView key) const;
    bool isSurname(QStringView key) const;
    // A surname in -а/-я that never changes (Дюма, Золя).
    bool isFixedSurname(QStringView key) const;
    bool isCommonNoun(QStringView key) const;

    // Sizes, for the tests.
    std::size_t givenNameCount() const { return m_given.words.size(); }
    std::size_t surnameCount() const { return m_surnames.words.size(); }
    std::size_t commonNounCount() const { return m_nouns.words.size(); }

private:
    // One list: the file's bytes and its words sorted, each with the text after its tab.
    struct List {
        QByteArray text;
        std::vector<std::string_view> words;
        std::vector<std::string_view> marks;
        // The mark of key, or nullptr when the list does not hold it.
        const std::string_view* find(QStringView key) const;
    };

    NameLexicon();
    static List load(const char* resource);

    List m_given;
    List m_surnames;
    List m_nouns;
};

} // namespace velmora
