#pragma once

namespace velmora {

class Database;

// The schema version that migrateSchema brings every database to (sqlite.sql makes version 2;
// the start-up takes the later steps, a new database's included).
constexpr int kSchemaVersion = 6;

// Throws Error when the database was made by a newer version of the program: its tables and
// rules are beyond what this one knows, so it neither reads nor writes it. Every program and
// tool calls it right after opening, before anything else touches the database.
void refuseNewerSchema(Database& db);

// Brings the shared tables of an office database made by an older version up to date, one
// numbered step per schema version, each in its own transaction. Another workstation may run
// the same step at the same moment: a step is taken only when the version is still below it.
void migrateSchema(Database& db);

// The same steps inside the caller's transaction, for a database that is made in one and must
// come out whole or not at all (an office moved to a server).
void takeSchemaSteps(Database& db);

} // namespace velmora
