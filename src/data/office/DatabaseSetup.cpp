/*
 * Sets up an office's database, either a SQLite file in the base folder or a database on a
 * PostgreSQL server, and then writes the SQL keys of Inquiry.ini. apply and applyServer follow the
 * same order: check the name, write missing schema scripts, open or create the database, run the
 * creation script when the program's tables are missing, then write the settings. When a step
 * fails, a file or server database that this call made is removed again, so the folder and the
 * server stay as they were. The remaining functions read the current keys, list the databases on
 * offer and decide whether a file still needs a set-up.
 */
#include "data/office/DatabaseSetup.h"

#include "data/office/ShippedTemplates.h"
#include "app/Codepage.h"
#include "app/Error.h"
#include "app/PlaceLists.h"
#include "app/Resources.h"
#include "app/Settings.h"
#include "data/engine/Database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace velmora::dbsetup {

namespace {

// fileOf and databaseNames both use this suffix, so a listed name always maps back to the same
// file.
const QString kSuffix = QStringLiteral(".sdb");
// The server keeps 63 bytes of a name (NAMEDATALEN - 1).
constexpr int kServerNameBytes = 63;

QString fileOf(const QString& baseFolder, const QString& name)
{
    // Example: base "C:/Office" and name "Main" give "C:/Office/Main.sdb".
    return baseFolder + QLatin1Char('/') + name + kSuffix;
}

QString connectionFailure(const QString& file, const QString& reason)
{
    return QStringLiteral("Не удается установить подключение к серверу.\r\n"
                          "Проверьте параметры, а также запущен ли сервер и его доступность с этого компьютера\r\n\r\n"
                          "Файл базы данных: %1\r\n%2")
        .arg(QDir::toNativeSeparators(file), reason);
}

void removeDatabaseFile(const QString& file)
{
    QFile::remove(file);
    // The SQLite rollback journal beside the file is removed as well. Callers use this only for a
    // file that did not exist before the call.
    QFile::remove(file + QStringLiteral("-journal"));
}

// A database name in CREATE and DROP DATABASE cannot be a bound value: it is quoted as an
// identifier, a quote inside doubled, so the server takes it exactly as typed.
QString quotedIdentifier(QString name)
{
    // Example: the name a"b becomes "a""b", so the quote is taken as part of the name rather than
    // ending it.
    name.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + name + QLatin1Char('"');
}

QString unreachableText(const QString& reason)
{
    // The ServerUnreachable message, with the server's own reason appended after a blank line.
    return QStringLiteral("Не удается установить подлючение к серверу.\r\nПроверьте параметры, а также запущен ли сервер и "
                          "его доступность с этого компьютера\r\n\r\n%1")
        .arg(reason);
}

// The connection with the server's maintenance database in place of the office's.
void openMaintenance(Database& db, const ServerConnection& server)
{
    // A copy, so the caller's connection still names the office database; host, port, user,
    // password and sslmode carry over.
    ServerConnection maintenance = server;
    maintenance.database = QStringLiteral("postgres");
    try {
        db.openServer(maintenance);
    } catch (const DbError& e) {
        // Every open failure becomes ServerUnreachable, which applyServer catches so it can try
        // the named database directly.
        throw ServerUnreachable(unreachableText(e.text()));
    }
}

// Takes back a database made a moment ago; nobody is configured to use it yet.
void dropQuietly(const ServerConnection& where)
{
    try {
        // A fresh connection to the maintenance database, because the drop runs from there and not
        // from inside the database being dropped.
        Database admin;
        openMaintenance(admin, where);
        admin.execScript(QStringLiteral("DROP DATABASE IF EXISTS ") + quotedIdentifier(where.database));
    } catch (const Error&) {
        // The reason the set-up failed is what the administrator needs to hear.
    }
}

void writePlaceListsIfMissing(const QString& baseFolder)
{
    // A new office starts with empty place lists (filled in "Справочники") rather than a
    // warning about missing files at every start.
    for (const QString& list : {citiesFile(baseFolder), regionsFile(baseFolder)}) {
        try {
            // An existing list is never overwritten; only a missing one is saved, with no entries.
            if (!QFileInfo::exists(list))
                savePlaceList(list, {});
        } catch (const Error&) {
            // The start-up's warning about the lists says the rest.
        }
    }
}

} // namespace

std::optional<ServerConnection> serverConnection(const QString& baseFolder)
{
    const Settings::Snapshot ini = Settings(baseFolder).read();
    const QString protocol = ini.text(IniKey::SqlProtocol).trimmed().toLower();
    // The protocol is trimmed and lowercased before the check, so " PostgreSQL " matches while
    // "sqlite-3" or an empty value returns nothing.
    if (protocol != QLatin1String("postgresql") && protocol != QLatin1String("postgres"))
        return std::nullopt;
    ServerConnection c;
    // Host and sslmode are trimmed; user, password and database are taken exactly as written.
    c.host = ini.text(IniKey::SqlHostname).trimmed();
    c.port = ini.integer(IniKey::SqlPort);
    c.user = ini.text(IniKey::SqlUsername);
    c.password = ini.text(IniKey::SqlPassword);
    c.database = ini.text(IniKey::SqlDatabase);
    c.sslmode = ini.text(IniKey::SqlSslmode).trimmed();
    return c;
}

ConnectionKeys readKeys(const QString& baseFolder)
{
    const Settings::Snapshot ini = Settings(baseFolder).read();
    // These values are not trimmed, and the port and protocol are not read at all.
    return {ini.text(IniKey::SqlHostname), ini.text(IniKey::SqlUsername), ini.text(IniKey::SqlPassword),
            ini.text(IniKey::SqlDatabase)};
}

QStringList databaseNames(const QString& baseFolder)
{
    QStringList names;
    const QFileInfoList files =
        QDir(baseFolder).entryInfoList({QStringLiteral("*") + kSuffix}, QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo& f : files)
        names << f.completeBaseName();
    return names;
}

bool needsSetup(const QString& databaseFile)
{
    const QFileInfo info(databaseFile);
    if (!info.exists())
        return true;
    // An empty file holds no table, so it is treated as missing without being opened.
    if (info.size() == 0)
        return true;
    try {
        Database db;
        db.open(databaseFile);
        return db.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'")).toLongLong() == 0;
    } catch (const DbError&) {
        // A file that cannot be opened or queried is reported by the normal start, not sent to the
        // set-up.
        return false;
    }
}

namespace {

// The rules a database name follows on either engine.
QString commonNameProblem(const QString& name)
{
    // The checks run in this order, so " " reports the missing name and " a" reports the padding.
    if (name.trimmed().isEmpty())
        return QStringLiteral("Укажите имя базы данных.");
    if (name != name.trimmed())
        return QStringLiteral("Имя базы данных не должно начинаться или заканчиваться пробелом.");
    for (const QChar c : name) {
        if (c.unicode() < 0x20)
            return QStringLiteral("Имя базы данных не должно содержать управляющие символы.");
    }
    return {};
}

} // namespace

QString nameProblem(const QString& name)
{
    // Empty or padded names go to the common rules so both engines word those problems the same
    // way. Control characters are reported here under the forbidden-characters message.
    if (name.trimmed().isEmpty() || name != name.trimmed())
        return commonNameProblem(name);
    if (name.startsWith(QLatin1Char('.')))
        return QStringLiteral("Имя базы данных не должно начинаться с точки.");
    // The name becomes a file of the base folder on every workstation, Windows ones included.
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    for (const QChar c : name) {
        if (forbidden.contains(c) || c.unicode() < 0x20)
            return QStringLiteral("Имя базы данных не должно содержать символы %1").arg(forbidden);
    }
    return {};
}

QString serverNameProblem(const QString& name)
{
    const QString common = commonNameProblem(name);
    if (!common.isEmpty())
        return common;
    // The limit counts UTF-8 bytes. Cyrillic letters take two bytes each, so 31 Russian letters
    // (62 bytes) pass and 32 (64 bytes) fail; %2 is 63 / 2 = 31.
    if (name.toUtf8().size() > kServerNameBytes)
        return QStringLiteral("Имя базы данных на сервере не должно быть длиннее %1 байт в UTF-8 "
                              "(%1 латинских букв или %2 русских).")
            .arg(kServerNameBytes)
            .arg(kServerNameBytes / 2);
    return {};
}

void writeMissingScripts(const QString& baseFolder)
{
    const QString folder = baseFolder + QStringLiteral("/schema");
    for (const QString& script : {QStringLiteral("sqlite.sql"), QStringLiteral("sqlite_y.sql"), QStringLiteral("postgresql.sql"),
                                  QStringLiteral("postgresql_y.sql")}) {
        const QString path = folder + QLatin1Char('/') + script;
        // A script already in the folder is kept as it is, even if it differs from the shipped
        // one.
        if (QFileInfo::exists(path))
            continue;
        const QByteArray bytes = shippedFile(QStringLiteral(":/schema/") + script);
        // A missing resource throws before any folder is made.
        if (bytes.isEmpty())
            throw Error(QStringLiteral("В программе нет сценария schema/%1").arg(script));
        if (!QDir().mkpath(folder))
            throw Error(QStringLiteral("Не удалось создать папку %1").arg(QDir::toNativeSeparators(folder)));
        cp1251::writeFileAtomically(path, bytes);
    }
}

Outcome apply(const QString& baseFolder, const ConnectionKeys& keys)
{
    // The name is checked before anything on disk is touched.
    const QString problem = nameProblem(keys.database);
    if (!problem.isEmpty())
        throw Error(problem);
    writeMissingScripts(baseFolder);

    const QString file = fileOf(baseFolder, keys.database);
    // Recorded before the open, so each cleanup below removes the file only when this call may
    // have made it.
    const bool existed = QFileInfo::exists(file);
    bool created = false;
    {
        // The scope closes the connection before Inquiry.ini is written or the file is removed.
        Database db;
        qint64 tables = 0;
        try {
            db.open(file);
            tables = db.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'")).toLongLong();
        } catch (const DbError& e) {
            // Closed first so the file is no longer held open when it is removed.
            db.close();
            if (!existed)
                removeDatabaseFile(file);
            throw Error(connectionFailure(file, e.text()));
        }
        // A file with at least one table is opened as it is, and the outcome is Opened.
        if (tables == 0) {
            const QString scriptPath = baseFolder + QStringLiteral("/schema/sqlite.sql");
            QString script;
            // The SQLite script is read as cp1251 text; the server's script below is read as
            // UTF-8.
            if (!cp1251::readTextFile(scriptPath, &script)) {
                db.close();
                if (!existed)
                    removeDatabaseFile(file);
                throw Error(QStringLiteral("Не удалось прочитать сценарий %1").arg(QDir::toNativeSeparators(scriptPath)));
            }
            try {
                createOfficeDatabase(db, script);
            } catch (const Error& e) {
                db.close();
                if (!existed)
                    removeDatabaseFile(file);
                throw Error(QStringLiteral("Не удалось создать таблицы базы данных %1 сценарием %2:\r\n%3")
                                .arg(QDir::toNativeSeparators(file), QDir::toNativeSeparators(scriptPath), e.text()));
            }
            created = true;
        }
    }

    try {
        // The protocol is forced to "sqlite-3"; the port and sslmode keys are left as they were.
        Settings(baseFolder).setValues({{IniKey::SqlProtocol, QStringLiteral("sqlite-3")},
                                        {IniKey::SqlHostname, keys.host},
                                        {IniKey::SqlUsername, keys.user},
                                        {IniKey::SqlPassword, keys.password},
                                        {IniKey::SqlDatabase, keys.database}});
    } catch (const Error&) {
        // Nobody is configured to use a file made a moment ago; leave the folder as it was.
        if (!existed)
            removeDatabaseFile(file);
        // The original settings error reaches the caller unchanged.
        throw;
    }
    if (created)
        writePlaceListsIfMissing(baseFolder);
    return created ? Outcome::Created : Outcome::Opened;
}

QStringList serverDatabaseNames(const ServerConnection& server)
{
    Database admin;
    openMaintenance(admin, server);
    QStringList names;
    try {
        for (const QVariantList& row : admin.rows(QStringLiteral(
                 "SELECT datname FROM pg_database WHERE datallowconn AND NOT datistemplate ORDER BY datname")))
            names << row.value(0).toString();
    } catch (const DbError& e) {
        // A failing query is reported the same way as a failing connection.
        throw ServerUnreachable(unreachableText(e.text()));
    }
    return names;
}

Outcome applyServer(const QString& baseFolder, const ServerConnection& where)
{
    const QString problem = serverNameProblem(where.database);
    if (!problem.isEmpty())
        throw Error(problem);
    writeMissingScripts(baseFolder);
    const QString scriptPath = baseFolder + QStringLiteral("/schema/postgresql.sql");
    QString script;
    {
        // The server's scripts are UTF-8.
        QFile f(scriptPath);
        if (!f.open(QIODevice::ReadOnly))
            throw Error(QStringLiteral("Не удалось прочитать сценарий %1").arg(QDir::toNativeSeparators(scriptPath)));
        script = QString::fromUtf8(f.readAll());
    }

    bool isNew = false;
    try {
        // The database counts as new only when the list was read and does not contain the name.
        isNew = !serverDatabaseNames(where).contains(where.database);
    } catch (const ServerUnreachable& unreachable) {
        // Some servers close their maintenance database to office users: the named database
        // may still open, and then it exists. When it does not either, the first reason stands.
        Database probe;
        try {
            probe.openServer(where);
        } catch (const DbError&) {
            // When the probe also fails, the maintenance error is rethrown, not the probe's.
            throw unreachable;
        }
    }
    if (isNew) {
        Database admin;
        openMaintenance(admin, where);
        try {
            // template0 and UTF8 are named explicitly, so the new database does not take its
            // encoding from the server's default template.
            admin.execScript(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'")
                                 .arg(quotedIdentifier(where.database)));
        } catch (const DbError& e) {
            throw Error(QStringLiteral("Не удалось создать базу данных %1:\r\n%2").arg(where.display(), e.text()));
        }
    }

    bool created = false;
    try {
        {
            Database db;
            try {
                db.openServer(where);
            } catch (const DbError& e) {
                throw Error(e.text());
            }
            // Here a missing "settings" table decides, not an empty database, so a database
            // holding other tables still gets the script.
            if (!db.tableExists(QStringLiteral("settings"))) {
                try {
                    createOfficeDatabase(db, script);
                } catch (const Error& e) {
                    throw Error(QStringLiteral("Не удалось создать таблицы базы данных %1 сценарием %2:\r\n%3")
                                    .arg(where.display(), QDir::toNativeSeparators(scriptPath), e.text()));
                }
                created = true;
            }
        }
        // Every key is written, port and sslmode included, unlike the file set-up.
        Settings(baseFolder).setValues({{IniKey::SqlProtocol, QStringLiteral("postgresql")},
                                        {IniKey::SqlHostname, where.host},
                                        {IniKey::SqlPort, where.port},
                                        {IniKey::SqlUsername, where.user},
                                        {IniKey::SqlPassword, where.password},
                                        {IniKey::SqlDatabase, where.database},
                                        {IniKey::SqlSslmode, where.sslmode}});
    } catch (const Error&) {
        // The connection to it is closed by now, so the server lets it go.
        if (isNew)
            dropQuietly(where);
        throw;
    }
    if (created)
        writePlaceListsIfMissing(baseFolder);
    return created ? Outcome::Created : Outcome::Opened;
}

} // namespace velmora::dbsetup
