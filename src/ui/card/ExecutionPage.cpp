/*
 * Builds the execution tab: a read-only grid of executives from zExecutives whose selected row's
 * start and end dates are edited through a DataBinder, and an editable grid of resolutions from
 * zOrders with add and delete buttons. syncExecutivesSelection enables the date boxes and buttons
 * only while there is an executive row, and moves the grid's current row to the dataset's record.
 * Entering the page opens zOrders and zDocs; leaving it posts or drops a pending resolution and
 * closes zOrders, and closing the card does the same after leaving the executive. Focus hooks post
 * the executive or the resolutions when focus moves out of their controls.
 */
#include "ui/card/ExecutionPage.h"

#include "data/DataModule.h"
#include "ui/card/CardWidgets.h"
#include "ui/widgets/DataBinder.h"
#include "ui/widgets/DateBox.h"
#include "ui/widgets/DatasetModel.h"
#include "ui/Desktop.h"
#include "ui/Guard.h"

#include <QAbstractItemView>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmora {

using namespace card;

// m_card is a reference, so the CardContext must outlive this page.
ExecutionPage::ExecutionPage(CardContext& card, QWidget* parent) : QWidget(parent), m_card(card)
{
    setObjectName(QStringLiteral("tabExDetails"));
    DataModule* dm = m_card.dm;

    GroupBox1 = named(new QGroupBox(QStringLiteral("Отв. исполнители"), this), "GroupBox1");
    grExecs2 = named(new QTableView(GroupBox1), "grExecs2");
    m_exec2Model = new DatasetModel(dm->zExecutives, this);
    // The pick list maps stored user ids to the names shown in the cell.
    ColumnSpec user{QStringLiteral("user_id"), QStringLiteral("Исполнитель"), 200};
    user.pickList = m_card.userNames;
    m_exec2Model->setColumns({user});
    grExecs2->setModel(m_exec2Model);
    setUpGrid(grExecs2);
    grExecs2->horizontalHeader()->hide();
    grExecs2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fitRows(grExecs2, 4);
    lblStartDate = label(QStringLiteral("Дата получения обращения"), "lblStartDate", GroupBox1);
    dStartDate = dateBox("dStartDate", GroupBox1);
    lblEndDate = label(QStringLiteral("Дата исполнения обращения"), "lblEndDate", GroupBox1);
    dEndDate = dateBox("dEndDate", GroupBox1);
    lblStartDate->setBuddy(dStartDate);
    lblEndDate->setBuddy(dEndDate);
    auto* dates = new QVBoxLayout;
    dates->setSpacing(2);
    dates->addWidget(lblStartDate);
    dates->addWidget(dStartDate);
    dates->addSpacing(6);
    dates->addWidget(lblEndDate);
    dates->addWidget(dEndDate);
    dates->addStretch();
    auto* execs = new QHBoxLayout(GroupBox1);
    execs->addWidget(grExecs2, 1);
    execs->addLayout(dates);

    gbDocs = named(new QGroupBox(QStringLiteral("Резолюции"), this), "gbDocs");
    btnAddExec = rowButton("btnAddExec", gbDocs, QStringLiteral("+"), QStringLiteral("Добавить резолюцию"));
    btnDelExec = rowButton("btnDelExec", gbDocs, QStringLiteral("−"), QStringLiteral("Удалить резолюцию"));
    grOrders = named(new QTableView(gbDocs), "grOrders");
    auto* orders = new EditableGridModel(dm->zOrders, this);
    m_ordersModel = orders;
    // The cell editor is a date box: the column holds a whole date beside its calendar button.
    const int dateWidth = qMax(90, DateBox().sizeHint().width());
    ColumnSpec given{QStringLiteral("start_date"), QStringLiteral("Поручено"), dateWidth};
    given.dateColumn = true;
    ColumnSpec done{QStringLiteral("end_date"), QStringLiteral("Выполнено"), dateWidth};
    done.dateColumn = true;
    ColumnSpec executive{QStringLiteral("user_id"), QStringLiteral("Исполнитель"), 230};
    executive.pickList = m_card.userNames;
    orders->setColumns({given, {QStringLiteral("work_desc"), QStringLiteral("Поручение"), 260}, executive, done});
    grOrders->setModel(orders);
    // The delegate gets the form's parallel name and id lists, in the same order, for editing the
    // executive column.
    grOrders->setItemDelegate(new GridDelegate(orders, m_card.userNameList, m_card.userIdList, grOrders));
    setUpGrid(grOrders);
    grOrders->setSelectionBehavior(QAbstractItemView::SelectItems);
    grOrders->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked
                              | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    grOrders->horizontalHeader()->setStretchLastSection(false);
    grOrders->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    // Indices 0, 2 and 3 are the two date columns and the executive, in the order given to
    // setColumns; column 1, the resolution text, takes the remaining width.
    for (int c : {0, 2, 3})
        grOrders->setColumnWidth(c, orders->columns().at(c).width);
    fitRows(grOrders, 5);
    auto* orderButtons = new QVBoxLayout;
    orderButtons->setSpacing(2);
    orderButtons->addWidget(btnAddExec);
    orderButtons->addWidget(btnDelExec);
    orderButtons->addStretch();
    auto* ordersLayout = new QHBoxLayout(gbDocs);
    ordersLayout->setSpacing(2);
    ordersLayout->addLayout(orderButtons);
    ordersLayout->addWidget(grOrders, 1);

    auto* page = new QVBoxLayout(this);
    // Stretch factors 2 and 3 share extra height between executives and resolutions; groups added
    // later by hostDocuments (2) or hostPayment (0) join that split.
    page->addWidget(GroupBox1, 2);
    page->addWidget(gbDocs, 3);
    m_page = page;

    m_execBinder = new DataBinder(dm->zExecutives, this);
    // Stays inactive until cardOpened, so the date boxes show no row before the card is on screen.
    m_execBinder->setActive(false);
    m_execBinder->bindDateEdit(dStartDate, QStringLiteral("start_date"));
    m_execBinder->bindDateEdit(dEndDate, QStringLiteral("end_date"));

    // Three sources keep the selection in step: clicks in the grid, a changed current record and a
    // dataset reset.
    followExecutivesFrom(grExecs2, dm->zExecutives, this, [this] { syncExecutivesSelection(); });
    connect(dm->zExecutives, &Dataset::currentChanged, this, [this] { syncExecutivesSelection(); });
    connect(dm->zExecutives, &Dataset::reset, this, [this] { syncExecutivesSelection(); });
    connect(btnAddExec, &QToolButton::clicked, this, &ExecutionPage::btnAddExecClick);
    connect(btnDelExec, &QToolButton::clicked, this, &ExecutionPage::btnDelExecClick);
}

void ExecutionPage::hostDocuments(QWidget* group)
{
    // addWidget appends, so hosted groups stand in the order they were handed in, below the
    // resolutions.
    m_page->addWidget(group, 2);
}

void ExecutionPage::hostPayment(QWidget* group)
{
    m_page->addWidget(group, 0);
}

void ExecutionPage::releaseDocuments(QWidget* group)
{
    // Only takes the group out of this layout; the caller reparents it and hosts it elsewhere.
    m_page->removeWidget(group);
}

QList<CardPart::FocusHook> ExecutionPage::focusHooks()
{
    // The grid and both date boxes share one exit hook, so leaving any of them leaves the
    // executive row; none has an enter hook.
    return {
        {grExecs2, [this] { ExecutiveExit(); }, {}},
        {dStartDate, [this] { ExecutiveExit(); }, {}},
        {dEndDate, [this] { ExecutiveExit(); }, {}},
        {grOrders, [this] { grOrdersExit(); }, {}},
    };
}

void ExecutionPage::cardOpened(bool)
{
    m_execBinder->setActive(true);
}

void ExecutionPage::cardReady()
{
    syncExecutivesSelection();
}

void ExecutionPage::cardClosing()
{
    // The executive row is left first, then a pending resolution is posted or dropped before
    // zOrders is closed, so no edit is lost with the close.
    leaveExecutive(m_card.dm->zExecutives, this);
    postOrders();
    m_card.dm->zOrders->close();
}

void ExecutionPage::cardClosed()
{
    m_execBinder->setActive(false);
}

void ExecutionPage::syncExecutivesSelection()
{
    Dataset* ex = m_card.dm->zExecutives;
    const int row = ex->recNo();
    // Dates and resolutions belong to an executive row; without one there is nothing to date.
    const bool has = ex->isOpen() && (row >= 0 || ex->isEditing());
    for (QWidget* w : std::initializer_list<QWidget*>{dStartDate, dEndDate, btnAddExec, btnDelExec})
        w->setEnabled(has);
    // With no current record (recNo -1) or a record past the model's rows, the grid's selection is
    // left as it is.
    if (row < 0 || row >= m_exec2Model->rowCount())
        return;
    const QModelIndex idx = m_exec2Model->index(row, 0);
    // Set only when different, so that the grid emits no needless current-change signal.
    if (grExecs2->currentIndex() != idx)
        grExecs2->setCurrentIndex(idx);
}

void ExecutionPage::tabExDetailsShow()
{
    DataModule* dm = m_card.dm;
    guarded(this, [&] {
        // Resolutions are opened only under an open executives set, since they belong to its rows.
        if (dm->zExecutives->isOpen() && !dm->zOrders->isOpen())
            dm->zOrders->open();
        if (!dm->zDocs->isOpen())
            dm->zDocs->open();
    });
    syncExecutivesSelection();
}

void ExecutionPage::tabExDetailsHide()
{
    postOrders();
    guarded(this, [&] { m_card.dm->zOrders->close(); });
}

void ExecutionPage::ExecutiveExit()
{
    leaveExecutive(m_card.dm->zExecutives, this);
}

bool ExecutionPage::postExecutive()
{
    Dataset* ex = m_card.dm->zExecutives;
    if (!ex->isOpen())
        return false;
    if (ex->isEditing()) {
        // A new executive without user_id is not posted, and the caller adds no resolution.
        if (ex->state() == Dataset::State::Insert && ex->isNull(QStringLiteral("user_id")))
            return false; // an executive still to be chosen
        guarded(this, [&] { ex->post(); });
    }
    // True only for a stored row: a failed post inside guarded leaves the set editing, and a row
    // without an id has not reached the database.
    return !ex->isEditing() && ex->recNo() >= 0 && !ex->isNull(QStringLiteral("id"));
}

void ExecutionPage::postOrders()
{
    Dataset* orders = m_card.dm->zOrders;
    if (!orders->isOpen() || !orders->isEditing())
        return;
    guarded(this, [&] {
        // A resolution added and left with nothing in it is no resolution.
        bool empty = orders->state() == Dataset::State::Insert;
        for (const char* f : {"start_date", "work_desc", "user_id", "end_date"})
            if (!orders->text(QLatin1String(f)).trimmed().isEmpty())
                empty = false;
        if (empty)
            orders->cancel();
        else
            orders->post();
    });
}

void ExecutionPage::btnAddExecClick()
{
    // A resolution needs a stored executive row to hang on.
    if (!postExecutive())
        return;
    Dataset* orders = m_card.dm->zOrders;
    guarded(this, [&] {
        if (!orders->isOpen())
            orders->open();
        postOrders();
        // A post that failed inside guarded leaves the set editing; appending then would throw
        // away the typed resolution.
        if (orders->isEditing())
            return; // the pending resolution could not be stored; it stays in front
        orders->append();
        grOrders->setFocus(Qt::OtherFocusReason);
        // After append the dataset's record number points at the new row, which the model shows at
        // the same index, so the editor opens on its first cell.
        const QModelIndex idx = m_ordersModel->index(orders->recNo(), 0);
        grOrders->setCurrentIndex(idx);
        grOrders->edit(idx);
    });
}

void ExecutionPage::btnDelExecClick()
{
    Dataset* orders = m_card.dm->zOrders;
    // There is nothing to delete without a current row or an insert in progress.
    if (!orders->isOpen() || (orders->recNo() < 0 && !orders->isEditing()))
        return;
    const int answer = Desktop::instance().message(this, QStringLiteral("Удаление"),
                                                   QStringLiteral("Вы действительно хотите удалить исполнителя из списка?"),
                                                   Desktop::Icon::Warning, Desktop::Buttons::YesNo);
    if (answer != Desktop::Yes)
        return;
    guarded(this, [&] { orders->remove(); });
}

void ExecutionPage::grOrdersExit()
{
    postOrders();
}

} // namespace velmora
