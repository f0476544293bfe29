#pragma once

#include "app/IniFile.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

namespace velmora {

// Every key of Inquiry.ini. Section, name, type and default of each are in one table in
// Settings.cpp.
enum class IniKey {
    SqlHostname,
    SqlUsername,
    SqlPassword,
    SqlDatabase,
    SqlProtocol,
    SqlPort,
    SqlSslmode,
    CommonUsername,
    CommonPassword,
    LastUser,
    Anketa,
    AutoBackup,
    WaUrl,
    BackupPath,
    StorePath,
    AutoAdminLogon,
    Font,
    FontSize,
    OnStartup,
    Width,
    Height,
    Details,
    Region,
    Raion,
    City,
    Index,
    UseProxy,
    ProxyServer,
    ProxyPort,
    ProxyUser,
    ProxyPassword,
    WaConnectTimeout,
    WaTimeout,
    RefreshSeconds,
    WaMaxReplyMB,
};

// Typed access to Inquiry.ini in the base folder. The file is never held open: a value written
// by one window must be seen by the next reader at once, and the file may be edited by hand
// while the program runs.
class Settings {
public:
    explicit Settings(const QString& baseFolder); // the file is baseFolder + "/Inquiry.ini"
    QString filePath() const;

    // Each call opens, reads and closes the file (nothing cached). A missing or unreadable
    // file, section or key, or a value that is not a number where one is read, gives the
    // key's default.
    QString text(IniKey key) const;
    int integer(IniKey key) const;
    bool flag(IniKey key) const;

    // Read, change one key, replace the file atomically. Throws velmora::Error when the
    // existing file cannot be read (rather than replace it with one key) or cannot be written.
    void setText(IniKey key, const QString& value);
    void setInteger(IniKey key, int value);
    void setFlag(IniKey key, bool value);
    // Several keys in one replacement of the file: all of them are written or none.
    void setValues(const QList<QPair<IniKey, QVariant>>& values);

    // Several values from one reading of the file.
    class Snapshot {
    public:
        QString text(IniKey key) const;
        int integer(IniKey key) const;
        bool flag(IniKey key) const;

    private:
        friend class Settings;
        Snapshot(IniFile file, QString baseFolder);

        IniFile m_file;
        QString m_baseFolder;
    };
    Snapshot read() const;

    static QString sectionOf(IniKey key);
    static QString nameOf(IniKey key);

private:
    IniFile loadForChange() const;

    QString m_baseFolder;
};

} // namespace velmora
