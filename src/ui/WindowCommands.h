#pragma once

#include <QDate>
#include <QObject>

#include <functional>
#include <memory>

class QWidget;

namespace velmora {

class DataModule;
class JournalView;
class SearchAllForm;
class WebCommands;

// The windows the main window's menus open, one command each. The main window checks its
// action before calling (a role without the command gets nothing whatever calls it); these
// open the window, and say what the journal must do about it by signals.
class WindowCommands : public QObject {
    Q_OBJECT
public:
    WindowCommands(QWidget* window, JournalView* journal, QDate today);
    ~WindowCommands() override;

    void attach(DataModule* dm);
    // The inquiry card, for registering a web inquiry (see MainForm::setCardOpener).
    void setCardOpener(std::function<int()> opener);

    // Reference books and settings.
    void templates();
    void users();
    void changePassword();
    void setup();
    void vocab();
    // Reports, history, search.
    void report();
    void chart();
    void changeLog();
    void searchAll();
    void rebuildSearch();
    // The site's inquiries, the backup copy, help.
    void webList();
    void updateStatus();
    void backup();
    void help();
    void about();

Q_SIGNALS:
    // A window asks for one inquiry's card; `asker` (its title) captions a notice.
    void openInquiry(int year, qint64 id, const QString& asker);
    // Inquiries were registered elsewhere: the journal re-reads.
    void journalChanged();

private:
    QWidget* m_window;
    JournalView* m_journal;
    QDate m_today;
    DataModule* m_dm = nullptr;
    std::unique_ptr<WebCommands> m_web;
    SearchAllForm* m_searchAll = nullptr;
};

} // namespace velmora
