#include "data/office/ShippedTemplates.h"

#include "app/Codepage.h"
#include "app/Error.h"
#include "app/Resources.h"
#include "data/engine/Database.h"

#include <QCryptographicHash>

namespace velmora {

namespace {

// A shipped answer letter: the kind it is made for (0 any) and the result (0 any). A kind is
// taken only when the office's kind of that id is still one about a person or a theme as
// shipped (`personKind`); otherwise the letter is offered for any kind.
struct ShippedAnswer {
    const char* resource;
    const char* name;
    int kind;
    int topic;
    int result;
    bool personKind;  // the shipped kind is about a person (based_on 1)
    bool sinceKinds;  // new with the letters per kind: an office's existing database gets it once
};

// Resource files of resources/templates, and the names an office sees in the templates window.
const ShippedAnswer kShippedAnswers[] = {
    {":/templates/answer.rtf", "Социально-правовой запрос: архивная справка", 1, 0, 1, true, false},
    {":/templates/no_documents.rtf", "Социально-правовой запрос: документы не поступали", 1, 0, 4, true, false},
    {":/templates/genealogical.rtf", "Генеалогический запрос: ответ", 3, 0, 1, true, true},
    {":/templates/thematic.rtf", "Тематический запрос: ответ", 0, 0, 1, false, true},
    {":/templates/refusal.rtf", "Отказ в исполнении запроса", 0, 0, 7, false, true},
    {":/templates/forwarding.rtf", "Пересылка запроса по принадлежности", 0, 0, 8, false, true},
};
const ShippedAnswer kShippedQuestionnaires[] = {
    {":/templates/card.rtf", "Карточка обращения", 0, 0, 0, false, false},
};

// Templates shipped by earlier versions, by the SHA-256 of their content: a row that still holds
// one was never edited by the office and takes the letter that replaced it.
struct RetiredTemplate {
    const char* sha256;
    const char* oldName;    // the name it was installed under
    const char* successor;  // resource of the letter that replaces it
    bool questionnaire;
};
const RetiredTemplate kRetiredTemplates[] = {
    {"c0d13a42c710b0e22f3ab90f5ec7d66cd946dc551671a58ec03eb334bd4b6c0f", "Ответ заявителю (архивная справка)",
     ":/templates/answer.rtf", false},
    {"769aba5ebc2b307a89a4c8234761dd793606e35953083900589eb3d3e14622b4", "Ответ заявителю (архивная справка)",
     ":/templates/answer.rtf", false},
    {"58325e22915cb6e6e40b786e5e4166b6c92cd7d42774aaecd6e6503889459e3d", "Ответ: документы на хранение не поступали",
     ":/templates/no_documents.rtf", false},
    {"55de7ea2ed01e1c62ea25de15be51c099036afef1038dd773f2187ea45055eee", "Ответ: документы на хранение не поступали",
     ":/templates/no_documents.rtf", false},
    {"e64d5e1da11eb0874b0a23a5df5bc2766e8113fa92814cc08a407638ee47c32e", "Карточка обращения", ":/templates/card.rtf",
     true},
    {"be81458fcae49a6622093327dd41c5d4de9d420851ab4a22c0e38e1a045a0d19", "Карточка обращения", ":/templates/card.rtf",
     true},
};

QByteArray shipped(const char* resource)
{
    const QByteArray bytes = shippedFile(QString::fromLatin1(resource));
    if (bytes.isEmpty())
        throw Error(QStringLiteral("В программе нет шаблона %1").arg(QString::fromLatin1(resource)));
    return bytes;
}

QByteArray sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

const RetiredTemplate* retired(const QByteArray& content)
{
    const QByteArray hash = sha256(content);
    for (const RetiredTemplate& r : kRetiredTemplates)
        if (hash == r.sha256)
            return &r;
    return nullptr;
}

const ShippedAnswer* shippedBy(const char* resource)
{
    for (const ShippedAnswer& t : kShippedAnswers)
        if (qstrcmp(t.resource, resource) == 0)
            return &t;
    for (const ShippedAnswer& t : kShippedQuestionnaires)
        if (qstrcmp(t.resource, resource) == 0)
            return &t;
    return nullptr;
}

bool hasKindColumn(Database& db)
{
    return db.columns(QStringLiteral("templates")).contains(QStringLiteral("inquiry_type"), Qt::CaseInsensitive);
}

// The office's kind for a shipped letter: its own kind of that id when that kind is still about
// a person (or a theme) as shipped, else any kind.
qint64 officeKind(Database& db, const ShippedAnswer& t)
{
    if (t.kind <= 0)
        return 0;
    const QList<QVariantList> rows =
        db.rows(QStringLiteral("SELECT based_on FROM v_inqtype WHERE id = ?1"), {t.kind});
    if (rows.isEmpty())
        return 0;
    const bool person = rows.first().value(0).toLongLong() == 1;
    return person == t.personKind ? t.kind : 0;
}

void insertAnswer(Database& db, const ShippedAnswer& t, const QByteArray& content, bool withKind)
{
    if (withKind)
        db.exec(QStringLiteral("INSERT INTO templates (template_name, topic_id, result_id, template, inquiry_type) "
                               "VALUES (?1, ?2, ?3, ?4, ?5)"),
                {QString::fromUtf8(t.name), t.topic, t.result, content, officeKind(db, t)});
    else
        db.exec(QStringLiteral("INSERT INTO templates (template_name, topic_id, result_id, template) "
                               "VALUES (?1, ?2, ?3, ?4)"),
                {QString::fromUtf8(t.name), t.topic, t.result, content});
}

} // namespace

void installShippedTemplates(Database& db)
{
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM templates")).toLongLong() == 0) {
        const bool withKind = hasKindColumn(db);
        for (const ShippedAnswer& t : kShippedAnswers)
            insertAnswer(db, t, shipped(t.resource), withKind);
    }
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM a_templates")).toLongLong() == 0) {
        for (const ShippedAnswer& t : kShippedQuestionnaires)
            db.exec(QStringLiteral("INSERT INTO a_templates (name, topic_id, template) VALUES (?1, ?2, ?3)"),
                    {QString::fromUtf8(t.name), t.topic, shipped(t.resource)});
    }
}

int addMissingShippedTemplates(Database& db)
{
    int added = 0;
    Transaction tx(db, Transaction::Mode::Immediate);
    const bool withKind = hasKindColumn(db);
    for (const ShippedAnswer& t : kShippedAnswers) {
        const QByteArray content = shipped(t.resource);
        if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM templates WHERE template = ?1"), {content}).toLongLong() > 0)
            continue;
        insertAnswer(db, t, content, withKind);
        ++added;
    }
    for (const ShippedAnswer& t : kShippedQuestionnaires) {
        const QByteArray content = shipped(t.resource);
        if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM a_templates WHERE template = ?1"), {content}).toLongLong() > 0)
            continue;
        db.exec(QStringLiteral("INSERT INTO a_templates (name, topic_id, template) VALUES (?1, ?2, ?3)"),
                {QString::fromUtf8(t.name), t.topic, content});
        ++added;
    }
    tx.commit();
    return added;
}

void upgradeShippedTemplates(Database& db)
{
    // Only an office that uses the shipped letters gets the new ones; one that replaced them all
    // by its own, or keeps none, is left as it is.
    bool usesShipped = false;
    for (const QVariantList& r : db.rows(QStringLiteral("SELECT template FROM templates"))) {
        const QByteArray content = r.value(0).toByteArray();
        const RetiredTemplate* old = retired(content);
        if (old && !old->questionnaire)
            usesShipped = true;
        for (const ShippedAnswer& t : kShippedAnswers)
            if (!usesShipped && content == shipped(t.resource))
                usesShipped = true;
        if (usesShipped)
            break;
    }
    // Letters the office never edited take their successors, in place: an inquiry that chose
    // one keeps pointing at it. A name the office gave it stays.
    for (const char* table : {"templates", "a_templates"}) {
        const bool questionnaire = qstrcmp(table, "a_templates") == 0;
        const QString nameColumn = questionnaire ? QStringLiteral("name") : QStringLiteral("template_name");
        const QList<QVariantList> rows = db.rows(
            QStringLiteral("SELECT id, %1, template FROM %2").arg(nameColumn, QLatin1String(table)));
        for (const QVariantList& r : rows) {
            const RetiredTemplate* old = retired(r.value(2).toByteArray());
            if (!old || old->questionnaire != questionnaire)
                continue;
            const ShippedAnswer* next = shippedBy(old->successor);
            if (!next)
                continue;
            const QString name = r.value(1).toString() == QString::fromUtf8(old->oldName) ? QString::fromUtf8(next->name)
                                                                                          : r.value(1).toString();
            if (questionnaire)
                db.exec(QStringLiteral("UPDATE a_templates SET name = ?1, template = ?2 WHERE id = ?3"),
                        {name, shipped(next->resource), r.value(0)});
            else
                db.exec(QStringLiteral("UPDATE templates SET template_name = ?1, template = ?2, topic_id = ?3, "
                                       "result_id = ?4, inquiry_type = ?5 WHERE id = ?6"),
                        {name, shipped(next->resource), next->topic, next->result, officeKind(db, *next), r.value(0)});
        }
    }
    for (const ShippedAnswer& t : kShippedAnswers) {
        const QByteArray content = shipped(t.resource);
        // A database made before the kind column had the letters without their kind.
        db.exec(QStringLiteral("UPDATE templates SET inquiry_type = ?1 WHERE template = ?2 AND "
                               "(inquiry_type IS NULL OR inquiry_type = 0)"),
                {officeKind(db, t), content});
        if (usesShipped && t.sinceKinds
            && db.scalar(QStringLiteral("SELECT COUNT(*) FROM templates WHERE template = ?1"), {content}).toLongLong() == 0)
            insertAnswer(db, t, content, true);
    }
}

bool isRetiredTemplate(const QByteArray& content)
{
    return retired(content) != nullptr;
}

void createOfficeDatabase(Database& db, const QString& script)
{
    QString text = script;
    if (text.isEmpty()) {
        const QByteArray shippedScript = shippedFile(QStringLiteral(":/schema/sqlite.sql"));
        if (shippedScript.isEmpty())
            throw Error(QStringLiteral("В программе нет сценария schema/sqlite.sql"));
        text = cp1251::decode(shippedScript);
    }
    Transaction tx(db, Transaction::Mode::Immediate);
    db.execScript(text);
    installShippedTemplates(db);
    tx.commit();
}

} // namespace velmora
