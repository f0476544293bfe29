#pragma once

#include <QString>
#include <QStringList>

namespace velmora::codes {

// "Рассмотрено" (docs_count) has no reference book: its stored key is the position in this
// list from 1, 0 for nothing. The card offers these names and the history shows them.
inline QStringList considerations()
{
    return {QStringLiteral("с выездом на место"), QStringLiteral("комиссионно")};
}

} // namespace velmora::codes
