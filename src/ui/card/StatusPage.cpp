/*
 * Provides a reference page for applicant statuses read from the v_status view, with an editable
 * name grid and, beside it, a name field and a two-choice legal-form radio group for the current
 * row. The radio group is not bound like the name: showLegal copies the row's legal value into it
 * after each scroll, rgLegalClick writes a click into the row, and beforePost writes the checked
 * id again just before storing. updateControls enables the editors only while a row exists or is
 * being edited, and runs on every position, reset or state change of the dataset. PageShow opens
 * the dataset; PageHide posts pending changes, refuses to hide if that fails, and then closes it.
 */
#include "ui/card/StatusPage.h"

#include "data/DataModule.h"
#include "data/journal/ReferenceUse.h"
#include "ui/widgets/DataBinder.h"
#include "ui/widgets/DatasetModel.h"
#include "ui/Guard.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

namespace velmora {

StatusPage::StatusPage(DataModule* dm, QWidget* parent) : VocabPage(dm, "tshStatus", 1170, parent)
{
    zStatus = new Dataset(dm->db(), QStringLiteral("zStatus"), this);
    zStatus->setSql(QStringLiteral("SELECT * FROM v_status"));
    zStatus->beforePost = [this](Dataset& ds) {
        // -1 means no radio is checked, as after showLegal cleared both; legal is then left as it
        // is in the row.
        if (rgLegal->checkedId() >= 0)
            ds.setValue(QStringLiteral("legal"), rgLegal->checkedId());
    };
    // Keeps the radios in step with the row, since they have no binding.
    zStatus->afterScroll = [this](Dataset&) { showLegal(); };

    m_model = new DatasetModel(zStatus, this);
    ColumnSpec name{QStringLiteral("status_name"), QStringLiteral("Статус заявителя"), 240};
    // Names can be edited in the grid cells as well as in edSName; both write status_name.
    name.editable = true;
    m_model->setColumns({name});
    grStatus = makeGrid("grStatus", m_model, zStatus);
    grStatus->setMinimumWidth(240);
    btnNewStatus = smallButton("btnNewStatus", QStringLiteral("Добавить"), QStringLiteral("Новый статус"), this);
    btnDelStatus = smallButton("btnDelStatus", QStringLiteral("Удалить"), QStringLiteral("Удалить статус"), this);

    edSName = new QLineEdit(this);
    edSName->setObjectName(QStringLiteral("edSName"));
    gbLegal = new QGroupBox(QStringLiteral("Правовая форма"), this);
    gbLegal->setObjectName(QStringLiteral("rgLegal"));
    rgLegal = new QButtonGroup(this);
    auto* legalLayout = new QVBoxLayout(gbLegal);
    const QStringList forms{QStringLiteral("физическое лицо"), QStringLiteral("юридическое лицо")};
    // The button ids are the list positions, 0 and 1, and these are the values stored in legal.
    for (int i = 0; i < forms.size(); ++i) {
        auto* b = new QRadioButton(forms[i], gbLegal);
        rgLegal->addButton(b, i);
        legalLayout->addWidget(b);
    }

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Наименование"), edSName);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnNewStatus);
    buttons->addWidget(btnDelStatus);
    buttons->addStretch();
    auto* left = new QVBoxLayout;
    left->addWidget(grStatus, 1);
    left->addLayout(buttons);
    auto* right = new QVBoxLayout;
    right->addLayout(form);
    right->addWidget(gbLegal);
    right->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 2);
    layout->addLayout(right, 3);

    // A binder of this page's own on zStatus, for the name field only.
    m_binder = new DataBinder(zStatus, this);
    m_binder->bindLineEdit(edSName, QStringLiteral("status_name"));

    connect(btnNewStatus, &QPushButton::clicked, this, &StatusPage::btnNewStatusClick);
    connect(btnDelStatus, &QPushButton::clicked, this, &StatusPage::btnDelStatusClick);
    connect(rgLegal, &QButtonGroup::idClicked, this, &StatusPage::rgLegalClick);
    connect(zStatus, &Dataset::currentChanged, this, &StatusPage::updateControls);
    connect(zStatus, &Dataset::reset, this, &StatusPage::updateControls);
    connect(zStatus, &Dataset::stateChanged, this, &StatusPage::updateControls);
    // zStatus isn't open yet, so every editor and both buttons start disabled.
    updateControls();
}

void StatusPage::PageShow()
{
    guarded(this, [this] {
        zStatus->open();
        m_binder->refresh();
    });
    // Runs outside guarded, so it runs even if opening failed; the dataset is then not open and
    // both radios are cleared.
    showLegal();
    updateControls();
}

bool StatusPage::PageHide()
{
    // A failed post returns false and keeps the page, with its unsaved edits, in place.
    if (!postPending(zStatus))
        return false;
    zStatus->close();
    return true;
}

bool StatusPage::PageSave()
{
    return postPending(zStatus);
}

void StatusPage::showLegal()
{
    if (!zStatus->isOpen() || (zStatus->recNo() < 0 && !zStatus->isEditing())) {
        // No row: neither choice is shown.
        rgLegal->setExclusive(false);
        for (QAbstractButton* b : rgLegal->buttons())
            b->setChecked(false);
        rgLegal->setExclusive(true);
        return;
    }
    // Any value other than 1 shows as id 0; for example, 2 checks the first button.
    const int legal = zStatus->integer(QStringLiteral("legal")) == 1 ? 1 : 0;
    rgLegal->button(legal)->setChecked(true);
}

void StatusPage::rgLegalClick(int legal)
{
    guarded(this, [&] {
        if (!zStatus->isOpen() || (zStatus->recNo() < 0 && !zStatus->isEditing()))
            return;
        // edit() is called only for an existing row; a row being inserted is written to as it is.
        if (zStatus->state() != Dataset::State::Insert)
            zStatus->edit();
        zStatus->setValue(QStringLiteral("legal"), legal);
    });
}

void StatusPage::updateControls()
{
    const bool row = zStatus->isOpen() && (zStatus->recNo() >= 0 || zStatus->isEditing());
    for (QWidget* w : std::initializer_list<QWidget*>{edSName, gbLegal, btnDelStatus})
        w->setEnabled(row);
    btnNewStatus->setEnabled(zStatus->isOpen());
}

void StatusPage::btnNewStatusClick()
{
    guarded(this, [this] {
        // The current row's pending changes are stored first; if that fails, no row is added.
        if (!postPending(zStatus))
            return;
        zStatus->append();
        // Statuses are mostly added for organisations.
        rgLegal->button(1)->setChecked(true);
        // The row and the radio both get 1, so beforePost writes the same value back.
        zStatus->setValue(QStringLiteral("legal"), 1);
        m_binder->refresh();
        edSName->setFocus();
    });
}

void StatusPage::btnDelStatusClick()
{
    guarded(this, [this] {
        // On false, neither the binder nor the radios are refreshed.
        if (!deleteReference(zStatus, Reference::Status, QStringLiteral("Удаление статуса"),
                             QStringLiteral("Вы действительно хотите удалить: ")
                                 + zStatus->text(QStringLiteral("status_name")) + QLatin1Char('?'),
                             QString(),
                             Desktop::Icon::Information))
            return;
        // Reloads the name field and radios for whatever row is current after the delete.
        m_binder->refresh();
        showLegal();
    });
}

} // namespace velmora
