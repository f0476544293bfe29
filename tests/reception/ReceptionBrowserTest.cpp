// The reception in a real browser (headless Chromium driven by Selenium through browser.py): a
// citizen's inquiry from the form to the desktop's «Обращения с сайта» and back to the status
// page, the refusals as the citizen reads them, hostile text, the keyboard and a phone's width.

#include "app/Clock.h"
#include "app/Settings.h"
#include "data/DataModule.h"
#include "support/ScriptedDesktop.h"
#include "support/TestSupport.h"
#include "ui/card/AddressForm.h"
#include "ui/card/InquiryForm.h"
#include "ui/MainForm.h"
#include "ui/card/RegistrationPage.h"
#include "ui/web/WebInquiriesListForm.h"
#include "web/WebInquiries.h"

#include "ReceptionProcess.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include <memory>

namespace velmora {
namespace {

using test::BrowserRun;
using test::ReceptionProcess;
using test::snapshot;
using test::step;
using test::testSettings;
using test::typeIn;
using test::visit;

// Why the browser cannot run here, or empty when it can; asked once per test program.
const QString& browserMissing()
{
    // The empty step list only starts the browser; the lambda runs once, and its result is kept in
    // a function-local static for every later test.
    static const QString why = [] {
        const BrowserRun r = test::runBrowser(QJsonArray{});
        if (r.code == 0)
            return QString();
        // Exit code 77 gets the missing-tools message, and SetUp then skips the test; any other
        // nonzero code gets the "FAILED: " prefix, and the test fails instead.
        if (r.code == 77)
            return QStringLiteral("Chromium, chromium-driver or python3-selenium is not available here "
                                  "(scripts/install-deps installs them): ")
                + r.error.trimmed();
        return QStringLiteral("FAILED: ") + r.error.trimmed();
    }();
    return why;
}

// Where the tests leave their screenshots, for a look by hand.
QString screenshot(const QString& name)
{
    // mkpath also succeeds when the folder already exists, so each call may create it again;
    // VELMORA_BINARY_DIR is pasted in as a string literal.
    QDir().mkpath(QStringLiteral(VELMORA_BINARY_DIR "/reception-screens"));
    return QStringLiteral(VELMORA_BINARY_DIR "/reception-screens/") + name + QStringLiteral(".png");
}

// A 1280 by 1800 window by default; the phone checks pass a width of 390.
QJsonObject shot(const QString& name, int width = 1280, int height = 1800)
{
    return step("screenshot", {{"path", screenshot(name)}, {"width", width}, {"height", height}});
}

// The tests wait 0.1 to 0.2 s longer than min_fill_seconds (2.2 against 2, 1.2 against 1), so that
// an honest submit is not refused as too fast.
QJsonObject wait(double seconds) { return step("sleep", {{"seconds", seconds}}); }

// The fields of one citizen's inquiry, typed.
QJsonArray fill(const QString& fio, const QString& subject, const QString& content)
{
    // Six typing steps in the form's field order. Email, address and phone are fixed, and the
    // first test later expects exactly these in the stored record.
    return {typeIn("fio", fio),
            typeIn("email", QStringLiteral("anna@example.ru")),
            typeIn("address", QStringLiteral("170100, г. Тверь, ул. Советская, д. 5, кв. 12")),
            typeIn("phone", QStringLiteral("+7 (4822) 33-44-55")),
            typeIn("subject", subject),
            typeIn("content", content)};
}

// a is taken by value, so the left operand is not changed; this lets step lists be chained with +
// and keeps their order.
QJsonArray operator+(QJsonArray a, const QJsonArray& b)
{
    for (const QJsonValue& v : b)
        a.append(v);
    return a;
}

class ReceptionBrowser : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A start that failed in any other way fails each test, rather than letting it pass as
        // skipped.
        if (browserMissing().startsWith(QLatin1String("FAILED: ")))
            FAIL() << browserMissing().toStdString();
        if (!browserMissing().isEmpty())
            GTEST_SKIP() << browserMissing().toStdString();
        // A fixed day, so the year tables (inquiries2026, documents2026) and the "от 11.03.2026"
        // in the status are known in advance.
        Clock::setToday(QDate(2026, 3, 11));
    }
    // A null QDate clears the fixed day after every test.
    void TearDown() override { Clock::setToday(QDate()); }

    // Runs the steps; the snapshots they took.
    QJsonArray browse(const QJsonArray& steps)
    {
        // EXPECT rather than ASSERT, so a failed run still returns its snapshots; the callers'
        // ASSERT on their count then stops the test.
        const BrowserRun run = test::runBrowser(steps);
        EXPECT_EQ(run.code, 0) << run.error.toStdString();
        return run.snapshots;
    }
};

// The desktop of one office, pointed at the reception's office end.
struct Office {
    // The empty cities.dat and regions.dat and the reception's office URL are written to the
    // folder before the DataModule and the forms are built from it.
    explicit Office(const QString& officeUrl)
    {
        folder.makeOffice();
        folder.write(QStringLiteral("cities.dat"), "");
        folder.write(QStringLiteral("regions.dat"), "");
        Settings(folder.path()).setText(IniKey::WaUrl, officeUrl);
        dm = std::make_unique<DataModule>(folder.path());
        dm->DataModuleCreate();
        // The test acts as an administrator with id 1.
        dm->values().user = CurrentUser{1, QStringLiteral("Администратор"), RoleAdministrator};
        web = std::make_unique<WebInquiries>(*dm);
        journal = std::make_unique<MainForm>();
        address = std::make_unique<AddressForm>(folder.path());
        card = std::make_unique<InquiryForm>(dm.get(), address.get());
        // Both card openers hold this raw pointer to the card; it stays valid only while card
        // lives, which is why the destructor resets journal and list first.
        InquiryForm* form = card.get();
        journal->setCardOpener([form] { return form->execute(); });
        journal->attach(dm.get());
        journal->show();
        list = std::make_unique<WebInquiriesListForm>(dm.get(), web.get(), [form] { return form->execute(); }, journal.get());
    }
    ~Office()
    {
        // An explicit order: members would otherwise be destroyed in reverse declaration order,
        // which drops card before journal, while journal still holds the opener that points at it.
        list.reset();
        journal.reset();
        card.reset();
        address.reset();
        web.reset();
        dm.reset();
    }
    // Opens «Обращения с сайта», registers the first listed inquiry through the card.
    int registerFirst()
    {
        InquiryForm* form = card.get();
        WebInquiriesListForm* w = list.get();
        // exec() below blocks in the dialog's loop, so the clerk's actions are queued as zero-time
        // timers that fire once that loop runs. The inner timer is queued before the Register
        // click, so that it fires in the next event loop, which is the card's if the click opens
        // it.
        QTimer::singleShot(0, w, [this, w, form] {
            // The number of listed web inquiries, read before anything is registered; it stays -1
            // if the timer never ran.
            listed = web->mtWebInquiry->recordCount();
            QTimer::singleShot(0, form, [this, form] {
                form->tabRegister->cbInquiryType->setCurrentIndex(0); // the kind is the clerk's choice
                form->tabRegister->cbTopic->setCurrentIndex(1);
                form->btnOk->click();
                // A card still open after Ok was not accepted: the desktop's messages are
                // reported, and Cancel closes it, so that exec returns rather than hanging.
                if (form->isVisible()) { // refused: say why rather than wait for ever
                    for (const auto& m : desktop.messages)
                        ADD_FAILURE() << "card: " << m.text.toStdString();
                    form->btnCancelClick();
                }
            });
            w->btnRegister->click();
            // If Register did not close the list, it is rejected so exec returns; the test then
            // sees Rejected instead of Accepted.
            if (w->isVisible())
                w->reject();
        });
        return list->exec();
    }

    test::TempFolder folder;
    test::ScriptedDesktop desktop;
    std::unique_ptr<DataModule> dm;
    std::unique_ptr<WebInquiries> web;
    std::unique_ptr<MainForm> journal;
    std::unique_ptr<AddressForm> address;
    std::unique_ptr<InquiryForm> card;
    std::unique_ptr<WebInquiriesListForm> list;
    int listed = -1;
};

TEST_F(ReceptionBrowser, AnInquiryGoesFromTheFormToTheJournalAndItsNumberBackToTheCitizen)
{
    // With min_fill_seconds = 2, the wait(2.2) before submit keeps the form from being refused as
    // too fast.
    ReceptionProcess r(testSettings(QStringLiteral("min_fill_seconds = 2\n")));
    ASSERT_TRUE(r.started()) << r.log().toStdString();
    // A PDF header followed by 20000 filler bytes; the copy in the office must match it byte for
    // byte.
    const QByteArray scan = "%PDF-1.4\n" + QByteArray(20000, 's');
    r.folder.write(QStringLiteral("Справка 1985.pdf"), scan);

    QJsonArray steps{visit(r.publicUrl), shot(QStringLiteral("01-form"))};
    steps = steps
        + fill(QStringLiteral("Соколова Анна Павловна"), QStringLiteral("О выдаче архивной справки о стаже"),
               QStringLiteral("Прошу выдать справку о стаже.\nРаботала на заводе с 1979 по 1991 год."))
        + QJsonArray{step("attach", {{"field", "attachment"}, {"path", r.folder.file(QStringLiteral("Справка 1985.pdf"))}}),
                     step("check", {{"field", "consent"}}), wait(2.2), shot(QStringLiteral("02-form-filled")),
                     step("submit"), snapshot(), shot(QStringLiteral("03-submitted"))};
    // Only one snapshot step is in the list, so exactly one snapshot comes back.
    QJsonArray seen = browse(steps);
    ASSERT_EQ(seen.size(), 1);
    const QJsonObject done = seen[0].toObject();
    const QString code = done["code"].toString();
    // The code is three groups of four capital letters or digits, such as "AB12-CD34-EF56".
    ASSERT_TRUE(QRegularExpression("^[A-Z0-9]{4}-[A-Z0-9]{4}-[A-Z0-9]{4}$").match(code).hasMatch())
        << QJsonDocument(done).toJson().toStdString();
    EXPECT_EQ(done["title"].toString(), QStringLiteral("Обращение отправлено — Государственный архив Тверской области"));
    EXPECT_EQ(done["subject"].toString(), QStringLiteral("О выдаче архивной справки о стаже"));
    EXPECT_EQ(r.stored(), 1);

    // The clerk opens «Обращения с сайта» and registers it; the scan lands among its documents.
    Office office(r.officeUrl);
    EXPECT_EQ(office.registerFirst(), QDialog::Accepted);
    EXPECT_EQ(office.listed, 1);
    for (const auto& m : office.desktop.messages)
        ADD_FAILURE() << m.text.toStdString();
    // Column order matters for the indexes below: 0 id, 1 reg_id, 2 declarant, 3 address, 4
    // source_id, 5 inquiry_type, 6 count, 7 phone.
    const auto rec = office.dm->db().rows(
        "SELECT id, reg_id, declarant, address, source_id, inquiry_type, count, phone FROM inquiries2026");
    ASSERT_EQ(rec.size(), 1);
    EXPECT_EQ(rec[0][2].toString(), QStringLiteral("Соколова Анна Павловна"));
    EXPECT_EQ(rec[0][3].toString(), QStringLiteral("170100, г. Тверь, ул. Советская, д. 5, кв. 12"));
    // The phone column holds the phone and the e-mail joined.
    EXPECT_EQ(rec[0][7].toString(), QStringLiteral("+7 (4822) 33-44-55, E-mail: anna@example.ru"));
    EXPECT_EQ(rec[0][4].toInt(), 5);
    const auto docs = office.dm->db().rows("SELECT id, doc_title, doc_ext FROM documents2026 WHERE inquiry_id = ?1", {rec[0][0]});
    ASSERT_EQ(docs.size(), 1);
    // The document title is the attached file's name without its extension.
    EXPECT_EQ(docs[0][1].toString(), QStringLiteral("Справка 1985"));
    // The stored copy is named by the document's id plus ".pdf", in the office's attached folder.
    QFile copy(office.dm->values().attachedFolder + docs[0][0].toString() + QStringLiteral(".pdf"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), scan);
    EXPECT_EQ(r.waiting(), 0);

    const QString statusUrl = r.publicUrl + QStringLiteral("status?code=") + code;
    seen = browse({visit(statusUrl), snapshot(), shot(QStringLiteral("04-status-registered"))});
    ASSERT_EQ(seen.size(), 1);
    // The expected number is built from the type (column 5), reg_id (column 1) and count (column
    // 6), in that order.
    const QString number = office.dm->FullRegNumber(rec[0][5].toLongLong(), rec[0][1].toLongLong(), rec[0][6].toLongLong());
    EXPECT_EQ(seen[0].toObject()["state"].toString(), QStringLiteral("Зарегистрировано"));
    EXPECT_EQ(seen[0].toObject()["reg_number"].toString(), QStringLiteral("№ %1 от 11.03.2026").arg(number));

    // The answer given, the status run reports it; the citizen sees it with the number.
    office.dm->db().exec("UPDATE inquiries2026 SET result_id = 1 WHERE id = ?1", {rec[0][0]});
    // Setting result_id alone changes nothing on the site; the status run must report exactly that
    // one inquiry.
    EXPECT_EQ(office.web->UpdateWebStatuses([](const QString&, bool) {}, 0).reported, 1);
    // The answered status page is captured at a phone's width of 390.
    seen = browse({visit(statusUrl), snapshot(), shot(QStringLiteral("05-status-answered"), 390, 1400)});
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].toObject()["state"].toString(), QStringLiteral("Дан ответ: положительный ответ"));
    EXPECT_EQ(seen[0].toObject()["reg_number"].toString(), QStringLiteral("№ %1 от 11.03.2026").arg(number));
    EXPECT_TRUE(seen[0].toObject()["main"].toString().contains(QStringLiteral("— зарегистрировано № ") + number));
}

TEST_F(ReceptionBrowser, RefusalsSayWhyNextToTheFieldAndKeepWhatWasTyped)
{
    // With per_hour = 1, the second inquiry from the same address within the hour is refused.
    ReceptionProcess r(testSettings(QStringLiteral("min_fill_seconds = 2\nper_hour = 1\n")));
    // Nobody fills a form in ten minutes' less: every form sent there is "too fast".
    ReceptionProcess hasty(testSettings(QStringLiteral("min_fill_seconds = 600\n")));
    ASSERT_TRUE(r.started()) << r.log().toStdString();
    ASSERT_TRUE(hasty.started()) << hasty.log().toStdString();
    // 65 KiB, a size this test expects the reception to refuse as too large.
    r.folder.write(QStringLiteral("большой скан.pdf"), QByteArray(65 * 1024, 'b'));
    const QString fio = QStringLiteral("Орлов Игорь Петрович");
    const QJsonArray typed = fill(fio, QStringLiteral("О стаже"), QStringLiteral("Прошу выдать справку."));
    // One browser session yields six snapshots, in order 0 to 5. After a refusal the same page is
    // submitted again without retyping, so the kept values are checked each time.
    const QJsonArray steps = QJsonArray{visit(hasty.publicUrl)} + typed
        // 0: sent back sooner than a person could
        + QJsonArray{step("check", {{"field", "consent"}}), step("submit"), snapshot()}
        // 1: no consent
        + QJsonArray{visit(r.publicUrl)} + typed
        + QJsonArray{wait(2.2), step("submit"), snapshot(), shot(QStringLiteral("10-refused-consent"))}
        // 2: a file past the limit
        + QJsonArray{step("check", {{"field", "consent"}}),
                     step("attach", {{"field", "attachment"}, {"path", r.folder.file(QStringLiteral("большой скан.pdf"))}}),
                     wait(2.2), step("submit"), snapshot(), shot(QStringLiteral("11-refused-file"))}
        // 3: a token that is not the reception's
        + QJsonArray{step("js", {{"script", "document.querySelector('input[name=token]').value = 'AAAA.BBBB';"}}), wait(2.2),
                     step("submit"), snapshot()}
        // 4: stored; 5: a second one within the hour from the same address
        + QJsonArray{wait(2.2), step("submit"), snapshot(), visit(r.publicUrl)} + typed
        + QJsonArray{step("check", {{"field", "consent"}}), wait(2.2), step("submit"), snapshot(),
                     shot(QStringLiteral("12-refused-per-hour"))};
    const QJsonArray seen = browse(steps);
    // One snapshot for each of the six submits.
    ASSERT_EQ(seen.size(), 6);
    struct Expect {
        const char* where; // "" for the summary
        QString says;
    } expect[] = {
        {"", QStringLiteral("Форма отправлена слишком быстро")},
        {"consent", QStringLiteral("Без согласия на обработку персональных данных обращение не может быть принято.")},
        {"attachment", QStringLiteral("больше допустимого размера")},
        {"", QStringLiteral("Форма не прошла проверку безопасности")},
        {"", QString()},
        {"", QStringLiteral("слишком много обращений (не более 1)")},
    };
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const QJsonObject s = seen[i].toObject();
        // Snapshot 4 is the accepted submit: it must carry a code and is not checked as a refusal.
        if (i == 4) {
            EXPECT_FALSE(s["code"].toString().isEmpty());
            continue;
        }
        EXPECT_TRUE(s["title"].toString().startsWith(QStringLiteral("Ошибка: "))) << s["title"].toString().toStdString();
        const QString where = QString::fromLatin1(expect[i].where);
        // A field's own message is found under errors[field]; a message with no field is found
        // only in the summary.
        const QString text = where.isEmpty() ? s["summary"].toString() : s["errors"][where].toString();
        EXPECT_TRUE(text.contains(expect[i].says)) << text.toStdString();
        if (!where.isEmpty()) {
            // Next to its field, announced with it, and the focus is there.
            EXPECT_TRUE(s["summary"].toString().contains(expect[i].says));
            EXPECT_TRUE(s["invalid"].toArray().contains(where));
            EXPECT_EQ(s["focused"].toString(), where);
        }
        EXPECT_EQ(s["values"]["fio"].toString(), fio);
        EXPECT_EQ(s["values"]["content"].toString(), QStringLiteral("Прошу выдать справку."));
        // The hidden homepage field must come back empty in every refusal.
        EXPECT_EQ(s["values"]["homepage"].toString(), QString());
        // Consent was ticked in every submit except the second, so only snapshot 1 shows it
        // unticked.
        EXPECT_EQ(s["consent"].toBool(), i != 1);
    }
    EXPECT_EQ(r.stored(), 1);
    // The stored inquiry came after the oversized-file refusal, and no file was stored with it.
    EXPECT_EQ(r.storedFiles(), 0);
    EXPECT_EQ(hasty.stored(), 0);
}

TEST_F(ReceptionBrowser, HostileTextIsShownBackExactlyAndNeverRuns)
{
    // min_fill_seconds = 1, paired with wait(1.2). The first submit lacks consent, so its snapshot
    // shows the typed text echoed back in the form.
    ReceptionProcess r(testSettings(QStringLiteral("min_fill_seconds = 1\n")));
    ASSERT_TRUE(r.started()) << r.log().toStdString();
    const QString fio = QStringLiteral("<script>alert('fio')</script> O'Brien \"Иван\" 😀");
    const QString subject = QStringLiteral("\"><img src=x id=pwned onerror=alert(1)> %1 %2 &amp; &lt;b&gt;");
    const QString content = QStringLiteral("</textarea><script>alert(2)</script>\n'; DROP TABLE inquiries; --\n👍🏽 Ёё | «кавычки»");
    const QJsonArray steps = QJsonArray{visit(r.publicUrl)} + fill(fio, subject, content)
        + QJsonArray{wait(1.2), step("submit"), snapshot(), step("check", {{"field", "consent"}}), wait(1.2),
                     step("submit"), snapshot(), shot(QStringLiteral("20-hostile-submitted"))};
    QJsonArray seen = browse(steps);
    ASSERT_EQ(seen.size(), 2);
    for (const QJsonValue& v : seen) {
        // Both pages, the refused one and the accepted one, must show no injected element and no
        // alert.
        EXPECT_EQ(v["injected"].toInt(), 0);
        EXPECT_TRUE(v["alert"].isNull());
    }
    EXPECT_EQ(seen[0].toObject()["values"].toObject()["fio"].toString(), fio);
    EXPECT_EQ(seen[0].toObject()["values"].toObject()["subject"].toString(), subject);
    EXPECT_EQ(seen[0].toObject()["values"].toObject()["content"].toString(), content);
    EXPECT_EQ(seen[1].toObject()["subject"].toString(), subject);
    const QString code = seen[1].toObject()["code"].toString();
    ASSERT_FALSE(code.isEmpty());

    seen = browse({visit(r.publicUrl + QStringLiteral("status?code=") + code), snapshot()});
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].toObject()["subject"].toString(), subject);
    EXPECT_EQ(seen[0].toObject()["injected"].toInt(), 0);

    // Stored exactly as typed: the office gets the very text.
    const QJsonArray listed = r.list().value(QStringLiteral("inquiries")).toArray();
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0]["fio"].toString(), fio);
    EXPECT_EQ(listed[0]["subject"].toString(), subject);
    // content is const, so it is copied before replace changes it. The office gets CRLF line
    // breaks: "a\nb" is expected as "a\r\nb".
    QString sent = content;
    EXPECT_EQ(listed[0]["content"].toString(), sent.replace(QLatin1Char('\n'), QStringLiteral("\r\n")));
}

TEST_F(ReceptionBrowser, KeyboardAloneFillsAndSendsTheFormAndAPhoneNeedsNoSideScrolling)
{
    // With min_fill_seconds = 0, no wait is needed before the keyboard submit.
    ReceptionProcess r(testSettings(QStringLiteral("min_fill_seconds = 0\n")));
    ASSERT_TRUE(r.started()) << r.log().toStdString();
    // Five snapshots: the explicit snapshot, then one for each tab step (12, 2, 1), then the last
    // snapshot. SPACE after the two tabs from content lands on consent, and ENTER after one more
    // tab presses the button and waits for the page load.
    const QJsonArray seen = browse(QJsonArray{visit(r.publicUrl), shot(QStringLiteral("30-phone-form"), 390, 2400), snapshot(),
                                              shot(QStringLiteral("31-wide-form")), step("tab", {{"count", 12}})}
                                   + fill(QStringLiteral("Кузнецов Андрей"), QStringLiteral("Тема"), QStringLiteral("Текст"))
                                   + QJsonArray{step("js", {{"script", "document.getElementById('content').focus();"}}),
                                                step("tab", {{"count", 2}}), step("key", {{"key", "SPACE"}}),
                                                step("tab", {{"count", 1}}), step("key", {{"key", "ENTER"}, {"load", true}}),
                                                snapshot()});
    ASSERT_EQ(seen.size(), 5);
    // A phone's width: everything fits, nothing scrolls sideways.
    EXPECT_LE(seen[0].toObject()["scrollWidth"].toInt(), seen[0].toObject()["clientWidth"].toInt());
    auto visited = [&](int i) {
        QStringList ids;
        for (const QJsonValue& v : seen[i]["visited"].toArray())
            ids << v.toString();
        return ids;
    };
    // Every field in reading order; the hidden trap for programs is never reached.
    EXPECT_EQ(visited(1), (QStringList{QStringLiteral("skip"), QStringLiteral("fio"), QStringLiteral("email"),
                                       QStringLiteral("address"), QStringLiteral("phone"), QStringLiteral("subject"),
                                       QStringLiteral("content"), QStringLiteral("attachment"), QStringLiteral("consent"),
                                       QStringLiteral("button"), QStringLiteral("code"), QStringLiteral("button")}));
    // Two tabs from content reach attachment and then consent, where SPACE ticks the box.
    EXPECT_EQ(visited(2), (QStringList{QStringLiteral("attachment"), QStringLiteral("consent")}));
    EXPECT_EQ(visited(3), QStringList{QStringLiteral("button")});
    // On failure the page's main text is printed, to show why no code came back.
    EXPECT_FALSE(seen[4].toObject()["code"].toString().isEmpty()) << seen[4].toObject()["main"].toString().toStdString();
    EXPECT_EQ(r.stored(), 1);
}

} // namespace
} // namespace velmora
