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

#include <QDateTime>
#include <QDir>
#include <QJsonObject>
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

namespace {

// The count and its record in the change history are written together. A file that cannot be
// written (read-only, locked) still refuses the password; only the pause is lost then.
void recordFailedSignIn(Database& db, ChangeHistory* changes, const QString& name, qint64 nowMs)
{
    try {
        Transaction tx(db, Transaction::Mode::Immediate);
        signin::failed(db, name, nowMs);
        if (changes)
            changes->note(QLatin1String(history::kSignInFailed), 0, 0, QJsonObject{{QStringLiteral("user_name"), name}});
        tx.commit();
    } catch (const Error&) {
    }
}

} // namespace

bool DataModule::SignIn(const QString& name, const QString& password)
{
    // Every workstation and tool shares a name's pause after wrong passwords; the callers wait
    // it out (signin::pauseMs) before asking, and an attempt within it is refused uncounted.
    const qint64 now = Clock::nowMs();
    if (signin::pauseMs(m_db, name, now) > 0)
        return false;
    const auto found = m_db.rows(QStringLiteral("SELECT id, user_name, password, access FROM v_user WHERE user_name = ?1"),
                                 {name});
    const QString stored = found.size() == 1 ? found.first()[2].toString() : QString();
    if (found.size() != 1 || !passwords::matches(stored, password)) {
        recordFailedSignIn(m_db, m_history.get(), name, now);
        return false;
    }
    const QVariantList& row = found.first();
    try {
        signin::succeeded(m_db, name);
    } catch (const Error&) {
        // A file that cannot be written now: the count ends at the next success.
    }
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
    if (office.payee)
        payee::write(m_db, *office.payee);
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
