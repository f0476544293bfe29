/*
 * Issues and checks signed form tokens and derives keyed sender hashes, all from one HMAC-SHA256
 * key. issue builds a 24-byte payload (16 random bytes, then the issue time as 8 big-endian
 * milliseconds), signs it together with the session through sign, and joins the two halves as
 * unpadded base64url around a dot. check reverses each step and accepts only a payload whose
 * recomputed MAC matches for the same session.
 */
#include "FormToken.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QtEndian>

namespace velmora::reception {

namespace {

// Unpadded base64url turns the 24-byte payload into 32 characters and the 32-byte MAC into 43, so
// a token is 76 characters, well under check's limit of 200.
constexpr auto kBase64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
constexpr int kNonceBytes = 16;

QByteArray randomBytes(int n)
{
    QByteArray b(n, Qt::Uninitialized);
    QRandomGenerator::system()->generate(b.begin(), b.end());
    return b;
}

// Compares in time that does not depend on where the texts differ.
bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace

QByteArray FormToken::sign(const QByteArray& payload, const QString& session) const
{
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, m_key);
    // The label and the newline separators keep these MAC inputs apart from senderKey's, which
    // start with a different label.
    mac.addData("form\n");
    mac.addData(payload);
    mac.addData("\n");
    mac.addData(session.toUtf8());
    return mac.result();
}

QString FormToken::issue(const QString& session, const QDateTime& now) const
{
    QByteArray payload = randomBytes(kNonceBytes);
    char when[8];
    qToBigEndian<qint64>(now.toMSecsSinceEpoch(), when);
    payload.append(when, 8);
    return QString::fromLatin1(payload.toBase64(kBase64) + '.' + sign(payload, session).toBase64(kBase64));
}

std::optional<FormToken::Checked> FormToken::check(const QString& token, const QString& session) const
{
    if (session.isEmpty() || token.size() > 200)
        return std::nullopt;
    const qsizetype dot = token.indexOf(QLatin1Char('.'));
    if (dot <= 0)
        return std::nullopt;
    const auto decodedPayload = QByteArray::fromBase64Encoding(token.left(dot).toLatin1(), kBase64 | QByteArray::AbortOnBase64DecodingErrors);
    const auto decodedMac = QByteArray::fromBase64Encoding(token.mid(dot + 1).toLatin1(), kBase64 | QByteArray::AbortOnBase64DecodingErrors);
    if (!decodedPayload || !decodedMac)
        return std::nullopt;
    const QByteArray& payload = *decodedPayload;
    // The length is tested first, so the 8 time bytes read at offset 16 below always exist; any
    // change to nonce, time or session changes the MAC.
    if (payload.size() != kNonceBytes + 8 || !sameBytes(*decodedMac, sign(payload, session)))
        return std::nullopt;
    Checked c;
    c.nonce = QString::fromLatin1(payload.left(kNonceBytes).toHex());
    c.issued = QDateTime::fromMSecsSinceEpoch(qFromBigEndian<qint64>(payload.constData() + kNonceBytes), Qt::UTC);
    return c;
}

QString FormToken::newSession()
{
    // 18 random bytes encode to exactly 24 base64url characters, with no padding to omit.
    return QString::fromLatin1(randomBytes(18).toBase64(kBase64));
}

QString FormToken::senderKey(const QString& address) const
{
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, m_key);
    mac.addData("sender\n");
    mac.addData(address.toUtf8());
    // Only the first 16 MAC bytes are kept, giving 32 hex characters.
    return QString::fromLatin1(mac.result().left(16).toHex());
}

} // namespace velmora::reception
