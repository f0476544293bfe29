#include "ui/BaseFolder.h"
#include "ui/Desktop.h"
#include "ui/MainForm.h"
#include "ui/Russian.h"
#include "ui/Startup.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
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
    const QStringList args = QApplication::arguments();
    const bool smoke = args.contains(QStringLiteral("--smoke"));
    ConsoleDesktop console;
    if (smoke)
        Desktop::install(&console);

    // The base folder is where the program was started, not where it is installed; --base names
    // it, and --choose-base (the desktop menu's entry) asks for it once and remembers it.
    QString base = QDir::currentPath();
    const bool chooseBase = args.contains(QStringLiteral("--choose-base"));
    const qsizetype baseArg = args.indexOf(QStringLiteral("--base"));
    if (baseArg >= 0) {
        base = args.value(baseArg + 1);
        if (base.isEmpty() || !QFileInfo(base).isDir()) {
            std::fprintf(stderr, "Папка учреждения не найдена: %s\n", qPrintable(base));
            return 2;
        }
    } else if (chooseBase) {
        base = chooseBaseFolder();
        if (base.isEmpty())
            return 0;
    }

    // --sign-in USER: unattended starts (the benchmark) sign in without the dialog; the password
    // comes from the environment, never from the command line that any user can list.
    QString signInUser;
    const qsizetype signInArg = args.indexOf(QStringLiteral("--sign-in"));
    if (signInArg >= 0) {
        signInUser = args.value(signInArg + 1);
        if (signInUser.isEmpty() || signInUser.startsWith(QLatin1String("--"))) {
            std::fprintf(stderr, "После --sign-in нужно имя пользователя.\n");
            return 2;
        }
    }
    const QString signInPassword = qEnvironmentVariable("VELMORA_PASSWORD");
    // Programs started from here (an answer's editor, a mail client) need not see it.
    qunsetenv("VELMORA_PASSWORD");
    const bool reportFirstPaint = args.contains(QStringLiteral("--report-first-paint"));

    for (;;) {
        QDir::setCurrent(base);
        Startup startup(QDir::currentPath());
        startup.setInteractive(!smoke);
        startup.setDatabaseSetupRequested(args.contains(QStringLiteral("--setup-database")));
        startup.setBaseChoice(chooseBase);
        if (!signInUser.isEmpty())
            startup.setSignIn(signInUser, signInPassword);
        startup.setReportFirstPaint(reportFirstPaint);
        if (!startup.start()) {
            if (startup.chosenBase().isEmpty())
                return startup.exitCode();
            // Another office chosen at the sign-in: remember it and start again there.
            base = startup.chosenBase();
            rememberBaseFolder(base);
            continue;
        }
        if (smoke)
            QTimer::singleShot(0, startup.mainForm(), &QWidget::close);
        return app.exec();
    }
}
