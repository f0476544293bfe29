/*
 * Drives the web inquiries list window, the inquiry card and the status update window against a
 * local scripted web service. Each test checks what reaches the site, the journal database and the
 * clerk's messages. The fixture pins today's date and prepares an office folder. open() then
 * rebuilds the whole chain from service to list window, so each test starts from a site listing it
 * chose. inList and onCard queue their steps on zero-delay timers before a modal exec, so the
 * steps run inside that dialog's event loop, and any window they leave open is closed afterwards.
 * Messages and errors the forms show are read back from the ScriptedDesktop member, whose answers
 * list replies to yes/no questions.
 */
#include "app/Clock.h"
#include "app/Settings.h"
#include "data/DataModule.h"
#include "support/ScriptedDesktop.h"
#include "support/TestSupport.h"
#include "support/WebService.h"
#include "ui/card/AddressForm.h"
#include "ui/widgets/BirthYearBox.h"
#include "ui/card/InquiryForm.h"
#include "ui/card/RegistrationPage.h"
#include "ui/MainForm.h"
#include "web/WebInquiries.h"
#include "ui/web/UpdateStatusForm.h"
#include "ui/web/WebInquiriesListForm.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using namespace velmora;
using velmora::test::ScriptedDesktop;
using velmora::test::TempFolder;
using velmora::test::WebService;
using velmora::test::webEntry;
using velmora::test::webList;

namespace {

class WebForms : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Fixed so that dates the forms stamp are known, e.g. the " от 11.03.2026" in the
        // registered mark.
        Clock::setToday(QDate(2026, 3, 11));
        folder.makeOffice();
        // Empty cities.dat and regions.dat are in the office folder before any form is built.
        folder.write(QStringLiteral("cities.dat"), "");
        folder.write(QStringLiteral("regions.dat"), "");
    }
    void TearDown() override
    {
        // Dropped list first and service last: the list holds the data module, web inquiries and
        // journal, and the card holds the data module and address form, so nothing outlives what
        // it points at.
        list.reset();
        journal.reset();
        card.reset();
        address.reset();
        web.reset();
        dm.reset();
        svc.reset();
        Clock::setToday(QDate());
    }
    void open(const QByteArray& doc, const QStringList& options = {}, quint16 role = RoleAdministrator)
    {
        // open may run several times in one test (the role loop), so the previous chain is torn
        // down in the same order first.
        list.reset();
        journal.reset();
        card.reset();
        address.reset();
        web.reset();
        dm.reset();
        svc.reset();
        // The options come from the test (--delay, --fail-first-status) and change how the service
        // answers.
        svc = std::make_unique<WebService>(folder.file("web.json"), doc, options);
        ASSERT_FALSE(svc->url().isEmpty());
        Settings ini(folder.path());
        // noUrl leaves the site address blank. The timeout of 1 is what the never-answering case
        // relies on to finish before its 3000 ms delay.
        ini.setText(IniKey::WaUrl, noUrl ? QString() : svc->url());
        ini.setInteger(IniKey::WaTimeout, 1);
        dm = std::make_unique<DataModule>(folder.path());
        dm->DataModuleCreate();
        // The role set here decides what the list allows; the role test passes each role through.
        dm->values().user = CurrentUser{1, QStringLiteral("Администратор"), role};
        web = std::make_unique<WebInquiries>(*dm);
        journal = std::make_unique<MainForm>();
        address = std::make_unique<AddressForm>(folder.path());
        card = std::make_unique<InquiryForm>(dm.get(), address.get());
        // A raw pointer is captured so the lambdas neither own nor copy the unique_ptr; the
        // journal and the list both open this one card through execute().
        InquiryForm* form = card.get();
        journal->setCardOpener([form] { return form->execute(); });
        journal->attach(dm.get());
        journal->show();
        // The list gets the same card opener as the journal, so a registration from the list runs
        // the card's modal execute.
        list = std::make_unique<WebInquiriesListForm>(dm.get(), web.get(), [form] { return form->execute(); }, journal.get());
    }
    // Shows the list window as the menu does and runs `act` in it; the window's result.
    int inList(std::function<void()> act)
    {
        WebInquiriesListForm* w = list.get();
        // The timer fires only once exec's loop runs, so act sees the window shown. Rejecting
        // afterwards ends exec if act left it open. Because of that, the result is Accepted only
        // when act's own steps closed the window that way, as a saved registration does.
        QTimer::singleShot(0, w, [w, act] {
            act();
            if (w->isVisible())
                w->reject();
        });
        return list->exec();
    }
    void onCard(std::function<void()> act)
    {
        InquiryForm* form = card.get();
        // Must be queued before the click that opens the card. The timer then fires inside the
        // card's own modal loop, so the card must already be visible. Cancelling at the end keeps
        // a leftover card from blocking the rest of the test.
        QTimer::singleShot(0, form, [form, act] {
            if (!form->isVisible()) {
                ADD_FAILURE() << "the card did not open";
                return;
            }
            act();
            if (form->isVisible())
                form->btnCancelClick();
        });
    }
    QStringList listed() const
    {
        QStringList ids;
        // Reads web_id from every row of the list's in-memory table, in table order.
        for (int r = 0; r < web->mtWebInquiry->recordCount(); ++r)
            ids << web->mtWebInquiry->valueAt(r, web->mtWebInquiry->field("web_id")).toString();
        return ids;
    }
    static void choose(QComboBox* box, qint64 key)
    {
        // findData matches item data, so key is the stored id, not the row. Emitting activated
        // repeats what a user's pick raises, which setCurrentIndex alone does not emit in Qt.
        const int i = box->findData(key);
        ASSERT_GE(i, 0) << key;
        box->setCurrentIndex(i);
        Q_EMIT box->activated(i);
    }
    void selectRow(int row)
    {
        // Moving the grid's current index moves the list's current inquiry; column 0 is enough.
        list->MainGrid->setCurrentIndex(list->MainGrid->model()->index(row, 0));
    }

    // Set before open() to leave the site address blank.
    bool noUrl = false;
    TempFolder folder;
    // Collects what the forms show and supplies scripted answers to their questions.
    ScriptedDesktop desktop;
    std::unique_ptr<WebService> svc;
    std::unique_ptr<DataModule> dm;
    std::unique_ptr<WebInquiries> web;
    std::unique_ptr<MainForm> journal;
    std::unique_ptr<AddressForm> address;
    std::unique_ptr<InquiryForm> card;
    std::unique_ptr<WebInquiriesListForm> list;
};

TEST_F(WebForms, ListShowsTheSiteAsPlainTextAndKeepsTheRowAcrossMessages)
{
    // Entry 2 carries markup in fio and subject; it must come back character for character, not
    // rendered.
    open(webList({webEntry(1), webEntry(2, {{"fio", "<b>Жирный</b> <img src=x>"}, {"subject", "<i>тема</i>"}}),
                  webEntry(3)}));
    QStringList titles, second;
    QString subject;
    QString message;
    inList([&] {
        auto* m = list->MainGrid->model();
        for (int c = 0; c < m->columnCount(); ++c)
            titles << m->headerData(c, Qt::Horizontal).toString();
        selectRow(1);
        for (int c = 0; c < m->columnCount(); ++c)
            second << m->index(1, c).data().toString();
        subject = list->edSubject->text();
        // A typed edit stays in the row; a refusal without a reason asks for one and sends nothing.
        list->edSubject->setText(QStringLiteral("Правка"));
        // Spaces alone count as no reason.
        list->edComment->setText(QStringLiteral("   "));
        list->btnReject->click();
        EXPECT_EQ(web->mtWebInquiry->integer("web_id"), 2);
        EXPECT_EQ(list->edSubject->text(), QStringLiteral("Правка"));
        // A refresh fetches the listing again, and the current row still stays on inquiry 2.
        list->btnRefresh->click();
        EXPECT_EQ(web->mtWebInquiry->integer("web_id"), 2);
    });
    EXPECT_EQ(titles, (QStringList{"№", "От", "ФИО заявителя", "Адрес заявителя", "Телефон", "Зарегистрировано"}));
    // Only the number, date and name columns are compared; the name is the raw markup.
    EXPECT_EQ(second.mid(0, 3), (QStringList{"2", "05.03.2026", "<b>Жирный</b> <img src=x>"}));
    EXPECT_EQ(subject, QStringLiteral("<i>тема</i>"));
    // The refusal prompt is the only message, and nothing was reported to the site.
    ASSERT_EQ(desktop.messages.size(), 1);
    EXPECT_EQ(desktop.messages[0].caption, QStringLiteral("Отказ в исполнении"));
    EXPECT_EQ(desktop.messages[0].text, QStringLiteral("Необходимо указать причину отказа в поле «Ответ заявителю»"));
    EXPECT_EQ(desktop.messages[0].icon, Desktop::Icon::Information);
    EXPECT_TRUE(svc->statuses().isEmpty());
}

TEST_F(WebForms, RefuseAndDoneReportAndLeaveTheList)
{
    open(webList({webEntry(1), webEntry(2), webEntry(3)}));
    inList([&] {
        selectRow(1);
        // The & and = must reach the site unchanged inside the comment.
        list->edComment->setText(QStringLiteral("Сведений нет & не будет = так"));
        list->btnReject->click();
        // A sent refusal clears the comment field for the next row.
        EXPECT_TRUE(list->edComment->text().isEmpty());
        list->btnReady->click(); // the row that is now current
    });
    // Reports arrive in click order: the refusal of 2 (status -1, with its comment), then status 3
    // for the row that became current. Both leave the list, and one inquiry stays waiting on the
    // service.
    const QJsonArray st = svc->statuses();
    ASSERT_EQ(st.size(), 2);
    EXPECT_EQ(st[0]["id"].toString(), "2");
    EXPECT_EQ(st[0]["status"].toInt(), -1);
    EXPECT_EQ(st[0]["comment"].toString(), QStringLiteral("Сведений нет & не будет = так"));
    EXPECT_EQ(st[1]["status"].toInt(), 3);
    EXPECT_EQ(listed().size(), 1);
    EXPECT_EQ(svc->waiting().size(), 1);
    EXPECT_TRUE(desktop.messages.isEmpty());
}

TEST_F(WebForms, RegistrationReportsOnlyASavedCard)
{
    open(webList({webEntry(5, {{"email", "anna@example.ru"}}), webEntry(6)}));
    QString cardSubject;
    // Cancelled card: nothing reported, nothing stored, the inquiry stays listed.
    int result = inList([&] {
        onCard([&] {
            cardSubject = card->tabRegister->edSubject->toPlainText();
            card->btnCancel->click();
        });
        // Clicked after onCard queued its step, so that step runs inside the card's loop. A
        // cancelled card leaves the list open.
        list->btnRegister->click();
        EXPECT_TRUE(list->isVisible());
    });
    EXPECT_EQ(result, QDialog::Rejected);
    // The card was prefilled with the inquiry's subject.
    EXPECT_EQ(cardSubject, QStringLiteral("О выдаче архивной справки о стаже"));
    EXPECT_TRUE(svc->statuses().isEmpty());
    EXPECT_EQ(dm->db().scalar("SELECT COUNT(*) FROM inquiries2026").toInt(), 0);
    EXPECT_EQ(listed(), (QStringList{"5", "6"}));

    result = inList([&] {
        onCard([&] {
            card->tabRegister->cbInquiryType->setCurrentIndex(0); // the kind is the clerk's choice
            card->tabRegister->cbTopic->setCurrentIndex(1);
            card->btnOk->click();
        });
        list->btnRegister->click();
    });
    EXPECT_EQ(result, QDialog::Accepted);
    for (const auto& m : desktop.messages)
        ADD_FAILURE() << m.text.toStdString();
    // web_id ties the record to site inquiry 5; the phone column gets the e-mail appended after
    // the phone number.
    const auto rec = dm->db().rows("SELECT web_id, address, source_id, phone FROM inquiries2026");
    ASSERT_EQ(rec.size(), 1);
    EXPECT_EQ(rec[0][0].toInt(), 5);
    EXPECT_EQ(rec[0][1].toString(), QStringLiteral("г. Тверь, ул. Советская, д. 5, кв. 12"));
    EXPECT_EQ(rec[0][2].toInt(), 5);
    EXPECT_EQ(rec[0][3].toString(), QStringLiteral("8 (4822) 33-44-55, E-mail: anna@example.ru"));
    const QJsonArray st = svc->statuses();
    ASSERT_EQ(st.size(), 1);
    // A single report with status 2, sent only for the saved card.
    EXPECT_EQ(st[0]["status"].toInt(), 2);
    EXPECT_TRUE(desktop.errors.isEmpty()) << desktop.errors.join("; ").toStdString();
}

// «Год рождения» typed in the list goes into the registered inquiry; a year no letter could use
// is said before the card opens.
TEST_F(WebForms, TheBirthYearTypedInTheListGoesIntoTheCard)
{
    open(webList({webEntry(5)}));
    QString onTheCard;
    const int result = inList([&] {
        EXPECT_EQ(list->lblBirthYear->text(), QStringLiteral("Год рождения"));
        list->edBirthYear->setFocus();
        // The characters are ASCII digits, so toLatin1 gives the key codes.
        for (const QChar c : QStringLiteral("19"))
            QTest::keyClick(list->edBirthYear, c.toLatin1());
        list->btnRegister->click(); // a card opened here would wait for a hand that never comes
        // The year is refused before the card: no insert was begun on zInquiry.
        EXPECT_NE(dm->zInquiry->state(), Dataset::State::Insert) << "no inquiry begun";
        ASSERT_EQ(desktop.messages.size(), 1);
        EXPECT_EQ(desktop.messages[0].caption, QStringLiteral("Неверный год рождения"));
        EXPECT_EQ(list->edBirthYear->selectedText(), QStringLiteral("19")) << "the year is held out for retyping";
        // Typing over the selected "19" replaces it with 1931.
        for (const QChar c : QStringLiteral("1931"))
            QTest::keyClick(list->edBirthYear, c.toLatin1());
        onCard([&] {
            onTheCard = card->tabRegister->edBirthYear->text();
            choose(card->tabRegister->cbInquiryType, 1);
            choose(card->tabRegister->cbTopic, 1);
            card->btnOk->click();
        });
        list->btnRegister->click();
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(onTheCard, QStringLiteral("1931"));
    // The year is stored as text in birth_year of the saved record.
    EXPECT_EQ(dm->db().scalar("SELECT birth_year FROM inquiries2026 WHERE web_id = 5").toString(), QStringLiteral("1931"));
    EXPECT_TRUE(desktop.errors.isEmpty()) << desktop.errors.join("; ").toStdString();
}

// The site failed the "registered" report and lists the inquiry again. The list marks it, and
// "Зарегистрировать" says where it is registered, reports it again and makes no second record;
// asked to, it opens the card of the record already made.
TEST_F(WebForms, ARegistrationTheSiteMissedIsMarkedAndNotRepeated)
{
    // With this option the site fails the first "registered" report, yet the card is saved, so
    // both inquiries remain waiting.
    open(webList({webEntry(5), webEntry(6)}), {"--fail-first-status", "2"});
    inList([&] {
        onCard([&] {
            card->tabRegister->cbInquiryType->setCurrentIndex(0);
            card->tabRegister->cbTopic->setCurrentIndex(1);
            card->btnOk->click();
        });
        list->btnRegister->click();
    });
    ASSERT_EQ(dm->db().scalar("SELECT COUNT(*) FROM inquiries2026 WHERE web_id = 5").toInt(), 1);
    ASSERT_EQ(desktop.errors.size(), 1); // the site's HTTP 500, with the registration kept
    EXPECT_TRUE(desktop.errors[0].startsWith(QStringLiteral("Обращение зарегистрировано в журнале, но сайт не принял")))
        << desktop.errors[0].toStdString();
    EXPECT_EQ(svc->waiting().size(), 2);
    desktop.errors.clear();

    // A card opening now would be a second registration: closed at once and counted.
    int cards = 0;
    // Polled every 20 ms rather than a single shot, since the card could appear at any point
    // during the click.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, card.get(), [&] {
        if (card->isVisible()) {
            ++cards;
            card->btnCancel->click();
        }
    });
    closer.start(20);
    QString mark, markTitle;
    // The question will be answered No, so no card of the stored record opens this time.
    desktop.answers = {Desktop::No};
    inList([&] {
        auto* m = list->MainGrid->model();
        // The mark sits in the last column and gives the journal number and date.
        markTitle = m->headerData(m->columnCount() - 1, Qt::Horizontal).toString();
        mark = m->index(0, m->columnCount() - 1).data().toString();
        selectRow(0);
        list->btnRegister->click();
    });
    const QString number = dm->db().scalar("SELECT reg_id FROM inquiries2026 WHERE web_id = 5").toString();
    EXPECT_EQ(markTitle, QStringLiteral("Зарегистрировано"));
    EXPECT_TRUE(mark.contains(number + QStringLiteral(" от 11.03.2026"))) << mark.toStdString();
    EXPECT_EQ(cards, 0);
    ASSERT_EQ(desktop.messages.size(), 1);
    EXPECT_TRUE(desktop.messages[0].text.startsWith(QStringLiteral("Обращение с сайта № 5 уже зарегистрировано: ")))
        << desktop.messages[0].text.toStdString();
    EXPECT_EQ(desktop.messages[0].buttons, Desktop::Buttons::YesNo);
    EXPECT_EQ(dm->db().scalar("SELECT COUNT(*) FROM inquiries2026 WHERE web_id = 5").toInt(), 1);
    // Declining the card still resends status 2 for inquiry 5 and takes it off the list.
    const QJsonArray st = svc->statuses();
    ASSERT_EQ(st.size(), 1);
    EXPECT_EQ(st[0]["id"].toString(), "5");
    EXPECT_EQ(st[0]["status"].toInt(), 2);
    EXPECT_EQ(listed(), QStringList{"6"});

    // Listed once more (the site lost it again): "Да" opens the stored record's card from the menu.
    closer.stop();
    svc->writeList(webList({webEntry(5), webEntry(6)}));
    desktop.messages.clear();
    desktop.answers = {Desktop::Yes};
    // -1 would mean a blank new card opened instead of the stored one; 0 means no card appeared.
    qint64 shownId = 0;
    // The card opens once the list window has closed: watched for, noted and closed.
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, card.get(), [&] {
        if (!card->isVisible())
            return;
        shownId = dm->zInquiry->state() == Dataset::State::Insert ? -1 : dm->zInquiry->integer("id");
        card->btnCancelClick();
    });
    watcher.start(20);
    QTimer::singleShot(0, journal.get(), [&] {
        WebInquiriesListForm* w = nullptr; // the menu's window, not the test's own
        // Only a visible candidate is the window the menu opened.
        for (auto* candidate : journal->findChildren<WebInquiriesListForm*>())
            if (candidate->isVisible())
                w = candidate;
        if (!w) {
            ADD_FAILURE() << "no list window";
            return;
        }
        w->MainGrid->setCurrentIndex(w->MainGrid->model()->index(0, 0));
        w->btnRegister->click();
        if (w->isVisible())
            w->reject();
    });
    // trigger runs the menu's list modally. The queued step works inside it, and the watcher
    // catches the card that opens once the list closes.
    journal->findChild<QAction*>("actWebList")->trigger();
    // The card showed the existing record's id, and no second record was made.
    EXPECT_EQ(shownId, dm->db().scalar("SELECT id FROM inquiries2026 WHERE web_id = 5").toLongLong());
    EXPECT_EQ(dm->db().scalar("SELECT COUNT(*) FROM inquiries2026 WHERE web_id = 5").toInt(), 1);
    const QJsonArray again = svc->statuses(); // the store was written anew with the list
    ASSERT_EQ(again.size(), 1);
    EXPECT_EQ(again[0]["id"].toString(), "5");
    EXPECT_EQ(again[0]["status"].toInt(), 2);
    EXPECT_TRUE(desktop.errors.isEmpty()) << desktop.errors.join("; ").toStdString();
}

TEST_F(WebForms, AServiceThatNeverAnswersGivesUpAndTheWindowGoesOn)
{
    // Each reply is held 3000 ms, well past the timeout set in open().
    open(webList({webEntry(1)}), {"--delay", "3000"});
    // A row already in the temp table must survive the failed fetch.
    dm->db().exec("INSERT INTO temp.mtWebInquiry (web_id, fio) VALUES (8, 'Старая запись')");
    web->mtWebInquiry->refresh();
    QElapsedTimer t;
    t.start();
    bool responsive = false;
    inList([&] { responsive = list->isVisible() && list->btnReject->isEnabled(); });
    // The window came up before the delay ran out and its buttons were live.
    EXPECT_LT(t.elapsed(), 3000);
    EXPECT_TRUE(responsive);
    ASSERT_EQ(desktop.messages.size(), 1);
    EXPECT_EQ(desktop.messages[0].caption, QStringLiteral("Ошибка"));
    // The error text is the no-connection text, a line break, then the detail.
    EXPECT_TRUE(desktop.messages[0].text.startsWith(WebInquiries::kWebNoConnection + "\n"));
    EXPECT_EQ(listed(), QStringList{"8"});
}

TEST_F(WebForms, StatusWindowReportsOnceAndLogs)
{
    open(webList({webEntry(21)}));
    // The direct send is expected to return false for inquiry 21 before any record for it exists.
    ASSERT_FALSE(web->SendWebStatus(2, 21));
    // A completed record 4 for site inquiry 21, with a result, is what the update window must
    // report.
    test::insertRow(dm->db(), "inquiries2026", test::completeInquiry(4, {{"web_id", 21}, {"result_id", 1}}));
    UpdateStatusForm form(web.get(), journal.get());
    // No pause between steps, so FormShow runs straight through.
    form.pauseMs = 0;
    // Two runs: the first logs start, one report and end; the second logs only start and end,
    // because the record is not reported again.
    for (int run = 0; run < 2; ++run) {
        form.FormShow();
        const QStringList lines = form.mLog->toPlainText().split('\n');
        ASSERT_EQ(lines.size(), run == 0 ? 3 : 2) << form.mLog->toPlainText().toStdString();
        EXPECT_TRUE(lines.first().endsWith(" — Обновление запущено"));
        if (run == 0)
            EXPECT_TRUE(lines[1].endsWith(" — Запрос 4 (21) ...  — статус обновлен! [1 ok]")) << lines[1].toStdString();
        EXPECT_TRUE(lines.last().endsWith(" — Обновление завершено"));
        EXPECT_TRUE(form.btnDone->isEnabled());
    }
    // After its report the record's web_id is stored negated, -21.
    EXPECT_EQ(dm->db().scalar("SELECT web_id FROM inquiries2026").toInt(), -21);
}

// Both web commands are every role's; registering from the list needs the right to register.
TEST_F(WebForms, EveryRoleSeesTheSiteAndOnlyRegistrarsRegister)
{
    // Roles 0 to 4; from RoleOwnInquiries up a role may register.
    for (quint16 role : {0, 1, 2, 3, 4}) {
        SCOPED_TRACE(role);
        open(webList({webEntry(31)}), {}, role);
        EXPECT_TRUE(journal->findChild<QAction*>("actWebList")->isEnabled());
        EXPECT_TRUE(journal->findChild<QAction*>("actUpdateStatus")->isEnabled());
        const bool registrar = role >= RoleOwnInquiries;
        bool cardOpened = false;
        inList([&] {
            ASSERT_EQ(listed(), QStringList{"31"});
            EXPECT_EQ(list->btnRegister->isEnabled(), registrar);
            EXPECT_TRUE(list->btnReject->isEnabled());
            EXPECT_TRUE(list->btnReady->isEnabled());
            if (!registrar) {
                // Whatever calls it, nothing is registered without the right.
                QTimer::singleShot(0, card.get(), [&] {
                    cardOpened = card->isVisible();
                    if (cardOpened)
                        card->btnCancelClick();
                });
                // Calling the click handler directly goes around the disabled button; the queued
                // check sees whether a card came up anyway.
                list->btnRegisterClick();
                // Lets the queued check run when no card loop started.
                QApplication::processEvents();
            }
        });
        EXPECT_FALSE(cardOpened);
        EXPECT_EQ(listed(), QStringList{"31"});
        EXPECT_TRUE(svc->statuses().isEmpty());
    }
}

// Without the site's address the commands say where to set it.
TEST_F(WebForms, CommandsWithoutTheSiteAddressSayWhereToSetIt)
{
    noUrl = true;
    // Only the status command is tried; its message must name the settings place.
    open(webList({}));
    journal->findChild<QAction*>("actUpdateStatus")->trigger();
    ASSERT_EQ(desktop.messages.size(), 1);
    EXPECT_TRUE(desktop.messages[0].text.startsWith(QStringLiteral("Не задан адрес сайта")));
    EXPECT_TRUE(desktop.messages[0].text.contains(QStringLiteral("Параметры"))) << desktop.messages[0].text.toStdString();
}

} // namespace
