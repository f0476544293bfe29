#pragma once

#include <QWidget>

class QListWidget;
class QTabWidget;

namespace velmora {

class DataModule;

// The card's tab "История": the current inquiry's recorded changes, newest first, in plain
// Russian. It adds itself to the card's tabs and keeps its tab disabled while the inquiry is
// new (leaving the registration tab stores it); the list is read when the tab is shown and
// after every post while it is.
class HistoryPage : public QWidget {
    Q_OBJECT
public:
    HistoryPage(DataModule* dm, QTabWidget* tabs);

    QListWidget* lvHistory;

public Q_SLOTS:
    void reload();

private:
    void updateTab();
    bool isShown() const;

    DataModule* m_dm;
    QTabWidget* m_tabs;
};

} // namespace velmora
