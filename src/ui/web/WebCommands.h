#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QWidget;

namespace velmora {

class DataModule;
class UpdateStatusForm;
class WebInquiries;
class WebInquiriesListForm;

// The main window's two web commands: the list of inquiries waiting on the site and the report
// of results. The site's inquiries and both windows are made at their first use.
class WebCommands {
public:
    explicit WebCommands(QWidget* window);
    ~WebCommands();

    void attach(DataModule* dm) { m_dm = dm; }
    void setCardOpener(std::function<int()> opener) { m_cardOpener = std::move(opener); }

    struct ListResult {
        bool registered = false;                          // an inquiry went into the journal
        std::optional<std::pair<int, qint64>> openRecord; // the year and id of a card to open
        QString asker;                                    // the list's caption, for what the card says
    };
    // "Обращения с сайта"; nothing happens while the site's address is not set.
    ListResult showList();
    // "Обновить статусы".
    void showStatusRun();

private:
    WebInquiries& webInquiries();
    bool addressSet();

    QWidget* m_window;
    DataModule* m_dm = nullptr;
    std::function<int()> m_cardOpener;
    std::unique_ptr<WebInquiries> m_web;
    WebInquiriesListForm* m_list = nullptr; // children of the window, deleted before m_web
    UpdateStatusForm* m_statusRun = nullptr;
};

} // namespace velmora
