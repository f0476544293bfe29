/*
 * Deletes the journal dataset's current inquiry and its order, executive and document rows from
 * the working year's tables in one transaction, then removes files. The list of stored document
 * copies is read before the rows go. After the commit, the answer file is removed, and then each
 * copy that no row in any year's documents table still names.
 */
#include "data/InquiryDeletion.h"

#include "app/Error.h"
#include "data/DataModule.h"

#include <QFile>

namespace velmora {

void DeleteInquiry(DataModule& dm, const QString& answerPath)
{
    Dataset& q = *dm.zInquiry;
    // An unsaved insert has no stored row to delete, so it is rejected like an empty journal.
    if (q.recNo() < 0 || q.state() == Dataset::State::Insert)
        throw Error(QStringLiteral("Нет обращения для удаления"));
    if (q.isEditing())
        q.cancel();
    const qint64 id = q.integer(QStringLiteral("id"));
    const bool answered = q.integer(QStringLiteral("result_id")) > 0;
    const QString year = QString::number(dm.workingYear());
    Database& db = dm.db();

    // The copies are named by document id and extension; collect them before the rows go.
    QStringList copies;
    // Each copy is named id + doc_ext, e.g. "15" + ".pdf" gives "15.pdf".
    for (const QVariantList& row : db.rows(QStringLiteral("SELECT id, doc_ext FROM documents%1 WHERE inquiry_id = ?1").arg(year),
                                           {id}))
        copies << QString::number(row[0].toLongLong()) + row[1].toString();

    {
        // Commit is reached only when the three related deletions and the dataset's own removal
        // all succeed.
        Transaction tx(db, Transaction::Mode::Immediate);
        db.exec(QStringLiteral("DELETE FROM orders%1 WHERE inquiry_id = ?1").arg(year), {id});
        db.exec(QStringLiteral("DELETE FROM executives%1 WHERE inquiry_id = ?1").arg(year), {id});
        db.exec(QStringLiteral("DELETE FROM documents%1 WHERE inquiry_id = ?1").arg(year), {id});
        q.remove();
        tx.commit();
    }

    if (answered && !answerPath.isEmpty() && QFile::exists(answerPath))
        QFile::remove(answerPath);

    // Every year's documents share the attached files folder: keep a copy another row still names.
    const QStringList docTables = db.tables(QStringLiteral("documents%"));
    for (const QString& name : copies) {
        const int dot = name.indexOf(QLatin1Char('.'));
        // Splits the copy name back: "15.pdf" gives id 15 and ext ".pdf". A name without a dot
        // gives an empty ext, which matches a NULL doc_ext through IFNULL.
        const qint64 docId = (dot > 0 ? name.left(dot) : name).toLongLong();
        const QString ext = dot > 0 ? name.mid(dot) : QString();
        bool referenced = false;
        for (const QString& t : docTables) {
            if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE id = ?1 AND IFNULL(doc_ext, '') = ?2").arg(t),
                          {docId, ext})
                    .toLongLong()
                > 0) {
                referenced = true;
                break;
            }
        }
        if (!referenced)
            QFile::remove(dm.values().attachedFolder + name);
    }
}

} // namespace velmora
