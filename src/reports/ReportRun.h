#pragma once

#include <QDate>
#include <QList>
#include <QString>

namespace velmora {

class Reports;

// The report window's items, in its order.
enum ReportKind {
    StatReport = 0,
    PresidentReport = 1,
    TopicsReport = 2,
    IndicatorsReport = 3,
    ExecutivesReport = 4,
    TermsReport = 5,
    DocsUsageReport = 6,
    TopicSummaryReport = 7,
    PaidReport = 8,
};
constexpr int kReportKinds = 9;

// "Статистический", "Президентский", ... as the report window lists them.
QString reportKindTitle(int kind);
// The short names of the report command: stat, president, topics, indicators, executives,
// terms, docs, summary, paid; -1 for none.
int reportKindFromName(const QString& name);
QString reportKindName(int kind);

struct ReportRequest {
    int kind = TopicSummaryReport;
    int inquiryType = 0; // 0: every kind
    int category = 0;    // source id, 0: every category
    int executive = 0;   // 0: every executive
    QList<int> executives; // the executives report's columns
    QDate start, end;
    QString place; // the statistical report's place filter
    bool workingDays = false; // the terms report counts working days, not calendar days
};

// "Сводный по темам 01.01.2026–12.12.2026.xlsx" (.html for the statistical report).
QString reportFileName(const ReportRequest& request);
// Where workbooks for the user go: the TEMP folder of Inquiry's environment when it exists,
// otherwise the system's temporary folder.
QString reportOutputFolder(const QString& tempFolder);
// `fileName` in the folder, or "name (2).ext", "name (3).ext", ... when it is taken.
QString uniqueFilePath(const QString& folder, const QString& fileName);

// Runs the report and writes its file to outPath. A spreadsheet report that stops on an error or
// is cancelled still writes its workbook as far as it got; the error (or ReportCancelled) then
// goes on to the caller. Nothing is written when the report stopped before making a workbook.
void runReport(Reports& reports, const ReportRequest& request, const QString& outPath);

} // namespace velmora
