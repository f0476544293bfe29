#pragma once

#include <QObject>

#include <functional>

class QAction;
class QWidget;

namespace velmora {

class DataModule;

// The commands on the journal's current inquiry: register a new one, open its card, copy it
// or make a duplicate, delete it, show its answer. Each is guarded by its menu command (an
// action disabled or hidden for the user's role does nothing, whatever calls it). The card
// itself is opened through the card opener the start-up gives the window.
class RecordCommands : public QObject {
    Q_OBJECT
public:
    struct Actions {
        QAction* actNew = nullptr;
        QAction* miInqDuplicate = nullptr;
        QAction* miInqCopy = nullptr;
        QAction* miInqDel = nullptr;
        QAction* miShowAnswer = nullptr;
    };
    // `window` parents the questions and error boxes.
    RecordCommands(QWidget* window, const Actions& actions);

    void attach(DataModule* dm);
    // Shows the card modally on the journal's current row; returns its modal result
    // (1 OK, 2 Cancel).
    void setCardOpener(std::function<int()> opener);

public Q_SLOTS:
    void actNewExecute();
    void miInqFormClick();
    void MainGridDblClick();
    // "Создать дубль-запрос" (duplicate) and "Создать копию запроса".
    void miInqCopyClick(bool duplicate);
    void miInqDelClick();
    void miShowAnswerClick();
    // Moves the journal to the inquiry of the working year and opens its card; when the journal
    // does not show it, says so in a box captioned `asker` (the window that asked).
    void openInquiry(qint64 id, const QString& asker);

Q_SIGNALS:
    // Only the number of rows shown may have changed.
    void shownCountChanged();
    // The rows and the user's counts may have changed.
    void countsChanged();

private:
    QWidget* m_window;
    Actions m_actions;
    DataModule* m_dm = nullptr;
    std::function<int()> m_cardOpener;
};

} // namespace velmora
