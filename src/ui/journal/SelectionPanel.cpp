/*
 * Builds the side panel that selects journal rows by a period and by the checked values of one
 * parameter. Choosing a parameter loads its values from the data module's lookup list and keeps
 * their ids in m_selectIds, row for row. Отобрать gathers the checked ids together with the period
 * and dates into the journal condition named sel. The panel starts hidden, and Закрыть only emits
 * closed and hides it.
 */
#include "ui/journal/SelectionPanel.h"

#include "data/DataModule.h"
#include "data/journal/JournalFilters.h"
#include "ui/widgets/DateBox.h"
#include "ui/Guard.h"
#include "ui/journal/JournalCondition.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

namespace {

const char* const kSelectionItems[] = {"Отв. исполнитель", "Тема запроса", "Категория", "Статус заявителя",
                                       "Результат ответа", "Ответ дан"};
// Maps a parameter's position in kSelectionItems to the lookup list number passed to LookupList;
// here each position is its own number.
const int kSelectionLookup[] = {0, 1, 2, 3, 4, 5};

} // namespace

SelectionPanel::SelectionPanel(const QDate& today, QWidget* parent) : QWidget(parent)
{
    setProperty("helpContext", 1290);
    setObjectName(QStringLiteral("pSelect"));
    setMinimumWidth(230);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 4, 0);
    cbPeriod = new QComboBox(this);
    cbPeriod->setObjectName(QStringLiteral("cbPeriod"));
    cbPeriod->addItems({QStringLiteral("поступившие"), QStringLiteral("исполненные"), QStringLiteral("без учёта даты")});
    dtDateStart = new DateBox(this);
    dtDateStart->setObjectName(QStringLiteral("dtDateStart"));
    dtDateEnd = new DateBox(this);
    dtDateEnd->setObjectName(QStringLiteral("dtDateEnd"));
    for (DateBox* d : {dtDateStart, dtDateEnd}) {
        d->setNullable(false);
        d->setDisplayFormat(QStringLiteral("d MMMM yyyy 'г.'"));
    }
    // The default period runs from the first of January of today's year up to today.
    dtDateStart->setDate(QDate(today.year(), 1, 1));
    dtDateEnd->setDate(today);
    cbParam = new QComboBox(this);
    cbParam->setObjectName(QStringLiteral("cbParam"));
    for (const char* item : kSelectionItems)
        cbParam->addItem(QString::fromUtf8(item));
    // No parameter is chosen at first, so the value list stays empty until the user picks one.
    cbParam->setCurrentIndex(-1);
    chlValues = new QListWidget(this);
    chlValues->setObjectName(QStringLiteral("chlValues"));
    btnSelect = new QPushButton(QStringLiteral("Отобрать"), this);
    btnSelect->setObjectName(QStringLiteral("btnSelect"));
    btnReset = new QPushButton(QStringLiteral("Закрыть"), this);
    btnReset->setObjectName(QStringLiteral("btnReset"));

    l->addWidget(cbPeriod);
    l->addWidget(new QLabel(QStringLiteral("за период с"), this));
    l->addWidget(dtDateStart);
    l->addWidget(new QLabel(QStringLiteral("по"), this));
    l->addWidget(dtDateEnd);
    l->addWidget(new QLabel(QStringLiteral("Выберите параметр отбора"), this));
    l->addWidget(cbParam);
    l->addWidget(new QLabel(QStringLiteral("Отметьте  нужные значения"), this));
    l->addWidget(chlValues, 1);
    auto* b = new QHBoxLayout;
    b->addWidget(btnSelect);
    b->addWidget(btnReset);
    l->addLayout(b);
    hide();

    connect(cbPeriod, &QComboBox::currentIndexChanged, this, &SelectionPanel::cbPeriodChange);
    // activated fires only on the user's choice, so setting the index from code does not reload
    // the values.
    connect(cbParam, &QComboBox::activated, this, &SelectionPanel::cbParamChange);
    connect(btnSelect, &QPushButton::clicked, this, &SelectionPanel::btnSelectClick);
    connect(btnReset, &QPushButton::clicked, this, &SelectionPanel::btnResetClick);
}

void SelectionPanel::attach(DataModule* dm)
{
    m_dm = dm;
}

void SelectionPanel::cbPeriodChange(int index)
{
    // Index 2, the option without regard to date, disables both date boxes.
    const bool dated = index != 2;
    dtDateStart->setEnabled(dated);
    dtDateEnd->setEnabled(dated);
}

void SelectionPanel::cbParamChange(int index)
{
    // Ids and items are cleared first, so a failed lookup or an unchosen parameter leaves an empty
    // list rather than the previous parameter's values.
    m_selectIds.clear();
    chlValues->clear();
    if (!m_dm || index < 0)
        return;
    QStringList names;
    // names and m_selectIds come back in step: the item in row i stands for id i.
    guarded(this, [&] { m_dm->LookupList(kSelectionLookup[index], names, QString(), m_selectIds); });
    for (const QString& n : names) {
        auto* item = new QListWidgetItem(n, chlValues);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
}

void SelectionPanel::btnSelectClick()
{
    // A period with a refused date would select by the date the box no longer shows.
    if (!DateBox::confirmAll(this))
        return;
    QStringList ids;
    // The loop is bounded by both counts, so a row without an id is skipped. For example, with
    // rows 0 and 3 checked, ids holds the first and the fourth id.
    for (int i = 0; i < chlValues->count() && i < m_selectIds.size(); ++i)
        if (chlValues->item(i)->checkState() == Qt::Checked)
            ids << m_selectIds[i];
    // Disabled date boxes always mean period 2, whatever the combo shows.
    const int period = dtDateStart->isEnabled() ? cbPeriod->currentIndex() : 2;
    // Replaces the journal condition named sel with the new selection; the parameter index and the
    // ids go to filters::selection unchanged.
    setJournalCondition(this, m_dm, QStringLiteral("sel"),
                        filters::selection(period, dtDateStart->date(), dtDateEnd->date(), cbParam->currentIndex(), ids));
    Q_EMIT rowsChanged();
}

void SelectionPanel::btnResetClick()
{
    // closed goes out before the panel hides; this method does not itself remove the sel
    // condition.
    Q_EMIT closed();
    hide();
}

} // namespace velmora
