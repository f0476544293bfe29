#pragma once

#include <QDialog>

class QLineEdit;
class QListWidget;
class QTextBrowser;
class QWidget;

namespace velmora {

// The program's help: Russian pages shipped in the resources, one a help context, shown in a
// window with back/forward, contents and a search over the pages. F1 in any window shows the
// context of the focused control or of its nearest parent that has one (the widget property
// "helpContext"); a context without a page shows nothing.
//
// The window belongs to the window that asked for it, so that it stands in front of that window
// and takes clicks even while a modal dialog holds the rest of the program; when that window
// closes, the help passes to the window under it. It never keeps the program running by itself.
class HelpWindow : public QDialog {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget* parent = nullptr);

    // The one window of the run, made on first use.
    static HelpWindow& instance();
    // Shows the page of a context in front of the window of `asker` (none: the active window);
    // false (and nothing shown) when there is no page.
    bool showContext(int context, QWidget* asker = nullptr);
    // The context F1 asks for on this widget: its own or its nearest parent's; 0 for none.
    static int contextOf(const QWidget* widget);
    static bool hasPage(int context);
    // Routes F1 of every window to the help; installed once on the application.
    static void installF1();

    QTextBrowser* tbPage = nullptr;
    QLineEdit* edSearch = nullptr;
    QListWidget* lbFound = nullptr;

public Q_SLOTS:
    void showContents();
    void edSearchChange(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* e) override;

private:
    // Makes the window a child window of `owner` (the asker's window), keeping its place.
    void belongTo(QWidget* owner);
    void present();

    bool m_placed = false; // shown once: it keeps its place when it changes owner
};

} // namespace velmora
