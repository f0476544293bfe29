/*
 * Shows a dialog that, once on screen, runs WebInquiries::UpdateWebStatuses and writes each
 * progress message into a read-only log. showEvent queues FormShow through a zero-delay timer.
 * FormShow sets m_running, disables "Закрыть", and lets the callback append or extend log lines,
 * scroll to the bottom and pump events without user input. While m_running is set, reject ignores
 * Esc and the title-bar close, so the window can only be left through btnDone after the run ends.
 */
#include "ui/web/UpdateStatusForm.h"

#include "web/WebInquiries.h"
#include "ui/Desktop.h"
#include "ui/Guard.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

namespace velmora {

UpdateStatusForm::UpdateStatusForm(WebInquiries* web, QWidget* parent) : QDialog(parent), m_web(web)
{
    setObjectName(QStringLiteral("UpdateStatusForm"));
    setWindowTitle(QStringLiteral("Обновление состояния обращений на сайте"));
    setProperty("helpContext", 1330);
    resize(640, 400);
    mLog = new QPlainTextEdit(this);
    mLog->setObjectName(QStringLiteral("mLog"));
    mLog->setReadOnly(true);
    mLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // At the window's least size a log line still reads whole: the time, the number, the reply.
    mLog->setMinimumSize(mLog->fontMetrics().horizontalAdvance(
                             QStringLiteral("13.12.2026 22:27:23 — Запрос 1234 (123456) ...  — статус обновлен! [1]"))
                             + 40,
                         mLog->fontMetrics().lineSpacing() * 6 + 12);
    btnDone = new QPushButton(QStringLiteral("Закрыть"), this);
    btnDone->setObjectName(QStringLiteral("btnDone"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnDone);
    auto* main = new QVBoxLayout(this);
    main->addWidget(mLog);
    main->addLayout(buttons);
    connect(btnDone, &QPushButton::clicked, this, &QDialog::accept);
    // This window and the list window both listen to the same WebInquiries; the isVisible check
    // keeps a hidden one from raising a second error box.
    connect(web, &WebInquiries::webConnectionFailed, this, [this](const QString& text) {
        if (isVisible())
            Desktop::instance().message(nullptr, QStringLiteral("Ошибка"), text, Desktop::Icon::Error);
    });
}

void UpdateStatusForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Started once the window is on screen, so the log is seen growing.
    if (!e->spontaneous() && !m_running)
        QTimer::singleShot(0, this, &UpdateStatusForm::FormShow);
}

void UpdateStatusForm::reject()
{
    // Not closed halfway: a record would be reported without its web_id marked.
    if (!m_running)
        QDialog::reject();
}

void UpdateStatusForm::FormShow()
{
    // processEvents inside the callback can deliver a FormShow that is still queued, so a run
    // already in progress returns here instead of starting over.
    if (m_running)
        return;
    m_running = true;
    btnDone->setEnabled(false);
    mLog->clear();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    guarded(this, [&] {
        m_web->UpdateWebStatuses(
            [this](const QString& text, bool newLine) {
                if (newLine) {
                    mLog->appendPlainText(text);
                } else {
                    // Without newLine the text goes at the end of the last line, so a reply
                    // finishes the line its request began.
                    QTextCursor c = mLog->textCursor();
                    c.movePosition(QTextCursor::End);
                    c.insertText(text);
                    mLog->setTextCursor(c);
                }
                mLog->verticalScrollBar()->setValue(mLog->verticalScrollBar()->maximum());
                // Show each line as it comes; the user cannot act meanwhile.
                QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            },
            pauseMs);
    });
    // The cursor, button and flag are reset only after guarded has returned, so the window stays
    // locked for the whole run.
    QApplication::restoreOverrideCursor();
    btnDone->setEnabled(true);
    btnDone->setFocus();
    m_running = false;
}

} // namespace velmora
