#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

namespace velmora {

class Database;

// Writes a dataset's edit buffer back to its table, the row known by its `id`.
class RowWriter {
public:
    RowWriter(Database& db, const QString& table, const QStringList& fields, int idCol)
        : m_db(db), m_table(table), m_fields(fields), m_idCol(idCol)
    {
    }

    // INSERT of the columns set (a NULL never set is left to the column's default); `values`
    // then holds what the database made of the row: its id, defaults, conversions.
    void insert(std::vector<QVariant>& values, const std::vector<bool>& changed);
    // UPDATE of the changed columns of the row with this id. False when no row has it any more.
    bool update(const QVariant& id, const std::vector<QVariant>& values, const std::vector<bool>& changed);
    // DELETE of the row with this id, inside a write transaction where the table asks for one.
    void remove(const QVariant& id);

private:
    Database& m_db;
    QString m_table;
    QStringList m_fields;
    int m_idCol;
};

} // namespace velmora
