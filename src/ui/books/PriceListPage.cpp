/*
 * Lays out the price-list page as a read-only grid of services beside a form for the selected
 * service and a grid of its dated prices. All three are filled in code from the pricelist
 * functions, not through bound datasets. Selecting a grid row copies the service into the form and
 * reloads its prices. Saving a service or setting a price writes through pricelist at once, then
 * rebuilds the service grid with showServices, passing the id to reselect. The kind and topic
 * combos are refilled on every PageShow and also supply the names in the grid's last column, so
 * they must be filled before the grid is built.
 */
#include "ui/books/PriceListPage.h"

#include "data/DataModule.h"
#include "data/engine/Database.h"
#include "ui/Guard.h"
#include "ui/widgets/DateBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace velmora {

namespace {

// Day format for the "С даты" column of the price grid.
const QString kDay = QStringLiteral("dd.MM.yyyy");

// Builds an empty read-only table with one column per title and single-row selection. The first
// column takes the spare width and the others fit their contents.
QTableWidget* table(const char* name, const QStringList& titles, QWidget* parent)
{
    auto* t = new QTableWidget(0, int(titles.size()), parent);
    t->setObjectName(QString::fromLatin1(name));
    t->setHorizontalHeaderLabels(titles);
    t->verticalHeader()->hide();
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c < titles.size(); ++c)
        t->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    return t;
}

// Rows are read as (id, name). The leading entry with data 0 stands for no link, the same 0 a
// service carries when it has no kind or topic.
void fillLookup(QComboBox* box, const QString& none, const QList<QVariantList>& rows)
{
    box->clear();
    box->addItem(none, 0);
    for (const QVariantList& r : rows)
        box->addItem(r.value(1).toString(), r.value(0).toLongLong());
}

} // namespace

PriceListPage::PriceListPage(DataModule* dm, QWidget* parent) : VocabPage(dm, "tshPriceList", 1140, parent)
{
    grServices = table("grServices", {QStringLiteral("Услуга"), QStringLiteral("Ед."), QStringLiteral("Цена сейчас"),
                                      QStringLiteral("Вид / тема")}, this);
    auto* service = new QGroupBox(QStringLiteral("Услуга"), this);
    edName = new QLineEdit(service);
    edName->setObjectName(QStringLiteral("edName"));
    edName->setMaxLength(200);
    cbUnit = new QComboBox(service);
    cbUnit->setObjectName(QStringLiteral("cbUnit"));
    cbUnit->addItems(pricelist::units());
    cbKind = new QComboBox(service);
    cbKind->setObjectName(QStringLiteral("cbKind"));
    cbTopic = new QComboBox(service);
    cbTopic->setObjectName(QStringLiteral("cbTopic"));
    cbTopic->setMinimumContentsLength(20);
    cbTopic->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    chbHidden = new QCheckBox(QStringLiteral("Не предлагать (услуга больше не оказывается)"), service);
    chbHidden->setObjectName(QStringLiteral("chbHidden"));
    btnNewService = new QPushButton(QStringLiteral("Новая услуга"), service);
    btnNewService->setObjectName(QStringLiteral("btnNewService"));
    btnSaveService = new QPushButton(QStringLiteral("Записать услугу"), service);
    btnSaveService->setObjectName(QStringLiteral("btnSaveService"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Наименование"), edName);
    form->addRow(QStringLiteral("Единица"), cbUnit);
    form->addRow(QStringLiteral("Вид обращения"), cbKind);
    form->addRow(QStringLiteral("Тема"), cbTopic);
    form->addRow(chbHidden);
    auto* serviceButtons = new QHBoxLayout;
    serviceButtons->addWidget(btnNewService);
    serviceButtons->addStretch();
    serviceButtons->addWidget(btnSaveService);
    auto* serviceLayout = new QVBoxLayout(service);
    serviceLayout->addLayout(form);
    serviceLayout->addLayout(serviceButtons);

    auto* prices = new QGroupBox(QStringLiteral("Цены"), this);
    grPrices = table("grPrices", {QStringLiteral("С даты"), QStringLiteral("Цена, руб.")}, prices);
    edPriceFrom = new DateBox(prices);
    edPriceFrom->setObjectName(QStringLiteral("edPriceFrom"));
    edPrice = new QLineEdit(prices);
    edPrice->setObjectName(QStringLiteral("edPrice"));
    edPrice->setPlaceholderText(QStringLiteral("1 500,00"));
    btnSetPrice = new QPushButton(QStringLiteral("Установить цену"), prices);
    btnSetPrice->setObjectName(QStringLiteral("btnSetPrice"));
    auto* setPrice = new QHBoxLayout;
    setPrice->addWidget(new QLabel(QStringLiteral("с"), prices));
    setPrice->addWidget(edPriceFrom);
    setPrice->addWidget(edPrice, 1);
    setPrice->addWidget(btnSetPrice);
    auto* pricesLayout = new QVBoxLayout(prices);
    pricesLayout->addWidget(grPrices, 1);
    pricesLayout->addLayout(setPrice);

    auto* right = new QVBoxLayout;
    right->addWidget(service);
    right->addWidget(prices, 1);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(grServices, 3);
    layout->addLayout(right, 2);

    connect(grServices, &QTableWidget::itemSelectionChanged, this, &PriceListPage::grServicesSelect);
    connect(btnNewService, &QPushButton::clicked, this, &PriceListPage::btnNewServiceClick);
    connect(btnSaveService, &QPushButton::clicked, this, &PriceListPage::btnSaveServiceClick);
    connect(btnSetPrice, &QPushButton::clicked, this, &PriceListPage::btnSetPriceClick);
}

void PriceListPage::PageShow()
{
    guarded(this, [&] {
        Database& db = m_dm->db();
        fillLookup(cbKind, QStringLiteral("(любой)"), db.rows(QStringLiteral("SELECT id, name FROM v_inqtype ORDER BY id")));
        fillLookup(cbTopic, QStringLiteral("(любая)"), db.rows(QStringLiteral("SELECT id, topic_name FROM v_topic ORDER BY topic_name")));
    });
    // The start date for a new price is reset to the data module's today each time the page is
    // shown.
    edPriceFrom->setDate(m_dm->today());
    // Passing the current id keeps the same service selected after the rebuild.
    showServices(currentService());
}

qint64 PriceListPage::currentService() const
{
    const int row = grServices->currentRow();
    // 0 means no stored service is selected, which is also the case while a new one is being
    // typed.
    return row >= 0 && row < m_services.size() ? m_services[row].id : 0;
}

void PriceListPage::showServices(qint64 select)
{
    // If loading fails, m_services keeps its previous contents and the grid is redrawn from them.
    guarded(this, [&] { m_services = pricelist::services(m_dm->db(), true); });
    // Blocks itemSelectionChanged while the rows are replaced. The single explicit
    // grServicesSelect call at the end then does the form and price update once.
    const QSignalBlocker block(grServices);
    grServices->setRowCount(int(m_services.size()));
    int selectRow = -1;
    for (int r = 0; r < m_services.size(); ++r) {
        const Service& s = m_services[r];
        std::optional<money::Kopecks> now;
        // The current price is looked up row by row for today's date. With no price in force, the
        // cell shows a dash.
        guarded(this, [&] { now = pricelist::priceOn(m_dm->db(), s.id, m_dm->today()); });
        QStringList links;
        if (s.inquiryType)
            links << cbKind->itemText(cbKind->findData(qint64(s.inquiryType)));
        if (s.topicId)
            links << cbTopic->itemText(cbTopic->findData(s.topicId));
        const QString cells[] = {s.name + (s.hidden ? QStringLiteral(" (не предлагается)") : QString()), s.unit,
                                 now ? money::format(*now) : QStringLiteral("—"), links.join(QStringLiteral(" / "))};
        for (int c = 0; c < 4; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            if (c == 2)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (s.hidden)
                item->setForeground(Qt::gray);
            grServices->setItem(r, c, item);
        }
        if (s.id == select)
            selectRow = r;
    }
    // When the id is not among the rows (0, or a service no longer listed), row -1 leaves no
    // current row, and grServicesSelect then disables setting a price.
    grServices->setCurrentCell(selectRow, 0);
    grServicesSelect();
}

void PriceListPage::grServicesSelect()
{
    const int row = grServices->currentRow();
    if (row >= 0 && row < m_services.size()) {
        const Service& s = m_services[row];
        edName->setText(s.name);
        cbUnit->setCurrentText(s.unit);
        // findData gives -1 for an id not in the combo, and qMax turns that into the no-link entry
        // at index 0.
        cbKind->setCurrentIndex(qMax(0, cbKind->findData(qint64(s.inquiryType))));
        cbTopic->setCurrentIndex(qMax(0, cbTopic->findData(s.topicId)));
        chbHidden->setChecked(s.hidden);
    }
    // With no row the form keeps its text, but a price can only be set for a stored service.
    btnSetPrice->setEnabled(row >= 0);
    showPrices();
}

void PriceListPage::showPrices()
{
    QList<ServicePrice> list;
    if (const qint64 id = currentService())
        guarded(this, [&] { list = pricelist::prices(m_dm->db(), id); });
    grPrices->setRowCount(int(list.size()));
    for (int r = 0; r < list.size(); ++r) {
        grPrices->setItem(r, 0, new QTableWidgetItem(list[r].from.toString(kDay)));
        auto* price = new QTableWidgetItem(money::format(list[r].price));
        price->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grPrices->setItem(r, 1, price);
    }
}

void PriceListPage::btnNewServiceClick()
{
    // Clearing the current row makes currentService() return 0, and btnSaveServiceClick then
    // passes that 0 as the service id.
    grServices->setCurrentCell(-1, 0);
    edName->clear();
    cbUnit->setCurrentIndex(0);
    cbKind->setCurrentIndex(0);
    cbTopic->setCurrentIndex(0);
    chbHidden->setChecked(false);
    edName->setFocus();
    btnSetPrice->setEnabled(false);
    grPrices->setRowCount(0);
}

void PriceListPage::btnSaveServiceClick()
{
    // Fields follow the order of Service: id, name, unit, inquiry type, topic id, hidden. The
    // first entry of each combo carries 0, meaning no link.
    Service s{currentService(), edName->text(), cbUnit->currentText(), cbKind->currentData().toInt(), cbTopic->currentData().toLongLong(),
              chbHidden->isChecked()};
    qint64 id = 0;
    // On success the grid is rebuilt and the row with the returned id is selected.
    if (guarded(this, [&] { id = pricelist::saveService(m_dm->db(), s); }))
        showServices(id);
}

void PriceListPage::btnSetPriceClick()
{
    const qint64 id = currentService();
    if (!id)
        return;
    QString why;
    // When parsing fails, parse leaves the reason in why, and that reason is shown unchanged.
    const std::optional<money::Kopecks> price = money::parse(edPrice->text(), QStringLiteral("Цена"), &why);
    if (!price) {
        Desktop::instance().message(this, QStringLiteral("Прейскурант"), why, Desktop::Icon::Warning);
        edPrice->setFocus();
        return;
    }
    // The price applies from the chosen day. Afterwards the grid is rebuilt so "Цена сейчас" and
    // the price list show the change.
    if (guarded(this, [&] { pricelist::setPrice(m_dm->db(), id, edPriceFrom->date(), *price); })) {
        edPrice->clear();
        showServices(id);
    }
}

} // namespace velmora
