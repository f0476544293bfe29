#pragma once

// The token a form page carries: a one-time nonce and the time the page was made, signed with
// the reception's key together with the browser's session cookie. A page made on another site
// cannot carry a valid one, and the time tells how long the form took to fill.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace velmora::reception {

class FormToken {
public:
    explicit FormToken(QByteArray key) : m_key(std::move(key)) {}

    QString issue(const QString& session, const QDateTime& now) const;

    struct Checked {
        QString nonce;
        QDateTime issued;
    };
    // The token's nonce and time when it is this reception's, made for this session.
    std::optional<Checked> check(const QString& token, const QString& session) const;

    // A new session cookie value.
    static QString newSession();
    // A keyed hash of the sender's address, so the hourly limit needs no address stored.
    QString senderKey(const QString& address) const;

private:
    QByteArray sign(const QByteArray& payload, const QString& session) const;

    QByteArray m_key;
};

} // namespace velmora::reception
