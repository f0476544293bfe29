#include "data/engine/Dataset.h"
#include "data/engine/DatasetStorage.h"

// The cursor, the current row's values and the edit buffer.

namespace velmora {

// --- cursor --------------------------------------------------------------------

void Dataset::setCursor(int viewRow, bool notify)
{
    const int n = int(m_view.size());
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
    if (viewRow < 0 || viewRow >= int(m_view.size()))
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
    if (!m_view.empty() && !moveTo(int(m_view.size()) - 1))
        return;
    m_eof = true;
    m_bof = m_view.empty();
}

bool Dataset::next()
{
    if (m_cur + 1 >= int(m_view.size())) {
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
    return cellValue(m_view[size_t(m_cur)], col);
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
    if (viewRow < 0 || viewRow >= int(m_view.size()) || col < 0 || col >= int(m_fields.size()))
        return {};
    if (isEditing() && viewRow == m_cur)
        return m_buffer[size_t(col)];
    return cellValue(m_view[size_t(viewRow)], col);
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
        m_buffer[size_t(c)] = cellValue(m_view[size_t(m_cur)], c);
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
    m_insertRow = addPhysicalRow();
    m_view.push_back(m_insertRow);
    startBuffer();
    setState(State::Insert);
    Q_EMIT reset();
    setCursor(int(m_view.size()) - 1);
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
        m_view.erase(std::find(m_view.begin(), m_view.end(), m_insertRow));
        m_buffer.clear();
        m_changed.clear();
        setState(State::Browse);
        Q_EMIT reset();
        // Back to the row that was current before the new one.
        setCursor(std::min(m_curBeforeInsert, int(m_view.size()) - 1));
    } else if (m_state == State::Edit) {
        m_buffer.clear();
        m_changed.clear();
        setState(State::Browse);
        Q_EMIT rowChanged(m_cur);
    }
}

} // namespace velmora
