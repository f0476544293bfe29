#include "ui/journal/RecordCommands.h"

#include "answers/AnswerDocuments.h"
#include "answers/AttachedDocuments.h"
#include "app/Platform.h"
#include "data/DataModule.h"
#include "data/journal/InquiryDeletion.h"
#include "ui/Desktop.h"
#include "ui/Guard.h"

#include <QAction>
#include <QWidget>
#include <QFileInfo>

namespace velmora {

RecordCommands::RecordCommands(QWidget* window, const Actions& actions)
    : QObject(window), m_window(window), m_actions(actions)
{
}

void RecordCommands::attach(DataModule* dm)
{
    m_dm = dm;
}

void RecordCommands::setCardOpener(std::function<int()> opener)
{
    m_cardOpener = std::move(opener);
}

void RecordCommands::actNewExecute()
{
    if (!m_dm || !m_cardOpener || !m_actions.actNew->isEnabled())
        return;
    guarded(m_window, [&] {
        m_dm->NewInquiry();
        m_cardOpener();
    });
    // A new record that never reached the card must not be stored half made.
    if (m_dm->zInquiry->state() == Dataset::State::Insert)
        guarded(m_window, [&] { m_dm->zInquiry->cancel(); });
    // The saved inquiry is the current row; its executives may change which filters it passes.
    if (m_dm->zInquiry->recNo() >= 0)
        guarded(m_window, [&] { m_dm->placeInquiry(m_dm->zInquiry->integer(QStringLiteral("id"))); });
    Q_EMIT shownCountChanged();
}

void RecordCommands::openInquiry(qint64 id, const QString& asker)
{
    if (!m_dm)
        return;
    Dataset* q = m_dm->zInquiry;
    if (!q->locate(q->fieldIndex(QStringLiteral("id")), id, false, false)) {
        Desktop::instance().message(m_window, asker,
                                    QStringLiteral("Обращение не показано в журнале при нынешнем отборе. "
                                                   "Снимите отбор или выберите вкладку «Все»."),
                                    Desktop::Icon::Information);
        return;
    }
    miInqFormClick();
}

void RecordCommands::miInqFormClick()
{
    if (!m_dm || !m_cardOpener)
        return;
    // Saved or cancelled, the card may have stored the inquiry or its executives: place its row.
    const qint64 id = m_dm->zInquiry->recNo() >= 0 ? m_dm->zInquiry->integer(QStringLiteral("id")) : 0;
    guarded(m_window, [&] { m_cardOpener(); });
    guarded(m_window, [&] { m_dm->placeInquiry(id); });
    Q_EMIT shownCountChanged();
}

void RecordCommands::MainGridDblClick()
{
    if (!m_dm || !m_cardOpener || m_dm->zInquiry->recNo() < 0)
        return;
    if (m_dm->zInquiry->isNull(QStringLiteral("inquiry_type")))
        return;
    const qint64 id = m_dm->zInquiry->integer(QStringLiteral("id"));
    guarded(m_window, [&] { m_cardOpener(); });
    guarded(m_window, [&] { m_dm->placeInquiry(id); });
}

void RecordCommands::miInqCopyClick(bool duplicate)
{
    QAction* command = duplicate ? m_actions.miInqDuplicate : m_actions.miInqCopy;
    if (!m_dm || !m_cardOpener || !command->isEnabled() || !command->isVisible() || m_dm->zInquiry->recNo() < 0)
        return;
    Dataset* q = m_dm->zInquiry;
    const int before = q->recordCount();
    int result = 2;
    guarded(m_window, [&] {
        m_dm->CopyInquiry(duplicate);
        result = m_cardOpener();
    });
    // A copy that never reached the card must not stay behind half made.
    if (q->state() == Dataset::State::Insert)
        guarded(m_window, [&] { q->cancel(); });
    // Cancel leaves nothing to count, unless the card had stored the copy before it.
    if (result == 1 || q->recordCount() != before)
        Q_EMIT countsChanged();
}

void RecordCommands::miInqDelClick()
{
    QAction* command = m_actions.miInqDel;
    if (!m_dm || !command->isEnabled() || !command->isVisible() || m_dm->zInquiry->recNo() < 0)
        return;
    const int answer = Desktop::instance().message(m_window, QStringLiteral("Удаление обращения"),
                                                   QStringLiteral("Вы уверены, что хотите удалить обращение?"),
                                                   Desktop::Icon::Question, Desktop::Buttons::YesNo);
    if (answer != Desktop::Yes)
        return;
    guarded(m_window, [&] {
        // The answer's path belongs to the row being deleted: take it before the cursor moves on.
        QString answerPath;
        if (m_dm->zInquiry->integer(QStringLiteral("result_id")) > 0) {
            try {
                answerPath = AnswerDocuments(*m_dm).AnswerFileName(false);
            } catch (const Error&) {
                // No folder can be named for it (its kind is gone): there is no answer file to remove.
            }
        }
        DeleteInquiry(*m_dm, answerPath);
    });
    Q_EMIT countsChanged();
}

void RecordCommands::miShowAnswerClick()
{
    if (!m_dm || !m_actions.miShowAnswer->isEnabled() || m_dm->zInquiry->recNo() < 0)
        return;
    guarded(m_window, [&] {
        const QString path = AnswerDocuments(*m_dm).AnswerFileName(false);
        if (QFileInfo::exists(path)) {
            const CurrentUser& user = m_dm->user();
            setReadOnly(path, answerReadOnlyFor(user.role, user.id, m_dm->zInquiry->integer(QStringLiteral("user_id"))));
            Desktop::instance().openDocumentOrTell(m_window, path);
            return;
        }
        const int answer = Desktop::instance().message(m_window, QStringLiteral("Velmora"),
                                                       QStringLiteral("Ответ еще не создан, открыть карточку?"),
                                                       Desktop::Icon::Question, Desktop::Buttons::YesNo);
        if (answer == Desktop::Yes && m_cardOpener)
            m_cardOpener();
    });
}

} // namespace velmora
