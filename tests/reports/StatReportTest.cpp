/*
 * Builds the statistical report on both backends and checks the HTML page that comes back. One
 * test checks the per-topic rows and the totals row under each filter. The other checks where the
 * table template comes from and how the rows and the place fit into it. rowOf turns one table row
 * into a comma-joined string, so a whole row is compared as one expected value.
 */
#include "ReportFixture.h"

#include "app/Codepage.h"

#include <QFile>

using namespace velmora;
using namespace velmora::test;

namespace {

const QDate kStart(2026, 1, 1), kEnd(2026, 3, 31);

// The cells of the row whose header cell is `head`, joined with ",".
QString rowOf(const QString& page, const QString& head)
{
    // The match needs the whole header cell, so "Стаж" cannot match a longer header that starts
    // the same way.
    const qsizetype at = page.indexOf("<tr><th>" + head + "</th>");
    if (at < 0)
        return "(no row)";
    const qsizetype end = page.indexOf("</tr>", at);
    QString row = page.mid(at, end - at);
    // Drops everything before the first data cell, header included;
    // "<tr><th>Стаж</th><td>2</td><td>2</td>" ends as "2,2".
    row.remove(0, row.indexOf("<td>"));
    row.replace("</td><td>", ",");
    row.remove("<td>");
    row.remove("</td>");
    return row;
}

} // namespace

class StatReportTest : public ReportFixtureOnBoth {
protected:
    QString build(int kind, int category, const QString& place, int executive)
    {
        // The report is written to a file and only its path comes back, so the page is read from
        // disk in cp1251.
        const QString path = reports->BuildStatReport(kind, category, kStart, kEnd, place, executive);
        QString text;
        // A failed read still returns the empty text, so each check below fails on its own instead
        // of the test stopping here.
        EXPECT_TRUE(cp1251::readTextFile(path, &text));
        return text;
    }
};

VELMORA_ON_BOTH_BACKENDS(StatReportTest);

TEST_P(StatReportTest, RowsPerTopicAndTotalsFollowTheFilters)
{
    // The third cell is the sum of the first two (6+2=8, 2+2=4, 4+0=4). The totals row is the sum
    // of the topic rows (6=2+4, 2=2+0), and the empty topic adds zeros.
    const struct {
        const char* what;
        int kind, category, executive;
        QString place;
        QString total, topic1, topic2;
    } cases[] = {
        // kind 1, other kinds, all, codes 1..4, no result yet
        {"no filter", 0, 0, 0, {}, "6,2,8,1,1,1,1,1,&nbsp;,&nbsp;", "2,2,4,1,1,0,1,1,&nbsp;,&nbsp;",
         "4,0,4,0,0,1,0,0,&nbsp;,&nbsp;"},
        {"every executive assigned, not only the responsible one", 0, 0, 3, {}, "2,2,4,1,1,0,0,1,&nbsp;,&nbsp;",
         "1,2,3,1,1,0,0,1,&nbsp;,&nbsp;", "1,0,1,0,0,0,0,0,&nbsp;,&nbsp;"},
        {"place followed by a comma, Cyrillic case ignored", 0, 0, 0, QStringLiteral("ивановка"),
         "1,1,2,1,0,0,0,1,&nbsp;,&nbsp;", "1,1,2,1,0,0,0,1,&nbsp;,&nbsp;", "0,0,0,0,0,0,0,0,&nbsp;,&nbsp;"},
        {"kind and category", 1, 3, 0, {}, "1,0,1,0,0,0,0,0,&nbsp;,&nbsp;", "0,0,0,0,0,0,0,0,&nbsp;,&nbsp;",
         "1,0,1,0,0,0,0,0,&nbsp;,&nbsp;"},
    };
    for (const auto& c : cases) {
        const QString page = build(c.kind, c.category, c.place, c.executive);
        EXPECT_EQ(rowOf(page, "<b>Итого</b>"), c.total) << c.what;
        EXPECT_EQ(rowOf(page, QStringLiteral("Стаж")), c.topic1) << c.what;
        EXPECT_EQ(rowOf(page, QStringLiteral("Зарплата")), c.topic2) << c.what;
        EXPECT_EQ(rowOf(page, QStringLiteral("Пустая тема")), "0,0,0,0,0,0,0,0,&nbsp;,&nbsp;") << c.what;
        // The location comment stays in the page only when no place is given; a place replaces it.
        EXPECT_EQ(page.contains("<!--{location}-->"), c.place.isEmpty()) << c.what;
        // The table placeholder must be replaced in every case, even when the filter leaves no
        // requests.
        EXPECT_FALSE(page.contains("{table-content}")) << c.what;
    }
}

TEST_P(StatReportTest, TheTemplateComesFromTheBaseFolderAndTheShippedOneFillsAGap)
{
    // Without its template the folder makes the report write the shipped copy before using it.
    QFile::remove(folder.file("table.html"));
    QString page = build(0, 0, {}, 0);
    EXPECT_TRUE(QFile::exists(folder.file("table.html"))); // the shipped copy was written first
    EXPECT_TRUE(page.contains(QStringLiteral("<meta charset=\"windows-1251\">")));
    // The report file holds cp1251 bytes, so the word is encoded before the byte search.
    EXPECT_TRUE(folder.read("report.html").contains(cp1251::encode(QStringLiteral("Итого"))));

    // An office's own template is used and kept; without the placeholder the rows go first.
    const QByteArray own = cp1251::encode(QStringLiteral("<html>Наш бланк<!--{location}--></html>"));
    folder.write("table.html", own);
    // The angle brackets in the place must come out escaped in the heading.
    page = build(0, 0, QStringLiteral("Село <Новое>"), 0);
    EXPECT_EQ(folder.read("table.html"), own);
    // The own template has no table placeholder, so the rows are put before the template text.
    EXPECT_TRUE(page.startsWith(QStringLiteral("\r\n<tr><th>Стаж</th>"))) << page.left(40).toStdString();
    EXPECT_TRUE(page.endsWith(QStringLiteral("<html>Наш бланк<h2>Село &lt;Новое&gt;</h2></html>\r\n")));
}
