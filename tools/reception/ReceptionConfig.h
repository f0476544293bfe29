#pragma once

// The settings file of velmora-reception: the office's name and texts, the limits of the form.
// UTF-8 lines "key = value"; "#" or ";" starts a comment line; "\n" in a text is a line break.

#include <QString>
#include <QStringList>

namespace velmora::reception {

struct ReceptionConfig {
    QString officeName = QStringLiteral("Интернет-приёмная");
    QString intro;    // shown above the form
    QString consent;  // the consent to processing of personal data, next to its check box
    QString contacts; // the page footer: address, phone, hours
    int maxFiles = 3;
    qint64 maxFileBytes = 5 * 1024 * 1024;
    QStringList allowedTypes; // extensions, lower case, without the dot
    int perHour = 5;          // submissions per sender address and hour; 0: no limit
    int minFillSeconds = 5;   // a form sent back sooner was filled by a program
    int tokenHours = 24;      // how long a form page stays valid
    QStringList trustedProxies; // their X-Real-IP / X-Forwarded-For name the sender
    // The office end as Velmora reaches it, for absolute attachment addresses; empty: addresses
    // relative to the office end, which the desktop resolves against its WA_URL.
    QString officeUrl;

    ReceptionConfig();
    // Throws velmora::Error with the line at fault.
    static ReceptionConfig load(const QString& path);

    qint64 maxRequestBytes() const;
    QString allowedTypesText() const; // "pdf, jpg, ..."
};

// The desktop keeps "extra" up to 2000 characters; one attachment's address takes up to about
// 350, so more files would not reach it.
constexpr int kMaxFilesLimit = 5;

} // namespace velmora::reception
