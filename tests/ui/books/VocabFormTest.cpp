/*
 * Drives the reference-books window through its tabs as a user would, against a data module built
 * in a fresh temporary office folder, and checks the outcome in the database, in the files on disk
 * and in what the scripted desktop recorded. The fixture fixes today's date, signs in an
 * administrator and shows the form before each test. Each test clicks, types or switches tabs,
 * then reads stored values back through SQL. The desktop collects every message and error shown
 * and hands back queued answers to questions, so dialogs never wait for a person.
 */
#include "app/Clock.h"
#include "app/Codepage.h"
#include "app/Settings.h"
#include "data/DataModule.h"
#include "support/ScriptedDesktop.h"
#include "support/TestSupport.h"
#include "support/UiHelpers.h"
#include "ui/books/CalendarPage.h"
#include "ui/books/InqTypesPage.h"
#include "ui/MainForm.h"
#include "ui/books/OrganisationsPage.h"
#include "ui/books/PriceListPage.h"
#include "ui/widgets/DateBox.h"
#include "data/payments/PriceList.h"
#include "ui/books/RegionalPage.h"
#include "ui/card/StatusPage.h"
#include "ui/books/TopicsPage.h"
#include "ui/books/VocabForm.h"
#include "ui/books/VocabPage.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

using namespace velmora;
using velmora::test::insertRow;
using velmora::test::ScriptedDesktop;
using velmora::test::TempFolder;
using velmora::test::typeText;

namespace {

// Indices of the first five tabs in pcVocab order, passed straight to setCurrentIndex; the
// calendar and price-list tabs are reached by widget instead.
enum Tab { Kinds, Topics, Statuses, Orgs, Regional };

class Vocab : public ::testing::Test {
protected:
    // Order matters: the folder must hold an office before the data module opens it, and the
    // module must exist before the form that reads it.
    void SetUp() override
    {
        // Tests depend on this date: inquiries2026 is written to without being created, and on 11
        // March a price from 1 January is current while one from 1 April is not yet.
        Clock::setToday(QDate(2026, 3, 11));
        folder.makeOffice();
        dm = std::make_unique<DataModule>(folder.path());
        dm->DataModuleCreate();
        // An administrator is needed for the main window to enable its reference-books action.
        dm->values().user = CurrentUser{1, QStringLiteral("Администратор"), RoleAdministrator};
        form = std::make_unique<VocabForm>(dm.get());
        // Shown so that isVisible, focus and modal-dialog checks behave as they do on screen.
        form->show();
    }
    void TearDown() override
    {
        // Destroyed while the test date is still set; member order would also destroy it before
        // dm.
        form.reset();
        // A null date after each test, so no test inherits another's day.
        Clock::setToday(QDate());
    }

    // Returns the first column of the first row; parameters bind to ?1, ?2 placeholders.
    QVariant stored(const QString& sql, const QVariantList& params = {}) { return dm->db().scalar(sql, params); }
    // Types over the whole text of a field, as the user would.
    static void retype(QLineEdit* e, const QString& text)
    {
        // The old text is removed and the new one typed as key events, so the field sees the same
        // edits a user's keystrokes would make.
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Delete);
        typeText(e, text);
    }

    // Declared first, so it is destroyed last and the data module using its path goes before it.
    TempFolder folder;
    // Tests read its messages and errors lists and fill answers before an action that asks a
    // question.
    ScriptedDesktop desktop;
    std::unique_ptr<DataModule> dm;
    std::unique_ptr<VocabForm> form;
};

// Display text of one column for every row, in the view model's order, so a sorted or filtered
// grid yields its visible order.
QStringList column(QTableView* grid, int col = 0)
{
    QStringList out;
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        out << grid->model()->index(r, col).data().toString();
    return out;
}

} // namespace

TEST_F(Vocab, OpensOnTheKindsTabWithEveryTabAndItsHelp)
{
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Справочники"));
    EXPECT_EQ(form->property("helpContext").toInt(), 1140);
    ASSERT_EQ(form->pcVocab->count(), 7);
    const QStringList titles{QStringLiteral("Виды обращений"), QStringLiteral("Темы обращений"),
                             QStringLiteral("Статус заявителя"), QStringLiteral("Организации"),
                             QStringLiteral("Региональные"), QStringLiteral("Календарь"),
                             QStringLiteral("Прейскурант")};
    // Help contexts in tab order; the price-list tab shares the window's own 1140.
    const int help[] = {1150, 1160, 1170, 1180, 1190, 1195, 1140};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(form->pcVocab->tabText(i), titles[i]);
        EXPECT_EQ(form->pcVocab->widget(i)->property("helpContext").toInt(), help[i]);
    }
    EXPECT_EQ(form->pcVocab->currentIndex(), int(Kinds));
    // The seeded data holds four kinds of inquiry.
    EXPECT_EQ(form->tshInqTypes->grITypes->model()->rowCount(), 4);
    EXPECT_EQ(form->btnOk->text(), QStringLiteral("Сохранить"));
    EXPECT_EQ(form->btnClose->text(), QStringLiteral("Закрыть"));
    EXPECT_FALSE(form->tshInqTypes->chbRONum->toolTip().isEmpty());
}

// The example follows every keystroke with one number, drawn again only when the tab is shown again.
TEST_F(Vocab, TheExampleNumberFollowsPrefixAndSuffix)
{
    InqTypesPage* kinds = form->tshInqTypes;
    // Taken once: typing must redraw the label with this same number.
    const QString n = QString::number(kinds->exampleNumber());
    retype(kinds->edPrefix, QStringLiteral("З-"));
    EXPECT_EQ(kinds->lblExample->text(), QStringLiteral("З-") + n);
    typeText(kinds->edSuffix, QStringLiteral("/к"));
    EXPECT_EQ(kinds->lblExample->text(), QStringLiteral("З-") + n + QStringLiteral("/к"));
    QTest::keyClick(kinds->edSuffix, Qt::Key_Backspace);
    // Backspace removes only the last character of the suffix.
    EXPECT_EQ(kinds->lblExample->text(), QStringLiteral("З-") + n + QStringLiteral("/"));
    // Another row shows its own format with the same number.
    kinds->zSet->moveTo(1);
    // Moving to row 1 rebuilds the example from that row's prefix and suffix but keeps the number.
    EXPECT_EQ(kinds->lblExample->text(), kinds->edPrefix->text() + n + kinds->edSuffix->text());

    QSet<int> drawn;
    // Thirty trips away and back: every number must lie in 0..249, the label must use it, and more
    // than one distinct value must appear, so a fixed number fails.
    for (int i = 0; i < 30; ++i) {
        form->pcVocab->setCurrentIndex(Topics);
        form->pcVocab->setCurrentIndex(Kinds);
        const int x = kinds->exampleNumber();
        EXPECT_GE(x, 0);
        EXPECT_LE(x, 249);
        drawn << x;
        EXPECT_EQ(kinds->lblExample->text(), kinds->edPrefix->text() + QString::number(x) + kinds->edSuffix->text());
    }
    EXPECT_GT(drawn.size(), 1);
}

// Leaving a tab stores the half-edited row of it, quotes and all, with bound values.
TEST_F(Vocab, LeavingATabPostsItsPendingRow)
{
    InqTypesPage* kinds = form->tshInqTypes;
    kinds->zSet->locateId(2);
    // The name holds both a double quote and an apostrophe, which reach the table intact only when
    // sent as bound values.
    retype(kinds->edIName, QStringLiteral("Запросы ГКУ \"Архив\" O'Neil"));
    retype(kinds->edDays, QStringLiteral("45"));
    // The edits alone put the dataset in editing state; leaving the tab must post it.
    ASSERT_TRUE(kinds->zSet->isEditing());
    form->pcVocab->setCurrentIndex(Topics);
    EXPECT_FALSE(kinds->zSet->isEditing());
    EXPECT_EQ(stored(QStringLiteral("SELECT name FROM v_inqtype WHERE id = 2")).toString(),
              QStringLiteral("Запросы ГКУ \"Архив\" O'Neil"));
    EXPECT_EQ(stored(QStringLiteral("SELECT due_default FROM v_inqtype WHERE id = 2")).toInt(), 45);

    // A new topic with its default content, stored when the statuses tab is chosen.
    TopicsPage* topics = form->tshTopics;
    topics->btnNewTopic->click();
    typeText(topics->edTName, QStringLiteral("О \"наградах\""));
    topics->edDefaultContent->setPlainText(QStringLiteral("Прошу выдать справку о награждении"));
    form->pcVocab->setCurrentIndex(Statuses);
    // Leaving the topics tab both posts the new row and closes the dataset.
    EXPECT_FALSE(topics->zTopics->isOpen());
    EXPECT_EQ(stored(QStringLiteral("SELECT default_content FROM v_topic WHERE topic_name = ?1"),
                     {QStringLiteral("О \"наградах\"")})
                  .toString(),
              QStringLiteral("Прошу выдать справку о награждении"));

    // A new kind starts from the table's defaults and is stored with them.
    form->pcVocab->setCurrentIndex(Kinds);
    kinds->btnNewIType->click();
    // A new kind shows 30 days before anything is typed.
    EXPECT_EQ(kinds->edDays->text(), QStringLiteral("30"));
    typeText(kinds->edIName, QStringLiteral("Жалобы"));
    form->pcVocab->setCurrentIndex(Orgs);
    const auto row = dm->db().rows(QStringLiteral("SELECT due_default, due_warn, based_on, own_numeration FROM v_inqtype "
                                                  "WHERE name = 'Жалобы'"));
    ASSERT_EQ(row.size(), 1);
    // Only the name was typed, so the other four columns hold the defaults 30, 5, 2 and 0.
    EXPECT_EQ(row[0], (QVariantList{30, 5, 2, 0}));
    EXPECT_TRUE(desktop.errors.isEmpty()) << desktop.errors.join(QStringLiteral("; ")).toStdString();
}

// A row the database refuses shows the engine's message and stays, with the window, as typed.
TEST_F(Vocab, ARefusedPostKeepsTheRowAndTheTab)
{
    // Every insert into v_topic now aborts with this message, so posting the new topic fails.
    dm->db().exec(QStringLiteral("CREATE TRIGGER no_topics BEFORE INSERT ON v_topic BEGIN "
                                 "SELECT RAISE(ABORT, 'topics are locked'); END"));
    form->pcVocab->setCurrentIndex(Topics);
    TopicsPage* topics = form->tshTopics;
    topics->btnNewTopic->click();
    typeText(topics->edTName, QStringLiteral("Новая тема"));

    // The refused post must report the engine's text once and keep the topics tab current, the row
    // still inserting and the typed name in place.
    form->pcVocab->setCurrentIndex(Statuses);
    ASSERT_EQ(desktop.errors.size(), 1);
    EXPECT_TRUE(desktop.errors[0].contains(QStringLiteral("topics are locked"))) << desktop.errors[0].toStdString();
    EXPECT_EQ(form->pcVocab->currentIndex(), int(Topics));
    EXPECT_EQ(topics->zTopics->state(), Dataset::State::Insert);
    EXPECT_EQ(topics->edTName->text(), QStringLiteral("Новая тема"));

    // Saving tries again and fails again: a second error, and the row is still pending.
    form->btnOk->click();
    EXPECT_EQ(desktop.errors.size(), 2);
    EXPECT_EQ(topics->zTopics->state(), Dataset::State::Insert);

    // Closing is also held back while the row cannot be stored, and the restart notice is not
    // shown.
    form->btnClose->click();
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(desktop.messages.isEmpty());

    // Without the trigger the same pending row posts and the window closes.
    dm->db().exec(QStringLiteral("DROP TRIGGER no_topics"));
    form->btnClose->click();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(stored(QStringLiteral("SELECT COUNT(*) FROM v_topic WHERE topic_name = 'Новая тема'")).toInt(), 1);
}

// A new status is a legal entity unless the other form is chosen before it is stored; choosing
// on a stored row edits it.
TEST_F(Vocab, ANewStatusIsALegalEntity)
{
    form->pcVocab->setCurrentIndex(Statuses);
    StatusPage* page = form->tshStatus;
    // Choice 0 stores legal 0 and choice 1 stores legal 1; -1 leaves button 1, which every new row
    // starts with checked.
    const struct {
        const char* name;
        int choose; // -1: leave the preselected form
        int legal;
    } cases[] = {{"Нотариус", -1, 1}, {"Опекун", 0, 0}, {"Фонд", 1, 1}};
    for (const auto& c : cases) {
        page->btnNewStatus->click();
        EXPECT_TRUE(page->rgLegal->button(1)->isChecked()) << c.name;
        typeText(page->edSName, QString::fromUtf8(c.name));
        if (c.choose >= 0)
            page->rgLegal->button(c.choose)->click();
        // Saving posts each new status before the next one is added.
        form->btnOk->click();
        EXPECT_EQ(stored(QStringLiteral("SELECT legal FROM v_status WHERE status_name = ?1"), {QString::fromUtf8(c.name)})
                      .toInt(),
                  c.legal)
            << c.name;
    }
    // The choice follows the row; choosing on a stored one changes only that one.
    page->zStatus->locateId(1);
    EXPECT_TRUE(page->rgLegal->button(0)->isChecked());
    page->zStatus->locateId(2);
    EXPECT_TRUE(page->rgLegal->button(1)->isChecked());
    // A click on a stored row puts it in edit mode rather than changing it at once.
    page->rgLegal->button(0)->click();
    EXPECT_EQ(page->zStatus->state(), Dataset::State::Edit);
    page->zStatus->locateId(3); // moving on stores it
    // Status 2 is stored as 0 while status 3, moved to afterwards, keeps 1 and shows it.
    EXPECT_EQ(stored(QStringLiteral("SELECT legal FROM v_status WHERE id = 2")).toInt(), 0);
    EXPECT_EQ(stored(QStringLiteral("SELECT legal FROM v_status WHERE id = 3")).toInt(), 1);
    EXPECT_TRUE(page->rgLegal->button(1)->isChecked());
}

// The status filter shows the organisations of one legal-entity status, most inquiries first.
TEST_F(Vocab, OrganisationsFilteredByStatusMostInquiriesFirst)
{
    // Three organisations under status 3 and two under status 4, with counts in no order.
    const struct {
        const char* name;
        int status, count;
    } orgs[] = {{"ООО \"Ромашка\"", 3, 4}, {"Администрация района", 4, 12}, {"ЗАО «Вектор»", 3, 30},
                {"ИП Петров", 3, 0},       {"Школа № 5", 4, 7}};
    for (const auto& o : orgs)
        insertRow(dm->db(), QStringLiteral("organisations"),
                  {{QStringLiteral("name"), QString::fromUtf8(o.name)}, {QStringLiteral("status"), o.status},
                   {QStringLiteral("count"), o.count}});
    form->pcVocab->setCurrentIndex(Orgs);
    OrganisationsPage* page = form->tshOrgs;

    QStringList statuses;
    for (int i = 0; i < page->cbStatus->count(); ++i)
        statuses << page->cbStatus->itemText(i);
    QStringList legal{QStringLiteral("Все")};
    for (const auto& row : dm->db().rows(QStringLiteral("SELECT status_name FROM v_status WHERE legal = 1")))
        legal << row[0].toString();
    // The filter lists «Все» followed by exactly the legal-entity statuses, in the order the query
    // returns them.
    EXPECT_EQ(statuses, legal);
    EXPECT_EQ(page->cbStatus->currentIndex(), 0);
    // With no filter all five show by count, highest first: 30, 12, 7, 4, 0.
    EXPECT_EQ(column(page->grOrgs, 1), (QStringList{"30", "12", "7", "4", "0"}));
    EXPECT_EQ(page->zOrgs->recNo(), 0); // the cursor starts on the most frequent writer

    // Status ids are stored as item data; index 0 is «Все», so a match must be above it.
    const int status3 = page->cbStatus->findData(qint64(3));
    ASSERT_GT(status3, 0);
    page->cbStatus->setCurrentIndex(status3);
    // setCurrentIndex alone does not emit activated, so the user's choice is emitted by hand.
    Q_EMIT page->cbStatus->activated(status3);
    // Status 3 only: 30, 4 and 0 inquiries, in that order.
    EXPECT_EQ(column(page->grOrgs),
              (QStringList{QStringLiteral("ЗАО «Вектор»"), QStringLiteral("ООО \"Ромашка\""), QStringLiteral("ИП Петров")}));

    // A name edited in the grid is stored before the filter changes.
    const QModelIndex first = page->grOrgs->model()->index(0, 0);
    // Only the name column can be edited; the count column cannot.
    ASSERT_TRUE(page->grOrgs->model()->flags(first) & Qt::ItemIsEditable);
    EXPECT_FALSE(page->grOrgs->model()->flags(page->grOrgs->model()->index(0, 1)) & Qt::ItemIsEditable);
    ASSERT_TRUE(page->grOrgs->model()->setData(first, QStringLiteral("АО «Вектор»")));
    // Back to «Все»: the edited name must be stored by then, and all five rows show again.
    page->cbStatus->setCurrentIndex(0);
    Q_EMIT page->cbStatus->activated(0);
    EXPECT_EQ(stored(QStringLiteral("SELECT COUNT(*) FROM organisations WHERE name = 'АО «Вектор»'")).toInt(), 1);
    EXPECT_EQ(page->zOrgs->recordCount(), 5);

    // Deleting asks nothing.
    page->zOrgs->locate(QStringLiteral("name"), QStringLiteral("ИП Петров"));
    // Organisations are deleted without any question recorded.
    page->btnDelOrg->click();
    EXPECT_TRUE(desktop.messages.isEmpty());
    EXPECT_EQ(stored(QStringLiteral("SELECT COUNT(*) FROM organisations")).toInt(), 4);
}

// An entry no inquiry uses is deleted after the window's question; No keeps it.
TEST_F(Vocab, DeletingAnUnusedEntryAsksFirst)
{
    // Topics and kinds ask with a warning icon, statuses with an information icon.
    struct Case {
        Tab tab;
        const char* table;
        qint64 id;
        const char* caption;
        Desktop::Icon icon;
    };
    const Case cases[] = {
        {Kinds, "v_inqtype", 4, "Удаление вида запросов", Desktop::Icon::Warning},
        {Topics, "v_topic", 12, "Удаление темы", Desktop::Icon::Warning},
        {Statuses, "v_status", 7, "Удаление статуса", Desktop::Icon::Information},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        form->pcVocab->setCurrentIndex(c.tab);
        Dataset* ds = c.tab == Kinds ? form->tshInqTypes->zSet : c.tab == Topics ? form->tshTopics->zTopics : form->tshStatus->zStatus;
        QPushButton* del = c.tab == Kinds    ? form->tshInqTypes->btnDelIType
                           : c.tab == Topics ? form->tshTopics->btnDelTopic
                                             : form->tshStatus->btnDelStatus;
        // No comes first and keeps the row, which is why the row can be located again for Yes.
        for (int answer : {int(Desktop::No), int(Desktop::Yes)}) {
            ASSERT_TRUE(ds->locateId(c.id));
            desktop.messages.clear();
            // One queued answer for the one question each click asks.
            desktop.answers = {answer};
            del->click();
            ASSERT_EQ(desktop.messages.size(), 1);
            EXPECT_EQ(desktop.messages[0].caption, QString::fromUtf8(c.caption));
            EXPECT_EQ(desktop.messages[0].icon, c.icon);
            EXPECT_EQ(desktop.messages[0].buttons, Desktop::Buttons::YesNo);
            EXPECT_EQ(stored(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE id = ?1").arg(QLatin1String(c.table)), {c.id}).toInt(),
                      answer == Desktop::Yes ? 0 : 1);
        }
    }
    EXPECT_TRUE(desktop.errors.isEmpty()) << desktop.errors.join(QStringLiteral("; ")).toStdString();
}

// A topic or status that inquiries of any year use is deleted only through «Заменить на…»: its
// inquiries (and the kinds, templates and organisations that name it) move to the chosen entry
// first, so the reports keep counting every inquiry. A used kind is refused with the reason.
TEST_F(Vocab, AUsedEntryIsReplacedBeforeItIsDeletedOrKept)
{
    // Usage spread over two years: kind 3, topic 5 and status 6 each appear in three inquiries,
    // two in 2025 and one in 2026; topic 6 and status 1 in one more.
    dm->CreateYearTables(2025);
    for (int i = 0; i < 2; ++i)
        insertRow(dm->db(), QStringLiteral("inquiries2025"),
                  {{QStringLiteral("inquiry_type"), 3}, {QStringLiteral("topic_id"), 5}, {QStringLiteral("status_id"), 6}});
    insertRow(dm->db(), QStringLiteral("inquiries2026"),
              {{QStringLiteral("inquiry_type"), 3}, {QStringLiteral("topic_id"), 5}, {QStringLiteral("status_id"), 6}});
    insertRow(dm->db(), QStringLiteral("inquiries2026"),
              {{QStringLiteral("inquiry_type"), 1}, {QStringLiteral("topic_id"), 6}, {QStringLiteral("status_id"), 1}});
    // Topic 5 is also named by kind 2's default, a template, and status 6 by an organisation; all
    // must follow the replacement.
    dm->db().exec(QStringLiteral("UPDATE v_inqtype SET topic_default = 5 WHERE id = 2"));
    dm->db().exec(QStringLiteral("INSERT INTO templates (template_name, topic_id) VALUES ('Земля', 5)"));
    dm->db().exec(QStringLiteral("INSERT INTO organisations (name, status) VALUES ('Прокуратура', 6)"));
    const auto count = [&](const QString& sql) { return stored(sql).toInt(); };

    // A kind: refused, with the reason; nothing changes.
    form->pcVocab->setCurrentIndex(Kinds);
    ASSERT_TRUE(form->tshInqTypes->zSet->locateId(3));
    form->tshInqTypes->btnDelIType->click();
    ASSERT_EQ(desktop.messages.size(), 1);
    EXPECT_EQ(desktop.messages[0].buttons, Desktop::Buttons::Ok);
    // Kind 3 is refused with its count over both years: 2 + 1 = 3.
    EXPECT_TRUE(desktop.messages[0].text.contains(QStringLiteral("используется в 3 обращениях"))) << desktop.messages[0].text.toStdString();
    EXPECT_TRUE(desktop.messages[0].text.contains(QStringLiteral("Удалить его нельзя")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM v_inqtype WHERE id = 3")), 1);

    // A topic: «Заменить на…» offers the other topics; Отмена keeps everything.
    form->pcVocab->setCurrentIndex(Topics);
    TopicsPage* topics = form->tshTopics;
    {
        QString text;
        QStringList offered;
        // The delete click opens a modal dialog and does not return until it closes; this zero
        // timer runs inside the dialog's event loop to read and answer it.
        QTimer::singleShot(0, form.get(), [&] {
            auto* dialog = qobject_cast<ReplaceReferenceDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(dialog);
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Удаление темы"));
            text = dialog->lblText->text();
            for (int i = 0; i < dialog->cbReplacement->count(); ++i)
                offered << dialog->cbReplacement->itemText(i);
            // Replace stays disabled until a replacement is chosen.
            EXPECT_FALSE(dialog->btnReplace->isEnabled()) << "nothing chosen yet";
            dialog->btnCancel->click();
        });
        ASSERT_TRUE(topics->zTopics->locateId(5));
        topics->btnDelTopic->click();
        EXPECT_TRUE(text.contains(QStringLiteral("Тема «Земельные вопросы» используется в 3 обращениях за все годы")))
            << text.toStdString();
        // Every topic but the one being deleted is offered: 11 of 12.
        EXPECT_EQ(offered.size(), 11);
        EXPECT_FALSE(offered.contains(QStringLiteral("Земельные вопросы")));
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM v_topic WHERE id = 5")), 1);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM inquiries2025 WHERE topic_id = 5")), 2);
    }
    QTimer::singleShot(0, form.get(), [&] {
        auto* dialog = qobject_cast<ReplaceReferenceDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        dialog->cbReplacement->setCurrentIndex(dialog->cbReplacement->findText(QStringLiteral("Имущественные вопросы")));
        EXPECT_TRUE(dialog->btnReplace->isEnabled());
        dialog->btnReplace->click();
    });
    ASSERT_TRUE(topics->zTopics->locateId(5));
    topics->btnDelTopic->click();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM v_topic WHERE id = 5")), 0);
    // 2025 gains topic 6 on both moved rows; 2026 counts the moved row plus the one already there,
    // 2.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM inquiries2025 WHERE topic_id = 6")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM inquiries2026 WHERE topic_id = 6")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT topic_default FROM v_inqtype WHERE id = 2")), 6);
    EXPECT_EQ(count(QStringLiteral("SELECT topic_id FROM templates WHERE template_name = 'Земля'")), 6);
    // The grid loses the deleted topic: 11 rows.
    EXPECT_EQ(topics->grTopics->model()->rowCount(), 11);
    // Every inquiry of the year still has a topic the reports can name.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM inquiries2026 WHERE topic_id NOT IN (SELECT id FROM v_topic)")), 0);

    // A status: only those of the same legal form are offered.
    form->pcVocab->setCurrentIndex(Statuses);
    QStringList offered;
    QTimer::singleShot(0, form.get(), [&] {
        auto* dialog = qobject_cast<ReplaceReferenceDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        for (int i = 0; i < dialog->cbReplacement->count(); ++i)
            offered << dialog->cbReplacement->itemText(i);
        dialog->cbReplacement->setCurrentIndex(dialog->cbReplacement->findText(QStringLiteral("Суд")));
        dialog->btnReplace->click();
    });
    ASSERT_TRUE(form->tshStatus->zStatus->locateId(6));
    form->tshStatus->btnDelStatus->click();
    // Only statuses of status 6's legal form are offered; «Суд» is the one with id 5, as the
    // checks below show.
    EXPECT_EQ(offered, (QStringList{QStringLiteral("Юридическое лицо"), QStringLiteral("Орган государственной власти"),
                                    QStringLiteral("Орган местного самоуправления"), QStringLiteral("Суд")}));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM v_status WHERE id = 6")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM inquiries2025 WHERE status_id = 5")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT status FROM organisations WHERE name = 'Прокуратура'")), 5);
    // The moves are in the inquiries' history like any other change.
    EXPECT_GE(count(QStringLiteral("SELECT COUNT(*) FROM history WHERE action = 'update'")), 6);
    EXPECT_TRUE(desktop.errors.isEmpty()) << desktop.errors.join(QStringLiteral("; ")).toStdString();
}

// The regional tab reads the place files and the defaults and writes them back when left:
// code page 1251, CR LF, the keys in Inquiry.ini.
TEST_F(Vocab, RegionalFilesAreWrittenInCodePage1251WithCrLf)
{
    // Empty lines are names like any other, the last one included.
    folder.write(QStringLiteral("cities.dat"), cp1251::encode(QStringLiteral("Тверь\nКашин\r\n\r\nБежецк\r\n\r\n")));
    folder.write(QStringLiteral("Inquiry.ini"), cp1251::encode(QStringLiteral("[COMMON]\r\nRegion=Тверская обл.\r\nIndex=170000\r\n")));
    // Showing the tab reads cities.dat, whose mixed LF and CR LF endings give five names: Тверь,
    // Кашин, an empty one, Бежецк and a trailing empty one.
    form->pcVocab->setCurrentIndex(Regional);
    RegionalPage* page = form->tshRegional;
    EXPECT_EQ(page->mCities->toPlainText(), QStringLiteral("Тверь\nКашин\n\nБежецк\n"));
    // regions.dat does not exist; the field stays empty and no error is recorded.
    EXPECT_TRUE(page->mRegions->toPlainText().isEmpty()); // no file: nothing said
    EXPECT_TRUE(desktop.errors.isEmpty());
    EXPECT_EQ(page->cbRegion->currentText(), QStringLiteral("Тверская обл."));
    EXPECT_EQ(page->edIndex->text(), QStringLiteral("170000"));
    EXPECT_GT(page->cbRegion->count(), 80);

    page->mRegions->setPlainText(QStringLiteral("Кашинский\nКимрский район"));
    // Entering the district box offers the districts as typed.
    QFocusEvent focusIn(QEvent::FocusIn);
    // Focus entering the district box fills it from the districts text, one item per line, so two
    // lines give two items.
    QApplication::sendEvent(page->cbRaion, &focusIn);
    ASSERT_EQ(page->cbRaion->count(), 2);
    EXPECT_EQ(page->cbRaion->itemText(1), QStringLiteral("Кимрский район"));
    page->cbRaion->setEditText(QStringLiteral("Кашинский"));
    page->cbCity->setEditText(QStringLiteral("Кашин"));

    // Leaving writes each name followed by CR LF in code page 1251, so the five cities come back
    // with both trailing empty names as blank lines.
    form->pcVocab->setCurrentIndex(Kinds);
    EXPECT_EQ(folder.read(QStringLiteral("cities.dat")), cp1251::encode(QStringLiteral("Тверь\r\nКашин\r\n\r\nБежецк\r\n\r\n")));
    EXPECT_EQ(folder.read(QStringLiteral("regions.dat")), cp1251::encode(QStringLiteral("Кашинский\r\nКимрский район\r\n")));
    // Reading the keys back through Settings and checking the raw bytes confirms both the value
    // and the CR LF line ending.
    const Settings ini(folder.path());
    EXPECT_EQ(ini.text(IniKey::Region), QStringLiteral("Тверская обл."));
    EXPECT_EQ(ini.text(IniKey::Raion), QStringLiteral("Кашинский"));
    EXPECT_EQ(ini.text(IniKey::City), QStringLiteral("Кашин"));
    EXPECT_EQ(ini.text(IniKey::Index), QStringLiteral("170000"));
    EXPECT_TRUE(cp1251::decode(folder.read(QStringLiteral("Inquiry.ini"))).contains(QStringLiteral("Raion=Кашинский\r\n")));

    // "Сохранить" writes the tab while it is shown; an emptied list makes an empty file.
    form->pcVocab->setCurrentIndex(Regional);
    // Unlike the trailing empty name above, a cleared text writes a zero-byte file.
    page->mCities->clear();
    form->btnOk->click();
    EXPECT_EQ(folder.read(QStringLiteral("cities.dat")), QByteArray());
}

// A file that cannot be written is reported; the keys stay as they were and the text is kept.
TEST_F(Vocab, AFailedWriteLeavesTheKeysAndKeepsTheText)
{
    // Plain ASCII, so its bytes can be compared unchanged after the failed write.
    folder.write(QStringLiteral("Inquiry.ini"), "[COMMON]\r\nCity=Old\r\n");
    const QByteArray before = folder.read(QStringLiteral("Inquiry.ini"));
    // A directory under the file's name makes writing regions.dat fail.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("regions.dat"))); // cannot be replaced by a file
    form->pcVocab->setCurrentIndex(Regional);
    RegionalPage* page = form->tshRegional;
    page->mCities->setPlainText(QStringLiteral("Кашин"));
    page->mRegions->setPlainText(QStringLiteral("Кашинский"));
    page->cbCity->setEditText(QStringLiteral("Кашин"));

    // One error is reported and Inquiry.ini keeps its old bytes even though the city was changed
    // too.
    form->pcVocab->setCurrentIndex(Kinds);
    ASSERT_EQ(desktop.errors.size(), 1);
    EXPECT_EQ(folder.read(QStringLiteral("Inquiry.ini")), before);
    // Returning shows the typed districts and city, not what is on disk.
    form->pcVocab->setCurrentIndex(Regional);
    EXPECT_EQ(page->mRegions->toPlainText(), QStringLiteral("Кашинский"));
    EXPECT_EQ(page->cbCity->currentText(), QStringLiteral("Кашин"));
}

// "Закрыть" stores what is pending, refreshes the program's lists and always asks for a restart;
// Escape does the same.
TEST_F(Vocab, CloseRefreshesTheListsAndAsksForARestart)
{
    // The restart notice appears even when nothing was changed, and the window closes rejected.
    form->btnClose->click();
    ASSERT_EQ(desktop.messages.size(), 1);
    EXPECT_EQ(desktop.messages[0].caption, QStringLiteral("Справочники"));
    EXPECT_EQ(desktop.messages[0].text, QStringLiteral("Чтобы применить все изменения перезапустите программу"));
    EXPECT_EQ(desktop.messages[0].icon, Desktop::Icon::Information);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Rejected);

    // Counted in the data module's own topics dataset, which must show the new topic after
    // closing.
    const int topicsBefore = dm->zTopics->recordCount();
    form->show();
    form->pcVocab->setCurrentIndex(Topics);
    form->tshTopics->btnNewTopic->click();
    typeText(form->tshTopics->edTName, QStringLiteral("Реабилитация"));
    desktop.messages.clear();
    // Escape takes the same path as Закрыть: one notice, the pending topic stored and the module's
    // list refreshed.
    QTest::keyClick(form.get(), Qt::Key_Escape);
    EXPECT_EQ(desktop.messages.size(), 1);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(dm->zTopics->recordCount(), topicsBefore + 1);
    EXPECT_TRUE(dm->zTopics->locate(QStringLiteral("topic_name"), QStringLiteral("Реабилитация")));
}

// "Справочники" in the main window opens the window for the administrator.
TEST_F(Vocab, TheMainWindowOpensIt)
{
    // Only the window opened from the main window should exist during this test.
    form.reset();
    MainForm journal;
    journal.attach(dm.get());
    journal.show();
    ASSERT_TRUE(journal.actVocab->isEnabled());
    bool shown = false;
    // Runs inside the modal window's loop: records whether it opened on the first tab, then closes
    // it.
    QTimer::singleShot(0, [&] {
        auto* vocab = qobject_cast<VocabForm*>(QApplication::activeModalWidget());
        ASSERT_NE(vocab, nullptr);
        shown = vocab->pcVocab->currentIndex() == 0;
        vocab->btnClose->click();
    });
    journal.actVocab->trigger();
    EXPECT_TRUE(shown);
    // Closing it gives the one restart notice.
    EXPECT_EQ(desktop.messages.size(), 1);
}

TEST_F(Vocab, CalendarClicksMarkDaysAndASecondClickTakesTheMarkBack)
{
    // Found by object name rather than through members.
    auto* tabs = form->findChild<QTabWidget*>(QStringLiteral("pcVocab"));
    auto* page = form->findChild<CalendarPage*>(QStringLiteral("tshCalendar"));
    ASSERT_TRUE(tabs && page);
    tabs->setCurrentWidget(page);
    page->findChild<QSpinBox*>(QStringLiteral("spYear"))->setValue(2025);
    auto* summary = page->findChild<QLabel*>(QStringLiteral("lblSummary"));
    // 2025 has 365 days: 249 working and 116 not.
    EXPECT_EQ(summary->text(), QStringLiteral("Рабочих дней в 2025 году: 249, нерабочих: 116. Отмечено вручную: 0."));

    // The decree of 2025: 2 May off; then a mistaken click on a working day is taken back.
    QTest::mouseClick(page->dayButton(QDate(2025, 5, 2)), Qt::LeftButton);
    QTest::mouseClick(page->dayButton(QDate(2025, 5, 5)), Qt::LeftButton);
    QTest::mouseClick(page->dayButton(QDate(2025, 5, 5)), Qt::LeftButton);
    EXPECT_EQ(stored(QStringLiteral("SELECT group_concat(day || ':' || working) FROM calendar_days")).toString(),
              QStringLiteral("2025-05-02:0"));
    // The data module's calendar reports the mark at once, without reopening anything.
    EXPECT_FALSE(dm->calendar().isWorking(QDate(2025, 5, 2))) << "the program's own terms use it at once";
    EXPECT_TRUE(page->dayButton(QDate(2025, 5, 2))->toolTip().contains(QStringLiteral("отмечен вручную")));
    EXPECT_EQ(summary->text(), QStringLiteral("Рабочих дней в 2025 году: 248, нерабочих: 117. Отмечено вручную: 1."));
}

// «Прейскурант»: a service is added with its unit and kind, a typed price that is no sum is
// refused with the reason, and a new price from a later day leaves the earlier one in the list.
TEST_F(Vocab, PriceListAddsServicesAndDatedPrices)
{
    PriceListPage* page = form->tshPriceList;
    form->pcVocab->setCurrentWidget(page);
    // Calls the slot directly rather than clicking its button.
    page->btnNewServiceClick();
    page->edName->setText(QStringLiteral("Тематический поиск"));
    page->cbUnit->setCurrentText(QStringLiteral("час"));
    // Kinds are stored as item data; kind 2 is shown as «Тематические».
    page->cbKind->setCurrentIndex(page->cbKind->findData(qint64(2)));
    page->btnSaveService->click();
    ASSERT_EQ(page->grServices->rowCount(), 1);
    EXPECT_EQ(page->grServices->item(0, 2)->text(), QStringLiteral("—")) << "no price yet";
    EXPECT_EQ(page->grServices->item(0, 3)->text(), QStringLiteral("Тематические"));

    // Three decimal places are refused with a message, and no price is added.
    page->edPrice->setText(QStringLiteral("12,345"));
    page->btnSetPrice->click();
    ASSERT_EQ(desktop.messages.size(), 1);
    EXPECT_TRUE(desktop.messages[0].text.contains(QStringLiteral("двух знаков копеек")));
    EXPECT_EQ(page->grPrices->rowCount(), 0);

    page->edPriceFrom->setDate(QDate(2026, 1, 1));
    // A space as thousands separator and a comma before two decimals are accepted.
    page->edPrice->setText(QStringLiteral("1 200,50"));
    page->btnSetPrice->click();
    page->edPriceFrom->setDate(QDate(2026, 4, 1));
    page->edPrice->setText(QStringLiteral("1500"));
    page->btnSetPrice->click();
    // Both dated prices are listed, the later one second.
    ASSERT_EQ(page->grPrices->rowCount(), 2);
    EXPECT_EQ(page->grPrices->item(1, 0)->text(), QStringLiteral("01.04.2026"));
    // On 11 March the 1 January price applies, so the service shows it, not 1500.
    EXPECT_EQ(page->grServices->item(0, 2)->text(), QStringLiteral("1 200,50")) << "today's price";
    const QList<Service> services = pricelist::services(dm->db());
    ASSERT_EQ(services.size(), 1);
    EXPECT_EQ(services[0].unit, QStringLiteral("час"));
    EXPECT_EQ(services[0].inquiryType, 2);
}
