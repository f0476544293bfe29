/*
 * Builds payment invoices for inquiries kept in yearly journal tables. findInquiry turns a
 * registration number as typed into a row id, read loads that row with its price-list lines into
 * an InvoiceInquiry, request derives the QR code's fields from it, and rtf fills the bundled
 * template with the payee's details, the services and a QR picture. write chooses between the full
 * RTF and a bare PNG by extension and saves through QSaveFile. Each step reads the database
 * afresh, and every failure reaches the user as an Error.
 */
#include "answers/Invoice.h"

#include "answers/RtfFiller.h"
#include "app/Error.h"
#include "data/engine/Database.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace velmora::invoice {

namespace {

// The one date format used both for dates printed on the invoice and for the payment purpose.
const QString kDay = QStringLiteral("dd.MM.yyyy");

// Plain ASCII letters only: the filler leaves it as it is, and it cannot occur in a document.
const QByteArray kPictureMark = "VELMORAQRPICTUREMARK";

QString unitForm(const QString& unit, int n)
{
    // запрос/лист/копия/час counted: 1 запрос, 2 запроса, 5 запросов.
    const int t = n % 100, u = n % 10;
    // Form index: 21 gives t=21, u=1, so 0 ("запрос"); 3 gives 1 ("запроса"); 12 and 111 fall in
    // 11–14 and give 2 ("запросов"), as does 25.
    const int form = t >= 11 && t <= 14 ? 2 : u == 1 ? 0 : u >= 2 && u <= 4 ? 1 : 2;
    static const QHash<QString, QStringList> forms = {
        {QStringLiteral("запрос"), {QStringLiteral("запрос"), QStringLiteral("запроса"), QStringLiteral("запросов")}},
        {QStringLiteral("лист"), {QStringLiteral("лист"), QStringLiteral("листа"), QStringLiteral("листов")}},
        {QStringLiteral("копия"), {QStringLiteral("копия"), QStringLiteral("копии"), QStringLiteral("копий")}},
        {QStringLiteral("час"), {QStringLiteral("час"), QStringLiteral("часа"), QStringLiteral("часов")}},
    };
    const auto it = forms.constFind(unit);
    // A unit missing from the table is printed unchanged, whatever the count.
    return it == forms.constEnd() ? unit : it->at(form);
}

QString servicesText(const InvoiceInquiry& q)
{
    QStringList out;
    int n = 0;
    // Lines are numbered from 1, each showing name, quantity with the agreeing unit form, unit
    // price and line sum.
    for (const ServiceLine& l : q.lines)
        out << QStringLiteral("%1. %2 — %3 %4 × %5 = %6 руб.")
                   .arg(++n)
                   .arg(l.name)
                   .arg(l.quantity)
                   .arg(unitForm(l.unit, l.quantity), money::format(l.price), money::format(l.sum()));
    // With no price-list lines, a single line carries the whole price of the inquiry.
    if (out.isEmpty())
        out << QStringLiteral("1. Услуги архива по обращению № %1 — %2 руб.").arg(q.number, money::format(q.price));
    return out.join(QLatin1Char('\n'));
}

} // namespace

qint64 findInquiry(Database& db, int year, const QString& numberText)
{
    const QString table = QStringLiteral("inquiries") + QString::number(year);
    if (!db.tableExists(table))
        throw Error(QStringLiteral("В базе данных нет журнала %1 года.").arg(year));
    // The lazy prefix takes as little as it can, so "П-12/2" splits into "П-", 12 and count 2, and
    // "12" into an empty prefix, 12 and no count.
    static const QRegularExpression form(QStringLiteral("^(.*?)(\\d+)(?:/(\\d+))?$"));
    const QRegularExpressionMatch m = form.match(numberText.trimmed());
    if (!m.hasMatch())
        throw Error(QStringLiteral("Неверный регистрационный номер «%1»: ожидается номер, как в журнале (например, 12 или П-12/2).").arg(numberText));
    const QString prefix = m.captured(1);
    const qint64 regId = m.captured(2).toLongLong();
    // An absent count means 1, matching COALESCE(i.count, 1) in the query, so "12" also finds rows
    // whose count is null.
    const qint64 count = m.captured(3).isEmpty() ? 1 : m.captured(3).toLongLong();
    QList<qint64> found, priced;
    // Only the year's table name is formatted into the SQL; the number and count are bound as
    // parameters.
    for (const QVariantList& r : db.rows(QStringLiteral("SELECT i.id, COALESCE(t.prefix, ''), i.price FROM %1 i LEFT JOIN v_inqtype t ON t.id = i.inquiry_type "
                                                        "WHERE i.reg_id = ?1 AND COALESCE(i.count, 1) = ?2 "
                                                        "ORDER BY i.id")
                                             .arg(table),
                                         {regId, count})) {
        // Without a prefix every kind's inquiry of the number is a candidate.
        if (prefix.isEmpty() || r.value(1).toString().compare(prefix, Qt::CaseInsensitive) == 0) {
            found << r.value(0).toLongLong();
            if (money::fromStored(r.value(2)) > 0)
                priced << r.value(0).toLongLong();
        }
    }
    // Kinds with numbers of their own share numbers; only a paid inquiry has an invoice.
    if (found.size() > 1 && priced.size() == 1)
        return priced.first();
    if (found.isEmpty())
        throw Error(QStringLiteral("Обращение № %1 не найдено в журнале %2 года.").arg(numberText.trimmed()).arg(year));
    if (found.size() > 1)
        throw Error(QStringLiteral("Номер %1 есть у нескольких обращений %2 года разных видов: укажите номер с префиксом вида, как в журнале.")
                        .arg(numberText.trimmed())
                        .arg(year));
    return found.first();
}

InvoiceInquiry read(Database& db, int year, qint64 inquiryId)
{
    const QString table = QStringLiteral("inquiries") + QString::number(year);
    const auto rows = db.rows(QStringLiteral("SELECT i.reg_id, i.count, COALESCE(t.prefix, ''), i.reg_date, i.declarant, i.address, i.price "
                                             "FROM %1 i LEFT JOIN v_inqtype t ON t.id = i.inquiry_type WHERE i.id = ?1")
                                  .arg(table),
                              {inquiryId});
    if (rows.isEmpty())
        throw Error(QStringLiteral("Обращение не найдено в журнале %1 года: возможно, его удалили на другом рабочем месте.").arg(year));
    const QVariantList& r = rows.first();
    InvoiceInquiry q;
    q.year = year;
    q.id = inquiryId;
    // The number is rebuilt the way the journal shows it: prefix and number, with "/count" only
    // when the count exceeds 1, so "П-12" or "П-12/2".
    q.number = r.value(2).toString() + QString::number(r.value(0).toLongLong());
    if (r.value(1).toLongLong() > 1)
        q.number += QLatin1Char('/') + QString::number(r.value(1).toLongLong());
    q.regDate = storedDate(r.value(3));
    // simplified() collapses runs of whitespace so the name and address print on one tidy line.
    q.applicant = r.value(4).toString().simplified();
    q.address = r.value(5).toString().simplified();
    q.price = money::fromStored(r.value(6));
    // The price-list lines may be empty; servicesText and request both handle that case.
    q.lines = pricelist::lines(db, year, inquiryId);
    return q;
}

PaymentRequest request(const InvoiceInquiry& q, const QDate& today)
{
    PaymentRequest r;
    r.sum = q.price;
    QString purpose = QStringLiteral("Оплата услуг архива по обращению № %1 от %2").arg(q.number, q.regDate.toString(kDay));
    QStringList names;
    for (const ServiceLine& l : q.lines)
        names << l.name;
    // Service names follow the inquiry reference after a colon, separated by commas.
    if (!names.isEmpty())
        purpose += QStringLiteral(": ") + names.join(QStringLiteral(", "));
    r.purpose = purpose;
    // A person's name is two or three capitalised words of letters and hyphens; anything else
    // (an organisation) is left to the payer to type.
    static const QRegularExpression person(QStringLiteral("^(\\p{Lu}[\\p{Ll}-]+)\\s+(\\p{Lu}[\\p{Ll}-]+)(?:\\s+(\\p{Lu}[\\p{Ll}-]+))?$"));
    const QRegularExpressionMatch m = person.match(q.applicant);
    if (m.hasMatch()) {
        r.lastName = m.captured(1);
        r.firstName = m.captured(2);
        r.middleName = m.captured(3);
    }
    r.payerAddress = q.address;
    r.docNumber = q.number;
    // The document date is the day the invoice is made, not the registration date.
    r.docDate = today;
    return r;
}

QByteArray rtf(Database& db, const InvoiceInquiry& q, const QDate& today)
{
    const PayeeDetails payee = payee::read(db);
    const PaymentRequest req = request(q, today);
    // The code is built first, so unusable payee details or a zero sum throw before the template
    // is opened.
    const QByteArray code = paymentqr::png(paymentqr::payload(payee, req));
    QFile f(QStringLiteral(":/templates/invoice.rtf"));
    if (!f.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Не найден шаблон счёта."));
    RtfFiller filler;
    // Variable names are written as UTF-8 literals and converted here for the filler.
    auto set = [&](const char* name, const QString& value) { filler.setVariable(QString::fromUtf8(name), value); };
    set("Учреждение", db.scalar(QStringLiteral("SELECT value FROM settings WHERE name = 'establishment'")).toString());
    set("Номер_счета", q.number);
    set("Дата_счета", today.toString(kDay));
    set("Рег_номер", q.number);
    set("Дата_рег", q.regDate.toString(kDay));
    set("Получатель", payee.name);
    set("ИНН", payee.inn);
    set("КПП_слова", payee.kpp.isEmpty() ? QString() : QStringLiteral(" / ") + payee.kpp);
    set("Расчетный_счет", payee.account);
    set("Банк", payee.bank);
    set("БИК", payee.bic);
    set("Корр_счет_слова", payee.corrAccount.isEmpty() ? QString() : QStringLiteral(" / ") + payee.corrAccount);
    // KBK and OKTMO are listed only when present; with neither, the field shows a dash.
    QStringList budget;
    if (!payee.kbk.isEmpty())
        budget << QStringLiteral("КБК ") + payee.kbk;
    if (!payee.oktmo.isEmpty())
        budget << QStringLiteral("ОКТМО ") + payee.oktmo;
    set("КБК_ОКТМО", budget.isEmpty() ? QStringLiteral("—") : budget.join(QStringLiteral(", ")));
    set("Плательщик", q.applicant);
    set("Адрес", q.address.isEmpty() ? QStringLiteral("—") : q.address);
    set("Услуги", servicesText(q));
    set("Сумма", money::format(q.price));
    set("Сумма_прописью", money::inWords(q.price));
    set("Назначение", req.purpose);
    set("QR_код", QString::fromLatin1(kPictureMark));
    QByteArray out = filler.fill(f.readAll());
    out.replace(kPictureMark, paymentqr::rtfPicture(code));
    return out;
}

void write(Database& db, int year, qint64 inquiryId, const QString& path, const QDate& today)
{
    // The extension is compared in lower case, so ".RTF" is accepted as well.
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext != QLatin1String("rtf") && ext != QLatin1String("png"))
        throw Error(QStringLiteral("Файл счёта должен оканчиваться на .rtf (счёт) или .png (только QR-код): %1").arg(path));
    // read throws if the inquiry has disappeared, before any file is touched.
    const InvoiceInquiry q = read(db, year, inquiryId);
    // A .png gets only the code image, built from the same payload as the one drawn into the RTF.
    const QByteArray data =
        ext == QLatin1String("rtf") ? rtf(db, q, today) : paymentqr::png(paymentqr::payload(payee::read(db), request(q, today)));
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so any failed
    // step leaves an existing file unchanged.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        throw Error(QStringLiteral("Не удалось записать файл %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
}

} // namespace velmora::invoice
