/*
 * Builds the journal pane: a tab bar of inquiry kinds above a read-only table over the
 * DataModule's zInquiry dataset, and a read-only details box below the table. attach must come
 * before loadKinds, loadResults and anything else that uses the model, since it creates the
 * DatasetModel, the column specs and the plain titles and links the grid to the dataset's cursor.
 * The grid's current row and the dataset's record number follow each other, and m_syncing stops
 * the echo; each cursor move or model reset refreshes the details and emits currentRowChanged. Row
 * colours reach the grid through the model's cellRole hook, header clicks drive the dataset's
 * sort, and printColumns describes the visible layout for printing.
 */
#include "ui/journal/JournalView.h"

#include "data/DataModule.h"
#include "data/terms/DueReminders.h"
#include "ui/widgets/DatasetModel.h"
#include "ui/Guard.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

const QColor JournalView::kControlColour(170, 255, 255);
const QColor JournalView::kOverdueColour(255, 153, 153);
const QColor JournalView::kPrepaidColour(170, 255, 170);
const QColor JournalView::kDueSoonColour(255, 255, 170);
const QColor JournalView::kNewInquiryColour(102, 51, 51);

namespace {

// Journal grid columns, in order.
enum GridColumn {
    ColKind = 0,
    ColRegId,
    ColCount,
    ColSubject,
    ColDeclarant,
    ColAddressPrint,
    ColRegDate,
    ColResultDate,
    ColResult,
    ColContent,
    ColAddress,
    ColDueDate,
};

// Only these columns react to header clicks, and only their titles get extra room for a sort
// marker in fitColumns.
bool isSortable(int column)
{
    return column == ColRegId || column == ColSubject || column == ColDeclarant || column == ColRegDate
        || column == ColResultDate;
}

} // namespace

JournalView::JournalView(const QDate& today, QWidget* parent) : QWidget(parent), m_today(today)
{
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    tcInqTabs = new QTabBar(this);
    tcInqTabs->setObjectName(QStringLiteral("tcInqTabs"));
    tcInqTabs->setExpanding(false);
    tcInqTabs->setDrawBase(true);
    // The "Все" tab is always index 0; loadKinds pairs it with kind 0 in m_kindIds.
    tcInqTabs->addTab(QStringLiteral("Все"));

    MainGrid = new QTableView(this);
    MainGrid->setObjectName(QStringLiteral("MainGrid"));
    MainGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    MainGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    MainGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    MainGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    MainGrid->setWordWrap(false);
    MainGrid->setTextElideMode(Qt::ElideRight);
    // A row is one line of the grid font plus 6 pixels; fitRowsTo applies the same rule when the
    // font changes.
    MainGrid->verticalHeader()->setDefaultSectionSize(MainGrid->fontMetrics().height() + 6);
    MainGrid->verticalHeader()->setFixedWidth(14);
    MainGrid->horizontalHeader()->setSectionsMovable(true);
    MainGrid->horizontalHeader()->setHighlightSections(false);
    MainGrid->horizontalHeader()->setSortIndicatorShown(false);
    // The grid itself is watched for Return and Enter, and its viewport for resizes that refit the
    // columns.
    MainGrid->installEventFilter(this);
    MainGrid->viewport()->installEventFilter(this);
    // Columns never shrink below their titles; a grid narrower than that scrolls sideways.
    MainGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    l->addWidget(MainGrid, 1);

    gbDetails = new QGroupBox(QStringLiteral("Подробнее"), this);
    gbDetails->setObjectName(QStringLiteral("gbDetails"));
    auto* dg = new QGridLayout(gbDetails);
    dContent = new QPlainTextEdit(gbDetails);
    dContent->setObjectName(QStringLiteral("dContent"));
    dContent->setReadOnly(true);
    dContent->setFixedHeight(58);
    dAddress = new QLineEdit(gbDetails);
    dAddress->setObjectName(QStringLiteral("dAddress"));
    dPhone = new QLineEdit(gbDetails);
    dPhone->setObjectName(QStringLiteral("dPhone"));
    dTopic = new QLineEdit(gbDetails);
    dTopic->setObjectName(QStringLiteral("dTopic"));
    dSource = new QLineEdit(gbDetails);
    dSource->setObjectName(QStringLiteral("dSource"));
    dTerm = new QLineEdit(gbDetails);
    dTerm->setObjectName(QStringLiteral("dTerm"));
    for (QLineEdit* e : {dAddress, dPhone, dTopic, dSource, dTerm})
        e->setReadOnly(true);
    dg->addWidget(new QLabel(QStringLiteral("Содержание"), gbDetails), 0, 0, Qt::AlignTop);
    dg->addWidget(dContent, 0, 1, 1, 3);
    dg->addWidget(new QLabel(QStringLiteral("Адрес"), gbDetails), 1, 0);
    dg->addWidget(dAddress, 1, 1);
    dg->addWidget(new QLabel(QStringLiteral("Телефон"), gbDetails), 1, 2);
    dg->addWidget(dPhone, 1, 3);
    dg->addWidget(new QLabel(QStringLiteral("Тема обращения"), gbDetails), 2, 0);
    dg->addWidget(dTopic, 2, 1);
    dg->addWidget(new QLabel(QStringLiteral("Категория обращения"), gbDetails), 2, 2);
    dg->addWidget(dSource, 2, 3);
    dg->addWidget(new QLabel(QStringLiteral("Срок исполнения"), gbDetails), 3, 0);
    dg->addWidget(dTerm, 3, 1);
    dg->setColumnStretch(1, 3);
    dg->setColumnStretch(3, 2);
    l->addWidget(gbDetails);

    connect(tcInqTabs, &QTabBar::currentChanged, this, &JournalView::tcInqTabsChange);
    connect(MainGrid, &QTableView::doubleClicked, this, &JournalView::openRequested);
    connect(MainGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { Q_EMIT menuRequested(MainGrid->viewport()->mapToGlobal(p)); });
    connect(MainGrid->horizontalHeader(), &QHeaderView::sectionClicked, this, &JournalView::MainGridSortMarkingChanged);
    auto* find = new QAction(QStringLiteral("Найти ..."), MainGrid);
    find->setObjectName(QStringLiteral("actGridFind"));
    find->setShortcut(QKeySequence::Find);
    // The find shortcut works only while the grid or one of its children has focus.
    find->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    MainGrid->addAction(find);
    connect(find, &QAction::triggered, this, &JournalView::showFindDialog);
}

void JournalView::attach(DataModule* dm)
{
    m_dm = dm;
    m_model = new DatasetModel(dm->zInquiry, this);
    // Each entry gives the field, title and design width; a fourth value of false hides the
    // column. The order must match GridColumn.
    QVector<ColumnSpec> cols = {
        {QStringLiteral("inquiry_type"), QStringLiteral(" "), 80},
        {QStringLiteral("reg_id"), QStringLiteral("Рег. №"), 65},
        {QStringLiteral("count"), QStringLiteral("Кол-во"), 25, false},
        {QStringLiteral("subject"), QStringLiteral("Содержание"), 249},
        {QStringLiteral("declarant"), QStringLiteral("Заявитель"), 217},
        {QStringLiteral("address"), QStringLiteral("Адрес"), 150, false},
        {QStringLiteral("reg_date"), QStringLiteral("Дата рег."), 90, true, {}, true},
        {QStringLiteral("result_date"), QStringLiteral("Дата ответа"), 83, true, {}, true},
        {QStringLiteral("result_id"), QStringLiteral("Результат"), 122},
        {QStringLiteral("content"), QStringLiteral("Доп. сведения"), 200, false},
        {QStringLiteral("address"), QStringLiteral("Адрес"), 150},
        {QStringLiteral("due_date"), QStringLiteral("Срок ответа"), 80, true, {}, true},
    };
    m_model->setColumns(cols);
    // m_titles keeps the plain titles: showSortMarks builds the shown headers from them, and
    // printColumns prints them without markers.
    for (const ColumnSpec& c : cols)
        m_titles << c.title;
    // The hook answers only background and foreground roles, taking both from rowColours; for
    // every other role, and for a row without colours, it returns an invalid QVariant.
    m_model->cellRole = [this](int row, int, int role) -> QVariant {
        if (role != Qt::BackgroundRole && role != Qt::ForegroundRole)
            return {};
        const RowColours c = rowColours(row);
        if (role == Qt::BackgroundRole && c.background.isValid())
            return c.background;
        if (role == Qt::ForegroundRole && c.font.isValid())
            return c.font;
        return {};
    };
    MainGrid->setModel(m_model);
    for (int i = 0; i < cols.size(); ++i) {
        MainGrid->setColumnWidth(i, cols[i].width);
        MainGrid->setColumnHidden(i, !cols[i].visible);
    }
    // fitColumns overwrites the design widths of the visible columns, but it still uses them as
    // the proportions among the text columns.
    fitColumns();

    // Grid and journal cursor follow each other.
    connect(MainGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& cur) {
        // m_syncing is set while syncGridToDataset moves the selection itself, so the dataset is
        // not moved back; a row the dataset is already on is ignored as well.
        if (m_syncing || !cur.isValid() || cur.row() == m_dm->zInquiry->recNo())
            return;
        guarded(this, [&] { m_dm->zInquiry->moveTo(cur.row()); });
    });
    const auto followCursor = [this] {
        syncGridToDataset();
        showDetails();
        Q_EMIT currentRowChanged();
    };
    // A cursor move and a model reset both re-select the grid row, refill the details and notify
    // listeners.
    connect(m_dm->zInquiry, &Dataset::currentChanged, this, followCursor);
    connect(m_model, &QAbstractItemModel::modelReset, this, followCursor);
}

void JournalView::loadKinds()
{
    QStringList names, ids, prefixes;
    // The three lists run in parallel, one entry per kind.
    m_dm->KindLists(names, ids, prefixes);
    QHash<qint64, QString> pick;
    for (int i = 0; i < ids.size(); ++i)
        pick.insert(ids[i].toLongLong(), prefixes[i]);
    m_model->column(ColKind).pickList = pick;
    // The leading "0" lines tab indices up with kind ids: ids {"3","5"} give {"0","3","5"}, so tab
    // 2 selects kind 5.
    m_kindIds = QStringList{QStringLiteral("0")} + ids;
    // Blocking the tab bar's signals keeps tcInqTabsChange from running while the tabs are rebuilt
    // and reset to index 0, so no kind is applied here.
    const QSignalBlocker block(tcInqTabs);
    while (tcInqTabs->count() > 1)
        tcInqTabs->removeTab(1);
    for (const QString& n : names)
        tcInqTabs->addTab(n);
    tcInqTabs->setCurrentIndex(0);
}

void JournalView::loadResults()
{
    QStringList names, ids;
    m_dm->LookupList(4, names, QString(), ids);
    QHash<qint64, QString> pick;
    for (int i = 0; i < ids.size(); ++i)
        pick.insert(ids[i].toLongLong(), names[i]);
    m_model->column(ColResult).pickList = pick;
    // The pick list changed under the existing rows, so the views are told to read the result
    // names again.
    Q_EMIT m_model->layoutChanged();
}

void JournalView::setJournalFont(const QFont& f)
{
    tcInqTabs->setFont(f);
    MainGrid->setFont(f);
    gbDetails->setFont(f);
    // Rows and columns follow the font at once, not only at the next start.
    fitRowsTo(f);
    // fitColumns measures with the grid's font, so it runs after the new font is set.
    fitColumns();
}

void JournalView::fitRowsTo(const QFont& f)
{
    MainGrid->verticalHeader()->setDefaultSectionSize(QFontMetrics(f).height() + 6);
}

QFont JournalView::journalFont() const
{
    return MainGrid->font();
}

void JournalView::setDetailsVisible(bool on)
{
    gbDetails->setVisible(on);
}

void JournalView::focusGrid()
{
    MainGrid->setFocus();
}

JournalView::Scroll JournalView::scroll() const
{
    return {MainGrid->verticalScrollBar()->value(), MainGrid->horizontalScrollBar()->value()};
}

void JournalView::setScroll(const Scroll& s)
{
    MainGrid->verticalScrollBar()->setValue(s.vertical);
    MainGrid->horizontalScrollBar()->setValue(s.horizontal);
}

void JournalView::syncGridToDataset()
{
    if (!m_dm || !MainGrid->selectionModel())
        return;
    const int row = m_dm->zInquiry->recNo();
    m_syncing = true;
    // With no record (row -1) or a row beyond the model, the grid's selection is left as it was.
    if (row >= 0 && row < m_model->rowCount()) {
        // The current column is kept while only the row changes; with no current column, column 0
        // is used.
        const QModelIndex idx = m_model->index(row, qMax(0, MainGrid->currentIndex().column()));
        MainGrid->selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        MainGrid->scrollTo(idx);
    }
    m_syncing = false;
}

void JournalView::showDetails()
{
    if (!m_dm)
        return;
    const Dataset& q = *m_dm->zInquiry;
    // A closed dataset or one without a current record blanks every field below.
    const bool has = q.isOpen() && q.recNo() >= 0;
    auto field = [&](const char* name) { return has ? q.text(QString::fromLatin1(name)) : QString(); };
    // Finds the name in the list whose column 0 equals the inquiry's id, by a linear scan; an
    // unknown id or a closed list gives an empty text.
    auto lookup = [&](Dataset* list, const char* idField, int nameCol) {
        if (!has || !list->isOpen())
            return QString();
        const qint64 id = q.integer(QString::fromLatin1(idField));
        for (int r = 0; r < list->recordCount(); ++r)
            if (list->valueAt(r, 0).toLongLong() == id)
                return list->valueAt(r, nameCol).toString();
        return QString();
    };
    dContent->setPlainText(field("content"));
    dAddress->setText(field("address"));
    dPhone->setText(field("phone"));
    dTopic->setText(lookup(m_dm->zTopics, "topic_id", 1));
    dSource->setText(lookup(m_dm->zSource, "source_id", 1));
    // The due date with the working days left while the inquiry waits for its result.
    const QDate due = has ? q.date(QStringLiteral("due_date")) : QDate();
    // The remaining-days text is added only while result_id is below 1; once an inquiry has a
    // result, only its due date shows.
    const QString term = has && q.integer(QStringLiteral("result_id")) < 1
        ? duereminders::termText(m_dm->calendar(), m_dm->today(), due)
        : QString();
    // No valid due date: empty field; no term text: the date alone; otherwise the date, a dash and
    // the term.
    dTerm->setText(!due.isValid()    ? QString()
                   : term.isEmpty() ? due.toString(QStringLiteral("dd.MM.yyyy"))
                                    : due.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" — ") + term);
    // A long value shows its beginning, as the clerk reads it.
    for (QLineEdit* e : {dAddress, dPhone, dTopic, dSource, dTerm})
        e->setCursorPosition(0);
}

JournalView::RowColours JournalView::rowColours(int row) const
{
    RowColours c;
    if (!m_dm)
        return c;
    // Rows are read straight from the dataset by row number, so grid row r must be dataset record
    // r.
    const Dataset& q = *m_dm->zInquiry;
    static const QString fControl = QStringLiteral("control"), fResultDate = QStringLiteral("result_date"),
                         fNotified = QStringLiteral("notified"), fUser = QStringLiteral("user_id"),
                         fDue = QStringLiteral("due_date"), fPrepaid = QStringLiteral("prepaid");
    auto v = [&](const QString& f) { return q.valueAt(row, q.fieldIndex(f)); };
    // The control colour is only a starting point: the overdue, prepaid and due-soon colours below
    // replace it. A row with a result date keeps it.
    if (v(fControl).toLongLong() == 1)
        c.background = kControlColour;
    if (!v(fResultDate).toString().isEmpty())
        return c;
    // The new-inquiry text colour applies only while notified is 0 and user_id is set, and only to
    // rows with no result date yet.
    if (v(fNotified).toLongLong() == 0 && !v(fUser).toString().isEmpty())
        c.font = kNewInquiryColour;
    // Only the first 10 characters are parsed, so a value that carries a time after the date still
    // parses.
    const QDate due = QDate::fromString(v(fDue).toString().left(10), QStringLiteral("yyyy-MM-dd"));
    // An empty due date counts as day 0: such a row is overdue.
    const qint64 d = due.isValid() ? m_today.daysTo(due) : -m_today.toJulianDay();
    if (d < 0) {
        c.background = kOverdueColour;
        return c;
    }
    if (v(fPrepaid).toDouble() > 0) {
        c.background = kPrepaidColour;
        return c;
    }
    // With a warning period of 5, a row due in 3 days that has no prepaid amount gets the due-soon
    // colour; one due in 5 days gets no background.
    if (d < m_dm->warnPeriod())
        c.background = kDueSoonColour;
    return c;
}

int JournalView::kindBasis(int kind) const
{
    // Kind 0 (the "Все" tab), negative kinds and kinds missing from zITypes all give 0.
    if (kind <= 0 || !m_dm)
        return 0;
    for (int r = 0; r < m_dm->zITypes->recordCount(); ++r)
        if (m_dm->zITypes->valueAt(r, 0).toLongLong() == kind)
            return int(m_dm->zITypes->valueAt(r, 4).toLongLong());
    return 0;
}

QStringList JournalView::tabCaptions() const
{
    QStringList out;
    for (int i = 0; i < tcInqTabs->count(); ++i)
        out << tcInqTabs->tabText(i);
    return out;
}

int JournalView::currentTab() const
{
    return tcInqTabs->currentIndex();
}

void JournalView::tcInqTabsChange(int index)
{
    // An index with no kind id, as before loadKinds has run, is ignored.
    if (!m_dm || index < 0 || index >= m_kindIds.size())
        return;
    guarded(this, [&] {
        const int kind = m_kindIds[index].toInt();
        const int basis = kindBasis(kind);
        m_dm->SetInquiryKind(quint8(kind));
        // Basis 1 or 4 relabels the subject column "ФИО"; every other basis restores "Содержание".
        const bool person = basis == 1 || basis == 4;
        m_titles[ColSubject] = person ? QStringLiteral("ФИО") : QStringLiteral("Содержание");
        // The new title reaches the header through showSortMarks, and fitColumns refits it because
        // its width has changed.
        showSortMarks();
        fitColumns();
        Q_EMIT kindChanged(person);
    });
    // rowsChanged is emitted after the guarded block, once per accepted tab change.
    Q_EMIT rowsChanged();
}

void JournalView::MainGridSortMarkingChanged(int column)
{
    if (!m_dm || !isSortable(column))
        return;
    // The title's marker moves none -> first -> second -> first; a plain click clears the
    // other titles' markers, a Ctrl+click keeps them and takes a second-state marker away.
    const bool ctrl = QApplication::keyboardModifiers() & Qt::ControlModifier;
    int state = 0;
    for (const auto& m : m_sortMarks)
        if (m.first == column)
            state = m.second;
    // Transitions: 0→1, 1→2, 2→1 on a plain click, 2→0 on Ctrl+click. A Ctrl+click on an unmarked
    // column appends it after the others, so the sort changes only when the first marked column
    // changes state.
    const int next = state == 0 ? 1 : state == 1 ? 2 : (ctrl ? 0 : 1);
    if (!ctrl)
        m_sortMarks.clear();
    // Searched after the optional clear, so after a plain click it never finds anything and the
    // column is appended as the only mark.
    auto it = std::find_if(m_sortMarks.begin(), m_sortMarks.end(), [column](const auto& m) { return m.first == column; });
    if (next == 0) {
        if (it != m_sortMarks.end())
            m_sortMarks.erase(it);
    } else if (it != m_sortMarks.end()) {
        it->second = next;
    } else {
        m_sortMarks.append({column, next});
    }
    showSortMarks();
    // The journal is sorted by the first marked column only.
    if (m_sortMarks.isEmpty())
        return;
    // plain copies: clang before 16 cannot capture structured bindings
    const int first = m_sortMarks.first().first;
    const int firstState = m_sortMarks.first().second;
    guarded(this, [&] {
        const int field = m_dm->zInquiry->fieldIndex(m_model->columns()[first].field);
        // First click: highest first; then alternating.
        m_dm->zInquiry->setSort(field, firstState == 2);
        // After re-sorting, the dataset moves to its first record.
        m_dm->zInquiry->first();
    });
}

void JournalView::showSortMarks()
{
    if (!m_model)
        return;
    for (int c = 0; c < m_titles.size(); ++c) {
        QString title = m_titles[c];
        for (const auto& m : m_sortMarks)
            if (m.first == c)
                title += m.second == 2 ? QStringLiteral(" ▲") : QStringLiteral(" ▼");
        // The title is set only when the shown text differs, so unchanged headers are not touched.
        if (m_model->headerData(c, Qt::Horizontal).toString() != title)
            m_model->setTitle(c, title);
    }
}

void JournalView::findInGrid(const QString& text, bool forward)
{
    // The grid's own find: the shown texts of the visible columns, letter case ignored.
    if (!m_model || text.isEmpty() || m_model->rowCount() == 0)
        return;
    const int rows = m_model->rowCount();
    // With no current row the search starts from row 0.
    const int from = qMax(0, MainGrid->currentIndex().row());
    for (int step = 1; step <= rows; ++step) {
        // The search starts one row past the current one and wraps around, checking the current
        // row last. With 10 rows, going backward from row 0: (-1 % 10 + 10) % 10 = 9.
        const int row = ((forward ? from + step : from - step) % rows + rows) % rows;
        // Columns are scanned in model order, not in their moved header order.
        for (int c = 0; c < m_model->columnCount(); ++c) {
            if (MainGrid->isColumnHidden(c))
                continue;
            if (m_model->index(row, c).data().toString().contains(text, Qt::CaseInsensitive)) {
                // Setting the current index moves the dataset cursor as well, through the
                // currentRowChanged link made in attach.
                MainGrid->setCurrentIndex(m_model->index(row, c));
                MainGrid->scrollTo(m_model->index(row, c));
                // m_findStatus exists only once showFindDialog has built the dialog, which is the
                // only caller here.
                m_findStatus->clear();
                return;
            }
        }
    }
    m_findStatus->setText(QStringLiteral("Текст «%1» не найден.").arg(text));
}

void JournalView::showFindDialog()
{
    // The dialog is built once and only hidden on close, so the search text survives between uses.
    if (!m_find) {
        m_find = new QDialog(this);
        m_find->setObjectName(QStringLiteral("GridFindForm"));
        m_find->setWindowTitle(QStringLiteral("Найти"));
        auto* edit = new QLineEdit(m_find);
        edit->setObjectName(QStringLiteral("edFind"));
        auto* next = new QPushButton(QStringLiteral("Найти далее"), m_find);
        next->setObjectName(QStringLiteral("btnFindNext"));
        next->setDefault(true);
        auto* prev = new QPushButton(QStringLiteral("Найти ранее"), m_find);
        prev->setObjectName(QStringLiteral("btnFindPrev"));
        auto* close = new QPushButton(QStringLiteral("Закрыть"), m_find);
        m_findStatus = new QLabel(m_find);
        m_findStatus->setObjectName(QStringLiteral("lblFindStatus"));
        auto* form = new QGridLayout(m_find);
        form->addWidget(new QLabel(QStringLiteral("Что искать:"), m_find), 0, 0);
        form->addWidget(edit, 0, 1);
        form->addWidget(next, 0, 2);
        form->addWidget(prev, 1, 2);
        form->addWidget(close, 2, 2);
        form->addWidget(m_findStatus, 1, 0, 2, 2, Qt::AlignTop);
        edit->setMinimumWidth(220);
        connect(next, &QPushButton::clicked, this, [this, edit] { findInGrid(edit->text(), true); });
        connect(prev, &QPushButton::clicked, this, [this, edit] { findInGrid(edit->text(), false); });
        connect(close, &QPushButton::clicked, m_find, &QDialog::hide);
    }
    m_findStatus->clear();
    m_find->show();
    m_find->raise();
    m_find->activateWindow();
    // The edit is found again by its object name, because only the dialog holds it.
    if (auto* edit = m_find->findChild<QLineEdit*>(QStringLiteral("edFind"))) {
        edit->setFocus();
        edit->selectAll();
    }
}

QList<JournalPrintColumn> JournalView::printColumns() const
{
    // The grid's visible columns in their order and proportions, with the second address
    // column and "Доп. сведения" shown as well.
    QList<JournalPrintColumn> out;
    const QHeaderView* header = MainGrid->horizontalHeader();
    // Walking visual positions through logicalIndex prints the columns in the order the user
    // dragged them into.
    for (int v = 0; v < header->count(); ++v) {
        const int logical = header->logicalIndex(v);
        const bool extra = logical == ColAddressPrint || logical == ColContent;
        if (MainGrid->isColumnHidden(logical) && !extra)
            continue;
        // Hidden extra columns weigh in at their design widths (150 for the printed address, 200
        // for "Доп. сведения"); shown columns weigh in at their current pixel widths.
        const double width = MainGrid->isColumnHidden(logical) ? m_model->columns()[logical].width : header->sectionSize(logical);
        // The title without the grid's sort marker.
        out << JournalPrintColumn{logical, width, m_titles.value(logical)};
    }
    return out;
}

void JournalView::fitColumns()
{
    // Number and date columns keep the width their contents need; the text columns share
    // the rest of the grid's width in proportion to their design widths, but none gets
    // narrower than its title (the grid then scrolls sideways).
    if (!m_model)
        return;
    const auto& cols = m_model->columns();
    const QFontMetrics fm(MainGrid->font());
    const QFontMetrics hfm(MainGrid->horizontalHeader()->font());
    // pad is the room beside the text in a cell; it is also added to each title's width.
    const int pad = 14;
    const int marker = 12; // room for a sort marker beside a sortable title
    const auto flexible = [](int c) { return c == ColSubject || c == ColDeclarant || c == ColResult || c == ColAddress; };
    const auto titleWidth = [&](int c) {
        return hfm.horizontalAdvance(m_model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()) + pad
            + (isSortable(c) ? marker : 0);
    };
    int fixedTotal = 0, flexTotal = 0;
    QVector<int> widths(cols.size(), 0);
    // Hidden columns are skipped, so they take no room and keep the width they have.
    for (int i = 0; i < cols.size(); ++i) {
        if (!cols[i].visible)
            continue;
        if (flexible(i)) {
            flexTotal += cols[i].width;
            continue;
        }
        const QString sample = (i == ColRegDate || i == ColResultDate || i == ColDueDate) ? QStringLiteral("00.00.00000")
            : i == ColRegId ? QStringLiteral("000000") : QStringLiteral("ОГ");
        // A fixed column is as wide as its sample text in the grid font or its title in the header
        // font, whichever is wider.
        widths[i] = qMax(fm.horizontalAdvance(sample) + pad, titleWidth(i));
        fixedTotal += widths[i];
    }
    const int room = MainGrid->viewport()->width();
    // The text columns share the width the fixed columns leave; with a negative rest they all fall
    // back to their minimum widths and the grid scrolls sideways.
    const int rest = room - fixedTotal;
    int used = fixedTotal, lastFlex = -1;
    for (int i = 0; i < cols.size(); ++i) {
        if (!cols[i].visible)
            continue;
        if (flexible(i)) {
            // Example: rest 600 over design widths 249, 217, 122 and 150 (738 in all) gives 202,
            // 176, 99 and 121 after integer division, as long as none is below 60 or its title's
            // width.
            widths[i] = qMax(qMax(60, titleWidth(i)), flexTotal > 0 ? cols[i].width * rest / flexTotal : 60);
            used += widths[i];
            lastFlex = i;
        }
        MainGrid->setColumnWidth(i, widths[i]);
    }
    // Integer division can leave a few pixels over; the last text column takes them. In the
    // example above, 2 pixels go to ColAddress.
    if (lastFlex >= 0 && used < room)
        MainGrid->setColumnWidth(lastFlex, widths[lastFlex] + room - used);
}

bool JournalView::eventFilter(QObject* watched, QEvent* event)
{
    // Any resize of the viewport refits the columns to its new width.
    if (event->type() == QEvent::Resize && MainGrid && watched == MainGrid->viewport())
        fitColumns();
    if (event->type() == QEvent::KeyPress && watched == MainGrid) {
        auto* k = static_cast<QKeyEvent*>(event);
        // Return and Enter on the grid are consumed and reported as enterPressed; every other
        // event goes on to the base class.
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            Q_EMIT enterPressed();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace velmora
