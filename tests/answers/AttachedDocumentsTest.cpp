/*
 * Tests for the attached-documents helpers. The free tests cover three helpers: reading a document
 * number from a file name, the read-only decision for an answer, and toggling the owner write bit.
 * The Documents fixture gives each case one posted inquiry and an open, empty documents dataset.
 * Attaching adds a row and copies the file into the office folder under its row id. Extracting
 * copies that stored file back out. Answering from a file overwrites the answer file and clears
 * the inquiry's template only when the copy succeeds.
 */
#include "answers/AttachedDocuments.h"
#include "app/Clock.h"
#include "data/DataModule.h"
#include "support/OfficeTest.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

using namespace velmora;
using velmora::test::TempFolder;

// The number may lead the name, follow a first word, follow the number sign, or be a whole leading
// date. A name without one, and the empty name, give an empty string.
TEST(AttachedDocuments, DocNumberFromFileName)
{
    const struct {
        const char* name;
        const char* number;
    } cases[] = {
        {"12 Справка.pdf", "12"},
        {"Приказ 7а-к.doc", "7а-к"},
        {"Справка.pdf", ""},
        {"Справка №15", "15"},
        {"2024-03-05.scan.tiff", "2024-03-05"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DocNumberFromFileName(QString::fromUtf8(c.name)), QString::fromUtf8(c.number)) << c.name;
}

TEST(AttachedDocuments, ReadOnlyDecisionByRoleAndResponsibleExecutive)
{
    const quint16 me = 5;
    // For every role 0 to 4, the user's own answer is never read-only. An answer owned by another
    // executive, or by nobody (0), is read-only exactly when the role is 2 or lower.
    for (quint16 role = 0; role <= 4; ++role) {
        EXPECT_EQ(answerReadOnlyFor(role, me, me), false) << "own, role " << role;
        EXPECT_EQ(answerReadOnlyFor(role, me, 9), role <= 2) << "other's, role " << role;
        EXPECT_EQ(answerReadOnlyFor(role, me, 0), role <= 2) << "nobody's, role " << role;
    }
}

TEST(AttachedDocuments, SetReadOnlyChangesOnlyTheWriteBit)
{
    TempFolder folder;
    folder.write(QStringLiteral("a.rtf"), "x");
    const QString path = folder.file(QStringLiteral("a.rtf"));
    setReadOnly(path, true);
    // Clearing the write bit must keep the read bit, so the file stays readable.
    EXPECT_FALSE(QFile::permissions(path) & QFile::WriteOwner);
    EXPECT_TRUE(QFile::permissions(path) & QFile::ReadOwner);
    setReadOnly(path, false);
    EXPECT_TRUE(QFile::permissions(path) & QFile::WriteOwner);
}

namespace {

class Documents : public velmora::test::OfficeTest {
protected:
    // Order matters: base setup first, then an administrator user, then an inquiry that is posted
    // so documents can reference its id, and only then are the documents opened.
    void SetUp() override
    {
        OfficeTest::SetUp();
        dm->values().user = CurrentUser{1, QStringLiteral("Администратор"), RoleAdministrator};
        dm->SetInquiryKind(1);
        dm->NewInquiry();
        dm->zInquiry->setValue(QStringLiteral("inquiry_type"), 1);
        dm->zInquiry->post();
        dm->zDocs->open();
    }

    // Source and destination files outside the office folder live here, apart from the fixture's
    // folder.
    TempFolder outside;
};

} // namespace

TEST_F(Documents, AttachStoresRowAndCopyByIdThenExtracts)
{
    outside.write(QStringLiteral("Справка.pdf"), "%PDF-1.4 справка");
    AttachDocument(*dm, outside.file(QStringLiteral("Справка.pdf")));
    Dataset& docs = *dm->zDocs;
    // A title with no number leaves doc_num empty. The title is the file name without its
    // extension, and the extension keeps its dot.
    ASSERT_EQ(docs.recordCount(), 1);
    EXPECT_EQ(docs.text(QStringLiteral("doc_num")), QString());
    EXPECT_EQ(docs.text(QStringLiteral("doc_title")), QStringLiteral("Справка"));
    EXPECT_EQ(docs.text(QStringLiteral("doc_ext")), QStringLiteral(".pdf"));
    EXPECT_EQ(docs.integer(QStringLiteral("inquiry_id")), dm->zInquiry->integer(QStringLiteral("id")));
    // The copy is stored as Ответы/Файлы/<id><ext>, so row id 1 gives "1.pdf".
    const QString stored = folder.file(QStringLiteral("Ответы/Файлы/%1.pdf").arg(docs.integer(QStringLiteral("id"))));
    EXPECT_EQ(storedDocumentPath(*dm), stored);
    EXPECT_EQ(folder.read(QStringLiteral("Ответы/Файлы/%1.pdf").arg(docs.integer(QStringLiteral("id")))),
              QByteArray("%PDF-1.4 справка"));

    // Saving uses the stored title and extension, replacing what is there.
    outside.write(QStringLiteral("Справка.pdf"), "old");
    // The destination already exists and is overwritten with the stored bytes.
    ExtractDocument(*dm, outside.file(QStringLiteral("Справка.pdf")));
    EXPECT_EQ(outside.read(QStringLiteral("Справка.pdf")), QByteArray("%PDF-1.4 справка"));

    // A missing stored copy is reported, not handed on.
    QFile::remove(stored);
    // Once the stored copy is removed, extraction throws Error and creates no destination file.
    EXPECT_THROW(ExtractDocument(*dm, outside.file(QStringLiteral("copy.pdf"))), Error);
    EXPECT_FALSE(QFileInfo::exists(outside.file(QStringLiteral("copy.pdf"))));

    // A source that is not there attaches nothing.
    AttachDocument(*dm, outside.file(QStringLiteral("нет такого.doc")));
    EXPECT_EQ(docs.recordCount(), 1);
}

TEST_F(Documents, AnswerFromFileKeepsTheAnswerNameAndClearsTemplate)
{
    // A nonzero template beforehand makes the reset to 0 visible.
    dm->zInquiry->setValue(QStringLiteral("template_id"), 3);
    dm->zInquiry->post();
    outside.write(QStringLiteral("ответ.docx"), "PK docx");
    const QString answer = folder.file(QStringLiteral("Ответы/15.rtf"));
    AnswerFromFile(*dm, outside.file(QStringLiteral("ответ.docx")), answer);
    EXPECT_EQ(folder.read(QStringLiteral("Ответы/15.rtf")), QByteArray("PK docx"));
    EXPECT_EQ(dm->zInquiry->integer(QStringLiteral("template_id")), 0);

    dm->zInquiry->setValue(QStringLiteral("template_id"), 4);
    dm->zInquiry->post();
    // A failed copy leaves both the template id and the earlier answer file unchanged.
    EXPECT_THROW(AnswerFromFile(*dm, outside.file(QStringLiteral("пропал.docx")), answer), Error);
    EXPECT_EQ(dm->zInquiry->integer(QStringLiteral("template_id")), 4);
    EXPECT_EQ(folder.read(QStringLiteral("Ответы/15.rtf")), QByteArray("PK docx"));
}

// Copies of all years share one folder and are named by id: a document of one year must not
// take an id that another year's document already has.
TEST_F(Documents, DocumentIdsDoNotRepeatAcrossYears)
{
    // Row 50 and its copy belong to 2025. After switching to 2026, the new attachment must take id
    // 51, past the other year's id, and must leave 50.pdf untouched.
    dm->SetWorkingYear(2025);
    dm->db().exec(QStringLiteral("INSERT INTO documents2025 (id, inquiry_id, doc_ext) VALUES (50, 1, '.pdf')"));
    folder.write(QStringLiteral("Ответы/Файлы/50.pdf"), "2025");
    dm->SetWorkingYear(2026);
    dm->zDocs->open();
    outside.write(QStringLiteral("Справка.pdf"), "2026");
    AttachDocument(*dm, outside.file(QStringLiteral("Справка.pdf")));
    EXPECT_EQ(dm->zDocs->integer(QStringLiteral("id")), 51);
    EXPECT_EQ(folder.read(QStringLiteral("Ответы/Файлы/50.pdf")), QByteArray("2025"));
    EXPECT_EQ(folder.read(QStringLiteral("Ответы/Файлы/51.pdf")), QByteArray("2026"));
}
