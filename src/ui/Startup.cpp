#include "ui/Startup.h"

#include "data/DataModule.h"
#include "data/DatabaseSetup.h"
#include "ui/AddressForm.h"
#include "ui/AuthForm.h"
#include "ui/DatabaseSetupForm.h"
#include "ui/HelpWindow.h"
#include "ui/InquiryForm.h"
#include "ui/Desktop.h"
#include "ui/MainForm.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QTimer>

namespace velmora {

Startup::Startup(const QString& baseFolder) : m_baseFolder(baseFolder) {}

Startup::~Startup()
{
    // The window refers to the data module: it goes first.
    m_main.reset();
    m_dm.reset();
}

bool Startup::start()
{
    QApplication::setApplicationName(QStringLiteral("Velmora"));

    HelpWindow::installF1();
    m_main = std::make_unique<MainForm>();
    if (m_setupRequested)
        return runDatabaseSetup();
    m_dm = std::make_unique<DataModule>(m_baseFolder);
    try {
        m_dm->DataModuleCreate();
    } catch (const Error& e) {
        Desktop::instance().showError(nullptr, e.text());
    } catch (const std::exception& e) {
        Desktop::instance().showError(nullptr, QString::fromLocal8Bit(e.what()));
    }
    if (m_dm->databaseSetupNeeded())
        return runDatabaseSetup();
    if (!m_dm->isConnected()) {
        Desktop::instance().message(nullptr, QStringLiteral("Velmora"),
                                    QStringLiteral("Не удалось открыть файл базы данных %1.\n"
                                                   "Проверьте права доступа к папке и параметр database "
                                                   "раздела [SQL] в файле Inquiry.ini.")
                                        .arg(m_dm->databaseFile()),
                                    Desktop::Icon::Error);
        m_exitCode = 1;
        return false;
    }

    if (!m_dm->values().autoSignIn) {
        if (!m_interactive) {
            Desktop::instance().message(nullptr, QStringLiteral("Velmora"),
                                        QStringLiteral("Автоматический вход не выполнен"), Desktop::Icon::Error);
            m_exitCode = 3;
            return false;
        }
        AuthForm auth(m_dm.get());
        if (m_baseChoice)
            auth.offerBaseChoice(m_baseFolder);
        const int result = auth.exec();
        if (result == AuthForm::BaseChanged)
            m_chosenBase = auth.chosenBase();
        if (result != QDialog::Accepted) {
            m_exitCode = 0;
            return false;
        }
    }

    // Waiting on a lock held by another workstation shows a busy cursor until the wait is over;
    // the restore runs when the event loop gets control back, i.e. once the blocking call returned.
    m_dm->db().onBusyWait = [] {
        if (QApplication::overrideCursor())
            return;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        QTimer::singleShot(0, qApp, [] { QApplication::restoreOverrideCursor(); });
    };
    MainForm* main = m_main.get();
    QObject::connect(m_dm.get(), &DataModule::journalReadFailed, main, [main](const QString& text) {
        Desktop::instance().message(main, QStringLiteral("Velmora"), text, Desktop::Icon::Warning);
    });
    for (const QString& warning : m_dm->startupWarnings())
        Desktop::instance().message(nullptr, QStringLiteral("Velmora"), warning, Desktop::Icon::Warning);

    m_main->attach(m_dm.get());
    // The card and the address dialog are made once and shown again and again; the main
    // window owns them, so they go before the data module they are bound to.
    try {
        m_address = new AddressForm(m_baseFolder, m_main.get());
        m_card = new InquiryForm(m_dm.get(), m_address, m_main.get());
        InquiryForm* card = m_card;
        m_main->setCardOpener([card] { return card->execute(); });
    } catch (const Error& e) {
        Desktop::instance().showError(nullptr, e.text());
    } catch (const std::exception& e) {
        Desktop::instance().showError(nullptr, QString::fromLocal8Bit(e.what()));
    }
    m_main->show();
    return true;
}

bool Startup::runDatabaseSetup()
{
    m_exitCode = 0;
    if (!m_interactive) {
        // Nobody is there to answer the dialog: say what it is waiting for.
        const dbsetup::ConnectionKeys keys = dbsetup::readKeys(m_baseFolder);
        Desktop::instance().message(nullptr, QStringLiteral("Параметры подключения к БД"),
                                    QStringLiteral("Требуется настройка базы данных: файл %1 не найден или не "
                                                   "содержит таблиц. Запустите программу без --smoke и укажите "
                                                   "базу данных.")
                                        .arg(QDir::toNativeSeparators(m_baseFolder + QLatin1Char('/') + keys.database +
                                                                      QStringLiteral(".sdb"))),
                                    Desktop::Icon::Error);
        m_exitCode = 4;
        return false;
    }
    DatabaseSetupForm form(m_baseFolder);
    form.exec();
    return false;
}

} // namespace velmora
