#pragma once

#include "data/DataModule.h"
#include "data/journal/JournalFilters.h"
#include "ui/Guard.h"

namespace velmora {

// Puts one of the journal's conditions (quick filter "menu", "Отбор" "param", selection panel
// "sel") in force; an empty condition lifts it. Failures are shown, the journal stays as it was.
inline void setJournalCondition(QWidget* parent, DataModule* dm, const QString& key, const FilterCondition& c)
{
    if (!dm)
        return;
    guarded(parent, [&] {
        if (c.text.isEmpty())
            dm->SetCondition(key);
        else
            dm->SetCondition(key + QLatin1Char('|') + c.text, c.params);
    });
}

} // namespace velmora
