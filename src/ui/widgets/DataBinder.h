#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>

class QLineEdit;
class QComboBox;
class QCheckBox;
class QPlainTextEdit;

namespace velmora {

class Dataset;
class DateBox;

// Keeps edit controls and the fields of a dataset's current row in step: the row's
// values are shown when the cursor moves, and what the user types goes straight into
// the row (which starts editing it).
class DataBinder : public QObject {
    Q_OBJECT
public:
    explicit DataBinder(Dataset* ds, QObject* parent = nullptr);

    void bindLineEdit(QLineEdit* edit, const QString& field);
    void bindPlainText(QPlainTextEdit* edit, const QString& field);
    // Items carry their stored key as item data; an editable combo stores its text.
    void bindComboKey(QComboBox* combo, const QString& field);
    void bindComboText(QComboBox* combo, const QString& field);
    void bindCheckBox(QCheckBox* box, const QString& field, int checkedValue = 1, int uncheckedValue = 0);
    // A date box; NULL shows as a blank box and a blank box stores NULL.
    void bindDateEdit(DateBox* edit, const QString& field);
    // A combo over a reference list: one item per row of the list (name from `listField`,
    // key from `keyField`), refilled when the list is reopened. The list's current row
    // follows the value shown, also when a record is merely displayed, so other code can
    // read the chosen row's further columns from the list.
    void bindLookup(QComboBox* combo, const QString& field, Dataset* list, const QString& keyField,
                    const QString& listField);

    // Points a bound control at another field and shows it; an empty field unbinds it
    // (it shows nothing and stores nothing).
    void rebind(QObject* control, const QString& field);
    QString boundField(QObject* control) const;

    // An inactive binder neither shows nor stores; activating it shows the current row.
    void setActive(bool active);
    bool isActive() const { return m_active; }

    // Shows the current row's values in every bound control. A date box that refused what the
    // clerk typed keeps it while its field still holds the date the box showed: another value of
    // the row changed, not this one. Moving to another row, reopening and activating replace it.
    void refresh();

private:
    struct Binding {
        QPointer<QObject> control;
        std::shared_ptr<QString> field;
        std::function<void()> show;
    };
    Binding& add(QObject* control, const QString& field, std::function<void()> show);
    void showOne(const Binding& b);
    void showAll(bool keepRefused);
    bool storing() const;
    bool store(QObject* control, const QString& field, const QVariant& value);

    Dataset* m_ds;
    QVector<Binding> m_bindings;
    bool m_showing = false;
    bool m_active = true;
    bool m_keepRefused = false; // the pass in progress keeps refused date boxes
    QPointer<QObject> m_writing; // control whose value is being stored
};

} // namespace velmora
