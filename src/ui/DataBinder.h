#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>

#include <functional>

class QLineEdit;
class QComboBox;
class QCheckBox;
class QPlainTextEdit;

namespace velmora {

class Dataset;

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

    // Shows the current row's values in every bound control.
    void refresh();

private:
    struct Binding {
        std::function<void()> show;
    };
    Dataset* m_ds;
    QVector<Binding> m_bindings;
    bool m_showing = false;
};

} // namespace velmora
