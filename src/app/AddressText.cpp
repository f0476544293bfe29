/*
 * Keeps an applicant's e-mail inside a free-form contact line and builds one-line postal
 * addresses. emailIn and withEmail share one pattern, so what emailIn finds is exactly what
 * withEmail removes, together with the comma or semicolon that joined it to the text before it.
 */
#include "app/AddressText.h"

#include <QRegularExpression>

namespace velmora {

// withEmail always writes this form; reading also accepts "email:" in any case.
const QString kEmailLead = QStringLiteral("E-mail: ");

namespace {

// "E-mail:" and the address after it, with the separator that joined it to the rest.
const QRegularExpression& emailPart()
{
    static const QRegularExpression re(QStringLiteral("(?:[,;]\\s*)?e-?mail:\\s*([^\\s,;]*)"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

} // namespace

QString emailIn(const QString& contact)
{
    const QRegularExpressionMatch m = emailPart().match(contact);
    // Only the first occurrence counts; "E-mail:" with nothing after it reads as empty, the same
    // as no e-mail.
    return m.hasMatch() ? m.captured(1) : QString();
}

QString withEmail(const QString& contact, const QString& email)
{
    QString rest = contact;
    // Every occurrence goes, so a line holding two e-mails ends up with only the new one.
    rest.remove(emailPart());
    rest = rest.trimmed();
    while (rest.endsWith(QLatin1Char(',')) || rest.endsWith(QLatin1Char(';')))
        rest = rest.chopped(1).trimmed();
    while (rest.startsWith(QLatin1Char(',')) || rest.startsWith(QLatin1Char(';')))
        rest = rest.mid(1).trimmed();
    const QString mail = email.trimmed();
    if (mail.isEmpty())
        return rest;
    return rest.isEmpty() ? kEmailLead + mail : rest + QStringLiteral(", ") + kEmailLead + mail;
}

QString composeAddress(const AddressParts& parts)
{
    const QString separator = QStringLiteral(", ");
    // Street "ул. Мира, 1", town "Пермь", no district, region "Пермский край" and code "614000"
    // give "ул. Мира, 1, Пермь, Пермский край, 614000"; an empty code leaves the text ending in ",
    // ".
    QString address = parts.street + separator + parts.town + separator;
    if (!parts.district.isEmpty())
        address += parts.district + separator;
    if (!parts.region.isEmpty())
        address += parts.region + separator;
    return address + parts.postalCode;
}

const QStringList& countryRegions()
{
    // Built once on the first call; the returned reference stays valid for the rest of the run.
    static const QStringList regions{
        QStringLiteral("Пермский край"),
        QStringLiteral("Респ. Адыгея"),
        QStringLiteral("Респ. Алтай"),
        QStringLiteral("Алтайский край"),
        QStringLiteral("Амурская область"),
        QStringLiteral("Архангельская область"),
        QStringLiteral("Астраханская область"),
        QStringLiteral("Респ. Башкортостан"),
        QStringLiteral("Белгородская область"),
        QStringLiteral("Брянская область"),
        QStringLiteral("Респ. Бурятия"),
        QStringLiteral("Владимирская область"),
        QStringLiteral("Волгоградская область"),
        QStringLiteral("Вологодская область"),
        QStringLiteral("Воронежская область"),
        QStringLiteral("Респ. Дагестан"),
        QStringLiteral("Еврейская АО"),
        QStringLiteral("Ивановская область"),
        QStringLiteral("Респ. Ингушетия"),
        QStringLiteral("Иркутская область"),
        QStringLiteral("Респ. Кабардино-Балкария"),
        QStringLiteral("Калининградская область"),
        QStringLiteral("Респ. Калмыкия"),
        QStringLiteral("Калужская область"),
        QStringLiteral("Камчатский край"),
        QStringLiteral("Респ. Карачаево-Черкесия"),
        QStringLiteral("Респ. Карелия"),
        QStringLiteral("Кемеровская область"),
        QStringLiteral("Кировская область"),
        QStringLiteral("Респ. Коми"),
        QStringLiteral("Костромская область"),
        QStringLiteral("Краснодарский край"),
        QStringLiteral("Красноярский край"),
        QStringLiteral("Курганская область"),
        QStringLiteral("Курская область"),
        QStringLiteral("Ленинградская область"),
        QStringLiteral("Липецкая область"),
        QStringLiteral("Магаданская область"),
        QStringLiteral("Респ. Марий Эл"),
        QStringLiteral("Респ. Мордовия"),
        QStringLiteral("Московская область"),
        QStringLiteral("Мурманская область"),
        QStringLiteral("Ненецкий АО"),
        QStringLiteral("Нижегородская область"),
        QStringLiteral("Новгородская область"),
        QStringLiteral("Новосибирская область"),
        QStringLiteral("Омская область"),
        QStringLiteral("Оренбургская область"),
        QStringLiteral("Орловская область"),
        QStringLiteral("Пензенская область"),
        QStringLiteral("Приморский край"),
        QStringLiteral("Псковская область"),
        QStringLiteral("Ростовская область"),
        QStringLiteral("Рязанская область"),
        QStringLiteral("Самарская область"),
        QStringLiteral("Саратовская область"),
        QStringLiteral("Респ. Саха (Якутия)"),
        QStringLiteral("Сахалинская область"),
        QStringLiteral("Свердловская область"),
        QStringLiteral("Респ. Северная Осетия (Алания)"),
        QStringLiteral("Смоленская область"),
        QStringLiteral("Ставропольский край"),
        QStringLiteral("Тамбовская область"),
        QStringLiteral("Респ. Татарстан"),
        QStringLiteral("Тверская область"),
        QStringLiteral("Томская область"),
        QStringLiteral("Тульская область"),
        QStringLiteral("Респ. Тыва"),
        QStringLiteral("Тюменская область"),
        QStringLiteral("Респ. Удмуртия"),
        QStringLiteral("Ульяновская область"),
        QStringLiteral("Хабаровский край"),
        QStringLiteral("Республика Хакасия"),
        QStringLiteral("Ханты-Мансийский АО"),
        QStringLiteral("Челябинская область"),
        QStringLiteral("Чеченская республика"),
        QStringLiteral("Читинская область"),
        QStringLiteral("Респ. Чувашия"),
        QStringLiteral("Чукотский АО"),
        QStringLiteral("Ямало-Ненецкий АО"),
        QStringLiteral("Ярославская область"),
    };
    return regions;
}

} // namespace velmora
