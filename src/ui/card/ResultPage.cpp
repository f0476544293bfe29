/*
 * Builds the card's result tab from a designer form, binds its boxes to fields of the inquiry row
 * through the card's binder, and drives the making of the answer letter. applyTemplateRule lets
 * the result box gate the template box and the answer button; it runs at construction, on every
 * result change, and when the card is ready or the page is entered. Leaving the result box empty
 * writes 0 to result_id. Entering the template box asks for the templates that fit the inquiry's
 * topic, result and type, and may preselect the first one. Both answer buttons post the inquiry
 * first, because the answer file's name comes from the stored row, and then create, copy or open
 * that file through Desktop.
 */
#include "ui/card/ResultPage.h"
#include "ui_ResultPage.h"

#include "answers/AnswerDocuments.h"
#include "answers/AttachedDocuments.h"
#include "answers/TemplateStore.h"
#include "data/DataModule.h"
#include "data/journal/InquiryCodes.h"
#include "ui/card/CardWidgets.h"
#include "ui/widgets/DataBinder.h"
#include "ui/widgets/DateBox.h"
#include "ui/Desktop.h"
#include "ui/Guard.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

namespace velmora {

using namespace card;

ResultPage::ResultPage(CardContext& card, QWidget* parent) : QWidget(parent), m_card(card)
{
    // The layout is ResultPage.ui; what depends on data or the font is set here.
    Ui::ResultPage ui;
    // setupUi parents every widget to this page; the local Ui object only holds the pointers,
    // which are copied into members below so they outlive it.
    ui.setupUi(this);
    gbResult = ui.gbResult;
    lblResult = ui.lblResult;
    cbResult = ui.cbResult;
    lblSentNum = ui.lblSentNum;
    edSentNum = ui.edSentNum;
    lblSentDate = ui.lblSentDate;
    edSentDate = ui.edSentDate;
    lblNotesEx = ui.lblNotesEx;
    edNotesEx = ui.edNotesEx;
    lblSentBy = ui.lblSentBy;
    cbSentBy = ui.cbSentBy;
    lblConsider = ui.lblConsider;
    cbConsider = ui.cbConsider;
    gbAnswer = ui.gbAnswer;
    lblTemplate = ui.lblTemplate;
    cbTemplate = ui.cbTemplate;
    btnAnswer = ui.btnAnswer;
    lblBrowse = ui.lblBrowse;
    btnBrowse = ui.btnBrowse;

    // The stored keys of the two lists are their positions from 1.
    const char* const sentBy[] = {"устно", "письменно (почтой)", "электронной почтой", "оба способа"};
    // Four labels give the keys 1 to 4, so key 0 stays free for the cleared state that eventFilter
    // writes.
    for (int i = 0; i < 4; ++i)
        cbSentBy->addItem(QString::fromUtf8(sentBy[i]), i + 1);
    // The consideration list uses the same scheme: the item at position i stores i + 1, so the
    // third entry stores 3 in docs_count.
    const QStringList considered = codes::considerations();
    for (int i = 0; i < considered.size(); ++i)
        cbConsider->addItem(considered[i], i + 1);
    // Five text lines plus 12 pixels: with a 16-pixel line spacing the box is 16 * 5 + 12 = 92
    // pixels high.
    edNotesEx->setFixedHeight(edNotesEx->fontMetrics().lineSpacing() * 5 + 12);
    // No choice may stay stuck once made: Delete or Backspace clears a list box.
    for (QComboBox* c : {cbResult, cbSentBy, cbConsider})
        c->installEventFilter(this);

    DataBinder* b = m_card.binder;
    DataModule* dm = m_card.dm;
    b->bindLookup(cbResult, QStringLiteral("result_id"), dm->zResults, QStringLiteral("id"), QStringLiteral("result_name"));
    b->bindLineEdit(edSentNum, QStringLiteral("sent_num"));
    b->bindDateEdit(edSentDate, QStringLiteral("result_date"));
    b->bindPlainText(edNotesEx, QStringLiteral("notes_exec"));
    b->bindComboKey(cbSentBy, QStringLiteral("sentby_id"));
    b->bindComboKey(cbConsider, QStringLiteral("docs_count"));
    // cbTemplateEnter reads this same dm->zTemplates right after asking TemplateStore for
    // templates that fit the row, so the choices depend on the current inquiry.
    b->bindLookup(cbTemplate, QStringLiteral("template_id"), dm->zTemplates, QStringLiteral("id"),
                  QStringLiteral("template_name"));

    // Only the enabled state follows the result at once; writing 0 for an empty result waits until
    // the box is left (cbResultExit).
    connect(cbResult, &QComboBox::currentIndexChanged, this, &ResultPage::cbResultChange);
    connect(btnAnswer, &QPushButton::clicked, this, &ResultPage::btnAnswerClick);
    connect(btnBrowse, &QPushButton::clicked, this, &ResultPage::btnBrowseClick);
    // Sets the starting enabled state before any row is shown; cardReady and pageEntered repeat it
    // once data is there.
    applyTemplateRule();
}

QList<CardPart::FocusHook> ResultPage::focusHooks()
{
    // Each hook pairs a box with two optional callbacks; each box here fills only one of them and
    // leaves the other empty.
    return {
        {cbResult, [this] { cbResultExit(); }, {}},
        {cbTemplate, {}, [this] { cbTemplateEnter(); }},
    };
}

void ResultPage::applyTemplateRule()
{
    // The text decides, not the index: a box cleared with Delete has index -1 and empty text, so
    // both controls are disabled at once.
    const bool chosen = !cbResult->currentText().isEmpty();
    cbTemplate->setEnabled(chosen);
    btnAnswer->setEnabled(chosen);
}

void ResultPage::cbResultChange()
{
    applyTemplateRule();
}

void ResultPage::cbResultExit()
{
    Dataset* inquiry = m_card.zInquiry;
    // Does nothing while the card isn't shown, or once a result is chosen.
    if (!m_card.shown || !cbResult->currentText().isEmpty())
        return;
    // No current row and no edit in progress: there is no record to write to.
    if (!inquiry->isEditing() && inquiry->recNo() < 0)
        return;
    // The row already holds 0, so it isn't written again; a null result_id is still rewritten as
    // 0.
    if (!inquiry->isNull(QStringLiteral("result_id")) && inquiry->integer(QStringLiteral("result_id")) == 0)
        return;
    guarded(this, [&] { inquiry->setValue(QStringLiteral("result_id"), 0); });
}

void ResultPage::cbTemplateEnter()
{
    if (!m_card.shown)
        return;
    guarded(this, [&] {
        Dataset* inquiry = m_card.zInquiry;
        // The arguments are read from the row itself, so the list matches its current topic,
        // result and inquiry_type.
        TemplateStore(*m_card.dm)
            .OpenAnswerTemplatesFor(inquiry->integer(QStringLiteral("topic_id")),
                                    inquiry->integer(QStringLiteral("result_id")),
                                    inquiry->integer(QStringLiteral("inquiry_type")));
        // No letter chosen yet (an answer taken from a file stores 0): the one made for this
        // kind and result comes first and is taken; the clerk may choose another.
        Dataset* list = m_card.dm->zTemplates;
        // Only a null template_id is filled; a stored 0 is not null, so it is kept, and so is any
        // real choice.
        if (!list->isEmpty() && inquiry->isNull(QStringLiteral("template_id")))
            inquiry->setValue(QStringLiteral("template_id"), list->idAt(0));
    });
    // The list drops down by itself, also when the box is reached with Tab.
    QTimer::singleShot(0, cbTemplate, [this] {
        // Deferred by one event-loop turn so the focus change has finished first; the checks skip
        // the popup if the focus has already moved on, the box is disabled or its list is already
        // open.
        if (cbTemplate->hasFocus() && cbTemplate->isEnabled() && !cbTemplate->view()->isVisible())
            cbTemplate->showPopup();
    });
}

void ResultPage::btnAnswerClick()
{
    // The button can be enabled while no template is picked, so this stops it before the row is
    // stored.
    if (cbTemplate->currentText().isEmpty()) {
        Desktop::instance().message(this, QStringLiteral("Не указан шаблон для создания ответа"),
                                    QStringLiteral("Пожалуйста, выберите шаблон из списка доступных шаблонов."),
                                    Desktop::Icon::Information, Desktop::Buttons::Ok);
        return;
    }
    // The file is named by the stored number: store first.
    if (!m_card.postInquiry())
        return;
    guarded(this, [&] {
        AnswerDocuments docs(*m_card.dm);
        // Whether this file already exists decides between asking the clerk and creating the
        // answer straight away.
        QString path = docs.AnswerFileName(false);
        bool create = true;
        if (QFileInfo::exists(path)) {
            const int answer = Desktop::instance().message(
                this, QStringLiteral("Ответ уже был создан ранее"),
                QStringLiteral("Нажмите «ДА», чтобы создать новый ответ, «НЕТ» — чтобы открыть существующий"),
                Desktop::Icon::Information, Desktop::Buttons::YesNo);
            // Yes removes the old file and makes a new one; No opens the existing path unchanged.
            create = answer == Desktop::Yes;
            if (create)
                QFile::remove(path);
        }
        if (create)
            path = docs.CreateAnswer();
        Desktop::instance().openDocumentOrTell(this, path);
    });
}

void ResultPage::btnBrowseClick()
{
    // Posts first, as btnAnswerClick does, because the target name comes from the stored row.
    if (!m_card.postInquiry())
        return;
    guarded(this, [&] {
        // The answer's own path: the chosen file is copied here, not opened where it lies.
        const QString path = AnswerDocuments(*m_card.dm).AnswerFileName(false);
        if (QFileInfo::exists(path)) {
            const int answer = Desktop::instance().message(
                this, QStringLiteral("Ответ уже был создан ранее"),
                QStringLiteral("Нажмите «ДА», чтобы создать новый ответ, «НЕТ» — чтобы открыть существующий"),
                Desktop::Icon::Information, Desktop::Buttons::YesNo);
            if (answer != Desktop::Yes) {
                Desktop::instance().openDocumentOrTell(this, path);
                return;
            }
            // The old answer is replaced only by the copy of a chosen file, so cancelling the
            // picker below keeps it.
        }
        const QString source =
            Desktop::instance().chooseOpenFile(this, QStringLiteral("Выбрать файл ответа"), QString(), kDocumentFilter);
        // A cancelled picker copies nothing and opens nothing.
        if (source.isEmpty())
            return;
        AnswerFromFile(*m_card.dm, source, path);
        // Opens the answer's path, not the source file that was chosen.
        Desktop::instance().openDocumentOrTell(this, path);
    });
}

bool ResultPage::eventFilter(QObject* watched, QEvent* event)
{
    // Keys are ignored while the card isn't shown.
    if (event->type() == QEvent::KeyPress && m_card.shown) {
        auto* combo = qobject_cast<QComboBox*>(watched);
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (combo && (key == Qt::Key_Delete || key == Qt::Key_Backspace)
            && (combo == cbResult || combo == cbSentBy || combo == cbConsider)) {
            // Index -1 leaves the box empty; for cbResult this fires cbResultChange, which
            // disables the template controls.
            combo->setCurrentIndex(-1);
            // The result is stored when the box is left; the other two lists at once.
            if (combo != cbResult)
                guarded(this, [&] { m_card.zInquiry->setValue(m_card.binder->boundField(combo), 0); });
            // The key is swallowed so the combo box doesn't handle it as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace velmora
