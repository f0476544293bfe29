#include "data/DataModule.h"

#include "app/Clock.h"
#include "app/Codepage.h"
#include "app/PersonName.h"
#include "app/Settings.h"
#include "data/office/DatabaseSetup.h"
#include "data/search/InquirySearch.h"
#include "data/office/Passwords.h"
#include "data/history/ChangeHistory.h"
#include "data/office/SchemaMigrations.h"
#include "data/engine/YearTables.h"
#include "app/Resources.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <iterator>
#include <utility>
#include <QFileInfo>

namespace velmora {

namespace {

const QString kAnswersFolder = QStringLiteral("Ответы");
const QString kFilesFolder = QStringLiteral("Файлы");
const QString kTemplateCache = QStringLiteral("tpl_cache");

constexpr int kPostBusyTimeoutMs = 40;

} // namespace

DataModule::DataModule(const QString& baseFolder, QObject* parent) : QObject(parent)
{
    m_values.baseFolder = QDir::cleanPath(baseFolder);

    auto make = [this](const char* name) { return new Dataset(m_db, QString::fromLatin1(name), this); };
    zInquiry = make("zInquiry");
    zExecutives = make("zExecutives");
    zOrders = make("zOrders");
    zDocs = make("zDocs");
    zUsers = make("zUsers");
    zTopics = make("zTopics");
    zStatus = make("zStatus");
    zSource = make("zSource");
    zResults = make("zResults");
    zITypes = make("zITypes");
    zOrgs = make("zOrgs");
    zTemplates = make("zTemplates");
    zATpls = make("zATpls");

    zUsers->setSql(QStringLiteral("SELECT * FROM v_user WHERE hidden < 1 ORDER BY user_name"));
    zTopics->setSql(QStringLiteral("SELECT * FROM v_topic"));
    zStatus->setSql(QStringLiteral("SELECT * FROM v_status"));
    zSource->setSql(QStringLiteral("SELECT * FROM v_source"));
    zResults->setSql(QStringLiteral("SELECT * FROM v_result"));
    zITypes->setSql(QStringLiteral("SELECT * FROM v_inqtype"));
    for (Dataset* ro : {zUsers, zTopics, zStatus, zSource, zResults, zITypes})
        ro->setReadOnly(true);
    zITypes->setSort(0, true);

    zInquiry->setSql(QStringList{QStringLiteral("SELECT * FROM inquiries"), QStringLiteral(" ")});
    zInquiry->beforeClose = [this](Dataset& ds) { zInquiryBeforeClose(ds); };
    zInquiry->beforePost = [this](Dataset& ds) { zInquiryBeforePost(ds); };
    zInquiry->beforeWrite = [this](Dataset& ds) { zInquiryBeforeWrite(ds); };
    zInquiry->onPostError = [this](Dataset& ds, const DbError& e) { return zInquiryPostError(ds, e); };
    zInquiry->afterPost = [this](Dataset& ds) { zInquiryAfterPost(ds); };
    // Two workstations must not store the same number: take it and insert in one write lock.
    zInquiry->setPostInWriteTransaction(true);
    // With ten retries 50 ms apart, a post on a locked file gives up within about a second.
    zInquiry->setPostBusyTimeout(kPostBusyTimeoutMs);
    zInquiry->setRowGoneText(QStringLiteral("Обращение удалено на другом рабочем месте"));
    m_today = Clock::today();

    zExecutives->setMaster(zInquiry, {QStringLiteral("inquiry_id")}, {QStringLiteral("id")});
    zOrders->setMaster(zExecutives, {QStringLiteral("exec_id"), QStringLiteral("inquiry_id")},
                       {QStringLiteral("id"), QStringLiteral("inquiry_id")});
    zDocs->setMaster(zInquiry, {QStringLiteral("inquiry_id")}, {QStringLiteral("id")});
    // Attached copies of every year share one folder and are named by document id: a new
    // document takes an id above those of all years, under the write lock.
    zDocs->setPostInWriteTransaction(true);
    zDocs->beforeWrite = [this](Dataset& ds) {
        if (ds.state() != Dataset::State::Insert || !ds.isNull(QStringLiteral("id")))
            return;
        qint64 top = 0;
        static const QRegularExpression yearTable(QStringLiteral("^documents\\d{4}$"));
        for (const QString& t : m_db.tables(QStringLiteral("documents%")))
            if (yearTable.match(t).hasMatch())
                top = qMax(top, m_db.scalar(QStringLiteral("SELECT MAX(id) FROM ") + t).toLongLong());
        ds.setValue(QStringLiteral("id"), top + 1);
    };

    zOrgs->setSql(QStringLiteral("SELECT * FROM organisations ORDER BY name ASC"));
    zOrgs->setMaster(zStatus, {QStringLiteral("status")}, {QStringLiteral("id")});

    zTemplates->setSql(QStringList{QStringLiteral("SELECT * FROM templates"),
                                   QStringLiteral("WHERE topic_id IN (0, :topic) AND result_id IN (0, :result)")});
    zTemplates->setParam(QStringLiteral("topic"), 0);
    zTemplates->setParam(QStringLiteral("result"), 0);
    zATpls->setSql(QStringList{QStringLiteral("SELECT * FROM a_templates"), QStringLiteral(" ")});
}

DataModule::~DataModule()
{
    // Detail datasets first, so none follows a master that is going away.
    for (Dataset* ds : {zOrders, zExecutives, zDocs, zOrgs})
        ds->setMaster(nullptr, {}, {});
}

QString DataModule::databaseFile() const
{
    if (m_server)
        return m_server->display();
    return m_values.baseFolder + QLatin1Char('/') + m_catalog + QStringLiteral(".sdb");
}

void DataModule::DataModuleCreate()
{
    // Folders and process-wide values.
    m_values.tempFolder = qEnvironmentVariable("TEMP");
    m_values.answersFolder = m_values.baseFolder + QLatin1Char('/') + kAnswersFolder;
    m_values.attachedFolder = m_values.answersFolder + QLatin1Char('/') + kFilesFolder + QLatin1Char('/');
    m_values.templateCache = m_values.baseFolder + QLatin1Char('/') + kTemplateCache + QLatin1Char('/');
    QDir base(m_values.baseFolder);
    // One level each; a failure shows up later where the folder is needed.
    base.mkdir(kAnswersFolder);
    QDir(m_values.answersFolder).mkdir(kFilesFolder);
    base.mkdir(kTemplateCache);
    // Offices that started before the reports came get the shipped report templates too.
    installReportTemplates(m_values.baseFolder);
    m_today = Clock::today();

    // Everything Inquiry.ini gives at start-up, from one reading of the file.
    const Settings settings(m_values.baseFolder);
    const Settings::Snapshot ini = settings.read();
    m_host = ini.text(IniKey::SqlHostname);
    m_dbUser = ini.text(IniKey::SqlUsername);
    m_dbPassword = ini.text(IniKey::SqlPassword);
    m_catalog = ini.text(IniKey::SqlDatabase);
    m_autoUser = ini.text(IniKey::CommonUsername);
    m_autoPassword = ini.text(IniKey::CommonPassword);
    m_values.questionnaireMode = ini.flag(IniKey::Anketa);
    m_values.autoBackup = ini.flag(IniKey::AutoBackup);

    m_startupWarnings.clear();
    m_server = dbsetup::serverConnection(m_values.baseFolder);
    if (m_server) {
        m_setupNeeded = false;
        // A workstation set up for the server has no database set-up run: the year tables'
        // script comes from the program when the folder has none.
        try {
            dbsetup::writeMissingScripts(m_values.baseFolder);
        } catch (const Error&) {
            // Reported where the script is needed.
        }
        try {
            m_db.openServer(*m_server);
            // A server database without the program's tables asks for the set-up, as an empty file does.
            if (!m_db.tableExists(QStringLiteral("settings"))) {
                m_db.close();
                m_setupNeeded = true;
                m_connected = false;
                return;
            }
        } catch (const DbError& e) {
            m_db.close();
            m_connected = false;
            m_connectFailure = e.text();
            return;
        }
    } else {
        // Opening would make an empty file; a missing or empty database asks for the set-up instead.
        m_setupNeeded = dbsetup::needsSetup(databaseFile());
        if (m_setupNeeded) {
            m_connected = false;
            return;
        }
        try {
            m_db.open(databaseFile());
        } catch (const DbError& e) {
            m_connected = false;
            m_connectFailure = e.text();
            return;
        }
    }
    // A newer version's database is neither read nor written: not even the passwords are hashed.
    try {
        refuseNewerSchema(m_db);
    } catch (const DbError&) {
        // A file busy at this moment: the settings rows below say so.
    } catch (const Error&) {
        m_db.close();
        m_connected = false;
        throw;
    }
    m_connected = true;
    checkWritable();
    // Every change of an inquiry from here on is recorded with the user signed in at the time.
    m_history = std::make_unique<ChangeHistory>(m_db);
    m_history->setUser([this] { return std::pair<qint64, QString>{m_values.user.id, m_values.user.name}; });

    try {
        readSettingsRows();
    } catch (const DbError& e) {
        throw Error(settingsReadFailure(e));
    }
    hashPlainPasswords();
    try {
        migrateSchema(m_db);
    } catch (const DbError& e) {
        // An older database still works for what it has; the new tables wait for a writable start.
        m_startupWarnings << QStringLiteral("Не удалось обновить структуру базы данных %1 до версии программы: %2\n"
                                            "Таблица исключений склонения и история изменений недоступны до следующего "
                                            "запуска; изменения обращений до тех пор не сохраняются.")
                                 .arg(databaseFile(), e.text());
    }
    try {
        // The history is written with the changes it records, which announce themselves.
        m_db.engine().announceAllCommits({QStringLiteral("history"), QStringLiteral("schema_version")});
    } catch (const DbError& e) {
        m_startupWarnings << QStringLiteral("Изменения с других рабочих мест не будут показываться сами: %1").arg(e.text());
    }
    try {
        // Years written before the index existed, or by a version without it, are indexed once.
        search::ensureAllYears(m_db);
    } catch (const Error& e) {
        m_startupWarnings << QStringLiteral("Не удалось подготовить поиск по всем годам: %1\n"
                                            "Поиск может не находить часть обращений до перестроения индекса.")
                                 .arg(e.text());
    }
    try {
        m_calendar.load(m_db);
    } catch (const DbError& e) {
        m_startupWarnings << QStringLiteral("Не удалось прочитать производственный календарь: %1\n"
                                            "Сроки считаются по выходным и праздникам без переносов.")
                                 .arg(e.text());
    }
    zUsers->open();
    if (m_values.autoSignIn)
        m_values.autoSignIn = AutoSignIn(m_autoUser, m_autoPassword);
    openLists();
    buildSharedNumbering();
    // Without its year tables the program still starts: the window says so and offers the year switch.
    const quint16 year = quint16(Clock::today().year());
    try {
        SetWorkingYear(year);
    } catch (const Error& e) {
        m_startupWarnings << QStringLiteral("Не удалось открыть журнал %1 года: %2\n"
                                            "Рабочий год не выбран. Выберите год в поле «Год» главного окна "
                                            "или обратитесь к администратору.")
                                 .arg(year)
                                 .arg(e.text());
    }
    zITypes->last();
    if (!zITypes->isEmpty()) {
        m_currentTerm = quint8(zITypes->integer(2));
        m_warnPeriod = quint8(zITypes->integer(9));
    }
    m_conditionList.clear();
    m_rememberedSource = 1;
    // Other workstations' commits from here on make the journal re-read itself.
    m_seenDataVersion = m_db.engine().dataVersion();
}

QString DataModule::settingsReadFailure(const DbError& e) const
{
    // Only a database without tables needs the creation script; a locked or damaged file does not.
    const bool noTable = (e.code() & 0xff) == 1 && e.text().contains(QLatin1String("no such table"));
    if (noTable)
        return QStringLiteral("Не удалось прочитать настройки: в базе данных %1 нет таблиц программы (%2).\n"
                              "Если база данных новая, создайте в ней таблицы сценарием schema/sqlite.sql.")
            .arg(databaseFile(), e.text());
    if (e.isBusy())
        return QStringLiteral("Не удалось прочитать настройки: база данных %1 занята другой программой.\n"
                              "Закройте программу, которая держит файл, и запустите Velmora снова.\n(%2)")
            .arg(databaseFile(), e.text());
    return QStringLiteral("Не удалось прочитать настройки из базы данных %1.\n%2").arg(databaseFile(), e.text());
}

void DataModule::checkWritable()
{
    // Every workstation writes the journal; better to hear it at start than at the first save.
    const QFileInfo folder(m_values.baseFolder);
    if (m_db.isReadOnly())
        m_startupWarnings << QStringLiteral("Файл базы данных %1 открыт только для чтения: изменения сохранить "
                                            "не удастся. Проверьте права доступа к файлу.")
                                 .arg(databaseFile());
    else if (!folder.isWritable())
        m_startupWarnings << QStringLiteral("Папка %1 доступна только для чтения: в базу данных и папку ответов "
                                            "записать не удастся. Проверьте права доступа к папке.")
                                 .arg(m_values.baseFolder);
}

void DataModule::readSettingsRows()
{
    m_values.autoSignIn = false;
    Statement st(m_db, QStringLiteral("SELECT name, value FROM settings"));
    while (st.step()) {
        const QString name = st.text(0);
        if (name == QLatin1String("establishment"))
            m_values.establishment = st.text(1);
        else if (name == QLatin1String("director_name"))
            m_values.directorName = st.text(1);
        else if (name == QLatin1String("director_pos"))
            m_values.directorPos = st.text(1);
        else if (name == QLatin1String("auto_login")) {
            bool ok = false;
            const int v = st.text(1).trimmed().toInt(&ok);
            if (!ok)
                throw Error(QStringLiteral("\"%1\" не является целым числом (настройка auto_login)").arg(st.text(1)));
            m_values.autoSignIn = v == 1;
        } else if (name == QLatin1String("due_workdays")) {
            m_deadlines.moveToWorkingDay = st.text(1).trimmed() == QLatin1String("1");
        } else if (name == QLatin1String("due_reminders")) {
            m_deadlines.reminders = st.text(1).trimmed() != QLatin1String("0");
        } else if (name == QLatin1String("max_extensions")) {
            // Not a number: the law's one extension.
            bool ok = false;
            const int n = st.text(1).trimmed().toInt(&ok);
            m_deadlines.maxExtensions = ok && n >= 0 ? n : 1;
        }
    }
}

void DataModule::openLists()
{
    for (Dataset* ds : {zTopics, zStatus, zSource, zResults, zITypes})
        ds->open();
}

void DataModule::buildSharedNumbering()
{
    QStringList ids;
    const int idCol = 0;
    const int ownCol = 8;
    for (int r = 0; r < zITypes->recordCount(); ++r) {
        if (zITypes->valueAt(r, ownCol).toLongLong() == 0)
            ids << QString::number(zITypes->valueAt(r, idCol).toLongLong());
    }
    m_sharedNumbering = ids.join(QStringLiteral(", "));
}

void DataModule::SetWorkingYear(quint16 year)
{
    if (year == m_workingYear)
        return;
    const QString table = QStringLiteral("inquiries") + QString::number(year);
    if (!m_db.tables(QStringLiteral("inquiries%")).contains(table))
        CreateYearTables(year); // throws, leaving the previous year in place
    ensureYearIndexes(year);

    // A pending insert or edit is posted by zInquiryBeforeClose when line 1 changes.
    zInquiry->setLine(0, QStringLiteral("SELECT * FROM ") + table);
    m_workingYear = year;
    m_inquiriesTable = table;
    // The filter stays; entries naming a year table now name this year's.
    zInquiry->setLine(1, filterLine());
    zInquiry->open();
    zDocs->setSql(QStringLiteral("SELECT * FROM documents") + QString::number(year));
    zOrders->setSql(QStringLiteral("SELECT * FROM orders") + QString::number(year));
    zExecutives->setSql(QStringLiteral("SELECT * FROM executives") + QString::number(year));
    Q_EMIT workingYearChanged(year);
}

void DataModule::CreateYearTables(quint16 year)
{
    Engine& engine = m_db.engine();
    const QString path = m_values.baseFolder + QStringLiteral("/schema/") + engine.yearScriptName();
    QString text;
    if (!engine.readScript(path, &text))
        throw Error(QStringLiteral("Не удалось прочитать файл %1: таблицы %2 года не созданы").arg(path).arg(year));
    const QString script = yeartables::createScript(text, year);
    if (script.isEmpty())
        throw Error(QStringLiteral("Файл %1 короче %2 строк: таблицы %3 года не созданы")
                        .arg(path)
                        .arg(yeartables::kLastHeadLine)
                        .arg(year));
    const QString y = QString::number(year);
    // All four tables or none. Another workstation starting in the same new year may have made
    // them since we looked: look again under the write lock.
    Transaction tx(m_db, Transaction::Mode::Immediate);
    if (m_db.tableExists(QStringLiteral("inquiries") + y))
        return;
    m_db.execScript(script);
    search::addNewYear(m_db, year);
    const QStringList made{QStringLiteral("inquiries") + y, QStringLiteral("documents") + y,
                           QStringLiteral("orders") + y, QStringLiteral("executives") + y};
    engine.announceCommits(made);
    history::captureTables(m_db, made);
    tx.commit();
}

void DataModule::ensureYearIndexes(quint16 year)
{
    try {
        m_db.execScript(yeartables::indexScript(year));
        search::ensureYear(m_db, year);
    } catch (const DbError&) {
        // Indexes only speed things up; a locked or read-only file must not stop the switch.
    }
}

void DataModule::zInquiryBeforeClose(Dataset& ds)
{
    if (ds.isEditing())
        ds.post();
}

void DataModule::LookupList(int index, QStringList& names, const QString& condition, QStringList& ids)
{
    static const char* const kNames[] = {"user", "topic", "source", "status", "result", "sentby"};
    if (index < 0 || index > 5)
        throw Error(QStringLiteral("Неизвестный справочник %1").arg(index));
    const QString name = QString::fromLatin1(kNames[index]);
    QString sql = QStringLiteral("SELECT id, %1_name FROM v_%1").arg(name);
    if (!condition.isEmpty())
        sql += QStringLiteral(" WHERE ") + condition;
    Statement st(m_db, sql);
    while (st.step()) {
        names << st.text(1);
        ids << QString::number(st.integer(0));
    }
}

bool DataModule::SignIn(const QString& name, const QString& password)
{
    const auto found = m_db.rows(QStringLiteral("SELECT id, user_name, password, access FROM v_user WHERE user_name = ?1"),
                                 {name});
    if (found.size() != 1)
        return false;
    const QVariantList& row = found.first();
    const QString stored = row[2].toString();
    if (!passwords::matches(stored, password))
        return false;
    m_values.user = CurrentUser{quint16(row[0].toLongLong()), row[1].toString(), quint16(row[3].toLongLong())};
    if (passwords::needsHash(stored)) {
        // A password set by an older version is hashed at its first use; failing that, next time.
        try {
            m_db.exec(QStringLiteral("UPDATE v_user SET password = ?1 WHERE id = ?2 AND password = ?3"),
                      {passwords::hash(password), row[0], stored});
        } catch (const Error&) {
        }
    }
    return true;
}

void DataModule::hashPlainPasswords()
{
    // Hash first, without the write lock (each hash takes a noticeable moment), then write all
    // in one short transaction; a password changed meanwhile by another workstation is left to it.
    QList<QVariantList> plain;
    try {
        for (const QVariantList& row : m_db.rows(QStringLiteral("SELECT id, password FROM v_user")))
            if (passwords::needsHash(row[1].toString()))
                plain << QVariantList{passwords::hash(row[1].toString()), row[0], row[1]};
        if (plain.isEmpty())
            return;
        Transaction tx(m_db, Transaction::Mode::Immediate);
        for (const QVariantList& change : plain)
            m_db.exec(QStringLiteral("UPDATE v_user SET password = ?1 WHERE id = ?2 AND password = ?3"), change);
        tx.commit();
    } catch (const DbError&) {
        // A read-only or busy file keeps them for the next start; sign-in still checks plain ones.
    }
}

void DataModule::SaveSettings(const OfficeSettings& office, const QList<QPair<IniKey, QVariant>>& iniValues)
{
    Transaction tx(m_db, Transaction::Mode::Immediate);
    const QString update = QStringLiteral("UPDATE settings SET value = ?1 WHERE name = ?2");
    m_db.exec(update, {office.establishment, QStringLiteral("establishment")});
    m_db.exec(update, {office.directorPos, QStringLiteral("director_pos")});
    m_db.exec(update, {office.directorName, QStringLiteral("director_name")});
    m_db.exec(update, {office.autoLogin ? QStringLiteral("1") : QStringLiteral("0"), QStringLiteral("auto_login")});
    // Rows that databases made before the terms settings lack are added.
    const QString upsert = m_db.engine().upsert(QStringLiteral("settings"), {QStringLiteral("name"), QStringLiteral("value")},
                                                 {QStringLiteral("name")});
    const DeadlineSettings& d = office.deadlines;
    m_db.exec(upsert, {QStringLiteral("due_workdays"), d.moveToWorkingDay ? QStringLiteral("1") : QStringLiteral("0")});
    m_db.exec(upsert, {QStringLiteral("due_reminders"), d.reminders ? QStringLiteral("1") : QStringLiteral("0")});
    m_db.exec(upsert, {QStringLiteral("max_extensions"), QString::number(qMax(0, d.maxExtensions))});
    // The file goes last inside the transaction: if it cannot be written, the rows roll back.
    Settings(m_values.baseFolder).setValues(iniValues);
    tx.commit();
    // The next answer uses them at once, without a restart.
    m_values.establishment = office.establishment;
    m_values.directorPos = office.directorPos;
    m_values.directorName = office.directorName;
    m_deadlines = office.deadlines;
    Q_EMIT settingsSaved();
}

QDate DataModule::dueDateFor(const QDate& regDate) const
{
    const QDate due = regDate.addDays(m_currentTerm);
    return m_deadlines.moveToWorkingDay ? m_calendar.nextWorkingDay(due) : due;
}

void DataModule::ExtendDueDate(const QDate& newDate, const QString& reason)
{
    Dataset& q = *zInquiry;
    if (q.recNo() < 0 || q.isNull(QStringLiteral("id")))
        throw Error(QStringLiteral("Сначала сохраните обращение: продлить срок можно только зарегистрированному обращению."));
    // The row as the card holds it: a result entered and not yet saved counts as well.
    if (q.integer(QStringLiteral("result_id")) > 0)
        throw Error(QStringLiteral("Обращение уже исполнено (указан результат ответа): срок исполнения не продлевается."));
    dueextensions::extend(m_db, m_workingYear, q.integer(QStringLiteral("id")), newDate, reason, m_values.user,
                          m_deadlines.maxExtensions);
    // The row stays where the card shows it; its own save writes the same date.
    q.setValue(QStringLiteral("due_date"), newDate);
}

QList<DueExtension> DataModule::dueExtensions(qint64 inquiryId)
{
    return dueextensions::list(m_db, m_workingYear, inquiryId);
}

void DataModule::ChangeOwnPassword(const QString& current, const QString& fresh)
{
    const QString stored = m_db.scalar(QStringLiteral("SELECT password FROM v_user WHERE id = ?1"), {m_values.user.id}).toString();
    if (!passwords::matches(stored, current))
        throw Error(QStringLiteral("Текущий пароль указан неверно."));
    m_db.exec(QStringLiteral("UPDATE v_user SET password = ?1 WHERE id = ?2"), {passwords::hash(fresh), m_values.user.id});
}

bool DataModule::AutoSignIn(const QString& name, const QString& password)
{
    const int nameCol = 1, passwordCol = 2, accessCol = 3;
    for (int r = 0; r < zUsers->recordCount(); ++r) {
        if (zUsers->valueAt(r, nameCol).toString() != name)
            continue;
        if (!passwords::matches(zUsers->valueAt(r, passwordCol).toString(), password))
            return false;
        m_values.user = CurrentUser{quint16(zUsers->valueAt(r, 0).toLongLong()), name,
                                    quint16(zUsers->valueAt(r, accessCol).toLongLong())};
        return true;
    }
    return false;
}

} // namespace velmora

namespace velmora {

// --- register operations ----------------------------------------------------------

namespace {

constexpr int kTypeId = 0;
constexpr int kTypeName = 1;
constexpr int kTypeDueDefault = 2;
constexpr int kTypePrefix = 6;
constexpr int kTypeOwnNumbering = 8;
constexpr int kTypeDueWarn = 9;
constexpr int kTypeNumEditable = 10;

QString escapeLike(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (const QChar c : s) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

} // namespace

bool DataModule::moveKindsTo(qint64 kind)
{
    for (int r = 0; r < zITypes->recordCount(); ++r) {
        if (zITypes->valueAt(r, kTypeId).toLongLong() == kind) {
            zITypes->moveTo(r);
            return true;
        }
    }
    return false;
}

void DataModule::SetInquiryKind(int kind)
{
    if (kind == m_currentKind)
        return;
    m_currentKind = kind;
    if (moveKindsTo(quint8(kind))) {
        m_currentTerm = quint8(zITypes->integer(kTypeDueDefault));
        m_warnPeriod = quint8(zITypes->integer(kTypeDueWarn));
    } else {
        m_warnPeriod = 5;
    }
    ApplyFilter();
}

void DataModule::SetCondition(const QString& entry, const QVariantMap& params)
{
    const int bar = entry.indexOf(QLatin1Char('|'));
    if (bar >= 0) {
        const QString key = entry.left(bar);
        Condition c{key, entry.mid(bar + 1), params};
        auto it = std::find_if(m_conditionList.begin(), m_conditionList.end(),
                               [&](const Condition& x) { return x.key.compare(key, Qt::CaseInsensitive) == 0; });
        if (it != m_conditionList.end())
            *it = c;
        else
            m_conditionList.append(c);
    } else if (!entry.isEmpty()) {
        m_conditionList.erase(std::remove_if(m_conditionList.begin(), m_conditionList.end(),
                                             [&](const Condition& x) {
                                                 return x.key.compare(entry, Qt::CaseInsensitive) == 0;
                                             }),
                              m_conditionList.end());
    } else {
        m_conditionList.clear();
    }
    ApplyFilter();
}

QString DataModule::JoinConditions() const
{
    QStringList parts;
    for (const Condition& c : m_conditionList)
        parts << QString(c.text).replace(QStringLiteral("{year}"), QString::number(m_workingYear));
    return parts.join(QStringLiteral(" AND "));
}

QStringList DataModule::conditionEntries() const
{
    QStringList out;
    for (const Condition& c : m_conditionList)
        out << c.key + QLatin1Char('|') + c.text;
    return out;
}

QString DataModule::filterLine() const
{
    QString filter = JoinConditions();
    if (m_currentKind > 0) {
        const QString kind = QStringLiteral("inquiry_type = ") + QString::number(m_currentKind);
        filter = filter.isEmpty() ? kind : filter + QStringLiteral(" AND ") + kind;
    }
    return filter.isEmpty() ? QStringLiteral(" ") : QStringLiteral("WHERE ") + filter;
}

void DataModule::ApplyFilter()
{
    for (const Condition& c : m_conditionList)
        for (auto it = c.params.cbegin(); it != c.params.cend(); ++it)
            zInquiry->setParam(it.key(), it.value());
    const QString line = filterLine();
    // Bound values may change under an unchanged statement: then re-run it.
    if (zInquiry->isOpen() && zInquiry->sql().value(1) == line) {
        zInquiry->refresh();
        return;
    }
    zInquiry->setLine(1, line);
    zInquiry->open();
}

qint64 DataModule::NextRegNumber()
{
    qint64 kind = 0;
    bool own = false;
    if (zITypes->recNo() >= 0) {
        kind = zITypes->integer(kTypeId);
        own = zITypes->integer(kTypeOwnNumbering) != 0;
    }
    QString sql = QStringLiteral("SELECT MAX(reg_id) FROM ") + m_inquiriesTable;
    QVariantList params;
    if (own && kind > 0) {
        sql += QStringLiteral("\nWHERE inquiry_type = ?1");
        params << kind;
    } else if (!m_sharedNumbering.isEmpty()) {
        // The list is built from the kinds' integer ids, never from user text.
        sql += QStringLiteral("\nWHERE inquiry_type IN (") + m_sharedNumbering + QLatin1Char(')');
    }
    bool ok = false;
    const qint64 max = m_db.scalar(sql, params).toString().toLongLong(&ok);
    return (ok ? max : 0) + 1;
}

void DataModule::NewInquiry()
{
    if (m_workingYear == 0)
        throw Error(QStringLiteral("Рабочий год не выбран: обращение зарегистрировать нельзя. Выберите год в поле «Год»."));
    zInquiry->append();
    try {
        fillNewInquiry();
    } catch (...) {
        // A half-made row must not be stored by the next refresh without date or registrar.
        if (zInquiry->state() == Dataset::State::Insert)
            zInquiry->cancel();
        throw;
    }
}

void DataModule::fillNewInquiry()
{
    Dataset& q = *zInquiry;
    if (m_currentKind > 0) {
        q.setValue(QStringLiteral("inquiry_type"), m_currentKind);
        // The card moves the kinds list to the kind it shows; number by the tab's kind.
        moveKindsTo(m_currentKind);
    }
    q.setValue(QStringLiteral("reg_id"), NextRegNumber());
    const QDate regDate = m_workingYear == m_today.year() ? m_today : QDate(m_workingYear, 1, 1);
    q.setValue(QStringLiteral("reg_date"), regDate);
    q.setValue(QStringLiteral("subject"), QString(QLatin1String("")));
    q.setValue(QStringLiteral("declarant"), QString(QLatin1String("")));
    q.setValue(QStringLiteral("status_id"), 1);
    q.setValue(QStringLiteral("control"), 0);
    q.setValue(QStringLiteral("prepaid"), 0);
    if (m_values.user.role == RoleOwnInquiries)
        q.setValue(QStringLiteral("user_id"), m_values.user.id);
    q.setValue(QStringLiteral("registar_id"), m_values.user.id);
    q.setValue(QStringLiteral("due_date"), dueDateFor(regDate));
}

int DataModule::NextDuplicateCount()
{
    // The subject is matched literally (LIKE keeps the usual case rule, % and _ are data).
    const QVariant max = m_db.scalar(QStringLiteral("SELECT MAX(count) FROM ") + m_inquiriesTable
                                         + QStringLiteral(" WHERE reg_id = ?1 AND subject LIKE ?2 ESCAPE '\\'"),
                                     {zInquiry->integer(QStringLiteral("reg_id")),
                                      escapeLike(zInquiry->text(QStringLiteral("subject")))});
    const qint64 n = max.toLongLong();
    return int((n < 1 ? 1 : n) + 1);
}

void DataModule::CopyInquiry(bool duplicate)
{
    Dataset& q = *zInquiry;
    if (q.recNo() < 0)
        return;
    const qint64 regId = q.integer(QStringLiteral("reg_id"));
    const int regYear = q.date(QStringLiteral("reg_date")).year();
    // Integers are taken as integers (NULL gives 0), texts as texts (NULL gives empty); an
    // empty out_date stays empty. The birth year is a text ("около 1962") that may be missing:
    // it is copied as it stands, never read as a number.
    enum class Kind { Integer, Text, Date, AsStored };
    static const struct {
        const char* name;
        Kind kind;
    } kCopied[] = {{"inquiry_type", Kind::Integer}, {"subject", Kind::Text},   {"birth_year", Kind::AsStored},
                   {"topic_id", Kind::Integer},     {"content", Kind::Text},   {"declarant", Kind::Text},
                   {"declarant_contact", Kind::Text}, {"status_id", Kind::Integer}, {"out_num", Kind::Text},
                   {"out_date", Kind::Date},        {"address", Kind::Text},   {"phone", Kind::Text}};
    QVariantMap copied;
    for (const auto& f : kCopied) {
        const QString name = QString::fromLatin1(f.name);
        switch (f.kind) {
        case Kind::Integer:
            copied.insert(name, q.integer(name));
            break;
        case Kind::Text:
            copied.insert(name, q.text(name));
            break;
        case Kind::Date:
            copied.insert(name, q.date(name).isValid() ? QVariant(q.date(name)) : QVariant());
            break;
        case Kind::AsStored:
            copied.insert(name, q.value(name));
            break;
        }
    }
    const int count = duplicate ? NextDuplicateCount() : 1;

    q.append();
    try {
        fillCopy(duplicate, regId, regYear, copied, count);
    } catch (...) {
        if (q.state() == Dataset::State::Insert)
            q.cancel();
        throw;
    }
}

void DataModule::fillCopy(bool duplicate, qint64 regId, int regYear, const QVariantMap& copied, int count)
{
    Dataset& q = *zInquiry;
    if (duplicate && regYear == m_workingYear) {
        q.setValue(QStringLiteral("reg_id"), regId);
    } else {
        // The number follows the kind of the copied row.
        moveKindsTo(copied.value(QStringLiteral("inquiry_type")).toLongLong());
        q.setValue(QStringLiteral("reg_id"), NextRegNumber());
    }
    const QDate now = Clock::today();
    QDate regDate(m_workingYear, now.month(), now.day());
    if (!regDate.isValid()) // 29 February into a year without it
        regDate = QDate(m_workingYear, now.month(), 28);
    q.setValue(QStringLiteral("reg_date"), regDate);
    for (auto it = copied.cbegin(); it != copied.cend(); ++it)
        q.setValue(it.key(), it.value());
    // Like a new inquiry, a copy is due a term after its registration; without it it shows as overdue.
    q.setValue(QStringLiteral("due_date"), dueDateFor(regDate));
    q.setValue(QStringLiteral("source_id"), m_rememberedSource);
    q.setValue(QStringLiteral("control"), 0);
    q.setValue(QStringLiteral("registar_id"), m_values.user.id);
    q.setValue(QStringLiteral("count"), count);
}

bool DataModule::LocateInquiry(const QString& column, const QString& value)
{
    const int col = zInquiry->fieldIndex(column);
    if (col < 0)
        return false;
    if (zInquiry->sortColumn() != col || !zInquiry->sortAscending())
        zInquiry->setSort(col, true);
    return zInquiry->locate(col, value, true, true);
}

void DataModule::KindLists(QStringList& names, QStringList& ids, QStringList& prefixes)
{
    for (int r = 0; r < zITypes->recordCount(); ++r) {
        names << zITypes->valueAt(r, kTypeName).toString();
        ids << QString::number(zITypes->valueAt(r, kTypeId).toLongLong());
        prefixes << zITypes->valueAt(r, kTypePrefix).toString();
    }
    zITypes->first();
}

DataModule::UserCounts DataModule::CountUserInquiries()
{
    UserCounts c;
    // Each count is a range of the year's index on (user_id, result_id, due_date) or
    // (user_id, notified): a fraction of a millisecond, whatever the journal shows.
    const QVariantList uid{m_values.user.id};
    c.fresh = int(m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + m_inquiriesTable
                                  + QStringLiteral(" WHERE notified = 0 AND user_id = ?1"),
                              uid)
                      .toLongLong());
    c.active = int(m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + m_inquiriesTable
                                   + QStringLiteral(" WHERE result_id < 1 AND user_id = ?1"),
                               uid)
                       .toLongLong());
    c.overdue = int(m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + m_inquiriesTable
                                    + QStringLiteral(" WHERE result_id < 1 AND user_id = ?1 AND due_date <> '' AND due_date < ?2"),
                                {m_values.user.id, m_today})
                        .toLongLong());
    return c;
}

QString DataModule::NoExecutiveCondition()
{
    return QStringLiteral("(user_id IS NULL OR user_id = 0) AND id NOT IN "
                          "(SELECT inquiry_id FROM executives{year} WHERE inquiry_id IS NOT NULL)");
}

QString DataModule::FullRegNumber(qint64 kind, qint64 regId, qint64 count) const
{
    QString prefix;
    for (int r = 0; r < zITypes->recordCount(); ++r)
        if (zITypes->valueAt(r, kTypeId).toLongLong() == kind)
            prefix = zITypes->valueAt(r, kTypePrefix).toString();
    QString s = prefix + QString::number(regId);
    if (count > 1)
        s += QLatin1Char('/') + QString::number(count);
    return s;
}

void DataModule::zInquiryBeforePost(Dataset& ds)
{
    m_postRetry = 0;
    // Names go into letters: a stray leading space would cost the addressee its surname.
    for (const QString column : {QStringLiteral("declarant"), QStringLiteral("declarant_contact"),
                                 QStringLiteral("subject")}) {
        if (ds.isNull(column))
            continue;
        const QString typed = ds.text(column);
        const QString tidy = TidyName(typed);
        if (tidy != typed)
            ds.setValue(column, tidy);
    }
    if (ds.state() != Dataset::State::Insert)
        return;
    if (!ds.isNull(QStringLiteral("user_id")) && ds.integer(QStringLiteral("user_id")) == m_values.user.id)
        ds.setValue(QStringLiteral("notified"), 1);
    m_rememberedSource = quint8(ds.integer(QStringLiteral("source_id")));
}

QString DataModule::RegNumberTakenBy()
{
    const Dataset& ds = *zInquiry;
    if (!ds.isEditing() || m_inquiriesTable.isEmpty() || ds.integer(QStringLiteral("count")) > 1)
        return {};
    const qint64 kind = ds.integer(QStringLiteral("inquiry_type"));
    const qint64 regId = ds.integer(QStringLiteral("reg_id"));
    bool own = false, editable = false;
    for (int r = 0; r < zITypes->recordCount(); ++r) {
        if (zITypes->valueAt(r, kTypeId).toLongLong() == kind) {
            own = zITypes->valueAt(r, kTypeOwnNumbering).toLongLong() != 0;
            editable = zITypes->valueAt(r, kTypeNumEditable).toLongLong() != 0;
        }
    }
    const bool inserting = ds.state() == Dataset::State::Insert;
    // A new inquiry of a kind whose number cannot be typed gets a free one when it is stored.
    if (inserting && !editable)
        return {};
    const qint64 id = inserting ? 0 : ds.integer(QStringLiteral("id"));
    if (!inserting) {
        // An inquiry whose number and kind stay as stored is not checked: old data may hold
        // numbers twice, and saving another field must not be refused for that.
        const QList<QVariantList> was = m_db.rows(
            QStringLiteral("SELECT reg_id, inquiry_type FROM ") + m_inquiriesTable + QStringLiteral(" WHERE id = ?1"), {id});
        if (!was.isEmpty() && was.first().value(0).toLongLong() == regId && was.first().value(1).toLongLong() == kind)
            return {};
    }
    QString sql = QStringLiteral("SELECT reg_id, reg_date, inquiry_type, declarant, subject FROM ") + m_inquiriesTable
        + QStringLiteral(" WHERE reg_id = ?1 AND (count IS NULL OR count <= 1) AND id <> ?2");
    QVariantList params{regId, id};
    if (own && kind > 0) {
        sql += QStringLiteral(" AND inquiry_type = ?3");
        params << kind;
    } else if (!m_sharedNumbering.isEmpty()) {
        // The list is built from the kinds' integer ids, never from user text.
        sql += QStringLiteral(" AND inquiry_type IN (") + m_sharedNumbering + QLatin1Char(')');
    }
    const QList<QVariantList> taken = m_db.rows(sql + QStringLiteral(" ORDER BY id LIMIT 1"), params);
    if (taken.isEmpty())
        return {};
    const QVariantList& t = taken.first();
    const QString number = FullRegNumber(t.value(2).toLongLong(), t.value(0).toLongLong(), 1);
    const QDate date = QDate::fromString(t.value(1).toString().left(10), QStringLiteral("yyyy-MM-dd"));
    QString who = t.value(3).toString().trimmed();
    if (who.isEmpty())
        who = t.value(4).toString().trimmed();
    QString named = QStringLiteral("обращение %1").arg(number);
    if (date.isValid())
        named += QStringLiteral(" от ") + date.toString(QStringLiteral("dd.MM.yyyy"));
    if (!who.isEmpty())
        named += QStringLiteral(" (") + who.left(80) + QLatin1Char(')');
    return QStringLiteral("Номер %1 уже занят: под ним зарегистрировано %2. Укажите другой номер.")
        .arg(FullRegNumber(kind, regId, 1), named);
}

void DataModule::zInquiryBeforeWrite(Dataset& ds)
{
    // Under the write lock, so that a number typed on two workstations at once is not stored twice.
    if (&ds == zInquiry) {
        const QString taken = RegNumberTakenBy();
        if (!taken.isEmpty())
            throw Error(taken);
    }
    if (ds.state() != Dataset::State::Insert)
        return;
    // Under the write lock: two workstations registering the same web inquiry store it once.
    if (ds.integer(QStringLiteral("web_id")) > 0)
        refuseSecondWebRegistration(ds.integer(QStringLiteral("web_id")));
    // The kinds list follows the kind chosen on the card; make sure it stands on the row's kind.
    const qint64 kind = ds.integer(QStringLiteral("inquiry_type"));
    if (kind > 0 && (zITypes->recNo() < 0 || zITypes->integer(kTypeId) != kind))
        moveKindsTo(kind);
    const bool editable = zITypes->recNo() >= 0 && zITypes->integer(kTypeNumEditable) != 0;
    // New inquiries and copies (count 1) take their number under the write lock, so another
    // workstation cannot have stored it meanwhile; a duplicate keeps the number it repeats.
    if (!editable && ds.integer(QStringLiteral("count")) <= 1)
        ds.setValue(QStringLiteral("reg_id"), NextRegNumber());
}

Dataset::PostAction DataModule::zInquiryPostError(Dataset&, const DbError& e)
{
    if (e.isBusy() && m_postRetry < 10) {
        QThread::msleep(ulong(m_busyDelayMs));
        ++m_postRetry;
        return Dataset::PostAction::Retry;
    }
    return Dataset::PostAction::Fail;
}

void DataModule::zInquiryAfterPost(Dataset& ds)
{
    const qint64 id = ds.integer(QStringLiteral("id"));
    if (m_refreshHeld) {
        if (!m_pendingRows.contains(id))
            m_pendingRows << id;
        return;
    }
    placeInquiry(id);
}

void DataModule::placeInquiry(qint64 id)
{
    if (!zInquiry->isOpen() || zInquiry->isEditing())
        return;
    // The row is stored; a busy file must not turn that into an error. Read when we can;
    // a read that fails keeps the rows shown and says so.
    for (int attempt = 0;; ++attempt) {
        try {
            if (id <= 0 || !zInquiry->refreshRow(id))
                zInquiry->refresh();
            return;
        } catch (const DbError& e) {
            if (!e.isBusy() || attempt >= 10) {
                Q_EMIT journalReadFailed(QStringLiteral("Обращение сохранено, но журнал не удалось перечитать: %1\n"
                                                        "В журнале показаны прежние строки; обновите его позже (F5).")
                                             .arg(e.text()));
                return;
            }
            QThread::msleep(ulong(m_busyDelayMs));
        }
    }
}

bool DataModule::refreshIfChangedElsewhere()
{
    if (!m_connected || !zInquiry->isOpen() || zInquiry->isEditing() || m_refreshHeld)
        return false;
    const qint64 version = m_db.engine().dataVersion();
    const bool changed = m_seenDataVersion >= 0 && version != m_seenDataVersion;
    m_seenDataVersion = version;
    if (!changed)
        return false;
    zInquiry->refresh();
    return true;
}

void DataModule::holdJournalRefresh(bool hold)
{
    m_refreshHeld = hold;
    if (hold)
        return;
    const QList<qint64> rows = std::exchange(m_pendingRows, {});
    for (qint64 id : rows)
        placeInquiry(id);
}

} // namespace velmora
