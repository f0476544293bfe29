/*
 * Tests TemplateStore over a DataModule whose datasets it edits: zTemplates (answer letters, table
 * templates) and zATpls (questionnaires, table a_templates). It covers adding from files, posting,
 * copying, deleting, reloading and the filters of the answer list. Working copies in the template
 * cache are named by row id, as "<id>.rtf" or "a_<id>.rtf", so asking for one stores a new row
 * first. A copy that is empty or cut short is rewritten from the stored row. Further tests check
 * the shipped templates in new and upgraded office databases, and FileIsFree: 1 for a missing
 * file, 2 while another program holds it, 0 otherwise.
 */
#include "answers/FileIsFree.h"
#include "answers/TemplateStore.h"

#include "app/Clock.h"
#include "app/Error.h"
#include "app/Resources.h"
#include "data/DataModule.h"
#include "data/office/ShippedTemplates.h"

#include "support/FileHolder.h"
#include "support/OfficeTest.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <memory>

using namespace velmora;
using velmora::test::TempFolder;

namespace {

QString u8(const char* text) { return QString::fromUtf8(text); }

// The template's marker name is ASCII. kOtherRtf differs from it, so a working copy that was kept
// can be told apart from one that was rewritten.
const QByteArray kAnswerRtf("{\\rtf1\\ansi\\ansicpg1251 \\'ce\\'f2\\'e2\\'e5\\'f2 \\{\\{FIO\\}\\}\\par}");
const QByteArray kOtherRtf("{\\rtf1\\ansi changed\\par}");

// A new office with empty template tables and the data module started on it.
class Store : public velmora::test::OfficeTest {
protected:
    // The base fixture starts the data module on a new office folder. A source template is then
    // written into a subfolder with a Cyrillic name.
    void SetUp() override
    {
        OfficeTest::SetUp();
        folder.write(u8("шаблоны/Ответ.rtf"), kAnswerRtf);
    }

    int stored(const char* table)
    {
        // Rows are counted in the database itself, so a row still unposted in a dataset does not
        // count.
        return dm->db().scalar(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table)).toInt();
    }
    QVariantList row(const char* table, qint64 id)
    {
        const auto rows = dm->db().rows(QStringLiteral("SELECT * FROM %1 WHERE id = ?1").arg(QLatin1String(table)), {id});
        // When the id is not stored, an empty list is returned, and value(n) then yields invalid
        // QVariants that fail the comparisons.
        return rows.isEmpty() ? QVariantList() : rows.first();
    }
    // templateCache is joined to the name with no separator added.
    QString cache(const QString& name) { return dm->values().templateCache + name; }
};

} // namespace

TEST_F(Store, TemplateAddedFromAFileIsNamedAfterItAndStoredOnlyWhenPosted)
{
    TemplateStore store(*dm);
    // The list is closed first to show that AddTemplateFromFile opens it itself.
    dm->zTemplates->close(); // the list opens itself
    store.AddTemplateFromFile(folder.file(u8("шаблоны/Ответ.rtf")));
    Dataset& list = *dm->zTemplates;
    EXPECT_EQ(list.state(), Dataset::State::Insert);
    // The name is the file's base name without folder or extension. A new answer template gets
    // topic 1 and result 0.
    EXPECT_EQ(list.text(TemplateStore::TplName), u8("Ответ"));
    EXPECT_EQ(list.integer(TemplateStore::TplTopic), 1);
    EXPECT_EQ(list.integer(TemplateStore::TplResult), 0);
    EXPECT_EQ(list.value(TemplateStore::TplContent).toByteArray(), kAnswerRtf);
    EXPECT_EQ(stored("templates"), 0);

    // Posting stores the row. Columns 1 to 4 of templates hold name, topic, result and content.
    store.PostTemplate();
    ASSERT_EQ(stored("templates"), 1);
    const QVariantList r = row("templates", list.integer(0));
    EXPECT_EQ(r.value(1).toString(), u8("Ответ"));
    EXPECT_EQ(r.value(2).toInt(), 1);
    EXPECT_EQ(r.value(3).toInt(), 0);
    EXPECT_EQ(r.value(4).toByteArray(), kAnswerRtf);
}

TEST_F(Store, QuestionnaireAddedFromAFileAppliesToAnyTopicAndWaitsForPosting)
{
    TemplateStore store(*dm);
    store.AddQuestionnaireFromFile(folder.file(u8("шаблоны/Ответ.rtf")));
    Dataset& list = *dm->zATpls;
    EXPECT_EQ(list.state(), Dataset::State::Insert);
    EXPECT_EQ(list.text(TemplateStore::ATplName), u8("Ответ"));
    // Topic 0 means that the questionnaire applies to any topic.
    EXPECT_EQ(list.integer(TemplateStore::ATplTopic), 0);
    EXPECT_EQ(stored("a_templates"), 0);
    store.PostQuestionnaire();
    EXPECT_EQ(row("a_templates", list.integer(0)).value(3).toByteArray(), kAnswerRtf);
}

TEST_F(Store, UnreadableFileAddsNoRow)
{
    TemplateStore store(*dm);
    // A missing file throws before any row is inserted, so neither list is left editing.
    EXPECT_THROW(store.AddTemplateFromFile(folder.file(QStringLiteral("missing.rtf"))), Error);
    EXPECT_THROW(store.AddQuestionnaireFromFile(folder.file(QStringLiteral("missing.rtf"))), Error);
    for (Dataset* ds : {dm->zTemplates, dm->zATpls})
        EXPECT_FALSE(ds->isEditing()) << ds->name().toStdString();
}

TEST_F(Store, CacheFileIsWrittenOnceFromTheStoredRowAndNewRowsAreStoredFirst)
{
    TemplateStore store(*dm);
    store.AddTemplateFromFile(folder.file(u8("шаблоны/Ответ.rtf")));
    // The row is still unposted here. Asking for its file stores it, because the file name needs
    // the row id.
    const QString path = store.AnswerTemplateFile();
    EXPECT_EQ(stored("templates"), 1) << "the file is named by the id, so the row is stored first";
    const qint64 id = dm->zTemplates->integer(0);
    EXPECT_EQ(path, cache(QString::number(id) + QStringLiteral(".rtf")));
    EXPECT_EQ(folder.read(QStringLiteral("tpl_cache/") + QString::number(id) + QStringLiteral(".rtf")), kAnswerRtf);

    // the cache file is the working copy: an existing one is used as it is
    folder.write(QStringLiteral("tpl_cache/") + QString::number(id) + QStringLiteral(".rtf"), kOtherRtf);
    // After the working copy is overwritten with other content, asking again returns the same path
    // and keeps that content.
    EXPECT_EQ(store.AnswerTemplateFile(), path);
    EXPECT_EQ(folder.read(QStringLiteral("tpl_cache/") + QString::number(id) + QStringLiteral(".rtf")), kOtherRtf);

    store.AddQuestionnaireFromFile(folder.file(u8("шаблоны/Ответ.rtf")));
    const QString apath = store.QuestionnaireTemplateFile();
    // Questionnaire copies take the a_ prefix, which keeps them apart from answer template files
    // with the same id.
    EXPECT_EQ(apath, cache(QStringLiteral("a_") + QString::number(dm->zATpls->integer(0)) + QStringLiteral(".rtf")));
    EXPECT_TRUE(QFileInfo::exists(apath));
}

TEST_F(Store, CacheFileCutShortIsWrittenAgainFromTheStoredRow)
{
    // What a full disk leaves: nothing, or the first part of the template. An edited working
    // copy, shorter or not, stays (the test above).
    TemplateStore store(*dm);
    store.AddTemplateFromFile(folder.file(u8("шаблоны/Ответ.rtf")));
    store.AddQuestionnaireFromFile(folder.file(u8("шаблоны/Ответ.rtf")));
    store.PostQuestionnaire();
    const QString answer = store.AnswerTemplateFile();
    const QString questionnaire = store.QuestionnaireTemplateFile();
    // First an empty file, then the first 20 bytes, as a full disk might leave them. In both
    // cases, each file must be rewritten with the stored content under the same path.
    for (const QByteArray& damaged : {QByteArray(), kAnswerRtf.left(20)}) {
        SCOPED_TRACE(damaged.size());
        for (const QString& path : {answer, questionnaire}) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(damaged);
        }
        EXPECT_EQ(store.AnswerTemplateFile(), answer);
        EXPECT_EQ(store.QuestionnaireTemplateFile(), questionnaire);
        for (const QString& path : {answer, questionnaire}) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), kAnswerRtf) << path.toStdString();
        }
    }
}

TEST_F(Store, CopiesOfAnswerTemplatesAreStoredAtOnceAndQuestionnaireCopiesLoseTheirTopic)
{
    TemplateStore store(*dm);
    // Rows are inserted directly with topic 5 and result 4, so the copy's fields can be told apart
    // from the defaults.
    dm->db().exec(QStringLiteral("INSERT INTO templates (template_name, topic_id, result_id, template) "
                                 "VALUES (?1, 5, 4, ?2)"),
                  {u8("Ответ"), kAnswerRtf});
    dm->db().exec(QStringLiteral("INSERT INTO a_templates (name, topic_id, template) VALUES (?1, 5, ?2)"),
                  {u8("Анкета"), kAnswerRtf});
    // ListAllTemplates lists every answer template, making the inserted row current; the
    // questionnaire list is opened by hand.
    store.ListAllTemplates();
    dm->zATpls->open();

    // Copying an answer template posts at once. The copy becomes a second stored row with the
    // "Копия " prefix and keeps the topic, result and content.
    store.CopyTemplate();
    Dataset& answers = *dm->zTemplates;
    EXPECT_FALSE(answers.isEditing());
    ASSERT_EQ(stored("templates"), 2);
    const QVariantList copy = row("templates", answers.integer(0));
    EXPECT_EQ(copy.value(1).toString(), u8("Копия Ответ"));
    EXPECT_EQ(copy.value(2).toInt(), 5);
    EXPECT_EQ(copy.value(3).toInt(), 4);
    EXPECT_EQ(copy.value(4).toByteArray(), kAnswerRtf);

    // Copying a questionnaire leaves an unposted insert, and only posting stores it, with topic 0.
    store.CopyQuestionnaire();
    Dataset& questionnaires = *dm->zATpls;
    EXPECT_EQ(questionnaires.state(), Dataset::State::Insert);
    EXPECT_EQ(questionnaires.text(TemplateStore::ATplName), u8("Копия Анкета"));
    EXPECT_EQ(stored("a_templates"), 1);
    store.PostQuestionnaire();
    const QVariantList acopy = row("a_templates", questionnaires.integer(0));
    EXPECT_EQ(acopy.value(2).toInt(), 0);
    EXPECT_EQ(acopy.value(3).toByteArray(), kAnswerRtf);
}

TEST_F(Store, DeletingRemovesTheCacheFileOfAnswerTemplatesOnly)
{
    TemplateStore store(*dm);
    store.AddTemplateFromFile(folder.file(u8("шаблоны/Ответ.rtf")));
    const QString answerFile = store.AnswerTemplateFile();
    store.AddQuestionnaireFromFile(folder.file(u8("шаблоны/Ответ.rtf")));
    const QString questionnaireFile = store.QuestionnaireTemplateFile();
    const qint64 answerId = dm->zTemplates->integer(0);

    // An id with no row changes nothing and does not throw.
    store.DeleteTemplate(answerId + 100); // no such template: nothing happens
    EXPECT_EQ(stored("templates"), 1);

    store.DeleteTemplate(answerId);
    // The answer's working copy is deleted together with its row, while the questionnaire's copy
    // stays on disk.
    store.DeleteQuestionnaire();
    EXPECT_EQ(stored("templates"), 0);
    EXPECT_EQ(stored("a_templates"), 0);
    EXPECT_FALSE(QFileInfo::exists(answerFile));
    EXPECT_TRUE(QFileInfo::exists(questionnaireFile));

    // a new row that was never stored just goes away
    store.AddTemplateFromFile(folder.file(u8("шаблоны/Ответ.rtf")));
    // Without an id, the current unposted row is cancelled and nothing reaches the database.
    store.DeleteTemplate();
    EXPECT_FALSE(dm->zTemplates->isEditing());
    EXPECT_EQ(stored("templates"), 0);
}

TEST_F(Store, ReloadPutsTheEditedFileIntoTheCurrentRowUnposted)
{
    TemplateStore store(*dm);
    store.AddTemplateFromFile(folder.file(u8("шаблоны/Ответ.rtf")));
    const QString path = store.AnswerTemplateFile();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(kOtherRtf);
    f.close();
    // Reading the edited file back puts the row into Edit with the new content. The stored row
    // keeps the old bytes until PostTemplate.
    store.ReloadTemplate(path);
    EXPECT_EQ(dm->zTemplates->state(), Dataset::State::Edit);
    EXPECT_EQ(dm->zTemplates->value(TemplateStore::TplContent).toByteArray(), kOtherRtf);
    EXPECT_EQ(row("templates", dm->zTemplates->integer(0)).value(4).toByteArray(), kAnswerRtf);
    store.PostTemplate();
    EXPECT_EQ(row("templates", dm->zTemplates->integer(0)).value(4).toByteArray(), kOtherRtf);
}

TEST_F(Store, CardListAndTemplatesWindowListDifferentSets)
{
    struct Made {
        int topic, result, kind;
    };
    // Six rows are named "topic/result/kind" after their own fields.
    for (const Made& m : {Made{0, 0, 0}, Made{5, 0, 0}, Made{0, 4, 0}, Made{3, 1, 0}, Made{0, 0, 2}, Made{0, 1, 1}})
        dm->db().exec(QStringLiteral("INSERT INTO templates (template_name, topic_id, result_id, inquiry_type) "
                                     "VALUES (?4, ?1, ?2, ?3)"),
                      {m.topic, m.result, m.kind, QStringLiteral("%1/%2/%3").arg(m.topic).arg(m.result).arg(m.kind)});
    TemplateStore store(*dm);
    struct Case {
        qint64 topic, result, kind;
        QStringList names; // the most particular first
    };
    // A row is listed when each of its topic, result and kind is 0 or the asked value. For topic
    // 3, result 1 and kind 1, the rows 0/1/1, 3/1/0 and 0/0/0 qualify. 5/0/0 fails on topic, 0/4/0
    // on result and 0/0/2 on kind.
    const Case cases[] = {
        {5, 1, 0, {QStringLiteral("5/0/0"), QStringLiteral("0/0/0")}},
        {3, 1, 0, {QStringLiteral("3/1/0"), QStringLiteral("0/0/0")}},
        {3, 4, 0, {QStringLiteral("0/4/0"), QStringLiteral("0/0/0")}},
        {1, 2, 0, {QStringLiteral("0/0/0")}},
        {1, 2, 2, {QStringLiteral("0/0/2"), QStringLiteral("0/0/0")}},
        {3, 1, 1, {QStringLiteral("0/1/1"), QStringLiteral("3/1/0"), QStringLiteral("0/0/0")}},
    };
    for (const Case& c : cases) {
        store.OpenAnswerTemplatesFor(c.topic, c.result, c.kind);
        QStringList names;
        for (int r = 0; r < dm->zTemplates->recordCount(); ++r)
            names << dm->zTemplates->valueAt(r, TemplateStore::TplName).toString();
        EXPECT_EQ(names, c.names) << c.topic << "/" << c.result << "/" << c.kind;
    }
    // The templates window lists all six rows, whatever the topic, result and kind.
    store.ListAllTemplates();
    EXPECT_EQ(dm->zTemplates->recordCount(), 6);
    // The card's filter condition is restored as the second element of the dataset's SQL.
    store.RestoreCardCondition();
    EXPECT_EQ(dm->zTemplates->sql().value(1), TemplateStore::cardCondition());
}

// ---- shipped templates ------------------------------------------------------------------------

TEST(ShippedTemplates, NewDatabaseGetsThemOnceWithTheirKinds)
{
    TempFolder folder;
    // The schema script is copied in so that createOfficeDatabase can run it. Four settings rows
    // show that it ran.
    folder.copySchema();
    {
        Database db;
        db.open(folder.file(QStringLiteral("inquiry.sdb")));
        createOfficeDatabase(db);
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM settings")).toInt(), 4) << "the schema script ran";
        const auto cards = db.rows(QStringLiteral("SELECT name, topic_id, template FROM a_templates"));
        // A new database gets exactly one questionnaire card, with topic 0 and RTF content.
        ASSERT_EQ(cards.size(), 1);
        EXPECT_EQ(cards.first().value(1).toInt(), 0);
        EXPECT_TRUE(cards.first().last().toByteArray().startsWith("{\\rtf1"));
        // A second install on a database that already has templates adds nothing, leaving six
        // letters and one card.
        installShippedTemplates(db); // an office that has templates keeps its own
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM templates")).toInt(), 6);
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM a_templates")).toInt(), 1);
    }
    // The first start gives the letters their kinds.
    DataModule dm(folder.path());
    // The first DataModuleCreate gives each letter its kind and result. Rows are compared with the
    // table below in id order.
    dm.DataModuleCreate();
    struct Letter {
        const char* name;
        int kind, result;
    };
    const Letter letters[] = {
        {"Социально-правовой запрос: архивная справка", 1, 1},
        {"Социально-правовой запрос: документы не поступали", 1, 4},
        {"Генеалогический запрос: ответ", 3, 1},
        {"Тематический запрос: ответ", 0, 1},
        {"Отказ в исполнении запроса", 0, 7},
        {"Пересылка запроса по принадлежности", 0, 8},
    };
    const auto rows = dm.db().rows(QStringLiteral("SELECT template_name, inquiry_type, result_id, topic_id, template "
                                                  "FROM templates ORDER BY id"));
    ASSERT_EQ(rows.size(), int(std::size(letters)));
    for (int i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(letters[i].name);
        EXPECT_EQ(rows[i].value(0).toString(), u8(letters[i].name));
        EXPECT_EQ(rows[i].value(1).toInt(), letters[i].kind);
        EXPECT_EQ(rows[i].value(2).toInt(), letters[i].result);
        EXPECT_EQ(rows[i].value(3).toInt(), 0) << "any topic";
        EXPECT_TRUE(rows[i].value(4).toByteArray().startsWith("{\\rtf1"));
    }
}

// An office's database made by an earlier version: letters it never edited take their
// successors in place, an edited one stays its own, the new letters come once, and a stale
// working copy of an old letter is not filled again.
TEST(ShippedTemplates, AnOlderOfficeGetsTheNewLettersAndKeepsItsOwnEdits)
{
    TempFolder folder;
    // makeOffice builds the shared tables as an earlier version's database holds them. The old
    // letters are read from fixtures.
    folder.makeOffice(); // the shared tables as a database of an earlier version holds them
    const QString old = velmora::test::fixturesDir() + QStringLiteral("/templates/");
    auto file = [&](const char* name) {
        QFile f(old + QLatin1String(name));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        return f.readAll();
    };
    const QByteArray oldAnswer = file("answer_old.rtf");
    const QByteArray oldNoDocuments = file("no_documents_old.rtf");
    const QByteArray oldCard = file("card_old.rtf");
    // One extra byte makes this letter differ from the old shipped one, so it counts as edited by
    // the office.
    const QByteArray edited = oldNoDocuments + "\n";
    {
        Database db;
        db.open(folder.file(QStringLiteral("inquiry.sdb")));
        // Row 1 is an unedited old letter, row 2 the edited letter under the office's own name,
        // and row 3 the office's own template for topic 5.
        db.exec(QStringLiteral("INSERT INTO templates (id, template_name, topic_id, result_id, template) VALUES "
                               "(1, ?1, 0, 0, ?2), (2, ?3, 0, 4, ?4), (3, ?5, 5, 0, ?6)"),
                {u8("Ответ заявителю (архивная справка)"), oldAnswer, u8("Наш ответ об отсутствии"), edited,
                 u8("Свой шаблон"), QByteArray("{\\rtf1 own\\par}")});
        db.exec(QStringLiteral("INSERT INTO a_templates (id, name, topic_id, template) VALUES (1, ?1, 0, ?2)"),
                {u8("Карточка обращения"), oldCard});
    }
    QDir().mkpath(folder.file(QStringLiteral("tpl_cache")));
    // A working copy of row 1 with the old content, as left before the upgrade.
    folder.write(QStringLiteral("tpl_cache/1.rtf"), oldAnswer); // filled from before the upgrade

    // Two starts run on the same folder. The second must find everything in place and add no
    // letter again.
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        DataModule dm(folder.path());
        dm.DataModuleCreate();
        Database& db = dm.db();
        auto templateRow = [&](qint64 id) { return db.rows(QStringLiteral("SELECT template_name, inquiry_type, result_id, "
                                                                          "template FROM templates WHERE id = ?1"), {id}).value(0); };
        const QByteArray newAnswer = velmora::shippedFile(QStringLiteral(":/templates/answer.rtf"));
        const QVariantList answer = templateRow(1);
        EXPECT_EQ(answer.value(0).toString(), u8("Социально-правовой запрос: архивная справка"));
        EXPECT_EQ(answer.value(1).toInt(), 1);
        EXPECT_EQ(answer.value(2).toInt(), 1);
        // The unedited letter is replaced in place by its shipped successor, renamed, and given
        // kind 1 and result 1. Rows 2 and 3 keep their content.
        EXPECT_EQ(answer.value(3).toByteArray(), newAnswer);
        const QVariantList own = templateRow(2);
        EXPECT_EQ(own.value(0).toString(), u8("Наш ответ об отсутствии"));
        EXPECT_EQ(own.value(1).toInt(), 0);
        EXPECT_EQ(own.value(2).toInt(), 4);
        EXPECT_EQ(own.value(3).toByteArray(), edited);
        EXPECT_EQ(templateRow(3).value(3).toByteArray(), QByteArray("{\\rtf1 own\\par}"));
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT template FROM a_templates WHERE id = 1")).toByteArray(),
                  velmora::shippedFile(QStringLiteral(":/templates/card.rtf")));
        // added once: the letters that came with the kinds; the edited "no documents" one is not
        // brought back beside the office's own
        const QStringList names = [&] {
            QStringList out;
            for (const QVariantList& r : db.rows(QStringLiteral("SELECT template_name FROM templates WHERE id > 3 ORDER BY id")))
                out << r.value(0).toString();
            return out;
        }();
        // Only the four new letters have ids above 3, in this order, on both starts.
        EXPECT_EQ(names, (QStringList{u8("Генеалогический запрос: ответ"), u8("Тематический запрос: ответ"),
                                      u8("Отказ в исполнении запроса"), u8("Пересылка запроса по принадлежности")}));

        // A letter chosen before the upgrade is filled from a fresh working copy of its successor.
        dm.zTemplates->close();
        // The list is reopened with every template, so row 1 can be located and its working copy
        // requested.
        TemplateStore(dm).ListAllTemplates();
        ASSERT_TRUE(dm.zTemplates->locateId(1));
        QFile cached(TemplateStore(dm).AnswerTemplateFile());
        ASSERT_TRUE(cached.open(QIODevice::ReadOnly));
        // The stale cache file must now hold the successor's content, not the old letter's.
        EXPECT_EQ(cached.readAll(), newAnswer);
    }
}

// ---- FileIsFree ---------------------------------------------------------------------------------

namespace {

using Holder = velmora::test::FileHolder;

} // namespace

TEST(FileIsFree, TellsWhetherAnotherProgramStillHoldsTheFile)
{
    TempFolder folder;
    folder.write(QStringLiteral("1.rtf"), kAnswerRtf);
    const QString file = folder.file(QStringLiteral("1.rtf"));
    // Each holder runs a shell in which "$0" is the file passed after the script. The shell opens
    // it as descriptor 3, prints "ready" only after that and after any lock, and exec sleep keeps
    // the descriptor open in the same process.
    const QString sh = QStringLiteral("/bin/sh");
    // 1 for a file that does not exist, 0 for one that nobody has open.
    EXPECT_EQ(FileIsFree(folder.file(QStringLiteral("2.rtf"))), 1) << "missing";
    EXPECT_EQ(FileIsFree(file), 0) << "nobody holds it";

    struct Case {
        const char* title;
        QString program;
        QStringList args;
        int whileHeld;
    };
    // Write and append handles count as held (2). A read-only handle does not count unless it
    // holds an exclusive flock.
    const Case cases[] = {
        {"open for writing, as LibreOffice keeps a document", sh,
         {QStringLiteral("-c"), QStringLiteral("exec 3<>\"$0\"; echo ready; exec sleep 60"), file}, 2},
        {"appended to", sh, {QStringLiteral("-c"), QStringLiteral("exec 3>>\"$0\"; echo ready; exec sleep 60"), file}, 2},
        // read-only, so only the lock tells
        {"locked", sh,
         {QStringLiteral("-c"), QStringLiteral("exec 3<\"$0\"; flock -x 3; echo ready; exec sleep 60"), file}, 2},
        {"only read by a viewer", sh,
         {QStringLiteral("-c"), QStringLiteral("exec 3<\"$0\"; echo ready; exec sleep 60"), file}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Holder holder(c.program, c.args);
        EXPECT_EQ(FileIsFree(file), c.whileHeld);
        // Stopping the holder must release the file, so each case starts from a free file.
        holder.stop();
        EXPECT_EQ(FileIsFree(file), 0) << "free again once the program is gone";
    }

    // owner files that word processors leave beside an open document
    for (const char* owner : {".~lock.1.rtf#", "~$1.rtf"}) {
        SCOPED_TRACE(owner);
        // An owner file beside 1.rtf, in either naming style, marks it as held even when no
        // process has it open.
        folder.write(QString::fromLatin1(owner), "x");
        EXPECT_EQ(FileIsFree(file), 2);
        QFile::remove(folder.file(QString::fromLatin1(owner)));
        EXPECT_EQ(FileIsFree(file), 0);
    }

    // the program's own handles do not count
    QFile mine(file);
    // This process's own read-write handle still gives 0.
    ASSERT_TRUE(mine.open(QIODevice::ReadWrite));
    EXPECT_EQ(FileIsFree(file), 0);
}
