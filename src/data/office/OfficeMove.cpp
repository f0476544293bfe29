#include "data/office/OfficeMove.h"

#include "app/Codepage.h"
#include "app/Error.h"
#include "app/Resources.h"
#include "app/Settings.h"
#include "data/engine/Database.h"
#include "data/office/DatabaseSetup.h"
#include "data/search/InquirySearch.h"
#include "data/office/SchemaMigrations.h"
#include "data/engine/TableDigest.h"
#include "data/engine/YearTables.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QSet>

#include <algorithm>

namespace velmora {

namespace {

const QString kUntouched = QStringLiteral("Перенос отменён: база данных на сервере осталась пустой, "
                                          "файл базы данных и Inquiry.ini не изменены.");

// One table of the file as it is copied: the file's columns, typed by the server's.
struct CopiedTable {
    QString name;
    QStringList columns;
    QList<ColumnKind> kinds;
    bool identity = false;
    qint64 rows = 0;
};

QString shippedScript(const QString& name)
{
    const QByteArray bytes = shippedFile(QStringLiteral(":/schema/") + name);
    if (bytes.isEmpty())
        throw Error(QStringLiteral("В программе нет сценария schema/%1").arg(name));
    return QString::fromUtf8(bytes);
}

// Takes the file for this connection alone until it is closed: no workstation writes to it
// while its rows are copied, and none can slip a change in between the copy and the rename.
void lockFile(Database& file)
{
    try {
        file.engine().lockExclusive();
    } catch (const DbError& e) {
        if (!e.isBusy())
            throw;
        throw Error(QStringLiteral("Файл базы данных %1 занят: с ним работает программа на другом рабочем месте "
                                   "или другая программа. Закройте Velmora на всех рабочих местах и повторите перенос.\n(%2)")
                        .arg(QDir::toNativeSeparators(file.path()), e.text()));
    }
}

// The file's columns of a table, each typed by the server's column of that name.
CopiedTable matchColumns(Database& file, const QString& table, const QList<TypedColumn>& server)
{
    CopiedTable t;
    t.name = table;
    for (const QString& column : file.columns(table)) {
        const QString name = column.toLower();
        const auto it = std::find_if(server.begin(), server.end(), [&](const TypedColumn& c) { return c.name == name; });
        if (it == server.end() || !isPlainName(name))
            throw Error(QStringLiteral("В таблице %1 файла есть поле «%2», которого нет в базе данных программы на сервере: "
                                       "его данные некуда перенести.\n%3")
                            .arg(table, column, kUntouched));
        t.columns << name;
        t.kinds << it->kind;
        if (name == QLatin1String("id"))
            t.identity = it->identity;
    }
    return t;
}

// Copies the rows in key order through one prepared statement per batch; returns their number.
qint64 copyRows(Database& file, Database& server, const CopiedTable& t)
{
    QStringList select;
    std::vector<bool> binary;
    for (int c = 0; c < t.columns.size(); ++c) {
        select << QLatin1Char('"') + t.columns[c] + QLatin1Char('"');
        binary.push_back(t.kinds[c] == ColumnKind::Blob);
    }
    Statement read(file, QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                             .arg(select.join(QStringLiteral(", ")), t.name, keyOrder(file, t.columns, t.kinds)));
    const std::unique_ptr<BulkInsert> insert = server.engine().bulkInsert(t.name, t.columns, binary);
    qint64 rows = 0;
    const int n = int(t.columns.size());
    while (read.step()) {
        std::vector<BulkInsert::Value> row;
        row.reserve(size_t(n));
        for (int c = 0; c < n; ++c) {
            // The canonical text is also what the server parses: a value it cannot take (a text
            // in an integer column) is refused there, not changed here.
            CanonicalValue v = canonicalValue(read, c, t.kinds[c]);
            if (v.isNull())
                row.emplace_back(std::nullopt);
            else
                row.emplace_back(std::move(v.bytes));
        }
        insert->add(std::move(row));
        ++rows;
    }
    insert->finish();
    return rows;
}

// The next id the server hands out: past the highest one the file ever gave, a deleted last
// row's included (where the file's engine keeps that), so no old reference points at a new row.
void continueIds(Database& file, Database& server, const QString& table, const QHash<QString, qint64>& fileSequences)
{
    const qint64 highest = std::max(file.scalar(QStringLiteral("SELECT MAX(id) FROM ") + table).toLongLong(),
                                    fileSequences.value(table, 0));
    server.engine().continueIds(table, highest + 1);
}

// What the file holds, read under its lock.
struct FileContents {
    QStringList tables;               // those that move
    QList<int> years;                 // of its year tables, ascending
    QHash<QString, qint64> sequences; // the highest id each table ever gave, by table
    int version = 0;
};

FileContents readContents(Database& file)
{
    FileContents c;
    c.version = file.engine().schemaVersion();
    if (c.version > kSchemaVersion)
        throw Error(QStringLiteral("Файл базы данных %1 обновлён более новой версией программы (структура %2, эта версия "
                                   "знает %3): перенесите данные программой той же версии.")
                        .arg(QDir::toNativeSeparators(file.path()))
                        .arg(c.version)
                        .arg(kSchemaVersion));
    for (const QString& t : file.tables(QStringLiteral("%"))) {
        // The engine's bookkeeping and the file's full-text index have no place on the server.
        if (file.engine().isOwnTable(t))
            continue;
        c.tables << t;
        const int year = yeartables::yearOf(t);
        if (year > 0 && !c.years.contains(year))
            c.years << year;
    }
    std::sort(c.years.begin(), c.years.end());
    const QHash<QString, qint64> issued = file.engine().issuedIds();
    for (auto it = issued.cbegin(); it != issued.cend(); ++it)
        c.sequences.insert(it.key().toLower(), it.value());
    return c;
}

// Only a new database: the move never merges into, or replaces, anything already there.
void checkEmpty(Database& server, const ServerConnection& where)
{
    const QString encoding = server.engine().encodingProblem();
    if (!encoding.isEmpty())
        throw Error(QStringLiteral("База данных %1 создана в кодировке %2, а программе нужна UTF8: создайте её заново "
                                   "(createdb -E UTF8 -T template0 ...).")
                        .arg(where.display(), encoding));
    const QStringList present = server.engine().relations();
    if (!present.isEmpty()) {
        QStringList shown = present.mid(0, 5);
        if (present.size() > shown.size())
            shown << QStringLiteral("…");
        throw Error(QStringLiteral("База данных %1 не пуста: в ней уже есть таблицы (%2). Данные переносятся только в новую "
                                   "пустую базу данных: создайте её или укажите другую.")
                        .arg(where.display(), shown.join(QStringLiteral(", "))));
    }
}

// Makes the server's tables and copies the file into them in one transaction, which commits
// only when every table reads back from the server as it reads from the file.
QList<CopiedTable> fillServer(Database& file, Database& server, const FileContents& contents,
                              const std::function<void(const QString&)>& say)
{
    QList<CopiedTable> copied;
    Transaction tx(server);
    server.execScript(shippedScript(server.engine().creationScriptName()));
    takeSchemaSteps(server);
    const QString yearScript = shippedScript(server.engine().yearScriptName());
    QStringList yearNames;
    for (const int year : contents.years) {
        const QString script = yeartables::createScript(yearScript, year);
        if (script.isEmpty())
            throw Error(QStringLiteral("Сценарий schema/%1 программы короче %2 строк")
                            .arg(server.engine().yearScriptName())
                            .arg(yeartables::kLastHeadLine));
        server.execScript(script);
        yearNames << QString::number(year);
    }
    say(yearNames.isEmpty() ? QStringLiteral("Таблицы созданы; таблиц годов в файле нет.")
                            : QStringLiteral("Таблицы созданы, годы: %1.").arg(yearNames.join(QStringLiteral(", "))));

    const QHash<QString, QList<TypedColumn>> columns = server.engine().typedColumns();
    for (const QString& name : contents.tables) {
        const QString table = name.toLower();
        if (!isPlainName(table) || !columns.contains(table))
            throw Error(QStringLiteral("В файле есть таблица «%1», которой нет в базе данных программы на сервере: "
                                       "её данные некуда перенести.\n%2")
                            .arg(name, kUntouched));
        copied << matchColumns(file, table, columns.value(table));
    }
    for (CopiedTable& t : copied) {
        // The creation script's reference rows give way to the office's own.
        server.exec(QStringLiteral("DELETE FROM ") + t.name);
        try {
            t.rows = copyRows(file, server, t);
        } catch (const DbError& e) {
            throw Error(QStringLiteral("Сервер не принял строки таблицы %1: %2\n%3").arg(t.name, e.text(), kUntouched));
        }
        if (t.identity)
            continueIds(file, server, t.name, contents.sequences);
        say(QStringLiteral("  %1: строк %2").arg(t.name).arg(t.rows));
    }
    for (const int year : contents.years) {
        server.execScript(yeartables::indexScript(year));
        // The index's triggers come after the copy, which is quicker than a row at a time.
        search::indexCopiedYear(server, year);
    }
    server.engine().setSchemaVersion(contents.version);

    // Read back from both sides the same way: a table commits only as the file has it.
    QStringList differ;
    for (const CopiedTable& t : copied) {
        const TableSum there = tableSum(server, t.name, t.columns, t.kinds);
        const TableSum here = tableSum(file, t.name, t.columns, t.kinds);
        if (there.rows != here.rows)
            differ << QStringLiteral("таблица %1: в файле строк %2, на сервере %3").arg(t.name).arg(here.rows).arg(there.rows);
        else if (there.sha256 != here.sha256)
            differ << QStringLiteral("таблица %1: строк поровну (%2), но данные различаются").arg(t.name).arg(here.rows);
    }
    if (!differ.isEmpty())
        throw Error(QStringLiteral("Проверка после копирования не сошлась:\n%1\n%2").arg(differ.join(QLatin1Char('\n')), kUntouched));
    say(QStringLiteral("Проверка: число строк и контрольные суммы всех таблиц (%1) совпадают.").arg(copied.size()));
    tx.commit();
    return copied;
}

} // namespace

OfficeMove::OfficeMove(const QString& baseFolder, const ServerConnection& server)
    : m_base(QDir(baseFolder).absolutePath()), m_server(server)
{
}

void OfficeMove::say(const QString& line) const
{
    if (progress)
        progress(line);
}

OfficeMove::Summary OfficeMove::run()
{
    QElapsedTimer timer;
    timer.start();
    if (!QFileInfo(m_base).isDir())
        throw Error(QStringLiteral("Папка базы %1 не найдена.").arg(QDir::toNativeSeparators(m_base)));
    if (const std::optional<ServerConnection> already = dbsetup::serverConnection(m_base))
        throw Error(QStringLiteral("Данные этой папки базы уже перенесены на сервер: в Inquiry.ini указано protocol=postgresql, "
                                   "база %1. Повторный перенос не нужен.")
                        .arg(already->display()));
    Settings settings(m_base);
    const Settings::Snapshot ini = settings.read();
    const QString catalog = ini.text(IniKey::SqlDatabase);
    const QString filePath = m_base + QLatin1Char('/') + catalog + QStringLiteral(".sdb");
    const QString movedPath = filePath + QStringLiteral(".migrated");
    const QString fileShown = QDir::toNativeSeparators(filePath);
    if (!QFileInfo(filePath).isFile()) {
        if (QFileInfo::exists(movedPath))
            throw Error(QStringLiteral("Файл базы данных %1 не найден, а рядом есть %2: данные, по-видимому, уже перенесены "
                                       "на сервер. Проверьте Inquiry.ini.")
                            .arg(fileShown, QDir::toNativeSeparators(movedPath)));
        throw Error(QStringLiteral("Файл базы данных %1 не найден: переносить нечего.").arg(fileShown));
    }
    if (QFileInfo::exists(movedPath))
        throw Error(QStringLiteral("Рядом с файлом базы данных уже есть %1: переименуйте или удалите его, прежде чем переносить "
                                   "данные.")
                        .arg(QDir::toNativeSeparators(movedPath)));
    // Both changes after the commit need the folder: find out now, not with the data on the server.
    if (!QFileInfo(m_base).isWritable())
        throw Error(QStringLiteral("Нет права записи в папку базы %1: после переноса в ней меняются Inquiry.ini и имя файла "
                                   "базы данных.")
                        .arg(QDir::toNativeSeparators(m_base)));

    Database file;
    file.open(filePath);
    // A newer version's tables would not all be made on the server: move nothing.
    refuseNewerSchema(file);
    lockFile(file);
    say(QStringLiteral("Файл базы данных %1 заблокирован на время переноса.").arg(fileShown));
    if (!file.tableExists(QStringLiteral("settings")))
        throw Error(QStringLiteral("В файле %1 нет таблиц программы: переносить нечего.").arg(fileShown));
    const FileContents contents = readContents(file);
    Database server;
    server.openServer(m_server);
    checkEmpty(server, m_server);
    say(QStringLiteral("Сервер: %1, база данных пуста.").arg(m_server.display()));

    QList<CopiedTable> copied;
    try {
        copied = fillServer(file, server, contents, [this](const QString& line) { say(line); });
    } catch (const DbError& e) {
        throw Error(e.text() + QLatin1Char('\n') + kUntouched);
    }
    say(QStringLiteral("Данные сохранены на сервере."));

    const QString iniPath = settings.filePath();
    try {
        QFile old(iniPath);
        if (old.exists()) {
            if (!old.open(QIODevice::ReadOnly))
                throw Error(QStringLiteral("Не удалось прочитать %1: %2").arg(QDir::toNativeSeparators(iniPath), old.errorString()));
            cp1251::writeFileAtomically(iniPath + QStringLiteral(".bak"), old.readAll());
        }
        QList<QPair<IniKey, QVariant>> keys{{IniKey::SqlProtocol, QStringLiteral("postgresql")},
                                            {IniKey::SqlHostname, m_server.host},
                                            {IniKey::SqlPort, m_server.port},
                                            {IniKey::SqlUsername, m_server.user},
                                            {IniKey::SqlDatabase, m_server.database},
                                            {IniKey::SqlSslmode, m_server.sslmode}};
        if (!m_server.password.isEmpty())
            keys.append({IniKey::SqlPassword, m_server.password});
        else if (!ini.text(IniKey::SqlPassword).isEmpty())
            keys.append({IniKey::SqlPassword, QString()}); // the file's password is not the server's
        settings.setValues(keys);
    } catch (const Error& e) {
        throw Error(QStringLiteral("Данные перенесены на сервер (%1), но Inquiry.ini изменить не удалось: %2\n"
                                   "Впишите в раздел [SQL] файла Inquiry.ini protocol=postgresql и параметры сервера вручную "
                                   "и переименуйте %3 в %4.")
                        .arg(m_server.display(), e.text(), fileShown, QDir::toNativeSeparators(movedPath)));
    }
    say(QStringLiteral("Inquiry.ini: protocol=postgresql, прежний файл сохранён как Inquiry.ini.bak."));

    // Still under the lock, so that nothing reaches the file between the commit and this.
    if (!QDir(m_base).rename(QFileInfo(filePath).fileName(), QFileInfo(movedPath).fileName()))
        throw Error(QStringLiteral("Данные перенесены на сервер и Inquiry.ini изменён, но файл %1 не удалось переименовать в %2: "
                                   "переименуйте его вручную, чтобы рабочие места со старыми настройками не записывали в него.")
                        .arg(fileShown, QDir::toNativeSeparators(movedPath)));
    file.close();
    say(QStringLiteral("Файл базы данных переименован в %1.").arg(QDir::toNativeSeparators(movedPath)));

    Summary summary;
    for (const CopiedTable& t : copied) {
        summary.tables << Table{t.name, t.rows};
        summary.rows += t.rows;
    }
    summary.movedFile = movedPath;
    summary.elapsedMs = timer.elapsed();
    return summary;
}

} // namespace velmora
