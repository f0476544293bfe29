#include "data/engine/TableDigest.h"

#include "app/Error.h"
#include "data/engine/Database.h"

#include <QRegularExpression>

#include <sqlite3.h>

namespace velmora {

namespace {

// 17 significant digits read back as the same double on both engines; the sign of a zero
// is not a different value.
QByteArray realText(double d)
{
    if (d == 0)
        return QByteArrayLiteral("0");
    return QByteArray::number(d, 'g', 17);
}

// The value as bytes whatever its storage class: what a text or bytea column receives.
QByteArray plainBytes(const Statement& st, int col, int type)
{
    switch (type) {
    case SQLITE_INTEGER:
        return QByteArray::number(st.integer(col));
    case SQLITE_FLOAT:
        return realText(st.real(col));
    case SQLITE_BLOB:
        return st.blob(col);
    default: {
        // The stored bytes, not a QString round trip: text that is not UTF-8 must reach the
        // server as it is (and be refused there) rather than be mended on the way.
        int n = 0;
        const char* t = st.rawText(col, &n);
        return QByteArray(t, n);
    }
    }
}

// Checked names only; quoted all the same, since a column may be called like a keyword.
QString quoted(const QString& name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

} // namespace

ColumnKind columnKindOfServerType(const QString& dataType)
{
    const QString t = dataType.toLower();
    if (t == QLatin1String("bigint") || t == QLatin1String("integer") || t == QLatin1String("smallint"))
        return ColumnKind::Integer;
    if (t == QLatin1String("double precision") || t == QLatin1String("real"))
        return ColumnKind::Real;
    if (t == QLatin1String("bytea"))
        return ColumnKind::Blob;
    return ColumnKind::Text;
}

CanonicalValue canonicalValue(const Statement& st, int col, ColumnKind kind)
{
    const int type = st.columnType(col);
    if (type == SQLITE_NULL)
        return {};
    switch (kind) {
    case ColumnKind::Integer:
        if (type == SQLITE_INTEGER)
            return {'I', QByteArray::number(st.integer(col))};
        break;
    case ColumnKind::Real:
        if (type == SQLITE_INTEGER)
            return {'R', realText(double(st.integer(col)))};
        if (type == SQLITE_FLOAT)
            return {'R', realText(st.real(col))};
        break;
    case ColumnKind::Text:
        return {'T', plainBytes(st, col, type)};
    case ColumnKind::Blob:
        return {'B', plainBytes(st, col, type)};
    }
    return {'X', plainBytes(st, col, type)};
}

void TableDigest::add(const CanonicalValue& v)
{
    // Tag and length before the bytes: no two different rows run together into the same stream.
    m_hash.addData(QByteArrayView(&v.tag, 1));
    m_hash.addData(QByteArray::number(v.bytes.size()));
    m_hash.addData(QByteArrayView(":"));
    m_hash.addData(v.bytes);
}

void TableDigest::endRow()
{
    m_hash.addData(QByteArrayView("\n"));
    ++m_rows;
}

bool isPlainName(const QString& name)
{
    static const QRegularExpression plain(QStringLiteral("^[a-z_][a-z0-9_]*$"));
    return plain.match(name).hasMatch();
}

QString keyOrder(const Database& db, const QStringList& columns, const QList<ColumnKind>& kinds)
{
    if (columns.contains(QLatin1String("id")))
        return quoted(QStringLiteral("id"));
    // No id (settings, calendar_days): every column in turn, which their unique key leads,
    // text by its bytes and NULL first on every engine.
    QStringList keys;
    for (int c = 0; c < columns.size(); ++c)
        keys << db.engine().byteOrderKey(quoted(columns[c]), kinds.value(c));
    return keys.join(QStringLiteral(", "));
}

TableSum tableSum(Database& db, const QString& table, const QStringList& columns, const QList<ColumnKind>& kinds)
{
    if (!isPlainName(table))
        throw Error(QStringLiteral("Недопустимое имя таблицы «%1»").arg(table));
    QStringList list;
    for (const QString& c : columns) {
        if (!isPlainName(c))
            throw Error(QStringLiteral("Недопустимое имя поля «%1» в таблице %2").arg(c, table));
        list << quoted(c);
    }
    Statement st(db, QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                         .arg(list.join(QStringLiteral(", ")), table, keyOrder(db, columns, kinds)));
    TableDigest digest;
    while (st.step()) {
        for (int c = 0; c < columns.size(); ++c)
            digest.add(canonicalValue(st, c, kinds[c]));
        digest.endRow();
    }
    return {digest.rows(), digest.hex()};
}

} // namespace velmora
