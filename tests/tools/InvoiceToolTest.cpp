/*
 * Runs the velmora-invoice tool on an office folder prepared through DataModule. Payee details are
 * inserted into the settings table, along with inquiry 7 with a price and inquiry 8 without one.
 * The PNG the tool writes is decoded with zbarimg and compared to the expected payment line. Next,
 * an RTF invoice is written to a relative path. Finally, bad arguments, an unknown or unpriced
 * inquiry, a wrong extension and a broken account are refused, with the exit code and message
 * checked.
 */
#include "app/Clock.h"
#include "data/DataModule.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

using namespace velmora;
using velmora::test::TempFolder;
using velmora::test::ToolRun;

namespace {

// The working folder defaults to /, where no office exists, so a run without a folder argument has
// nothing to read unless a caller passes one.
ToolRun invoiceTool(const QStringList& args, const QString& workingDir = QStringLiteral("/"))
{
    return velmora::test::runTool(QStringLiteral("velmora-invoice"), args, workingDir);
}

// Returns zbarimg's raw output, trimmed. If zbarimg cannot start or fails, the output is empty and
// every comparison with it fails.
QByteArray decode(const QString& path)
{
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), QStringLiteral("-Sbinary"), path});
    zbar.waitForFinished(60000);
    return zbar.readAllStandardOutput().trimmed();
}

} // namespace

// What an outside check does: the details set straight in `settings`, the price in the journal,
// then the code and the invoice by year and number; bad details and arguments are refused.
TEST(InvoiceTool, WritesCodeAndInvoiceAndRefuses)
{
    TempFolder folder;
    folder.makeOffice();
    Clock::setToday(QDate(2026, 3, 10));
    {
        DataModule dm(folder.path());
        dm.DataModuleCreate();
        const struct {
            const char* key;
            const char* value;
        } rows[] = {{"payee_name", "Государственный архив"}, {"payee_inn", "7707083893"}, {"payee_kpp", "770701001"},
                    {"payee_account", "40702810938000012345"}, {"payee_bank", "ПАО Сбербанк"}, {"payee_bic", "044525225"},
                    {"payee_corr_account", "30101810400000000225"}};
        // Written straight into the settings table with SQL, not through any program dialog.
        for (const auto& r : rows)
            dm.db().exec(QStringLiteral("INSERT INTO settings (name, value) VALUES (?1, ?2)"), {QString::fromUtf8(r.key), QString::fromUtf8(r.value)});
        velmora::test::insertRow(dm.db(), QStringLiteral("inquiries2026"),
                                 velmora::test::completeInquiry(7, {{QStringLiteral("price"), 1234.56}}));
        velmora::test::insertRow(dm.db(), QStringLiteral("inquiries2026"), velmora::test::completeInquiry(8));
    }
    Clock::setToday(QDate());

    const QString png = folder.file(QStringLiteral("code.png"));
    ToolRun r = invoiceTool({QStringLiteral("--year"), QStringLiteral("2026"), QStringLiteral("--number"), QStringLiteral("7"),
                             QStringLiteral("--out"), png, folder.path()});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QString line = QString::fromUtf8(decode(png));
    // Sum is written in hundredths, so a price of 1234.56 appears as 123456.
    EXPECT_TRUE(line.startsWith(QStringLiteral("ST00012|Name=Государственный архив|PersonalAcc=40702810938000012345|"
                                               "BankName=ПАО Сбербанк|BIC=044525225|CorrespAcc=30101810400000000225|Sum=123456|")))
        << line.toStdString();

    // A relative file name is taken in the working folder; the base folder defaults to it too.
    r = invoiceTool({QStringLiteral("--year"), QStringLiteral("2026"), QStringLiteral("--number"), QStringLiteral("С7"),
                     QStringLiteral("--out"), QStringLiteral("invoice.rtf")},
                    folder.path());
    // The folder argument is omitted, so the tool uses its working folder, and invoice.rtf lands
    // there.
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    QFile rtf(folder.file(QStringLiteral("invoice.rtf")));
    ASSERT_TRUE(rtf.open(QIODevice::ReadOnly));
    const QByteArray doc = rtf.readAll();
    // An RTF document with an embedded PNG picture.
    EXPECT_TRUE(doc.startsWith("{\\rtf1") && doc.contains("\\pngblip"));

    const struct {
        QStringList args;
        int code;
        const char* says;
    } bad[] = {
        {{}, 2, ""},
        {{QStringLiteral("--year"), QStringLiteral("26"), QStringLiteral("--number"), QStringLiteral("7"), QStringLiteral("--out"), png}, 2, "--year"},
        {{QStringLiteral("--year"), QStringLiteral("2026"), QStringLiteral("--out"), png}, 2, "--number"},
        {{QStringLiteral("--year"), QStringLiteral("2026"), QStringLiteral("--number"), QStringLiteral("9"), QStringLiteral("--out"), png, folder.path()}, 1, "не найдено"},
        {{QStringLiteral("--year"), QStringLiteral("2026"), QStringLiteral("--number"), QStringLiteral("8"), QStringLiteral("--out"), png, folder.path()}, 1, "равна нулю"},
        {{QStringLiteral("--year"), QStringLiteral("2026"), QStringLiteral("--number"), QStringLiteral("7"), QStringLiteral("--out"),
          folder.file(QStringLiteral("x.pdf")), folder.path()}, 1, ".rtf"},
    };
    // The first case's empty message matches any stderr, so only its exit code counts.
    for (const auto& c : bad) {
        r = invoiceTool(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(QLatin1Char(' ')).toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
    }

    // A broken account key stops it with the field named, and the code written before stays.
    {
        Database db;
        db.open(folder.file(QStringLiteral("inquiry.sdb")));
        // Changes a single digit of the stored account number.
        db.exec(QStringLiteral("UPDATE settings SET value = '40702810038000012345' WHERE name = 'payee_account'"));
    }
    r = invoiceTool({QStringLiteral("--year"), QStringLiteral("2026"), QStringLiteral("--number"), QStringLiteral("7"),
                     QStringLiteral("--out"), png, folder.path()});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("«Расчётный счёт»"))) << r.err.toStdString();
    // The PNG from the first run must still decode to the same line, so the refused run did not
    // overwrite it.
    EXPECT_EQ(QString::fromUtf8(decode(png)), line);
}
