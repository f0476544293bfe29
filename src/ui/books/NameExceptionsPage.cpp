/*
 * Edits the exceptions to name declension: for a full name, the five oblique case forms and the
 * addressee line to use instead of the rules. A grid of names and a set of bound editors share one
 * dataset, and two handlers keep them in step both ways. Names are tidied before they are stored,
 * since they are looked up in that form. One button fills the editors with what the rules would
 * produce for the typed name.
 */
#include "ui/books/NameExceptionsPage.h"

#include "answers/AnswerDocuments.h"
#include "answers/Declension.h"
#include "data/DataModule.h"
#include "ui/widgets/DataBinder.h"
#include "ui/widgets/DatasetModel.h"
#include "ui/Desktop.h"
#include "ui/Guard.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace velmora {

namespace {
// Each entry is both a column name and an editor's object name. Position i is declined as case
// Genitive + i, so the order of these two arrays follows the order of those cases.
const char* const kCaseFields[5] = {"genitive", "dative", "accusative", "instrumental", "prepositional"};
const char* const kCaseTitles[5] = {"Родительный (кого?)", "Дательный (кому?)", "Винительный (кого?)",
                                    "Творительный (кем?)", "Предложный (о ком?)"};
} // namespace

NameExceptionsPage::NameExceptionsPage(DataModule* dm, QWidget* parent) : QWidget(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("tshNameExceptions"));
    zExceptions = new Dataset(dm->db(), QStringLiteral("zExceptions"), this);
    zExceptions->setSql(QStringLiteral("SELECT * FROM name_exceptions ORDER BY full_name"));
    zExceptions->setTable(QStringLiteral("name_exceptions"));
    zExceptions->beforePost = [this](Dataset& ds) {
        // A name that is empty after tidying brings a warning and the thrown Abort, which stops
        // the post.
        const QString name = TidyName(ds.text(QStringLiteral("full_name")));
        if (name.isEmpty()) {
            Desktop::instance().message(this, QStringLiteral("Склонение"), QStringLiteral("Укажите ФИО так, как его вводят в карточке."),
                                        Desktop::Icon::Warning);
            throw Abort{};
        }
        // Names are looked up as they are stored: tidied.
        if (name != ds.text(QStringLiteral("full_name")))
            ds.setValue(QStringLiteral("full_name"), name);
    };

    grExceptions = new QTableView(this);
    grExceptions->setObjectName(QStringLiteral("grExceptions"));
    m_model = new DatasetModel(zExceptions, this);
    m_model->setColumns({{QStringLiteral("full_name"), QStringLiteral("ФИО"), 240}});
    grExceptions->setModel(m_model);
    grExceptions->horizontalHeader()->setStretchLastSection(true);
    grExceptions->verticalHeader()->hide();
    grExceptions->setSelectionBehavior(QAbstractItemView::SelectRows);
    grExceptions->setSelectionMode(QAbstractItemView::SingleSelection);
    // Read-only grid: all editing goes through the form on the right.
    grExceptions->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grExceptions->setMinimumWidth(240);

    auto line = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setMinimumWidth(260);
        return e;
    };
    edFullName = line("edFullName");
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("ФИО"), edFullName);
    for (int i = 0; i < 5; ++i) {
        // Editors take the field names as object names, so edCases[0] is named genitive and bound
        // to that column.
        edCases[i] = line(kCaseFields[i]);
        form->addRow(QString::fromUtf8(kCaseTitles[i]), edCases[i]);
    }
    edAddressee = line("edAddressee");
    form->addRow(QStringLiteral("Адресат"), edAddressee);
    auto* hint = new QLabel(QStringLiteral("Пустое поле склоняется по правилам программы. "
                                           "«Заполнить по правилам» подставляет то, что получилось бы без исключения."),
                            this);
    hint->setWordWrap(true);

    btnAdd = new QPushButton(QStringLiteral("Добавить"), this);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnDelete = new QPushButton(QStringLiteral("Удалить"), this);
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    btnFill = new QPushButton(QStringLiteral("Заполнить по правилам"), this);
    btnFill->setObjectName(QStringLiteral("btnFill"));
    for (QPushButton* b : {btnAdd, btnDelete, btnFill})
        b->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnAdd);
    buttons->addWidget(btnDelete);
    buttons->addStretch();
    buttons->addWidget(btnFill);
    auto* right = new QVBoxLayout;
    right->addLayout(form);
    right->addWidget(hint);
    right->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(grExceptions, 1);
    top->addLayout(right, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);

    m_binder = new DataBinder(zExceptions, this);
    m_binder->bindLineEdit(edFullName, QStringLiteral("full_name"));
    for (int i = 0; i < 5; ++i)
        m_binder->bindLineEdit(edCases[i], QString::fromLatin1(kCaseFields[i]));
    m_binder->bindLineEdit(edAddressee, QStringLiteral("addressee"));

    connect(btnAdd, &QPushButton::clicked, this, &NameExceptionsPage::btnAddClick);
    connect(btnDelete, &QPushButton::clicked, this, &NameExceptionsPage::btnDeleteClick);
    connect(btnFill, &QPushButton::clicked, this, &NameExceptionsPage::btnFillClick);
    // Grid to dataset: a picked row moves the record unless it is already the current one.
    connect(grExceptions->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& cur) {
        if (cur.isValid() && cur.row() != zExceptions->recNo())
            guarded(this, [&] { zExceptions->moveTo(cur.row()); });
    });
    // Dataset to grid: the row test ends the round trip, since setting the index fires the handler
    // above, which then finds the same row and does nothing.
    connect(zExceptions, &Dataset::currentChanged, this, [this](int row) {
        if (row >= 0 && grExceptions->currentIndex().row() != row)
            grExceptions->setCurrentIndex(m_model->index(row, 0));
    });
}

void NameExceptionsPage::PageShow()
{
    guarded(this, [this] {
        // Closed and reopened on each showing, so the list is read afresh from the table.
        zExceptions->close();
        zExceptions->open();
        m_binder->refresh();
    });
}

bool NameExceptionsPage::PageHide()
{
    // With nothing pending the page may go. Otherwise the post runs, and the page stays only while
    // the record is still in editing, as after an empty name.
    if (!zExceptions->isEditing())
        return true;
    guarded(this, [this] { zExceptions->post(); });
    return !zExceptions->isEditing();
}

void NameExceptionsPage::btnAddClick()
{
    guarded(this, [this] {
        zExceptions->append();
        m_binder->refresh();
        edFullName->setFocus();
    });
}

void NameExceptionsPage::btnDeleteClick()
{
    guarded(this, [this] {
        if (zExceptions->recNo() < 0)
            return;
        const QString name = zExceptions->text(QStringLiteral("full_name"));
        // A record still being inserted was never stored, so it is dropped without asking; a
        // stored one needs Yes.
        if (zExceptions->state() != Dataset::State::Insert
            && Desktop::instance().message(this, QStringLiteral("Склонение"),
                                           QStringLiteral("Удалить исключение «%1»? Имя снова будет склоняться по правилам.").arg(name),
                                           Desktop::Icon::Question, Desktop::Buttons::YesNo)
                != Desktop::Yes)
            return;
        zExceptions->remove();
        m_binder->refresh();
    });
}

void NameExceptionsPage::btnFillClick()
{
    guarded(this, [this] {
        // Works from the name as typed in the editor, tidied, so it works before the record is
        // posted. With no current record or an empty name it does nothing.
        const QString name = TidyName(edFullName->text());
        if (name.isEmpty() || zExceptions->recNo() < 0)
            return;
        // What the rules alone make of the name: the starting point for a correction.
        for (int i = 0; i < 5; ++i)
            zExceptions->setValue(QString::fromLatin1(kCaseFields[i]), DeclineFullName(name, Genitive + i));
        // Every case field and the addressee are overwritten whatever they held, and the refresh
        // then puts the new values into the editors.
        zExceptions->setValue(QStringLiteral("addressee"), AnswerDocuments::CitizenAddressee(name));
        m_binder->refresh();
    });
}

} // namespace velmora
