#pragma once

#include <QString>
#include <QtGlobal>

namespace velmora {

class DataModule;

// Documents attached to an inquiry: a row of documents<year> plus one copy of the file in the
// attached files folder, named by the row's id and extension (17.pdf).

// The number a document carries in its file name: from the first digit up to the first blank
// or full stop ("12 Справка.pdf" -> "12", "Приказ 7а-к.doc" -> "7а-к", "Справка.pdf" -> "").
QString DocNumberFromFileName(const QString& fileName);

// Stored copy of the documents list's current row.
QString storedDocumentPath(const DataModule& dm);

// Appends a document row for `source` to zDocs (current inquiry), posts it and copies the file
// in under the new id. Nothing happens when the source is missing. A failed copy removes the
// row again and throws, so no row points at a file that is not there.
void AttachDocument(DataModule& dm, const QString& source);

// Copies the current document to `target` (replacing it). Throws with a Russian message when
// the stored copy is missing or the copy fails, so nothing missing is handed to the desktop.
void ExtractDocument(const DataModule& dm, const QString& target);

// Takes an existing file as the inquiry's answer: copied to `answerPath` whatever its type;
// template_id becomes 0. Throws when the copy fails; the inquiry is then left unchanged.
void AnswerFromFile(DataModule& dm, const QString& source, const QString& answerPath);

// Whether an answer opens read-only for this user: roles 3 and 4 always write; roles 0 to 2
// only on the inquiries they are the responsible executive of.
bool answerReadOnlyFor(quint16 role, quint16 userId, qint64 responsibleExecutive);
// Sets or clears the owner's write permission, touching the file only when it differs.
// A file that cannot be changed is left as it is.
void setReadOnly(const QString& path, bool readOnly);

} // namespace velmora
