/*
 * Tests the journal's record commands: deleting with its answer file, copying and duplicating
 * through the card, cancelling a copy, role-based availability, showing an answer, and a card that
 * fails to open. SetUp only prepares the folder and two extra users; the DataModule, journal and
 * card come from open(), so rows can be added before or after sign-in. add() writes a complete
 * inquiry through its own connection, creating the year tables first if no module exists.
 * whenShown queues an action that runs inside the card's modal execution and checks that the card
 * opened and then closed.
 */
#include "answers/AnswerDocuments.h"
#include "app/Clock.h"
#include "data/DataModule.h"
#include "support/ScriptedDesktop.h"
#include "support/TestSupport.h"
#include "ui/card/AddressForm.h"
#include "ui/card/InquiryForm.h"
#include "ui/MainForm.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace velmora;
using velmora::test::ScriptedDesktop;
using velmora::test::TempFolder;

namespace {

class Commands : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::setToday(QDate(2026, 3, 11));
        folder.makeOffice();
        folder.write(QStringLiteral("cities.dat"), "");
        folder.write(QStringLiteral("regions.dat"), "");
        Database db;
        db.open(folder.file(QStringLiteral("inquiry.sdb")));
        // Users 2 and 3, with access 2 and 1, are in addition to user 1, who signs in in open().
        db.exec(QStringLiteral("INSERT INTO v_user (id, user_name, password, access, hidden) VALUES "
                               "(2, 'Петров Сергей Николаевич', '', 2, 0), (3, 'Смирнова Ольга', '', 1, 0)"));
    }

    void TearDown() override
    {
        card.reset();
        journal.reset();
        address.reset();
        Clock::setToday(QDate());
    }

    // The journal with its card, signed in as user 1 with `role`, after the rows are in.
    void open(quint16 role)
    {
        // The forms bound to the old module are released before it is replaced, card first because
        // it holds the address form.
        card.reset();
        journal.reset();
        address.reset();
        dm = std::make_unique<DataModule>(folder.path());
        dm->DataModuleCreate();
        dm->setBusyRetryDelay(1);
        dm->values().user = CurrentUser{1, QStringLiteral("Администратор"), role};
        journal = std::make_unique<MainForm>();
        journal->attach(dm.get());
        address = std::make_unique<AddressForm>(folder.path());
        card = std::make_unique<InquiryForm>(dm.get(), address.get());
        InquiryForm* form = card.get();
        // Commands that open the card run this card's execute(). The last test replaces the opener
        // with one that throws.
        journal->setCardOpener([form] { return form->execute(); });
        journal->show();
    }

    qint64 add(int regId, const QVariantMap& more = {})
    {
        // Before open() there is no module yet, so a temporary one creates the year tables and is
        // destroyed at once.
        if (!dm) {
            DataModule m(folder.path());
            m.DataModuleCreate(); // the year tables
        }
        // notified defaults to 1. Entries in `more` overwrite it and add the other fields; for
        // example {"notified", 0} replaces the default.
        QVariantMap fields{{QStringLiteral("notified"), 1}};
        for (auto it = more.cbegin(); it != more.cend(); ++it)
            fields.insert(it.key(), it.value());
        Database db;
        db.open(folder.file(QStringLiteral("inquiry.sdb")));
        const qint64 id = velmora::test::insertRow(db, QStringLiteral("inquiries2026"),
                                                   velmora::test::completeInquiry(regId, fields));
        // Refreshing lets an open journal see the row inserted through the separate connection.
        if (dm)
            dm->zInquiry->refresh();
        return id;
    }

    QString answerOf(qint64 id)
    {
        // Saves the cursor and moves it back, so computing a file name does not change the
        // journal's current row.
        const int keep = dm->zInquiry->recNo();
        EXPECT_TRUE(dm->zInquiry->locateId(id));
        const QString path = AnswerDocuments(*dm).AnswerFileName(false);
        dm->zInquiry->moveTo(keep);
        return path;
    }

    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        // Creates the answer's folders first, since the file may be the first one in them.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    int stored(const QString& where = QStringLiteral("1 = 1"))
    {
        // `where` is pasted into the SQL text. The default "1 = 1" counts every row of the table.
        return dm->db().scalar(QStringLiteral("SELECT COUNT(*) FROM inquiries2026 WHERE ") + where).toInt();
    }

    QString panel(int i) const { return journal->sbStatus[i]->text(); }

    // Runs `act` on the card once the command has shown it.
    void whenShown(std::function<void()> act)
    {
        InquiryForm* form = card.get();
        // With the card as context, the lambda runs in the event loop that the card's execute()
        // spins. If the card is still open after `act`, it is cancelled so the command returns and
        // the test does not hang.
        QTimer::singleShot(0, form, [form, act] {
            if (!form->isVisible()) {
                ADD_FAILURE() << "the card did not open";
                return;
            }
            act();
            if (form->isVisible()) {
                ADD_FAILURE() << "the card did not close";
                form->btnCancelClick();
            }
        });
    }

    TempFolder folder;
    ScriptedDesktop desktop;
    std::unique_ptr<DataModule> dm;
    std::unique_ptr<MainForm> journal;
    std::unique_ptr<AddressForm> address;
    std::unique_ptr<InquiryForm> card;
};

} // namespace

TEST_F(Commands, DeletingRemovesTheAnswerOfTheDeletedRowOnlyWhenItWasExecuted)
{
    // Worked cases: result 1 and Yes remove the row and its file; result 0 removes the row but
    // keeps a file under its name; No keeps both.
    const struct {
        const char* name;
        int result;
        int answer;
        bool rowGone;
        bool fileGone;
    } cases[] = {
        {"executed", 1, Desktop::Yes, true, true},
        {"not executed, a file under its name all the same", 0, Desktop::Yes, true, false},
        {"the question answered No", 1, Desktop::No, false, false},
    };
    open(RoleAllInquiries);
    // Each case takes two fresh numbers: 1 and 2, then 3 and 4, then 5 and 6.
    int reg = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 deleted = add(reg++, {{QStringLiteral("result_id"), c.result}});
        const qint64 next = add(reg++, {{QStringLiteral("result_id"), 1}});
        const QString deletedAnswer = answerOf(deleted);
        const QString nextAnswer = answerOf(next);
        writeFile(deletedAnswer, "ответ удаляемого");
        writeFile(nextAnswer, "ответ следующего");
        // The row to delete is made current, since the command acts on the journal's current row.
        ASSERT_TRUE(dm->zInquiry->locateId(deleted));
        const int rows = dm->zInquiry->recordCount();
        desktop.messages.clear();
        // The scripted answer to the confirmation question.
        desktop.answers = {c.answer};

        journal->miInqDel->trigger();

        ASSERT_EQ(desktop.messages.size(), 1);
        EXPECT_EQ(desktop.messages[0].caption, QStringLiteral("Удаление обращения"));
        EXPECT_EQ(desktop.messages[0].text, QStringLiteral("Вы уверены, что хотите удалить обращение?"));
        EXPECT_EQ(desktop.messages[0].icon, Desktop::Icon::Question);
        EXPECT_EQ(desktop.messages[0].buttons, Desktop::Buttons::YesNo);
        EXPECT_EQ(stored(QStringLiteral("id = %1").arg(deleted)), c.rowGone ? 0 : 1);
        EXPECT_EQ(QFileInfo::exists(deletedAnswer), !c.fileGone);
        EXPECT_TRUE(QFileInfo::exists(nextAnswer));
        if (c.rowGone) {
            // After a deletion the following row becomes current and the count on the first panel
            // drops by one.
            EXPECT_EQ(dm->zInquiry->integer(QStringLiteral("id")), next); // the neighbour is current now
            EXPECT_EQ(panel(0), QStringLiteral("Показано обращений: %1").arg(rows - 1));
        }
    }
    EXPECT_TRUE(desktop.errors.isEmpty());
}

TEST_F(Commands, ACopyTakesANewNumberAndADuplicateTheNextCountOfItsNumber)
{
    const qint64 original = add(5, {{QStringLiteral("subject"), QStringLiteral("Стаж в колхозе «Заря»")}});
    add(9, {{QStringLiteral("subject"), QStringLiteral("Другое")}});
    open(RoleOwnInquiries);
    const struct {
        bool duplicate;
        // Trace with numbers 5 and 9 stored: a copy takes the next free number, 10. Duplicates of
        // 5 get counts 2 and 3. A duplicate made from count 2 gets 4, the next count of number 5,
        // not 3. A copy of the count 3 row takes number 11 with count 1.
        int fromCount; // the row the command is given: the original (0) or its duplicate with this count
        int reg, count;
    } steps[] = {
        {false, 0, 10, 1},
        {true, 0, 5, 2},
        {true, 0, 5, 3},
        {true, 2, 5, 4},
        {false, 3, 11, 1},
    };
    for (const auto& s : steps) {
        // A duplicate is found by its count under number 5.
        const qint64 from = s.fromCount == 0
            ? original
            : dm->db().scalar(QStringLiteral("SELECT id FROM inquiries2026 WHERE reg_id = 5 AND count = ?1"), {s.fromCount})
                  .toLongLong();
        ASSERT_TRUE(dm->zInquiry->locateId(from));
        QString caption;
        whenShown([&] {
            caption = card->windowTitle();
            card->btnOk->click();
        });
        (s.duplicate ? journal->miInqDuplicate : journal->miInqCopy)->trigger();
        EXPECT_EQ(caption, QStringLiteral("Регистрация нового обращения"));
        // The newest row, by id, is the one the command just stored.
        const auto made = dm->db().rows(QStringLiteral("SELECT reg_id, count, subject, registar_id FROM inquiries2026 "
                                                       "ORDER BY id DESC LIMIT 1")).value(0);
        EXPECT_EQ(made.value(0).toInt(), s.reg) << int(&s - steps);
        EXPECT_EQ(made.value(1).toInt(), s.count) << int(&s - steps);
        EXPECT_EQ(made.value(2).toString(), QStringLiteral("Стаж в колхозе «Заря»"));
        // The registrar is the signed-in user 1, whoever registered the source row.
        EXPECT_EQ(made.value(3).toInt(), 1);
        EXPECT_EQ(panel(0), QStringLiteral("Показано обращений: %1").arg(stored()));
    }
}

TEST_F(Commands, CancellingTheCardOfACopyLeavesNoTrace)
{
    const qint64 original = add(5, {{QStringLiteral("count"), 2}});
    add(7, {{QStringLiteral("user_id"), 1}, {QStringLiteral("notified"), 0}});
    open(RoleAdministrator);
    for (QAction* command : {journal->miInqCopy, journal->miInqDuplicate}) {
        SCOPED_TRACE(command->text().toStdString());
        ASSERT_TRUE(dm->zInquiry->locateId(original));
        const int rows = dm->zInquiry->recordCount();
        const QStringList panels{panel(0), panel(1), panel(2)};
        // Read before the command and compared after it, so a cancelled card must not use up a
        // number or a count.
        const int nextNumber = dm->NextRegNumber();
        const int nextCount = dm->NextDuplicateCount();

        whenShown([&] { card->btnCancel->click(); });
        command->trigger();

        EXPECT_EQ(stored(), 2);
        EXPECT_EQ(dm->zInquiry->recordCount(), rows);
        EXPECT_EQ(dm->zInquiry->integer(QStringLiteral("id")), original);
        EXPECT_EQ((QStringList{panel(0), panel(1), panel(2)}), panels);
        EXPECT_EQ(dm->NextRegNumber(), nextNumber);
        EXPECT_EQ(dm->NextDuplicateCount(), nextCount);
    }
    // After both cancellations the second panel still reads one new request.
    EXPECT_EQ(panel(1), QStringLiteral("Новых запросов: 1"));
}

TEST_F(Commands, CommandsAndWindowsFollowTheRole)
{
    qint64 id = add(1, {{QStringLiteral("result_id"), 1}});
    const struct {
        quint16 role;
        bool remove, copies, users, templates;
    } cases[] = {
        {RoleView, false, false, false, false},
        {RoleExecutive, false, false, false, true},
        {RoleOwnInquiries, false, true, false, true},
        {RoleAllInquiries, true, true, false, true},
        {RoleAdministrator, true, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.role);
        // Each role gets a fresh module, journal and card, so no state from the previous role
        // carries over.
        open(c.role);
        for (QAction* a : {journal->miInqCopy, journal->miInqDuplicate}) {
            EXPECT_EQ(a->isVisible() && a->isEnabled(), c.copies) << a->objectName().toStdString();
        }
        EXPECT_EQ(journal->miInqDel->isVisible() && journal->miInqDel->isEnabled(), c.remove);
        EXPECT_TRUE(journal->miShowAnswer->isEnabled());
        EXPECT_EQ(journal->actUsers->isEnabled(), c.users);
        EXPECT_EQ(journal->actTemplates->isEnabled(), c.templates);
        // The web windows are every role's (registering from the list is not).
        EXPECT_TRUE(journal->actWebList->isEnabled());
        EXPECT_TRUE(journal->actUpdateStatus->isEnabled());
        // Reports and charts are for every role.
        EXPECT_TRUE(journal->actReport->isEnabled());
        EXPECT_TRUE(journal->actChart->isEnabled());
        EXPECT_EQ(journal->actVocab->isEnabled(), c.users); // the reference books are the administrator's
        EXPECT_EQ(journal->actSetup->isEnabled(), c.users); // the settings are the administrator's

        // Without the right, Del deletes nothing and asks nothing.
        ASSERT_TRUE(dm->zInquiry->locateId(id));
        desktop.messages.clear();
        desktop.answers = {Desktop::Yes};
        journal->miInqDel->trigger();
        // Without the right, no question is asked and nothing is deleted.
        EXPECT_EQ(desktop.messages.size(), c.remove ? 1 : 0);
        if (c.remove) {
            EXPECT_EQ(stored(), 0);
            // When the row was deleted, a new one is added so that the next role has a row to act
            // on.
            id = add(1, {{QStringLiteral("result_id"), 1}});
        }
    }
}

TEST_F(Commands, ShowAnswerIsOfferedOnlyOnRowsWithAResult)
{
    const qint64 open_ = add(1);
    const qint64 answered = add(2, {{QStringLiteral("result_id"), 2}});
    open(RoleAdministrator);
    const QString path = answerOf(answered);
    writeFile(path, "ответ");
    // Goes from a row without a result, to one with, and back again, so the command must be hidden
    // once more after being shown.
    for (const auto& [id, offered] : {std::pair{open_, false}, std::pair{answered, true}, std::pair{open_, false}}) {
        ASSERT_TRUE(dm->zInquiry->locateId(id));
        EXPECT_EQ(journal->miShowAnswer->isVisible(), offered) << id;
    }
    ASSERT_TRUE(dm->zInquiry->locateId(answered));
    journal->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(journal.get()));
    // F3 on the journal must open the answer file of the current row.
    QTest::keyClick(journal.get(), Qt::Key_F3);
    EXPECT_EQ(desktop.opened, QStringList{path});
}

// The card cannot be shown (it failed while opening): the new row is not left for the journal's
// refresh to store without its date and registrar.
TEST_F(Commands, NewInquiryWhoseCardFailsLeavesNothingStored)
{
    add(1);
    open(RoleAdministrator);
    // The opener throws an Error, which must be reported with its text while the dataset returns
    // to Browse with no new row, stored or listed.
    journal->setCardOpener([]() -> int { throw Error(QStringLiteral("карточка не открылась")); });
    const int rows = dm->zInquiry->recordCount();
    journal->actNew->trigger();
    EXPECT_EQ(desktop.errors, QStringList{QStringLiteral("карточка не открылась")});
    EXPECT_EQ(dm->zInquiry->state(), Dataset::State::Browse);
    EXPECT_EQ(dm->zInquiry->recordCount(), rows);
    EXPECT_EQ(stored(), 1);
}
