/*
 * Maps report kinds to their titles and command names, builds output file names and free paths,
 * and runs one report through Reports. A kind number is an index into kKinds, whose entries follow
 * ReportKind order. runReport picks the Build method by kind and saves the resulting workbook,
 * except for the statistical report, which writes its HTML file itself.
 */
#include "reports/ReportRun.h"

#include "reports/Reports.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace velmora {

namespace {

struct KindInfo {
    const char* title;
    const char* name;
};
// Entries must stay in ReportKind order, because the enum value is the index.
const KindInfo kKinds[kReportKinds] = {
    {"Статистический", "stat"},          {"Президентский", "president"},
    {"О темах запросов", "topics"},      {"По показателям", "indicators"},
    {"По исполнителям", "executives"},   {"О сроках исполнения", "terms"},
    {"Об использовании документов", "docs"}, {"Сводный по темам", "summary"},
    {"Платные услуги", "paid"},
};

} // namespace

QString reportKindTitle(int kind)
{
    // A kind outside 0 to 8 gives an empty title; reportKindName below does the same.
    return kind >= 0 && kind < kReportKinds ? QString::fromUtf8(kKinds[kind].title) : QString();
}

QString reportKindName(int kind)
{
    return kind >= 0 && kind < kReportKinds ? QString::fromUtf8(kKinds[kind].name) : QString();
}

int reportKindFromName(const QString& name)
{
    // Names must match exactly, including case.
    for (int k = 0; k < kReportKinds; ++k)
        if (name == QLatin1String(kKinds[k].name))
            return k;
    return -1;
}

QString reportFileName(const ReportRequest& r)
{
    // For example, kind 2 from 1 to 31 March 2026 gives "О темах запросов
    // 01.03.2026–31.03.2026.xlsx".
    return reportKindTitle(r.kind) + u' ' + r.start.toString(QStringLiteral("dd.MM.yyyy")) + QChar(0x2013) +
           r.end.toString(QStringLiteral("dd.MM.yyyy")) +
           (r.kind == StatReport ? QStringLiteral(".html") : QStringLiteral(".xlsx"));
}

QString reportOutputFolder(const QString& tempFolder)
{
    // The given folder is used only when it is non-empty and names an existing directory.
    return !tempFolder.isEmpty() && QFileInfo(tempFolder).isDir() ? tempFolder : QDir::tempPath();
}

QString uniqueFilePath(const QString& folder, const QString& fileName)
{
    const QFileInfo info(fileName);
    const QString stem = info.completeBaseName(), suffix = info.suffix();
    QString path = folder + u'/' + fileName;
    // Numbering starts at 2: with "a.xlsx" and "a (2).xlsx" already present, the result is "a
    // (3).xlsx". The stem comes from completeBaseName, so only the last suffix is split off.
    for (int n = 2; QFile::exists(path); ++n)
        path = folder + u'/' + stem + QStringLiteral(" (%1).").arg(n) + suffix;
    return path;
}

void runReport(Reports& reports, const ReportRequest& r, const QString& outPath)
{
    // The statistical report writes its own HTML file to outPath and has no workbook to save.
    if (r.kind == StatReport) {
        reports.BuildStatReport(r.inquiryType, r.category, r.start, r.end, r.place, r.executive, outPath);
        return;
    }
    try {
        switch (r.kind) {
        case PresidentReport: reports.BuildPresidentReport(r.inquiryType, r.category, r.start, r.end); break;
        case TopicsReport: reports.BuildTopicsReport(r.inquiryType, r.executive, r.start, r.end); break;
        case IndicatorsReport: reports.BuildIndicatorsReport(r.inquiryType, r.executive, r.start, r.end); break;
        case ExecutivesReport: reports.BuildExecutivesReport(r.executives, r.inquiryType, r.start, r.end); break;
        case TermsReport: reports.BuildTermsReport(r.inquiryType, r.executive, r.start, r.end, r.workingDays); break;
        case DocsUsageReport: reports.BuildDocsUsageReport(r.inquiryType, r.executive, r.start, r.end); break;
        case PaidReport: reports.BuildPaidReport(r.inquiryType, r.executive, r.start, r.end); break;
        // TopicSummaryReport, and any kind not listed above, falls through to the summary report.
        default: reports.BuildTopicSummaryReport(r.inquiryType, r.executive, r.start, r.end); break;
        }
    } catch (...) {
        // What was written stays: the user gets the workbook as far as it got, then the error.
        if (Workbook* book = reports.book())
            book->save(outPath);
        throw;
    }
    // book() is not checked here because every listed Build method has started a workbook by the
    // time it returns normally.
    reports.book()->save(outPath);
}

} // namespace velmora
