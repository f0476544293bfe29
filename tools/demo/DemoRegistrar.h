#pragma once

#include "DemoOptions.h"

#include <QString>

namespace velmora::demo {

// Registers new inquiries in an existing base folder the way a clerk does: NewInquiry, the
// posting rules (number taken at posting inside a write lock) and the busy retry.
class DemoRegistrar {
public:
    struct Result {
        int stored = 0;
        int failed = 0;
        QString firstError;
        QString user;
        quint16 year = 0;
        double seconds = 0;
    };

    explicit DemoRegistrar(const DemoOptions& options) : m_options(options) {}
    // Throws velmora::Error when the folder cannot be opened or the user cannot sign in.
    Result run();
    static QString describe(const Result& r);

private:
    DemoOptions m_options;
};

} // namespace velmora::demo
