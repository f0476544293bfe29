#include "answers/FileIsFree.h"
#include "answers/TemplateStore.h"

#include "app/Clock.h"
#include "app/Error.h"
#include "data/DataModule.h"

#include "support/FileHolder.h"
#include "support/OfficeTest.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <memory>

using namespace velmora;
using velmora::test::TempFolder;

namespace {

QString u8(const char* text) { return QString::fromUtf8(text); }

const QByteArray kAnswerRtf("{\\rtf1\\ansi\\ansicpg1251 \\'ce\\'f2\\'e2\\'e5\\'f2 \\{\\{FIO\\}\\}\\par}");
const QByteArray kOtherRtf("{\\rtf1\\ansi changed\\par}");

// A new office with empty template tables and the data module started on it.
class Store : public velmora::test::OfficeTest {
protected:
    void SetUp() override
    {
        OfficeTest::SetUp();
        folder.write(u8("шаблоны/Ответ.rtf"), kAnswerRtf);
    }

    int stored(const char* table)
    {
        return dm->db().scalar(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table)).toInt();
    }
    QVariantList row(const char* table, qint64 id)
    {
        const auto rows = dm->db().rows(QStringLiteral("SELECT * FROM %1 WHERE id = ?1").arg(QLatin1String(table)), {id});
        return rows.isEmpty() ? QVariantList() : rows.first();
    }
    QString cache(const QString& name) { return dm->values().templateCache + name; }
};

} // namespace

TEST_F(Store, TemplateAddedFromAFileIsNamedAfterItAndStoredOnlyWhenPosted)
{
    TemplateStore store(*dm);
    dm->zTemplates->close(); // the list opens itself
    store.AddTemplateFromFile(folder.file(u8("шаблоны/Ответ.rtf")));
    Dataset& list = *dm->zTemplates;
    EXPECT_EQ(list.state(), Dataset::State::Insert);
    EXPECT_EQ(list.text(TemplateStore::TplName), u8("Ответ"));
    EXPECT_EQ(list.integer(TemplateStore::TplTopic), 1);
    EXPECT_EQ(list.integer(TemplateStore::TplResult), 0);
    EXPECT_EQ(list.value(TemplateStore::TplContent).toByteArray(), kAnswerRtf);
    EXPECT_EQ(stored("templates"), 0);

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
    EXPECT_EQ(list.integer(TemplateStore::ATplTopic), 0);
    EXPECT_EQ(stored("a_templates"), 0);
    store.PostQuestionnaire();
    EXPECT_EQ(row("a_templates", list.integer(0)).value(3).toByteArray(), kAnswerRtf);
}

TEST_F(Store, UnreadableFileAddsNoRow)
{
    TemplateStore store(*dm);
    EXPECT_THROW(store.AddTemplateFromFile(folder.file(QStringLiteral("missing.rtf"))), Error);
    EXPECT_THROW(store.AddQuestionnaireFromFile(folder.file(QStringLiteral("missing.rtf"))), Error);
    for (Dataset* ds : {dm->zTemplates, dm->zATpls})
        EXPECT_FALSE(ds->isEditing()) << ds->name().toStdString();
}

TEST_F(Store, CacheFileIsWrittenOnceFromTheStoredRowAndNewRowsAreStoredFirst)
{
    TemplateStore store(*dm);
    store.AddTemplateFromFile(folder.file(u8("шаблоны/Ответ.rtf")));
    const QString path = store.AnswerTemplateFile();
    EXPECT_EQ(stored("templates"), 1) << "the file is named by the id, so the row is stored first";
    const qint64 id = dm->zTemplates->integer(0);
    EXPECT_EQ(path, cache(QString::number(id) + QStringLiteral(".rtf")));
    EXPECT_EQ(folder.read(QStringLiteral("tpl_cache/") + QString::number(id) + QStringLiteral(".rtf")), kAnswerRtf);

    // the cache file is the working copy: an existing one is used as it is
    folder.write(QStringLiteral("tpl_cache/") + QString::number(id) + QStringLiteral(".rtf"), kOtherRtf);
    EXPECT_EQ(store.AnswerTemplateFile(), path);
    EXPECT_EQ(folder.read(QStringLiteral("tpl_cache/") + QString::number(id) + QStringLiteral(".rtf")), kOtherRtf);

    store.AddQuestionnaireFromFile(folder.file(u8("шаблоны/Ответ.rtf")));
    const QString apath = store.QuestionnaireTemplateFile();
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
    dm->db().exec(QStringLiteral("INSERT INTO templates (template_name, topic_id, result_id, template) "
                                 "VALUES (?1, 5, 4, ?2)"),
                  {u8("Ответ"), kAnswerRtf});
    dm->db().exec(QStringLiteral("INSERT INTO a_templates (name, topic_id, template) VALUES (?1, 5, ?2)"),
                  {u8("Анкета"), kAnswerRtf});
    store.ListAllTemplates();
    dm->zATpls->open();

    store.CopyTemplate();
    Dataset& answers = *dm->zTemplates;
    EXPECT_FALSE(answers.isEditing());
    ASSERT_EQ(stored("templates"), 2);
    const QVariantList copy = row("templates", answers.integer(0));
    EXPECT_EQ(copy.value(1).toString(), u8("Копия Ответ"));
    EXPECT_EQ(copy.value(2).toInt(), 5);
    EXPECT_EQ(copy.value(3).toInt(), 4);
    EXPECT_EQ(copy.value(4).toByteArray(), kAnswerRtf);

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

    store.DeleteTemplate(answerId + 100); // no such template: nothing happens
    EXPECT_EQ(stored("templates"), 1);

    store.DeleteTemplate(answerId);
    store.DeleteQuestionnaire();
    EXPECT_EQ(stored("templates"), 0);
    EXPECT_EQ(stored("a_templates"), 0);
    EXPECT_FALSE(QFileInfo::exists(answerFile));
    EXPECT_TRUE(QFileInfo::exists(questionnaireFile));

    // a new row that was never stored just goes away
    store.AddTemplateFromFile(folder.file(u8("шаблоны/Ответ.rtf")));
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
    store.ReloadTemplate(path);
    EXPECT_EQ(dm->zTemplates->state(), Dataset::State::Edit);
    EXPECT_EQ(dm->zTemplates->value(TemplateStore::TplContent).toByteArray(), kOtherRtf);
    EXPECT_EQ(row("templates", dm->zTemplates->integer(0)).value(4).toByteArray(), kAnswerRtf);
    store.PostTemplate();
    EXPECT_EQ(row("templates", dm->zTemplates->integer(0)).value(4).toByteArray(), kOtherRtf);
}

TEST_F(Store, CardListAndTemplatesWindowListDifferentSets)
{
    for (const auto& [topic, result] : {std::pair{0, 0}, std::pair{5, 0}, std::pair{0, 4}, std::pair{3, 1}})
        dm->db().exec(QStringLiteral("INSERT INTO templates (template_name, topic_id, result_id) VALUES ('t', ?1, ?2)"),
                      {topic, result});
    TemplateStore store(*dm);
    struct Case {
        qint64 topic, result;
        int rows;
    };
    for (const Case& c : {Case{5, 1, 2}, Case{3, 1, 2}, Case{3, 4, 2}, Case{1, 2, 1}}) {
        store.OpenAnswerTemplatesFor(c.topic, c.result);
        EXPECT_EQ(dm->zTemplates->recordCount(), c.rows) << c.topic << "/" << c.result;
    }
    store.ListAllTemplates();
    EXPECT_EQ(dm->zTemplates->recordCount(), 4);
    store.RestoreCardCondition();
    EXPECT_EQ(dm->zTemplates->sql().value(1), TemplateStore::cardCondition());
}

// ---- shipped templates ------------------------------------------------------------------------

TEST(ShippedTemplates, NewDatabaseGetsThemOnce)
{
    TempFolder folder;
    Database db;
    db.open(folder.file(QStringLiteral("inquiry.sdb")));
    createOfficeDatabase(db);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM settings")).toInt(), 4) << "the schema script ran";
    const auto answers = db.rows(QStringLiteral("SELECT template_name, topic_id, result_id, template FROM templates"));
    const auto cards = db.rows(QStringLiteral("SELECT name, topic_id, template FROM a_templates"));
    ASSERT_GE(answers.size(), 1);
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(answers.first().value(1).toInt(), 0) << "the general answer applies to any topic";
    EXPECT_EQ(answers.first().value(2).toInt(), 0);
    EXPECT_EQ(cards.first().value(1).toInt(), 0);
    for (const auto& r : answers)
        EXPECT_TRUE(r.last().toByteArray().startsWith("{\\rtf1")) << r.first().toString().toStdString();
    EXPECT_TRUE(cards.first().last().toByteArray().startsWith("{\\rtf1"));

    installShippedTemplates(db); // an office that has templates keeps its own
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM templates")).toInt(), answers.size());
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM a_templates")).toInt(), 1);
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
    const QString sh = QStringLiteral("/bin/sh");
    EXPECT_EQ(FileIsFree(folder.file(QStringLiteral("2.rtf"))), 1) << "missing";
    EXPECT_EQ(FileIsFree(file), 0) << "nobody holds it";

    struct Case {
        const char* title;
        QString program;
        QStringList args;
        int whileHeld;
    };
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
        holder.stop();
        EXPECT_EQ(FileIsFree(file), 0) << "free again once the program is gone";
    }

    // owner files that word processors leave beside an open document
    for (const char* owner : {".~lock.1.rtf#", "~$1.rtf"}) {
        SCOPED_TRACE(owner);
        folder.write(QString::fromLatin1(owner), "x");
        EXPECT_EQ(FileIsFree(file), 2);
        QFile::remove(folder.file(QString::fromLatin1(owner)));
        EXPECT_EQ(FileIsFree(file), 0);
    }

    // the program's own handles do not count
    QFile mine(file);
    ASSERT_TRUE(mine.open(QIODevice::ReadWrite));
    EXPECT_EQ(FileIsFree(file), 0);
}
