#pragma once

#include "data/engine/PgConnection.h"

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

    // Registration mode: register this many new inquiries in an existing folder through the
    // program's own register path, signed in as `user`.
    int registerCount = -1; // -1: build a folder instead
    QString user = QStringLiteral("Администратор");
    QString password;
    int kind = 0; // 0: the kinds whose numbers are assigned on posting, in turn

    // Build mode on a server: the demo is made in the folder's file and then moved, whole, into
    // this empty PostgreSQL database (as velmora-migrate does); the folder is then set up for it.
    bool server = false;
    ServerConnection where;

    // Registration numbers are 16-bit: a year of the shared numbering must stay below 65535.
    static constexpr int kMaxInquiries = 100000;
};

enum class ParseOutcome { Run, Help, Invalid };

// Reads `[--inquiries N] [--seed S] [--today D] [--force] <target-folder>` or
// `--register N [--user NAME] [--password P] [--kind K] <folder>` (also `--name=value`).
// On Invalid, *message holds the Russian text for stderr.
ParseOutcome parseArguments(const QStringList& arguments, DemoOptions* options, QString* message);
QString usageText();

} // namespace velmora::demo
