/*
 * Implements the `Desktop` interface that windows use for questions, file choice, opening,
 * printing and showing files. `instance` returns a desktop installed by tests or a static
 * `QtDesktop`. `QtDesktop` builds message boxes with Russian button texts and runs Qt's own file
 * dialog with Russian size and date columns. It opens documents through `QDesktopServices`, prints
 * through LibreOffice, and reveals files through Explorer or the session bus. The base class
 * supplies fallbacks. `showInFolder` opens the containing folder, `chooseSaveFileOfType` calls
 * `chooseSaveFile` and leaves the chosen filter untouched, and `openDocumentOrTell` turns a failed
 * open into a warning that names the file.
 */
#include "ui/Desktop.h"

#include <QPrintDialog>
#include <QPrinter>

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QListView>
#include <QLocale>
#include <QMessageBox>
#include <QPrinterInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTreeView>
#include <QUrl>

namespace velmora {

namespace {
// Set by `install`; while null, `instance` hands out the static `QtDesktop`.
Desktop* g_installed = nullptr;

// The file dialog's size and date columns in Russian: the file system model formats them in the
// system's locale, which on a workstation set up in English gives "13 Dec 2026" and "4.31 MiB".
class RussianFileColumns : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override
    {
        // In `QFileSystemModel`, column 1 is the size and column 3 the modification date; name and
        // type pass through unchanged.
        if (role == Qt::DisplayRole && (index.column() == 1 || index.column() == 3)) {
            // With any other source model the default display text is returned.
            if (const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel())) {
                const QModelIndex source = mapToSource(index);
                const QLocale ru(QLocale::Russian, QLocale::Russia);
                if (index.column() == 3)
                    return ru.toString(files->lastModified(source), QStringLiteral("dd.MM.yyyy HH:mm"));
                // Folders get an empty size cell rather than a byte count.
                if (files->isDir(source))
                    return QString();
                // Sizes use powers of 1024 with one decimal. Example: 4 521 984 bytes is 4.3125
                // MiB and shows as "4,3" with the Russian unit and decimal comma.
                return ru.formattedDataSize(files->size(source), 1, QLocale::DataSizeTraditionalFormat);
            }
        }
        return QIdentityProxyModel::data(index, role);
    }
};

// Qt's own file dialog, never the desktop's: it speaks the program's Russian everywhere.
QString runFileDialog(QWidget* parent, const QString& title, const QString& start, const QString& filter,
                      QFileDialog::FileMode mode, QFileDialog::AcceptMode accept)
{
    QFileDialog dialog(parent, title, start, filter);
    dialog.setObjectName(QStringLiteral("FileDialog"));
    // The non-native dialog is required: the Russian locale, the proxy columns and the child views
    // found below exist only in Qt's own dialog.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    // The proxy is parented to the dialog, so it is deleted together with it.
    dialog.setProxyModel(new RussianFileColumns(&dialog));
    dialog.setFileMode(mode);
    dialog.setAcceptMode(accept);
    if (mode == QFileDialog::Directory)
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
    // Room for whole dates and places: the name takes what the other columns leave.
    dialog.resize(qMax(dialog.width(), 860), qMax(dialog.height(), 520));
    // "treeView" and "sidebar" are object names inside Qt's dialog; if either is not found, that
    // part keeps Qt's layout.
    if (auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = view->header();
        header->setStretchLastSection(false);
        // The name column takes the leftover width, and every other column is as wide as its
        // contents.
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int c = 1; c < header->count(); ++c)
            header->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    }
    if (auto* places = dialog.findChild<QListView*>(QStringLiteral("sidebar")))
        places->setMinimumWidth(places->fontMetrics().horizontalAdvance(QStringLiteral("Компьютер")) + 56);
    // Returns an empty string on cancel or when nothing is selected; otherwise the first selected
    // path.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

} // namespace

Desktop& Desktop::instance()
{
    // Constructed on the first call, even while a replacement is installed, and used again once
    // `install(nullptr)` restores it.
    static QtDesktop real;
    return g_installed ? *g_installed : real;
}

void Desktop::install(Desktop* desktop)
{
    g_installed = desktop;
}

bool Desktop::showInFolder(const QString& path)
{
    // The fallback opens the file's folder as a document; the call is virtual, so a subclass's
    // `openDocument` does the work.
    return openDocument(QFileInfo(path).absolutePath());
}

bool QtDesktop::showInFolder(const QString& path)
{
    const QString file = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
#ifdef Q_OS_WIN
    // The "/select," argument makes Explorer open the folder with the file selected; if Explorer
    // cannot be started, the folder fallback below runs.
    if (QProcess::startDetached(QStringLiteral("explorer.exe"), {QStringLiteral("/select,"), file}))
        return true;
#else
    // File managers that select a file take the request on the session bus; without one
    // (or without the bus) the folder is opened instead.
    QProcess bus;
    // The item is passed as a fully encoded file URL; the empty second string is the startup id
    // that `ShowItems` takes.
    bus.start(QStringLiteral("dbus-send"),
              {QStringLiteral("--session"), QStringLiteral("--print-reply"), QStringLiteral("--reply-timeout=3000"),
               QStringLiteral("--dest=org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
               QStringLiteral("org.freedesktop.FileManager1.ShowItems"),
               QStringLiteral("array:string:") + QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded),
               QStringLiteral("string:")});
    // Waits up to 5 s, longer than the 3 s reply timeout given to `dbus-send`; success means a
    // normal exit with code 0.
    if (bus.waitForFinished(5000) && bus.exitStatus() == QProcess::NormalExit && bus.exitCode() == 0)
        return true;
    // A `dbus-send` still running after the wait is killed and reaped before `bus` goes out of
    // scope.
    if (bus.state() != QProcess::NotRunning) {
        bus.kill();
        bus.waitForFinished();
    }
#endif
    // The base version is called explicitly to get the folder fallback, which still goes through
    // `QtDesktop::openDocument`.
    return Desktop::showInFolder(path);
}

bool Desktop::openDocumentOrTell(QWidget* parent, const QString& path)
{
    if (openDocument(path))
        return true;
    const QFileInfo file(path);
    // The reason depends on whether the file exists, so a missing file and a missing application
    // are told apart.
    const QString why = file.exists()
                            ? QStringLiteral("В системе не найдена программа для документов этого типа.")
                            : QStringLiteral("Такого файла нет.");
    message(parent, QStringLiteral("Не удалось открыть файл"),
            QStringLiteral("Не удалось открыть файл «%1».\n%2\n\nПапка файла:\n%3")
                .arg(file.fileName(), why, QDir::toNativeSeparators(file.absolutePath())),
            Icon::Warning);
    return false;
}

int QtDesktop::message(QWidget* parent, const QString& caption, const QString& text, Icon icon, Buttons buttons)
{
    QMessageBox box(parent);
    box.setWindowTitle(caption);
    // Texts may carry what a site or a file gave (names, subjects): never render them as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    switch (icon) {
    case Icon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case Icon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case Icon::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case Icon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    }
    switch (buttons) {
    case Buttons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case Buttons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    case Buttons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case Buttons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    // Only buttons that were added get Russian texts; OK keeps Qt's text.
    if (auto* b = box.button(QMessageBox::Yes))
        b->setText(QStringLiteral("Да"));
    if (auto* b = box.button(QMessageBox::No))
        b->setText(QStringLiteral("Нет"));
    if (auto* b = box.button(QMessageBox::Cancel))
        b->setText(QStringLiteral("Отмена"));
    // A short question under a long caption ("Сохранить изменения?" in "Регистрация нового
    // обращения"): the box is made wide enough for the window manager to show the caption whole.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        // Estimates the window title as the caption, a dash and the application display name,
        // measured in bold.
        const QString title = caption + QStringLiteral(" — ") + QApplication::applicationDisplayName();
        QFont bold = box.font();
        bold.setBold(true);
        const int width = QFontMetrics(bold).horizontalAdvance(title) + 96; // the frame's buttons and margins
        // A zero-height spacer in a new row spanning all columns only forces the box's minimum
        // width.
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
    }
    // Each answer maps to the `Answer` values; any other result, such as OK, gives `Ok`.
    switch (box.exec()) {
    case QMessageBox::Yes:
        return Yes;
    case QMessageBox::No:
        return No;
    case QMessageBox::Cancel:
        return Cancel;
    default:
        return Ok;
    }
}

void QtDesktop::showError(QWidget* parent, const QString& text)
{
    // The caption is the plain application name, not the display name.
    message(parent, QApplication::applicationName(), text, Icon::Error, Buttons::Ok);
}

QString QtDesktop::chooseFolder(QWidget* parent, const QString& title, const QString& start)
{
    return runFileDialog(parent, title, start, QString(), QFileDialog::Directory, QFileDialog::AcceptOpen);
}

QString QtDesktop::chooseOpenFile(QWidget* parent, const QString& title, const QString& start, const QString& filter)
{
    return runFileDialog(parent, title, start, filter, QFileDialog::ExistingFile, QFileDialog::AcceptOpen);
}

QString QtDesktop::chooseSaveFile(QWidget* parent, const QString& title, const QString& start, const QString& filter)
{
    return runFileDialog(parent, title, start, filter, QFileDialog::AnyFile, QFileDialog::AcceptSave);
}

QString QtDesktop::chooseSaveFileOfType(QWidget* parent, const QString& title, const QString& start,
                                        const QString& filter, QString& chosenFilter)
{
    // Unlike the other choosers, this uses the static `getSaveFileName`, which writes the entry
    // the user picked into `chosenFilter`.
    return QFileDialog::getSaveFileName(parent, title, start, filter, &chosenFilter);
}

QString Desktop::chooseSaveFileOfType(QWidget* parent, const QString& title, const QString& start, const QString& filter,
                                      QString&)
{
    // The base version leaves `chosenFilter` as it came in.
    return chooseSaveFile(parent, title, start, filter);
}

bool QtDesktop::openDocument(const QString& path)
{
    // A missing file fails at once without starting anything; `openDocumentOrTell` then reports
    // that the file does not exist.
    if (!QFileInfo::exists(path))
        return false;
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // Without a desktop environment xdg-open starts happily and then finds no program,
    // which only its error output would tell: ask for the program first.
    if (qEnvironmentVariableIsEmpty("XDG_CURRENT_DESKTOP")) {
        // Asks `xdg-mime` for the file's type and then for that type's default application. An
        // empty answer to the second query means nothing would open the file. If `xdg-mime` is
        // missing or a query fails, `openUrl` is tried anyway.
        const QString mime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
        if (!mime.isEmpty()) {
            QProcess type;
            type.start(mime, {QStringLiteral("query"), QStringLiteral("filetype"), path});
            if (type.waitForFinished(5000) && type.exitCode() == 0) {
                const QString mimeType = QString::fromLocal8Bit(type.readAllStandardOutput()).trimmed();
                QProcess app;
                app.start(mime, {QStringLiteral("query"), QStringLiteral("default"), mimeType});
                if (!mimeType.isEmpty() && app.waitForFinished(5000) && app.exitCode() == 0
                    && app.readAllStandardOutput().trimmed().isEmpty())
                    return false;
            }
        }
    }
#endif
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool QtDesktop::printDocument(const QString& path)
{
    // Without a printer LibreOffice still reports success: ask the system first.
    if (QPrinterInfo::defaultPrinter().isNull())
        return false;
    // LibreOffice prints any office document to the default printer without a window.
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        return false;
    // `execute` waits for `soffice` to finish; only exit code 0 counts as printed, while a process
    // that crashes or cannot start does not.
    return QProcess::execute(soffice, {QStringLiteral("--headless"), QStringLiteral("-p"), path}) == 0;
}

bool QtDesktop::openUrl(const QString& url)
{
    return QDesktopServices::openUrl(QUrl(url));
}

} // namespace velmora

namespace velmora {

bool QtDesktop::choosePrinter(QWidget* parent, QPrinter& printer)
{
    // On acceptance the dialog writes the user's choices into `printer`, which the caller then
    // prints with.
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace velmora
