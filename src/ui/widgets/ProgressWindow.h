#pragma once

#include <QProgressDialog>

#include <functional>

namespace velmora {

// A window-modal progress window for long work: `step` reports progress and tells whether to
// go on; the window closes with this object.
class ProgressWindow {
public:
    ProgressWindow(QWidget* parent, const QString& title, const QString& text)
        : m_dialog(text, QStringLiteral("Отмена"), 0, 1, parent)
    {
        m_dialog.setWindowTitle(title);
        m_dialog.setWindowModality(Qt::WindowModal);
        m_dialog.setMinimumDuration(400);
    }
    ~ProgressWindow() { m_dialog.close(); }
    std::function<bool(int, int)> step()
    {
        return [this](int done, int total) {
            m_dialog.setMaximum(total);
            m_dialog.setValue(done);
            return !m_dialog.wasCanceled();
        };
    }

private:
    QProgressDialog m_dialog;
};

} // namespace velmora
