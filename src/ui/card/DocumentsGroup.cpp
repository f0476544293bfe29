#include "ui/card/DocumentsGroup.h"

#include "answers/AnswerDocuments.h"
#include "answers/AttachedDocuments.h"
#include "data/DataModule.h"
#include "ui/card/CardWidgets.h"
#include "ui/widgets/DatasetModel.h"
#include "ui/Desktop.h"
#include "ui/Guard.h"

#include <QAbstractItemView>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmora {

using namespace card;

namespace {

// Fund, inventory, case and sheets of one archival reference.
class ArchivalReferenceDialog : public QDialog {
public:
    explicit ArchivalReferenceDialog(QWidget* parent) : QDialog(parent)
    {
        setObjectName(QStringLiteral("ArchivalReferenceForm"));
        setWindowTitle(QStringLiteral("Архивная ссылка"));
        setProperty("helpContext", 1285);
        setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
        auto line = [this](const char* name) {
            auto* e = new QLineEdit(this);
            e->setObjectName(QString::fromLatin1(name));
            e->setMinimumWidth(160);
            return e;
        };
        edFund = line("edFund");
        edInventory = line("edInventory");
        edCase = line("edCase");
        edSheets = line("edSheets");
        edSheets->setPlaceholderText(QStringLiteral("например, 1-10"));
        auto* form = new QFormLayout;
        form->addRow(QStringLiteral("Фонд"), edFund);
        form->addRow(QStringLiteral("Опись"), edInventory);
        form->addRow(QStringLiteral("Дело"), edCase);
        form->addRow(QStringLiteral("Листы"), edSheets);
        btnOk = new QPushButton(QStringLiteral("Добавить"), this);
        btnOk->setObjectName(QStringLiteral("btnOk"));
        btnOk->setDefault(true);
        btnOk->setEnabled(false);
        auto* cancel = new QPushButton(QStringLiteral("Отменить"), this);
        cancel->setObjectName(QStringLiteral("btnCancel"));
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(btnOk);
        buttons->addWidget(cancel);
        auto* layout = new QVBoxLayout(this);
        layout->addLayout(form);
        layout->addLayout(buttons);
        layout->setSizeConstraint(QLayout::SetFixedSize);
        // A reference names at least its fund.
        connect(edFund, &QLineEdit::textChanged, this,
                [this](const QString& t) { btnOk->setEnabled(!t.trimmed().isEmpty()); });
        connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    }

    ArchivalReference reference() const
    {
        return {edFund->text().trimmed(), edInventory->text().trimmed(), edCase->text().trimmed(),
                edSheets->text().trimmed()};
    }

    QLineEdit* edFund;
    QLineEdit* edInventory;
    QLineEdit* edCase;
    QLineEdit* edSheets;
    QPushButton* btnOk;
};

} // namespace

DocumentsGroup::DocumentsGroup(CardContext& card, QWidget* parent)
    : QGroupBox(QStringLiteral("Прикрепленные документы"), parent), m_card(card)
{
    setObjectName(QStringLiteral("gbDocuments"));
    QStyle* st = style();
    btnAdd = flatButton("btnAdd", this, st->standardIcon(QStyle::SP_DialogOpenButton), QStringLiteral("Прикрепить документ"));
    btnViewDoc = flatButton("btnViewDoc", this, st->standardIcon(QStyle::SP_FileDialogContentsView),
                            QStringLiteral("Просмотреть документ"));
    btnSaveDoc = flatButton("btnSaveDoc", this, st->standardIcon(QStyle::SP_DialogSaveButton),
                            QStringLiteral("Сохранить документ в папку"));
    btnDel = flatButton("btnDel", this, st->standardIcon(QStyle::SP_TrashIcon), QStringLiteral("Удалить"));
    btnSave = flatButton("btnSave", this, st->standardIcon(QStyle::SP_DialogApplyButton), QStringLiteral("Сохранить"));
    btnSave->hide();
    btnAddRef = named(new QToolButton(this), "btnAddRef");
    btnAddRef->setText(QStringLiteral("Архивная ссылка ..."));
    btnAddRef->setToolTip(QStringLiteral("Добавить архивную ссылку (фонд, опись, дело, листы) для строки «Основание» ответа"));
    btnAddRef->setAutoRaise(true);
    btnAddRef->setFocusPolicy(Qt::NoFocus);
    btnAddRef->setFixedHeight(24);

    Dataset* docs = m_card.dm->zDocs;
    grDocs = named(new QTableView(this), "grDocs");
    auto* model = new EditableGridModel(docs, this);
    m_docsModel = model;
    ColumnSpec user{QStringLiteral("user_id"), QStringLiteral("Исполнитель"), 140};
    user.pickList = m_card.userNames;
    model->setColumns({{QStringLiteral("doc_num"), QStringLiteral("№ документа"), 80},
                       {QStringLiteral("doc_title"), QStringLiteral("Название документа"), 190},
                       user});
    // A reference's number and text are made from its fund, inventory, case and sheets.
    model->editable = [docs](int row, int column) {
        if (column == 2)
            return true;
        auto filled = [&](const char* f) {
            const int c = docs->fieldIndex(QLatin1String(f));
            return c >= 0 && !docs->valueAt(row, c).toString().trimmed().isEmpty();
        };
        return !(filled("case_num") || filled("sheets") || filled("fund_num"));
    };
    grDocs->setModel(model);
    grDocs->setItemDelegate(new GridDelegate(model, m_card.userNameList, m_card.userIdList, grDocs));
    setUpGrid(grDocs);
    grDocs->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed
                            | QAbstractItemView::SelectedClicked);
    // The number column is as wide as its title; the document's title takes what is left.
    const QFontMetrics header(grDocs->horizontalHeader()->font());
    grDocs->horizontalHeader()->setStretchLastSection(false);
    grDocs->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    grDocs->setColumnWidth(0, header.horizontalAdvance(model->columns().at(0).title) + 24);
    grDocs->setColumnWidth(2, model->columns().at(2).width);
    fitRows(grDocs, 3);

    auto* bar = new QHBoxLayout;
    bar->setSpacing(1);
    for (QToolButton* b : {btnAdd, btnViewDoc, btnSaveDoc, btnDel, btnSave})
        bar->addWidget(b);
    bar->addStretch();
    bar->addWidget(btnAddRef);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 4);
    layout->setSpacing(2);
    layout->addLayout(bar);
    layout->addWidget(grDocs, 1);

    connect(btnAdd, &QToolButton::clicked, this, &DocumentsGroup::btnAddClick);
    connect(btnViewDoc, &QToolButton::clicked, this, &DocumentsGroup::btnViewDocClick);
    connect(btnSaveDoc, &QToolButton::clicked, this, &DocumentsGroup::btnSaveDocClick);
    connect(btnDel, &QToolButton::clicked, this, &DocumentsGroup::btnDelClick);
    connect(btnSave, &QToolButton::clicked, this, &DocumentsGroup::btnSaveClick);
    connect(btnAddRef, &QToolButton::clicked, this, &DocumentsGroup::btnAddRefClick);
    connect(grDocs, &QTableView::doubleClicked, this, [this] { btnViewDocClick(); });
    connect(grDocs->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this, docs](const QModelIndex& current) {
                if (current.isValid() && current.row() != docs->recNo() && docs->isOpen())
                    guarded(this, [&] { docs->moveTo(current.row()); });
                applyDocumentButtons();
            });
    auto follow = [this, docs] {
        const int row = docs->recNo();
        if (row >= 0 && row < m_docsModel->rowCount()) {
            const QModelIndex idx = m_docsModel->index(row, qMax(0, grDocs->currentIndex().column()));
            if (grDocs->currentIndex().row() != row)
                grDocs->setCurrentIndex(idx);
        }
        applyDocumentButtons();
    };
    connect(docs, &Dataset::currentChanged, this, follow);
    connect(docs, &Dataset::reset, this, follow);
    // A new row gets its id, and so a file to view, only once it is stored.
    connect(docs, &Dataset::stateChanged, this, [this] { applyDocumentButtons(); });
    applyDocumentButtons();
}

QList<CardPart::FocusHook> DocumentsGroup::focusHooks()
{
    return {
        {grDocs, [this] { grDocsExit(); }, {}},
        {this, {}, [this] { gbDocumentsEnter(); }},
    };
}

void DocumentsGroup::cardReady()
{
    if (!m_card.dm->zDocs->isOpen())
        m_card.dm->zDocs->open();
    applyDocumentButtons();
}

void DocumentsGroup::cardClosed()
{
    postDocuments();
    guarded(this, [&] { m_card.dm->zDocs->close(); });
}

QString DocumentsGroup::tempFolder() const
{
    QString folder = m_card.dm->values().tempFolder;
    if (folder.isEmpty())
        folder = QDir::tempPath();
    QDir().mkpath(folder);
    return folder;
}

bool DocumentsGroup::documentSelected() const
{
    const Dataset* docs = m_card.dm->zDocs;
    return docs->isOpen() && docs->recNo() >= 0 && !docs->isNull(QStringLiteral("id"))
        && !AnswerDocuments::isArchivalReference(*docs);
}

void DocumentsGroup::applyDocumentButtons()
{
    // An archival reference has no file to view or save.
    const bool file = documentSelected();
    btnViewDoc->setEnabled(file);
    btnSaveDoc->setEnabled(file);
    const Dataset* docs = m_card.dm->zDocs;
    btnDel->setEnabled(docs->isOpen() && (docs->recNo() >= 0 || docs->isEditing()));
}

void DocumentsGroup::postDocuments()
{
    Dataset* docs = m_card.dm->zDocs;
    if (docs->isOpen() && docs->isEditing())
        guarded(this, [&] { docs->post(); });
}

void DocumentsGroup::gbDocumentsEnter()
{
    // Documents are linked to the inquiry's id: a new inquiry is stored once it is complete.
    if (m_card.shown && m_card.isNew() && m_card.checkRequiredFields(false))
        m_card.postInquiry();
}

void DocumentsGroup::btnAddClick()
{
    if (!m_card.checkRequiredFields(false))
        return;
    if (m_card.isNew() && !m_card.postInquiry())
        return;
    const QString file =
        Desktop::instance().chooseOpenFile(this, QStringLiteral("Прикрепить документ"), QString(), kDocumentFilter);
    if (file.isEmpty())
        return;
    guarded(this, [&] {
        if (!m_card.dm->zDocs->isOpen())
            m_card.dm->zDocs->open();
        AttachDocument(*m_card.dm, file);
    });
}

void DocumentsGroup::btnViewDocClick()
{
    if (!documentSelected())
        return;
    postDocuments();
    guarded(this, [&] {
        const Dataset* docs = m_card.dm->zDocs;
        const QString target = tempFolder() + QLatin1Char('/') + QString::number(docs->integer(QStringLiteral("id")))
            + docs->text(QStringLiteral("doc_ext"));
        ExtractDocument(*m_card.dm, target);
        Desktop::instance().openDocumentOrTell(this, target);
    });
}

void DocumentsGroup::btnSaveDocClick()
{
    if (!documentSelected())
        return;
    postDocuments();
    guarded(this, [&] {
        const Dataset* docs = m_card.dm->zDocs;
        QString title = docs->text(QStringLiteral("doc_title"));
        // A title typed into the grid must not lead the copy into another folder.
        for (QChar& c : title)
            if (c == QLatin1Char('/') || c == QLatin1Char('\\'))
                c = QLatin1Char('_');
        const QString ext = docs->text(QStringLiteral("doc_ext"));
        const QString chosen = Desktop::instance().chooseSaveFile(this, QStringLiteral("Сохранить документ в папку"),
                                                                  title + ext, QStringLiteral("Все файлы (*)"));
        if (chosen.isEmpty())
            return;
        // The folder is what counts: the copy keeps the document's own title and extension.
        const QString target = QFileInfo(chosen).absolutePath() + QLatin1Char('/') + title + ext;
        ExtractDocument(*m_card.dm, target);
        Desktop::instance().openDocumentOrTell(this, target);
    });
}

void DocumentsGroup::btnDelClick()
{
    Dataset* docs = m_card.dm->zDocs;
    if (!docs->isOpen() || (docs->recNo() < 0 && !docs->isEditing()))
        return;
    guarded(this, [&] { docs->remove(); });
}

void DocumentsGroup::btnSaveClick()
{
    postDocuments();
}

void DocumentsGroup::grDocsExit()
{
    postDocuments();
}

bool DocumentsGroup::addArchivalReference(const ArchivalReference& ref)
{
    if (!m_card.checkRequiredFields(false))
        return false;
    if (m_card.isNew() && !m_card.postInquiry())
        return false;
    return guarded(this, [&] {
        if (!m_card.dm->zDocs->isOpen())
            m_card.dm->zDocs->open();
        AnswerDocuments(*m_card.dm).AddArchivalReference(ref);
    });
}

void DocumentsGroup::btnAddRefClick()
{
    if (!m_card.checkRequiredFields(false))
        return;
    ArchivalReferenceDialog dialog(window());
    if (dialog.exec() == QDialog::Accepted)
        addArchivalReference(dialog.reference());
}

} // namespace velmora
