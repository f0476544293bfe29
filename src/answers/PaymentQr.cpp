/*
 * Produces the payment QR code. payload checks the payee's details and the sum and joins key=value
 * fields with '|' into UTF-8 text. png encodes that text with libqrencode and writes a minimal
 * greyscale PNG by hand, using chunk and crc32 for the length, type, data and checksum framing.
 * rtfPicture wraps the PNG as a hex picture group for RTF, reading its size back through pngSide.
 */
#include "answers/PaymentQr.h"

#include "app/Error.h"

#include <QStringList>
#include <QtEndian>

#include <qrencode.h>

#include <memory>

namespace velmora::paymentqr {

namespace {

QString clean(QString v)
{
    // '|' separates fields in the payload, so it must not appear inside a value; line breaks
    // become spaces, and simplified() collapses runs of whitespace.
    v.replace(QLatin1Char('|'), QLatin1Char('/'));
    v.replace(QLatin1String("\r\n"), QLatin1String(" "));
    v.replace(QLatin1Char('\n'), QLatin1Char(' '));
    v.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return v.simplified();
}

// CRC-32 of PNG chunks (the same polynomial as zlib's).
quint32 crc32(const QByteArray& data)
{
    static quint32 table[256];
    // The table is filled once, by the lambda that initialises a static flag; C++ runs that
    // initialisation only once, even across threads.
    static const bool ready = [] {
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
        return true;
    }();
    Q_UNUSED(ready);
    quint32 c = 0xFFFFFFFFu;
    for (const char b : data)
        c = table[(c ^ quint8(b)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void chunk(QByteArray& out, const char* type, const QByteArray& data)
{
    // Each chunk is a 4-byte big-endian length of the data, the 4-byte type, the data, and a CRC
    // taken over type and data.
    char len[4];
    qToBigEndian(quint32(data.size()), len);
    out.append(len, 4);
    const QByteArray body = QByteArray(type, 4) + data;
    out.append(body);
    char crc[4];
    qToBigEndian(crc32(body), crc);
    out.append(crc, 4);
}

} // namespace

QByteArray payload(const PayeeDetails& payee, const PaymentRequest& r)
{
    const QStringList problems = payee::problems(payee);
    if (!problems.isEmpty())
        throw Error(QStringLiteral("Реквизиты получателя для платёжного QR-кода заполнены неверно (Параметры → Реквизиты):\n")
                    + problems.join(QLatin1Char('\n')));
    if (payee.corrAccount.isEmpty())
        throw Error(QStringLiteral("Не указан корреспондентский счёт банка (поле «Корр. счёт»): без него банковские приложения не примут QR-код."));
    money::check(r.sum, QStringLiteral("Сумма"));
    // money::check runs first, then a zero sum is refused separately because a payment of nothing
    // is useless.
    if (r.sum == 0)
        throw Error(QStringLiteral("Сумма к оплате равна нулю: укажите оказанные услуги."));
    QStringList f = {QStringLiteral("ST00012")};
    // Values are cleaned, cut to max characters when max is positive, and left out when empty, so
    // optional fields are omitted rather than sent blank.
    auto add = [&](const char* key, const QString& value, int max = 0) {
        QString v = clean(value);
        if (max > 0 && v.size() > max)
            v.truncate(max);
        if (!v.isEmpty())
            f << QString::fromLatin1(key) + QLatin1Char('=') + v;
    };
    add("Name", payee.name, 160);
    add("PersonalAcc", payee.account);
    add("BankName", payee.bank, 45);
    add("BIC", payee.bic);
    add("CorrespAcc", payee.corrAccount);
    // The sum goes out as a whole number of kopecks, so 1500 roubles appears as 150000.
    add("Sum", QString::number(r.sum));
    add("Purpose", r.purpose, 210);
    add("PayeeINN", payee.inn);
    add("KPP", payee.kpp);
    add("CBC", payee.kbk);
    add("OKTMO", payee.oktmo);
    add("LastName", r.lastName);
    add("FirstName", r.firstName);
    add("MiddleName", r.middleName);
    add("PayerAddress", r.payerAddress);
    add("DocNo", r.docNumber);
    if (r.docDate.isValid())
        add("DocDate", r.docDate.toString(QStringLiteral("dd.MM.yyyy")));
    return f.join(QLatin1Char('|')).toUtf8();
}

QByteArray png(const QByteArray& data, int scale)
{
    std::unique_ptr<QRcode, void (*)(QRcode*)> code(
        QRcode_encodeData(int(data.size()), reinterpret_cast<const unsigned char*>(data.constData()), 0, QR_ECLEVEL_M), &QRcode_free);
    if (!code)
        throw Error(QStringLiteral("Платёжные данные не помещаются в QR-код (%1 байт): сократите назначение платежа.").arg(data.size()));
    // Example: a symbol 25 modules wide with a quiet zone of 4 on each side is 33 modules, so at
    // scale 8 the image is 264 pixels square.
    const int quiet = 4, modules = code->width + 2 * quiet, side = modules * scale;
    // 8-bit grey rows, each led by filter byte 0.
    QByteArray raw;
    raw.reserve((side + 1) * side);
    for (int y = 0; y < side; ++y) {
        raw.append(char(0));
        const int my = y / scale - quiet;
        for (int x = 0; x < side; ++x) {
            const int mx = x / scale - quiet;
            // Pixels in the quiet zone fall outside the symbol and stay white; inside it, the low
            // bit of each module byte marks a dark module.
            const bool dark = my >= 0 && my < code->width && mx >= 0 && mx < code->width && (code->data[my * code->width + mx] & 1);
            raw.append(dark ? char(0) : char(0xFF));
        }
    }
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr(13, '\0');
    qToBigEndian(quint32(side), ihdr.data());
    qToBigEndian(quint32(side), ihdr.data() + 4);
    ihdr[8] = 8; // bit depth
    ihdr[9] = 0; // greyscale
    chunk(out, "IHDR", ihdr);
    // qCompress puts the length before the zlib stream; PNG wants the stream alone.
    chunk(out, "IDAT", qCompress(raw, 9).mid(4));
    chunk(out, "IEND", {});
    return out;
}

int pngSide(const QByteArray& p)
{
    // The width is read 16 bytes in, after the 8-byte signature, the IHDR length and its type;
    // data shorter than 24 bytes gives 0.
    return p.size() >= 24 ? int(qFromBigEndian<quint32>(p.constData() + 16)) : 0;
}

QByteArray rtfPicture(const QByteArray& pngData, int sideMm)
{
    const int side = pngSide(pngData);
    // Millimetres to twips at 1440 per inch and 25.4 mm per inch: 30 mm gives 432000 / 254, which
    // is 1700 after integer division.
    const int twips = sideMm * 1440 * 10 / 254;
    QByteArray out = "{\\pict\\pngblip\\picw" + QByteArray::number(side) + "\\pich" + QByteArray::number(side) + "\\picwgoal"
        + QByteArray::number(twips) + "\\pichgoal" + QByteArray::number(twips) + "\n";
    const QByteArray hex = pngData.toHex();
    // The hex data is split into lines of 128 characters to keep lines short; RTF readers skip the
    // line breaks inside picture data.
    for (qsizetype i = 0; i < hex.size(); i += 128)
        out += hex.mid(i, 128) + '\n';
    out += '}';
    return out;
}

} // namespace velmora::paymentqr
