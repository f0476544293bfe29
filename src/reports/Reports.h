#pragma once

#include "reports/Workbook.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>

namespace velmora {

class Database;

// Thrown between two steps of a report when the user stopped it.
struct ReportCancelled {};

// The period reports of the report window. Each reads the year tables with bound values,
// counts in SQL and writes its workbook (or, for the statistical report, report.html).
// A period that runs into another year reads every year table it touches; a year whose table
// is missing counts as no rows.
class Reports {
public:
    Reports(Database& db, const QString& baseFolder);
    ~Reports();

    // Called between steps with the steps done and the steps in all; returning false stops
    // the report (ReportCancelled), leaving what was written.
    std::function<bool(int done, int total)> progress;

    // Ids of 0 mean "no filter". Dates: both days included.
    void BuildPresidentReport(int kind, int category, const QDate& start, const QDate& end);
    void BuildTopicSummaryReport(int kind, int executive, const QDate& start, const QDate& end);
    void BuildIndicatorsReport(int kind, int executive, const QDate& start, const QDate& end);
    void BuildTopicsReport(int kind, int executive, const QDate& start, const QDate& end);
    void BuildTermsReport(int kind, int executive, const QDate& start, const QDate& end, bool workingDays = false);
    void BuildExecutivesReport(const QList<int>& executives, int kind, const QDate& start, const QDate& end);
    void BuildDocsUsageReport(int kind, int executive, const QDate& start, const QDate& end);
    // «Платные услуги»: inquiries with a price registered in the period, by service and by month.
    void BuildPaidReport(int kind, int executive, const QDate& start, const QDate& end);
    // Writes the page to `outPath` (default: report.html in the base folder) and returns its path.
    QString BuildStatReport(int kind, int category, const QDate& start, const QDate& end, const QString& place,
                            int executive, const QString& outPath = {});

    // The workbook of the last spreadsheet report as far as it got (also after an error);
    // nullptr before one was made.
    Workbook* book() const { return m_book.get(); }

private:
    QString templatePath(const QString& name);
    Workbook& startBook(std::unique_ptr<Workbook> book);
    void step(int done, int total);
    QString visibleUserName(int id);
    QString kindName(int id);
    QList<int> existingYears(int from, int to);
    // Runs `outer` (with %1 standing for the union of `perYear`, where {y} is the year) over
    // the year tables of the years; no table means no rows.
    QList<QVariantList> overYears(int from, int to, const QString& perYear, const QVariantList& params,
                                  const QString& outer);

    Database& m_db;
    QString m_base;
    std::unique_ptr<Workbook> m_book;
};

} // namespace velmora
