#include "ui/card/InquiryForm.h"

#include "answers/AnswerDocuments.h"
#include "answers/AttachedDocuments.h"
#include "answers/TemplateStore.h"
#include "data/DataModule.h"
#include "ui/widgets/BirthYearBox.h"
#include "ui/card/CardWidgets.h"
#include "ui/widgets/DataBinder.h"
#include "ui/widgets/DateBox.h"
#include "ui/card/DueDateLine.h"
#include "ui/Desktop.h"
#include "ui/Guard.h"
#include "ui/history/HistoryPage.h"

#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmora {

using card::named;

// --- construction ----------------------------------------------------------------------

InquiryForm::InquiryForm(DataModule* dm, AddressForm* address, QWidget* parent)
    : QDialog(parent), m_dm(dm), zInquiry(dm->zInquiry)
{
    setObjectName(QStringLiteral("InquiryForm"));
    setProperty("helpContext", 1250);
    setWindowTitle(QStringLiteral("Регистрация запроса"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setModal(true);

    m_ctx.dm = dm;
    m_ctx.zInquiry = zInquiry;
    m_ctx.binder = new DataBinder(zInquiry, this);
    m_ctx.binder->setActive(false); // the card shows the row only while it is on screen
    // Values set by the card itself (due date, address, organisation data) must show too.
    connect(zInquiry, &Dataset::rowChanged, m_ctx.binder, [this] { m_ctx.binder->refresh(); });
    QStringList names, ids;
    dm->LookupList(0, names, QString(), ids);
    for (int i = 0; i < names.size(); ++i)
        m_ctx.userNames.insert(ids.value(i).toLongLong(), names[i]);
    m_ctx.userNameList = names;
    m_ctx.userIdList = ids;
    m_ctx.checkRequiredFields = [this](bool silent) { return CheckRequiredFields(silent); };
    m_ctx.postInquiry = [this] { return postInquiry(); };
    m_ctx.cancelCard = [this] { btnCancelClick(); };

    PageControl1 = named(new QTabWidget(this), "PageControl1");
    PageControl1->setDocumentMode(true); // flat tabs

    tabRegister = new RegistrationPage(m_ctx, address, PageControl1);
    addPage(tabRegister, tabRegister, QStringLiteral("Регистрация"));
    // The documents group starts on the registration tab; FormShow moves it by the user's role.
    gbDocuments = new DocumentsGroup(m_ctx, tabRegister);
    tabRegister->hostDocuments(gbDocuments);
    tabExDetails = new ExecutionPage(m_ctx, PageControl1);
    addPage(tabExDetails, tabExDetails, QStringLiteral("Исполнение"));
    tabResult = new ResultPage(m_ctx, PageControl1);
    addPage(tabResult, tabResult, QStringLiteral("Результат"));
    addPart(gbDocuments);
    gbPayment = new PaymentGroup(m_ctx, tabExDetails);
    tabExDetails->hostPayment(gbPayment);
    addPart(gbPayment);
    tabHistory = new HistoryPage(m_dm, PageControl1); // adds, enables and fills its own tab
    buildButtons();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    m_dueLine = new DueDateLine(m_dm, this);
    layout->addWidget(m_dueLine);
    connect(zInquiry, &Dataset::rowChanged, m_dueLine, [this] {
        if (m_ctx.shown)
            m_dueLine->showTerm();
    });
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
}

InquiryForm::~InquiryForm()
{
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

void InquiryForm::addPage(QWidget* page, CardPart* part, const QString& title)
{
    PageControl1->addTab(page, title);
    m_tabParts.append(part);
    addPart(part);
}

void InquiryForm::addPart(CardPart* part)
{
    m_parts.append(part);
    m_focusHooks.append(part->focusHooks());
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
    btnPrintPopup = named(new QMenu(this), "btnPrintPopup");
    m_printGroup = new QActionGroup(this);
    m_printGroup->setExclusive(true);
    pmiFile = named(btnPrintPopup->addAction(QStringLiteral("открыть")), "pmiFile");
    pmiPrint = named(btnPrintPopup->addAction(QStringLiteral("распечатать")), "pmiPrint");
    for (QAction* a : {pmiFile, pmiPrint}) {
        a->setCheckable(true);
        m_printGroup->addAction(a);
    }
    pmiFile->setChecked(true);
    // Enter in a box must not save a half-typed card.
    for (QPushButton* b : {btnOk, btnCancel, btnPrint, btnShowAnswer}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    connect(btnOk, &QPushButton::clicked, this, &InquiryForm::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &InquiryForm::btnCancelClick);
    connect(btnPrint, &QPushButton::clicked, this, &InquiryForm::btnPrintClick);
    connect(btnSelect, &QToolButton::clicked, this, &InquiryForm::btnSelectClick);
    connect(pmiFile, &QAction::triggered, this, &InquiryForm::pmiFileClick);
    connect(pmiPrint, &QAction::triggered, this, &InquiryForm::pmiPrintClick);
    connect(btnShowAnswer, &QPushButton::clicked, this, &InquiryForm::btnShowAnswerClick);
}

void InquiryForm::setTabOrders()
{
    const RegistrationPage* r = tabRegister;
    const QList<QWidget*> order = {r->edRegNum, r->edDateReg, r->cbSource, r->cbInquiryType, r->cbTopic,
                                   r->edSubject, r->edBirthYear, r->edContent, r->cbStatus, r->edOutNum, r->edOutDate, r->cbOrg,
                                   r->edContact, r->edAddress, r->edPhone, r->chbControl, r->chbUrgent,
                                   r->edDueDate, r->grExecs, gbDocuments->grDocs, btnOk, btnCancel};
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

// --- helpers -----------------------------------------------------------------------------

bool InquiryForm::postInquiry()
{
    if (!zInquiry->isEditing())
        return true;
    guarded(this, [&] { zInquiry->post(); });
    return !zInquiry->isEditing();
}

void InquiryForm::focusChanged(QWidget* old, QWidget* now)
{
    if (!m_ctx.shown || !old || !now || old->window() != this || now->window() != this)
        return;
    // Only moves between the card's own controls count as leaving or entering one: a
    // message box, a calendar or a list popping up does not.
    for (const CardPart::FocusHook& hook : m_focusHooks) {
        if (hook.exit && card::inside(old, hook.box) && !card::inside(now, hook.box)) {
            hook.exit();
            if (!m_ctx.shown)
                return;
        }
    }
    for (const CardPart::FocusHook& hook : m_focusHooks)
        if (hook.enter && !card::inside(old, hook.box) && card::inside(now, hook.box))
            hook.enter();
}

// --- required fields ---------------------------------------------------------------------

bool InquiryForm::CheckRequiredFields(bool silent)
{
    RegistrationPage* r = tabRegister;
    QStringList missing;
    card::setHighlighted(r->edRegNum, false);
    if (r->edRegNum->text().trimmed().isEmpty()) {
        missing << r->lblRegNum->text();
        card::setHighlighted(r->edRegNum, true);
    }
    const std::pair<QComboBox*, QLabel*> boxes[] = {
        {r->cbSource, r->lblSource}, {r->cbInquiryType, r->lblInquiryType}, {r->cbTopic, r->lblTopic}};
    for (const auto& [box, caption] : boxes)
        if (box->currentText().isEmpty())
            missing << caption->text();
    if (r->edSubject->toPlainText().isEmpty())
        missing << RegistrationPage::subjectHint();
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
    // Centred on the main window every time, wherever it was moved to the last time.
    setAttribute(Qt::WA_Moved, false);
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
    m_ctx.shown = true;
    // Posts made while the card is open must not re-run the journal under it.
    m_dm->holdJournalRefresh(true);
    {
        const QSignalBlocker block(PageControl1);
        PageControl1->setCurrentIndex(0);
        m_currentTab = 0;
    }
    m_dm->zExecutives->open();
    const bool fresh = m_ctx.isNew();
    m_newAtShow = fresh;
    // The templates on offer for this inquiry, so that its chosen one shows by name.
    guarded(this, [&] {
        TemplateStore(*m_dm).OpenAnswerTemplatesFor(zInquiry->integer(QStringLiteral("topic_id")),
                                                   zInquiry->integer(QStringLiteral("result_id")),
                                                   zInquiry->integer(QStringLiteral("inquiry_type")));
    });
    m_ctx.binder->setActive(true);
    if (fresh) {
        setWindowTitle(QStringLiteral("Регистрация нового обращения"));
        btnShowAnswer->setVisible(false);
    } else {
        QString number = tabRegister->edRegNum->text();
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
        btnShowAnswer->setVisible(!zInquiry->isNull(QStringLiteral("result_date")));
    }
    for (CardPart* part : m_parts)
        part->cardOpened(fresh);

    const quint16 role = m_dm->user().role;
    tabRegister->setEnabled(role > RoleExecutive);
    tabExDetails->setEnabled(role > RoleView);
    tabResult->setEnabled(role > RoleView);
    // An executive who may not touch the registration still works with the inquiry's documents:
    // for him they are on the execution tab.
    placeDocuments(!tabRegister->isEnabled() && tabExDetails->isEnabled());
    for (CardPart* part : m_parts)
        part->cardReady();
    m_dueLine->showInquiry(role > RoleView);
    rememberShownRow();
}

void InquiryForm::rememberShownRow()
{
    m_shownRow.clear();
    for (int c = 0; c < zInquiry->fieldCount(); ++c)
        m_shownRow << zInquiry->value(c);
}

bool InquiryForm::hasTypedChanges() const
{
    // A date typed and refused is typed work too, though it is not in the row.
    for (const DateBox* d : findChildren<DateBox*>())
        if (!d->isHidden() && d->isEnabled() && d->isRefused())
            return true;
    const Dataset* ex = m_dm->zExecutives;
    if (ex->isOpen() && ex->isEditing() && !ex->isNull(QStringLiteral("user_id")))
        return true;
    if (!zInquiry->isEditing())
        return false;
    if (m_shownRow.size() != zInquiry->fieldCount())
        return true;
    // Values are compared as text: a date is stored as text, a key typed back as a number.
    for (int c = 0; c < zInquiry->fieldCount(); ++c) {
        const QVariant now = zInquiry->value(c);
        const QVariant then = m_shownRow[c];
        if (now.isNull() != then.isNull() || now.toString() != then.toString()) {
            // An empty text and no value are the same to the clerk.
            if (now.toString().isEmpty() && then.toString().isEmpty())
                continue;
            return true;
        }
    }
    return false;
}

void InquiryForm::closeAsking(void (InquiryForm::*plain)())
{
    if (!isVisible() || !m_ctx.shown || !hasTypedChanges()) {
        (this->*plain)();
        return;
    }
    const int answer = Desktop::instance().message(this, windowTitle(), QStringLiteral("Сохранить изменения?"),
                                                   Desktop::Icon::Question, Desktop::Buttons::YesNoCancel);
    if (answer == Desktop::Yes)
        btnOkClick(); // stays open when the registration is incomplete; it says why
    else if (answer == Desktop::No)
        btnCancelClick();
}

void InquiryForm::closeWithoutSaving()
{
    done(mrCancel);
}

void InquiryForm::FormHide()
{
    if (!m_ctx.shown)
        return;
    // Detail rows first: they hang on the stored inquiry.
    for (CardPart* part : m_parts)
        part->cardClosing();
    m_dm->zExecutives->close();
    if (zInquiry->isEditing()) {
        if (!CheckRequiredFields(true) || !postInquiry())
            zInquiry->cancel();
    }
    for (CardPart* part : m_parts)
        part->cardClosed();
    m_ctx.binder->setActive(false);
    m_ctx.shown = false;
    guarded(this, [&] { m_dm->holdJournalRefresh(false); });
}

void InquiryForm::placeDocuments(bool onExecutionTab)
{
    QWidget* page = onExecutionTab ? static_cast<QWidget*>(tabExDetails) : tabRegister;
    if (gbDocuments->parentWidget() == page)
        return;
    if (onExecutionTab) {
        tabRegister->releaseDocuments(gbDocuments);
        gbDocuments->setParent(tabExDetails);
        tabExDetails->hostDocuments(gbDocuments);
    } else {
        tabExDetails->releaseDocuments(gbDocuments);
        gbDocuments->setParent(tabRegister);
        tabRegister->hostDocuments(gbDocuments);
    }
    gbDocuments->show();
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
    // The title bar's close button (and any other reject): asks when there is typed work,
    // otherwise keeps a complete registration as before.
    closeAsking(&InquiryForm::closeWithoutSaving);
}

void InquiryForm::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        closeAsking(&InquiryForm::btnCancelClick);
        return;
    }
    QDialog::keyPressEvent(e);
}

void InquiryForm::btnOkClick()
{
    // A date the box refused is not in the row: saving now would drop what the clerk typed.
    if (!DateBox::confirmAll(this, [this](DateBox* d) {
            for (int i = 0; i < PageControl1->count(); ++i)
                if (PageControl1->widget(i)->isAncestorOf(d))
                    PageControl1->setCurrentIndex(i);
        }))
        return;
    // A year typed that no letter could say ("193") is not saved as if it were one; a value the
    // row already held (old data) does not stop the saving of other changes.
    if (!tabRegister->edBirthYear->isHidden() && tabRegister->edBirthYear->isEnabled()
        && tabRegister->edBirthYear->isModified()) {
        const QString wrong = tabRegister->edBirthYear->problem(m_dm->today().year());
        if (!wrong.isEmpty()) {
            PageControl1->setCurrentWidget(tabRegister);
            tabRegister->edBirthYear->setFocus(Qt::OtherFocusReason);
            tabRegister->edBirthYear->selectAll();
            Desktop::instance().message(this, QStringLiteral("Неверный год рождения"), wrong, Desktop::Icon::Warning);
            return;
        }
    }
    const auto org = tabRegister->organisationToCount();
    if (!zInquiry->isEditing()) {
        // A new inquiry already stored when its executives were added is saved now all
        // the same: its organisation is counted like that of any other registration.
        if (m_newAtShow && org)
            guarded(this, [&] { tabRegister->updateOrganisation(*org, m_newAtShow); });
        done(mrOk);
        return;
    }
    if (!CheckRequiredFields(false))
        return;
    // A number typed by hand that another inquiry holds: said before saving, on its box.
    QString taken;
    guarded(this, [&] { taken = m_dm->RegNumberTakenBy(); });
    if (!taken.isEmpty()) {
        PageControl1->setCurrentWidget(tabRegister);
        card::setHighlighted(tabRegister->edRegNum, true);
        tabRegister->edRegNum->setFocus(Qt::OtherFocusReason);
        tabRegister->edRegNum->selectAll();
        Desktop::instance().message(this, QStringLiteral("Номер уже занят"), taken, Desktop::Icon::Warning);
        return;
    }
    // The inquiry first: a save repeated after a failed post must not count the
    // organisation twice.
    if (!postInquiry())
        return;
    if (org)
        guarded(this, [&] { tabRegister->updateOrganisation(*org, m_newAtShow); });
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
    // A new inquiry leaves the registration tab only complete and stored: the other tabs'
    // rows hang on its id.
    if (PageControl1->widget(from) == tabRegister && PageControl1->widget(index) != tabRegister && m_ctx.shown
        && m_ctx.isNew()) {
        const bool complete = CheckRequiredFields(true);
        if (!complete || !postInquiry()) {
            {
                const QScopedValueRollback<bool> guard(m_switchingTab, true);
                PageControl1->setCurrentIndex(from);
            }
            // Said only now, with the registration page back in front.
            if (!complete)
                CheckRequiredFields(false);
            return;
        }
    }
    m_currentTab = index;
    if (!m_ctx.shown || from == index)
        return;
    if (from >= 0 && from < m_tabParts.size())
        m_tabParts[from]->pageLeft();
    if (index >= 0 && index < m_tabParts.size())
        m_tabParts[index]->pageEntered();
}

// --- card document and answer --------------------------------------------------------------

void InquiryForm::printCard(bool open)
{
    // A questionnaire is named by the stored number: a number shown before saving may still
    // change or be cancelled, and another inquiry would later open this one's questionnaire.
    if (m_dm->values().questionnaireMode && !postInquiry())
        return;
    const QString path = AnswerDocuments(*m_dm).PrintCard();
    if (open) {
        Desktop::instance().openDocumentOrTell(this, path);
        return;
    }
    if (!Desktop::instance().printDocument(path))
        Desktop::instance().message(
            this, btnPrint->text(),
            QStringLiteral("Не удалось отправить документ на печать. Проверьте, установлен ли принтер и LibreOffice."),
            Desktop::Icon::Warning, Desktop::Buttons::Ok);
}

void InquiryForm::btnPrintClick()
{
    if (m_dm->values().questionnaireMode && !postInquiry())
        return;
    guarded(this, [&] {
        if (m_dm->values().questionnaireMode) {
            // A questionnaire once written is the office's record: open it as it is.
            const QString questionnaire = AnswerDocuments(*m_dm).AnswerFileName(true);
            if (QFileInfo::exists(questionnaire)) {
                Desktop::instance().openDocumentOrTell(this, questionnaire);
                return;
            }
        }
        printCard(!m_printByDefault);
    });
}

void InquiryForm::btnSelectClick()
{
    btnPrintPopup->popup(btnPrint->mapToGlobal(QPoint(-1, btnPrint->height())));
}

void InquiryForm::pmiFileClick()
{
    // An item becomes the action of "Карточка" once a card was made with it.
    if (guarded(this, [&] { printCard(true); }))
        m_printByDefault = false;
    (m_printByDefault ? pmiPrint : pmiFile)->setChecked(true);
}

void InquiryForm::pmiPrintClick()
{
    if (guarded(this, [&] { printCard(false); }))
        m_printByDefault = true;
    (m_printByDefault ? pmiPrint : pmiFile)->setChecked(true);
}

void InquiryForm::btnShowAnswerClick()
{
    guarded(this, [&] {
        const QString path = AnswerDocuments(*m_dm).AnswerFileName(false);
        if (!QFileInfo::exists(path)) {
            Desktop::instance().message(this, btnShowAnswer->text(), QStringLiteral("Ответ еще не создан"),
                                        Desktop::Icon::Information, Desktop::Buttons::Ok);
            return;
        }
        const CurrentUser& user = m_dm->user();
        setReadOnly(path, answerReadOnlyFor(user.role, user.id, zInquiry->integer(QStringLiteral("user_id"))));
        Desktop::instance().openDocumentOrTell(this, path);
    });
}

} // namespace velmora
