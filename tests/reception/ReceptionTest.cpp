// velmora-reception over HTTP, without a browser: its command line, where the office end answers,
// the refusals with their statuses, and the office's reports made by Velmora's own web client.

#include "answers/WebAttachments.h"
#include "app/Clock.h"
#include "app/Settings.h"
#include "data/DataModule.h"
#include "web/WebInquiries.h"
#include "reception/ReceptionStore.h"
#include "support/TestSupport.h"

#include "ReceptionProcess.h"

#include <gtest/gtest.h>

#include <QThread>

#include <memory>

namespace velmora {
namespace {

using reception::FormClient;
using reception::FormFile;
using test::ReceptionProcess;
using test::testSettings;

// The field set that passes every check under testSettings(); `fio` is the one value tests
// replace, because the hostile-name refusals and webIdOf() both key on it. The content keeps its
// CRLF so later checks can see it echoed or stored unchanged.
std::map<std::string, std::string> goodFields(const std::string& fio = "Соколова Анна Павловна")
{
    return {{"fio", fio},
            {"email", "anna@example.ru"},
            {"address", "170100, г. Тверь, ул. Советская, д. 5"},
            {"phone", "8 (4822) 33-44-55"},
            {"subject", "О выдаче архивной справки о стаже"},
            {"content", "Прошу выдать справку о стаже.\r\nРаботала на заводе с 1979 по 1991 год."},
            {"consent", "1"}};
}

// If there is no HTTP response this returns an empty string, so a caller's contains() check fails
// instead of dereferencing a null result. Example: code "abcd-efgh" is sent as
// /status?code=abcd-efgh, with any reserved characters percent-encoded.
QString statusPage(const ReceptionProcess& r, const QString& code)
{
    httplib::Client c("127.0.0.1", r.publicPort());
    const auto res = c.Get(("/status?code=" + QUrl::toPercentEncoding(code)).toStdString());
    return res ? QString::fromStdString(res->body) : QString();
}

TEST(ReceptionCommandLine, RefusesWhatItCannotServe)
{
    test::TempFolder folder;
    const QString db = folder.file("r.db");
    const QString files = folder.file("files");
    folder.write("bad.conf", "office_name = Архив\nper_hour = много\n");
    folder.write("unknown.conf", "# настройки\nport = 80\n");
    // `name` labels the SCOPED_TRACE, `code` is the expected exit status and `says` is text the
    // matching output must contain.
    struct Case {
        const char* name;
        QStringList args;
        int code;
        QString says;
    } cases[] = {
        {"help", {"--help"}, 0, "Использование: velmora-reception"},
        {"nothing", {}, 2, "Не указана база данных"},
        {"no files", {"--db", db, "--listen", "127.0.0.1:0", "--office-listen", "127.0.0.1:0"}, 2, "--files"},
        {"bad address", {"--db", db, "--files", files, "--listen", "где-то", "--office-listen", "127.0.0.1:0"}, 2, "Неверный адрес"},
        {"no office end", {"--db", db, "--files", files, "--listen", "127.0.0.1:0"}, 2, "Не задан вход канцелярии"},
        {"guessable path", {"--db", db, "--files", files, "--listen", "127.0.0.1:0", "--office-path", "/office/"}, 2, "секретным"},
        {"office on the public port",
         {"--db", db, "--files", files, "--listen", "127.0.0.1:18931", "--office-listen", "127.0.0.1:18931"}, 2, "другом адресе"},
        {"unknown option", {"--db", db, "--files", files, "--listen", "127.0.0.1:0", "--port", "80"}, 2, "Неизвестный ключ"},
        {"bad value in settings",
         {"--db", db, "--files", files, "--listen", "127.0.0.1:0", "--office-listen", "127.0.0.1:0", "--config", folder.file("bad.conf")},
         1, "строка 2"},
        {"unknown setting",
         {"--db", db, "--files", files, "--listen", "127.0.0.1:0", "--office-listen", "127.0.0.1:0", "--config", folder.file("unknown.conf")},
         1, "неизвестный параметр «port»"},
        {"database it cannot make",
         {"--db", "/proc/velmora/r.db", "--files", files, "--listen", "127.0.0.1:0", "--office-listen", "127.0.0.1:0"}, 1, "r.db"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::ToolRun r = test::runTool("velmora-reception", c.args);
        EXPECT_EQ(r.code, c.code) << r.err.toStdString();
        // Only --help (code 0) prints its text on stdout; every refusal is looked for on stderr.
        EXPECT_TRUE((c.code == 0 ? r.out : r.err).contains(c.says)) << r.out.toStdString() << r.err.toStdString();
    }
}

TEST(ReceptionOfficeEnd, AnswersOnlyWhereItWasPut)
{
    // With the default officeListen, the office end gets its own listener on a second free port.
    ReceptionProcess r(testSettings());
    ASSERT_TRUE(r.started()) << r.log().toStdString();
    FormClient f = r.form();
    ASSERT_TRUE(f.open());
    // One stored inquiry gives the office list something to show. waiting() reads its "count", or
    // -1 if the list cannot be fetched.
    ASSERT_EQ(f.submit(goodFields()).status, 200);
    ASSERT_EQ(r.waiting(), 1);

    httplib::Client pub("127.0.0.1", r.publicPort());
    // The public listener knows only the citizens' pages: no list, no reports, no files.
    auto home = pub.Get("/");
    ASSERT_TRUE(home);
    EXPECT_EQ(home->get_header_value("Content-Type"), "text/html; charset=utf-8");
    // "inquiries" is a key in the office list's JSON; it must not appear in the public page.
    EXPECT_EQ(home->body.find("\"inquiries\""), std::string::npos);
    // An update report posted to the public listener must be refused outright with 404.
    auto report = pub.Post("/", "action=update&id=1&status=-1&comment=x", "application/x-www-form-urlencoded");
    ASSERT_TRUE(report);
    EXPECT_EQ(report->status, 404);
    // Each path passes if it is either refused or answered without list data. The file path has
    // the form of a stored-file URL.
    for (const char* path : {"/files/0123456789abcdef0123456789abcdef/a.pdf", "/list", "/?action=list"}) {
        auto res = pub.Get(path);
        ASSERT_TRUE(res);
        EXPECT_TRUE(res->status == 404 || res->body.find("\"inquiries\"") == std::string::npos) << path;
    }
    // Proves the refused POST above did not change the stored inquiry.
    EXPECT_EQ(r.waiting(), 1); // the report on the public listener changed nothing
    // The office listener has no citizens' pages.
    httplib::Client office("127.0.0.1", r.officePort());
    // The citizens' status page does not exist on the office listener.
    auto form = office.Get("/status?code=AAAA-AAAA-AAAA");
    ASSERT_TRUE(form);
    EXPECT_EQ(form->status, 404);

    // Without an internal listener the office end answers under its secret path only.
    ReceptionProcess secret(testSettings(), false);
    // officeListen is false here, so both announced URLs sit on the public listener, and their
    // ports must be equal.
    ASSERT_TRUE(secret.started()) << secret.log().toStdString();
    EXPECT_EQ(secret.officePort(), secret.publicPort());
    httplib::Client one("127.0.0.1", secret.publicPort());
    // The secret path must answer with and without its trailing slash.
    for (const std::string path : {std::string("/kanc-7f3a9c1e5b2d4f60/"), std::string("/kanc-7f3a9c1e5b2d4f60")}) {
        auto res = one.Get(path);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->get_header_value("Content-Type"), "application/json; charset=utf-8") << path;
    }
    // A shorter name, one character short, and one character extra must all be 404: only the exact
    // secret path matches.
    for (const char* path : {"/kanc/", "/kanc-7f3a9c1e5b2d4f6/", "/kanc-7f3a9c1e5b2d4f60x/"}) {
        auto res = one.Get(path);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 404) << path;
    }
    // No personal data, no secret path in the log.
    EXPECT_EQ(secret.stop(), 0);
    // The first process is still running, so its log is whatever it has written so far.
    const QString log = secret.log() + r.log();
    EXPECT_FALSE(log.contains("kanc-7f3a")) << log.toStdString();
    EXPECT_FALSE(log.contains("Соколова")) << log.toStdString();
    EXPECT_FALSE(log.contains("127.0.0.1")) << log.toStdString();
}

TEST(ReceptionRefusals, EachAnswersWithItsStatusAndStoresNothing)
{
    // r requires 1 second of fill time and accepts 2 forms an hour. hasty requires 600 seconds, so
    // any form sent to it is too quick.
    ReceptionProcess r(testSettings("min_fill_seconds = 1\nper_hour = 2\n"));
    // A form sent there is always sooner than a person could fill it.
    ReceptionProcess hasty(testSettings("min_fill_seconds = 600\n"));
    ASSERT_TRUE(r.started()) << r.log().toStdString();
    ASSERT_TRUE(hasty.started()) << hasty.log().toStdString();
    // 1000 bytes is under max_file_kb = 64. This file is used for the three-file case (max_files =
    // 2) and for the hourly loop.
    const FormFile small{"справка.pdf", std::string(1000, 'x'), "application/pdf"};
    // `change` damages one thing in an otherwise good submission: the client's token or cookie,
    // the fields or the files. `hasty` sends it to the 600-second process.
    struct Case {
        const char* name;
        std::function<void(FormClient&, std::map<std::string, std::string>&, std::vector<FormFile>&)> change;
        int status;
        const char* says;
        bool hasty = false;
    } cases[] = {
        {"no consent", [](auto&, auto& f, auto&) { f.erase("consent"); }, 400, "Без согласия на обработку"},
        {"file too large", [](auto&, auto&, auto& files) { files.push_back({"scan.pdf", std::string(65 * 1024, 'x')}); }, 413,
         "больше допустимого размера"},
        {"file of a refused type", [](auto&, auto&, auto& files) { files.push_back({"setup.exe", "MZ"}); }, 400,
         "такие файлы не принимаются"},
        {"too many files", [&](auto&, auto&, auto& files) { files = {small, small, small}; }, 400, "не более 2 файлов"},
        {"forged token", [](auto& c, auto&, auto&) { c.token[c.token.size() - 3] ^= 1; }, 403, "проверку безопасности"},
        {"token of another browser",
         [&](auto& c, auto&, auto&) {
             // A second client opened on the same process gives a valid cookie that does not
             // belong to this client's token.
             FormClient other = r.form();
             other.open();
             c.cookie = other.cookie;
         },
         403, "проверку безопасности"},
        {"no cookie", [](auto& c, auto&, auto&) { c.cookie.clear(); }, 403, "проверку безопасности"},
        {"honeypot filled", [](auto&, auto& f, auto&) { f["homepage"] = "http://spam.example"; }, 400, "заполнена автоматически"},
        {"sent at once", [](auto&, auto&, auto&) {}, 400, "слишком быстро", true},
        {"request over the cap", [](auto&, auto&, auto& files) { files.push_back({"big.pdf", std::string(600 * 1024, 'x')}); },
         413, "Слишком большой объём"},
        {"no name, no address", [](auto&, auto& f, auto&) { f["fio"] = "  "; f.erase("email"); f.erase("address"); }, 400,
         "Укажите фамилию"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case opens a new client, so no token or cookie carries over from the last case.
        FormClient f = (c.hasty ? hasty : r).form();
        ASSERT_TRUE(f.open());
        // Quotes and angle brackets in the name check that the echoed form is HTML-escaped.
        const std::string hostile = "Орлов \"Игорь\" <Петрович>";
        auto fields = goodFields(hostile);
        std::vector<FormFile> files;
        c.change(f, fields, files);
        // Waiting 1.1 s clears min_fill_seconds = 1 on r, so the case's own fault is what gets
        // refused. Hasty cases send at once.
        if (!c.hasty)
            QThread::msleep(1100);
        // 65 KiB breaks the 64 KB file limit (413, "too large"). 600 KiB breaks the whole-request
        // cap, which has its own message and is refused before the body is read.
        const reception::FormReply reply = f.submit(fields, files);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_NE(reply.body.find(c.says), std::string::npos) << reply.body;
        // The form comes back as typed, escaped (past the size cap nothing was read).
        if (std::string(c.says) != "Слишком большой объём") {
            // The name check is skipped when the case replaced fio, as the no-name case does with
            // spaces.
            if (fields.at("fio") == hostile)
                EXPECT_NE(reply.body.find("value=\"Орлов &quot;Игорь&quot; &lt;Петрович&gt;\""), std::string::npos) << reply.body;
            EXPECT_NE(reply.body.find("Прошу выдать справку о стаже.\r\nРаботала"), std::string::npos);
        }
        // Checked on both processes after every case: no refusal may leave a row or a file behind.
        EXPECT_EQ(r.stored() + hasty.stored(), 0);
        EXPECT_EQ(r.storedFiles() + hasty.storedFiles(), 0);
    }
    // Two an hour from one address: the third is refused, its text kept.
    for (int i = 0; i < 3; ++i) {
        FormClient f = r.form();
        ASSERT_TRUE(f.open());
        // The same 1.1 s wait as above, so the fill-time check does not refuse these.
        QThread::msleep(1100);
        const reception::FormReply reply = f.submit(goodFields(), {small});
        EXPECT_EQ(reply.status, i < 2 ? 200 : 429) << i;
        if (i == 2)
            EXPECT_NE(reply.body.find("слишком много обращений (не более 2)"), std::string::npos);
    }
    // Two accepted forms, each with the one small file, give 2 rows and 2 stored files.
    EXPECT_EQ(r.stored(), 2);
    EXPECT_EQ(r.storedFiles(), 2);
}

TEST(ReceptionRefusals, AFormSentTwiceMakesOneInquiry)
{
    ReceptionProcess r(testSettings());
    ASSERT_TRUE(r.started()) << r.log().toStdString();
    FormClient f = r.form();
    ASSERT_TRUE(f.open());
    // Both sends use the same opened client and so the same token; the second must return the
    // first inquiry's code.
    const auto first = f.submit(goodFields());
    const auto again = f.submit(goodFields());
    ASSERT_EQ(first.status, 200);
    EXPECT_EQ(again.status, 200);
    // A non-empty code keeps the equality below from passing on two empty strings.
    EXPECT_FALSE(FormClient::codeOf(first.body).empty());
    EXPECT_EQ(FormClient::codeOf(first.body), FormClient::codeOf(again.body));
    EXPECT_EQ(r.stored(), 1);
}

// The office's reports, sent by Velmora's own web client, as the citizen sees them.
class ReceptionWithDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fixed date is where the expected "от 11.03.2026" on the status page comes from.
        // TearDown clears it again.
        Clock::setToday(QDate(2026, 3, 11));
        ASSERT_TRUE(r.started()) << r.log().toStdString();
        folder.makeOffice();
        // Points the desktop's web client at this reception process's office URL.
        Settings(folder.path()).setText(IniKey::WaUrl, r.officeUrl);
        dm = std::make_unique<DataModule>(folder.path());
        dm->DataModuleCreate();
        // An administrator user for the desktop calls below.
        dm->values().user = CurrentUser{1, QStringLiteral("Администратор"), RoleAdministrator};
        // Made after dm because it takes the DataModule by reference.
        web = std::make_unique<WebInquiries>(*dm);
    }
    void TearDown() override
    {
        // web is reset before dm, since it refers to it.
        web.reset();
        dm.reset();
        Clock::setToday(QDate());
    }
    // Returns the inquiry code from the reply page, or an empty string if none is found there.
    QString submit(std::map<std::string, std::string> fields, const std::vector<FormFile>& files = {})
    {
        FormClient f = r.form();
        EXPECT_TRUE(f.open());
        const auto reply = f.submit(std::move(fields), files);
        EXPECT_EQ(reply.status, 200) << reply.body;
        return QString::fromStdString(FormClient::codeOf(reply.body));
    }
    // locate() makes the matching record current, so later text() calls read that same inquiry.
    qint64 webIdOf(const QString& fio)
    {
        EXPECT_TRUE(web->mtWebInquiry->locate("fio", fio));
        return web->mtWebInquiry->integer("web_id");
    }

    // r is declared first, so it is started before SetUp checks started().
    ReceptionProcess r{testSettings()};
    test::TempFolder folder;
    std::unique_ptr<DataModule> dm;
    std::unique_ptr<WebInquiries> web;
};

TEST_F(ReceptionWithDesktop, ListedRegisteredRefusedAndAnsweredAsTheCitizenSeesIt)
{
    const std::string pdf = "%PDF-1.4 справка\n" + std::string(3000, 'z');
    // Three inquiries: one with two files, one with no address (to be refused), one with no email
    // (to be marked done).
    const QString first = submit(goodFields(), {{"Справка о стаже 1979.pdf", pdf, "application/pdf"}, {"фото.jpg", "JPEGDATA"}});
    auto refusedFields = goodFields("Петров Пётр");
    refusedFields.erase("address");
    const QString second = submit(refusedFields);
    auto doneFields = goodFields("Сидорова Мария");
    doneFields.erase("email");
    const QString third = submit(doneFields);
    ASSERT_FALSE(first.isEmpty());

    ASSERT_TRUE(web->FetchWebInquiries());
    // All three arrive in one fetch.
    ASSERT_EQ(web->mtWebInquiry->recordCount(), 3);
    const qint64 id1 = webIdOf("Соколова Анна Павловна");
    EXPECT_EQ(web->mtWebInquiry->text("email"), "anna@example.ru");
    // The stored content gains a trailing CRLF.
    EXPECT_EQ(web->mtWebInquiry->text("content"), "Прошу выдать справку о стаже.\r\nРаботала на заводе с 1979 по 1991 год.\r\n");
    EXPECT_EQ(web->mtWebInquiry->text("reg_date").left(4), QString::number(QDate::currentDate().year()));
    const QString extra = web->mtWebInquiry->text("extra");
    // extra opens with the citizen's code line; the file links follow.
    EXPECT_TRUE(extra.startsWith("Код обращения: " + first + "\r\n")) << extra.toStdString();
    // The file links are read out of extra against the office URL: both uploads must be listed.
    ASSERT_EQ(webAttachments(extra, r.officeUrl).size(), 2) << extra.toStdString();

    // Registered: the record gets the files among its documents, the citizen its number.
    web->RegisterWebInquiry();
    // A topic is set on the new journal record before it is posted.
    dm->zInquiry->setValue("topic_id", 1);
    dm->zInquiry->post();
    // Maps the web inquiry's id to the journal record it was registered as; 0 or less would mean
    // none.
    const qint64 record = web->journalRecordOfWeb(id1);
    ASSERT_GT(record, 0);
    // The returned list names files that could not be saved; an empty list means both were saved.
    EXPECT_TRUE(SaveWebAttachments(*dm, web->webOptions(), record, extra).isEmpty());
    const auto docs = dm->db().rows("SELECT id, doc_title, doc_ext, doc_num FROM documents2026 WHERE inquiry_id = ?1 ORDER BY id",
                                    {record});
    ASSERT_EQ(docs.size(), 2);
    // The title is the upload's name without its extension, and the extension is kept apart. The
    // number is expected to be "1979", which appears in that name.
    EXPECT_EQ(docs[0][1].toString(), "Справка о стаже 1979");
    EXPECT_EQ(docs[0][2].toString(), ".pdf");
    EXPECT_EQ(docs[0][3].toString(), "1979");
    EXPECT_EQ(docs[1][1].toString(), "фото");
    // The saved file is named by the document's id plus its extension, inside attachedFolder.
    QFile stored(dm->values().attachedFolder + docs[0][0].toString() + ".pdf");
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll().toStdString(), pdf);
    // These tests expect SendWebStatus to return false when the report goes through.
    EXPECT_FALSE(web->SendWebStatus(2, id1));
    // The same registration number the citizen must see, built from the posted journal record.
    const QString regNum = dm->FullRegNumber(dm->zInquiry->integer("inquiry_type"), dm->zInquiry->integer("reg_id"),
                                             dm->zInquiry->integer("count"));
    QString page = statusPage(r, first);
    EXPECT_TRUE(page.contains("<p class=\"state\" id=\"state\">Зарегистрировано</p>")) << page.toStdString();
    EXPECT_TRUE(page.contains("№ " + regNum + " от 11.03.2026")) << page.toStdString();

    // Refused with a comment that must reach the citizen exactly; marked done without registration.
    const QString comment = QStringLiteral("Сведений нет. Обратитесь в <архив> района & \"ЗАГС\" 😊");
    EXPECT_FALSE(web->SendWebStatus(-1, webIdOf("Петров Пётр"), comment));
    // A code typed in lower case must find the same inquiry.
    page = statusPage(r, second.toLower()); // typed in lower case: the same code
    EXPECT_TRUE(page.contains("Отказано в рассмотрении")) << page.toStdString();
    // The comment reaches the page HTML-escaped, with the emoji intact.
    EXPECT_TRUE(page.contains("<dd id=\"comment\">Сведений нет. Обратитесь в &lt;архив&gt; района &amp; &quot;ЗАГС&quot; 😊</dd>"))
        << page.toStdString();
    EXPECT_FALSE(web->SendWebStatus(3, webIdOf("Сидорова Мария")));
    EXPECT_TRUE(statusPage(r, third).contains(">Рассмотрено</p>"));

    // The result of the registered one, reported by the status run; the number stays shown.
    dm->db().exec("UPDATE inquiries2026 SET result_id = 1 WHERE id = ?1", {record});
    // The progress callback is a no-op. Exactly one status is reported: the registered inquiry now
    // has a result.
    const WebInquiries::WebStatusRun run = web->UpdateWebStatuses([](const QString&, bool) {}, 0);
    EXPECT_EQ(run.reported, 1);
    page = statusPage(r, first);
    EXPECT_TRUE(page.contains(">Дан ответ: положительный ответ</p>")) << page.toStdString();
    EXPECT_TRUE(page.contains("№ " + regNum + " от 11.03.2026"));

    ASSERT_TRUE(web->FetchWebInquiries());
    // All three have been handled, so a fresh fetch lists nothing.
    EXPECT_EQ(web->mtWebInquiry->recordCount(), 0);
    // An unknown web id gets "0 unknown", and status 9 gets "0 bad request".
    EXPECT_EQ(web->SendWebStatusReply(2, 999), "0 unknown");
    EXPECT_EQ(web->SendWebStatusReply(9, id1), "0 bad request");
    // An unknown code gets the "not found" page.
    EXPECT_TRUE(statusPage(r, "AAAA-BBBB-CCCC").contains("не найдено"));
}

TEST_F(ReceptionWithDesktop, AFileThatCannotBeFetchedIsNamedAndTheOthersAreSaved)
{
    // Two files, so one can be lost while the other is still saved.
    submit(goodFields(), {{"опись.pdf", "PDF1", "application/pdf"}, {"акт.pdf", "PDF2", "application/pdf"}});
    ASSERT_TRUE(web->FetchWebInquiries());
    const QString extra = web->mtWebInquiry->text("extra");
    // One stored file lost on the server.
    const QList<WebAttachment> files = webAttachments(extra, r.officeUrl);
    ASSERT_EQ(files.size(), 2);
    // The token is the second-to-last path segment of the file URL, which is the stored file's
    // name in the files folder. For example, …/<token>/опись.pdf gives <token>.
    const QString token = QUrl(files[0].url).path().section('/', -2, -2);
    // Deleting it makes the server answer 404 for that link.
    ASSERT_TRUE(QFile::remove(r.files() + "/" + token));
    web->RegisterWebInquiry();
    dm->zInquiry->setValue("topic_id", 1);
    dm->zInquiry->post();
    const qint64 record = web->journalRecordOfWeb(web->mtWebInquiry->integer("web_id"));
    const QStringList failed = SaveWebAttachments(*dm, web->webOptions(), record, extra);
    ASSERT_EQ(failed.size(), 1);
    // Each failure is reported as «name» (url): followed by the reason.
    EXPECT_TRUE(failed[0].startsWith("«опись.pdf» (" + files[0].url + "): ")) << failed[0].toStdString();
    EXPECT_TRUE(failed[0].contains("404")) << failed[0].toStdString();
    // The file that could still be fetched is saved despite the other's failure.
    EXPECT_EQ(dm->db().scalar("SELECT doc_title FROM documents2026 WHERE inquiry_id = ?1", {record}).toString(), "акт");
}

} // namespace
} // namespace velmora
