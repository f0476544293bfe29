#include "app/Clock.h"
#include "data/DataModule.h"
#include "support/ScriptedDesktop.h"
#include "support/Spreadsheets.h"
#include "support/TestSupport.h"
#include "ui/MainForm.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QTableView>

using namespace velmora;
using velmora::test::ScriptedDesktop;
using velmora::test::TempFolder;

namespace {

class JournalOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::setToday(QDate(2026, 3, 11));
        folder.makeOffice();
        {
            DataModule m(folder.path());
            m.DataModuleCreate(); // the year tables
        }
        Database db;
        db.open(folder.file(QStringLiteral("inquiry.sdb")));
        db.exec(QStringLiteral("INSERT INTO v_user (id, user_name, password, access, hidden) VALUES (2, 'Петров Сергей', '', 2, 0)"));
        // П12/3 with a result, П12 with count 1, no result and topic 0, and a row the search leaves out.
        db.exec(QStringLiteral("UPDATE v_inqtype SET prefix = 'П' WHERE id = 1"));
        db.exec(QStringLiteral(
            "INSERT INTO inquiries2026 (reg_id, count, inquiry_type, topic_id, subject, content, declarant, address, "
            "reg_date, result_id, result_date, user_id) VALUES "
            "(12, 3, 1, 1, 'О стаже', 'Справка о стаже', 'Иванов Иван', 'г. Ржев, ул. Мира, 1', '2026-03-01', 1, '2026-03-05', 2),"
            "(12, 1, 1, 0, 'О наградах', '', 'Иванова Анна', 'г. Тверь', '2026-03-02', 0, NULL, NULL),"
            "(13, NULL, 1, 1, 'Об усыновлении', '', 'Сидоров Пётр', 'г. Торжок', '2026-03-03', 0, NULL, NULL)"));
        db.exec(QStringLiteral("INSERT INTO executives2026 (inquiry_id, user_id) SELECT id, 2 FROM inquiries2026 WHERE reg_id = 13"));
        dm = std::make_unique<DataModule>(folder.path());
        dm->DataModuleCreate();
        dm->values().user = CurrentUser{1, QStringLiteral("Администратор"), RoleAdministrator};
        form = std::make_unique<MainForm>();
        form->attach(dm.get());
        form->show();
    }
    void TearDown() override
    {
        form.reset();
        Clock::setToday(QDate());
    }

    QString pdfText(const QString& pdf)
    {
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        p.waitForFinished(60000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    TempFolder folder;
    ScriptedDesktop desktop;
    std::unique_ptr<DataModule> dm;
    std::unique_ptr<MainForm> form;
};

} // namespace

// The printout: heading, the "Отбор" line only when a value is chosen, both address columns and
// "Доп. сведения", the total once each time; the grid looks the same afterwards.
TEST_F(JournalOutput, PrintToPdfShowsTheJournalAsShown)
{
    const QList<bool> hiddenBefore = [&] {
        QList<bool> h;
        for (int c = 0; c < form->MainGrid->model()->columnCount(); ++c)
            h << form->MainGrid->isColumnHidden(c);
        return h;
    }();
    const QString pdf = folder.file(QStringLiteral("журнал.pdf"));
    for (int round = 0; round < 2; ++round) {
        desktop.chosenFiles = {pdf};
        form->actPrintPdf->trigger();
        const QString text = pdfText(pdf);
        EXPECT_TRUE(text.contains(QStringLiteral("Журнал регистрации обращений граждан"))) << text.toStdString();
        EXPECT_EQ(text.count(QStringLiteral("Итого запросов: 3")), 1) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("Отв. исполнитель:")));
        EXPECT_GE(text.count(QStringLiteral("Торжок")), 2) << "the address in both of its columns";
        EXPECT_TRUE(text.contains(QStringLiteral("Справка о стаже")));
        EXPECT_TRUE(text.contains(QStringLiteral("Страница 1")));
    }
    EXPECT_EQ(desktop.opened.size(), 2);
    for (int c = 0; c < form->MainGrid->model()->columnCount(); ++c)
        EXPECT_EQ(form->MainGrid->isColumnHidden(c), hiddenBefore[c]) << c;

    // Sorted by number: the title is printed without the grid's marker, and no date, number or
    // result name is broken across lines, however narrow the grid's columns are.
    form->journalView->MainGridSortMarkingChanged(1);
    ASSERT_TRUE(form->MainGrid->model()->headerData(1, Qt::Horizontal).toString().contains(QChar(0x25BC)));
    for (int c = 0; c < form->MainGrid->model()->columnCount(); ++c)
        form->MainGrid->setColumnWidth(c, 30);
    desktop.chosenFiles = {pdf};
    form->actPrintPdf->trigger();
    {
        const QString text = pdfText(pdf);
        EXPECT_TRUE(text.contains(QStringLiteral("Рег."))) << text.toStdString();
        EXPECT_FALSE(text.contains(QChar(0x25BC)) || text.contains(QChar(0x25B2))) << text.toStdString();
        for (const QString& whole : {QStringLiteral("01.03.2026"), QStringLiteral("05.03.2026"), QStringLiteral("Положительный"),
                                     QStringLiteral("Иванова")})
            EXPECT_TRUE(text.contains(whole)) << whole.toStdString() << "\n" << text.toStdString();
    }

    // A user chosen in "Отбор": the line under the heading, and only his rows.
    auto* value = form->findChild<QComboBox*>(QStringLiteral("cbParamValue"));
    ASSERT_NE(value, nullptr);
    const int petrov = value->findText(QStringLiteral("Петров Сергей"));
    ASSERT_GT(petrov, 0);
    value->setCurrentIndex(petrov);
    form->filterBar->cbParamValueChange(petrov); // as choosing it does
    desktop.chosenFiles = {pdf};
    form->actPrintPdf->trigger();
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Отв. исполнитель: Петров Сергей"))) << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("Итого запросов: 1")), 1);
    EXPECT_TRUE(desktop.errors.isEmpty()) << desktop.errors.join(QStringLiteral("; ")).toStdString();
}

// "Печать журнала" goes to the printer the dialog gave; without a printer the clerk is sent to PDF.
TEST_F(JournalOutput, PrintGoesToTheChosenPrinterOrSaysThereIsNone)
{
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        form->actPrint->trigger();
        ASSERT_EQ(desktop.messages.size(), 1);
        EXPECT_EQ(desktop.messages[0].text,
                  QStringLiteral("Принтер не найден. Установите принтер или выберите печать журнала в PDF."));
        EXPECT_EQ(desktop.printerDialogs, 0);
    }
    const QString out = folder.file(QStringLiteral("printer.pdf"));
    form->m_printerForTests = [&](QPrinter& p) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(out);
    };
    desktop.printerChosen = false;
    form->actPrint->trigger();
    EXPECT_FALSE(QFileInfo::exists(out));
    desktop.printerChosen = true;
    form->actPrint->trigger();
    EXPECT_TRUE(pdfText(out).contains(QStringLiteral("Итого запросов: 3")));
}

// The export writes the rows as shown (the search applies), in the journal's order, leaves the
// journal's cursor where it was, and opens a workbook the office suite reads.
TEST_F(JournalOutput, ExportWritesTheShownRowsIntoAWorkbook)
{
    dm->values().tempFolder = folder.path();
    dm->zInquiry->setFilter([](const Dataset::Row& r) { return r.integer(1) == 12; }); // as a search does
    ASSERT_EQ(dm->zInquiry->recordCount(), 2);
    dm->zInquiry->moveTo(1);
    const qint64 current = dm->zInquiry->integer(QStringLiteral("id"));

    form->actExport->trigger();
    ASSERT_EQ(desktop.opened.size(), 1);
    EXPECT_EQ(dm->zInquiry->integer(QStringLiteral("id")), current);
    const auto sheets = velmora::test::readWorkbooks({desktop.opened[0]});
    ASSERT_TRUE(sheets[0].loaded);
    const auto& s = sheets[0];
    EXPECT_EQ(s.at(2, 1), QStringLiteral("Рег. №"));
    EXPECT_EQ(s.at(2, 9), QStringLiteral("Дата ответа"));
    QStringList numbers{s.at(3, 1), s.at(4, 1)};
    numbers.sort();
    EXPECT_EQ(numbers, (QStringList{QStringLiteral("П12"), QStringLiteral("П12/3")}));
    for (int r = 3; r <= 4; ++r) {
        if (s.at(r, 1) == QStringLiteral("П12/3")) {
            EXPECT_FALSE(s.at(r, 2).isEmpty());
            EXPECT_EQ(s.at(r, 7), QStringLiteral("01.03.2026"));
            EXPECT_FALSE(s.at(r, 8).isEmpty());
            EXPECT_EQ(s.at(r, 9), QStringLiteral("05.03.2026"));
        } else {
            EXPECT_EQ(s.at(r, 2), QString()); // topic 0
            EXPECT_EQ(s.at(r, 8), QString()); // no result
            EXPECT_EQ(s.at(r, 9), QString());
        }
    }
    EXPECT_EQ(s.at(5, 1), QString()); // the row the search left out
}
