/*
 * Tests the web inquiry path: the text rules applied to the site's list, reading the list document
 * from a local test service, turning a listed inquiry into a new journal record, reporting
 * statuses back to the site, and the settings check. WebTest builds a temporary office whose
 * WA_URL points at a started WebService or at a given address, signs in and creates WebInquiries.
 * Texts sent by webConnectionFailed are collected in failures for the tests to inspect. WebOnBoth
 * repeats tests on SQLite and Postgres, and WebFailureTest runs one test over several service
 * failures. The day is fixed at 10.03.2026, so the current year table and registration dates are
 * known.
 */
#include "app/Clock.h"
#include "app/IniFile.h"
#include "app/Settings.h"
#include "data/DataModule.h"
#include "data/engine/Database.h"
#include "support/TestSupport.h"
#include "support/WebService.h"
#include "web/WebClient.h"
#include "web/WebInquiries.h"
#include "web/WebInquiryList.h"
#include "web/WebSettings.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

#include <sys/resource.h>

namespace velmora {
namespace {

using test::TempFolder;
using test::WebService;
using test::webEntry;
using test::webList;

// A new office whose WA_URL points at a velmora-websvc started for the test.
class WebTest : public ::testing::Test {
protected:
    // A fixed day makes 2026 the current year, which the inquiries2026 queries and the "от
    // 10.03.2026" texts below depend on.
    void SetUp() override { Clock::setToday(QDate(2026, 3, 10)); }
    // WebInquiries holds a reference to the DataModule, so it is released first and the service
    // last; clearing the day hands later tests the real clock.
    void TearDown() override
    {
        web.reset();
        dm.reset();
        svc.reset();
        Clock::setToday(QDate());
    }
    // WebOnBoth overrides this to run the same test on the parameter's engine.
    virtual Backend backend() const { return Backend::Sqlite; }
    // With no url the test service is started with the given list document and options; with a url
    // (such as the refused one) no service starts and svc stays null, so such tests must not touch
    // svc. Both time-outs are 2 s to keep failure cases short.
    void start(const QByteArray& list, const QStringList& options = {}, const QString& url = {})
    {
        folder.useBackend(backend());
        folder.makeOffice();
        if (url.isEmpty()) {
            svc = std::make_unique<WebService>(folder.file("web.json"), list, options);
            ASSERT_TRUE(svc->url().startsWith("http://127.0.0.1:")) << "velmora-websvc did not start";
        }
        Settings ini(folder.path());
        ini.setText(IniKey::WaUrl, url.isEmpty() ? svc->url() : url);
        ini.setInteger(IniKey::WaConnectTimeout, 2);
        ini.setInteger(IniKey::WaTimeout, 2);
        dm = std::make_unique<DataModule>(folder.path());
        dm->DataModuleCreate();
        // Signs in as the administrator with an empty password; the tests need a signed-in module
        // to register inquiries.
        ASSERT_TRUE(dm->SignIn(QStringLiteral("Администратор"), QString()));
        web = std::make_unique<WebInquiries>(*dm);
        // Every emitted text is appended, so a test can check both how many connection messages
        // came and what they said.
        QObject::connect(web.get(), &WebInquiries::webConnectionFailed, [this](const QString& t) { failures << t; });
    }
    // Returns one field of every row of the in-memory list as text, in row order, for comparing
    // the list with expected ids or marks.
    QStringList column(const char* field) const
    {
        QStringList out;
        for (int r = 0; r < web->mtWebInquiry->recordCount(); ++r)
            out << web->mtWebInquiry->valueAt(r, web->mtWebInquiry->field(QLatin1String(field))).toString();
        return out;
    }
    // Runs f and returns the text of an Error it throws, or an empty string when it returns
    // normally; other exception types are not caught.
    QString errorOf(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const Error& e) {
            return e.text();
        }
        return {};
    }

    TempFolder folder;
    std::unique_ptr<WebService> svc;
    std::unique_ptr<DataModule> dm;
    std::unique_ptr<WebInquiries> web;
    QStringList failures;
};

// --- pure text rules ----------------------------------------------------------------------------

TEST(WebListText, LinesSplitAtBarsAndBreaksButNotInsideQuotes)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"Первое.|Второе.", "Первое.\r\nВторое.\r\n"},
        {"  \tотступ|  ||конец|", "отступ\r\nконец\r\n"},
        {"строка 1\r\nстрока 2\nстрока 3", "строка 1\r\nстрока 2\r\nстрока 3\r\n"},
        {"ООО \"Рога|Копыта\" просит|справку", "ООО \"Рога|Копыта\" просит\r\nсправку\r\n"},
        {"в 'кавычках | тоже'|нет", "в 'кавычках | тоже'\r\nнет\r\n"},
        {"д'Артаньян|второй", "д'Артаньян\r\nвторой\r\n"}, // an unpaired apostrophe protects nothing
        {"", ""},
    };
    // The expected output ends every line with CRLF and drops leading blanks and empty lines; a
    // bar inside paired quotes stays in its line.
    for (const Case& c : cases)
        EXPECT_EQ(web::toLines(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

// A site passes on what its form got, Word's line break (U+000B) and other controls included:
// they never reach the journal. In a one-line field a line-break control becomes a blank, in the
// text a new line; the other C0 controls but tab and line breaks are dropped.
TEST(WebListText, ControlCharactersFromTheSiteAreCleaned)
{
    // Every key of a list entry is present, since a missing key makes the entry an error.
    const QJsonObject entry{{"id", 1},
                            {"fio", QString::fromUtf8("Иванов\u000bИван\u0001 Иванович\u001f")},
                            {"address", QStringLiteral("г. Тверь,\tул. Советская") + QChar(0)},
                            {"email", ""},
                            {"phone", QString::fromUtf8("22\u00073")},
                            {"subject", QString::fromUtf8("Справка\u000cо стаже")},
                            {"content", QString::fromUtf8("Первая строка\u000bвторая\u0008 строка|третья")},
                            {"reg_date", "05.03.2026"},
                            {"extra", QString::fromUtf8("доп\u001b")},
                            {"type", 1},
                            {"smev_id", 0}};
    QList<WebInquiry> read;
    // The second argument is an empty callback; the third collects each parsed entry, and the
    // count of 1 matches the array.
    web::parseWebInquiries(QJsonDocument(QJsonObject{{"count", 1}, {"inquiries", QJsonArray{entry}}}).toJson(), [] {},
                           [&](const WebInquiry& w) { read << w; });
    ASSERT_EQ(read.size(), 1);
    const WebInquiry& w = read[0];
    // U+000B in the one-line name becomes a blank, while U+0001 and U+001F are dropped.
    EXPECT_EQ(w.fio, QStringLiteral("Иванов Иван Иванович"));
    // The tab is kept and the NUL at the end is dropped.
    EXPECT_EQ(w.address, QStringLiteral("г. Тверь,\tул. Советская"));
    EXPECT_EQ(w.phone, QStringLiteral("223"));
    EXPECT_EQ(w.subject, QStringLiteral("Справка о стаже"));
    // In the text field U+000B and the bar both start a new line, the backspace is dropped and a
    // final CRLF is added.
    EXPECT_EQ(w.content, QStringLiteral("Первая строка\r\nвторая строка\r\nтретья\r\n"));
    EXPECT_EQ(w.extra, QStringLiteral("доп\r\n"));
}

TEST(WebListText, CutNeverSplitsASurrogatePair)
{
    // "ab😀" is four UTF-16 units, the emoji being a surrogate pair; a limit of 3 would split it,
    // so the cut stops at "ab", while 4 keeps the whole string.
    const QString emoji = QString::fromUtf8("ab😀");
    EXPECT_EQ(web::cut(emoji, 3), QStringLiteral("ab"));
    EXPECT_EQ(web::cut(emoji, 4), emoji);
}

TEST(WebListText, FormEncodingIsUtf8WithPlusForBlanks)
{
    // Blanks become '+', '&' and '=' are percent-encoded, and Cyrillic letters go out as their
    // UTF-8 bytes.
    EXPECT_EQ(WebClient::formEncode({{"action", "update"}, {"comment", QString::fromUtf8("Да & нет = 1 ё")}}),
              QByteArray("action=update&comment=%D0%94%D0%B0+%26+%D0%BD%D0%B5%D1%82+%3D+1+%D1%91"));
}

// --- the list through the service ---------------------------------------------------------------

TEST_F(WebTest, ListDocumentsAreReadAsTheWireFormatSays)
{
    // Starts the service with a one-entry list; each case then overwrites the document before
    // fetching.
    start(webList({webEntry(1)}));
    const QString longName = QString(300, QChar(0x0416));
    struct Case {
        const char* name;
        QByteArray doc;
        QStringList ids;
        QString error; // part of the error text; empty: none
    } cases[] = {
        {"count smaller than the array", webList({webEntry(1), webEntry(2), webEntry(3)}, 2), {"1", "2"}, {}},
        {"count zero empties the list", webList({webEntry(1)}, 0), {}, {}},
        {"numbers as strings",
         webList({webEntry(0, {{"id", "42"}, {"type", "3"}, {"smev_id", "7"}})}, 1), {"42"}, {}},
        {"count larger than the array keeps what was read", webList({webEntry(5), webEntry(6)}, 3), {"5", "6"},
         "записи 3 нет"},
        {"missing key names the entry",
         webList({webEntry(8), QJsonObject{{"id", 9}, {"fio", "Без адреса"}}}), {"8"}, "(id 9)» нет поля «address»"},
        {"bad date names the entry", webList({webEntry(10), webEntry(11, {{"reg_date", "2026-03-05"}})}), {"10"},
         "дата «2026-03-05» не в формате ДД.ММ.ГГГГ"},
        {"a date in the right form that does not exist", webList({webEntry(12), webEntry(13, {{"reg_date", "31.02.2024"}})}),
         {"12"}, "несуществующая дата «31.02.2024»"},
        {"id that is no number", webList({webEntry(0, {{"id", "abc"}})}), {}, "не является целым числом"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        svc->writeList(c.doc);
        // The EXPECT inside the lambda runs only when the fetch returns; a thrown Error skips it
        // and errorOf hands back its text instead.
        const QString err = errorOf([&] { EXPECT_TRUE(web->FetchWebInquiries()); });
        if (QString(c.error).isEmpty())
            EXPECT_TRUE(err.isEmpty()) << err.toStdString();
        else
            EXPECT_TRUE(err.contains(c.error)) << err.toStdString();
        // Even when an error is thrown, the rows read before the faulty entry stay in the list,
        // e.g. ids 5 and 6 when count says 3.
        EXPECT_EQ(column("web_id"), c.ids);
    }
    // None of these documents is a connection failure, so no message is signalled.
    EXPECT_TRUE(failures.isEmpty());

    // Values: text stays Unicode, sizes cut, lines made, numbers in text keys kept as text.
    svc->writeList(webList({webEntry(20, {{"fio", longName},
                                          {"subject", QString::fromUtf8("Café Ωmega 😀 <b>жирный</b>")},
                                          {"content", "Абзац 1\r\nАбзац 2|\"a|b\""},
                                          {"phone", 79001234567.0},
                                          {"reg_date", ""},
                                          {"email", "anna@example.ru"}})}));
    ASSERT_TRUE(web->FetchWebInquiries());
    Dataset& w = *web->mtWebInquiry;
    ASSERT_EQ(w.recordCount(), 1);
    // The 300-character name is stored cut to its first 255 characters.
    EXPECT_EQ(w.text("fio"), longName.left(255));
    EXPECT_EQ(w.text("subject"), QString::fromUtf8("Café Ωmega 😀 <b>жирный</b>"));
    EXPECT_EQ(w.text("content"), QString::fromUtf8("Абзац 1\r\nАбзац 2\r\n\"a|b\"\r\n"));
    // A number given for a text key, 79001234567.0, is stored as the digits "79001234567" without
    // a fraction.
    EXPECT_EQ(w.text("phone"), "79001234567");
    // An empty reg_date is stored as NULL rather than as an empty text.
    EXPECT_TRUE(w.isNull("reg_date"));
    EXPECT_EQ(w.text("email"), "anna@example.ru");
}

TEST_F(WebTest, RefreshKeepsTheCurrentInquiry)
{
    start(webList({webEntry(1), webEntry(2), webEntry(3)}));
    ASSERT_TRUE(web->FetchWebInquiries());
    EXPECT_EQ(web->mtWebInquiry->recNo(), 0);
    // Passing a web id refetches and moves to that row; when the id is no longer listed the
    // current row falls back to the first.
    ASSERT_TRUE(web->FetchWebInquiries(3));
    EXPECT_EQ(web->mtWebInquiry->integer("web_id"), 3);
    svc->writeList(webList({webEntry(1), webEntry(2)}));
    ASSERT_TRUE(web->FetchWebInquiries(3)); // gone: back to the first row
    EXPECT_EQ(web->mtWebInquiry->integer("web_id"), 1);
}

// One failure mode of the service: options for the test service, or refused to point the office at
// an address nobody listens on.
struct FailureCase {
    const char* name;
    QStringList options;
    bool refused;
    const char* error; // thrown text; empty: the connection message
};

class WebFailureTest : public WebTest, public ::testing::WithParamInterface<FailureCase> {};

// Registering and reporting status work the same whichever engine holds the journal.
class WebOnBoth : public WebTest, public ::testing::WithParamInterface<Backend> {
protected:
    void SetUp() override
    {
        // The Postgres run needs a test server; without one the test is skipped instead of
        // failing.
        if (GetParam() == Backend::Postgres && !velmora::test::testServer())
            GTEST_SKIP() << "no test server (VELMORA_TEST_SERVER): scripts/test starts one";
        WebTest::SetUp();
    }
    Backend backend() const override { return GetParam(); }
};
INSTANTIATE_TEST_SUITE_P(Backends, WebOnBoth, ::testing::Values(Backend::Sqlite, Backend::Postgres), velmora::test::backendName);

TEST_P(WebFailureTest, KeepsTheListAndSaysWhy)
{
    const FailureCase& c = GetParam();
    // A refused case passes the refused address, so no service is started for it.
    start(webList({webEntry(7)}), c.options, c.refused ? test::refusedUrl() : QString());
    // What an earlier fetch left in the list.
    dm->db().exec("INSERT INTO temp.mtWebInquiry (web_id, fio) VALUES (1, 'a'), (2, 'b')");
    web->mtWebInquiry->refresh();

    QElapsedTimer t;
    t.start();
    bool fetched = true;
    const QString err = errorOf([&] { fetched = web->FetchWebInquiries(); });
    EXPECT_LT(t.elapsed(), 10000); // the 2 s time-out, not the service's 4 s delay
    if (QString(c.error).isEmpty()) {
        EXPECT_FALSE(fetched);
        ASSERT_EQ(failures.size(), 1);
        // The signalled text is kWebNoConnection, a newline, then the network library's reason,
        // which the next check requires to be non-empty.
        EXPECT_TRUE(failures[0].startsWith(WebInquiries::kWebNoConnection + "\n")) << failures[0].toStdString();
        EXPECT_GT(failures[0].size(), WebInquiries::kWebNoConnection.size() + 1); // the library's own reason
    } else {
        EXPECT_TRUE(err.contains(c.error)) << err.toStdString();
        EXPECT_TRUE(failures.isEmpty());
    }
    EXPECT_EQ(column("web_id"), (QStringList{"1", "2"}));

    // A status update: "no connection" only for a connection failure; an HTTP error is thrown.
    failures.clear();
    bool noConnection = false;
    // SendWebStatus returns true only for a connection failure; an HTTP error is thrown as an
    // Error instead.
    const QString postErr = errorOf([&] { noConnection = web->SendWebStatus(3, 7); });
    EXPECT_EQ(noConnection, QString(c.error).isEmpty());
    // For a status update the message is exactly kWebNoConnection, with no reason appended as for
    // the fetch.
    EXPECT_EQ(failures, QString(c.error).isEmpty() ? QStringList{WebInquiries::kWebNoConnection} : QStringList{});
    // Only the "--fail 500" case makes the status post itself fail with HTTP 500; the garbage case
    // posts without that error.
    EXPECT_EQ(postErr.contains("HTTP 500"), c.options.contains("500"));
}

// Each instance is named after its case, so a failure names the service behaviour.
INSTANTIATE_TEST_SUITE_P(Service, WebFailureTest,
                         ::testing::Values(FailureCase{"refused", {}, true, ""},
                                           FailureCase{"timeout", {"--delay", "4000"}, false, ""},
                                           FailureCase{"http500", {"--fail", "500"}, false, "HTTP 500"},
                                           FailureCase{"garbage", {"--garbage"}, false, "не список обращений"}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- registration and statuses ------------------------------------------------------------------

TEST_P(WebOnBoth, RegistrationFillsTheNewRecordAndReportsOnceStored)
{
    // Entry 32 adds an e-mail padded with blanks and a nonzero smev_id; entry 33 adds an e-mail
    // and a blank address.
    const QByteArray list = webList({webEntry(31), webEntry(32, {{"email", "  petrov@mail.ru "}, {"smev_id", 4}}),
                                      webEntry(33, {{"email", "petrov@mail.ru"}, {"address", " "}})});
    start(list);
    ASSERT_TRUE(web->FetchWebInquiries());
    // The e-mail joins the phone as the card's address dialog keeps it; a postal address given
    // with it is kept, and only without one does the address name the e-mail.
    struct Case {
        qint64 webId;
        QString address;
        QString phone;
        int source;
    } cases[] = {
        {31, "г. Тверь, ул. Советская, д. 5, кв. 12", "8 (4822) 33-44-55", 5},
        {32, "г. Тверь, ул. Советская, д. 5, кв. 12", "8 (4822) 33-44-55, E-mail: petrov@mail.ru", 8},
        {33, "E-mail: petrov@mail.ru", "8 (4822) 33-44-55, E-mail: petrov@mail.ru", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.webId);
        ASSERT_TRUE(web->mtWebInquiry->locate("web_id", c.webId));
        // An edit made in the list row is what the new card must carry, not the site's original
        // subject.
        web->mtWebInquiry->setValue("subject", QStringLiteral("Исправлено в списке"));
        web->RegisterWebInquiry();
        Dataset& q = *dm->zInquiry;
        // The card is left open in insert state; nothing is saved until post.
        ASSERT_EQ(q.state(), Dataset::State::Insert);
        EXPECT_EQ(q.integer("web_id"), c.webId);
        // Only entry 32, the one with a nonzero smev_id, expects source 8; the others expect 5.
        EXPECT_EQ(q.integer("source_id"), c.source);
        EXPECT_EQ(q.text("address"), c.address);
        EXPECT_EQ(q.text("declarant"), QStringLiteral("Соколова Анна Павловна"));
        EXPECT_EQ(q.text("subject"), QStringLiteral("Исправлено в списке"));
        EXPECT_EQ(q.text("content"), QStringLiteral("Прошу выдать справку о стаже.\r\nРаботала на заводе с 1979 по 1991 год.\r\n"));
        EXPECT_EQ(q.text("phone"), c.phone);
        // Nothing is reported while the card is open, nor for a cancelled one.
        EXPECT_TRUE(svc->statuses().isEmpty());
        q.cancel();
        // After a cancelled card confirmation returns false and reports nothing to the site.
        EXPECT_FALSE(web->ConfirmWebRegistration(c.webId));
        EXPECT_TRUE(svc->statuses().isEmpty());
        // Stored: status 2, and the site stops listing it.
        web->RegisterWebInquiry();
        q.setValue("topic_id", 1);
        q.post();
        EXPECT_TRUE(web->ConfirmWebRegistration(c.webId));
        const QJsonArray st = svc->statuses();
        ASSERT_EQ(st.size(), 1);
        // The site receives the id as text, status 2 and no comment key.
        EXPECT_EQ(st[0]["id"].toString(), QString::number(c.webId));
        EXPECT_EQ(st[0]["status"].toInt(), 2);
        EXPECT_FALSE(st[0].toObject().contains("comment"));
        // Confirmed inquiries leave the site's list, so the list is written back for the next case
        // to find its entry.
        svc->writeList(list);
    }
}

// The site fails the "registered" report, so it lists the inquiry again: registering it once more
// would make a second record. Every year is looked up, the reported (negative) ids included; the
// row is marked in the list and the registration refused with the record's number.
TEST_P(WebOnBoth, AnInquiryAlreadyRegisteredIsNotRegisteredTwice)
{
    // The service fails the first status-2 report, which reaches the client as HTTP 500.
    start(webList({webEntry(31), webEntry(32), webEntry(33)}), {"--fail-first-status", "2"});
    // A 2025 record with web_id -33 stands for an inquiry already registered and reported; the
    // negative id must still block it.
    dm->CreateYearTables(2025);
    test::insertRow(dm->db(), "inquiries2025",
                    test::completeInquiry(90, {{"web_id", -33}, {"result_id", 1}, {"reg_date", "2025-12-20"}}));
    ASSERT_TRUE(web->FetchWebInquiries());
    ASSERT_TRUE(web->mtWebInquiry->locate("web_id", 31));
    web->RegisterWebInquiry();
    dm->zInquiry->setValue("topic_id", 1);
    dm->zInquiry->post();
    // The full number is taken before confirming, to compare with the mark shown in the list
    // later.
    const QString number = dm->FullRegNumber(dm->zInquiry->integer("inquiry_type"), dm->zInquiry->integer("reg_id"), 1);
    EXPECT_TRUE(errorOf([&] { web->ConfirmWebRegistration(31); }).contains("HTTP 500"));
    ASSERT_TRUE(web->FetchWebInquiries());
    // All three are listed again: 31 because its report failed, 33 although a 2025 record holds
    // it.
    EXPECT_EQ(column("web_id"), (QStringList{"31", "32", "33"}));
    const int marked = web->mtWebInquiry->fieldIndex("registered");
    ASSERT_GE(marked, 0) << "the list does not say which inquiries are registered";
    // The mark is the record's full number, " от " and its registration date; 32 has no record and
    // stays empty.
    EXPECT_EQ(column("registered"), (QStringList{number + " от 10.03.2026", "", dm->FullRegNumber(1, 90, 0) + " от 20.12.2025"}));

    struct Case {
        qint64 webId;
        const char* registeredAs;
    } cases[] = {{31, "10.03.2026"}, {33, "90 от 20.12.2025"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.webId);
        ASSERT_TRUE(web->mtWebInquiry->locate("web_id", c.webId));
        // Registering a marked row throws an error naming the web id and the existing record, and
        // no card is opened.
        const QString err = errorOf([&] { web->RegisterWebInquiry(); });
        EXPECT_TRUE(err.startsWith(QStringLiteral("Обращение с сайта № %1 уже зарегистрировано: ").arg(c.webId)))
            << err.toStdString();
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.registeredAs))) << err.toStdString();
        EXPECT_NE(dm->zInquiry->state(), Dataset::State::Insert);
    }
    // The refused second registration left exactly one record for web id 31.
    EXPECT_EQ(dm->db().scalar("SELECT COUNT(*) FROM inquiries2026 WHERE web_id = 31").toInt(), 1);

    // Two workstations opened the card of the same inquiry: the second save is refused.
    ASSERT_TRUE(web->mtWebInquiry->locate("web_id", 32));
    web->RegisterWebInquiry();
    dm->zInquiry->setValue("topic_id", 1);
    {
        // A second DataModule on the same office stands for another workstation; it saves the same
        // inquiry first and is destroyed before the first card posts.
        DataModule other(folder.path());
        other.DataModuleCreate();
        ASSERT_TRUE(other.SignIn(QStringLiteral("Администратор"), QString()));
        WebInquiries otherSite(other);
        ASSERT_TRUE(otherSite.FetchWebInquiries());
        ASSERT_TRUE(otherSite.mtWebInquiry->locate("web_id", 32));
        otherSite.RegisterWebInquiry();
        other.zInquiry->setValue("topic_id", 1);
        other.zInquiry->post();
    }
    // The first card's post is refused on the database side even though its card was opened before
    // the other save.
    const QString err = errorOf([&] { dm->zInquiry->post(); });
    EXPECT_TRUE(err.startsWith(QStringLiteral("Обращение с сайта № 32 уже зарегистрировано: "))) << err.toStdString();
    EXPECT_EQ(dm->zInquiry->state(), Dataset::State::Insert); // the card keeps what was typed
    dm->zInquiry->cancel();
    EXPECT_EQ(dm->db().scalar("SELECT COUNT(*) FROM inquiries2026 WHERE web_id = 32").toInt(), 1);
}

// A site that sends a reply without end: the client stops at the configured size with a
// Russian message, long before the time-out, holding little memory.
TEST_F(WebTest, AnEndlessReplyIsCutOffAtTheLimit)
{
    start(webList({}), {"--endless"});
    // The reply limit and time-out are written to Inquiry.ini, and the module and client are built
    // again so they read the new values; the client goes first because it refers to the module.
    IniFile ini = IniFile::load(folder.file("Inquiry.ini"));
    ini.writeInteger("COMMON", "WA_MaxReplyMB", 1);
    ini.writeInteger("COMMON", "WA_Timeout", 3);
    ini.save(folder.file("Inquiry.ini"));
    web.reset();
    dm = std::make_unique<DataModule>(folder.path());
    dm->DataModuleCreate();
    web = std::make_unique<WebInquiries>(*dm);
    // ru_maxrss is the peak resident size, in kB on Linux; the check allows at most 64 MB more at
    // the peak.
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    QElapsedTimer t;
    t.start();
    const QString err = errorOf([&] { web->FetchWebInquiries(); });
    // The limit must be hit in under 2.5 s, well before the 3 s time-out.
    EXPECT_LT(t.elapsed(), 2500);
    EXPECT_TRUE(err.contains(QStringLiteral("больше 1 МБ"))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("WA_MaxReplyMB"))) << err.toStdString();
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "kB more at the peak";
    EXPECT_TRUE(failures.isEmpty());
}

TEST_P(WebOnBoth, RefusalCommentArrivesIntact)
{
    start(webList({webEntry(41)}));
    const QString comment = QStringLiteral("Отказано: нет сведений & повторите = через месяц");
    // A refusal is sent as status -1 with its comment; false means the connection worked.
    EXPECT_FALSE(web->SendWebStatus(-1, 41, comment));
    const QJsonArray st = svc->statuses();
    ASSERT_EQ(st.size(), 1);
    EXPECT_EQ(st[0]["status"].toInt(), -1);
    EXPECT_EQ(st[0]["comment"].toString(), comment);
    EXPECT_TRUE(svc->waiting().isEmpty());
    // SendWebStatusReply returns the site's answer text, here "0 unknown" for an id the site never
    // listed.
    EXPECT_EQ(web->SendWebStatusReply(3, 999), QStringLiteral("0 unknown"));
}

TEST_P(WebOnBoth, StatusRunReportsEveryYearOnceAndRetriesFailures)
{
    start(webList({webEntry(51), webEntry(52), webEntry(53)}));
    // 51 and 52 registered (the site knows them), 53 never listed: the site answers "0 unknown".
    for (qint64 id : {51, 52})
        ASSERT_FALSE(web->SendWebStatus(2, id));
    dm->CreateYearTables(2025);
    Database& db = dm->db();
    // Record 90 in 2025 and records 7, 8 and 9 in 2026; record 9 has result_id 0, and the run logs
    // no line for it.
    test::insertRow(db, "inquiries2025", test::completeInquiry(90, {{"web_id", 51}, {"result_id", 1}, {"reg_date", "2025-12-20"}}));
    test::insertRow(db, "inquiries2026", test::completeInquiry(7, {{"web_id", 52}, {"result_id", 7}}));
    test::insertRow(db, "inquiries2026", test::completeInquiry(8, {{"web_id", 999}, {"result_id", 2}}));
    test::insertRow(db, "inquiries2026", test::completeInquiry(9, {{"web_id", 53}, {"result_id", 0}}));

    QStringList lines;
    // With newLine false the text is appended to the last line, so a record's start and its
    // outcome join into one line.
    auto log = [&](const QString& text, bool newLine) {
        if (newLine || lines.isEmpty())
            lines << text;
        else
            lines.last() += text;
    };
    WebInquiries::WebStatusRun run = web->UpdateWebStatuses(log, 0);
    // Two reported (51 and 52) and one failed (999); the 2025 year is logged before 2026.
    EXPECT_EQ(run.reported, 2);
    EXPECT_EQ(run.failed, 1);
    ASSERT_EQ(lines.size(), 5);
    EXPECT_TRUE(lines[0].endsWith(" — Обновление запущено"));
    EXPECT_TRUE(lines[1].contains(" — Запрос 90 (51) ...  — статус обновлен! [1 ok]")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].contains(" — Запрос 8 (999) ...  — ошибка: 0 unknown")) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].contains(" — Запрос 7 (52) ...  — статус обновлен!")) << lines[3].toStdString();
    EXPECT_TRUE(lines[4].endsWith(" — Обновление завершено"));
    EXPECT_TRUE(QRegularExpression("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d?:\\d\\d:\\d\\d").match(lines[0]).hasMatch())
        << lines[0].toStdString();
    // A reported record gets its web_id negated so later runs skip it; the failed one keeps its
    // positive id.
    EXPECT_EQ(db.scalar("SELECT web_id FROM inquiries2025 WHERE reg_id = 90").toLongLong(), -51);
    EXPECT_EQ(db.scalar("SELECT web_id FROM inquiries2026 WHERE reg_id = 7").toLongLong(), -52);
    EXPECT_EQ(db.scalar("SELECT web_id FROM inquiries2026 WHERE reg_id = 8").toLongLong(), 999);
    const QJsonArray st = svc->statuses();
    // Two statuses from the calls above plus the run's two; the site keeps nothing for the unknown
    // 999.
    ASSERT_EQ(st.size(), 4);
    EXPECT_EQ(st[2]["status"].toInt(), 1);
    EXPECT_EQ(st[3]["status"].toInt(), 7);

    // Second run: only the failed one is tried again.
    lines.clear();
    // With 51 and 52 negated only 999 is tried again: start line, its line and end line.
    run = web->UpdateWebStatuses(log, 0);
    EXPECT_EQ(run.reported, 0);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[1].contains("(999)"));
}

TEST_P(WebOnBoth, StatusRunStopsAtALostConnectionAndKeepsRecordsForNextTime)
{
    // No service is started; the office points at the refused address.
    start({}, {}, test::refusedUrl());
    test::insertRow(dm->db(), "inquiries2026", test::completeInquiry(7, {{"web_id", 52}, {"result_id", 1}}));
    test::insertRow(dm->db(), "inquiries2026", test::completeInquiry(8, {{"web_id", 53}, {"result_id", 1}}));
    QStringList lines;
    const auto run = web->UpdateWebStatuses([&](const QString& t, bool nl) { nl ? void(lines << t) : void(lines.last() += t); }, 0);
    EXPECT_TRUE(run.connectionLost);
    EXPECT_EQ(failures, QStringList{WebInquiries::kWebNoConnection});
    EXPECT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[1].contains(" — ошибка: "));
    // Both records keep positive web ids, so a later run reports them again.
    EXPECT_EQ(dm->db().scalar("SELECT COUNT(*) FROM inquiries2026 WHERE web_id > 0").toInt(), 2);
}

// --- the settings window's check -----------------------------------------------------------------

// "Проверить" in the settings: what each kind of answer is told as, never an exception.
TEST(WebServiceCheck, SaysWhatTheServiceAnswered)
{
    TempFolder folder;
    struct Case {
        const char* name;
        QStringList options;
        bool ok;
        const char* says;
    } cases[] = {
        {"a list", {}, true, "ожидающих регистрации: 2"},
        {"an HTTP error", {"--fail", "500"}, false, "Сайт не выдал список обращений"},
        {"not a list", {"--garbage"}, false, "не списком обращений"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh service per case, each listing two entries, so a good answer counts 2 waiting.
        WebService svc(folder.file(QStringLiteral("web.json")), webList({webEntry(1), webEntry(2)}), c.options);
        ASSERT_FALSE(svc.url().isEmpty());
        WebClientOptions o;
        o.url = svc.url();
        o.connectTimeoutSec = 2;
        o.timeoutSec = 2;
        // checkService gives back ok and a text for the settings window instead of throwing.
        const web::ServiceCheck r = web::checkService(o);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_TRUE(r.text.contains(QString::fromUtf8(c.says))) << r.text.toStdString();
    }
    WebClientOptions none;
    // Default options have no url, and the check answers with the fixed text without connecting.
    EXPECT_EQ(web::checkService(none).text, QStringLiteral("Не задан адрес сайта."));
}

// The keys as the settings window writes them read back the same, the proxy only when it is on.
TEST(WebServiceCheck, OptionsGoThroughInquiryIni)
{
    TempFolder folder;
    WebClientOptions o;
    o.url = QStringLiteral("https://архив.example.ru/list");
    o.connectTimeoutSec = 5;
    o.timeoutSec = 30;
    o.proxyServer = QStringLiteral("proxy.local");
    o.proxyPort = 3128;
    o.proxyUser = QStringLiteral("Иванова");
    o.proxyPassword = QStringLiteral("пароль");
    Settings ini(folder.path());
    // optionValues turns the options into keys that Settings writes; readOptions builds options
    // from what is read back.
    ini.setValues(web::optionValues(o));
    WebClientOptions back = web::readOptions(ini.read());
    EXPECT_EQ(back.url, o.url);
    EXPECT_EQ(back.timeoutSec, 30);
    EXPECT_FALSE(back.useProxy);
    // While useProxy is off the proxy keys are not read, although they were written.
    EXPECT_TRUE(back.proxyServer.isEmpty()) << "not read while the proxy is off";
    o.useProxy = true;
    ini.setValues(web::optionValues(o));
    back = web::readOptions(ini.read());
    EXPECT_TRUE(back.useProxy);
    EXPECT_EQ(back.proxyUser, QStringLiteral("Иванова"));
    EXPECT_EQ(back.proxyPort, 3128);
    ini.setInteger(IniKey::WaTimeout, 0); // no time-out would let a dead site hang the program
    // A stored time-out of 0 is read back as 60 seconds.
    EXPECT_EQ(web::readOptions(ini.read()).timeoutSec, 60);
}

} // namespace
} // namespace velmora
