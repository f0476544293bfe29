#include "TestSupport.h"

#include "app/Codepage.h"
#include "data/Database.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <stdexcept>

namespace velmora::test {

TempFolder::TempFolder()
{
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary folder");
}

void TempFolder::write(const QString& relative, const QByteArray& bytes) const
{
    const QString path = file(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

QByteArray TempFolder::read(const QString& relative) const
{
    QFile f(file(relative));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void TempFolder::copySchema() const
{
    QDir().mkpath(file("schema"));
    for (const char* name : {"sqlite.sql", "sqlite_y.sql"}) {
        const QString from = sourceDir() + "/schema/" + QLatin1String(name);
        const QString to = file(QStringLiteral("schema/") + QLatin1String(name));
        QFile::remove(to);
        if (!QFile::copy(from, to))
            throw std::runtime_error("cannot copy " + from.toStdString());
        QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
    }
}

void TempFolder::makeOffice(const QString& catalog) const
{
    copySchema();
    QString script;
    if (!cp1251::readTextFile(file(QStringLiteral("schema/sqlite.sql")), &script))
        throw std::runtime_error("cannot read sqlite.sql");
    Database db;
    db.open(file(catalog + QStringLiteral(".sdb")));
    Transaction tx(db);
    db.execScript(script);
    tx.commit();
}

qint64 insertRow(Database& db, const QString& table, const QVariantMap& values)
{
    QStringList cols, marks;
    QVariantList bound;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        cols << it.key();
        bound << it.value();
        marks << QStringLiteral("?%1").arg(bound.size());
    }
    db.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, cols.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
            bound);
    return db.lastInsertId();
}

QVariantMap completeInquiry(int regId, const QVariantMap& more)
{
    QVariantMap v{{QStringLiteral("reg_id"), regId},
                  {QStringLiteral("inquiry_type"), 1},
                  {QStringLiteral("reg_date"), QStringLiteral("2026-03-01")},
                  {QStringLiteral("due_date"), QStringLiteral("2026-03-31")},
                  {QStringLiteral("source_id"), 1},
                  {QStringLiteral("topic_id"), 1},
                  {QStringLiteral("subject"), QStringLiteral("Стаж работы")},
                  {QStringLiteral("declarant"), QStringLiteral("Иванов Иван Иванович")},
                  {QStringLiteral("status_id"), 1}};
    for (auto it = more.cbegin(); it != more.cend(); ++it)
        v.insert(it.key(), it.value());
    return v;
}

ToolRun runTool(const QString& name, const QStringList& args, const QString& workingDir)
{
    ToolRun r;
    QProcess p;
    if (!workingDir.isEmpty())
        p.setWorkingDirectory(workingDir);
    p.start(QStringLiteral(VELMORA_BINARY_DIR "/tools/") + name, args);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

QString sourceDir() { return QStringLiteral(VELMORA_SOURCE_DIR); }
QString fixturesDir() { return QStringLiteral(VELMORA_FIXTURES_DIR); }

} // namespace velmora::test

#include "support/WebService.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velmora::test {

QString refusedUrl()
{
    // Test-only POSIX: the port is free again once the socket closes, so a connect is refused.
    int port = 0;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    if (fd >= 0)
        ::close(fd);
    return QStringLiteral("http://127.0.0.1:%1/").arg(port);
}

} // namespace velmora::test
