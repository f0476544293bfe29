/*
 * Shared pieces for the reference-book pages. Each page gets an object name and a "helpContext"
 * property, and a grid whose current row and its dataset's record follow each other both ways.
 * Pages also get small buttons and two steps: one ends a pending edit, the other deletes a
 * reference record after asking. postPending and deleteReference report through their result
 * whether the page may go on.
 */
#include "ui/VocabPage.h"

#include "data/DataModule.h"
#include "ui/DatasetModel.h"
#include "ui/Desktop.h"
#include "ui/Guard.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>

namespace velmora {

VocabPage::VocabPage(DataModule* dm, const char* objectName, int helpContext, QWidget* parent)
    : QWidget(parent), m_dm(dm)
{
    setObjectName(QLatin1String(objectName));
    setProperty("helpContext", helpContext);
}

QTableView* VocabPage::makeGrid(const char* objectName, DatasetModel* model, Dataset* ds)
{
    auto* grid = new QTableView(this);
    grid->setObjectName(QLatin1String(objectName));
    grid->setModel(model);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->verticalHeader()->hide();
    grid->setWordWrap(false); // long names end in "…" in their row; the whole name is in the tooltip
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                          | QAbstractItemView::AnyKeyPressed);
    // The recNo test ends the round trip: when the grid is moved from the dataset side, this
    // handler fires again, sees the same row and returns at once.
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this, ds, grid](const QModelIndex& cur) {
        if (!cur.isValid() || cur.row() == ds->recNo())
            return;
        guarded(this, [&] { ds->moveTo(cur.row()); });
        // A refused post keeps the row being edited under the cursor.
        if (ds->recNo() >= 0 && ds->recNo() != cur.row())
            grid->setCurrentIndex(grid->model()->index(ds->recNo(), cur.column()));
    });
    // Dataset to grid: after a move or a re-read the grid follows. The row test skips the call
    // when both already agree, and row -1 (no record) leaves the grid alone.
    auto show = [grid, model, ds] {
        const int row = ds->recNo();
        if (row >= 0 && grid->currentIndex().row() != row)
            grid->setCurrentIndex(model->index(row, 0));
    };
    connect(ds, &Dataset::currentChanged, grid, show);
    connect(ds, &Dataset::reset, grid, show);
    return grid;
}

QPushButton* VocabPage::smallButton(const char* objectName, const QString& text, const QString& hint, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(objectName));
    b->setToolTip(hint);
    // Not auto-default, so pressing Enter in a page's editor inside a dialog does not press these
    // buttons.
    b->setAutoDefault(false);
    return b;
}

bool VocabPage::postPending(Dataset* ds)
{
    // Nothing to store counts as success. After the post, a dataset still in editing means the
    // post was refused, and the caller keeps the page.
    if (!ds->isOpen() || !ds->isEditing())
        return true;
    guarded(this, [ds] { ds->post(); });
    return !ds->isEditing();
}

bool VocabPage::deleteReference(Dataset* ds, Reference reference, const QString& caption, const QString& question,
                                const QString& usage, Desktop::Icon icon)
{
    if (!ds->isOpen() || ds->recNo() < 0)
        return false;
    QString text = question;
    // A record still being inserted has no stored id, so no usage is counted. Otherwise a count
    // of, say, 3 adds a line to the question: usage, with UsedInInquiries(3) in its %1.
    if (ds->state() != Dataset::State::Insert) {
        const int used = InquiriesUsing(m_dm->db(), reference, ds->integer(QStringLiteral("id")));
        if (used > 0)
            text += QStringLiteral("\r\n") + usage.arg(UsedInInquiries(used));
    }
    if (Desktop::instance().message(this, caption, text, icon, Desktop::Buttons::YesNo) != Desktop::Yes)
        return false;
    ds->remove();
    return true;
}

} // namespace velmora
