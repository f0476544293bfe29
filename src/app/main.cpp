#include "ui/Desktop.h"
#include "ui/MainForm.h"
#include "ui/Russian.h"
#include "ui/Startup.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

#include <cstdio>

using namespace velmora;

namespace {

// For unattended runs: messages are printed, questions get their default answer.
class ConsoleDesktop : public QtDesktop {
public:
    int message(QWidget*, const QString& caption, const QString& text, Icon, Buttons buttons) override
    {
        std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
        return buttons == Buttons::YesNo || buttons == Buttons::YesNoCancel ? No : Ok;
    }
    bool openDocument(const QString& path) override
    {
        std::fprintf(stderr, "open: %s\n", qPrintable(path));
        return true;
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    QApplication::setApplicationDisplayName(QStringLiteral("Velmora"));
    if (!installRussian(app))
        std::fprintf(stderr, "Qt's Russian translation (qtbase_ru.qm) was not found; toolkit texts stay English.\n");

    // --smoke: start, show the main window, close it at once; nothing waits for a person.
    const bool smoke = QApplication::arguments().contains(QStringLiteral("--smoke"));
    ConsoleDesktop console;
    if (smoke)
        Desktop::install(&console);

    // The base folder is where the program was started, not where it is installed.
    Startup startup(QDir::currentPath());
    startup.setInteractive(!smoke);
    startup.setDatabaseSetupRequested(QApplication::arguments().contains(QStringLiteral("--setup-database")));
    if (!startup.start())
        return startup.exitCode();
    if (smoke)
        QTimer::singleShot(0, startup.mainForm(), &QWidget::close);
    return app.exec();
}
