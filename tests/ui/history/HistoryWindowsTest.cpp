/*
 * Tests the inquiry card's "История" tab and the "Журнал изменений" window: the order and wording
 * of entries, enabling the tab only for a stored inquiry, filtering, chain verification and
 * export. The fixture fixes the date, prepares an office folder and a DataModule signed in as
 * administrator, and points the temporary folder at the test folder. addInquiry inserts a complete
 * row straight into the 2026 table and refreshes zInquiry so the dataset sees it. openCard then
 * builds the address form and a card bound to it and waits until the card is active.
 */
#include "app/Clock.h"
#include "data/history/ChangeHistory.h"
#include "data/DataModule.h"
#include "support/ScriptedDesktop.h"
#include "support/TestSupport.h"
#include "support/UiHelpers.h"
#include "ui/card/AddressForm.h"
#include "ui/history/ChangeLogForm.h"
#include "ui/history/HistoryPage.h"
#include "ui/card/InquiryForm.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

using namespace velmora;
using velmora::test::ScriptedDesktop;
using velmora::test::TempFolder;

namespace {

class HistoryWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::setToday(QDate(2026, 3, 11));
        folder.makeOffice();
        folder.write(QStringLiteral("cities.dat"), "");
        folder.write(QStringLiteral("regions.dat"), "");
        dm = std::make_unique<DataModule>(folder.path());
        dm->DataModuleCreate();
        dm->values().user = CurrentUser{1, QStringLiteral("Администратор"), RoleAdministrator};
        dm->values().tempFolder = folder.path();
    }
    void TearDown() override
    {
        // The card is released before the address form because it was given a raw pointer to it.
        card.reset();
        address.reset();
        Clock::setToday(QDate());
    }

    qint64 addInquiry()
    {
        const qint64 id = velmora::test::insertRow(dm->db(), QStringLiteral("inquiries2026"), velmora::test::completeInquiry(1));
        dm->zInquiry->refresh();
        return id;
    }

    void openCard()
    {
        address = std::make_unique<AddressForm>(folder.path());
        card = std::make_unique<InquiryForm>(dm.get(), address.get());
        card->show();
        card->activateWindow();
        // An ASSERT in a void helper only returns from the helper, so the calling test carries on
        // after a failure here.
        ASSERT_TRUE(QTest::qWaitForWindowActive(card.get()));
    }

    // Returns -1 if the tab is not in the page control, which is why the test first asserts a
    // non-negative index.
    int historyTab() const { return card->PageControl1->indexOf(card->tabHistory); }

    TempFolder folder;
    ScriptedDesktop desktop;
    std::unique_ptr<DataModule> dm;
    std::unique_ptr<AddressForm> address;
    std::unique_ptr<InquiryForm> card;
};

} // namespace

TEST_F(HistoryWindows, CardTabListsTheInquirysChangesNewestFirst)
{
    const qint64 id = addInquiry();
    // The user is switched after the insert. The registration is then attributed to the
    // administrator, and the result change to this user, shown in the list as "Иванова М. П.".
    dm->values().user = CurrentUser{1, QStringLiteral("Иванова Мария Петровна"), RoleAllInquiries};
    // The result is changed through SQL, not through the dataset, yet the list must still show it
    // as the newest entry.
    dm->db().exec(QStringLiteral("UPDATE inquiries2026 SET result_id = 1 WHERE id = ?1"), {id});
    dm->zInquiry->refresh();
    ASSERT_TRUE(dm->zInquiry->locateId(id));
    openCard();
    ASSERT_GE(historyTab(), 0);
    EXPECT_EQ(card->PageControl1->tabText(historyTab()), QStringLiteral("История"));
    EXPECT_TRUE(card->PageControl1->isTabEnabled(historyTab()));
    card->PageControl1->setCurrentIndex(historyTab());
    QListWidget* list = card->tabHistory->lvHistory;
    // Two entries, newest first: the result change on top and the registration below it.
    ASSERT_EQ(list->count(), 2);
    EXPECT_TRUE(list->item(0)->text().endsWith(QStringLiteral("Иванова М. П.: Результат: «—» → «Положительный»")))
        << list->item(0)->text().toStdString();
    EXPECT_TRUE(list->item(1)->text().contains(QStringLiteral("Администратор: Зарегистрировано обращение")))
        << list->item(1)->text().toStdString();

    // A post made while the tab is shown appears at once.
    dm->zInquiry->setValue(QStringLiteral("notes"), QStringLiteral("Звонил"));
    // A post made while the tab is current must add a third entry at the top without reopening the
    // card.
    dm->zInquiry->post();
    ASSERT_EQ(list->count(), 3);
    EXPECT_TRUE(list->item(0)->text().endsWith(QStringLiteral("Заметки: «—» → «Звонил»"))) << list->item(0)->text().toStdString();
}

TEST_F(HistoryWindows, CardTabIsClosedToANewInquiryUntilItIsStored)
{
    dm->SetInquiryKind(1);
    dm->NewInquiry();
    openCard();
    // A new, unposted inquiry has no history yet, so the tab is disabled until the post below
    // stores the row.
    EXPECT_FALSE(card->PageControl1->isTabEnabled(historyTab()));
    dm->zInquiry->setValue(QStringLiteral("inquiry_type"), 1);
    dm->zInquiry->post();
    EXPECT_TRUE(card->PageControl1->isTabEnabled(historyTab()));
}

TEST_F(HistoryWindows, ChangeLogFiltersVerifiesAndExports)
{
    const qint64 id = addInquiry();
    dm->db().exec(QStringLiteral("UPDATE inquiries2026 SET notes = 'a' WHERE id = ?1"), {id});
    dm->db().exec(QStringLiteral("DELETE FROM inquiries2026 WHERE id = ?1"), {id});
    ChangeLogForm form(dm.get());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Журнал изменений"));
    // Insert, update and delete give three log rows. Column 3 holds the action, and the deletion
    // comes first.
    EXPECT_EQ(form.grHistory->rowCount(), 3);
    EXPECT_EQ(form.grHistory->item(0, 3)->text(), QStringLiteral("Удаление")) << "newest first";

    const struct {
        const char* action;
        QString regNum;
        int rows;
    } filters[] = {{"Удаление", QString(), 1}, {"Все", QStringLiteral("С1"), 3}, {"Все", QStringLiteral("С2"), 0},
                   {"Изменение", QStringLiteral("С1"), 1}};
    // Worked cases: "Удаление" alone leaves 1 row; "Все" with С1 keeps all 3; С2 matches none;
    // "Изменение" with С1 leaves only the update.
    for (const auto& f : filters) {
        form.cbAction->setCurrentIndex(form.cbAction->findText(QString::fromUtf8(f.action)));
        form.edRegNum->setText(f.regNum);
        // Called explicitly after both controls are set, so each case is applied once with both
        // values.
        form.applyFilter();
        EXPECT_EQ(form.grHistory->rowCount(), f.rows) << f.action << " " << f.regNum.toStdString();
    }

    form.btnVerify->click();
    ASSERT_EQ(desktop.messages.size(), 1);
    EXPECT_TRUE(desktop.messages[0].text.startsWith(QStringLiteral("Цепочка истории цела"))) << desktop.messages[0].text.toStdString();

    form.btnExport->click();
    ASSERT_EQ(desktop.opened.size(), 1);
    EXPECT_TRUE(QFileInfo(desktop.opened[0]).fileName().startsWith(QStringLiteral("Журнал изменений")));

    // With the trigger that guards history dropped, record 2 can be altered. Verification must
    // then warn and name that record.
    dm->db().exec(QStringLiteral("DROP TRIGGER history_no_update"));
    dm->db().exec(QStringLiteral("UPDATE history SET user_name = 'X' WHERE id = 2"));
    form.btnVerify->click();
    ASSERT_EQ(desktop.messages.size(), 2);
    EXPECT_EQ(desktop.messages[1].icon, Desktop::Icon::Warning);
    EXPECT_TRUE(desktop.messages[1].text.contains(QStringLiteral("на записи № 2"))) << desktop.messages[1].text.toStdString();
}
