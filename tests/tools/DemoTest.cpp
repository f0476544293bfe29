/*
 * Runs the velmora-demo command-line tool as a child process and checks the folder it writes. A
 * shared fixture builds one folder per suite from a fixed seed and a pinned day. Each read-only
 * test then opens inquiry.sdb, either directly through Database or through the program's
 * DataModule, and mostly counts rows that break a rule with SQL. Year tables are named with the
 * year as a suffix, so every check loops over the previous and the current year. The DemoTool
 * tests build their own temporary folders to compare seeds, to rerun without and with --force, and
 * to feed bad arguments.
 */
#include "app/Clock.h"
#include "app/Codepage.h"
#include "app/Resources.h"
#include "app/Settings.h"
#include "data/DataModule.h"
#include "data/engine/Database.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>

#include <memory>

namespace velmora {
namespace {

using test::TempFolder;

// Every run is pinned to one day, so nothing depends on the machine's date.
const QDate kToday(2026, 6, 15);
// The same day as kToday, as the text given to --today and substituted into SQL; if the two
// disagreed, the date rules would compare against a different day than the tool used.
const QString kTodayArg = QStringLiteral("2026-06-15");
// The shared folder is asked for this many inquiries; the year tables must sum to exactly this,
// and the gender test needs more than half of it checked.
constexpr int kInquiries = 400;

// The path is fixed at compile time from the build directory macro; runDemo reports a missing
// binary instead of trying to start it.
QString demoBinary() { return QStringLiteral(VELMORA_BINARY_DIR "/tools/velmora-demo"); }

// exitCode stays -1 when the binary is missing, the run times out or the process crashes, so any
// caller expecting 0 or a chosen error code fails in all three cases.
struct RunResult {
    int exitCode = -1;
    QString out;
    QString err;
};

// Starts the tool and waits up to two minutes for it. On timeout it kills the process and waits
// again so the child does not outlive the test. Both streams are read only after exit and decoded
// as UTF-8.
RunResult runDemo(const QStringList& args)
{
    RunResult r;
    if (!QFileInfo::exists(demoBinary())) {
        r.err = QStringLiteral("velmora-demo is not built: ") + demoBinary();
        return r;
    }
    QProcess p;
    p.start(demoBinary(), args);
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("velmora-demo did not finish");
        return r;
    }
    // A crashed process still reports some exit code; mapping an abnormal exit to -1 keeps it from
    // passing as success or as an expected refusal.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Always passes --inquiries, --seed and --today, then any extra switches, with the folder last.
// For example, seed 7 with the defaults gives --inquiries 400 --seed 7 --today <kTodayArg>
// <folder>.
RunResult buildFolder(const QString& folder, quint32 seed, int inquiries = kInquiries, const QStringList& extra = {})
{
    return runDemo(QStringList{QStringLiteral("--inquiries"), QString::number(inquiries), QStringLiteral("--seed"),
                               QString::number(seed), QStringLiteral("--today"), kTodayArg}
                   + extra + QStringList{folder});
}

// Returns an empty array when the file cannot be opened, so a missing file compares unequal to any
// real content instead of failing in another way.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every row of every year table, in id order: two folders are equal when these are.
QList<QVariantList> yearRows(Database& db)
{
    QList<QVariantList> all;
    // Only the previous and current year exist in the demo data. Tables are appended in a fixed
    // order and each is sorted by id, so two lists are equal only when every row matches in place.
    for (int year : {kToday.year() - 1, kToday.year()}) {
        for (const char* base : {"inquiries", "executives", "orders", "documents"})
            all += db.rows(QStringLiteral("SELECT * FROM %1%2 ORDER BY id").arg(QLatin1String(base)).arg(year));
    }
    return all;
}

// role is compared with user().role after sign-in. hidden marks an account that signs in but must
// not be listed in zUsers. An empty password means the account is checked without a password line
// in the summary.
struct DocumentedUser {
    const char* name;
    const char* password;
    int role;
    bool hidden;
};

// The accounts the tool prints and the README points people to.
const DocumentedUser kUsers[] = {
    {"Администратор", "", 4, false},
    {"Иванова Мария Петровна", "3333", 3, false},
    {"Петров Сергей Николаевич", "2222", 2, false},
    {"Смирнова Ольга Викторовна", "1111", 1, false},
    {"Фёдоров Алексей Дмитриевич", "1212", 1, false},
    {"Кузнецов Андрей Иванович", "0000", 0, false},
    {"Белова Татьяна Юрьевна", "9999", 1, true},
};

// One demo folder shared by the tests that only read it.
class DemoFolder : public ::testing::Test {
protected:
    // Builds the shared folder once with seed 7. The result is stored rather than asserted here;
    // each SetUp asserts it, so every test reports the tool's stderr if the build failed.
    static void SetUpTestSuite()
    {
        s_folder = std::make_unique<TempFolder>();
        s_run = buildFolder(s_folder->path(), 7);
    }
    // Releases the shared folder after the suite's last test.
    static void TearDownTestSuite() { s_folder.reset(); }

    // Pins Clock to the same day the tool was given, so the program's date logic sees the data as
    // the tool wrote it, and then opens the database for this test.
    void SetUp() override
    {
        ASSERT_EQ(s_run.exitCode, 0) << s_run.err.toStdString();
        Clock::setToday(kToday);
        m_db.open(s_folder->file(QStringLiteral("inquiry.sdb")));
    }
    // A null date is what the tests pass to undo the pin, so it does not carry over into other
    // suites.
    void TearDown() override { Clock::setToday(QDate()); }

    // Runs a single-value query and widens the result to qint64. Every rule query below returns a
    // count of offending rows.
    qint64 count(const QString& sql) { return m_db.scalar(sql).toLongLong(); }

    // Static so that the one generated folder and its run result are shared by every test in the
    // suite; m_db is opened afresh per test.
    static std::unique_ptr<TempFolder> s_folder;
    static RunResult s_run;
    Database m_db;
};

std::unique_ptr<TempFolder> DemoFolder::s_folder;
RunResult DemoFolder::s_run;

TEST_F(DemoFolder, OpensWithTheProgramsDataModule)
{
    DataModule dm(s_folder->path());
    dm.DataModuleCreate();
    ASSERT_TRUE(dm.isConnected());
    EXPECT_EQ(dm.workingYear(), kToday.year());
    // Read while the working year is the pinned year; SetWorkingYear below reloads zInquiry for
    // the previous year.
    const int current = dm.zInquiry->recordCount();
    EXPECT_GT(current, 0);
    EXPECT_FALSE(dm.values().establishment.isEmpty());

    QSet<QString> listed;
    for (int r = 0; r < dm.zUsers->recordCount(); ++r)
        listed.insert(dm.zUsers->valueAt(r, 1).toString());
    for (const DocumentedUser& u : kUsers) {
        const QString name = QString::fromUtf8(u.name);
        SCOPED_TRACE(u.name);
        EXPECT_EQ(listed.contains(name), !u.hidden) << "hidden users stay out of the users list";
        ASSERT_TRUE(dm.SignIn(name, QString::fromUtf8(u.password)));
        EXPECT_EQ(dm.user().role, u.role);
        EXPECT_FALSE(dm.SignIn(name, QStringLiteral("wrong")));
        EXPECT_TRUE(s_run.out.contains(name)) << "the summary names every account";
        // Only accounts with a password have a password line in the summary to look for.
        if (*u.password) {
            EXPECT_TRUE(s_run.out.contains(QStringLiteral("пароль: ") + QString::fromUtf8(u.password)));
        }
    }

    dm.SetWorkingYear(quint16(kToday.year() - 1));
    const int previous = dm.zInquiry->recordCount();
    EXPECT_GT(previous, 0);
    // For example, 400 split as 150 previous and 250 current passes both this sum and the
    // larger-share check below.
    EXPECT_EQ(previous + current, kInquiries);
    EXPECT_GT(current, previous) << "the current year carries the larger share";
}

TEST_F(DemoFolder, RegistrationNumbersFollowTheNumberingGroups)
{
    // Kinds without their own numbering share group 0, as NextRegNumber numbers them.
    const QString grouped = QStringLiteral(
        "(SELECT i.*, CASE WHEN k.own_numeration = 0 THEN 0 ELSE k.id END AS grp "
        " FROM inquiries%1 i JOIN v_inqtype k ON k.id = i.inquiry_type)");
    int duplicates = 0;
    for (int year : {kToday.year() - 1, kToday.year()}) {
        SCOPED_TRACE(year);
        const QString g = grouped.arg(year);
        // A duplicate reuses its first registration's reg_id with count 2 or more, and COALESCE
        // turns a first registration's NULL count into 1. Together, group, reg_id and that count
        // must therefore be unique.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM (SELECT grp, reg_id, COALESCE(count, 1) c FROM %1 "
                                       "GROUP BY grp, reg_id, c HAVING COUNT(*) > 1)").arg(g)),
                  0)
            << "a number is given twice within its group";
        // For example, a group holding reg_ids 1, 2, 3 has MIN 1, MAX 3 and 3 distinct, so it
        // passes; 1, 2, 4 has MAX 4 against 3 distinct, so it is counted.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM (SELECT grp FROM %1 GROUP BY grp "
                                       "HAVING MIN(reg_id) <> 1 OR MAX(reg_id) <> COUNT(DISTINCT reg_id))").arg(g)),
                  0)
            << "each group counts from 1 without gaps";
        EXPECT_GE(count(QStringLiteral("SELECT COUNT(DISTINCT grp) FROM %1").arg(g)), 2)
            << "both shared and own numbering must be present to be checked";
        // Only first registrations are ordered, because duplicates reuse an older number at a
        // later date and would break the order.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 a JOIN %1 b ON a.grp = b.grp "
                                       "WHERE a.count IS NULL AND b.count IS NULL "
                                       "AND a.reg_id < b.reg_id AND a.reg_date > b.reg_date").arg(g)),
                  0)
            << "a later number has an earlier registration date";
        // Each duplicate needs a first registration with the same group, number and subject, dated
        // on or before it.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 d WHERE d.count IS NOT NULL AND NOT EXISTS ("
                                       " SELECT 1 FROM %1 o WHERE o.grp = d.grp AND o.reg_id = d.reg_id "
                                       " AND o.count IS NULL AND o.subject = d.subject AND o.reg_date <= d.reg_date)")
                            .arg(g)),
                  0)
            << "a duplicate without its first registration";
        // count is NULL on a first registration and at least 2 on a duplicate; a stored 0 or 1 is
        // counted as wrong.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM inquiries%1 WHERE count IS NOT NULL AND count < 2").arg(year)),
                  0);
        // Summed over both years, so the check below shows that the duplicate rules above had rows
        // to test.
        duplicates += int(count(QStringLiteral("SELECT COUNT(*) FROM inquiries%1 WHERE count >= 2").arg(year)));
    }
    EXPECT_GT(duplicates, 0);
}

TEST_F(DemoFolder, RowsAgreeWithTheirKindExecutionAndReferences)
{
    // Each query counts the rows that break one rule; all must be 0.
    const struct {
        // Description shown in the failure trace only.
        const char* rule;
        // A count query with {Y} and {TODAY} placeholders, expanded per year below.
        const char* sql;
    } rules[] = {
        {"due date = registration date + the kind's term",
         "SELECT COUNT(*) FROM inquiries{Y} i JOIN v_inqtype k ON k.id = i.inquiry_type "
         "WHERE i.due_date IS NOT date(i.reg_date, '+' || k.due_default || ' days')"},
        {"dates are yyyy-mm-dd text within the year, not after today",
         "SELECT COUNT(*) FROM inquiries{Y} WHERE typeof(reg_date) <> 'text' "
         "OR reg_date NOT GLOB '[0-9][0-9][0-9][0-9]-[0-1][0-9]-[0-3][0-9]' "
         "OR substr(reg_date, 1, 4) <> '{Y}' OR reg_date > '{TODAY}' OR date(reg_date) IS NOT reg_date"},
        {"a result has its date, after registration and not in the future",
         "SELECT COUNT(*) FROM inquiries{Y} WHERE (result_id > 0) <> (result_date IS NOT NULL) "
         "OR result_date < reg_date OR result_date > '{TODAY}'"},
        {"references exist",
         "SELECT COUNT(*) FROM inquiries{Y} i WHERE i.inquiry_type NOT IN (SELECT id FROM v_inqtype) "
         "OR i.source_id NOT IN (SELECT id FROM v_source) OR i.topic_id NOT IN (SELECT id FROM v_topic) "
         "OR (i.result_id > 0 AND i.result_id NOT IN (SELECT id FROM v_result)) "
         "OR (i.sentby_id > 0 AND i.sentby_id NOT IN (SELECT id FROM v_sentby)) "
         "OR i.registar_id NOT IN (SELECT id FROM v_user) "
         "OR (i.user_id IS NOT NULL AND i.user_id NOT IN (SELECT id FROM v_user WHERE access BETWEEN 1 AND 3))"},
        {"organisations have a legal status, persons do not",
         "SELECT COUNT(*) FROM inquiries{Y} i JOIN v_status s ON s.id = i.status_id "
         "WHERE s.legal <> (i.declarant IN (SELECT name FROM organisations))"},
        {"social-legal subjects are a person with a year of birth, thematic ones are not",
         "SELECT COUNT(*) FROM inquiries{Y} i JOIN v_inqtype k ON k.id = i.inquiry_type WHERE "
         "(k.based_on = 1 AND (i.birth_year NOT GLOB '19[0-9][0-9]' OR length(i.subject) - "
         "  length(replace(i.subject, ' ', '')) <> 2)) "
         "OR (k.based_on <> 1 AND i.birth_year IS NOT NULL)"},
        {"the responsible executive is among the inquiry's executives",
         "SELECT COUNT(*) FROM inquiries{Y} i WHERE i.user_id IS NOT NULL AND NOT EXISTS ("
         " SELECT 1 FROM executives{Y} e WHERE e.inquiry_id = i.id AND e.user_id = i.user_id)"},
        {"executives work between registration and the answer",
         "SELECT COUNT(*) FROM executives{Y} e LEFT JOIN inquiries{Y} i ON i.id = e.inquiry_id "
         "WHERE i.id IS NULL OR e.start_date < i.reg_date OR e.end_date < e.start_date "
         "OR (i.result_id > 0 AND (e.end_date IS NULL OR e.end_date > i.result_date)) "
         "OR (i.result_id = 0 AND e.end_date IS NOT NULL)"},
        {"orders belong to an executive of the same inquiry",
         "SELECT COUNT(*) FROM orders{Y} o LEFT JOIN executives{Y} e ON e.id = o.exec_id "
         "WHERE e.id IS NULL OR e.inquiry_id <> o.inquiry_id OR e.user_id <> o.user_id OR o.work_desc = ''"},
        {"archival references only for answered inquiries",
         "SELECT COUNT(*) FROM documents{Y} d LEFT JOIN inquiries{Y} i ON i.id = d.inquiry_id "
         "WHERE i.id IS NULL OR i.result_id = 0 OR d.fund_num IS NOT d.doc_num OR d.opis IS NOT d.doc_ext "
         "OR d.case_num = ''"},
        {"answered inquiries were opened by their executive",
         "SELECT COUNT(*) FROM inquiries{Y} WHERE result_id > 0 AND notified = 0"},
    };
    for (int year : {kToday.year() - 1, kToday.year()}) {
        for (const auto& r : rules) {
            SCOPED_TRACE(std::to_string(year) + ": " + r.rule);
            // Both placeholders are replaced in every rule, including rules that contain neither;
            // {Y} becomes both the table suffix and the four-digit year compared with
            // substr(reg_date).
            const QString sql = QString::fromUtf8(r.sql)
                                    .replace(QStringLiteral("{Y}"), QString::number(year))
                                    .replace(QStringLiteral("{TODAY}"), kTodayArg);
            EXPECT_EQ(count(sql), 0);
        }
    }

    // Organisations count the inquiries that name them.
    EXPECT_EQ(count(QStringLiteral(
                  "SELECT COUNT(*) FROM organisations o WHERE o.count <> "
                  "(SELECT COUNT(*) FROM inquiries%1 WHERE declarant = o.name) + "
                  "(SELECT COUNT(*) FROM inquiries%2 WHERE declarant = o.name)")
                  .arg(kToday.year() - 1)
                  .arg(kToday.year())),
              0);
    // Names with quotes and apostrophes are in the data on purpose.
    EXPECT_GT(count(QStringLiteral("SELECT COUNT(*) FROM inquiries%1 WHERE declarant LIKE '%\"%'").arg(kToday.year())), 0);
    // Inside SQL text, '' is an escaped single quote, so the pattern matches names that contain an
    // apostrophe.
    EXPECT_GT(count(QStringLiteral("SELECT COUNT(*) FROM organisations WHERE name LIKE '%''%'")), 0);

    // The journal shows every state: answered, late, overdue, due soon, unopened, on control.
    const QString y = QString::number(kToday.year());
    const qint64 total = count(QStringLiteral("SELECT COUNT(*) FROM inquiries%1").arg(y));
    const qint64 answered = count(QStringLiteral("SELECT COUNT(*) FROM inquiries%1 WHERE result_id > 0").arg(y));
    // Strictly between half and nine tenths of this year's inquiries must be answered. For
    // example, a total of 250 needs answered between 126 and 224.
    EXPECT_GT(answered * 10, total * 5);
    EXPECT_LT(answered * 10, total * 9);
    const struct {
        const char* what;
        const char* where;
    } states[] = {
        {"answered late", "result_id > 0 AND result_date > due_date"},
        {"open and overdue", "result_id = 0 AND due_date < '{TODAY}'"},
        {"open and due within the warning period",
         "result_id = 0 AND due_date >= '{TODAY}' AND julianday(due_date) - julianday('{TODAY}') <= "
         "(SELECT due_warn FROM v_inqtype k WHERE k.id = inquiry_type)"},
        {"not opened by the executive", "user_id IS NOT NULL AND notified = 0"},
        {"on control", "control = 1"},
        {"from an organisation", "declarant_contact IS NOT NULL"},
    };
    for (const auto& s : states) {
        SCOPED_TRACE(s.what);
        // Only {TODAY} is replaced here, because the year is already bound through %1 of the
        // surrounding query.
        const QString where = QString::fromUtf8(s.where).replace(QStringLiteral("{TODAY}"), kTodayArg);
        EXPECT_GT(count(QStringLiteral("SELECT COUNT(*) FROM inquiries%1 WHERE %2").arg(y, where)), 0);
    }
}

// Either means the word alone does not show a gender.
enum class Gender { Male, Female, Either };

// Classifies by ending only; a surname with none of these endings is Either and is left out of the
// comparison.
Gender surnameGender(const QString& s)
{
    for (const char* f : {"ова", "ева", "ёва", "ина", "ына", "ая"})
        if (s.endsWith(QString::fromUtf8(f)))
            return Gender::Female;
    for (const char* m : {"ов", "ев", "ёв", "ин", "ын", "ий", "ой", "ый"})
        if (s.endsWith(QString::fromUtf8(m)))
            return Gender::Male;
    return Gender::Either; // Шевчук, Седых
}

// Feminine patronymics end in "на" and masculine ones in "ич"; any other ending is Either.
Gender patronymicGender(const QString& p)
{
    if (p.endsWith(QStringLiteral("на")))
        return Gender::Female;
    if (p.endsWith(QStringLiteral("ич")))
        return Gender::Male;
    return Gender::Either;
}

TEST_F(DemoFolder, PersonalNamesAgreeInGender)
{
    int checked = 0;
    // Personal names come from the subjects of kinds with based_on = 1 and from declarants with no
    // organisation contact. UNION ALL keeps repeated names, so every row is checked.
    const QString sql = QStringLiteral(
        "SELECT subject FROM inquiries%1 i JOIN v_inqtype k ON k.id = i.inquiry_type WHERE k.based_on = 1 "
        "UNION ALL SELECT declarant FROM inquiries%1 WHERE declarant_contact IS NULL");
    for (int year : {kToday.year() - 1, kToday.year()}) {
        for (const QVariantList& row : m_db.rows(sql.arg(year))) {
            const QStringList parts = row[0].toString().split(QLatin1Char(' '));
            // Every name must split into exactly three words on single spaces: surname, given name
            // and patronymic.
            ASSERT_EQ(parts.size(), 3) << row[0].toString().toStdString();
            const Gender surname = surnameGender(parts[0]);
            const Gender patronymic = patronymicGender(parts[2]);
            // The patronymic must always show a gender, while the surname only has to agree when
            // it shows one.
            ASSERT_NE(patronymic, Gender::Either) << row[0].toString().toStdString();
            if (surname != Gender::Either) {
                EXPECT_EQ(surname, patronymic) << row[0].toString().toStdString();
            }
            ++checked;
        }
    }
    // With 400 inquiries, more than 200 names must be checked, so the test cannot pass on nearly
    // empty data.
    EXPECT_GT(checked, kInquiries / 2);
}

TEST_F(DemoFolder, FilesAreWhatTheProgramReads)
{
    for (const char* name : {"sqlite.sql", "sqlite_y.sql"}) {
        SCOPED_TRACE(name);
        // shippedFile reads the schema from the program's Qt resources; the files written to the
        // folder must equal them byte for byte.
        const QByteArray shipped = shippedFile(QStringLiteral(":/schema/") + QLatin1String(name));
        ASSERT_FALSE(shipped.isEmpty());
        EXPECT_EQ(fileBytes(s_folder->file(QStringLiteral("schema/") + QLatin1String(name))), shipped);
    }

    QStringList towns;
    for (const char* name : {"cities.dat", "regions.dat"}) {
        SCOPED_TRACE(name);
        const QByteArray raw = fileBytes(s_folder->file(QLatin1String(name)));
        ASSERT_TRUE(raw.endsWith("\r\n"));
        // Counting bare LF and bare CR against CR LF pairs rules out a stray single byte: both
        // counts equal the pair count only when they always come together.
        EXPECT_EQ(raw.count("\n"), raw.count("\r\n")) << "every line ends with CR LF";
        EXPECT_EQ(raw.count("\r"), raw.count("\r\n"));
        // No replacement character on decoding, and the original bytes back on re-encoding,
        // together show the file is code page 1251 text.
        const QString text = cp1251::decode(raw);
        EXPECT_FALSE(text.contains(QChar::ReplacementCharacter));
        EXPECT_EQ(cp1251::encode(text), raw) << "not code page 1251";
        // The final CR LF is cut before splitting so no empty last line appears. Lines must then
        // be non-empty, unique and at least 15 in number.
        const QStringList lines = text.left(text.size() - 2).split(QStringLiteral("\r\n"));
        EXPECT_GE(lines.size(), 15);
        EXPECT_FALSE(lines.contains(QString()));
        EXPECT_EQ(QSet<QString>(lines.begin(), lines.end()).size(), lines.size());
        if (QLatin1String(name) == QLatin1String("cities.dat"))
            towns = lines;
    }

    // Settings reads the ini file from the folder itself; the chosen city must be one of the lines
    // of cities.dat.
    const Settings ini(s_folder->path());
    EXPECT_EQ(ini.text(IniKey::Region), QStringLiteral("Тверская область"));
    EXPECT_EQ(ini.text(IniKey::LastUser), QStringLiteral("Администратор"));
    EXPECT_EQ(ini.text(IniKey::SqlDatabase), QStringLiteral("inquiry"));
    EXPECT_TRUE(towns.contains(ini.text(IniKey::City)));
    // The raw ini bytes must contain the region encoded in code page 1251, so the file is not
    // written in UTF-8.
    EXPECT_TRUE(fileBytes(ini.filePath()).contains(cp1251::encode(QStringLiteral("Тверская область"))));
}

TEST(DemoTool, SameSeedAndDayGiveTheSameFolder)
{
    // Folders a and b share seed 11 and differ only in path; c uses seed 12. Only the year tables
    // are compared.
    TempFolder a, b, c;
    ASSERT_EQ(buildFolder(a.path(), 11, 150).exitCode, 0);
    ASSERT_EQ(buildFolder(b.path(), 11, 150).exitCode, 0);
    ASSERT_EQ(buildFolder(c.path(), 12, 150).exitCode, 0);
    Database da, db, dc;
    da.open(a.file(QStringLiteral("inquiry.sdb")));
    db.open(b.file(QStringLiteral("inquiry.sdb")));
    dc.open(c.file(QStringLiteral("inquiry.sdb")));
    const QList<QVariantList> rows = yearRows(da);
    EXPECT_EQ(rows.size(), yearRows(db).size());
    EXPECT_TRUE(rows == yearRows(db));
    EXPECT_FALSE(rows == yearRows(dc));
}

TEST(DemoTool, SecondRunWithoutForceLeavesTheDatabaseAlone)
{
    TempFolder folder;
    ASSERT_EQ(buildFolder(folder.path(), 1, 50).exitCode, 0);
    const QString dbPath = folder.file(QStringLiteral("inquiry.sdb"));
    const QByteArray before = fileBytes(dbPath);
    const QByteArray iniBefore = fileBytes(folder.file(QStringLiteral("Inquiry.ini")));

    // A different seed on the second run would produce different rows, so unchanged bytes show the
    // existing database was not rewritten.
    const RunResult again = buildFolder(folder.path(), 2, 50);
    EXPECT_NE(again.exitCode, 0);
    EXPECT_TRUE(again.err.contains(QStringLiteral("inquiry.sdb"))) << again.err.toStdString();
    EXPECT_TRUE(again.err.contains(QStringLiteral("--force"))) << again.err.toStdString();
    EXPECT_EQ(fileBytes(dbPath), before);
    EXPECT_EQ(fileBytes(folder.file(QStringLiteral("Inquiry.ini"))), iniBefore);

    // With --force the folder is rebuilt from scratch: only the new rows are there.
    const RunResult forced = buildFolder(folder.path(), 2, 60, {QStringLiteral("--force")});
    ASSERT_EQ(forced.exitCode, 0) << forced.err.toStdString();
    Database db;
    db.open(dbPath);
    // 60, not 50 plus 60, shows the first run's rows are gone.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT (SELECT COUNT(*) FROM inquiries%1) + (SELECT COUNT(*) FROM inquiries%2)")
                            .arg(kToday.year() - 1)
                            .arg(kToday.year()))
                  .toInt(),
              60);
    // The user count equals the documented accounts, so the forced rebuild does not add the users
    // twice.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM v_user")).toInt(), int(std::size(kUsers)));
}

TEST(DemoTool, RefusesWhatItCannotDo)
{
    TempFolder tmp;
    tmp.write(QStringLiteral("file.txt"), "not a folder");
    // A path whose parent is a regular file, so the tool cannot create it as a folder.
    const QString underFile = tmp.file(QStringLiteral("file.txt/sub"));
    const struct {
        QStringList args;
        int exitCode;
        const char* message;
    } cases[] = {
        // A path beneath a regular file cannot be created even by root.
        {{underFile}, 1, "Не удалось создать папку"},
        {{tmp.file(QStringLiteral("file.txt"))}, 1, "Не удалось создать папку"},
        {{}, 2, "Не указана папка"},
        {{QStringLiteral("--inquiries"), QStringLiteral("много"), tmp.file(QStringLiteral("a"))}, 2, "Число обращений"},
        {{QStringLiteral("--inquiries=100001"), tmp.file(QStringLiteral("a"))}, 2, "Число обращений"},
        {{QStringLiteral("--inquiries=-1"), tmp.file(QStringLiteral("a"))}, 2, "Число обращений"},
        {{QStringLiteral("--seed"), QStringLiteral("x"), tmp.file(QStringLiteral("a"))}, 2, "Начальное число"},
        {{QStringLiteral("--today"), QStringLiteral("2026-13-01"), tmp.file(QStringLiteral("a"))}, 2, "дат"},
        {{QStringLiteral("--bogus"), tmp.file(QStringLiteral("a"))}, 2, "Неизвестный ключ"},
        {{tmp.file(QStringLiteral("a")), tmp.file(QStringLiteral("b"))}, 2, "несколько папок"},
    };
    // Folder creation failures exit with 1 and argument errors with 2, as the table sets; each
    // must also print its message to stderr.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const RunResult r = runDemo(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r.err.toStdString();
    }
    // Several refused cases name folder a, and none of them may create it.
    EXPECT_FALSE(QFileInfo::exists(tmp.file(QStringLiteral("a")))) << "a refused run creates nothing";
    EXPECT_EQ(fileBytes(tmp.file(QStringLiteral("file.txt"))), QByteArray("not a folder"));

    // --help exits with 0 and prints the usage to stdout, while refusals write to stderr.
    const RunResult help = runDemo({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains(QStringLiteral("--inquiries")));
    EXPECT_TRUE(help.out.contains(QStringLiteral("--force")));
}

} // namespace
} // namespace velmora
