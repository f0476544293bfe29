/*
 * Lays out change history events on one sheet and saves it straight to the given path. Row 1 is a
 * bold title and row 2 the chain head. Row 4 holds bold column titles, and from row 5 there is one
 * row per event, in the order of the vector given.
 */
#include "reports/HistoryExport.h"

#include "data/history/HistoryText.h"
#include "reports/Workbook.h"

namespace velmora {

void ExportHistory(const std::vector<history::Event>& events, const HistoryText& text, const history::Head& head,
                   const QString& path)
{
    auto book = Workbook::blank();
    book->setSheetName(QStringLiteral("Журнал изменений"));
    book->setText(1, 1, QStringLiteral("Журнал изменений"));
    book->setRowBold(1);
    book->setText(2, 1, QStringLiteral("Вершина цепочки истории: %1").arg(head.text()));
    const QStringList titles{QStringLiteral("№"),   QStringLiteral("Дата и время"), QStringLiteral("Пользователь"),
                             QStringLiteral("Действие"), QStringLiteral("Год"),      QStringLiteral("Рег. №"),
                             QStringLiteral("Описание")};
    for (int c = 0; c < titles.size(); ++c)
        book->setText(4, c + 1, titles[c]);
    book->setRowBold(4);
    int row = 5;
    for (const history::Event& e : events) {
        book->setInteger(row, 1, e.id);
        book->setText(row, 2, HistoryText::when(e));
        book->setText(row, 3, e.userName);
        book->setText(row, 4, HistoryText::actionName(e.action));
        book->setInteger(row, 5, e.year);
        book->setText(row, 6, e.regNum);
        book->setText(row, 7, text.what(e));
        ++row;
    }
    // Columns 1 to 6 are fitted to their contents. The description in column 7 is not fitted: it
    // gets a fixed width of 90 and wraps its text.
    for (int c = 1; c <= 6; ++c)
        book->autoFitColumn(c);
    book->setColumnWidth(7, 90);
    book->setColumnWrapText(7);
    book->setPageSetup();
    book->save(path);
}

} // namespace velmora
