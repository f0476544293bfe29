// Full disks and killed processes against every file the program replaces and against
// registration: whatever was stored before stays whole, and a failure is said, not swallowed.

#include "answers/RtfFiller.h"
#include "answers/TemplateStore.h"
#include "app/Clock.h"
#include "app/Error.h"
#include "app/IniFile.h"
#include "app/PlaceLists.h"
#include "data/office/Backup.h"
#include "data/DataModule.h"
#include "data/engine/Database.h"
#include "reports/Workbook.h"
#include "support/ChildProcess.h"
#include "support/OfficeTest.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <functional>

using namespace velmora;
using velmora::test::TempFolder;

namespace {

QString u8(const char* text) { return QString::fromUtf8(text); }

QStringList filesIn(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

// A file the program replaces, how it writes a new version of about `size` bytes (far more
// than the old one, so a small disk cannot take it), and how a reader tells a whole new
// version of that size from a broken one.
struct ReplacedFile {
    const char* title;
    const char* file; // in the base folder
    std::function<void(const TempFolder&, qsizetype size)> write;
    std::function<bool(const QByteArray&, qsizetype size)> wholeNewVersion;
};

// One byte a letter in code page 1251.
QString note(qsizetype size) { return QString(size, QChar(u'я')); }

// About 16 bytes a line.
QStringList placeList(qsizetype size)
{
    QStringList lines;
    for (qsizetype i = 0; i < size / 16; ++i)
        lines << u8("с. Новое %1").arg(i, 5);
    return lines;
}

bool isPlaceList(const QByteArray& bytes, qsizetype size)
{
    TempFolder check;
    check.write(QStringLiteral("list.dat"), bytes);
    QStringList lines;
    return loadPlaceList(check.file(QStringLiteral("list.dat")), &lines) && lines == placeList(size);
}

const QString kAnswer = QStringLiteral("Ответы/2026/Обращение/15.rtf");
const QByteArray kTemplate = "{\\rtf1\\ansi\\ansicpg1251 \\{\\{FIO\\}\\}\\par}";

const ReplacedFile kReplacedFiles[] = {
    {"profile", "Inquiry.ini",
     [](const TempFolder& f, qsizetype size) {
         IniFile ini = IniFile::load(f.file(QStringLiteral("Inquiry.ini")));
         ini.writeString(QStringLiteral("COMMON"), QStringLiteral("Note"), note(size));
         ini.save(f.file(QStringLiteral("Inquiry.ini")));
     },
     [](const QByteArray& b, qsizetype size) {
         const IniFile ini = IniFile::fromBytes(b);
         return ini.readString(QStringLiteral("COMMON"), QStringLiteral("Note")) == note(size)
             && ini.readString(QStringLiteral("SQL"), QStringLiteral("database")) == QStringLiteral("office");
     }},
    {"towns", "cities.dat",
     [](const TempFolder& f, qsizetype size) { savePlaceLists(f.path(), PlaceLists{placeList(size), {u8("Район")}}); },
     isPlaceList},
    // towns are written first and fit; the districts after them do not
    {"districts", "regions.dat",
     [](const TempFolder& f, qsizetype size) { savePlaceLists(f.path(), PlaceLists{{u8("г. Тверь")}, placeList(size)}); },
     isPlaceList},
    // a letter is about 11 bytes a Cyrillic letter of the values (\uN and its fallback)
    {"answer letter", "Ответы/2026/Обращение/15.rtf",
     [](const TempFolder& f, qsizetype size) {
         RtfFiller filler;
         filler.setVariable(QStringLiteral("FIO"), note(size / 11));
         filler.fillFile(f.file(QStringLiteral("answer.rtf")), f.file(kAnswer));
     },
     [](const QByteArray& b, qsizetype size) {
         return b.startsWith("{\\rtf1") && b.endsWith("\\par}") && b.count("\\u1103") == size / 11;
     }},
    // random digits, so that the packed workbook is about as large as its text
    {"report workbook", "Отчёт.xlsx",
     [](const TempFolder& f, qsizetype size) {
         auto wb = Workbook::blank();
         QRandomGenerator digits(1);
         for (int row = 1; row <= size / 40; ++row)
             for (int col = 1; col <= 4; ++col)
                 wb->setText(row, col, QString::number(digits.generate64(), 36));
         wb->save(f.file(QStringLiteral("Отчёт.xlsx")));
     },
     [](const QByteArray& b, qsizetype) {
         try {
             return Workbook::fromBytes(b, QStringLiteral("check")) != nullptr;
         } catch (const Error&) {
             return false;
         }
     }},
};

// What each file holds before: small, so that it fits the small disk of the tests.
const std::pair<QString, QByteArray> kOldFiles[] = {
    {QStringLiteral("Inquiry.ini"), "[SQL]\r\ndatabase=office\r\n[COMMON]\r\nLastUser=clerk\r\n"},
    {QStringLiteral("cities.dat"), "\xe3. \xd2\xe2\xe5\xf0\xfc\r\n"}, // "г. Тверь" as the towns saved first
    {QStringLiteral("regions.dat"), "\xd0\xe0\xe9\xee\xed\r\n"},
    {kAnswer, "{\\rtf1 old answer\\par}"},
    {QStringLiteral("Отчёт.xlsx"), "an earlier report"},
    {QStringLiteral("answer.rtf"), kTemplate},
};

QString fileOf(const ReplacedFile& c) { return QString::fromUtf8(c.file); }

void makeOldFiles(const TempFolder& folder)
{
    QDir().mkpath(folder.file(QStringLiteral("Ответы/2026/Обращение")));
    for (const auto& [name, bytes] : kOldFiles)
        folder.write(name, bytes);
}

// Runs `write` over and over in a child killed at random moments, from before its first write
// to a few writes on; the range grows while no kill has come after a whole write, since a
// loaded disk may sync slowly. After each kill the file must be the old one or a whole new one.
void killAtRandomMoments(QRandomGenerator& random, const std::function<void()>& write, qint64 writeUs,
                         const std::function<QByteArray()>& read, const QByteArray& old,
                         const std::function<bool(const QByteArray&)>& wholeNewVersion)
{
    int rounds = 0;
    int killedMidway = 0;
    for (; rounds < 8 || (killedMidway == rounds && rounds < 20); ++rounds) {
        const qint64 range = std::max<qint64>(writeUs, 1000) * 3 << std::max(0, rounds - 7);
        const auto delay = std::chrono::microseconds(random.bounded(qint64(0), range));
        SCOPED_TRACE(delay.count());
        const bool killed = velmora::test::killAfter([&] {
            for (;;)
                write();
        }, delay);
        ASSERT_TRUE(killed) << "the writer ended on its own";
        const QByteArray now = read();
        const bool wholeNew = wholeNewVersion(now);
        EXPECT_TRUE(now == old || wholeNew) << "size " << now.size();
        if (!wholeNew)
            ++killedMidway;
    }
    EXPECT_LT(killedMidway, rounds) << "no kill came after a whole write";
}

qint64 microsecondsOf(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1000;
}

} // namespace

// A disk that fills while a file is replaced: the old file stays byte for byte, no temporary
// file is left, and the caller hears of it in Russian.
TEST(ReplacedFiles, FullDiskKeepsTheOldFileAndSaysSo)
{
    // The child may write 4 KiB per file. A new version smaller than Qt's write buffer
    // reaches the disk only at the final flush; a larger one fails while it is written.
    struct Size { const char* title; qsizetype size; };
    const Size sizes[] = {{"fails at the final flush", 10000}, {"fails while writing", 300000}};
    for (const ReplacedFile& c : kReplacedFiles) {
        for (const Size& s : sizes) {
            SCOPED_TRACE(std::string(c.title) + ", " + s.title);
            TempFolder folder;
            makeOldFiles(folder);
            const QStringList before = filesIn(folder.path());
            const QString outcome = velmora::test::inChild([&]() -> QString {
                if (!velmora::test::limitFileSize(4096))
                    return QStringLiteral("setrlimit failed");
                try {
                    c.write(folder, s.size);
                } catch (const Error& e) {
                    return e.text();
                }
                return QStringLiteral("written");
            });
            // the workbook's own writer names the book; every other file goes through one helper
            EXPECT_TRUE(outcome.startsWith(u8("Не удалось записать файл")) || outcome.startsWith(u8("Не удалось записать книгу")))
                << outcome.toStdString();
            EXPECT_TRUE(outcome.contains(u8("превышен допустимый размер")) || outcome.contains(QStringLiteral("File too large")))
                << outcome.toStdString();
            const QString name = fileOf(c);
            for (const auto& [old, bytes] : kOldFiles) {
                if (old == name) {
                    EXPECT_EQ(folder.read(name), bytes);
                }
            }
            EXPECT_EQ(filesIn(folder.path()), before);
        }
    }
}

// A process killed at a random moment while it replaces a file, again and again: the file is
// always either the old one or a whole new one, never half of either.
TEST(ReplacedFiles, KillAtAnyMomentLeavesTheOldFileOrTheWholeNewOne)
{
    constexpr qsizetype kKillSize = 100000;
    QRandomGenerator random(18); // fixed, so a failure repeats
    for (const ReplacedFile& c : kReplacedFiles) {
        SCOPED_TRACE(c.title);
        TempFolder folder;
        makeOldFiles(folder);
        const QString name = fileOf(c);
        QByteArray old;
        for (const auto& [n, bytes] : kOldFiles)
            if (n == name)
                old = bytes;
        qint64 writeUs = 0;
        {
            TempFolder scratch;
            makeOldFiles(scratch);
            writeUs = microsecondsOf([&] { c.write(scratch, kKillSize); });
        }
        killAtRandomMoments(
            random, [&] { c.write(folder, kKillSize); }, writeUs, [&] { return folder.read(name); }, old,
            [&](const QByteArray& now) { return c.wholeNewVersion(now, kKillSize); });
    }
}

// The copy of the database made at close, killed at random moments: the last copy stays, or
// the new one is there whole.
TEST(ReplacedFiles, KillDuringTheCopyAtCloseLeavesTheLastCopyOrAWholeNewOne)
{
    TempFolder folder;
    const QString source = folder.file(QStringLiteral("inquiry.sdb"));
    constexpr int kRows = 300;
    {
        Database db;
        db.open(source);
        db.exec(QStringLiteral("CREATE TABLE probe (t TEXT)"));
        db.exec(QStringLiteral("INSERT INTO probe SELECT hex(randomblob(1000)) FROM (WITH RECURSIVE n(i) AS "
                               "(SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) SELECT i FROM n)").arg(kRows));
    }
    const QByteArray old = "the last good copy";
    folder.write(QStringLiteral("Backup/inquiry.sdb"), old);
    Database db;
    db.open(source);
    const qint64 copyUs = microsecondsOf([&] { backup::copyToFolder(db, folder.file(QStringLiteral("scratch"))); });
    const auto wholeCopy = [&](const QByteArray& bytes) {
        TempFolder check;
        check.write(QStringLiteral("copy.sdb"), bytes);
        try {
            Database copy;
            copy.open(check.file(QStringLiteral("copy.sdb")));
            return copy.scalar(QStringLiteral("PRAGMA integrity_check")).toString() == QStringLiteral("ok")
                && copy.scalar(QStringLiteral("SELECT COUNT(*) FROM probe")).toInt() == kRows;
        } catch (const Error&) {
            return false;
        }
    };
    QRandomGenerator random(18);
    killAtRandomMoments(
        random, [&] { backup::copyToFolder(db, folder.file(QStringLiteral("Backup"))); }, copyUs,
        [&] { return folder.read(QStringLiteral("Backup/inquiry.sdb")); }, old, wholeCopy);
}

namespace {

// A new office signed in as the administrator.
class SignedInOffice : public velmora::test::OfficeTest {
protected:
    void SetUp() override
    {
        OfficeTest::SetUp();
        dm->values().user = CurrentUser{1, u8("Администратор"), RoleAdministrator};
        dm->setBusyRetryDelay(5);
    }

    static void registerOne(DataModule& m, const QString& subject)
    {
        m.SetInquiryKind(1);
        m.NewInquiry();
        m.zInquiry->setValue(QStringLiteral("inquiry_type"), 1);
        m.zInquiry->setValue(QStringLiteral("subject"), subject);
        m.zInquiry->post();
    }

    static QString subject(int i) { return u8("Справка о стаже № %1 ").arg(i) + QString(1500, QChar(u'ж')); }

    // Registers until a post fails; then checks, from a connection of its own, that every
    // inquiry stored before is there and whole. Returns "<stored> <check>|<message>".
    static QString registerUntilFull(DataModule& m, const QString& dbPath)
    {
        int stored = 0;
        QString message;
        for (; stored < 2000; ++stored) {
            try {
                registerOne(m, subject(stored));
            } catch (const Error& e) {
                message = e.text();
                break;
            }
        }
        if (m.zInquiry->state() != Dataset::State::Insert || m.zInquiry->text(QStringLiteral("subject")) != subject(stored))
            return QStringLiteral("the card lost the record it could not store");
        Database check;
        check.open(dbPath);
        const QString integrity = check.scalar(QStringLiteral("PRAGMA integrity_check")).toString();
        const int rows = check.scalar(QStringLiteral("SELECT COUNT(*) FROM inquiries2026 WHERE length(subject) > 1500")).toInt();
        return QStringLiteral("%1 %2 %3|%4").arg(stored).arg(rows).arg(integrity, message);
    }
};

} // namespace

// The database file may not grow (a quota, a file-size limit): the post fails in Russian, the
// card keeps the record, and every inquiry stored before stays.
TEST_F(SignedInOffice, RegistrationAtAFileSizeLimitKeepsEveryStoredInquiry)
{
    const QString db = folder.file(QStringLiteral("inquiry.sdb"));
    const qint64 limit = QFileInfo(db).size() + 64 * 1024;
    const QString outcome = velmora::test::inChild([&]() -> QString {
        if (!velmora::test::limitFileSize(rlim_t(limit)))
            return QStringLiteral("setrlimit failed");
        return registerUntilFull(*dm, db);
    }, 120000);
    const QStringList parts = outcome.split(u'|');
    ASSERT_EQ(parts.size(), 2) << outcome.toStdString();
    const QStringList counts = parts[0].split(u' ');
    ASSERT_EQ(counts.size(), 3) << outcome.toStdString();
    EXPECT_GT(counts[0].toInt(), 0);
    EXPECT_EQ(counts[1], counts[0]) << "stored before the failure and found after it";
    EXPECT_EQ(counts[2], QStringLiteral("ok"));
    EXPECT_TRUE(parts[1].startsWith(u8("Ошибка чтения или записи файла базы данных")) || parts[1].startsWith(u8("Нет места на диске")))
        << parts[1].toStdString();

    Database after;
    after.open(db);
    EXPECT_EQ(after.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    EXPECT_EQ(after.scalar(QStringLiteral("SELECT COUNT(*) FROM inquiries2026")).toInt(), counts[0].toInt());
}

// The engine's own "disk full": the office's folder on a small file system that fills up.
// The post fails with the Russian "no space" sentence, and once space is freed the record the
// card kept goes in after the others.
TEST_F(SignedInOffice, RegistrationOnAFullFileSystemSaysSoAndTheKeptRecordGoesInOnceThereIsSpace)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small file system needs root";
    dm.reset();
    const QString disk = folder.file(QStringLiteral("disk"));
    ASSERT_TRUE(QDir().mkpath(disk));
    const QString outcome = velmora::test::inChild([&]() -> QString {
        if (const QString why = velmora::test::mountSmallDisk(disk, 1024 * 1024); !why.isEmpty())
            return QStringLiteral("skip|") + why;
        for (const QString& name : QDir(folder.path()).entryList(QDir::Files))
            if (!QFile::copy(folder.file(name), disk + QLatin1Char('/') + name))
                return QStringLiteral("copy failed");
        QDir().mkpath(disk + QStringLiteral("/schema"));
        for (const QString& name : QDir(folder.file(QStringLiteral("schema"))).entryList(QDir::Files))
            QFile::copy(folder.file(QStringLiteral("schema/") + name), disk + QStringLiteral("/schema/") + name);
        DataModule m(disk);
        m.DataModuleCreate();
        m.values().user = CurrentUser{1, u8("Администратор"), RoleAdministrator};
        m.setBusyRetryDelay(5);
        // leave about 160 KiB for the database to grow into
        {
            QFile filler(disk + QStringLiteral("/filler"));
            filler.open(QIODevice::WriteOnly);
            const QByteArray block(4096, 'x');
            while (filler.write(block) == block.size() && filler.flush()) {
            }
            filler.close();
            filler.resize(filler.size() - 160 * 1024);
        }
        const QString result = registerUntilFull(m, disk + QStringLiteral("/inquiry.sdb"));
        QFile::remove(disk + QStringLiteral("/filler"));
        try {
            m.zInquiry->post();
        } catch (const Error& e) {
            return result + QStringLiteral("|after freeing space: ") + e.text();
        }
        Database check;
        check.open(disk + QStringLiteral("/inquiry.sdb"));
        return result + QStringLiteral("|") + check.scalar(QStringLiteral("SELECT COUNT(*) FROM inquiries2026")).toString();
    }, 120000);
    if (outcome.startsWith(QLatin1String("skip|")))
        GTEST_SKIP() << outcome.mid(5).toStdString();
    const QStringList parts = outcome.split(u'|');
    ASSERT_EQ(parts.size(), 3) << outcome.toStdString();
    const QStringList counts = parts[0].split(u' ');
    ASSERT_EQ(counts.size(), 3) << outcome.toStdString();
    EXPECT_GT(counts[0].toInt(), 0);
    EXPECT_EQ(counts[1], counts[0]);
    EXPECT_EQ(counts[2], QStringLiteral("ok"));
    EXPECT_TRUE(parts[1].startsWith(u8("Нет места на диске для записи в базу данных"))) << parts[1].toStdString();
    EXPECT_EQ(parts[2].toInt(), counts[0].toInt() + 1) << parts[2].toStdString();
}

// The template cache on a full disk: the answer is not made from a file cut short, the
// failure is said, and the template itself stays stored.
TEST_F(SignedInOffice, TemplateCacheOnAFullDiskIsNotTakenCutShort)
{
    const QByteArray rtf = "{\\rtf1\\ansi " + QByteArray(20000, 'x') + "\\par}";
    folder.write(QStringLiteral("Ответ.rtf"), rtf);
    TemplateStore store(*dm);
    store.AddTemplateFromFile(folder.file(QStringLiteral("Ответ.rtf")));
    const QString cache = store.AnswerTemplateFile();
    folder.write(QDir(folder.path()).relativeFilePath(cache), rtf.left(100)); // cut short before
    const QString outcome = velmora::test::inChild([&]() -> QString {
        if (!velmora::test::limitFileSize(4096))
            return QStringLiteral("setrlimit failed");
        try {
            return QStringLiteral("taken: ") + store.AnswerTemplateFile();
        } catch (const Error& e) {
            return e.text();
        }
    });
    EXPECT_TRUE(outcome.startsWith(u8("Не удалось записать файл"))) << outcome.toStdString();
    EXPECT_EQ(dm->db().scalar(QStringLiteral("SELECT template FROM templates")).toByteArray(), rtf);
    EXPECT_EQ(store.AnswerTemplateFile(), cache); // with space again, it is written whole
    QFile f(cache);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), rtf);
}
