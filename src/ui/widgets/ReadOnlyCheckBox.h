#pragma once

#include <QCheckBox>

namespace velmora {

// A check box that can be made read-only: it keeps showing its state but ignores the
// mouse and the keyboard.
class ReadOnlyCheckBox : public QCheckBox {
    Q_OBJECT
public:
    using QCheckBox::QCheckBox;
    void setReadOnly(bool on) { m_readOnly = on; }
    bool isReadOnly() const { return m_readOnly; }

protected:
    bool hitButton(const QPoint& pos) const override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;

private:
    bool m_readOnly = false;
};

} // namespace velmora
