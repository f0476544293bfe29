#pragma once

#include "data/engine/Engine.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace velmora {

class PgConnection;

// Rows written into one server table through a statement prepared once for a whole batch of
// rows: moving an office sends tens of thousands of rows, one round trip per batch instead of
// one per row. Values are the text the server parses for the column, or the bytes of a bytea
// column (sent as they are); a missing value is NULL.
class PgBatchInsert final : public BulkInsert {
public:
    using Value = BulkInsert::Value;

    // Table and column names must be checked plain names; `binary` marks the bytea columns.
    PgBatchInsert(PgConnection& conn, const QString& table, const QStringList& columns, std::vector<bool> binary);
    ~PgBatchInsert() override;
    PgBatchInsert(const PgBatchInsert&) = delete;
    PgBatchInsert& operator=(const PgBatchInsert&) = delete;

    // Takes one row (as many values as columns); sends a batch when it is full. Throws DbError.
    void add(std::vector<Value>&& row) override;
    // Sends the rows still held. Throws DbError.
    void finish() override;
    int batchRows() const { return m_batchRows; }

private:
    QByteArray prepare(int rows);
    void send();

    PgConnection& m_conn;
    QString m_table;
    QStringList m_columns;
    std::vector<bool> m_binary;
    int m_batchRows = 1;
    int m_held = 0;
    std::vector<Value> m_values;
    QByteArray m_fullStatement; // the prepared statement for a full batch, once made
    std::vector<QByteArray> m_prepared;
};

} // namespace velmora
