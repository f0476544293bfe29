/*
 * Tests the answer letters and inquiry cards that AnswerDocuments, TemplateStore and RtfFiller
 * build against a freshly created office database. The Answers fixture fixes today's date, creates
 * the database, adds two users, signs in as the administrator and sets the establishment values.
 * addInquiry and addDocument then insert rows into the 2026 tables and make the new inquiry the
 * journal's current row, which the code under test reads. Variable lists are checked by name and
 * order. Produced RTF files are read back to plain text with the external unrtf tool, so those
 * tests need it installed.
 */
#include "answers/AnswerDocuments.h"
#include "answers/RtfFiller.h"
#include "answers/TemplateStore.h"

#include "app/Clock.h"
#include "app/Error.h"
#include "data/DataModule.h"
#include "data/office/ShippedTemplates.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <memory>

using namespace velmora;
using velmora::test::TempFolder;

namespace {

// The test source is UTF-8, so Cyrillic literals are turned into QStrings through this shorthand.
QString u8(const char* text) { return QString::fromUtf8(text); }
// The no-break space (U+00A0) that expected addressees place between a surname and its initials.
const QString nb(QChar(0x00A0));

// Searches by name in order. A missing name records a test failure and returns an empty string, so
// the caller's own check fails as well instead of crashing.
QString valueOf(const TemplateVariables& vars, const QString& name)
{
    for (const auto& [n, v] : vars)
        if (n == name)
            return v;
    ADD_FAILURE() << "no variable " << name.toStdString();
    return {};
}

// The visible text of an RTF file as unrtf reads it: paragraphs and line breaks as "\n".
QString readBack(const QString& path)
{
    // Without unrtf the test fails with a hint, rather than silently comparing against empty text.
    if (QStandardPaths::findExecutable(QStringLiteral("unrtf")).isEmpty()) {
        ADD_FAILURE() << "unrtf is not installed: scripts/install-deps installs it";
        return {};
    }
    QProcess unrtf;
    unrtf.start(QStringLiteral("unrtf"), {QStringLiteral("--html"), path});
    EXPECT_TRUE(unrtf.waitForFinished(20000));
    EXPECT_EQ(unrtf.exitCode(), 0) << unrtf.readAllStandardError().toStdString();
    QString h = QString::fromUtf8(unrtf.readAllStandardOutput());
    // Only what follows "<body>" is kept, so text from the head is not read as part of the
    // document; 6 is the length of "<body>".
    const qsizetype body = h.indexOf(QStringLiteral("<body>"));
    if (body >= 0)
        h = h.mid(body + 6);
    // Newlines in the HTML are only layout. They are removed first so that breaks in the result
    // come only from the tags replaced next.
    h.remove(u'\n');
    // Paragraph starts and ends, line breaks, and cell and row ends each become "\n", so every
    // table cell ends its own line.
    static const QRegularExpression breaks(QStringLiteral("<br>|</p>|</td>|</tr>|<p>"));
    h.replace(breaks, QStringLiteral("\n"));
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    h.remove(tag);
    static const QRegularExpression entity(QStringLiteral("&#(\\d+);"));
    QString out;
    qsizetype pos = 0;
    // Numeric entities are decoded by hand; for example "&#1050;" becomes the character with code
    // 1050. The text between matches is copied unchanged.
    for (auto it = entity.globalMatch(h); it.hasNext();) {
        const auto m = it.next();
        out += h.mid(pos, m.capturedStart() - pos);
        out += QChar(char16_t(m.captured(1).toUInt()));
        pos = m.capturedEnd();
    }
    out += h.mid(pos);
    const std::pair<const char*, char16_t> named[] = {
        {"&nbsp;", 0x00A0}, {"&lt;", u'<'}, {"&gt;", u'>'}, {"&quot;", u'"'}, {"&amp;", u'&'},
        {"&laquo;", 0x00AB}, {"&raquo;", 0x00BB},
    };
    // "&amp;" comes last in the table, so a text "&amp;lt;" ends as "&lt;" and is not decoded a
    // second time into "<".
    for (const auto& [name, ch] : named)
        out.replace(QLatin1String(name), QString(QChar(ch)));
    return out;
}

// A new office made the way the program makes one, signed in as the administrator, with a
// hidden registrar and a visible executive.
class Answers : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fixed day puts every inquiry in the 2026 tables and makes dates in the letters
        // predictable.
        Clock::setToday(QDate(2026, 3, 10));
        folder.copySchema();
        {
            // The database object lives only inside this block, so it is destroyed before
            // DataModule opens the same file.
            Database db;
            db.open(folder.file(QStringLiteral("inquiry.sdb")));
            createOfficeDatabase(db);
            // User 2 (access 3, hidden) is the registrar that addInquiry sets by default. User 3
            // (access 1, visible) serves as an executive in the card tests.
            db.exec(QStringLiteral("INSERT INTO v_user (id, user_name, access, position, phone, hidden) VALUES "
                                   "(2, ?1, 3, ?2, '22-33-44', 1), (3, ?3, 1, ?4, '55-66-77', 0)"),
                    {u8("Петрова Ольга Николаевна"), u8("главный специалист"), u8("Орлов Денис Сергеевич"),
                     u8("ведущий специалист")});
        }
        dm = std::make_unique<DataModule>(folder.path());
        dm->DataModuleCreate();
        // The administrator signs in with an empty password. Later tests rely on a signed-in user,
        // for example as the author of archival references.
        ASSERT_TRUE(dm->SignIn(u8("Администратор"), QString()));
        dm->values().establishment = u8("ГКУ «Государственный архив Энской области»");
        dm->values().directorName = u8("А. В. Соколова");
        dm->values().directorPos = u8("Директор");
        // Card documents are written into this folder as temp.rtf.
        dm->values().tempFolder = folder.file(QStringLiteral("temp"));
    }
    void TearDown() override { Clock::setToday(QDate()); }

    // Stores an inquiry of 2026 with the given columns (over sensible defaults) and makes it
    // the journal's current row.
    qint64 addInquiry(const QList<std::pair<const char*, QVariant>>& columns)
    {
        // The defaults give every inquiry registration number 15 of 2 March 2026, kind 1, a due
        // date of 1 April 2026, and user 2 as registrar.
        QList<std::pair<QString, QVariant>> all{
            {QStringLiteral("reg_id"), 15},          {QStringLiteral("reg_date"), QStringLiteral("2026-03-02")},
            {QStringLiteral("inquiry_type"), 1},     {QStringLiteral("source_id"), 1},
            {QStringLiteral("status_id"), 1},        {QStringLiteral("topic_id"), 1},
            {QStringLiteral("registar_id"), 2},      {QStringLiteral("due_date"), QStringLiteral("2026-04-01")},
            {QStringLiteral("declarant"), u8("Сидоров Пётр Ильич")},
            {QStringLiteral("subject"), u8("Иванов Иван Иванович")},
        };
        // A given column either replaces the default of the same name or is appended. For example,
        // {{"reg_id", 7}, {"count", 3}} turns reg_id into 7 and adds count as the eleventh column.
        for (const auto& [name, value] : columns) {
            const QString n = QString::fromLatin1(name);
            auto it = std::find_if(all.begin(), all.end(), [&](const auto& c) { return c.first == n; });
            if (it != all.end())
                it->second = value;
            else
                all.append({n, value});
        }
        QStringList names, marks;
        QVariantList values;
        for (const auto& [n, v] : all) {
            names << n;
            values << v;
            // Placeholders are numbered in column order, ?1 to ?n, so they match the values list
            // position by position.
            marks << QStringLiteral("?%1").arg(values.size());
        }
        dm->db().exec(QStringLiteral("INSERT INTO inquiries2026 (%1) VALUES (%2)")
                          .arg(names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                      values);
        const qint64 id = dm->db().lastInsertId();
        // The journal is refreshed and then positioned on the new row, so the code under test
        // reads it as the current inquiry. A failed locate is reported, but the id is still
        // returned.
        dm->zInquiry->refresh();
        EXPECT_TRUE(dm->zInquiry->locateId(id));
        return id;
    }

    void addDocument(qint64 inquiry, const QList<std::pair<const char*, QVariant>>& columns)
    {
        // inquiry_id is always bound to ?1, and the given columns follow from ?2 onward.
        QStringList names{QStringLiteral("inquiry_id")}, marks{QStringLiteral("?1")};
        QVariantList values{inquiry};
        for (const auto& [name, value] : columns) {
            names << QString::fromLatin1(name);
            values << value;
            marks << QStringLiteral("?%1").arg(values.size());
        }
        dm->db().exec(QStringLiteral("INSERT INTO documents2026 (%1) VALUES (%2)")
                          .arg(names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                      values);
    }

    qint64 shippedAnswerTemplate()
    {
        // The lowest id in templates, used as the shipped general answer template.
        return dm->db().scalar(QStringLiteral("SELECT MIN(id) FROM templates")).toLongLong();
    }

    TempFolder folder;
    std::unique_ptr<DataModule> dm;
};

} // namespace

// ---- the answer file's name ------------------------------------------------------------------

TEST_F(Answers, AnswerFileNameFollowsYearKindCountAndQuestionnaireFlag)
{
    struct Case {
        int regId;
        QVariant count;
        const char* regDate;
        int kind;
        bool questionnaire;
        const char* expected; // below the answers folder
    };
    // A missing count or a count of 1 gives the bare registration number; count 3 adds "_3"; a
    // questionnaire adds "_a". The year folder follows reg_date, and the second folder is named
    // after the kind.
    const Case cases[] = {
        {15, QVariant(), "2026-03-02", 1, false, "2026/Социально-правовые/15.rtf"},
        {15, 1, "2026-03-02", 1, false, "2026/Социально-правовые/15.rtf"},
        {7, 3, "2026-03-02", 2, false, "2026/Тематические/7_3.rtf"},
        {15, QVariant(), "2026-03-02", 1, true, "2026/Социально-правовые/15_a.rtf"},
        {7, 3, "2026-03-02", 2, true, "2026/Тематические/7_3_a.rtf"},
        // a row registered on another year's date files under that year
        {4, QVariant(), "2011-12-30", 1, false, "2011/Социально-правовые/4.rtf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        addInquiry({{"reg_id", c.regId}, {"count", c.count}, {"reg_date", QString::fromLatin1(c.regDate)},
                    {"inquiry_type", c.kind}});
        // AnswerFileName creates the year and kind folders but not the file itself.
        const QString path = AnswerDocuments(*dm).AnswerFileName(c.questionnaire);
        EXPECT_EQ(path, dm->values().answersFolder + QLatin1Char('/') + u8(c.expected));
        EXPECT_TRUE(QFileInfo(QFileInfo(path).absolutePath()).isDir()) << "year and kind folders are made";
        EXPECT_FALSE(QFileInfo::exists(path));
    }
}

TEST_F(Answers, AnswerFileNameOfAKindNamedLikeAPathStaysInsideTheAnswersFolder)
{
    // A slash and a colon in a kind's name both become underscores, so the name yields one folder
    // instead of nested ones, and the space after the colon stays.
    dm->db().exec(QStringLiteral("UPDATE v_inqtype SET name = ?1 WHERE id = 2"), {u8("Запросы/справки: иные")});
    addInquiry({{"inquiry_type", 2}});
    EXPECT_EQ(AnswerDocuments(*dm).AnswerFileName(),
              dm->values().answersFolder + u8("/2026/Запросы_справки_ иные/15.rtf"));
}

// ---- answer variables ------------------------------------------------------------------------

TEST_F(Answers, AddresseeApplicantAndOutgoingReferenceForCitizensAndOrganisations)
{
    struct Case {
        const char* title;
        const char* declarant;
        QVariant contact;
        int status;
        QString addressee;
        const char* applicant;
        const char* outNumber;
        const char* outDate;
    };
    const QString org = u8("ООО \"Ромашка\"");
    // A citizen's addressee is the declarant, and the citizen gets a fixed outgoing word with the
    // registration date. An organisation (statuses 2, 3 and 5 here) gets its name on one line and
    // the contact person on the next, and its stored outgoing number and date are used. Without a
    // contact, the applicant is empty.
    const Case cases[] = {
        {"citizen", "Сидоров Пётр Ильич", QVariant(), 1, u8("Сидорову") + nb + u8("П.") + nb + u8("И."),
         "Сидоров Пётр Ильич", "обращение", "02.03.2026"},
        {"citizen written with initials", "Сидоров П.И.", QVariant(), 1, u8("Сидорову П.И."), "Сидоров П.И.",
         "обращение", "02.03.2026"},
        {"citizen with a former surname", "Иванова (Петрова) Мария Ивановна", QVariant(), 7,
         u8("Ивановой") + nb + u8("М.") + nb + u8("И. (Петровой) "), "Иванова (Петрова) Мария Ивановна", "обращение",
         "02.03.2026"},
        {"one-word citizen", "Петров", QVariant(), 1, u8("Петрову"), "Петров", "обращение", "02.03.2026"},
        {"organisation with a contact person", "ООО \"Ромашка\"", u8("Смирнова Анна Петровна"), 2,
         org + u8("\r\nСмирновой") + nb + u8("А.") + nb + u8("П."), "Смирнова Анна Петровна", "15/3-к",
         "27.02.2026"},
        {"organisation without a contact person", "ООО \"Ромашка\"", QVariant(), 2, org, "", "15/3-к",
         "27.02.2026"},
        {"organisation whose contact has a former surname", "ООО \"Ромашка\"",
         u8("Кузнецова (Ершова) Анна Сергеевна"), 5,
         org + u8("\r\nКузнецовой") + nb + u8("А.") + nb + u8("С. (Ершовой) "), "Кузнецова (Ершова) Анна Сергеевна",
         "15/3-к", "27.02.2026"},
        {"organisation's contact written with initials", "ООО \"Ромашка\"", u8("Смирнова А.П."), 3,
         org + u8("\r\nСмирновой А.П."), "Смирнова А.П.", "15/3-к", "27.02.2026"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        addInquiry({{"declarant", u8(c.declarant)}, {"declarant_contact", c.contact}, {"status_id", c.status},
                    {"out_num", u8("15/3-к")}, {"out_date", QStringLiteral("2026-02-27")}});
        // Any output path will do here; the checked values do not depend on it.
        const TemplateVariables vars = AnswerDocuments(*dm).AnswerVariables(QStringLiteral("/x/15.rtf"));
        EXPECT_EQ(valueOf(vars, u8("Адресат")), c.addressee);
        EXPECT_EQ(valueOf(vars, u8("Заявитель")), u8(c.applicant));
        EXPECT_EQ(valueOf(vars, u8("Исх_номер")), u8(c.outNumber));
        EXPECT_EQ(valueOf(vars, u8("Исх_дата")), u8(c.outDate));
    }
}

TEST(Addressee, CitizensAndContactPersonsInTheDativeWithInitials)
{
    struct Case {
        const char* declarant;
        QString addressee;
    };
    const QString org = u8("ООО \"Ромашка\"");
    // A full name gives the surname in the dative plus initials joined by no-break spaces. A name
    // already written with initials only has its surname declined and keeps its typed spaces. The
    // sex comes from the given name, and surnames that do not decline stay as typed.
    const Case citizens[] = {
        // a leading space or a double one inside does not lose the surname
        {" Сидоров Пётр Ильич", u8("Сидорову") + nb + u8("П.") + nb + u8("И.")},
        {"  Сидоров   Пётр  Ильич ", u8("Сидорову") + nb + u8("П.") + nb + u8("И.")},
        // men's surnames that decline, by the engine, since the name tells the sex
        {"Шевчук Андрей Петрович", u8("Шевчуку") + nb + u8("А.") + nb + u8("П.")},
        {"Гоголь Николай Васильевич", u8("Гоголю") + nb + u8("Н.") + nb + u8("В.")},
        {"Кузнец Иван Петрович", u8("Кузнецу") + nb + u8("И.") + nb + u8("П.")},
        {"Крайний Василий Васильевич", u8("Крайнему") + nb + u8("В.") + nb + u8("В.")},
        {"Алиев Рашид Гасан оглы", u8("Алиеву") + nb + u8("Р.") + nb + u8("Г.")},
        // and those that never do
        {"Седых Иван Петрович", u8("Седых") + nb + u8("И.") + nb + u8("П.")},
        {"Шевченко Тарас Григорьевич", u8("Шевченко") + nb + u8("Т.") + nb + u8("Г.")},
        {"Дюма Александр", u8("Дюма") + nb + u8("А.") + nb},
        {"Золя Эмиль", u8("Золя") + nb + u8("Э.") + nb},
        // women
        {"Шевчук Юлия Викторовна", u8("Шевчук") + nb + u8("Ю.") + nb + u8("В.")},
        {"Мельник Ирина", u8("Мельник") + nb + u8("И.") + nb},
        {"Толстая Софья Андреевна", u8("Толстой") + nb + u8("С.") + nb + u8("А.")},
        {"Смит Мэри", u8("Смит") + nb + u8("М.") + nb},
        // initials only: the ending rules
        {"Шевчук А.П.", u8("Шевчук А.П.")},
        {"Сидоров П.И.", u8("Сидорову П.И.")},
        {"Иванова И. П.", u8("Ивановой И. П.")},
        // the former surname in the same case, where the bracket stands in the rule
        {"Иванова (Петрова) Мария Ивановна", u8("Ивановой") + nb + u8("М.") + nb + u8("И. (Петровой) ")},
        {"Иванова Мария Ивановна (Петрова)", u8("Ивановой") + nb + u8("М.") + nb + u8("И. (Петровой)")},
        {"Иванова (Ким) Анна Петровна", u8("Ивановой") + nb + u8("А.") + nb + u8("П. (Ким) ")},
        {"Петров", u8("Петрову")},
        // given names outside any list still tell the sex
        {"Лист Ференц", u8("Листу") + nb + u8("Ф.") + nb},
        {"Верн Жюль", u8("Верну") + nb + u8("Ж.") + nb},
        {"Шмидт Гортензия", u8("Шмидт") + nb + u8("Г.") + nb},
        {"Калач Иван Петрович", u8("Калачу") + nb + u8("И.") + nb + u8("П.")},
        // a tail after the name follows the initials as typed
        {"Кашин Пётр Семёнович, 1931 г.р.", u8("Кашину") + nb + u8("П.") + nb + u8("С., 1931 г.р.")},
        {"Иванова А. П., по доверенности", u8("Ивановой А. П., по доверенности")},
    };
    for (const Case& c : citizens) {
        SCOPED_TRACE(c.declarant);
        EXPECT_EQ(AnswerDocuments::CitizenAddressee(u8(c.declarant)), c.addressee);
    }
    // The organisation comes first and the contact follows after CR LF. A blank or empty contact
    // leaves the organisation alone, and a contact made only of a bracket is appended on the same
    // line.
    const Case contacts[] = {
        {" Шевчук  Андрей Петрович", org + u8("\r\nШевчуку") + nb + u8("А.") + nb + u8("П.")},
        {"Мельник Ирина Петровна", org + u8("\r\nМельник") + nb + u8("И.") + nb + u8("П.")},
        {"Кузнецова (Ершова) Анна Сергеевна",
         org + u8("\r\nКузнецовой") + nb + u8("А.") + nb + u8("С. (Ершовой) ")},
        {"(Ершова)", org + u8(" (Ершова)")},
        {"  ", org},
        {"", org},
    };
    for (const Case& c : contacts) {
        SCOPED_TRACE(c.declarant);
        EXPECT_EQ(AnswerDocuments::OrganisationAddressee(org, u8(c.declarant)), c.addressee);
    }
}

TEST(NameInCases, DeclinesTheNameAndKeepsNotesAndTailsWhereTyped)
{
    struct Case {
        const char* name;
        const char* genitive;
        const char* instrumental;
    };
    // Notes in brackets and tails after a comma stay where they were typed and are not declined.
    // Text that does not parse as a name comes back unchanged in every form.
    const Case cases[] = {
        {"Иванова А. П. (по доверенности)", "Ивановой А. П. (по доверенности)", "Ивановой А. П. (по доверенности)"},
        {"Кашин Пётр Семёнович, 1931 г.р.", "Кашина Петра Семёновича, 1931 г.р.",
         "Кашиным Петром Семёновичем, 1931 г.р."},
        // a former surname declines where it stands
        {"Иванова (Петрова) Мария Ивановна", "Ивановой (Петровой) Марии Ивановны",
         "Ивановой (Петровой) Марией Ивановной"},
        {"Иванова Мария Ивановна (Петрова)", "Ивановой Марии Ивановны (Петровой)",
         "Ивановой Марией Ивановной (Петровой)"},
        // what is not a name comes back whole, its note not moved
        {"ООО Ромашка (филиал)", "ООО Ромашка (филиал)", "ООО Ромашка (филиал)"},
        {"Выписка (копия) из приказа", "Выписка (копия) из приказа", "Выписка (копия) из приказа"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList forms = AnswerDocuments::NameInCases(u8(c.name));
        // Five forms are returned; index 0 is the genitive and index 3 the instrumental.
        ASSERT_EQ(forms.size(), 5);
        EXPECT_EQ(forms[0], u8(c.genitive));
        EXPECT_EQ(forms[3], u8(c.instrumental));
    }
}

TEST_F(Answers, AnswerVariablesComeInOrderWithEveryValue)
{
    // One inquiry of kind 2 with count 3 and one archival row, so every variable gets either a
    // value or a known empty.
    const qint64 id = addInquiry({{"reg_id", 7}, {"count", 3}, {"inquiry_type", 2},
                                  {"subject", u8("Иванова (Петрова) Мария Ивановна")},
                                  {"content", u8("Сведения о стаже 1975-1980")}, {"birth_year", QStringLiteral("1950")},
                                  {"address", u8("г. Энск, ул. Мира, д. 1")}, {"result_date", QStringLiteral("2026-03-09")}});
    addDocument(id, {{"doc_num", QStringLiteral("12")}, {"doc_ext", QStringLiteral("3")},
                     {"case_num", QStringLiteral("45")}, {"sheets", QStringLiteral("1-10")},
                     {"fund_num", QStringLiteral("12")}, {"opis", QStringLiteral("3")}});
    const QString out = dm->values().answersFolder + u8("/2026/Тематические/7_3.rtf");
    const TemplateVariables vars = AnswerDocuments(*dm).AnswerVariables(out);

    // The order is checked as well as the values. Kind 2, number 7 and count 3 give "Т7/3". Fund
    // 12, inventory 3, case 45 and sheets 1-10 give the basis line. The variables with leading
    // words (", тел.", " от", "Основание: ") carry them only because a value exists.
    const QList<std::pair<const char*, QString>> expected{
        {"Учреждение", u8("ГКУ «Государственный архив Энской области»")},
        {"ФИО_руководителя", u8("А. В. Соколова")},
        {"Должность_руководителя", u8("Директор")},
        {"Рег_номер", u8("Т7/3")},
        {"Дата_ответа", u8("09.03.2026")},
        {"Адрес", u8("г. Энск, ул. Мира, д. 1")},
        {"Заявитель", u8("Сидоров Пётр Ильич")},
        {"Исх_номер", u8("обращение")},
        {"Исх_дата", u8("02.03.2026")},
        {"Адресат", u8("Сидорову") + nb + u8("П.") + nb + u8("И.")},
        {"Краткое_содержание", u8("Иванова (Петрова) Мария Ивановна")},
        {"ФИО", u8("Иванова (Петрова) Мария Ивановна")},
        {"ФИО_Р", u8("Ивановой (Петровой) Марии Ивановны")},
        {"ФИО_Д", u8("Ивановой (Петровой) Марии Ивановне")},
        {"ФИО_В", u8("Иванову (Петрову) Марию Ивановну")},
        {"ФИО_Т", u8("Ивановой (Петровой) Марией Ивановной")},
        {"ФИО_П", u8("Ивановой (Петровой) Марии Ивановне")},
        {"Доп_сведения", u8("Сведения о стаже 1975-1980")},
        {"Содержание", u8("Сведения о стаже 1975-1980")},
        {"Год_рождения", u8("1950")},
        {"Основание", u8("Ф.12. Оп.3. Д.45. Л.1-10")},
        // the registrar has been hidden since: still named
        {"Исполнитель", u8("Петрова Ольга Николаевна")},
        {"Должность", u8("главный специалист")},
        {"Телефон", u8("22-33-44")},
        {"Имя_файла", QDir::toNativeSeparators(out)},
        {"Исх_дата_от", u8(" от 02.03.2026")},
        {"Телефон_тел", u8(", тел. 22-33-44")},
        // a term never extended: the original is the due date itself
        {"Срок_исп_первоначальный", u8("01.04.2026")},
        {"Срок_продлён_до", QString()},
        {"Причина_продления", QString()},
        {"Год_рождения_слова", u8(", 1950 года рождения")},
        {"Примечание_исп", QString()},
        {"Основание_слова", u8("Основание: Ф.12. Оп.3. Д.45. Л.1-10")},
        {"Должность_слова", u8(", главный специалист")},
    };
    // Equal sizes are asserted first, so indexing expected inside the loop stays in range.
    ASSERT_EQ(vars.size(), expected.size());
    for (int i = 0; i < vars.size(); ++i) {
        EXPECT_EQ(vars[i].first, u8(expected[i].first)) << "position " << i;
        EXPECT_EQ(vars[i].second, expected[i].second) << expected[i].first;
    }
}

TEST_F(Answers, TheOfficesExceptionsComeBeforeTheRules)
{
    // The rules decline Гусь as a man's surname; this office keeps it, and leaves the
    // instrumental to the rules (an empty form).
    dm->db().exec(QStringLiteral("INSERT INTO name_exceptions (full_name, genitive, dative, accusative, instrumental, "
                                 "prepositional, addressee) VALUES (?1, ?2, ?3, ?4, '', ?5, ?6)"),
                  {u8("Гусь Иван Петрович"), u8("Гусь Ивана Петровича"), u8("Гусь Ивану Петровичу"),
                   u8("Гусь Ивана Петровича"), u8("Гусь Иване Петровиче"), u8("Гусь И. П.")});
    // The exception stores an empty instrumental, so only that form comes from the rules; the
    // other four are the stored ones.
    const char* kCases[] = {"ФИО_Р", "ФИО_Д", "ФИО_В", "ФИО_Т", "ФИО_П"};
    const char* expected[] = {"Гусь Ивана Петровича", "Гусь Ивану Петровичу", "Гусь Ивана Петровича",
                              "Гусем Иваном Петровичем", "Гусь Иване Петровиче"};

    // found as stored whatever the spacing typed
    addInquiry({{"declarant", u8("Гусь  Иван Петрович ")}, {"subject", u8("Гусь Иван Петрович")}});
    // The declarant is typed with a double and a trailing space, yet it still matches the stored
    // full name.
    TemplateVariables vars = AnswerDocuments(*dm).AnswerVariables(QString());
    EXPECT_EQ(valueOf(vars, u8("Адресат")), u8("Гусь И. П."));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(valueOf(vars, u8(kCases[i])), u8(expected[i])) << kCases[i];
    // The card variables read the same exception table as the answer variables.
    const TemplateVariables card = AnswerDocuments(*dm).CardVariables();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(valueOf(card, u8(kCases[i])), u8(expected[i])) << "card " << kCases[i];

    // an organisation's contact person
    addInquiry({{"declarant", u8("ООО \"Ромашка\"")}, {"declarant_contact", u8("Гусь Иван Петрович")}, {"status_id", 2}});
    // The exception's stored addressee also serves an organisation's contact person, placed after
    // the organisation and CR LF.
    vars = AnswerDocuments(*dm).AnswerVariables(QString());
    EXPECT_EQ(valueOf(vars, u8("Адресат")), u8("ООО \"Ромашка\"\r\nГусь И. П."));

    // other names still follow the rules
    addInquiry({{"declarant", u8("Гусь Пётр Ильич")}, {"subject", u8("Гусь Пётр Ильич")}});
    // Only the whole stored name matches; the same surname with other given names declines by the
    // rules.
    vars = AnswerDocuments(*dm).AnswerVariables(QString());
    EXPECT_EQ(valueOf(vars, u8("Адресат")), u8("Гусю") + nb + u8("П.") + nb + u8("И."));
    EXPECT_EQ(valueOf(vars, u8("ФИО_Р")), u8("Гуся Петра Ильича"));
}

TEST_F(Answers, NamesLongerThan255CharactersAreKeptWhole)
{
    // 3 + 300 + 1 = 304 characters, more than 255.
    const QString surname = u8("Кра") + QString(u8("сно")).repeated(100) + u8("в");
    ASSERT_GT(surname.size(), 255);
    addInquiry({{"declarant", surname + u8(" Иван Петрович")}, {"subject", surname + u8(" Иван Петрович")}});
    const TemplateVariables vars = AnswerDocuments(*dm).AnswerVariables(QString());
    EXPECT_EQ(valueOf(vars, u8("Адресат")), surname + u8("у") + nb + u8("И.") + nb + u8("П."));
    // Every form must start with the whole long surname; only the ending and the given names
    // differ.
    const std::pair<const char*, const char*> cases[] = {
        {"ФИО", " Иван Петрович"},         {"ФИО_Р", "а Ивана Петровича"},   {"ФИО_Д", "у Ивану Петровичу"},
        {"ФИО_В", "а Ивана Петровича"},    {"ФИО_Т", "ым Иваном Петровичем"}, {"ФИО_П", "е Иване Петровиче"},
    };
    for (const auto& [name, ending] : cases)
        EXPECT_EQ(valueOf(vars, u8(name)), surname + u8(ending)) << name;
}

// ---- "Основание" and archival references ---------------------------------------------------------

TEST(Basis, GroupsConsecutiveRowsOfOneFundAndInventory)
{
    using R = ArchivalReference;
    struct Case {
        QList<R> refs;
        const char* expected;
    };
    // Within a group, each further row adds only its case and sheets after ", ". A different fund
    // or inventory starts a new group after "; ". An empty list gives an empty string.
    const Case cases[] = {
        {{}, ""},
        {{R{"12", "3", "45", "1-10"}}, "Ф.12. Оп.3. Д.45. Л.1-10"},
        {{R{"12", "3", "45", "1-10"}, R{"12", "3", "46", "5"}, R{"15", "1", "7", "2-3"}},
         "Ф.12. Оп.3. Д.45. Л.1-10, Д.46. Л.5; Ф.15. Оп.1. Д.7. Л.2-3"},
        // only neighbours share a group; same fund with another inventory is a new group
        {{R{"12", "3", "45", "1"}, R{"15", "1", "7", "2"}, R{"12", "3", "46", "3"}, R{"12", "4", "1", "4"}},
         "Ф.12. Оп.3. Д.45. Л.1; Ф.15. Оп.1. Д.7. Л.2; Ф.12. Оп.3. Д.46. Л.3; Ф.12. Оп.4. Д.1. Л.4"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AnswerDocuments::Basis(c.refs), QString::fromUtf8(c.expected));
}

TEST_F(Answers, BasisTakesArchivalReferencesAndLeavesAttachedFilesOut)
{
    // With only default columns, the inquiry has no document rows, so the basis is empty.
    const qint64 id = addInquiry({});
    AnswerDocuments docs(*dm);
    EXPECT_EQ(valueOf(docs.AnswerVariables(QString()), u8("Основание")), QString()) << "no documents";

    // an attached file, a reference entered on the card, one written by position only
    addDocument(id, {{"doc_num", QStringLiteral("12")}, {"doc_title", u8("12 Справка")},
                     {"doc_ext", QStringLiteral(".pdf")}});
    // The documents list is opened so that AddArchivalReference has an open list to add to.
    dm->zDocs->open();
    docs.AddArchivalReference({QStringLiteral("12"), QStringLiteral("3"), QStringLiteral("45"), QStringLiteral("1-10")});
    // This row has no fund_num, yet it counts as a reference by position: doc_num is read as the
    // fund and doc_ext as the inventory.
    addDocument(id, {{"doc_num", QStringLiteral("12")}, {"doc_ext", QStringLiteral("3")},
                     {"case_num", QStringLiteral("46")}, {"sheets", QStringLiteral("5")}});
    // another inquiry's reference stays out
    addDocument(id + 1000, {{"fund_num", QStringLiteral("99")}, {"case_num", QStringLiteral("1")}});
    // Refresh so the open list shows the rows inserted directly. The row for id + 1000 belongs to
    // no inquiry here, so the basis must leave it out.
    dm->zDocs->refresh();

    EXPECT_EQ(valueOf(docs.AnswerVariables(QString()), u8("Основание")), u8("Ф.12. Оп.3. Д.45. Л.1-10, Д.46. Л.5"));

    // the reference row reads the same by position, by name and in the documents grid
    const QList<QVariantList> rows = dm->db().rows(
        QStringLiteral("SELECT * FROM documents2026 WHERE inquiry_id = ?1 AND fund_num IS NOT NULL"), {id});
    // Columns are read by index, which fixes the table's order: 1 fund, 2 the built reference
    // text, 3 inventory, 4 case, 5 sheets, 7 the entering user, 8 fund_num and 9 opis.
    ASSERT_EQ(rows.size(), 1);
    const QVariantList& r = rows.first();
    EXPECT_EQ(r[1].toString(), QStringLiteral("12")); // fund
    EXPECT_EQ(r[2].toString(), u8("Ф.12. Оп.3. Д.45. Л.1-10"));
    EXPECT_EQ(r[3].toString(), QStringLiteral("3"));  // inventory
    EXPECT_EQ(r[4].toString(), QStringLiteral("45")); // case
    EXPECT_EQ(r[5].toString(), QStringLiteral("1-10"));
    EXPECT_EQ(r[8].toString(), QStringLiteral("12")); // fund_num
    EXPECT_EQ(r[9].toString(), QStringLiteral("3"));  // opis
    EXPECT_EQ(r[7].toLongLong(), 1) << "entered by the signed-in user";

    // isArchivalReference judges the current row of the list, so each locate positions it first.
    ASSERT_TRUE(dm->zDocs->locate(QStringLiteral("doc_ext"), QStringLiteral(".pdf")));
    EXPECT_FALSE(AnswerDocuments::isArchivalReference(*dm->zDocs));
    ASSERT_TRUE(dm->zDocs->locate(QStringLiteral("case_num"), QStringLiteral("45")));
    EXPECT_TRUE(AnswerDocuments::isArchivalReference(*dm->zDocs));

    // the same line when the documents list is closed
    dm->zDocs->close();
    // With the list closed, the basis is still built from the stored rows and gives the same line.
    EXPECT_EQ(valueOf(docs.AnswerVariables(QString()), u8("Основание")), u8("Ф.12. Оп.3. Д.45. Л.1-10, Д.46. Л.5"));
}

TEST_F(Answers, ArchivalReferenceOnANewInquiryStoresTheInquiryFirst)
{
    // NewInquiry leaves an unposted inquiry, which has no stored id yet.
    dm->NewInquiry();
    dm->zInquiry->setValue(QStringLiteral("declarant"), u8("Сидоров Пётр Ильич"));
    AnswerDocuments docs(*dm);
    // A reference without a fund is refused with an Error and stores nothing.
    EXPECT_THROW(docs.AddArchivalReference({QString(), QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5")}),
                 Error)
        << "a reference needs its fund";
    // Adding a reference posts the inquiry first, so the reference row gets the inquiry's id;
    // exactly one row then exists.
    docs.AddArchivalReference({QStringLiteral("7"), QStringLiteral("1"), QStringLiteral("20"), QStringLiteral("3")});
    EXPECT_FALSE(dm->zInquiry->isEditing());
    const qint64 id = dm->zInquiry->integer(QStringLiteral("id"));
    EXPECT_EQ(dm->db().scalar(QStringLiteral("SELECT COUNT(*) FROM documents2026 WHERE inquiry_id = ?1"), {id}).toInt(), 1);
}

// ---- creating the answer -----------------------------------------------------------------------

// The birth year brings its own words: ", 1931 года рождения" or nothing at all.
TEST(BirthYearWords, ComeOnlyWithAYear)
{
    // The stored year is trimmed. An empty year, "0" and non-numeric text all give no words at
    // all.
    const std::pair<const char*, const char*> cases[] = {
        {"1931", ", 1931 года рождения"}, {" 1931 ", ", 1931 года рождения"}, {"", ""},
        {"0", ""},  // what a copy of an inquiry without a year used to store
        {"abc", ""},
    };
    for (const auto& [stored, words] : cases)
        EXPECT_EQ(AnswerDocuments::BirthYearWords(u8(stored)), u8(words)) << stored;
}

// Every shipped letter, filled for an inquiry of its kind, reads as a letter: the subject where
// the letter expects it, the birth year with its words or not at all, one full stop after a
// subject that ends with one, nothing left of a marker.
TEST_F(Answers, EveryShippedLetterReadsRightForItsKind)
{
    struct Case {
        const char* letter; // template_name
        QList<std::pair<const char*, QVariant>> inquiry;
        QStringList shown, absent;
        bool references = true; // the inquiry has an archival reference
    };
    const QString person = u8("Кашин Пётр Семёнович");
    const QString theme = u8("О предоставлении сведений о переименовании колхоза «Заря» в 1992 г.");
    // Text that must appear in no letter: unreplaced markers, doubled full stops, a birth-year
    // phrase without a year, blanks before a comma or full stop, and a wrongly joined subject
    // phrase.
    const QStringList never{u8("{{"), u8(".."), u8(", года рождения"), u8(" ,"), u8(" ."), u8("О предоставлении сведений с")};
    // The second case has neither a year nor a reference, so the year words and the basis line
    // must both be missing.
    const Case cases[] = {
        {"Социально-правовой запрос: архивная справка",
         {{"subject", person}, {"birth_year", QStringLiteral("1931")}, {"result_id", 1}},
         {u8("сведений о Кашине Петре Семёновиче, 1931 года рождения."), u8("трудовой договор с Кашиным Петром Семёновичем"),
          u8("личная карточка формы Т-2 на Кашина Петра Семёновича."), u8("Основание: Ф.12. Оп.3. Д.45. Л.1-10")},
         {}},
        {"Социально-правовой запрос: архивная справка",
         {{"subject", person}, {"result_id", 1}},
         {u8("сведений о Кашине Петре Семёновиче.")},
         {u8("года рождения"), u8("Основание")},
         false},
        {"Социально-правовой запрос: документы не поступали",
         {{"subject", person}, {"birth_year", QStringLiteral("1931")}, {"result_id", 4}},
         {u8("сведения о Кашине Петре Семёновиче, 1931 года рождения, на хранение"),
          u8("где работал(а) Кашин Пётр Семёнович, или")},
         {}},
        {"Генеалогический запрос: ответ",
         {{"subject", person}, {"birth_year", QStringLiteral("1931")}, {"inquiry_type", 3}, {"topic_id", 7}, {"result_id", 1}},
         {u8("поиск сведений о Кашине Петре Семёновиче, 1931 года рождения."), u8("о рождении Кашина Петра Семёновича.")},
         {}},
        {"Тематический запрос: ответ",
         {{"subject", theme}, {"inquiry_type", 2}, {"topic_id", 11}, {"result_id", 1}},
         {u8("Тема запроса: ") + theme + u8("\n")},
         {u8("года рождения")}},
        {"Отказ в исполнении запроса",
         {{"subject", theme}, {"inquiry_type", 2}, {"result_id", 7},
          {"notes_exec", u8("запрошенные сведения касаются третьих лиц, доверенность не приложена.")}},
         {u8("по следующей причине: запрошенные сведения касаются третьих лиц, доверенность не приложена.\n")},
         {}},
        {"Пересылка запроса по принадлежности",
         {{"subject", person}, {"result_id", 8}, {"notes_exec", u8("в ГКУ «Архив г. Энска»")}},
         {u8("направлен для исполнения по принадлежности: в ГКУ «Архив г. Энска».")},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.letter);
        // Shipped letters are found by template_name; the assertion ends the case if one is
        // missing.
        const qint64 tpl =
            dm->db().scalar(QStringLiteral("SELECT id FROM templates WHERE template_name = ?1"), {u8(c.letter)}).toLongLong();
        ASSERT_GT(tpl, 0) << "shipped";
        auto columns = c.inquiry;
        // template_id ties the inquiry to this letter, and result_date gives the answer's date.
        columns.append({"template_id", tpl});
        columns.append({"result_date", QStringLiteral("2026-03-09")});
        const qint64 id = addInquiry(columns);
        if (c.references)
            addDocument(id, {{"fund_num", QStringLiteral("12")}, {"opis", QStringLiteral("3")},
                             {"case_num", QStringLiteral("45")}, {"sheets", QStringLiteral("1-10")}});
        // The template list is opened for the inquiry's topic, result and kind before the answer
        // is created.
        TemplateStore(*dm).OpenAnswerTemplatesFor(dm->zInquiry->integer(QStringLiteral("topic_id")),
                                                  dm->zInquiry->integer(QStringLiteral("result_id")),
                                                  dm->zInquiry->integer(QStringLiteral("inquiry_type")));
        // Any file already at the answer's path is removed, so the text read back comes from the
        // letter just made.
        QFile::remove(AnswerDocuments(*dm).AnswerFileName(false));
        const QString text = readBack(AnswerDocuments(*dm).CreateAnswer());
        for (const QString& shown : c.shown)
            EXPECT_TRUE(text.contains(shown)) << shown.toStdString() << "\n--- in ---\n" << text.toStdString();
        for (const QString& absent : c.absent + never)
            EXPECT_FALSE(text.contains(absent)) << absent.toStdString() << "\n--- in ---\n" << text.toStdString();
        // The signature line names the registrar, user 2, even though that user is hidden.
        EXPECT_TRUE(text.contains(u8("Исп.: Петрова Ольга Николаевна, главный специалист, тел. 22-33-44")));
        // Rows are deleted so that in the next case the default number 15 again belongs to the
        // only row.
        dm->db().exec(QStringLiteral("DELETE FROM documents2026"));
        dm->db().exec(QStringLiteral("DELETE FROM inquiries2026"));
        dm->zInquiry->refresh();
    }
}

// The card offers the letters made for the inquiry's kind and result, the most particular first.
TEST_F(Answers, LettersAreOfferedByKindAndResult)
{
    struct Case {
        int kind, result;
        QStringList offered;
    };
    // Letters made for the kind come before the general thematic one. Kind 2 with result 4 has no
    // letter at all.
    const Case cases[] = {
        {1, 1, {u8("Социально-правовой запрос: архивная справка"), u8("Тематический запрос: ответ")}},
        {2, 1, {u8("Тематический запрос: ответ")}},
        {3, 1, {u8("Генеалогический запрос: ответ"), u8("Тематический запрос: ответ")}},
        {4, 1, {u8("Тематический запрос: ответ")}},
        {1, 4, {u8("Социально-правовой запрос: документы не поступали")}},
        {2, 4, {}},
        {2, 7, {u8("Отказ в исполнении запроса")}},
        {3, 8, {u8("Пересылка запроса по принадлежности")}},
    };
    for (const Case& c : cases) {
        // Topic 1 is used in every case; only the kind and the result vary.
        TemplateStore(*dm).OpenAnswerTemplatesFor(1, c.result, c.kind);
        QStringList names;
        for (int r = 0; r < dm->zTemplates->recordCount(); ++r)
            names << dm->zTemplates->valueAt(r, TemplateStore::TplName).toString();
        EXPECT_EQ(names, c.offered) << "kind " << c.kind << ", result " << c.result;
    }
}

TEST_F(Answers, CreateAnswerStoresAPendingEditAndFillsTheInquirysChosenTemplate)
{
    const qint64 general = shippedAnswerTemplate();
    const qint64 noDocuments = dm->db().scalar(QStringLiteral("SELECT id FROM templates WHERE result_id = 4")).toLongLong();
    ASSERT_GT(noDocuments, 0);
    addInquiry({{"result_id", 4}, {"template_id", noDocuments}});
    // Listing all templates and locating the general one puts the list's cursor on a different
    // letter from the inquiry's, so the test shows that CreateAnswer follows template_id.
    TemplateStore(*dm).ListAllTemplates();
    ASSERT_TRUE(dm->zTemplates->locateId(general)); // the list's cursor went elsewhere
    // This edit is not posted yet. The later checks show that CreateAnswer stores it and uses the
    // new address in the letter.
    dm->zInquiry->setValue(QStringLiteral("address"), u8("г. Энск, ул. Новая, д. 5"));

    const QString text = readBack(AnswerDocuments(*dm).CreateAnswer());
    EXPECT_TRUE(text.contains(u8("на хранение в архив не поступали"))) << text.toStdString();
    EXPECT_TRUE(text.contains(u8("г. Энск, ул. Новая, д. 5")));
    EXPECT_FALSE(dm->zInquiry->isEditing());
    EXPECT_EQ(dm->db().scalar(QStringLiteral("SELECT address FROM inquiries2026 WHERE reg_id = 15")).toString(),
              u8("г. Энск, ул. Новая, д. 5"));
}

TEST_F(Answers, CreateAnswerWithoutAUsableTemplateSaysSo)
{
    struct Case {
        const char* title;
        QVariant templateId;
        const char* message;
    };
    // A null template id, with no letter for result 2, asks the user to choose one. Id 999 refers
    // to a template that no longer exists.
    const Case cases[] = {
        {"template of another result", QVariant(), "Пожалуйста, выберите шаблон"},
        {"template deleted since", 999, "Шаблон ответа, выбранный в карточке"},
    };
    // Only the letter for result 4 remains, so result 2 has nothing to offer.
    dm->db().exec(QStringLiteral("DELETE FROM templates WHERE result_id <> 4"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        addInquiry({{"result_id", 2}, {"template_id", c.templateId}});
        TemplateStore(*dm).OpenAnswerTemplatesFor(1, 2, 1); // only the "no documents" one exists, for result 4
        try {
            AnswerDocuments(*dm).CreateAnswer();
            ADD_FAILURE() << "no answer can be made";
        } catch (const Error& e) {
            EXPECT_TRUE(e.text().startsWith(u8(c.message))) << e.text().toStdString();
        }
        // A failed attempt leaves no answer file behind.
        EXPECT_FALSE(QFileInfo::exists(dm->values().answersFolder + u8("/2026/Социально-правовые/15.rtf")));
    }
}

TEST_F(Answers, AnExtendedTermGivesItsOriginalDateTheNewOneAndTheReason)
{
    addInquiry({{"reg_id", 8}});
    // The term is extended and posted, so both the original due date and the new one are stored.
    dm->ExtendDueDate(QDate(2026, 4, 30), u8("запрос в другой архив"));
    dm->zInquiry->post();
    // Answer variables and card variables must report the same three term values.
    for (const TemplateVariables& vars : {AnswerDocuments(*dm).AnswerVariables(QStringLiteral("x.rtf")),
                                          AnswerDocuments(*dm).CardVariables()}) {
        EXPECT_EQ(valueOf(vars, u8("Срок_исп_первоначальный")), u8("01.04.2026"));
        EXPECT_EQ(valueOf(vars, u8("Срок_продлён_до")), u8("30.04.2026"));
        EXPECT_EQ(valueOf(vars, u8("Причина_продления")), u8("запрос в другой архив"));
    }
}

// ---- the card document -------------------------------------------------------------------------

TEST_F(Answers, CardFromTheShippedTemplateUsesEveryCardVariable)
{
    const qint64 id = addInquiry({{"declarant", u8("ООО \"Ромашка\"")}, {"declarant_contact", u8("Смирнова Анна Петровна")},
                                  {"status_id", 2}, {"out_num", u8("15/3-к")}, {"out_date", QStringLiteral("2026-02-27")},
                                  {"phone", QStringLiteral("8-900-000-00-00")}, {"notes_exec", u8("Ответ выслан почтой")},
                                  {"result_date", QStringLiteral("2026-03-09")}, {"topic_id", 7}, {"source_id", 2},
                                  {"birth_year", QStringLiteral("1931")}});
    // Two executives are added, user 3 first and then user 1; the card names the first one added.
    dm->db().exec(QStringLiteral("INSERT INTO executives2026 (inquiry_id, user_id) VALUES (?1, 3), (?1, 1)"), {id});

    AnswerDocuments docs(*dm);
    const TemplateVariables vars = docs.CardVariables();
    // The card's variable names are checked in this exact order.
    const QStringList names{u8("Учреждение"), u8("ФИО_руководителя"), u8("Должность_руководителя"), u8("Рег_номер"),
                            u8("Дата_рег"), u8("Заявитель"), u8("Адрес"), u8("Телефон"), u8("Краткое_содержание"),
                            u8("ФИО"), u8("ФИО_Р"), u8("ФИО_Д"), u8("ФИО_В"), u8("ФИО_Т"), u8("ФИО_П"), u8("Тема"),
                            u8("Тема_запроса"), u8("Примечание_исп"), u8("Исх_номер"), u8("Исх_дата"),
                            u8("Категория"), u8("Исполнитель"), u8("Телефон_исполнителя"), u8("Регистратор"),
                            u8("Срок_исп"), u8("Срок_исп_первоначальный"), u8("Срок_продлён_до"),
                            u8("Причина_продления"), u8("Дата_исп"), u8("Исх_дата_от"), u8("Телефон_исполнителя_тел"),
                            u8("Год_рождения"), u8("Год_рождения_слова")};
    QStringList got;
    for (const auto& v : vars)
        got << v.first;
    EXPECT_EQ(got, names);
    // On the card, an organisation applicant reads as its name followed by the contact in
    // brackets.
    EXPECT_EQ(valueOf(vars, u8("Заявитель")), u8("ООО \"Ромашка\" (Смирнова Анна Петровна)"));
    EXPECT_EQ(valueOf(vars, u8("Тема")), u8("Генеалогия"));
    EXPECT_EQ(valueOf(vars, u8("Исполнитель")), u8("Орлов Денис Сергеевич")) << "the first executive";
    EXPECT_EQ(valueOf(vars, u8("Телефон_исполнителя")), u8("55-66-77"));
    EXPECT_EQ(valueOf(vars, u8("Регистратор")), u8("Петрова Ольга Николаевна"));
    EXPECT_EQ(valueOf(vars, u8("Срок_исп")), u8("01.04.2026"));

    const QString path = docs.PrintCard();
    EXPECT_EQ(path, folder.file(QStringLiteral("temp/temp.rtf")));
    const QString text = readBack(path);
    // Every card value, including empty ones, must be found in the printed text.
    for (const auto& [name, value] : vars)
        EXPECT_TRUE(text.contains(value)) << name.toStdString() << " = " << value.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("{{"))) << text.toStdString();
}

TEST_F(Answers, CardWithEmptyValuesLeavesNoStrayLeadingWords)
{
    struct Case {
        const char* title;
        QVariant outNum, outDate, phone;
        bool executive;
        QStringList shown, absent;
    };
    // Leading words such as " от" and "тел." appear only together with their value; a number
    // without a date shows the number alone.
    const Case cases[] = {
        {"all empty", QVariant(), QVariant(), QVariant(), false,
         {u8("Исходящий номер и дата\n\n"), u8("Исполнитель\n\n")}, {u8(" от\n"), u8("тел.")}},
        {"all given", u8("15/3-к"), QStringLiteral("2026-02-27"), u8("8-900-000-00-00"), true,
         {u8("Исходящий номер и дата\n15/3-к от 27.02.2026\n"), u8("Исполнитель\nОрлов Денис Сергеевич, тел. 55-66-77\n")},
         {}},
        {"number without a date", u8("15/3-к"), QVariant(), QVariant(), true,
         {u8("Исходящий номер и дата\n15/3-к\n")}, {u8(" от\n")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const qint64 id = addInquiry({{"out_num", c.outNum}, {"out_date", c.outDate}, {"phone", c.phone}});
        if (c.executive)
            dm->db().exec(QStringLiteral("INSERT INTO executives2026 (inquiry_id, user_id) VALUES (?1, 3)"), {id});
        const QString text = readBack(AnswerDocuments(*dm).PrintCard());
        for (const QString& shown : c.shown)
            EXPECT_TRUE(text.contains(shown)) << shown.toStdString() << "\n--- in ---\n" << text.toStdString();
        for (const QString& absent : c.absent)
            EXPECT_FALSE(text.contains(absent)) << absent.toStdString() << "\n--- in ---\n" << text.toStdString();
        // Executives and inquiries are deleted so that each case prints the card of a single fresh
        // row.
        dm->db().exec(QStringLiteral("DELETE FROM executives2026"));
        dm->db().exec(QStringLiteral("DELETE FROM inquiries2026"));
    }
}

TEST_F(Answers, CardTemplateOfTheTopicComesBeforeTheGeneralOne)
{
    // All stored card templates are removed so that only the three inserted below exist; topic 0
    // marks the general one.
    dm->db().exec(QStringLiteral("DELETE FROM a_templates"));
    // A minimal RTF holding one word and the registration number marker, encoded through
    // RtfFiller.
    auto rtf = [](const char* word) {
        return "{\\rtf1\\ansi\\ansicpg1251 " + QByteArray(word) + " " + RtfFiller::encodeText(u8("{{Рег_номер}}"))
            + "\\par}";
    };
    const QByteArray general = rtf("general"), own = rtf("own"), other = rtf("other");
    for (const auto& [topic, content] : {std::pair{0, general}, std::pair{7, own}, std::pair{5, other}})
        dm->db().exec(QStringLiteral("INSERT INTO a_templates (name, topic_id, template) VALUES ('t', ?1, ?2)"),
                      {topic, content});
    struct Case {
        int topic;
        const char* shown;
    };
    // Topic 7 has its own template. Topic 3 has none, so the general one is used. "С15" is number
    // 15 of kind 1.
    for (const Case& c : {Case{7, "own С15"}, Case{3, "general С15"}}) {
        addInquiry({{"topic_id", c.topic}});
        EXPECT_EQ(readBack(AnswerDocuments(*dm).PrintCard()).trimmed(), u8(c.shown));
    }
}

TEST_F(Answers, CardWithoutAQuestionnaireTemplateTellsWhatToDo)
{
    // Moving every template to topic 5 leaves neither a template for topic 7 nor a general one.
    dm->db().exec(QStringLiteral("UPDATE a_templates SET topic_id = 5"));
    addInquiry({{"topic_id", 7}});
    try {
        AnswerDocuments(*dm).PrintCard();
        FAIL() << "no template applies to topic 7";
    } catch (const Error& e) {
        EXPECT_TRUE(e.text().startsWith(u8("Нет шаблона анкеты для темы «Генеалогия»"))) << e.text().toStdString();
    }
    // A refused card leaves no temp.rtf behind.
    EXPECT_FALSE(QFileInfo::exists(folder.file(QStringLiteral("temp/temp.rtf"))));
}

TEST_F(Answers, CardInQuestionnaireModeIsKeptBesideTheAnswer)
{
    // In questionnaire mode the card is saved beside the answer, not in the temp folder: number 15
    // with count 2 gives 15_2_a.rtf.
    dm->values().questionnaireMode = true;
    addInquiry({{"count", 2}});
    const QString path = AnswerDocuments(*dm).PrintCard();
    EXPECT_EQ(path, dm->values().answersFolder + u8("/2026/Социально-правовые/15_2_a.rtf"));
    EXPECT_TRUE(readBack(path).contains(u8("КАРТОЧКА ОБРАЩЕНИЯ № С15/2")));
}
