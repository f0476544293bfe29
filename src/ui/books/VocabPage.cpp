/*
 * Gives the reference-book tabs their shared base. makeGrid ties a table view's current row and a
 * dataset's cursor together in both directions. postPending stores a pending edit and reports
 * whether it was refused. deleteReference counts the inquiries that use the current row before
 * removing it. For a used topic or status, it lets the user move those inquiries to another row
 * with ReplaceReferenceDialog, whose combo entries stand in the same order as the ids it keeps.
 */
#include "ui/books/VocabPage.h"

#include "data/DataModule.h"
#include "ui/widgets/DatasetModel.h"
#include "ui/Desktop.h"
#include "ui/Guard.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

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
    // Grid to dataset: when the user picks another row, the cursor moves there. The equality check
    // also stops the echo when the show lambda below moved the grid.
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this, ds, grid](const QModelIndex& cur) {
        if (!cur.isValid() || cur.row() == ds->recNo())
            return;
        guarded(this, [&] { ds->moveTo(cur.row()); });
        // A refused post keeps the row being edited under the cursor.
        if (ds->recNo() >= 0 && ds->recNo() != cur.row())
            grid->setCurrentIndex(grid->model()->index(ds->recNo(), cur.column()));
    });
    // Dataset to grid: after a cursor move or a reset, the grid's current row follows recNo. A row
    // of -1 leaves the grid as it is.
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
    b->setAutoDefault(false);
    return b;
}

bool VocabPage::postPending(Dataset* ds)
{
    // A closed dataset or one not in edit has nothing to store, which counts as success. If the
    // dataset is still editing after post, the post was refused.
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
    // A row still being inserted has no stored id, so no inquiry can use it and the count is 0.
    const int used = ds->state() == Dataset::State::Insert
        ? 0
        : InquiriesUsing(m_dm->db(), reference, ds->integer(QStringLiteral("id")));
    if (used == 0) {
        // Only a Yes answer removes the row.
        if (Desktop::instance().message(this, caption, question, icon, Desktop::Buttons::YesNo) != Desktop::Yes)
            return false;
        ds->remove();
        return true;
    }
    // Inquiries must never point at nothing: the reports would drop them and the journal show
    // them without a name.
    if (reference == Reference::Kind) {
        Desktop::instance().message(this, caption,
                                    usage.arg(UsedInInquiries(used))
                                        + QStringLiteral("\r\nУдалить его нельзя: у этих обращений пропали бы вид, "
                                                         "нумерация и папка ответов. Если вид называется иначе, "
                                                         "переименуйте его."),
                                    Desktop::Icon::Warning, Desktop::Buttons::Ok);
        return false;
    }
    // Kinds have returned above, so only topic and status reach this point; any reference that is
    // not a topic reads status_name.
    const QString nameField = reference == Reference::Topic ? QStringLiteral("topic_name") : QStringLiteral("status_name");
    const qint64 id = ds->integer(QStringLiteral("id"));
    const int idCol = ds->field(QStringLiteral("id"));
    const int nameCol = ds->field(nameField);
    // A status keeps its legal form: an organisation's inquiries stay an organisation's.
    const int legalCol = reference == Reference::Status ? ds->fieldIndex(QStringLiteral("legal")) : -1;
    const qint64 legal = legalCol >= 0 ? ds->integer(legalCol) : 0;
    QStringList names;
    QList<qint64> ids;
    // Every other row with a non-null id is a candidate. For example, with ids 3, 5, null and 7,
    // deleting 5 offers 3 and 7.
    for (int r = 0; r < ds->recordCount(); ++r) {
        const qint64 other = ds->valueAt(r, idCol).toLongLong();
        if (other == id || ds->valueAt(r, idCol).isNull())
            continue;
        if (legalCol >= 0 && ds->valueAt(r, legalCol).toLongLong() != legal)
            continue;
        names << ds->valueAt(r, nameCol).toString();
        ids << other;
    }
    const QString name = ds->text(nameField);
    const QString what = reference == Reference::Topic ? QStringLiteral("Тема") : QStringLiteral("Статус");
    if (ids.isEmpty()) {
        Desktop::instance().message(this, caption,
                                    QStringLiteral("%1 «%2» %3 за все годы, а перенести их не на что. Удалить запись нельзя.")
                                        .arg(what, name, UsedInInquiries(used)),
                                    Desktop::Icon::Warning, Desktop::Buttons::Ok);
        return false;
    }
    ReplaceReferenceDialog dialog(
        caption,
        QStringLiteral("%1 «%2» %3 за все годы. Чтобы удалить запись, перенесите эти обращения на другую:")
            .arg(what, name, UsedInInquiries(used)),
        names, ids, this);
    // Cancel or closing the dialog deletes nothing.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // A pending edit is stored first; if it is refused, no inquiry is moved.
    if (!postPending(ds))
        return false;
    // The inquiries move from id to the chosen id, then the list is read again from the database.
    ReplaceReference(m_dm->db(), reference, id, dialog.chosenId());
    ds->refresh();
    return true;
}

ReplaceReferenceDialog::ReplaceReferenceDialog(const QString& caption, const QString& text, const QStringList& names,
                                               const QList<qint64>& ids, QWidget* parent)
    : QDialog(parent), m_ids(ids)
{
    setObjectName(QStringLiteral("ReplaceReferenceDialog"));
    setWindowTitle(caption);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    lblText = new QLabel(text, this);
    lblText->setObjectName(QStringLiteral("lblText"));
    lblText->setWordWrap(true);
    lblText->setTextFormat(Qt::PlainText);
    cbReplacement = new QComboBox(this);
    cbReplacement->setObjectName(QStringLiteral("cbReplacement"));
    cbReplacement->addItems(names);
    // Nothing is preselected, so the placeholder shows, and the replace button stays disabled
    // until a choice is made.
    cbReplacement->setCurrentIndex(-1);
    cbReplacement->setPlaceholderText(QStringLiteral("выберите запись"));
    auto* replaceOn = new QLabel(QStringLiteral("Заменить на:"), this);
    replaceOn->setBuddy(cbReplacement);
    btnReplace = new QPushButton(QStringLiteral("Заменить и удалить"), this);
    btnReplace->setObjectName(QStringLiteral("btnReplace"));
    btnReplace->setEnabled(false);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto* row = new QHBoxLayout;
    row->addWidget(replaceOn);
    row->addWidget(cbReplacement, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnReplace);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblText);
    layout->addLayout(row);
    layout->addLayout(buttons);
    // A fixed width for the wrapped question, so the dialog is as tall as its lines need.
    lblText->setFixedWidth(qMax(420, fontMetrics().horizontalAdvance(QLatin1Char('x')) * 64));
    connect(cbReplacement, &QComboBox::currentIndexChanged, this,
            [this](int i) { btnReplace->setEnabled(i >= 0); });
    connect(btnReplace, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

qint64 ReplaceReferenceDialog::chosenId() const
{
    const int i = cbReplacement->currentIndex();
    // Returns 0 with no selection or an index past the ids. The replace button is enabled only
    // with a selection, so an accepted dialog returns an id.
    return i >= 0 && i < m_ids.size() ? m_ids[i] : 0;
}

} // namespace velmora
