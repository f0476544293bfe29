#pragma once

// The declension's rule tables: endings by sex and part of the name, and the words that decline
// their own way. Only Declension.cpp reads them.

#include <QChar>

#include <array>
#include <span>
#include <string_view>

namespace velmora::declension_rules {

// ---- rule tables -----------------------------------------------------------------------------
// A rule matches the end of a lower-case word (with "ё" read as "е"), cuts `drop` letters and
// appends the suffix of the asked case. A rule without suffixes leaves the word as it is.
// Rules are tried top to bottom; the first that fits wins, so longer endings come first.

using Forms = std::array<std::u16string_view, 5>; // genitive, dative, accusative, instrumental, prepositional

struct Ending {
    std::u16string_view ending;
    int minLength; // shorter words are left to the rules below
    int drop;
    Forms forms;
};

// Whole words that do not follow their ending.
struct WordRule {
    std::u16string_view word;
    int drop;
    Forms forms;
};

constexpr Forms kKeep{};

// Nouns in -а/-я, whoever bears them (Сорока, Берия, Зозуля, Никита, Анна).
constexpr Ending kNounsInA[] = {
    {u"ия", 0, 1, {u"и", u"и", u"ю", u"ей", u"и"}},
    {u"я", 0, 1, {u"и", u"е", u"ю", u"ей", u"е"}},
    {u"ка", 0, 1, {u"и", u"е", u"у", u"ой", u"е"}},
    {u"га", 0, 1, {u"и", u"е", u"у", u"ой", u"е"}},
    {u"ха", 0, 1, {u"и", u"е", u"у", u"ой", u"е"}},
    {u"жа", 0, 1, {u"и", u"е", u"у", u"ей", u"е"}},
    {u"ша", 0, 1, {u"и", u"е", u"у", u"ей", u"е"}},
    {u"ча", 0, 1, {u"и", u"е", u"у", u"ей", u"е"}},
    {u"ща", 0, 1, {u"и", u"е", u"у", u"ей", u"е"}},
    {u"ца", 0, 1, {u"ы", u"е", u"у", u"ей", u"е"}},
    {u"а", 0, 1, {u"ы", u"е", u"у", u"ой", u"е"}},
};

// Surnames that never change: Черных, Шевченко, Живаго, Гёте, Джугашвили, Гамсахурдиа.
constexpr Ending kIndeclinableSurnames[] = {
    {u"их", 4, 0, kKeep}, {u"ых", 4, 0, kKeep},
    {u"иа", 0, 0, kKeep}, {u"уа", 0, 0, kKeep}, {u"оа", 0, 0, kKeep}, {u"еа", 0, 0, kKeep},
    {u"аа", 0, 0, kKeep}, {u"юа", 0, 0, kKeep}, {u"эа", 0, 0, kKeep},
    {u"о", 0, 0, kKeep}, {u"е", 0, 0, kKeep}, {u"и", 0, 0, kKeep}, {u"ы", 0, 0, kKeep},
    {u"у", 0, 0, kKeep}, {u"ю", 0, 0, kKeep}, {u"э", 0, 0, kKeep},
};

constexpr Ending kMaleSurnameOwn[] = {
    // adjectival: Достоевский, Горький, Рыжий, Крайний, Тверской, Большой, Толстой, Белый
    {u"кий", 5, 2, {u"ого", u"ому", u"ого", u"им", u"ом"}},
    {u"гий", 5, 2, {u"ого", u"ому", u"ого", u"им", u"ом"}},
    {u"хий", 5, 2, {u"ого", u"ому", u"ого", u"им", u"ом"}},
    {u"жий", 5, 2, {u"его", u"ему", u"его", u"им", u"ем"}},
    {u"ший", 5, 2, {u"его", u"ему", u"его", u"им", u"ем"}},
    {u"чий", 5, 2, {u"его", u"ему", u"его", u"им", u"ем"}},
    {u"щий", 5, 2, {u"его", u"ему", u"его", u"им", u"ем"}},
    {u"ий", 5, 2, {u"его", u"ему", u"его", u"им", u"ем"}},
    {u"кой", 5, 2, {u"ого", u"ому", u"ого", u"им", u"ом"}},
    {u"гой", 5, 2, {u"ого", u"ому", u"ого", u"им", u"ом"}},
    {u"хой", 5, 2, {u"ого", u"ому", u"ого", u"им", u"ом"}},
    {u"жой", 5, 2, {u"ого", u"ому", u"ого", u"им", u"ом"}},
    {u"шой", 5, 2, {u"ого", u"ому", u"ого", u"им", u"ом"}},
    {u"чой", 5, 2, {u"ого", u"ому", u"ого", u"им", u"ом"}},
    {u"щой", 5, 2, {u"ого", u"ому", u"ого", u"им", u"ом"}},
    {u"ой", 5, 2, {u"ого", u"ому", u"ого", u"ым", u"ом"}},
    {u"ый", 4, 2, {u"ого", u"ому", u"ого", u"ым", u"ом"}},
    // short or foreign ones in -й are nouns: Цой, Гайдай, Соловей
    {u"й", 0, 1, {u"я", u"ю", u"я", u"ем", u"е"}},
    // possessive: Иванов, Королёв, Пушкин, Птицын
    {u"ов", 4, 0, {u"а", u"у", u"а", u"ым", u"е"}},
    {u"ев", 4, 0, {u"а", u"у", u"а", u"ым", u"е"}},
    {u"ин", 4, 0, {u"а", u"у", u"а", u"ым", u"е"}},
    {u"ын", 4, 0, {u"а", u"у", u"а", u"ым", u"е"}},
    {u"ь", 0, 1, {u"я", u"ю", u"я", u"ем", u"е"}},
    // after a hushing consonant the instrumental is -ом under stress, -ем without it; surnames
    // in -ач are stressed on the ending (Калачом, Богачом), the rest are not (Карповичем)
    {u"ач", 0, 0, {u"а", u"у", u"а", u"ом", u"е"}},
    {u"ж", 0, 0, {u"а", u"у", u"а", u"ем", u"е"}},
    {u"ш", 0, 0, {u"а", u"у", u"а", u"ем", u"е"}},
    {u"ч", 0, 0, {u"а", u"у", u"а", u"ем", u"е"}},
    {u"щ", 0, 0, {u"а", u"у", u"а", u"ем", u"е"}},
    // -ец keeps its vowel, as surnames do in documents, and is stressed: Кузнецом, Кравецом
    {u"ец", 0, 0, {u"а", u"у", u"а", u"ом", u"е"}},
    {u"ц", 0, 0, {u"а", u"у", u"а", u"ем", u"е"}},
    // any other consonant: Шмидт, Петросян, Шевчук
    {u"", 0, 0, {u"а", u"у", u"а", u"ом", u"е"}},
};

constexpr Ending kFemaleSurnameOwn[] = {
    {u"ская", 5, 2, {u"ой", u"ой", u"ую", u"ой", u"ой"}},
    {u"цкая", 5, 2, {u"ой", u"ой", u"ую", u"ой", u"ой"}},
    {u"жая", 4, 2, {u"ей", u"ей", u"ую", u"ей", u"ей"}},
    {u"шая", 4, 2, {u"ей", u"ей", u"ую", u"ей", u"ей"}},
    {u"чая", 4, 2, {u"ей", u"ей", u"ую", u"ей", u"ей"}},
    {u"щая", 4, 2, {u"ей", u"ей", u"ую", u"ей", u"ей"}},
    {u"ая", 4, 2, {u"ой", u"ой", u"ую", u"ой", u"ой"}},
    {u"яя", 4, 2, {u"ей", u"ей", u"юю", u"ей", u"ей"}},
    {u"ова", 5, 1, {u"ой", u"ой", u"у", u"ой", u"ой"}},
    {u"ева", 5, 1, {u"ой", u"ой", u"у", u"ой", u"ой"}},
    {u"ина", 5, 1, {u"ой", u"ой", u"у", u"ой", u"ой"}},
    {u"ына", 5, 1, {u"ой", u"ой", u"у", u"ой", u"ой"}},
};

// A woman's surname in a consonant, -й or -ь does not change: Шмидт, Петросян, Гоголь.
constexpr Ending kKeepTheRest[] = {
    {u"", 0, 0, kKeep},
};

constexpr Ending kMaleNameOwn[] = {
    {u"ий", 0, 1, {u"я", u"ю", u"я", u"ем", u"и"}},
    {u"й", 0, 1, {u"я", u"ю", u"я", u"ем", u"е"}},
    {u"ь", 0, 1, {u"я", u"ю", u"я", u"ем", u"е"}},
    {u"о", 0, 0, kKeep}, {u"е", 0, 0, kKeep}, {u"и", 0, 0, kKeep}, {u"у", 0, 0, kKeep},
    {u"ю", 0, 0, kKeep}, {u"э", 0, 0, kKeep}, {u"ы", 0, 0, kKeep},
    {u"ж", 0, 0, {u"а", u"у", u"а", u"ем", u"е"}},
    {u"ш", 0, 0, {u"а", u"у", u"а", u"ем", u"е"}},
    {u"ч", 0, 0, {u"а", u"у", u"а", u"ем", u"е"}},
    {u"щ", 0, 0, {u"а", u"у", u"а", u"ем", u"е"}},
    {u"ц", 0, 0, {u"а", u"у", u"а", u"ем", u"е"}},
    {u"", 0, 0, {u"а", u"у", u"а", u"ом", u"е"}},
};

// A surname that is a common noun in -й declines as that noun, never as an adjective:
// Новиков-Прибой -> Новикова-Прибоя, Герой -> Героем.
constexpr Ending kNounsInYot[] = {
    {u"ий", 0, 1, {u"я", u"ю", u"я", u"ем", u"и"}},
    {u"й", 0, 1, {u"я", u"ю", u"я", u"ем", u"е"}},
};

constexpr Ending kFemaleNameOwn[] = {
    {u"ь", 0, 1, {u"и", u"и", u"ь", u"ью", u"и"}}, // Любовь, Нинель
};

constexpr Ending kMalePatronymicOwn[] = {
    {u"ич", 0, 0, {u"а", u"у", u"а", u"ем", u"е"}},
};

constexpr Ending kFemalePatronymicOwn[] = {
    {u"на", 0, 1, {u"ы", u"е", u"у", u"ой", u"е"}},
};

// A table is a list of rule blocks tried in order.
using Table = std::span<const std::span<const Ending>>;

constexpr std::span<const Ending> kMaleSurname[] = {kIndeclinableSurnames, kNounsInA, kMaleSurnameOwn};
// Also used when the sex is unknown: a consonant then stays, which is never wrong for a woman.
constexpr std::span<const Ending> kFemaleSurname[] = {
    kIndeclinableSurnames, kFemaleSurnameOwn, kNounsInA, kKeepTheRest};
constexpr std::span<const Ending> kMaleName[] = {kNounsInA, kMaleNameOwn};
constexpr std::span<const Ending> kFemaleName[] = {kNounsInA, kFemaleNameOwn, kKeepTheRest}; // Кармен, Нелли stay
constexpr std::span<const Ending> kMalePatronymic[] = {kMalePatronymicOwn, kKeepTheRest};
constexpr std::span<const Ending> kMaleNounInYot[] = {kNounsInYot};
constexpr std::span<const Ending> kFemalePatronymic[] = {kFemalePatronymicOwn, kKeepTheRest};

// Fleeting vowels and stressed endings.
constexpr WordRule kNameWords[] = {
    {u"павел", 2, {u"ла", u"лу", u"ла", u"лом", u"ле"}},
    {u"лев", 2, {u"ьва", u"ьву", u"ьва", u"ьвом", u"ьве"}},
    {u"петр", 4, {u"петра", u"петру", u"петра", u"петром", u"петре"}},
    {u"илья", 1, {u"и", u"е", u"ю", u"ёй", u"е"}},
};

constexpr WordRule kPatronymicWords[] = {
    {u"ильич", 0, {u"а", u"у", u"а", u"ом", u"е"}},
    {u"кузьмич", 0, {u"а", u"у", u"а", u"ом", u"е"}},
    {u"лукич", 0, {u"а", u"у", u"а", u"ом", u"е"}},
    {u"фомич", 0, {u"а", u"у", u"а", u"ом", u"е"}},
};

// Foreign surnames in -ин that decline as nouns, not as Russian possessives.
constexpr WordRule kNounSurnameWords[] = {
    {u"дарвин", 0, {u"а", u"у", u"а", u"ом", u"е"}},
    {u"чаплин", 0, {u"а", u"у", u"а", u"ом", u"е"}},
    {u"франклин", 0, {u"а", u"у", u"а", u"ом", u"е"}},
    {u"грин", 0, {u"а", u"у", u"а", u"ом", u"е"}},
};

// Foreign (mostly French) surnames stressed on a final -а/-я do not decline, for men or women.
// Writing does not show the stress, so they are listed; an office adds others as exceptions.
constexpr WordRule kStressedFinalA[] = {
    {u"дюма", 0, kKeep}, {u"золя", 0, kKeep}, {u"дега", 0, kKeep}, {u"тома", 0, kKeep},
    {u"петипа", 0, kKeep}, {u"ферма", 0, kKeep}, {u"деррида", 0, kKeep}, {u"мюра", 0, kKeep},
    {u"мара", 0, kKeep}, {u"люка", 0, kKeep}, {u"тальма", 0, kKeep}, {u"массена", 0, kKeep},
};

using WordLists = std::span<const std::span<const WordRule>>;
constexpr std::span<const WordRule> kMaleSurnameWords[] = {kStressedFinalA, kNounSurnameWords};
constexpr std::span<const WordRule> kFemaleSurnameWords[] = {kStressedFinalA};
constexpr std::span<const WordRule> kNameWordLists[] = {kNameWords};
constexpr std::span<const WordRule> kPatronymicWordLists[] = {kPatronymicWords};

enum class Sex { Unknown, Male, Female };

struct KnownName {
    std::u16string_view name;
    Sex sex;
};

// First names looked up before the shipped lexicon: the ones whose sex the ending does not tell
// (Никита, Любовь, Кармен, Саша), where this list settles what the dictionary leaves open, and
// the common ones, so that a name is known even without the lexicon.
constexpr KnownName kKnownNames[] = {
    // men's names in -а/-я
    {u"никита", Sex::Male}, {u"илья", Sex::Male}, {u"фома", Sex::Male}, {u"кузьма", Sex::Male},
    {u"лука", Sex::Male}, {u"савва", Sex::Male}, {u"данила", Sex::Male}, {u"гаврила", Sex::Male},
    {u"фока", Sex::Male}, {u"иона", Sex::Male}, {u"никола", Sex::Male}, {u"мина", Sex::Male},
    {u"миша", Sex::Male}, {u"петя", Sex::Male}, {u"ваня", Sex::Male}, {u"коля", Sex::Male},
    {u"вася", Sex::Male}, {u"федя", Sex::Male}, {u"дима", Sex::Male}, {u"леша", Sex::Male},
    {u"алеша", Sex::Male}, {u"гоша", Sex::Male}, {u"паша", Sex::Male}, {u"юра", Sex::Male},
    {u"толя", Sex::Male}, {u"витя", Sex::Male}, {u"гена", Sex::Male}, {u"боря", Sex::Male},
    {u"володя", Sex::Male}, {u"вова", Sex::Male}, {u"сережа", Sex::Male}, {u"костя", Sex::Male},
    {u"леня", Sex::Male}, {u"степа", Sex::Male}, {u"сева", Sex::Male}, {u"гриша", Sex::Male},
    {u"яша", Sex::Male}, {u"митя", Sex::Male}, {u"тема", Sex::Male},
    // either
    {u"саша", Sex::Unknown}, {u"женя", Sex::Unknown}, {u"валя", Sex::Unknown},
    {u"шура", Sex::Unknown}, {u"слава", Sex::Unknown}, {u"сима", Sex::Unknown},
    {u"мишель", Sex::Unknown},
    // the dictionary has these for either sex; in letters they are men's
    {u"анри", Sex::Male},
    // women's names in a consonant, -ь or a vowel other than -а/-я
    {u"любовь", Sex::Female}, {u"нинель", Sex::Female}, {u"ассоль", Sex::Female},
    {u"эсфирь", Sex::Female}, {u"юдифь", Sex::Female}, {u"руфь", Sex::Female},
    {u"рахиль", Sex::Female}, {u"адель", Sex::Female}, {u"айгуль", Sex::Female},
    {u"кармен", Sex::Female}, {u"нелли", Sex::Female}, {u"элли", Sex::Female},
    {u"мари", Sex::Female}, {u"натали", Sex::Female}, {u"софи", Sex::Female},
    {u"ирэн", Sex::Female}, {u"элен", Sex::Female}, {u"николь", Sex::Female},
    {u"эстер", Sex::Female}, {u"гульназ", Sex::Female}, {u"гульшат", Sex::Female},
    {u"севиндж", Sex::Female}, {u"айсель", Sex::Female}, {u"гюльнар", Sex::Female},
    // foreign women's names that end in a consonant or a vowel other than -а/-я
    {u"мэри", Sex::Female}, {u"эдит", Sex::Female}, {u"ингрид", Sex::Female},
    {u"жаклин", Sex::Female}, {u"маргарет", Sex::Female}, {u"элизабет", Sex::Female},
    {u"кэтрин", Sex::Female}, {u"дженнифер", Sex::Female}, {u"сьюзен", Sex::Female},
    {u"бриджит", Sex::Female}, {u"нэнси", Sex::Female}, {u"эмили", Sex::Female},
    {u"мэрилин", Sex::Female}, {u"джейн", Sex::Female}, {u"шарлотт", Sex::Female},
    {u"хелен", Sex::Female}, {u"энн", Sex::Female}, {u"кейт", Sex::Female},
    {u"агнес", Sex::Female}, {u"рэйчел", Sex::Female}, {u"джудит", Sex::Female},
    {u"люси", Sex::Female}, {u"салли", Sex::Female}, {u"бетти", Sex::Female},
    {u"ивонн", Sex::Female}, {u"жизель", Sex::Female}, {u"мадлен", Sex::Female},
    {u"катрин", Sex::Female}, {u"симона", Sex::Female}, {u"ирен", Sex::Female},
    // common men's names
    {u"александр", Sex::Male}, {u"алексей", Sex::Male}, {u"анатолий", Sex::Male},
    {u"андрей", Sex::Male}, {u"антон", Sex::Male}, {u"аркадий", Sex::Male},
    {u"арсений", Sex::Male}, {u"артем", Sex::Male}, {u"артур", Sex::Male},
    {u"афанасий", Sex::Male}, {u"богдан", Sex::Male}, {u"борис", Sex::Male},
    {u"вадим", Sex::Male}, {u"валентин", Sex::Male}, {u"валерий", Sex::Male},
    {u"василий", Sex::Male}, {u"вениамин", Sex::Male}, {u"виктор", Sex::Male},
    {u"виталий", Sex::Male}, {u"владимир", Sex::Male}, {u"владислав", Sex::Male},
    {u"всеволод", Sex::Male}, {u"вячеслав", Sex::Male}, {u"гавриил", Sex::Male},
    {u"геннадий", Sex::Male}, {u"георгий", Sex::Male}, {u"герман", Sex::Male},
    {u"глеб", Sex::Male}, {u"григорий", Sex::Male}, {u"давид", Sex::Male},
    {u"даниил", Sex::Male}, {u"денис", Sex::Male}, {u"дмитрий", Sex::Male},
    {u"евгений", Sex::Male}, {u"егор", Sex::Male}, {u"ефим", Sex::Male},
    {u"захар", Sex::Male}, {u"зиновий", Sex::Male}, {u"иван", Sex::Male},
    {u"игнат", Sex::Male}, {u"игнатий", Sex::Male}, {u"игорь", Sex::Male},
    {u"иосиф", Sex::Male}, {u"кирилл", Sex::Male}, {u"клим", Sex::Male},
    {u"константин", Sex::Male}, {u"лев", Sex::Male}, {u"леонид", Sex::Male},
    {u"макар", Sex::Male}, {u"максим", Sex::Male}, {u"марк", Sex::Male},
    {u"матвей", Sex::Male}, {u"михаил", Sex::Male}, {u"мирон", Sex::Male},
    {u"моисей", Sex::Male}, {u"назар", Sex::Male}, {u"наум", Sex::Male},
    {u"никифор", Sex::Male}, {u"николай", Sex::Male}, {u"олег", Sex::Male},
    {u"остап", Sex::Male}, {u"павел", Sex::Male}, {u"петр", Sex::Male},
    {u"платон", Sex::Male}, {u"прохор", Sex::Male}, {u"родион", Sex::Male},
    {u"роман", Sex::Male}, {u"ростислав", Sex::Male}, {u"руслан", Sex::Male},
    {u"савелий", Sex::Male}, {u"самуил", Sex::Male}, {u"святослав", Sex::Male},
    {u"семен", Sex::Male}, {u"сергей", Sex::Male}, {u"станислав", Sex::Male},
    {u"степан", Sex::Male}, {u"тарас", Sex::Male}, {u"тимофей", Sex::Male},
    {u"тимур", Sex::Male}, {u"тихон", Sex::Male}, {u"трофим", Sex::Male},
    {u"федор", Sex::Male}, {u"феликс", Sex::Male}, {u"филипп", Sex::Male},
    {u"эдуард", Sex::Male}, {u"эмиль", Sex::Male}, {u"юлиан", Sex::Male},
    {u"юрий", Sex::Male}, {u"яков", Sex::Male}, {u"ян", Sex::Male},
    {u"ярослав", Sex::Male}, {u"рашид", Sex::Male}, {u"ринат", Sex::Male},
    {u"рустам", Sex::Male}, {u"марат", Sex::Male}, {u"шамиль", Sex::Male},
    {u"камиль", Sex::Male}, {u"иоанн", Sex::Male}, {u"ашот", Sex::Male}, {u"зураб", Sex::Male},
    {u"эльчин", Sex::Male}, {u"фарид", Sex::Male}, {u"ильхам", Sex::Male}, {u"гасан", Sex::Male},
    {u"ахмед", Sex::Male}, {u"ерлан", Sex::Male}, {u"бакыт", Sex::Male}, {u"отто", Sex::Male},
    {u"джон", Sex::Male}, {u"жан", Sex::Male}, {u"пьер", Sex::Male},
    {u"эдгар", Sex::Male}, {u"альфред", Sex::Male}, {u"эрнест", Sex::Male},
    {u"жак", Sex::Male}, {u"андре", Sex::Male}, {u"поль", Sex::Male}, {u"агата", Sex::Female},
    // common women's names
    {u"анна", Sex::Female}, {u"мария", Sex::Female}, {u"елена", Sex::Female},
    {u"ольга", Sex::Female}, {u"наталья", Sex::Female}, {u"наталия", Sex::Female},
    {u"татьяна", Sex::Female}, {u"ирина", Sex::Female}, {u"светлана", Sex::Female},
    {u"екатерина", Sex::Female}, {u"юлия", Sex::Female}, {u"анастасия", Sex::Female},
    {u"галина", Sex::Female}, {u"людмила", Sex::Female}, {u"валентина", Sex::Female},
    {u"надежда", Sex::Female}, {u"нина", Sex::Female}, {u"вера", Sex::Female},
    {u"лидия", Sex::Female}, {u"тамара", Sex::Female}, {u"зинаида", Sex::Female},
    {u"антонина", Sex::Female}, {u"клавдия", Sex::Female}, {u"евгения", Sex::Female},
    {u"александра", Sex::Female}, {u"валерия", Sex::Female}, {u"дарья", Sex::Female},
    {u"софья", Sex::Female}, {u"софия", Sex::Female}, {u"ксения", Sex::Female},
    {u"алла", Sex::Female}, {u"алена", Sex::Female}, {u"марина", Sex::Female},
    {u"лариса", Sex::Female}, {u"оксана", Sex::Female}, {u"раиса", Sex::Female},
    {u"инна", Sex::Female}, {u"жанна", Sex::Female}, {u"полина", Sex::Female},
    {u"варвара", Sex::Female}, {u"евдокия", Sex::Female}, {u"пелагея", Sex::Female},
    {u"прасковья", Sex::Female}, {u"аксинья", Sex::Female}, {u"ульяна", Sex::Female},
    {u"таисия", Sex::Female}, {u"фаина", Sex::Female}, {u"эльвира", Sex::Female},
    {u"эмма", Sex::Female}, {u"лилия", Sex::Female}, {u"маргарита", Sex::Female},
    {u"виктория", Sex::Female}, {u"кристина", Sex::Female}, {u"диана", Sex::Female},
    {u"алиса", Sex::Female}, {u"вероника", Sex::Female}, {u"яна", Sex::Female},
    {u"майя", Sex::Female}, {u"зоя", Sex::Female}, {u"ия", Sex::Female}, {u"ева", Sex::Female},
    {u"роза", Sex::Female}, {u"динара", Sex::Female}, {u"зульфия", Sex::Female},
    // women's names that look like surnames in -ина
    {u"карина", Sex::Female}, {u"алина", Sex::Female}, {u"регина", Sex::Female},
    {u"арина", Sex::Female}, {u"зарина", Sex::Female}, {u"ангелина", Sex::Female},
    {u"эвелина", Sex::Female}, {u"каролина", Sex::Female}, {u"дина", Sex::Female},
};

// Sex of a first name that is not in the table, by its ending.
constexpr struct {
    std::u16string_view ending;
    Sex sex;
} kNameSexEndings[] = {
    {u"а", Sex::Female}, {u"я", Sex::Female},
    {u"о", Sex::Unknown}, {u"е", Sex::Unknown}, {u"и", Sex::Unknown}, {u"у", Sex::Unknown},
    {u"ю", Sex::Unknown}, {u"э", Sex::Unknown}, {u"ы", Sex::Unknown},
    {u"", Sex::Male},
};

// Endings that tell the sex from a surname alone.
constexpr struct {
    std::u16string_view ending;
    int minLength;
    Sex sex;
} kSurnameSexEndings[] = {
    {u"ова", 5, Sex::Female}, {u"ева", 5, Sex::Female}, {u"ина", 5, Sex::Female},
    {u"ына", 5, Sex::Female}, {u"ая", 4, Sex::Female}, {u"яя", 4, Sex::Female},
    {u"ов", 4, Sex::Male}, {u"ев", 4, Sex::Male}, {u"ин", 4, Sex::Male}, {u"ын", 4, Sex::Male},
    {u"ий", 5, Sex::Male}, {u"ой", 5, Sex::Male}, {u"ый", 4, Sex::Male},
};

// Patronymics: men's -ович/-евич/-ич, women's -овна/-евна/-ична/-инична.
constexpr struct {
    std::u16string_view ending;
    Sex sex;
} kPatronymicEndings[] = {
    {u"ич", Sex::Male}, {u"овна", Sex::Female}, {u"евна", Sex::Female}, {u"ична", Sex::Female},
};

// Turkic patronymics are written with a separate word after the father's name, which stays.
constexpr struct {
    std::u16string_view word;
    Sex sex;
} kPatronymicParticles[] = {
    {u"оглы", Sex::Male}, {u"улы", Sex::Male}, {u"уулу", Sex::Male},
    {u"кызы", Sex::Female}, {u"гызы", Sex::Female},
};

// Prefixes of foreign surnames that stay as written: фон Бок, ван Гог, да Винчи.
constexpr std::u16string_view kSurnameParticles[] = {
    u"фон", u"ван", u"дер", u"де", u"ди", u"да", u"дю", u"ла", u"ле", u"дель", u"делла",
    u"ибн", u"бен", u"аль", u"эль",
};

} // namespace velmora::declension_rules
