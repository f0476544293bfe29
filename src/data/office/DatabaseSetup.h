#pragma once

#include "app/Error.h"
#include "data/engine/ServerConnection.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace velmora::dbsetup {

// What the connection dialog edits. The database is a file, base folder + "/" + database + ".sdb";
// host, user and password are kept for a server connection and do not touch the file.
struct ConnectionKeys {
    QString host;
    QString user;
    QString password;
    QString database;
};

// The keys as Inquiry.ini holds them now (defaults when missing).
ConnectionKeys readKeys(const QString& baseFolder);

// The server connection Inquiry.ini names, or nothing when the data is in the file
// (protocol "sqlite-3", the default; the other keys then switch nothing).
std::optional<ServerConnection> serverConnection(const QString& baseFolder);

// The names of the database files in the base folder (without ".sdb"), sorted.
QStringList databaseNames(const QString& baseFolder);

// True when the file is missing or holds no table at all: there is nothing to work on and the
// program asks for a set-up instead of failing on the first query. A file that is locked or
// damaged is not "missing"; the normal start reports what is wrong with it.
bool needsSetup(const QString& databaseFile);

// Empty when the name can be a database file in the base folder, otherwise the reason in Russian.
QString nameProblem(const QString& name);

// The same for a database on the server: no file is made, so only the rules that are not about
// file names apply, and the server's limit of 63 bytes (it would cut a longer name silently).
QString serverNameProblem(const QString& name);

// The server did not answer or refused the connection (host, port, user, password). The text is
// the dialog's message with the server's reason after it.
class ServerUnreachable : public Error {
public:
    using Error::Error;
};

// The databases the server offers (connections allowed, templates left out), sorted; read through
// its maintenance database "postgres" with the host, port, user and password given.
// Throws ServerUnreachable.
QStringList serverDatabaseNames(const ServerConnection& server);

// Writes the shipped sqlite.sql and sqlite_y.sql into base/schema where they are missing;
// the year tables are made from the second one at every start.
void writeMissingScripts(const QString& baseFolder);

enum class Outcome { Opened, Created };

// Opens the named database, or makes it from schema/sqlite.sql when it is new or has no tables
// (one transaction: a failure leaves no half-made file), then writes the SQL keys of
// Inquiry.ini; a new database's folder gets empty place lists where there are none. Throws velmora::Error with the Russian reason; on failure neither a new file
// nor changed keys remain.
Outcome apply(const QString& baseFolder, const ConnectionKeys& keys);

// The same on a server: a name the server does not have becomes a new database (UTF-8, from
// template0) that gets schema/postgresql.sql, as does an existing one without the program's
// tables; then all the SQL keys are written, protocol "postgresql" among them. The script runs
// in one transaction, and a database made here is dropped again when a later step fails, so
// neither a half-made database nor changed keys remain. Throws ServerUnreachable when the server
// cannot be reached, Error for anything else.
Outcome applyServer(const QString& baseFolder, const ServerConnection& where);

} // namespace velmora::dbsetup
