#include "app/Platform.h"
#include "ui/help/AboutForm.h"
#include "ui/office/BaseFolder.h"
#include "ui/Desktop.h"
#include "ui/MainForm.h"
#include "ui/Russian.h"
#include "ui/Startup.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>
#include <optional>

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

// The program's own options, read before the application object is made: --help and --version
// need no display, and a mistyped option must stop the program before it writes anything into
// the folder it was started in.
struct Options {
    QString base;
    QString signInUser;
    bool chooseBase = false;
    bool setupDatabase = false;
    bool smoke = false;
    bool reportFirstPaint = false;
};

const char kUsage[] = "Использование: velmora [ПАРАМЕТРЫ]\n"
                      "Журнал регистрации письменных обращений граждан и организаций.\n"
                      "Без параметров папкой учреждения считается текущая папка.\n\n"
                      "  --base ПАПКА          работать с папкой учреждения ПАПКА\n"
                      "  --choose-base         спросить папку учреждения и запомнить её\n"
                      "  --setup-database      открыть окно «Параметры подключения к БД» и завершиться\n"
                      "  --sign-in ИМЯ         войти как ИМЯ с паролем из переменной VELMORA_PASSWORD\n"
                      "  --smoke               запуск без участия человека: главное окно сразу закрывается\n"
                      "  --report-first-paint  вывести время первой отрисовки журнала и завершиться\n"
                      "  --version             версия программы\n"
                      "  --help                эта справка\n\n"
                      "Принимаются и параметры Qt (-platform, -style, -display и другие).\n";

// Qt's own options, left for QApplication to take; the ones listed first carry a value.
bool isToolkitOption(const QByteArray& arg, bool* takesValue)
{
    QByteArray name = arg.startsWith("--") ? arg.mid(1) : arg;
    if (const qsizetype eq = name.indexOf('='); eq > 0)
        name.truncate(eq);
    static const char* const withValue[] = {"-platform", "-platformpluginpath", "-platformtheme", "-plugin",
                                            "-qwindowgeometry", "-qwindowicon", "-qwindowtitle", "-style",
                                            "-stylesheet", "-session", "-display", "-geometry", "-title", "-name"};
    static const char* const flags[] = {"-reverse", "-widgetcount", "-nograb", "-dograb", "-sync"};
    for (const char* o : withValue)
        if (name == o) {
            *takesValue = !arg.contains('=');
            return true;
        }
    for (const char* o : flags)
        if (name == o) {
            *takesValue = false;
            return true;
        }
    return false;
}

int refuse(const QString& why)
{
    std::fprintf(stderr, "%s\n\n%s", why.toUtf8().constData(), kUsage);
    return 2;
}

// Returns the exit status when the program has nothing more to do.
std::optional<int> readOptions(int argc, char** argv, Options* o)
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        const auto value = [&](QString* into) {
            if (i + 1 >= argc)
                return false;
            *into = QString::fromLocal8Bit(argv[++i]);
            return !into->isEmpty() && !into->startsWith(QLatin1String("--"));
        };
        bool takesValue = false;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--version") {
            std::printf("velmora %s\n", AboutForm::versionText().toUtf8().constData());
            return 0;
        } else if (arg == "--base") {
            if (!value(&o->base))
                return refuse(QStringLiteral("После --base нужна папка учреждения."));
        } else if (arg == "--sign-in") {
            if (!value(&o->signInUser))
                return refuse(QStringLiteral("После --sign-in нужно имя пользователя."));
        } else if (arg == "--choose-base") {
            o->chooseBase = true;
        } else if (arg == "--setup-database") {
            o->setupDatabase = true;
        } else if (arg == "--smoke") {
            o->smoke = true;
        } else if (arg == "--report-first-paint") {
            o->reportFirstPaint = true;
        } else if (isToolkitOption(arg, &takesValue)) {
            if (takesValue && ++i >= argc)
                return refuse(QStringLiteral("После %1 нужно значение.").arg(QString::fromLocal8Bit(arg)));
        } else if (arg.startsWith('-')) {
            return refuse(QStringLiteral("Неизвестный параметр: %1").arg(QString::fromLocal8Bit(arg)));
        } else {
            return refuse(QStringLiteral("Лишний параметр: %1 (папку учреждения задаёт --base).")
                              .arg(QString::fromLocal8Bit(arg)));
        }
    }
    if (!o->base.isEmpty() && !QFileInfo(o->base).isDir()) {
        std::fprintf(stderr, "Папка учреждения не найдена: %s\n", o->base.toUtf8().constData());
        return 2;
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (const std::optional<int> done = readOptions(argc, argv, &options))
        return *done;

    QApplication app(argc, argv);
    platform::useUtf8Codeset();
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    QApplication::setApplicationDisplayName(QStringLiteral("Velmora"));
    if (!installRussian(app))
        std::fprintf(stderr, "Qt's Russian translation (qtbase_ru.qm) was not found; toolkit texts stay English.\n");

    // --smoke: start, show the main window, close it at once; nothing waits for a person.
    const bool smoke = options.smoke;
    ConsoleDesktop console;
    if (smoke)
        Desktop::install(&console);

    // The base folder is where the program was started, not where it is installed; --base names
    // it, and --choose-base (the desktop menu's entry) asks for it once and remembers it.
    QString base = options.base.isEmpty() ? QDir::currentPath() : options.base;
    const bool chooseBase = options.chooseBase;
    if (chooseBase && options.base.isEmpty()) {
        base = chooseBaseFolder();
        if (base.isEmpty())
            return 0;
    }

    // --sign-in USER: unattended starts (the benchmark) sign in without the dialog; the password
    // comes from the environment, never from the command line that any user can list.
    const QString signInUser = options.signInUser;
    const QString signInPassword = qEnvironmentVariable("VELMORA_PASSWORD");
    // Programs started from here (an answer's editor, a mail client) need not see it.
    qunsetenv("VELMORA_PASSWORD");

    for (;;) {
        QDir::setCurrent(base);
        Startup startup(QDir::currentPath());
        startup.setInteractive(!smoke);
        startup.setDatabaseSetupRequested(options.setupDatabase);
        startup.setBaseChoice(chooseBase);
        if (!signInUser.isEmpty())
            startup.setSignIn(signInUser, signInPassword);
        startup.setReportFirstPaint(options.reportFirstPaint);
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
