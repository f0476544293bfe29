/*
 * Makes a read-only box ignore input while still showing its state: mouse clicks never hit the
 * button, and Space presses and releases are dropped.
 */
#include "ui/widgets/ReadOnlyCheckBox.h"

#include <QKeyEvent>

namespace velmora {

bool ReadOnlyCheckBox::hitButton(const QPoint& pos) const
{
    return !m_readOnly && QCheckBox::hitButton(pos);
}

void ReadOnlyCheckBox::keyPressEvent(QKeyEvent* e)
{
    if (m_readOnly && e->key() == Qt::Key_Space) {
        // An ignored event goes on to the parent widget, and the box keeps its state.
        e->ignore();
        return;
    }
    QCheckBox::keyPressEvent(e);
}

void ReadOnlyCheckBox::keyReleaseEvent(QKeyEvent* e)
{
    if (m_readOnly && e->key() == Qt::Key_Space) {
        e->ignore();
        return;
    }
    QCheckBox::keyReleaseEvent(e);
}

} // namespace velmora
