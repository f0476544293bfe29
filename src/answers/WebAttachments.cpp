/*
 * Reads the attachment lines of an inquiry's extra text and turns each one into an absolute
 * address on the service's own server, plus a name fit for a file. SaveWebAttachments first makes
 * sure the journal dataset stands on the inquiry's record. Only then does it fetch each file into
 * its own subfolder of a temporary folder and pass the saved path to AttachDocument. A file that
 * fails becomes one line in the returned list and the loop goes on; only failing to create the
 * temporary folder throws.
 */
#include "answers/WebAttachments.h"

#include "answers/AttachedDocuments.h"
#include "app/Error.h"
#include "data/DataModule.h"
#include "web/WebClient.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

namespace velmora {

namespace {

const QString kPrefix = QStringLiteral("Вложение:");

// A name every file system takes: no folder separators, reserved or control characters.
QString fileSystemName(const QString& raw)
{
    QString out;
    for (const QChar c : raw)
        out += c.unicode() < 0x20 || QStringLiteral("/\\:*?\"<>|").contains(c) ? QLatin1Char('_') : c;
    out = out.trimmed();
    // Dropping leading dots keeps names such as ".." or ".x" out: "../a:b" becomes ".._a_b" and
    // then "_a_b".
    while (out.startsWith(QLatin1Char('.')))
        out.remove(0, 1);
    return out.isEmpty() ? QStringLiteral("Вложение") : out;
}

bool sameServer(const QUrl& a, const QUrl& b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
        && a.port(a.scheme() == QLatin1String("https") ? 443 : 80) == b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

} // namespace

QList<WebAttachment> webAttachments(const QString& extra, const QString& serviceUrl)
{
    QUrl base(serviceUrl.trimmed());
    // The service address names a folder; its files lie under it.
    if (!base.path().endsWith(QLatin1Char('/')))
        base.setPath(base.path() + QLatin1Char('/'));
    // '|' splits as a line break does, so "Вложение: a|Вложение: b" yields two entries.
    static const QRegularExpression lineBreak(QStringLiteral("[\\r\\n|]"));
    QList<WebAttachment> out;
    for (const QString& raw : extra.split(lineBreak, Qt::SkipEmptyParts)) {
        const QString line = raw.trimmed();
        if (!line.startsWith(kPrefix))
            continue;
        // Only the first word is the address: "Вложение: files/a.pdf 120 KB" gives "files/a.pdf".
        const QString address = line.mid(kPrefix.size()).trimmed().section(QLatin1Char(' '), 0, 0);
        const QUrl url = base.resolved(QUrl(address, QUrl::StrictMode));
        if (address.isEmpty() || !url.isValid()
            || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) || !sameServer(url, base))
            continue;
        // The last part as sent, decoded only then: an encoded "/" stays inside the name.
        const QString last = url.path(QUrl::FullyEncoded).section(QLatin1Char('/'), -1);
        out.append({fileSystemName(QUrl::fromPercentEncoding(last.toUtf8())), url.toString(QUrl::FullyEncoded)});
    }
    return out;
}

QStringList SaveWebAttachments(DataModule& dm, const WebClientOptions& site, qint64 inquiryId, const QString& extra)
{
    const QList<WebAttachment> files = webAttachments(extra, site.url);
    if (files.isEmpty())
        return {};
    QStringList failed;
    auto fail = [&](const WebAttachment& a, const QString& why) {
        failed << QStringLiteral("«%1» (%2): %3").arg(a.name, a.url, why);
    };
    Dataset& journal = *dm.zInquiry;
    // Locates the record only when the current one is not already the inquiry; if it cannot be
    // found, every file is reported with the same reason and nothing is downloaded.
    if ((journal.recNo() < 0 || journal.integer(QStringLiteral("id")) != inquiryId) && !journal.locateId(inquiryId)) {
        for (const WebAttachment& a : files)
            fail(a, QStringLiteral("запись журнала не найдена"));
        return failed;
    }
    // The folder and everything saved in it are deleted when this function returns.
    QTemporaryDir temp;
    if (!temp.isValid())
        throw Error(QStringLiteral("Не удалось создать временную папку для файлов обращения: %1").arg(temp.errorString()));
    // Each download reuses the site's settings with only the address changed.
    WebClientOptions options = site;
    for (int i = 0; i < files.size(); ++i) {
        const WebAttachment& a = files[i];
        try {
            options.url = a.url;
            WebClient client(options);
            const QByteArray data = client.get();
            // A folder of its own: two files of one name stay two files.
            const QString folder = temp.filePath(QString::number(i));
            QDir().mkpath(folder);
            QFile f(QDir(folder).filePath(a.name));
            // A short write or a failed flush counts as a failure, and that file is not attached.
            if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.flush()) {
                fail(a, f.errorString());
                continue;
            }
            f.close();
            AttachDocument(dm, f.fileName());
        } catch (const WebConnectionError& e) {
            fail(a, QStringLiteral("нет связи с сайтом (%1)").arg(e.detail()));
        } catch (const Error& e) {
            fail(a, e.text());
        }
    }
    return failed;
}

} // namespace velmora
