#pragma once

#include <QList>
#include <QString>

#include <functional>

class QAbstractItemModel;
class QPagedPaintDevice;

namespace velmora {

// The journal on paper: the heading, the "Отбор" line when one is chosen, the grid's columns in
// their order and proportions with rows as tall as their text and the titles repeated on every
// page, "Итого запросов: N" under the grid and page numbers in the footer. Drawn from the grid's
// model, so the window's grid is never touched and nothing needs restoring. A column is never
// narrower than its longest word (a date, a number, "Положительный"), so words break only
// where they may; only a page too narrow for all of them breaks inside words.
struct JournalPrintColumn {
    int column;    // of the model
    double weight; // share of the page width
    QString title; // as printed; empty: the model's title
};

// `progress(done, total)` returning false abandons the print; returns false then.
bool PrintJournal(QPagedPaintDevice& device, const QAbstractItemModel& model, const QList<JournalPrintColumn>& columns,
                  const QString& filterLine, const std::function<bool(int, int)>& progress = {});

} // namespace velmora
