#include "ui/card/RegistrationPage.h"

#include "data/search/Applicants.h"
#include "data/DataModule.h"
#include "ui/card/AddressForm.h"
#include "ui/widgets/BirthYearBox.h"
#include "ui/card/CardWidgets.h"
#include "ui/widgets/DataBinder.h"
#include "ui/widgets/DateBox.h"
#include "ui/widgets/DatasetModel.h"
#include "ui/Desktop.h"
#include "ui/Guard.h"
#include "ui/card/InquiryRefList.h"
#include "ui/widgets/ReadOnlyCheckBox.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QStringListModel>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmora {

using namespace card;

namespace {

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

} // namespace

QString RegistrationPage::subjectHint()
{
    return QStringLiteral("Содержание обращения");
}

RegistrationPage::RegistrationPage(CardContext& card, AddressForm* address, QWidget* parent)
    : QWidget(parent), m_card(card), m_address(address)
{
    setObjectName(QStringLiteral("tabRegister"));
    buildGeneral();
    buildDeclarant();
    buildExecutives();
    bindControls();
    attachOrganisations();

    connect(cbStatus, &QComboBox::currentIndexChanged, this, &RegistrationPage::cbStatusChange);
    connect(cbInquiryType, &QComboBox::activated, this, &RegistrationPage::cbInquiryTypeChange);
    connect(cbTopic, &QComboBox::activated, this, &RegistrationPage::cbTopicChange);
    connect(btnAddress, &QToolButton::clicked, this, &RegistrationPage::edAddressButtonClick);
    connect(SpeedButton1, &QToolButton::clicked, this, &RegistrationPage::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &RegistrationPage::SpeedButton2Click);
    // The missing-field colour goes as soon as the number is there.
    connect(edRegNum, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!text.trimmed().isEmpty())
            setHighlighted(edRegNum, false);
    });
    cbStatusChange();

    // Values set by the card itself (organisation data) must show too.
    Dataset* inquiry = m_card.zInquiry;
    for (auto sig : {&Dataset::reset, &Dataset::stateChanged})
        connect(inquiry, sig, this, [this] { showOrgText(); });
    connect(inquiry, &Dataset::currentChanged, this, [this] { showOrgText(); });
    connect(inquiry, &Dataset::rowChanged, this, [this] { showOrgText(); });
}

void RegistrationPage::buildGeneral()
{
    // Group "Общая информация".
    gbGeneral = named(new QGroupBox(QStringLiteral("Общая информация"), this), "gbGeneral");
    lblRegNum = label(QStringLiteral("Рег. №"), "lblRegNum", gbGeneral);
    edRegNum = named(new QLineEdit(gbGeneral), "edRegNum");
    edRegNum->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,18}")), edRegNum));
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
    lblBirthYear = label(BirthYearBox::caption(), "lblBirthYear", gbGeneral);
    edBirthYear = named(new BirthYearBox(gbGeneral), "edBirthYear");
    lblBirthYear->setBuddy(edBirthYear);
    lblContent = label(QStringLiteral("Содержание"), "lblContent", gbGeneral);
    edContent = named(new QPlainTextEdit(gbGeneral), "edContent");
    edContent->setTabChangesFocus(true);
    edContent->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    edContent->setFixedHeight(edContent->fontMetrics().lineSpacing() * 2 + 12);
    edContent->setToolTip(QStringLiteral("Что просит заявитель; тема с текстом по умолчанию вставляет его сюда"));
    lblContent->setBuddy(edContent);
    for (QLabel* l : {lblRegNum, lblDateReg, lblSource, lblInquiryType, lblTopic, lblContent})
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblContent->setAlignment(Qt::AlignRight | Qt::AlignTop);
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
    // The person's year of birth beside the subject, for kinds whose subject is a person.
    auto* subjectRow = new QHBoxLayout;
    subjectRow->addWidget(edSubject, 1);
    auto* birth = new QVBoxLayout;
    birth->setSpacing(2);
    birth->addWidget(lblBirthYear);
    birth->addWidget(edBirthYear);
    birth->addStretch();
    subjectRow->addLayout(birth);
    general->addLayout(subjectRow, 2, 0, 1, 6);
    general->addWidget(lblContent, 3, 0);
    general->addWidget(edContent, 3, 1, 1, 5);
    general->setColumnStretch(5, 1);
    retainSpace(lblBirthYear);
    retainSpace(edBirthYear);
}

void RegistrationPage::buildDeclarant()
{
    // Group "Заявитель": labels above their boxes, the citizen's data on the left and an
    // organisation's letter and contact person on the right. cbStatusChange switches the
    // two layouts.
    gbDeclarant = named(new QGroupBox(QStringLiteral("Заявитель"), this), "gbDeclarant");
    lblStatus = label(QStringLiteral("Статус заявителя"), "lblStatus", gbDeclarant);
    cbStatus = lookupBox("cbStatus", gbDeclarant, 10, 30);
    lblOutNum = label(QStringLiteral("Исх. №"), "lblOutNum", gbDeclarant);
    edOutNum = named(new QLineEdit(gbDeclarant), "edOutNum");
    lblOutDate = label(QStringLiteral("От"), "lblOutDate", gbDeclarant);
    edOutDate = dateBox("edOutDate", gbDeclarant);
    lblFio = label(QStringLiteral("ФИО заявителя"), "lblFio", gbDeclarant);
    cbOrg = named(static_cast<QComboBox*>(new OrgComboBox(gbDeclarant)), "cbOrg");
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
    // The applicant's earlier inquiries, under the address; its room is kept while it is empty.
    lblEarlier = label(QString(), "lblEarlier", gbDeclarant);
    lblEarlier->setTextFormat(Qt::RichText);
    lblEarlier->setToolTip(QStringLiteral("Показать прежние обращения заявителя"));
    retainSpace(lblEarlier);
    lblEarlier->hide();
    m_declarantGrid->addWidget(lblEarlier, 6, 0, 1, 3);
    m_earlierTimer = new QTimer(this);
    m_earlierTimer->setSingleShot(true);
    m_earlierTimer->setInterval(400);
    connect(m_earlierTimer, &QTimer::timeout, this, &RegistrationPage::updateEarlier);
    connect(lblEarlier, &QLabel::linkActivated, this, &RegistrationPage::lblEarlierClick);
    const auto later = [this] {
        if (m_card.shown)
            m_earlierTimer->start();
    };
    connect(cbOrg, &QComboBox::editTextChanged, this, later);
    connect(edContact, &QLineEdit::textChanged, this, later);
    connect(edAddress, &QLineEdit::textChanged, this, later);
    connect(cbStatus, &QComboBox::currentIndexChanged, this, later);
    for (int row : {1, 3})
        m_declarantGrid->setRowMinimumHeight(row + 1, 0);
    for (int row : {2, 4})
        m_declarantGrid->setRowMinimumHeight(row, lblFio->sizeHint().height() + 6);
}

void RegistrationPage::buildExecutives()
{
    // Below the groups.
    chbControl = named(new ReadOnlyCheckBox(QStringLiteral("Контроль"), this), "chbControl");
    chbUrgent = named(new ReadOnlyCheckBox(QStringLiteral("Срочный"), this), "chbUrgent");
    lblDueDate = label(QStringLiteral("Срок исполнения"), "lblDueDate", this);
    edDueDate = dateBox("edDueDate", this);
    lblDueDate->setBuddy(edDueDate);
    lblRegistar = label(QStringLiteral("Зарегистрировал"), "lblRegistar", this);
    cbRegistar = lookupBox("cbRegistar", this, 10, 24);
    cbRegistar->setEnabled(false); // who registered is never changed by hand

    lblExecs = label(QStringLiteral("Отв. исполнители"), "lblExecs", this);
    grExecs = named(new QTableView(this), "grExecs");
    lblExecs->setBuddy(grExecs);
    SpeedButton1 = rowButton("SpeedButton1", this, QStringLiteral("+"), QStringLiteral("Добавить исполнителя"));
    SpeedButton2 = rowButton("SpeedButton2", this, QStringLiteral("−"), QStringLiteral("Удалить исполнителя"));

    Dataset* ex = m_card.dm->zExecutives;
    m_execModel = new ExecutivesModel(ex, this);
    ColumnSpec user{QStringLiteral("user_id"), QStringLiteral("Исполнитель"), 200};
    user.pickList = m_card.userNames;
    m_execModel->setColumns({user});
    grExecs->setModel(m_execModel);
    grExecs->setItemDelegate(new UserPickDelegate(ex, m_card.userNameList, m_card.userIdList, grExecs));
    grExecs->horizontalHeader()->hide();
    grExecs->horizontalHeader()->setStretchLastSection(true);
    grExecs->verticalHeader()->hide();
    grExecs->verticalHeader()->setDefaultSectionSize(grExecs->fontMetrics().height() + 8);
    grExecs->setSelectionBehavior(QAbstractItemView::SelectRows);
    grExecs->setSelectionMode(QAbstractItemView::SingleSelection);
    grExecs->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                             | QAbstractItemView::AnyKeyPressed);
    grExecs->setFixedHeight(grExecs->verticalHeader()->defaultSectionSize() * 4 + 4);
    followExecutivesFrom(grExecs, ex, this, [this] { syncExecutivesSelection(); });
    connect(ex, &Dataset::currentChanged, this, [this] { syncExecutivesSelection(); });
    connect(ex, &Dataset::reset, this, [this] { syncExecutivesSelection(); });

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
    execs->addWidget(grExecs, 1, 0, Qt::AlignTop);
    execs->addLayout(execButtons, 1, 1);
    // The documents group joins this row (hostDocuments).
    auto* bottom = new QHBoxLayout;
    bottom->addLayout(execs, 2);
    m_docsHome = bottom;

    auto* page = new QVBoxLayout(this);
    page->addWidget(gbGeneral);
    page->addWidget(gbDeclarant);
    page->addLayout(flags);
    page->addLayout(bottom);
}

void RegistrationPage::bindControls()
{
    DataBinder* b = m_card.binder;
    DataModule* dm = m_card.dm;
    b->bindLineEdit(edRegNum, QStringLiteral("reg_id"));
    b->bindDateEdit(edDateReg, QStringLiteral("reg_date"));
    b->bindLookup(cbSource, QStringLiteral("source_id"), dm->zSource, QStringLiteral("id"), QStringLiteral("source_name"));
    b->bindLookup(cbInquiryType, QStringLiteral("inquiry_type"), dm->zITypes, QStringLiteral("id"), QStringLiteral("name"));
    b->bindLookup(cbTopic, QStringLiteral("topic_id"), dm->zTopics, QStringLiteral("id"), QStringLiteral("topic_name"));
    b->bindPlainText(edSubject, QStringLiteral("subject"));
    b->bindLineEdit(edBirthYear, QStringLiteral("birth_year"));
    b->bindPlainText(edContent, QStringLiteral("content"));
    b->bindLookup(cbStatus, QStringLiteral("status_id"), dm->zStatus, QStringLiteral("id"), QStringLiteral("status_name"));
    b->bindLineEdit(edOutNum, QStringLiteral("out_num"));
    b->bindDateEdit(edOutDate, QStringLiteral("out_date"));
    b->bindLineEdit(edContact, QStringLiteral("declarant"));
    b->bindLineEdit(edAddress, QStringLiteral("address"));
    b->bindLineEdit(edPhone, QStringLiteral("phone"));
    b->bindCheckBox(chbControl, QStringLiteral("control"));
    b->bindCheckBox(chbUrgent, QStringLiteral("due_days"));
    b->bindDateEdit(edDueDate, QStringLiteral("due_date"));
    b->bindLookup(cbRegistar, QStringLiteral("registar_id"), dm->zUsers, QStringLiteral("id"), QStringLiteral("user_name"));
}

void RegistrationPage::attachOrganisations()
{
    // The organisations book behind cbOrg.
    m_orgModel = new DatasetModel(m_card.dm->zOrgs, this);
    m_orgModel->setColumns({{QStringLiteral("name"), QStringLiteral("Название"), 300}});
    m_orgCompleter = new QCompleter(this);
    m_orgCompleter->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    m_orgCompleter->setCaseSensitivity(Qt::CaseInsensitive);
    m_orgCompleter->setMaxVisibleItems(10);
    m_orgCompleter->setModel(new QStringListModel(this));
    cbOrg->setCompleter(m_orgCompleter);
    static_cast<OrgComboBox*>(cbOrg)->popup = [this] {
        m_orgCompleter->setCompletionPrefix(QString());
        m_orgCompleter->complete();
    };
    connect(cbOrg->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        storeOrgText(text);
        cbOrgChange();
    });
    connect(m_orgCompleter, qOverload<const QString&>(&QCompleter::activated), this,
            [this] { storeOrgText(cbOrg->lineEdit()->text()); });
}

void RegistrationPage::hostDocuments(QWidget* group)
{
    m_docsHome->addWidget(group, 3);
}

void RegistrationPage::releaseDocuments(QWidget* group)
{
    m_docsHome->removeWidget(group);
}

QList<CardPart::FocusHook> RegistrationPage::focusHooks()
{
    return {
        {edDateReg, [this] { edDateRegExit(); }, {}},
        {cbOrg, [this] { cbOrgExit(); }, {}},
        {edSubject, [this] { edSubjectExit(); }, {}},
        {grExecs, [this] { grExecsExit(); }, [this] { grExecsEnter(); }},
    };
}

// --- opening and closing -------------------------------------------------------------------

void RegistrationPage::cardOpened(bool fresh)
{
    setHighlighted(edRegNum, false);
    edRegNum->setReadOnly(false);
    // An existing inquiry shows its organisation as plain text, without the book.
    setOrgList(fresh);
    m_cleanUpAttached = fresh;
    if (!fresh) {
        setHighlighted(edSubject, false);
        setHighlighted(edContact, false);
    }
    Dataset* orgs = m_card.dm->zOrgs;
    orgs->setFilter({});
    if (!orgs->isOpen())
        orgs->open();
    m_handlersAttached = true;
    edBirthYear->setModified(false); // what the row holds is not the clerk's typing
    m_autoTopic = 0;
    m_autoContent.clear();
    // A new inquiry on a kind's tab starts with what the kind and its topic promise.
    if (fresh)
        guarded(this, [&] { applyKindDefaults(); });
    applySubjectHint();
    m_shownRegDate = m_card.zInquiry->date(QStringLiteral("reg_date"));
    showOrgText();
}

void RegistrationPage::cardReady()
{
    updateEarlier();
    // A user who may not register sees the marks but cannot change them.
    chbUrgent->setReadOnly(!isEnabled());
    chbControl->setReadOnly(!isEnabled());
    if (isEnabled()) {
        edRegNum->setFocus(Qt::OtherFocusReason);
        edRegNum->selectAll();
    }
    syncExecutivesSelection();
}

void RegistrationPage::cardClosing()
{
    m_handlersAttached = false;
    m_cleanUpAttached = false;
}

void RegistrationPage::cardClosed()
{
    m_earlierTimer->stop();
    m_earlier.clear();
    lblEarlier->hide();
    guarded(this, [&] {
        m_card.dm->zOrgs->setFilter({});
        m_card.dm->zOrgs->close();
    });
}

void RegistrationPage::updateEarlier()
{
    m_earlierTimer->stop();
    m_earlier.clear();
    const bool legal = cbStatus->currentIndex() >= 0 && isLegal(cbStatus->currentData().toLongLong());
    const applicants::Applicant who{legal ? cbOrg->currentText() : edContact->text(), edAddress->text(), legal};
    const Dataset* inq = m_card.zInquiry;
    if (!who.name.trimmed().isEmpty() && inq->isOpen()) {
        // Only a hint: a failed lookup leaves the line empty instead of interrupting the typing.
        try {
            m_earlier = applicants::earlier(m_card.dm->db(), who, m_card.dm->workingYear(),
                                            m_card.isNew() ? 0 : inq->integer(QStringLiteral("id")), edDateReg->date());
        } catch (const Error&) {
            m_earlier.clear();
        }
    }
    if (m_earlier.isEmpty()) {
        lblEarlier->hide();
        return;
    }
    const InquiryRef& last = m_earlier.first();
    lblEarlier->setText(QStringLiteral("<a href=\"earlier\">Прежних обращений: %1 (последнее — %2 от %3)</a>")
                            .arg(m_earlier.size())
                            .arg(last.number.toHtmlEscaped(), last.date.toString(QStringLiteral("dd.MM.yyyy"))));
    lblEarlier->show();
}

void RegistrationPage::lblEarlierClick()
{
    if (m_earlier.isEmpty())
        return;
    const QString name = m_earlier.first().applicant;
    EarlierInquiriesForm form(name, m_earlier, this);
    form.exec();
}

// --- helpers -----------------------------------------------------------------------------

bool RegistrationPage::isLegal(qint64 statusId) const
{
    Dataset* st = m_card.dm->zStatus;
    const int id = st->fieldIndex(QStringLiteral("id"));
    const int legal = st->fieldIndex(QStringLiteral("legal"));
    if (id < 0 || legal < 0)
        return false;
    for (int r = 0; r < st->recordCount(); ++r)
        if (st->valueAt(r, id).toLongLong() == statusId)
            return st->valueAt(r, legal).toLongLong() != 0;
    return false;
}

void RegistrationPage::syncExecutivesSelection()
{
    Dataset* ex = m_card.dm->zExecutives;
    const int row = ex->recNo();
    if (row < 0 || row >= m_execModel->rowCount())
        return;
    const QModelIndex idx = m_execModel->index(row, 0);
    if (grExecs->currentIndex() != idx)
        grExecs->setCurrentIndex(idx);
}

bool RegistrationPage::personKind() const
{
    Dataset* kinds = m_card.dm->zITypes;
    return cbInquiryType->currentIndex() >= 0 && kinds->recNo() >= 0 && kinds->integer(QStringLiteral("based_on")) == 1;
}

void RegistrationPage::applySubjectHint()
{
    const bool person = personKind();
    edSubject->setToolTip(person ? subjectHint() : QString());
    lblBirthYear->setVisible(person);
    edBirthYear->setVisible(person);
}

void RegistrationPage::applyKindDefaults()
{
    Dataset* inquiry = m_card.zInquiry;
    Dataset* kinds = m_card.dm->zITypes;
    if (cbInquiryType->currentIndex() < 0 || kinds->recNo() < 0)
        return;
    const qint64 topic = kinds->integer(QStringLiteral("topic_default"));
    const qint64 current = inquiry->integer(QStringLiteral("topic_id"));
    // Only a topic nobody chose: none yet, or the one the previous kind filled in.
    if (topic <= 0 || (current > 0 && current != m_autoTopic) || current == topic)
        return;
    if (cbTopic->findData(topic) < 0)
        return; // the kind names a topic that is gone
    inquiry->setValue(QStringLiteral("topic_id"), topic);
    m_autoTopic = topic;
    applyTopicDefaults();
}

void RegistrationPage::applyTopicDefaults()
{
    Dataset* inquiry = m_card.zInquiry;
    Dataset* topics = m_card.dm->zTopics;
    const qint64 topic = inquiry->integer(QStringLiteral("topic_id"));
    if (topic <= 0 || !topics->isOpen() || !topics->locate(QStringLiteral("id"), topic))
        return;
    const QString text = topics->text(QStringLiteral("default_content"));
    const QString current = inquiry->text(QStringLiteral("content"));
    // Only over nothing, or over the text the previous topic put there.
    if (text.trimmed().isEmpty() || (!current.isEmpty() && current != m_autoContent) || current == text)
        return;
    inquiry->setValue(QStringLiteral("content"), text);
    m_autoContent = text;
}

// --- handlers ----------------------------------------------------------------------------

void RegistrationPage::cbInquiryTypeChange()
{
    if (!m_handlersAttached)
        return;
    guarded(this, [&] {
        Dataset* inquiry = m_card.zInquiry;
        if (m_card.isNew() && inquiry->integer(QStringLiteral("count")) <= 1) {
            inquiry->setValue(QStringLiteral("reg_id"), m_card.dm->NextRegNumber());
            edRegNum->setReadOnly(m_card.dm->zITypes->integer(QStringLiteral("num_editable")) == 0);
        }
        applyKindDefaults();
    });
    applySubjectHint();
}

void RegistrationPage::cbTopicChange()
{
    if (!m_handlersAttached)
        return;
    // The clerk chose this topic: it is no longer the kind's to replace.
    if (m_card.zInquiry->integer(QStringLiteral("topic_id")) != m_autoTopic)
        m_autoTopic = 0;
    guarded(this, [&] { applyTopicDefaults(); });
}

void RegistrationPage::cbStatusChange()
{
    const bool legal = cbStatus->currentIndex() >= 0 && isLegal(cbStatus->currentData().toLongLong());
    m_orgBound = legal;
    lblFio->setText(legal ? QStringLiteral("Название организации") : QStringLiteral("ФИО заявителя"));
    for (QWidget* w : std::initializer_list<QWidget*>{lblOutNum, lblOutDate, edOutNum, edOutDate, lblContact})
        w->setVisible(legal);
    cbOrg->setVisible(legal);
    // A citizen's name takes the organisation's place; the contact person's box holds it.
    m_declarantGrid->removeWidget(edContact);
    if (legal)
        m_declarantGrid->addWidget(edContact, 3, 1, 1, 2);
    else
        m_declarantGrid->addWidget(edContact, 3, 0);
    m_card.binder->rebind(edContact, legal ? QStringLiteral("declarant_contact") : QStringLiteral("declarant"));
    showOrgText();
}

void RegistrationPage::setOrgList(bool withList)
{
    if (withList)
        m_orgCompleter->setModel(m_orgModel);
    else
        m_orgCompleter->setModel(new QStringListModel(m_orgCompleter));
}

void RegistrationPage::showOrgText()
{
    if (!m_card.shown)
        return;
    Dataset* inquiry = m_card.zInquiry;
    const QString text = m_orgBound && inquiry->isOpen() && (inquiry->isEditing() || inquiry->recNo() >= 0)
        ? inquiry->text(QStringLiteral("declarant"))
        : QString();
    if (cbOrg->currentText() == text)
        return;
    const QSignalBlocker block(cbOrg);
    cbOrg->setEditText(text);
}

void RegistrationPage::storeOrgText(const QString& text)
{
    Dataset* inquiry = m_card.zInquiry;
    if (!m_card.shown || !m_orgBound || !inquiry->isOpen())
        return;
    if (inquiry->text(QStringLiteral("declarant")) == text && !inquiry->isNull(QStringLiteral("declarant")))
        return;
    guarded(this, [&] { inquiry->setValue(QStringLiteral("declarant"), text); });
}

void RegistrationPage::cbOrgChange()
{
    if (!m_handlersAttached)
        return;
    Dataset* orgs = m_card.dm->zOrgs;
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

void RegistrationPage::cbOrgExit()
{
    if (!m_card.shown || !m_orgBound)
        return;
    const QString text = cbOrg->currentText();
    if (text.isEmpty())
        return;
    storeOrgText(text);
    Dataset* orgs = m_card.dm->zOrgs;
    Dataset* inquiry = m_card.zInquiry;
    guarded(this, [&] {
        if (!orgs->isOpen())
            orgs->open();
        orgs->setFilter({});
        // A name the book does not know yet is added when the card is saved, not now: a typo
        // corrected or a card cancelled must leave no entry behind.
        if (orgs->locate(QStringLiteral("name"), text)) {
            inquiry->setValue(QStringLiteral("address"), orgs->value(QStringLiteral("address")));
            inquiry->setValue(QStringLiteral("declarant_contact"), orgs->value(QStringLiteral("contact")));
        }
    });
}

std::optional<RegistrationPage::Organisation> RegistrationPage::organisationToCount() const
{
    if (!m_orgBound || !m_card.dm->zOrgs->isOpen())
        return std::nullopt;
    Organisation org{m_card.zInquiry->text(QStringLiteral("declarant")), edAddress->text(), edContact->text()};
    if (org.name.isEmpty())
        return std::nullopt;
    return org;
}

void RegistrationPage::updateOrganisation(const Organisation& org, bool addMissing)
{
    Dataset* orgs = m_card.dm->zOrgs;
    if (!orgs->isOpen())
        return;
    orgs->setFilter({});
    if (!orgs->locate(QStringLiteral("name"), org.name)) {
        if (!addMissing)
            return;
        // The book learns the name with this first inquiry; the list's link to the statuses
        // gives it the inquiry's status.
        orgs->append();
        orgs->setValue(QStringLiteral("name"), org.name);
        orgs->setValue(QStringLiteral("count"), 0);
    }
    const qint64 count = orgs->isNull(QStringLiteral("count")) ? 0 : orgs->integer(QStringLiteral("count"));
    orgs->setValue(QStringLiteral("count"), count + 1);
    orgs->setValue(QStringLiteral("address"), org.address);
    orgs->setValue(QStringLiteral("contact"), org.contact);
    orgs->post();
}

void RegistrationPage::edDateRegExit()
{
    if (!m_card.shown || m_checkingDate)
        return;
    const QScopedValueRollback<bool> guard(m_checkingDate, true);
    Dataset* inquiry = m_card.zInquiry;
    if (!inquiry->isEditing() && inquiry->recNo() < 0)
        return;
    // A date the box refused is not the registration date: nothing follows from it until the
    // clerk corrects it, and the box keeps what was typed.
    if (edDateReg->isRefused())
        return;
    QDate reg = inquiry->date(QStringLiteral("reg_date"));
    if (!reg.isValid())
        return;
    const int year = m_card.dm->workingYear();
    if (reg.year() != year) {
        const int answer = Desktop::instance().message(
            this, QStringLiteral("Дата регистрации не соответствует текущему году"),
            QStringLiteral("Если Вы хотите зарегистрировать запрос за прошлый год, переключитесь на нужный год в "
                           "главном окне программы.\nОтменить регистрацию запроса в текущем году?"),
            Desktop::Icon::Warning, Desktop::Buttons::YesNo);
        if (answer == Desktop::Yes) {
            m_card.cancelCard();
            return;
        }
        QDate moved(year, reg.month(), reg.day());
        if (!moved.isValid()) // 29 February into a year without it
            moved = QDate(year, reg.month(), 28);
        inquiry->setValue(QStringLiteral("reg_date"), moved);
        reg = moved;
    }
    // An existing inquiry keeps its due date unless its registration date was changed:
    // passing through the box must not move a stored term.
    if (m_card.isNew() || reg != m_shownRegDate)
        inquiry->setValue(QStringLiteral("due_date"), m_card.dm->dueDateFor(reg));
}

void RegistrationPage::edSubjectExit()
{
    if (!m_cleanUpAttached)
        return;
    const QString text = edSubject->toPlainText();
    QString clean = text.trimmed();
    for (qsizetype at = clean.indexOf(QLatin1String("  ")); at >= 0; at = clean.indexOf(QLatin1String("  ")))
        clean.remove(at, 1);
    if (clean != text)
        guarded(this, [&] { m_card.zInquiry->setValue(QStringLiteral("subject"), clean); });
}

void RegistrationPage::edAddressButtonClick()
{
    if (!m_address)
        return;
    QString address = edAddress->text();
    // The e-mail goes with the applicant's phone, as "E-mail: ...", where the clerk sees it.
    const QString phone = edPhone->text();
    QString email = emailIn(phone);
    if (!m_address->edit(&address, this, &email))
        return;
    guarded(this, [&] {
        m_card.zInquiry->setValue(QStringLiteral("address"), address);
        const QString contact = withEmail(phone, email);
        if (contact != phone)
            m_card.zInquiry->setValue(QStringLiteral("phone"), contact);
    });
}

void RegistrationPage::SpeedButton1Click()
{
    Dataset* ex = m_card.dm->zExecutives;
    guarded(this, [&] {
        if (m_card.isNew() && !m_card.postInquiry())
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

void RegistrationPage::SpeedButton2Click()
{
    Dataset* ex = m_card.dm->zExecutives;
    if (!ex->isOpen() || (ex->recNo() < 0 && !ex->isEditing()))
        return;
    guarded(this, [&] { ex->remove(); });
}

void RegistrationPage::grExecsEnter()
{
    // Executives are linked to the inquiry's id: a new inquiry is stored first, checked or not.
    if (m_card.isNew())
        m_card.postInquiry();
}

void RegistrationPage::grExecsExit()
{
    leaveExecutive(m_card.dm->zExecutives, this);
}

} // namespace velmora
