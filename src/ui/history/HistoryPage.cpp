/*
 * Builds the card's history tab and keeps it in step with the inquiry dataset. State changes,
 * resets and moves to another record only enable or disable the tab. A row change, or switching to
 * this tab, re-reads the list, and only while this tab is the current one. reload skips records
 * that are closed, have no position or are being inserted, the same test updateTab uses.
 */
#include "ui/history/HistoryPage.h"

#include "data/history/ChangeHistory.h"
#include "data/DataModule.h"
#include "data/history/HistoryText.h"
#include "ui/Guard.h"

#include <QLabel>
#include <QListWidget>
#include <QTabWidget>
#include <QVBoxLayout>

namespace velmora {

HistoryPage::HistoryPage(DataModule* dm, QTabWidget* tabs) : QWidget(tabs), m_dm(dm), m_tabs(tabs)
{
    setObjectName(QStringLiteral("tabHistory"));
    lvHistory = new QListWidget(this);
    lvHistory->setObjectName(QStringLiteral("lvHistory"));
    lvHistory->setWordWrap(true);
    lvHistory->setAlternatingRowColors(true);
    lvHistory->setSelectionMode(QAbstractItemView::SingleSelection);
    // The card's size comes from its other tabs; the list takes what they leave.
    lvHistory->setMinimumSize(200, 100);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Изменения обращения, последние сверху:"), this));
    layout->addWidget(lvHistory);
    // The page adds itself to the tabs, so constructing it is enough to make it appear.
    tabs->addTab(this, QStringLiteral("История"));

    Dataset* q = m_dm->zInquiry;
    // Both signals only re-check whether the tab can be used; neither reads the list.
    for (auto sig : {&Dataset::stateChanged, &Dataset::reset})
        connect(q, sig, this, [this] { updateTab(); });
    connect(q, &Dataset::currentChanged, this, [this] { updateTab(); });
    connect(q, &Dataset::rowChanged, this, [this] {
        if (isShown())
            reload();
    });
    connect(tabs, &QTabWidget::currentChanged, this, [this] {
        if (isShown())
            reload();
    });
    updateTab();
}

bool HistoryPage::isShown() const
{
    return m_tabs->currentWidget() == this;
}

void HistoryPage::updateTab()
{
    const Dataset* q = m_dm->zInquiry;
    // A new record that has not been posted has no stored id to look its history up by, so the tab
    // stays disabled for it.
    const bool stored = q->isOpen() && q->recNo() >= 0 && q->state() != Dataset::State::Insert;
    m_tabs->setTabEnabled(m_tabs->indexOf(this), stored);
    if (!stored)
        lvHistory->clear();
}

void HistoryPage::reload()
{
    // Cleared first, so a skipped read or a failure leaves an empty list rather than the previous
    // record's lines.
    lvHistory->clear();
    const Dataset* q = m_dm->zInquiry;
    if (!q->isOpen() || q->recNo() < 0 || q->state() == Dataset::State::Insert)
        return;
    guarded(this, [&] {
        Database& db = m_dm->db();
        const HistoryText text(db);
        const auto events = history::forInquiry(db, m_dm->workingYear(), q->integer(QStringLiteral("id")));
        // Reverse order puts the newest change at the top.
        for (auto e = events.rbegin(); e != events.rend(); ++e) {
            auto* item = new QListWidgetItem(text.line(*e), lvHistory);
            // The tooltip shows the whole line when the list is too narrow for it.
            item->setToolTip(item->text());
        }
        // A placeholder line, so an empty list is not mistaken for one that failed to load.
        if (events.empty())
            new QListWidgetItem(QStringLiteral("Изменений не записано."), lvHistory);
    });
}

} // namespace velmora
