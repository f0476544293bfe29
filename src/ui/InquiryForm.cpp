#include "ui/InquiryForm.h"

#include "data/DataModule.h"
#include "ui/AddressForm.h"
#include "ui/DataBinder.h"
#include "ui/DatasetModel.h"
#include "ui/Desktop.h"
#include "ui/Guard.h"

#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmora {

namespace {

const QColor kMissingColour(255, 255, 220);
const QString kSubjectHint = QStringLiteral("Содержание обращения");
const QDate kBlankDate(1900, 1, 1);

// The organisations box: its list is the organisations book shown as the completer's
// popup, so that narrowing the book while typing never touches the typed text.
class OrgComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;
    std::function<void()> popup;
    void showPopup() override
    {
        if (popup)
            popup();
    }
};

// The executives grid edits its one column, the user, through the users pick list.
class ExecutivesModel : public DatasetModel {
public:
    using DatasetModel::DatasetModel;

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        Qt::ItemFlags f = DatasetModel::flags(index);
        if (index.isValid())
            f |= Qt::ItemIsEditable;
        return f;
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (!index.isValid() || role != Qt::EditRole)
            return false;
        Dataset* ds = dataset();
        return guarded(nullptr, [&] {
            if (ds->recNo() != index.row() && !ds->moveTo(index.row()))
                throw Abort{};
            ds->setValue(QStringLiteral("user_id"), value);
        });
    }
};

class UserPickDelegate : public QStyledItemDelegate {
public:
    UserPickDelegate(Dataset* ds, QStringList names, QStringList ids, QObject* parent)
        : QStyledItemDelegate(parent), m_ds(ds), m_names(std::move(names)), m_ids(std::move(ids))
    {
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        auto* box = new QComboBox(parent);
        box->setObjectName(QStringLiteral("edExecUser"));
        for (int i = 0; i < m_names.size(); ++i)
            box->addItem(m_names[i], m_ids.value(i).toLongLong());
        box->setMaxVisibleItems(15);
        // A choice is the whole edit: store it at once.
        connect(box, &QComboBox::activated, box, [this, box] {
            auto* self = const_cast<UserPickDelegate*>(this);
            Q_EMIT self->commitData(box);
        });
        return box;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        auto* box = static_cast<QComboBox*>(editor);
        const QVariant id = m_ds->valueAt(index.row(), m_ds->fieldIndex(QStringLiteral("user_id")));
        box->setCurrentIndex(id.isNull() ? -1 : box->findData(id.toLongLong()));
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        auto* box = static_cast<QComboBox*>(editor);
        if (box->currentIndex() >= 0)
            model->setData(index, box->currentData(), Qt::EditRole);
    }

private:
    Dataset* m_ds;
    QStringList m_names;
    QStringList m_ids;
};

QLabel* label(const QString& text, const char* name, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

template <class W>
W* named(W* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QDateEdit* dateBox(const char* name, QWidget* parent)
{
    auto* d = named(new QDateEdit(parent), name);
    d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    d->setCalendarPopup(true);
    d->setMinimumDate(kBlankDate);
    d->setSpecialValueText(QStringLiteral(" "));
    d->setMinimumWidth(110);
    return d;
}

QComboBox* lookupBox(const char* name, QWidget* parent, int rows, int chars)
{
    auto* c = named(new QComboBox(parent), name);
    c->setMaxVisibleItems(rows);
    // Reference names come from the office's own books; a long one must not widen the card.
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    c->setMinimumContentsLength(chars);
    return c;
}

void retainSpace(QWidget* w)
{
    QSizePolicy p = w->sizePolicy();
    p.setRetainSizeWhenHidden(true);
    w->setSizePolicy(p);
}

bool inside(QWidget* w, QWidget* box)
{
    for (; w; w = w->parentWidget())
        if (w == box)
            return true;
    return false;
}

} // namespace

// --- ReadOnlyCheckBox -------------------------------------------------------------------

bool ReadOnlyCheckBox::hitButton(const QPoint& pos) const
{
    return !m_readOnly && QCheckBox::hitButton(pos);
}

void ReadOnlyCheckBox::keyPressEvent(QKeyEvent* e)
{
    if (m_readOnly && e->key() == Qt::Key_Space) {
        e->ignore();
        return;
    }
    QCheckBox::keyPressEvent(e);
}

void ReadOnlyCheckBox::keyReleaseEvent(QKeyEvent* e)
{
    if (m_readOnly && e->key() == Qt::Key_Space) {
        e->ignore();
        return;
    }
    QCheckBox::keyReleaseEvent(e);
}

// --- construction ----------------------------------------------------------------------

InquiryForm::InquiryForm(DataModule* dm, AddressForm* address, QWidget* parent)
    : QDialog(parent), m_dm(dm), zInquiry(dm->zInquiry), m_address(address)
{
    setObjectName(QStringLiteral("InquiryForm"));
    setWindowTitle(QStringLiteral("Регистрация запроса"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setModal(true);

    PageControl1 = named(new QTabWidget(this), "PageControl1");
    PageControl1->setDocumentMode(true); // flat tabs
    tabRegister = named(new QWidget, "tabRegister");
    tabExDetails = named(new QWidget, "tabExDetails");
    tabResult = named(new QWidget, "tabResult");
    PageControl1->addTab(tabRegister, QStringLiteral("Регистрация"));
    PageControl1->addTab(tabExDetails, QStringLiteral("Исполнение"));
    PageControl1->addTab(tabResult, QStringLiteral("Результат"));

    m_binder = new DataBinder(zInquiry, this);
    m_binder->setActive(false); // the card shows the row only while it is on screen
    buildRegisterTab();
    buildButtons();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    auto* buttons = new QHBoxLayout;
    auto* print = new QHBoxLayout;
    print->setSpacing(0);
    print->addWidget(btnPrint);
    print->addWidget(btnSelect);
    buttons->addLayout(print);
    buttons->addWidget(btnShowAnswer);
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setTabOrders();

    connect(PageControl1, &QTabWidget::currentChanged, this, &InquiryForm::PageControl1Change);
    connect(qApp, &QApplication::focusChanged, this, &InquiryForm::focusChanged);
    // Values set by the card itself (due date, address, organisation data) must show too.
    connect(zInquiry, &Dataset::rowChanged, m_binder, [this] { m_binder->refresh(); });
    for (auto sig : {&Dataset::reset, &Dataset::stateChanged})
        connect(zInquiry, sig, this, [this] { showOrgText(); });
    connect(zInquiry, &Dataset::currentChanged, this, [this] { showOrgText(); });
    connect(zInquiry, &Dataset::rowChanged, this, [this] { showOrgText(); });
}

InquiryForm::~InquiryForm()
{
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

void InquiryForm::buildRegisterTab()
{
    // Group "Общая информация".
    gbGeneral = named(new QGroupBox(QStringLiteral("Общая информация"), tabRegister), "gbGeneral");
    lblRegNum = label(QStringLiteral("Рег. №"), "lblRegNum", gbGeneral);
    edRegNum = named(new QLineEdit(gbGeneral), "edRegNum");
    edRegNum->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), edRegNum));
    edRegNum->setFixedWidth(70);
    lblDateReg = label(QStringLiteral("от"), "lblDateReg", gbGeneral);
    edDateReg = dateBox("edDateReg", gbGeneral);
    lblSource = label(QStringLiteral("Категория"), "lblSource", gbGeneral);
    cbSource = lookupBox("cbSource", gbGeneral, 10, 30);
    lblInquiryType = label(QStringLiteral("Вид обр-я"), "lblInquiryType", gbGeneral);
    cbInquiryType = lookupBox("cbInquiryType", gbGeneral, 10, 22);
    lblTopic = label(QStringLiteral("Тематика"), "lblTopic", gbGeneral);
    cbTopic = lookupBox("cbTopic", gbGeneral, 15, 30);
    edSubject = named(new QPlainTextEdit(gbGeneral), "edSubject");
    edSubject->setTabChangesFocus(true);
    edSubject->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    edSubject->setFixedHeight(edSubject->fontMetrics().lineSpacing() * 4 + 12);
    for (QLabel* l : {lblRegNum, lblDateReg, lblSource, lblInquiryType, lblTopic})
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblRegNum->setBuddy(edRegNum);
    lblDateReg->setBuddy(edDateReg);
    lblSource->setBuddy(cbSource);
    lblInquiryType->setBuddy(cbInquiryType);
    lblTopic->setBuddy(cbTopic);

    auto* general = new QGridLayout(gbGeneral);
    general->addWidget(lblRegNum, 0, 0);
    general->addWidget(edRegNum, 0, 1);
    general->addWidget(lblDateReg, 0, 2);
    general->addWidget(edDateReg, 0, 3);
    general->addWidget(lblSource, 0, 4);
    general->addWidget(cbSource, 0, 5);
    general->addWidget(lblInquiryType, 1, 0);
    general->addWidget(cbInquiryType, 1, 1, 1, 3);
    general->addWidget(lblTopic, 1, 4);
    general->addWidget(cbTopic, 1, 5);
    general->addWidget(edSubject, 2, 0, 1, 6);
    general->setColumnStretch(5, 1);

    // Group "Заявитель": labels above their boxes, the citizen's data on the left and an
    // organisation's letter and contact person on the right.
    gbDeclarant = named(new QGroupBox(QStringLiteral("Заявитель"), tabRegister), "gbDeclarant");
    lblStatus = label(QStringLiteral("Статус заявителя"), "lblStatus", gbDeclarant);
    cbStatus = lookupBox("cbStatus", gbDeclarant, 10, 30);
    lblOutNum = label(QStringLiteral("Исх. №"), "lblOutNum", gbDeclarant);
    edOutNum = named(new QLineEdit(gbDeclarant), "edOutNum");
    lblOutDate = label(QStringLiteral("От"), "lblOutDate", gbDeclarant);
    edOutDate = dateBox("edOutDate", gbDeclarant);
    lblFio = label(QStringLiteral("ФИО заявителя"), "lblFio", gbDeclarant);
    auto* org = new OrgComboBox(gbDeclarant);
    cbOrg = named(static_cast<QComboBox*>(org), "cbOrg");
    cbOrg->setEditable(true);
    cbOrg->setInsertPolicy(QComboBox::NoInsert);
    cbOrg->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cbOrg->setMinimumContentsLength(30);
    lblContact = label(QStringLiteral("Контактное лицо"), "lblContact", gbDeclarant);
    edContact = named(new QLineEdit(gbDeclarant), "edContact");
    lblAddress = label(QStringLiteral("Адрес"), "lblAddress", gbDeclarant);
    edAddress = named(new QLineEdit(gbDeclarant), "edAddress");
    btnAddress = named(new QToolButton(gbDeclarant), "btnAddress");
    btnAddress->setText(QStringLiteral("…"));
    btnAddress->setToolTip(QStringLiteral("Справочник"));
    btnAddress->setFocusPolicy(Qt::NoFocus);
    lblPhone = label(QStringLiteral("Телефон"), "lblPhone", gbDeclarant);
    edPhone = named(new QLineEdit(gbDeclarant), "edPhone");
    lblStatus->setBuddy(cbStatus);
    lblOutNum->setBuddy(edOutNum);
    lblOutDate->setBuddy(edOutDate);
    lblContact->setBuddy(edContact);
    lblAddress->setBuddy(edAddress);
    lblPhone->setBuddy(edPhone);
    for (QWidget* w : std::initializer_list<QWidget*>{lblOutNum, edOutNum, lblOutDate, edOutDate, lblContact, cbOrg, edContact})
        retainSpace(w);
    edOutNum->setMinimumWidth(110);

    m_declarantGrid = new QGridLayout(gbDeclarant);
    m_declarantGrid->setVerticalSpacing(2);
    m_declarantGrid->addWidget(lblStatus, 0, 0);
    m_declarantGrid->addWidget(lblOutNum, 0, 1);
    m_declarantGrid->addWidget(lblOutDate, 0, 2);
    m_declarantGrid->addWidget(cbStatus, 1, 0);
    m_declarantGrid->addWidget(edOutNum, 1, 1);
    m_declarantGrid->addWidget(edOutDate, 1, 2);
    m_declarantGrid->addWidget(lblFio, 2, 0);
    m_declarantGrid->addWidget(lblContact, 2, 1, 1, 2);
    m_declarantGrid->addWidget(cbOrg, 3, 0);
    m_declarantGrid->addWidget(edContact, 3, 1, 1, 2);
    m_declarantGrid->addWidget(lblAddress, 4, 0);
    m_declarantGrid->addWidget(lblPhone, 4, 1, 1, 2);
    auto* address = new QHBoxLayout;
    address->setSpacing(2);
    address->addWidget(edAddress);
    address->addWidget(btnAddress);
    m_declarantGrid->addLayout(address, 5, 0);
    m_declarantGrid->addWidget(edPhone, 5, 1, 1, 2);
    m_declarantGrid->setColumnStretch(0, 3);
    m_declarantGrid->setColumnStretch(1, 1);
    m_declarantGrid->setColumnStretch(2, 1);
    for (int row : {1, 3})
        m_declarantGrid->setRowMinimumHeight(row + 1, 0);
    for (int row : {2, 4})
        m_declarantGrid->setRowMinimumHeight(row, lblFio->sizeHint().height() + 6);

    // Below the groups.
    chbControl = named(new ReadOnlyCheckBox(QStringLiteral("Контроль"), tabRegister), "chbControl");
    chbUrgent = named(new ReadOnlyCheckBox(QStringLiteral("Срочный"), tabRegister), "chbUrgent");
    lblDueDate = label(QStringLiteral("Срок исполнения"), "lblDueDate", tabRegister);
    edDueDate = dateBox("edDueDate", tabRegister);
    lblDueDate->setBuddy(edDueDate);
    lblRegistar = label(QStringLiteral("Зарегистрировал"), "lblRegistar", tabRegister);
    cbRegistar = lookupBox("cbRegistar", tabRegister, 10, 24);
    cbRegistar->setEnabled(false); // who registered is never changed by hand

    lblExecs = label(QStringLiteral("Отв. исполнители"), "lblExecs", tabRegister);
    grExecs = named(new QTableView(tabRegister), "grExecs");
    lblExecs->setBuddy(grExecs);
    SpeedButton1 = named(new QToolButton(tabRegister), "SpeedButton1");
    SpeedButton1->setText(QStringLiteral("+"));
    SpeedButton1->setToolTip(QStringLiteral("Добавить исполнителя"));
    SpeedButton2 = named(new QToolButton(tabRegister), "SpeedButton2");
    SpeedButton2->setText(QStringLiteral("−"));
    SpeedButton2->setToolTip(QStringLiteral("Удалить исполнителя"));
    for (QToolButton* b : {SpeedButton1, SpeedButton2}) {
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedSize(24, 24);
    }

    QStringList names, ids;
    m_dm->LookupList(0, names, QString(), ids);
    for (int i = 0; i < names.size(); ++i)
        m_userNames.insert(ids.value(i).toLongLong(), names[i]);
    m_execModel = new ExecutivesModel(m_dm->zExecutives, this);
    ColumnSpec user{QStringLiteral("user_id"), QStringLiteral("Исполнитель"), 200};
    user.pickList = m_userNames;
    m_execModel->setColumns({user});
    grExecs->setModel(m_execModel);
    grExecs->setItemDelegate(new UserPickDelegate(m_dm->zExecutives, names, ids, grExecs));
    grExecs->horizontalHeader()->hide();
    grExecs->horizontalHeader()->setStretchLastSection(true);
    grExecs->verticalHeader()->hide();
    grExecs->verticalHeader()->setDefaultSectionSize(grExecs->fontMetrics().height() + 8);
    grExecs->setSelectionBehavior(QAbstractItemView::SelectRows);
    grExecs->setSelectionMode(QAbstractItemView::SingleSelection);
    grExecs->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                             | QAbstractItemView::AnyKeyPressed);
    grExecs->setFixedHeight(grExecs->verticalHeader()->defaultSectionSize() * 4 + 4);
    connect(grExecs->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                Dataset* ex = m_dm->zExecutives;
                if (!current.isValid() || current.row() == ex->recNo() || !ex->isOpen())
                    return;
                guarded(this, [&] {
                    if (ex->state() == Dataset::State::Insert && ex->isNull(QStringLiteral("user_id")))
                        ex->cancel();
                    ex->moveTo(current.row());
                });
                syncExecutivesSelection();
            });
    connect(m_dm->zExecutives, &Dataset::currentChanged, this, [this] { syncExecutivesSelection(); });

    gbDocuments = named(new QGroupBox(QStringLiteral("Прикрепленные документы"), tabRegister), "gbDocuments");
    gbDocuments->setEnabled(false); // attaching files comes with the execution tab
    gbDocuments->setMinimumHeight(grExecs->height() + lblExecs->sizeHint().height());

    auto* flags = new QHBoxLayout;
    flags->addWidget(chbControl);
    flags->addSpacing(8);
    flags->addWidget(chbUrgent);
    flags->addSpacing(16);
    flags->addWidget(lblDueDate);
    flags->addWidget(edDueDate);
    flags->addStretch();
    flags->addWidget(lblRegistar);
    flags->addWidget(cbRegistar);

    auto* execButtons = new QVBoxLayout;
    execButtons->setSpacing(2);
    execButtons->addWidget(SpeedButton1);
    execButtons->addWidget(SpeedButton2);
    execButtons->addStretch();
    auto* execs = new QGridLayout;
    execs->setHorizontalSpacing(2);
    execs->setVerticalSpacing(2);
    execs->addWidget(lblExecs, 0, 0);
    execs->addWidget(grExecs, 1, 0);
    execs->addLayout(execButtons, 1, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addLayout(execs, 1);
    bottom->addWidget(gbDocuments, 1);

    auto* page = new QVBoxLayout(tabRegister);
    page->addWidget(gbGeneral);
    page->addWidget(gbDeclarant);
    page->addLayout(flags);
    page->addLayout(bottom);

    // Bindings to the current inquiry.
    m_binder->bindLineEdit(edRegNum, QStringLiteral("reg_id"));
    m_binder->bindDateEdit(edDateReg, QStringLiteral("reg_date"));
    m_binder->bindLookup(cbSource, QStringLiteral("source_id"), m_dm->zSource, QStringLiteral("id"),
                         QStringLiteral("source_name"));
    m_binder->bindLookup(cbInquiryType, QStringLiteral("inquiry_type"), m_dm->zITypes, QStringLiteral("id"),
                         QStringLiteral("name"));
    m_binder->bindLookup(cbTopic, QStringLiteral("topic_id"), m_dm->zTopics, QStringLiteral("id"),
                         QStringLiteral("topic_name"));
    m_binder->bindPlainText(edSubject, QStringLiteral("subject"));
    m_binder->bindLookup(cbStatus, QStringLiteral("status_id"), m_dm->zStatus, QStringLiteral("id"),
                         QStringLiteral("status_name"));
    m_binder->bindLineEdit(edOutNum, QStringLiteral("out_num"));
    m_binder->bindDateEdit(edOutDate, QStringLiteral("out_date"));
    m_binder->bindLineEdit(edContact, QStringLiteral("declarant"));
    m_binder->bindLineEdit(edAddress, QStringLiteral("address"));
    m_binder->bindLineEdit(edPhone, QStringLiteral("phone"));
    m_binder->bindCheckBox(chbControl, QStringLiteral("control"));
    m_binder->bindCheckBox(chbUrgent, QStringLiteral("due_days"));
    m_binder->bindDateEdit(edDueDate, QStringLiteral("due_date"));
    m_binder->bindLookup(cbRegistar, QStringLiteral("registar_id"), m_dm->zUsers, QStringLiteral("id"),
                         QStringLiteral("user_name"));

    // The organisations book behind cbOrg.
    m_orgModel = new DatasetModel(m_dm->zOrgs, this);
    m_orgModel->setColumns({{QStringLiteral("name"), QStringLiteral("Название"), 300}});
    m_orgCompleter = new QCompleter(this);
    m_orgCompleter->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    m_orgCompleter->setCaseSensitivity(Qt::CaseInsensitive);
    m_orgCompleter->setMaxVisibleItems(10);
    m_orgCompleter->setModel(new QStringListModel(this));
    cbOrg->setCompleter(m_orgCompleter);
    org->popup = [this] {
        m_orgCompleter->setCompletionPrefix(QString());
        m_orgCompleter->complete();
    };
    connect(cbOrg->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        storeOrgText(text);
        cbOrgChange();
    });
    connect(m_orgCompleter, qOverload<const QString&>(&QCompleter::activated), this,
            [this] { storeOrgText(cbOrg->lineEdit()->text()); });

    connect(cbStatus, &QComboBox::currentIndexChanged, this, &InquiryForm::cbStatusChange);
    connect(cbInquiryType, &QComboBox::activated, this, &InquiryForm::cbInquiryTypeChange);
    connect(btnAddress, &QToolButton::clicked, this, &InquiryForm::edAddressButtonClick);
    connect(SpeedButton1, &QToolButton::clicked, this, &InquiryForm::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &InquiryForm::SpeedButton2Click);
    cbStatusChange();
}

void InquiryForm::buildButtons()
{
    btnOk = named(new QPushButton(QStringLiteral("Сохранить"), this), "btnOk");
    btnCancel = named(new QPushButton(QStringLiteral("Отменить"), this), "btnCancel");
    btnPrint = named(new QPushButton(QStringLiteral("Карточка"), this), "btnPrint");
    btnSelect = named(new QToolButton(this), "btnSelect");
    btnSelect->setArrowType(Qt::DownArrow);
    btnSelect->setFixedWidth(18);
    btnSelect->setFixedHeight(btnPrint->sizeHint().height());
    btnShowAnswer = named(new QPushButton(QStringLiteral("Ответ"), this), "btnShowAnswer");
    // The card print and the answer come with the answer documents; until then they stay off.
    for (QWidget* w : std::initializer_list<QWidget*>{btnPrint, btnSelect, btnShowAnswer})
        w->setEnabled(false);
    // Enter in a box must not save a half-typed card.
    for (QPushButton* b : {btnOk, btnCancel, btnPrint, btnShowAnswer}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    connect(btnOk, &QPushButton::clicked, this, &InquiryForm::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &InquiryForm::btnCancelClick);
}

void InquiryForm::setTabOrders()
{
    const QList<QWidget*> order = {edRegNum, edDateReg, cbSource, cbInquiryType, cbTopic, edSubject,
                                   cbStatus, edOutNum, edOutDate, cbOrg, edContact, edAddress,
                                   edPhone, chbControl, chbUrgent, edDueDate, grExecs, btnOk, btnCancel};
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

// --- helpers -----------------------------------------------------------------------------

bool InquiryForm::isNew() const
{
    return zInquiry->state() == Dataset::State::Insert;
}

bool InquiryForm::isLegal(qint64 statusId) const
{
    Dataset* st = m_dm->zStatus;
    const int id = st->fieldIndex(QStringLiteral("id"));
    const int legal = st->fieldIndex(QStringLiteral("legal"));
    if (id < 0 || legal < 0)
        return false;
    for (int r = 0; r < st->recordCount(); ++r)
        if (st->valueAt(r, id).toLongLong() == statusId)
            return st->valueAt(r, legal).toLongLong() != 0;
    return false;
}

void InquiryForm::setHighlighted(QWidget* w, bool on)
{
    if (on) {
        QPalette p = w->palette();
        p.setColor(QPalette::Base, kMissingColour);
        w->setPalette(p);
    } else {
        w->setPalette(QPalette());
    }
}

bool InquiryForm::postInquiry()
{
    if (!zInquiry->isEditing())
        return true;
    guarded(this, [&] { zInquiry->post(); });
    return !zInquiry->isEditing();
}

void InquiryForm::syncExecutivesSelection()
{
    const int row = m_dm->zExecutives->recNo();
    if (row < 0 || row >= m_execModel->rowCount())
        return;
    const QModelIndex idx = m_execModel->index(row, 0);
    if (grExecs->currentIndex() != idx)
        grExecs->setCurrentIndex(idx);
}

// --- required fields ---------------------------------------------------------------------

bool InquiryForm::CheckRequiredFields(bool silent)
{
    QStringList missing;
    setHighlighted(edRegNum, false);
    if (edRegNum->text().trimmed().isEmpty()) {
        missing << lblRegNum->text();
        setHighlighted(edRegNum, true);
    }
    const std::pair<QComboBox*, QLabel*> boxes[] = {
        {cbSource, lblSource}, {cbInquiryType, lblInquiryType}, {cbTopic, lblTopic}};
    for (const auto& [box, caption] : boxes)
        if (box->currentText().isEmpty())
            missing << caption->text();
    if (edSubject->toPlainText().isEmpty())
        missing << kSubjectHint;
    if (missing.isEmpty())
        return true;
    if (!silent)
        Desktop::instance().message(this, QStringLiteral("Не заполнены обязательные поля"),
                                    QStringLiteral("Следует заполнить следующие поля: ") + missing.join(QStringLiteral(", ")),
                                    Desktop::Icon::Warning, Desktop::Buttons::Ok);
    return false;
}

// --- showing and closing -----------------------------------------------------------------

int InquiryForm::execute()
{
    if (!zInquiry->isOpen() || (!zInquiry->isEditing() && zInquiry->recNo() < 0))
        return mrCancel;
    return exec() == mrOk ? mrOk : mrCancel;
}

void InquiryForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (!e->spontaneous())
        guarded(this, [&] { FormShow(); });
}

void InquiryForm::hideEvent(QHideEvent* e)
{
    if (!e->spontaneous())
        FormHide();
    QDialog::hideEvent(e);
}

void InquiryForm::FormShow()
{
    m_shown = true;
    // Posts made while the card is open must not re-run the journal under it.
    m_dm->holdJournalRefresh(true);
    {
        const QSignalBlocker block(PageControl1);
        PageControl1->setCurrentIndex(0);
        m_currentTab = 0;
    }
    m_dm->zExecutives->open();
    const bool fresh = isNew();
    m_newAtShow = fresh;
    m_binder->setActive(true);
    setHighlighted(edRegNum, false);
    edRegNum->setReadOnly(false);
    if (fresh) {
        setWindowTitle(QStringLiteral("Регистрация нового обращения"));
        setOrgList(true);
        m_cleanUpAttached = true;
        btnShowAnswer->setVisible(false);
    } else {
        QString number = edRegNum->text();
        if (zInquiry->integer(QStringLiteral("count")) > 1)
            number += QLatin1Char('/') + QString::number(zInquiry->integer(QStringLiteral("count")));
        setWindowTitle(QStringLiteral("Обращение №") + QChar(0x00A0) + number);
        const bool mine = !zInquiry->isNull(QStringLiteral("user_id"))
            && zInquiry->integer(QStringLiteral("user_id")) == m_dm->user().id;
        if (mine && zInquiry->integer(QStringLiteral("notified")) == 0) {
            zInquiry->edit();
            zInquiry->setValue(QStringLiteral("notified"), 1);
            postInquiry();
        }
        setOrgList(false);
        m_cleanUpAttached = false;
        setHighlighted(edSubject, false);
        setHighlighted(edContact, false);
        btnShowAnswer->setVisible(!zInquiry->isNull(QStringLiteral("result_date")));
    }
    Dataset* orgs = m_dm->zOrgs;
    orgs->setFilter({});
    if (!orgs->isOpen())
        orgs->open();
    m_handlersAttached = true;
    applySubjectHint();
    m_shownRegDate = zInquiry->date(QStringLiteral("reg_date"));
    showOrgText();

    const quint16 role = m_dm->user().role;
    tabRegister->setEnabled(role > RoleExecutive);
    tabExDetails->setEnabled(role > RoleView);
    tabResult->setEnabled(role > RoleView);
    chbUrgent->setReadOnly(!tabRegister->isEnabled());
    chbControl->setReadOnly(!tabRegister->isEnabled());
    if (tabRegister->isEnabled()) {
        edRegNum->setFocus(Qt::OtherFocusReason);
        edRegNum->selectAll();
    }
    if (!m_dm->zDocs->isOpen())
        m_dm->zDocs->open();
}

void InquiryForm::FormHide()
{
    if (!m_shown)
        return;
    m_handlersAttached = false;
    m_cleanUpAttached = false;
    Dataset* ex = m_dm->zExecutives;
    guarded(this, [&] {
        if (ex->state() == Dataset::State::Insert && ex->isNull(QStringLiteral("user_id")))
            ex->cancel();
        else if (ex->isEditing())
            ex->post();
    });
    ex->close();
    if (zInquiry->isEditing()) {
        if (!CheckRequiredFields(true) || !postInquiry())
            zInquiry->cancel();
    }
    guarded(this, [&] {
        m_dm->zDocs->close();
        m_dm->zOrgs->setFilter({});
        m_dm->zOrgs->close();
    });
    m_binder->setActive(false);
    m_shown = false;
    guarded(this, [&] { m_dm->holdJournalRefresh(false); });
}

void InquiryForm::done(int result)
{
    // A complete registration closed by the title bar is kept; if it cannot be stored
    // (the database stays locked), the card stays open rather than losing it.
    if (isVisible() && zInquiry->isEditing() && CheckRequiredFields(true) && !postInquiry())
        return;
    QDialog::done(result);
}

void InquiryForm::reject()
{
    done(mrCancel);
}

void InquiryForm::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        btnCancelClick();
        return;
    }
    QDialog::keyPressEvent(e);
}

void InquiryForm::btnOkClick()
{
    const bool org = m_orgBound && m_dm->zOrgs->isOpen();
    const QString name = zInquiry->text(QStringLiteral("declarant"));
    const QString address = edAddress->text();
    const QString contact = edContact->text();
    if (!zInquiry->isEditing()) {
        // A new inquiry already stored when its executives were added is saved now all
        // the same: its organisation is counted like that of any other registration.
        if (m_newAtShow && org && !name.isEmpty())
            guarded(this, [&] { updateOrganisation(name, address, contact); });
        done(mrOk);
        return;
    }
    if (!CheckRequiredFields(false))
        return;
    // The inquiry first: a save repeated after a failed post must not count the
    // organisation twice.
    if (!postInquiry())
        return;
    if (org && !name.isEmpty())
        guarded(this, [&] { updateOrganisation(name, address, contact); });
    done(mrOk);
}

void InquiryForm::btnCancelClick()
{
    guarded(this, [&] {
        if (m_dm->zExecutives->isEditing())
            m_dm->zExecutives->cancel();
        if (zInquiry->isEditing())
            zInquiry->cancel();
    });
    done(mrCancel);
}

void InquiryForm::PageControl1Change(int index)
{
    if (m_switchingTab)
        return;
    const int from = m_currentTab;
    if (from == 0 && index != 0 && m_shown && isNew()) {
        const bool complete = CheckRequiredFields(true);
        if (!complete || !postInquiry()) {
            {
                const QScopedValueRollback<bool> guard(m_switchingTab, true);
                PageControl1->setCurrentIndex(0);
            }
            // Said only now, with the registration page back in front.
            if (!complete)
                CheckRequiredFields(false);
            return;
        }
    }
    m_currentTab = index;
}

// --- registration tab handlers -----------------------------------------------------------

void InquiryForm::applySubjectHint()
{
    const bool person = cbInquiryType->currentIndex() >= 0 && m_dm->zITypes->recNo() >= 0
        && m_dm->zITypes->integer(QStringLiteral("based_on")) == 1;
    edSubject->setToolTip(person ? kSubjectHint : QString());
}

void InquiryForm::cbInquiryTypeChange()
{
    if (!m_handlersAttached)
        return;
    guarded(this, [&] {
        if (isNew() && zInquiry->isNull(QStringLiteral("count"))) {
            zInquiry->setValue(QStringLiteral("reg_id"), m_dm->NextRegNumber());
            edRegNum->setReadOnly(m_dm->zITypes->integer(QStringLiteral("num_editable")) == 0);
        }
    });
    applySubjectHint();
}

void InquiryForm::cbStatusChange()
{
    const bool legal = cbStatus->currentIndex() >= 0 && isLegal(cbStatus->currentData().toLongLong());
    m_orgBound = legal;
    lblFio->setText(legal ? QStringLiteral("Название организации") : QStringLiteral("ФИО заявителя"));
    for (QWidget* w : std::initializer_list<QWidget*>{lblOutNum, lblOutDate, edOutNum, edOutDate, lblContact})
        w->setVisible(legal);
    cbOrg->setVisible(legal);
    m_declarantGrid->removeWidget(edContact);
    if (legal)
        m_declarantGrid->addWidget(edContact, 3, 1, 1, 2);
    else
        m_declarantGrid->addWidget(edContact, 3, 0);
    m_binder->rebind(edContact, legal ? QStringLiteral("declarant_contact") : QStringLiteral("declarant"));
    showOrgText();
}

void InquiryForm::setOrgList(bool withList)
{
    // An existing inquiry shows its organisation as plain text, without the book.
    if (withList)
        m_orgCompleter->setModel(m_orgModel);
    else
        m_orgCompleter->setModel(new QStringListModel(m_orgCompleter));
}

void InquiryForm::showOrgText()
{
    if (!m_shown)
        return;
    const QString text = m_orgBound && zInquiry->isOpen() && (zInquiry->isEditing() || zInquiry->recNo() >= 0)
        ? zInquiry->text(QStringLiteral("declarant"))
        : QString();
    if (cbOrg->currentText() == text)
        return;
    const QSignalBlocker block(cbOrg);
    cbOrg->setEditText(text);
}

void InquiryForm::storeOrgText(const QString& text)
{
    if (!m_shown || !m_orgBound || !zInquiry->isOpen())
        return;
    if (zInquiry->text(QStringLiteral("declarant")) == text && !zInquiry->isNull(QStringLiteral("declarant")))
        return;
    guarded(this, [&] { zInquiry->setValue(QStringLiteral("declarant"), text); });
}

void InquiryForm::cbOrgChange()
{
    if (!m_handlersAttached)
        return;
    Dataset* orgs = m_dm->zOrgs;
    const int col = orgs->fieldIndex(QStringLiteral("name"));
    if (!orgs->isOpen() || col < 0)
        return;
    QLineEdit* line = cbOrg->lineEdit();
    const QString text = line->text();
    guarded(this, [&] {
        if (text.isEmpty()) {
            orgs->setFilter({});
            return;
        }
        // The typed prefix is data: matched literally, letter case ignored.
        const QString prefix = text.left(line->cursorPosition()).toCaseFolded();
        orgs->setFilter([col, prefix](const Dataset::Row& row) { return row.text(col).toCaseFolded().startsWith(prefix); });
    });
}

void InquiryForm::cbOrgExit()
{
    if (!m_shown || !m_orgBound)
        return;
    const QString text = cbOrg->currentText();
    if (text.isEmpty())
        return;
    storeOrgText(text);
    Dataset* orgs = m_dm->zOrgs;
    guarded(this, [&] {
        if (!orgs->isOpen())
            orgs->open();
        orgs->setFilter({});
        if (orgs->locate(QStringLiteral("name"), text)) {
            zInquiry->setValue(QStringLiteral("address"), orgs->value(QStringLiteral("address")));
            zInquiry->setValue(QStringLiteral("declarant_contact"), orgs->value(QStringLiteral("contact")));
        } else {
            // The book learns the name; the list's link gives it the selected status.
            orgs->append();
            orgs->setValue(QStringLiteral("name"), text);
            orgs->post();
            storeOrgText(text);
        }
    });
}

void InquiryForm::updateOrganisation(const QString& name, const QString& address, const QString& contact)
{
    Dataset* orgs = m_dm->zOrgs;
    if (!orgs->isOpen())
        return;
    orgs->setFilter({});
    if (!orgs->locate(QStringLiteral("name"), name))
        return;
    const qint64 count = orgs->isNull(QStringLiteral("count")) ? 0 : orgs->integer(QStringLiteral("count"));
    orgs->setValue(QStringLiteral("count"), count + 1);
    orgs->setValue(QStringLiteral("address"), address);
    orgs->setValue(QStringLiteral("contact"), contact);
    orgs->post();
}

void InquiryForm::edDateRegExit()
{
    if (!m_shown || m_checkingDate)
        return;
    const QScopedValueRollback<bool> guard(m_checkingDate, true);
    if (!zInquiry->isEditing() && zInquiry->recNo() < 0)
        return;
    QDate reg = zInquiry->date(QStringLiteral("reg_date"));
    if (!reg.isValid())
        return;
    const int year = m_dm->workingYear();
    if (reg.year() != year) {
        const int answer = Desktop::instance().message(
            this, QStringLiteral("Дата регистрации не соответствует текущему году"),
            QStringLiteral("Если Вы хотите зарегистрировать запрос за прошлый год, переключитесь на нужный год в "
                           "главном окне программы.\nОтменить регистрацию запроса в текущем году?"),
            Desktop::Icon::Warning, Desktop::Buttons::YesNo);
        if (answer == Desktop::Yes) {
            btnCancelClick();
            return;
        }
        QDate moved(year, reg.month(), reg.day());
        if (!moved.isValid()) // 29 February into a year without it
            moved = QDate(year, reg.month(), 28);
        zInquiry->setValue(QStringLiteral("reg_date"), moved);
        reg = moved;
    }
    // An existing inquiry keeps its due date unless its registration date was changed:
    // passing through the box must not move a stored term.
    if (isNew() || reg != m_shownRegDate)
        zInquiry->setValue(QStringLiteral("due_date"), reg.addDays(m_dm->currentTerm()));
}

void InquiryForm::edSubjectExit()
{
    if (!m_cleanUpAttached)
        return;
    const QString text = edSubject->toPlainText();
    QString clean = text.trimmed();
    for (qsizetype at = clean.indexOf(QLatin1String("  ")); at >= 0; at = clean.indexOf(QLatin1String("  ")))
        clean.remove(at, 1);
    if (clean != text)
        guarded(this, [&] { zInquiry->setValue(QStringLiteral("subject"), clean); });
}

void InquiryForm::edAddressButtonClick()
{
    if (!m_address)
        return;
    QString address = edAddress->text();
    if (m_address->edit(&address, this))
        guarded(this, [&] { zInquiry->setValue(QStringLiteral("address"), address); });
}

void InquiryForm::SpeedButton1Click()
{
    Dataset* ex = m_dm->zExecutives;
    guarded(this, [&] {
        if (isNew() && !postInquiry())
            return;
        if (!ex->isOpen())
            ex->open();
        if (ex->state() == Dataset::State::Insert && ex->isNull(QStringLiteral("user_id")))
            ex->cancel();
        ex->append();
        grExecs->setFocus(Qt::OtherFocusReason);
        const QModelIndex idx = m_execModel->index(ex->recNo(), 0);
        grExecs->setCurrentIndex(idx);
        grExecs->edit(idx);
    });
}

void InquiryForm::SpeedButton2Click()
{
    Dataset* ex = m_dm->zExecutives;
    if (!ex->isOpen() || (ex->recNo() < 0 && !ex->isEditing()))
        return;
    guarded(this, [&] { ex->remove(); });
}

void InquiryForm::grExecsEnter()
{
    // Executives are linked to the inquiry's id: a new inquiry is stored first, checked or not.
    if (isNew())
        postInquiry();
}

void InquiryForm::grExecsExit()
{
    Dataset* ex = m_dm->zExecutives;
    guarded(this, [&] {
        // A row added and left without a user is no executive: drop it rather than store it.
        if (ex->state() == Dataset::State::Insert && ex->isNull(QStringLiteral("user_id")))
            ex->cancel();
        else if (ex->isEditing())
            ex->post();
    });
}

void InquiryForm::focusChanged(QWidget* old, QWidget* now)
{
    if (!m_shown || !old || !now || old->window() != this || now->window() != this)
        return;
    // Only moves between the card's own controls count as leaving or entering one: a
    // message box, a calendar or a list popping up does not.
    const std::pair<QWidget*, void (InquiryForm::*)()> exits[] = {
        {edDateReg, &InquiryForm::edDateRegExit},
        {cbOrg, &InquiryForm::cbOrgExit},
        {edSubject, &InquiryForm::edSubjectExit},
        {grExecs, &InquiryForm::grExecsExit},
    };
    for (const auto& [box, handler] : exits) {
        if (inside(old, box) && !inside(now, box)) {
            (this->*handler)();
            if (!m_shown)
                return;
        }
    }
    if (!inside(old, grExecs) && inside(now, grExecs))
        grExecsEnter();
}

} // namespace velmora
