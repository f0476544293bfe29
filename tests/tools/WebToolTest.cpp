/*
 * Runs the velmora-web program against a local fake service whose URL is written into the office
 * settings, then checks what --list prints and what --update-status logs. Failures of the service
 * or the connection give status 1 and a message on standard error; bad command lines give status
 * 2.
 */
#include "app/Settings.h"
#include "data/engine/Database.h"
#include "support/TestSupport.h"
#include "support/WebService.h"

#include <gtest/gtest.h>

#include <QJsonObject>
#include <QProcess>

namespace velmora {
namespace {

using test::webEntry;
using test::webList;

using velmora::test::ToolRun;

ToolRun runWeb(const QStringList& args)
{
    return velmora::test::runTool(QStringLiteral("velmora-web"), args);
}

TEST(WebTool, ListsTabSeparatedAndSaysWhenTheServiceFails)
{
    test::TempFolder folder;
    folder.makeOffice();
    // Entry 3 carries a tab in the name and a CRLF in the subject; the expected output shows each
    // control character as a space. Entry 4's empty reg_date leaves an empty second column, and
    // its other fields come from webEntry's values.
    const QByteArray list = webList({webEntry(3, {{"fio", "Орлов\tИгорь"}, {"subject", "Строка 1\r\nстрока 2"}}),
                                     webEntry(4, {{"reg_date", ""}})});
    struct Case {
        const char* name;
        QStringList options;
        int code;
        QString out;
    } cases[] = {
        {"listed", {}, 0,
         "3\t05.03.2026\tОрлов Игорь\tСтрока 1  строка 2\n4\t\tСоколова Анна Павловна\tО выдаче архивной справки о стаже\n"},
        {"http 500", {"--fail", "500"}, 1, ""},
        {"garbage", {"--garbage"}, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts its own service over web.json with its options and rewrites the URL, so
        // --fail 500 or --garbage affects only that case.
        test::WebService svc(folder.file("web.json"), list, c.options);
        Settings(folder.path()).setText(IniKey::WaUrl, svc.url());
        const ToolRun r = runWeb({"--list", folder.path()});
        EXPECT_EQ(r.code, c.code) << r.err.toStdString();
        EXPECT_EQ(r.out, c.out);
        // A failed run prints nothing on standard output and must give its reason on standard
        // error.
        if (c.code)
            EXPECT_FALSE(r.err.isEmpty());
    }
    // A URL that refuses connections must give the connection error text at the start of standard
    // error.
    Settings(folder.path()).setText(IniKey::WaUrl, test::refusedUrl());
    ToolRun r = runWeb({"--list", folder.path()});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.startsWith("Не удалось подключиться к серверу")) << r.err.toStdString();
    // No arguments, a misspelled option, and both actions at once are each refused with status 2.
    for (const QStringList& bad : {QStringList{}, QStringList{"--lst"}, QStringList{"--list", "--update-status"}})
        EXPECT_EQ(runWeb(bad).code, 2);
}

TEST(WebTool, UpdateStatusPrintsTheLogAndFailsOnARefusedStatus)
{
    test::TempFolder folder;
    folder.makeOffice();
    test::WebService svc(folder.file("web.json"), webList({webEntry(5)}));
    Settings(folder.path()).setText(IniKey::WaUrl, svc.url());
    // The year comes from the real date, because the tool makes that year's tables on its first
    // run.
    const int year = QDate::currentDate().year();
    ToolRun r = runWeb({"--update-status", folder.path()}); // makes the year's tables
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    {
        Database db;
        db.open(folder.file("inquiry.sdb"));
        const QString table = QStringLiteral("inquiries%1").arg(year);
        // Inquiry 11 points at web entry 5, which the service lists; inquiry 12 points at 77,
        // which it doesn't.
        test::insertRow(db, table, test::completeInquiry(11, {{"web_id", 5}, {"result_id", 1}}));
        test::insertRow(db, table, test::completeInquiry(12, {{"web_id", 77}, {"result_id", 2}}));
    }
    r = runWeb({"--update-status", folder.path()});
    // One refused status is enough to make the whole run exit 1, while the log still lists every
    // inquiry.
    EXPECT_EQ(r.code, 1);
    const QStringList lines = r.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 4) << r.out.toStdString();
    EXPECT_TRUE(lines[1].endsWith("Запрос 11 (5) ...  — статус обновлен! [1 ok]")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].endsWith("Запрос 12 (77) ...  — ошибка: 0 unknown")) << lines[2].toStdString();
}

} // namespace
} // namespace velmora
