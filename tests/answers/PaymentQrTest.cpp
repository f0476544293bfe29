/*
 * Checks payment QR codes end to end. paymentqr::payload builds the "ST00012|key=value" line from
 * payee details and a payment request, and paymentqr::png draws it. An external reader (zbarimg)
 * must then return the same bytes from the picture. Bad details and sums must raise Error before
 * any code is drawn, and the error must name the field. With the office fixture, an inquiry's
 * invoice is written as RTF, converted to PDF by LibreOffice, read as text with pdftotext and
 * rasterised with pdftoppm. Both the printed sum and the code on the page are then checked against
 * the payload.
 */
#include "answers/Invoice.h"
#include "answers/PaymentQr.h"
#include "app/Error.h"
#include "data/DataModule.h"
#include "data/engine/Database.h"
#include "data/payments/PayeeDetails.h"
#include "data/payments/PriceList.h"
#include "support/OfficeTest.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

using namespace velmora;

namespace {

// Complete payee details shared by all tests. The name holds a "|", which the payload must write
// as "/" because "|" separates its fields.
PayeeDetails goodPayee()
{
    return {QStringLiteral("ГКУ «Архив» | отдел"), QStringLiteral("7707083893"), QStringLiteral("770701001"),
            QStringLiteral("40702810938000012345"), QStringLiteral("ПАО Сбербанк"), QStringLiteral("044525225"),
            QStringLiteral("30101810400000000225"), QString(), QString()};
}

// What a QR reader makes of a picture (zbarimg, raw, as UTF-8); empty when it finds no code.
QByteArray decode(const QString& imagePath)
{
    // zbarimg is asked for the symbol data only (--raw), without status lines (-q), and as bytes
    // rather than re-encoded text (-Sbinary). This lets the result be compared byte for byte with
    // the payload.
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), QStringLiteral("-Sbinary"), imagePath});
    // A reader that does not finish within 60 seconds yields an empty array, which never equals a
    // payload.
    if (!zbar.waitForFinished(60000))
        return {};
    QByteArray out = zbar.readAllStandardOutput();
    // zbarimg ends the decoded data with a newline, which the payload does not have, so it is
    // stripped.
    while (out.endsWith('\n'))
        out.chop(1);
    return out;
}

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& data)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    // A failed open is recorded, but the path is still returned, so the later decode fails on the
    // missing file instead of aborting here.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
    return path;
}

} // namespace

// The payment line for a table of invoices, and the same line read back from the drawn code.
TEST(PaymentQr, PayloadIsBuiltAndReadBackFromTheCode)
{
    // With a budget classification code and a territory code set and the KPP cleared, the line
    // must carry CBC and OKTMO and no KPP field.
    PayeeDetails budget = goodPayee();
    budget.kbk = QStringLiteral("00011302991010000130");
    budget.oktmo = QStringLiteral("45382000");
    budget.kpp.clear();
    // Each case pairs inputs with the exact expected line. In the first case, the newline inside
    // the purpose becomes a space and the name's "|" becomes "/". The date is written as
    // day.month.year. In the second case, empty texts and a null date leave their fields out
    // entirely.
    const struct {
        PayeeDetails payee;
        PaymentRequest request;
        const char* expected;
    } cases[] = {
        {goodPayee(),
         {150005, QStringLiteral("Оплата услуг архива\nпо обращению № Т12"), QStringLiteral("Ёлкина"), QStringLiteral("Мария"),
          QStringLiteral("Петровна"), QStringLiteral("г. Москва, ул. Льва Толстого, д. 16"), QStringLiteral("Т12"), QDate(2026, 3, 10)},
         "ST00012|Name=ГКУ «Архив» / отдел|PersonalAcc=40702810938000012345|BankName=ПАО Сбербанк|BIC=044525225|"
         "CorrespAcc=30101810400000000225|Sum=150005|Purpose=Оплата услуг архива по обращению № Т12|PayeeINN=7707083893|"
         "KPP=770701001|LastName=Ёлкина|FirstName=Мария|MiddleName=Петровна|PayerAddress=г. Москва, ул. Льва Толстого, д. 16|"
         "DocNo=Т12|DocDate=10.03.2026"},
        // Optional fields absent: only what is given appears; budget codes when the office has them.
        {budget, {7, QString(), {}, {}, {}, {}, {}, QDate()},
         "ST00012|Name=ГКУ «Архив» / отдел|PersonalAcc=40702810938000012345|BankName=ПАО Сбербанк|BIC=044525225|"
         "CorrespAcc=30101810400000000225|Sum=7|PayeeINN=7707083893|CBC=00011302991010000130|OKTMO=45382000"},
    };
    QTemporaryDir dir;
    int n = 0;
    // Lines are compared as QString so a mismatch prints readable Cyrillic. The counter gives each
    // picture its own file in the temporary folder.
    for (const auto& c : cases) {
        const QByteArray line = paymentqr::payload(c.payee, c.request);
        EXPECT_EQ(QString::fromUtf8(line), QString::fromUtf8(c.expected));
        const QByteArray picture = paymentqr::png(line);
        EXPECT_EQ(decode(writeFile(dir, QStringLiteral("code%1.png").arg(++n), picture)), line);
    }
}

// Details unfit for a payment are refused before any code is drawn, naming the field.
TEST(PaymentQr, RefusesBadDetailsAndSums)
{
    // Two payees, each spoiled in one field: one has no correspondent account, and the other has a
    // settlement account that differs from the good one in a single digit.
    PayeeDetails noCorr = goodPayee();
    noCorr.corrAccount.clear();
    PayeeDetails badAccount = goodPayee();
    badAccount.account = QStringLiteral("40702810038000012345");
    const struct {
        PayeeDetails payee;
        money::Kopecks sum;
        const char* named;
    } cases[] = {
        {noCorr, 100, "«Корр. счёт»"},
        {badAccount, 100, "«Расчётный счёт»"},
        {goodPayee(), 0, "равна нулю"},
        {goodPayee(), -1, "отрицательной"},
    };
    // Every case must throw. ADD_FAILURE is reached only when payload returns, and it then names
    // the case that was wrongly accepted.
    for (const auto& c : cases) {
        try {
            paymentqr::payload(c.payee, {c.sum, {}, {}, {}, {}, {}, {}, {}});
            ADD_FAILURE() << c.named;
        } catch (const Error& e) {
            // The error text must contain the field's title or the wording about the sum.
            EXPECT_TRUE(e.text().contains(QString::fromUtf8(c.named))) << e.text().toStdString();
        }
    }
}

// The invoice of a paid inquiry, rendered by LibreOffice: its text carries the details and the
// sum, and the QR code on the page reads back as the inquiry's payment line.
using velmora::test::OfficeTest;

TEST_F(OfficeTest, InvoiceRendersWithReadableCode)
{
    // Before any lookup, the test stores the payee, a service priced at 75050 from the start of
    // 2026, and an inquiry of kind 2 with two units of that service.
    Database& db = dm->db();
    payee::write(db, goodPayee());
    const qint64 service = pricelist::saveService(db, {0, QStringLiteral("Генеалогический поиск"), QStringLiteral("час"), 0, 0, false});
    pricelist::setPrice(db, service, QDate(2026, 1, 1), 75050);
    const qint64 id = velmora::test::insertRow(db, QStringLiteral("inquiries2026"),
                                               velmora::test::completeInquiry(12, {{QStringLiteral("inquiry_type"), 2},
                                                                                   {QStringLiteral("address"), QStringLiteral("г. Тверь")}}));
    pricelist::saveLines(db, 2026, id, {{service, QStringLiteral("Генеалогический поиск"), QStringLiteral("час"), 2, 75050}});
    // The inquiry is found both by its prefixed number and by the bare number, and a number with
    // no inquiry throws.
    EXPECT_EQ(invoice::findInquiry(db, 2026, QStringLiteral("Т12")), id);
    EXPECT_EQ(invoice::findInquiry(db, 2026, QStringLiteral("12")), id);
    EXPECT_THROW(invoice::findInquiry(db, 2026, QStringLiteral("13")), Error);
    // Another kind's inquiry of the same number: a bare number means the paid one, while both are not.
    const qint64 other = velmora::test::insertRow(db, QStringLiteral("inquiries2026"), velmora::test::completeInquiry(12));
    EXPECT_EQ(invoice::findInquiry(db, 2026, QStringLiteral("12")), id);
    EXPECT_EQ(invoice::findInquiry(db, 2026, QStringLiteral("С12")), other);
    // Giving the second inquiry a price makes two paid inquiries share the bare number, so the
    // lookup must refuse it. Resetting the price leaves only one paid inquiry numbered 12 again.
    db.exec(QStringLiteral("UPDATE inquiries2026 SET price = 5 WHERE id = ?1"), {other});
    EXPECT_THROW(invoice::findInquiry(db, 2026, QStringLiteral("12")), Error);
    db.exec(QStringLiteral("UPDATE inquiries2026 SET price = 0 WHERE id = ?1"), {other});

    // The second folder is an empty LibreOffice profile, so the conversion neither reads nor
    // changes a user's own profile.
    QTemporaryDir dir, profile;
    const QString rtf = dir.filePath(QStringLiteral("invoice.rtf"));
    invoice::write(db, 2026, id, rtf, QDate(2026, 3, 10));
    // The expected line is built from the stored payee and the inquiry's request for the same date
    // the invoice was written with. The sum is 2 × 75050 = 150100.
    const QByteArray expected = paymentqr::payload(payee::read(db), invoice::request(invoice::read(db, 2026, id), QDate(2026, 3, 10)));
    EXPECT_TRUE(expected.contains("Sum=150100|"));
    EXPECT_TRUE(expected.contains("LastName=Иванов|FirstName=Иван|MiddleName=Иванович|"));

    QProcess soffice;
    // -env:UserInstallation takes a file URL, hence QUrl::fromLocalFile. --convert-to pdf with
    // --outdir writes invoice.pdf beside the RTF.
    soffice.start(QStringLiteral("soffice"), {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(),
                                              QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
                                              QStringLiteral("pdf"), QStringLiteral("--outdir"), dir.path(), rtf});
    ASSERT_TRUE(soffice.waitForFinished(180000));
    const QString pdf = dir.filePath(QStringLiteral("invoice.pdf"));
    // If the conversion fails, the message carries LibreOffice's error output.
    ASSERT_TRUE(QFile::exists(pdf)) << soffice.readAllStandardError().toStdString();
    QProcess text;
    // "-" sends the text to standard output, and -layout keeps each printed line together.
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(60000));
    const QString shown = QString::fromUtf8(text.readAllStandardOutput());
    // simplified() collapses the layout's runs of spaces and breaks into single spaces, so each
    // phrase matches however the page is laid out. The 150100 of the payload appears as 1 501,00
    // руб.
    for (const char* part : {"СЧЁТ № Т12 от 10.03.2026", "40702810938000012345", "Генеалогический поиск — 2 часа × 750,50 = 1 501,00 руб.",
                             "Итого к оплате: 1 501,00 руб.", "Одна тысяча пятьсот один рубль 00 копеек", "Иванов Иван Иванович"})
        EXPECT_TRUE(shown.simplified().contains(QString::fromUtf8(part))) << part << "\n" << shown.toStdString();
    QProcess raster;
    // -singlefile converts only the first page and drops the page-number suffix, so the image is
    // named page.png.
    raster.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("200"), QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf,
                                              dir.filePath(QStringLiteral("page"))});
    ASSERT_TRUE(raster.waitForFinished(60000));
    // The code printed on the invoice must decode to exactly the payload built from the database.
    EXPECT_EQ(decode(dir.filePath(QStringLiteral("page.png"))), expected);

    // Only the code, by the file's extension; another extension is refused.
    const QString png = dir.filePath(QStringLiteral("code.png"));
    // With a .png target, write produces the code picture alone, which must read back as the same
    // payload.
    invoice::write(db, 2026, id, png, QDate(2026, 3, 10));
    EXPECT_EQ(decode(png), expected);
    EXPECT_THROW(invoice::write(db, 2026, id, dir.filePath(QStringLiteral("invoice.doc")), QDate(2026, 3, 10)), Error);
}
