#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QPointer>
#include <QVector>

#include <functional>

namespace velmora {

class Dataset;

// One column of a grid over a dataset.
struct ColumnSpec {
    QString field;                   // dataset field shown
    QString title;
    int width = 100;
    bool visible = true;
    QHash<qint64, QString> pickList; // key -> name shown instead of the key
    bool dateColumn = false;         // 'yyyy-MM-dd' shown as dd.MM.yyyy
    bool editable = false;           // typed in the grid: goes into the row like a bound edit
};

// Shows a dataset in a view without copying its rows. The model re-announces the
// dataset's cursor moves as currentRowChanged; each window moves the dataset when the
// view's current row changes, since what may happen on the way (posting, dropping an
// empty row) differs from window to window.
class DatasetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DatasetModel(Dataset* ds, QObject* parent = nullptr);

    void setColumns(const QVector<ColumnSpec>& columns);
    const QVector<ColumnSpec>& columns() const { return m_columns; }
    ColumnSpec& column(int i) { return m_columns[i]; }
    void setTitle(int column, const QString& title);
    // Extra per-cell roles (colours) supplied by the window.
    std::function<QVariant(int row, int column, int role)> cellRole;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Editable columns only: moves the dataset to the row (posting a pending one) and sets
    // the value there; a failure is shown and leaves the cell as it was.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    Dataset* dataset() const { return m_ds; }

Q_SIGNALS:
    void currentRowChanged(int row);

private:
    void resolveFields();

    Dataset* m_ds;
    QVector<ColumnSpec> m_columns;
    QVector<int> m_fieldCols;
};

} // namespace velmora
