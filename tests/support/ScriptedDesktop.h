#pragma once

#include "ui/Desktop.h"

class QPrinter;

#include <QList>
#include <QString>
#include <QStringList>

namespace velmora::test {

// Records what the program asked of the desktop and answers from a script.
class ScriptedDesktop : public Desktop {
public:
    struct Message {
        QString caption;
        QString text;
        Icon icon;
        Buttons buttons;
    };

    ScriptedDesktop() { Desktop::install(this); }
    ~ScriptedDesktop() override { Desktop::install(nullptr); }

    QList<Message> messages;
    QStringList errors;
    QStringList opened;
    QStringList printed;
    QList<int> answers;        // answers to questions, in order; default Yes/Ok
    QStringList chosenFiles;   // answers to file and folder pickers, in order; default none
    bool openSucceeds = true;

    int message(QWidget*, const QString& caption, const QString& text, Icon icon, Buttons buttons) override
    {
        messages.append({caption, text, icon, buttons});
        if (!answers.isEmpty())
            return answers.takeFirst();
        return buttons == Buttons::Ok ? Ok : Yes;
    }
    void showError(QWidget*, const QString& text) override { errors << text; }
    QString chooseFolder(QWidget*, const QString&, const QString&) override { return next(); }
    QString chooseOpenFile(QWidget*, const QString&, const QString&, const QString&) override { return next(); }
    QString chooseSaveFile(QWidget*, const QString&, const QString&, const QString&) override { return next(); }
    QStringList chosenFilters; // the filter entry chosen with each saved file, in order; default the first
    QString chooseSaveFileOfType(QWidget* parent, const QString& title, const QString& start, const QString& filter,
                                 QString& chosenFilter) override
    {
        if (!chosenFilters.isEmpty())
            chosenFilter = chosenFilters.takeFirst();
        return chooseSaveFile(parent, title, start, filter);
    }
    bool openDocument(const QString& path) override
    {
        opened << path;
        return openSucceeds;
    }
    bool printDocument(const QString& path) override
    {
        printed << path;
        return openSucceeds;
    }
    int printerDialogs = 0;
    bool printerChosen = true; // answer of the printer dialog
    bool choosePrinter(QWidget*, QPrinter&) override
    {
        ++printerDialogs;
        return printerChosen;
    }
    bool openUrl(const QString& url) override
    {
        opened << url;
        return openSucceeds;
    }

    QStringList shownInFolder;
    bool showInFolder(const QString& path) override
    {
        shownInFolder << path;
        return openSucceeds;
    }

private:
    QString next() { return chosenFiles.isEmpty() ? QString() : chosenFiles.takeFirst(); }
};

} // namespace velmora::test
