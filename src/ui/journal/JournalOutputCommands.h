#pragma once

#include <QDate>
#include <QPagedPaintDevice>

#include <functional>

class QPrinter;
class QWidget;

namespace velmora {

class DataModule;
class FilterBar;
class JournalView;

// The journal as shown, put on paper, into a PDF file or into a workbook: the rows, columns
// and "Отбор" come from the views, never from a second query of their own.
class JournalOutputCommands {
public:
    JournalOutputCommands(QWidget* window, const QDate& today, const JournalView* journal, const FilterBar* filters);

    void attach(DataModule* dm) { m_dm = dm; }
    // After the printer dialog; `setUp` (tests) points the printer at a file first.
    void print(const std::function<void(QPrinter&)>& setUp);
    void printPdf();
    void exportWorkbook();

private:
    bool printTo(QPagedPaintDevice& device);

    QWidget* m_window;
    QDate m_today;
    const JournalView* m_journal;
    const FilterBar* m_filters;
    DataModule* m_dm = nullptr;
};

} // namespace velmora
