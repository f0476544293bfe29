/*
 * Checks webAttachments, which picks the attachment lines out of an inquiry's extra text and turns
 * each into a download address on the service's server and a file name for saving. Each case gives
 * the extra text and the service address. It then compares the joined addresses and names with the
 * expected ones, so both the count and the order of attachments are checked. Cases cover relative
 * paths, absolute addresses on the same or another server, names that need cleaning, and text with
 * no attachment line.
 */
#include "answers/WebAttachments.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(WebAttachments, AddressesAreTakenFromTheServiceAndNamedByTheirLastPart)
{
    // The percent-encoded path stays encoded in the address, while the expected name is its
    // decoded last part, "Справка 1985.pdf".
    const QString encoded = QStringLiteral("files/0f1e/%D0%A1%D0%BF%D1%80%D0%B0%D0%B2%D0%BA%D0%B0%201985.pdf");
    struct Case {
        const char* name;
        QString extra;
        QString service;
        QStringList urls;
        QStringList names;
    } cases[] = {
        {"relative, as the desktop stores extra", "Код обращения: 7KQ4-MZ2D-HT9C\r\nВложение: " + encoded + "\r\n",
         "http://10.0.0.5:8081/", {"http://10.0.0.5:8081/" + encoded}, {"Справка 1985.pdf"}},
        {"the service address without its last slash is still a folder", "Вложение: files/ab/a.pdf",
         "https://site.example/kanc-secret", {"https://site.example/kanc-secret/files/ab/a.pdf"}, {"a.pdf"}},
        {"absolute on the service's server; lines split at |",
         "Вложение: https://site.example/k/files/1/x.jpg|Вложение: https://SITE.example:443/k/files/2/y.png",
         "https://site.example/k/", {"https://site.example/k/files/1/x.jpg", "https://site.example:443/k/files/2/y.png"},
         {"x.jpg", "y.png"}},
        {"another server, another port, another scheme: not fetched",
         "Вложение: http://evil.example/k/files/1/x.pdf\nВложение: http://site.example:8080/k/f.pdf\n"
         "Вложение: file:///etc/passwd\nВложение: ftp://site.example/k/f.pdf",
         "http://site.example/k/", {}, {}},
        {"a name that is no file name", "Вложение: files/1/..%2F..%2Fboot.ini\nВложение: files/2/\nВложение: files/3/a%3A%2A%3F.txt",
         "http://h/", {"http://h/files/1/..%2F..%2Fboot.ini", "http://h/files/2/", "http://h/files/3/a%3A%2A%3F.txt"},
         {"_.._boot.ini", "Вложение", "a___.txt"}},
        {"text that only mentions files", "Приложены копии документов.\r\nВложение:\r\n", "http://h/", {}, {}},
    };
    // SCOPED_TRACE tags every failure inside the loop with the case name, since all cases share
    // one test.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<WebAttachment> got = webAttachments(c.extra, c.service);
        QStringList urls, names;
        for (const WebAttachment& a : got) {
            urls << a.url;
            names << a.name;
        }
        // Joining with blanks compares count and order in one check; an empty expected list joins
        // to an empty string, so a case expecting nothing fails on any address returned.
        EXPECT_EQ(urls.join(" "), c.urls.join(" "));
        EXPECT_EQ(names.join(" "), c.names.join(" "));
    }
}

} // namespace
} // namespace velmora
