/*
 * Builds the inquiry card's widgets with common settings and keeps the executives grid and its
 * dataset cursor in step. The models make dataset cells editable and write each value through
 * Dataset::setValue after moving the cursor to the edited row. The delegates give a combo of
 * users, keyed by id, for pick-list cells, or a DateBox for date columns. A combo choice is stored
 * as soon as it is made. A date editor cannot be left while its text is refused.
 */
#include "ui/card/CardWidgets.h"

#include "data/engine/Dataset.h"
#include "ui/widgets/DateBox.h"
#include "ui/Guard.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

namespace velmora::card {

namespace {
// The Base colour that setHighlighted paints on a widget.
const QColor kMissingColour(255, 255, 220);
}

// File-dialog filter: entries are separated by ";;", and the first one accepts every file.
const QString kDocumentFilter = QStringLiteral(
    "Все виды файлов (*);;Документы Word (*.doc *.docx);;Документы PDF (*.pdf);;Изображения (*.jpg *.tiff)");

QLabel* label(const QString& text, const char* name, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

DateBox* dateBox(const char* name, QWidget* parent)
{
    return named(new DateBox(parent), name);
}

QComboBox* lookupBox(const char* name, QWidget* parent, int rows, int chars)
{
    auto* c = named(new QComboBox(parent), name);
    c->setMaxVisibleItems(rows);
    // Reference names come from the office's own books; a long one must not widen the card.
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // The width comes from a count of characters, not from the longest item.
    c->setMinimumContentsLength(chars);
    return c;
}

QToolButton* flatButton(const char* name, QWidget* parent, const QIcon& icon, const QString& hint)
{
    auto* b = named(new QToolButton(parent), name);
    b->setIcon(icon);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    // No focus, so a click does not take the keyboard focus away from the field being edited.
    b->setFocusPolicy(Qt::NoFocus);
    b->setFixedSize(24, 24);
    return b;
}

QToolButton* rowButton(const char* name, QWidget* parent, const QString& text, const QString& hint)
{
    auto* b = named(new QToolButton(parent), name);
    b->setText(text);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setFixedSize(24, 24);
    return b;
}

void retainSpace(QWidget* w)
{
    // A hidden widget keeps its place in the layout, so its neighbours do not move.
    QSizePolicy p = w->sizePolicy();
    p.setRetainSizeWhenHidden(true);
    w->setSizePolicy(p);
}

bool inside(QWidget* w, QWidget* box)
{
    // True when w is box itself or lies anywhere inside it; a null w gives false.
    for (; w; w = w->parentWidget())
        if (w == box)
            return true;
    return false;
}

void setHighlighted(QWidget* w, bool on)
{
    if (on) {
        QPalette p = w->palette();
        p.setColor(QPalette::Base, kMissingColour);
        w->setPalette(p);
    } else {
        // Switching off restores a default palette, which drops any other palette change made on w
        // as well.
        w->setPalette(QPalette());
    }
}

void fitRows(QTableView* grid, int rows)
{
    // Ignored vertically lets the layout size the grid freely above this minimum. For example, 3
    // rows of 24 with a header of 26 give 72 + 26 + 4 = 102.
    grid->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    const int header = grid->horizontalHeader()->isHidden() ? 0 : grid->horizontalHeader()->sizeHint().height();
    grid->setMinimumHeight(grid->verticalHeader()->defaultSectionSize() * rows + header + 4);
}

void setUpGrid(QTableView* grid)
{
    grid->verticalHeader()->hide();
    // The row height follows the font: its line height plus 8.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 8);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->horizontalHeader()->setHighlightSections(false);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
}

void leaveExecutive(Dataset* ex, QWidget* parent)
{
    // A new executive row with no user chosen is dropped rather than posted; any other pending
    // edit is posted.
    guarded(parent, [&] {
        if (ex->state() == Dataset::State::Insert && ex->isNull(QStringLiteral("user_id")))
            ex->cancel();
        else if (ex->isEditing())
            ex->post();
    });
}

void followExecutivesFrom(QTableView* grid, Dataset* ex, QWidget* parent, std::function<void()> sync)
{
    QObject::connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, parent,
                     [ex, parent, sync](const QModelIndex& current) {
                         if (!current.isValid() || current.row() == ex->recNo() || !ex->isOpen())
                             return;
                         // Before the cursor moves, an unfinished new row is cancelled. sync runs
                         // after the guarded step whether the move succeeded or not.
                         guarded(parent, [&] {
                             if (ex->state() == Dataset::State::Insert && ex->isNull(QStringLiteral("user_id")))
                                 ex->cancel();
                             ex->moveTo(current.row());
                         });
                         sync();
                     });
}

// --- ExecutivesModel ---------------------------------------------------------------------

Qt::ItemFlags ExecutivesModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = DatasetModel::flags(index);
    // Every valid cell of the executives grid is editable.
    if (index.isValid())
        f |= Qt::ItemIsEditable;
    return f;
}

bool ExecutivesModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    Dataset* ds = dataset();
    return guarded(nullptr, [&] {
        // The cursor is moved to the edited row first; if the move is refused, Abort ends the edit
        // before the value is written. Whatever the column, the value goes into user_id.
        if (ds->recNo() != index.row() && !ds->moveTo(index.row()))
            throw Abort{};
        ds->setValue(QStringLiteral("user_id"), value);
    });
}

// --- UserPickDelegate --------------------------------------------------------------------

UserPickDelegate::UserPickDelegate(Dataset* ds, QStringList names, QStringList ids, QObject* parent)
    : QStyledItemDelegate(parent), m_ds(ds), m_names(std::move(names)), m_ids(std::move(ids))
{
}

QWidget* UserPickDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QStringLiteral("edExecUser"));
    // Each item carries its user id as data. Names beyond the id list get 0, because the missing
    // id string converts to 0.
    for (int i = 0; i < m_names.size(); ++i)
        box->addItem(m_names[i], m_ids.value(i).toLongLong());
    box->setMaxVisibleItems(15);
    // A choice is the whole edit: store it at once.
    connect(box, &QComboBox::activated, box, [this, box] {
        auto* self = const_cast<UserPickDelegate*>(this);
        Q_EMIT self->commitData(box);
    });
    return box;
}

void UserPickDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* box = static_cast<QComboBox*>(editor);
    const QVariant id = m_ds->valueAt(index.row(), m_ds->fieldIndex(QStringLiteral("user_id")));
    // A null user_id shows no selection; an id missing from the list also gives -1.
    box->setCurrentIndex(id.isNull() ? -1 : box->findData(id.toLongLong()));
}

void UserPickDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* box = static_cast<QComboBox*>(editor);
    // With no selection, nothing is written and the cell keeps its value.
    if (box->currentIndex() >= 0)
        model->setData(index, box->currentData(), Qt::EditRole);
}

// --- EditableGridModel -------------------------------------------------------------------

Qt::ItemFlags EditableGridModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = DatasetModel::flags(index);
    // With no editable callback, every valid cell is editable; with one, it decides for each row
    // and column.
    if (index.isValid() && (!editable || editable(index.row(), index.column())))
        f |= Qt::ItemIsEditable;
    return f;
}

bool EditableGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    Dataset* ds = dataset();
    // The value is written into the field that the column shows, in the edited row.
    const QString field = columns().at(index.column()).field;
    return guarded(nullptr, [&] {
        if (ds->recNo() != index.row() && !ds->moveTo(index.row()))
            throw Abort{};
        ds->setValue(field, value);
    });
}

// --- GridDelegate ------------------------------------------------------------------------

GridDelegate::GridDelegate(DatasetModel* model, QStringList names, QStringList ids, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model), m_names(std::move(names)), m_ids(std::move(ids))
{
}

QWidget* GridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const ColumnSpec& column = m_model->columns().at(index.column());
    // Date columns get a DateBox. Columns with a non-empty pickList get a combo filled from this
    // delegate's names and ids. Other columns get the default editor.
    if (column.dateColumn) {
        return new DateBox(parent);
    }
    if (!column.pickList.isEmpty()) {
        auto* box = new QComboBox(parent);
        for (int i = 0; i < m_names.size(); ++i)
            box->addItem(m_names[i], m_ids.value(i).toLongLong());
        box->setMaxVisibleItems(15);
        // A drop-down cell opens its list by itself once it is entered.
        QTimer::singleShot(0, box, [box] {
            if (box->isVisible())
                box->showPopup();
        });
        connect(box, &QComboBox::activated, box, [this, box] {
            auto* self = const_cast<GridDelegate*>(this);
            Q_EMIT self->commitData(box);
        });
        return box;
    }
    return QStyledItemDelegate::createEditor(parent, option, index);
}

void GridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    const QVariant v = rawValue(index);
    if (auto* d = qobject_cast<DateBox*>(editor)) {
        // Only the first ten characters are parsed as yyyy-MM-dd, so a timestamp keeps its date
        // part; any other form gives an invalid date.
        d->setDate(QDate::fromString(v.toString().left(10), QStringLiteral("yyyy-MM-dd")));
        return;
    }
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
        box->setCurrentIndex(v.isNull() ? -1 : box->findData(v.toLongLong()));
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void GridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* d = qobject_cast<DateBox*>(editor)) {
        // A refused text leaves the stored date as it was; the box says why.
        if (d->commit())
            model->setData(index, d->date().isValid() ? QVariant(d->date()) : QVariant(), Qt::EditRole);
        return;
    }
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
        if (box->currentIndex() >= 0)
            model->setData(index, box->currentData(), Qt::EditRole);
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

bool GridDelegate::eventFilter(QObject* object, QEvent* event)
{
    // A refused date keeps its editor open and red instead of closing as if accepted.
    if (auto* d = qobject_cast<DateBox*>(object)) {
        // Leaving means focus going out to anything but a popup, such as the calendar, or Return,
        // Enter, Tab or Backtab. If commit fails, the event is swallowed so the editor stays open.
        bool leaving = false;
        if (event->type() == QEvent::FocusOut)
            leaving = static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason;
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            leaving = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab || key == Qt::Key_Backtab;
        }
        if (leaving && !d->commit())
            return true;
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

QVariant GridDelegate::rawValue(const QModelIndex& index) const
{
    Dataset* ds = m_model->dataset();
    // The dataset's stored value, not the model's display text, so ids and dates reach the editors
    // unformatted.
    return ds->valueAt(index.row(), ds->fieldIndex(m_model->columns().at(index.column()).field));
}

} // namespace velmora::card
