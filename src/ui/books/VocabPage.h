#pragma once

#include "data/journal/ReferenceUse.h"
#include "ui/Desktop.h"

#include <QDialog>
#include <QWidget>

class QComboBox;
class QDialog;
class QLabel;
class QPushButton;
class QTableView;

namespace velmora {

class DataModule;
class Dataset;
class DatasetModel;

// One tab of the reference books window. The window calls PageShow when the tab comes to the
// front and PageHide when it is left; a page keeps its own query over a shared table.
class VocabPage : public QWidget {
    Q_OBJECT
public:
    VocabPage(DataModule* dm, const char* objectName, int helpContext, QWidget* parent = nullptr);

    virtual void PageShow() = 0;
    // Stores what is pending; false when it was refused (shown, and the row kept for the user).
    virtual bool PageHide() = 0;
    // "Сохранить": stores a pending edit and stays; false when it was refused.
    virtual bool PageSave() = 0;

protected:
    // A grid over the page's query whose current row and the query's cursor follow each other.
    QTableView* makeGrid(const char* objectName, DatasetModel* model, Dataset* ds);
    static QPushButton* smallButton(const char* objectName, const QString& text, const QString& hint, QWidget* parent);
    // Posts a pending insert or edit; false when the database or a check refused it.
    bool postPending(Dataset* ds);
    // Deletes the current row of a kind, topic or status after the window's question. A stored
    // row that inquiries of any year use is never deleted from under them: a topic or status
    // is deleted only after its inquiries were moved to another entry chosen in «Заменить на…»;
    // a kind is refused with the reason (`usage`: its %1 becomes "используется в N обращениях").
    // False when nothing was deleted.
    bool deleteReference(Dataset* ds, Reference reference, const QString& caption, const QString& question,
                         const QString& usage, Desktop::Icon icon);

    DataModule* m_dm;
};

// «Заменить на…»: the entry that the inquiries of a deleted topic or status move to.
class ReplaceReferenceDialog : public QDialog {
    Q_OBJECT
public:
    ReplaceReferenceDialog(const QString& caption, const QString& text, const QStringList& names,
                           const QList<qint64>& ids, QWidget* parent = nullptr);
    qint64 chosenId() const;

    QLabel* lblText;
    QComboBox* cbReplacement;
    QPushButton* btnReplace;
    QPushButton* btnCancel;

private:
    QList<qint64> m_ids;
};

} // namespace velmora
