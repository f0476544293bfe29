#include "web/WebInquiries.h"

#include "app/AddressText.h"
#include "app/Settings.h"
#include "data/DataModule.h"
#include "data/engine/Engine.h"
#include "data/journal/BirthYear.h"
#include "web/WebInquiryList.h"
#include "web/WebSettings.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <functional>

namespace velmora {

const QString WebInquiries::kWebNoConnection =
    QStringLiteral("Не удалось подключиться к серверу - проверьте подключение к Интернет");

namespace {

QString nowText()
{
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    const QDateTime now = QDateTime::currentDateTime();
    // Hours, minutes and seconds, without the time zone that Qt's long format adds.
    return ru.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') + now.time().toString(QStringLiteral("H:mm:ss"));
}

} // namespace

WebInquiries::WebInquiries(DataModule& dm, QObject* parent)
    : QObject(parent), mtWebInquiry(new Dataset(dm.db(), QStringLiteral("mtWebInquiry"), this)), m_dm(dm)
{
    readWebOptions();
    // Saved in the settings window: the next request goes out with them, without a restart.
    connect(&dm, &DataModule::settingsSaved, this, &WebInquiries::readWebOptions);
    if (dm.isConnected())
        prepareWebList();
}

WebInquiries::~WebInquiries() = default;

void WebInquiries::readWebOptions()
{
    setWebOptions(web::readOptions(Settings(m_dm.values().baseFolder).read()));
}

void WebInquiries::prepareWebList()
{
    // A temporary table of the one connection: nothing reaches the shared file, and the list
    // window binds to it like to any other dataset.
    // `registered` names the journal record of an inquiry the site lists although it is registered
    // (its report was lost), so that nobody registers it twice.
    m_dm.db().engine().keepInSession(QStringLiteral("mtWebInquiry"), QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS mtWebInquiry ("
                             "id INTEGER PRIMARY KEY, web_id INTEGER, fio TEXT, address TEXT, email TEXT, "
                             "phone TEXT, subject TEXT, content TEXT, reg_date TEXT, extra TEXT, type INTEGER, "
                             "smev INTEGER, birth_year TEXT, registered TEXT)"));
    // birth_year is typed by the clerk from the letter; the site does not send it.
    mtWebInquiry->setSql(QStringLiteral("SELECT id, web_id, fio, address, email, phone, subject, content, reg_date, "
                                        "extra, type, smev, birth_year, registered FROM temp.mtWebInquiry ORDER BY id"));
    mtWebInquiry->setTable(QStringLiteral("temp.mtWebInquiry"));
    mtWebInquiry->open();
}

WebClient& WebInquiries::webClient()
{
    if (!m_web)
        m_web = std::make_unique<WebClient>(m_webOptions);
    return *m_web;
}

void WebInquiries::setWebOptions(const WebClientOptions& options)
{
    // The next request goes out with the new settings (and without the old site's cookies).
    m_webOptions = options;
    m_web.reset();
}

bool WebInquiries::FetchWebInquiries(qint64 keepWebId)
{
    if (m_webOptions.url.trimmed().isEmpty())
        throw Error(QStringLiteral("Не задан адрес сайта: укажите его в окне «Параметры» на вкладке «Сайт»."));
    Dataset& list = *mtWebInquiry;
    if (list.isEditing())
        list.post();
    QByteArray body;
    try {
        body = webClient().get();
    } catch (const WebConnectionError& e) {
        Q_EMIT webConnectionFailed(kWebNoConnection + QLatin1Char('\n') + e.detail());
        return false;
    }
    // A body that is no list at all leaves the rows as they are.
    struct Reload {
        Dataset& list;
        qint64 keep;
        ~Reload()
        {
            try {
                list.refresh();
                if (!(keep > 0 && list.locate(QStringLiteral("web_id"), keep)))
                    list.first();
            } catch (...) {
            }
        }
    };
    Reload reload{list, keepWebId};
    try {
        web::parseWebInquiries(
            body, [&] { m_dm.db().exec(QStringLiteral("DELETE FROM temp.mtWebInquiry")); },
            [&](const WebInquiry& w) {
            m_dm.db().exec(QStringLiteral("INSERT INTO temp.mtWebInquiry (web_id, fio, address, email, phone, subject, "
                                          "content, reg_date, extra, type, smev) "
                                          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)"),
                           {w.webId, w.fio, w.address, w.email, w.phone, w.subject, w.content,
                            w.regDate.isValid() ? QVariant(w.regDate.toString(Qt::ISODate)) : QVariant(), w.extra,
                            w.type, w.smev});
            });
    } catch (...) {
        // The rows read before the fault stay, marked like the others.
        try {
            markRegisteredWebInquiries();
        } catch (...) {
        }
        throw;
    }
    markRegisteredWebInquiries();
    return true;
}

void WebInquiries::markRegisteredWebInquiries()
{
    Database& db = m_dm.db();
    // One pass over each year rather than one lookup per listed inquiry.
    QHash<qint64, QString> marks;
    for (const QString& table : m_dm.inquiryYearTables()) {
        const auto rows = db.rows(QStringLiteral("SELECT web_id, inquiry_type, reg_id, count, reg_date FROM ") + table
                                  + QStringLiteral(" WHERE web_id IS NOT NULL AND web_id <> 0 ORDER BY id"));
        for (const QVariantList& r : rows) {
            const qint64 webId = qAbs(r.value(0).toLongLong());
            if (marks.contains(webId))
                continue; // the newest year's record names it
            DataModule::WebRegistration w;
            w.number = m_dm.FullRegNumber(r.value(1).toLongLong(), r.value(2).toLongLong(), r.value(3).toLongLong());
            w.regDate = QDate::fromString(r.value(4).toString().left(10), Qt::ISODate);
            marks.insert(webId, w.text());
        }
    }
    for (const QVariantList& r : db.rows(QStringLiteral("SELECT id, web_id FROM temp.mtWebInquiry"))) {
        const auto mark = marks.constFind(r.value(1).toLongLong());
        if (mark != marks.cend())
            db.exec(QStringLiteral("UPDATE temp.mtWebInquiry SET registered = ?1 WHERE id = ?2"), {*mark, r.value(0)});
    }
}

void WebInquiries::RegisterWebInquiry()
{
    Dataset& list = *mtWebInquiry;
    if (list.recNo() < 0)
        throw Error(QStringLiteral("В списке обращений с сайта нет выбранного обращения."));
    if (list.isEditing())
        list.post();
    // The site lists an inquiry again when it missed the report of its registration.
    m_dm.refuseSecondWebRegistration(list.integer(QStringLiteral("web_id")));
    const qint64 smev = list.integer(QStringLiteral("smev"));
    const QString email = list.text(QStringLiteral("email")).trimmed();
    const QString postal = list.text(QStringLiteral("address"));
    // The e-mail goes with the phone, where the card's address dialog keeps it; the postal address
    // stays when the citizen gave one. Without one the address names the e-mail, so the answer's
    // address block says where it goes.
    const QVariantMap from{
        {QStringLiteral("subject"), list.text(QStringLiteral("subject"))},
        {QStringLiteral("content"), list.text(QStringLiteral("content"))},
        {QStringLiteral("declarant"), list.text(QStringLiteral("fio"))},
        {QStringLiteral("address"), email.isEmpty() || !postal.trimmed().isEmpty() ? postal : kEmailLead + email},
        {QStringLiteral("phone"), withEmail(list.text(QStringLiteral("phone")), email)},
        {QStringLiteral("web_id"), list.integer(QStringLiteral("web_id"))},
        {QStringLiteral("source_id"), smev > 0 ? 8 : 5},
    };
    const QString year = list.text(QStringLiteral("birth_year")).trimmed();
    if (!birthyear::problem(year, m_dm.today().year()).isEmpty())
        throw Error(birthyear::problem(year, m_dm.today().year()));
    m_dm.NewInquiry();
    try {
        for (auto it = from.cbegin(); it != from.cend(); ++it)
            m_dm.zInquiry->setValue(it.key(), it.value());
        if (!year.isEmpty())
            m_dm.zInquiry->setValue(QStringLiteral("birth_year"), year);
    } catch (...) {
        if (m_dm.zInquiry->state() == Dataset::State::Insert)
            m_dm.zInquiry->cancel();
        throw;
    }
}

qint64 WebInquiries::journalRecordOfWeb(qint64 webId)
{
    if (webId <= 0 || m_dm.inquiriesTable().isEmpty())
        return 0;
    return m_dm.db().scalar(QStringLiteral("SELECT id FROM ") + m_dm.inquiriesTable() + QStringLiteral(" WHERE web_id = ?1"),
                       {webId})
        .toLongLong();
}

bool WebInquiries::ConfirmWebRegistration(qint64 webId)
{
    if (journalRecordOfWeb(webId) == 0)
        return false;
    SendWebStatus(2, webId);
    return true;
}

namespace {

// The form of a status report: action, id, status and, when given, the comment.
FormFields statusForm(int status, qint64 webId, const std::optional<QString>& comment)
{
    FormFields fields{{QStringLiteral("action"), QStringLiteral("update")},
                      {QStringLiteral("id"), QString::number(webId)},
                      {QStringLiteral("status"), QString::number(status)}};
    if (comment)
        fields.append({QStringLiteral("comment"), *comment});
    return fields;
}

// A registration report also names the journal number and date, so the site can show them to
// the applicant; a site that does not know these fields passes them over.
FormFields registrationFields(DataModule& dm, int status, qint64 webId)
{
    if (status != 2 || webId <= 0 || dm.inquiriesTable().isEmpty())
        return {};
    const auto rows = dm.db().rows(QStringLiteral("SELECT inquiry_type, reg_id, count, reg_date FROM ") + dm.inquiriesTable()
                                       + QStringLiteral(" WHERE web_id = ?1 OR web_id = ?2 ORDER BY id LIMIT 1"),
                                   {webId, -webId});
    if (rows.isEmpty())
        return {};
    const QVariantList& r = rows.first();
    const QDate date = QDate::fromString(r.value(3).toString().left(10), Qt::ISODate);
    return {{QStringLiteral("reg_num"), dm.FullRegNumber(r.value(0).toLongLong(), r.value(1).toLongLong(), r.value(2).toLongLong())},
            {QStringLiteral("reg_date"), date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : QString()}};
}

} // namespace

bool WebInquiries::SendWebStatus(int status, qint64 webId, const std::optional<QString>& comment)
{
    try {
        webClient().post(statusForm(status, webId, comment) + registrationFields(m_dm, status, webId));
    } catch (const WebConnectionError&) {
        Q_EMIT webConnectionFailed(kWebNoConnection);
        return true;
    }
    return false;
}

QString WebInquiries::SendWebStatusReply(int status, qint64 webId, const std::optional<QString>& comment)
{
    try {
        return QString::fromUtf8(webClient().post(statusForm(status, webId, comment) + registrationFields(m_dm, status, webId)));
    } catch (const WebConnectionError&) {
        Q_EMIT webConnectionFailed(kWebNoConnection);
        return {};
    }
}

WebInquiries::WebStatusRun WebInquiries::UpdateWebStatuses(const std::function<void(const QString&, bool)>& log,
                                                       int pauseMs)
{
    WebStatusRun run;
    log(nowText() + QStringLiteral(" — Обновление запущено"), true);
    // Every year: an inquiry registered in December may get its result in January.
    QStringList tables = m_dm.inquiryYearTables();
    std::sort(tables.begin(), tables.end());
    bool first = true;
    for (const QString& table : tables) {
        const auto rows = m_dm.db().rows(QStringLiteral("SELECT id, web_id, result_id, reg_id FROM ") + table
                                    + QStringLiteral(" WHERE web_id > 0 AND result_id > 0 ORDER BY result_id"));
        for (const QVariantList& r : rows) {
            if (!first && pauseMs > 0)
                QThread::msleep(pauseMs);
            first = false;
            const qint64 id = r.value(0).toLongLong();
            const qint64 webId = r.value(1).toLongLong();
            const int result = r.value(2).toInt();
            log(nowText() + QStringLiteral(" — Запрос ") + r.value(3).toString() + QStringLiteral(" (")
                    + QString::number(webId) + QStringLiteral(") ... "),
                true);
            QString reply;
            try {
                reply = QString::fromUtf8(webClient().post(
                    {{QStringLiteral("action"), QStringLiteral("update")},
                     {QStringLiteral("id"), QString::number(webId)},
                     {QStringLiteral("status"), QString::number(result)}}));
            } catch (const WebConnectionError& e) {
                // Nothing else gets through either; one message, and the rest waits for next time.
                ++run.failed;
                run.connectionLost = true;
                log(QStringLiteral(" — ошибка: ") + e.detail(), false);
                Q_EMIT webConnectionFailed(kWebNoConnection);
                log(nowText() + QStringLiteral(" — Обновление прервано: нет связи с сервером"), true);
                log(nowText() + QStringLiteral(" — Обновление завершено"), true);
                return run;
            } catch (const Error& e) {
                // An HTTP error for one record does not stop the others.
                ++run.failed;
                log(QStringLiteral(" — ошибка: ") + e.text(), false);
                continue;
            }
            if (reply.startsWith(QLatin1Char('1'))) {
                // Negative: reported, so the record leaves the set that is sent.
                Transaction tx(m_dm.db(), Transaction::Mode::Immediate); // recorded in the history with it
                m_dm.db().exec(QStringLiteral("UPDATE ") + table
                              + QStringLiteral(" SET web_id = ?1 WHERE id = ?2 AND web_id = ?3"),
                          {-webId, id, webId});
                tx.commit();
                ++run.reported;
                log(QStringLiteral(" — статус обновлен! [") + reply.trimmed() + QLatin1Char(']'), false);
            } else {
                ++run.failed;
                log(QStringLiteral(" — ошибка: ") + reply.trimmed(), false);
            }
        }
    }
    log(nowText() + QStringLiteral(" — Обновление завершено"), true);
    return run;
}

} // namespace velmora
