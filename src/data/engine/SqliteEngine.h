#pragma once

#include "data/engine/Engine.h"

struct sqlite3;

namespace velmora {

// The engine of an office's shared file: SQLite through its C API. The full-text index is an
// FTS5 table kept in step by triggers on each year's table, and the change history is fed by
// the engine's pre-update hook (SqliteEngineText.cpp, SqliteEngineCapture.cpp).
class SqliteEngine final : public Engine {
public:
    explicit SqliteEngine(Database& db) : m_db(db) {}
    ~SqliteEngine() override;

    QString dayNumber(const QString& expr) const override;
    QString withoutIndex(const QString& column) const override;
    QString columnType(ColumnKind kind) const override;
    QString createTempKeyTable(const QString& name, const QString& columns, const QString& key) const override;
    QString byteOrderKey(const QString& quotedColumn, ColumnKind kind) const override;
    bool readsTablesInIdOrder() const override { return true; }
    // The file's connection is never lost: nothing to set up again.
    void keepInSession(const QString& key, const QString& statement) override;
    void endSession(const QString&) override {}

    void begin(bool writer) override;

    QStringList tables(const QString& likePattern) override;
    bool tableExists(const QString& name) override;
    QStringList columns(const QString& table) override;
    QStringList relations() override;
    QHash<QString, QList<TypedColumn>> typedColumns() override;
    bool isOwnTable(const QString& table) const override;

    int schemaVersion() override;
    void setSchemaVersion(int version) override;
    const char* migrationScript(int version) const override;
    QString creationScriptName() const override { return QStringLiteral("sqlite.sql"); }
    QString yearScriptName() const override { return QStringLiteral("sqlite_y.sql"); }
    bool readScript(const QString& path, QString* text) const override;
    QString encodingProblem() override { return {}; }

    QHash<QString, qint64> issuedIds() override;
    void continueIds(const QString& table, qint64 next) override;
    std::unique_ptr<BulkInsert> bulkInsert(const QString& table, const QStringList& columns,
                                           std::vector<bool> binary) override;
    void lockExclusive() override;

    qint64 dataVersion() override;
    void announceCommits(const QStringList&) override {}
    void announceAllCommits(const QStringList&) override {}

    bool startCapture(ChangeSink& sink) override;
    void stopCapture() override;
    void collectChanges(ChangeSink&) override {}
    void captureTables(const QStringList&) override {}

    bool hasTextIndex() override;
    bool textIndexFollows(int year) override;
    void followYear(int year) override;
    void unfollowYear(int year) override;
    void indexYear(int year) override;
    void clearTextIndex() override;
    void tidyTextIndex() override;
    std::unique_ptr<TextSearch> searchText(const QList<SearchTerm>& terms, int limit) override;
    QList<IndexedApplicant> applicantsWithWords(const QString& phrase) override;
    QList<IndexedApplicant> personsNamed(const QStringList& name, bool byInitials) override;

    QString databaseFile() const override;
    QString copyFileName() const override;
    QString writeCopy(const QString& path, const std::function<QString(Database&)>& inCopy = {}) override;

    // "ok" when a copy of a file database reads back whole, else the engine's findings.
    static QString checkCopy(const QString& file);

    // The schema steps' scripts on the file: the change history's table, the full-text index.
    static const char* const kHistoryScript;
    static const char* const kTextIndexScript;

private:
    static void preupdate(void* self, sqlite3* db, int op, const char* dbName, const char* table, long long oldKey,
                          long long newKey);
    static int commitHook(void* self);
    static void rollbackHook(void* self);
    QList<IndexedApplicant> applicantRows(const QString& expression);

    Database& m_db;
    ChangeSink* m_sink = nullptr;
};

} // namespace velmora
