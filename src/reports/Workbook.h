#pragma once

#include <QByteArray>
#include <QDate>
#include <QMap>
#include <QSet>
#include <QString>

#include <memory>

namespace velmora {

// A money amount, written as a number with a currency format.
struct Money {
    double amount = 0;
};

// Writes an Office Open XML workbook (.xlsx) into its first worksheet, the way the reports drive
// a spreadsheet program: from a template or blank, cell by cell. A template's own content stays
// as it is except in the cells written; its formulas are recalculated when the file is opened.
class Workbook {
public:
    Workbook();
    ~Workbook();
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    // A workbook with one blank sheet.
    static std::unique_ptr<Workbook> blank();
    // A workbook made from a template file. Throws velmora::Error when it cannot be read.
    static std::unique_ptr<Workbook> fromTemplate(const QString& path);
    static std::unique_ptr<Workbook> fromBytes(const QByteArray& xlsx, const QString& nameForErrors);

    // Cut to 31 characters and stripped of the characters spreadsheet programs refuse.
    static QString safeSheetName(const QString& name);

    void setSheetName(const QString& name);
    QString sheetName() const;

    // Rows and columns count from 1.
    void setText(int row, int col, const QString& text);
    void setInteger(int row, int col, qint64 value);
    void setNumber(int row, int col, double value);
    void setMoney(int row, int col, Money value);
    // A sum in whole kopecks, written as its exact decimal (no rounding on the way).
    void setKopecks(int row, int col, qint64 kopecks);
    void setDate(int row, int col, const QDate& date);

    void setColumnWidth(int col, double widthInCharacters);
    // Width from the longest value written in the column.
    void autoFitColumn(int col);
    void setColumnLeftAligned(int col);
    void setColumnWrapText(int col);
    void setRowBold(int row);
    // Landscape, one page wide, grid lines printed.
    void setPageSetup();

    // Writes the file through a temporary file, so a failure leaves no half workbook behind.
    void save(const QString& path);
    QByteArray toBytes();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// "A1" style reference of a cell.
QString cellReference(int row, int col);

} // namespace velmora
