#pragma once

#include "app/Error.h"
#include "ui/Desktop.h"

#include <exception>
#include <utility>

class QWidget;

namespace velmora {

// Runs a handler and shows whatever it throws in the general error box, so no
// exception crosses the Qt event loop. Returns false when the handler failed.
template <class F>
bool guarded(QWidget* parent, F&& handler)
{
    try {
        std::forward<F>(handler)();
        return true;
    } catch (const Abort&) {
        return false;
    } catch (const Error& e) {
        Desktop::instance().showError(parent, e.text());
    } catch (const std::exception& e) {
        Desktop::instance().showError(parent, QString::fromLocal8Bit(e.what()));
    }
    return false;
}

} // namespace velmora
