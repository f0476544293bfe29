/*
 * Builds the reception settings from defaults and an optional UTF-8 key-value file. load starts
 * from the defaults set by the constructor and decodes the whole file. It then walks the file line
 * by line, sending each value to a handler looked up by its key in a table. Each handler checks
 * and stores its field, and any fault throws with the file name and line number. Keys may come in
 * any order, and a repeated key overwrites the earlier value.
 */
#include "ReceptionConfig.h"

#include "app/Error.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

#include <functional>
#include <map>

namespace velmora::reception {

namespace {

// The consent text used when the settings file sets none.
const char* const kDefaultConsent =
    "Я даю согласие на обработку моих персональных данных, указанных в обращении, в целях его "
    "рассмотрения и направления ответа в соответствии с Федеральным законом от 27.07.2006 № 152-ФЗ "
    "«О персональных данных».";

// Turns the two escapes of the settings texts into characters: backslash-n becomes a line break
// and a doubled backslash becomes one backslash; any other backslash, a last one included, stays
// as it is. For example the characters a, \, \, n give a followed by a literal backslash and n,
// not a line break.
QString unescape(const QString& v)
{
    QString out;
    out.reserve(v.size());
    for (qsizetype i = 0; i < v.size(); ++i) {
        if (v.at(i) == QLatin1Char('\\') && i + 1 < v.size()) {
            const QChar n = v.at(i + 1);
            if (n == QLatin1Char('n')) {
                out += QLatin1Char('\n');
                ++i;
                continue;
            }
            if (n == QLatin1Char('\\')) {
                out += QLatin1Char('\\');
                ++i;
                continue;
            }
        }
        out += v.at(i);
    }
    return out;
}

} // namespace

// The default type and proxy lists are replaced, not extended, when the settings file names its
// own.
ReceptionConfig::ReceptionConfig()
    : consent(QString::fromUtf8(kDefaultConsent)),
      allowedTypes({QStringLiteral("pdf"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                    QStringLiteral("tif"), QStringLiteral("tiff"), QStringLiteral("doc"), QStringLiteral("docx"),
                    QStringLiteral("odt"), QStringLiteral("rtf"), QStringLiteral("txt")}),
      trustedProxies({QStringLiteral("127.0.0.1"), QStringLiteral("::1")})
{
}

ReceptionConfig ReceptionConfig::load(const QString& path)
{
    ReceptionConfig c;
    if (path.isEmpty())
        return c;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Не удалось открыть файл настроек %1: %2").arg(path, f.errorString()));
    // The whole file is decoded in one call, so hasError afterwards reports an invalid byte
    // sequence anywhere in it.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(f.readAll());
    if (utf8.hasError())
        throw Error(QStringLiteral("Файл настроек %1 не в кодировке UTF-8.").arg(path));
    // A leading byte order mark would otherwise become part of the first key.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);

    int lineNo = 0;
    // fail reads lineNo by reference, so it names the line being parsed at the moment it throws;
    // because it never returns, integer returns only numbers inside the range.
    auto fail = [&](const QString& why) {
        throw Error(QStringLiteral("Файл настроек %1, строка %2: %3").arg(path, QString::number(lineNo), why));
    };
    auto integer = [&](const QString& v, int low, int high) {
        bool ok = false;
        const int n = v.toInt(&ok);
        if (!ok || n < low || n > high)
            fail(QStringLiteral("нужно целое число от %1 до %2, а указано «%3»").arg(QString::number(low), QString::number(high), v));
        return n;
    };
    // Splits on any run of whitespace, commas or semicolons and drops empty pieces: "pdf,
    // .jpg;png" gives pdf, .jpg and png.
    auto list = [](const QString& v) {
        QStringList out;
        for (const QString& s : v.split(QRegularExpression(QStringLiteral("[\\s,;]+")), Qt::SkipEmptyParts))
            out << s;
        return out;
    };
    // Keys are matched by exact text, so they are case-sensitive. max_file_kb is given in
    // kilobytes from 1 to 102400 and stored in bytes, e.g. 2048 gives 2097152.
    const std::map<QString, std::function<void(const QString&)>> keys = {
        {QStringLiteral("office_name"), [&](const QString& v) { c.officeName = unescape(v); }},
        {QStringLiteral("intro"), [&](const QString& v) { c.intro = unescape(v); }},
        {QStringLiteral("consent"), [&](const QString& v) { c.consent = unescape(v); }},
        {QStringLiteral("contacts"), [&](const QString& v) { c.contacts = unescape(v); }},
        {QStringLiteral("max_files"), [&](const QString& v) { c.maxFiles = integer(v, 0, kMaxFilesLimit); }},
        {QStringLiteral("max_file_kb"), [&](const QString& v) { c.maxFileBytes = qint64(integer(v, 1, 100 * 1024)) * 1024; }},
        {QStringLiteral("allowed_types"),
         [&](const QString& v) {
             // A listed allowed_types replaces the defaults. The whole value is lower-cased first,
             // a leading dot is dropped, and each entry must then be 1 to 10 letters or digits.
             c.allowedTypes.clear();
             for (QString t : list(v.toLower())) {
                 if (t.startsWith(QLatin1Char('.')))
                     t.remove(0, 1);
                 static const QRegularExpression ext(QStringLiteral("^[a-z0-9]{1,10}$"));
                 if (!ext.match(t).hasMatch())
                     fail(QStringLiteral("«%1» не расширение файла").arg(t));
                 c.allowedTypes << t;
             }
         }},
        {QStringLiteral("per_hour"), [&](const QString& v) { c.perHour = integer(v, 0, 100000); }},
        {QStringLiteral("min_fill_seconds"), [&](const QString& v) { c.minFillSeconds = integer(v, 0, 3600); }},
        {QStringLiteral("token_hours"), [&](const QString& v) { c.tokenHours = integer(v, 1, 24 * 30); }},
        {QStringLiteral("trusted_proxies"), [&](const QString& v) { c.trustedProxies = list(v); }},
        {QStringLiteral("office_url"),
         [&](const QString& v) {
             if (!v.isEmpty() && !v.startsWith(QLatin1String("http://")) && !v.startsWith(QLatin1String("https://")))
                 fail(QStringLiteral("адрес входа канцелярии должен начинаться с http:// или https://"));
             c.officeUrl = v;
             // A non-empty office_url is always stored ending in a slash; an empty one stays
             // empty.
             if (!c.officeUrl.isEmpty() && !c.officeUrl.endsWith(QLatin1Char('/')))
                 c.officeUrl += QLatin1Char('/');
         }},
    };

    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        ++lineNo;
        QString line = raw;
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString t = line.trimmed();
        // Blank lines, lines starting with # or ;, and [section] lines are skipped; section names
        // have no effect on the keys.
        if (t.isEmpty() || t.startsWith(QLatin1Char('#')) || t.startsWith(QLatin1Char(';'))
            || (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))))
            continue;
        const qsizetype eq = t.indexOf(QLatin1Char('='));
        // A line with no = or one starting with = fails. The key is the text before the first =,
        // so a value may itself contain =.
        if (eq <= 0)
            fail(QStringLiteral("нужно «параметр = значение»"));
        const QString key = t.left(eq).trimmed();
        const auto it = keys.find(key);
        if (it == keys.end())
            fail(QStringLiteral("неизвестный параметр «%1»").arg(key));
        it->second(t.mid(eq + 1).trimmed());
    }
    return c;
}

// With the defaults, 3 files of 5 MiB give 3 × 5242880 + 262144 = 15990784 bytes. Through qMax, a
// config with max_files 0 still counts one file's size.
qint64 ReceptionConfig::maxRequestBytes() const
{
    // The texts (a few kilobytes), the multipart framing, and every file at its largest.
    return qint64(qMax(maxFiles, 1)) * maxFileBytes + 256 * 1024;
}

QString ReceptionConfig::allowedTypesText() const
{
    return allowedTypes.join(QStringLiteral(", "));
}

} // namespace velmora::reception
