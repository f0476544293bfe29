#include "data/journal/InquiryDeletion.h"

#include "app/Codepage.h"
#include "app/Error.h"
#include "data/DataModule.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utility>

namespace velmora {

namespace {

const QString kDeletedFolder = QStringLiteral("Удалённые");

struct TableRows {
    QString table;
    QStringList fields;
    QList<QVariantList> rows;
};

TableRows readRows(Database& db, const QString& table, const QString& where, qint64 id)
{
    TableRows out{table, {}, {}};
    Statement st(db, QStringLiteral("SELECT * FROM %1 WHERE %2 = ?1 ORDER BY id").arg(table, where), {id});
    for (int c = 0; c < st.columnCount(); ++c)
        out.fields << st.columnName(c);
    while (st.step()) {
        QVariantList row;
        for (int c = 0; c < st.columnCount(); ++c)
            row << st.value(c);
        out.rows << row;
    }
    return out;
}

QString describe(const QList<TableRows>& tables)
{
    QString text;
    for (const TableRows& t : tables) {
        text += QStringLiteral("\n[%1] строк: %2\n").arg(t.table).arg(t.rows.size());
        for (int r = 0; r < t.rows.size(); ++r) {
            if (t.rows.size() > 1)
                text += QStringLiteral("--- %1\n").arg(r + 1);
            for (int c = 0; c < t.fields.size(); ++c) {
                const QVariant& v = t.rows[r][c];
                text += t.fields[c] + QStringLiteral(" = ") + (v.isNull() ? QStringLiteral("NULL") : v.toString()) + QLatin1Char('\n');
            }
        }
    }
    return text;
}

// Moves a file into the deleted folder; a copy stands in for a rename across file systems.
// An earlier deletion's file of that name is never replaced.
void keepFile(const QString& source, const QString& target)
{
    if (!QFile::exists(source) || QFileInfo::exists(target))
        return;
    if (QFile::rename(source, target))
        return;
    if (QFile::copy(source, target))
        QFile::remove(source);
}

// "<folder>/<year>_<number>", or with " (2)", " (3)"... when an earlier deletion of the same
// number (freed by deleting the newest inquiry and taken again) left its list or one of these
// files under that name.
QString freeStem(const QString& folder, const QString& name, const QStringList& files)
{
    const QDir dir(folder);
    for (int n = 1;; ++n) {
        const QString candidate = n == 1 ? name : QStringLiteral("%1 (%2)").arg(name).arg(n);
        bool taken = QFileInfo::exists(dir.filePath(candidate + QStringLiteral(".txt")));
        for (const QString& f : files)
            taken = taken || QFileInfo::exists(dir.filePath(candidate + QLatin1Char('_') + f));
        if (!taken)
            return dir.filePath(candidate);
    }
}

} // namespace

QString DeleteInquiry(DataModule& dm, const QString& answerPath)
{
    Dataset& q = *dm.zInquiry;
    if (q.recNo() < 0 || q.state() == Dataset::State::Insert)
        throw Error(QStringLiteral("Нет обращения для удаления"));
    if (q.isEditing())
        q.cancel();
    const qint64 id = q.integer(QStringLiteral("id"));
    const bool answered = q.integer(QStringLiteral("result_id")) > 0;
    const QString year = QString::number(dm.workingYear());
    const QString number = dm.FullRegNumber(q.integer(QStringLiteral("inquiry_type")), q.integer(QStringLiteral("reg_id")),
                                            q.integer(QStringLiteral("count")));
    Database& db = dm.db();

    // Everything of the inquiry, read under the write lock so the list is what was deleted.
    QList<TableRows> deleted;
    {
        // Like a post, a deletion on a file another workstation holds gives up within a second.
        ScopedBusyTimeout shortWait(db, 1000);
        Transaction tx(db, Transaction::Mode::Immediate);
        deleted << readRows(db, dm.inquiriesTable(), QStringLiteral("id"), id);
        for (const char* base : {"executives", "orders", "documents"})
            deleted << readRows(db, QString::fromLatin1(base) + year, QStringLiteral("inquiry_id"), id);
        db.exec(QStringLiteral("DELETE FROM orders%1 WHERE inquiry_id = ?1").arg(year), {id});
        db.exec(QStringLiteral("DELETE FROM executives%1 WHERE inquiry_id = ?1").arg(year), {id});
        db.exec(QStringLiteral("DELETE FROM documents%1 WHERE inquiry_id = ?1").arg(year), {id});
        db.exec(QStringLiteral("DELETE FROM %1 WHERE id = ?1").arg(dm.inquiriesTable()), {id});
        tx.commit();
    }
    // Only a committed deletion leaves the journal.
    if (q.locateId(id))
        q.forgetCurrent();

    const QString folder = dm.values().answersFolder + QLatin1Char('/') + kDeletedFolder;
    QDir().mkpath(folder);

    // What goes to the deleted folder: the answer, and the attached copies no other row names
    // (every year's documents share the attached files folder).
    QList<std::pair<QString, QString>> keep; // source, name
    if (answered && !answerPath.isEmpty() && QFile::exists(answerPath))
        keep.append({answerPath, QFileInfo(answerPath).fileName()});
    const QStringList docTables = db.tables(QStringLiteral("documents%"));
    const TableRows& docs = deleted.last();
    const int idCol = docs.fields.indexOf(QStringLiteral("id"));
    const int extCol = docs.fields.indexOf(QStringLiteral("doc_ext"));
    for (const QVariantList& row : docs.rows) {
        const qint64 docId = row.value(idCol).toLongLong();
        const QString ext = row.value(extCol).toString();
        bool referenced = false;
        for (const QString& t : docTables) {
            if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE id = ?1 AND COALESCE(doc_ext, '') = ?2").arg(t),
                          {docId, ext})
                    .toLongLong()
                > 0) {
                referenced = true;
                break;
            }
        }
        const QString name = QString::number(docId) + ext;
        const QString source = dm.values().attachedFolder + name;
        if (!referenced && QFile::exists(source))
            keep.append({source, name});
    }

    QStringList names;
    for (const auto& k : keep)
        names << k.second;
    const QString stem = freeStem(folder, year + QLatin1Char('_') + QString(number).replace(QLatin1Char('/'), QLatin1Char('_')), names);
    QStringList moved;
    for (const auto& [source, name] : keep) {
        const QString target = stem + QLatin1Char('_') + name;
        keepFile(source, target);
        moved << name + QStringLiteral(" -> ") + QFileInfo(target).fileName();
    }

    QString text = QStringLiteral("Удалённое обращение %1 (%2 год)\nУдалено: %3, пользователь: %4\n")
                       .arg(number, year, QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")),
                            dm.user().name);
    if (!moved.isEmpty())
        text += QStringLiteral("Файлы перенесены в эту папку:\n  ") + moved.join(QStringLiteral("\n  ")) + QLatin1Char('\n');
    text += describe(deleted);
    const QString listPath = stem + QStringLiteral(".txt");
    try {
        cp1251::writeFileAtomically(listPath, text.toUtf8()); // the list is UTF-8; the helper only replaces safely
    } catch (const Error& e) {
        throw Error(QStringLiteral("Обращение %1 удалено, но список его полей не записан: %2").arg(number, e.text()));
    }
    return listPath;
}

} // namespace velmora
