/*
 * Copies the rows of the journal's dataset into a nine-column workbook. Topic and result ids are
 * replaced with names from the topic and result datasets, and stored dates become dd.MM.yyyy text.
 * Values are read by row index through valueAt, so the dataset's cursor stays where it was. The
 * progress callback is offered a chance to stop every 200 rows.
 */
#include "reports/JournalExport.h"

#include "data/DataModule.h"
#include "reports/Workbook.h"

#include <QHash>

namespace velmora {

namespace {

// Maps column 0 (the id) of each record to the text in nameCol. If an id repeats, the last
// record's name wins.
QHash<qint64, QString> names(const Dataset& list, int nameCol)
{
    QHash<qint64, QString> out;
    for (int r = 0; r < list.recordCount(); ++r)
        out.insert(list.valueAt(r, 0).toLongLong(), list.valueAt(r, nameCol).toString());
    return out;
}

QString shortDate(const QVariant& stored)
{
    // Only the first ten characters are parsed, so a stored value with a time, such as "2024-03-05
    // 10:00", becomes "05.03.2024". Anything unreadable gives an empty cell.
    const QDate d = QDate::fromString(stored.toString().left(10), QStringLiteral("yyyy-MM-dd"));
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

} // namespace

bool ExportJournal(DataModule& dm, const QString& path, const std::function<bool(int, int)>& progress)
{
    Dataset& q = *dm.zInquiry;
    auto book = Workbook::blank();
    const double widths[] = {8, 15, 25, 35, 25, 25, 12, 15, 12};
    for (int c = 0; c < 9; ++c)
        book->setColumnWidth(c + 1, widths[c]);
    for (int c : {3, 4, 5, 6})
        book->setColumnWrapText(c);
    book->setRowBold(2);
    const char* const headers[] = {"Рег. №", "Тема", "ФИО/Содержание", "Подробнее", "Заявитель",
                                   "Адрес", "Дата регистрации", "Результат", "Дата ответа"};
    for (int c = 0; c < 9; ++c)
        book->setText(2, c + 1, QString::fromUtf8(headers[c]));

    const QHash<qint64, QString> topics = names(*dm.zTopics, 1);
    const QHash<qint64, QString> results = names(*dm.zResults, 1);
    // Field positions are looked up once. The lambda v below indexes cols 0 to 10 in this order.
    const int cols[] = {q.fieldIndex(QStringLiteral("inquiry_type")), q.fieldIndex(QStringLiteral("reg_id")),
                        q.fieldIndex(QStringLiteral("count")),        q.fieldIndex(QStringLiteral("topic_id")),
                        q.fieldIndex(QStringLiteral("subject")),      q.fieldIndex(QStringLiteral("content")),
                        q.fieldIndex(QStringLiteral("declarant")),    q.fieldIndex(QStringLiteral("address")),
                        q.fieldIndex(QStringLiteral("reg_date")),     q.fieldIndex(QStringLiteral("result_id")),
                        q.fieldIndex(QStringLiteral("result_date"))};
    const int n = q.recordCount();
    bool stopped = false;
    for (int i = 0; i < n; ++i) {
        // The check runs before rows 0, 200, 400 and so on. A refusal stops before that row, and
        // the rows already placed are still saved below.
        if (progress && i % 200 == 0 && !progress(i, n)) {
            stopped = true;
            break;
        }
        // Row 1 is left empty and row 2 holds the headers, so record i goes to sheet row i + 3.
        const int r = i + 3;
        auto v = [&](int k) { return q.valueAt(i, cols[k]); };
        book->setText(r, 1, dm.FullRegNumber(v(0).toLongLong(), v(1).toLongLong(), v(2).toLongLong()));
        book->setText(r, 2, topics.value(v(3).toLongLong()));
        book->setText(r, 3, v(4).toString());
        book->setText(r, 4, v(5).toString());
        book->setText(r, 5, v(6).toString());
        book->setText(r, 6, v(7).toString());
        book->setText(r, 7, shortDate(v(8)));
        // When the id is not found among the results (as with no result), column 8 is left empty
        // rather than given an empty text.
        const QString result = results.value(v(9).toLongLong());
        if (!result.isEmpty())
            book->setText(r, 8, result);
        book->setText(r, 9, shortDate(v(10)));
    }
    for (int c : {1, 2, 7, 8, 9})
        book->autoFitColumn(c);
    book->setPageSetup();
    book->save(path);
    // The closing progress(n, n) is sent only after a full run, and its answer is ignored because
    // the file is already saved.
    if (progress && !stopped)
        progress(n, n);
    return !stopped;
}

} // namespace velmora
