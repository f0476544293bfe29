#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "data/engine/Database.h"
#include "data/engine/PgConnection.h"

#include <optional>

namespace velmora::test {

// The PostgreSQL server the tests may use: VELMORA_TEST_SERVER holds "host=H port=P user=U"
// (scripts/test starts a throwaway one). Nothing when it is not set.
std::optional<ServerConnection> testServer();

// A fresh base folder for one test, removed afterwards. On the server backend its office
// database is a new database of the test server, dropped afterwards.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    // Where makeOffice puts the data; call before it. The server backend needs testServer().
    void useBackend(Backend backend) { m_backend = backend; }
    Backend backend() const { return m_backend; }
    // Opens the office database as a workstation would (the file, or the server database).
    void openDatabase(Database& db, const QString& catalog = QStringLiteral("inquiry")) const;
    QString path() const { return m_dir.path(); }
    QString file(const QString& relative) const { return m_dir.path() + "/" + relative; }
    void write(const QString& relative, const QByteArray& bytes) const;
    QByteArray read(const QString& relative) const;
    // Copies schema/ from the source tree into this folder.
    void copySchema() const;
    // schema/ plus inquiry.sdb (or <catalog>.sdb) made from sqlite.sql: a new office's folder.
    void makeOffice(const QString& catalog = QStringLiteral("inquiry")) const;

private:
    QTemporaryDir m_dir;
    Backend m_backend = Backend::Sqlite;
    mutable std::optional<ServerConnection> m_server; // the database made for this folder
};

// Databases that a test makes on the test server itself (through the set-up rather than
// makeOffice): each name is unique among the test programs running at once, and every database
// of that name is dropped when the object goes.
class ServerDatabases {
public:
    ServerDatabases() = default;
    ~ServerDatabases();
    ServerDatabases(const ServerDatabases&) = delete;
    ServerDatabases& operator=(const ServerDatabases&) = delete;
    // `stem` with this process's number and a counter after it.
    QString name(const QString& stem);

private:
    QStringList m_names;
};

// Names a backend in parameterised test names ("file", "server").
std::string backendName(const ::testing::TestParamInfo<Backend>& info);

// Inserts one row by column names with bound values; returns its id.
qint64 insertRow(Database& db, const QString& table, const QVariantMap& values);
// The columns of a complete registration (kind 1, 1 March 2026, due 31 March), overridden by `more`.
QVariantMap completeInquiry(int regId, const QVariantMap& more = {});

// One run of a command-line tool of the build (tools/<name>): exit status (-1 when it crashed
// or hung), standard output and error. An empty working folder keeps the test's own.
struct ToolRun {
    int code = -1;
    QString out;
    QString err;
};
ToolRun runTool(const QString& name, const QStringList& args, const QString& workingDir = {});

// The environment of a fresh machine's cron job or container: PATH and HOME, no locale at all.
QProcessEnvironment environmentWithoutLocale();
ToolRun runTool(const QString& name, const QStringList& args, const QString& workingDir,
                const QProcessEnvironment& environment);

QString sourceDir();
QString fixturesDir();

} // namespace velmora::test
