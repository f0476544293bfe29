#pragma once

#include "app/Error.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace velmora {

class Database;

// The engine seam. An office keeps its data in a shared file (SQLite) or on a server
// (PostgreSQL); everything the two do differently is behind this one interface, with one
// implementation per engine in this folder (SqliteEngine, PostgresEngine). Feature code asks
// `db.engine()` and never which engine it runs on, so a change to one engine, or a new one,
// touches this folder and nothing above it.
//
// What is the same on both stays where it is: statements with bound values, transactions, the
// catalog reads of Database (tables, columns). The engine is made by Database::open or
// Database::openServer and lives as long as the connection; it runs its SQL through it.
//
// Every SQL fragment an engine returns is built from its arguments as given: callers pass only
// checked names (a table of letters and a year, a fixed column) and never a user's text.

// How a column holds its values, by the server's column types (the file keeps any value in any
// column, so values read from either engine are put in this form before they are compared).
enum class ColumnKind { Integer, Real, Text, Blob };

// A term of a full-text search as a user typed it: a word or a "quoted phrase" (folded, still
// to be cut into words by the engine), maybe a word's beginning (a trailing *).
struct SearchTerm {
    QString text;
    bool prefix = false;
};

// An applicant as the full-text index holds it (folded), for comparing many before loading a few.
struct IndexedApplicant {
    int year = 0;
    qint64 id = 0;
    QString applicant;
    QString address;
};

// One search of the full-text index, newest rows first.
class TextSearch {
public:
    virtual ~TextSearch() = default;
    // Moves to the next row found; false at the end.
    virtual bool next() = 0;
    virtual int year() const = 0;
    virtual qint64 id() const = 0;
    // The words of the current row's subject that the search matched: start and length in
    // characters of `subject` (the stored text, as loaded), empty when none can be shown.
    virtual QList<std::pair<int, int>> subjectMarks(const QString& subject) const = 0;
};

// A change of a recorded row, as the engine hands it over for the change history.
enum class ChangeOp { Insert = 18, Delete = 9, Update = 23 }; // the file engine's own codes
struct RowChange {
    ChangeOp op = ChangeOp::Insert;
    QString table;
    qint64 rowId = 0;
    // Every column in the table's order; an update's unchanged columns may be left null.
    std::vector<QVariant> oldValues, newValues;
};

// Where the engine reports row changes: the change history.
class ChangeSink {
public:
    virtual ~ChangeSink() = default;
    // Whether changes of this table are recorded.
    virtual bool tracks(const char* table) const = 0;
    // The table's column names, read once and kept.
    virtual const QStringList& columns(const QString& table) = 0;
    // For an update of this table: the columns wanted whatever their change (the others are
    // handed over only when changed), or null for every column.
    virtual const std::vector<bool>* keptOnUpdate(const QString& table) = 0;
    virtual void changed(RowChange&& change) = 0;
    // Changes handed over and not yet written with their record.
    virtual bool hasPending() const = 0;
    // The transaction rolled back: forget what it changed.
    virtual void rolledBack() = 0;
};

// Rows written into one table in batches (moving an office). Values are the text the engine
// parses for the column, or the bytes of a blob column; a missing value is NULL.
class BulkInsert {
public:
    using Value = std::optional<QByteArray>;
    virtual ~BulkInsert() = default;
    // One row, as many values as columns. Throws DbError.
    virtual void add(std::vector<Value>&& row) = 0;
    // Sends what is still held. Throws DbError.
    virtual void finish() = 0;
};

// A column of a table with the kind of its values.
struct TypedColumn {
    QString name;
    ColumnKind kind = ColumnKind::Text;
    bool identity = false; // the engine gives it its values (a server's identity column)
};

// A copy written whole that the engine's own check finds damaged: worth keeping for a look,
// unlike one cut short by a full disk.
struct DamagedCopy : Error {
    using Error::Error;
};

class Engine {
public:
    virtual ~Engine() = default;

    // --- SQL dialect ---
    // A whole-day number of a 'yyyy-MM-dd' text (NULL for anything else): differences are days.
    virtual QString dayNumber(const QString& expr) const = 0;
    // A column in a condition that should not lead the engine's planner to its index (a report's
    // period reads most of a year, where the date index costs more than a scan).
    virtual QString withoutIndex(const QString& column) const = 0;
    // The declared type of a new column of this kind.
    virtual QString columnType(ColumnKind kind) const = 0;
    // A temporary table keyed by its whole primary key, made when missing.
    virtual QString createTempKeyTable(const QString& name, const QString& columns, const QString& key) const = 0;
    // An INSERT of `columns` (values ?1, ?2, ... in that order) that updates the other columns
    // of the row that already has the same `key` columns.
    virtual QString upsert(const QString& table, const QStringList& columns, const QStringList& key) const;
    // The ORDER BY key of a column that orders as the file does: text by its bytes, NULL first.
    virtual QString byteOrderKey(const QString& quotedColumn, ColumnKind kind) const = 0;
    // True when a table's rows come back in id order unless another order is asked for.
    virtual bool readsTablesInIdOrder() const = 0;

    // --- the connection's session ---
    // A statement that sets this connection's session up (a temporary table), run now and again
    // whenever a lost server connection is opened anew; `key` names it for endSession.
    virtual void keepInSession(const QString& key, const QString& statement) = 0;
    virtual void endSession(const QString& key) = 0;

    // --- transactions: the numbering lock ---
    // Opens a transaction; `writer` takes the one writers' lock at once (the file's write lock,
    // the server's advisory lock), so that whatever a writer reads after it (the next
    // registration number, a new year's tables) is what the previous writer committed.
    virtual void begin(bool writer) = 0;

    // --- catalog ---
    virtual QStringList tables(const QString& likePattern) = 0;
    virtual bool tableExists(const QString& name) = 0;
    virtual QStringList columns(const QString& table) = 0;
    // Every table and view.
    virtual QStringList relations() = 0;
    // The columns of every table with their kinds, by table.
    virtual QHash<QString, QList<TypedColumn>> typedColumns() = 0;
    // The engine's own bookkeeping tables and the full-text index's storage, which hold no
    // office data of their own and are not moved.
    virtual bool isOwnTable(const QString& table) const = 0;

    // --- schema ---
    // The version the start-up migrations count from.
    virtual int schemaVersion() = 0;
    virtual void setSchemaVersion(int version) = 0;
    // The script of a schema step on this engine; null when the step has none here.
    virtual const char* migrationScript(int version) const = 0;
    // The shipped scripts of a new office database and of a year's tables ("schema/...").
    virtual QString creationScriptName() const = 0;
    virtual QString yearScriptName() const = 0;
    // Reads a script of the base folder's schema/ in the encoding this engine's scripts use.
    virtual bool readScript(const QString& path, QString* text) const = 0;
    // Why this database cannot hold the office's text (an encoding other than UTF-8), or empty.
    virtual QString encodingProblem() = 0;

    // --- ids ---
    // The highest id each table ever gave out (deleted rows included), where the engine keeps it.
    virtual QHash<QString, qint64> issuedIds() = 0;
    // The next id a table gives out is `next` or later.
    virtual void continueIds(const QString& table, qint64 next) = 0;
    virtual std::unique_ptr<BulkInsert> bulkInsert(const QString& table, const QStringList& columns,
                                                   std::vector<bool> binary) = 0;
    // Keeps every other connection away from the database until this one closes (a move reads
    // it whole). Throws DbError, busy when another connection holds it.
    virtual void lockExclusive() = 0;

    // --- notifications: commits of other connections ---
    // Changes whenever another connection commits (not on this one's own commits).
    virtual qint64 dataVersion() = 0;
    // Makes these tables announce their commits to the other connections, where the engine
    // needs that (the file tells every connection by itself).
    virtual void announceCommits(const QStringList& tables) = 0;
    // The same for every table but these.
    virtual void announceAllCommits(const QStringList& except) = 0;

    // --- change capture for the change history ---
    // Starts handing every change of a table the sink tracks over to it; false when the engine
    // cannot (a server that does not let this user make its triggers): nothing is recorded then.
    virtual bool startCapture(ChangeSink& sink) = 0;
    virtual void stopCapture() = 0;
    // Hands over the changes the engine keeps for the commit (Transaction::commit calls it).
    virtual void collectChanges(ChangeSink& sink) = 0;
    // Makes these recorded tables, made just now, capture their changes too.
    virtual void captureTables(const QStringList& tables) = 0;

    // --- the full-text index of every year's inquiries ---
    virtual bool hasTextIndex() = 0;
    // Whether a year's table keeps the index in step (its triggers are there).
    virtual bool textIndexFollows(int year) = 0;
    // Makes a year's table keep the index in step, or stop.
    virtual void followYear(int year) = 0;
    virtual void unfollowYear(int year) = 0;
    // Indexes a year's rows anew.
    virtual void indexYear(int year) = 0;
    virtual void clearTextIndex() = 0;
    // Merges the index's pieces after a rebuild, where the engine keeps it in pieces.
    virtual void tidyTextIndex() = 0;
    // Rows holding every term, newest first, at most `limit` of them.
    virtual std::unique_ptr<TextSearch> searchText(const QList<SearchTerm>& terms, int limit) = 0;
    // Rows whose applicant holds these words in a row (whole words, folded).
    virtual QList<IndexedApplicant> applicantsWithWords(const QString& phrase) = 0;
    // Rows whose applicant may be the person named (one word each, surname first): the surname,
    // and for each other word that word or its initial, or for an initial (or for every word,
    // byInitials) any word it begins. Words the engine's index cuts differently are left to the
    // caller's own comparison.
    virtual QList<IndexedApplicant> personsNamed(const QStringList& name, bool byInitials) = 0;

    // --- copies of the whole database ---
    // The database's own file, empty on a server.
    virtual QString databaseFile() const = 0;
    // The name a copy of this database goes by: the file's own, or "<database>.dump".
    virtual QString copyFileName() const = 0;
    // Writes a consistent copy of the whole database as `path` (the file's online backup,
    // checked by the engine, DamagedCopy when the check fails; the server's pg_dump in its custom format) while others may write.
    // `inCopy` runs on a connection that sees exactly what the copy holds and its answer is
    // returned; it is skipped (empty answer) where that cannot be had. Throws Error in Russian.
    virtual QString writeCopy(const QString& path, const std::function<QString(Database&)>& inCopy = {}) = 0;
};

// Copies of a database outside any connection (an archive's entry).
namespace databasecopy {
// Whether a file name is that of a database copy (".sdb" or ".dump").
bool isCopyName(const QString& name);
// "ok" when the copy reads back whole, else the engine's findings.
QString check(const QString& file);
} // namespace databasecopy

} // namespace velmora
