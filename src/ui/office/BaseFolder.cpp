/*
 * Remembers the office's base folder in a per-user INI file. The desktop folder picker is shown
 * only when no folder is remembered or the remembered one is no longer a directory.
 */
#include "ui/office/BaseFolder.h"

#include "ui/Desktop.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace velmora {

namespace {

// ~/.config/Velmora/velmora.conf (XDG_CONFIG_HOME honoured).
QString userSettingsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Velmora/velmora.conf");
}

} // namespace

QString rememberedBaseFolder()
{
    QSettings s(userSettingsFile(), QSettings::IniFormat);
    const QString folder = s.value(QStringLiteral("BaseFolder")).toString();
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void rememberBaseFolder(const QString& folder)
{
    QSettings s(userSettingsFile(), QSettings::IniFormat);
    // Stored as an absolute path, so a relative choice still names the same folder on a later
    // start.
    s.setValue(QStringLiteral("BaseFolder"), QDir(folder).absolutePath());
    // Written to disk at once rather than when the QSettings object is destroyed.
    s.sync();
}

QString chooseBaseFolder(QWidget* parent)
{
    const QString remembered = rememberedBaseFolder();
    if (!remembered.isEmpty())
        return remembered;
    const QString folder = Desktop::instance().chooseFolder(parent, kChooseBaseTitle, QDir::homePath());
    if (!folder.isEmpty())
        rememberBaseFolder(folder);
    return folder;
}

} // namespace velmora
