/*
 * Builds the office's reports from the per-year inquiry tables. Each Build method resets m_book
 * and runs aggregate queries through overYears, which joins the matching year tables with UNION
 * ALL under an outer grouping query. It then writes cells into a workbook begun by startBook,
 * either blank or from a template placed in the base folder by templatePath. m_book keeps whatever
 * has been written, so a caller can still save it after step throws ReportCancelled.
 * BuildStatReport instead fills an HTML template and writes the file itself, encoded in cp1251.
 */
#include "reports/Reports.h"

#include "app/Codepage.h"
#include "app/Error.h"
#include "app/Resources.h"
#include "data/engine/Database.h"
#include "data/terms/WorkCalendar.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMap>

#include <array>
#include <cmath>
#include <map>

namespace velmora {

namespace {

QString dmy(const QDate& d) { return d.toString(QStringLiteral("dd.MM.yyyy")); }
// NULL, such as a SUM over no rows, counts as 0.
qint64 num(const QVariant& v) { return v.isValid() ? v.toLongLong() : 0; }

// Keys a value as stored, NULL apart from every text.
QString storedKey(const QVariant& v) { return v.isValid() ? QStringLiteral("t") + v.toString() : QStringLiteral("n"); }

QString htmlEscaped(const QString& s) { return s.toHtmlEscaped(); }

} // namespace

Reports::Reports(Database& db, const QString& baseFolder) : m_db(db), m_base(baseFolder) {}
Reports::~Reports() = default;

// A template missing from the base folder is first written there from the shipped copy. One
// already there is used as it is, so the office may edit it.
QString Reports::templatePath(const QString& name)
{
    const QString path = m_base + QLatin1Char('/') + name;
    if (!QFile::exists(path))
        cp1251::writeFileAtomically(path, shippedFile(QStringLiteral(":/templates/") + name));
    return path;
}

// From here m_book owns the workbook, so runReport can still save it if the Build method throws
// later.
Workbook& Reports::startBook(std::unique_ptr<Workbook> book)
{
    m_book = std::move(book);
    return *m_book;
}

// With no progress callback nothing is checked. A false answer throws ReportCancelled out of
// whichever Build method called step.
void Reports::step(int done, int total)
{
    if (progress && !progress(done, total))
        throw ReportCancelled{};
}

// Only users not marked hidden are looked up.
QString Reports::visibleUserName(int id)
{
    return m_db.scalar(QStringLiteral("SELECT user_name FROM v_user WHERE id = ? AND hidden < 1"), {id}).toString();
}

QString Reports::kindName(int id)
{
    return m_db.scalar(QStringLiteral("SELECT name FROM v_inqtype WHERE id = ?"), {id}).toString();
}

// Years below 1 or above 9999 are skipped, and so are years with no inquiries table. When from is
// greater than to, the list is empty.
QList<int> Reports::existingYears(int from, int to)
{
    QList<int> years;
    for (int y = std::max(from, 1); y <= to && y <= 9999; ++y)
        if (m_db.tableExists(QStringLiteral("inquiries") + QString::number(y)))
            years << y;
    return years;
}

// Period conditions on the registration date are written "+reg_date" (the file engine's way of
// keeping its planner off the index, Engine::withoutIndex): a report's period is usually months
// long, and stepping through the date index then costs several times a scan.
QList<QVariantList> Reports::overYears(int from, int to, const QString& perYear, const QVariantList& params,
                                       const QString& outer)
{
    const QList<int> years = existingYears(from, to);
    // With no year table there is no statement at all, and callers get an empty result.
    if (years.isEmpty())
        return {};
    QStringList parts;
    QVariantList all;
    for (int y : years) {
        // The year is a checked integer: the only thing that becomes part of the statement.
        QString part = perYear;
        part.replace(QStringLiteral("{y}"), QString::number(y));
        // Each engine keeps its planner off the index in its own way.
        part.replace(QStringLiteral("+reg_date"), m_db.engine().withoutIndex(QStringLiteral("reg_date")));
        parts << part;
        // The per-year parameters are repeated once per year, in order. For example, 2024 and 2025
        // with {start, end, kind} bind six values.
        all += params;
    }
    // The union fills outer's %1, so the outer query groups or filters across all years at once.
    return m_db.rows(outer.arg(parts.join(QStringLiteral(" UNION ALL "))), all);
}

// ---------------------------------------------------------------------------------------------

void Reports::BuildPresidentReport(int kind, int category, const QDate& start, const QDate& end)
{
    // params holds only the filters. The period query puts start and end in front of them, while
    // the year-to-date query binds them alone.
    m_book.reset();
    QString filter;
    QVariantList params;
    if (kind > 0) {
        filter += QStringLiteral(" AND inquiry_type = ?");
        params << kind;
    }
    if (category > 0) {
        filter += QStringLiteral(" AND source_id = ?");
        params << category;
    }
    // Result columns: 0 topic, 1 all, 2 on control, 3 no result, 4 to 7 result codes 1 to 4, 8
    // result date later than the due date, with missing dates compared as empty text.
    const QString counts = QStringLiteral(
        "SELECT topic_id, COUNT(*), SUM(CAST((control > 0) AS INTEGER)), SUM(CAST((COALESCE(result_id, 0) = 0) AS INTEGER)), SUM(CAST((result_id = 1) AS INTEGER)), "
        "SUM(CAST((result_id = 2) AS INTEGER)), SUM(CAST((result_id = 3) AS INTEGER)), SUM(CAST((result_id = 4) AS INTEGER)), "
        "SUM(CAST((COALESCE(due_date, '') < COALESCE(result_date, '')) AS INTEGER)) FROM (%1) AS years GROUP BY topic_id");
    const QString columns = QStringLiteral("SELECT topic_id, control, result_id, due_date, result_date FROM inquiries{y} ");

    // One column per topic from column 3 in id order, plus one for year to date. Progress counts
    // the period query, each topic, and that last column.
    const QList<QVariantList> topics = m_db.rows(QStringLiteral("SELECT id, topic_name FROM v_topic ORDER BY id"));
    const int total = int(topics.size()) + 2;
    Workbook& wb = startBook(Workbook::fromTemplate(templatePath(QStringLiteral("president.xlsx"))));
    wb.setText(3, 3, QStringLiteral("с ") + dmy(start) + QStringLiteral(" по ") + dmy(end));

    // A null row writes zeros. This happens for topics with no inquiries in the period and for a
    // year with no table.
    auto writeCounts = [&wb](int col, const QVariantList* r) {
        auto v = [r](int i) { return r ? num(r->value(i)) : 0; };
        wb.setInteger(5, col, v(1));
        wb.setInteger(7, col, v(2));
        wb.setInteger(8, col, v(4));
        wb.setInteger(9, col, v(5));
        wb.setInteger(11, col, v(4));
        wb.setInteger(12, col, v(5));
        wb.setInteger(13, col, v(6));
        wb.setInteger(14, col, v(7));
        wb.setInteger(20, col, v(8));
        wb.setInteger(21, col, v(3));
    };

    QVariantList periodParams{start, end};
    periodParams += params;
    QHash<qint64, QVariantList> byTopic;
    // Rows with a NULL topic are dropped, as no column takes them.
    for (const QVariantList& r : overYears(start.year(), end.year(),
                                           columns + QStringLiteral("WHERE +reg_date BETWEEN ? AND ?") + filter,
                                           periodParams, counts))
        if (r.value(0).isValid())
            byTopic.insert(r.value(0).toLongLong(), r);
    step(1, total);

    int col = 3;
    for (const QVariantList& topic : topics) {
        wb.setText(4, col, topic.value(1).toString());
        auto it = byTopic.constFind(topic.value(0).toLongLong());
        writeCounts(col, it == byTopic.cend() ? nullptr : &*it);
        ++col;
        step(col - 2, total);
    }

    // Year to date: the whole table of the end date's year, whatever the period.
    const QString whole = QStringLiteral(
        "SELECT 0, COUNT(*), SUM(CAST((control > 0) AS INTEGER)), SUM(CAST((COALESCE(result_id, 0) = 0) AS INTEGER)), SUM(CAST((result_id = 1) AS INTEGER)), "
        "SUM(CAST((result_id = 2) AS INTEGER)), SUM(CAST((result_id = 3) AS INTEGER)), SUM(CAST((result_id = 4) AS INTEGER)), "
        "SUM(CAST((COALESCE(due_date, '') < COALESCE(result_date, '')) AS INTEGER)) FROM (%1) AS years");
    // The outer query has no GROUP BY, so it returns exactly one row whenever the end year's table
    // exists. WHERE 1 = 1 gives the filter's leading AND something to attach to.
    const QList<QVariantList> ytd =
        overYears(end.year(), end.year(), columns + QStringLiteral("WHERE 1 = 1") + filter, params, whole);
    wb.setText(3, col, QStringLiteral("С начала года"));
    wb.setText(4, col, QStringLiteral("Кол-во обращений"));
    writeCounts(col, ytd.isEmpty() ? nullptr : &ytd.first());
    step(total, total);
}

void Reports::BuildTopicSummaryReport(int kind, int executive, const QDate& start, const QDate& end)
{
    m_book.reset();
    Workbook& wb = startBook(Workbook::blank());
    // An executive's name is added to the title. It also names the sheet when
    // Workbook::safeSheetName accepts it.
    QString endText = dmy(end);
    QString sheet = QStringLiteral("СВЕДЕНИЯ");
    if (executive > 0) {
        const QString name = visibleUserName(executive);
        endText += QStringLiteral(". Исполнитель: ") + name;
        if (!Workbook::safeSheetName(name).isEmpty())
            sheet = name;
    }
    wb.setSheetName(sheet);
    wb.setText(1, 1, QStringLiteral("СВЕДЕНИЯ о количестве и характере обращений граждан с ") + dmy(start) +
                         QStringLiteral(" по ") + endText);

    const QList<QVariantList> topics = m_db.rows(QStringLiteral("SELECT id, topic_name FROM v_topic ORDER BY id"));
    // With a kind, only that kind gets a column; without one, every kind gets a column in id
    // order.
    const QList<QVariantList> kinds =
        kind > 0 ? m_db.rows(QStringLiteral("SELECT id, name FROM v_inqtype WHERE id = ?"), {kind})
                 : m_db.rows(QStringLiteral("SELECT id, name FROM v_inqtype ORDER BY id"));
    QString filter;
    QVariantList params{start, end};
    if (executive > 0) {
        filter = QStringLiteral(" AND user_id = ?");
        params << executive;
    }
    // Counts are keyed by "topic/kind" as text, for example "12/1". A pair with no inquiries reads
    // as 0.
    QHash<QString, qint64> counts;
    for (const QVariantList& r :
         overYears(start.year(), end.year(),
                   QStringLiteral("SELECT topic_id, inquiry_type FROM inquiries{y} WHERE +reg_date BETWEEN ? AND ?") + filter,
                   params, QStringLiteral("SELECT topic_id, inquiry_type, COUNT(*) FROM (%1) AS years GROUP BY topic_id, inquiry_type")))
        counts.insert(r.value(0).toString() + u'/' + r.value(1).toString(), num(r.value(2)));
    const int total = int(topics.size()) + 1;
    step(1, total);

    int row = 3;
    for (const QVariantList& topic : topics) {
        wb.setText(row, 1, topic.value(1).toString());
        int col = 2;
        for (const QVariantList& k : kinds) {
            // Kind headers and column widths are written while filling the first topic row, so
            // with no topics the sheet has only its title.
            if (row == 3) {
                wb.setColumnWidth(col, 10);
                wb.setText(2, col, k.value(1).toString());
            }
            wb.setInteger(row, col, counts.value(topic.value(0).toString() + u'/' + k.value(0).toString()));
            ++col;
        }
        ++row;
        step(row - 2, total);
    }
}

void Reports::BuildIndicatorsReport(int kind, int executive, const QDate& start, const QDate& end)
{
    m_book.reset();
    Q_UNUSED(start);
    // Only the end date's year is reported: the period is 1 January to 31 December of that year,
    // whatever start is.
    const int year = end.year();
    const QString y = QString::number(year);
    Workbook& wb = startBook(Workbook::fromTemplate(templatePath(QStringLiteral("report_y.xlsx"))));
    wb.setText(1, 1, QStringLiteral("Сведения об исполнении обращений за ") + y + QStringLiteral(" год"));
    if (kind > 0)
        wb.setText(2, 2, (kindName(kind) + QStringLiteral(" запросы. ") + y + QStringLiteral(" год")).toUpper());
    else
        wb.setText(2, 2, (y + QStringLiteral(" год")).toUpper());
    if (executive > 0)
        wb.setText(2, 1, QStringLiteral("Исполнитель: ") + visibleUserName(executive));

    QString filter;
    QVariantList params{QDate(year, 1, 1), QDate(year, 12, 31)};
    if (kind > 0) {
        filter += QStringLiteral(" AND inquiry_type = ?");
        params << kind;
    }
    if (executive > 0) {
        filter += QStringLiteral(" AND user_id = ?");
        params << executive;
    }
    QHash<int, QVariantList> registered, executed;
    // Registered inquiries are grouped by the month in characters 6–7 of the stored reg_date text.
    // Column 2 counts those with source 1.
    for (const QVariantList& r : overYears(
             year, year,
             QStringLiteral("SELECT reg_date, source_id FROM inquiries{y} WHERE +reg_date BETWEEN ? AND ?") + filter, params,
             QStringLiteral("SELECT CAST(substr(reg_date, 6, 2) AS INTEGER), COUNT(*), SUM(CAST((source_id = 1) AS INTEGER)) FROM (%1) AS years "
                            "GROUP BY 1")))
        registered.insert(r.value(0).toInt(), r);
    step(1, 3);
    // Day bands and delivery count only what was executed (codes 1 to 5 and 8).
    const QString done = QStringLiteral("result_id IN (1, 2, 3, 4, 5, 8)");
    // d is the number of days from registration to result, taken from the engine's day numbers.
    // For example, registered 1 March and answered 21 March gives 20, which falls in the third
    // band.
    const QString days = QStringLiteral("CAST(%1 AS INTEGER) - CAST(%2 AS INTEGER)")
                             .arg(m_db.engine().dayNumber(QStringLiteral("result_date")), m_db.engine().dayNumber(QStringLiteral("reg_date")));
    // Executed columns: 0 month, 1 all, 2 to 9 codes 1 to 8, 10 count above 1, 11 with documents,
    // 12 documents, 13 used, 14 copies, 15 lists, 16 priced, 17 kopecks, 18 to 21 day bands, 22 to
    // 26 delivery ways 1 to 5.
    QString outer = QStringLiteral("SELECT CAST(substr(result_date, 6, 2) AS INTEGER), COUNT(*)");
    for (int code = 1; code <= 8; ++code)
        outer += QStringLiteral(", SUM(CAST((result_id = %1) AS INTEGER))").arg(code);
    outer += QStringLiteral(", SUM(CAST((count > 1) AS INTEGER)), SUM(CAST((docs_count > 0) AS INTEGER)), SUM(CASE WHEN docs_count > 0 THEN docs_count END)"
                            ", SUM(used_count), SUM(copies_count), SUM(lists_count)"
                            ", SUM(CAST((price > 0) AS INTEGER)), SUM(CASE WHEN price > 0 THEN kop END)");
    // A day count the engine cannot make (a date it cannot read) falls in the last band.
    for (const QString& band : {QStringLiteral("d < 5"), QStringLiteral("d >= 5 AND d < 20"),
                                QStringLiteral("d >= 20 AND d < 32"), QStringLiteral("(d >= 32 OR d IS NULL)")})
        outer += QStringLiteral(", SUM(CAST((%1 AND %2) AS INTEGER))").arg(done, band);
    for (int way = 1; way <= 5; ++way)
        outer += QStringLiteral(", SUM(CAST((%1 AND sentby_id = %2) AS INTEGER))").arg(done).arg(way);
    outer += QStringLiteral(" FROM (%1) AS years GROUP BY 1");
    // Executed inquiries are grouped by the month of result_date. One inquiry can therefore count
    // as registered in one month's column and executed in another's.
    for (const QVariantList& r : overYears(
             year, year,
             QStringLiteral("SELECT result_id, price, docs_count, used_count, copies_count, lists_count, sentby_id, count, "
                            "result_date, CAST(ROUND(price * 100) AS BIGINT) AS kop, ") + days + QStringLiteral(" AS d FROM inquiries{y} WHERE result_date BETWEEN ? AND ?") +
                 filter,
             params, outer))
        executed.insert(r.value(0).toInt(), r);
    step(2, 3);

    for (int m = 1; m <= 12; ++m) {
        // Month m fills column m + 1, so January is column 2 and December column 13. A month with
        // no row reads as zeros.
        const int c = m + 1;
        const QVariantList reg = registered.value(m);
        const QVariantList ex = executed.value(m);
        auto e = [&ex](int i) { return num(ex.value(i)); };
        const qint64 n = e(1);
        auto code = [&](int k) { return e(1 + k); };
        // Executed means every result except codes 6 and 7. For example, 40 results including 3 of
        // code 6 and 2 of code 7 give 35.
        const qint64 executedCount = n - code(6) - code(7);
        wb.setInteger(4, c, num(reg.value(1)));
        wb.setInteger(5, c, executedCount);
        // Row 6 is the executed count less every inquiry whose count is above 1.
        wb.setInteger(6, c, executedCount - e(10));
        wb.setInteger(7, c, e(11));
        wb.setInteger(9, c, code(1));
        wb.setInteger(10, c, code(2));
        wb.setInteger(11, c, code(3));
        wb.setInteger(12, c, code(4));
        wb.setInteger(13, c, code(5));
        wb.setInteger(14, c, code(7));
        wb.setInteger(15, c, code(8));
        wb.setInteger(16, c, e(12));
        wb.setInteger(17, c, e(13));
        wb.setInteger(18, c, e(14));
        wb.setInteger(19, c, e(15));
        wb.setInteger(20, c, e(16));
        // Each row's price is rounded to whole kopecks before adding up, so the sum is exact.
        wb.setKopecks(21, c, num(ex.value(17)));
        wb.setInteger(22, c, num(reg.value(2)));
        wb.setInteger(23, c, code(6));
        for (int b = 0; b < 4; ++b)
            wb.setInteger(25 + b, c, e(18 + b));
        for (int w = 0; w < 5; ++w)
            wb.setInteger(30 + w, c, e(22 + w));
    }
    step(3, 3);
}

void Reports::BuildTopicsReport(int kind, int executive, const QDate& start, const QDate& end)
{
    m_book.reset();
    QString filter;
    QVariantList params{start, end};
    if (kind > 0) {
        filter += QStringLiteral(" AND inquiry_type = ?");
        params << kind;
    }
    if (executive > 0) {
        filter += QStringLiteral(" AND user_id = ?");
        params << executive;
    }
    // Joining v_topic leaves out inquiries whose topic is not in the view. Only topics with
    // inquiries appear, ordered by count descending and then by id.
    const QList<QVariantList> rows = overYears(
        start.year(), end.year(),
        QStringLiteral("SELECT topic_id FROM inquiries{y} WHERE +reg_date BETWEEN ? AND ?") + filter, params,
        QStringLiteral("SELECT COUNT(*) AS quantity, topic_id, topic_name FROM (%1) i JOIN v_topic ON v_topic.id = i.topic_id "
                       "GROUP BY topic_id, topic_name ORDER BY quantity DESC, topic_id"));
    step(1, 2);
    Workbook& wb = startBook(Workbook::blank());
    wb.setSheetName(QStringLiteral("Отчёт о темах запросов"));
    wb.setText(1, 1, QStringLiteral("Отчёт о темах обращений, поступивших с ") + dmy(start) + QStringLiteral(" по ") + dmy(end));
    wb.setText(2, 1, QStringLiteral("Тема"));
    wb.setColumnWidth(1, 22);
    wb.setColumnWidth(2, 22);
    wb.setText(2, 2, QStringLiteral("Поступило обращений"));
    wb.setRowBold(1);
    int row = 3;
    for (const QVariantList& r : rows) {
        wb.setText(row, 1, r.value(2).toString());
        wb.setInteger(row, 2, num(r.value(0)));
        ++row;
    }
    step(2, 2);
}

void Reports::BuildTermsReport(int kind, int executive, const QDate& start, const QDate& end, bool workingDays)
{
    m_book.reset();
    QString filter;
    QVariantList params{start, end};
    QString subtitle;
    if (kind > 0) {
        filter += QStringLiteral(" AND inquiry_type = ?");
        params << kind;
        subtitle = QStringLiteral("Вид обращений: ") + kindName(kind);
    }
    if (executive > 0) {
        filter += QStringLiteral(" AND user_id = ?");
        params << executive;
        subtitle += QStringLiteral(". Исполнитель: ") + visibleUserName(executive) + QStringLiteral(".");
    }
    QList<QVariantList> rows;
    // Calendar days are computed and grouped in the engine. The working-day branch must produce
    // rows of the same shape, {count, days}.
    if (!workingDays) {
        rows = overYears(start.year(), end.year(),
                         QStringLiteral("SELECT %1 - %2 AS due FROM inquiries{y} ").arg(m_db.engine().dayNumber(QStringLiteral("result_date")), m_db.engine().dayNumber(QStringLiteral("reg_date"))) + QStringLiteral(
                                        "WHERE result_id IN (1, 2, 3, 4, 5, 8) AND result_date BETWEEN ? AND ?")
                             + filter,
                         params, QStringLiteral("SELECT COUNT(*), due FROM (%1) AS years GROUP BY due ORDER BY due ASC"));
    } else {
        // The engine knows no holidays: count per inquiry here, on the office's calendar.
        WorkCalendar calendar;
        calendar.load(m_db);
        std::map<int, qint64> counts;
        qint64 undated = 0;
        const QList<QVariantList> pairs = overYears(
            start.year(), end.year(),
            QStringLiteral("SELECT reg_date, result_date FROM inquiries{y} "
                           "WHERE result_id IN (1, 2, 3, 4, 5, 8) AND result_date BETWEEN ? AND ?")
                + filter,
            params, QStringLiteral("SELECT * FROM (%1) AS years"));
        for (const QVariantList& p : pairs) {
            const QDate reg = storedDate(p.value(0));
            const QDate done = storedDate(p.value(1));
            // Working days are counted after reg up to and including done. For example, registered
            // on a Friday and answered the next Monday gives 1 in a week with no holidays or
            // marks.
            if (reg.isValid() && done.isValid())
                ++counts[calendar.workingDaysBetween(reg, done)];
            else
                ++undated;
        }
        // As the calendar-day report does, rows without a registration date come first, blank.
        if (undated > 0)
            rows.append({undated, QVariant()});
        // std::map keeps day counts ascending, matching the ORDER BY of the calendar-day branch.
        for (const auto& [days, n] : counts)
            rows.append({n, days});
    }
    step(1, 2);
    Workbook& wb = startBook(Workbook::blank());
    wb.setRowBold(1);
    wb.setRowBold(2);
    wb.setSheetName(QStringLiteral("Отчёт о сроках исполнения"));
    wb.setText(1, 1, QStringLiteral("Отчёт о сроках исполнения с ") + dmy(start) + QStringLiteral(" по ") + dmy(end));
    if (!subtitle.isEmpty())
        wb.setText(2, 1, subtitle);
    wb.setText(3, 1, workingDays ? QStringLiteral("Срок в рабочих днях") : QStringLiteral("Срок в днях"));
    wb.setText(3, 2, QStringLiteral("Исполнено обращений"));
    wb.setColumnWidth(1, 12);
    wb.setColumnWidth(2, 15);
    int row = 4;
    for (const QVariantList& r : rows) {
        const QVariant due = r.value(1);
        // A NULL day count leaves column 1 blank. A whole number is written as an integer, and
        // anything else, such as a fractional day-number difference, as a decimal.
        if (due.isValid()) {
            const double d = due.toDouble();
            if (d == std::floor(d))
                wb.setInteger(row, 1, qint64(d));
            else
                wb.setNumber(row, 1, d);
        }
        wb.setInteger(row, 2, num(r.value(0)));
        ++row;
    }
    step(2, 2);
}

void Reports::BuildExecutivesReport(const QList<int>& executives, int kind, const QDate& start, const QDate& end)
{
    m_book.reset();
    Workbook& wb = startBook(Workbook::blank());
    wb.setSheetName(QStringLiteral("Отчёт об исполнении запросов"));
    wb.setColumnWidth(1, 18);
    wb.setText(1, 1, QStringLiteral("Отчёт с ") + dmy(start) + QStringLiteral(" по ") + dmy(end));
    // With no executives only the title is written, since the IN list below needs at least one
    // value.
    if (executives.isEmpty())
        return;

    QString filter;
    QVariantList params;
    QStringList marks;
    for (int id : executives) {
        marks << QStringLiteral("?");
        params << id;
    }
    // The bind order follows the statement text: executive ids for the IN list first, then the
    // period, then the kind.
    params << start << end;
    if (kind > 0) {
        filter = QStringLiteral(" AND i.inquiry_type = ?");
        params << kind;
    }
    // Every executive assigned to an inquiry counts it once, however often he is listed.
    QString outer = QStringLiteral("SELECT user_id, COUNT(*)");
    for (int code = 1; code <= 8; ++code)
        outer += QStringLiteral(", SUM(CAST((result_id = %1) AS INTEGER))").arg(code);
    // Columns: 0 user, 1 all, 2 to 9 result codes 1 to 8, 10 priced, 11 documents, 12 used.
    outer += QStringLiteral(", SUM(CAST((price > 0) AS INTEGER)), SUM(docs_count), SUM(used_count) FROM (%1) AS years GROUP BY user_id");
    QHash<int, QVariantList> byUser;
    for (const QVariantList& r : overYears(
             start.year(), end.year(),
             QStringLiteral("SELECT e.user_id, i.result_id, i.price, i.docs_count, i.used_count FROM inquiries{y} i "
                            "JOIN (SELECT DISTINCT inquiry_id, user_id FROM executives{y} WHERE user_id IN (") +
                 marks.join(u',') + QStringLiteral(")) e ON e.inquiry_id = i.id WHERE i.result_date BETWEEN ? AND ?") + filter,
             params, outer))
        byUser.insert(r.value(0).toInt(), r);
    const int total = int(executives.size()) + 1;
    step(1, total);

    static const char* const labels[] = {"Исполнено",     "Положительных", "Отрицательных",   "Пересылка",
                                         "Промежуточный", "Нет документов", "Уточнение",     "Отказ",          "Из них платных",
                                         "Просмотрено дел", "Использовано дел", "Консультаций"};
    for (int i = 0; i < executives.size(); ++i) {
        const int c = i + 2;
        wb.setText(2, c, visibleUserName(executives[i]));
        wb.autoFitColumn(c);
        // The row labels are written only once, together with the first executive's column.
        if (i == 0) {
            int row = 4;
            for (const char* label : labels)
                wb.setText(row++, 1, QString::fromUtf8(label));
        }
        const QVariantList r = byUser.value(executives[i]);
        auto v = [&r](int k) { return num(r.value(k)); };
        auto code = [&](int k) { return v(1 + k); };
        // The executed count leaves out codes 6 and 7; code 6 is shown separately in row 15 and
        // code 7 in row 11.
        wb.setInteger(4, c, v(1) - code(7) - code(6));
        wb.setInteger(5, c, code(1));
        wb.setInteger(6, c, code(2));
        wb.setInteger(7, c, code(8));
        wb.setInteger(8, c, code(3));
        wb.setInteger(9, c, code(4));
        wb.setInteger(10, c, code(5));
        wb.setInteger(11, c, code(7));
        wb.setInteger(12, c, v(10));
        wb.setInteger(13, c, v(11));
        wb.setInteger(14, c, v(12));
        wb.setInteger(15, c, code(6));
        step(i + 2, total);
    }
}

void Reports::BuildDocsUsageReport(int kind, int executive, const QDate& start, const QDate& end)
{
    m_book.reset();
    QString filter;
    QVariantList params{start, end};
    if (kind > 0) {
        filter += QStringLiteral(" AND i.inquiry_type = ?");
        params << kind;
    }
    if (executive > 0) {
        // The inquiry's responsible executive, as in the other reports.
        filter += QStringLiteral(" AND i.user_id = ?");
        params << executive;
    }
    // A subquery in place of a shared view: nothing is left behind in the database by a failed
    // or concurrent run.
    const QString perYear = QStringLiteral("SELECT d.fund_num, d.opis FROM documents{y} d JOIN inquiries{y} i "
                                           "ON i.id = d.inquiry_id WHERE i.result_date BETWEEN ? AND ?") + filter;
    // The same per-year query runs twice: once for counts per fund, largest first, and once for
    // counts per fund and inventory.
    const QList<QVariantList> funds = overYears(
        start.year(), end.year(), perYear, params,
        QStringLiteral("SELECT fund_num, COUNT(*) AS quantity FROM (%1) AS years GROUP BY fund_num ORDER BY quantity DESC, fund_num"));
    step(1, 3);
    const QList<QVariantList> inventories =
        overYears(start.year(), end.year(), perYear, params,
                  QStringLiteral("SELECT fund_num, opis, COUNT(*) AS quantity FROM (%1) AS years GROUP BY fund_num, opis "
                                 "ORDER BY fund_num, opis"));
    step(2, 3);
    // Inventories are grouped by storedKey of their fund, so a NULL fund and an empty-text fund
    // stay apart. The pointers refer into inventories, which is not changed afterwards.
    QHash<QString, QList<const QVariantList*>> byFund;
    for (const QVariantList& r : inventories)
        byFund[storedKey(r.value(0))].append(&r);

    Workbook& wb = startBook(Workbook::blank());
    wb.setRowBold(1);
    wb.setSheetName(QStringLiteral("Отчёт об использовании док-тов"));
    wb.setColumnLeftAligned(1);
    wb.setColumnLeftAligned(2);
    wb.setText(1, 1, QStringLiteral("Фонд"));
    wb.setText(1, 2, QStringLiteral("Опись"));
    wb.setText(1, 3, QStringLiteral("Кол-во использований"));
    // Empty text, a single space or two spaces count as not given and show the placeholder.
    auto shown = [](const QVariant& v, const QString& none) {
        const QString t = v.toString();
        return (t.isEmpty() || t == QStringLiteral(" ") || t == QStringLiteral("  ")) ? none : t;
    };
    int row = 2;
    // Each fund row carries its total in column 3 and is followed directly by one row per
    // inventory with its count. No blank row separates funds.
    for (const QVariantList& fund : funds) {
        wb.setText(row, 1, shown(fund.value(0), QStringLiteral("не указан")));
        wb.setInteger(row, 3, num(fund.value(1)));
        for (const QVariantList* inv : byFund.value(storedKey(fund.value(0)))) {
            ++row;
            wb.setText(row, 2, shown(inv->value(1), QStringLiteral("не указана")));
            wb.setInteger(row, 3, num(inv->value(2)));
        }
        ++row;
    }
    step(3, 3);
}

QString Reports::BuildStatReport(int kind, int category, const QDate& start, const QDate& end, const QString& placeText,
                                 int executive, const QString& outPath)
{
    const QString templateFile = templatePath(QStringLiteral("table.html"));
    QString source;
    // The template is read as cp1251 text. If it cannot be read, the report stops before any file
    // is written.
    if (!cp1251::readTextFile(templateFile, &source))
        throw Error(QStringLiteral("Не удалось прочитать шаблон отчёта %1.").arg(templateFile));
    QString text;
    const QStringList lines = source.split(u'\n');
    // Line ends become CRLF, and the empty piece after a final newline is dropped so no line is
    // added. For example, "a\nb\n" becomes "a\r\nb\r\n".
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (i + 1 == lines.size() && line.isEmpty())
            break;
        text += line + QStringLiteral("\r\n");
    }

    const QString place = placeText.trimmed();
    QString filter;
    QVariantList params{start, end};
    if (kind > 0) {
        filter += QStringLiteral(" AND inquiry_type = ?");
        params << kind;
    }
    if (category > 0) {
        filter += QStringLiteral(" AND source_id = ?");
        params << category;
    }
    if (executive > 0) {
        // overYears also replaces this {y}, so each year's inquiries are checked against that same
        // year's executives table.
        filter += QStringLiteral(" AND id IN (SELECT inquiry_id FROM executives{y} WHERE user_id = ?)");
        params << executive;
    }
    const QString perYear = QStringLiteral("SELECT topic_id, inquiry_type, result_id, address FROM inquiries{y} "
                                           "WHERE +reg_date BETWEEN ? AND ?") + filter;
    // Cells: kind 1, other kinds, all, codes 1 to 4, no result yet.
    using Counts = std::array<qint64, 8>;
    // Per topic: 0 kind 1, 1 other kinds, 2 all, 3 to 6 result codes 1 to 4, 7 no result yet.
    QHash<qint64, Counts> byTopic;
    if (place.isEmpty()) {
        for (const QVariantList& r : overYears(
                 start.year(), end.year(), perYear, params,
                 QStringLiteral("SELECT topic_id, SUM(CAST((inquiry_type = 1) AS INTEGER)), SUM(CAST((COALESCE(inquiry_type, 0) <> 1) AS INTEGER)), COUNT(*), "
                                "SUM(CAST((result_id = 1) AS INTEGER)), SUM(CAST((result_id = 2) AS INTEGER)), SUM(CAST((result_id = 3) AS INTEGER)), SUM(CAST((result_id = 4) AS INTEGER)), "
                                "SUM(CAST((COALESCE(result_id, 0) = 0) AS INTEGER)) FROM (%1) AS years GROUP BY topic_id"))) {
            Counts c{};
            for (int i = 0; i < 8; ++i)
                c[size_t(i)] = num(r.value(i + 1));
            byTopic.insert(r.value(0).toLongLong(), c);
        }
    } else {
        // The engine folds only Latin letters: the place is matched here, Cyrillic case ignored.
        const QString wanted = place.toCaseFolded() + u',';
        // The outer query "%1" returns the union's rows unchanged and counting is done here, the
        // same way as in SQL: a NULL kind counts as another kind and a NULL result as no result.
        for (const QVariantList& r : overYears(start.year(), end.year(), perYear, params, QStringLiteral("%1"))) {
            if (!r.value(3).toString().toCaseFolded().contains(wanted))
                continue;
            Counts& c = byTopic[r.value(0).toLongLong()];
            const qint64 type = num(r.value(1)), result = num(r.value(2));
            c[type == 1 ? 0 : 1] += 1;
            c[2] += 1;
            if (result >= 1 && result <= 4)
                c[size_t(2 + result)] += 1;
            if (result == 0)
                c[7] += 1;
        }
    }
    step(1, 2);

    // Each table row holds the eight counts followed by two empty cells.
    auto rowText = [](const QString& head, const Counts& c) {
        QStringList cells;
        for (qint64 v : c)
            cells << QString::number(v);
        return QStringLiteral("\r\n<tr><th>") + head + QStringLiteral("</th><td>") + cells.join(QStringLiteral("</td><td>")) +
               QStringLiteral("</td><td>&nbsp;</td><td>&nbsp;</td></tr>");
    };
    QString rows;
    Counts totals{};
    // Rows follow v_topic in id order. Counts for topics not in the view appear in no row and in
    // no total.
    for (const QVariantList& topic : m_db.rows(QStringLiteral("SELECT id, topic_name FROM v_topic ORDER BY id"))) {
        const Counts c = byTopic.value(topic.value(0).toLongLong(), Counts{});
        for (size_t i = 0; i < c.size(); ++i)
            totals[i] += c[i];
        rows += rowText(htmlEscaped(topic.value(1).toString()), c);
    }
    rows += rowText(QStringLiteral("<b>Итого</b>"), totals);

    // The placeholder "{table-content}" is 15 characters long. A template without it gets the rows
    // at the very start.
    const qsizetype at = text.indexOf(QStringLiteral("{table-content}"));
    if (at >= 0)
        text.replace(at, 15, rows);
    else
        text.prepend(rows);
    // The 17-character location comment becomes a heading only when a place was given; otherwise
    // it stays in the file unchanged.
    const qsizetype loc = text.indexOf(QStringLiteral("<!--{location}-->"));
    if (!place.isEmpty() && loc >= 0)
        text.replace(loc, 17, QStringLiteral("<h2>") + htmlEscaped(place) + QStringLiteral("</h2>"));

    // With no outPath the file goes to report.html in the base folder. The path actually written
    // is returned.
    const QString path = outPath.isEmpty() ? m_base + QStringLiteral("/report.html") : outPath;
    cp1251::writeFileAtomically(path, cp1251::encode(text));
    step(2, 2);
    return path;
}

} // namespace velmora
