/*
 * Drives the registration tab once its controls exist, keeping the card's inquiry dataset and the
 * books it draws on (organisations, kinds, topics, executives) in step with what the clerk does.
 * The card calls cardOpened, cardReady, cardClosing and cardClosed in that order.
 * m_handlersAttached and m_cleanUpAttached switch the kind, organisation and subject handlers on
 * only between opening and closing. The applicant's status chooses between a citizen layout and an
 * organisation layout. In the organisation layout m_orgBound makes cbOrg's text mirror the
 * `declarant` field through showOrgText and storeOrgText. Kind and topic defaults are tracked in
 * m_autoTopic and m_autoContent, so only values the card filled in itself are ever replaced.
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

namespace velmora {

using namespace card;

// The fixed text shown as the subject box's tooltip for person kinds, set by applySubjectHint.
QString RegistrationPage::subjectHint()
{
    return QStringLiteral("Содержание обращения");
}

// The build steps must run first, because bindControls, attachOrganisations and the connections
// below all use the widgets they create.
RegistrationPage::RegistrationPage(CardContext& card, AddressForm* address, QWidget* parent)
    : QWidget(parent), m_card(card), m_address(address)
{
    setObjectName(QStringLiteral("tabRegister"));
    buildGeneral();
    buildDeclarant();
    buildExecutives();
    bindControls();
    attachOrganisations();

    // Status reacts to every index change, including ones made by loading a record, so the layout
    // always follows the data. Kind and topic react only to `activated`, which is a clerk's
    // choice, so loading a record never reassigns the number or the defaults.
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
    // Gives the widgets the layout of the initial status before any record is shown.
    cbStatusChange();

    // Values set by the card itself (organisation data) must show too.
    Dataset* inquiry = m_card.zInquiry;
    // Any change of row, state or content refreshes cbOrg's text. showOrgText returns at once
    // while the card is not shown.
    for (auto sig : {&Dataset::reset, &Dataset::stateChanged})
        connect(inquiry, sig, this, [this] { showOrgText(); });
    connect(inquiry, &Dataset::currentChanged, this, [this] { showOrgText(); });
    connect(inquiry, &Dataset::rowChanged, this, [this] { showOrgText(); });
}

void RegistrationPage::hostDocuments(QWidget* group)
{
    // Stretch 3 against the executives' 2 gives the documents group three fifths of the bottom
    // row.
    m_docsHome->addWidget(group, 3);
}

void RegistrationPage::releaseDocuments(QWidget* group)
{
    // Only takes the group out of this layout; its parent stays as it was.
    m_docsHome->removeWidget(group);
}

QList<CardPart::FocusHook> RegistrationPage::focusHooks()
{
    // The entries are widget, leave handler and enter handler. Only the executives table has an
    // enter handler.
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
    // Per-card state is reset here, because the same page serves one card after another.
    setHighlighted(edRegNum, false);
    edRegNum->setReadOnly(false);
    // An existing inquiry shows its organisation as plain text, without the book.
    setOrgList(fresh);
    // The subject clean-up applies only to a fresh card.
    m_cleanUpAttached = fresh;
    if (!fresh) {
        setHighlighted(edSubject, false);
        setHighlighted(edContact, false);
    }
    // The filter is cleared so that the organisation lookups made on this card search the whole
    // book.
    Dataset* orgs = m_card.dm->zOrgs;
    orgs->setFilter({});
    if (!orgs->isOpen())
        orgs->open();
    // Handlers are enabled only after the book is open, so signals raised while the card loads are
    // ignored.
    m_handlersAttached = true;
    edBirthYear->setModified(false); // what the row holds is not the clerk's typing
    // Nothing counts as card-filled yet. On a fresh card applyKindDefaults therefore fills only an
    // empty topic, and on an existing card a stored topic or text is the clerk's own.
    m_autoTopic = 0;
    m_autoContent.clear();
    // A new inquiry on a kind's tab starts with what the kind and its topic promise.
    if (fresh)
        guarded(this, [&] { applyKindDefaults(); });
    applySubjectHint();
    // The date as loaded, which lets edDateRegExit tell a date the clerk changed from one they
    // only passed through.
    m_shownRegDate = m_card.zInquiry->date(QStringLiteral("reg_date"));
    showOrgText();
}

void RegistrationPage::cardReady()
{
    // Runs the earlier-inquiries lookup at once instead of waiting for the timer.
    updateEarlier();
    // A user who may not register sees the marks but cannot change them.
    chbUrgent->setReadOnly(!isEnabled());
    chbControl->setReadOnly(!isEnabled());
    if (isEnabled()) {
        edRegNum->setFocus(Qt::OtherFocusReason);
        edRegNum->selectAll();
    }
    // The executives dataset may already sit on a row the table does not show as current.
    syncExecutivesSelection();
}

void RegistrationPage::cardClosing()
{
    // Turned off first, so the signals raised while the card's data closes run no handlers.
    m_handlersAttached = false;
    m_cleanUpAttached = false;
}

void RegistrationPage::cardClosed()
{
    // A pending lookup must not fire for a card that is gone.
    m_earlierTimer->stop();
    m_earlier.clear();
    lblEarlier->hide();
    guarded(this, [&] {
        // The filter is cleared before closing, so the next opening starts from the whole book.
        m_card.dm->zOrgs->setFilter({});
        m_card.dm->zOrgs->close();
    });
}

// Finds the applicant's earlier inquiries. An organisation is looked up by the name in cbOrg and a
// citizen by edContact, which holds `declarant` in that layout. An existing inquiry passes its own
// id so it is left out; a new one passes 0. For example, three hits show "Прежних обращений: 3"
// with the number and date of the first entry.
void RegistrationPage::updateEarlier()
{
    m_earlierTimer->stop();
    m_earlier.clear();
    // With no status chosen the applicant counts as a citizen.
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
    // The number is HTML-escaped because the label renders rich text.
    lblEarlier->setText(QStringLiteral("<a href=\"earlier\">Прежних обращений: %1 (последнее — %2 от %3)</a>")
                            .arg(m_earlier.size())
                            .arg(last.number.toHtmlEscaped(), last.date.toString(QStringLiteral("dd.MM.yyyy"))));
    lblEarlier->show();
}

void RegistrationPage::lblEarlierClick()
{
    // A click can arrive from stale label text after the list was cleared.
    if (m_earlier.isEmpty())
        return;
    // The form is titled with the applicant name of the first entry and runs modally.
    const QString name = m_earlier.first().applicant;
    EarlierInquiriesForm form(name, m_earlier, this);
    form.exec();
}

// --- helpers -----------------------------------------------------------------------------

bool RegistrationPage::isLegal(qint64 statusId) const
{
    // Scans the status book row by row for the id. An unknown id, or a book without `id` or
    // `legal` columns, counts as a citizen. For example, a row with id 5 and legal 1 gives true
    // for statusId 5.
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
    // Mirrors the dataset's current record into the table. A row the model does not have yet, or
    // no row at all, is left alone.
    const int row = ex->recNo();
    if (row < 0 || row >= m_execModel->rowCount())
        return;
    const QModelIndex idx = m_execModel->index(row, 0);
    // Set only when it differs, so no needless current-change signal is raised.
    if (grExecs->currentIndex() != idx)
        grExecs->setCurrentIndex(idx);
}

bool RegistrationPage::personKind() const
{
    Dataset* kinds = m_card.dm->zITypes;
    // Reads `based_on` from the kinds book's current row; a value of 1 marks a kind whose subject
    // is a person.
    return cbInquiryType->currentIndex() >= 0 && kinds->recNo() >= 0 && kinds->integer(QStringLiteral("based_on")) == 1;
}

void RegistrationPage::applySubjectHint()
{
    const bool person = personKind();
    edSubject->setToolTip(person ? subjectHint() : QString());
    // The year-of-birth pair appears only for person kinds.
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
    // The default counts only if cbTopic's list still offers it.
    if (cbTopic->findData(topic) < 0)
        return; // the kind names a topic that is gone
    inquiry->setValue(QStringLiteral("topic_id"), topic);
    m_autoTopic = topic;
    // A new topic may bring its own default text.
    applyTopicDefaults();
}

void RegistrationPage::applyTopicDefaults()
{
    Dataset* inquiry = m_card.zInquiry;
    Dataset* topics = m_card.dm->zTopics;
    const qint64 topic = inquiry->integer(QStringLiteral("topic_id"));
    // locate also moves the topics book to that topic, which the text read below relies on.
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
        // Only for a new inquiry whose `count` is at most 1. The kind gets a fresh registration
        // number, and the kind's `num_editable` decides whether the clerk may change that number.
        if (m_card.isNew() && inquiry->integer(QStringLiteral("count")) <= 1) {
            inquiry->setValue(QStringLiteral("reg_id"), m_card.dm->NextRegNumber());
            edRegNum->setReadOnly(m_card.dm->zITypes->integer(QStringLiteral("num_editable")) == 0);
        }
        applyKindDefaults();
    });
    // Outside the guard, so the tooltip and the year box follow the kind even if the guarded part
    // failed.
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
    // Switches between the two layouts.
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
    // The same box writes `declarant_contact` for an organisation and `declarant` for a citizen.
    m_card.binder->rebind(edContact, legal ? QStringLiteral("declarant_contact") : QStringLiteral("declarant"));
    showOrgText();
}

void RegistrationPage::setOrgList(bool withList)
{
    // A fresh card completes from the organisations book. Otherwise an empty list model owned by
    // the completer is used, so the popup offers nothing.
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
    // Empty unless the organisation layout is active and there is a row to read, either one being
    // edited or a current one.
    const QString text = m_orgBound && inquiry->isOpen() && (inquiry->isEditing() || inquiry->recNo() >= 0)
        ? inquiry->text(QStringLiteral("declarant"))
        : QString();
    // Unchanged text is left alone so the cursor and the selection stay where they are.
    if (cbOrg->currentText() == text)
        return;
    // Blocks cbOrg's own signals, such as editTextChanged, which would otherwise restart the
    // earlier-inquiries timer.
    const QSignalBlocker block(cbOrg);
    cbOrg->setEditText(text);
}

void RegistrationPage::storeOrgText(const QString& text)
{
    Dataset* inquiry = m_card.zInquiry;
    if (!m_card.shown || !m_orgBound || !inquiry->isOpen())
        return;
    // Skips a write only when the field already holds this text; a null field is written even with
    // an empty string.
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
        // col and prefix are captured by value because the filter lives on after this call.
        orgs->setFilter([col, prefix](const Dataset::Row& row) { return row.text(col).toCaseFolded().startsWith(prefix); });
    });
}

void RegistrationPage::cbOrgExit()
{
    // On leaving cbOrg the typed name is stored. If the whole book holds exactly that name, its
    // address and contact overwrite the inquiry's.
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
        // Cleared first, because the box's filter could hide the name being looked up.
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
    // Nothing is counted outside the organisation layout or while the book is closed. The name
    // comes from the `declarant` field, the address and contact from their boxes.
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
    // locate moves the book to the found row, which the writes below change.
    if (!orgs->locate(QStringLiteral("name"), org.name)) {
        if (!addMissing)
            return;
        // The book learns the name with this first inquiry; the list's link to the statuses
        // gives it the inquiry's status.
        orgs->append();
        orgs->setValue(QStringLiteral("name"), org.name);
        orgs->setValue(QStringLiteral("count"), 0);
    }
    // A null count counts as 0. An existing 4 becomes 5, and a newly added name ends at 1. The
    // address and contact are replaced by the inquiry's.
    const qint64 count = orgs->isNull(QStringLiteral("count")) ? 0 : orgs->integer(QStringLiteral("count"));
    orgs->setValue(QStringLiteral("count"), count + 1);
    orgs->setValue(QStringLiteral("address"), org.address);
    orgs->setValue(QStringLiteral("contact"), org.contact);
    orgs->post();
}

void RegistrationPage::edDateRegExit()
{
    // The message box below can move focus and run this hook again. m_checkingDate, held true for
    // the duration of the call, makes such a nested call return at once.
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
    // A date outside the working year must either cancel the card or be moved into that year. For
    // example, 15 March of the previous year becomes 15 March of the working year.
    if (reg.year() != year) {
        const int answer = Desktop::instance().message(
            this, QStringLiteral("Дата регистрации не соответствует текущему году"),
            QStringLiteral("Если Вы хотите зарегистрировать запрос за прошлый год, переключитесь на нужный год в "
                           "главном окне программы.\nОтменить регистрацию запроса в текущем году?"),
            Desktop::Icon::Warning, Desktop::Buttons::YesNo);
        // "Yes" cancels the whole card, and nothing further is written.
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
    // The e-mail travels inside the phone text. emailIn takes it out for the form, and withEmail
    // puts the edited one back; the phone is written only if the result differs.
    QString address = edAddress->text();
    // The e-mail goes with the applicant's phone, as "E-mail: ...", where the clerk sees it.
    const QString phone = edPhone->text();
    QString email = emailIn(phone);
    // A cancelled form changes nothing.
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
    // A new inquiry must be stored before an executive can be linked to it; if storing fails, no
    // row is added. An inserted row that still has no user is dropped, so empty rows do not pile
    // up.
    guarded(this, [&] {
        if (m_card.isNew() && !m_card.postInquiry())
            return;
        if (!ex->isOpen())
            ex->open();
        if (ex->state() == Dataset::State::Insert && ex->isNull(QStringLiteral("user_id")))
            ex->cancel();
        ex->append();
        grExecs->setFocus(Qt::OtherFocusReason);
        // The new row is made current and its editor opened, ready for a name.
        const QModelIndex idx = m_execModel->index(ex->recNo(), 0);
        grExecs->setCurrentIndex(idx);
        grExecs->edit(idx);
    });
}

void RegistrationPage::SpeedButton2Click()
{
    Dataset* ex = m_card.dm->zExecutives;
    // Nothing to remove with the dataset closed, or with no current row and no edit in progress.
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
