/*
 * Runs the registration mode. It opens the folder's database through DataModule, waits out any
 * sign-in pause, signs in as the chosen user and checks the role. It then registers registerCount
 * inquiries in turn, cycling through the chosen kinds. Setup problems throw Error. A failure on a
 * single inquiry is only counted, with its first message kept, and the loop goes on. describe
 * turns the Result into the summary that main prints.
 */
#include "DemoRegistrar.h"

#include "app/Clock.h"
#include "app/Error.h"
#include "data/office/Passwords.h"
#include "data/DataModule.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

namespace velmora::demo {

namespace {
// Retries allowed after the first busy post, so one inquiry gets at most 51 attempts before the
// busy error counts against it.
constexpr int kBusySaves = 50;
}

DemoRegistrar::Result DemoRegistrar::run()
{
    if (!QFileInfo(m_options.folder).isDir())
        throw Error(QStringLiteral("Папка %1 не найдена.").arg(m_options.folder));
    DataModule dm(QFileInfo(m_options.folder).absoluteFilePath());
    dm.DataModuleCreate();
    if (!dm.isConnected())
        throw Error(QStringLiteral("Не удалось открыть базу данных %1.").arg(dm.databaseFile()));
    // A pause after wrong passwords is the office's: the tool waits it out as the dialog does.
    if (const qint64 pause = signin::pauseMs(dm.db(), m_options.user, Clock::nowMs()); pause > 0)
        QThread::msleep(quint64(pause));
    if (!dm.SignIn(m_options.user, m_options.password))
        throw Error(QStringLiteral("Пользователь «%1» не вошёл: неверное имя или пароль.").arg(m_options.user));
    // Roles are compared as ordered values: any role below RoleOwnInquiries cannot register.
    if (dm.user().role < RoleOwnInquiries)
        throw Error(QStringLiteral("У пользователя «%1» нет права регистрировать обращения.").arg(m_options.user));

    QList<int> kinds;
    // An explicit --kind is used as given, without checking that it is one of the kinds numbered
    // at posting.
    if (m_options.kind > 0) {
        kinds << m_options.kind;
    } else {
        // Otherwise every zITypes row whose num_editable is 0 is collected, in dataset order, with
        // column 0 read as the kind id.
        for (int r = 0; r < dm.zITypes->recordCount(); ++r)
            if (dm.zITypes->valueAt(r, dm.zITypes->fieldIndex(QStringLiteral("num_editable"))).toLongLong() == 0)
                kinds << int(dm.zITypes->valueAt(r, 0).toLongLong());
    }
    if (kinds.isEmpty())
        throw Error(QStringLiteral("В базе нет видов обращений, номера которых присваиваются при записи."));

    Result result;
    result.user = dm.user().name;
    result.year = dm.workingYear();
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < m_options.registerCount; ++i) {
        // Kinds rotate by index. For example, kinds {1,3} with registerCount 5 give 1,3,1,3,1.
        const int kind = kinds[i % kinds.size()];
        try {
            dm.SetInquiryKind(kind);
            dm.NewInquiry();
            Dataset& q = *dm.zInquiry;
            q.setValue(QStringLiteral("inquiry_type"), kind);
            q.setValue(QStringLiteral("source_id"), 1);
            q.setValue(QStringLiteral("topic_id"), 1);
            q.setValue(QStringLiteral("subject"), QStringLiteral("Проверочное обращение %1 (%2)").arg(i + 1).arg(dm.user().name));
            q.setValue(QStringLiteral("declarant"), QStringLiteral("Проверочный заявитель"));
            // A post on a busy file gives up after about a second and keeps the record; save
            // again as a clerk would, while the other workstations keep the file busy.
            for (int attempt = 0;; ++attempt) {
                try {
                    q.post();
                    break;
                } catch (const DbError& e) {
                    // A non-busy DbError, or a busy one after kBusySaves retries, is rethrown and
                    // leaves this inquiry's try.
                    if (!e.isBusy() || attempt >= kBusySaves)
                        throw;
                }
            }
            ++result.stored;
        } catch (const Error& e) {
            ++result.failed;
            if (result.firstError.isEmpty())
                result.firstError = e.text();
            // Cancelling the unfinished record keeps the next NewInquiry from starting while this
            // one is still being edited.
            if (dm.zInquiry->isEditing())
                dm.zInquiry->cancel();
        }
    }
    // Milliseconds to seconds. Only the registration loop is timed, not opening, the sign-in pause
    // or sign-in.
    result.seconds = timer.elapsed() / 1000.0;
    return result;
}

QString DemoRegistrar::describe(const Result& r)
{
    QString s = QStringLiteral("Зарегистрировано обращений: %1 (пользователь %2, %3 год), не записано: %4, время %5 с\n")
                    .arg(r.stored)
                    .arg(r.user)
                    .arg(r.year)
                    .arg(r.failed)
                    .arg(r.seconds, 0, 'f', 2);
    // Only the first error's text is reported, however many inquiries failed.
    if (!r.firstError.isEmpty())
        s += QStringLiteral("Первая ошибка: %1\n").arg(r.firstError);
    return s;
}

} // namespace velmora::demo
