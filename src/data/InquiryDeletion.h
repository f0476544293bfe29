#pragma once

#include <QString>

namespace velmora {

class DataModule;

// Deletes the journal's current inquiry. Its executives, resolutions and document rows go in the
// same transaction: ids of a year table may be handed out again, and a later inquiry must not
// inherit them. Afterwards the answer file (only when the inquiry had a result; `answerPath` is
// its path, taken before the deletion) and the stored copies of its attached documents that no
// other document row refers to are removed. File removal failures are ignored.
void DeleteInquiry(DataModule& dm, const QString& answerPath);

} // namespace velmora
