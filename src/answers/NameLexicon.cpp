/*
 * Loads three word lists shipped as Qt resources into one shared instance and answers membership
 * and mark lookups on them. Each List keeps the file's bytes in text, while words and marks are
 * string_views into those bytes, so they stay valid only as long as text lives unchanged. Lookups
 * encode the key as UTF-8 and compare bytes, so keys must already be in the lists' normalised
 * form.
 */
#include "answers/NameLexicon.h"

#include <QFile>

#include <algorithm>

static void initNameResources()
{
    // The lists sit in a static library: make sure the linker keeps them.
    Q_INIT_RESOURCE(names);
}

namespace velmora {

const NameLexicon& NameLexicon::instance()
{
    // A function-local static is built once, on the first call, and C++ guarantees that
    // initialisation is thread-safe.
    static const NameLexicon lexicon;
    return lexicon;
}

NameLexicon::NameLexicon()
{
    initNameResources();
    m_given = load(":/names/given-names.txt");
    m_surnames = load(":/names/surnames.txt");
    m_nouns = load(":/names/common-nouns.txt");
}

NameLexicon::List NameLexicon::load(const char* resource)
{
    List list;
    QFile f(QString::fromLatin1(resource));
    if (!f.open(QIODevice::ReadOnly))
        return list; // the engine then works by its rules alone
    list.text = f.readAll();
    std::vector<std::pair<std::string_view, std::string_view>> entries;
    const std::string_view all(list.text.constData(), std::size_t(list.text.size()));
    std::size_t pos = 0;
    while (pos < all.size()) {
        std::size_t end = all.find('\n', pos);
        if (end == std::string_view::npos)
            end = all.size();
        // Lines are split on '\n' with a trailing '\r' dropped; blank lines and lines starting
        // with '#' are skipped, and the text after the first tab becomes the mark, empty when
        // there is no tab.
        std::string_view line = all.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            continue;
        const std::size_t tab = line.find('\t');
        entries.emplace_back(line.substr(0, tab),
                             tab == std::string_view::npos ? std::string_view() : line.substr(tab + 1));
    }
    // Sorted here, by bytes, so the lookup never depends on how the file was sorted.
    std::sort(entries.begin(), entries.end());
    list.words.reserve(entries.size());
    list.marks.reserve(entries.size());
    for (const auto& [word, mark] : entries) {
        list.words.push_back(word);
        list.marks.push_back(mark);
    }
    return list;
}

const std::string_view* NameLexicon::List::find(QStringView key) const
{
    if (words.empty() || key.isEmpty())
        return nullptr;
    // UTF-8 byte order follows code-point order, so encoding the key keeps it consistent with the
    // byte sort in load.
    const QByteArray utf8 = key.toUtf8();
    const std::string_view k(utf8.constData(), std::size_t(utf8.size()));
    const auto it = std::lower_bound(words.begin(), words.end(), k);
    if (it == words.end() || *it != k)
        return nullptr;
    // words and marks were filled side by side, so a word's index is also its mark's index.
    return &marks[std::size_t(it - words.begin())];
}

NameLexicon::GivenName NameLexicon::givenName(QStringView key) const
{
    const std::string_view* mark = m_given.find(key);
    if (!mark)
        return GivenName::Unknown;
    if (*mark == "m")
        return GivenName::Male;
    if (*mark == "f")
        return GivenName::Female;
    // Any mark other than "m" or "f", including an empty one, means the name is used for both
    // sexes.
    return GivenName::Either;
}

bool NameLexicon::isSurname(QStringView key) const
{
    return m_surnames.find(key) != nullptr;
}

bool NameLexicon::isFixedSurname(QStringView key) const
{
    const std::string_view* mark = m_surnames.find(key);
    // Only a surname marked "=" is fixed; other surnames still decline.
    return mark && *mark == "=";
}

bool NameLexicon::isCommonNoun(QStringView key) const
{
    return m_nouns.find(key) != nullptr;
}

} // namespace velmora
