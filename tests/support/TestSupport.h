#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <QVariantMap>

#include <memory>

namespace velmora {
class Database;
}

namespace velmora::test {

// A fresh base folder for one test, removed afterwards.
class TempFolder {
public:
    TempFolder();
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
};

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

QString sourceDir();
QString fixturesDir();

} // namespace velmora::test
