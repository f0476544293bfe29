/*
 * Builds the dialog over WebInquiries' mtWebInquiry dataset. A DatasetModel shows its rows, a
 * DataBinder ties the subject, birth year and content to the current row, and the grid's selection
 * and the dataset's record pointer follow each other in both directions. Showing the window
 * fetches the list. Each button sends a status for the current web_id and, once the site accepts
 * it, removes that row locally. Registering hands control to the card opener, then saves
 * attachments and reports to the site. If the inquiry turns out to be registered already, the
 * window may instead close with a card to open.
 */
#include "ui/web/WebInquiriesListForm.h"

#include "answers/WebAttachments.h"
#include "data/DataModule.h"
#include "web/WebInquiries.h"
#include "ui/widgets/BirthYearBox.h"
#include "ui/widgets/DataBinder.h"
#include "ui/widgets/DatasetModel.h"
#include "ui/Desktop.h"
#include "ui/Guard.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <utility>

namespace velmora {

namespace {

// Requests block the window; the cursor says so.
struct BusyCursor {
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

// Saves the files of the current web inquiry with the journal record it became; what could not
// be saved is named, so the clerk can attach it by hand.
void saveAttachments(QWidget* owner, DataModule* dm, WebInquiries* web, qint64 webId)
{
    QStringList failed;
    {
        // The inner scope ends the busy cursor before the warning box appears, so the message is
        // not shown under a wait cursor.
        BusyCursor busy;
        guarded(owner, [&] {
            // The files go to the journal record found for this web_id, which is the record the
            // card has just stored.
            failed = SaveWebAttachments(*dm, web->webClient().options(), web->journalRecordOfWeb(webId),
                                        web->mtWebInquiry->text(QStringLiteral("extra")));
        });
    }
    if (!failed.isEmpty())
        Desktop::instance().message(owner, QStringLiteral("Обращения с сайта"),
                                    QStringLiteral("Обращение зарегистрировано, но не все его файлы сохранены в документах:\n")
                                        + failed.join(QLatin1Char('\n')),
                                    Desktop::Icon::Warning);
}

} // namespace

WebInquiriesListForm::WebInquiriesListForm(DataModule* dm, WebInquiries* web, std::function<int()> cardOpener,
                                           QWidget* parent)
    : QDialog(parent), m_dm(dm), m_web(web), m_cardOpener(std::move(cardOpener))
{
    setObjectName(QStringLiteral("WebInquiriesListForm"));
    setWindowTitle(QStringLiteral("Обращения с сайта"));
    setProperty("helpContext", 1320);
    resize(1000, 600); // every column, "Зарегистрировано" included, without scrolling

    MainGrid = new QTableView(this);
    MainGrid->setObjectName(QStringLiteral("MainGrid"));
    MainGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    MainGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    MainGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    MainGrid->verticalHeader()->hide();
    MainGrid->horizontalHeader()->setStretchLastSection(true);
    // A squeezed column shows its text cut with an ellipsis, never broken over lines.
    MainGrid->setWordWrap(false);
    MainGrid->setTextElideMode(Qt::ElideRight);
    m_model = new DatasetModel(web->mtWebInquiry, this);
    ColumnSpec date{QStringLiteral("reg_date"), QStringLiteral("От"), 80};
    date.dateColumn = true;
    m_model->setColumns({{QStringLiteral("web_id"), QStringLiteral("№"), 50},
                         date,
                         {QStringLiteral("fio"), QStringLiteral("ФИО заявителя"), 300},
                         {QStringLiteral("address"), QStringLiteral("Адрес заявителя"), 350},
                         {QStringLiteral("phone"), QStringLiteral("Телефон"), 120},
                         {QStringLiteral("registered"), QStringLiteral("Зарегистрировано"), 160}});
    // An inquiry the journal already holds (the site missed its report) is greyed and says where.
    m_model->cellRole = [this](int row, int, int role) -> QVariant {
        // Every other role gets an empty QVariant, and so does any row whose "registered" field is
        // blank.
        if (role != Qt::ForegroundRole && role != Qt::ToolTipRole)
            return {};
        const Dataset* w = m_web->mtWebInquiry;
        // The value is read by row number with valueAt, so painting the grid never moves the
        // dataset's current record.
        const QString registered = w->valueAt(row, w->field(QStringLiteral("registered"))).toString();
        if (registered.isEmpty())
            return {};
        if (role == Qt::ForegroundRole)
            return QApplication::palette().brush(QPalette::Disabled, QPalette::Text);
        return QStringLiteral("Уже зарегистрировано: %1").arg(registered);
    };
    MainGrid->setModel(m_model);

    gbContents = new QGroupBox(QStringLiteral("Содержание обращения"), this);
    gbContents->setObjectName(QStringLiteral("gbContents"));
    lblType = new QLabel(QStringLiteral("Вид обращения: "), gbContents);
    lblType->setObjectName(QStringLiteral("lblType"));
    lblType->setTextFormat(Qt::PlainText);
    edSubject = new QLineEdit(gbContents);
    edSubject->setObjectName(QStringLiteral("edSubject"));
    // The year of birth of the person asked about, typed from the letter; it goes into the card.
    lblBirthYear = new QLabel(BirthYearBox::caption(), gbContents);
    lblBirthYear->setObjectName(QStringLiteral("lblBirthYear"));
    edBirthYear = new BirthYearBox(gbContents);
    edBirthYear->setObjectName(QStringLiteral("edBirthYear"));
    lblBirthYear->setBuddy(edBirthYear);
    // The year takes its place from the subject's line; the subject keeps room to be read.
    edSubject->setMinimumWidth(edSubject->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 36);
    edContent = new QPlainTextEdit(gbContents);
    edContent->setObjectName(QStringLiteral("edContent"));
    edContent->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* contents = new QVBoxLayout(gbContents);
    auto* typeRow = new QHBoxLayout;
    typeRow->addWidget(lblType);
    typeRow->addWidget(edSubject, 1);
    typeRow->addSpacing(8);
    typeRow->addWidget(lblBirthYear);
    typeRow->addWidget(edBirthYear);
    contents->addLayout(typeRow);
    contents->addWidget(edContent);

    gbResolution = new QGroupBox(QStringLiteral("Решение по обращению"), this);
    gbResolution->setObjectName(QStringLiteral("gbResolution"));
    lblComment = new QLabel(QStringLiteral("Ответ заявителю"), gbResolution);
    lblComment->setObjectName(QStringLiteral("lblComment"));
    edComment = new QLineEdit(gbResolution);
    edComment->setObjectName(QStringLiteral("edComment"));
    lblComment->setBuddy(edComment);
    btnRegister = new QPushButton(QStringLiteral("Зарегистрировать"), gbResolution);
    btnRegister->setObjectName(QStringLiteral("btnRegister"));
    btnReject = new QPushButton(QStringLiteral("Отказать"), gbResolution);
    btnReject->setObjectName(QStringLiteral("btnReject"));
    btnReady = new QPushButton(QStringLiteral("Исполнен"), gbResolution);
    btnReady->setObjectName(QStringLiteral("btnReady"));
    auto* resolution = new QHBoxLayout(gbResolution);
    resolution->addWidget(lblComment);
    resolution->addWidget(edComment, 1);
    resolution->addWidget(btnReject);
    resolution->addSpacing(16);
    resolution->addWidget(btnReady);
    resolution->addWidget(btnRegister);

    btnRefresh = new QPushButton(QStringLiteral("Обновить"), this);
    btnRefresh->setObjectName(QStringLiteral("btnRefresh"));
    btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(btnRefresh);
    bottom->addStretch(1);
    bottom->addWidget(btnClose);

    // However small the window, the list shows a few rows, the text a few lines and the reply
    // to the applicant room for a sentence.
    edComment->setMinimumWidth(edComment->fontMetrics().averageCharWidth() * 32);
    // Four text lines plus the two frame edges plus 8 pixels of margin.
    edContent->setMinimumHeight(edContent->fontMetrics().lineSpacing() * 4 + 2 * edContent->frameWidth() + 8);
    // Header height plus four rows at the default height plus both frame edges.
    MainGrid->setMinimumHeight(MainGrid->horizontalHeader()->sizeHint().height()
                               + MainGrid->verticalHeader()->defaultSectionSize() * 4 + 2 * MainGrid->frameWidth());
    auto* main = new QVBoxLayout(this);
    // Extra height is shared 3:2 between the list and the inquiry text; the resolution row and the
    // buttons keep their natural height.
    main->addWidget(MainGrid, 3);
    main->addWidget(gbContents, 2);
    main->addWidget(gbResolution);
    main->addLayout(bottom);

    m_binder = new DataBinder(web->mtWebInquiry, this);
    m_binder->bindLineEdit(edSubject, QStringLiteral("subject"));
    m_binder->bindLineEdit(edBirthYear, QStringLiteral("birth_year"));
    m_binder->bindPlainText(edContent, QStringLiteral("content"));

    connect(MainGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& cur) {
        // The recNo comparison breaks the loop with syncGrid. When the dataset moves to row 5,
        // syncGrid makes row 5 current in the grid, this signal fires with row 5, 5 equals recNo,
        // and no moveTo follows.
        if (cur.isValid() && cur.row() != m_web->mtWebInquiry->recNo())
            guarded(this, [&] { m_web->mtWebInquiry->moveTo(cur.row()); });
    });
    // A reset drops the view's selection, so the grid is pointed back at the dataset's row, and
    // the columns and buttons are refreshed for the new contents.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        syncGrid();
        fitColumns();
        updateButtons();
    });
    connect(m_model, &DatasetModel::currentRowChanged, this, [this] { syncGrid(); });
    connect(btnRegister, &QPushButton::clicked, this, &WebInquiriesListForm::btnRegisterClick);
    connect(btnReject, &QPushButton::clicked, this, &WebInquiriesListForm::btnRejectClick);
    connect(btnReady, &QPushButton::clicked, this, &WebInquiriesListForm::btnReadyClick);
    connect(btnRefresh, &QPushButton::clicked, this, [this] { FetchList(true); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    // Only the window on screen speaks for a failed connection.
    connect(web, &WebInquiries::webConnectionFailed, this, [this](const QString& text) {
        if (isVisible())
            Desktop::instance().message(nullptr, QStringLiteral("Ошибка"), text, Desktop::Icon::Error);
    });
    updateButtons();
}

void WebInquiriesListForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Fetched when shown, not on every activation: a message box reactivates the window,
    // and a fetch then would move the cursor and drop what was typed into the row.
    if (!e->spontaneous())
        FetchList(false);
}

void WebInquiriesListForm::FetchList(bool keepCurrent)
{
    // A web_id of 0 asks for no row in particular; currentWebId also returns 0 when nothing is
    // current.
    const qint64 keep = keepCurrent ? currentWebId() : 0;
    BusyCursor busy;
    guarded(this, [&] { m_web->FetchWebInquiries(keep); });
    // These three run even if the fetch threw, so the grid and buttons match whatever the dataset
    // holds now.
    syncGrid();
    fitColumns();
    updateButtons();
}

qint64 WebInquiriesListForm::currentWebId() const
{
    const Dataset* w = m_web->mtWebInquiry;
    // Returns 0 when the dataset is closed or has no current row; every button handler takes 0 to
    // mean nothing is selected.
    return w->isOpen() && w->recNo() >= 0 ? w->integer(QStringLiteral("web_id")) : 0;
}

void WebInquiriesListForm::syncGrid()
{
    const int row = m_web->mtWebInquiry->recNo();
    if (row < 0 || !MainGrid->selectionModel())
        return;
    // Keeps the column the user was in. With no current index, column() is -1 and qMax turns it
    // into 0.
    const QModelIndex idx = m_model->index(row, qMax(0, MainGrid->currentIndex().column()));
    if (MainGrid->currentIndex().row() != row)
        MainGrid->selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void WebInquiriesListForm::fitColumns()
{
    // Fitted to the contents, within each column's limit.
    static const int limits[] = {80, 90, 300, 350, 120, 200};
    MainGrid->resizeColumnsToContents();
    for (int c = 0; c < m_model->columnCount(); ++c)
        MainGrid->setColumnWidth(c, qMin(MainGrid->columnWidth(c), limits[c]));
}

bool WebInquiriesListForm::mayRegister() const
{
    // With no card opener there is nowhere to complete the record, so registering stays off
    // whatever the user's role.
    return m_cardOpener && m_dm->user().role >= RoleOwnInquiries;
}

void WebInquiriesListForm::updateButtons()
{
    // Refusing, closing and editing the fields need only a current row; registering also needs
    // mayRegister.
    const bool any = m_web->mtWebInquiry->isOpen() && m_web->mtWebInquiry->recNo() >= 0;
    for (QWidget* w : {static_cast<QWidget*>(btnReject), static_cast<QWidget*>(btnReady),
                       static_cast<QWidget*>(edSubject), static_cast<QWidget*>(edBirthYear),
                       static_cast<QWidget*>(edContent)})
        w->setEnabled(any);
    btnRegister->setEnabled(any && mayRegister());
    // The tooltip depends only on the right to register, so a user who has the right sees none
    // even while the button is greyed for lack of a row.
    btnRegister->setToolTip(mayRegister() ? QString()
                                          : QStringLiteral("Регистрировать обращения может пользователь с правом регистрации"));
}

void WebInquiriesListForm::dropCurrent()
{
    Dataset* w = m_web->mtWebInquiry;
    // Unsaved edits made through the binder are dropped first, so they are not posted when the row
    // is removed.
    if (w->isEditing())
        w->cancel();
    // Called only after the site accepted a status or the journal took the record, so the row
    // leaves the list without a new fetch.
    w->remove();
    updateButtons();
}

void WebInquiriesListForm::btnRegisterClick()
{
    const qint64 webId = currentWebId();
    if (webId == 0 || !mayRegister())
        return;
    // The result is empty both for a valid year and for a value loaded from the record and left
    // untouched, so an old year written in words does not block registration.
    const QString wrongYear = edBirthYear->problem(m_dm->today().year());
    if (!wrongYear.isEmpty()) {
        edBirthYear->setFocus(Qt::OtherFocusReason);
        edBirthYear->selectAll();
        Desktop::instance().message(this, QStringLiteral("Неверный год рождения"), wrongYear, Desktop::Icon::Warning);
        return;
    }
    bool stored = false;
    bool registeredBefore = false;
    guarded(this, [&] {
        try {
            // Throws WebInquiryRegistered when the journal already holds this inquiry; the catch
            // returns before any card is opened.
            m_web->RegisterWebInquiry();
        } catch (const WebInquiryRegistered& e) {
            registeredBefore = true;
            offerRegisteredInquiry(e);
            return;
        }
        // The card's return value is not used; whether a record was stored is judged below from
        // the journal itself.
        m_cardOpener();
    });
    if (registeredBefore)
        return;
    // A card closed without storing leaves no half-made record behind.
    if (m_dm->zInquiry->state() == Dataset::State::Insert)
        guarded(this, [&] { m_dm->zInquiry->cancel(); });
    // stored starts false, so a failing lookup is treated like a cancelled card.
    guarded(this, [&] { stored = m_web->journalRecordOfWeb(webId) != 0; });
    if (!stored)
        return; // cancelled: the inquiry stays in the list and on the site
    // The files sent with it join the record's documents before the site hears of it.
    saveAttachments(this, m_dm, m_web, webId);
    // The record is kept whatever the site says; its result is reported later anyway.
    {
        BusyCursor busy;
        guarded(this, [&] {
            try {
                // The Error thrown here is wrapped in a new Error that keeps its text, so the
                // clerk sees both the site's reason and how to resend the mark.
                m_web->SendWebStatus(2, webId);
            } catch (const Error& e) {
                // Said so that the clerk does not register it again by hand.
                throw Error(QStringLiteral("Обращение зарегистрировано в журнале, но сайт не принял отметку о регистрации. %1\n"
                                           "Когда оно снова появится в списке «Обращения с сайта», кнопка «Зарегистрировать» "
                                           "отправит отметку ещё раз.")
                                .arg(e.text()));
            }
        });
    }
    // This runs whether or not the site took the mark: the record exists, so the row is dropped
    // and accept tells WebCommands that a registration happened.
    guarded(this, [&] { dropCurrent(); });
    accept();
}

void WebInquiriesListForm::offerRegisteredInquiry(const WebInquiryRegistered& e)
{
    // The site missed the first report: tell it again, so it stops listing the inquiry.
    bool failed = true;
    {
        BusyCursor busy;
        // failed starts as true, so an exception from SendWebStatus counts as a failure and the
        // row stays in the list.
        guarded(this, [&] { failed = m_web->SendWebStatus(2, e.webId()); });
    }
    if (!failed)
        guarded(this, [&] { dropCurrent(); });
    // The offer to open the card is made whether or not the site accepted the repeated mark.
    const int answer = Desktop::instance().message(this, QStringLiteral("Обращения с сайта"),
                                                   e.text() + QStringLiteral(".\nОткрыть его карточку?"),
                                                   Desktop::Icon::Question, Desktop::Buttons::YesNo);
    if (answer != Desktop::Yes)
        return;
    // reject makes exec return Rejected, so showList reports no new registration but passes this
    // year and id on through takeInquiryToOpen.
    m_inquiryToOpen = {e.year(), e.id()};
    reject(); // the main window opens the card once this window is closed
}

std::optional<std::pair<int, qint64>> WebInquiriesListForm::takeInquiryToOpen()
{
    // exchange empties the slot, so a second call returns nullopt and an old request cannot reopen
    // a card after a later visit.
    return std::exchange(m_inquiryToOpen, std::nullopt);
}

void WebInquiriesListForm::btnRejectClick()
{
    const qint64 webId = currentWebId();
    if (webId == 0)
        return;
    // Nothing is sent without a reason, because the comment text goes to the site along with the
    // refusal status.
    if (edComment->text().trimmed().isEmpty()) {
        Desktop::instance().message(this, QStringLiteral("Отказ в исполнении"),
                                    QStringLiteral("Необходимо указать причину отказа в поле «Ответ заявителю»"),
                                    Desktop::Icon::Information);
        return;
    }
    guarded(this, [&] {
        // failed is always assigned before it is read; if SendWebStatus throws, the lambda exits
        // before dropCurrent runs.
        bool failed;
        {
            BusyCursor busy;
            failed = m_web->SendWebStatus(-1, webId, edComment->text());
        }
        if (!failed) {
            dropCurrent();
            // The reason was this applicant's; the next refusal needs its own.
            edComment->clear();
        }
    });
}

void WebInquiriesListForm::btnReadyClick()
{
    const qint64 webId = currentWebId();
    if (webId == 0)
        return;
    guarded(this, [&] {
        bool failed;
        {
            BusyCursor busy;
            // Unlike a refusal, this status is sent without the comment text.
            failed = m_web->SendWebStatus(3, webId);
        }
        if (!failed)
            dropCurrent();
    });
}

} // namespace velmora
