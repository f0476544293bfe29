#pragma once

#include "data/PgEngine.h"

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

// Writes the shipped sqlite.sql and sqlite_y.sql into base/schema where they are missing;
// the year tables are made from the second one at every start.
void writeMissingScripts(const QString& baseFolder);

enum class Outcome { Opened, Created };

// Opens the named database, or makes it from schema/sqlite.sql when it is new or has no tables
// (one transaction: a failure leaves no half-made file), then writes the SQL keys of
// Inquiry.ini; a new database's folder gets empty place lists where there are none. Throws velmora::Error with the Russian reason; on failure neither a new file
// nor changed keys remain.
Outcome apply(const QString& baseFolder, const ConnectionKeys& keys);

} // namespace velmora::dbsetup
