#include "ui/card/DueDateLine.h"

#include "data/DataModule.h"
#include "data/terms/DueExtensions.h"
#include "data/terms/DueReminders.h"
#include "data/terms/WorkCalendar.h"
#include "ui/widgets/DateBox.h"
#include "ui/Guard.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace velmora {

ExtensionDialog::ExtensionDialog(const QDate& proposed, const QDate& current, QWidget* parent)
    : QDialog(parent), m_current(current)
{
    setObjectName(QStringLiteral("ExtensionDialog"));
    setWindowTitle(QStringLiteral("Продление срока исполнения"));
    setProperty("helpContext", 1265);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    edNewDate = new DateBox(this);
    edNewDate->setObjectName(QStringLiteral("edNewDate"));
    edNewDate->setNullable(false); // an extension needs its date
    edNewDate->setDate(proposed);
    edReason = new QPlainTextEdit(this);
    edReason->setObjectName(QStringLiteral("edReason"));
    edReason->setTabChangesFocus(true);
    edReason->setMinimumSize(360, 70);
    auto* box = new QDialogButtonBox(this);
    btnOk = box->addButton(QStringLiteral("Продлить"), QDialogButtonBox::AcceptRole);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    box->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("Текущий срок"),
                 new QLabel(current.isValid() ? current.toString(QStringLiteral("dd.MM.yyyy")) : QStringLiteral("не указан"), this));
    form->addRow(QStringLiteral("Новый срок"), edNewDate);
    form->addRow(QStringLiteral("Причина продления"), edReason);
    form->addRow(box);
    // The new term is the date the clerk typed, never the one the box showed before it refused it.
    connect(box, &QDialogButtonBox::accepted, this, [this] {
        if (DateBox::confirmAll(this))
            accept();
    });
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(edReason, &QPlainTextEdit::textChanged, this, &ExtensionDialog::check);
    connect(edNewDate, &DateBox::dateChanged, this, &ExtensionDialog::check);
    check();
}

QDate ExtensionDialog::date() const { return edNewDate->date(); }
QString ExtensionDialog::reason() const { return edReason->toPlainText().trimmed(); }

void ExtensionDialog::check()
{
    btnOk->setEnabled(!reason().isEmpty() && date().isValid() && (!m_current.isValid() || date() > m_current));
}

DueDateLine::DueDateLine(DataModule* dm, QWidget* parent) : QWidget(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("DueDateLine"));
    lblTerm = new QLabel(this);
    lblTerm->setObjectName(QStringLiteral("lblTerm"));
    btnExtend = new QPushButton(QStringLiteral("Продлить срок..."), this);
    btnExtend->setObjectName(QStringLiteral("btnExtend"));
    btnExtend->setAutoDefault(false);
    lblExtension = new QLabel(this);
    lblExtension->setObjectName(QStringLiteral("lblExtension"));
    lblExtension->setWordWrap(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lblTerm);
    layout->addWidget(btnExtend);
    layout->addWidget(lblExtension, 1);
    connect(btnExtend, &QPushButton::clicked, this, &DueDateLine::btnExtendClick);
}

void DueDateLine::showInquiry(bool mayEdit)
{
    m_mayEdit = mayEdit;
    const Dataset& q = *m_dm->zInquiry;
    const bool stored = q.recNo() >= 0 && !q.isNull(QStringLiteral("id"));
    showTerm();
    QList<DueExtension> list;
    if (stored)
        guarded(this, [&] { list = m_dm->dueExtensions(q.integer(QStringLiteral("id"))); });
    lblExtension->setText(dueextensions::summary(list));
}

void DueDateLine::showTerm()
{
    const Dataset& q = *m_dm->zInquiry;
    // A new inquiry has no stored term to extend yet; an answered one needs none, also when the
    // result was entered a moment ago on this card.
    const bool stored = q.recNo() >= 0 && !q.isNull(QStringLiteral("id"));
    btnExtend->setEnabled(m_mayEdit && stored && q.integer(QStringLiteral("result_id")) <= 0);
    // Once answered, the term no longer runs.
    const QString term = q.integer(QStringLiteral("result_id")) > 0
        ? QString()
        : duereminders::termText(m_dm->calendar(), m_dm->today(), q.date(QStringLiteral("due_date")));
    lblTerm->setText(term.isEmpty() ? QString() : QStringLiteral("Срок исполнения: ") + term);
}

void DueDateLine::btnExtendClick()
{
    const Dataset& q = *m_dm->zInquiry;
    const QDate current = q.date(QStringLiteral("due_date"));
    QDate proposed = (current.isValid() ? current : m_dm->today()).addDays(30);
    if (m_dm->deadlines().moveToWorkingDay)
        proposed = m_dm->calendar().nextWorkingDay(proposed);
    ExtensionDialog dialog(proposed, current, window());
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (guarded(this, [&] { m_dm->ExtendDueDate(dialog.date(), dialog.reason()); }))
        showInquiry(m_mayEdit);
}

} // namespace velmora
