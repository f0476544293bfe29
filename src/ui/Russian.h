#pragma once

class QCoreApplication;

namespace velmora {

// Makes the toolkit speak Russian whatever the machine's locale: Qt's own Russian
// translation (file dialogs, context menus, standard buttons) and the Russian locale for
// every date, month name and number shown. False when Qt's translation file was not found;
// the program then works on with the toolkit's English texts.
bool installRussian(QCoreApplication& app);

} // namespace velmora
