/*
 * Builds a demonstration office folder and reports what it made. build() prepares the folder
 * first. It then writes the schema scripts, the place lists, Inquiry.ini and a JSON list of web
 * inquiries. Next it creates the database, fills the shared tables and lets DataModule create the
 * tables for last year and this year. The reference tables it reads back drive the plan:
 * readReferences and fillSharedTables fill m_kinds, the id lists and m_staff before planYear draws
 * rows from them. The plans, held in m_plan[0] for last year and m_plan[1] for this year, are then
 * stored through RowWriter and summed up by describeYear and describe.
 */
#include "DemoBuilder.h"

#include "DemoNames.h"

#include "app/Platform.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "answers/TemplateStore.h"
#include "app/Clock.h"
#include "app/Codepage.h"
#include "app/Error.h"
#include "app/Resources.h"
#include "app/Settings.h"
#include "data/DataModule.h"
#include "data/office/ShippedTemplates.h"
#include "data/engine/Database.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryFile>

#include <algorithm>
#include <span>

namespace velmora::demo {

namespace {

// Together with kIniFile, this is what prepareFolder refuses to overwrite without --force and
// removes with it.
const QString kDatabaseFile = QStringLiteral("inquiry.sdb");
const QString kIniFile = QStringLiteral("Inquiry.ini");

// Used only in messages, so that paths show the platform's separators.
QString native(const QString& path) { return QDir::toNativeSeparators(path); }

// NULL for what was never given, so the journal shows empty cells rather than "".
QVariant opt(const QString& s) { return s.isEmpty() ? QVariant() : QVariant(s); }
// An invalid date is stored as NULL, not as an empty value.
QVariant opt(const QDate& d) { return d.isValid() ? QVariant(d) : QVariant(); }
// An id of zero or below counts as not given: opt(0) is NULL and opt(7) is 7.
QVariant opt(qint64 id) { return id > 0 ? QVariant(id) : QVariant(); }

// A column and how to take its value from a planned row; name and value sit side by side so
// that no INSERT depends on column positions.
template <class T>
struct Field {
    const char* name;
    // The captureless lambdas in the field tables convert to this plain function pointer.
    QVariant (*value)(const T&);
};

// One prepared INSERT by column names, re-used for every row of a table.
template <class T>
class RowWriter {
public:
    // insertSql runs while the statement is being built, so a missing column throws before any row
    // is written.
    RowWriter(Database& db, const QString& table, std::span<const Field<T>> fields)
        : m_db(db), m_fields(fields), m_statement(db, insertSql(db, table, fields))
    {
    }

    qint64 insert(const T& row)
    {
        // Resets the prepared statement, so the same statement can run again for the next row.
        m_statement.reset();
        for (std::size_t i = 0; i < m_fields.size(); ++i)
            m_statement.bind(int(i) + 1, m_fields[i].value(row));
        m_statement.step();
        // The new row's id lets storeYear hang the executive, order and document rows on it.
        return m_db.lastInsertId();
    }

private:
    static QString insertSql(Database& db, const QString& table, std::span<const Field<T>> fields)
    {
        QSet<QString> present;
        for (const QVariantList& col : db.rows(QStringLiteral("PRAGMA table_info(%1)").arg(table)))
            present.insert(col.value(1).toString().toLower());
        QStringList names, marks, missing;
        for (const Field<T>& f : fields) {
            const QString name = QString::fromLatin1(f.name);
            if (!present.contains(name))
                missing << name;
            names << name;
            // Marks are numbered in the order the names are added, e.g. "?1", "?2", "?3" for three
            // fields.
            marks << QStringLiteral("?%1").arg(names.size());
        }
        // Every missing column is collected first, so a single message names them all.
        if (!missing.isEmpty())
            throw Error(QStringLiteral("В таблице %1 нет столбцов: %2. Сценарий schema/sqlite_y.sql или "
                                       "schema/sqlite.sql не подходит к этой версии программы.")
                            .arg(table, missing.join(QStringLiteral(", "))));
        // For fields reg_id and reg_date of table inquiriesY this gives "INSERT INTO inquiriesY
        // (reg_id, reg_date) VALUES (?1, ?2)".
        return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    }

    Database& m_db;
    std::span<const Field<T>> m_fields;
    Statement m_statement;
};

// The order of this table sets the INSERT's column order. topic_id and count are NULL when they
// are zero, due_days holds the urgent flag as 1 or 0, and web_id is always 0.
const Field<PlannedInquiry> kInquiryFields[] = {
    {"reg_id", [](const PlannedInquiry& q) { return QVariant(q.regId); }},
    {"reg_date", [](const PlannedInquiry& q) { return opt(q.regDate); }},
    {"inquiry_type", [](const PlannedInquiry& q) { return QVariant(q.kind); }},
    {"source_id", [](const PlannedInquiry& q) { return QVariant(q.sourceId); }},
    {"subject", [](const PlannedInquiry& q) { return QVariant(q.subject); }},
    {"birth_year", [](const PlannedInquiry& q) { return opt(q.birthYear); }},
    {"topic_id", [](const PlannedInquiry& q) { return q.topicId > 0 ? QVariant(q.topicId) : QVariant(); }},
    {"content", [](const PlannedInquiry& q) { return opt(q.content); }},
    {"declarant", [](const PlannedInquiry& q) { return QVariant(q.declarant); }},
    {"declarant_contact", [](const PlannedInquiry& q) { return opt(q.declarantContact); }},
    {"status_id", [](const PlannedInquiry& q) { return QVariant(q.statusId); }},
    {"out_num", [](const PlannedInquiry& q) { return opt(q.outNumber); }},
    {"out_date", [](const PlannedInquiry& q) { return opt(q.outDate); }},
    {"address", [](const PlannedInquiry& q) { return opt(q.address); }},
    {"phone", [](const PlannedInquiry& q) { return opt(q.phone); }},
    {"due_days", [](const PlannedInquiry& q) { return QVariant(q.urgent ? 1 : 0); }},
    {"control", [](const PlannedInquiry& q) { return QVariant(q.control ? 1 : 0); }},
    {"prepaid", [](const PlannedInquiry& q) { return QVariant(q.prepaid); }},
    {"result_id", [](const PlannedInquiry& q) { return QVariant(q.resultId); }},
    {"result_date", [](const PlannedInquiry& q) { return opt(q.resultDate); }},
    {"user_id", [](const PlannedInquiry& q) { return opt(q.userId); }},
    {"sentby_id", [](const PlannedInquiry& q) { return QVariant(q.sentById); }},
    {"sent_num", [](const PlannedInquiry& q) { return opt(q.sentNumber); }},
    {"notes_exec", [](const PlannedInquiry& q) { return opt(q.notesExec); }},
    {"notes", [](const PlannedInquiry& q) { return opt(q.notes); }},
    {"docs_count", [](const PlannedInquiry& q) { return QVariant(q.docsCount); }},
    {"used_count", [](const PlannedInquiry& q) { return QVariant(q.usedCount); }},
    {"copies_count", [](const PlannedInquiry& q) { return QVariant(q.copiesCount); }},
    {"lists_count", [](const PlannedInquiry& q) { return QVariant(q.listsCount); }},
    {"price", [](const PlannedInquiry& q) { return QVariant(q.price); }},
    {"registar_id", [](const PlannedInquiry& q) { return opt(q.registrarId); }},
    {"count", [](const PlannedInquiry& q) { return q.count > 0 ? QVariant(q.count) : QVariant(); }},
    {"notified", [](const PlannedInquiry& q) { return QVariant(q.notified ? 1 : 0); }},
    {"due_date", [](const PlannedInquiry& q) { return opt(q.dueDate); }},
    {"web_id", [](const PlannedInquiry&) { return QVariant(0); }},
};

// Rows of the detail tables carry the ids they hang on.
struct ExecutiveRow {
    // The pointers address entries of the plan being stored. storeYear builds and writes each row
    // within one loop pass, while that plan is alive.
    qint64 inquiryId;
    const PlannedExecutive* e;
};
struct OrderRow {
    qint64 execId;
    qint64 inquiryId;
    const PlannedExecutive* e;
};
struct DocumentRow {
    qint64 inquiryId;
    const PlannedDocument* d;
};

// The start and end dates go through opt, so an executive still at work has a NULL end_date.
const Field<ExecutiveRow> kExecutiveFields[] = {
    {"inquiry_id", [](const ExecutiveRow& r) { return QVariant(r.inquiryId); }},
    {"user_id", [](const ExecutiveRow& r) { return QVariant(r.e->userId); }},
    {"start_date", [](const ExecutiveRow& r) { return opt(r.e->start); }},
    {"end_date", [](const ExecutiveRow& r) { return opt(r.e->end); }},
};

const Field<OrderRow> kOrderFields[] = {
    {"exec_id", [](const OrderRow& r) { return QVariant(r.execId); }},
    {"inquiry_id", [](const OrderRow& r) { return QVariant(r.inquiryId); }},
    {"user_id", [](const OrderRow& r) { return QVariant(r.e->userId); }},
    {"start_date", [](const OrderRow& r) { return opt(r.e->start); }},
    {"work_desc", [](const OrderRow& r) { return QVariant(r.e->order); }},
    {"end_date", [](const OrderRow& r) { return opt(r.e->end); }},
};

// doc_num and fund_num both take the fund, and doc_ext and opis both take the inventory.
const Field<DocumentRow> kDocumentFields[] = {
    {"doc_num", [](const DocumentRow& r) { return QVariant(r.d->fund); }},
    {"doc_title", [](const DocumentRow& r) { return QVariant(r.d->title); }},
    {"doc_ext", [](const DocumentRow& r) { return QVariant(r.d->inventory); }},
    {"case_num", [](const DocumentRow& r) { return QVariant(r.d->caseNumber); }},
    {"sheets", [](const DocumentRow& r) { return QVariant(r.d->sheets); }},
    {"inquiry_id", [](const DocumentRow& r) { return QVariant(r.inquiryId); }},
    {"user_id", [](const DocumentRow& r) { return opt(r.d->userId); }},
    {"fund_num", [](const DocumentRow& r) { return QVariant(r.d->fund); }},
    {"opis", [](const DocumentRow& r) { return QVariant(r.d->inventory); }},
};

// Days the office is closed: weekends and the public holidays.
bool isDayOff(const QDate& d)
{
    // Qt numbers Monday as 1, so 6 and 7 are Saturday and Sunday.
    if (d.dayOfWeek() >= 6)
        return true;
    const int m = d.month(), day = d.day();
    // Holidays are fixed month and day pairs that are the same each year. Moved working days are
    // not modelled.
    return (m == 1 && day <= 8) || (m == 2 && day == 23) || (m == 3 && day == 8) || (m == 5 && (day == 1 || day == 9))
        || (m == 6 && day == 12) || (m == 11 && day == 4);
}

// Weights by reference id; ids the table does not know get a small share.
std::vector<int> weightsFor(const QList<int>& ids, const QHash<int, int>& byId, int other)
{
    // One weight per id, in the order of ids, so an index drawn from these weights also indexes
    // ids.
    std::vector<int> w;
    w.reserve(ids.size());
    for (int id : ids)
        w.push_back(byId.value(id, other));
    return w;
}

} // namespace

QString DemoBuilder::Person::fullName() const
{
    // Surname first, then first name and patronymic, as the journal lists people.
    return surname + QLatin1Char(' ') + firstName + QLatin1Char(' ') + patronymic;
}

// The generator is seeded from the options. The dates still hang on today, so the same seed gives
// the same demo only on the same day.
DemoBuilder::DemoBuilder(DemoOptions options)
    : m_options(std::move(options)), m_random(m_options.seed), m_today(Clock::today())
{
    // Made absolute once, so filePath and the messages do not depend on the current folder later
    // on.
    m_summary.folder = QFileInfo(m_options.folder).absoluteFilePath();
    // The dismissed executive worked until the spring of last year.
    m_dismissal = QDate(m_today.year() - 1, 4, 30);
}

QString DemoBuilder::filePath(const QString& name) const { return m_summary.folder + QLatin1Char('/') + name; }

DemoSummary DemoBuilder::build()
{
    QElapsedTimer timer;
    // The elapsed time covers preparing the folder too; describe prints it in seconds.
    timer.start();
    // Called outside the try: if it fails, no database has been made, so there is nothing to
    // remove.
    prepareFolder();
    try {
        buildContents();
    } catch (...) {
        // Connections are closed by now; a half-made database would only block the next run.
        if (m_createdDatabase)
            QFile::remove(filePath(kDatabaseFile));
        // Rethrown unchanged, so the caller reports the original error.
        throw;
    }
    m_summary.elapsedMs = timer.elapsed();
    return m_summary;
}

void DemoBuilder::prepareFolder()
{
    const QString folder = m_summary.folder;
    // mkpath also succeeds for an existing folder; the isDir check refuses a path that is a file.
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
        throw Error(QStringLiteral("Не удалось создать папку %1").arg(native(folder)));
    {
        // Permission bits say little (root ignores them): try to write instead.
        QTemporaryFile probe(folder + QStringLiteral("/.velmora-demo-XXXXXX"));
        // QTemporaryFile removes the probe when it leaves this block.
        if (!probe.open())
            throw Error(QStringLiteral("Нет доступа на запись в папку %1").arg(native(folder)));
    }
    const QString db = filePath(kDatabaseFile);
    const QString ini = filePath(kIniFile);
    // Without --force, only the database and Inquiry.ini stop the run; other files in the folder
    // are overwritten later.
    if (!m_options.force) {
        if (QFileInfo::exists(db))
            throw Error(QStringLiteral("В папке %1 уже есть база данных %2.\n"
                                       "Чтобы заменить её демонстрационной, запустите программу с ключом --force.")
                            .arg(native(folder), kDatabaseFile));
        if (QFileInfo::exists(ini))
            throw Error(QStringLiteral("В папке %1 уже есть файл настроек %2.\n"
                                       "Чтобы заменить его демонстрационным, запустите программу с ключом --force.")
                            .arg(native(folder), kIniFile));
        // Nothing is removed without --force.
        return;
    }
    // The SQLite side files go with the database, so a stale journal or WAL cannot be applied to
    // the new file.
    for (const QString& path : {db, db + QStringLiteral("-journal"), db + QStringLiteral("-wal"),
                                db + QStringLiteral("-shm"), ini}) {
        // Files that do not exist are skipped; one that cannot be removed stops the build.
        if (QFileInfo::exists(path) && !QFile::remove(path))
            throw Error(QStringLiteral("Не удалось удалить файл %1").arg(native(path)));
    }
}

void DemoBuilder::buildContents()
{
    // The scripts and Inquiry.ini are written before the database and DataModule are opened.
    writeFiles();
    createDatabase();

    // The year tables come from the program's own start-up, exactly as in an office.
    {
        // The block destroys dm before the builder opens its own connection below.
        DataModule dm(m_summary.folder);
        dm.DataModuleCreate();
        if (!dm.isConnected())
            throw Error(QStringLiteral("Не удалось открыть базу данных %1").arg(native(dm.databaseFile())));
        const auto current = quint16(m_today.year());
        // Sets last year first and this year last, so the tables for both years are created.
        dm.SetWorkingYear(quint16(current - 1));
        dm.SetWorkingYear(current);
        // The reference rows are read over dm's connection while it is still open.
        readReferences(dm.db());
    }

    // Two fifths go to last year, counted in 64 bits so doubling a large count cannot overflow.
    // 1000 splits 400/600, and 7 splits 2/5.
    const int previousCount = int(qint64(m_options.inquiries) * 2 / 5);
    const int currentCount = m_options.inquiries - previousCount;
    const int year = m_today.year();
    planYear(year - 1, QDate(year - 1, 1, 1), QDate(year - 1, 12, 31), previousCount);
    // This year runs only up to today, so no registration date lies in the future.
    planYear(year, QDate(year, 1, 1), m_today, currentCount);

    Database db;
    db.open(filePath(kDatabaseFile));
    storeOrganisations(db);
    // Index 0 holds last year and index 1 this year, the same choice planYear makes.
    storeYear(db, year - 1, m_plan[0]);
    storeYear(db, year, m_plan[1]);
    m_summary.years = {describeYear(year - 1, m_plan[0]), describeYear(year, m_plan[1])};
    m_summary.files << kDatabaseFile;
}

void DemoBuilder::writeFiles()
{
    // Both scripts come from the program's resources; an empty result means one is not built in.
    for (const char* name : {"sqlite.sql", "sqlite_y.sql"}) {
        const QString script = QString::fromLatin1(name);
        const QByteArray bytes = shippedFile(QStringLiteral(":/schema/") + script);
        if (bytes.isEmpty())
            throw Error(QStringLiteral("В программе нет сценария schema/%1").arg(script));
        const QString to = filePath(QStringLiteral("schema/") + script);
        if (!QDir().mkpath(filePath(QStringLiteral("schema"))))
            throw Error(QStringLiteral("Не удалось создать папку %1").arg(native(filePath(QStringLiteral("schema")))));
        // The script bytes are written as shipped, with no recoding.
        cp1251::writeFileAtomically(to, bytes);
        m_summary.files << QStringLiteral("schema/") + script;
    }

    // Place lists: code page 1251, every line ended by CR LF.
    auto writeList = [this](const QString& name, const QStringList& lines) {
        QString text;
        for (const QString& l : lines)
            text += l + QStringLiteral("\r\n");
        // Lines are joined with CR LF first, and the whole text is then encoded to code page 1251.
        cp1251::writeFileAtomically(filePath(name), cp1251::encode(text));
        m_summary.files << name;
    };
    QStringList towns;
    // The first settlement becomes the default city and index below, and it is the town
    // personAddress favours.
    for (const Settlement& s : settlements())
        towns << s.name;
    writeList(QStringLiteral("cities.dat"), towns);
    writeList(QStringLiteral("regions.dat"), districts());

    Settings ini(m_summary.folder);
    // The administrator's password is empty: the sign-in dialog opens ready to confirm.
    ini.setText(IniKey::LastUser, QStringLiteral("Администратор"));
    ini.setText(IniKey::Region, regionName());
    ini.setText(IniKey::City, settlements().first().name);
    ini.setText(IniKey::Index, settlements().first().index);
    // No default district: the address dialog would put it into every address, whatever the town.
    ini.setText(IniKey::Raion, QString());
    ini.setText(IniKey::Font, QStringLiteral("Tahoma"));
    ini.setInteger(IniKey::FontSize, 9);
    ini.setInteger(IniKey::OnStartup, 0);
    // AutoBackup is switched on in the demo's settings.
    ini.setFlag(IniKey::AutoBackup, true);
    ini.setFlag(IniKey::Anketa, false);
    m_summary.files << kIniFile;

    writeWebInquiries();
}

void DemoBuilder::writeWebInquiries()
{
    // What velmora-websvc serves to the demo: the site's waiting inquiries in the wire format.
    struct Entry {
        const char* fio;
        const char* address;
        const char* email;
        const char* phone;
        const char* subject;
        const char* content;
        int daysAgo;
        int smev;
    };
    // daysAgo becomes reg_date counted back from today, so the waiting inquiries always look
    // recent.
    const Entry entries[] = {
        {"Соколова Анна Павловна", "г. Тверь, ул. Советская, д. 5, кв. 12", "", "8 (4822) 33-44-55",
         "О выдаче архивной справки о стаже",
         "Прошу выдать справку о стаже работы на заводе \"Красный Октябрь\".|Работала там с 1979 по 1991 год "
         "токарем.|Справка нужна для пенсионного фонда.", 1, 0},
        {"Орлов Игорь Викторович", "г. Ржев, ул. Ленина, д. 17", "orlov.iv@mail.ru", "+7 903 111-22-33",
         "О подтверждении заработной платы",
         "Прошу подтвердить размер заработной платы за 1985-1990 годы.|Организация: совхоз \"Заря\".", 2, 0},
        {"Белякова Нина Сергеевна", "Тверская обл., Калининский р-н, д. Кольцово, д. 3", "", "8 (4822) 55-01-02",
         "О подтверждении факта рождения",
         "Прошу выслать копию записи о рождении моего отца, Белякова Сергея Ивановича, 1931 г.р.", 3, 0},
        {"Управление ПФР в г. Твери", "г. Тверь, ул. Трёхсвятская, д. 2", "", "",
         "Запрос о стаже в порядке межведомственного взаимодействия",
         "Просим предоставить сведения о стаже Кузьминой Т. А.|Запрос поступил через СМЭВ.", 4, 57},
        {"Гаврилов Пётр Андреевич", "г. Торжок, ул. Мира, д. 8, кв. 4", "gavrilov.pa@yandex.ru", "8-915-700-80-90",
         "О выдаче копии решения исполкома",
         "Прошу выдать копию решения исполкома о выделении земельного участка|под индивидуальное строительство "
         "(1968 год).", 5, 0},
        {"Зайцева Людмила Олеговна", "г. Тверь, пр-т Победы, д. 40, кв. 77", "", "8 (4822) 42-42-42",
         "О переименовании улицы",
         "Прошу сообщить, как называлась ул. Победы до 1965 года.", 6, 0},
    };
    QJsonArray list;
    // Ids run up from 1001, one per entry, in the order of the table.
    int id = 1001;
    for (const Entry& e : entries)
        list.append(QJsonObject{{QStringLiteral("id"), id++},
                                {QStringLiteral("fio"), QString::fromUtf8(e.fio)},
                                {QStringLiteral("address"), QString::fromUtf8(e.address)},
                                {QStringLiteral("email"), QString::fromUtf8(e.email)},
                                {QStringLiteral("phone"), QString::fromUtf8(e.phone)},
                                {QStringLiteral("subject"), QString::fromUtf8(e.subject)},
                                {QStringLiteral("content"), QString::fromUtf8(e.content)},
                                {QStringLiteral("reg_date"), m_today.addDays(-e.daysAgo).toString(QStringLiteral("dd.MM.yyyy"))},
                                {QStringLiteral("extra"), QString()},
                                {QStringLiteral("type"), 1},
                                {QStringLiteral("smev_id"), e.smev}});
    // count equals the number of entries written.
    const QByteArray doc = QJsonDocument(QJsonObject{{QStringLiteral("count"), int(list.size())},
                                                     {QStringLiteral("inquiries"), list}})
                               .toJson(QJsonDocument::Indented);
    // replaceFile returns an empty string on success and otherwise a message, which is thrown as
    // it is.
    const QString problem = platform::replaceFile(filePath(QStringLiteral("web_inquiries.json")), doc);
    if (!problem.isEmpty())
        throw Error(problem);
    m_summary.files << QStringLiteral("web_inquiries.json");
}

void DemoBuilder::createDatabase()
{
    Database db;
    db.open(filePath(kDatabaseFile));
    // Set right after opening, so that build removes the file even if creating the schema fails.
    m_createdDatabase = true;
    createOfficeDatabase(db);
    fillSharedTables(db);
}

void DemoBuilder::fillSharedTables(Database& db)
{
    // The settings updates and all staff inserts commit together.
    Transaction tx(db, Transaction::Mode::Immediate);
    const QList<std::pair<const char*, QString>> rows{
        {"establishment", establishment()},
        {"director_name", directorName()},
        {"director_pos", directorPosition()},
    };
    for (const auto& [name, value] : rows)
        db.exec(QStringLiteral("UPDATE settings SET value = ?1 WHERE name = ?2"), {value, QString::fromLatin1(name)});

    // User 1 comes with the created database; only its name is read here.
    const QVariant admin = db.scalar(QStringLiteral("SELECT user_name FROM v_user WHERE id = 1"));
    m_summary.users << DemoUserInfo{1, admin.toString(), QString(), 4, false};
    // The administrator never executes (executive weight 0) but registers with weight 15.
    m_staff << StaffRow{1, 4, false, 0, 15};

    Statement insert(db, QStringLiteral("INSERT INTO v_user (user_name, password, access, department, position, phone, hidden) "
                                        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"));
    // The ids come from lastInsertId, so m_staff and the summary hold the ids the database gave.
    for (const StaffMember& s : staff()) {
        insert.reset();
        insert.bindAll({s.name, s.password, s.role, s.department, s.position, s.phone, s.hidden ? 1 : 0});
        insert.step();
        const qint64 id = db.lastInsertId();
        m_summary.users << DemoUserInfo{id, s.name, s.password, s.role, s.hidden};
        // m_staff keeps the administrator first and then staff() in order; weighted draws index
        // this list.
        m_staff << StaffRow{id, s.role, s.hidden, s.executiveWeight, s.registrarWeight};
    }
    tx.commit();
}

void DemoBuilder::readReferences(Database& db)
{
    // Read in id order, so m_kindWeights lines up index by index with m_kinds.
    const QList<QVariantList> kinds = db.rows(QStringLiteral(
        "SELECT id, name, due_default, based_on, topic_default, own_numeration, due_warn FROM v_inqtype ORDER BY id"));
    for (const QVariantList& r : kinds) {
        Kind k;
        k.id = r[0].toInt();
        k.name = r[1].toString();
        k.term = r[2].toInt();
        k.basedOn = r[3].toInt();
        k.topicDefault = r[4].toInt();
        k.ownNumbering = r[5].toInt() != 0;
        k.warn = r[6].toInt();
        m_kinds << k;
        // Most letters are social-legal; own-numbered kinds are the rarer registers.
        m_kindWeights.push_back(k.ownNumbering ? 12 : (k.basedOn == 1 ? 45 : 25));
    }
    // planRegistration indexes m_kinds by a weighted draw, so at least one kind is required.
    if (m_kinds.isEmpty())
        throw Error(QStringLiteral("В таблице v_inqtype нет ни одного вида запросов"));

    for (const QVariantList& r : db.rows(QStringLiteral("SELECT id, topic_name FROM v_topic ORDER BY id"))) {
        const int id = r[0].toInt();
        const QString name = r[1].toString().toLower();
        m_topicIds << id;
        for (const TopicFamily& f : topicFamilies()) {
            // A topic joins the first family whose key occurs in its lowercased name. Topics with
            // no match stay only in m_topicIds.
            if (name.contains(f.key)) {
                m_familyOfTopic.insert(id, f.key);
                m_topicsOfFamily[f.key] << id;
                break;
            }
        }
    }

    auto ids = [&db](const QString& table) {
        QList<int> out;
        for (const QVariantList& r : db.rows(QStringLiteral("SELECT id FROM %1 ORDER BY id").arg(table)))
            out << r[0].toInt();
        return out;
    };
    m_sourceIds = ids(QStringLiteral("v_source"));
    // Ids missing from the table get the fallback weight; a source id 9 would weigh 2.
    m_sourceWeights = weightsFor(m_sourceIds, {{1, 55}, {2, 14}, {3, 5}, {4, 4}, {5, 8}, {6, 6}, {7, 3}, {8, 5}}, 2);
    m_resultIds = ids(QStringLiteral("v_result"));
    m_resultWeights = weightsFor(m_resultIds, {{1, 50}, {2, 7}, {3, 3}, {4, 12}, {5, 4}, {6, 10}, {7, 3}, {8, 11}}, 1);
    m_sentByIds = ids(QStringLiteral("v_sentby"));
    m_sentByWeights = weightsFor(m_sentByIds, {{1, 8}, {2, 60}, {3, 22}, {4, 10}}, 5);
    // An empty v_sentby is allowed, because planExecution checks for it.
    if (m_sourceIds.isEmpty() || m_resultIds.isEmpty())
        throw Error(QStringLiteral("Справочники v_source и v_result пусты"));

    m_legalStatuses.clear();
    m_personStatus = 0;
    // The person status is the first non-legal id, but id 1 wins if it is non-legal: with
    // non-legal ids 3 and 1 it is 1, with 3 alone it is 3.
    for (const QVariantList& r : db.rows(QStringLiteral("SELECT id, status_name, legal FROM v_status ORDER BY id"))) {
        if (r[2].toInt() != 0)
            m_legalStatuses << qMakePair(r[0].toInt(), r[1].toString());
        else if (m_personStatus == 0 || r[0].toInt() == 1)
            m_personStatus = r[0].toInt();
    }
    // If every status is legal, 1 is used.
    if (m_personStatus == 0)
        m_personStatus = 1;
}

const DemoBuilder::Kind& DemoBuilder::kindOf(int id) const
{
    for (const Kind& k : m_kinds) {
        if (k.id == id)
            return k;
    }
    return m_kinds.first(); // not reached: plans only use kinds read from v_inqtype
}

QString DemoBuilder::outgoingNumber()
{
    // Three random numbers such as "5-17/2034".
    return QStringLiteral("%1-%2/%3").arg(m_random.between(1, 12)).arg(m_random.between(1, 40)).arg(m_random.between(100, 9999));
}

int DemoBuilder::legalStatusFor(const QString& statusName) const
{
    for (const auto& [id, name] : m_legalStatuses) {
        if (name == statusName)
            return id;
    }
    // A name not found falls back to the first legal status, or to the person status when there
    // are none.
    return m_legalStatuses.isEmpty() ? m_personStatus : m_legalStatuses.first().first;
}

// --- people and places -------------------------------------------------------

DemoBuilder::Person DemoBuilder::makePerson(int bornFrom, int bornTo)
{
    Person p;
    p.female = m_random.chance(0.55);
    const QString& surname = m_random.pick(surnames());
    const Patronymic& father = m_random.pick(patronymics());
    p.family = surname;
    // family keeps the form from the list and only surname is feminised, so relativeOf derives
    // from family.
    p.surname = p.female ? feminineSurname(surname) : surname;
    p.firstName = m_random.pick(p.female ? femaleFirstNames() : maleFirstNames());
    p.patronymic = p.female ? father.female : father.male;
    p.birthYear = m_random.between(bornFrom, bornTo);
    return p;
}

DemoBuilder::Person DemoBuilder::relativeOf(const Person& p)
{
    // A son or daughter writing for a parent: same family name, in the right gender.
    Person r = makePerson(p.birthYear + 20, p.birthYear + 32);
    r.family = p.family;
    r.surname = r.female ? feminineSurname(p.family) : p.family;
    // Without a matching father name in patronymics(), the patronymic drawn by makePerson stays.
    if (!p.female && m_random.chance(0.7)) {
        // Children carry the father's name.
        for (const Patronymic& pt : patronymics()) {
            if (pt.father == p.firstName) {
                r.patronymic = r.female ? pt.female : pt.male;
                break;
            }
        }
    }
    return r;
}

QString DemoBuilder::personAddress()
{
    if (m_random.chance(0.12))
        return m_random.pick(distantAddresses());
    // Half the applicants live in the archive's own town.
    const QList<Settlement>& places = settlements();
    // The first settlement can also come out of pick, so its share is at least half.
    const Settlement& s = m_random.chance(0.5) ? places.first() : m_random.pick(places);
    const QString street = m_random.pick(streets());
    QString house = QStringLiteral("д. %1").arg(m_random.between(1, 120));
    if (m_random.chance(0.1))
        house += QStringLiteral(", корп. %1").arg(m_random.between(1, 4));
    // Flat numbers are added only in places whose name marks a town.
    const bool town = s.name.startsWith(QStringLiteral("г. "));
    if (town && m_random.chance(0.75))
        house += QStringLiteral(", кв. %1").arg(m_random.between(1, 140));
    if (m_random.chance(0.55)) // as the program's address dialog puts it together
        return QStringLiteral("%1, %2, %3, %4, %5").arg(street, house, s.name, regionName(), s.index);
    return QStringLiteral("%1, %2, %3, %4, %5").arg(s.index, regionShort(), s.name, street, house);
}

QString DemoBuilder::mobilePhone()
{
    // About one number in five is a landline in the fixed code; the rest are mobile.
    if (m_random.chance(0.2))
        return QStringLiteral("8 (48232) %1-%2-%3")
            .arg(m_random.between(2, 6))
            .arg(m_random.between(0, 99), 2, 10, QLatin1Char('0'))
            .arg(m_random.between(0, 99), 2, 10, QLatin1Char('0'));
    return QStringLiteral("+7 (9%1) %2-%3-%4")
        .arg(m_random.between(0, 99), 2, 10, QLatin1Char('0'))
        .arg(m_random.between(100, 999))
        .arg(m_random.between(0, 99), 2, 10, QLatin1Char('0'))
        .arg(m_random.between(0, 99), 2, 10, QLatin1Char('0'));
}

QString DemoBuilder::fillPattern(const QString& pattern, const QString& family, int bornIn)
{
    QString text = pattern;
    auto replace = [&text](const char* key, const QString& value) {
        text.replace(QLatin1String(key), value);
    };
    const Workplace& work = m_random.pick(workplaces());
    const Workplace& school = m_random.pick(schools());
    // The default years apply to thematic texts. Family keys pick fixed ranges for their periods.
    int from = 1950, to = 1995;
    if (family == QStringLiteral("репресс"))
        from = 1929, to = 1937;
    else if (family == QStringLiteral("земел") || family == QStringLiteral("имуществ"))
        from = 1991, to = 2006;
    else if (family == QStringLiteral("воен"))
        from = 1939, to = 1953;
    else if (family == QStringLiteral("генеалог"))
        from = 1900, to = 1960;
    else if (bornIn > 0) // a working life or a school, not years before the person was born
        from = bornIn + (family == QStringLiteral("образов") ? 15 : 18), to = std::min(bornIn + 55, 2005);
    // For genealogy and military service a known birth year pins a single year.
    if (bornIn > 0 && family == QStringLiteral("генеалог"))
        from = to = bornIn;
    if (bornIn > 0 && family == QStringLiteral("воен"))
        from = to = bornIn + 18; // the call-up year
    const int y1 = m_random.between(from, to);
    // y2 is at least y1+1 and at most to+5: with from = to = 1978, y2 falls in 1979–1983.
    const int y2 = std::min(y1 + m_random.between(1, 9), to + 5);
    replace("{work}", work.at);
    replace("{workof}", work.of);
    replace("{school}", school.at);
    replace("{schoolof}", school.of);
    replace("{years}", QStringLiteral("%1–%2 гг.").arg(y1).arg(y2));
    replace("{year}", QStringLiteral("%1 г.").arg(y1));
    replace("{village}", m_random.pick(villages()));
    replace("{city}", m_random.pick(settlements()).name);
    replace("{award}", m_random.pick(awards()));
    replace("{number}", QString::number(m_random.between(12, 480)));
    // Day 28 or earlier is valid in every month.
    replace("{date}", QDate(y1, m_random.between(1, 12), m_random.between(1, 28)).toString(QStringLiteral("dd.MM.yyyy")));
    // "гг." or "г." before the closing full stop of a pattern.
    text.replace(QStringLiteral(".."), QStringLiteral("."));
    return text;
}

int DemoBuilder::chooseTopic(const Kind& kind, QString* family)
{
    // Half the time a kind's default topic is used, if that topic exists.
    if (kind.topicDefault > 0 && m_topicIds.contains(kind.topicDefault) && m_random.chance(0.5)) {
        *family = m_familyOfTopic.value(kind.topicDefault);
        return kind.topicDefault;
    }
    const bool person = kind.basedOn == 1;
    std::vector<int> weights;
    for (const TopicFamily& f : topicFamilies())
        weights.push_back(m_topicsOfFamily.contains(f.key) ? (person ? f.personWeight : f.thematicWeight) : 0);
    const int i = m_random.weighted(weights);
    // A negative index means no family could be drawn; the topic is then any topic, or 0 when
    // there are none.
    if (i < 0) {
        family->clear();
        return m_topicIds.isEmpty() ? 0 : m_random.pick(m_topicIds);
    }
    *family = topicFamilies()[i].key;
    return m_random.pick(m_topicsOfFamily.value(*family));
}

// Returns an index into m_staff, not a user id. Only roles 1–3 qualify, hidden staff only up to
// the dismissal date, and never `except`.
int DemoBuilder::chooseExecutive(const QDate& onDate, qint64 except)
{
    std::vector<int> weights;
    for (const StaffRow& s : m_staff) {
        const bool working = !s.hidden || onDate <= m_dismissal;
        const bool canExecute = s.role >= 1 && s.role <= 3;
        weights.push_back(working && canExecute && s.id != except ? s.executiveWeight : 0);
    }
    return m_random.weighted(weights);
}

// --- planning ------------------------------------------------------------------

void DemoBuilder::planYear(int year, const QDate& from, const QDate& to, int count)
{
    // This year's plan goes in slot 1 and any other year in slot 0.
    std::vector<PlannedInquiry>& plan = m_plan[year == m_today.year() ? 1 : 0];
    plan.clear();
    plan.reserve(std::size_t(count));

    std::vector<QDate> days;
    for (QDate d = from; d <= to; d = d.addDays(1)) {
        if (!isDayOff(d))
            days.push_back(d);
    }
    if (days.empty()) // early January: the year has no working day yet
        for (QDate d = from; d <= to; d = d.addDays(1))
            days.push_back(d);

    // Dates are drawn uniformly, with repeats, from the working days, then sorted so that numbers
    // follow registration order.
    std::vector<QDate> dates(static_cast<std::size_t>(count));
    for (QDate& d : dates)
        d = days[m_random.below(std::uint32_t(days.size()))];
    std::sort(dates.begin(), dates.end());

    // Numbers are handed out in the order of registration, one sequence per numbering group:
    // the kinds without their own numbering share group 0.
    QHash<int, int> lastNumber;
    // Counts the repeat letters per original row, giving each its count.
    QHash<std::size_t, int> duplicatesOf;
    std::vector<std::size_t> firstOf; // per planned row: the row of its number's first registration
    firstOf.reserve(std::size_t(count));
    // Restarts the "01-15/N" numbering of sent answers in each year's plan.
    m_sentCounter = 0;
    for (const QDate& date : dates) {
        PlannedInquiry q;
        // Repeats start only after 5 rows, with a 1.2% chance each.
        if (plan.size() > 5 && m_random.chance(0.012)) {
            // A further letter on an inquiry already registered: same number, next count.
            const std::size_t span = std::min<std::size_t>(plan.size(), 200);
            // Counted from the first registration of the number, whichever letter was drawn.
            const std::size_t origin = firstOf[plan.size() - 1 - m_random.below(std::uint32_t(span))];
            const PlannedInquiry& o = plan[origin];
            q.regId = o.regId;
            q.kind = o.kind;
            q.subject = o.subject;
            q.birthYear = o.birthYear;
            q.topicId = o.topicId;
            q.content = o.content;
            q.declarant = o.declarant;
            q.declarantContact = o.declarantContact;
            q.statusId = o.statusId;
            q.address = o.address;
            q.phone = o.phone;
            q.organisation = o.organisation;
            q.sourceId = o.sourceId;
            // The first repeat gets count 2 and the next 3; the original keeps count 0, stored as
            // NULL.
            q.count = ++duplicatesOf[origin] + 1;
            firstOf.push_back(origin);
            q.regDate = date;
            // A repeat from an organisation carries a new outgoing number and date.
            if (q.organisation >= 0) {
                q.outNumber = outgoingNumber();
                q.outDate = date.addDays(-m_random.between(2, 10));
            }
        } else {
            q = planRegistration(date);
            const Kind& kind = kindOf(q.kind);
            // One sequence per own-numbered kind and one shared by all others: shared, shared,
            // own-numbered letters get 1, 2, 1.
            q.regId = ++lastNumber[kind.ownNumbering ? kind.id : 0];
            firstOf.push_back(plan.size());
        }
        const Kind& kind = kindOf(q.kind);
        // The due date is counted from this letter's own date, for repeats too.
        q.dueDate = q.regDate.addDays(kind.term);
        // planExecution reads dueDate, so it must be set first.
        planExecution(q);
        plan.push_back(std::move(q));
    }
}

PlannedInquiry DemoBuilder::planRegistration(const QDate& regDate)
{
    PlannedInquiry q;
    q.regDate = regDate;
    const Kind& kind = m_kinds[m_random.weighted(m_kindWeights)];
    q.kind = kind.id;
    q.sourceId = m_sourceIds[m_random.weighted(m_sourceWeights)];
    QString family;
    q.topicId = chooseTopic(kind, &family);
    const bool aboutPerson = kind.basedOn == 1;

    QList<TextPattern> patterns;
    // The family is empty when chooseTopic fell back, and then only patterns with an empty family
    // match.
    for (const TextPattern& p : aboutPerson ? personPatterns() : thematicPatterns()) {
        if (p.family == family)
            patterns << p;
    }
    if (patterns.isEmpty()) // a topic of its own that the demo has no texts for
        patterns << (aboutPerson ? personPatterns().last() : thematicPatterns().last());
    const TextPattern& pattern = m_random.pick(patterns);

    Person concerned;
    if (aboutPerson) {
        concerned = makePerson(1928, 1975);
        q.subject = concerned.fullName();
        q.birthYear = QString::number(concerned.birthYear);
        q.content = fillPattern(pattern.content, family, concerned.birthYear);
        if (m_random.chance(0.3))
            q.content += QStringLiteral(" ") + m_random.pick(purposes());
    } else {
        // One draw for both lines, so they speak of the same village and years.
        const QString both = fillPattern(pattern.subject + QChar(0x1f) + pattern.content, family);
        // The 0x1f character only separates the two parts and is split away again here.
        q.subject = both.section(QChar(0x1f), 0, 0);
        q.content = both.section(QChar(0x1f), 1);
    }

    // The applicant: the person concerned, a relative, or an organisation.
    QList<int> orgChoices;
    for (int i = 0; i < organisations().size(); ++i) {
        // Letters about a person go only to organisations that ask about people.
        if (!aboutPerson || organisations()[i].asksAboutPeople)
            orgChoices << i;
    }
    // Organisations write 18% of letters about people and 30% of thematic ones.
    const bool byOrganisation = !orgChoices.isEmpty() && m_random.chance(aboutPerson ? 0.18 : 0.3);
    if (byOrganisation) {
        const int i = m_random.pick(orgChoices);
        const Organisation& org = organisations()[i];
        q.organisation = i;
        q.declarant = org.name;
        q.declarantContact = org.contact;
        q.statusId = legalStatusFor(org.statusName);
        q.address = org.address;
        q.phone = QStringLiteral("(48232) %1-%2-%3")
                      .arg(m_random.between(2, 6))
                      .arg(m_random.between(0, 99), 2, 10, QLatin1Char('0'))
                      .arg(m_random.between(0, 99), 2, 10, QLatin1Char('0'));
        q.outNumber = outgoingNumber();
        q.outDate = regDate.addDays(-m_random.between(2, 10));
        // Agencies exchange requests electronically more and more.
        if (m_sourceIds.contains(8) && m_random.chance(0.25))
            q.sourceId = 8;
    } else {
        // The very old mostly have their children write for them.
        const double selfShare = concerned.birthYear < 1940 ? 0.4 : 0.8;
        // A thematic letter gets an unrelated applicant. Otherwise the concerned person writes, or
        // a relative writes for them.
        const Person applicant = !aboutPerson ? makePerson(1940, 1995)
            : m_random.chance(selfShare)      ? concerned
                                              : relativeOf(concerned);
        q.declarant = applicant.fullName();
        q.statusId = m_personStatus;
        q.address = personAddress();
        if (m_random.chance(0.85))
            q.phone = mobilePhone();
    }

    q.control = m_random.chance(0.1);
    q.urgent = m_random.chance(0.03);
    // 3% of letters are paid, and 60% of those are prepaid in full.
    if (m_random.chance(0.03)) {
        static const double prices[] = {350, 500, 750, 1200, 2400};
        q.price = prices[m_random.below(5)];
        if (m_random.chance(0.6))
            q.prepaid = q.price;
    }
    if (m_random.chance(0.04))
        q.notes = m_random.pick(notes());
    return q;
}

void DemoBuilder::planExecution(PlannedInquiry& q)
{
    // Who registered it; a registrar of role 2 becomes its executive, as a new inquiry does.
    std::vector<int> registrars;
    for (const StaffRow& s : m_staff)
        registrars.push_back(s.registrarWeight);
    // The administrator's registrar weight of 15 counts here too.
    const StaffRow& registrar = m_staff[m_random.weighted(registrars)];
    q.registrarId = registrar.id;

    const Kind& kind = kindOf(q.kind);
    const int age = int(q.regDate.daysTo(m_today));
    // pastDue is positive once the due date has passed.
    const int pastDue = int(q.dueDate.daysTo(m_today));

    qint64 executive = 0;
    // A registrar of role 2 becomes the executive of the letter they register.
    if (registrar.role == 2) {
        executive = registrar.id;
    } else if (!(age <= 3 && m_random.chance(0.35))) { // the newest letters wait for a resolution
        const int i = chooseExecutive(q.regDate, 0);
        if (i >= 0)
            executive = m_staff[i].id;
    }
    q.userId = executive;

    double executedShare;
    // Old letters are mostly answered, a few are forgotten; recent ones are in work.
    if (q.regDate.year() < m_today.year())
        executedShare = pastDue > 0 ? 0.94 : 0.5;
    else if (pastDue > 30)
        executedShare = 0.8;
    else if (pastDue > 0)
        executedShare = 0.55;
    else
        executedShare = 0.35 * double(age) / double(std::max(1, kind.term));
    // Nothing is answered on the day of registration or without an executive.
    const bool executed = executive != 0 && age > 0 && m_random.chance(executedShare);

    if (executed) {
        q.resultId = m_resultIds[m_random.weighted(m_resultWeights)];
        const int term = std::max(1, kind.term);
        // 12% are late by 1–25 days; the rest take 2 days up to the term, or exactly 1 day when
        // the term is 1.
        const int delay = m_random.chance(0.12) ? term + m_random.between(1, 25) : m_random.between(std::min(2, term), term);
        // Never later than today.
        q.resultDate = std::min(q.regDate.addDays(delay), m_today);
        if (!m_sentByIds.isEmpty()) {
            q.sentById = m_sentByIds[m_random.weighted(m_sentByWeights)];
            // Sent-by 1 carries no outgoing number; any other takes the next number in this year's
            // sequence.
            if (q.sentById != 1)
                q.sentNumber = QStringLiteral("01-15/%1").arg(++m_sentCounter);
        }
        q.docsCount = m_random.between(0, 4);
        q.usedCount = m_random.between(0, q.docsCount);
        q.copiesCount = m_random.between(0, 3);
        // The number of sheets is at least the number of copies.
        q.listsCount = q.copiesCount > 0 ? m_random.between(q.copiesCount, 25) : 0;
        if (m_random.chance(0.06))
            q.notesExec = m_random.pick(executiveNotes());
    }
    // Only recent letters may still be unopened by their executive.
    q.notified = executive != 0 && (executed || executive == q.registrarId || age > 20 || m_random.chance(0.7));

    // Without an executive, no executive, order or document rows are planned.
    if (executive == 0)
        return;
    PlannedExecutive main;
    main.userId = executive;
    // The start is never after the result date or, if still open, after today.
    main.start = std::min(q.regDate.addDays(m_random.between(0, 1)), executed ? q.resultDate : m_today);
    // Open letters have an invalid end date, stored as NULL.
    main.end = q.resultDate;
    if (m_random.chance(0.15))
        main.order = m_random.pick(orderTasks());
    q.executives << main;

    if (m_random.chance(0.25)) {
        // The helper is drawn from the other staff and may not be found.
        const int i = chooseExecutive(q.regDate, executive);
        if (i >= 0) {
            PlannedExecutive helper;
            helper.userId = m_staff[i].id;
            const QDate last = executed ? q.resultDate : m_today;
            helper.start = std::min(main.start.addDays(m_random.between(0, 3)), last);
            if (executed)
                helper.end = helper.start.addDays(m_random.between(0, int(helper.start.daysTo(last))));
            if (m_random.chance(0.6)) // the head hands the search over with a written assignment
                helper.order = m_random.pick(orderTasks());
            q.executives << helper;
        }
    }

    if (executed && (q.resultId == 1 || q.resultId == 3) && m_random.chance(0.4)) {
        const int n = m_random.between(1, 3);
        for (int i = 0; i < n; ++i) {
            PlannedDocument d;
            d.fund = m_random.chance(0.7) ? QStringLiteral("Р-%1").arg(m_random.between(1, 420))
                                          : QString::number(m_random.between(1, 120));
            d.inventory = QString::number(m_random.between(1, 5));
            d.caseNumber = QString::number(m_random.between(1, 640));
            const int sheet = m_random.between(1, 240);
            d.sheets = m_random.chance(0.5) ? QString::number(sheet)
                                            : QStringLiteral("%1–%2").arg(sheet).arg(sheet + m_random.between(1, 12));
            d.title = m_random.pick(documentTitles());
            d.userId = executive;
            q.documents << d;
        }
        // The counts are raised so they are never fewer than the listed documents.
        q.docsCount = std::max(q.docsCount, int(q.documents.size()));
        q.usedCount = std::max(q.usedCount, int(q.documents.size()));
    }
}

// --- storing ---------------------------------------------------------------------

void DemoBuilder::storeOrganisations(Database& db)
{
    // Counts each organisation's letters across both years; the total goes into its count column.
    QList<int> counts(organisations().size(), 0);
    for (const auto& plan : m_plan)
        for (const PlannedInquiry& q : plan)
            if (q.organisation >= 0)
                ++counts[q.organisation];

    Transaction tx(db, Transaction::Mode::Immediate);
    Statement insert(db, QStringLiteral("INSERT INTO organisations (name, address, status, count, contact) "
                                        "VALUES (?1, ?2, ?3, ?4, ?5)"));
    for (int i = 0; i < organisations().size(); ++i) {
        const Organisation& o = organisations()[i];
        insert.reset();
        insert.bindAll({o.name, o.address, legalStatusFor(o.statusName), counts[i], o.contact});
        insert.step();
    }
    tx.commit();
    m_summary.organisations = int(organisations().size());
}

void DemoBuilder::storeYear(Database& db, int year, std::vector<PlannedInquiry>& plan)
{
    const QString y = QString::number(year);
    Transaction tx(db, Transaction::Mode::Immediate);
    // Each writer checks its table's columns when built, inside the transaction, so a failure
    // writes nothing for this year.
    RowWriter<PlannedInquiry> inquiries(db, QStringLiteral("inquiries") + y, kInquiryFields);
    RowWriter<ExecutiveRow> executives(db, QStringLiteral("executives") + y, kExecutiveFields);
    RowWriter<OrderRow> orders(db, QStringLiteral("orders") + y, kOrderFields);
    RowWriter<DocumentRow> documents(db, QStringLiteral("documents") + y, kDocumentFields);
    for (const PlannedInquiry& q : plan) {
        const qint64 id = inquiries.insert(q);
        for (const PlannedExecutive& e : q.executives) {
            const qint64 execId = executives.insert(ExecutiveRow{id, &e});
            // An order row is written only for executives with an order text, and it carries both
            // the executive's id and the inquiry's id.
            if (!e.order.isEmpty())
                orders.insert(OrderRow{execId, id, &e});
        }
        for (const PlannedDocument& d : q.documents)
            documents.insert(DocumentRow{id, &d});
    }
    tx.commit();
}

DemoYearInfo DemoBuilder::describeYear(int year, const std::vector<PlannedInquiry>& plan) const
{
    DemoYearInfo info;
    info.year = year;
    info.inquiries = int(plan.size());
    for (const PlannedInquiry& q : plan) {
        const Kind& kind = kindOf(q.kind);
        // A result id above 0 means the letter is answered; it is late when the result date falls
        // after the due date.
        if (q.resultId > 0) {
            ++info.withResult;
            if (q.resultDate > q.dueDate)
                ++info.late;
        } else {
            ++info.open;
            if (q.dueDate < m_today)
                ++info.overdue;
            else if (m_today.daysTo(q.dueDate) <= kind.warn)
                ++info.dueSoon;
        }
        if (q.userId != 0 && !q.notified)
            ++info.unnotified;
        // Only repeats have count above 0, so this counts repeat letters.
        if (q.count > 0)
            ++info.duplicates;
        info.executives += int(q.executives.size());
        for (const PlannedExecutive& e : q.executives)
            info.orders += e.order.isEmpty() ? 0 : 1;
        info.documents += int(q.documents.size());
    }
    return info;
}

// --- report ------------------------------------------------------------------------

QString DemoBuilder::roleName(int role)
{
    static const char* const names[] = {"Просмотр", "Исполнитель", "Полный к «своим» запросам",
                                        "Полный ко всем запросам", "Администратор"};
    // A role outside 0–4 prints as its number.
    return role >= 0 && role <= 4 ? QString::fromUtf8(names[role]) : QString::number(role);
}

QString DemoBuilder::describe(const DemoSummary& s)
{
    QString out;
    out += QStringLiteral("Демонстрационная папка: %1\n\n").arg(native(s.folder));
    out += QStringLiteral("Пользователи (%1):\n").arg(s.users.size());
    for (const DemoUserInfo& u : s.users) {
        out += QStringLiteral("  %1. %2 — %3 (роль %4), пароль: %5%6\n")
                   .arg(u.id)
                   .arg(u.name, roleName(u.role))
                   .arg(u.role)
                   .arg(u.password.isEmpty() ? QStringLiteral("(пустой)") : u.password,
                        u.hidden ? QStringLiteral(", уволен (скрыт)") : QString());
    }
    out += QStringLiteral("\nОбращения:\n");
    for (const DemoYearInfo& y : s.years) {
        out += QStringLiteral("  %1 год: %2, с результатом %3 (из них позже срока %4), открытых %5 "
                              "(просрочено %6, срок подходит %7), не просмотрено исполнителем %8, "
                              "дубликатов %9\n")
                   .arg(y.year)
                   .arg(y.inquiries)
                   .arg(y.withResult)
                   .arg(y.late)
                   .arg(y.open)
                   .arg(y.overdue)
                   .arg(y.dueSoon)
                   .arg(y.unnotified)
                   .arg(y.duplicates);
        out += QStringLiteral("           исполнителей %1, поручений %2, архивных ссылок %3\n")
                   .arg(y.executives)
                   .arg(y.orders)
                   .arg(y.documents);
    }
    out += QStringLiteral("Организаций: %1\n\n").arg(s.organisations);
    out += QStringLiteral("Записаны файлы: %1\n").arg(s.files.join(QStringLiteral(", ")));
    // Milliseconds are printed as seconds with two decimals: 1234 becomes "1.23".
    out += QStringLiteral("Время: %1 с\n").arg(double(s.elapsedMs) / 1000.0, 0, 'f', 2);
    return out;
}

} // namespace velmora::demo
