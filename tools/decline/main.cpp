// Reads full names, one per line (UTF-8), and prints each with its five oblique cases,
// tab-separated, for checking a list of names in bulk.
#include "answers/Declension.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream in(stdin);
    in.setEncoding(QStringConverter::Utf8);
    QTextStream out(stdout);
    out.setEncoding(QStringConverter::Utf8);

    QString line;
    while (in.readLineInto(&line)) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        QStringList fields{line};
        for (int c = velmora::Genitive; c <= velmora::Prepositional; ++c)
            fields.append(velmora::DeclineFullName(line, c));
        out << fields.join(u'\t') << '\n';
    }
    out.flush();
    return 0;
}
