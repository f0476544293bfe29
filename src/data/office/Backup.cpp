#include "data/office/Backup.h"

#include "data/history/ChangeHistory.h"

#include "app/Error.h"
#include "app/Platform.h"
#include "app/Settings.h"
#include "data/engine/Database.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace velmora::backup {

namespace {

const QString kAnswersFolder = QStringLiteral("Ответы");

struct ArchiveWriter {
    archive* a = archive_write_new();
    ~ArchiveWriter() { archive_write_free(a); }
};

struct ArchiveReader {
    archive* a = archive_read_new();
    ~ArchiveReader() { archive_read_free(a); }
};

QString archiveError(archive* a)
{
    const char* text = archive_error_string(a);
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("неизвестная ошибка архиватора");
}

// The change history's head as a copy holds it, empty when the database keeps no history.
QString historyHead(Database& copy)
{
    return copy.tableExists(QStringLiteral("history")) ? history::head(copy).text() : QString();
}

struct Item {
    QString source; // file on disk, empty for a folder
    QString name;   // name in the archive
};

void writeItem(archive* a, const Item& item)
{
    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), archive_entry_free);
    const QByteArray name = item.name.toUtf8();
    archive_entry_set_pathname_utf8(entry.get(), name.constData());
    const QFileInfo info(item.source);
    archive_entry_set_mtime(entry.get(), info.lastModified().toSecsSinceEpoch(), 0);
    if (info.isDir()) {
        archive_entry_set_filetype(entry.get(), AE_IFDIR);
        archive_entry_set_perm(entry.get(), 0755);
        if (archive_write_header(a, entry.get()) != ARCHIVE_OK)
            throw Error(archiveError(a));
        return;
    }
    QFile file(item.source);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Не удалось прочитать файл %1: %2").arg(item.source, file.errorString()));
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), 0644);
    archive_entry_set_size(entry.get(), file.size());
    if (archive_write_header(a, entry.get()) != ARCHIVE_OK)
        throw Error(archiveError(a));
    QByteArray chunk;
    while (!(chunk = file.read(1 << 16)).isEmpty()) {
        if (archive_write_data(a, chunk.constData(), size_t(chunk.size())) != chunk.size())
            throw Error(archiveError(a));
    }
    if (file.error() != QFileDevice::NoError)
        throw Error(QStringLiteral("Не удалось прочитать файл %1: %2").arg(item.source, file.errorString()));
}

// --- work files of an archive -----------------------------------------------------------------

// When this process started: leftovers older than that belong to an earlier run.
const QDateTime kProcessStarted = QDateTime::currentDateTimeUtc();

const QString kWorkPrefix = QStringLiteral("velmora-archive-");
const QString kWorkLock = QStringLiteral("owner.lock");
const QString kWorkArchive = QStringLiteral("archive.txt");

// The temporary folder of one archive (the database copy goes there), locked by its process and
// naming the partial archive, so that a later run can tell a killed run's leftovers from a live one's.
class WorkFolder {
public:
    WorkFolder() : m_dir(QDir::tempPath() + QLatin1Char('/') + kWorkPrefix + QStringLiteral("XXXXXX")), m_lock(filePath(kWorkLock))
    {
        if (!m_dir.isValid())
            throw Error(QStringLiteral("Не удалось создать временную папку для копии базы данных."));
        m_lock.setStaleLockTime(0); // held as long as the process lives, however long
        m_lock.tryLock(0);
    }
    ~WorkFolder() { m_lock.unlock(); }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }
    void recordArchive(const QString& partial)
    {
        QFile f(filePath(kWorkArchive));
        if (f.open(QIODevice::WriteOnly))
            f.write(partial.toUtf8());
    }

private:
    QTemporaryDir m_dir;
    QLockFile m_lock;
};

// A killed archive leaves its database copy in the temporary folder and its partial archive
// beside the target. Removed at the next archive: work folders whose owner process is gone.
void removeLeftoversOfKilledArchives()
{
    const QDir temp(QDir::tempPath());
    const auto folders = QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden;
    for (const QFileInfo& f : temp.entryInfoList({kWorkPrefix + QLatin1Char('*')}, folders)) {
        if (f.isSymLink())
            continue;
        const QDir work(f.absoluteFilePath());
        if (QFileInfo::exists(work.filePath(kWorkLock))) {
            QLockFile owner(work.filePath(kWorkLock));
            owner.setStaleLockTime(0);
            if (!owner.tryLock(0))
                continue; // another archive is being written right now
            owner.unlock();
        } else if (f.lastModified().toUTC() >= kProcessStarted) {
            continue; // made a moment ago, its owner about to lock it
        }
        QFile record(work.filePath(kWorkArchive));
        if (record.open(QIODevice::ReadOnly)) {
            const QFileInfo partial(QString::fromUtf8(record.readAll()));
            record.close();
            if (partial.fileName().endsWith(QLatin1String(".part")) && partial.isFile())
                QFile::remove(partial.absoluteFilePath());
        }
        QDir(work).removeRecursively();
    }
    // Earlier versions left unlocked copies under the tool's name; a check's folder (check.*)
    // of another run is no leftover.
    for (const QFileInfo& f : temp.entryInfoList({QStringLiteral("velmora-backup-*")}, folders)) {
        const QDir old(f.absoluteFilePath());
        if (f.isSymLink() || f.lastModified().toUTC() >= kProcessStarted
            || !old.entryList({QStringLiteral("check.*")}, QDir::Files).isEmpty()
            || old.entryList({QStringLiteral("*.sdb"), QStringLiteral("*.dump")}, QDir::Files).isEmpty())
            continue;
        QDir(old).removeRecursively();
    }
}

// Every file of the work folder that a signal may catch half-written, and the partial archive.
platform::RemovedOnInterrupt removedOnInterrupt(const WorkFolder& work, const QString& dbName, const QString& partial)
{
    const QString copy = work.filePath(dbName);
    return platform::RemovedOnInterrupt(
        {copy, copy + QStringLiteral("-journal"), work.filePath(kHistoryHeadEntry), work.filePath(kWorkArchive),
         work.filePath(kWorkLock), partial},
        {work.path()});
}

// --- the backup folder ---------------------------------------------------------------------------

QString absoluteBase(const QString& baseFolder)
{
    return QDir::cleanPath(QFileInfo(baseFolder).absoluteFilePath());
}

// BackupPath as a folder: empty means "Backup" in the base folder, a relative one is taken
// from the base folder (once).
QString resolvedBackupFolder(const QString& configured, const QString& baseFolder)
{
    const QString base = absoluteBase(baseFolder);
    QString folder = configured.trimmed();
    if (folder.isEmpty())
        folder = QStringLiteral("Backup");
    if (QFileInfo(folder).isRelative())
        folder = QDir(base).filePath(folder);
    return QDir::cleanPath(folder);
}

bool sameFolder(const QString& a, const QString& b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    const QString cb = QFileInfo(b).canonicalFilePath();
    if (!ca.isEmpty() && !cb.isEmpty())
        return ca == cb;
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) == QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

QString officeFolderRefusal(const QString& folder, const QString& baseFolder)
{
    return QStringLiteral("Папка резервных копий %1 совпадает с папкой базы данных: копия заменила бы рабочий файл "
                          "базы, с которым работают другие рабочие места. Укажите другую папку, например %2.")
        .arg(QDir::toNativeSeparators(folder), QDir::toNativeSeparators(resolvedBackupFolder(QString(), baseFolder)));
}

// The copy at close lands on the live database file itself (the office folder, a link to it):
// another workstation with the file open would fail every later write.
void refuseLiveDatabase(Database& db, const QString& target)
{
    const QString file = db.engine().databaseFile();
    if (file.isEmpty())
        return; // a server's database is no file here
    const QString live = QFileInfo(file).canonicalFilePath();
    if (!live.isEmpty() && QFileInfo(target).canonicalFilePath() == live)
        throw Error(officeFolderRefusal(QFileInfo(target).absolutePath(), QFileInfo(db.path()).absolutePath()));
}

} // namespace

QString backupFolderProblem(const QString& configured, const QString& baseFolder)
{
    const QString folder = resolvedBackupFolder(configured, baseFolder);
    if (sameFolder(folder, absoluteBase(baseFolder)))
        return officeFolderRefusal(folder, baseFolder);
    return {};
}

QString backupFolder(const QString& baseFolder)
{
    const QString base = absoluteBase(baseFolder);
    // Read without the key's default: an empty or missing key means the default folder.
    const QString configured = Settings(base).read().text(IniKey::BackupPath);
    const QString problem = backupFolderProblem(configured, base);
    if (!problem.isEmpty())
        throw Error(problem);
    return resolvedBackupFolder(configured, base);
}

bool makeArchive(Database& db, const QString& baseFolder, const QString& archivePath, const Progress& progress)
{
    const QString suffix = QFileInfo(archivePath).suffix().toLower();
    if (suffix != QLatin1String("zip") && suffix != QLatin1String("7z"))
        throw Error(QStringLiteral("Архив должен называться *.zip или *.7z: %1").arg(archivePath));
    removeLeftoversOfKilledArchives();
    WorkFolder work;
    const QString dbName = db.engine().copyFileName();
    const QString partial = archivePath + QStringLiteral(".part");
    work.recordArchive(partial);
    const platform::RemovedOnInterrupt cleanUp = removedOnInterrupt(work, dbName, partial);
    const QString dbCopy = work.filePath(dbName);
    QList<Item> items{{dbCopy, dbName}};
    // The change history's head as the copy holds it: dropping the newest history rows later
    // leaves no break in the chain, but they no longer reach this head.
    const QString head = db.engine().writeCopy(dbCopy, historyHead);
    if (!head.isEmpty()) {
        const QString headFile = work.filePath(kHistoryHeadEntry);
        QFile f(headFile);
        if (!f.open(QIODevice::WriteOnly) || f.write((head + QLatin1Char('\n')).toUtf8()) < 0)
            throw Error(QStringLiteral("Не удалось записать вершину цепочки истории: %1").arg(f.errorString()));
        f.close();
        items << Item{headFile, kHistoryHeadEntry};
    }
    const QDir base(QFileInfo(baseFolder).absoluteFilePath());
    for (const char* f : {"Inquiry.ini", "cities.dat", "regions.dat", "president.xlsx", "report_y.xlsx", "table.html"}) {
        const QString path = base.filePath(QString::fromLatin1(f));
        if (QFileInfo(path).isFile())
            items << Item{path, QString::fromLatin1(f)};
    }
    const QString answers = base.filePath(kAnswersFolder);
    if (QFileInfo(answers).isDir()) {
        items << Item{answers, kAnswersFolder};
        QDirIterator it(answers, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        QList<Item> tree;
        while (it.hasNext()) {
            const QString path = it.next();
            tree << Item{path, kAnswersFolder + QLatin1Char('/') + QDir(answers).relativeFilePath(path)};
        }
        std::sort(tree.begin(), tree.end(), [](const Item& x, const Item& y) { return x.name < y.name; });
        items += tree;
    }

    // The 7z writer converts names through the C library's character type and, when it cannot,
    // stores the entry without a name and still reports success.
    if (!platform::codesetIsUtf8()) {
        for (const Item& item : items)
            for (const QChar c : item.name)
                if (c.unicode() > 0x7f)
                    throw Error(QStringLiteral("Не удалось записать резервную копию %1: имя «%2» нельзя сохранить "
                                               "в архиве, потому что в системе не задана кодировка UTF-8 "
                                               "(переменные LANG, LC_ALL).")
                                    .arg(archivePath, item.name));
    }

    // Written beside the target and renamed when whole: a failed or cancelled archive leaves
    // neither a partial file nor a damaged earlier one.
    QFile::remove(partial);
    bool cancelled = false;
    try {
        ArchiveWriter w;
        if (suffix == QLatin1String("zip")) {
            archive_write_set_format_zip(w.a);
            archive_write_set_options(w.a, "hdrcharset=UTF-8");
        } else {
            archive_write_set_format_7zip(w.a);
        }
        if (archive_write_open_filename(w.a, QFile::encodeName(partial).constData()) != ARCHIVE_OK)
            throw Error(archiveError(w.a));
        for (int i = 0; i < items.size(); ++i) {
            if (progress && !progress(i, items.size())) {
                cancelled = true;
                break;
            }
            writeItem(w.a, items[i]);
        }
        if (!cancelled) {
            if (archive_write_close(w.a) != ARCHIVE_OK)
                throw Error(archiveError(w.a));
            if (progress)
                progress(items.size(), items.size());
        }
    } catch (const Error& e) {
        QFile::remove(partial);
        throw Error(QStringLiteral("Не удалось записать резервную копию %1: %2").arg(archivePath, e.text()));
    }
    if (cancelled) {
        QFile::remove(partial);
        return false;
    }
    // in one step, so that an earlier archive is never gone before the new one is in place
    if (!platform::renameOver(partial, archivePath)) {
        QFile::remove(partial);
        throw Error(QStringLiteral("Не удалось записать резервную копию %1: файл нельзя заменить.").arg(archivePath));
    }
    return true;
}

QString copyToFolder(Database& db, const QString& folder)
{
    if (!QDir().mkpath(folder))
        throw Error(QStringLiteral("Не удалось создать папку резервных копий %1.").arg(folder));
    const QString target = QDir(folder).filePath(db.engine().copyFileName());
    refuseLiveDatabase(db, target);
    // Written beside the last good copy, which it replaces only when whole.
    const QString partial = target + QStringLiteral(".part");
    try {
        const platform::RemovedOnInterrupt cleanUp({partial, partial + QStringLiteral("-journal")}, {});
        db.engine().writeCopy(partial);
    } catch (const DamagedCopy& e) {
        // A damaged snapshot is kept for a look, never put in place of the last good copy.
        if (QFileInfo::exists(partial)) {
            QFile::remove(target + QStringLiteral(".bad"));
            QFile::rename(partial, target + QStringLiteral(".bad"));
        }
        throw Error(QStringLiteral("Копия базы данных в папке %1 не обновлена: %2").arg(folder, e.text()));
    } catch (const Error& e) {
        // Cut short (a full disk): nothing of it is worth keeping, and it would only take space.
        QFile::remove(partial);
        QFile::remove(partial + QStringLiteral("-journal"));
        throw Error(QStringLiteral("Копия базы данных в папке %1 не обновлена: %2").arg(folder, e.text()));
    }
    // in one step: removing the last good copy first would leave none if we stopped in between
    if (!platform::renameOver(partial, target))
        throw Error(QStringLiteral("Копия базы данных в папке %1 не обновлена: файл %2 нельзя заменить.").arg(folder, target));
    return target;
}

Verification verifyArchive(const QString& archivePath)
{
    ArchiveReader r;
    archive_read_support_format_zip(r.a);
    archive_read_support_format_7zip(r.a);
    archive_read_support_filter_all(r.a);
    if (archive_read_open_filename(r.a, QFile::encodeName(archivePath).constData(), 1 << 16) != ARCHIVE_OK)
        throw Error(QStringLiteral("Не удалось открыть архив %1: %2").arg(archivePath, archiveError(r.a)));
    QTemporaryDir work;
    Verification v;
    QString extracted;
    archive_entry* entry = nullptr;
    int rc;
    // A warning (a name the C library's character type cannot show) is no damage by itself; the
    // entry is read by its UTF-8 name, and an entry without one is.
    while ((rc = archive_read_next_header(r.a, &entry)) == ARCHIVE_OK || rc == ARCHIVE_WARN) {
        const char* utf8 = archive_entry_pathname_utf8(entry);
        const char* raw = archive_entry_pathname(entry);
        const QString name = utf8 ? QString::fromUtf8(utf8) : raw ? QString::fromLocal8Bit(raw) : QString();
        if (name.isEmpty())
            throw Error(QStringLiteral("Архив %1 повреждён: в нём есть файл без читаемого имени (%2).")
                            .arg(archivePath, archiveError(r.a)));
        v.entries << name + QLatin1Char('\t') + QString::number(archive_entry_size(entry));
        const bool database = databasecopy::isCopyName(name);
        if (v.database.isEmpty() && !name.contains(QLatin1Char('/')) && database) {
            v.database = name;
            extracted = work.filePath(QStringLiteral("check.") + QFileInfo(name).suffix());
            QFile out(extracted);
            if (!out.open(QIODevice::WriteOnly))
                throw Error(QStringLiteral("Не удалось распаковать базу данных: %1").arg(out.errorString()));
            char buf[1 << 16];
            la_ssize_t n;
            while ((n = archive_read_data(r.a, buf, sizeof buf)) > 0)
                out.write(buf, n);
            if (n < 0)
                throw Error(QStringLiteral("Архив %1 повреждён: %2").arg(archivePath, archiveError(r.a)));
        } else if (name == kHistoryHeadEntry) {
            char buf[256];
            const la_ssize_t n = archive_read_data(r.a, buf, sizeof buf);
            if (n > 0)
                v.historyHead = QString::fromUtf8(buf, int(n)).trimmed();
        } else {
            archive_read_data_skip(r.a);
        }
    }
    if (rc != ARCHIVE_EOF)
        throw Error(QStringLiteral("Архив %1 повреждён: %2").arg(archivePath, archiveError(r.a)));
    if (!extracted.isEmpty())
        v.integrityCheck = databasecopy::check(extracted);
    return v;
}

} // namespace velmora::backup
