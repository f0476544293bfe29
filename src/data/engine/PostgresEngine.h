#pragma once

#include "data/engine/Engine.h"

#include <QSet>

namespace velmora {

class PgConnection;

// The engine of an office on a PostgreSQL server, through libpq (PgConnection). The full-text
// index is a table of word vectors filled by a trigger on each year's table, and the change
// history reads the rows that capture triggers copied for this connection
// (PostgresEngineText.cpp, PostgresEngineCapture.cpp).
class PostgresEngine final : public Engine {
public:
    PostgresEngine(Database& db, PgConnection& conn) : m_db(db), m_conn(conn) {}
    ~PostgresEngine() override;

    QString dayNumber(const QString& expr) const override;
    QString withoutIndex(const QString& column) const override { return column; }
    QString columnType(ColumnKind kind) const override;
    QString createTempKeyTable(const QString& name, const QString& columns, const QString& key) const override;
    QString byteOrderKey(const QString& quotedColumn, ColumnKind kind) const override;
    bool readsTablesInIdOrder() const override { return false; }
    void keepInSession(const QString& key, const QString& statement) override;
    void endSession(const QString& key) override;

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
    QString creationScriptName() const override { return QStringLiteral("postgresql.sql"); }
    QString yearScriptName() const override { return QStringLiteral("postgresql_y.sql"); }
    bool readScript(const QString& path, QString* text) const override;
    QString encodingProblem() override;

    QHash<QString, qint64> issuedIds() override { return {}; }
    void continueIds(const QString& table, qint64 next) override;
    std::unique_ptr<BulkInsert> bulkInsert(const QString& table, const QStringList& columns,
                                           std::vector<bool> binary) override;
    // A server is shared by design: it is never taken whole (throws DbError).
    void lockExclusive() override;

    qint64 dataVersion() override;
    void announceCommits(const QStringList& tables) override;
    void announceAllCommits(const QStringList& except) override;

    bool startCapture(ChangeSink& sink) override;
    void stopCapture() override;
    void collectChanges(ChangeSink& sink) override;
    void captureTables(const QStringList& tables) override;

    bool hasTextIndex() override;
    bool textIndexFollows(int year) override;
    void followYear(int year) override;
    void unfollowYear(int year) override;
    void indexYear(int year) override;
    void clearTextIndex() override;
    void tidyTextIndex() override {}
    std::unique_ptr<TextSearch> searchText(const QList<SearchTerm>& terms, int limit) override;
    QList<IndexedApplicant> applicantsWithWords(const QString& phrase) override;
    QList<IndexedApplicant> personsNamed(const QStringList& name, bool byInitials) override;

    QString databaseFile() const override;
    QString copyFileName() const override;
    QString writeCopy(const QString& path, const std::function<QString(Database&)>& inCopy = {}) override;

    // "ok" when pg_restore reads a dump whole, else its findings.
    static QString checkCopy(const QString& file);

    // The schema steps' scripts on a server: the change history's table, the full-text index.
    // Words are cut and folded by the index's functions and by search::serverWords alike, so
    // neither the server's locale nor its text-search configuration changes what is found.
    static const char* const kHistoryScript;
    static const char* const kTextIndexScript;

private:
    const QSet<QString>& realColumns(const QString& table);
    QList<IndexedApplicant> applicantRows(const QString& tsQuery);

    Database& m_db;
    PgConnection& m_conn;
    QHash<QString, QSet<QString>> m_realColumns;
};

} // namespace velmora
