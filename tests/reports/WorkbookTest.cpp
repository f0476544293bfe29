/*
 * Checks that Workbook writes xlsx files an office suite accepts. The checks cover stray control
 * characters, every cell value type, filled templates, sheet names built from data, and unreadable
 * templates. partOf pulls one part out of the zip with libarchive. xmlError parses that part to
 * its end. readWorkbooks converts the saved books to CSV and returns each first sheet, and the
 * tests compare its cells as text.
 */
#include "app/Error.h"
#include "app/Resources.h"
#include "reports/Workbook.h"
#include "support/Spreadsheets.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QXmlStreamReader>

#include <archive.h>
#include <archive_entry.h>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

// Copies the shipped template out of the resources into the temporary folder, so fromTemplate
// opens an ordinary file.
QString shippedTemplate(const TempFolder& folder, const QString& name)
{
    folder.write(name, shippedFile(":/templates/" + name));
    return folder.file(name);
}

// One part of a written workbook, as bytes.
QByteArray partOf(const QString& xlsx, const char* part)
{
    QByteArray out;
    archive* a = archive_read_new();
    archive_read_support_format_zip(a);
    // If the file cannot be opened, the result stays empty, and the caller's non-empty check
    // catches that.
    if (archive_read_open_filename(a, QFile::encodeName(xlsx).constData(), 1 << 16) == ARCHIVE_OK) {
        archive_entry* e = nullptr;
        while (archive_read_next_header(a, &e) == ARCHIVE_OK) {
            // Only the exact part name matches; the first matching entry is read whole in 16 KiB
            // pieces, and then the search stops.
            if (qstrcmp(archive_entry_pathname(e), part) != 0)
                continue;
            char buf[1 << 14];
            la_ssize_t n;
            while ((n = archive_read_data(a, buf, sizeof buf)) > 0)
                out.append(buf, n);
            break;
        }
    }
    archive_read_free(a);
    return out;
}

// Empty when the XML is well-formed, else the parser's complaint.
QString xmlError(const QByteArray& xml)
{
    QXmlStreamReader r(xml);
    // QXmlStreamReader reports an error only once it has read up to it, so the whole document is
    // read before hasError is asked.
    while (!r.atEnd())
        r.readNext();
    return r.hasError() ? QStringLiteral("%1 (строка %2)").arg(r.errorString()).arg(r.lineNumber()) : QString();
}

} // namespace

// Stored texts may hold any control character (a Word line break sent by a web site, a pasted
// tab...). XML 1.0 forbids most of them even as references, and an office suite that meets one
// drops the rest of the sheet: the writer never puts one in. Line-break controls become line
// breaks, the others go.
TEST(WorkbookTest, ControlCharactersNeverMakeTheSheetInvalid)
{
    TempFolder folder;
    auto wb = Workbook::blank();
    // A vertical tab in the sheet name brings a control into workbook.xml as well, which is why
    // both parts are parsed below.
    wb->setSheetName(QStringLiteral("Лист") + QChar(0x0B) + QStringLiteral("1"));
    // Codes 0 to 31 cover every C0 control, NUL included. Row c+1 holds the code in column 1 and a
    // text with that control in column 2.
    for (int c = 0; c < 32; ++c) {
        wb->setInteger(c + 1, 1, c);
        wb->setText(c + 1, 2, QStringLiteral("до") + QChar(c) + QStringLiteral("после"));
    }
    // U+FFFF and a lone surrogate are not allowed in XML either, and both are expected to
    // disappear.
    wb->setText(33, 2, QStringLiteral("конец") + QChar(0xFFFF) + QChar(0xD800) + QStringLiteral("!"));
    const QString path = folder.file("controls.xlsx");
    wb->save(path);
    for (const char* part : {"xl/worksheets/sheet1.xml", "xl/workbook.xml"}) {
        const QByteArray xml = partOf(path, part);
        ASSERT_FALSE(xml.isEmpty()) << part;
        EXPECT_EQ(xmlError(xml), QString()) << part;
    }

    const auto sheets = readWorkbooks({path});
    ASSERT_EQ(sheets.size(), 1);
    ASSERT_TRUE(sheets[0].loaded);
    const Sheet& s = sheets[0];
    // 32 control rows plus the closing row 33: a row cut off after an invalid character would
    // leave fewer.
    EXPECT_EQ(s.rowCount(), 33); // no row dropped after the first control
    for (int c = 0; c < 32; ++c) {
        const QString cell = s.at(c + 1, 2);
        SCOPED_TRACE(c);
        // Tab (9) stays; 10 to 13 each become a line break, so c=11 reads "до\nпосле"; every other
        // control is removed.
        if (c == 9)
            EXPECT_EQ(cell, QStringLiteral("до\tпосле"));
        else if (c == 10 || c == 11 || c == 12 || c == 13)
            EXPECT_EQ(cell, QStringLiteral("до\nпосле"));
        else
            EXPECT_EQ(cell, QStringLiteral("допосле"));
    }
    EXPECT_EQ(s.at(33, 2), QStringLiteral("конец!"));
}

// One LibreOffice run reads back a blank book and two filled templates.
TEST(WorkbookTest, OfficeSuiteReadsBackEveryKindOfValueAndKeepsTemplates)
{
    TempFolder folder;

    auto blank = Workbook::blank();
    // The colon, slash and brackets cannot appear in a sheet name, and the expected name below
    // shows them removed.
    blank->setSheetName(QStringLiteral("Отчёт: 1/2 [черновик]"));
    blank->setText(1, 1, QStringLiteral("Заголовок <отчёта> & «кавычки»"));
    blank->setText(1, 2, QStringLiteral("  с пробелами "));
    blank->setInteger(2, 1, 42);
    blank->setInteger(2, 2, -7);
    blank->setNumber(3, 1, 2.5);
    blank->setMoney(3, 2, Money{1234.5});
    blank->setDate(4, 1, QDate(2024, 2, 29));
    blank->setText(4, 2, QStringLiteral("ООО \"Ромашка\", O'Neil"));
    blank->setText(6, 3, QStringLiteral("далеко"));
    blank->setText(2, 1, QStringLiteral("переписано")); // a cell written twice keeps the last value
    blank->setRowBold(1);
    blank->setColumnWidth(1, 22);
    blank->autoFitColumn(2);
    blank->setColumnLeftAligned(1);
    blank->setColumnWrapText(2);
    blank->setPageSetup();
    EXPECT_EQ(blank->sheetName(), QStringLiteral("Отчёт 12 черновик"));
    blank->save(folder.file("blank.xlsx"));

    auto months = Workbook::fromTemplate(shippedTemplate(folder, "report_y.xlsx"));
    months->setInteger(4, 2, 3);
    months->setInteger(4, 13, 4);
    months->setMoney(21, 3, Money{100.25});
    months->setText(1, 1, QStringLiteral("Сведения за 2026 год"));
    months->save(folder.file("months.xlsx"));

    auto president = Workbook::fromTemplate(shippedTemplate(folder, "president.xlsx"));
    president->setText(3, 3, QStringLiteral("с 01.01.2026 по 31.03.2026"));
    president->setInteger(5, 3, 9);
    president->save(folder.file("president_out.xlsx"));

    const auto sheets = readWorkbooks({folder.file("blank.xlsx"), folder.file("months.xlsx"),
                                       folder.file("president_out.xlsx")});
    ASSERT_EQ(sheets.size(), 3);
    for (const Sheet& s : sheets)
        ASSERT_TRUE(s.loaded);

    const Sheet& b = sheets[0];
    EXPECT_EQ(b.at(1, 1), QStringLiteral("Заголовок <отчёта> & «кавычки»"));
    EXPECT_EQ(b.at(1, 2), QStringLiteral("  с пробелами "));
    EXPECT_EQ(b.at(2, 1), QStringLiteral("переписано"));
    EXPECT_EQ(b.at(2, 2), "-7");
    EXPECT_EQ(b.at(3, 1), "2.5");
    // The cell is read back in the money format with grouping and two decimals: 1234.5 becomes
    // "1,234.50".
    EXPECT_EQ(b.at(3, 2), "1,234.50"); // a number with the money format, not a text
    EXPECT_EQ(b.at(4, 1), "29.02.2024"); // a date serial with a date format
    EXPECT_EQ(b.at(4, 2), QStringLiteral("ООО \"Ромашка\", O'Neil"));
    EXPECT_EQ(b.at(6, 3), QStringLiteral("далеко"));

    const Sheet& m = sheets[1];
    EXPECT_EQ(m.at(1, 1), QStringLiteral("Сведения за 2026 год"));
    // Labels already in the template survive the fill, so a template is changed only in the cells
    // written.
    EXPECT_EQ(m.at(3, 2), QStringLiteral("Январь"));
    EXPECT_EQ(m.at(3, 13), QStringLiteral("Декабрь"));
    EXPECT_EQ(m.at(3, 14), QStringLiteral("За год"));
    EXPECT_EQ(m.at(4, 1), QStringLiteral("Поступило запросов"));
    EXPECT_EQ(m.at(34, 1), QStringLiteral("иной способ"));
    // Column 14 sums the monthly columns 2 to 13, so the two written months give 3 + 4 = 7 after
    // recalculation.
    EXPECT_EQ(m.at(4, 14), "7"); // the year formula recalculated over the written months
    EXPECT_EQ(m.at(21, 14), "100.25");
    // A row with no written month still shows its formula's result, so the formulas were kept
    // rather than dropped.
    EXPECT_EQ(m.at(5, 14), "0");

    const Sheet& p = sheets[2];
    EXPECT_EQ(p.at(3, 2), QStringLiteral("Отчётный период"));
    EXPECT_EQ(p.at(3, 3), QStringLiteral("с 01.01.2026 по 31.03.2026"));
    EXPECT_EQ(p.at(5, 3), "9");
    EXPECT_EQ(p.at(21, 2), QStringLiteral("Находится на рассмотрении"));
}

TEST(WorkbookTest, SheetNamesFromDataAreMadeAcceptable)
{
    const struct {
        QString in, out;
    } cases[] = {
        {QStringLiteral("Иванова Мария Петровна"), QStringLiteral("Иванова Мария Петровна")},
        {QStringLiteral("a[b]c:d*e?f/g\\h"), QStringLiteral("abcdefgh")},
        {QStringLiteral("Константинопольская-Задунайская Ариадна"), QStringLiteral("Константинопольская-Задунайская")},
        {QStringLiteral("'кавычки'"), QStringLiteral("кавычки")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Workbook::safeSheetName(c.in), c.out) << c.in.toStdString();
        EXPECT_LE(Workbook::safeSheetName(c.in).size(), 31);
    }
    auto wb = Workbook::blank();
    // Every character is forbidden here, so the writer must fall back to some non-empty name.
    wb->setSheetName(QStringLiteral("[]*"));
    EXPECT_FALSE(wb->sheetName().isEmpty()); // an empty name would make the book unreadable
}

TEST(WorkbookTest, AMissingOrBrokenTemplateIsARussianError)
{
    TempFolder folder;
    folder.write("broken.xlsx", "not a zip at all");
    // A missing file and a file that is not a zip must both throw Error, and the message must name
    // the file.
    for (const QString& path : {folder.file("missing.xlsx"), folder.file("broken.xlsx")}) {
        try {
            Workbook::fromTemplate(path);
            FAIL() << "no error for " << path.toStdString();
        } catch (const Error& e) {
            EXPECT_TRUE(e.text().contains(path)) << e.text().toStdString();
        }
    }
}
