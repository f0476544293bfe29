/*
 * Prints the rows of an item model onto a paged device as a ruled table: a heading, an optional
 * filter line, a title row that is repeated at the top of each page, one table row per model row,
 * and a closing total. Pages holds the printable size and the page number and draws each page's
 * footer. PrintJournal shares its one QPainter with Pages, so a page's footer is drawn before the
 * device moves on to the next page. Column widths follow the columns' weights, and each row grows
 * to fit its wrapped cell text. An optional progress callback can cancel the run.
 */
#include "ui/JournalPrint.h"

#include <QAbstractItemModel>
#include <QFont>
#include <QFontMetrics>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextOption>

#include <cmath>

namespace velmora {

namespace {

const QString kHeading = QStringLiteral("Журнал регистрации обращений граждан");

class Pages {
public:
    // The paint rectangle is taken at the device's logical DPI, so sizes are in device pixels. Two
    // lines of the footer font are kept free at the bottom of each page.
    Pages(QPagedPaintDevice& device, QPainter& painter) : m_device(device), m_p(painter)
    {
        const QRect paint = device.pageLayout().paintRectPixels(device.logicalDpiX());
        m_width = paint.width();
        m_height = paint.height();
        QFont footer(QStringLiteral("Tahoma"));
        footer.setPointSizeF(8);
        m_footerFont = footer;
        m_footerHeight = QFontMetrics(footer, &device).height() * 2;
    }
    int width() const { return m_width; }
    // The lowest y a row may reach. For example, a paint height of 1000 with a 40-pixel footer
    // gives 960.
    int bottom() const { return m_height - m_footerHeight; }
    // Draws the current page number centred in the footer strip. save/restore keeps the caller's
    // font. newPage only finishes the page it leaves, so the last page needs a call of its own.
    void finishPage()
    {
        m_p.save();
        m_p.setFont(m_footerFont);
        m_p.drawText(QRect(0, m_height - m_footerHeight, m_width, m_footerHeight), Qt::AlignCenter,
                     QStringLiteral("Страница %1").arg(m_page));
        m_p.restore();
    }
    // The footer goes onto the page being left before the device advances, and only then does the
    // number go up.
    void newPage()
    {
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
    // Starts at 1 because the first page is already open once the painter has begun.
    int m_page = 1;
    QFont m_footerFont;
};

} // namespace

// Returns false when the painter cannot begin or when progress asks to stop; otherwise returns
// what ending the painter reports.
bool PrintJournal(QPagedPaintDevice& device, const QAbstractItemModel& model, const QList<JournalPrintColumn>& columns,
                  const QString& filterLine, const std::function<bool(int, int)>& progress)
{
    QPainter p;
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
    // About a fifth of a body line plus one, so the padding is never zero.
    const int pad = QFontMetrics(body, &device).height() / 5 + 1;

    // Column edges from the weights, over the whole width.
    double total = 0;
    for (const auto& c : columns)
        total += c.weight > 0 ? c.weight : 1;
    QList<int> left;
    QList<int> width;
    double x = 0;
    for (const auto& c : columns) {
        // Edges are rounded from a running double, so the widths add up to the page width without
        // gaps. For example, a width of 1000 with weights 1 and 2 gives lefts 0 and 333 and widths
        // 333 and 667.
        const double w = pages.width() * (c.weight > 0 ? c.weight : 1) / total;
        left << int(x);
        width << int(x + w) - int(x);
        x += w;
    }

    // A word longer than its column (a long result name) breaks inside rather than being cut.
    QTextOption wrap(Qt::AlignLeft | Qt::AlignTop);
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Lays each cell's text out in its column width less the padding, with an effectively
    // unlimited height, and takes the tallest result. The height is at least one line, plus
    // padding above and below. Texts are indexed like the columns, so they must come in column
    // order.
    auto rowHeight = [&](const QStringList& texts, const QFont& font) {
        p.setFont(font);
        int h = QFontMetrics(font, &device).height();
        for (int i = 0; i < texts.size(); ++i)
            h = qMax(h, int(std::ceil(p.boundingRect(QRectF(0, 0, qMax(1, width[i] - 2 * pad), 1 << 20), texts[i], wrap).height())));
        return h + 2 * pad;
    };
    // Each cell gets a frame over its full rectangle and its text inside the padding.
    auto drawRow = [&](int y, int h, const QStringList& texts, const QFont& font) {
        p.setFont(font);
        for (int i = 0; i < texts.size(); ++i) {
            const QRect cell(left[i], y, width[i], h);
            p.drawRect(cell);
            p.drawText(QRectF(cell.adjusted(pad, pad, -pad, -pad)), texts[i], wrap);
        }
    };

    QStringList titles;
    for (const auto& c : columns)
        titles << model.headerData(c.column, Qt::Horizontal, Qt::DisplayRole).toString();
    // Measured once and reused for the title row on every page.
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
        // Asked at row 0 and then every 50 rows. A false answer ends the painter and the whole
        // call fails.
        if (progress && r % 50 == 0 && !progress(r, rows)) {
            p.end();
            return false;
        }
        QStringList texts;
        for (const auto& c : columns)
            texts << model.data(model.index(r, c.column), Qt::DisplayRole).toString();
        // The height is capped so that a row always fits on a fresh page below the title row; an
        // overly tall row is shortened rather than pushed on forever.
        const int h = qMin(rowHeight(texts, body), pages.bottom() - titleHeight);
        // A row that would cross the footer starts a new page, which again begins with the title
        // row.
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
    // The total line needs two bold lines of room, or it moves to a new page of its own.
    if (y + totalHeight > pages.bottom()) {
        pages.newPage();
        y = 0;
    }
    p.drawText(QRect(0, y + totalHeight / 3, pages.width(), totalHeight), Qt::AlignLeft | Qt::AlignTop, totalLine);
    // Footer of the last page.
    pages.finishPage();
    // Reports completion as rows of rows; the answer is not used.
    if (progress)
        progress(rows, rows);
    return p.end();
}

} // namespace velmora
