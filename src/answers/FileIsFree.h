#pragma once

#include <QString>

namespace velmora {

// Whether a template file may be read back after editing it in a word processor:
// 0 the file is free, 1 it does not exist, 2 another program still holds it.
//
// A Linux word processor does not keep the file open the way Windows programs do, so "held"
// means any of: an owner file beside it (LibreOffice's ".~lock.<name>#", Word's "~$..."),
// a lock on the file (fcntl or flock) taken by another process, or another process having
// it open for writing (found through /proc). Processes of other users are not visible in
// /proc and are not seen; their owner files and locks still are.
int FileIsFree(const QString& path);

} // namespace velmora
