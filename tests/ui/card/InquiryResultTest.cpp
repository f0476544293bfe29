/*
 * Tests for the inquiry card's execution side: the result tab, answer templates and answer files,
 * attached documents and archival references, executives with their resolutions, and printing of
 * the card document, including questionnaire mode. Each test starts from a fresh office folder
 * whose database SetUp seeds with two users, one answer template and one card template. It then
 * builds a DataModule, signs in user 1 as administrator and creates the card over an AddressForm.
 * Tests insert inquiries with addInquiry, make one current with locateId and show the card. They
 * drive its widgets, then check the database through storedValue and count, and check what reached
 * the fixture's desktop. Before an action they set desktop.answers and desktop.chosenFiles;
 * afterwards they read desktop.messages, errors, opened, printed and picks.
 */
#include "answers/AnswerDocuments.h"
#include "answers/RtfFiller.h"
#include "app/Clock.h"
#include "data/DataModule.h"
#include "support/ScriptedDesktop.h"
#include "support/TestSupport.h"
#include "support/UiHelpers.h"
#include "ui/card/AddressForm.h"
#include "ui/widgets/DateBox.h"
#include "ui/card/InquiryForm.h"
#include "ui/MainForm.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <functional>

using namespace velmora;
using velmora::test::ScriptedDesktop;
using velmora::test::TempFolder;
using velmora::test::typeText;

namespace {

// Also remembers what the file pickers were asked with.
class RecordingDesktop : public ScriptedDesktop {
public:
    // Arguments of one file-picker call, kept in the order the calls were made.
    struct Pick {
        QString title, start, filter;
    };
    // Both the open and the save override append here, so one list covers both kinds of picker;
    // tests clear it when they count calls per case.
    QList<Pick> picks;

    // The call is recorded before it is handed to the scripted base, so the returned file still
    // comes from desktop.chosenFiles.
    QString chooseOpenFile(QWidget* p, const QString& title, const QString& start, const QString& filter) override
    {
        picks.append({title, start, filter});
        return ScriptedDesktop::chooseOpenFile(p, title, start, filter);
    }
    QString chooseSaveFile(QWidget* p, const QString& title, const QString& start, const QString& filter) override
    {
        picks.append({title, start, filter});
        return ScriptedDesktop::chooseSaveFile(p, title, start, filter);
    }
};

// Builds an RTF placeholder of the form {{name}}, with the braces escaped as \{ and \} and the
// name passed through RtfFiller::encodeText. The templates seeded in SetUp are made of these
// markers, and tests later look in the filled output for the values that replaced them.
QByteArray marker(const char* name)
{
    return "\\{\\{" + RtfFiller::encodeText(QString::fromUtf8(name)) + "\\}\\}";
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    // Parent folders are created first, because several tests write into subfolders such as in/ or
    // the answer folder that do not exist yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A fatal assertion inside a void helper returns only from this helper. The calling test goes
    // on and fails later on the missing content.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

// An unopenable or missing file reads as an empty array, so tests compare against non-empty
// expected text to tell a missing file from a present one.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Only the owner's write bit is looked at; group and other bits play no part in the result.
bool isReadOnly(const QString& path)
{
    return !(QFile::permissions(path) & QFile::WriteOwner);
}

class Execution : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Today is pinned before the data module is created, and TearDown resets it to an invalid
        // QDate so the next test does not inherit it.
        Clock::setToday(QDate(2026, 3, 11));
        folder.makeOffice();
        folder.write(QStringLiteral("cities.dat"), "");
        folder.write(QStringLiteral("regions.dat"), "");
        {
            // The database handle lives only in this block, so it goes out of scope before the
            // DataModule below opens the same inquiry.sdb.
            Database db;
            db.open(folder.file(QStringLiteral("inquiry.sdb")));
            // Users 2 and 3 back the ownership and executive tests; signIn later reads their names
            // from this table.
            db.exec(QStringLiteral("INSERT INTO v_user (id, user_name, password, access, hidden) VALUES "
                                   "(2, 'Петров Сергей Николаевич', '', 2, 0), (3, 'Смирнова Ольга', '', 1, 0)"));
            // The answer template holds two markers separated by \par. CreatingTheAnswer... checks
            // that both come back filled: the registration number and the archival-reference
            // basis.
            const QByteArray answer = "{\\rtf1\\ansi " + marker("Рег_номер") + "\\par " + marker("Основание") + "}";
            db.exec(QStringLiteral("INSERT INTO templates (id, template_name, topic_id, result_id, template) "
                                   "VALUES (1, 'Общий ответ', 0, 0, ?1)"),
                    {answer});
            // The card template holds only the registration marker; the printing test looks for it
            // filled as С4 in temp/temp.rtf.
            const QByteArray card = "{\\rtf1\\ansi " + marker("Рег_номер") + "}";
            db.exec(QStringLiteral("INSERT INTO a_templates (id, name, topic_id, template) VALUES (1, 'Карточка', 0, ?1)"),
                    {card});
        }
        // Order matters: the DataModule is created and its values set before the sign-in. The
        // AddressForm must exist before the card, which is given raw pointers to both.
        dm = std::make_unique<DataModule>(folder.path());
        dm->DataModuleCreate();
        dm->setBusyRetryDelay(1);
        // Viewing and printing tests expect their copies under folder/temp, which is this path.
        dm->values().tempFolder = folder.file(QStringLiteral("temp"));
        signIn(1, RoleAdministrator);
        address = std::make_unique<AddressForm>(folder.path());
        card = std::make_unique<InquiryForm>(dm.get(), address.get());
    }

    void TearDown() override
    {
        // The card goes first because it holds a pointer to the address form. The remaining
        // members are destroyed in reverse declaration order: dm, then desktop, then folder last.
        card.reset();
        address.reset();
        Clock::setToday(QDate());
    }

    void signIn(quint16 id, quint16 role)
    {
        // The name is read from v_user, and the role is passed separately, so a test can pair any
        // seeded user with any role.
        const QString name = dm->db().scalar(QStringLiteral("SELECT user_name FROM v_user WHERE id = ?1"), {id}).toString();
        dm->values().user = CurrentUser{id, name, role};
    }

    qint64 addInquiry(int regId, const QVariantMap& more = {})
    {
        // notified defaults to 1. QVariantMap::insert replaces an existing key, so a caller's
        // field wins over the default.
        QVariantMap fields{{QStringLiteral("notified"), 1}};
        for (auto it = more.cbegin(); it != more.cend(); ++it)
            fields.insert(it.key(), it.value());
        const qint64 id = velmora::test::insertRow(dm->db(), QStringLiteral("inquiries2026"),
                                                   velmora::test::completeInquiry(regId, fields));
        // The journal dataset is refreshed so the newly inserted row can be found by locateId.
        dm->zInquiry->refresh();
        return id;
    }

    void openExisting(qint64 id)
    {
        // On failure only this helper returns; the test then goes on without the card shown.
        ASSERT_TRUE(dm->zInquiry->locateId(id));
        show();
    }

    void show()
    {
        card->show();
        card->activateWindow();
        // Waiting for activation matters because focusTo and the key clicks in the tests depend on
        // the card really having focus.
        ASSERT_TRUE(QTest::qWaitForWindowActive(card.get()));
    }

    // The answer file of the journal's current inquiry.
    QString answerFile() { return AnswerDocuments(*dm).AnswerFileName(false); }

    static void focusTo(QWidget* w)
    {
        // Focus changes carry TabFocusReason, and the event queue is flushed so focus-in and
        // focus-out handlers run before the next step. Several tests rely on leaving a box to get
        // its value stored.
        w->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
    }

    static void choose(QComboBox* box, qint64 key)
    {
        const int i = box->findData(key);
        ASSERT_GE(i, 0) << key;
        // setCurrentIndex on its own does not emit activated, which Qt raises only for user picks.
        // The signal is emitted by hand so the card reacts as if the user had chosen the item.
        box->setCurrentIndex(i);
        Q_EMIT box->activated(i);
    }

    static QStringList items(QComboBox* box)
    {
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out << box->itemText(i);
        // Sorted so that tests compare the offered items without depending on the box's order.
        std::sort(out.begin(), out.end());
        return out;
    }

    QVariant storedValue(qint64 id, const QString& column, const QString& table = QStringLiteral("inquiries2026"))
    {
        // Only the id is bound; the column and table are pasted into the text with arg, so callers
        // pass fixed names only.
        return dm->db().scalar(QStringLiteral("SELECT %1 FROM %2 WHERE id = ?1").arg(column, table), {id});
    }

    int count(const QString& table, const QString& where)
    {
        // Both the table and the WHERE clause are pasted in as given.
        return dm->db().scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, where)).toInt();
    }

    // Answers the archival reference dialog once it is up; without `fill` it is cancelled.
    void answerReferenceDialog(const ArchivalReference* fill, bool* seen)
    {
        // The single shot is queued before the click that opens the modal dialog, so it runs
        // inside the dialog's own event loop. If the active modal widget is some other dialog, it
        // returns without setting seen, and the test's EXPECT_TRUE(seen) fails. The card is the
        // context object, so the call is dropped if the card is destroyed first.
        QTimer::singleShot(0, card.get(), [fill, seen] {
            auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dlg || dlg->objectName() != QStringLiteral("ArchivalReferenceForm"))
                return;
            if (seen)
                *seen = true;
            if (!fill) {
                dlg->reject();
                return;
            }
            // The dialog's fields are found by object name; the fund, inventory, case and sheets
            // texts go in before OK is pressed.
            dlg->findChild<QLineEdit*>(QStringLiteral("edFund"))->setText(fill->fund);
            dlg->findChild<QLineEdit*>(QStringLiteral("edInventory"))->setText(fill->inventory);
            dlg->findChild<QLineEdit*>(QStringLiteral("edCase"))->setText(fill->caseNum);
            dlg->findChild<QLineEdit*>(QStringLiteral("edSheets"))->setText(fill->sheets);
            dlg->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
        });
    }

    // Declared first, so the folder is destroyed last, after every object that may still hold
    // files in it.
    TempFolder folder;
    // Declared before dm and card, so it is destroyed after dm and outlives every object the
    // fixture creates after it.
    RecordingDesktop desktop;
    std::unique_ptr<DataModule> dm;
    std::unique_ptr<AddressForm> address;
    std::unique_ptr<InquiryForm> card;
};

} // namespace

// --- result and templates --------------------------------------------------------------------

TEST_F(Execution, TemplateControlsAreEnabledExactlyWhileAResultIsChosen)
{
    // A stored result of 0 shows the template controls disabled, and a stored result of 3 shows
    // them enabled. Each case's registration number is 10 plus the result, which keeps the two
    // inquiries apart.
    const struct {
        int storedResult;
        bool enabledAtShow;
    } shown[] = {{0, false}, {3, true}};
    for (const auto& c : shown) {
        openExisting(addInquiry(10 + c.storedResult, {{QStringLiteral("result_id"), c.storedResult}}));
        card->PageControl1->setCurrentIndex(2);
        EXPECT_EQ(card->tabResult->cbTemplate->isEnabled(), c.enabledAtShow) << c.storedResult;
        EXPECT_EQ(card->tabResult->btnAnswer->isEnabled(), c.enabledAtShow) << c.storedResult;
        // Cancel closes the card, so the next openExisting shows it afresh for the other inquiry.
        card->btnCancel->click();
    }

    const qint64 id = addInquiry(1);
    openExisting(id);
    card->PageControl1->setCurrentIndex(2);
    focusTo(card->tabResult->cbResult);
    // Choosing result 2 on the card enables the template controls at once, before anything is
    // stored.
    choose(card->tabResult->cbResult, 2);
    EXPECT_TRUE(card->tabResult->cbTemplate->isEnabled());
    EXPECT_TRUE(card->tabResult->btnAnswer->isEnabled());
    card->btnOk->click();
    EXPECT_EQ(storedValue(id, QStringLiteral("result_id")).toInt(), 2);

    // Clearing the result and leaving the box stores 0 and disables the template choice again.
    openExisting(id);
    card->PageControl1->setCurrentIndex(2);
    focusTo(card->tabResult->cbResult);
    QTest::keyClick(card->tabResult->cbResult, Qt::Key_Delete);
    EXPECT_TRUE(card->tabResult->cbResult->currentText().isEmpty());
    EXPECT_FALSE(card->tabResult->cbTemplate->isEnabled());
    EXPECT_FALSE(card->tabResult->btnAnswer->isEnabled());
    focusTo(card->tabResult->edSentNum);
    // The dataset already holds 0 before OK is pressed, which shows the cleared result is written
    // when the box is left.
    EXPECT_EQ(dm->zInquiry->integer(QStringLiteral("result_id")), 0);
    card->btnOk->click();
    EXPECT_EQ(storedValue(id, QStringLiteral("result_id")).toInt(), 0);
}

TEST_F(Execution, TemplatesAreOfferedForTheInquirysTopicAndResultOrForAny)
{
    // All templates are replaced, so the SetUp template with id 1 is not among the offered items
    // here.
    dm->db().exec(QStringLiteral("DELETE FROM templates"));
    dm->db().exec(QStringLiteral("INSERT INTO templates (template_name, topic_id, result_id) VALUES "
                                 "('любая тема, любой результат', 0, 0), ('тема 5', 5, 0), ('результат 2', 0, 2), "
                                 "('тема 5, результат 2', 5, 2), ('тема 3, результат 1', 3, 1)"));
    // A template is offered when its topic is 0 or the inquiry's topic, and its result is 0 or the
    // current result. For example, topic 5 with result 1 gets the (0,0) and (5,0) templates. It
    // does not get (0,2) or (5,2), because 2 is not 1, and it does not get (3,1), because 3 is not
    // 5.
    const QString any = QStringLiteral("любая тема, любой результат");
    const struct {
        int topic, result;
        int resultChosenOnCard; // 0: none
        QStringList offered;
    } cases[] = {
        {5, 2, 0, {any, QStringLiteral("результат 2"), QStringLiteral("тема 5"), QStringLiteral("тема 5, результат 2")}},
        {5, 1, 0, {any, QStringLiteral("тема 5")}},
        {1, 2, 0, {any, QStringLiteral("результат 2")}},
        {3, 1, 0, {any, QStringLiteral("тема 3, результат 1")}},
        {1, 1, 0, {any}},
        // The list follows the result chosen on the card, not the one stored before.
        {5, 1, 2, {any, QStringLiteral("результат 2"), QStringLiteral("тема 5"), QStringLiteral("тема 5, результат 2")}},
    };
    // Each case gets its own registration number, starting from 1.
    int reg = 1;
    for (const auto& c : cases) {
        openExisting(addInquiry(reg++, {{QStringLiteral("topic_id"), c.topic}, {QStringLiteral("result_id"), c.result}}));
        card->PageControl1->setCurrentIndex(2);
        if (c.resultChosenOnCard) {
            focusTo(card->tabResult->cbResult);
            choose(card->tabResult->cbResult, c.resultChosenOnCard);
        }
        // The items are read only after the template box has been entered, the moment at which the
        // test expects the list to match the result then chosen.
        focusTo(card->tabResult->cbTemplate);
        QStringList expected = c.offered;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(items(card->tabResult->cbTemplate), expected) << c.topic << "/" << c.result << "/" << c.resultChosenOnCard;
        card->btnCancel->click();
    }
}

TEST_F(Execution, CreatingTheAnswerNeedsATemplateAndAsksBeforeReplacingOne)
{
    const qint64 id = addInquiry(7, {{QStringLiteral("result_id"), 1}});
    // This reference row has fund_num 12, opis 3, case_num 45 and sheets 1-10. The test then
    // expects them in the filled answer as Ф.12. Оп.3. Д.45. Л.1-10.
    dm->db().exec(QStringLiteral("INSERT INTO documents2026 (inquiry_id, doc_num, doc_title, doc_ext, case_num, sheets, "
                                 "fund_num, opis) VALUES (?1, '12', 'ссылка', '3', '45', '1-10', '12', '3')"),
                  {id});
    openExisting(id);
    const QString path = answerFile();
    card->PageControl1->setCurrentIndex(2);

    // With no template chosen, the click must only produce the information message: no answer file
    // is written and nothing is opened.
    card->tabResult->btnAnswer->click();
    ASSERT_EQ(desktop.messages.size(), 1);
    EXPECT_EQ(desktop.messages[0].caption, QStringLiteral("Не указан шаблон для создания ответа"));
    EXPECT_EQ(desktop.messages[0].text, QStringLiteral("Пожалуйста, выберите шаблон из списка доступных шаблонов."));
    EXPECT_EQ(desktop.messages[0].icon, Desktop::Icon::Information);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(desktop.opened.isEmpty());

    focusTo(card->tabResult->cbTemplate);
    QApplication::processEvents();
    // Entering the template box is expected to drop its list down; it is closed again before the
    // pick so it does not cover the next steps.
    EXPECT_TRUE(card->tabResult->cbTemplate->view()->isVisible()) << "the templates drop down when the box is entered";
    card->tabResult->cbTemplate->hidePopup();
    choose(card->tabResult->cbTemplate, 1);
    card->tabResult->btnAnswer->click();
    EXPECT_EQ(desktop.opened, QStringList{path});
    // The chosen template's id is expected in the stored inquiry once the answer has been made.
    EXPECT_EQ(storedValue(id, QStringLiteral("template_id")).toInt(), 1);
    const QByteArray made = readFile(path);
    // For registration number 7 the filled answer is expected to contain С7.
    EXPECT_TRUE(made.contains(RtfFiller::encodeText(QStringLiteral("С7")))) << made.constData();
    EXPECT_TRUE(made.contains(RtfFiller::encodeText(QStringLiteral("Ф.12. Оп.3. Д.45. Л.1-10")))) << made.constData();

    // When an answer file already exists, a Yes/No question comes first. No keeps the edited file
    // and Yes replaces it, and in both cases the answer path is opened afterwards.
    const struct {
        int answer;
        bool replaced;
    } again[] = {{Desktop::No, false}, {Desktop::Yes, true}};
    for (const auto& c : again) {
        writeFile(path, "правленый ответ");
        desktop.messages.clear();
        desktop.answers = {c.answer};
        card->tabResult->btnAnswer->click();
        ASSERT_EQ(desktop.messages.size(), 1);
        EXPECT_EQ(desktop.messages[0].caption, QStringLiteral("Ответ уже был создан ранее"));
        EXPECT_EQ(desktop.messages[0].text,
                  QStringLiteral("Нажмите «ДА», чтобы создать новый ответ, «НЕТ» — чтобы открыть существующий"));
        EXPECT_EQ(desktop.messages[0].buttons, Desktop::Buttons::YesNo);
        EXPECT_EQ(readFile(path) == "правленый ответ", !c.replaced) << c.answer;
        EXPECT_EQ(desktop.opened.last(), path);
    }
}

TEST_F(Execution, AFileNoProgramCanOpenIsNamedWithItsFolder)
{
    const qint64 id = addInquiry(7, {{QStringLiteral("result_id"), 1}, {QStringLiteral("result_date"), QStringLiteral("2026-03-12")}});
    openExisting(id);
    const QString path = answerFile();
    // From here the desktop reports every open as failed, which both commands must turn into a
    // warning.
    desktop.openSucceeds = false;
    const struct {
        const char* what;
        std::function<void()> press;
    } commands[] = {
        {"Создать ответ", [&] {
             card->PageControl1->setCurrentIndex(2);
             focusTo(card->tabResult->cbTemplate);
             choose(card->tabResult->cbTemplate, 1);
             card->tabResult->btnAnswer->click();
         }},
        {"Ответ", [&] { card->btnShowAnswer->click(); }},
    };
    for (const auto& c : commands) {
        desktop.messages.clear();
        c.press();
        ASSERT_EQ(desktop.messages.size(), 1) << c.what;
        EXPECT_EQ(desktop.messages[0].caption, QStringLiteral("Не удалось открыть файл")) << c.what;
        // The warning must name the file itself and its folder, the folder in native separators.
        EXPECT_TRUE(desktop.messages[0].text.contains(QFileInfo(path).fileName())) << c.what;
        EXPECT_TRUE(desktop.messages[0].text.contains(QDir::toNativeSeparators(QFileInfo(path).absolutePath())))
            << desktop.messages[0].text.toStdString();
        EXPECT_EQ(desktop.messages[0].icon, Desktop::Icon::Warning);
    }
}

TEST_F(Execution, AnAnswerTakenFromAFile)
{
    const QString chosen = folder.file(QStringLiteral("in/ответ.pdf"));
    writeFile(chosen, "%PDF ответ");
    const struct {
        const char* name;
        // The first case has no answer file, so question 0 is never asked and the picker is shown
        // directly.
        bool existing;    // an answer file is there before
        int question;     // answer to "Ответ уже был создан ранее"
        QString picked;   // file chosen in the picker, empty for cancel
        QByteArray after; // the answer file afterwards
        bool opened;
        bool error;
    } cases[] = {
        {"first answer from a file", false, 0, chosen, "%PDF ответ", true, false},
        {"existing kept and opened", true, Desktop::No, chosen, "старый", true, false},
        {"replaced by the chosen file", true, Desktop::Yes, chosen, "%PDF ответ", true, false},
        // Yes and then no file chosen: the old answer is not lost.
        {"picker cancelled", true, Desktop::Yes, QString(), "старый", false, false},
        // A file that cannot be copied: said in Russian, inquiry and answer unchanged.
        {"copy fails", true, Desktop::Yes, folder.file(QStringLiteral("in/нет такого.pdf")), "старый", false, true},
    };
    int reg = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 id = addInquiry(reg++, {{QStringLiteral("result_id"), 1}, {QStringLiteral("template_id"), 1}});
        openExisting(id);
        const QString path = answerFile();
        if (c.existing)
            writeFile(path, "старый");
        desktop.messages.clear();
        desktop.errors.clear();
        desktop.opened.clear();
        desktop.picks.clear();
        desktop.answers = {c.question};
        desktop.chosenFiles = {c.picked};
        card->PageControl1->setCurrentIndex(2);
        card->tabResult->btnBrowse->click();

        // The question is asked only when an answer file is already there.
        EXPECT_EQ(desktop.messages.size(), c.existing ? 1 : 0);
        // The picker is skipped only when the user answers No, which keeps and opens the existing
        // answer.
        EXPECT_EQ(desktop.picks.size(), c.question == Desktop::No ? 0 : 1);
        EXPECT_EQ(readFile(path), c.after);
        EXPECT_EQ(desktop.opened, c.opened ? QStringList{path} : QStringList{});
        // The chosen file counts as taken only when its content ended up in the answer file, and
        // then the stored template id is expected to drop to 0. For example, "picker cancelled"
        // leaves старый in place, so template_id stays 1.
        const bool taken = c.after == "%PDF ответ";
        EXPECT_EQ(storedValue(id, QStringLiteral("template_id")).toInt(), taken ? 0 : 1);
        ASSERT_EQ(desktop.errors.size(), c.error ? 1 : 0);
        if (c.error) {
            EXPECT_TRUE(desktop.errors[0].startsWith(QStringLiteral("Не удалось скопировать файл")))
                << desktop.errors[0].toStdString();
        }
        card->btnCancel->click();
    }
    // The filter is checked on the first recorded pick, which came from the first case.
    ASSERT_FALSE(desktop.picks.isEmpty());
    EXPECT_TRUE(desktop.picks[0].filter.startsWith(QStringLiteral("Все виды файлов (*)")));
}

TEST_F(Execution, ResultFieldsStoreTheirColumns)
{
    const qint64 id = addInquiry(1);
    openExisting(id);
    card->PageControl1->setCurrentIndex(2);
    const struct {
        const char* column;
        std::function<void()> enter;
        QVariant stored;
    } cases[] = {
        {"result_id", [&] { choose(card->tabResult->cbResult, 4); }, 4},
        {"sent_num", [&] { card->tabResult->edSentNum->setText({}); QTest::keyClicks(card->tabResult->edSentNum, "01-12/5"); }, "01-12/5"},
        {"result_date", [&] { card->tabResult->edSentDate->setDate(QDate(2026, 3, 20)); }, "2026-03-20"},
        {"notes_exec", [&] { card->tabResult->edNotesEx->setPlainText(QStringLiteral("выезд в район")); }, QStringLiteral("выезд в район")},
        {"sentby_id", [&] { choose(card->tabResult->cbSentBy, 3); }, 3},
        {"docs_count", [&] { choose(card->tabResult->cbConsider, 2); }, 2},
    };
    for (const auto& c : cases)
        c.enter();
    // The captions expected for sending method 3 and consideration 2, the ids chosen above.
    EXPECT_EQ(card->tabResult->cbSentBy->currentText(), QStringLiteral("электронной почтой"));
    EXPECT_EQ(card->tabResult->cbConsider->currentText(), QStringLiteral("комиссионно"));
    card->btnOk->click();
    for (const auto& c : cases)
        EXPECT_EQ(storedValue(id, QLatin1String(c.column)).toString(), c.stored.toString()) << c.column;

    // A way of sending chosen by mistake can be taken back.
    openExisting(id);
    card->PageControl1->setCurrentIndex(2);
    focusTo(card->tabResult->cbSentBy);
    // Delete on the sending box clears it, and the cleared value is stored as 0.
    QTest::keyClick(card->tabResult->cbSentBy, Qt::Key_Delete);
    card->btnOk->click();
    EXPECT_EQ(storedValue(id, QStringLiteral("sentby_id")).toInt(), 0);
}

TEST_F(Execution, DatesAreTypedIntoEmptyBoxesClearedToNullAndAWrongOneIsNotSaved)
{
    const qint64 id = addInquiry(1);
    // The text is selected and deleted before typing, and focus then moves to the sent-number box,
    // so the date box commits on leaving.
    auto retype = [&](DateBox* box, const QString& text) {
        focusTo(box);
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Delete);
        typeText(box, text);
        focusTo(card->tabResult->edSentNum);
    };
    openExisting(id);
    card->PageControl1->setCurrentIndex(2);
    ASSERT_TRUE(card->tabResult->edSentDate->text().isEmpty());
    retype(card->tabResult->edSentDate, QStringLiteral("20.03.26"));
    // A two-digit year is completed, so 20.03.26 shows as 20.03.2026.
    EXPECT_EQ(card->tabResult->edSentDate->text(), QStringLiteral("20.03.2026"));
    card->btnOk->click();
    EXPECT_EQ(storedValue(id, QStringLiteral("result_date")).toString(), QStringLiteral("2026-03-20"));

    // An impossible date keeps the card open on it and the stored date as it was.
    openExisting(id);
    card->PageControl1->setCurrentIndex(2);
    retype(card->tabResult->edSentDate, QStringLiteral("31.02.2026"));
    // The card is moved to page 0 first, so the check below shows that a refused date brings the
    // card back to the result page.
    card->PageControl1->setCurrentIndex(0);
    card->btnOk->click();
    ASSERT_EQ(desktop.messages.size(), 1);
    EXPECT_EQ(desktop.messages[0].caption, QStringLiteral("Неверная дата"));
    EXPECT_TRUE(desktop.messages[0].text.contains(QStringLiteral("31.02.2026")));
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(card->PageControl1->currentIndex(), 2);
    EXPECT_EQ(card->tabResult->edSentDate->text(), QStringLiteral("31.02.2026"));

    // Clearing the box stores no date.
    retype(card->tabResult->edSentDate, QString());
    // An empty date box stores NULL, not an empty text.
    card->btnOk->click();
    EXPECT_FALSE(card->isVisible());
    EXPECT_TRUE(storedValue(id, QStringLiteral("result_date")).isNull());
}

// --- the answer, opened read-only or writable ---------------------------------------------------

TEST_F(Execution, TheAnswerOpensReadOnlyForOthersBelowRoleThreeFromTheCardAndTheJournal)
{
    // The inquiry belongs to user 2. Signing in as 2 counts as own and signing in as 3 as someone
    // else's.
    const qint64 id = addInquiry(3, {{QStringLiteral("result_id"), 1}, {QStringLiteral("result_date"), QStringLiteral("2026-03-05")},
                                     {QStringLiteral("user_id"), 2}});
    ASSERT_TRUE(dm->zInquiry->locateId(id));
    const QString path = answerFile();
    writeFile(path, "{\\rtf1 ответ}");
    MainForm journal;
    journal.attach(dm.get());
    journal.show();

    // The same answer is opened two ways: through the card's button and through the journal's menu
    // item.
    const std::function<void()> ways[] = {
        [&] {
            openExisting(id);
            card->btnShowAnswer->click();
            card->btnCancel->click();
        },
        [&] {
            ASSERT_TRUE(dm->zInquiry->locateId(id));
            ASSERT_TRUE(journal.miShowAnswer->isVisible());
            journal.miShowAnswer->trigger();
        },
    };
    for (quint16 role = RoleView; role <= RoleAdministrator; ++role) {
        for (const bool own : {true, false}) {
            // The answer opens read-only only for someone else's inquiry when the role is below
            // RoleAllInquiries. Any user opening an own inquiry gets it writable.
            const bool readOnly = role < RoleAllInquiries && !own;
            for (int way = 0; way < 2; ++way) {
                signIn(own ? 2 : 3, role);
                // Start from the other state, so the decision is seen to be applied.
                QFile::setPermissions(path, readOnly ? QFile::ReadOwner | QFile::WriteOwner : QFile::ReadOwner);
                desktop.opened.clear();
                ways[way]();
                EXPECT_EQ(isReadOnly(path), readOnly) << "role " << role << (own ? " own" : " other") << " way " << way;
                EXPECT_EQ(desktop.opened, QStringList{path}) << role << own << way;
            }
        }
    }
    // Neither way of opening may raise a message, whatever the role.
    EXPECT_TRUE(desktop.messages.isEmpty());
}

TEST_F(Execution, AnAnswerNotYetMadeIsSaidOnTheCardAndOffersTheCardInTheJournal)
{
    const qint64 id = addInquiry(3, {{QStringLiteral("result_id"), 1}, {QStringLiteral("result_date"), QStringLiteral("2026-03-05")}});
    openExisting(id);
    EXPECT_TRUE(card->btnShowAnswer->isVisible());
    card->btnShowAnswer->click();
    ASSERT_EQ(desktop.messages.size(), 1);
    EXPECT_EQ(desktop.messages[0].caption, QStringLiteral("Ответ"));
    EXPECT_EQ(desktop.messages[0].text, QStringLiteral("Ответ еще не создан"));
    card->btnCancel->click();

    MainForm journal;
    journal.attach(dm.get());
    int cardsOpened = 0;
    // The opener only counts calls; the test looks at the count, not at the value returned.
    journal.setCardOpener([&] {
        ++cardsOpened;
        return 2;
    });
    journal.show();
    journal.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&journal));
    for (const int answer : {Desktop::No, Desktop::Yes}) {
        ASSERT_TRUE(dm->zInquiry->locateId(id));
        desktop.messages.clear();
        desktop.answers = {answer};
        // F3 in the journal on an answerless inquiry asks whether to open the card. Only Yes
        // reaches the card opener, and no file is opened either way.
        QTest::keyClick(&journal, Qt::Key_F3);
        ASSERT_EQ(desktop.messages.size(), 1);
        EXPECT_EQ(desktop.messages[0].caption, QStringLiteral("Velmora"));
        EXPECT_EQ(desktop.messages[0].text, QStringLiteral("Ответ еще не создан, открыть карточку?"));
        EXPECT_EQ(desktop.messages[0].icon, Desktop::Icon::Question);
        EXPECT_EQ(cardsOpened, answer == Desktop::Yes ? 1 : 0);
    }
    EXPECT_TRUE(desktop.opened.isEmpty());
}

// --- attached documents -------------------------------------------------------------------------

TEST_F(Execution, AttachingADocumentTakesNumberTitleAndExtensionAndStoresACopyByItsId)
{
    const struct {
        const char* file;
        const char* number;
        const char* title;
        const char* ext;
    } cases[] = {
        {"Справка.pdf", "", "Справка", ".pdf"},
        {"12 Справка.pdf", "12", "12 Справка", ".pdf"},
        {"Приказ 7а-к.doc", "7а-к", "Приказ 7а-к", ".doc"},
    };
    const qint64 id = addInquiry(1);
    openExisting(id);
    for (const auto& c : cases) {
        const QString source = folder.file(QStringLiteral("in/") + QString::fromUtf8(c.file));
        writeFile(source, QByteArray("содержимое ") + c.file);
        desktop.chosenFiles = {source};
        card->gbDocuments->btnAdd->click();
        Dataset* docs = dm->zDocs;
        // After an add the documents dataset is expected to be posted, not left in editing.
        ASSERT_FALSE(docs->isEditing()) << c.file;
        EXPECT_EQ(docs->text(QStringLiteral("doc_num")), QString::fromUtf8(c.number)) << c.file;
        EXPECT_EQ(docs->text(QStringLiteral("doc_title")), QString::fromUtf8(c.title)) << c.file;
        EXPECT_EQ(docs->text(QStringLiteral("doc_ext")), QString::fromUtf8(c.ext)) << c.file;
        EXPECT_EQ(docs->integer(QStringLiteral("inquiry_id")), id);
        // The copy is stored under attachedFolder as the row's id plus the extension, so the
        // stored name never depends on the original file name.
        const QString stored = dm->values().attachedFolder + docs->text(QStringLiteral("id")) + QString::fromUtf8(c.ext);
        EXPECT_EQ(readFile(stored), readFile(source)) << c.file;
        EXPECT_EQ(card->gbDocuments->grDocs->model()->index(docs->recNo(), 1).data().toString(), QString::fromUtf8(c.title));
    }
    EXPECT_EQ(count(QStringLiteral("documents2026"), QStringLiteral("inquiry_id = %1").arg(id)), 3);
    ASSERT_EQ(desktop.picks.size(), 3);
    // The full filter list, as offered on the first pick.
    EXPECT_EQ(desktop.picks[0].filter, QStringLiteral("Все виды файлов (*);;Документы Word (*.doc *.docx);;"
                                                      "Документы PDF (*.pdf);;Изображения (*.jpg *.tiff)"));
    card->btnCancel->click();
}

TEST_F(Execution, ANewInquiryIsCheckedAndStoredBeforeADocumentIsAttached)
{
    const QString source = folder.file(QStringLiteral("in/Справка.pdf"));
    writeFile(source, "pdf");
    // A new inquiry in insert state, with none of the required fields filled yet.
    dm->SetInquiryKind(1);
    dm->NewInquiry();
    show();
    desktop.chosenFiles = {source};
    // The first add must stop at the required-fields message: no picker, and the inquiry still in
    // Insert.
    card->gbDocuments->btnAdd->click();
    ASSERT_EQ(desktop.messages.size(), 1);
    EXPECT_EQ(desktop.messages[0].caption, QStringLiteral("Не заполнены обязательные поля"));
    EXPECT_TRUE(desktop.picks.isEmpty());
    EXPECT_EQ(dm->zInquiry->state(), Dataset::State::Insert);

    choose(card->tabRegister->cbSource, 1);
    choose(card->tabRegister->cbTopic, 2);
    card->tabRegister->edSubject->setPlainText(QStringLiteral("Архивная справка"));
    // Once source, topic and subject are filled, the add first stores the inquiry, leaving it in
    // Browse, and then attaches the document under the new id.
    card->gbDocuments->btnAdd->click();
    EXPECT_EQ(desktop.picks.size(), 1);
    EXPECT_EQ(dm->zInquiry->state(), Dataset::State::Browse);
    const qint64 id = dm->zInquiry->integer(QStringLiteral("id"));
    EXPECT_EQ(count(QStringLiteral("documents2026"), QStringLiteral("inquiry_id = %1 AND doc_title = 'Справка'").arg(id)), 1);
    card->btnCancel->click();
}

TEST_F(Execution, ViewingAndSavingCopyTheStoredFileAndSayWhenItCannot)
{
    const QString source = folder.file(QStringLiteral("in/Справка.pdf"));
    writeFile(source, "%PDF справка");
    const qint64 id = addInquiry(1);
    openExisting(id);
    desktop.chosenFiles = {source};
    card->gbDocuments->btnAdd->click();
    const QString docId = dm->zDocs->text(QStringLiteral("id"));
    const QString stored = dm->values().attachedFolder + docId + QStringLiteral(".pdf");

    // Viewing opens a copy in the temporary folder.
    card->gbDocuments->btnViewDoc->click();
    // Viewing copies the stored file into the temp folder under the same id-and-extension name,
    // and opens that copy.
    const QString viewed = folder.file(QStringLiteral("temp/")) + docId + QStringLiteral(".pdf");
    EXPECT_EQ(desktop.opened, QStringList{viewed});
    EXPECT_EQ(readFile(viewed), "%PDF справка");

    // A title changed in the grid is what the saved copy is called, whatever name the picker gave.
    focusTo(card->gbDocuments->grDocs);
    QAbstractItemModel* grid = card->gbDocuments->grDocs->model();
    // The title is edited in grid column 1, and moving focus to the phone box stores it.
    ASSERT_TRUE(grid->setData(grid->index(dm->zDocs->recNo(), 1), QStringLiteral("Справка о стаже")));
    focusTo(card->tabRegister->edPhone);
    EXPECT_EQ(storedValue(docId.toLongLong(), QStringLiteral("doc_title"), QStringLiteral("documents2026")).toString(),
              QStringLiteral("Справка о стаже"));
    // The picker returns a different name and extension; only its folder is expected to be used.
    desktop.chosenFiles = {folder.file(QStringLiteral("out/другое имя.txt"))};
    QDir().mkpath(folder.file(QStringLiteral("out")));
    card->gbDocuments->btnSaveDoc->click();
    ASSERT_FALSE(desktop.picks.isEmpty());
    // The picker is expected to be offered the edited title plus the stored extension as its start
    // name.
    EXPECT_EQ(desktop.picks.last().start, QStringLiteral("Справка о стаже.pdf"));
    const QString saved = folder.file(QStringLiteral("out/Справка о стаже.pdf"));
    EXPECT_EQ(readFile(saved), "%PDF справка");
    EXPECT_FALSE(QFileInfo::exists(folder.file(QStringLiteral("out/другое имя.txt"))));
    EXPECT_EQ(desktop.opened.last(), saved);
    EXPECT_TRUE(desktop.errors.isEmpty());

    // Without the stored copy: said, and nothing is handed to the desktop.
    QFile::remove(stored);
    QFile::remove(viewed);
    QFile::remove(saved);
    desktop.opened.clear();
    card->gbDocuments->btnViewDoc->click();
    desktop.chosenFiles = {folder.file(QStringLiteral("out/x.pdf"))};
    card->gbDocuments->btnSaveDoc->click();
    // Two errors are expected: one from viewing and one from saving. Only the first text is
    // checked.
    ASSERT_EQ(desktop.errors.size(), 2);
    EXPECT_TRUE(desktop.errors[0].startsWith(QStringLiteral("Файл документа не найден")));
    EXPECT_TRUE(desktop.opened.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(viewed));
    EXPECT_FALSE(QFileInfo::exists(saved));

    // The row goes at once, without a question.
    desktop.messages.clear();
    // Deleting a document row asks nothing and removes it from the table at once.
    card->gbDocuments->btnDel->click();
    EXPECT_TRUE(desktop.messages.isEmpty());
    EXPECT_EQ(count(QStringLiteral("documents2026"), QStringLiteral("inquiry_id = %1").arg(id)), 0);
    card->btnCancel->click();
}

TEST_F(Execution, ArchivalReferencesAreEnteredOnTheCardAndMakeTheAnswersBasis)
{
    const qint64 id = addInquiry(1);
    openExisting(id);
    const ArchivalReference first{QStringLiteral("12"), QStringLiteral("3"), QStringLiteral("45"), QStringLiteral("1-10")};
    const ArchivalReference second{QStringLiteral("12"), QStringLiteral("3"), QStringLiteral("46"), QStringLiteral("5")};
    // Each pass queues the dialog answer before the click that opens the dialog.
    for (const ArchivalReference* ref : {&first, &second}) {
        bool seen = false;
        answerReferenceDialog(ref, &seen);
        card->gbDocuments->btnAddRef->click();
        EXPECT_TRUE(seen);
    }
    bool seen = false;
    answerReferenceDialog(nullptr, &seen); // cancelled: nothing added
    card->gbDocuments->btnAddRef->click();
    EXPECT_TRUE(seen);

    EXPECT_EQ(count(QStringLiteral("documents2026"), QStringLiteral("inquiry_id = %1").arg(id)), 2);
    EXPECT_EQ(card->gbDocuments->grDocs->model()->index(0, 1).data().toString(), QStringLiteral("Ф.12. Оп.3. Д.45. Л.1-10"));
    // The second reference shares fund 12 and inventory 3 with the first, so only its case and
    // sheets follow the comma: Д.46. Л.5.
    EXPECT_EQ(AnswerDocuments::Basis(AnswerDocuments(*dm).ArchivalReferences()),
              QStringLiteral("Ф.12. Оп.3. Д.45. Л.1-10, Д.46. Л.5"));
    // A reference has no file: nothing to view or save; its text is not typed over in the grid.
    EXPECT_FALSE(card->gbDocuments->btnViewDoc->isEnabled());
    EXPECT_FALSE(card->gbDocuments->btnSaveDoc->isEnabled());
    EXPECT_TRUE(card->gbDocuments->btnDel->isEnabled());
    EXPECT_FALSE(card->gbDocuments->grDocs->model()->flags(card->gbDocuments->grDocs->model()->index(0, 1)) & Qt::ItemIsEditable);
    card->btnCancel->click();
}

TEST_F(Execution, DocumentsStayWithTheExecutiveWhoMayNotTouchTheRegistration)
{
    const qint64 id = addInquiry(1);
    const struct {
        quint16 role;
        bool onExecutionTab;
        bool usable;
    } cases[] = {
        {RoleView, false, false},         {RoleExecutive, true, true},   {RoleOwnInquiries, false, true},
        {RoleAllInquiries, false, true},  {RoleAdministrator, false, true},
        {RoleExecutive, true, true}, // and back again for the next user of the card
    };
    for (const auto& c : cases) {
        signIn(1, c.role);
        openExisting(id);
        // The group's parent is compared with the execution tab or the registration tab, whichever
        // the case expects.
        EXPECT_EQ(card->gbDocuments->parentWidget(), c.onExecutionTab ? static_cast<QWidget*>(card->tabExDetails) : card->tabRegister) << c.role;
        EXPECT_EQ(card->gbDocuments->isEnabled(), c.usable) << c.role;
        card->btnCancel->click();
    }
}

// --- executives and resolutions -----------------------------------------------------------------

TEST_F(Execution, ResolutionsBelongToTheSelectedExecutive)
{
    const qint64 id = addInquiry(1);
    // Two executives for one inquiry: user 2 first, then user 3, whose row id is kept as second.
    dm->db().exec(QStringLiteral("INSERT INTO executives2026 (inquiry_id, user_id) VALUES (?1, 2), (?1, 3)"), {id});
    const qint64 second = dm->db().scalar(QStringLiteral("SELECT id FROM executives2026 WHERE user_id = 3")).toLongLong();
    openExisting(id);
    card->PageControl1->setCurrentIndex(1);
    ASSERT_EQ(card->tabExDetails->grExecs2->model()->rowCount(), 2);
    // Selecting row 1 makes user 3 the current executive, as the ASSERT below checks.
    card->tabExDetails->grExecs2->setCurrentIndex(card->tabExDetails->grExecs2->model()->index(1, 0));
    ASSERT_EQ(dm->zExecutives->integer(QStringLiteral("user_id")), 3);

    // The executive's own dates are stored on leaving them.
    focusTo(card->tabExDetails->dStartDate);
    card->tabExDetails->dStartDate->setDate(QDate(2026, 3, 12));
    focusTo(card->tabExDetails->grExecs2);
    EXPECT_EQ(storedValue(second, QStringLiteral("start_date"), QStringLiteral("executives2026")).toString(),
              QStringLiteral("2026-03-12"));

    // Adding a resolution leaves the orders dataset in Insert, with a date editor open in its
    // first cell.
    card->tabExDetails->btnAddExec->click();
    ASSERT_EQ(dm->zOrders->state(), Dataset::State::Insert);
    QAbstractItemModel* orders = card->tabExDetails->grOrders->model();
    const int row = dm->zOrders->recNo();
    // The new resolution's first cell is open for typing.
    auto* given = card->tabExDetails->grOrders->viewport()->findChild<DateBox*>();
    ASSERT_NE(given, nullptr);
    // A day the month lacks is refused in place; the cell editor stays open on it.
    typeText(given, QStringLiteral("31.02.2026"));
    QTest::keyClick(given, Qt::Key_Return);
    QApplication::processEvents();
    // After Return on 31.02.2026 the same editor must still be the open one, marked as refused.
    ASSERT_EQ(card->tabExDetails->grOrders->viewport()->findChild<DateBox*>(), given);
    EXPECT_TRUE(given->isRefused());
    given->selectAll();
    // With a two-digit year, 13.03.26 is stored as 2026-03-13.
    typeText(given, QStringLiteral("13.03.26"));
    QTest::keyClick(given, Qt::Key_Return);
    QApplication::processEvents(); // the editor commits through a queued call
    orders->setData(orders->index(row, 1), QStringLiteral("Подготовить справку"));
    // The date columns hold a whole date in the cell editor; the executive's list drops down
    // by itself when its cell is entered.
    for (int c : {0, 3})
        EXPECT_GE(card->tabExDetails->grOrders->columnWidth(c), DateBox().sizeHint().width());
    card->tabExDetails->grOrders->setCurrentIndex(orders->index(row, 2));
    card->tabExDetails->grOrders->edit(orders->index(row, 2));
    QApplication::processEvents();
    auto* executive = card->tabExDetails->grOrders->viewport()->findChild<QComboBox*>();
    ASSERT_NE(executive, nullptr);
    EXPECT_TRUE(executive->view()->isVisible());
    executive->hidePopup();
    // The executive is set by user id 2, and the grid shows that user's name.
    orders->setData(orders->index(row, 2), 2);
    focusTo(card->tabExDetails->grExecs2);
    // One stored row is expected, tied to this executive and inquiry, with user 2, the typed date
    // and the work text.
    EXPECT_EQ(count(QStringLiteral("orders2026"),
                    QStringLiteral("exec_id = %1 AND inquiry_id = %2 AND user_id = 2 AND start_date = '2026-03-13' "
                                   "AND work_desc = 'Подготовить справку'").arg(second).arg(id)),
              1);
    EXPECT_EQ(orders->index(row, 2).data().toString(), QStringLiteral("Петров Сергей Николаевич"));

    // A resolution added and left empty is not kept.
    card->tabExDetails->btnAddExec->click();
    focusTo(card->tabExDetails->grExecs2);
    EXPECT_EQ(count(QStringLiteral("orders2026"), QStringLiteral("inquiry_id = %1").arg(id)), 1);

    // The other executive has resolutions of his own.
    card->tabExDetails->grExecs2->setCurrentIndex(card->tabExDetails->grExecs2->model()->index(0, 0));
    EXPECT_EQ(orders->rowCount(), 0);
    card->tabExDetails->grExecs2->setCurrentIndex(card->tabExDetails->grExecs2->model()->index(1, 0));
    ASSERT_EQ(orders->rowCount(), 1);

    // No keeps the executive's resolution. Yes removes it, while the executives table is still
    // expected to hold both rows.
    for (const int answer : {Desktop::No, Desktop::Yes}) {
        desktop.messages.clear();
        desktop.answers = {answer};
        card->tabExDetails->btnDelExec->click();
        ASSERT_EQ(desktop.messages.size(), 1);
        EXPECT_EQ(desktop.messages[0].caption, QStringLiteral("Удаление"));
        EXPECT_EQ(desktop.messages[0].text, QStringLiteral("Вы действительно хотите удалить исполнителя из списка?"));
        EXPECT_EQ(desktop.messages[0].icon, Desktop::Icon::Warning);
        EXPECT_EQ(count(QStringLiteral("orders2026"), QStringLiteral("inquiry_id = %1").arg(id)), answer == Desktop::Yes ? 0 : 1);
    }
    EXPECT_EQ(count(QStringLiteral("executives2026"), QStringLiteral("inquiry_id = %1").arg(id)), 2);

    card->PageControl1->setCurrentIndex(2);
    // Moving to the result tab closes the orders dataset.
    EXPECT_FALSE(dm->zOrders->isOpen());
    card->btnCancel->click();
}

// --- the card document ----------------------------------------------------------------------------

TEST_F(Execution, PrintingIsRememberedUntilOpeningIsChosen)
{
    openExisting(addInquiry(4));
    const QString temp = folder.file(QStringLiteral("temp/temp.rtf"));
    enum Step { Card, Open, Print };
    const struct {
        Step step;
        bool printed;
    } steps[] = {{Card, false}, {Print, true}, {Card, true}, {Card, true}, {Open, false}, {Card, false}};
    for (const auto& s : steps) {
        desktop.opened.clear();
        desktop.printed.clear();
        switch (s.step) {
        case Card:
            card->btnPrint->click();
            break;
        case Open:
            card->pmiFile->trigger();
            break;
        case Print:
            card->pmiPrint->trigger();
            break;
        }
        // The step's index, from pointer arithmetic, labels any failure.
        EXPECT_EQ(desktop.printed, s.printed ? QStringList{temp} : QStringList{}) << int(&s - steps);
        EXPECT_EQ(desktop.opened, s.printed ? QStringList{} : QStringList{temp}) << int(&s - steps);
    }
    EXPECT_TRUE(readFile(temp).contains(RtfFiller::encodeText(QStringLiteral("С4"))));

    // The choice outlives the card's closing; a failed print says why.
    card->pmiPrint->trigger();
    card->btnCancel->click();
    openExisting(dm->zInquiry->integer(QStringLiteral("id")));
    desktop.openSucceeds = false;
    desktop.messages.clear();
    card->btnPrint->click();
    ASSERT_EQ(desktop.messages.size(), 1);
    EXPECT_EQ(desktop.messages[0].text,
              QStringLiteral("Не удалось отправить документ на печать. Проверьте, установлен ли принтер и LibreOffice."));
    desktop.openSucceeds = true;

    // No card can be made: the error is shown and the remembered choice stays.
    dm->db().exec(QStringLiteral("DELETE FROM a_templates"));
    card->pmiFile->trigger();
    EXPECT_EQ(desktop.errors.size(), 1);
    EXPECT_TRUE(card->pmiPrint->isChecked());
    card->btnCancel->click();
}

TEST_F(Execution, InQuestionnaireModeTheCardReopensAnExistingQuestionnaireUnchanged)
{
    // Questionnaire mode makes the print button work with the questionnaire file named by
    // AnswerFileName(true).
    dm->values().questionnaireMode = true;
    openExisting(addInquiry(4));
    const QString questionnaire = AnswerDocuments(*dm).AnswerFileName(true);
    card->btnPrint->click();
    EXPECT_EQ(desktop.opened, QStringList{questionnaire});
    writeFile(questionnaire, "заполнено от руки");

    // A second press reopens the existing questionnaire and leaves its hand-written content
    // untouched.
    card->btnPrint->click();
    EXPECT_EQ(desktop.opened.last(), questionnaire);
    EXPECT_EQ(readFile(questionnaire), "заполнено от руки");

    // The file menu, unlike the print button, writes the questionnaire again over the existing
    // one.
    card->pmiFile->trigger(); // the menu fills it anew
    EXPECT_NE(readFile(questionnaire), "заполнено от руки");
    card->btnCancel->click();
}

// A questionnaire is named by the inquiry's number: the card of a new inquiry stores it before
// writing one, so a number that changes at saving never leaves another person's questionnaire
// under the number shown.
TEST_F(Execution, InQuestionnaireModeANewInquiryIsStoredBeforeItsQuestionnaire)
{
    dm->values().questionnaireMode = true;
    dm->SetInquiryKind(1);
    dm->NewInquiry();
    // The registration number shown on the new card, captured before anything is stored.
    const qint64 shown = dm->zInquiry->integer(QStringLiteral("reg_id"));
    dm->zInquiry->setValue(QStringLiteral("inquiry_type"), 1);
    dm->zInquiry->setValue(QStringLiteral("topic_id"), 1);
    dm->zInquiry->setValue(QStringLiteral("source_id"), 1);
    dm->zInquiry->setValue(QStringLiteral("subject"), QStringLiteral("Архивная справка"));
    dm->zInquiry->setValue(QStringLiteral("declarant"), QStringLiteral("Иванов Иван Иванович"));
    show();
    // Another workstation stores the number shown on this card.
    dm->db().exec(QStringLiteral("INSERT INTO inquiries2026 (reg_id, inquiry_type, reg_date) VALUES (?1, 1, '2026-03-11')"),
                  {shown});
    card->btnPrint->click();
    EXPECT_FALSE(dm->zInquiry->isEditing());
    const qint64 stored = dm->zInquiry->integer(QStringLiteral("reg_id"));
    EXPECT_EQ(stored, shown + 1);
    EXPECT_EQ(desktop.opened, QStringList{AnswerDocuments(*dm).AnswerFileName(true)});
    // The questionnaire's file name ends with the stored number followed by _a.rtf, not the number
    // that was shown.
    EXPECT_TRUE(desktop.opened.value(0).endsWith(QStringLiteral("/%1_a.rtf").arg(stored))) << desktop.opened.value(0).toStdString();
    card->btnCancel->click();
}
