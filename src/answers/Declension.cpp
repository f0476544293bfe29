#include "answers/Declension.h"

#include "answers/DeclensionRules.h"
#include "answers/NameLexicon.h"

#include <QList>
#include <QRegularExpression>
#include <QStringView>

#include <array>
#include <span>
#include <string_view>

namespace velmora {

namespace {

constexpr QChar kSpace = u' ';
constexpr QChar kNbsp = QChar(0x00A0);

// The rule tables: endings, word lists and known names.
using namespace declension_rules;

// ---- words ---------------------------------------------------------------------------------

QStringView view(std::u16string_view s)
{
    return QStringView(s.data(), qsizetype(s.size()));
}

// Lower case with "ё" read as "е", the form every table is written in.
QString key(const QString& word)
{
    QString k = word.toLower();
    k.replace(QChar(0x0451), QChar(0x0435));
    return k;
}

// Puts the letters of a declined lower-case word back into the case the input was written in.
QString recase(const QString& original, const QString& lower)
{
    int letters = 0;
    bool allUpper = true;
    for (const QChar c : original) {
        if (c.isLetter()) {
            ++letters;
            allUpper = allUpper && c.isUpper();
        }
    }
    if (letters > 1 && allUpper)
        return lower.toUpper();
    QString result = lower;
    for (qsizetype i = 0; i < result.size() && i < original.size(); ++i)
        if (original[i].isUpper())
            result[i] = result[i].toUpper();
    return result;
}

QString applyForms(const QString& lower, int drop, const Forms& forms, int grammaticalCase)
{
    const std::u16string_view suffix = forms[std::size_t(grammaticalCase - 2)];
    if (suffix.empty() && drop == 0)
        return lower;
    QString result = lower.chopped(std::min<qsizetype>(drop, lower.size()));
    result.append(view(suffix));
    return result;
}

// One part of a word (a double-barrelled surname is declined part by part).
QString declinePart(const QString& part, WordLists words, Table table, int grammaticalCase)
{
    if (part.isEmpty())
        return part;
    const QString lower = part.toLower();
    const QString k = key(part);
    for (const std::span<const WordRule> list : words)
        for (const WordRule& w : list)
            if (k == view(w.word))
                return recase(part, applyForms(lower, w.drop, w.forms, grammaticalCase));
    for (const std::span<const Ending> block : table)
        for (const Ending& e : block)
            if (k.size() >= e.minLength && k.endsWith(view(e.ending)))
                return recase(part, applyForms(lower, e.drop, e.forms, grammaticalCase));
    return part;
}

QString declineWord(const QString& word, WordLists words, Table table, int grammaticalCase)
{
    const QStringList parts = word.split(u'-');
    QStringList declined;
    declined.reserve(parts.size());
    for (const QString& p : parts)
        declined.append(declinePart(p, words, table, grammaticalCase));
    return declined.join(u'-');
}

const NameLexicon& lexicon()
{
    return NameLexicon::instance();
}

// A given name the engine knows, with its sex (Unknown: either). A double name (Жан-Поль,
// Анна-Мария) is known by its first part.
bool knownGivenName(const QString& word, Sex* sex = nullptr)
{
    const QString k = key(word.section(u'-', 0, 0));
    Sex found = Sex::Unknown;
    bool known = false;
    for (const KnownName& n : kKnownNames) {
        if (k == view(n.name)) {
            found = n.sex;
            known = true;
            break;
        }
    }
    if (!known) {
        switch (lexicon().givenName(k)) {
        case NameLexicon::GivenName::Unknown: return false;
        case NameLexicon::GivenName::Male: found = Sex::Male; break;
        case NameLexicon::GivenName::Female: found = Sex::Female; break;
        case NameLexicon::GivenName::Either: found = Sex::Unknown; break;
        }
    }
    if (sex)
        *sex = found;
    return true;
}

// The sex of a given name nobody listed, by its ending: -а/-я a woman's, a consonant a man's.
Sex nameShapeSex(const QString& name)
{
    const QString k = key(name.section(u'-', 0, 0));
    for (const auto& e : kNameSexEndings)
        if (k.endsWith(view(e.ending)))
            return e.sex;
    return Sex::Unknown;
}

bool inWordRules(const QString& k, std::span<const WordRule> rules)
{
    for (const WordRule& w : rules)
        if (k == view(w.word))
            return true;
    return false;
}

// A surname the engine knows: the lexicon's, or one of its own lists. A double surname is known
// by either part.
bool knownSurname(const QString& word)
{
    for (const QString& part : word.split(u'-')) {
        const QString k = key(part);
        if (lexicon().isSurname(k) || inWordRules(k, kStressedFinalA) || inWordRules(k, kNounSurnameWords))
            return true;
    }
    return false;
}

bool isCommonNoun(const QString& word)
{
    return lexicon().isCommonNoun(key(word));
}

// Words of documents and offices that are never part of a person's name, so that "Отдел Кадров"
// or "Приказ Петрова" is not taken for one.
bool isOfficeWord(const QString& word)
{
    static constexpr std::u16string_view kWords[] = {
        u"справка", u"выписка", u"копия", u"приказ", u"решение", u"постановление", u"распоряжение",
        u"протокол", u"договор", u"заявление", u"запрос", u"письмо", u"дело", u"опись", u"отдел",
        u"архив", u"управление", u"комитет", u"министерство", u"администрация", u"департамент",
        u"учреждение", u"организация", u"предприятие", u"общество", u"завод", u"фабрика", u"колхоз",
        u"совхоз", u"школа", u"больница", u"университет", u"институт", u"служба", u"отделение",
        u"филиал", u"ооо", u"оао", u"зао", u"пао", u"ао", u"ип", u"муп", u"гуп", u"фгуп",
    };
    const QString k = key(word);
    for (const std::u16string_view w : kWords)
        if (k == view(w))
            return true;
    return false;
}

Sex surnameSex(const QString& surname)
{
    for (const QString& part : surname.split(u'-')) {
        const QString k = key(part);
        for (const auto& e : kSurnameSexEndings)
            if (k.size() >= e.minLength && k.endsWith(view(e.ending)))
                return e.sex;
    }
    return Sex::Unknown;
}

Sex patronymicSex(const QString& word)
{
    const QString k = key(word);
    if (k.size() < 5)
        return Sex::Unknown;
    for (const auto& e : kPatronymicEndings)
        if (k.endsWith(view(e.ending)))
            return e.sex;
    return Sex::Unknown;
}

bool isInitials(const QString& word)
{
    static const QRegularExpression re(QStringLiteral(R"(^\p{L}\.(-?\p{L}\.)*$)"));
    return re.match(word).hasMatch();
}

bool isSurnameParticle(const QString& word)
{
    const QString k = key(word);
    for (const std::u16string_view p : kSurnameParticles)
        if (k == view(p))
            return true;
    return false;
}

// "оглы", "кызы", also the second part of a hyphenated patronymic ("Ахмед-оглы").
Sex patronymicParticle(const QString& word, bool* found)
{
    const QString k = key(word).section(u'-', -1);
    for (const auto& p : kPatronymicParticles) {
        if (k == view(p.word)) {
            *found = true;
            return p.sex;
        }
    }
    *found = false;
    return Sex::Unknown;
}

bool isNameWord(const QString& word)
{
    if (word.isEmpty())
        return false;
    bool letter = false;
    for (const QChar c : word) {
        if (c.isLetter()) {
            if (c.script() != QChar::Script_Cyrillic)
                return false;
            letter = true;
        } else if (c != u'-' && c != u'.' && c != u'\'' && c != QChar(0x2019)) {
            return false;
        }
    }
    return letter;
}

// ---- the whole name ------------------------------------------------------------------------

enum class Role { Keep, Surname, Name, Patronymic };

struct Piece {
    QString text;
    bool word = false;
    bool note = false; // "(Петрова)": a former surname, declined with the name
    Role role = Role::Keep;
};

// Splits the name into words and what lies between them (spaces, a note in brackets).
// Returns false when the name holds something a personal name cannot.
bool split(const QString& name, QList<Piece>* pieces)
{
    qsizetype i = 0;
    const qsizetype n = name.size();
    while (i < n) {
        const QChar c = name[i];
        qsizetype j = i;
        if (c.isSpace()) {
            while (j < n && name[j].isSpace())
                ++j;
        } else if (c == u'(') {
            j = name.indexOf(u')', i);
            if (j < 0)
                return false;
            ++j;
        } else if (c == u')') {
            return false;
        } else {
            while (j < n && !name[j].isSpace() && name[j] != u'(' && name[j] != u')')
                ++j;
        }
        const bool note = c == u'(';
        const bool word = !c.isSpace() && !note;
        if (!word && !note && !pieces->isEmpty() && !pieces->last().word && !pieces->last().note)
            pieces->last().text += name.mid(i, j - i);
        else
            pieces->append({name.mid(i, j - i), word, note});
        i = j;
    }
    return true;
}

// A word that can take a role, in the order of the name.
struct Candidate {
    int piece;             // index into the pieces
    bool patronymic;       // looks like one
    bool particlePair;     // "Гасан оглы", "Ахмед-оглы": a patronymic that stays
    Sex patronymicSex = Sex::Unknown;
};

// What the analysis found out about a name.
struct Analysis {
    QList<Piece> pieces;
    Sex sex = Sex::Unknown;
    bool sexFromGivenNames = false; // the first name or patronymic told the sex
};

bool startsUpper(const QString& word)
{
    for (const QChar c : word)
        if (c.isLetter())
            return c.isUpper();
    return false;
}

// A surname that is one on its own: Russian possessive and -ский/-цкий forms.
bool isSurnameShaped(const QString& word)
{
    static constexpr std::u16string_view kEndings[] = {
        u"ов", u"ев", u"ин", u"ын", u"ова", u"ева", u"ина", u"ына",
        u"ский", u"цкий", u"ская", u"цкая", u"ской", u"цкой",
    };
    const QString k = key(word.section(u'-', -1));
    if (k.size() < 4)
        return false;
    for (const std::u16string_view e : kEndings)
        if (k.endsWith(view(e)))
            return true;
    return false;
}

// The shape of an adjective in the nominative: Полевой, Белый, Крайний, Горький, Полевая. In -ий
// only after the consonants adjectives have there; Валерий or Гений are not adjectives.
bool isAdjectivalShaped(const QString& word)
{
    const QString k = key(word.section(u'-', -1));
    if (k.size() < 5)
        return false;
    if (k.endsWith(u"ой") || k.endsWith(u"ый") || k.endsWith(u"ая") || k.endsWith(u"яя"))
        return true;
    return k.endsWith(u"ий") && QStringView(u"кгхжшчщн").contains(k[k.size() - 3]);
}

// Evidence that a word of an unread name is its surname; the higher score takes the role.
int surnameScore(const QString& word)
{
    const bool given = knownGivenName(word);
    const bool surname = knownSurname(word);
    if (surname)
        return given ? 1 : 4; // Ким, Смит are given names too
    if (given)
        return -4;
    return isSurnameShaped(word) || isAdjectivalShaped(word) ? 2 : 0;
}

// A name in which no given name is known and no patronymic stands is still a person's when a
// surname shows (Иванова Забава, Шмидт Гортензия) or when no word is a common noun (Верн Жюль);
// "Архивная Справка" and "Копия Решения" are not.
bool readsAsUnlistedName(const QStringList& words)
{
    for (const QString& w : words)
        if (knownSurname(w) || (isSurnameShaped(w) && !isCommonNoun(w)))
            return true;
    for (const QString& w : words)
        if (isCommonNoun(w))
            return false;
    return true;
}

// A surname standing alone: possessive or adjectival in shape (Петров, Трубецкой, Полевая), and
// neither a given name nor a common noun (Иван, Магазин, Прибой stay as typed).
bool readsAsLoneSurname(const QString& word)
{
    return (isSurnameShaped(word) || isAdjectivalShaped(word)) && !knownGivenName(word) && !isCommonNoun(word);
}

bool assignRoles(Analysis& a)
{
    QList<Piece>& pieces = a.pieces;
    QList<int> words;
    for (int i = 0; i < pieces.size(); ++i)
        if (pieces[i].word)
            words.append(i);
    if (words.isEmpty() || words.size() > 4)
        return false;
    for (const int w : words)
        if (!isNameWord(pieces[w].text) || isOfficeWord(pieces[w].text))
            return false;

    bool initials = false;
    Sex particleAfterInitials = Sex::Unknown;
    QList<Candidate> candidates;
    for (int wi = 0; wi < words.size(); ++wi) {
        const QString& text = pieces[words[wi]].text;
        if (isInitials(text)) {
            initials = true;
            continue;
        }
        if (text.contains(u'.'))
            return false;
        bool isParticle = false;
        const Sex particleSex = patronymicParticle(text, &isParticle);
        if (isParticle && text.contains(u'-')) {
            // "Ахмед-оглы": the whole patronymic in one word
            candidates.append({words[wi], true, true, particleSex});
            continue;
        }
        if (isParticle) {
            if (wi > 0 && isInitials(pieces[words[wi - 1]].text)) {
                particleAfterInitials = particleSex; // "Алиев Р. Г. оглы"
                continue;
            }
            // the father's name before it stays too
            if (candidates.isEmpty() || candidates.last().piece != words[wi - 1] || candidates.last().particlePair)
                return false;
            candidates.last() = {candidates.last().piece, true, true, particleSex};
            continue;
        }
        if (isSurnameParticle(text) && wi + 1 < words.size())
            continue; // stays; the next word is the surname
        const Sex ps = patronymicSex(text);
        candidates.append({words[wi], ps != Sex::Unknown, false, ps});
    }
    if (candidates.isEmpty())
        return false;

    const auto text = [&](int s) -> const QString& { return pieces[candidates[s].piece].text; };
    const auto known = [&](int s) { return knownGivenName(text(s)); };
    bool anyPatronymic = false, anyKnown = false;
    QStringList plain; // the words that are neither patronymics nor particles
    for (int s = 0; s < candidates.size(); ++s) {
        anyPatronymic = anyPatronymic || candidates[s].patronymic;
        if (!candidates[s].particlePair) {
            anyKnown = anyKnown || known(s);
            plain << text(s);
        }
    }
    // Only what is recognisably a personal name is declined: "Выписка из приказа" is not.
    if (!anyPatronymic)
        for (int s = 0; s < candidates.size(); ++s)
            if (!candidates[s].particlePair && !startsUpper(text(s)))
                return false;
    if (!initials && !anyPatronymic && !anyKnown && candidates.size() > 1 && !readsAsUnlistedName(plain))
        return false;

    // Which of two words is the surname, when nothing else tells: the first, as names are
    // written in documents, unless the second shows it more.
    const auto surnameFirst = [&](int first, int second) { return surnameScore(text(first)) >= surnameScore(text(second)); };

    QList<Role> roles;
    if (initials) {
        if (candidates.size() != 1 || candidates[0].particlePair)
            return false;
        roles = {Role::Surname};
    } else if (candidates.size() == 1) {
        if (candidates[0].particlePair || !readsAsLoneSurname(text(0)))
            return false;
        roles = {Role::Surname};
    } else if (candidates.size() == 2) {
        if (candidates[0].particlePair)
            return false;
        if (candidates[1].patronymic && !candidates[0].patronymic)
            roles = {Role::Name, Role::Patronymic};
        else if (candidates[1].particlePair)
            roles = {Role::Name, Role::Patronymic};
        else if (candidates[1].patronymic)
            return false;
        else if (surnameFirst(0, 1))
            roles = {Role::Surname, Role::Name};
        else
            roles = {Role::Name, Role::Surname}; // Лев Толстой, Иоанн Кронштадтский, Жюль Верн
    } else if (candidates.size() == 3) {
        if (candidates[0].particlePair)
            return false;
        const bool snp = candidates[2].patronymic && !candidates[1].particlePair;
        const bool nps = candidates[1].patronymic && !candidates[2].particlePair;
        if (nps && (!snp || known(0)))
            roles = {Role::Name, Role::Patronymic, Role::Surname};
        else if (snp)
            roles = {Role::Surname, Role::Name, Role::Patronymic};
        else if (candidates[1].particlePair || candidates[2].particlePair || candidates[1].patronymic)
            return false;
        else if (surnameFirst(0, 2))
            roles = {Role::Surname, Role::Name, Role::Name}; // Моцарт Вольфганг Амадей
        else
            roles = {Role::Name, Role::Name, Role::Surname};
    } else {
        return false;
    }

    // The sex: a patronymic tells it, then a given name the engine knows, then the surname's
    // ending, and last the ending of a given name nobody listed (Ерошка with Елисеев is a man).
    Sex& sex = a.sex;
    sex = particleAfterInitials;
    for (int s = 0; s < candidates.size(); ++s)
        if (roles[s] == Role::Patronymic)
            sex = candidates[s].patronymicSex;
    int firstName = -1;
    for (int s = 0; s < candidates.size() && firstName < 0; ++s)
        if (roles[s] == Role::Name)
            firstName = s;
    bool nameKnown = false;
    if (sex == Sex::Unknown && firstName >= 0)
        nameKnown = knownGivenName(text(firstName), &sex);
    a.sexFromGivenNames = sex != Sex::Unknown;
    if (sex == Sex::Unknown) {
        for (int s = 0; s < candidates.size(); ++s)
            if (roles[s] == Role::Surname)
                sex = surnameSex(text(s));
    }
    if (sex == Sex::Unknown && firstName >= 0 && !nameKnown) {
        sex = nameShapeSex(text(firstName));
        a.sexFromGivenNames = sex != Sex::Unknown;
    }

    for (int s = 0; s < candidates.size(); ++s)
        if (!(roles[s] == Role::Patronymic && candidates[s].particlePair))
            pieces[candidates[s].piece].role = roles[s];
    return true;
}

bool analyse(const QString& name, Analysis* a)
{
    // Digits make a word no name (isNameWord); in a bracketed note they are fine: "(1931 г.р.)".
    return split(name, &a->pieces) && assignRoles(*a);
}

// Where a tail that is not part of the name begins: a comma, a semicolon or a dash between spaces
// followed by anything but another capitalised word ("…, 1931 г.р.", "… — ветеран труда"), or
// -1. "Иванов, Иван" has no tail: it is not read as a name at all.
qsizetype tailStart(const QString& name)
{
    int depth = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        if (c == u'(')
            ++depth;
        else if (c == u')')
            depth = std::max(0, depth - 1);
        if (depth > 0)
            continue;
        qsizetype after = -1;
        if (c == u',' || c == u';')
            after = i + 1;
        else if ((c == u'-' || c == QChar(0x2013) || c == QChar(0x2014)) && i > 0 && name[i - 1].isSpace()
                 && i + 1 < name.size() && name[i + 1].isSpace())
            after = i + 1;
        if (after < 0)
            continue;
        while (after < name.size() && name[after].isSpace())
            ++after;
        if (after < name.size() && name[after].isLetter() && name[after].isUpper())
            return -1;
        qsizetype start = i;
        while (start > 0 && name[start - 1].isSpace())
            --start;
        return start;
    }
    return -1;
}

// The name and what follows it, read once for the functions below.
struct Reading {
    Analysis analysis;
    QString tail; // kept as typed after the declined name
    bool ok = false;
};

Reading read(const QString& fullName)
{
    Reading r;
    const qsizetype t = tailStart(fullName);
    if (t >= 0) {
        r.tail = fullName.mid(t);
        r.ok = analyse(fullName.left(t), &r.analysis);
    } else {
        r.ok = analyse(fullName, &r.analysis);
    }
    return r;
}

// A part of a double surname in front declines only when it is a surname of its own
// (Соколова-Микитова, Немировича-Данченко); a particle or a fragment stays (Сен-Симона,
// Мак-Магона, Бонч-Бруевича, Кара-Мурзы).
bool standsAsSurname(const QString& part)
{
    return isSurnameShaped(part) || isAdjectivalShaped(part) || knownSurname(part)
        || (key(part).endsWith(u"ич") && part.size() >= 5);
}

QString declineSurnamePart(const QString& part, Sex sex, int grammaticalCase)
{
    const QString k = key(part);
    if (lexicon().isFixedSurname(k))
        return part; // Дюма, Золя
    if (sex != Sex::Male)
        return declinePart(part, kFemaleSurnameWords, kFemaleSurname, grammaticalCase);
    if (k.endsWith(u'й') && isCommonNoun(part))
        return declinePart(part, {}, kMaleNounInYot, grammaticalCase); // Прибой, Герой
    return declinePart(part, kMaleSurnameWords, kMaleSurname, grammaticalCase);
}

QString declineSurname(const QString& word, Sex sex, int grammaticalCase)
{
    const QStringList parts = word.split(u'-');
    QStringList declined;
    declined.reserve(parts.size());
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        declined.append(last || standsAsSurname(parts[i]) ? declineSurnamePart(parts[i], sex, grammaticalCase)
                                                          : parts[i]);
    }
    return declined.join(u'-');
}

// "(Петрова)" or "(Петрова) " in the case of the name; a note that is not one surname stays.
QString declineNoteText(const QString& note, Sex sex, int grammaticalCase)
{
    const qsizetype open = note.indexOf(u'(');
    const qsizetype close = note.indexOf(u')', open + 1);
    if (open < 0 || close < 0)
        return note;
    const QString inner = note.mid(open + 1, close - open - 1);
    const QString word = inner.trimmed();
    if (word.isEmpty() || word.contains(u' ') || word.contains(u'.') || !isNameWord(word) || !startsUpper(word))
        return note;
    if (sex == Sex::Unknown)
        sex = surnameSex(word);
    QString out = note;
    out.replace(open + 1 + inner.indexOf(word), word.size(), declineSurname(word, sex, grammaticalCase));
    return out;
}

} // namespace

int CharPos(QChar c, const QString& text)
{
    return int(text.indexOf(c) + 1);
}

QString DativeSurname(const QString& text)
{
    if (text.isEmpty())
        return text;
    qsizetype p = CharPos(kSpace, text);
    if (p == 0)
        p = CharPos(kNbsp, text);
    QString word = p > 0 ? text.left(p - 1) : text;
    const QString rest = p > 0 ? text.mid(p - 1) : QString();
    if (word.isEmpty())
        return text;

    struct Rule {
        char16_t last;
        int drop;
        std::u16string_view append;
    };
    static constexpr Rule kRules[] = {
        {u'й', 2, u"ому"}, {u'а', 1, u"ой"}, {u'в', 0, u"у"}, {u'н', 0, u"у"}, {u'я', 2, u"ой"},
    };
    for (const Rule& r : kRules) {
        if (word.back() == QChar(r.last)) {
            word.chop(r.drop);
            word.append(view(r.append));
            return word + rest;
        }
    }
    return text;
}

QString DeclineFullName(const QString& fullName, int grammaticalCase)
{
    if (grammaticalCase < Genitive || grammaticalCase > Prepositional)
        return fullName;
    const Reading r = read(fullName);
    if (!r.ok)
        return fullName;
    const Analysis& a = r.analysis;

    QString result;
    result.reserve(fullName.size() + 16);
    for (const Piece& p : a.pieces) {
        if (p.note) {
            result += declineNoteText(p.text, a.sex, grammaticalCase);
            continue;
        }
        switch (p.role) {
        case Role::Keep:
            result += p.text;
            break;
        case Role::Surname:
            result += declineSurname(p.text, a.sex, grammaticalCase);
            break;
        case Role::Name:
            result += a.sex == Sex::Female ? declineWord(p.text, kNameWordLists, kFemaleName, grammaticalCase)
                                           : declineWord(p.text, kNameWordLists, kMaleName, grammaticalCase);
            break;
        case Role::Patronymic:
            result += patronymicSex(p.text) == Sex::Female
                ? declineWord(p.text, {}, kFemalePatronymic, grammaticalCase)
                : declineWord(p.text, kPatronymicWordLists, kMalePatronymic, grammaticalCase);
            break;
        }
    }
    return result + r.tail;
}

qsizetype NameTailStart(const QString& fullName)
{
    return tailStart(fullName);
}

QString LeadingSurnameInCase(const QString& fullName, int grammaticalCase)
{
    if (grammaticalCase < Genitive || grammaticalCase > Prepositional)
        return {};
    const Reading r = read(fullName);
    const Analysis& a = r.analysis;
    if (!r.ok || !a.sexFromGivenNames)
        return {};
    for (const Piece& p : a.pieces) {
        if (p.note)
            continue;
        if (p.word)
            return p.role == Role::Surname ? declineSurname(p.text, a.sex, grammaticalCase) : QString();
    }
    return {};
}

QString DeclineNote(const QString& fullName, const QString& note, int grammaticalCase)
{
    if (grammaticalCase < Genitive || grammaticalCase > Prepositional)
        return note;
    const Reading r = read(fullName);
    return declineNoteText(note, r.ok ? r.analysis.sex : Sex::Unknown, grammaticalCase);
}

} // namespace velmora
