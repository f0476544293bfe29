/*
 * Builds the per-year SQL. createScript rewrites the head lines of a year-table creation script so
 * that its four tables carry the year. indexScript lists the indexes of those tables. yearOf reads
 * the year back from a table name. createScript and yearOf use the same four base names:
 * inquiries, documents, orders and executives.
 */
#include "data/engine/YearTables.h"

#include <QRegularExpression>
#include <QStringList>

namespace velmora::yeartables {

namespace {

// Head lines, counted from 1.
constexpr int kHeadInquiries = 1;
constexpr int kHeadDocuments = 42;
constexpr int kHeadOrders = 55;
// Each constant is the 1-based line whose whole text is replaced. The executives head is the last
// of them, so it sets the shortest script that can be used.
constexpr int kHeadExecutives = kLastHeadLine;

} // namespace

QString createScript(const QString& script, int year)
{
    // Splitting on \n and dropping a trailing \r lets a script saved with CRLF endings keep the
    // same line count. The join writes back \n only.
    QStringList lines = script.split(QLatin1Char('\n'));
    for (QString& l : lines) {
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    }
    // A script of fewer than 68 lines has no executives head to rewrite, so an empty string is
    // returned instead of a script with tables left unnamed.
    if (lines.size() < kLastHeadLine)
        return {};
    const QString y = QString::number(year);
    lines[kHeadInquiries - 1] = QStringLiteral("CREATE TABLE inquiries") + y + QStringLiteral(" (");
    lines[kHeadDocuments - 1] = QStringLiteral("CREATE TABLE documents") + y + QStringLiteral(" (");
    lines[kHeadOrders - 1] = QStringLiteral("CREATE TABLE orders") + y + QStringLiteral(" (");
    lines[kHeadExecutives - 1] = QStringLiteral("CREATE TABLE executives") + y + QStringLiteral(" (");
    return lines.join(QLatin1Char('\n'));
}

QString indexScript(int year)
{
    // Every index name carries the year as well, so IF NOT EXISTS checks each year's indexes
    // separately, and running the script twice is harmless.
    return QStringLiteral(
               "CREATE INDEX IF NOT EXISTS ix_inquiries%1_kind ON inquiries%1 (inquiry_type, reg_id);\n"
               "CREATE INDEX IF NOT EXISTS ix_inquiries%1_reg ON inquiries%1 (reg_id);\n"
               "CREATE INDEX IF NOT EXISTS ix_inquiries%1_date ON inquiries%1 (reg_date);\n"
               // The status line's counts of the signed-in user's inquiries and the common quick
               // filters (executive, due date, result) read these instead of the whole year.
               "CREATE INDEX IF NOT EXISTS ix_inquiries%1_user ON inquiries%1 (user_id, result_id, due_date);\n"
               "CREATE INDEX IF NOT EXISTS ix_inquiries%1_notified ON inquiries%1 (user_id, notified);\n"
               "CREATE INDEX IF NOT EXISTS ix_inquiries%1_due ON inquiries%1 (due_date);\n"
               "CREATE INDEX IF NOT EXISTS ix_executives%1_inq ON executives%1 (inquiry_id);\n"
               "CREATE INDEX IF NOT EXISTS ix_orders%1_exec ON orders%1 (exec_id, inquiry_id);\n"
               "CREATE INDEX IF NOT EXISTS ix_documents%1_inq ON documents%1 (inquiry_id);\n")
        .arg(year);
}

int yearOf(const QString& table)
{
    // Exactly four digits must follow one of the four bases. inquiries2024 gives 2024, while
    // inquiries24 or inquiries_2024 give 0.
    static const QRegularExpression yearTable(QStringLiteral("^(?:inquiries|documents|orders|executives)(\\d{4})$"));
    const QRegularExpressionMatch m = yearTable.match(table);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

} // namespace velmora::yeartables
