/*
 * Exposes a dataset as a flat table model whose columns come from a list of ColumnSpec, each
 * resolved to a dataset field index kept in m_fieldCols. Values are read from the dataset on every
 * data call; pick lists, date formatting and the window's cellRole shape what is shown. A dataset
 * reset rebuilds the model and the field map, a row change repaints that one row, and cursor moves
 * are passed on as currentRowChanged. setData moves the dataset to the edited row before writing,
 * since the dataset writes only at its own cursor.
 */
#include "ui/widgets/DatasetModel.h"

#include "data/engine/Dataset.h"
#include "ui/Guard.h"

#include <QDate>

namespace velmora {

DatasetModel::DatasetModel(Dataset* ds, QObject* parent) : QAbstractTableModel(parent), m_ds(ds)
{
    // Field indexes are resolved between begin and end, so views never see a column map from
    // before the reset.
    connect(ds, &Dataset::reset, this, [this] {
        beginResetModel();
        resolveFields();
        endResetModel();
    });
    connect(ds, &Dataset::rowChanged, this, [this](int row) {
        if (row >= 0 && row < rowCount() && columnCount() > 0)
            Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
    connect(ds, &Dataset::currentChanged, this, &DatasetModel::currentRowChanged);
}

void DatasetModel::setColumns(const QVector<ColumnSpec>& columns)
{
    beginResetModel();
    m_columns = columns;
    resolveFields();
    endResetModel();
}

void DatasetModel::setTitle(int column, const QString& title)
{
    // No bounds check: column must be an existing index.
    m_columns[column].title = title;
    Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
}

void DatasetModel::resolveFields()
{
    m_fieldCols.clear();
    for (const ColumnSpec& c : m_columns)
        m_fieldCols << m_ds->fieldIndex(c.field);
}

int DatasetModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_ds->recordCount();
}

int DatasetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DatasetModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_ds->recordCount() || index.column() >= m_columns.size())
        return {};
    // cellRole is asked first for every role but display and edit, so it can override the tooltip
    // too; an invalid answer falls through.
    if (cellRole && role != Qt::DisplayRole && role != Qt::EditRole) {
        const QVariant v = cellRole(index.row(), index.column(), role);
        if (v.isValid())
            return v;
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::ToolTipRole)
        return {};
    const int col = m_fieldCols.value(index.column(), -1);
    if (col < 0)
        return {};
    const QVariant v = m_ds->valueAt(index.row(), col);
    // Null shows as an empty string but edits as an invalid QVariant, so an editor starts blank.
    if (v.isNull())
        return role == Qt::EditRole ? QVariant() : QVariant(QString());
    const ColumnSpec& spec = m_columns[index.column()];
    if (!spec.pickList.isEmpty())
        return spec.pickList.value(v.toLongLong());
    // Only display is reformatted; edit and tooltip keep the raw text, and text that does not
    // parse falls through unchanged.
    if (spec.dateColumn && role == Qt::DisplayRole) {
        const QDate d = QDate::fromString(v.toString().left(10), QStringLiteral("yyyy-MM-dd"));
        if (d.isValid())
            return d.toString(QStringLiteral("dd.MM.yyyy"));
    }
    return v;
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_columns.size())
        return m_columns[section].title;
    if (orientation == Qt::Vertical && role == Qt::DisplayRole)
        return QVariant();
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    // Editing needs both the column's flag and a dataset that is not read-only.
    if (index.column() < m_columns.size() && m_columns[index.column()].editable && !m_ds->isReadOnly())
        f |= Qt::ItemIsEditable;
    return f;
}

bool DatasetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const int col = m_fieldCols.value(index.column(), -1);
    if (col < 0 || index.row() >= m_ds->recordCount())
        return false;
    // An unchanged value counts as success without moving the dataset or starting an edit.
    if (m_ds->valueAt(index.row(), col) == value)
        return true;
    return guarded(nullptr, [&] {
        // When moveTo fails the Abort is thrown before setValue, so no value reaches the dataset.
        if (!m_ds->moveTo(index.row()))
            throw Abort{}; // the pending row was kept: it is not this one
        m_ds->setValue(col, value);
    });
}

} // namespace velmora
