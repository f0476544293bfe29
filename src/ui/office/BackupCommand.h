#pragma once

class QWidget;

namespace velmora {

class DataModule;

// "Журнал → Резервная копия ...": asks for the archive's name (.zip or .7z), writes the database
// snapshot and the answers with a progress window and says where the archive is.
void makeBackupFromMenu(DataModule* dm, QWidget* parent);

} // namespace velmora
