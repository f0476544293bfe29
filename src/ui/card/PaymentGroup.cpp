/*
 * Edits the payment side of the card's current inquiry: the price-list services rendered on it,
 * the invoice and the payments received. cardReady fills the service pick list and loads the
 * inquiry's stored lines. Each edit then builds a new copy of m_lines and passes it to storeLines.
 * storeLines saves the copy at once, writes the returned total into zInquiry's price, and calls
 * showLines. showLines refills the table, and refreshControls then enables the controls and
 * rebuilds the paid line. PaymentDialog collects a single payment, which btnPaidClick records and
 * whose running total it writes into prepaid. An inquiryId of 0 counts as not stored and disables
 * every editing control.
 */
#include "ui/card/PaymentGroup.h"

#include "answers/Invoice.h"
#include "data/DataModule.h"
#include "data/engine/Database.h"
#include "ui/card/CardWidgets.h"
#include "ui/widgets/DateBox.h"
#include "ui/Desktop.h"
#include "ui/Guard.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmora {

using namespace card;

PaymentDialog::PaymentDialog(const QDate& today, money::Kopecks due, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PaymentDialog"));
    setWindowTitle(QStringLiteral("Оплачено"));
    edPaidOn = new DateBox(this);
    edPaidOn->setObjectName(QStringLiteral("edPaidOn"));
    edPaidOn->setDate(today);
    // The sum is prefilled with the amount still due only when it is positive. With a price of
    // 1500 and 500 prepaid, it shows 1000. If nothing is due or the inquiry is overpaid, the field
    // starts empty.
    edSum = new QLineEdit(due > 0 ? money::format(due) : QString(), this);
    edSum->setObjectName(QStringLiteral("edSum"));
    edDocument = new QLineEdit(this);
    edDocument->setObjectName(QStringLiteral("edDocument"));
    edDocument->setMaxLength(40);
    lblProblem = new QLabel(this);
    lblProblem->setObjectName(QStringLiteral("lblProblem"));
    lblProblem->setStyleSheet(QStringLiteral("color: #b00000"));
    lblProblem->setWordWrap(true);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Дата оплаты"), edPaidOn);
    form->addRow(QStringLiteral("Сумма, руб."), edSum);
    form->addRow(QStringLiteral("Платёжный документ №"), edDocument);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    btnOk = buttons->button(QDialogButtonBox::Ok);
    btnOk->setText(QStringLiteral("Записать"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отменить"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(lblProblem);
    layout->addWidget(buttons);
    // check runs on every change of the sum or the date, and once right away, so "Записать" starts
    // disabled when the sum is empty or invalid.
    connect(edSum, &QLineEdit::textChanged, this, &PaymentDialog::check);
    connect(edPaidOn, &DateBox::dateChanged, this, &PaymentDialog::check);
    check();
}

// A single problem is shown. A zero sum wins first, then a missing date, otherwise whatever
// money::parse reported. When the sum fails to parse, m_sum becomes 0, which payment() would
// return.
void PaymentDialog::check()
{
    QString why;
    const std::optional<money::Kopecks> sum = money::parse(edSum->text(), QStringLiteral("Сумма"), &why);
    m_sum = sum.value_or(0);
    if (sum && *sum == 0)
        why = QStringLiteral("Сумма оплаты должна быть больше нуля.");
    else if (!edPaidOn->date().isValid())
        why = QStringLiteral("Укажите дату оплаты.");
    // The label is cleared only when the sum is above zero and the date is valid. Its emptiness
    // alone decides whether Ok is enabled.
    lblProblem->setText(sum && *sum > 0 && edPaidOn->date().isValid() ? QString() : why);
    btnOk->setEnabled(lblProblem->text().isEmpty());
}

Payment PaymentDialog::payment() const
{
    // The sum comes from the last check, not from a fresh parse. The document number is trimmed.
    // The last field is left default for the recording code.
    return {edPaidOn->date(), m_sum, edDocument->text().trimmed(), {}};
}

PaymentGroup::PaymentGroup(CardContext& card, QWidget* parent) : QGroupBox(QStringLiteral("Оплата"), parent), m_card(card)
{
    setObjectName(QStringLiteral("gbPayment"));
    // Columns: service, unit, quantity, price, sum. showLines makes only the quantity cell
    // editable.
    grServices = named(new QTableWidget(0, 5, this), "grServices");
    grServices->setHorizontalHeaderLabels({QStringLiteral("Услуга"), QStringLiteral("Ед."), QStringLiteral("Кол-во"),
                                           QStringLiteral("Цена"), QStringLiteral("Сумма")});
    grServices->verticalHeader()->hide();
    grServices->verticalHeader()->setDefaultSectionSize(grServices->fontMetrics().height() + 8);
    grServices->setSelectionBehavior(QAbstractItemView::SelectRows);
    grServices->setSelectionMode(QAbstractItemView::SingleSelection);
    grServices->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c < 5; ++c)
        grServices->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    // With AnyKeyPressed, typing a digit on a quantity cell starts editing it directly.
    grServices->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    // A fixed height: the other groups of the page take what is left, so nothing here is squeezed.
    grServices->setFixedHeight(grServices->verticalHeader()->defaultSectionSize() * 3
                               + grServices->horizontalHeader()->sizeHint().height() + 4);
    cbService = named(new QComboBox(this), "cbService");
    cbService->setMinimumContentsLength(24);
    cbService->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    btnAddService = rowButton("btnAddService", this, QStringLiteral("+"), QStringLiteral("Добавить услугу"));
    btnDelService = rowButton("btnDelService", this, QStringLiteral("−"), QStringLiteral("Удалить услугу"));
    btnPropose = named(new QPushButton(QStringLiteral("Подобрать"), this), "btnPropose");
    btnPropose->setToolTip(QStringLiteral("Услуги прейскуранта для вида и темы обращения, с числом копий и листов"));
    lblTotal = named(new QLabel(this), "lblTotal");
    btnInvoice = named(new QPushButton(QStringLiteral("Счёт / квитанция"), this), "btnInvoice");
    btnPaid = named(new QPushButton(QStringLiteral("Оплачено..."), this), "btnPaid");
    lblPaid = named(new QLabel(this), "lblPaid");
    lblPaid->setWordWrap(true);
    // Its two lines are kept from the start: the card's pages are sized once, when it is laid out.
    lblPaid->setMinimumHeight(lblPaid->fontMetrics().lineSpacing() * 2);
    lblPaid->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* pick = new QHBoxLayout;
    pick->setSpacing(2);
    pick->addWidget(cbService, 1);
    pick->addWidget(btnAddService);
    pick->addWidget(btnDelService);
    pick->addWidget(btnPropose);
    auto* actions = new QHBoxLayout;
    actions->addWidget(lblTotal, 1);
    actions->addWidget(btnInvoice);
    actions->addWidget(btnPaid);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(3);
    layout->addLayout(pick);
    layout->addWidget(grServices, 1);
    layout->addLayout(actions);
    layout->addWidget(lblPaid);
    // With a fixed vertical policy, the group keeps its own height on the execution tab.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    connect(btnAddService, &QToolButton::clicked, this, &PaymentGroup::btnAddServiceClick);
    connect(btnDelService, &QToolButton::clicked, this, &PaymentGroup::btnDelServiceClick);
    connect(btnPropose, &QPushButton::clicked, this, &PaymentGroup::btnProposeClick);
    connect(btnInvoice, &QPushButton::clicked, this, &PaymentGroup::btnInvoiceClick);
    connect(btnPaid, &QPushButton::clicked, this, &PaymentGroup::btnPaidClick);
    // cellChanged also fires when showLines places new items. quantityEdited ignores those calls
    // through m_filling.
    connect(grServices, &QTableWidget::cellChanged, this, &PaymentGroup::quantityEdited);
}

qint64 PaymentGroup::inquiryId() const
{
    // A new inquiry that has not been saved has a null id, so this returns 0. refreshControls then
    // treats the inquiry as not stored.
    const Dataset& q = *m_card.zInquiry;
    return q.recNo() >= 0 && !q.isNull(QStringLiteral("id")) ? q.integer(QStringLiteral("id")) : 0;
}

void PaymentGroup::cardReady()
{
    // Roles below RoleOwnInquiries neither see nor edit payments. The same flag gates the editing
    // controls in refreshControls.
    m_mayEdit = m_card.dm->user().role >= RoleOwnInquiries;
    setVisible(m_mayEdit);
    cbService->clear();
    guarded(this, [&] {
        // Each item's data is the service id, which btnAddServiceClick reads back.
        for (const Service& s : pricelist::services(m_card.dm->db()))
            cbService->addItem(QStringLiteral("%1 (%2)").arg(s.name, s.unit), s.id);
        // Lines are read only for a stored inquiry. A new one starts with an empty table.
        m_lines = inquiryId() ? pricelist::lines(m_card.dm->db(), m_card.dm->workingYear(), inquiryId()) : QList<ServiceLine>();
    });
    // Runs even when the lookup failed, so the controls are refreshed either way.
    showLines();
}

void PaymentGroup::showLines()
{
    // Set for the whole refill, so that the cellChanged signals from setItem are not taken as
    // typed quantities.
    m_filling = true;
    // Setting the row count drops surplus rows or adds empty ones before each cell is replaced.
    grServices->setRowCount(int(m_lines.size()));
    for (int r = 0; r < m_lines.size(); ++r) {
        const ServiceLine& l = m_lines[r];
        const QString cells[] = {l.name, l.unit, QString::number(l.quantity), money::format(l.price), money::format(l.sum())};
        for (int c = 0; c < 5; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            // Only the quantity cell (column 2) stays editable. The quantity, price and sum
            // columns are right-aligned.
            if (c != 2)
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            if (c >= 2)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grServices->setItem(r, c, item);
        }
    }
    m_filling = false;
    refreshControls();
}

void PaymentGroup::refreshControls()
{
    const Dataset& q = *m_card.zInquiry;
    // Price and prepaid are read from the card's row, not from the table. storeLines and
    // btnPaidClick keep both up to date.
    const money::Kopecks price = money::fromStored(q.value(QStringLiteral("price")));
    const money::Kopecks prepaid = money::fromStored(q.value(QStringLiteral("prepaid")));
    lblTotal->setText(QStringLiteral("Итого: %1 руб.").arg(money::format(price)));
    const bool stored = inquiryId() > 0;
    for (QWidget* w : std::initializer_list<QWidget*>{cbService, btnAddService, btnPropose, grServices})
        w->setEnabled(stored && m_mayEdit);
    btnDelService->setEnabled(stored && m_mayEdit && !m_lines.isEmpty());
    // An invoice needs a stored inquiry with a positive price, but not edit rights.
    btnInvoice->setEnabled(stored && price > 0);
    btnPaid->setEnabled(stored && m_mayEdit);
    QString paid;
    if (!stored)
        paid = QStringLiteral("Услуги и оплату можно указать после сохранения обращения.");
    else {
        guarded(this, [&] { paid = pricelist::paymentSummary(pricelist::payments(m_card.dm->db(), m_card.dm->workingYear(), inquiryId())); });
        // The stored prepaid amount is used only when the payment records give no summary.
        if (paid.isEmpty() && prepaid > 0)
            paid = QStringLiteral("Оплачено %1 руб.").arg(money::format(prepaid));
        // When the price is not yet covered, the amount still due is appended. A price of 1200
        // with 500 prepaid adds "к оплате 700 руб.", after a semicolon when a paid text exists.
        if (price > 0 && prepaid < price)
            paid += (paid.isEmpty() ? QString() : QStringLiteral("; ")) + QStringLiteral("к оплате %1 руб.").arg(money::format(price - prepaid));
    }
    lblPaid->setText(paid);
}

void PaymentGroup::storeLines(const QList<ServiceLine>& lines)
{
    DataModule* dm = m_card.dm;
    // On success, the list is saved, the price on the row is set to the returned total, and
    // m_lines becomes the new list.
    const bool stored = guarded(this, [&] {
        const money::Kopecks total = pricelist::saveLines(dm->db(), dm->workingYear(), inquiryId(), lines);
        // The row stays where the card shows it; its own save writes the same price.
        m_card.zInquiry->setValue(QStringLiteral("price"), money::toStored(total));
        m_lines = lines;
    });
    // If saving failed, the lines are read back so that the table shows what is stored, not the
    // list that was attempted.
    if (!stored)
        guarded(this, [&] { m_lines = pricelist::lines(dm->db(), dm->workingYear(), inquiryId()); });
    showLines();
}

void PaymentGroup::btnAddServiceClick()
{
    if (cbService->currentIndex() < 0)
        return;
    DataModule* dm = m_card.dm;
    const qint64 service = cbService->currentData().toLongLong();
    // The price is looked up for the registration date, or for today when the row has no valid
    // one.
    const QDate day = m_card.zInquiry->date(QStringLiteral("reg_date")).isValid() ? m_card.zInquiry->date(QStringLiteral("reg_date")) : dm->today();
    std::optional<money::Kopecks> price;
    guarded(this, [&] { price = pricelist::priceOn(dm->db(), service, day); });
    // A service with no price for that day adds nothing; the clerk is told where to set one.
    if (!price) {
        Desktop::instance().message(this, QStringLiteral("Оплата"),
                                    QStringLiteral("У услуги нет цены на %1: укажите её в прейскуранте (Справочники → Прейскурант).")
                                        .arg(day.toString(QStringLiteral("dd.MM.yyyy"))),
                                    Desktop::Icon::Warning);
        return;
    }
    QList<ServiceLine> lines = m_lines;
    // The new line takes its name and unit from the service list, quantity 1, and the price found
    // for the day.
    for (const Service& s : pricelist::services(dm->db(), true)) {
        if (s.id == service)
            lines.append({s.id, s.name, s.unit, 1, *price});
    }
    storeLines(lines);
}

void PaymentGroup::btnDelServiceClick()
{
    const int row = grServices->currentRow();
    // Without a current row, or with a row beyond the lines, nothing is deleted.
    if (row < 0 || row >= m_lines.size())
        return;
    QList<ServiceLine> lines = m_lines;
    lines.removeAt(row);
    storeLines(lines);
}

void PaymentGroup::btnProposeClick()
{
    DataModule* dm = m_card.dm;
    const Dataset& q = *m_card.zInquiry;
    QList<ServiceLine> lines;
    guarded(this, [&] {
        // Services are proposed from the inquiry's type, topic, copies and lists, priced for the
        // registration date or today.
        lines = pricelist::propose(dm->db(), int(q.integer(QStringLiteral("inquiry_type"))), q.integer(QStringLiteral("topic_id")),
                                   int(q.integer(QStringLiteral("copies_count"))), int(q.integer(QStringLiteral("lists_count"))),
                                   q.date(QStringLiteral("reg_date")).isValid() ? q.date(QStringLiteral("reg_date")) : dm->today());
    });
    if (lines.isEmpty()) {
        Desktop::instance().message(this, QStringLiteral("Оплата"),
                                    QStringLiteral("В прейскуранте нет услуг для вида и темы этого обращения."), Desktop::Icon::Information);
        return;
    }
    // Existing lines are replaced, not merged, and only after the clerk answers yes. An empty
    // table is filled without asking.
    if (!m_lines.isEmpty()
        && Desktop::instance().message(this, QStringLiteral("Оплата"), QStringLiteral("Заменить указанные услуги подобранными по прейскуранту?"),
                                       Desktop::Icon::Question, Desktop::Buttons::YesNo)
            != Desktop::Yes)
        return;
    storeLines(lines);
}

void PaymentGroup::quantityEdited(int row, int column)
{
    // Calls made while showLines refills the table, and edits to other columns, are ignored.
    if (m_filling || column != 2 || row < 0 || row >= m_lines.size())
        return;
    bool ok = false;
    const int quantity = grServices->item(row, column)->text().trimmed().toInt(&ok);
    QList<ServiceLine> lines = m_lines;
    // A quantity that is not a whole number from 1 to kMaxQuantity, such as "0" or "abc", is
    // rejected. showLines then restores the stored value. A valid "3" is saved at once.
    if (!ok || quantity < 1 || quantity > pricelist::kMaxQuantity) {
        Desktop::instance().message(this, QStringLiteral("Оплата"),
                                    QStringLiteral("Количество должно быть целым числом от 1 до %1.").arg(pricelist::kMaxQuantity),
                                    Desktop::Icon::Warning);
        showLines();
        return;
    }
    lines[row].quantity = quantity;
    storeLines(lines);
}

void PaymentGroup::btnInvoiceClick()
{
    DataModule* dm = m_card.dm;
    // The invoice is made from what is stored: a price typed a moment ago is stored already.
    if (m_card.zInquiry->isEditing() && !m_card.postInquiry())
        return;
    // The invoice goes to answersFolder/Счета/<working year>, and the folder is created if needed.
    // If it cannot be created, the thrown Error ends the guarded block.
    const int year = dm->workingYear();
    QString path;
    const bool made = guarded(this, [&] {
        const InvoiceInquiry q = invoice::read(dm->db(), year, inquiryId());
        QDir folder(dm->values().answersFolder);
        const QString sub = QStringLiteral("Счета/%1").arg(year);
        if (!folder.mkpath(sub))
            throw Error(QStringLiteral("Не удалось создать папку %1").arg(QDir::toNativeSeparators(folder.filePath(sub))));
        QString name = q.number;
        // A slash in the number would start a subfolder. Number "12/3" is saved as
        // "Счёт_12_3.rtf".
        name.replace(QLatin1Char('/'), QLatin1Char('_'));
        path = folder.filePath(sub + QStringLiteral("/Счёт_") + name + QStringLiteral(".rtf"));
        invoice::write(dm->db(), year, inquiryId(), path, dm->today());
    });
    // The file is opened only when reading and writing it succeeded.
    if (made)
        Desktop::instance().openDocumentOrTell(this, path);
}

void PaymentGroup::btnPaidClick()
{
    DataModule* dm = m_card.dm;
    const Dataset& q = *m_card.zInquiry;
    // The amount due is price minus prepaid. It is passed on even when it is zero or negative, and
    // the dialog then leaves the sum empty.
    const money::Kopecks due = money::fromStored(q.value(QStringLiteral("price"))) - money::fromStored(q.value(QStringLiteral("prepaid")));
    PaymentDialog dialog(dm->today(), due, window());
    if (dialog.exec() != QDialog::Accepted)
        return;
    guarded(this, [&] {
        // recordPayment returns the total paid, which becomes the row's prepaid in place of the
        // previous value.
        const money::Kopecks paid =
            pricelist::recordPayment(dm->db(), dm->workingYear(), inquiryId(), dialog.payment(), dm->user(), dm->today());
        m_card.zInquiry->setValue(QStringLiteral("prepaid"), money::toStored(paid));
    });
    // Refreshed even when recording failed, so the paid line again shows what is stored.
    refreshControls();
}

} // namespace velmora
