#pragma once

#include "app/Settings.h"
#include "web/WebClient.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

namespace velmora {

namespace web {

// The web client's settings from Inquiry.ini. The proxy keys count only when UseProxy is set;
// a time-out of 0 or less is the client's default.
WebClientOptions readOptions(const Settings::Snapshot& ini);

// The keys that hold `options`, to be written together (the proxy's keys are written also when
// it is off, so that switching it on again finds them).
QList<QPair<IniKey, QVariant>> optionValues(const WebClientOptions& options);

// What a check of the web service found: `ok` when the address answered with a list of
// inquiries, and the text to show either way.
struct ServiceCheck {
    bool ok = false;
    int waiting = 0; // entries of the list
    QString text;
};

// Asks the service at `options.url` for its list, once, with the given proxy and time-outs,
// and says in Russian what came back. Never throws.
ServiceCheck checkService(const WebClientOptions& options);

// Why `url` cannot be a web service's address; empty when it can.
QString addressProblem(const QString& url);

} // namespace web
} // namespace velmora
