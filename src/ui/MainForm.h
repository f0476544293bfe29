#pragma once

#include "ui/journal/FilterBar.h"
#include "ui/journal/JournalOutputCommands.h"
#include "ui/journal/JournalView.h"
#include "ui/journal/RecordCommands.h"
#include "ui/journal/SearchBox.h"
#include "ui/journal/SelectionPanel.h"
#include "ui/journal/StatusPanel.h"
#include "ui/widgets/YearSpinBox.h"

#include <QDate>
#include <QMainWindow>

#include <functional>
#include <memory>

class QPrinter;

class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabBar;
class QTableView;
class QTimer;
class QToolButton;

namespace velmora {

class DataModule;
class DateBox;
class WindowCommands;

// The journal window: a shell that holds the menus, their actions and the status line, and
// hosts the views (the journal, the search box, "Отбор", the selection panel), wiring their
// signals together. The windows the menus open are WindowCommands' work; the record commands
// (new, copy, delete, answer) are RecordCommands', the journal's output JournalOutputCommands'.
class MainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit MainForm(QWidget* parent = nullptr);
    ~MainForm() override;

    // Binds the window to the data module (start-up creates the window first).
    void attach(DataModule* dm);
    QDate today() const { return m_today; }

    // The inquiry card, once it exists: shows the card modally on the journal's current
    // row and returns its modal result (1 OK, 2 Cancel).
    void setCardOpener(std::function<int()> opener);

public Q_SLOTS:
    void FormShow();
    void UpdateStatusLine();
    void MainGridDblClick();
    void actDetailsExecute(bool fromCheckBox);
    void pmGridMenuPopup();
    // Timer: shows other workstations' changes when nobody is in the middle of something.
    void checkOtherWorkstations();
    void miRefreshClick();
    void miFullClick();
    void actSelectExecute(bool checked);
    void actExitExecute();
    void FormResize();

    // Window openers and journal output.
    void actUsersExecute();
    void actChangePasswordExecute();
    void actBackupExecute();
    void actSetupExecute();
    void actVocabExecute();
    void actChangeLogExecute();
    void actSearchAllExecute();
    void actRebuildSearchExecute();
    // Opens the card on an inquiry of any year, switching the working year as the arrows do;
    // `asker` (the window's title) captions the notice when the journal does not show it.
    void openInquiryOf(int year, qint64 id, const QString& asker);
    void actTemplatesExecute();
    void actReportExecute();
    void actChartExecute();
    void actHelpExecute();
    void actAboutExecute();
    void actPrintExecute();
    void actPrintPdfExecute();
    void actExportExecute();
    void actWebListExecute();
    void actUpdateStatusExecute();

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void buildActions();
    void buildMenus();
    void buildTopPanel(QWidget* parent);
    void wireViews();
    void applyRights();
    void showShownCount();
    QAction* makeAction(const char* name, const QString& text, const QKeySequence& key = {});


    DataModule* m_dm = nullptr;
    WindowCommands* m_windows = nullptr;
    QDate m_today;
    bool m_shown = false;
    std::function<int()> m_cardOpener;
    QTimer* m_changeTimer = nullptr;
    std::unique_ptr<JournalOutputCommands> m_output;

public:
    // Actions, named as the menus know them.
    QAction *actNew, *actSelect, *actDetails, *actPrint, *actExport, *actWebList, *actUpdateStatus, *actBackup,
        *actExit;
    QAction *actControl, *actActive, *actDueSoon, *actExpires, *actExpiresToday, *actExpiresTomorrow,
        *actExpiresThisWeek, *actOverDue, *actDue, *act3Days, *act10Days, *actMonth, *actMoreThanMonth, *act45Days,
        *actFullList;
    QAction *actReport, *actChart, *actUsers, *actVocab, *actTemplates, *actSetup, *actHelp, *actAbout;
    QAction* actChangePassword = nullptr;
    QAction* actChangeLog = nullptr;
    QAction* actSearchAll = nullptr;
    QAction* actRebuildSearch = nullptr;
    QAction* actRepeated = nullptr;
    QAction* actPrintPdf = nullptr;
    // Tests print to a file instead of a real printer.
    std::function<void(QPrinter&)> m_printerForTests;
    QAction *miInqForm, *miShowAnswer, *miInqDuplicate, *miInqCopy, *miFull, *miInqDel, *miRefresh;
    QActionGroup* m_quickGroup = nullptr;

    // The hosted views.
    JournalView* journalView = nullptr;
    SearchBox* searchBox = nullptr;
    FilterBar* filterBar = nullptr;
    SelectionPanel* selectionPanel = nullptr;
    RecordCommands* recordCommands = nullptr;

    // The window's own controls.
    QToolButton* btnNew = nullptr;
    QCheckBox* chbDetails = nullptr;
    QGridLayout* m_top = nullptr;
    QMenu* pmGridMenu = nullptr;
    StatusPanel* sbStatus[4] = {};

    // The views' controls by their names, for the start-up, scripts and tests; the window's
    // own code goes through the views.
    QGroupBox* gbSearch = nullptr;
    QLineEdit* edSearch = nullptr;
    QComboBox* cbSearchOpts = nullptr;
    QGroupBox* gbSelect = nullptr;
    QComboBox* cbParamSelect = nullptr;
    QComboBox* cbParamValue = nullptr;
    YearSpinBox* edYear = nullptr;
    QTabBar* tcInqTabs = nullptr;
    QTableView* MainGrid = nullptr;
    QGroupBox* gbDetails = nullptr;
    QPlainTextEdit* dContent = nullptr;
    QLineEdit* dAddress = nullptr;
    QLineEdit* dPhone = nullptr;
    QLineEdit* dTopic = nullptr;
    QLineEdit* dSource = nullptr;
    QWidget* pSelect = nullptr;
    QComboBox* cbPeriod = nullptr;
    DateBox* dtDateStart = nullptr;
    DateBox* dtDateEnd = nullptr;
    QComboBox* cbParam = nullptr;
    QListWidget* chlValues = nullptr;
    QPushButton* btnSelect = nullptr;
    QPushButton* btnReset = nullptr;
};

} // namespace velmora
