#pragma once

#include "ui/journal/JournalPrint.h"

#include <QColor>
#include <QDate>
#include <QPair>
#include <QStringList>
#include <QVector>
#include <QWidget>

class QDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTabBar;
class QTableView;

namespace velmora {

class DataModule;
class DatasetModel;

// The journal: the tabs of inquiry kinds, the grid with its row colours, title-click sorting
// and find dialog, and the details panel under it. The grid and the journal dataset's cursor
// follow each other; what the window does with a row (open the card, the context menu) is
// asked for through signals.
class JournalView : public QWidget {
    Q_OBJECT
public:
    JournalView(const QDate& today, QWidget* parent = nullptr);

    // Binds the grid to the data module's journal dataset.
    void attach(DataModule* dm);
    // The kinds (tabs and the kind column's prefixes) and the result names, as the data
    // module has them now.
    void loadKinds();
    void loadResults();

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
    int currentTab() const;

    // The font of the tabs, the grid and the details, from the settings; the rows and columns
    // are fitted to it.
    void setJournalFont(const QFont& f);
    // Rows as tall as the font's lines.
    void fitRowsTo(const QFont& f);
    QFont journalFont() const;
    void setDetailsVisible(bool on);
    void focusGrid();

    // Where the grid is scrolled, kept across a re-read.
    struct Scroll {
        int vertical = 0;
        int horizontal = 0;
    };
    Scroll scroll() const;
    void setScroll(const Scroll& s);

    // What the printout takes from the grid.
    const DatasetModel* model() const { return m_model; }
    QList<JournalPrintColumn> printColumns() const;

public Q_SLOTS:
    void tcInqTabsChange(int index);
    void MainGridSortMarkingChanged(int column);
    void showDetails();
    // The grid's own find dialog (Ctrl+F) and its search, forward or backward from the
    // current row.
    void showFindDialog();
    void findInGrid(const QString& text, bool forward);

Q_SIGNALS:
    // The kind shown changed; kinds of persons name the subject column "ФИО".
    void kindChanged(bool personSubject);
    // The rows shown changed through this view (the kind's tab).
    void rowsChanged();
    void currentRowChanged();
    void openRequested();  // double click
    void enterPressed();   // Enter on the grid
    void menuRequested(const QPoint& globalPos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void syncGridToDataset();
    void fitColumns();
    void showSortMarks();
    int kindBasis(int kind) const;

    DataModule* m_dm = nullptr;
    DatasetModel* m_model = nullptr;
    QDate m_today;
    QStringList m_kindIds;
    // Sort-marked columns in the order they were marked, with their marker's state
    // (1 first: descending, 2 second: ascending).
    QVector<QPair<int, int>> m_sortMarks;
    QStringList m_titles; // column titles without markers
    QDialog* m_find = nullptr;
    QLabel* m_findStatus = nullptr;
    bool m_syncing = false;

public:
    // Placed by the window above the selection panel and the journal, so it spans both.
    QTabBar* tcInqTabs = nullptr;
    QTableView* MainGrid = nullptr;
    QGroupBox* gbDetails = nullptr;
    QPlainTextEdit* dContent = nullptr;
    QLineEdit* dAddress = nullptr;
    QLineEdit* dPhone = nullptr;
    QLineEdit* dTopic = nullptr;
    QLineEdit* dSource = nullptr;
    QLineEdit* dTerm = nullptr;
};

} // namespace velmora
