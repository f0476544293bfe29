/*
 * Holds a list of bindings, each pairing a control with a shared field name and a show closure
 * that copies the current row's value into it. The bind methods build that closure and connect the
 * control's user-edit signal to store(). Dataset cursor moves and resets run showAll(false), while
 * state changes run refresh(), which keeps refused date boxes. m_showing marks a pass that writes
 * into controls, so the change signals it provokes are not stored back. m_writing names the
 * control being stored, so a re-show caused by that store skips it. An inactive binder neither
 * shows nor stores.
 */
#include "ui/widgets/DataBinder.h"

#include "app/ControlCharacters.h"
#include "data/engine/Dataset.h"
#include "ui/widgets/DateBox.h"
#include "ui/Guard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>

namespace velmora {

DataBinder::DataBinder(Dataset* ds, QObject* parent) : QObject(parent), m_ds(ds)
{
    // Row moves and resets replace whatever a date box refused, so keepRefused is false here; a
    // state change goes through refresh and keeps it.
    connect(ds, &Dataset::currentChanged, this, [this] { showAll(false); });
    connect(ds, &Dataset::reset, this, [this] { showAll(false); });
    connect(ds, &Dataset::stateChanged, this, &DataBinder::refresh);
}

void DataBinder::refresh()
{
    showAll(true);
}

void DataBinder::showAll(bool keepRefused)
{
    // An inactive binder leaves controls untouched; setActive(true) runs the pass later.
    if (!m_active)
        return;
    // A control's change signal may lead back here; the outer pass must stay protected.
    const bool outer = m_showing;
    // Both flags are saved and restored rather than cleared, so a nested pass started by a
    // control's signal cannot end the protection or the refused-date rule of the pass around it.
    const bool outerKeep = m_keepRefused;
    m_showing = true;
    m_keepRefused = keepRefused;
    // Skipping m_writing keeps the control being typed into from being overwritten by a re-show
    // that its own store caused; bindings without a show closure are skipped.
    for (const Binding& b : m_bindings)
        if (b.show && b.control != m_writing)
            b.show();
    m_showing = outer;
    m_keepRefused = outerKeep;
}

bool DataBinder::store(QObject* control, const QString& field, const QVariant& value)
{
    // The first keystroke on a browsed row starts editing it, which shows the row again;
    // the control being typed into must not get the old value back in the middle of that.
    const QPointer<QObject> outer = m_writing;
    // Saved and restored like m_showing, so nested stores from different controls each put back
    // the control of the store around them.
    m_writing = control;
    QWidget* parent = qobject_cast<QWidget*>(control);
    // Typed or pasted, text keeps no control characters but tab and line breaks; a one-line
    // field takes Word's line break as a blank.
    QVariant stored = value;
    // Only string values are cleaned; plain-text edits are passed as multi-line, which is what
    // lets their line breaks through.
    if (value.typeId() == QMetaType::QString)
        stored = controls::cleaned(value.toString(), qobject_cast<QPlainTextEdit*>(control) != nullptr);
    // The dataset write runs through guarded with the control's widget as parent; its boolean is
    // store's result, which bindLookup uses to decide whether the list follows.
    const bool ok = guarded(parent, [&] { m_ds->setValue(field, stored); });
    m_writing = outer;
    return ok;
}

void DataBinder::showOne(const Binding& b)
{
    // Used by rebind to show one binding under m_showing; unlike showAll it leaves m_keepRefused
    // and m_writing as they are.
    if (!m_active || !b.show)
        return;
    const bool outer = m_showing;
    m_showing = true;
    b.show();
    m_showing = outer;
}

void DataBinder::setActive(bool active)
{
    m_active = active;
    if (active)
        showAll(false);
}

bool DataBinder::storing() const
{
    // Every change handler checks this first, so a value put into a control by a show pass is
    // never written back, and nothing is stored into a closed dataset.
    return m_active && !m_showing && m_ds->isOpen();
}

DataBinder::Binding& DataBinder::add(QObject* control, const QString& field, std::function<void()> show)
{
    // The field name lives in a shared_ptr that the show closure and the change handler both
    // capture, so rebind changes it for both at once; the returned reference is only good until
    // the next push_back.
    m_bindings.push_back({control, std::make_shared<QString>(field), std::move(show)});
    return m_bindings.last();
}

void DataBinder::rebind(QObject* control, const QString& field)
{
    // Only the first binding of the control is changed and shown; an unbound control is ignored.
    // An empty field makes currentValue null and the change handlers return early.
    for (const Binding& b : m_bindings) {
        if (b.control == control) {
            *b.field = field;
            showOne(b);
            return;
        }
    }
}

QString DataBinder::boundField(QObject* control) const
{
    for (const Binding& b : m_bindings)
        if (b.control == control)
            return *b.field;
    // An unbound control gives an empty string, the same as one unbound by rebind.
    return {};
}

namespace {

QVariant currentValue(Dataset* ds, const QString& field)
{
    // Null when the field is empty or unknown, the dataset is closed, or there is no current row
    // (recNo below zero) and none being edited, so each binding shows its empty state.
    if (field.isEmpty() || !ds->isOpen() || (ds->recNo() < 0 && !ds->isEditing()) || ds->fieldIndex(field) < 0)
        return {};
    return ds->value(field);
}

QDate dateOf(const QVariant& v)
{
    if (v.typeId() == QMetaType::QDate)
        return v.toDate();
    // Other values are read from their first ten characters as yyyy-MM-dd, so a text carrying a
    // time after the date still yields the date; unreadable text gives a null date.
    return QDate::fromString(v.toString().left(10), QStringLiteral("yyyy-MM-dd"));
}

} // namespace

void DataBinder::bindLineEdit(QLineEdit* edit, const QString& field)
{
    QPointer<QLineEdit> e = edit;
    auto f = add(edit, field, {}).field;
    // The show closure is set after add so it can capture the field pointer add created; comparing
    // first skips setText, which would move the caret.
    m_bindings.last().show = [this, e, f] {
        if (e && currentValue(m_ds, *f).toString() != e->text())
            e->setText(currentValue(m_ds, *f).toString());
    };
    // textEdited fires only for user edits, never for setText, so showing cannot trigger a store
    // through it.
    connect(edit, &QLineEdit::textEdited, this, [this, e, f](const QString& text) {
        if (!storing() || f->isEmpty())
            return;
        store(e, *f, text);
    });
}

void DataBinder::bindPlainText(QPlainTextEdit* edit, const QString& field)
{
    QPointer<QPlainTextEdit> e = edit;
    auto f = add(edit, field, {}).field;
    m_bindings.last().show = [this, e, f] {
        const QString v = currentValue(m_ds, *f).toString();
        if (e && e->toPlainText() != v)
            e->setPlainText(v);
    };
    // textChanged also fires for setPlainText, so besides storing() the handler compares with the
    // field and stores nothing when they match.
    connect(edit, &QPlainTextEdit::textChanged, this, [this, e, f] {
        if (!storing() || !e || f->isEmpty())
            return;
        const QString v = e->toPlainText();
        if (currentValue(m_ds, *f).toString() == v)
            return;
        store(e, *f, v);
    });
}

void DataBinder::bindComboKey(QComboBox* combo, const QString& field)
{
    QPointer<QComboBox> c = combo;
    auto f = add(combo, field, {}).field;
    m_bindings.last().show = [this, c, f] {
        if (!c)
            return;
        const QVariant v = currentValue(m_ds, *f);
        // The key is looked up among item data as a 64-bit integer; a null value or a key with no
        // item gives index -1, an empty selection.
        c->setCurrentIndex(v.isNull() ? -1 : c->findData(v.toLongLong()));
    };
    // activated fires only on a user choice, so index changes made by show are never stored.
    connect(combo, &QComboBox::activated, this, [this, c, f](int index) {
        if (!storing() || !c || f->isEmpty())
            return;
        store(c, *f, c->itemData(index));
    });
}

void DataBinder::bindComboText(QComboBox* combo, const QString& field)
{
    QPointer<QComboBox> c = combo;
    auto f = add(combo, field, {}).field;
    m_bindings.last().show = [this, c, f] {
        if (c && c->currentText() != currentValue(m_ds, *f).toString())
            c->setEditText(currentValue(m_ds, *f).toString());
    };
    // currentTextChanged fires for typed and programmatic changes alike; the equality check below
    // keeps a show that set the same text from storing it.
    connect(combo, &QComboBox::currentTextChanged, this, [this, c, f](const QString& text) {
        if (!storing() || !c || f->isEmpty())
            return;
        if (currentValue(m_ds, *f).toString() == text)
            return;
        store(c, *f, text);
    });
}

void DataBinder::bindCheckBox(QCheckBox* box, const QString& field, int checkedValue, int uncheckedValue)
{
    QPointer<QCheckBox> b = box;
    auto f = add(box, field, {}).field;
    m_bindings.last().show = [this, b, f, checkedValue] {
        // Any value other than checkedValue shows unchecked: with the defaults a field holding 2,
        // or null (toLongLong gives 0), shows an empty box.
        if (b)
            b->setChecked(currentValue(m_ds, *f).toLongLong() == checkedValue);
    };
    connect(box, &QCheckBox::clicked, this, [this, b, f, checkedValue, uncheckedValue](bool on) {
        if (!storing() || f->isEmpty())
            return;
        // clicked comes only from the user; the box stores one of the two integers given at
        // binding, 1 or 0 by default.
        store(b, *f, on ? checkedValue : uncheckedValue);
    });
}

void DataBinder::bindDateEdit(DateBox* edit, const QString& field)
{
    QPointer<DateBox> e = edit;
    auto f = add(edit, field, {}).field;
    m_bindings.last().show = [this, e, f] {
        if (!e)
            return;
        const QDate d = dateOf(currentValue(m_ds, *f));
        // The refused text is what the clerk typed; the field did not change under it.
        if (m_keepRefused && e->isRefused() && d == e->date())
            return;
        e->setDate(d);
    };
    connect(edit, &DateBox::dateChanged, this, [this, e, f](const QDate& d) {
        if (!storing() || !e || f->isEmpty())
            return;
        // setDate emits dateChanged during a show too; storing() and this comparison keep that
        // from being written back. A blank box stores a null QVariant.
        if (dateOf(currentValue(m_ds, *f)) == d)
            return;
        store(e, *f, d.isValid() ? QVariant(d) : QVariant());
    });
}

void DataBinder::bindLookup(QComboBox* combo, const QString& field, Dataset* list, const QString& keyField,
                            const QString& listField)
{
    QPointer<QComboBox> c = combo;
    QPointer<Dataset> l = list;
    // fill blocks the combo's signals while clearing and refilling, so no handler sees the item
    // changes; each list row becomes one item, its name as text and its key as item data.
    auto fill = [c, l, keyField, listField] {
        if (!c)
            return;
        const QSignalBlocker block(c);
        c->clear();
        if (!l || !l->isOpen())
            return;
        const int key = l->fieldIndex(keyField);
        const int name = l->fieldIndex(listField);
        if (key < 0 || name < 0)
            return;
        for (int r = 0; r < l->recordCount(); ++r)
            c->addItem(l->valueAt(r, name).toString(), l->valueAt(r, key).toLongLong());
    };
    // follow moves the list's cursor to the row with the matching key; a null key, a closed list
    // or a missing key column leave it where it is.
    auto follow = [l, keyField](const QVariant& key) {
        if (l && l->isOpen() && !key.isNull() && l->fieldIndex(keyField) >= 0)
            l->locate(keyField, QVariant(key.toLongLong()));
    };
    auto f = add(combo, field, {}).field;
    auto show = [this, c, f, follow] {
        if (!c)
            return;
        const QVariant v = currentValue(m_ds, *f);
        c->setCurrentIndex(v.isNull() ? -1 : c->findData(v.toLongLong()));
        follow(v);
    };
    m_bindings.last().show = show;
    fill();
    // When the list is reopened the items are rebuilt, and an active binder shows the current
    // value again under m_showing, so the combo selects it among the new items.
    connect(list, &Dataset::reset, this, [this, fill, show] {
        fill();
        if (!m_active)
            return;
        const bool outer = m_showing;
        m_showing = true;
        show();
        m_showing = outer;
    });
    connect(combo, &QComboBox::activated, this, [this, c, f, follow](int index) {
        if (!storing() || !c || f->isEmpty())
            return;
        const QVariant key = c->itemData(index);
        // The list follows only after a successful store, so it never points at a row the field
        // does not hold.
        if (store(c, *f, key))
            follow(key);
    });
}

} // namespace velmora
