#pragma once

#include <QString>

namespace velmora {

class DataModule;

// Deletes the journal's current inquiry. Its executives, resolutions and document rows go in the
// same transaction: ids of a year table may be handed out again, and a later inquiry must not
// inherit them. The row leaves the journal only once the deletion is committed.
//
// Nothing of the inquiry is erased from disk: its answer file (only when the inquiry had a result;
// `answerPath` is its path, taken before the deletion) and the stored copies of its attached
// documents that no other document row refers to are moved to "Ответы/Удалённые" as
// "<year>_<full number>_<file name>", and "<year>_<full number>.txt" beside them lists every field
// of the deleted rows ("/" of the number written "_"). Returns the path of that list; a file that
// cannot be moved stays where it was.
QString DeleteInquiry(DataModule& dm, const QString& answerPath);

} // namespace velmora
