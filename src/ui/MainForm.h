#pragma once

#include "data/JournalFilters.h"
#include "ui/JournalPrint.h"

#include <QDate>
#include <QPagedPaintDevice>
#include <QMainWindow>
#include <QSpinBox>
#include <QStringList>

#include <functional>

class QPrinter;

class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QDialog;
class QGridLayout;
class QGroupBox;
class QLabel;
class QTimer;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabBar;
class QTableView;
class QToolButton;

namespace velmora {

class DataModule;
class DatasetModel;
class DateBox;
class UpdateStatusForm;
class WebInquiriesListForm;

// The year field: only its arrows switch the year; typing changes nothing.
class YearSpinBox : public QSpinBox {
    Q_OBJECT
public:
    using QSpinBox::QSpinBox;
    void stepBy(int steps) override;
    // Without a working year the box shows a dash, never a year that is not in force; a step
    // then offers the current calendar year (up) or the one before it (down).
    void setNoYear(bool on, int calendarYear);
    bool noYear() const { return m_noYear; }

Q_SIGNALS:
    void yearStepped(int from, int to);

private:
    bool m_noYear = false;
    int m_calendarYear = 0;
};

// The journal window: tabs of inquiry kinds over the working year's journal, filters,
// search, details and the status line.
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

    // Colours of journal rows.
    static const QColor kControlColour;
    static const QColor kOverdueColour;
    static const QColor kPrepaidColour;
    static const QColor kDueSoonColour;
    static const QColor kNewInquiryColour;
    struct RowColours {
        QColor background; // invalid: the grid's default
        QColor font;
    };
    RowColours rowColours(int row) const;

    QStringList kindIds() const { return m_kindIds; }
    QStringList tabCaptions() const;

public Q_SLOTS:
    void FormShow();
    void UpdateStatusLine();
    void tcInqTabsChange(int index);
    void MainGridSortMarkingChanged(int column);
    void MainGridDblClick();
    void udYearChangingEx(int from, int to);
    void showWorkingYear();
    void actDetailsExecute(bool fromCheckBox);
    void pmGridMenuPopup();
    // Timer: shows other workstations' changes when nobody is in the middle of something.
    void checkOtherWorkstations();
    void miRefreshClick();
    void actExitExecute();
    void FormResize();
    // The grid's own find dialog (Ctrl+F) and its search, forward or backward from the
    // current row.
    void showFindDialog();
    void findInGrid(const QString& text, bool forward);

    // Quick filters, "Отбор", selection panel.
    void act3DaysExecute();
    void actFullListExecute();
    void cbParamSelectChange(int index);
    void cbParamValueChange(int index);
    void actSelectExecute(bool checked);
    void cbPeriodChange(int index);
    void cbParamChange(int index);
    void btnSelectClick();
    void btnResetClick();
    void miFullClick();

    // Search.
    void edSearchChange(const QString& text);
    void edSearchEnter();
    void edSearchEscape();

    // Record commands and window openers.
    void actNewExecute();
    void miInqFormClick();
    // "Создать дубль-запрос" (duplicate) and "Создать копию запроса".
    void miInqCopyClick(bool duplicate);
    void miInqDelClick();
    void miShowAnswerClick();
    void actUsersExecute();
    void actChangePasswordExecute();
    void actBackupExecute();
    void actSetupExecute();
    void actVocabExecute();
    void actPrintExecute();
    void actPrintPdfExecute();
    void actExportExecute();
    void actWebListExecute();
    void actUpdateStatusExecute();

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildActions();
    void buildMenus();
    void buildTopPanel(QWidget* parent);
    void buildJournal(QWidget* parent);
    void buildSelectionPanel(QWidget* parent);
    void applyRights();
    void applyQuick(filters::Quick which);
    void setCondition(const QString& key, const FilterCondition& c);
    void syncGridToDataset();
    void fitColumns();
    void showDetails();
    void showReminders();
    void openInquiryOf(int year, qint64 id);
    void showSortMarks();
    int kindBasis(int kind) const;
    QAction* makeAction(const char* name, const QString& text, const QKeySequence& key = {});

    bool webAddressSet();
    QList<JournalPrintColumn> printColumns() const;
    QString printFilterLine() const;
    bool printTo(QPagedPaintDevice& device);

    DataModule* m_dm = nullptr;
    WebInquiriesListForm* m_webList = nullptr;
    UpdateStatusForm* m_updateStatus = nullptr;
    QDate m_today;
    bool m_shown = false;
    std::function<int()> m_cardOpener;
    QStringList m_kindIds;
    QStringList m_paramIds;
    QStringList m_selectIds;
    // Sort-marked columns in the order they were marked, with their marker's state
    // (1 first: descending, 2 second: ascending).
    QVector<QPair<int, int>> m_sortMarks;
    QStringList m_titles; // column titles without markers
    QDialog* m_find = nullptr;
    QLabel* m_findStatus = nullptr;
    bool m_syncing = false;
    QTimer* m_changeTimer = nullptr;

public:
    // Actions, named as the menus know them.
    QAction *actNew, *actSelect, *actDetails, *actPrint, *actExport, *actWebList, *actUpdateStatus, *actBackup,
        *actExit;
    QAction *actControl, *actActive, *actDueSoon, *actExpires, *actExpiresToday, *actExpiresTomorrow,
        *actExpiresThisWeek, *actOverDue, *actDue, *act3Days, *act10Days, *actMonth, *actMoreThanMonth, *act45Days,
        *actFullList;
    QAction *actReport, *actChart, *actUsers, *actVocab, *actTemplates, *actSetup, *actHelp, *actAbout;
    QAction* actChangePassword = nullptr;
    QAction* actPrintPdf = nullptr;
    // Tests print to a file instead of a real printer.
    std::function<void(QPrinter&)> m_printerForTests;
    QAction *miInqForm, *miShowAnswer, *miInqDuplicate, *miInqCopy, *miFull, *miInqDel, *miRefresh;
    QActionGroup* m_quickGroup = nullptr;

    QToolButton* btnNew = nullptr;
    QGroupBox* gbSearch = nullptr;
    QLineEdit* edSearch = nullptr;
    QComboBox* cbSearchOpts = nullptr;
    QGroupBox* gbSelect = nullptr;
    QComboBox* cbParamSelect = nullptr;
    QComboBox* cbParamValue = nullptr;
    YearSpinBox* edYear = nullptr;
    QCheckBox* chbDetails = nullptr;
    QGridLayout* m_top = nullptr;
    QTabBar* tcInqTabs = nullptr;
    QTableView* MainGrid = nullptr;
    DatasetModel* m_model = nullptr;
    QGroupBox* gbDetails = nullptr;
    QPlainTextEdit* dContent = nullptr;
    QLineEdit* dAddress = nullptr;
    QLineEdit* dPhone = nullptr;
    QLineEdit* dTopic = nullptr;
    QLineEdit* dSource = nullptr;
    QLineEdit* dTerm = nullptr;
    QWidget* pSelect = nullptr;
    QComboBox* cbPeriod = nullptr;
    DateBox* dtDateStart = nullptr;
    DateBox* dtDateEnd = nullptr;
    QComboBox* cbParam = nullptr;
    QListWidget* chlValues = nullptr;
    QPushButton* btnSelect = nullptr;
    QPushButton* btnReset = nullptr;
    QMenu* pmGridMenu = nullptr;
    QLabel* sbStatus[4] = {};
};

} // namespace velmora
