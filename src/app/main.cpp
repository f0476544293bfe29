#include "app/Error.h"
#include "data/DataModule.h"
#include "ui/AuthForm.h"
#include "ui/Desktop.h"
#include "ui/MainForm.h"

#include <QApplication>
#include <QDir>

using namespace velmora;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    QApplication::setApplicationDisplayName(QStringLiteral("Velmora"));

    // The base folder is where the program was started, not where it is installed.
    const QString baseFolder = QDir::currentPath();

    MainForm mainForm;
    DataModule dm(baseFolder);
    try {
        dm.DataModuleCreate();
    } catch (const Error& e) {
        Desktop::instance().showError(nullptr, e.text());
    } catch (const std::exception& e) {
        Desktop::instance().showError(nullptr, QString::fromLocal8Bit(e.what()));
    }
    if (!dm.isConnected()) {
        Desktop::instance().message(nullptr, QStringLiteral("Velmora"),
                                    QStringLiteral("Не удалось открыть базу данных %1.").arg(dm.databaseFile()),
                                    Desktop::Icon::Error);
        return 1;
    }

    if (!dm.values().autoSignIn) {
        AuthForm auth(&dm);
        if (auth.exec() != QDialog::Accepted)
            return 0;
    }

    mainForm.attach(&dm);
    mainForm.show();
    return app.exec();
}
