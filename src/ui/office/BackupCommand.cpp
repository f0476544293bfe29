/*
 * Runs the menu's backup. A save dialog offers a .zip or .7z name, and an extension is added from
 * the chosen type when the name has neither. backup::makeArchive then runs under a progress
 * window, and a message gives the archive's path.
 */
#include "ui/office/BackupCommand.h"

#include "data/office/Backup.h"
#include "data/DataModule.h"
#include "ui/Desktop.h"
#include "ui/Guard.h"
#include "ui/widgets/ProgressWindow.h"

#include <QDir>
#include <QFileInfo>

namespace velmora {

void makeBackupFromMenu(DataModule* dm, QWidget* parent)
{
    const QString zip = QStringLiteral("ZIP-архивы (*.zip)");
    const QString sevenZip = QStringLiteral("7Z-архивы (*.7z)");
    // Goes in as the preselected type and comes back as the type the user picked, which decides
    // the added extension below.
    QString chosenFilter = zip;
    const QString chosen = Desktop::instance().chooseSaveFileOfType(
        parent, QStringLiteral("Резервная копия"), QDir(dm->values().baseFolder).filePath(QStringLiteral("Резервная копия.zip")),
        zip + QStringLiteral(";;") + sevenZip, chosenFilter);
    if (chosen.isEmpty())
        return;
    // A name typed without an archive extension gets the one of the type chosen in the dialog.
    QString archive = chosen;
    // Compared in lower case: "копия.ZIP" is kept as it is, "копия" with the 7Z type becomes
    // "копия.7z", and "копия.tar" with the ZIP type becomes "копия.tar.zip".
    const QString suffix = QFileInfo(archive).suffix().toLower();
    if (suffix != QLatin1String("zip") && suffix != QLatin1String("7z"))
    {
        archive += chosenFilter == sevenZip ? QStringLiteral(".7z") : QStringLiteral(".zip");
        // The dialog asked about the name as typed; an earlier archive under the full name is
        // not replaced without a word.
        if (QFileInfo::exists(archive)
            && Desktop::instance().message(parent, QStringLiteral("Резервная копия"),
                                           QStringLiteral("Файл «%1» уже существует. Заменить его?").arg(QFileInfo(archive).fileName()),
                                           Desktop::Icon::Question, Desktop::Buttons::YesNo)
                   != Desktop::Yes)
            return;
    }
    bool done = false;
    bool ok = false;
    {
        // The progress window lives only in this block, so it is closed before the final message
        // appears.
        ProgressWindow progress(parent, QStringLiteral("Резервная копия"), QStringLiteral("Резервная копия данных и ответов..."));
        ok = guarded(parent, [&] { done = backup::makeArchive(dm->db(), dm->values().baseFolder, archive, progress.step()); });
    }
    // The message needs both results: the guarded call went through and makeArchive reported that
    // it wrote the archive.
    if (ok && done)
        Desktop::instance().message(parent, QStringLiteral("Резервная копия"),
                                    QStringLiteral("Резервная копия данных и ответов сохранена в файле %1").arg(archive),
                                    Desktop::Icon::Information);
}

} // namespace velmora
