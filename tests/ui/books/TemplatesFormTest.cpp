/*
 * Drives the template editor over a seeded office: two answer templates, one questionnaire
 * template and an RTF file on disk. The answer list starts filtered as an inquiry card leaves it.
 * Each test clicks the dialog's buttons and checks the rows through direct SQL, the form's
 * datasets and the fake desktop. The test queues chosen files and Yes/No answers on the desktop
 * and reads back its messages and opened paths. An edit made in a word processor is read back when
 * `applicationActivated` runs, but only after the file has changed and is no longer held open; it
 * reaches the database on Save or Close.
 */
#include "answers/TemplateStore.h"
#include "app/Clock.h"
#include "data/DataModule.h"
#include "support/FileHolder.h"
#include "support/ScriptedDesktop.h"
#include "support/TestSupport.h"
#include "support/UiHelpers.h"
#include "ui/MainForm.h"
#include "ui/books/NameExceptionsPage.h"
#include "ui/books/TemplatesForm.h"
#include "answers/Declension.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace velmora;
using velmora::test::ScriptedDesktop;
using velmora::test::TempFolder;

namespace {

// Turns the UTF-8 literals used throughout into `QString`.
QString u8(const char* text) { return QString::fromUtf8(text); }

// Two distinct RTF bodies, so each check can tell an unchanged template from one read back after
// editing.
const QByteArray kOriginal("{\\rtf1\\ansi original\\par}");
const QByteArray kEdited("{\\rtf1\\ansi edited in the word processor\\par}");

// Truncates, so the file holds exactly `bytes`; the ASSERT ends only this helper, not the calling
// test.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A word processor that keeps the document open for writing until it is closed.
class WordProcessor : public velmora::test::FileHolder {
public:
    // Runs `/bin/sh` with the command `openForWriting` builds for the file, which stands in for an
    // editor that keeps the document open.
    explicit WordProcessor(const QString& file) : FileHolder(QStringLiteral("/bin/sh"), openForWriting(file)) {}
    void close() { stop(); }
};

class Templates : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Pins today for everything the form and `DataModule` date.
        Clock::setToday(QDate(2026, 3, 10));
        folder.makeOffice();
        {
            // Rows go in directly, before `DataModule` opens the file. `?3` fills both template
            // bodies, giving two templates (topics 0 and 5) and one questionnaire.
            Database db;
            db.open(folder.file(QStringLiteral("inquiry.sdb")));
            db.exec(QStringLiteral("INSERT INTO templates (template_name, topic_id, result_id, template) VALUES "
                                   "(?1, 0, 0, ?3), (?2, 5, 4, ?3)"),
                    {u8("Общий ответ"), u8("Нет документов"), kOriginal});
            db.exec(QStringLiteral("INSERT INTO a_templates (name, topic_id, template) VALUES (?1, 0, ?2)"),
                    {u8("Карточка"), kOriginal});
        }
        // The file's base name becomes the title when it is imported through Browse.
        folder.write(u8("Ответ.rtf"), kOriginal);
        dm = std::make_unique<DataModule>(folder.path());
        dm->DataModuleCreate();
        // the card left its list filtered
        TemplateStore(*dm).OpenAnswerTemplatesFor(1, 1, 1);
        form = std::make_unique<TemplatesForm>(dm.get());
        form->show();
    }
    void TearDown() override
    {
        // Destroys the form while the pinned day still holds.
        form.reset();
        Clock::setToday(QDate());
    }

    // Looks a child up by object name; a missing name counts as a failure and gives nullptr.
    template <class W>
    W* child(const char* name)
    {
        W* w = form->findChild<W*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Sends a real mouse click, so the button's own press handling runs.
    void click(const char* button) { QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton); }
    // Reads straight from the table, so a change held only in the dataset is not seen.
    QVariant storedContent(const char* table, qint64 id)
    {
        return dm->db().scalar(QStringLiteral("SELECT template FROM %1 WHERE id = ?1").arg(QLatin1String(table)), {id});
    }
    int stored(const char* table)
    {
        return dm->db().scalar(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table)).toInt();
    }

    TempFolder folder;
    ScriptedDesktop desktop;
    std::unique_ptr<DataModule> dm;
    std::unique_ptr<TemplatesForm> form;
};

} // namespace

TEST_F(Templates, ShowsEveryTemplateWhileOpenAndGivesTheCardItsListBack)
{
    EXPECT_EQ(form->windowTitle(), u8("Редактор шаблонов"));
    // With the card's filter lifted, both seeded templates are listed.
    EXPECT_EQ(dm->zTemplates->recordCount(), 2) << "the card's filter is off while the window is open";
    EXPECT_EQ(dm->zATpls->recordCount(), 1);
    auto* topic = child<QComboBox>("cbTopic");
    EXPECT_EQ(topic->itemText(0), u8("Любая тема"));
    // 13 entries: "any topic" first, then the topics.
    EXPECT_EQ(topic->count(), 13);
    EXPECT_EQ(child<QComboBox>("cbResult")->itemText(0), u8("Любой результат"));
    EXPECT_EQ(child<QLineEdit>("edTitle")->text(), u8("Общий ответ"));
    // The kind of inquiry a letter is for: any, or one of the office's kinds.
    auto* kind = child<QComboBox>("cbKind");
    ASSERT_EQ(kind->count(), 5);
    EXPECT_EQ(kind->itemText(0), u8("Любой вид"));
    EXPECT_EQ(kind->currentIndex(), 0);
    EXPECT_EQ(kind->itemText(3), u8("Генеалогические"));
    kind->setCurrentIndex(3);
    // `setCurrentIndex` does not emit `activated`, so the signal is sent by hand as a user's pick
    // would.
    Q_EMIT kind->activated(3);
    click("btnSave");
    EXPECT_EQ(dm->db().scalar(QStringLiteral("SELECT inquiry_type FROM templates WHERE template_name = ?1"),
                              {u8("Общий ответ")}).toInt(), 3);

    click("btnClose");
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Accepted);
    // Closing closes the questionnaire list and gives the card its condition back as the second
    // SQL value.
    EXPECT_FALSE(dm->zATpls->isOpen());
    EXPECT_EQ(dm->zTemplates->sql().value(1), TemplateStore::cardCondition());
}

TEST_F(Templates, RestoringTheShippedTemplatesAddsThemOnceBesideTheOfficesOwn)
{
    click("btnRestore");
    // 8 = 2 own + 6 shipped templates and 2 = 1 + 1 questionnaires, hence "7" added in the
    // message.
    EXPECT_EQ(stored("templates"), 8);
    EXPECT_EQ(stored("a_templates"), 2);
    EXPECT_EQ(dm->zTemplates->recordCount(), 8) << "the window's lists show them at once";
    EXPECT_EQ(dm->zATpls->recordCount(), 2);
    EXPECT_EQ(dm->db().scalar(QStringLiteral("SELECT COUNT(*) FROM templates WHERE template = ?1"), {kOriginal}).toInt(), 2)
        << "the office's own templates stay";
    EXPECT_EQ(dm->db().scalar(QStringLiteral("SELECT COUNT(*) FROM a_templates WHERE name = ?1"),
                              {u8("Карточка обращения")}).toInt(), 1);
    ASSERT_EQ(desktop.messages.size(), 1);
    EXPECT_EQ(desktop.messages[0].text, u8("Добавлено стандартных шаблонов: 7."));
    EXPECT_EQ(dm->db().scalar(QStringLiteral("SELECT inquiry_type FROM templates WHERE template_name = ?1"),
                              {u8("Генеалогический запрос: ответ")}).toInt(), 3)
        << "a letter for a kind comes with its kind";

    // A second restore adds nothing, and only the second message differs.
    click("btnRestore");
    EXPECT_EQ(stored("templates"), 8);
    EXPECT_EQ(stored("a_templates"), 2);
    ASSERT_EQ(desktop.messages.size(), 2);
    EXPECT_EQ(desktop.messages[1].text, u8("Стандартные шаблоны уже есть в списках."));
}

TEST_F(Templates, TemplateFromAFileIsStoredBySaveOrClose)
{
    // An empty chosen path is a cancelled choice: no record is begun.
    desktop.chosenFiles << QString(); // cancelled: nothing happens
    click("btnBrowse");
    EXPECT_FALSE(dm->zTemplates->isEditing());

    struct Case {
        const char* title;
        const char* store; // button that stores, or nullptr for Escape
    };
    for (const Case& c : {Case{"Сохранить", "btnSave"}, Case{"Escape", nullptr}}) {
        SCOPED_TRACE(c.title);
        // After Save the form stays open; only the Escape case below closes it.
        if (!form->isVisible())
            form->show();
        const int before = stored("templates");
        desktop.chosenFiles << folder.file(u8("Ответ.rtf"));
        click("btnBrowse");
        // The new record takes its title from the file name, and its topic and result from the
        // fields' current values.
        EXPECT_EQ(child<QLineEdit>("edTitle")->text(), u8("Ответ"));
        EXPECT_EQ(child<QComboBox>("cbTopic")->currentData().toLongLong(), 1);
        EXPECT_EQ(child<QComboBox>("cbResult")->currentData().toLongLong(), 0);
        // Browsing alone posts nothing; only the store step below adds the row.
        EXPECT_EQ(stored("templates"), before);
        if (c.store)
            click(c.store);
        else
            QTest::keyClick(form.get(), Qt::Key_Escape);
        EXPECT_EQ(stored("templates"), before + 1);
    }
    EXPECT_FALSE(form->isVisible()) << "Escape closes like «Закрыть»";
}

TEST_F(Templates, CopyIsStoredAndOpenedForEditing)
{
    click("btnCopy");
    // The copy is posted at once, as a third row, and becomes the current record.
    ASSERT_EQ(stored("templates"), 3);
    EXPECT_EQ(child<QLineEdit>("edTitle")->text(), u8("Копия Общий ответ"));
    const qint64 id = dm->zTemplates->integer(0);
    ASSERT_EQ(desktop.opened.size(), 1);
    // The copy opens from the template cache as `<id>.rtf`, and that path becomes the file the
    // form waits for.
    EXPECT_EQ(desktop.opened.first(), dm->values().templateCache + QString::number(id) + QStringLiteral(".rtf"));
    EXPECT_EQ(form->editedFile(), desktop.opened.first());
}

TEST_F(Templates, EditedTemplateIsReadBackOnlyOnceTheWordProcessorLetsGo)
{
    ASSERT_TRUE(dm->zTemplates->locate(QStringLiteral("template_name"), u8("Нет документов")));
    const qint64 id = dm->zTemplates->integer(0);
    click("btnEdit");
    ASSERT_EQ(desktop.opened.size(), 1);
    const QString path = desktop.opened.first();

    {
        // `writer` holds the file open until the end of this block.
        WordProcessor writer(path);
        writeFile(path, kEdited);
        // the user looks at another template and switches back while the file is still open
        ASSERT_TRUE(dm->zTemplates->locate(QStringLiteral("template_name"), u8("Общий ответ")));
        // Activation while the file is still held reads nothing and begins no edit, even though
        // the current record has moved.
        form->applicationActivated();
        EXPECT_EQ(form->editedFile(), path) << "still waiting";
        EXPECT_FALSE(dm->zTemplates->isEditing());
    }
    // Now the file is free, so it is read into the record it came from, not into the one now
    // current.
    form->applicationActivated();
    EXPECT_TRUE(form->editedFile().isEmpty());
    EXPECT_EQ(dm->zTemplates->integer(0), id) << "read into the template it was taken from";
    EXPECT_EQ(dm->zTemplates->value(TemplateStore::TplContent).toByteArray(), kEdited);
    // The dataset holds the new body, but the table keeps the old one until Save.
    EXPECT_EQ(storedContent("templates", id).toByteArray(), kOriginal) << "unposted until saved";
    click("btnSave");
    EXPECT_EQ(storedContent("templates", id).toByteArray(), kEdited);
}

TEST_F(Templates, ReturningBeforeAnythingWasSavedKeepsWaiting)
{
    click("btnEdit");
    const QString path = form->editedFile();
    // The file is unchanged since it was opened, so activation keeps waiting rather than reading
    // it.
    form->applicationActivated(); // the word processor has not even opened it yet
    EXPECT_EQ(form->editedFile(), path);
    EXPECT_FALSE(dm->zTemplates->isEditing());
    writeFile(path, kEdited);
    form->applicationActivated();
    EXPECT_TRUE(form->editedFile().isEmpty());
    EXPECT_EQ(dm->zTemplates->value(TemplateStore::TplContent).toByteArray(), kEdited);
}

TEST_F(Templates, FileSavedBeforeTheWindowIsClosedIsStoredWithoutSwitchingBack)
{
    click("btnEdit");
    const qint64 id = dm->zTemplates->integer(0);
    // Closing reads and stores the changed file without any activation.
    writeFile(form->editedFile(), kEdited);
    click("btnClose");
    EXPECT_EQ(storedContent("templates", id).toByteArray(), kEdited);
}

TEST_F(Templates, QuestionnaireEditedWhileItsTabIsHiddenIsStillStored)
{
    auto* tabs = child<QTabWidget>("PageControl1");
    tabs->setCurrentIndex(1);
    ASSERT_TRUE(dm->zATpls->isOpen());
    const qint64 id = dm->zATpls->integer(0);
    click("btnAEdit");
    const QString path = form->editedFile();
    // Questionnaire cache files carry an `a_` prefix before the id.
    EXPECT_TRUE(path.endsWith(QStringLiteral("/a_") + QString::number(id) + QStringLiteral(".rtf")));
    tabs->setCurrentIndex(0);
    // Leaving the tab closes the questionnaire list, yet the pending file is still tied to its
    // record.
    EXPECT_FALSE(dm->zATpls->isOpen());
    writeFile(path, kEdited);
    form->applicationActivated();
    // The body is stored although its list is closed, and the list stays closed.
    EXPECT_EQ(storedContent("a_templates", id).toByteArray(), kEdited);
    EXPECT_FALSE(dm->zATpls->isOpen());
}

TEST_F(Templates, QuestionnaireTabStoresItsChangesWhenLeft)
{
    auto* tabs = child<QTabWidget>("PageControl1");
    tabs->setCurrentIndex(1);
    desktop.chosenFiles << folder.file(u8("Ответ.rtf"));
    click("btnABrowse");
    EXPECT_EQ(child<QLineEdit>("edAName")->text(), u8("Ответ"));
    // The imported questionnaire is not yet posted.
    EXPECT_EQ(stored("a_templates"), 1);
    click("btnACopy");
    EXPECT_EQ(child<QLineEdit>("edAName")->text(), u8("Копия Ответ"));
    tabs->setCurrentIndex(0);
    // Leaving the tab posts the import and the copy: 1 + 2 = 3 rows.
    EXPECT_EQ(stored("a_templates"), 3);
}

TEST_F(Templates, DeleteAsksFirstAndRemovesTheAnswerTemplatesCacheFile)
{
    click("btnEdit"); // puts the template into the cache
    const QString cached = form->editedFile();
    ASSERT_TRUE(QFileInfo::exists(cached));

    // The queued No keeps the row; the question's text names the current template.
    desktop.answers << Desktop::No;
    click("btnRemove");
    ASSERT_EQ(desktop.messages.size(), 1);
    EXPECT_EQ(desktop.messages[0].caption, u8("Удаление шаблона"));
    EXPECT_EQ(desktop.messages[0].text, u8("Вы действительно хотите удалить шаблон: Общий ответ?"));
    EXPECT_EQ(desktop.messages[0].icon, Desktop::Icon::Question);
    EXPECT_EQ(stored("templates"), 2);

    desktop.answers << Desktop::Yes;
    click("btnRemove");
    EXPECT_EQ(stored("templates"), 1);
    // Deleting removes the template's cache file and the pending read-back with it.
    EXPECT_FALSE(QFileInfo::exists(cached));
    EXPECT_TRUE(form->editedFile().isEmpty()) << "nothing left to read back";

    auto* tabs = child<QTabWidget>("PageControl1");
    tabs->setCurrentIndex(1);
    click("btnAEdit");
    const QString acached = form->editedFile();
    desktop.answers << Desktop::Yes;
    click("btnADel");
    EXPECT_EQ(desktop.messages.last().text, u8("Вы действительно хотите удалить шаблон: Карточка?"));
    EXPECT_EQ(stored("a_templates"), 0);
    // Deleting a questionnaire leaves its cache file in place.
    EXPECT_TRUE(QFileInfo::exists(acached)) << "a questionnaire's cache file stays";
}

TEST_F(Templates, MainWindowOffersTheWindowFromTheExecutiveRoleUp)
{
    // The fixture's form is dropped so that only the main window's dialog is modal.
    form.reset();
    for (const auto& [role, enabled] : {std::pair{RoleView, false}, std::pair{RoleExecutive, true},
                                        std::pair{RoleAdministrator, true}}) {
        // Only the role changes between rounds: View gets no action, Executive and Administrator
        // do.
        dm->values().user = CurrentUser{1, u8("Администратор"), quint16(role)};
        MainForm main;
        main.attach(dm.get());
        main.show();
        auto* act = main.findChild<QAction*>(QStringLiteral("actTemplates"));
        ASSERT_NE(act, nullptr);
        EXPECT_EQ(act->isEnabled(), enabled) << role;
        if (!enabled)
            continue;
        QString shown;
        // The single-shot timer fires inside the dialog's modal loop, records its title and closes
        // it, so `trigger()` returns.
        QTimer::singleShot(0, [&] {
            if (auto* w = qobject_cast<TemplatesForm*>(QApplication::activeModalWidget())) {
                shown = w->windowTitle();
                w->findChild<QPushButton*>(QStringLiteral("btnClose"))->click();
            }
        });
        act->trigger();
        EXPECT_EQ(shown, u8("Редактор шаблонов"));
        // Closing from the main window also restores the card's filter.
        EXPECT_EQ(dm->zTemplates->sql().value(1), TemplateStore::cardCondition());
    }
}

// The administrator corrects a name the rules decline wrong: "Заполнить по правилам" gives the
// rules' forms to start from, a corrected form is stored on leaving the tab, the name as stored
// (tidied). A row without a name is refused and kept. Other users have no such tab.
TEST_F(Templates, AdministratorCorrectsTheDeclensionOfAName)
{
    // For the fixture's user the declension page is absent; the form is rebuilt for an
    // administrator.
    EXPECT_EQ(form->findChild<NameExceptionsPage*>(), nullptr);
    form.reset();
    dm->values().user = CurrentUser{1, u8("Администратор"), RoleAdministrator};
    form = std::make_unique<TemplatesForm>(dm.get());
    form->show();
    auto* page = form->findChild<NameExceptionsPage*>();
    ASSERT_NE(page, nullptr);
    auto* tabs = child<QTabWidget>("PageControl1");
    ASSERT_EQ(tabs->tabText(2), u8("Склонение"));
    tabs->setCurrentIndex(2);

    page->btnAdd->click();
    // The doubled and leading spaces test that the name is stored tidied.
    velmora::test::typeText(page->edFullName, u8(" Ким  Ирина Сергеевна"));
    page->btnFill->click();
    // Fill gives the five case forms from Genitive onward, as the rules decline them.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(page->edCases[i]->text(), DeclineFullName(u8("Ким Ирина Сергеевна"), Genitive + i)) << i;
    page->edCases[4]->clear();
    velmora::test::typeText(page->edCases[4], u8("Ким Ирине Сергеевне (исправлено)"));
    // Leaving the tab stores the row: the corrected form in `prepositional` and the rule's form in
    // `genitive`.
    tabs->setCurrentIndex(0);
    const auto row = dm->db().rows(QStringLiteral("SELECT full_name, prepositional, genitive FROM name_exceptions"));
    ASSERT_EQ(row.size(), 1);
    EXPECT_EQ(row[0][0].toString(), u8("Ким Ирина Сергеевна"));
    EXPECT_EQ(row[0][1].toString(), u8("Ким Ирине Сергеевне (исправлено)"));
    EXPECT_EQ(row[0][2].toString(), DeclineFullName(u8("Ким Ирина Сергеевна"), Genitive));

    tabs->setCurrentIndex(2);
    page->btnAdd->click();
    // A new row without a name blocks leaving: the tab stays at 2, a message asks for the name,
    // and nothing is added.
    tabs->setCurrentIndex(0);
    EXPECT_EQ(tabs->currentIndex(), 2);
    ASSERT_FALSE(desktop.messages.isEmpty());
    EXPECT_TRUE(desktop.messages.last().text.startsWith(u8("Укажите ФИО")));
    EXPECT_EQ(dm->db().scalar(QStringLiteral("SELECT COUNT(*) FROM name_exceptions")).toInt(), 1);
    page->btnDelete->click(); // the new empty row goes without a question
    // With the empty row deleted, the tab can be left.
    tabs->setCurrentIndex(0);
    EXPECT_EQ(tabs->currentIndex(), 0);
}
