#pragma once

#include <QString>
#include <QStringList>

namespace velmora {

struct ServerConnection;

// The server's own client programs, for what the connection cannot do itself: a copy of a whole
// database (pg_dump) and the reading of one (pg_restore). They are outside programs that the
// backups only start and wait for.
namespace serverdump {

// Where the programs are looked for: the PATH folders, then the bin folder of every server
// version installed under /usr/lib/postgresql, the newest first (Debian puts them there).
QStringList searchFolders();

// The program's full path in the first folder that has it; empty when none has.
QString findProgram(const QString& name, const QStringList& folders = searchFolders());

// The file name of a server database's dump, "<name>.dump", with the characters that a file
// name cannot hold on some workstation replaced by "_".
QString fileName(const QString& database);

// Writes a dump of the server database in pg_dump's custom format (pg_restore reads it) as
// `file`: written beside it as "<file>.part" and put in its place only when whole, so an earlier
// dump stays until then. The password reaches pg_dump in PGPASSWORD of its environment, never
// on its command line, and pg_dump never stops to ask for one. `snapshot` (pg_export_snapshot of
// an open transaction) makes the dump show exactly what that transaction sees. `pgDump` is the
// program, empty when it is not installed. Throws Error in Russian (pg_dump missing, or failing
// with its own messages quoted) and leaves no file then.
void dump(const ServerConnection& where, const QString& file, const QString& pgDump,
          const QString& snapshot = {});

// The table of contents that pg_restore --list reads from a dump. Throws Error when pg_restore
// is missing or cannot read the file.
QString contents(const QString& file, const QString& pgRestore);

} // namespace serverdump
} // namespace velmora
