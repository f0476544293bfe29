/*
 * Shows help pages compiled into resources in one shared dialog, opened by context number or from
 * a contents page, with a full-text search list. An application-wide F1 filter finds the context
 * by walking up from the focused widget, or the open popup, to the nearest helpContext property,
 * and asks the single instance to show that page. Before showing, the dialog is reparented to the
 * asker's window so it stays usable above modal dialogs. It then watches that owner, passing
 * itself to the next window down or hiding when the owner is hidden. Search rereads every page and
 * matches its text with the tags stripped.
 */
#include "ui/help/HelpWindow.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QVBoxLayout>

// The pages are compiled into the static window library: register them before the first look.
static void initHelpResources()
{
    // A function-local static initializer runs once, however often the constructor and hasPage
    // call this.
    static const bool done = [] {
        Q_INIT_RESOURCE(resources);
        return true;
    }();
    Q_UNUSED(done);
}

namespace velmora {

namespace {

const QString kFolder = QStringLiteral("qrc:/help/");

// Context 12 maps to :/help/12.html; showContext builds the matching qrc URL for the same file.
QString pageOf(int context) { return QStringLiteral(":/help/%1.html").arg(context); }

QString plainText(const QString& html)
{
    // Removes tags only, keeping the text between them.
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    return QString(html).remove(tags);
}

class F1Filter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Both event types matter: ShortcutOverride is claimed so no shortcut takes F1, and
        // KeyPress does the work.
        if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // F1 with any modifier, such as Shift+F1, is left alone.
        if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        // An open menu has the keyboard but not the focus: it asks for itself.
        QWidget* popup = QApplication::activePopupWidget();
        // An application filter sees the key at each object it passes through; only the focus
        // widget or the open popup acts on it, so one press shows help once.
        if (!widget || (widget != QApplication::focusWidget() && widget != popup))
            return false;
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept(); // F1 is ours in every window, before any shortcut
            // Accepting the override while returning false lets the event come back as a KeyPress,
            // which the filter then handles.
            return false;
        }
        // Context 0, meaning nothing was found up the parent chain, still swallows the key but
        // shows nothing.
        if (const int context = HelpWindow::contextOf(widget)) {
            QWidget* asker = widget;
            if (widget == popup) {
                // The menu closes; the help stands in front of the window it belonged to.
                asker = popup->parentWidget() ? popup->parentWidget() : nullptr;
                popup->close();
            }
            HelpWindow::instance().showContext(context, asker);
        }
        return true;
    }
};

// The window that owns the help: the asker's own window, never a popup that is about to close.
QWidget* ownerFor(QWidget* asker, const QWidget* help)
{
    // Order of choice: the asker's window, else the active modal dialog, else the active window.
    QWidget* w = asker ? asker->window() : nullptr;
    if (!w)
        w = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow();
    // Popups are passed upward through their parents' windows, ending at null if the chain runs
    // out.
    while (w && w->windowType() == Qt::Popup)
        w = w->parentWidget() ? w->parentWidget()->window() : nullptr;
    // The help can't own itself; its current parent stays the owner.
    if (w == help)
        return help->parentWidget();
    return w;
}

} // namespace

HelpWindow::HelpWindow(QWidget* parent) : QDialog(parent)
{
    initHelpResources();
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("Справка"));
    setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint) | Qt::WindowMinMaxButtonsHint);
    // Left open, it must not keep the program running once the main window is closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    // Its own context of 0 stops contextOf here, so F1 inside the help finds 0 and shows nothing.
    setProperty("helpContext", 0);
    tbPage = new QTextBrowser(this);
    tbPage->setObjectName(QStringLiteral("tbPage"));
    // Link clicks aren't handed to the desktop.
    tbPage->setOpenExternalLinks(false);
    // Relative names inside pages resolve against :/help.
    tbPage->setSearchPaths({QStringLiteral(":/help")});
    auto* back = new QPushButton(QStringLiteral("Назад"), this);
    auto* forward = new QPushButton(QStringLiteral("Вперёд"), this);
    auto* contents = new QPushButton(QStringLiteral("Содержание"), this);
    edSearch = new QLineEdit(this);
    edSearch->setObjectName(QStringLiteral("edSearch"));
    edSearch->setPlaceholderText(QStringLiteral("Поиск по справке"));
    edSearch->setClearButtonEnabled(true);
    lbFound = new QListWidget(this);
    lbFound->setObjectName(QStringLiteral("lbFound"));
    lbFound->setMaximumWidth(240);
    for (QPushButton* b : {back, forward, contents})
        b->setAutoDefault(false);

    auto* bar = new QHBoxLayout;
    bar->addWidget(back);
    bar->addWidget(forward);
    bar->addWidget(contents);
    bar->addStretch();
    bar->addWidget(new QLabel(QStringLiteral("Найти:"), this));
    bar->addWidget(edSearch);
    auto* body = new QHBoxLayout;
    body->addWidget(tbPage, 1);
    body->addWidget(lbFound);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addLayout(body, 1);
    // The found list appears only while the search field holds text.
    lbFound->hide();
    resize(760, 560);

    connect(back, &QPushButton::clicked, tbPage, &QTextBrowser::backward);
    connect(forward, &QPushButton::clicked, tbPage, &QTextBrowser::forward);
    connect(tbPage, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
    connect(tbPage, &QTextBrowser::forwardAvailable, forward, &QPushButton::setEnabled);
    connect(contents, &QPushButton::clicked, this, &HelpWindow::showContents);
    connect(edSearch, &QLineEdit::textChanged, this, &HelpWindow::edSearchChange);
    const auto openFound = [this](QListWidgetItem* item) { tbPage->setSource(QUrl(item->data(Qt::UserRole).toString())); };
    connect(lbFound, &QListWidget::itemActivated, this, openFound);
    // Both activation and a single click open the page; the item's data holds the qrc URL set in
    // edSearchChange.
    connect(lbFound, &QListWidget::itemClicked, this, openFound);
    back->setEnabled(false);
    forward->setEnabled(false);
}

HelpWindow& HelpWindow::instance()
{
    // QPointer becomes null if the window is deleted, so a later call makes a new one.
    static QPointer<HelpWindow> window;
    if (!window)
        window = new HelpWindow;
    return *window;
}

bool HelpWindow::hasPage(int context)
{
    initHelpResources();
    // Context 0 or below never has a page.
    return context > 0 && QFile::exists(pageOf(context));
}

bool HelpWindow::showContext(int context, QWidget* asker)
{
    if (!hasPage(context))
        return false; // a context without a page shows nothing, without a word
    // Reparents before loading and showing, so the dialog comes up in front of the asker's window.
    belongTo(ownerFor(asker, this));
    tbPage->setSource(QUrl(kFolder + QStringLiteral("%1.html").arg(context)));
    present();
    return true;
}

void HelpWindow::present()
{
    show();
    raise();
    activateWindow();
}

void HelpWindow::belongTo(QWidget* owner)
{
    // With the same owner nothing happens, so the window isn't hidden by reparenting.
    if (owner == parentWidget())
        return;
    // A window blocked by a modal dialog takes no clicks unless it belongs to that dialog, and
    // a window manager keeps a window in front of the one it belongs to.
    const bool shown = isVisible();
    // setParent hides the widget and may move it, so visibility and geometry are saved first.
    const QRect place = geometry();
    if (QWidget* old = parentWidget())
        old->removeEventFilter(this);
    // Keeping the current flags keeps it a separate dialog window rather than a child widget.
    setParent(owner, windowFlags());
    if (owner)
        owner->installEventFilter(this);
    // Geometry is restored only after a first show; before that, the default placement is kept.
    if (m_placed)
        setGeometry(place);
    if (shown)
        present();
}

bool HelpWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Reacts only to a Hide of the current owner caused by the program, not to a spontaneous one
    // such as minimising.
    if (watched == parentWidget() && event->type() == QEvent::Hide && !event->spontaneous()) {
        // The owner closed: the help passes to the window under it, or closes with the last one.
        auto* owner = static_cast<QWidget*>(watched);
        // The owner's parent's window: a modal dialog that closes passes the help to the window
        // that opened it.
        QWidget* next = owner->parentWidget() ? owner->parentWidget()->window() : nullptr;
        if (next && next->isVisible())
            belongTo(next);
        else
            hide();
    }
    return QDialog::eventFilter(watched, event);
}

int HelpWindow::contextOf(const QWidget* widget)
{
    // The nearest ancestor with the property wins, even when it holds 0.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant v = w->property("helpContext");
        if (v.isValid())
            return v.toInt();
    }
    return 0;
}

void HelpWindow::installF1()
{
    // Installed once per program; the filter is parented to qApp.
    static F1Filter* filter = nullptr;
    if (!filter) {
        filter = new F1Filter(qApp);
        qApp->installEventFilter(filter);
    }
}

void HelpWindow::showContents()
{
    tbPage->setSource(QUrl(kFolder + QStringLiteral("index.html")));
    present();
}

void HelpWindow::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // From now on there is a geometry worth keeping across reparenting.
    m_placed = true;
}

void HelpWindow::edSearchChange(const QString& text)
{
    lbFound->clear();
    const QString needle = text.trimmed();
    // Blank or space-only text hides the list and stops.
    lbFound->setVisible(!needle.isEmpty());
    if (needle.isEmpty())
        return;
    // Every search reads and matches every page again; no index is kept between searches.
    QDirIterator it(QStringLiteral(":/help"), {QStringLiteral("*.html")});
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString html = QString::fromUtf8(f.readAll());
        if (!plainText(html).contains(needle, Qt::CaseInsensitive))
            continue;
        static const QRegularExpression title(QStringLiteral("<title>([^<]*)</title>"));
        // The page's title becomes the list entry; a page without a title gets an empty entry.
        auto* item = new QListWidgetItem(title.match(html).captured(1), lbFound);
        // ":/help/x.html" becomes "qrc:/help/x.html", the URL form that setSource receives.
        item->setData(Qt::UserRole, QStringLiteral("qrc") + path);
    }
    // Sorted by title, so the order doesn't depend on how the resources are iterated.
    lbFound->sortItems();
    if (lbFound->count() == 0)
        new QListWidgetItem(QStringLiteral("Ничего не найдено"), lbFound);
}

} // namespace velmora
