#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace velmora {

class DataModule;
struct WebClientOptions;

// Files that came with a web inquiry. The site names them in the inquiry's "extra" text, one line
// "Вложение: <address>" each; the address is absolute or relative to the service address (taken
// as a folder), and its last part is the file's name. Registration saves them with the inquiry's
// attached documents.
struct WebAttachment {
    QString name; // fit for a file name
    QString url;  // absolute
};

// The attachments that `extra` names. Addresses on another server than the service's, or not
// http(s), are left out: the desktop fetches only from the site it was pointed at.
QList<WebAttachment> webAttachments(const QString& extra, const QString& serviceUrl);

// Downloads every attachment `extra` names and attaches it to the journal record `inquiryId` of
// the working year, as a clerk attaching the files would; `site` is where the inquiry came from. Returns one line per file that could
// not be saved (name, address, reason); the others are saved all the same.
QStringList SaveWebAttachments(DataModule& dm, const WebClientOptions& site, qint64 inquiryId, const QString& extra);

} // namespace velmora
