#pragma once

#include <QString>

class QWidget;

namespace velmora {

// The office's folder when the program is started from the desktop menu: asked once, then
// remembered for this user (~/.config/Velmora/velmora.conf), changeable from the sign-in.
inline const QString kChooseBaseTitle = QStringLiteral("Укажите папку учреждения (рабочую папку Velmora)");

QString rememberedBaseFolder(); // empty when none is remembered or it no longer exists
void rememberBaseFolder(const QString& folder);
// The remembered folder, or the user's choice through the desktop's folder picker (remembered);
// empty when the user cancels.
QString chooseBaseFolder(QWidget* parent = nullptr);

} // namespace velmora
