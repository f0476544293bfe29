#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

namespace velmora::demo {

// What the command line asked for.
struct DemoOptions {
    QString folder;
    int inquiries = 3000;
    quint32 seed = 1957;
    bool force = false;
    QDate today; // invalid = the system date; a fixed date makes a folder reproducible

    // Registration numbers are 16-bit: a year of the shared numbering must stay below 65535.
    static constexpr int kMaxInquiries = 100000;
};

enum class ParseOutcome { Run, Help, Invalid };

// Reads `[--inquiries N] [--seed S] [--today D] [--force] <target-folder>` (also `--name=value`).
// On Invalid, *message holds the Russian text for stderr.
ParseOutcome parseArguments(const QStringList& arguments, DemoOptions* options, QString* message);
QString usageText();

} // namespace velmora::demo
