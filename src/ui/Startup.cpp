#include "ui/Startup.h"

#include "app/Clock.h"
#include "data/DataModule.h"
#include "data/office/Passwords.h"
#include "data/office/DatabaseSetup.h"
#include "ui/card/AddressForm.h"
#include "ui/office/AuthForm.h"
#include "ui/office/DatabaseSetupForm.h"
#include "ui/help/HelpWindow.h"
#include "ui/card/InquiryForm.h"
#include "ui/journal/JournalView.h"
#include "ui/Desktop.h"
#include "ui/MainForm.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QTableView>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <cstdio>

namespace velmora {

namespace {

// Watches the journal grid's viewport until it paints with rows, then reports and quits. The
// time is taken on the next turn of the event loop, when that paint has been flushed to the
// window, so it is the moment the rows are on screen.
class FirstPaintReport : public QObject {
public:
    explicit FirstPaintReport(QAbstractItemView* grid) : QObject(grid), m_grid(grid)
    {
        grid->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() != QEvent::Paint || !m_grid->model() || m_grid->model()->rowCount() == 0)
            return false;
        m_grid->viewport()->removeEventFilter(this);
        QTimer::singleShot(0, this, [] {
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::steady_clock::now().time_since_epoch())
                                .count();
            std::printf("first-paint %lld\n", static_cast<long long>(ns));
            std::fflush(stdout);
            QCoreApplication::quit();
        });
        return false;
    }

private:
    QAbstractItemView* m_grid;
};

} // namespace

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
    bool failed = false;
    try {
        m_dm->DataModuleCreate();
    } catch (const Error& e) {
        failed = true;
        Desktop::instance().showError(nullptr, e.text());
    } catch (const std::exception& e) {
        failed = true;
        Desktop::instance().showError(nullptr, QString::fromLocal8Bit(e.what()));
    }
    // Refused after opening (a newer version's database): said once, and the program ends.
    if (failed && !m_dm->isConnected() && !m_dm->databaseSetupNeeded()) {
        m_exitCode = 1;
        return false;
    }
    if (m_dm->databaseSetupNeeded())
        return runDatabaseSetup();
    if (!m_dm->isConnected() && m_dm->usesServer()) {
        Desktop::instance().message(nullptr, QStringLiteral("Соединение с сервером"),
                                    QStringLiteral("Не удается установить подлючение к серверу.\r\nПроверьте параметры, а также "
                                                   "запущен ли сервер и его доступность с этого компьютера\n\n%1")
                                        .arg(m_dm->connectFailure()),
                                    Desktop::Icon::Error);
        m_exitCode = 1;
        return false;
    }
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

    bool signedIn = m_dm->values().autoSignIn;
    if (!m_signInUser.isEmpty()) {
        // Unattended, as the tools: a pause after wrong passwords is waited out, not refused.
        try {
            if (const qint64 pause = signin::pauseMs(m_dm->db(), m_signInUser, Clock::nowMs()); pause > 0)
                QThread::msleep(quint64(pause));
        } catch (const Error&) {
        }
        signedIn = m_dm->SignIn(m_signInUser, m_signInPassword);
    }
    if (!signedIn) {
        if (!m_interactive) {
            const QString text = m_signInUser.isEmpty()
                ? QStringLiteral("Автоматический вход не выполнен")
                : QStringLiteral("Вход пользователя «%1» не выполнен: неверное имя или пароль").arg(m_signInUser);
            Desktop::instance().message(nullptr, QStringLiteral("Velmora"), text, Desktop::Icon::Error);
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
    // Before the window is shown, so that not even a paint during show() is missed.
    if (m_reportFirstPaint)
        new FirstPaintReport(m_main->journalView->MainGrid);
    m_main->show();
    return true;
}

bool Startup::runDatabaseSetup()
{
    m_exitCode = 0;
    if (!m_interactive) {
        // Nobody is there to answer the dialog: say what it is waiting for.
        const dbsetup::ConnectionKeys keys = dbsetup::readKeys(m_baseFolder);
        const std::optional<ServerConnection> server = dbsetup::serverConnection(m_baseFolder);
        const QString what = server ? QStringLiteral("база данных %1 не содержит таблиц").arg(server->display())
                                    : QStringLiteral("файл %1 не найден или не содержит таблиц")
                                          .arg(QDir::toNativeSeparators(m_baseFolder + QLatin1Char('/') + keys.database +
                                                                        QStringLiteral(".sdb")));
        Desktop::instance().message(nullptr, QStringLiteral("Параметры подключения к БД"),
                                    QStringLiteral("Требуется настройка базы данных: %1. Запустите программу без --smoke "
                                                   "и укажите базу данных.")
                                        .arg(what),
                                    Desktop::Icon::Error);
        m_exitCode = 4;
        return false;
    }
    DatabaseSetupForm form(m_baseFolder);
    form.exec();
    return false;
}

} // namespace velmora
