/*
 * Shared helpers for the test programs: a PostgreSQL test server taken from VELMORA_TEST_SERVER,
 * throwaway folders that can hold a whole office (schema copy, SQLite file or a new server
 * database plus Inquiry.ini), names for extra server databases that are dropped later, row
 * builders, and runners for the build's command-line tools. makeOffice is the step that links a
 * TempFolder to its server database; openDatabase and the destructor depend on it having run
 * first. closedPort binds a loopback socket, reads its port and closes it again.
 */
#include "TestSupport.h"

#include "app/Codepage.h"
#include "app/Settings.h"
#include "data/engine/Database.h"

#include <QCoreApplication>
#include <QDateTime>
#include <atomic>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <stdexcept>

namespace velmora::test {

std::optional<ServerConnection> testServer()
{
    const QString spec = qEnvironmentVariable("VELMORA_TEST_SERVER");
    if (spec.trimmed().isEmpty())
        return std::nullopt;
    // The defaults are filled in before readKeywords(spec) reads the spec into the same object.
    ServerConnection c;
    c.host = QStringLiteral("127.0.0.1");
    c.user = QStringLiteral("postgres");
    c.database = QStringLiteral("postgres");
    c.sslmode = QStringLiteral("disable");
    c.readKeywords(spec);
    return c;
}

ServerDatabases::~ServerDatabases()
{
    const std::optional<ServerConnection> server = testServer();
    // An empty list means nothing was made, so no connection to the server is opened.
    if (!server || m_names.isEmpty())
        return;
    try {
        Database admin;
        admin.openServer(*server);
        for (QString name : m_names) {
            // Double quotes are doubled so the name stays one quoted identifier: a"b becomes
            // "a""b".
            name.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            // WITH (FORCE) ends other sessions still on that database, which would otherwise block
            // the drop.
            admin.execScript(QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(name));
        }
    } catch (...) {
        // A database left behind goes with the throwaway server.
    }
}

QString ServerDatabases::name(const QString& stem)
{
    // The counter is static, so it is shared by every ServerDatabases in the process, and the pid
    // keeps processes apart: stem "copy" in pid 4321 on the third call in that process gives
    // "copy_4321_2".
    static std::atomic<int> made{0};
    m_names << stem + QStringLiteral("_%1_%2").arg(QCoreApplication::applicationPid()).arg(made++);
    return m_names.last();
}

std::string backendName(const ::testing::TestParamInfo<Backend>& info)
{
    // Every backend other than Postgres is named "file".
    return info.param == Backend::Postgres ? "server" : "file";
}

TempFolder::TempFolder()
{
    // An invalid QTemporaryDir has no folder, and every path built from it would point nowhere.
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary folder");
}

TempFolder::~TempFolder()
{
    // m_server is set only by makeOffice on the server backend, so SQLite folders skip this.
    if (!m_server)
        return;
    try {
        Database admin;
        ServerConnection a = *testServer();
        // This connects to the database named by testServer(), not the office one, because
        // PostgreSQL does not drop the database a session is connected to.
        admin.openServer(a);
        admin.exec(QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(m_server->database));
    } catch (...) {
        // A database left behind goes with the throwaway server.
    }
}

void TempFolder::openDatabase(Database& db, const QString& catalog) const
{
    if (m_backend == Backend::Postgres) {
        // On the server backend, makeOffice must run before this; `catalog` is not used for a
        // server.
        if (!m_server)
            throw std::runtime_error("the office database was not made on the server");
        db.openServer(*m_server);
        return;
    }
    // With the default catalog, this opens <folder>/inquiry.sdb.
    db.open(file(catalog + QStringLiteral(".sdb")));
}

void TempFolder::write(const QString& relative, const QByteArray& bytes) const
{
    const QString path = file(relative);
    // Parent folders are made first, so nested paths such as "Ответы/Файлы/1.pdf" can be written.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

QByteArray TempFolder::read(const QString& relative) const
{
    QFile f(file(relative));
    // A missing file gives an empty array, the same as an empty file.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void TempFolder::copySchema() const
{
    QDir().mkpath(file("schema"));
    for (const char* name : {"sqlite.sql", "sqlite_y.sql", "postgresql.sql", "postgresql_y.sql"}) {
        const QString from = sourceDir() + "/schema/" + QLatin1String(name);
        const QString to = file(QStringLiteral("schema/") + QLatin1String(name));
        // QFile::copy does not overwrite an existing file, so a second call would fail without
        // this removal.
        QFile::remove(to);
        if (!QFile::copy(from, to))
            throw std::runtime_error("cannot copy " + from.toStdString());
        // The copies get owner read and write, so a read-only source tree does not leave read-only
        // files in the folder.
        QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
    }
}

void TempFolder::makeOffice(const QString& catalog) const
{
    copySchema();
    if (m_backend == Backend::Postgres) {
        const std::optional<ServerConnection> server = testServer();
        if (!server)
            throw std::runtime_error("VELMORA_TEST_SERVER is not set");
        // A database of its own per test: tests run in parallel against one server.
        static std::atomic<int> made{0};
        ServerConnection office = *server;
        // Pid, counter and a millisecond remainder: for example pid 4321, first office, time
        // ending in 12345 gives velmora_4321_0_12345.
        office.database = QStringLiteral("velmora_%1_%2_%3")
                              .arg(QCoreApplication::applicationPid())
                              .arg(made++)
                              .arg(QDateTime::currentMSecsSinceEpoch() % 100000);
        {
            Database admin;
            admin.openServer(*server);
            admin.exec(QStringLiteral("CREATE DATABASE \"%1\" TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C.UTF-8' "
                                      "LC_CTYPE 'C.UTF-8'")
                           .arg(office.database));
        }
        // This is set right after CREATE, so the destructor still drops the database if loading
        // the schema throws.
        m_server = office;
        QFile f(file(QStringLiteral("schema/postgresql.sql")));
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read postgresql.sql");
        Database db;
        db.openServer(office);
        Transaction tx(db);
        db.execScript(QString::fromUtf8(f.readAll()));
        tx.commit();
        // Inquiry.ini gets the connection, so tools started on this folder reach the same
        // database.
        Settings(path()).setValues({{IniKey::SqlProtocol, QStringLiteral("postgresql")},
                                    {IniKey::SqlHostname, office.host},
                                    {IniKey::SqlPort, office.port},
                                    {IniKey::SqlUsername, office.user},
                                    {IniKey::SqlPassword, office.password},
                                    {IniKey::SqlDatabase, office.database},
                                    {IniKey::SqlSslmode, office.sslmode}});
        return;
    }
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
        // Placeholders are numbered by position. QVariantMap iterates in key order, so {b:2, a:1}
        // gives "INSERT INTO t (a,b) VALUES (?1,?2)".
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
    // insert replaces a default with the same key, and keys that are not defaults are added.
    for (auto it = more.cbegin(); it != more.cend(); ++it)
        v.insert(it.key(), it.value());
    return v;
}

ToolRun runTool(const QString& name, const QStringList& args, const QString& workingDir)
{
    return runTool(name, args, workingDir, QProcessEnvironment::systemEnvironment());
}

QProcessEnvironment environmentWithoutLocale()
{
    // This starts from an empty environment rather than the system one, so no LANG or LC_* reaches
    // the child.
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/sbin:/usr/bin:/sbin:/bin"));
    env.insert(QStringLiteral("HOME"), qEnvironmentVariable("HOME", QStringLiteral("/")));
    // The sanitizer settings and the password cost are carried over, so children still behave as
    // the suite set them up.
    for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "VELMORA_PASSWORD_COST"})
        if (qEnvironmentVariableIsSet(keep))
            env.insert(QString::fromLatin1(keep), qEnvironmentVariable(keep));
    return env;
}

ToolRun runTool(const QString& name, const QStringList& args, const QString& workingDir,
                const QProcessEnvironment& environment)
{
    ToolRun r;
    QProcess p;
    p.setProcessEnvironment(environment);
    if (!workingDir.isEmpty())
        p.setWorkingDirectory(workingDir);
    p.start(QStringLiteral(VELMORA_BINARY_DIR "/tools/") + name, args);
    // After 60 seconds the tool is killed and `r` is returned as it is: code -1 and empty output.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    // A crash gives -1 rather than the exit code.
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
    return QStringLiteral("http://127.0.0.1:%1/").arg(closedPort());
}

int closedPort()
{
    // Test-only POSIX: the port is free again once the socket closes, so a connect is refused.
    int port = 0;
    // Binding to port 0 lets the kernel pick a free port, and getsockname reads back which one it
    // picked. If any step fails, the result is 0.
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
    return port;
}

} // namespace velmora::test
