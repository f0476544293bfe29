#pragma once

#include "data/engine/Engine.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace velmora {

class Database;
class Statement;

// The kind of a server column by its information_schema data_type.
ColumnKind columnKindOfServerType(const QString& dataType);

// One value in canonical form: the same value read from the file or from the server gives the
// same tag and bytes. Tags: N null (so NULL differs from an empty text), I integer (decimal),
// R real (shortest text that reads back exactly; 0 and -0 alike), T text (UTF-8),
// B bytes, X a value that does not fit the column (text in an integer column).
struct CanonicalValue {
    char tag = 'N';
    QByteArray bytes;
    bool isNull() const { return tag == 'N'; }
};
CanonicalValue canonicalValue(const Statement& st, int col, ColumnKind kind);

// Row count and SHA-256 over rows of canonical values, for comparing one table on two engines.
class TableDigest {
public:
    TableDigest() : m_hash(QCryptographicHash::Sha256) {}
    void add(const CanonicalValue& v);
    void endRow();
    qint64 rows() const { return m_rows; }
    QByteArray hex() const { return m_hash.resultView().toByteArray().toHex(); }

private:
    QCryptographicHash m_hash;
    qint64 m_rows = 0;
};

// One table's rows and digest on either engine: the columns (names checked by the caller) read
// in the order of `id`, or of every column in turn when the table has none, text compared
// byte by byte on both engines.
struct TableSum {
    qint64 rows = 0;
    QByteArray sha256;
    bool operator==(const TableSum&) const = default;
};
TableSum tableSum(Database& db, const QString& table, const QStringList& columns, const QList<ColumnKind>& kinds);

// The ORDER BY of tableSum for a table on this engine (also the order rows are copied in).
QString keyOrder(const Database& db, const QStringList& columns, const QList<ColumnKind>& kinds);

// A name that may be spliced into SQL: lower-case letters, digits and underscores.
bool isPlainName(const QString& name);

} // namespace velmora
