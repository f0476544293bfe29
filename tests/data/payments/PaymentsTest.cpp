/*
 * Checks the payments layer in two ways: pure functions, and a live office database. money::parse
 * turns typed sums into whole kopecks or a refusal that names the field, while format, decimal,
 * inWords and the stored real-number form convert back. The payee checks verify the INN and
 * account check digits and report each faulty field by its label. PriceListTest keeps service
 * prices dated, so lines already saved on an inquiry keep their price after a later change.
 * Payments recompute prepaid and write history, migration adds the price tables to an older
 * schema, and payee details live as one settings row per field.
 */
#include "app/Error.h"
#include "data/DataModule.h"
#include "data/engine/Database.h"
#include "data/office/SchemaMigrations.h"
#include "data/payments/Money.h"
#include "data/payments/PayeeDetails.h"
#include "data/payments/PriceList.h"
#include "support/OfficeTest.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace velmora;
using money::Kopecks;

// Typed sums become whole kopecks or a refusal that names the field; formatting goes back.
TEST(Money, ParseFormatAndLimits)
{
    // Each row is one typed sum, and a negative kopecks value marks a refusal. "1 500,5" gives
    // 150050: blanks group thousands, the comma separates kopecks, and one fraction digit counts
    // tens. kMaxSum equals 10 000 000,00, so one kopeck more is refused. Three fraction digits and
    // exponent forms are refused too.
    const struct {
        const char* text;
        Kopecks kopecks; // -1: refused
        const char* why; // part of the refusal
    } cases[] = {
        {"1500", 150000, ""},
        {"1 500,5", 150050, ""},
        {"1500.05", 150005, ""},
        {"0,10 руб.", 10, ""},
        {"0.29", 29, ""}, // 0.29 * 100 is 28.999… in binary
        {"10 000 000,00", money::kMaxSum, ""},
        {"10000000,01", -1, "больше допустимой"},
        {"-5", -1, "отрицательной"},
        {"1,005", -1, "двух знаков копеек"},
        {"", -1, "Не указана сумма"},
        {"1e3", -1, "не сумма"},
    };
    for (const auto& c : cases) {
        QString why;
        const std::optional<Kopecks> k = money::parse(QString::fromUtf8(c.text), QStringLiteral("Цена"), &why);
        if (c.kopecks < 0) {
            EXPECT_FALSE(k) << c.text;
            // A refusal must name the field in guillemets as well as the reason. For example, "-5"
            // must produce a message containing both «Цена» and the wording about negative sums.
            EXPECT_TRUE(why.contains(QString::fromUtf8(c.why)) && why.contains(QStringLiteral("«Цена»"))) << why.toStdString();
        } else {
            ASSERT_TRUE(k) << c.text << ": " << why.toStdString();
            EXPECT_EQ(*k, c.kopecks) << c.text;
        }
    }
    // format groups thousands with a space and always prints two kopeck digits after a comma, so 5
    // kopecks reads 0,05. decimal uses a point and no grouping instead.
    EXPECT_EQ(money::format(123456789), QStringLiteral("1 234 567,89"));
    EXPECT_EQ(money::format(5), QStringLiteral("0,05"));
    EXPECT_EQ(money::decimal(150005), QStringLiteral("1500.05"));
    // The journal's real-number column gives back every kopeck it was given.
    for (Kopecks k : {Kopecks(0), Kopecks(29), Kopecks(57), Kopecks(100001), money::kMaxSum - 1})
        EXPECT_EQ(money::fromStored(money::toStored(k)), k) << k;
    // inWords capitalises the roubles and makes the noun agree with the number: рубль after 1521,
    // рублей after 212000 and 14. Kopecks stay two digits with their own agreeing noun: 05 копеек,
    // 02 копейки.
    EXPECT_EQ(money::inWords(152105), QStringLiteral("Одна тысяча пятьсот двадцать один рубль 05 копеек"));
    EXPECT_EQ(money::inWords(21200000), QStringLiteral("Двести двенадцать тысяч рублей 00 копеек"));
    EXPECT_EQ(money::inWords(1402), QStringLiteral("Четырнадцать рублей 02 копейки"));
}

// Check digits of INN, the account's key against the BIC and the correspondent account's key.
TEST(PayeeDetails, CheckDigitsOfInnAndAccounts)
{
    // Both INN lengths, 10 and 12 digits, are accepted only when their check digits fit. Changing
    // the last digit, a wrong length or a non-digit makes innValid false.
    const struct {
        const char* inn;
        bool ok;
    } inns[] = {{"7707083893", true}, {"7707083894", false}, {"500100732259", true}, {"500100732258", false},
                {"770708389", false}, {"77070838931", false}, {"77070838ab", false}};
    for (const auto& c : inns)
        EXPECT_EQ(payee::innValid(QString::fromLatin1(c.inn)), c.ok) << c.inn;

    // An account is checked together with a BIC. The same 20 digits fail against 044525226, so the
    // key depends on the bank as well as on the account. 19 digits are refused outright.
    const struct {
        const char* account;
        const char* bic;
        bool ok;
    } accounts[] = {
        {"40702810938000012345", "044525225", true},
        {"40702810038000012345", "044525225", false},  // key digit changed
        {"40702810938000012354", "044525225", false},  // two digits swapped
        {"40702810938000012345", "044525226", false},  // another bank
        {"03100643000000017307", "004525988", true},   // a treasury account
        {"4070281093800001234", "044525225", false},   // 19 digits
    };
    for (const auto& c : accounts)
        EXPECT_EQ(payee::accountValid(QString::fromLatin1(c.account), QString::fromLatin1(c.bic)), c.ok) << c.account << " " << c.bic;
    // corrAccountValid also takes the BIC. Both a 30101… account and a 40102… treasury account
    // pass against their own BICs.
    EXPECT_TRUE(payee::corrAccountValid(QStringLiteral("30101810400000000225"), QStringLiteral("044525225")));
    EXPECT_TRUE(payee::corrAccountValid(QStringLiteral("40102810545370000003"), QStringLiteral("004525988")));
    // Only the final digit differs from the first case, and the key no longer matches.
    EXPECT_FALSE(payee::corrAccountValid(QStringLiteral("30101810400000000226"), QStringLiteral("044525225")));
}

// Each faulty field gets its own sentence naming it; good details give none.
TEST(PayeeDetails, ProblemsNameTheField)
{
    // Nine fields in aggregate order, all consistent with each other: the account and
    // correspondent account match this BIC, so problems returns an empty list.
    const PayeeDetails good{QStringLiteral("УФК по г. Москве (Архив)"), QStringLiteral("7707083893"), QStringLiteral("770701001"),
                            QStringLiteral("40702810938000012345"), QStringLiteral("ПАО Сбербанк"), QStringLiteral("044525225"),
                            QStringLiteral("30101810400000000225"), QStringLiteral("00011302991010000130"), QStringLiteral("45382000")};
    EXPECT_TRUE(payee::problems(good).isEmpty()) << payee::problems(good).join(QLatin1Char('\n')).toStdString();
    // field is a pointer to member, so one table can overwrite any of the nine strings on a copy
    // of the good details. Each case needs only one flaw: one digit short, a changed key digit, an
    // empty name, or a bank of a single blank, which counts as missing.
    const struct {
        QString PayeeDetails::*field;
        const char* value;
        const char* named;
    } cases[] = {
        {&PayeeDetails::name, "", "«Получатель»"},
        {&PayeeDetails::inn, "7707083894", "«ИНН»"},
        {&PayeeDetails::kpp, "77070100", "«КПП»"},
        {&PayeeDetails::account, "40702810038000012345", "«Расчётный счёт»"},
        {&PayeeDetails::bic, "04452522", "«БИК»"},
        {&PayeeDetails::corrAccount, "30101810400000000226", "«Корр. счёт»"},
        {&PayeeDetails::kbk, "0001130299101000013", "«КБК»"},
        {&PayeeDetails::oktmo, "4538200", "«ОКТМО»"},
        {&PayeeDetails::bank, " ", "«Банк»"},
    };
    for (const auto& c : cases) {
        PayeeDetails d = good;
        // Only this field changes, so any problem reported must come from it, and named must
        // appear in the joined sentences.
        d.*c.field = QString::fromUtf8(c.value);
        const QStringList p = payee::problems(d);
        ASSERT_FALSE(p.isEmpty()) << c.named;
        EXPECT_TRUE(p.join(QLatin1Char('\n')).contains(QString::fromUtf8(c.named))) << p.join(QLatin1Char('\n')).toStdString();
    }
}

namespace {

// Fixture for the price-list tests. inquiry inserts a complete 2026 inquiry with the given reg_id
// and extra columns and returns its id.
class PriceListTest : public velmora::test::OfficeTestOnBoth {
protected:
    qint64 inquiry(int regId, const QVariantMap& more = {})
    {
        return velmora::test::insertRow(dm->db(), QStringLiteral("inquiries2026"), velmora::test::completeInquiry(regId, more));
    }
    Database& db() { return dm->db(); }
};

} // namespace

// A price changed later leaves the lines already on an inquiry and its price as they were;
// new proposals take the price of their day.
TEST_P(PriceListTest, PriceHistoryKeepsOldInquiries)
{
    // present reports whether the price tables exist, and everything below needs them.
    ASSERT_TRUE(pricelist::present(db()));
    const qint64 search = pricelist::saveService(db(), {0, QStringLiteral("Тематический поиск"), QStringLiteral("запрос"), 2, 0, false});
    const qint64 copies = pricelist::saveService(db(), {0, QStringLiteral("Копия документа"), QStringLiteral("копия"), 0, 0, false});
    // This service differs from the first only in its fourth field (3 instead of 2), and it is not
    // among the two lines proposed below.
    pricelist::saveService(db(), {0, QStringLiteral("Для другого вида"), QStringLiteral("запрос"), 3, 0, false});
    pricelist::setPrice(db(), search, QDate(2026, 1, 1), 150000);
    pricelist::setPrice(db(), copies, QDate(2026, 1, 1), 5050);

    const qint64 old = inquiry(1, {{QStringLiteral("inquiry_type"), 2}});
    // Proposed on 1 February, after the 1 January prices took effect. The third argument, 3,
    // becomes the quantity of the copy line, which comes first.
    QList<ServiceLine> lines = pricelist::propose(db(), 2, 0, 3, 0, QDate(2026, 2, 1));
    ASSERT_EQ(lines.size(), 2) << (lines.isEmpty() ? std::string() : lines[0].name.toStdString());
    EXPECT_EQ(lines[0].name, QStringLiteral("Копия документа"));
    EXPECT_EQ(lines[0].quantity, 3);
    // saveLines returns the total: 150000 for the search plus 3 × 5050 for copies, 165150 kopecks.
    EXPECT_EQ(pricelist::saveLines(db(), 2026, old, lines), 150000 + 3 * 5050);

    // From 1 March a new price applies. priceOn picks the latest price dated on or before the
    // asked day, and gives nothing before the first one.
    pricelist::setPrice(db(), search, QDate(2026, 3, 1), 200000);
    EXPECT_EQ(pricelist::priceOn(db(), search, QDate(2026, 2, 28)), 150000);
    EXPECT_EQ(pricelist::priceOn(db(), search, QDate(2026, 3, 1)), 200000);
    EXPECT_FALSE(pricelist::priceOn(db(), search, QDate(2025, 12, 31)));

    // The lines saved in February keep their stored price and still total 165150, although 200000
    // is now in force. The inquiry's price column, read through fromStored, holds the same sum.
    const QList<ServiceLine> kept = pricelist::lines(db(), 2026, old);
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(pricelist::total(kept), 165150);
    EXPECT_EQ(money::fromStored(db().scalar(QStringLiteral("SELECT price FROM inquiries2026 WHERE id = ?1"), {old})), 165150);
    const QList<ServiceLine> fresh = pricelist::propose(db(), 2, 0, 0, 0, QDate(2026, 3, 10));
    ASSERT_EQ(fresh.size(), 1) << "no copies, no copy line";
    EXPECT_EQ(fresh[0].price, 200000);

    // Refusals: a second service of the same name, an unknown unit, a bad quantity.
    EXPECT_THROW(pricelist::saveService(db(), {0, QStringLiteral("Тематический  поиск"), QStringLiteral("запрос"), 0, 0, false}), Error);
    EXPECT_THROW(pricelist::saveService(db(), {0, QStringLiteral("Справка"), QStringLiteral("штука"), 0, 0, false}), Error);
    // A line with quantity 0 throws, and the count check below shows the two saved lines were not
    // replaced.
    EXPECT_THROW(pricelist::saveLines(db(), 2026, old, {{search, QStringLiteral("Тематический поиск"), QString(), 0, 100}}), Error);
    // A negative price is refused as well.
    EXPECT_THROW(pricelist::setPrice(db(), search, QDate(2026, 4, 1), -1), Error);
    EXPECT_EQ(pricelist::lines(db(), 2026, old).size(), 2) << "a refused save changes nothing";
}

// A payment sets prepaid to the sum of the payments in the same transaction as its row, and the
// change history records the new value.
TEST_P(PriceListTest, PaymentSetsPrepaidAndIsRecorded)
{
    // recordPayment returns the new prepaid, the sum of all payments: 100050, then 100050 + 29 =
    // 100079.
    const qint64 id = inquiry(5);
    const CurrentUser user{1, QStringLiteral("Администратор"), 4};
    const QDate today(2026, 3, 10);
    EXPECT_EQ(pricelist::recordPayment(db(), 2026, id, {QDate(2026, 3, 9), 100050, QStringLiteral("17"), {}}, user, today), 100050);
    EXPECT_EQ(pricelist::recordPayment(db(), 2026, id, {today, 29, QString(), {}}, user, today), 100079);
    // prepaid is written in the same stored real-number form as price and reads back exactly.
    EXPECT_EQ(money::fromStored(db().scalar(QStringLiteral("SELECT prepaid FROM inquiries2026 WHERE id = ?1"), {id})), 100079);
    const QList<Payment> list = pricelist::payments(db(), 2026, id);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].document, QStringLiteral("17"));
    // The summary shows the total with grouped digits and the date 10.03.2026, which is the date
    // of the later of the two payments.
    EXPECT_EQ(pricelist::paymentSummary(list), QStringLiteral("Оплачено 1 000,79 руб. 10.03.2026"));
    // Each payment leaves at least one history row whose data mentions prepaid.
    EXPECT_GE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM history WHERE inquiry_id = ?1 AND data LIKE '%prepaid%'"), {id}).toInt(), 2);

    // Each of these must throw an Error whose text contains why. The cases are a zero or negative
    // sum, a total above kMaxSum once 100079 is already paid, a date after today, and a null date.
    const struct {
        Payment p;
        const char* why;
    } refused[] = {
        {{today, 0, {}, {}}, "больше нуля"},
        {{today, -100, {}, {}}, "больше нуля"},
        {{today, money::kMaxSum, {}, {}}, "Оплачено всего"},
        {{today.addDays(1), 100, {}, {}}, "позже сегодняшней"},
        {{QDate(), 100, {}, {}}, "дату оплаты"},
    };
    for (const auto& c : refused) {
        try {
            pricelist::recordPayment(db(), 2026, id, c.p, user, today);
            // Reached only when recordPayment did not throw.
            ADD_FAILURE() << c.why;
        } catch (const Error& e) {
            EXPECT_TRUE(e.text().contains(QString::fromUtf8(c.why))) << e.text().toStdString();
        }
    }
    // Refused payments leave no row behind.
    EXPECT_EQ(pricelist::payments(db(), 2026, id).size(), 2);
    // An id with no inquiry row is refused too.
    EXPECT_THROW(pricelist::recordPayment(db(), 2026, 999, {today, 100, {}, {}}, user, today), Error);
}

// An office database made before the price list gets its tables at the next start.
TEST_P(PriceListTest, OlderDatabaseGetsTheTables)
{
    // Drops the four price tables and marks the schema as version 5, so the database looks like
    // one made before them.
    for (const char* t : {"services", "service_prices", "inquiry_services", "payments"})
        db().exec(QStringLiteral("DROP TABLE %1").arg(QString::fromLatin1(t)));
    db().engine().setSchemaVersion(5);
    EXPECT_FALSE(pricelist::present(db()));
    // Without the tables, saving a service throws Error.
    EXPECT_THROW(pricelist::saveService(db(), {0, QStringLiteral("Поиск"), QStringLiteral("запрос"), 0, 0, false}), Error);
    // migrateSchema creates the tables and raises the version to kSchemaVersion.
    migrateSchema(db());
    EXPECT_TRUE(pricelist::present(db()));
    EXPECT_EQ(db().engine().schemaVersion(), kSchemaVersion);
}

// Instantiates the TEST_P cases above with the fixture's backend parameter.
VELMORA_ON_BOTH_BACKENDS(PriceListTest);

// The office's details round-trip through the settings rows, digits typed with blanks included.
using velmora::test::OfficeTest;

// payee::write stores each field as its own settings row. Writing twice replaces values rather
// than adding rows, and the INN typed with blanks comes back as bare digits.
TEST_F(OfficeTest, PayeeDetailsAreSettingsRows)
{
    PayeeDetails d;
    d.name = QStringLiteral("Архив");
    d.inn = QStringLiteral("7707 083 893");
    d.bic = QStringLiteral("044525225");
    payee::write(dm->db(), d);
    d.bic = QStringLiteral("044525226");
    payee::write(dm->db(), d);
    const PayeeDetails back = payee::read(dm->db());
    EXPECT_EQ(back.inn, QStringLiteral("7707083893"));
    EXPECT_EQ(back.bic, QStringLiteral("044525226"));
    // Nine rows after two writes means one per field, with none duplicated.
    EXPECT_EQ(dm->db().scalar(QStringLiteral("SELECT COUNT(*) FROM settings WHERE name LIKE 'payee%'")).toInt(), 9);
}
