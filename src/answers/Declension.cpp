#include "answers/Declension.h"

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
