/*
 * Builds the RTF documents for the inquiry currently selected in the data module: the answer
 * letter and the registration card or questionnaire. Each document takes the same path: a template
 * row is chosen through TemplateStore, the output path is worked out, a list of name and value
 * pairs is gathered from the inquiry row and from lookups in the reference views, and the list
 * goes to RtfFiller. The code shares the data module's datasets (zInquiry, zTemplates, zATpls,
 * zDocs, zExecutives) with the rest of the program, so it moves their cursors, reopens them and
 * posts pending edits as side effects. The static text rules build the archival basis line,
 * addressee lines in the dative and a name in five cases, with NameExceptions forms taking
 * precedence over computed ones.
 */
#include "answers/AnswerDocuments.h"

#include "answers/Declension.h"
#include "answers/NameExceptions.h"
#include "answers/RtfFiller.h"
#include "answers/TemplateStore.h"
#include "app/Error.h"
#include "data/journal/BirthYear.h"
#include "data/history/ChangeHistory.h"
#include "data/DataModule.h"

#include <QDir>
#include <QFileInfo>

namespace velmora {

namespace {

// The display format used for every date the documents show, as day, month and year.
const QString kDateShown = QStringLiteral("dd.MM.yyyy");

QString s(const char* utf8) { return QString::fromUtf8(utf8); }

// Accepts an open dataset that has a current row, or one whose new row is still being edited and
// so has no row number yet. Anything else throws an Error whose text is shown to the user. The
// caller gets the data module's own dataset, so changes made through it show up everywhere.
Dataset& currentInquiry(DataModule& dm)
{
    Dataset& q = *dm.zInquiry;
    if (!q.isOpen() || (q.recNo() < 0 && !q.isEditing()))
        throw Error(QStringLiteral("Не выбрано обращение"));
    return q;
}

// Linear search where the first entry with that name wins and an unknown name gives an empty
// string. It lets a later variable reuse a value already computed earlier in the list, so the
// reused entry must be appended first.
QString valueOf(const TemplateVariables& vars, const QString& name)
{
    for (const auto& [n, v] : vars)
        if (n == name)
            return v;
    return {};
}

// A date column as the user sees it; text that is no date is shown as stored.
QString dateText(const Dataset& q, const QString& field)
{
    // For example, a due_date column holding text that does not parse as a date is printed exactly
    // as stored instead of coming out blank.
    const QDate d = q.date(field);
    return d.isValid() ? d.toString(kDateShown) : q.text(field);
}

// An extended term: what it was before the first extension, the newest date and why.
void appendExtension(TemplateVariables& vars, DataModule& dm, const Dataset& q)
{
    // Extensions are only read for a saved row; a new row without an id has none. With no
    // extensions, the original term is the current due_date and the other two variables are empty.
    // With several, the original comes from the first element and the new date and reason come
    // from the last.
    QList<DueExtension> extensions;
    if (!q.isNull(QStringLiteral("id")))
        extensions = dm.dueExtensions(q.integer(QStringLiteral("id")));
    vars.append({s("Срок_исп_первоначальный"), extensions.isEmpty() ? dateText(q, QStringLiteral("due_date"))
                                                                   : extensions.first().original.toString(kDateShown)});
    vars.append({s("Срок_продлён_до"), extensions.isEmpty() ? QString() : extensions.last().extended.toString(kDateShown)});
    vars.append({s("Причина_продления"), extensions.isEmpty() ? QString() : extensions.last().reason});
}

// Runs a query with a single bound id and returns its first row, or an empty list when nothing
// matches; every caller treats the empty list as not found.
QVariantList lookupRow(DataModule& dm, const QString& sql, qint64 id)
{
    const QList<QVariantList> rows = dm.db().rows(sql, {id});
    return rows.isEmpty() ? QVariantList() : rows.first();
}

// A user's display values as the templates use them; a default Person has all three fields empty.
struct Person {
    QString name;
    QString position;
    QString phone;
};

// Among all users: a registrar or executive hidden since keeps their name in old documents.
Person userById(DataModule& dm, qint64 id)
{
    // An unknown id returns an empty Person, so the template fields become blank instead of
    // raising an error.
    const QVariantList r =
        lookupRow(dm, QStringLiteral("SELECT user_name, position, phone FROM v_user WHERE id = ?1"), id);
    if (r.isEmpty())
        return {};
    return {r[0].toString(), r[1].toString(), r[2].toString()};
}

// The table and column are spliced into the SQL text and only the id is bound, so callers pass
// fixed names written in this file.
QString nameById(DataModule& dm, const char* table, const char* column, qint64 id)
{
    const QVariantList r = lookupRow(
        dm, QStringLiteral("SELECT %1 FROM %2 WHERE id = ?1").arg(QLatin1String(column), QLatin1String(table)), id);
    return r.isEmpty() ? QString() : r[0].toString();
}

// found tells a missing kind apart from one whose name or prefix is simply empty.
struct Kind {
    bool found = false;
    QString name;
    QString prefix;
};

Kind kindById(DataModule& dm, qint64 id)
{
    const QVariantList r = lookupRow(dm, QStringLiteral("SELECT name, prefix FROM v_inqtype WHERE id = ?1"), id);
    if (r.isEmpty())
        return {};
    return {true, r[0].toString(), r[1].toString()};
}

// The kind's prefix, then reg_id, then "/count" when count is above 1. For example, prefix "К-",
// reg_id 15 and count 2 give "К-15/2"; count 1 gives "К-15". An unknown kind adds no prefix.
QString regNumber(DataModule& dm, const Dataset& q)
{
    QString n = kindById(dm, q.integer(QStringLiteral("inquiry_type"))).prefix
        + QString::number(q.integer(QStringLiteral("reg_id")));
    const qint64 count = q.integer(QStringLiteral("count"));
    if (count > 1)
        n += QLatin1Char('/') + QString::number(count);
    return n;
}

// The inquiry counts as coming from an organisation when its status row in v_status has a nonzero
// legal column; an unknown status counts as a citizen.
bool isOrganisation(DataModule& dm, const Dataset& q)
{
    const QVariantList r =
        lookupRow(dm, QStringLiteral("SELECT legal FROM v_status WHERE id = ?1"), q.integer(QStringLiteral("status_id")));
    return !r.isEmpty() && r[0].toLongLong() != 0;
}

// A kind's name becomes a folder; keep out what a shared Windows folder would refuse.
QString folderName(QString name)
{
    for (QChar& c : name)
        if (QStringLiteral("\\/:*?\"<>|").contains(c) || c.unicode() < 0x20)
            c = u'_';
    return name.trimmed();
}

void fill(const TemplateVariables& vars, const QString& templateFile, const QString& output)
{
    // QFileInfo also reports size 0 for a file that does not exist, so a missing template is
    // reported by this same message.
    if (QFileInfo(templateFile).size() == 0)
        throw Error(QStringLiteral("Файл шаблона %1 пуст: загрузите в шаблон документ RTF в окне «Шаблоны»")
                        .arg(QDir::toNativeSeparators(templateFile)));
    RtfFiller filler;
    filler.clear();
    for (const auto& [name, value] : vars)
        filler.setVariable(name, value);
    filler.fillFile(templateFile, output);
}

// The filler has no conditionals: these carry their leading words only when there is a value,
// so that an empty date or phone leaves no stray " от" or ", тел." in the document.
QString withLead(const char* lead, const QString& value)
{
    // Whitespace alone counts as no value. For example, withLead(", тел. ", "123") gives ", тел.
    // 123", while a value of "  " gives an empty string.
    return value.trimmed().isEmpty() ? QString() : s(lead) + value;
}

void addCases(TemplateVariables& vars, const QString& subject, const NameExceptions& exceptions)
{
    // The five variable names match the order of NameInCases, genitive through prepositional;
    // cases.value(i) yields an empty string if the list comes back shorter.
    static const char* const kNames[] = {"ФИО_Р", "ФИО_Д", "ФИО_В", "ФИО_Т", "ФИО_П"};
    const QStringList cases = AnswerDocuments::NameInCases(subject, &exceptions);
    for (int i = 0; i < 5; ++i)
        vars.append({s(kNames[i]), cases.value(i)});
}

// Values of a documents row, by column name.
struct DocumentRow {
    // The six text columns of a documents row, in the order of kColumns in ArchivalReferences.
    QString docNum, docExt, caseNum, sheets, fundNum, opis;

    bool isReference() const
    {
        // A row is an archival reference when any one of case, sheets or fund holds non-blank
        // text; doc_num or doc_ext on their own do not qualify.
        return !caseNum.trimmed().isEmpty() || !sheets.trimmed().isEmpty() || !fundNum.trimmed().isEmpty();
    }
    // Rows written by position only (doc_num, doc_ext) read as before.
    ArchivalReference reference() const
    {
        // A blank fund_num falls back to doc_num and a blank opis falls back to doc_ext, so rows
        // that stored only the positional columns still yield a fund and an inventory.
        return {fundNum.trimmed().isEmpty() ? docNum : fundNum, opis.trimmed().isEmpty() ? docExt : opis, caseNum,
                sheets};
    }
};

} // namespace

AnswerDocuments::AnswerDocuments(DataModule& dm) : m_dm(dm) {}

// --- answer file ------------------------------------------------------------------------------

QString AnswerDocuments::AnswerFileName(bool questionnaire)
{
    // The path is answersFolder/<registration year>/<kind folder>/<reg_id>[_count][_a].rtf. For
    // example, reg_id 42 with count 3 for a questionnaire gives "42_3_a.rtf". The folder is
    // created here even when the caller later fails. A missing registration date, an unknown kind
    // or a failed mkpath each throw an Error.
    const Dataset& q = currentInquiry(m_dm);
    const QDate regDate = q.date(QStringLiteral("reg_date"));
    if (!regDate.isValid())
        throw Error(QStringLiteral("У обращения не указана дата регистрации: папку ответа не определить"));
    const qint64 kindId = q.integer(QStringLiteral("inquiry_type"));
    const Kind kind = kindById(m_dm, kindId);
    if (!kind.found || folderName(kind.name).isEmpty())
        throw Error(QStringLiteral("Не найден вид обращения %1: папку ответа не определить").arg(kindId));

    const QString relative = QString::number(regDate.year()) + QLatin1Char('/') + folderName(kind.name);
    const QString folder = m_dm.values().answersFolder + QLatin1Char('/') + relative;
    if (!QDir(m_dm.values().answersFolder).mkpath(relative))
        throw Error(QStringLiteral("Не удалось создать папку %1").arg(QDir::toNativeSeparators(folder)));

    QString name = QString::number(q.integer(QStringLiteral("reg_id")));
    const qint64 count = q.integer(QStringLiteral("count"));
    if (count > 1)
        name += QLatin1Char('_') + QString::number(count);
    if (questionnaire)
        name += QStringLiteral("_a");
    return folder + QLatin1Char('/') + name + QStringLiteral(".rtf");
}

// --- answer ----------------------------------------------------------------------------------

TemplateVariables AnswerDocuments::AnswerVariables(const QString& outputFile)
{
    // The order of appends matters: "Исх_дата_от" and "Основание_слова" are read back through
    // valueOf, so "Исх_дата" and "Основание" must already be in the list.
    DataModule& dm = m_dm;
    const Dataset& q = currentInquiry(dm);
    const AppValues& v = dm.values();
    // For an organisation, the applicant line is the contact person and the outgoing number and
    // date come from the organisation's letter. For a citizen, the word "обращение" and the
    // registration date stand in their place.
    const bool organisation = isOrganisation(dm, q);
    const QString declarant = q.text(QStringLiteral("declarant"));
    const QString contact = q.text(QStringLiteral("declarant_contact"));
    const QString subject = q.text(QStringLiteral("subject"));
    const QString content = q.text(QStringLiteral("content"));
    const Person registrar = userById(dm, q.integer(QStringLiteral("registar_id")));
    const NameExceptions exceptions = NameExceptions::load(dm.db());

    TemplateVariables vars{
        {s("Учреждение"), v.establishment},
        {s("ФИО_руководителя"), v.directorName},
        {s("Должность_руководителя"), v.directorPos},
        {s("Рег_номер"), regNumber(dm, q)},
        {s("Дата_ответа"), dateText(q, QStringLiteral("result_date"))},
        {s("Адрес"), q.text(QStringLiteral("address"))},
        {s("Заявитель"), organisation ? contact : declarant},
        {s("Исх_номер"), organisation ? q.text(QStringLiteral("out_num")) : s("обращение")},
        {s("Исх_дата"), dateText(q, organisation ? QStringLiteral("out_date") : QStringLiteral("reg_date"))},
        {s("Адресат"), organisation ? OrganisationAddressee(declarant, contact, &exceptions)
                                    : CitizenAddressee(declarant, &exceptions)},
        {s("Краткое_содержание"), subject},
        {s("ФИО"), subject},
    };
    addCases(vars, subject, exceptions);
    vars.append({s("Доп_сведения"), content});
    vars.append({s("Содержание"), content});
    vars.append({s("Год_рождения"), q.text(QStringLiteral("birth_year"))});
    // ArchivalReferences posts a pending edit in zDocs, so building the answer also saves a
    // document row that is being edited.
    vars.append({s("Основание"), Basis(ArchivalReferences())});
    vars.append({s("Исполнитель"), registrar.name});
    vars.append({s("Должность"), registrar.position});
    vars.append({s("Телефон"), registrar.phone});
    vars.append({s("Имя_файла"), QDir::toNativeSeparators(outputFile)});
    vars.append({s("Исх_дата_от"), withLead(" от ", valueOf(vars, s("Исх_дата")))});
    vars.append({s("Телефон_тел"), withLead(", тел. ", registrar.phone)});
    appendExtension(vars, dm, q);
    vars.append({s("Год_рождения_слова"), BirthYearWords(q.text(QStringLiteral("birth_year")))});
    // The executive's note: the reason of a refusal, where an inquiry was forwarded to.
    vars.append({s("Примечание_исп"), q.text(QStringLiteral("notes_exec")).trimmed()});
    vars.append({s("Основание_слова"), withLead("Основание: ", valueOf(vars, s("Основание")))});
    vars.append({s("Должность_слова"), withLead(", ", registrar.position)});
    return vars;
}

QString AnswerDocuments::CreateAnswer()
{
    // A pending edit is posted first so that the file shows saved values and the row has its id
    // for the history note. If the row is still being edited after post, the call ends with Abort
    // instead of an Error.
    Dataset& q = currentInquiry(m_dm);
    if (q.isEditing()) {
        q.post();
        if (q.isEditing())
            throw Abort{}; // the posting rules kept the row; they said why
    }

    // Fill the template the card shows: the inquiry's own choice wins over the list's cursor.
    TemplateStore store(m_dm);
    Dataset& tpls = *m_dm.zTemplates;
    const qint64 chosen = q.integer(QStringLiteral("template_id"));
    // A closed template list is opened with the inquiry's topic, result and kind, so that only
    // templates that match can be chosen.
    if (!tpls.isOpen())
        store.OpenAnswerTemplatesFor(q.integer(QStringLiteral("topic_id")), q.integer(QStringLiteral("result_id")),
                                     q.integer(QStringLiteral("inquiry_type")));
    // The cursor moves to the card's chosen template only when it is not already there. If
    // locateId cannot find it in the filtered list, the choice no longer fits or was deleted, and
    // that is reported. With no choice on the card, the list's current row is used.
    if (chosen > 0 && (tpls.recNo() < 0 || tpls.integer(TemplateStore::TplId) != chosen) && !tpls.locateId(chosen))
        throw Error(QStringLiteral("Шаблон ответа, выбранный в карточке, не подходит к теме и результату обращения "
                                   "или удален. Выберите шаблон заново."));
    if (tpls.recNo() < 0 && !tpls.isEditing())
        throw Error(QStringLiteral("Пожалуйста, выберите шаблон из списка доступных шаблонов."));

    // Every check and both paths are settled before fill runs, so a rejected call leaves no partly
    // written answer. The history note is written only after fill succeeds, and it records just
    // the file name.
    const QString templateFile = store.AnswerTemplateFile();
    const QString output = AnswerFileName(false);
    fill(AnswerVariables(output), templateFile, output);
    if (ChangeHistory* h = m_dm.history())
        h->note(QLatin1String(history::kAnswer), m_dm.workingYear(), q.integer(QStringLiteral("id")),
                {{QStringLiteral("file"), QFileInfo(output).fileName()}});
    return output;
}

// --- card document ------------------------------------------------------------------------------

TemplateVariables AnswerDocuments::CardVariables()
{
    DataModule& dm = m_dm;
    const Dataset& q = currentInquiry(dm);
    const AppValues& v = dm.values();
    const QString subject = q.text(QStringLiteral("subject"));
    const QString topic = nameById(dm, "v_topic", "topic_name", q.integer(QStringLiteral("topic_id")));
    const NameExceptions exceptions = NameExceptions::load(dm.db());
    QString declarant = q.text(QStringLiteral("declarant"));
    const QString contact = q.text(QStringLiteral("declarant_contact"));
    // A non-blank contact is appended in brackets, for example "Org (Иванов И. И.)", so the card
    // shows both on one line.
    if (!contact.trimmed().isEmpty())
        declarant += QStringLiteral(" (") + contact + QLatin1Char(')');

    // The executive selected on the card, else the inquiry's first one.
    Person executive;
    Dataset& execs = *dm.zExecutives;
    // The executive row selected on the card wins. Otherwise the first executive by id is read
    // from the working year's table, and with neither the executive fields stay empty.
    if (execs.isOpen() && (execs.recNo() >= 0 || execs.isEditing())) {
        executive = userById(dm, execs.integer(QStringLiteral("user_id")));
    } else if (!q.isNull(QStringLiteral("id"))) {
        // The executives table is chosen by the working year, so the inquiry is expected to belong
        // to that year.
        const QList<QVariantList> first = dm.db().rows(
            QStringLiteral("SELECT user_id FROM executives%1 WHERE inquiry_id = ?1 ORDER BY id LIMIT 1").arg(dm.workingYear()),
            {q.integer(QStringLiteral("id"))});
        if (!first.isEmpty())
            executive = userById(dm, first.first().value(0).toLongLong());
    }

    TemplateVariables vars{
        {s("Учреждение"), v.establishment},
        {s("ФИО_руководителя"), v.directorName},
        {s("Должность_руководителя"), v.directorPos},
        {s("Рег_номер"), regNumber(dm, q)},
        {s("Дата_рег"), dateText(q, QStringLiteral("reg_date"))},
        {s("Заявитель"), declarant},
        {s("Адрес"), q.text(QStringLiteral("address"))},
        {s("Телефон"), q.text(QStringLiteral("phone"))},
        {s("Краткое_содержание"), subject},
        {s("ФИО"), subject},
    };
    addCases(vars, subject, exceptions);
    vars.append({s("Тема"), topic});
    vars.append({s("Тема_запроса"), topic});
    vars.append({s("Примечание_исп"), q.text(QStringLiteral("notes_exec"))});
    vars.append({s("Исх_номер"), q.text(QStringLiteral("out_num"))});
    vars.append({s("Исх_дата"), dateText(q, QStringLiteral("out_date"))});
    vars.append({s("Категория"), nameById(dm, "v_source", "source_name", q.integer(QStringLiteral("source_id")))});
    vars.append({s("Исполнитель"), executive.name});
    vars.append({s("Телефон_исполнителя"), executive.phone});
    vars.append({s("Регистратор"), userById(dm, q.integer(QStringLiteral("registar_id"))).name});
    vars.append({s("Срок_исп"), dateText(q, QStringLiteral("due_date"))});
    appendExtension(vars, dm, q);
    vars.append({s("Дата_исп"), dateText(q, QStringLiteral("result_date"))});
    vars.append({s("Исх_дата_от"), withLead(" от ", valueOf(vars, s("Исх_дата")))});
    vars.append({s("Телефон_исполнителя_тел"), withLead(", тел. ", executive.phone)});
    vars.append({s("Год_рождения"), q.text(QStringLiteral("birth_year"))});
    vars.append({s("Год_рождения_слова"), BirthYearWords(q.text(QStringLiteral("birth_year")))});
    return vars;
}

QString AnswerDocuments::PrintCard()
{
    const Dataset& q = currentInquiry(m_dm);
    const qint64 topic = q.integer(QStringLiteral("topic_id"));

    // The questionnaire list is reopened each time, filtered to the inquiry's topic or topic 0,
    // which the error text treats as the general template for any topic.
    Dataset& list = *m_dm.zATpls;
    list.close();
    list.setLine(1, QStringLiteral("WHERE topic_id IN (0, :topic)"));
    list.setParam(QStringLiteral("topic"), topic);
    list.open();
    if (list.isEmpty()) {
        const QString name = nameById(m_dm, "v_topic", "topic_name", topic);
        throw Error(QStringLiteral("Нет шаблона анкеты для темы «%1», и нет общего шаблона для любой темы.\n"
                                   "Добавьте шаблон анкеты в окне «Шаблоны» на вкладке «Шаблоны анкет».")
                        .arg(name.isEmpty() ? QString::number(topic) : name));
    }
    // The topic's own template before a general one.
    for (int r = 0; r < list.recordCount(); ++r) {
        if (list.valueAt(r, TemplateStore::ATplTopic).toLongLong() == topic) {
            list.moveTo(r);
            break;
        }
    }

    const QString templateFile = TemplateStore(m_dm).QuestionnaireTemplateFile();
    QString output;
    // In questionnaire mode the output is kept beside the answers with the "_a" suffix. Otherwise
    // it goes to a fixed temp.rtf in the temp folder, which each print overwrites; the system temp
    // path is used when no folder is set.
    if (m_dm.values().questionnaireMode) {
        output = AnswerFileName(true);
    } else {
        QString temp = m_dm.values().tempFolder;
        if (temp.isEmpty())
            temp = QDir::tempPath();
        QDir().mkpath(temp);
        output = QDir(temp).filePath(QStringLiteral("temp.rtf"));
    }
    fill(CardVariables(), templateFile, output);
    return output;
}

// --- archival references ---------------------------------------------------------------------

bool AnswerDocuments::isArchivalReference(const Dataset& docs)
{
    // A column missing from the dataset reads as empty, so a dataset without the case, sheets and
    // fund columns never counts as a reference.
    auto text = [&](const char* f) {
        return docs.fieldIndex(QLatin1String(f)) >= 0 ? docs.text(QLatin1String(f)) : QString();
    };
    return DocumentRow{{}, {}, text("case_num"), text("sheets"), text("fund_num"), {}}.isReference();
}

QList<ArchivalReference> AnswerDocuments::ArchivalReferences()
{
    const Dataset& q = currentInquiry(m_dm);
    static const char* const kColumns[] = {"doc_num", "doc_ext", "case_num", "sheets", "fund_num", "opis"};
    QList<DocumentRow> rows;
    Dataset& docs = *m_dm.zDocs;
    // The open zDocs wins, since it may hold rows not yet saved. A pending edit is posted first so
    // that the edited row is read with its new values.
    if (docs.isOpen()) {
        if (docs.isEditing())
            docs.post();
        int cols[6];
        for (int i = 0; i < 6; ++i)
            cols[i] = docs.field(QLatin1String(kColumns[i]));
        for (int r = 0; r < docs.recordCount(); ++r) {
            auto at = [&](int i) { return docs.valueAt(r, cols[i]).toString(); };
            rows.append({at(0), at(1), at(2), at(3), at(4), at(5)});
        }
    } else if (!q.isNull(QStringLiteral("id"))) {
        const QList<QVariantList> stored = m_dm.db().rows(
            QStringLiteral("SELECT doc_num, doc_ext, case_num, sheets, fund_num, opis FROM documents%1 "
                           "WHERE inquiry_id = ?1 ORDER BY id")
                .arg(m_dm.workingYear()),
            {q.integer(QStringLiteral("id"))});
        for (const QVariantList& r : stored)
            rows.append({r[0].toString(), r[1].toString(), r[2].toString(), r[3].toString(), r[4].toString(),
                         r[5].toString()});
    }
    QList<ArchivalReference> refs;
    for (const DocumentRow& r : rows)
        if (r.isReference())
            refs.append(r.reference());
    return refs;
}

void AnswerDocuments::AddArchivalReference(const ArchivalReference& ref)
{
    // A blank fund is rejected before anything is posted, so a failed call leaves the inquiry
    // untouched.
    if (ref.fund.trimmed().isEmpty())
        throw Error(QStringLiteral("Не указан номер фонда архивной ссылки"));
    Dataset& q = currentInquiry(m_dm);
    // A new inquiry is posted first because the document row needs its id; if the posting rules
    // keep the row in edit, the call ends with Abort.
    if (q.state() == Dataset::State::Insert) {
        q.post();
        if (q.isEditing())
            throw Abort{};
    }
    const qint64 inquiryId = q.integer(QStringLiteral("id"));
    Dataset& docs = *m_dm.zDocs;
    if (!docs.isOpen())
        docs.open();
    docs.append();
    docs.setValue(QStringLiteral("inquiry_id"), inquiryId);
    // Fund and inventory go into both the positional columns (doc_num, doc_ext) and the named ones
    // (fund_num, opis), so reading through DocumentRow returns them either way. The title is the
    // basis text of this single reference.
    docs.setValue(QStringLiteral("doc_num"), ref.fund);
    docs.setValue(QStringLiteral("doc_title"), Basis({ref}));
    docs.setValue(QStringLiteral("doc_ext"), ref.inventory);
    docs.setValue(QStringLiteral("case_num"), ref.caseNum);
    docs.setValue(QStringLiteral("sheets"), ref.sheets);
    docs.setValue(QStringLiteral("fund_num"), ref.fund);
    docs.setValue(QStringLiteral("opis"), ref.inventory);
    docs.setValue(QStringLiteral("user_id"), m_dm.user().id);
    docs.post();
}

// --- text rules --------------------------------------------------------------------------------

QString AnswerDocuments::Basis(const QList<ArchivalReference>& refs)
{
    // Adjacent references with the same fund and inventory share one header. For example,
    // (1,2,10,5), (1,2,11,7), (3,1,4,2) give "Ф.1. Оп.2. Д.10. Л.5, Д.11. Л.7; Ф.3. Оп.1. Д.4.
    // Л.2". The same fund appearing again later repeats its header, and an empty list gives an
    // empty string.
    QString out;
    for (int i = 0; i < refs.size(); ++i) {
        const ArchivalReference& r = refs[i];
        const QString caseAndSheets = QStringLiteral("Д.") + r.caseNum + QStringLiteral(". Л.") + r.sheets;
        if (i > 0 && r.fund == refs[i - 1].fund && r.inventory == refs[i - 1].inventory) {
            out += QStringLiteral(", ") + caseAndSheets;
            continue;
        }
        if (i > 0)
            out += QStringLiteral("; ");
        out += QStringLiteral("Ф.") + r.fund + QStringLiteral(". Оп.") + r.inventory + QStringLiteral(". ")
            + caseAndSheets;
    }
    return out;
}

QString AnswerDocuments::BirthYearWords(const QString& birthYear)
{
    // A year that yearOf cannot read, returned as 0 or less, gives an empty string; 1931 gives ",
    // 1931 года рождения".
    const int year = birthyear::yearOf(birthYear);
    return year > 0 ? QStringLiteral(", %1 года рождения").arg(year) : QString();
}

QString AnswerDocuments::CutParenthesisedPart(QString* text)
{
    // The positions are used as counted from 1. For example, "Иванова (Петрова) А." has '(' at 9
    // and ')' at 17, so 10 characters from index 8, "(Петрова) ", are cut out, leaving "Иванова
    // А.". With no '(' or with ')' before '(', the text is left unchanged and an empty string
    // comes back.
    const int p = CharPos(u'(', *text);
    const int q = CharPos(u')', *text);
    if (p <= 0 || p >= q)
        return {};
    // The brackets, their content and the one character after ")", normally a space.
    const QString part = text->mid(p - 1, q - p + 2);
    text->remove(p - 1, q - p + 2);
    return part;
}

namespace {

// A person in the dative with initials: the engine's form of the surname when the first name
// or patronymic tells the sex (Шевчуку, Гоголю, Седых), the ending rules otherwise. A former
// surname in brackets follows in the same case.
QString personAddressee(const QString& name)
{
    // A tail after the name is set aside and the dative is built only for the part before it; the
    // tail is then appended as typed.
    QString t = TidyName(name);
    // "Кашин Пётр Семёнович, 1931 г.р.": the initials come from the name, the tail follows as typed
    if (const qsizetype tail = NameTailStart(t); tail > 0)
        return personAddressee(t.left(tail)) + t.mid(tail);
    // The bracketed note is cut out before the surname is declined and then appended again,
    // declined by DeclineNote. Text that already contains a dot is taken as already having
    // initials.
    const QString part = AnswerDocuments::CutParenthesisedPart(&t);
    const QString initials = t.contains(u'.') ? t : SurnameWithInitials(t);
    QString out;
    const QString surname = LeadingSurnameInCase(t, Dative);
    // When LeadingSurnameInCase finds no surname, the ending rules are applied to the initials
    // form. Otherwise the declined surname is followed by everything in the initials form from its
    // first space, or its first no-break space.
    if (surname.isEmpty()) {
        out = DativeSurname(initials);
    } else {
        qsizetype p = initials.indexOf(u' ');
        if (p < 0)
            p = initials.indexOf(QChar(0x00A0));
        out = surname + (p < 0 ? QString() : initials.mid(p));
    }
    if (!part.isEmpty())
        out += QLatin1Char(' ') + DeclineNote(t, part, Dative);
    return out;
}

} // namespace

// An exception entry for the exact declarant text, with a non-empty addressee, replaces the
// computed form entirely.
QString AnswerDocuments::CitizenAddressee(const QString& declarant, const NameExceptions* exceptions)
{
    if (const NameForms* f = exceptions ? exceptions->find(declarant) : nullptr; f && !f->addressee.isEmpty())
        return f->addressee;
    return personAddressee(declarant);
}

// The organisation line, then CRLF and the contact's addressee line. An exception for the contact
// text wins over the computed form. A contact that is only a bracketed note adds that note after
// the organisation on the same line, and an empty contact leaves the organisation alone.
// personAddressee is given the contact as typed and tidies it itself.
QString AnswerDocuments::OrganisationAddressee(const QString& organisation, const QString& contact,
                                               const NameExceptions* exceptions)
{
    QString t = organisation;
    if (const NameForms* f = exceptions ? exceptions->find(contact) : nullptr; f && !f->addressee.isEmpty())
        return t + QStringLiteral("\r\n") + f->addressee;
    QString c = TidyName(contact);
    const QString part = CutParenthesisedPart(&c);
    if (!c.trimmed().isEmpty())
        t += QStringLiteral("\r\n") + personAddressee(contact);
    else if (!part.isEmpty())
        t += QLatin1Char(' ') + part; // a note alone, as it was typed
    return t;
}

QStringList AnswerDocuments::NameInCases(const QString& name, const NameExceptions* exceptions)
{
    // For each case from genitive through prepositional, a non-empty exception form wins;
    // otherwise DeclineFullName declines the whole name. So an exception may override just some of
    // the cases.
    const NameForms* own = exceptions ? exceptions->find(name) : nullptr;
    QStringList out;
    for (int k = Genitive; k <= Prepositional; ++k) {
        if (own && !own->cases[k - Genitive].isEmpty()) {
            out << own->cases[k - Genitive];
            continue;
        }
        // The engine reads a note in brackets where it was typed: moving it behind the surname
        // would put "(по доверенности)" inside "Ивановой (по доверенности) А. П.".
        out << DeclineFullName(name, k);
    }
    return out;
}

} // namespace velmora
