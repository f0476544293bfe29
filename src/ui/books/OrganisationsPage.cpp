/*
 * Shows the organisations table in a grid sorted by inquiry count, with the address and contact of
 * the current row edited through a binder, and a status combo that narrows the rows by rewriting
 * the query's second line. The combo is filled once in the constructor from lookup list 3 with the
 * legal statuses. Choosing an entry first posts any pending edit, then reopens the dataset through
 * openOrgs, which re-sorts and moves to the first row. A change of the dataset's current row, a
 * reset or a state change calls updateControls, which enables the editors and the delete button
 * only when there is a row to work on.
 */
#include "ui/books/OrganisationsPage.h"

#include "data/DataModule.h"
#include "ui/widgets/DataBinder.h"
#include "ui/widgets/DatasetModel.h"
#include "ui/Guard.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTableView>
#include <QVBoxLayout>

namespace velmora {

OrganisationsPage::OrganisationsPage(DataModule* dm, QWidget* parent) : VocabPage(dm, "tshOrgs", 1180, parent)
{
    zOrgs = new Dataset(dm->db(), QStringLiteral("zOrgs"), this);
    zOrgs->setSql(QStringList{QStringLiteral("SELECT * FROM organisations"), QStringLiteral(" ")});

    cbStatus = new QComboBox(this);
    cbStatus->setObjectName(QStringLiteral("cbStatus"));
    cbStatus->setSizeAdjustPolicy(QComboBox::AdjustToContents);

    m_model = new DatasetModel(zOrgs, this);
    ColumnSpec name{QStringLiteral("name"), QStringLiteral("Наименование"), 420};
    name.editable = true;
    m_model->setColumns({name, {QStringLiteral("count"), QStringLiteral("Обращений"), 90}});
    grOrgs = makeGrid("grOrgs", m_model, zOrgs);
    // With the last section not stretched, column 0 takes the spare width and the count column
    // stays as narrow as its contents.
    grOrgs->horizontalHeader()->setStretchLastSection(false);
    grOrgs->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    grOrgs->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    edAddress = new QLineEdit(this);
    edAddress->setObjectName(QStringLiteral("edAddress"));
    edContact = new QLineEdit(this);
    edContact->setObjectName(QStringLiteral("edContact"));
    btnDelOrg = smallButton("btnDelOrg", QStringLiteral("Удалить"), QStringLiteral("Удалить организацию (Ctrl+Del)"),
                            this);
    // WidgetShortcut: Ctrl+Del fires only while the grid itself has focus, so typing Ctrl+Del in
    // the address or contact edit deletes nothing.
    auto* del = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete), grOrgs);
    del->setContext(Qt::WidgetShortcut);
    connect(del, &QShortcut::activated, this, &OrganisationsPage::btnDelOrgClick);

    auto* filter = new QHBoxLayout;
    filter->addWidget(new QLabel(QStringLiteral("Статус"), this));
    filter->addWidget(cbStatus);
    filter->addStretch();
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Адрес"), edAddress);
    form->addRow(QStringLiteral("Контактное лицо"), edContact);
    auto* bottom = new QHBoxLayout;
    bottom->addLayout(form, 1);
    bottom->addWidget(btnDelOrg, 0, Qt::AlignBottom);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filter);
    layout->addWidget(grOrgs, 1);
    layout->addLayout(bottom);

    m_binder = new DataBinder(zOrgs, this);
    m_binder->bindLineEdit(edAddress, QStringLiteral("address"));
    m_binder->bindLineEdit(edContact, QStringLiteral("contact"));

    connect(cbStatus, &QComboBox::activated, this, &OrganisationsPage::cbStatusChange);
    connect(btnDelOrg, &QPushButton::clicked, this, &OrganisationsPage::btnDelOrgClick);
    connect(zOrgs, &Dataset::currentChanged, this, &OrganisationsPage::updateControls);
    connect(zOrgs, &Dataset::reset, this, &OrganisationsPage::updateControls);
    connect(zOrgs, &Dataset::stateChanged, this, &OrganisationsPage::updateControls);

    // The combo is filled before updateControls, so the page starts with the first entry selected
    // and the editors disabled while the dataset is not open.
    FormCreate();
    updateControls();
}

void OrganisationsPage::FormCreate()
{
    guarded(this, [this] {
        QStringList names, ids;
        m_dm->LookupList(3, names, QStringLiteral("legal = 1"), ids);
        // The item data is the status id. The leading 0 means no filter, although cbStatusChange
        // decides that case by the index alone.
        cbStatus->addItem(QStringLiteral("Все"), qint64(0));
        for (int i = 0; i < names.size(); ++i)
            cbStatus->addItem(names[i], ids[i].toLongLong());
    });
    // The combo is still empty here only when the guarded lookup did not get as far as adding
    // "Все"; the page then still offers the unfiltered choice.
    if (cbStatus->count() == 0)
        cbStatus->addItem(QStringLiteral("Все"), qint64(0));
    cbStatus->setCurrentIndex(0);
}

void OrganisationsPage::openOrgs()
{
    zOrgs->open();
    zOrgs->setSort(zOrgs->field(QStringLiteral("count")), false);
    zOrgs->first(); // the organisation with the most inquiries, not the first one stored
    // The binder is refreshed after the move so the address and contact edits show the new first
    // row.
    m_binder->refresh();
}

void OrganisationsPage::PageShow()
{
    guarded(this, [this] { openOrgs(); });
    // Runs outside the guard, so the controls are disabled again when opening failed.
    updateControls();
}

bool OrganisationsPage::PageHide()
{
    // A refused post keeps the tab and the dataset open, so the pending edit is not lost.
    if (!postPending(zOrgs))
        return false;
    zOrgs->close();
    return true;
}

bool OrganisationsPage::PageSave()
{
    return postPending(zOrgs);
}

void OrganisationsPage::cbStatusChange(int index)
{
    // Reopening drops a pending edit, so it is stored first; refused, the old choice stays.
    if (!postPending(zOrgs)) {
        const QSignalBlocker block(cbStatus);
        cbStatus->setCurrentIndex(m_statusIndex);
        return;
    }
    // Stored only after a successful post, so a later refusal can restore this choice.
    m_statusIndex = index;
    guarded(this, [&] {
        const qint64 status = cbStatus->itemData(index).toLongLong();
        // Index 0 is "Все": a blank second line leaves the statement without a WHERE clause. For
        // example, choosing a status with id 5 runs SELECT * FROM organisations WHERE status =
        // :status with :status bound to 5.
        if (index <= 0) {
            zOrgs->setLine(1, QStringLiteral(" "));
        } else {
            zOrgs->setLine(1, QStringLiteral("WHERE status = :status"));
            zOrgs->setParam(QStringLiteral("status"), status);
        }
        // The same line with another status: the statement text is unchanged, so close it here.
        zOrgs->close();
        openOrgs();
    });
    updateControls();
}

void OrganisationsPage::updateControls()
{
    // The editors count as usable when the dataset has a current record, or when it is in the
    // editing state even without one.
    const bool row = zOrgs->isOpen() && (zOrgs->recNo() >= 0 || zOrgs->isEditing());
    for (QWidget* w : std::initializer_list<QWidget*>{edAddress, edContact, btnDelOrg})
        w->setEnabled(row);
}

void OrganisationsPage::btnDelOrgClick()
{
    guarded(this, [this] {
        // The button is disabled in this case, but the shortcut still reaches this slot, so the
        // check is needed here too.
        if (!zOrgs->isOpen() || zOrgs->recNo() < 0)
            return;
        zOrgs->remove();
        // Refreshing the binder shows the address and contact of the row that becomes current
        // after the removal.
        m_binder->refresh();
    });
}

} // namespace velmora
