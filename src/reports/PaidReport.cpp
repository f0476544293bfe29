// «Платные услуги»: the paid inquiries registered in a period, by service and by month, paid and
// not yet paid. Sums are whole kopecks from the tables to the cells.
#include "reports/Reports.h"

#include "data/engine/Database.h"
#include "data/payments/Money.h"
#include "data/payments/PriceList.h"

#include <QHash>
#include <QLocale>
#include <QMap>

namespace velmora {

namespace {

// Counters shared by the service, month and total rows. Sums are in whole kopecks, and
// paidInquiries counts inquiries whose prepayment covers the whole price.
struct Tally {
    qint64 inquiries = 0, paidInquiries = 0;
    qint64 quantity = 0;
    money::Kopecks charged = 0, paid = 0;
};

} // namespace

void Reports::BuildPaidReport(int kind, int executive, const QDate& start, const QDate& end)
{
    // The previous workbook is dropped first, so an earlier report's book can never be saved in
    // place of this one.
    m_book.reset();
    Workbook& wb = startBook(Workbook::blank());
    wb.setSheetName(QStringLiteral("Платные услуги"));
    const QString kDay = QStringLiteral("dd.MM.yyyy");
    QString title = QStringLiteral("Платные услуги с %1 по %2").arg(start.toString(kDay), end.toString(kDay));
    if (kind > 0)
        title += QStringLiteral(". Журнал: ") + kindName(kind);
    if (executive > 0)
        title += QStringLiteral(". Исполнитель: ") + visibleUserName(executive);
    wb.setText(1, 1, title);
    wb.setRowBold(1);

    // params begins with the period for the two ? of reg_date BETWEEN. It then gets one value per
    // filter, in the same order the conditions are appended, because binding is by position.
    QString filter;
    QVariantList params{start, end};
    if (kind > 0) {
        filter += QStringLiteral(" AND inquiry_type = ?");
        params << kind;
    }
    if (executive > 0) {
        filter += QStringLiteral(" AND user_id = ?");
        params << executive;
    }
    const QList<int> years = existingYears(start.year(), end.year());
    // When no price list is present, no service lines are read, so each inquiry's whole price goes
    // to the line without a service below.
    const bool withLines = pricelist::present(m_db);
    QMap<QString, Tally> byService; // "name\tunit"
    QMap<int, Tally> byMonth;       // year * 100 + month
    Tally total;
    int done = 0;
    for (int y : years) {
        // Service lines of this year's inquiries, grouped by inquiry id in line id order. Only
        // lines whose year matches the table being read are taken.
        QHash<qint64, QList<ServiceLine>> lines;
        if (withLines) {
            for (const QVariantList& r : m_db.rows(QStringLiteral("SELECT l.inquiry_id, s.service_name, s.unit, l.quantity, l.price "
                                                                  "FROM inquiry_services l LEFT JOIN services s ON s.id = l.service_id "
                                                                  "WHERE l.year = ? ORDER BY l.id"),
                                                   {y}))
                lines[r.value(0).toLongLong()].append({0, r.value(1).toString(), r.value(2).toString(), r.value(3).toInt(), r.value(4).toLongLong()});
        }
        // Only priced inquiries are read. The year comes from existingYears as an integer, so it
        // forms the table name directly.
        const QString sql = QStringLiteral("SELECT id, reg_date, price, prepaid FROM inquiries%1 WHERE reg_date BETWEEN ? AND ? AND price > 0").arg(y) + filter;
        for (const QVariantList& r : m_db.rows(sql, params)) {
            const money::Kopecks price = money::fromStored(r.value(2));
            // The prepayment is capped at the price. For example, a price of 500.00 with 600.00
            // prepaid counts 500.00 paid and nothing due.
            const money::Kopecks prepaid = qMin(money::fromStored(r.value(3)), price);
            const bool isPaid = prepaid >= price;
            const QDate day = storedDate(r.value(1));
            // Each inquiry adds to the grand total and to its registration month. The key year *
            // 100 + month keeps months of different years apart and sorts them in time order in
            // the QMap; for example, March 2025 is 202503.
            for (Tally* t : {&total, &byMonth[day.year() * 100 + day.month()]}) {
                ++t->inquiries;
                t->paidInquiries += isPaid ? 1 : 0;
                t->charged += price;
                t->paid += prepaid;
            }
            QList<ServiceLine> own = lines.value(r.value(0).toLongLong());
            // A price set without services (or by an older program) still counts, under its own line.
            const money::Kopecks listed = pricelist::total(own);
            // For example, a price of 1 000.00 with listed services totalling 700.00 gets an extra
            // line of quantity 1 and 300.00.
            if (listed != price)
                own.append({0, QStringLiteral("Без указания услуги"), QString(), 1, price - listed});
            // A service line counts as paid in full only when the whole inquiry is paid. A partial
            // prepayment therefore shows in the month and total rows but not in the service rows.
            for (const ServiceLine& l : own) {
                Tally& t = byService[l.name + u'\t' + l.unit];
                ++t.inquiries;
                t.paidInquiries += isPaid ? 1 : 0;
                t.quantity += l.quantity;
                t.charged += l.sum();
                t.paid += isPaid ? l.sum() : 0;
            }
        }
        // Progress counts one step per year table plus one final step for writing the sheet.
        step(++done, int(years.size()) + 1);
    }

    // Writes a Tally from col rightwards. Service rows start with the quantity; then come the
    // counts of all, paid and unpaid inquiries, then the charged, paid and due sums in kopecks.
    auto writeTally = [&](int row, int col, const Tally& t, bool withQuantity) {
        if (withQuantity)
            wb.setInteger(row, col++, t.quantity);
        wb.setInteger(row, col++, t.inquiries);
        wb.setInteger(row, col++, t.paidInquiries);
        wb.setInteger(row, col++, t.inquiries - t.paidInquiries);
        wb.setKopecks(row, col++, t.charged);
        wb.setKopecks(row, col++, t.paid);
        wb.setKopecks(row, col++, t.charged - t.paid);
    };
    int row = 3;
    wb.setText(row, 1, QStringLiteral("По услугам"));
    wb.setRowBold(row++);
    const QStringList serviceHead = {QStringLiteral("Услуга"), QStringLiteral("Ед."), QStringLiteral("Количество"), QStringLiteral("Обращений"),
                                     QStringLiteral("Оплачено"), QStringLiteral("Не оплачено"), QStringLiteral("Начислено, руб."),
                                     QStringLiteral("Оплачено, руб."), QStringLiteral("К оплате, руб.")};
    for (int c = 0; c < serviceHead.size(); ++c)
        wb.setText(row, c + 1, serviceHead[c]);
    wb.setRowBold(row++);
    // byService is a QMap, so services come out sorted by name and then unit. The key is split
    // back on the tab it was joined with.
    for (auto it = byService.cbegin(); it != byService.cend(); ++it) {
        const QStringList key = it.key().split(u'\t');
        wb.setText(row, 1, key.value(0));
        wb.setText(row, 2, key.value(1));
        writeTally(row++, 3, *it, true);
    }
    ++row;
    wb.setText(row, 1, QStringLiteral("По месяцам"));
    wb.setRowBold(row++);
    const QStringList monthHead = {QStringLiteral("Месяц"), QString(), QStringLiteral("Обращений"), QStringLiteral("Оплачено"),
                                   QStringLiteral("Не оплачено"), QStringLiteral("Начислено, руб."), QStringLiteral("Оплачено, руб."),
                                   QStringLiteral("К оплате, руб.")};
    for (int c = 0; c < monthHead.size(); ++c)
        wb.setText(row, c + 1, monthHead[c]);
    wb.setRowBold(row++);
    const QLocale russian(QLocale::Russian);
    // A month appears only if an inquiry was registered in it. Key 202503 gives month 3 and year
    // 2025, written with the Russian stand-alone month name.
    for (auto it = byMonth.cbegin(); it != byMonth.cend(); ++it) {
        const int month = it.key() % 100, year = it.key() / 100;
        wb.setText(row, 1, russian.standaloneMonthName(month, QLocale::LongFormat) + u' ' + QString::number(year));
        writeTally(row++, 3, *it, false);
    }
    // The total row follows the last month directly and uses the month table's columns.
    wb.setText(row, 1, QStringLiteral("Итого"));
    writeTally(row, 3, total, false);
    wb.setRowBold(row);
    wb.setColumnWidth(1, 40);
    for (int c = 2; c <= 9; ++c)
        wb.autoFitColumn(c);
    wb.setPageSetup();
    step(done + 1, int(years.size()) + 1);
}

} // namespace velmora
