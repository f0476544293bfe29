#pragma once

#include "ui/widgets/DatasetModel.h"

#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>

#include <functional>

class QComboBox;
class QIcon;
class QLabel;
class QTableView;
class QToolButton;
class QWidget;

namespace velmora {

class DateBox;
class Dataset;

// Small pieces the pages of the inquiry card share: named controls, grid set-up and the
// in-place editors of the card's detail grids.
namespace card {

// The file picker's filter for documents and answer files. All files come first: that is the
// entry the picker should start with, and the desktop's picker starts with the first one.
extern const QString kDocumentFilter;

template <class W>
W* named(W* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QLabel* label(const QString& text, const char* name, QWidget* parent);
DateBox* dateBox(const char* name, QWidget* parent);
QComboBox* lookupBox(const char* name, QWidget* parent, int rows, int chars);
QToolButton* flatButton(const char* name, QWidget* parent, const QIcon& icon, const QString& hint);
// A "+" or "−" button beside a grid.
QToolButton* rowButton(const char* name, QWidget* parent, const QString& text, const QString& hint);
void retainSpace(QWidget* w);
bool inside(QWidget* w, QWidget* box);
// The colour of a required field left empty.
void setHighlighted(QWidget* w, bool on);

// The card's size comes from the registration tab: a grid asks for room for a few rows only
// and takes whatever its page has beyond that.
void fitRows(QTableView* grid, int rows);
void setUpGrid(QTableView* grid);

// Leaving an executive row: one added without a user is dropped rather than stored.
void leaveExecutive(Dataset* ex, QWidget* parent);
// Both executive grids move the executives list; an executive row added and left without
// a user is dropped on the way. `sync` runs after the move.
void followExecutivesFrom(QTableView* grid, Dataset* ex, QWidget* parent, std::function<void()> sync);

// The executives grid edits its one column, the user, through the users pick list.
class ExecutivesModel : public DatasetModel {
public:
    using DatasetModel::DatasetModel;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
};

class UserPickDelegate : public QStyledItemDelegate {
public:
    UserPickDelegate(Dataset* ds, QStringList names, QStringList ids, QObject* parent);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    Dataset* m_ds;
    QStringList m_names;
    QStringList m_ids;
};

// Grids over the card's detail lists whose cells are edited in place: an edit goes into the
// list's row (which starts editing it); the row is stored when the grid is left.
class EditableGridModel : public DatasetModel {
public:
    using DatasetModel::DatasetModel;
    std::function<bool(int row, int column)> editable;

    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
};

// Cell editors by column kind: a date box for dates, the users list for a pick-list column,
// a line for text.
class GridDelegate : public QStyledItemDelegate {
public:
    GridDelegate(DatasetModel* model, QStringList names, QStringList ids, QObject* parent);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    QVariant rawValue(const QModelIndex& index) const;

    DatasetModel* m_model;
    QStringList m_names;
    QStringList m_ids;
};

} // namespace card
} // namespace velmora
