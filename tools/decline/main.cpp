// Reads full names, one per line (UTF-8), and prints each with its five oblique cases,
// tab-separated, for checking a list of names in bulk.
#include "answers/Declension.h"
#include "app/Platform.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    velmora::platform::useUtf8Codeset();
    QTextStream out(stdout);
    out.setEncoding(QStringConverter::Utf8);
    const QStringList args = app.arguments().mid(1);
    // A help flag anywhere in the arguments wins over any other argument.
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        out << QStringLiteral("Использование: velmora-decline < ИМЕНА\n"
                              "Читает полные имена (UTF-8, по одному в строке) со стандартного ввода и выводит\n"
                              "каждое с пятью косвенными падежами (родительный, дательный, винительный,\n"
                              "творительный, предложный) через табуляцию.\n");
        return 0;
    }
    // The tool takes no other arguments. The first one it does not know is named, and it exits
    // with status 2.
    if (!args.isEmpty()) {
        QTextStream err(stderr);
        err.setEncoding(QStringConverter::Utf8);
        err << QStringLiteral("Неизвестный параметр: %1\nИмена читаются со стандартного ввода; --help - справка.\n")
                   .arg(args.first());
        return 2;
    }
    QTextStream in(stdin);
    in.setEncoding(QStringConverter::Utf8);

    QString line;
    // readLineInto returns false at the end of input. An empty line still yields a row.
    while (in.readLineInto(&line)) {
        // Lines ended by CR LF would otherwise carry a stray CR into the name and into every
        // declined form.
        if (line.endsWith(u'\r'))
            line.chop(1);
        QStringList fields{line};
        // Counts from Genitive through Prepositional inclusive, so each output row is the name
        // followed by one column per case.
        for (int c = velmora::Genitive; c <= velmora::Prepositional; ++c)
            fields.append(velmora::DeclineFullName(line, c));
        out << fields.join(u'\t') << '\n';
    }
    // Flushes before returning, so the last rows reach the output.
    out.flush();
    return 0;
}
