/*
 * Writes the current row's edit buffer to the database, folds the result back into the in-memory
 * rows, and deletes rows from both. post runs the hooks, hands the SQL to writeRow (inside an
 * immediate transaction when required), and retries when onPostError asks. It then stores the row
 * through storeBuffer, marks it for placing in the view, and updates m_live and the id index.
 * remove deletes by id and calls forgetCurrent, which drops the row from the view, the live list
 * and the index.
 */
#include "data/engine/Dataset.h"
#include "data/engine/DatasetStorage.h"

// Write-back: posting the edit buffer to the database and removing rows.

namespace velmora {

void Dataset::post()
{
    if (!isEditing())
        return;
    // beforePost vetoes by throwing Abort, which returns quietly with the row still in editing;
    // any other exception propagates.
    try {
        if (beforePost)
            beforePost(*this);
    } catch (const Abort&) {
        return; // the row stays in editing
    }
    // Leaves by break after a successful write or by rethrowing; it goes round again only when
    // onPostError answers Retry.
    for (;;) {
        // A failed attempt may have filled the buffer (new id, read-back values, beforeWrite's
        // values) for a row that was rolled back; the next attempt must start from the user's row.
        const std::vector<QVariant> savedBuffer = m_buffer;
        const std::vector<bool> savedChanged = m_changed;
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
            m_buffer = savedBuffer;
            m_changed = savedChanged;
            // Without onPostError, or with any other answer, the DbError propagates, leaving the
            // row in editing with the user's buffer.
            if (onPostError && onPostError(*this, e) == PostAction::Retry)
                continue;
            throw;
        } catch (...) {
            m_buffer = savedBuffer;
            m_changed = savedChanged;
            throw;
        }
    }
    // Read before storeBuffer and setState, since the state decides below whether m_insertRow
    // joins m_live.
    const bool inserted = m_state == State::Insert;
    // The stored row may now belong elsewhere in the sort or the filter until it is placed.
    const uint32_t posted = m_view[size_t(m_cur)];
    // Only one pending row is held by number. Posting row 7 and then row 9 before placing leaves
    // m_unplacedMany true, so placeInView arranges the whole view.
    if (m_unplaced == kNoRow || m_unplaced == posted)
        m_unplaced = posted;
    else
        m_unplacedMany = true;
    // A changed id can break both the id order of m_live and the sorted index, so both are
    // dropped; physicalOfId rebuilds the index when next asked.
    if (m_idCol >= 0 && m_state == State::Edit && m_changed[size_t(m_idCol)]) {
        m_liveInIdOrder = false;
        forgetIdIndex();
    }
    // Must precede the idOf calls below, which read the stored row rather than the buffer.
    storeBuffer();
    if (inserted) {
        // The flag survives only while each new id exceeds the last live row's: with a last id of
        // 10, a new id of 10 clears it.
        if (m_liveInIdOrder && !m_live.empty() && idOf(m_live.back()) >= idOf(m_insertRow))
            m_liveInIdOrder = false;
        m_live.push_back(m_insertRow);
        if (m_idIndexValid) {
            const std::pair entry{idOf(m_insertRow), m_insertRow};
            const auto at = std::lower_bound(m_idIndex.begin(), m_idIndex.end(), entry);
            // forgetIdIndex also clears the broken flag, so the next physicalOfId rebuilds, finds
            // the duplicate and marks the index broken.
            if (at != m_idIndex.end() && at->first == entry.first)
                forgetIdIndex(); // a second row with this id
            else
                m_idIndex.insert(at, entry);
        }
    }
    setState(State::Browse);
    Q_EMIT rowChanged(m_cur);
    if (afterPost)
        afterPost(*this);
}

void Dataset::writeRow()
{
    const QString t = table();
    if (t.isEmpty())
        throw Error(QStringLiteral("Не указана таблица для записи набора данных %1").arg(m_name));
    if (m_state == State::Insert) {
        QStringList cols, marks;
        QVariantList values;
        for (int c = 0; c < int(m_fields.size()); ++c) {
            // A null id is left out so the database assigns it; lastInsertId reads it back below.
            if (c == m_idCol && m_buffer[size_t(c)].isNull())
                continue;
            if (!m_changed[size_t(c)] && m_buffer[size_t(c)].isNull())
                continue; // leave the column to its default
            cols << m_fields[c];
            values << m_buffer[size_t(c)];
            // Placeholders follow value positions: writing name and city gives ?1, ?2.
            marks << QStringLiteral("?%1").arg(values.size());
        }
        const QString sql = cols.isEmpty()
            ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(t)
            : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(t, cols.join(QStringLiteral(", ")),
                                                                   marks.join(QStringLiteral(", ")));
        m_db.exec(sql, values);
        const qint64 id = m_db.lastInsertId();
        if (m_idCol >= 0)
            m_buffer[size_t(m_idCol)] = QVariant(id);
        // Read back what the database made of the row (defaults, conversions).
        Statement st(m_db, QStringLiteral("SELECT * FROM %1 WHERE id = ?1").arg(t), {QVariant(id)});
        if (st.step()) {
            for (int c = 0; c < st.columnCount(); ++c) {
                const int mine = fieldIndex(st.columnName(c));
                // Only columns the dataset has are copied; the others are ignored.
                if (mine >= 0)
                    m_buffer[size_t(mine)] = st.value(c);
            }
        }
    } else {
        if (m_idCol < 0)
            throw Error(QStringLiteral("В наборе данных %1 нет поля id").arg(m_name));
        QStringList sets;
        QVariantList values;
        for (int c = 0; c < int(m_fields.size()); ++c) {
            if (!m_changed[size_t(c)] || c == m_idCol)
                continue;
            values << m_buffer[size_t(c)];
            sets << QStringLiteral("%1 = ?%2").arg(m_fields[c]).arg(values.size());
        }
        if (sets.isEmpty())
            return;
        // The row is matched by the id stored in memory, not by the buffer.
        values << cellValue(m_view[size_t(m_cur)], m_idCol);
        m_db.exec(QStringLiteral("UPDATE %1 SET %2 WHERE id = ?%3").arg(t, sets.join(QStringLiteral(", "))).arg(values.size()),
                  values);
        // No row matched that id, so the update is reported with m_rowGoneText.
        if (m_db.changes() == 0)
            throw Error(m_rowGoneText);
    }
}

void Dataset::storeBuffer()
{
    const uint32_t r = m_view[size_t(m_cur)];
    Encoder e;
    const int n = int(m_fields.size());
    e.start(n);
    for (int c = 0; c < n; ++c) {
        // In Edit, unchanged columns are copied as stored. In Insert every column comes from the
        // buffer, which writeRow filled from the read-back.
        if (m_state == State::Edit && !m_changed[size_t(c)])
            e.cell(cell(r, c));
        else
            encodeValue(e, m_buffer[size_t(c)]);
    }
    replaceEncoded(r, e);
    m_buffer.clear();
    m_changed.clear();
}

void Dataset::forgetCurrent()
{
    if (isEditing())
        cancel();
    if (m_cur < 0)
        return;
    const uint32_t r = m_view[size_t(m_cur)];
    const int at = m_cur;
    m_view.erase(m_view.begin() + at);
    m_live.erase(std::find(m_live.begin(), m_live.end(), r));
    if (m_idIndexValid) {
        // Linear search, because the index is ordered by id, not by physical row.
        const auto entry = std::find_if(m_idIndex.begin(), m_idIndex.end(), [r](const auto& e) { return e.second == r; });
        if (entry != m_idIndex.end())
            m_idIndex.erase(entry);
    }
    Q_EMIT reset();
    // The following row takes the old position; removing the last row selects the new last, and an
    // empty view gives -1.
    setCursor(std::min(at, int(m_view.size()) - 1));
}

void Dataset::remove()
{
    // An unposted new row is simply cancelled, and nothing reaches the database.
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    // An edit is cancelled first, so the delete acts on the row as stored.
    if (m_state == State::Edit)
        cancel();
    if (m_cur < 0)
        return;
    if (m_readOnly)
        throw Error(QStringLiteral("Набор данных %1 открыт только для чтения").arg(m_name));
    if (beforeDelete)
        beforeDelete(*this);
    const uint32_t r = m_view[size_t(m_cur)];
    if (m_idCol < 0)
        throw Error(QStringLiteral("В наборе данных %1 нет поля id").arg(m_name));
    // Same rule as post: a table whose writes need a transaction deletes inside an immediate one.
    if (m_db.writeNeedsTransaction(table())) {
        Transaction tx(m_db, Transaction::Mode::Immediate);
        m_db.exec(QStringLiteral("DELETE FROM %1 WHERE id = ?1").arg(table()), {cellValue(r, m_idCol)});
        tx.commit();
    } else {
        m_db.exec(QStringLiteral("DELETE FROM %1 WHERE id = ?1").arg(table()), {cellValue(r, m_idCol)});
    }
    forgetCurrent();
}

} // namespace velmora
