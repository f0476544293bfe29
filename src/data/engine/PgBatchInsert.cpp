/*
 * Holds rows as flat values, row after row, and sends them to the server as multi-row INSERTs
 * through prepared statements. add collects values until a batch is full, then send runs the
 * statement prepared once for a full batch. finish sends the rows left over through a statement
 * prepared for just that many rows. Every statement name made is kept so the destructor can
 * deallocate them on the connection.
 */
#include "data/engine/PgBatchInsert.h"

#include "app/Error.h"
#include "data/engine/PgConnection.h"

#include <libpq-fe.h>

#include <algorithm>
#include <atomic>

namespace velmora {

namespace {

// The server takes at most 65535 values a statement; larger batches gain nothing more.
constexpr int kMaxValues = 30000;
constexpr int kMaxRows = 500;

} // namespace

PgBatchInsert::PgBatchInsert(PgConnection& conn, const QString& table, const QStringList& columns, std::vector<bool> binary)
    : m_conn(conn), m_table(table), m_columns(columns), m_binary(std::move(binary))
{
    // Padded with false so every column index can be looked up in send.
    m_binary.resize(size_t(columns.size()), false);
    // For 7 columns, 30000 / 7 = 4285 rows, clamped to 500; for 100 columns, 300 rows. An empty
    // column list divides by 1 and still gets 500.
    m_batchRows = std::clamp(kMaxValues / std::max<int>(1, int(columns.size())), 1, kMaxRows);
    m_values.reserve(size_t(m_batchRows) * size_t(columns.size()));
}

PgBatchInsert::~PgBatchInsert()
{
    // Prepared statements live as long as the connection: drop ours (nothing to say on failure).
    for (const QByteArray& name : m_prepared) {
        // Skipped when the connection is gone or its transaction has failed, since the server runs
        // nothing there until a rollback.
        if (m_conn.handle() && PQtransactionStatus(m_conn.handle()) != PQTRANS_INERROR)
            PQclear(PQexec(m_conn.handle(), QByteArray("DEALLOCATE " + name).constData()));
    }
}

QByteArray PgBatchInsert::prepare(int rows)
{
    // Shared by every instance, so names stay distinct across tables on one connection.
    static std::atomic<int> made{0};
    const QByteArray name = "velmora_batch_" + QByteArray::number(++made);
    const int n = int(m_columns.size());
    QByteArray sql = "INSERT INTO \"" + m_table.toUtf8() + "\" (";
    for (int c = 0; c < n; ++c)
        sql += (c ? ", \"" : "\"") + m_columns[c].toUtf8() + '"';
    sql += ") VALUES ";
    // Numbering runs on across rows: two rows of three columns become ($1, $2, $3), ($4, $5, $6).
    int p = 0;
    for (int r = 0; r < rows; ++r) {
        sql += r ? ", (" : "(";
        for (int c = 0; c < n; ++c)
            sql += (c ? ", $" : "$") + QByteArray::number(++p);
        sql += ')';
    }
    // The parameters take the types of their columns.
    PGresult* res = PQprepare(m_conn.handle(), name.constData(), sql.constData(), p, nullptr);
    if (!res || PQresultStatus(res) != PGRES_COMMAND_OK)
        m_conn.raise(res);
    PQclear(res);
    m_prepared.push_back(name);
    return name;
}

void PgBatchInsert::add(std::vector<Value>&& row)
{
    if (row.size() != size_t(m_columns.size()))
        throw DbError(QStringLiteral("Число значений строки не совпадает с числом полей таблицы %1").arg(m_table), 21);
    for (Value& v : row)
        m_values.push_back(std::move(v));
    // m_held counts rows, not values.
    if (++m_held == m_batchRows)
        send();
}

void PgBatchInsert::finish()
{
    if (m_held > 0)
        send();
}

void PgBatchInsert::send()
{
    QByteArray name;
    if (m_held == m_batchRows) {
        if (m_fullStatement.isEmpty())
            m_fullStatement = prepare(m_batchRows);
        name = m_fullStatement;
    } else {
        name = prepare(m_held); // the last, shorter batch of a table
    }
    const size_t count = m_values.size();
    const size_t columns = size_t(m_columns.size());
    std::vector<const char*> ptrs(count, nullptr);
    std::vector<int> lengths(count, 0);
    std::vector<int> formats(count, 0);
    // A NULL keeps a null pointer, which libpq sends as SQL NULL.
    for (size_t i = 0; i < count; ++i) {
        const Value& v = m_values[i];
        if (!v)
            continue;
        ptrs[i] = v->constData();
        lengths[i] = int(v->size());
        // Values lie row after row, so value i belongs to column i % columns.
        formats[i] = m_binary[i % columns] ? 1 : 0;
    }
    PGresult* res = PQexecPrepared(m_conn.handle(), name.constData(), int(count), ptrs.data(), lengths.data(),
                                   formats.data(), 0);
    // Cleared before the result is checked, so a failed batch is not sent again with the next
    // rows.
    m_values.clear();
    m_held = 0;
    if (!res || PQresultStatus(res) != PGRES_COMMAND_OK)
        m_conn.raise(res);
    PQclear(res);
}

} // namespace velmora
