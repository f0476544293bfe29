/*
 * Tests DeleteInquiry: it removes the current inquiry and its 2026 executives, orders and
 * documents, moves the answer (of an executed inquiry) and the attached files into the deleted
 * folder, and returns the path of a text list of what went. The fixture gives two 2026 inquiries,
 * 1 executed (result_id 1) and 2 not, each with one row of every detail. It adds a 2025 document
 * row for inquiry 1, and the files named by document id and extension. Each test locates a row on
 * the dataset, deletes it, then checks rows and files. The last tests cover a failed commit and a
 * registration number deleted twice.
 */
#include "app/Clock.h"
#include "data/DataModule.h"
#include "data/journal/InquiryDeletion.h"
#include "support/OfficeTest.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace velmora;
using velmora::test::TempFolder;

namespace {

class Deletion : public velmora::test::OfficeTest {
protected:
    void SetUp() override
    {
        OfficeTest::SetUp();
        // Choosing 2025 first creates that year's tables, which the documents2025 inserts need.
        dm->SetWorkingYear(2025); // makes the 2025 tables
        dm->SetWorkingYear(2026);
        Database& db = dm->db();
        db.exec(QStringLiteral("INSERT INTO inquiries2026 (id, reg_id, inquiry_type, result_id) VALUES (1, 1, 1, 1), (2, 2, 1, 0)"));
        db.exec(QStringLiteral("INSERT INTO executives2026 (id, inquiry_id, user_id) VALUES (10, 1, 1), (11, 2, 1)"));
        db.exec(QStringLiteral("INSERT INTO orders2026 (exec_id, inquiry_id, user_id) VALUES (10, 1, 1), (11, 2, 1)"));
        db.exec(QStringLiteral("INSERT INTO documents2026 (id, inquiry_id, doc_ext) VALUES (5, 1, '.pdf'), (6, 2, '.doc')"));
        // Document 7 belongs to inquiry 1 but in 2025; its file 7.pdf must survive deleting the
        // 2026 inquiry.
        db.exec(QStringLiteral("INSERT INTO documents2025 (id, inquiry_id, doc_ext) VALUES (7, 1, '.pdf')"));
        for (const char* f : {"Ответы/Файлы/5.pdf", "Ответы/Файлы/6.doc", "Ответы/Файлы/7.pdf", "Ответы/1.rtf", "Ответы/2.rtf"})
            folder.write(QString::fromUtf8(f), "x");
        // The rows were inserted with plain SQL, so the dataset must be reloaded before locateId
        // can find them.
        dm->zInquiry->refresh();
    }

    int count(const char* table, qint64 inquiry)
    {
        return dm->db()
            .scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE inquiry_id = ?1").arg(QString::fromLatin1(table)), {inquiry})
            .toInt();
    }
    bool exists(const char* f) { return QFileInfo::exists(folder.file(QString::fromUtf8(f))); }
};

} // namespace

TEST_F(Deletion, ExecutedInquiryTakesItsRowsAnswerAndCopies)
{
    ASSERT_TRUE(dm->zInquiry->locateId(1));
    DeleteInquiry(*dm, folder.file(QStringLiteral("Ответы/1.rtf")));
    // Of the two rows, only inquiry 2 is left.
    EXPECT_EQ(dm->zInquiry->recordCount(), 1);
    for (const char* t : {"executives2026", "orders2026", "documents2026"}) {
        EXPECT_EQ(count(t, 1), 0) << t;
        EXPECT_EQ(count(t, 2), 1) << t;
    }
    EXPECT_FALSE(exists("Ответы/1.rtf"));
    EXPECT_TRUE(exists("Ответы/2.rtf")); // not the answer of the row that becomes current
    EXPECT_FALSE(exists("Ответы/Файлы/5.pdf"));
    EXPECT_TRUE(exists("Ответы/Файлы/6.doc"));
    // The 2025 copy stays: only the current year's documents go with the inquiry.
    EXPECT_TRUE(exists("Ответы/Файлы/7.pdf"));
    // Nothing is erased: the files wait in the deleted folder under the year and full number.
    const QString prefix = dm->FullRegNumber(1, 1, 0);
    // A kept file is named "2026_<full number>_<its old name>", for example the prefix followed by
    // "_1.rtf" or "_5.pdf".
    EXPECT_TRUE(QFileInfo::exists(folder.file(QStringLiteral("Ответы/Удалённые/2026_%1_1.rtf").arg(prefix))));
    EXPECT_TRUE(QFileInfo::exists(folder.file(QStringLiteral("Ответы/Удалённые/2026_%1_5.pdf").arg(prefix))));
    // A new inquiry does not inherit anything of the deleted one.
    dm->db().exec(QStringLiteral("INSERT INTO inquiries2026 (reg_id, inquiry_type) VALUES (3, 1)"));
    const qint64 fresh = dm->db().lastInsertId();
    EXPECT_EQ(count("executives2026", fresh), 0);
}

TEST_F(Deletion, UnexecutedInquiryKeepsAnyFileAtItsAnswerPath)
{
    ASSERT_TRUE(dm->zInquiry->locateId(2));
    // Inquiry 2 has result_id 0: its attached document still goes, but a file at the answer path
    // is not taken.
    DeleteInquiry(*dm, folder.file(QStringLiteral("Ответы/2.rtf")));
    EXPECT_TRUE(exists("Ответы/2.rtf"));
    EXPECT_FALSE(exists("Ответы/Файлы/6.doc"));
    EXPECT_EQ(count("executives2026", 2), 0);
}

TEST_F(Deletion, SharedCopyOfAnotherYearStays)
{
    // A 2025 row with the same id 5 and extension refers to the same file name 5.pdf, so the file
    // must stay even though inquiry 1 loses its document 5.
    dm->db().exec(QStringLiteral("INSERT INTO documents2025 (id, inquiry_id, doc_ext) VALUES (5, 9, '.pdf')"));
    ASSERT_TRUE(dm->zInquiry->locateId(1));
    DeleteInquiry(*dm, QString());
    EXPECT_TRUE(exists("Ответы/Файлы/5.pdf"));
}

// The list beside the kept files names every field of the deleted rows, so an administrator can
// see what went and bring the files back. A duplicate's "/" becomes "_" in the names.
TEST_F(Deletion, ListOfDeletedRowsBesideTheKeptFiles)
{
    // count = 2 makes the full number a duplicate ending in "1/2"; the declarant holds quotes to
    // check they reach the list as typed.
    dm->db().exec(QStringLiteral("UPDATE inquiries2026 SET count = 2, declarant = 'Иванов \"Пётр\"' WHERE id = 1"));
    dm->zInquiry->refresh();
    ASSERT_TRUE(dm->zInquiry->locateId(1));
    const QString list = DeleteInquiry(*dm, folder.file(QStringLiteral("Ответы/1.rtf")));
    const QString number = dm->FullRegNumber(1, 1, 2);
    ASSERT_TRUE(number.endsWith(QStringLiteral("1/2")));
    // "/" cannot appear in a file name, so it becomes "_" in the stem shared by the list and the
    // kept files.
    const QString stem = QStringLiteral("Ответы/Удалённые/2026_") + QString(number).replace(QLatin1Char('/'), QLatin1Char('_'));
    EXPECT_EQ(list, folder.file(stem + QStringLiteral(".txt")));
    EXPECT_TRUE(QFileInfo::exists(folder.file(stem + QStringLiteral("_1.rtf"))));
    EXPECT_TRUE(QFileInfo::exists(folder.file(stem + QStringLiteral("_5.pdf"))));

    QFile f(list);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // The list has a header for each table with its row count, a "field = value" line for each
    // field, and a "name -> " line for each moved file.
    for (const char* expected : {"[inquiries2026] строк: 1", "declarant = Иванов \"Пётр\"", "[executives2026] строк: 1",
                                 "[orders2026] строк: 1", "[documents2026] строк: 1", "doc_ext = .pdf", "5.pdf -> "})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
}

// COMMIT fails (another workstation is reading): the row stays in the journal and in the file,
// and its files stay where they are.
TEST_F(Deletion, FailedCommitKeepsTheRowEverywhere)
{
    ASSERT_TRUE(dm->zInquiry->locateId(1));
    // A 20 ms wait keeps the expected failure quick.
    dm->db().setBusyTimeout(20);
    Database reader;
    reader.open(folder.file(QStringLiteral("inquiry.sdb")));
    reader.exec(QStringLiteral("BEGIN"));
    Statement open(reader, QStringLiteral("SELECT id FROM inquiries2026"));
    // The open statement in the reader's transaction keeps its shared lock, which blocks this
    // deletion's commit.
    ASSERT_TRUE(open.step()); // holds its shared lock while the statement is open
    EXPECT_THROW(DeleteInquiry(*dm, folder.file(QStringLiteral("Ответы/1.rtf"))), DbError);
    // Both steps release the reader's lock before the checks below read the file.
    open.reset();
    reader.exec(QStringLiteral("ROLLBACK"));

    // On failure the dataset still holds both rows, with inquiry 1 current.
    EXPECT_EQ(dm->zInquiry->recordCount(), 2);
    EXPECT_EQ(dm->zInquiry->integer(QStringLiteral("id")), 1);
    EXPECT_EQ(dm->db().scalar(QStringLiteral("SELECT COUNT(*) FROM inquiries2026 WHERE id = 1")).toInt(), 1);
    EXPECT_EQ(count("executives2026", 1), 1);
    EXPECT_TRUE(exists("Ответы/1.rtf"));
    EXPECT_TRUE(exists("Ответы/Файлы/5.pdf"));
}

namespace {

class DeletionOnBoth : public velmora::test::OfficeTestOnBoth {};
VELMORA_ON_BOTH_BACKENDS(DeletionOnBoth);

} // namespace

// Deleting the newest inquiry frees its number; the next registration takes it again, and
// deleting that one too must keep both deletions' files and lists side by side.
TEST_P(DeletionOnBoth, ASecondDeletionOfTheSameNumberKeepsTheFirstOnesFiles)
{
    Database& db = dm->db();
    const QString answer = folder.file(QStringLiteral("Ответы/answer.rtf"));
    QStringList lists;
    // Both rounds register number 7 and share one answer path. Only the declarant and the file
    // contents differ, so the kept files show which deletion each came from.
    for (const char* content : {"первый", "второй"}) {
        const qint64 id = test::insertRow(db, QStringLiteral("inquiries2026"),
                                          test::completeInquiry(7, {{"result_id", 1}, {"declarant", QString::fromUtf8(content)}}));
        test::insertRow(db, QStringLiteral("documents2026"),
                        {{"id", id * 100}, {"inquiry_id", id}, {"doc_ext", ".pdf"}});
        folder.write(QStringLiteral("Ответы/answer.rtf"), content);
        folder.write(QStringLiteral("Ответы/Файлы/%1.pdf").arg(id * 100), content);
        dm->zInquiry->refresh();
        ASSERT_TRUE(dm->zInquiry->locateId(id));
        // The first deletion frees number 7, so the second registration takes it again.
        lists << DeleteInquiry(*dm, answer);
    }
    ASSERT_EQ(lists.size(), 2);
    EXPECT_NE(lists[0], lists[1]);
    QStringList kept = QDir(folder.file(QStringLiteral("Ответы/Удалённые"))).entryList(QDir::Files, QDir::Name);
    QStringList answers;
    for (const QString& f : kept)
        if (f.endsWith(QStringLiteral("answer.rtf")))
            answers << QString::fromUtf8(folder.read(QStringLiteral("Ответы/Удалённые/") + f));
    answers.sort();
    EXPECT_EQ(answers, (QStringList{QStringLiteral("второй"), QStringLiteral("первый")})) << kept.join(", ").toStdString();
    for (int i = 0; i < 2; ++i) {
        QFile f(lists[i]);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << lists[i].toStdString();
        EXPECT_TRUE(QString::fromUtf8(f.readAll()).contains(i == 0 ? QStringLiteral("первый") : QStringLiteral("второй")));
    }
    // Six files must remain: the second deletion must not overwrite the first's list, answer or
    // attached file.
    EXPECT_EQ(kept.size(), 6) << kept.join(", ").toStdString(); // two lists, two answers, two attached files
}
