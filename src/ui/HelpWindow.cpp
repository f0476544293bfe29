/*
 * Shows the help pages compiled into Qt resources as ":/help/<context>.html" in one shared browser
 * dialog with back, forward, contents and a text search. Widgets carry an integer "helpContext"
 * property, and contextOf takes the nearest one up the parent chain. The application-wide F1
 * filter from installF1 opens that context's page through instance(). The resources are registered
 * lazily, by both the constructor and hasPage, before the first lookup.
 */
#include "ui/HelpWindow.h"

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
    // The static is set once by the lambda, so the resources are registered on the first call only
    // and later calls do nothing.
    static const bool done = [] {
        Q_INIT_RESOURCE(resources);
        return true;
    }();
    Q_UNUSED(done);
}

namespace velmora {

namespace {

// The same folder as pageOf's ":/help/" path, written as the qrc URL that the browser's setSource
// expects; QFile needs the colon form instead.
const QString kFolder = QStringLiteral("qrc:/help/");

// For example, context 1250 gives ":/help/1250.html".
QString pageOf(int context) { return QStringLiteral(":/help/%1.html").arg(context); }

QString plainText(const QString& html)
{
    // Removes everything from "<" to the next ">", so a search matches the visible words and not
    // tag names or attribute values; entities stay as they are written.
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    return QString(html).remove(tags);
}

class F1Filter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        // Only the focused widget's own event counts, so one press opens help once even though the
        // application filter sees the event at several objects on its way.
        if (!widget || widget != QApplication::focusWidget())
            return false;
        // Accepting the override makes Qt deliver F1 as a key press instead of firing a shortcut
        // bound to it; returning false lets the override go on.
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept(); // F1 is ours in every window, before any shortcut
            return false;
        }
        // Context 0 means nothing up the chain names a page. The press is consumed anyway, so F1
        // never reaches the widget.
        if (const int context = HelpWindow::contextOf(widget))
            HelpWindow::instance().showContext(context);
        return true;
    }
};

} // namespace

HelpWindow::HelpWindow(QWidget* parent) : QDialog(parent)
{
    initHelpResources();
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("Справка"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // The window's own context is 0, so contextOf stops here for any widget inside it, and F1
    // inside help opens nothing.
    setProperty("helpContext", 0);
    tbPage = new QTextBrowser(this);
    tbPage->setObjectName(QStringLiteral("tbPage"));
    tbPage->setOpenExternalLinks(false);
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
    lbFound->hide();
    resize(760, 560);

    connect(back, &QPushButton::clicked, tbPage, &QTextBrowser::backward);
    connect(forward, &QPushButton::clicked, tbPage, &QTextBrowser::forward);
    connect(tbPage, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
    connect(tbPage, &QTextBrowser::forwardAvailable, forward, &QPushButton::setEnabled);
    connect(contents, &QPushButton::clicked, this, &HelpWindow::showContents);
    connect(edSearch, &QLineEdit::textChanged, this, &HelpWindow::edSearchChange);
    // Each result keeps its page's qrc URL under UserRole. A click or an activation loads that
    // page into the browser and so into its history.
    const auto openFound = [this](QListWidgetItem* item) { tbPage->setSource(QUrl(item->data(Qt::UserRole).toString())); };
    connect(lbFound, &QListWidget::itemActivated, this, openFound);
    connect(lbFound, &QListWidget::itemClicked, this, openFound);
    back->setEnabled(false);
    forward->setEnabled(false);
}

HelpWindow& HelpWindow::instance()
{
    // The QPointer goes null if the window is deleted, and the next call then builds a new one.
    // The window has no parent, so it is a top-level dialog.
    static QPointer<HelpWindow> window;
    if (!window)
        window = new HelpWindow;
    return *window;
}

bool HelpWindow::hasPage(int context)
{
    initHelpResources();
    return context > 0 && QFile::exists(pageOf(context));
}

bool HelpWindow::showContext(int context)
{
    if (!hasPage(context))
        return false; // a context without a page shows nothing, without a word
    tbPage->setSource(QUrl(kFolder + QStringLiteral("%1.html").arg(context)));
    show();
    raise();
    activateWindow();
    return true;
}

int HelpWindow::contextOf(const QWidget* widget)
{
    // The first widget that has the property decides, even when its value is 0. In the inquiry
    // card, a control inside gbAnswer finds 1280 before the result tab's 1270 and the card's 1250.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant v = w->property("helpContext");
        if (v.isValid())
            return v.toInt();
    }
    return 0;
}

void HelpWindow::installF1()
{
    static F1Filter* filter = nullptr;
    if (!filter) {
        filter = new F1Filter(qApp);
        qApp->installEventFilter(filter);
    }
}

void HelpWindow::showContents()
{
    tbPage->setSource(QUrl(kFolder + QStringLiteral("index.html")));
    show();
    raise();
}

void HelpWindow::edSearchChange(const QString& text)
{
    lbFound->clear();
    const QString needle = text.trimmed();
    lbFound->setVisible(!needle.isEmpty());
    if (needle.isEmpty())
        return;
    // Every change rereads all html pages under ":/help" and tests their tag-free text, ignoring
    // letter case. A page that cannot be opened is skipped.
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
        auto* item = new QListWidgetItem(title.match(html).captured(1), lbFound);
        // The iterator yields ":/help/name.html"; the "qrc" prefix turns that into
        // "qrc:/help/name.html", the URL form the browser loads.
        item->setData(Qt::UserRole, QStringLiteral("qrc") + path);
    }
    // Results are sorted by title. The not-found line is added after sorting, and only when the
    // list is empty.
    lbFound->sortItems();
    if (lbFound->count() == 0)
        new QListWidgetItem(QStringLiteral("Ничего не найдено"), lbFound);
}

} // namespace velmora
