#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

#include <functional>

namespace velmora {

// One waiting inquiry of the web site, as the list document gives it.
struct WebInquiry {
    qint64 webId = 0;
    QString fio;
    QString address;
    QString email;
    QString phone;
    QString subject;
    QString content;
    QDate regDate; // invalid when the document gives an empty date
    QString extra;
    int type = 0;
    qint64 smev = 0;
};

namespace web {

// Field sizes of the list; longer texts are cut.
constexpr int kFioSize = 255;
constexpr int kAddressSize = 255;
constexpr int kEmailSize = 50;
constexpr int kPhoneSize = 50;
constexpr int kSubjectSize = 755;
constexpr int kContentSize = 2000;
constexpr int kExtraSize = 2000;

// Cuts to at most `size` UTF-16 units without splitting a surrogate pair.
QString cut(const QString& text, int size);

// Splits at "|", CR and LF (a "|" inside a pair of double or single quotes stays), drops
// leading blanks and tabs of every piece and the empty pieces, and joins the pieces each
// followed by CR LF.
QString toLines(const QString& text);

// Reads the list document (UTF-8 JSON) and hands every entry to `sink` as it is read.
// Throws velmora::Error naming the entry on the first fault; the entries handed over before
// it stay handed over. `start` runs once the document is known to be a list, before the first
// entry. Returns the number of entries read.
int parseWebInquiries(const QByteArray& body, const std::function<void()>& start,
                      const std::function<void(const WebInquiry&)>& sink);

} // namespace web
} // namespace velmora
