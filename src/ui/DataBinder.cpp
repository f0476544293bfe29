/*
 * Keeps form controls in step with the current row of a `Dataset`. Each `bind*` call adds a show
 * closure, which copies a field into a control, and connects a control signal that writes the
 * user's change back with `setValue`. `refresh` runs every show closure whenever the dataset
 * moves, resets or changes state. Meanwhile `m_showing` is set, so signals raised by these
 * programmatic updates write nothing back. Controls are held through `QPointer`, so a destroyed
 * control is skipped instead of touched.
 */
#include "ui/DataBinder.h"

#include "data/Dataset.h"
#include "ui/Guard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace velmora {

DataBinder::DataBinder(Dataset* ds, QObject* parent) : QObject(parent), m_ds(ds)
{
    connect(ds, &Dataset::currentChanged, this, &DataBinder::refresh);
    connect(ds, &Dataset::reset, this, &DataBinder::refresh);
    connect(ds, &Dataset::stateChanged, this, &DataBinder::refresh);
}

void DataBinder::refresh()
{
    // Set for the whole pass: `setText`, `setEditText` and `setPlainText` emit change signals that
    // would otherwise write the shown value back into the row.
    m_showing = true;
    for (const Binding& b : m_bindings)
        b.show();
    m_showing = false;
}

namespace {

// Gives a null value when the dataset is closed, has no current row and is not editing, or lacks
// the field; `toString()` then shows "" and `toLongLong()` shows 0.
QVariant currentValue(Dataset* ds, const QString& field)
{
    if (!ds->isOpen() || (ds->recNo() < 0 && !ds->isEditing()) || ds->fieldIndex(field) < 0)
        return {};
    return ds->value(field);
}

} // namespace

void DataBinder::bindLineEdit(QLineEdit* edit, const QString& field)
{
    QPointer<QLineEdit> e = edit;
    m_bindings.push_back({[this, e, field] {
        // An unfocused edit is always overwritten. A focused one is rewritten only when the value
        // differs, because `setText` moves the cursor to the end while the user is typing.
        if (e && !e->hasFocus())
            e->setText(currentValue(m_ds, field).toString());
        else if (e && currentValue(m_ds, field).toString() != e->text())
            e->setText(currentValue(m_ds, field).toString());
    }});
    // `textEdited` fires only for the user's typing, never for `setText`.
    connect(edit, &QLineEdit::textEdited, this, [this, e, field](const QString& text) {
        if (m_showing || !m_ds->isOpen())
            return;
        guarded(e, [&] { m_ds->setValue(field, text); });
    });
}

void DataBinder::bindPlainText(QPlainTextEdit* edit, const QString& field)
{
    QPointer<QPlainTextEdit> e = edit;
    m_bindings.push_back({[this, e, field] {
        const QString v = currentValue(m_ds, field).toString();
        // Compared first because `setPlainText` resets the cursor and undo history and emits
        // `textChanged`.
        if (e && e->toPlainText() != v)
            e->setPlainText(v);
    }});
    // `textChanged` also fires for changes made by code, so an unchanged value is not written back
    // below; writing it would put the row into editing for nothing.
    connect(edit, &QPlainTextEdit::textChanged, this, [this, e, field] {
        if (m_showing || !m_ds->isOpen() || !e)
            return;
        const QString v = e->toPlainText();
        if (currentValue(m_ds, field).toString() == v)
            return;
        guarded(e, [&] { m_ds->setValue(field, v); });
    });
}

void DataBinder::bindComboKey(QComboBox* combo, const QString& field)
{
    QPointer<QComboBox> c = combo;
    m_bindings.push_back({[this, c, field] {
        if (!c)
            return;
        const QVariant v = currentValue(m_ds, field);
        // A null field clears the selection (index -1); otherwise the item whose data equals the
        // key is selected. Example: items with data 3 and 5 and a field value of 5 give index 1; a
        // key that no item carries also gives -1.
        c->setCurrentIndex(v.isNull() ? -1 : c->findData(v.toLongLong()));
    }});
    // `activated` fires only on the user's choice; the item's data, not its text, is stored.
    connect(combo, &QComboBox::activated, this, [this, c, field](int index) {
        if (m_showing || !m_ds->isOpen() || !c)
            return;
        guarded(c, [&] { m_ds->setValue(field, c->itemData(index)); });
    });
}

void DataBinder::bindComboText(QComboBox* combo, const QString& field)
{
    QPointer<QComboBox> c = combo;
    m_bindings.push_back({[this, c, field] {
        if (c && c->currentText() != currentValue(m_ds, field).toString())
            c->setEditText(currentValue(m_ds, field).toString());
    }});
    // `currentTextChanged` also fires for `setEditText` and for list choices, so a text equal to
    // the stored value is ignored.
    connect(combo, &QComboBox::currentTextChanged, this, [this, c, field](const QString& text) {
        if (m_showing || !m_ds->isOpen() || !c)
            return;
        if (currentValue(m_ds, field).toString() == text)
            return;
        guarded(c, [&] { m_ds->setValue(field, text); });
    });
}

void DataBinder::bindCheckBox(QCheckBox* box, const QString& field, int checkedValue, int uncheckedValue)
{
    QPointer<QCheckBox> b = box;
    m_bindings.push_back({[this, b, field, checkedValue] {
        // Checked only when the field equals `checkedValue`. With the default 1, values 0, 2 or
        // null all show unchecked.
        if (b)
            b->setChecked(currentValue(m_ds, field).toLongLong() == checkedValue);
    }});
    // `clicked` fires on user clicks, not on `setChecked`, so showing a row never writes back.
    connect(box, &QCheckBox::clicked, this, [this, b, field, checkedValue, uncheckedValue](bool on) {
        if (m_showing || !m_ds->isOpen())
            return;
        guarded(b, [&] { m_ds->setValue(field, on ? checkedValue : uncheckedValue); });
    });
}

} // namespace velmora
