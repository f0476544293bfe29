/*
 * Builds the about dialog: a painted emblem, a bold heading, the version text and two links that
 * open through Desktop rather than through the label's own link handling. The version comes from
 * build-time macros, with fallbacks when they aren't defined, and the release date is appended
 * only if it parses. The dialog has a fixed size at least as wide as its caption needs, and a
 * mouse press anywhere on it accepts it.
 */
#include "ui/help/AboutForm.h"

#include "ui/Desktop.h"

#include <QDate>
#include <QGridLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#ifndef VELMORA_VERSION
// Fallbacks for when the build doesn't pass these macros.
#define VELMORA_VERSION "0.0"
#endif
#ifndef VELMORA_RELEASE_DATE
#define VELMORA_RELEASE_DATE ""
#endif

namespace velmora {

namespace {

// The emblem: a letter in an open folder, drawn rather than shipped as an image file.
QPixmap emblem(int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Shapes are laid out on a 64-unit grid and scaled by s: at size 96, s is 1.5, and the sheet's
    // left edge at 14 units lands at 21 pixels.
    const qreal s = size / 64.0;
    // A vertical gradient running from 20 to 58 units down, used only for the front panel.
    QLinearGradient folder(0, 20 * s, 0, 58 * s);
    folder.setColorAt(0, QColor(0xf2, 0xc1, 0x4e));
    folder.setColorAt(1, QColor(0xd9, 0x97, 0x1e));
    QPainterPath back;
    back.addRoundedRect(QRectF(6 * s, 16 * s, 52 * s, 40 * s), 4 * s, 4 * s);
    p.fillPath(back, QColor(0xc9, 0x86, 0x1a));
    // Drawn after the back and before the front, so the sheet sits between them and its part below
    // 28 units is hidden.
    QPainterPath paper;
    paper.addRect(QRectF(14 * s, 8 * s, 36 * s, 34 * s));
    p.fillPath(paper, Qt::white);
    p.setPen(QPen(QColor(0x35, 0x5f, 0x9e), 2 * s));
    for (int i = 0; i < 4; ++i)
        p.drawLine(QPointF(19 * s, (15 + 6 * i) * s), QPointF(45 * s, (15 + 6 * i) * s));
    QPainterPath front;
    front.moveTo(4 * s, 28 * s);
    front.lineTo(60 * s, 28 * s);
    front.lineTo(56 * s, 58 * s);
    front.lineTo(8 * s, 58 * s);
    front.closeSubpath();
    p.fillPath(front, folder);
    return pm;
}

QLabel* link(QWidget* parent, const QString& href, const QString& text)
{
    // The text is HTML-escaped but the href isn't; both go into a rich-text label.
    auto* l = new QLabel(QStringLiteral("<a href=\"%1\">%2</a>").arg(href, text.toHtmlEscaped()), parent);
    l->setTextFormat(Qt::RichText);
    // Makes the link reachable by mouse and keyboard; external opening stays off, so activation
    // reaches only the linkActivated handler below.
    l->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    return l;
}

} // namespace

QString AboutForm::versionText()
{
    const QString date = QString::fromLatin1(VELMORA_RELEASE_DATE);
    // A date not in yyyy-MM-dd form gives an invalid QDate, and the suffix is then left off; a
    // valid one is shown as dd.MM.yyyy.
    const QDate d = QDate::fromString(date, QStringLiteral("yyyy-MM-dd"));
    return QString::fromLatin1(VELMORA_VERSION)
        + (d.isValid() ? QStringLiteral(" от ") + d.toString(QStringLiteral("dd.MM.yyyy")) : QString());
}

const char* AboutForm::webSite() { return "https://velmora.org"; }
const char* AboutForm::email() { return "support@velmora.org"; }

AboutForm::AboutForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutForm"));
    setWindowTitle(QStringLiteral("О программе «Velmora»"));
    // Drops the title bar's context-help button.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto* picture = new QLabel(this);
    picture->setPixmap(emblem(96));
    auto* heading = new QLabel(QStringLiteral("Программа\n«Velmora»"), this);
    QFont big = heading->font();
    // 1.6 times the inherited size: 9 pt becomes 14.4 pt.
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    heading->setFont(big);
    lblVersion = new QLabel(versionText(), this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblSite = link(this, QString::fromLatin1(webSite()), QString::fromLatin1(webSite()));
    lblSite->setObjectName(QStringLiteral("lblSite"));
    lblMail = link(this, QStringLiteral("mailto:") + QString::fromLatin1(email()), QString::fromLatin1(email()));
    lblMail->setObjectName(QStringLiteral("lblMail"));
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));

    auto* facts = new QGridLayout;
    facts->addWidget(new QLabel(QStringLiteral("Версия:"), this), 0, 0);
    facts->addWidget(lblVersion, 0, 1);
    facts->addWidget(new QLabel(QStringLiteral("Web-сайт:"), this), 1, 0);
    facts->addWidget(lblSite, 1, 1);
    facts->addWidget(new QLabel(QStringLiteral("E-mail:"), this), 2, 0);
    facts->addWidget(lblMail, 2, 1);
    auto* top = new QHBoxLayout;
    top->addWidget(picture, 0, Qt::AlignTop);
    auto* right = new QVBoxLayout;
    right->addWidget(heading);
    right->addLayout(facts);
    top->addLayout(right, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(btnOk, 0, Qt::AlignRight);
    // Wide enough for the window manager to show the whole caption.
    const QSize hint = sizeHint();
    // Integer arithmetic: a 300-pixel caption gives 300 * 13 / 10 + 120 = 510 pixels.
    const int caption = fontMetrics().horizontalAdvance(windowTitle() + QStringLiteral(" — Velmora")) * 13 / 10 + 120;
    // Only the width is widened; the height stays the layout's hint.
    setFixedSize(qMax(hint.width(), caption), hint.height());

    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    for (QLabel* l : {lblSite, lblMail})
        connect(l, &QLabel::linkActivated, this, [](const QString& url) { Desktop::instance().openUrl(url); });
}

void AboutForm::mousePressEvent(QMouseEvent* e)
{
    // The base handler runs first, then any press closes the dialog as accepted, just as OK does.
    QDialog::mousePressEvent(e);
    accept();
}

} // namespace velmora
