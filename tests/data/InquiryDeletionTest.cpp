/*
 * Tests DeleteInquiry, which removes the current inquiry of the DataModule's zInquiry together
 * with its linked rows and files. SetUp builds 2025 and 2026 tables and adds two 2026 inquiries: 1
 * with result_id 1, 2 with 0. Each has an executive, an order and a document, and inquiry 1 also
 * has a 2025 document 7. It writes the answer and copy files those rows name. Each test places the
 * cursor on an inquiry, deletes it, and checks row counts and which files remain.
 */
#include "app/Clock.h"
#include "data/DataModule.h"
#include "data/InquiryDeletion.h"
#include "support/OfficeTest.h"

#include <gtest/gtest.h>

#include <QFileInfo>

using namespace velmora;
using velmora::test::TempFolder;

namespace {

class Deletion : public velmora::test::OfficeTest {
protected:
    void SetUp() override
    {
        OfficeTest::SetUp();
        // Switching the working year to 2025 and then to 2026 leaves both years' tables in place,
        // with 2026 as the year the tests work in.
        dm->SetWorkingYear(2025); // makes the 2025 tables
        dm->SetWorkingYear(2026);
        Database& db = dm->db();
        // Only inquiry 1 has a non-zero result_id; the tests show that only its answer file is
        // removed.
        db.exec(QStringLiteral("INSERT INTO inquiries2026 (id, reg_id, inquiry_type, result_id) VALUES (1, 1, 1, 1), (2, 2, 1, 0)"));
        db.exec(QStringLiteral("INSERT INTO executives2026 (id, inquiry_id, user_id) VALUES (10, 1, 1), (11, 2, 1)"));
        db.exec(QStringLiteral("INSERT INTO orders2026 (exec_id, inquiry_id, user_id) VALUES (10, 1, 1), (11, 2, 1)"));
        db.exec(QStringLiteral("INSERT INTO documents2026 (id, inquiry_id, doc_ext) VALUES (5, 1, '.pdf'), (6, 2, '.doc')"));
        db.exec(QStringLiteral("INSERT INTO documents2025 (id, inquiry_id, doc_ext) VALUES (7, 1, '.pdf')"));
        // Copies are named by document id and extension under Ответы/Файлы, and answers by inquiry
        // id.
        for (const char* f : {"Ответы/Файлы/5.pdf", "Ответы/Файлы/6.doc", "Ответы/Файлы/7.pdf", "Ответы/1.rtf", "Ответы/2.rtf"})
            folder.write(QString::fromUtf8(f), "x");
        // The rows were inserted behind the dataset's back, so it reloads before locateId can find
        // them.
        dm->zInquiry->refresh();
    }

    // Counts the rows of a table that point at an inquiry. The table name is spliced into the text
    // and the id is bound.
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
    // One row left shows that the dataset dropped the deleted inquiry as well as the database.
    EXPECT_EQ(dm->zInquiry->recordCount(), 1);
    for (const char* t : {"executives2026", "orders2026", "documents2026"}) {
        EXPECT_EQ(count(t, 1), 0) << t;
        EXPECT_EQ(count(t, 2), 1) << t;
    }
    EXPECT_FALSE(exists("Ответы/1.rtf"));
    EXPECT_TRUE(exists("Ответы/2.rtf")); // not the answer of the row that becomes current
    EXPECT_FALSE(exists("Ответы/Файлы/5.pdf"));
    EXPECT_TRUE(exists("Ответы/Файлы/6.doc"));
    // Document 7 is in the 2025 table, so its copy stays although its inquiry_id is also 1: only
    // the working year's documents go.
    EXPECT_TRUE(exists("Ответы/Файлы/7.pdf"));
    // A new inquiry does not inherit anything of the deleted one.
    dm->db().exec(QStringLiteral("INSERT INTO inquiries2026 (reg_id, inquiry_type) VALUES (3, 1)"));
    // If the new row reused a deleted id, leftover executive rows would attach to it; the zero
    // count shows none are left.
    const qint64 fresh = dm->db().lastInsertId();
    EXPECT_EQ(count("executives2026", fresh), 0);
}

TEST_F(Deletion, UnexecutedInquiryKeepsAnyFileAtItsAnswerPath)
{
    ASSERT_TRUE(dm->zInquiry->locateId(2));
    // Inquiry 2 has result_id 0: its answer file stays, while its document copy and executive rows
    // are removed.
    DeleteInquiry(*dm, folder.file(QStringLiteral("Ответы/2.rtf")));
    EXPECT_TRUE(exists("Ответы/2.rtf"));
    EXPECT_FALSE(exists("Ответы/Файлы/6.doc"));
    EXPECT_EQ(count("executives2026", 2), 0);
}

TEST_F(Deletion, SharedCopyOfAnotherYearStays)
{
    // A 2025 document also numbered 5 names the same copy file, so the copy stays while another
    // row still points at it.
    dm->db().exec(QStringLiteral("INSERT INTO documents2025 (id, inquiry_id, doc_ext) VALUES (5, 9, '.pdf')"));
    ASSERT_TRUE(dm->zInquiry->locateId(1));
    // An empty path: no answer file is passed in.
    DeleteInquiry(*dm, QString());
    EXPECT_TRUE(exists("Ответы/Файлы/5.pdf"));
}
