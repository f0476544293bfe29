#include "data/engine/Dataset.h"

#include "data/engine/Database.h"
#include "data/engine/RowWriter.h"

#include <algorithm>
#include <optional>

// The cursor, the current row's values, the edit buffer and posting it.

namespace velmora {

namespace {

const QString kDateFormat = QStringLiteral("yyyy-MM-dd");

} // namespace

// --- cursor --------------------------------------------------------------------

void Dataset::setCursor(int viewRow, bool notify)
{
    const int n = m_view.size();
    m_cur = n == 0 ? -1 : std::clamp(viewRow, 0, n - 1);
    m_bof = m_cur <= 0;
    m_eof = m_cur < 0;
    if (notify) {
        Q_EMIT currentChanged(m_cur);
        if (afterScroll)
            afterScroll(*this);
    }
}

bool Dataset::moveTo(int viewRow)
{
    if (viewRow < 0 || viewRow >= m_view.size())
        return false;
    if (viewRow == m_cur)
        return true;
    if (isEditing()) {
        post();
        // A post stopped by beforePost keeps the row: the edit buffer belongs to this row.
        if (isEditing())
            return false;
    }
    setCursor(viewRow);
    return true;
}

void Dataset::first()
{
    if (!m_view.empty() && !moveTo(0))
        return;
    m_bof = true;
    m_eof = m_view.empty();
}

void Dataset::last()
{
    if (!m_view.empty() && !moveTo(m_view.size() - 1))
        return;
    m_eof = true;
    m_bof = m_view.empty();
}

bool Dataset::next()
{
    if (m_cur + 1 >= m_view.size()) {
        m_eof = true;
        return false;
    }
    if (!moveTo(m_cur + 1))
        return false;
    m_eof = false;
    return true;
}

bool Dataset::prior()
{
    if (m_cur <= 0) {
        m_bof = true;
        return false;
    }
    if (!moveTo(m_cur - 1))
        return false;
    m_bof = false;
    return true;
}

// --- values ----------------------------------------------------------------------

QVariant Dataset::value(int col) const
{
    if (col < 0 || col >= int(m_fields.size()))
        throw Error(QStringLiteral("Нет поля с номером %1 в наборе данных %2").arg(col).arg(m_name));
    if (isEditing())
        return m_buffer[size_t(col)];
    if (m_cur < 0)
        return {};
    return m_store.value(m_view.at(m_cur), col);
}

qint64 Dataset::integer(int col) const
{
    const QVariant v = value(col);
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    if (ok)
        return n;
    return qint64(v.toDouble());
}

QString Dataset::text(int col) const
{
    const QVariant v = value(col);
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(kDateFormat);
    return v.toString();
}

QDate Dataset::date(int col) const
{
    const QVariant v = value(col);
    if (v.typeId() == QMetaType::QDate)
        return v.toDate();
    return storedDate(v);
}

void Dataset::setValue(int col, const QVariant& v)
{
    if (col < 0 || col >= int(m_fields.size()))
        throw Error(QStringLiteral("Нет поля с номером %1 в наборе данных %2").arg(col).arg(m_name));
    if (m_state == State::Browse)
        edit();
    if (!isEditing())
        throw Error(QStringLiteral("Набор данных %1 не открыт").arg(m_name));
    QVariant stored = v;
    if (v.typeId() == QMetaType::QDate)
        stored = v.toDate().isValid() ? QVariant(v.toDate().toString(kDateFormat)) : QVariant();
    m_buffer[size_t(col)] = stored;
    m_changed[size_t(col)] = true;
    if (m_cur >= 0)
        Q_EMIT rowChanged(m_cur);
}

QVariant Dataset::valueAt(int viewRow, int col) const
{
    if (viewRow < 0 || viewRow >= m_view.size() || col < 0 || col >= int(m_fields.size()))
        return {};
    if (isEditing() && viewRow == m_cur)
        return m_buffer[size_t(col)];
    return m_store.value(m_view.at(viewRow), col);
}

qint64 Dataset::idAt(int viewRow) const
{
    if (m_idCol < 0)
        return -1;
    const QVariant v = valueAt(viewRow, m_idCol);
    return v.isNull() ? -1 : v.toLongLong();
}

// --- editing -----------------------------------------------------------------------

void Dataset::startBuffer()
{
    const size_t n = m_fields.size();
    m_buffer.assign(n, QVariant());
    m_changed.assign(n, false);
}

void Dataset::edit()
{
    if (m_state == State::Edit || m_state == State::Insert)
        return;
    if (m_state != State::Browse)
        throw Error(QStringLiteral("Набор данных %1 не открыт").arg(m_name));
    if (m_readOnly)
        throw Error(QStringLiteral("Набор данных %1 открыт только для чтения").arg(m_name));
    if (m_cur < 0) {
        append();
        return;
    }
    startBuffer();
    for (int c = 0; c < int(m_fields.size()); ++c)
        m_buffer[size_t(c)] = m_store.value(m_view.at(m_cur), c);
    setState(State::Edit);
}

void Dataset::append()
{
    if (!isOpen())
        throw Error(QStringLiteral("Набор данных %1 не открыт").arg(m_name));
    if (m_readOnly)
        throw Error(QStringLiteral("Набор данных %1 открыт только для чтения").arg(m_name));
    if (isEditing()) {
        post();
        if (isEditing())
            throw Abort{}; // the pending row stays; the caller must not fill it as a new one
    }
    m_curBeforeInsert = m_cur;
    m_uncertainInsert.clear();
    m_insertRow = m_store.addEmpty();
    m_view.appendUnplaced(m_insertRow);
    startBuffer();
    setState(State::Insert);
    Q_EMIT reset();
    setCursor(m_view.size() - 1);
    // A detail row starts linked to its master.
    if (m_master && m_master->isOpen() && !m_master->isEmpty()) {
        for (int i = 0; i < m_detailFields.size(); ++i) {
            const int c = fieldIndex(m_detailFields[i]);
            if (c >= 0)
                setValue(c, m_master->value(m_masterFields[i]));
        }
    }
    if (onNewRecord)
        onNewRecord(*this);
}

bool Dataset::isModified() const
{
    return isEditing() && std::find(m_changed.begin(), m_changed.end(), true) != m_changed.end();
}

void Dataset::cancel()
{
    if (m_state == State::Insert) {
        m_uncertainInsert.clear();
        m_view.erase(m_insertRow);
        m_buffer.clear();
        m_changed.clear();
        setState(State::Browse);
        Q_EMIT reset();
        // Back to the row that was current before the new one.
        setCursor(std::min(m_curBeforeInsert, m_view.size() - 1));
    } else if (m_state == State::Edit) {
        m_buffer.clear();
        m_changed.clear();
        setState(State::Browse);
        Q_EMIT rowChanged(m_cur);
    }
}

// --- write-back ---------------------------------------------------------------------

void Dataset::post()
{
    if (!isEditing())
        return;
    try {
        if (beforePost)
            beforePost(*this);
    } catch (const Abort&) {
        return; // the row stays in editing
    }
    for (;;) {
        // A failed attempt may have filled the buffer (new id, read-back values, beforeWrite's
        // values) for a row that was rolled back; the next attempt must start from the user's row.
        const std::vector<QVariant> savedBuffer = m_buffer;
        const std::vector<bool> savedChanged = m_changed;
        // A new row whose COMMIT was cut off by a lost connection may be stored after all:
        // looked for first, so that posting again never stores it twice.
        if (m_state == State::Insert && !m_uncertainInsert.empty()) {
            if (adoptUncertainInsert())
                break;
        }
        try {
            // A post gives up on a locked file soon, so its retries end within about a second.
            std::optional<ScopedBusyTimeout> shortWait;
            if (m_postBusyTimeoutMs >= 0)
                shortWait.emplace(m_db, m_postBusyTimeoutMs);
            // A recorded table's change is written with its history record, under the write lock.
            if (m_postInTransaction || m_db.writeNeedsTransaction(table())) {
                Transaction tx(m_db, Transaction::Mode::Immediate);
                if (beforeWrite)
                    beforeWrite(*this);
                writeRow();
                tx.commit();
            } else {
                if (beforeWrite)
                    beforeWrite(*this);
                writeRow();
            }
            break;
        } catch (const DbError& e) {
            if (e.commitUncertain() && m_state == State::Insert && m_idCol >= 0 && !m_buffer[size_t(m_idCol)].isNull())
                m_uncertainInsert = m_buffer; // what the server holds if it did commit
            m_buffer = savedBuffer;
            m_changed = savedChanged;
            if (onPostError && onPostError(*this, e) == PostAction::Retry)
                continue;
            throw;
        } catch (...) {
            m_buffer = savedBuffer;
            m_changed = savedChanged;
            throw;
        }
    }
    const bool inserted = m_state == State::Insert;
    // The stored row may now belong elsewhere in the sort or the filter until it is placed.
    const uint32_t posted = m_view.at(m_cur);
    m_view.notePosted(posted);
    if (m_idCol >= 0 && m_state == State::Edit && m_changed[size_t(m_idCol)])
        m_store.idChanged();
    // Unchanged columns of an edited row keep their stored cells.
    m_store.rewrite(posted, m_buffer, m_state == State::Edit ? &m_changed : nullptr);
    m_buffer.clear();
    m_changed.clear();
    if (inserted)
        m_store.addLive(m_insertRow);
    setState(State::Browse);
    Q_EMIT rowChanged(m_cur);
    if (afterPost)
        afterPost(*this);
}

bool Dataset::adoptUncertainInsert()
{
    // Throws while the server is still away: the row stays in editing, the attempt remembered.
    const QString t = table();
    Statement st(m_db, QStringLiteral("SELECT * FROM %1 WHERE id = ?1").arg(t), {m_uncertainInsert[size_t(m_idCol)]});
    bool stored = st.step();
    // The id alone could have been given to another row since: every value must be the attempt's.
    for (int c = 0; stored && c < st.columnCount(); ++c) {
        const int mine = fieldIndex(st.columnName(c));
        if (mine >= 0 && m_uncertainInsert[size_t(mine)].toString() != st.value(c).toString())
            stored = false;
    }
    if (stored)
        m_buffer = m_uncertainInsert;
    m_uncertainInsert.clear();
    return stored;
}

void Dataset::writeRow()
{
    const QString t = table();
    if (t.isEmpty())
        throw Error(QStringLiteral("Не указана таблица для записи набора данных %1").arg(m_name));
    RowWriter writer(m_db, t, m_fields, m_idCol);
    if (m_state == State::Insert) {
        writer.insert(m_buffer, m_changed);
        return;
    }
    if (m_idCol < 0)
        throw Error(QStringLiteral("В наборе данных %1 нет поля id").arg(m_name));
    if (!writer.update(m_store.value(m_view.at(m_cur), m_idCol), m_buffer, m_changed))
        throw Error(m_rowGoneText);
}

void Dataset::forgetCurrent()
{
    if (isEditing())
        cancel();
    if (m_cur < 0)
        return;
    const uint32_t r = m_view.at(m_cur);
    const int at = m_cur;
    m_view.erase(r);
    m_store.removeLive(r);
    Q_EMIT reset();
    setCursor(std::min(at, m_view.size() - 1));
}

void Dataset::remove()
{
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    if (m_state == State::Edit)
        cancel();
    if (m_cur < 0)
        return;
    if (m_readOnly)
        throw Error(QStringLiteral("Набор данных %1 открыт только для чтения").arg(m_name));
    if (beforeDelete)
        beforeDelete(*this);
    if (m_idCol < 0)
        throw Error(QStringLiteral("В наборе данных %1 нет поля id").arg(m_name));
    RowWriter(m_db, table(), m_fields, m_idCol).remove(m_store.value(m_view.at(m_cur), m_idCol));
    forgetCurrent();
}

} // namespace velmora
