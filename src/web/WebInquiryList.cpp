/*
 * Turns the web site's JSON list of waiting inquiries into WebInquiry values, one per entry, and
 * provides the two text helpers applied to every field. parseWebInquiries first checks the root
 * object and its "count" and "inquiries" fields, then calls start, then reads entries 0 to count-1
 * in order. Each entry is read through an EntryReader, which turns a missing or ill-typed field
 * into an Error naming that entry. Text fields lose their control characters, multi-line fields go
 * through toLines, and every field is shortened with cut to its size before the entry is passed to
 * sink.
 */
#include "web/WebInquiryList.h"

#include "app/ControlCharacters.h"
#include "app/Error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>

#include <cmath>

namespace velmora::web {

QString cut(const QString& text, int size)
{
    if (text.size() <= size)
        return text;
    // If the last unit kept would be a high surrogate, its low half would be dropped, so one unit
    // fewer is kept. With size 3 and "ab😀x" (units a, b, high, low, x) the result is "ab", not
    // "ab" followed by a lone high surrogate.
    int n = size;
    if (n > 0 && text.at(n - 1).isHighSurrogate())
        --n;
    return text.left(n);
}

// Scans one character at a time and remembers which quote, if any, is open. Outside quotes, "|",
// CR and LF each end a piece; inside quotes only CR and LF do. Example: "a|'b|c'| d" gives
// "a\r\n'b|c'\r\nd\r\n", because the quoted "|" stays and the leading blank of " d" is dropped.
QString toLines(const QString& text)
{
    QStringList pieces;
    QString piece;
    QChar quote; // the open quote, null outside quotes
    // Leading blanks and tabs are skipped and an all-blank piece is never added, so "||" or a
    // trailing CR LF produces no empty line.
    auto flush = [&] {
        qsizetype i = 0;
        while (i < piece.size() && (piece.at(i) == QLatin1Char(' ') || piece.at(i) == QLatin1Char('\t')))
            ++i;
        if (i < piece.size())
            pieces << piece.mid(i);
        piece.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        // Inside a quote a line break still ends the piece, but the quote stays open, so a "|" on
        // the next line is still kept as text.
        if (!quote.isNull()) {
            if (ch == quote)
                quote = QChar();
            else if (ch == QLatin1Char('\r') || ch == QLatin1Char('\n')) {
                flush();
                continue;
            }
            piece += ch;
            continue;
        }
        if (ch == QLatin1Char('"') || ch == QLatin1Char('\'')) {
            // Only a quote that has its pair protects a "|"; an apostrophe in a name does not.
            if (text.indexOf(ch, i + 1) > 0)
                quote = ch;
            piece += ch;
        } else if (ch == QLatin1Char('|') || ch == QLatin1Char('\r') || ch == QLatin1Char('\n')) {
            flush();
        } else {
            piece += ch;
        }
    }
    // The last piece has no separator after it, so it is flushed here. Empty input gives an empty
    // string, with no CR LF.
    flush();
    QString out;
    for (const QString& p : pieces)
        out += p + QStringLiteral("\r\n");
    return out;
}

namespace {

// Labels an entry for error texts by its 1-based position and, when present, its id: index 0 with
// id 42 gives position 1 and id 42. A numeric id is printed without decimals; a missing, empty or
// other-typed id leaves only the position.
QString entryName(int index, const QJsonObject& o)
{
    const QJsonValue id = o.value(QLatin1String("id"));
    QString idText;
    if (id.isDouble())
        idText = QString::number(id.toDouble(), 'f', 0);
    else if (id.isString())
        idText = id.toString();
    if (idText.isEmpty())
        return QStringLiteral("запись %1").arg(index + 1);
    return QStringLiteral("запись %1 (id %2)").arg(index + 1).arg(idText);
}

// Integral values below 1e15 in magnitude print without a decimal point (3.0 gives "3"); others
// print with up to 15 significant digits (2.5 gives "2.5").
QString numberText(double d)
{
    if (std::floor(d) == d && std::fabs(d) < 1e15)
        return QString::number(qint64(d));
    return QString::number(d, 'g', 15);
}

// Reads the fields of one entry object and throws an Error carrying the entry's label when a field
// is missing or has an unusable value. It holds a reference to the object, so the object must
// outlive the reader, as the loop's local object does.
class EntryReader {
public:
    EntryReader(const QJsonObject& o, QString name) : m_o(o), m_name(std::move(name)) {}

    // A key whose value is null still counts as present; only an absent key throws here.
    QJsonValue required(const char* key) const
    {
        const QLatin1String k(key);
        if (!m_o.contains(k))
            throw Error(QStringLiteral("Список обращений с сайта: в записи «%1» нет поля «%2».").arg(m_name, k));
        return m_o.value(k);
    }
    // Turns any JSON value into text, so numbers or booleans sent where text is expected are still
    // accepted. Null gives an empty string; arrays and objects come back as compact JSON.
    QString text(const char* key) const
    {
        const QJsonValue v = required(key);
        switch (v.type()) {
        case QJsonValue::String:
            return v.toString();
        case QJsonValue::Double:
            return numberText(v.toDouble());
        case QJsonValue::Bool:
            return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        case QJsonValue::Null:
        case QJsonValue::Undefined:
            return {};
        case QJsonValue::Array:
            return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
        case QJsonValue::Object:
            return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
        }
        return {};
    }
    // Accepts an integral number below 9e15 in magnitude, or a string that parses as a 64-bit
    // integer after trimming. So 12 and " 12" give 12, while 12.5, "12a" and null throw an Error
    // that quotes the value through text.
    qint64 integer(const char* key) const
    {
        const QJsonValue v = required(key);
        if (v.isDouble()) {
            const double d = v.toDouble();
            if (std::floor(d) == d && std::fabs(d) < 9e15)
                return qint64(d);
        } else if (v.isString()) {
            bool ok = false;
            const qint64 n = v.toString().trimmed().toLongLong(&ok);
            if (ok)
                return n;
        }
        throw Error(QStringLiteral("Список обращений с сайта: в записи «%1» поле «%2» не является целым числом: %3")
                        .arg(m_name, QLatin1String(key), text(key)));
    }
    // An empty or null field gives an invalid QDate, meaning no date. Two day.month.year patterns
    // are tried in turn: "05.03.2026" matches the first, and "5.3.2026" matches only the second.
    QDate date(const char* key) const
    {
        const QString t = text(key).trimmed();
        if (t.isEmpty())
            return {};
        QDate d = QDate::fromString(t, QStringLiteral("dd.MM.yyyy"));
        if (!d.isValid())
            d = QDate::fromString(t, QStringLiteral("d.M.yyyy"));
        if (!d.isValid()) {
            // "31.02.2024" is written right and names no day: say that, not that the form is wrong.
            static const QRegularExpression form(QStringLiteral("^\\d{1,2}\\.\\d{1,2}\\.\\d{4}$"));
            if (form.match(t).hasMatch())
                throw Error(QStringLiteral("Список обращений с сайта: в записи «%1» указана несуществующая дата «%2».")
                                .arg(m_name, t));
            throw Error(QStringLiteral("Список обращений с сайта: в записи «%1» дата «%2» не в формате ДД.ММ.ГГГГ.")
                            .arg(m_name, t));
        }
        return d;
    }

private:
    const QJsonObject& m_o;
    QString m_name;
};

} // namespace

// The loop runs to the declared count, not to the array's length. Array entries beyond count are
// ignored, and a shorter array throws at the first missing position, after the earlier entries
// have already reached sink.
int parseWebInquiries(const QByteArray& body, const std::function<void()>& start,
                      const std::function<void(const WebInquiry&)>& sink)
{
    QJsonParseError pe{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &pe);
    // When the body does not parse, or its root is not an object, the message quotes the first 80
    // bytes of the body with whitespace collapsed.
    if (pe.error != QJsonParseError::NoError || !doc.isObject()) {
        QString start = QString::fromUtf8(body.left(80)).simplified();
        throw Error(QStringLiteral("Веб-сервис вернул не список обращений (ожидался JSON-объект)%1.\nНачало ответа: «%2»")
                        .arg(pe.error != QJsonParseError::NoError
                                 ? QStringLiteral(": %1 в позиции %2").arg(pe.errorString()).arg(pe.offset)
                                 : QString(),
                             start));
    }
    const QJsonObject root = doc.object();
    for (const char* key : {"count", "inquiries"})
        if (!root.contains(QLatin1String(key)))
            throw Error(QStringLiteral("Список обращений с сайта: нет поля «%1».").arg(QLatin1String(key)));
    const QJsonValue countValue = root.value(QLatin1String("count"));
    bool ok = countValue.isDouble();
    qint64 count = 0;
    if (ok) {
        // a number past 64 bits has no integer value (converting it would be undefined)
        const double d = countValue.toDouble();
        ok = std::fabs(d) < 9e15;
        // A non-integral count such as 2.7 is truncated toward zero here, giving 2.
        count = ok ? qint64(d) : 0;
    } else {
        // The count may also arrive as a string such as " 3 ". Any other kind of value, such as a
        // boolean or an array, gives empty text, so the parse fails and ok stays false.
        count = countValue.toString().trimmed().toLongLong(&ok);
    }
    if (!ok || count < 0)
        throw Error(QStringLiteral("Список обращений с сайта: поле «count» не является числом."));
    const QJsonValue listValue = root.value(QLatin1String("inquiries"));
    // A null "inquiries" is accepted only together with a count of 0, since then no entry is read
    // from it.
    if (!listValue.isArray() && !(count == 0 && listValue.isNull()))
        throw Error(QStringLiteral("Список обращений с сайта: поле «inquiries» не является массивом."));
    const QJsonArray list = listValue.toArray();
    // start runs only once the root, the count and the list have all been checked, so a rejected
    // document never triggers it.
    start();

    for (qint64 i = 0; i < count; ++i) {
        if (i >= list.size())
            throw Error(QStringLiteral("Список обращений с сайта: объявлено записей: %1, а получено только %2; "
                                       "записи %3 нет.")
                            .arg(count)
                            .arg(list.size())
                            .arg(i + 1));
        const QJsonValue v = list.at(i);
        if (!v.isObject())
            throw Error(QStringLiteral("Список обращений с сайта: запись %1 не является объектом.").arg(i + 1));
        const QJsonObject o = v.toObject();
        const EntryReader r(o, entryName(int(i), o));
        WebInquiry w;
        w.webId = r.integer("id");
        // A site passes on what its form got: control characters never reach the journal.
        auto line = [&](const char* key) { return controls::cleaned(r.text(key), false); };
        // Multi-line fields keep their line breaks through cleaning (second argument true) and are
        // then split into CR LF lines.
        auto lines = [&](const char* key) { return toLines(controls::cleaned(r.text(key), true)); };
        w.fio = cut(line("fio"), kFioSize);
        w.address = cut(line("address"), kAddressSize);
        // Only the e-mail is trimmed before cutting; the other single-line fields keep their
        // surrounding spaces.
        w.email = cut(line("email").trimmed(), kEmailSize);
        w.phone = cut(line("phone"), kPhoneSize);
        w.subject = cut(line("subject"), kSubjectSize);
        w.content = cut(lines("content"), kContentSize);
        w.regDate = r.date("reg_date");
        w.extra = cut(lines("extra"), kExtraSize);
        // The type is narrowed to 16 bits and then widened back, so 65537 becomes 1 and 40000
        // becomes -25536.
        w.type = int(qint16(r.integer("type")));
        w.smev = r.integer("smev_id");
        sink(w);
    }
    // This equals the number of entries handed to sink, because any shortfall in the array has
    // already thrown.
    return int(count);
}

} // namespace velmora::web
