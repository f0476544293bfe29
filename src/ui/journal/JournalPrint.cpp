/*
 * Draws the journal grid's model onto a paged device: a heading, an optional filter line, a
 * bordered grid whose title row repeats at the top of each page, a total line and a centred page
 * number in every page's footer. PrintJournal sets fixed fonts against the device, gets integer
 * column widths that fill the printable width from columnWidths, then lays rows top to bottom and
 * calls Pages::newPage when the next row would cross into the footer band. Pages keeps the page
 * count and footer geometry and shares the caller's painter. newPage stamps only the page it
 * leaves, so the last page needs its own finishPage call. Progress is polled every 50 rows and can
 * cancel the print.
 */
#include "ui/journal/JournalPrint.h"

#include <QAbstractItemModel>
#include <QFont>
#include <QFontMetrics>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QRegularExpression>
#include <QTextOption>

#include <cmath>

namespace velmora {

namespace {

const QString kHeading = QStringLiteral("Журнал регистрации обращений граждан");

// Holds references to the device and the caller's painter, so it must not outlive either; it keeps
// the drawable size, the footer band height and the number printed on the current page.
class Pages {
public:
    Pages(QPagedPaintDevice& device, QPainter& painter) : m_device(device), m_p(painter)
    {
        // The drawable area in device pixels at the device's logical DPI; all y positions in
        // PrintJournal run from 0 to bottom() inside it.
        const QRect paint = device.pageLayout().paintRectPixels(device.logicalDpiX());
        m_width = paint.width();
        m_height = paint.height();
        QFont footer(QStringLiteral("Tahoma"));
        footer.setPointSizeF(8);
        m_footerFont = footer;
        // The footer band is two lines of the footer font tall; bottom() keeps every row above it.
        m_footerHeight = QFontMetrics(footer, &device).height() * 2;
    }
    int width() const { return m_width; }
    int bottom() const { return m_height - m_footerHeight; }
    void finishPage()
    {
        // save/restore keeps the caller's current font and pen, because PrintJournal carries on
        // drawing after a page break.
        m_p.save();
        m_p.setFont(m_footerFont);
        m_p.drawText(QRect(0, m_height - m_footerHeight, m_width, m_footerHeight), Qt::AlignCenter,
                     QStringLiteral("Страница %1").arg(m_page));
        m_p.restore();
    }
    void newPage()
    {
        // The page is stamped before the device advances and the count rises only afterwards, so
        // the first page's footer reads 1, the second 2, and so on.
        finishPage();
        m_device.newPage();
        ++m_page;
    }

private:
    QPagedPaintDevice& m_device;
    QPainter& m_p;
    int m_width = 0;
    int m_height = 0;
    int m_footerHeight = 0;
    int m_page = 1;
    QFont m_footerFont;
};

// The widths of the columns on a page `pageWidth` wide: each column's share by its weight, but
// at least its longest word (of the title and of every cell) so that nothing breaks inside a
// word; the columns wider than that give up room in proportion to their share.
QList<int> columnWidths(QPagedPaintDevice& device, const QAbstractItemModel& model,
                        const QList<JournalPrintColumn>& columns, const QStringList& titles, const QFont& body,
                        const QFont& bold, int pageWidth, int pad)
{
    const int n = int(columns.size());
    const QFontMetrics bodyMetrics(body, &device);
    const QFontMetrics titleMetrics(bold, &device);
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // Measuring every word of every row is slow for a long journal: only the words about as
    // long as the longest one so far can be the widest.
    QList<int> least(n, 0);
    QList<int> longest(n, 0);
    QList<QStringList> candidates(n);
    for (int i = 0; i < n; ++i) {
        for (const QString& w : titles[i].split(blanks, Qt::SkipEmptyParts))
            least[i] = qMax(least[i], titleMetrics.horizontalAdvance(w));
        for (int r = 0; r < model.rowCount(); ++r) {
            const QString text = model.data(model.index(r, columns[i].column), Qt::DisplayRole).toString();
            for (const QString& w : text.split(blanks, Qt::SkipEmptyParts)) {
                // Character count stands in for pixel width. A word more than 3 characters shorter
                // than the longest seen so far cannot be the widest: with longest 12, a 8-letter
                // word is skipped (8+3 < 12) and a 9-letter word is kept.
                if (w.size() + 3 < longest[i])
                    continue;
                longest[i] = qMax(longest[i], int(w.size()));
                candidates[i] << w;
            }
        }
        // Candidates taken early, while longest was still small, are checked again against the
        // final longest, so only the near-longest words are measured in pixels.
        for (const QString& w : candidates[i])
            if (w.size() + 3 >= longest[i])
                least[i] = qMax(least[i], bodyMetrics.horizontalAdvance(w));
        // Room for the padding on both sides of the cell text, plus 2 pixels.
        least[i] += 2 * pad + 2;
    }

    double total = 0;
    for (const auto& c : columns)
        total += c.weight > 0 ? c.weight : 1;
    QList<double> share(n);
    for (int i = 0; i < n; ++i)
        share[i] = (columns[i].weight > 0 ? columns[i].weight : 1) / total;
    int leastTotal = 0;
    for (int w : least)
        leastTotal += w;
    QList<double> width(n);
    // Pure scaling by need: least widths 300 and 500 on a 600-pixel page give 225 and 375.
    if (leastTotal >= pageWidth) {
        // No room for every word: the words break, each column in proportion to its need.
        for (int i = 0; i < n; ++i)
            width[i] = double(pageWidth) * least[i] / qMax(1, leastTotal);
    } else {
        // Columns held at their least width leave the rest to the others, by their shares.
        QList<bool> held(n, false);
        // Each pass shares the width not taken by held columns among the unheld ones; a column
        // that falls below its least width is held there, and the pass repeats. Every repeat holds
        // at least one more column, so the loop ends after at most n passes. Example, page 1000,
        // equal shares, least 700 and 100: pass one gives 500 and 500 and holds the first; pass
        // two gives the second 300, leaving 700 and 300.
        for (bool changed = true; changed;) {
            changed = false;
            double freeShare = 0;
            double freeWidth = pageWidth;
            for (int i = 0; i < n; ++i) {
                if (held[i])
                    freeWidth -= least[i];
                else
                    freeShare += share[i];
            }
            for (int i = 0; i < n; ++i) {
                if (held[i])
                    continue;
                width[i] = freeShare > 0 ? freeWidth * share[i] / freeShare : 0;
                if (width[i] < least[i]) {
                    held[i] = true;
                    changed = true;
                }
            }
        }
        // A held column's width from its last pass is below its least, so it is set to exactly
        // that least width here.
        for (int i = 0; i < n; ++i)
            if (held[i])
                width[i] = least[i];
    }
    QList<int> out;
    double x = 0;
    for (int i = 0; i < n; ++i) {
        // Each width is the difference between truncated running edges, so rounding never
        // accumulates: three columns of 33.3 give 33, 33 and 33, and the edges stay within a pixel
        // of the exact ones.
        out << int(x + width[i]) - int(x);
        x += width[i];
    }
    return out;
}

} // namespace

bool PrintJournal(QPagedPaintDevice& device, const QAbstractItemModel& model, const QList<JournalPrintColumn>& columns,
                  const QString& filterLine, const std::function<bool(int, int)>& progress)
{
    QPainter p;
    // If the painter cannot start on the device, nothing is drawn and the print reports failure.
    if (!p.begin(&device))
        return false;
    Pages pages(device, p);
    QFont body(QStringLiteral("Tahoma"));
    body.setPointSizeF(8);
    QFont bold = body;
    bold.setBold(true);
    QFont heading(QStringLiteral("Arial"));
    heading.setPointSizeF(12);
    heading.setBold(true);
    // The cell padding is a fifth of a body line plus 1, so it is at least one pixel even for a
    // tiny font.
    const int pad = QFontMetrics(body, &device).height() / 5 + 1;

    QStringList titles;
    for (const auto& c : columns)
        titles << (c.title.isEmpty() ? model.headerData(c.column, Qt::Horizontal, Qt::DisplayRole).toString() : c.title);
    const QList<int> width = columnWidths(device, model, columns, titles, body, bold, pages.width(), pad);
    QList<int> left;
    int x = 0;
    for (int w : width) {
        left << x;
        x += w;
    }

    // A word longer than its column (a long result name) breaks inside rather than being cut.
    QTextOption wrap(Qt::AlignLeft | Qt::AlignTop);
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // A row is as tall as its tallest wrapped cell, but at least one body line, plus padding above
    // and below. The 1<<20 height leaves the box effectively unbounded, so boundingRect reports
    // the full wrapped height. A column narrower than its padding is still measured at width 1.
    // This also leaves the painter set to the given font.
    auto rowHeight = [&](const QStringList& texts, const QFont& font) {
        p.setFont(font);
        int h = QFontMetrics(font, &device).height();
        for (int i = 0; i < texts.size(); ++i)
            h = qMax(h, int(std::ceil(p.boundingRect(QRectF(0, 0, qMax(1, width[i] - 2 * pad), 1 << 20), texts[i], wrap).height())));
        return h + 2 * pad;
    };
    auto drawRow = [&](int y, int h, const QStringList& texts, const QFont& font) {
        p.setFont(font);
        for (int i = 0; i < texts.size(); ++i) {
            const QRect cell(left[i], y, width[i], h);
            p.drawRect(cell);
            p.drawText(QRectF(cell.adjusted(pad, pad, -pad, -pad)), texts[i], wrap);
        }
    };

    const int titleHeight = rowHeight(titles, bold);

    int y = 0;
    p.setFont(heading);
    const int headingHeight = QFontMetrics(heading, &device).height() * 2;
    p.drawText(QRect(0, y, pages.width(), headingHeight), Qt::AlignHCenter | Qt::AlignTop, kHeading);
    y += headingHeight;
    if (!filterLine.isEmpty()) {
        p.setFont(body);
        const int h = QFontMetrics(body, &device).height() * 2;
        p.drawText(QRect(0, y, pages.width(), h), Qt::AlignLeft | Qt::AlignTop, filterLine);
        y += h;
    }
    drawRow(y, titleHeight, titles, bold);
    y += titleHeight;

    const int rows = model.rowCount();
    for (int r = 0; r < rows; ++r) {
        // Progress is asked at rows 0, 50, 100 and so on; a false answer ends the painter and
        // returns false, and the pages already drawn stay on the device.
        if (progress && r % 50 == 0 && !progress(r, rows)) {
            p.end();
            return false;
        }
        QStringList texts;
        for (const auto& c : columns)
            texts << model.data(model.index(r, c.column), Qt::DisplayRole).toString();
        // Capping the height at one page minus the title row guarantees that a row moved to a
        // fresh page fits below the repeated titles.
        const int h = qMin(rowHeight(texts, body), pages.bottom() - titleHeight);
        // The heading and filter line appear only on the first page; later pages start straight
        // with the title row.
        if (y + h > pages.bottom()) {
            pages.newPage();
            y = 0;
            drawRow(y, titleHeight, titles, bold);
            y += titleHeight;
        }
        drawRow(y, h, texts, body);
        y += h;
    }
    const QString totalLine = QStringLiteral("Итого запросов: %1").arg(rows);
    p.setFont(bold);
    const int totalHeight = QFontMetrics(bold, &device).height() * 2;
    // The total needs two bold lines of room and is drawn a third of the way down that band.
    if (y + totalHeight > pages.bottom()) {
        pages.newPage();
        y = 0;
    }
    p.drawText(QRect(0, y + totalHeight / 3, pages.width(), totalHeight), Qt::AlignLeft | Qt::AlignTop, totalLine);
    // The last page's footer, which no newPage call has stamped.
    pages.finishPage();
    if (progress)
        progress(rows, rows);
    return p.end();
}

} // namespace velmora
