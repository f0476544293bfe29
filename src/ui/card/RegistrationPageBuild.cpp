/*
 * Creates the registration page's widgets, lays them out in three bands (general data, applicant,
 * flags and executives), binds them to inquiry fields through the card's DataBinder and connects
 * cbOrg to the organisations book. The constructor calls buildGeneral, buildDeclarant,
 * buildExecutives, bindControls and attachOrganisations in that order, and the last two need the
 * widgets the first three create. cbOrg is an OrgComboBox, whose own drop-down is replaced by the
 * completer's popup. The completer and the book's filter set by cbOrgChange decide what that popup
 * offers.
 */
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

// The registration page's controls: laid out, bound to the card's data and given their lists.

namespace velmora {

using namespace card;

namespace {

// The organisations box: its list is the organisations book shown as the completer's
// popup, so that narrowing the book while typing never touches the typed text.
class OrgComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;
    // Called in place of the combo box's own list; while unset, opening the drop-down shows
    // nothing.
    std::function<void()> popup;
    void showPopup() override
    {
        if (popup)
            popup();
    }
};

} // namespace

void RegistrationPage::buildGeneral()
{
    // Group "Общая информация".
    gbGeneral = named(new QGroupBox(QStringLiteral("Общая информация"), this), "gbGeneral");
    lblRegNum = label(QStringLiteral("Рег. №"), "lblRegNum", gbGeneral);
    edRegNum = named(new QLineEdit(gbGeneral), "edRegNum");
    // Digits only, at most 18 of them, which always fits a signed 64-bit integer.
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
    // Room for four lines plus 12 pixels for the frame; the content box below gets two lines.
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
    // The content box is two lines tall, so its label sits at the top instead of the middle.
    lblContent->setAlignment(Qt::AlignRight | Qt::AlignTop);
    lblRegNum->setBuddy(edRegNum);
    lblDateReg->setBuddy(edDateReg);
    lblSource->setBuddy(cbSource);
    lblInquiryType->setBuddy(cbInquiryType);
    lblTopic->setBuddy(cbTopic);

    // Row 0 holds number, date and category; row 1 kind and topic; row 2 subject with the year of
    // birth; row 3 content. Column 5 takes the spare width.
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
    // applySubjectHint hides this pair for kinds that are not about a person; keeping their room
    // stops the subject row from resizing.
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
    // Stored as a plain QComboBox; attachOrganisations casts it back to reach `popup`.
    cbOrg = named(static_cast<QComboBox*>(new OrgComboBox(gbDeclarant)), "cbOrg");
    cbOrg->setEditable(true);
    // Typed names never enter the combo's own list; the book gains them only when the card is
    // saved.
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
    // These are hidden or moved by cbStatusChange; keeping their room stops the group from jumping
    // between layouts.
    for (QWidget* w : std::initializer_list<QWidget*>{lblOutNum, edOutNum, lblOutDate, edOutDate, lblContact, cbOrg, edContact})
        retainSpace(w);
    edOutNum->setMinimumWidth(110);

    // Labels sit above their boxes. Rows 0–1 hold status and the outgoing letter, rows 2–3 the
    // name and contact, rows 4–5 the address and phone, and row 6 the earlier-inquiries line.
    // Columns stretch 3:1:1.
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
    // Single-shot at 400 ms, and every change restarts it, so a burst of typing leads to one
    // lookup 400 ms after the last key.
    m_earlierTimer = new QTimer(this);
    m_earlierTimer->setSingleShot(true);
    m_earlierTimer->setInterval(400);
    connect(m_earlierTimer, &QTimer::timeout, this, &RegistrationPage::updateEarlier);
    connect(lblEarlier, &QLabel::linkActivated, this, &RegistrationPage::lblEarlierClick);
    const auto later = [this] {
        // Changes made while the card is not shown schedule nothing.
        if (m_card.shown)
            m_earlierTimer->start();
    };
    connect(cbOrg, &QComboBox::editTextChanged, this, later);
    connect(edContact, &QLineEdit::textChanged, this, later);
    connect(edAddress, &QLineEdit::textChanged, this, later);
    connect(cbStatus, &QComboBox::currentIndexChanged, this, later);
    for (int row : {1, 3})
        m_declarantGrid->setRowMinimumHeight(row + 1, 0);
    // The label rows above the name and address boxes keep at least a label's height plus 6
    // pixels.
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

    // A single `user_id` column shown through the card's user names; the delegate edits it by
    // picking a user.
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
    // Besides double-click and F2, any key typed on a row starts editing it.
    grExecs->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                             | QAbstractItemView::AnyKeyPressed);
    // Four rows high, plus 4 pixels for the frame.
    grExecs->setFixedHeight(grExecs->verticalHeader()->defaultSectionSize() * 4 + 4);
    // The table's selection moves the dataset, and the dataset's current row or reset moves the
    // selection back through syncExecutivesSelection.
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
    // The executives take stretch 2 of this row; hostDocuments adds the documents group with
    // stretch 3.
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
    // Each control is bound to a field of the inquiry. A lookup also names its book, the key
    // column and the shown column. edContact starts on `declarant`, and cbStatusChange rebinds it
    // when the status changes.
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
    // The completer does no narrowing of its own; the book's filter, set by cbOrgChange, decides
    // what the model offers.
    m_orgCompleter->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    m_orgCompleter->setCaseSensitivity(Qt::CaseInsensitive);
    m_orgCompleter->setMaxVisibleItems(10);
    m_orgCompleter->setModel(new QStringListModel(this));
    cbOrg->setCompleter(m_orgCompleter);
    // Opening the drop-down clears the prefix and shows whatever the current model holds.
    static_cast<OrgComboBox*>(cbOrg)->popup = [this] {
        m_orgCompleter->setCompletionPrefix(QString());
        m_orgCompleter->complete();
    };
    // textEdited comes only from typing, not from setEditText, so loading a record neither writes
    // `declarant` nor narrows the book.
    connect(cbOrg->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        storeOrgText(text);
        cbOrgChange();
    });
    // Picking a name from the popup puts it in the line; that text is stored as the applicant.
    connect(m_orgCompleter, qOverload<const QString&>(&QCompleter::activated), this,
            [this] { storeOrgText(cbOrg->lineEdit()->text()); });
}

} // namespace velmora
