#pragma once

// What the plain benchmarks share: failing with a message, medians, wall-clock timing and a
// demo base folder made by the demo generator in-process.

#include "DemoBuilder.h"
#include "DemoOptions.h"

#include "app/Error.h"

#include <QDate>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace velmora::bench {

[[noreturn]] inline void fail(const char* bench, const QString& text)
{
    std::fprintf(stderr, "%s: %s\n", bench, text.toUtf8().constData());
    std::exit(1);
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Milliseconds of wall-clock time that f takes.
template <class F>
double timed(F&& f)
{
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// A demo base folder with `inquiries` generated inquiries, "today" as given.
inline void makeDemoBase(const char* bench, const QString& folder, const QDate& today, int inquiries)
{
    demo::DemoOptions options;
    options.folder = folder;
    options.inquiries = inquiries;
    options.force = true;
    options.today = today;
    try {
        demo::DemoBuilder(options).build();
    } catch (const Error& e) {
        fail(bench, e.text());
    }
}

} // namespace velmora::bench
