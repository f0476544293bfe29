/*
 * Prints, saves as PDF and exports the journal for the main window. Paper and PDF output both go
 * through printTo, which draws the journal view's model in its print columns, headed by the
 * "Отбор" filter line, with a progress window. The workbook export instead hands the data module
 * to ExportJournal. Errors are caught by guarded and shown over the window.
 */
#include "ui/journal/JournalOutputCommands.h"

#include "app/Platform.h"
#include "data/DataModule.h"
#include "reports/JournalExport.h"
#include "reports/ReportRun.h"
#include "ui/widgets/DatasetModel.h"
#include "ui/Desktop.h"
#include "ui/journal/FilterBar.h"
#include "ui/Guard.h"
#include "ui/journal/JournalPrint.h"
#include "ui/journal/JournalView.h"
#include "ui/widgets/ProgressWindow.h"

#include <QDir>
#include <QFileInfo>
#include <QPrinter>
#include <QPrinterInfo>

namespace velmora {

JournalOutputCommands::JournalOutputCommands(QWidget* window, const QDate& today, const JournalView* journal, const FilterBar* filters)
    : m_window(window), m_today(today), m_journal(journal), m_filters(filters)
{
}

bool JournalOutputCommands::printTo(QPagedPaintDevice& device)
{
    ProgressWindow progress(m_window, QStringLiteral("Печать журнала"), QStringLiteral("Печать журнала..."));
    return PrintJournal(device, *m_journal->model(), m_journal->printColumns(), m_filters->filterLine(), progress.step());
}

void JournalOutputCommands::print(const std::function<void(QPrinter&)>& setUp)
{
    // With a set-up callback, printing goes on even with no printer installed, leaving the printer
    // to that callback and the print dialog.
    if (QPrinterInfo::availablePrinters().isEmpty() && !setUp) {
        Desktop::instance().message(m_window, QStringLiteral("Печать журнала"),
                                    QStringLiteral("Принтер не найден. Установите принтер или выберите печать журнала в PDF."),
                                    Desktop::Icon::Warning);
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    if (setUp)
        setUp(printer);
    // Set after setUp, so landscape overrides any orientation the callback chose.
    printer.setPageOrientation(QPageLayout::Landscape);
    // If the user cancels the dialog, the call returns with no message.
    if (!Desktop::instance().choosePrinter(m_window, printer))
        return;
    guarded(m_window, [&] {
        // When printTo reports false, the job is aborted, so a partly drawn journal is not
        // printed.
        if (!printTo(printer))
            printer.abort();
    });
}

void JournalOutputCommands::printPdf()
{
    QString path = Desktop::instance().chooseSaveFile(m_window, QStringLiteral("Печать журнала в PDF"),
                                                      QDir(m_dm->values().baseFolder).filePath(QStringLiteral("Журнал.pdf")),
                                                      QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    // A missing or different suffix gets ".pdf" added: "Журнал" becomes "Журнал.pdf" and
    // "Журнал.txt" becomes "Журнал.txt.pdf", while "Журнал.PDF" stays as it is.
    if (QFileInfo(path).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) != 0)
        path += QStringLiteral(".pdf");
    guarded(m_window, [&] {
        // Written beside the target and renamed when whole: a cancelled print leaves no half file.
        const QString partial = path + QStringLiteral(".part");
        bool done = false;
        {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(partial);
            printer.setPageSize(QPageSize(QPageSize::A4));
            printer.setPageOrientation(QPageLayout::Landscape);
            done = printTo(printer);
        }
        if (!done) {
            QFile::remove(partial);
            return;
        }
        // One step, so an earlier PDF of that name is never lost on the way.
        if (!platform::renameOver(partial, path)) {
            QFile::remove(partial);
            // Thrown inside guarded, so the user sees this message.
            throw Error(QStringLiteral("Не удалось записать файл %1.").arg(path));
        }
        Desktop::instance().openDocumentOrTell(m_window, path);
    });
}

void JournalOutputCommands::exportWorkbook()
{
    const QString path = uniqueFilePath(reportOutputFolder(m_dm->values().tempFolder),
                                        QStringLiteral("Журнал %1.xlsx").arg(m_today.toString(QStringLiteral("dd.MM.yyyy"))));
    bool written = false;
    {
        ProgressWindow progress(m_window, QStringLiteral("Экспорт"), QStringLiteral("Экспорт журнала..."));
        written = guarded(m_window, [&] { ExportJournal(*m_dm, path, progress.step()); });
    }
    // What was written is opened, as far as it got.
    if (written || QFileInfo::exists(path))
        Desktop::instance().openDocumentOrTell(m_window, path);
}

} // namespace velmora
