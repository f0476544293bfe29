/*
 * Implements the all-years search dialog. btnFindClick and refreshResults both go through run,
 * which queries the full-text index for at most kLimit results, fills the result list and sets the
 * status line. run remembers the text it was given, so refreshResults can repeat the search later
 * and put the cursor back on the same inquiry. Opening a result is passed straight on as
 * openInquiry. rebuildIndex is a separate static command that asks first, rebuilds the index with
 * a progress window and reports success.
 */
#include "ui/journal/SearchAllForm.h"

#include "data/DataModule.h"
#include "data/search/InquirySearch.h"
#include "ui/Desktop.h"
#include "ui/Guard.h"
#include "ui/card/InquiryRefList.h"
#include "ui/widgets/ProgressWindow.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

SearchAllForm::SearchAllForm(DataModule* dm, QWidget* parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("SearchAllForm"));
    setWindowTitle(QStringLiteral("Поиск по всем годам"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setProperty("helpContext", 1245);

    auto* hint = new QLabel(QStringLiteral("Слова из номера, заявителя, адреса, содержания, телефона или примечания; "
                                           "все слова обязательны. Петров* — слова, начинающиеся с «Петров»; "
                                           "\"текст в кавычках\" — фраза целиком."),
                            this);
    hint->setWordWrap(true);
    edFind = new QLineEdit(this);
    edFind->setObjectName(QStringLiteral("edFind"));
    edFind->setClearButtonEnabled(true);
    btnFind = new QPushButton(QStringLiteral("Найти"), this);
    btnFind->setObjectName(QStringLiteral("btnFind"));
    // Find is not auto-default, so Enter in the field fires only returnPressed and does not press
    // the button a second time.
    btnFind->setAutoDefault(false);
    lblFound = new QLabel(this);
    lblFound->setObjectName(QStringLiteral("lblFound"));
    lvFound = new InquiryRefList(this);
    lvFound->setObjectName(QStringLiteral("lvFound"));
    lvFound->setMinimumSize(900, 320);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* close = buttons->addButton(QStringLiteral("Закрыть"), QDialogButtonBox::RejectRole);
    // Close is not auto-default either, so Enter in the field can never close the dialog.
    close->setAutoDefault(false);
    auto* field = new QHBoxLayout;
    field->addWidget(edFind, 1);
    field->addWidget(btnFind);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(hint);
    layout->addLayout(field);
    layout->addWidget(lblFound);
    layout->addWidget(lvFound, 1);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(edFind, &QLineEdit::returnPressed, this, &SearchAllForm::btnFindClick);
    connect(btnFind, &QPushButton::clicked, this, &SearchAllForm::btnFindClick);
    // The list's own request to open an inquiry is forwarded unchanged as the dialog's signal.
    connect(lvFound, &InquiryRefList::openInquiry, this, &SearchAllForm::openInquiry);
    // The wrapped hint's height is not in the layout's minimum; never smaller than this.
    setMinimumSize(sizeHint());
}

void SearchAllForm::showAndFocus()
{
    show();
    raise();
    activateWindow();
    edFind->setFocus();
    edFind->selectAll();
}

void SearchAllForm::rebuildIndex(DataModule* dm, QWidget* parent)
{
    const QString caption = QStringLiteral("Поисковый индекс");
    Desktop& desktop = Desktop::instance();
    // Declining the question leaves the index untouched.
    if (desktop.message(parent, caption,
                        QStringLiteral("Перестроить поисковый индекс по обращениям всех лет? Другие рабочие места "
                                       "не смогут сохранять обращения, пока он строится."),
                        Desktop::Icon::Question, Desktop::Buttons::YesNo)
        != Desktop::Yes)
        return;
    ProgressWindow progress(parent, caption, QStringLiteral("Индексируются обращения всех лет..."));
    // The rebuild reports done and total counts, which are handed on to the window's step
    // function.
    const auto step = progress.step();
    // The success box appears only when guarded reports that the rebuild went through.
    if (guarded(parent, [&] { search::rebuild(dm->db(), [&](int done, int total) { step(done, total); }); }))
        desktop.message(parent, caption,
                        QStringLiteral("Поисковый индекс перестроен: обращения всех лет снова находятся поиском."),
                        Desktop::Icon::Information);
}

void SearchAllForm::btnFindClick()
{
    run(edFind->text());
    // Focus moves to the results only when there are some, so Enter can open one; when there are
    // none, focus stays in the field for new words.
    if (lvFound->topLevelItemCount() > 0)
        lvFound->setFocus();
}

void SearchAllForm::refreshResults()
{
    // The current result is identified by year and id rather than by row, because the repeated
    // search may return the rows in a different order or without this one.
    const InquiryRef current = lvFound->inquiryAt(lvFound->currentItem());
    run(m_lastText);
    for (int i = 0; i < lvFound->topLevelItemCount(); ++i) {
        const InquiryRef r = lvFound->inquiryAt(lvFound->topLevelItem(i));
        // If the inquiry no longer matches, nothing is reselected.
        if (r.year == current.year && r.id == current.id) {
            lvFound->setCurrentItem(lvFound->topLevelItem(i));
            break;
        }
    }
}

void SearchAllForm::run(const QString& text)
{
    if (!m_dm)
        return;
    // The text is stored before searching, so refreshResults repeats even a search that did not
    // complete.
    m_lastText = text;
    QList<InquiryRef> found;
    bool truncated = false;
    bool ok = false;
    {
        // The wait cursor covers only the query.
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        ok = guarded(this, [&] { found = search::find(m_dm->db(), text, kLimit, &truncated); });
        QGuiApplication::restoreOverrideCursor();
    }
    // The list is refilled even after a failure; found then keeps its empty start, so the old
    // results disappear.
    lvFound->setInquiries(found);
    // The status checks run in order: failure, text that yields no match expression, no hits, a
    // result cut at kLimit, then the plain count. For example, 500 hits with truncated set report
    // that only the latest 500 are shown.
    if (!ok)
        lblFound->setText(QStringLiteral("Поиск не выполнен."));
    else if (search::matchExpression(text).isEmpty())
        lblFound->setText(QStringLiteral("Введите слова для поиска."));
    else if (found.isEmpty())
        lblFound->setText(QStringLiteral("Ничего не найдено."));
    else if (truncated)
        lblFound->setText(QStringLiteral("Показаны %1 последних из найденных; уточните запрос.").arg(found.size()));
    else
        lblFound->setText(QStringLiteral("Найдено: %1. Enter или двойной щелчок открывает карточку.").arg(found.size()));
}

} // namespace velmora
