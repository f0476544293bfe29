/*
 * Turns a dataset's edit buffer into INSERT, UPDATE and DELETE statements for the table and runs
 * them on the database. Each value is bound to a numbered parameter whose number is its place in
 * the bound list. After an insert, the new row is read back by its id so that the caller's buffer
 * holds what was actually stored.
 */
#include "data/engine/RowWriter.h"

#include "data/engine/Database.h"

namespace velmora {

void RowWriter::insert(std::vector<QVariant>& values, const std::vector<bool>& changed)
{
    QStringList cols, marks;
    QVariantList bound;
    for (int c = 0; c < int(m_fields.size()); ++c) {
        // A NULL id is left out so the database assigns one, which lastInsertId then supplies.
        if (c == m_idCol && values[size_t(c)].isNull())
            continue;
        if (!changed[size_t(c)] && values[size_t(c)].isNull())
            continue; // leave the column to its default
        cols << m_fields[c];
        bound << values[size_t(c)];
        marks << QStringLiteral("?%1").arg(bound.size());
    }
    // An INSERT with an empty column list is not valid SQL, so a row with nothing set uses DEFAULT
    // VALUES.
    const QString sql = cols.isEmpty()
        ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(m_table)
        : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(m_table, cols.join(QStringLiteral(", ")),
                                                               marks.join(QStringLiteral(", ")));
    m_db.exec(sql, bound);
    const qint64 id = m_db.lastInsertId();
    if (m_idCol >= 0)
        values[size_t(m_idCol)] = QVariant(id);
    // Read back what the database made of the row (defaults, conversions).
    Statement st(m_db, QStringLiteral("SELECT * FROM %1 WHERE id = ?1").arg(m_table), {QVariant(id)});
    // If no row comes back, `values` keep what was sent, with only the id filled in.
    if (st.step()) {
        for (int c = 0; c < st.columnCount(); ++c) {
            const QString name = st.columnName(c);
            // The scan runs from the last field down, so when two fields share a name ignoring
            // case, the later one takes the value.
            for (int mine = int(m_fields.size()) - 1; mine >= 0; --mine) {
                if (m_fields[mine].compare(name, Qt::CaseInsensitive) == 0) {
                    values[size_t(mine)] = st.value(c);
                    break;
                }
            }
        }
    }
}

bool RowWriter::update(const QVariant& id, const std::vector<QVariant>& values, const std::vector<bool>& changed)
{
    QStringList sets;
    QVariantList bound;
    for (int c = 0; c < int(m_fields.size()); ++c) {
        if (!changed[size_t(c)] || c == m_idCol)
            continue;
        bound << values[size_t(c)];
        sets << QStringLiteral("%1 = ?%2").arg(m_fields[c]).arg(bound.size());
    }
    // With no changed columns, no statement runs and the update counts as a success.
    if (sets.isEmpty())
        return true;
    // The id is bound last, so its number follows the set values: two changed columns give ?1 and
    // ?2, then WHERE id = ?3.
    bound << id;
    m_db.exec(QStringLiteral("UPDATE %1 SET %2 WHERE id = ?%3").arg(m_table, sets.join(QStringLiteral(", "))).arg(bound.size()),
              bound);
    return m_db.changes() != 0;
}

void RowWriter::remove(const QVariant& id)
{
    const QString sql = QStringLiteral("DELETE FROM %1 WHERE id = ?1").arg(m_table);
    if (m_db.writeNeedsTransaction(m_table)) {
        Transaction tx(m_db, Transaction::Mode::Immediate);
        m_db.exec(sql, {id});
        tx.commit();
    } else {
        m_db.exec(sql, {id});
    }
}

} // namespace velmora
