/*
 * Turns chart counts into a one-sheet workbook and gives the file name it is saved under. Both use
 * dd.MM.yyyy dates, so the file name and the title in A1 show the same period.
 */
#include "reports/ChartBook.h"

namespace velmora {

namespace {
QString dmy(const QDate& d) { return d.toString(QStringLiteral("dd.MM.yyyy")); }
} // namespace

std::unique_ptr<Workbook> chartWorkbook(const QString& kindCaption, const QDate& start, const QDate& end,
                                        const QList<ChartGroup>& groups)
{
    auto book = Workbook::blank();
    book->setSheetName(QStringLiteral("Отчёт"));
    // Column A holds the group names and is widened to 30. Counts go in column B from row 2, one
    // row per group in the list's order.
    book->setText(1, 1, QStringLiteral("Отчёт за период с ") + dmy(start) + QStringLiteral(" по ") + dmy(end) +
                            QStringLiteral(". ") + kindCaption + QStringLiteral(" запросы"));
    book->setColumnWidth(1, 30);
    int row = 2;
    for (const ChartGroup& g : groups) {
        book->setText(row, 1, g.name);
        book->setNumber(row, 2, double(g.count));
        ++row;
    }
    return book;
}

QString chartWorkbookName(const QDate& start, const QDate& end)
{
    // The two dates are joined by an en dash (U+2013), not a hyphen.
    return QStringLiteral("Диаграмма ") + dmy(start) + QChar(0x2013) + dmy(end) + QStringLiteral(".xlsx");
}

} // namespace velmora
