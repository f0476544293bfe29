#include "data/engine/ServerDump.h"

#include "app/Error.h"
#include "app/Platform.h"
#include "data/engine/PgConnection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QVersionNumber>

#include <algorithm>

namespace velmora::serverdump {

namespace {

const QString kServerVersions = QStringLiteral("/usr/lib/postgresql");

QString notInstalled(const QString& program, const QString& what)
{
    return QStringLiteral("Программа %1 не найдена: %2.\n"
                          "Установите клиентские программы PostgreSQL (пакет postgresql-client) той же или более "
                          "новой версии, что и сервер. Программа ищется в папках переменной PATH и в %3/<версия>/bin.")
        .arg(program, what, kServerVersions);
}

// What a finished program said about its failure, for the message.
QString failure(QProcess& p)
{
    if (p.error() == QProcess::FailedToStart)
        return QStringLiteral("не удалось запустить %1: %2").arg(QDir::toNativeSeparators(p.program()), p.errorString());
    QString said = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    if (p.exitStatus() == QProcess::CrashExit)
        return QStringLiteral("программа завершилась аварийно%1").arg(said.isEmpty() ? QString() : QStringLiteral(":\n") + said);
    if (p.exitCode() != 0)
        return QStringLiteral("код завершения %1%2").arg(p.exitCode()).arg(said.isEmpty() ? QString() : QStringLiteral(":\n") + said);
    return {};
}

// Runs the program to its end: the backups block the window as the archiver does, and the
// program's input is empty, so it can never wait on a question.
void run(QProcess& p, const QString& program, const QStringList& arguments)
{
    p.setProgram(program);
    p.setArguments(arguments);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start();
    if (p.waitForStarted(-1))
        p.waitForFinished(-1);
}

} // namespace

QStringList searchFolders()
{
    QStringList folders = qEnvironmentVariable("PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts);
    QStringList versions = QDir(kServerVersions).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::sort(versions.begin(), versions.end(), [](const QString& a, const QString& b) {
        return QVersionNumber::fromString(a) > QVersionNumber::fromString(b);
    });
    for (const QString& v : versions)
        folders << kServerVersions + QLatin1Char('/') + v + QStringLiteral("/bin");
    return folders;
}

QString findProgram(const QString& name, const QStringList& folders)
{
    // An empty list would mean PATH to findExecutable; here it means nowhere.
    if (folders.isEmpty())
        return {};
    return QStandardPaths::findExecutable(name, folders);
}

QString fileName(const QString& database)
{
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    QString name = database;
    for (QChar& c : name) {
        if (forbidden.contains(c) || c.unicode() < 0x20)
            c = QLatin1Char('_');
    }
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        name.prepend(QLatin1Char('_'));
    return name + QStringLiteral(".dump");
}

void dump(const ServerConnection& where, const QString& file, const QString& pgDump, const QString& snapshot)
{
    const QString failed = QStringLiteral("Резервная копия базы данных %1 не сделана").arg(where.display());
    if (pgDump.isEmpty())
        throw Error(notInstalled(QStringLiteral("pg_dump"), failed.at(0).toLower() + failed.mid(1)));
    const QString partial = file + QStringLiteral(".part");
    QFile::remove(partial);

    QStringList arguments{QStringLiteral("--format=custom"), QStringLiteral("--no-password"),
                          QStringLiteral("--file=") + partial, QStringLiteral("--dbname=") + QString::fromUtf8(where.toolConninfo())};
    if (!snapshot.isEmpty())
        arguments << QStringLiteral("--snapshot=") + snapshot;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without a password of its own the connection's rules apply as in the program: the
    // password file, or PGPASSWORD of the program's own environment.
    if (!where.password.isEmpty())
        env.insert(QStringLiteral("PGPASSWORD"), where.password);
    p.setProcessEnvironment(env);
    run(p, pgDump, arguments);

    QString why = failure(p);
    if (why.isEmpty()) {
        // A custom-format dump starts with its signature; anything else is no dump.
        QFile out(partial);
        if (!out.open(QIODevice::ReadOnly) || out.read(5) != "PGDMP")
            why = QStringLiteral("%1 не записал файл %2").arg(QDir::toNativeSeparators(pgDump), QDir::toNativeSeparators(partial));
    }
    if (!why.isEmpty()) {
        QFile::remove(partial);
        throw Error(QStringLiteral("%1: pg_dump — %2").arg(failed, why));
    }
    // in one step, so that an earlier dump is never gone before the new one is in place
    if (!platform::renameOver(partial, file)) {
        QFile::remove(partial);
        throw Error(QStringLiteral("%1: файл %2 нельзя заменить.").arg(failed, QDir::toNativeSeparators(file)));
    }
}

QString contents(const QString& file, const QString& pgRestore)
{
    if (pgRestore.isEmpty())
        throw Error(notInstalled(QStringLiteral("pg_restore"), QStringLiteral("копию базы данных на сервере нечем прочитать")));
    QProcess p;
    run(p, pgRestore, {QStringLiteral("--list"), file});
    const QString why = failure(p);
    if (!why.isEmpty())
        throw Error(QStringLiteral("pg_restore не прочитал копию базы данных %1: %2").arg(QDir::toNativeSeparators(file), why));
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

} // namespace velmora::serverdump
