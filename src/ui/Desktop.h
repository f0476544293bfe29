#pragma once

#include <QString>
#include <QStringList>

class QPrinter;
class QWidget;

namespace velmora {

// Everything that asks the user or hands work to the desktop goes through here, so
// windows never call QMessageBox or QFileDialog themselves and tests can script answers.
class Desktop {
public:
    enum class Icon { Information, Warning, Error, Question };
    enum class Buttons { Ok, YesNo, OkCancel, YesNoCancel };
    enum Answer { Ok = 1, Cancel = 2, Yes = 6, No = 7 };

    virtual ~Desktop() = default;

    virtual int message(QWidget* parent, const QString& caption, const QString& text, Icon icon,
                        Buttons buttons = Buttons::Ok) = 0;
    // The general error box: the application title as caption and the error's text.
    virtual void showError(QWidget* parent, const QString& text) = 0;
    virtual QString chooseFolder(QWidget* parent, const QString& title, const QString& start) = 0;
    virtual QString chooseOpenFile(QWidget* parent, const QString& title, const QString& start,
                                   const QString& filter) = 0;
    virtual QString chooseSaveFile(QWidget* parent, const QString& title, const QString& start,
                                   const QString& filter) = 0;
    // The same, telling which entry of `filter` ("ZIP-архивы (*.zip)") was chosen: a name typed
    // without an extension is meant to be of that type. `chosenFilter` comes in as the entry
    // offered first and stays as it is when the desktop cannot tell.
    virtual QString chooseSaveFileOfType(QWidget* parent, const QString& title, const QString& start,
                                         const QString& filter, QString& chosenFilter);
    // Open a document with the desktop's application for it; false when nothing could.
    virtual bool openDocument(const QString& path) = 0;
    virtual bool printDocument(const QString& path) = 0;
    // The system's printer dialog; false when cancelled.
    virtual bool choosePrinter(QWidget* parent, QPrinter& printer) = 0;
    virtual bool openUrl(const QString& url) = 0;
    // Shows the file in the desktop's file manager, selected where the desktop can do that,
    // else opens its folder; false when neither worked.
    virtual bool showInFolder(const QString& path);

    // Opens a document; when nothing could, tells the user which file it was and where it
    // lies, so that it can be opened by hand.
    bool openDocumentOrTell(QWidget* parent, const QString& path);

    static Desktop& instance();
    // Replaces the desktop (tests); the caller keeps ownership. nullptr restores the real one.
    static void install(Desktop* desktop);
};

// The real desktop, on Qt's dialogs and QDesktopServices.
class QtDesktop : public Desktop {
public:
    int message(QWidget* parent, const QString& caption, const QString& text, Icon icon, Buttons buttons) override;
    void showError(QWidget* parent, const QString& text) override;
    QString chooseFolder(QWidget* parent, const QString& title, const QString& start) override;
    QString chooseOpenFile(QWidget* parent, const QString& title, const QString& start, const QString& filter) override;
    QString chooseSaveFile(QWidget* parent, const QString& title, const QString& start, const QString& filter) override;
    QString chooseSaveFileOfType(QWidget* parent, const QString& title, const QString& start, const QString& filter,
                                 QString& chosenFilter) override;
    bool openDocument(const QString& path) override;
    bool printDocument(const QString& path) override;
    bool choosePrinter(QWidget* parent, QPrinter& printer) override;
    bool openUrl(const QString& url) override;
    bool showInFolder(const QString& path) override;
};

} // namespace velmora
