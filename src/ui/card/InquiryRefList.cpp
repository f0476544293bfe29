/*
 * Lists inquiry references in a flat tree widget and shows a single one read-only in a dialog.
 * setInquiries keeps a copy of the given list and stores each row's list index in the Year column
 * under Qt::UserRole. inquiryAt uses that index to map an item back to the reference as it was
 * listed. Activating a row emits openInquiry with that reference's year and id. The subject column
 * is painted by a delegate that renders highlighted HTML built from the reference's subjectMarks.
 * EarlierInquiriesForm puts such a list in a dialog and answers openInquiry by opening an
 * InquiryPreview on the current item's reference.
 */
#include "ui/card/InquiryRefList.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QVBoxLayout>

namespace velmora {

namespace {

// The order matches the header labels set in the constructor and the cell strings built in
// setInquiries. ColumnCount closes the range that the constructor's resize loop walks.
enum Column { Year, Number, Date, Applicant, Subject, Result, ColumnCount };
// Holds the subject's marked HTML. It is kept apart from Qt::UserRole, which the Year column uses
// for the row's list index. When this role is empty, the delegate paints the plain text.
constexpr int kMarkedRole = Qt::UserRole + 1;

// Each CR and LF becomes a space, so a multi-line value fits a single row. The length stays the
// same, so "a\r\nb" becomes "a  b" with two spaces. The text is taken by value, so the caller's
// string is untouched.
QString oneLine(QString text)
{
    text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

// The subject as rich text with its matched words on a highlight.
QString markedHtml(const InquiryRef& r)
{
    // oneLine swaps characters one for one, so mark offsets into r.subject still point at the same
    // characters here.
    const QString text = oneLine(r.subject);
    QString html;
    int at = 0;
    for (const auto& [start, length] : r.subjectMarks) {
        // A mark is skipped when it starts before the end of the previous kept mark or runs past
        // the text. Marks therefore take effect only in ascending, non-overlapping order. With
        // marks (2,3) and (4,2), the first sets at to 5, so the second is dropped.
        if (start < at || start + length > text.size())
            continue;
        // The plain stretch and the marked stretch are escaped separately, so the only tags in the
        // result are the highlight span added here.
        html += text.mid(at, start - at).toHtmlEscaped();
        html += QStringLiteral("<span style=\"background-color:#ffe27a; color:#000000\"><b>") + text.mid(start, length).toHtmlEscaped()
            + QStringLiteral("</b></span>");
        at = start + length;
    }
    // The text after the last kept mark, escaped. With no usable marks, this is the whole escaped
    // subject.
    return html + text.mid(at).toHtmlEscaped();
}

// Paints a cell's rich text on one line (no wrapping; what does not fit is cut).
class MarkedTextDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The item's background, selection and focus are drawn by the style with the text removed. The
    // HTML is then laid out in a QTextDocument and drawn inside the style's text rectangle.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QString html = index.data(kMarkedRole).toString();
        if (html.isEmpty()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        // Without clearing, the style would draw the plain subject beneath the rich text.
        opt.text.clear();
        QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
        // The rectangle where the style would put plain text, so marked rows line up with the
        // other cells.
        const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
        QTextDocument doc;
        doc.setDocumentMargin(0);
        doc.setDefaultFont(opt.font);
        // Without NoWrap, a long subject would break into lines that the uniform row height cannot
        // show. The clip rectangle below cuts it instead.
        QTextOption wrap;
        wrap.setWrapMode(QTextOption::NoWrap);
        doc.setDefaultTextOption(wrap);
        doc.setHtml(html);
        painter->save();
        painter->setClipRect(area);
        // The document starts 2 pixels in from the left and is centred vertically. An area 20
        // pixels high with a 16-pixel document is shifted down by 2.
        painter->translate(area.left() + 2, area.top() + (area.height() - doc.size().height()) / 2);
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette = opt.palette;
        // On selected rows the text takes the highlighted-text colour so the unmarked words stay
        // readable. The highlight span sets its own colours.
        context.palette.setColor(QPalette::Text, opt.state & QStyle::State_Selected
                                                     ? opt.palette.color(QPalette::HighlightedText)
                                                     : opt.palette.color(QPalette::Text));
        doc.documentLayout()->draw(painter, context);
        painter->restore();
    }
};

// An invalid date yields an empty string. It shows as a blank cell in the list and as a dash in
// the preview.
QString shownDate(const QDate& d)
{
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

} // namespace

InquiryRefList::InquiryRefList(QWidget* parent) : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setHeaderLabels({QStringLiteral("Год"), QStringLiteral("Номер"), QStringLiteral("Дата"), QStringLiteral("Заявитель"),
                     QStringLiteral("Содержание"), QStringLiteral("Результат")});
    // Only the subject column gets the marking delegate. The other columns keep the default
    // painting.
    setItemDelegateForColumn(Subject, new MarkedTextDelegate(this));
    QHeaderView* h = header();
    h->setStretchLastSection(false);
    // Only Subject stretches, and last-section stretching is off, so Result keeps its fixed width
    // while the subject takes any spare room.
    for (int c = 0; c < ColumnCount; ++c)
        h->setSectionResizeMode(c, c == Subject ? QHeaderView::Stretch : QHeaderView::Interactive);
    // These widths come from sample strings measured in the widget's font, plus 16 pixels, so they
    // follow the font size.
    setColumnWidth(Year, fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 16);
    setColumnWidth(Number, fontMetrics().horizontalAdvance(QStringLiteral("ТТ0000/0")) + 16);
    setColumnWidth(Date, fontMetrics().horizontalAdvance(QStringLiteral("00.00.00000")) + 16);
    setColumnWidth(Applicant, 220);
    setColumnWidth(Result, 140);
    // A reference with year 0, such as the default one that inquiryAt returns for an unknown item,
    // emits nothing.
    connect(this, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        const InquiryRef r = inquiryAt(item);
        if (r.year != 0)
            Q_EMIT openInquiry(r.year, r.id);
    });
}

void InquiryRefList::setInquiries(const QList<InquiryRef>& list)
{
    // Old items are removed before m_list is replaced, so no item is left holding an index into
    // the new list.
    clear();
    m_list = list;
    QList<QTreeWidgetItem*> items;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const InquiryRef& r = list[i];
        auto* item = new QTreeWidgetItem({QString::number(r.year), r.number, shownDate(r.date), oneLine(r.applicant),
                                          oneLine(r.subject), r.result});
        // The list index is stored rather than the reference itself. inquiryAt reads it back and
        // range-checks it against m_list.
        item->setData(Year, Qt::UserRole, int(i));
        // Rows without marks leave kMarkedRole empty, and the delegate paints them normally.
        if (!r.subjectMarks.isEmpty())
            item->setData(Subject, kMarkedRole, markedHtml(r));
        // The tooltips carry the original text with its line breaks, which the cells flatten.
        item->setToolTip(Subject, r.subject);
        item->setToolTip(Applicant, r.applicant);
        items << item;
    }
    addTopLevelItems(items);
    // The first row is made current so that Enter works at once and currentItem is not null when
    // the list has rows.
    if (!items.isEmpty())
        setCurrentItem(items.first());
}

InquiryRef InquiryRefList::inquiryAt(const QTreeWidgetItem* item) const
{
    // A null item, or an index outside m_list, yields a default InquiryRef. A null item gives -1,
    // which fails the range check.
    const int i = item ? item->data(Year, Qt::UserRole).toInt() : -1;
    return i >= 0 && i < m_list.size() ? m_list[i] : InquiryRef{};
}

InquiryPreview::InquiryPreview(const InquiryRef& r, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("InquiryPreview"));
    setWindowTitle(QStringLiteral("Обращение %1 от %2").arg(r.number, shownDate(r.date)));
    setProperty("helpContext", 1255);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* form = new QFormLayout;
    const auto line = [&](const QString& caption, const QString& value) {
        // An empty value is shown as a dash. A value is escaped because QLabel may treat text that
        // looks like markup as rich text.
        auto* l = new QLabel(value.isEmpty() ? QStringLiteral("—") : value.toHtmlEscaped(), this);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        l->setWordWrap(true);
        form->addRow(caption, l);
    };
    line(QStringLiteral("Номер:"), r.number);
    line(QStringLiteral("Дата регистрации:"), shownDate(r.date));
    line(QStringLiteral("Заявитель:"), r.applicant);
    line(QStringLiteral("Адрес:"), r.address);
    // An empty result is shown as the words for "not executed".
    line(QStringLiteral("Результат:"), r.result.isEmpty() ? QStringLiteral("не исполнено") : r.result);
    const auto text = [&](const QString& caption, const QString& value, const char* name) {
        auto* box = new QPlainTextEdit(value, this);
        box->setObjectName(QLatin1String(name));
        box->setReadOnly(true);
        // Each text box is at least four text lines high, so short or empty fields still look like
        // boxes.
        box->setMinimumHeight(fontMetrics().height() * 4);
        form->addRow(caption, box);
    };
    text(QStringLiteral("Содержание:"), r.subject, "edSubject");
    text(QStringLiteral("Подробно:"), r.content, "edContent");
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Закрыть"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form, 1);
    layout->addWidget(buttons);
    resize(560, 420);
    setMinimumSize(sizeHint()); // wrapped lines are not in the layout's minimum
}

EarlierInquiriesForm::EarlierInquiriesForm(const QString& applicant, const QList<InquiryRef>& list, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("EarlierInquiriesForm"));
    setWindowTitle(QStringLiteral("Прежние обращения"));
    setProperty("helpContext", 1255);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // The applicant is escaped for the same rich-text reason as the preview's labels. The count is
    // the size of the list given.
    auto* head = new QLabel(QStringLiteral("Прежние обращения заявителя «%1»: %2. Двойной щелчок или Enter показывает "
                                           "обращение.")
                                .arg(applicant.toHtmlEscaped())
                                .arg(list.size()),
                            this);
    head->setWordWrap(true);
    lvEarlier = new InquiryRefList(this);
    lvEarlier->setObjectName(QStringLiteral("lvEarlier"));
    lvEarlier->setInquiries(list);
    lvEarlier->setMinimumSize(820, 240);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Закрыть"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(head);
    layout->addWidget(lvEarlier, 1);
    layout->addWidget(buttons);
    setMinimumSize(sizeHint()); // the wrapped heading is not in the layout's minimum
    // The preview is built from the list's current item, not from the year and id that the signal
    // carries.
    connect(lvEarlier, &InquiryRefList::openInquiry, this, [this] {
        InquiryPreview preview(lvEarlier->inquiryAt(lvEarlier->currentItem()), this);
        // The preview lives on the stack and is destroyed when it closes. Each activation shows a
        // fresh dialog.
        preview.exec();
    });
}

} // namespace velmora
