/*
 * Entry point of the demo tool. It parses the options, then either registers inquiries in an
 * existing folder or builds a new demo folder and, with --server, moves that folder onto
 * PostgreSQL. Exit codes are 0 on success and 2 for bad arguments. Code 1 means an Error was
 * thrown, or, in registration mode, that at least one inquiry was not stored.
 */
#include "app/Platform.h"
#include "DemoBuilder.h"
#include "DemoOptions.h"
#include "DemoRegistrar.h"

#include "app/Clock.h"
#include "app/Error.h"
#include "data/office/OfficeMove.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    velmora::platform::useUtf8Codeset();
    QTextStream out(stdout);
    QTextStream err(stderr);

    velmora::demo::DemoOptions options;
    QString message;
    switch (velmora::demo::parseArguments(app.arguments(), &options, &message)) {
    case velmora::demo::ParseOutcome::Help:
        out << velmora::demo::usageText();
        return 0;
    case velmora::demo::ParseOutcome::Invalid:
        err << message << '\n';
        return 2;
    case velmora::demo::ParseOutcome::Run:
        break;
    }

    // The program's own start-up inside the builder must see the same day.
    if (options.today.isValid())
        velmora::Clock::setToday(options.today);
    // registerCount stays -1 unless --register was given, so "--register 0" still selects this
    // mode and registers nothing.
    if (options.registerCount >= 0) {
        try {
            const auto result = velmora::demo::DemoRegistrar(options).run();
            out << velmora::demo::DemoRegistrar::describe(result);
            return result.failed == 0 ? 0 : 1;
        } catch (const velmora::Error& e) {
            err << e.text() << '\n';
            return 1;
        }
    }
    try {
        velmora::demo::DemoBuilder builder(options);
        out << velmora::demo::DemoBuilder::describe(builder.build());
        // The move runs only after build() returned without throwing, and it reads the folder the
        // builder has just written.
        if (options.server) {
            const velmora::ServerConnection& where = options.where;
            velmora::OfficeMove move(options.folder, where);
            // Each progress line is flushed at once so a long move shows its steps as they happen.
            move.progress = [&](const QString& line) { out << line << '\n'; out.flush(); };
            const velmora::OfficeMove::Summary s = move.run();
            out << QStringLiteral("Демонстрационная база перенесена на сервер: %1, строк: %2.\n")
                       .arg(where.display())
                       .arg(s.rows);
        }
    } catch (const velmora::Error& e) {
        err << e.text() << '\n';
        return 1;
    }
    return 0;
}
