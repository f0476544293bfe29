#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace velmora {

class Database;

// Backups of an office: an archive of the database and the answers folder, the copy of the
// database made at every close, and the check of an archive. Every database copy is a snapshot
// through the engine's online backup (on a server, pg_dump's), so a transaction another
// workstation is writing is never caught half way; every file is written under a temporary name and renamed only when whole.
namespace backup {

// The archive entry that records the change history's head ("N:HASH") of the snapshot.
inline const QString kHistoryHeadEntry = QStringLiteral("history-head.txt");

// Called with the number of entries written and the total; returning false cancels.
using Progress = std::function<bool(int done, int total)>;

// Writes a .zip or .7z (by the name's extension) holding the database snapshot under the
// database file's name, the answers folder as "Ответы/...", Inquiry.ini, the place lists and the
// report templates of the base folder. Names are stored as UTF-8. An existing archive is
// replaced. Throws Error (nothing left behind) on failure; returns false when cancelled.
// On a server the database entry is pg_dump's custom-format dump, "<database>.dump" (read back
// with pg_restore); pg_dump missing or failing is such an Error.
bool makeArchive(Database& db, const QString& baseFolder, const QString& archivePath, const Progress& progress = {});

// The copy at close: a checked snapshot of the database replaces `<folder>/<database file name>`.
// The folder is created with its parents. A snapshot that fails its integrity check is kept
// beside the last good copy as "<name>.bad" and reported; the last good copy stays.
// On a server the copy is "<folder>/<database>.dump", made by pg_dump and replaced only when
// whole. Returns the path of the copy.
QString copyToFolder(Database& db, const QString& folder);

// The backup folder of Inquiry.ini (COMMON/BackupPath; empty or missing: "Backup" in the base
// folder; relative: from the base folder). Throws Error when it is the office folder itself.
QString backupFolder(const QString& baseFolder);

// Why BackupPath `configured` cannot be the backup folder of the office in `baseFolder` (it is
// the office folder, however written: the copy would replace the live database); empty when it can.
QString backupFolderProblem(const QString& configured, const QString& baseFolder);

struct Verification {
    QStringList entries;    // "path<TAB>size", in archive order
    QString database;       // the database's entry name (.sdb or .dump), empty when the archive has none
    QString integrityCheck; // "ok" or the engine's findings (pg_restore's for a server's dump)
    QString historyHead;    // "N:HASH" of the change history when the archive records it
    bool ok() const { return !database.isEmpty() && integrityCheck == QLatin1String("ok"); }
};
// Reads an archive and checks the database inside it. Throws Error when it cannot be read.
Verification verifyArchive(const QString& archivePath);

} // namespace backup
} // namespace velmora
