#include "data/DataModule.h"
#include "data/engine/Database.h"
#include "data/payments/PriceList.h"
#include "reports/ReportRun.h"
#include "reports/Reports.h"
#include "support/OfficeTest.h"
#include "support/Spreadsheets.h"

using namespace velmora;
using namespace velmora::test;

namespace {

class PaidReportTest : public OfficeTestOnBoth {};

} // namespace

VELMORA_ON_BOTH_BACKENDS(PaidReportTest);

// Three paid inquiries with kopecks that binary fractions cannot hold (0.10, 0.30, 1000.10):
// the paid-services report splits them by service and by month, paid and not, and the indicators
// report's money equals the sum counted here in whole kopecks.
TEST_P(PaidReportTest, PaidServicesAndIndicatorsMoneyAddUpInKopecks)
{
    Database& db = dm->db();
    const qint64 copy = pricelist::saveService(db, {0, QStringLiteral("Копия"), QStringLiteral("копия"), 0, 0, false});
    const qint64 search = pricelist::saveService(db, {0, QStringLiteral("Поиск"), QStringLiteral("запрос"), 1, 0, false});
    pricelist::setPrice(db, copy, QDate(2026, 1, 1), 10);
    pricelist::setPrice(db, search, QDate(2026, 1, 1), 100010);
    const CurrentUser user{1, QStringLiteral("Администратор"), 4};
    auto add = [&](int reg, const char* day, double price) {
        return insertRow(db, QStringLiteral("inquiries2026"),
                         completeInquiry(reg, {{QStringLiteral("reg_date"), QString::fromLatin1(day)}, {QStringLiteral("result_id"), 1},
                                               {QStringLiteral("result_date"), QStringLiteral("2026-03-05")},
                                               {QStringLiteral("price"), price}}));
    };
    const qint64 x = add(1, "2026-01-15", 0), y = add(2, "2026-02-03", 0);
    add(3, "2026-02-20", 0.3); // a price set without services
    add(4, "2026-03-01", 0);   // free
    pricelist::saveLines(db, 2026, x, {{search, {}, {}, 1, 100010}, {copy, {}, {}, 3, 10}});
    pricelist::saveLines(db, 2026, y, {{search, {}, {}, 1, 100010}});
    pricelist::recordPayment(db, 2026, x, {QDate(2026, 3, 1), 100040, {}, {}}, user, QDate(2026, 3, 10));
    pricelist::recordPayment(db, 2026, y, {QDate(2026, 3, 1), 50000, {}, {}}, user, QDate(2026, 3, 10));

    Reports reports(db, folder.path());
    ReportRequest r;
    r.start = QDate(2026, 1, 1);
    r.end = QDate(2026, 3, 31);
    r.kind = PaidReport;
    runReport(reports, r, folder.file(QStringLiteral("paid.xlsx")));
    r.kind = IndicatorsReport;
    runReport(reports, r, folder.file(QStringLiteral("indicators.xlsx")));
    const QList<Sheet> sheets = readWorkbooks({folder.file(QStringLiteral("paid.xlsx")), folder.file(QStringLiteral("indicators.xlsx"))});
    ASSERT_TRUE(sheets[0].loaded && sheets[1].loaded);
    const Sheet& paid = sheets[0];
    auto row = [&](int n, int from, int to) {
        QStringList cells;
        for (int c = from; c <= to; ++c)
            cells << paid.at(n, c);
        return cells.join(QLatin1Char('|'));
    };
    EXPECT_EQ(paid.at(1, 1), QStringLiteral("Платные услуги с 01.01.2026 по 31.03.2026"));
    // Service, unit, quantity, inquiries, paid, unpaid, charged, paid, due.
    EXPECT_EQ(row(5, 1, 9), QStringLiteral("Без указания услуги||1|1|0|1|0.30|0.00|0.30"));
    EXPECT_EQ(row(6, 1, 9), QStringLiteral("Копия|копия|3|1|1|0|0.30|0.30|0.00"));
    EXPECT_EQ(row(7, 1, 9), QStringLiteral("Поиск|запрос|2|2|1|1|2,000.20|1,000.10|1,000.10"));
    // Month of registration: inquiries, paid, unpaid, charged, paid, due.
    EXPECT_EQ(row(11, 1, 8), QStringLiteral("январь 2026||1|1|0|1,000.40|1,000.40|0.00"));
    EXPECT_EQ(row(12, 1, 8), QStringLiteral("февраль 2026||2|0|2|1,000.40|500.00|500.40"));
    EXPECT_EQ(row(13, 1, 8), QStringLiteral("Итого||3|1|2|2,000.80|1,500.40|500.40"));

    // The indicators report's money of March (column 4, row 21) against whole kopecks added here.
    qint64 kopecks = 0;
    for (const QVariantList& v : db.rows(QStringLiteral("SELECT price FROM inquiries2026 WHERE price > 0")))
        kopecks += qint64(QString::number(v.value(0).toDouble(), 'f', 2).remove(QLatin1Char('.')).toLongLong());
    EXPECT_EQ(kopecks, 200080);
    // The office suite shows money with a thousands separator.
    QString rubles = QString::number(kopecks / 100);
    for (int i = int(rubles.size()) - 3; i > 0; i -= 3)
        rubles.insert(i, QLatin1Char(','));
    EXPECT_EQ(sheets[1].at(21, 4), QStringLiteral("%1.%2").arg(rubles).arg(kopecks % 100, 2, 10, QLatin1Char('0')));
    EXPECT_EQ(sheets[1].at(20, 4), QStringLiteral("3")); // paid inquiries
}
