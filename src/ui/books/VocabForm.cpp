/*
 * Builds the reference-books dialog as a fixed-size tab widget of seven pages, each given the data
 * module, with save and close buttons under it. Every tab change goes through tabChanged, which
 * asks the page being left to store its pending row with PageHide before running PageShow on the
 * new page. m_shownTab records which page is showing, and -1 means none. Each showing of the
 * window returns to the first tab. Closing by button, Escape or the title bar first hides the
 * current page, then reads three shared lists again and asks the user to restart.
 */
#include "ui/books/VocabForm.h"

#include "data/DataModule.h"
#include "ui/Desktop.h"
#include "ui/Guard.h"
#include "ui/books/CalendarPage.h"
#include "ui/books/PriceListPage.h"
#include "ui/books/InqTypesPage.h"
#include "ui/books/OrganisationsPage.h"
#include "ui/books/RegionalPage.h"
#include "ui/card/StatusPage.h"
#include "ui/books/TopicsPage.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

namespace velmora {

VocabForm::VocabForm(DataModule* dm, QWidget* parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("VocabForm"));
    setProperty("helpContext", 1140);
    setWindowTitle(QStringLiteral("Справочники"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    pcVocab = new QTabWidget(this);
    pcVocab->setObjectName(QStringLiteral("pcVocab"));
    tshInqTypes = new InqTypesPage(dm);
    tshTopics = new TopicsPage(dm);
    tshStatus = new StatusPage(dm);
    tshOrgs = new OrganisationsPage(dm);
    tshRegional = new RegionalPage(dm);
    tshCalendar = new CalendarPage(dm);
    tshPriceList = new PriceListPage(dm);
    pcVocab->addTab(tshInqTypes, QStringLiteral("Виды обращений"));
    pcVocab->addTab(tshTopics, QStringLiteral("Темы обращений"));
    pcVocab->addTab(tshStatus, QStringLiteral("Статус заявителя"));
    pcVocab->addTab(tshOrgs, QStringLiteral("Организации"));
    pcVocab->addTab(tshRegional, QStringLiteral("Региональные"));
    pcVocab->addTab(tshCalendar, QStringLiteral("Календарь"));
    pcVocab->addTab(tshPriceList, QStringLiteral("Прейскурант"));

    btnOk = new QPushButton(QStringLiteral("Сохранить"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // Enter in a field must not store or close: both buttons are pressed on purpose only.
    for (QPushButton* b : {btnOk, btnClose}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pcVocab, 1);
    layout->addLayout(buttons);
    // A fixed dialog, large enough for the widest tab in the current font.
    const QSize hint = sizeHint();
    // The size hint is raised to at least 760×520 before the size is fixed; a hint of 700×600, for
    // example, gives 760×600.
    resize(qMax(hint.width(), 760), qMax(hint.height(), 520));
    setFixedSize(size());

    connect(pcVocab, &QTabWidget::currentChanged, this, &VocabForm::tabChanged);
    connect(btnOk, &QPushButton::clicked, this, &VocabForm::btnOkClick);
    connect(btnClose, &QPushButton::clicked, this, &VocabForm::btnCloseClick);
}

VocabForm::~VocabForm() = default;

VocabPage* VocabForm::page(int index) const
{
    // Null when the index is out of range, including -1, or when the tab is not a VocabPage, so
    // callers can pass m_shownTab as it stands.
    return qobject_cast<VocabPage*>(pcVocab->widget(index));
}

void VocabForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    FormShow();
}

void VocabForm::FormShow()
{
    // Changing the index emits currentChanged, so tabChanged leaves the old page and shows the
    // first one; returning here keeps PageShow from running twice.
    if (pcVocab->currentIndex() != 0) {
        pcVocab->setCurrentIndex(0); // runs the leave and show steps
        return;
    }
    // Already on the first tab, no signal comes. After a close, m_shownTab is -1, so PageShow runs
    // here again.
    if (m_shownTab != 0) {
        m_shownTab = 0;
        tshInqTypes->PageShow();
    }
}

void VocabForm::tabChanged(int index)
{
    if (index == m_shownTab)
        return;
    // If the page being left refuses, the tab widget is put back with its signals blocked, so
    // tabChanged is not re-entered and m_shownTab stays unchanged.
    if (VocabPage* left = page(m_shownTab); left && !left->PageHide()) {
        // The row could not be stored: stay with it rather than lose it.
        const QSignalBlocker block(pcVocab);
        pcVocab->setCurrentIndex(m_shownTab);
        return;
    }
    // For example, moving from tab 2 to tab 4 after tab 2's PageHide succeeded sets m_shownTab to
    // 4 and then runs tab 4's PageShow.
    m_shownTab = index;
    if (VocabPage* shown = page(index))
        shown->PageShow();
}

void VocabForm::btnOkClick()
{
    // These four pages get PageSave on every click, in this order, whichever tab is current. The
    // regional page is saved only when it is in front, and this method does not call PageSave on
    // the calendar or price list.
    for (VocabPage* p : std::initializer_list<VocabPage*>{tshInqTypes, tshStatus, tshTopics, tshOrgs})
        p->PageSave();
    if (pcVocab->currentWidget() == tshRegional)
        tshRegional->PageSave();
}

void VocabForm::btnCloseClick()
{
    // Pending edits are stored before the lists are read again, so the lists see them; a row
    // the database refused keeps the window open with it.
    if (VocabPage* current = page(m_shownTab); current && !current->PageHide())
        return;
    // With no page counted as shown, the next FormShow runs the first page's PageShow even if the
    // tab index is still 0.
    m_shownTab = -1;
    guarded(this, [this] {
        for (Dataset* list : {m_dm->zITypes, m_dm->zStatus, m_dm->zTopics})
            list->refresh();
    });
    Desktop::instance().message(this, QStringLiteral("Справочники"),
                                QStringLiteral("Чтобы применить все изменения перезапустите программу"),
                                Desktop::Icon::Information);
    // QDialog::reject is called directly, because this class's reject would call btnCloseClick
    // again.
    QDialog::reject();
}

void VocabForm::reject()
{
    btnCloseClick();
}

} // namespace velmora
