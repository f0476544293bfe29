#pragma once

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QUrl>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace velmora::test {

// The cells of a sheet as LibreOffice shows them: rows and columns from 1; "" outside.
class Sheet {
public:
    QList<QStringList> rows;
    bool loaded = false;
    QString at(int row, int col) const
    {
        if (row < 1 || row > rows.size() || col < 1 || col > rows[row - 1].size())
            return {};
        return rows[row - 1][col - 1];
    }
    int rowCount() const { return int(rows.size()); }
};

inline QList<QStringList> parseCsv(const QString& text)
{
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            row << field;
            field.clear();
        } else if (c == u'\n') {
            row << field;
            field.clear();
            rows << row;
            row.clear();
        } else if (c != u'\r') {
            field += c;
        }
    }
    if (!field.isEmpty() || !row.isEmpty())
        rows << (row << field);
    return rows;
}

// Opens the workbooks with LibreOffice headless in one run (each run costs seconds) and returns
// the first sheet of each as shown; a file the office suite cannot open comes back not loaded.
// Every run has its own profile, so tests running at once do not collide.
inline QList<Sheet> readWorkbooks(const QStringList& paths)
{
    QTemporaryDir out, profile;
    QStringList args{QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(),
                     QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
                     QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"), QStringLiteral("--outdir"),
                     out.path()};
    args += paths;
    QProcess soffice;
    soffice.start(QStringLiteral("soffice"), args);
    const bool finished = soffice.waitForFinished(180000);
    EXPECT_TRUE(finished) << "LibreOffice did not finish";
    QList<Sheet> sheets;
    for (const QString& p : paths) {
        Sheet s;
        QFile f(out.path() + "/" + QFileInfo(p).completeBaseName() + ".csv");
        if (f.open(QIODevice::ReadOnly)) {
            s.loaded = true;
            s.rows = parseCsv(QString::fromUtf8(f.readAll()));
        }
        sheets << s;
    }
    return sheets;
}

} // namespace velmora::test
