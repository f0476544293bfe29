/*
 * Edits the answer templates and the questionnaire templates. Each is a DataModule list
 * (zTemplates, zATpls) shown in a grid that follows the dataset cursor, with edits that DataBinder
 * ties to the current row. The RTF content itself is edited outside the program. startEditing
 * opens the file with the desktop's handler and remembers which row it belongs to. When the
 * application becomes active again, readBack stores the file into that row once the file is free
 * and has changed. FormShow opens the questionnaire list; leaving its tab posts and closes it, and
 * showing the tab reopens it. Administrators get a third tab for declension, whose PageHide can
 * refuse a tab switch. Saving posts both lists; closing first reads back a finished edit and
 * closes only when both posts succeed.
 */
#include "ui/books/TemplatesForm.h"

#include "ui/help/HelpWindow.h"
#include "ui/books/NameExceptionsPage.h"

#include "answers/FileIsFree.h"
#include "answers/TemplateStore.h"
#include "data/DataModule.h"
#include "ui/widgets/DataBinder.h"
#include "ui/widgets/DatasetModel.h"
#include "ui/Desktop.h"
#include "ui/Guard.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace velmora {

namespace {

// Shared by both "Выбрать файл" buttons; only RTF files are offered.
const QString kFileDialogTitle = QStringLiteral("Выберите подготовленный файл шаблона в формате RTF");
const QString kFileDialogFilter = QStringLiteral("Файлы в формате RTF (*.rtf)");

// Names the widget and returns it with its own type, so creating and naming fit in one expression.
template <class W>
W* named(W* w, const char* name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

// The instructions shared by both tabs. Only the first line differs, and the questionnaire tab
// appends one more line.
QStringList helpLines(const QString& first)
{
    return {first,
            QStringLiteral("  - на основе имеющихся шаблонов (выделите шаблон в списке, нажмите кнопку "),
            QStringLiteral("«Скопировать шаблон»)"),
            QStringLiteral("  - из подготовленных ранее файлов (нажмите кнопку «Выбрать файл»)"),
            QStringLiteral("2. Отредактируйте название шаблона и укажите в каких случаях его следует "),
            QStringLiteral("использовать.")};
}

QPlainTextEdit* helpMemo(const QStringList& lines, const char* name, QWidget* parent)
{
    auto* memo = named(new QPlainTextEdit(parent), name);
    memo->setReadOnly(true);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setPlainText(lines.join(QLatin1Char('\n')));
    // The height fits every line plus one spare. With 6 lines and a line spacing of 16 px it is 16
    // × 7 + 8 = 120 px; Memo2 has 7 lines, so it gets 136 px.
    memo->setFixedHeight(memo->fontMetrics().lineSpacing() * (int(lines.size()) + 1) + 8);
    // No focus, so tabbing skips the read-only instructions.
    memo->setFocusPolicy(Qt::NoFocus);
    return memo;
}

// Read-only with one row selected at a time; the row is changed through the bound edits, not in
// the grid.
QTableView* templateGrid(const char* name, DatasetModel* model, QWidget* parent)
{
    auto* grid = named(new QTableView(parent), name);
    grid->setModel(model);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->verticalHeader()->hide();
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setMinimumSize(300, 220);
    return grid;
}

QLabel* helpLink(const char* name, QWidget* parent)
{
    auto* l = named(new QLabel(QStringLiteral("<a href=\"help\">Подробнее</a>"), parent), name);
    l->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    return l;
}

// Grid and dataset cursor follow each other.
void followCursor(QWidget* owner, QTableView* grid, DatasetModel* model, Dataset* ds)
{
    // Grid to dataset: a move in the grid moves the dataset cursor only when the rows differ, so
    // the reverse connection below does not bounce back.
    QObject::connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, owner,
                     [owner, ds](const QModelIndex& cur) {
                         if (cur.isValid() && cur.row() != ds->recNo())
                             guarded(owner, [&] { ds->moveTo(cur.row()); });
                     });
    // Dataset to grid: after a move or a reset, the grid's current row is set to recNo. A negative
    // recNo (no row) leaves the grid as it is.
    auto show = [grid, model, ds] {
        const int row = ds->recNo();
        if (row >= 0 && grid->currentIndex().row() != row)
            grid->setCurrentIndex(model->index(row, 0));
    };
    QObject::connect(ds, &Dataset::currentChanged, grid, show);
    QObject::connect(ds, &Dataset::reset, grid, show);
}

} // namespace

// Both tabs are built in the same shape: help text, then a grid with the add buttons, then the
// current row's fields with edit and remove buttons.
TemplatesForm::TemplatesForm(DataModule* dm, QWidget* parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("TemplatesForm"));
    setProperty("helpContext", 1200);
    setWindowTitle(QStringLiteral("Редактор шаблонов"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setProperty("helpContext", 1200);

    PageControl1 = named(new QTabWidget(this), "PageControl1");

    // --- answer templates ---
    TabSheet1 = named(new QWidget, "TabSheet1");
    TabSheet1->setProperty("helpContext", 1200);
    Memo1 = helpMemo(helpLines(QStringLiteral("1. Для создания шаблона воспользуйтесь одним из предложенных способов:")),
                     "Memo1", TabSheet1);
    // The only column shown is template_name, 300 px wide.
    m_answers = new DatasetModel(dm->zTemplates, this);
    m_answers->setColumns({{QStringLiteral("template_name"), QStringLiteral("Название"), 300}});
    grTemplates = templateGrid("grTemplates", m_answers, TabSheet1);
    btnCopy = named(new QPushButton(QStringLiteral("Скопировать шаблон"), TabSheet1), "btnCopy");
    btnBrowse = named(new QPushButton(QStringLiteral("Выбрать файл"), TabSheet1), "btnBrowse");
    lblHelp = helpLink("lblHelp", TabSheet1);
    edTitle = named(new QLineEdit(TabSheet1), "edTitle");
    cbTopic = named(new QComboBox(TabSheet1), "cbTopic");
    cbResult = named(new QComboBox(TabSheet1), "cbResult");
    cbKind = named(new QComboBox(TabSheet1), "cbKind");
    btnEdit = named(new QPushButton(QStringLiteral("Открыть / Изменить"), TabSheet1), "btnEdit");
    btnRemove = named(new QPushButton(QStringLiteral("Удалить"), TabSheet1), "btnRemove");

    auto* answerList = new QVBoxLayout;
    answerList->addWidget(new QLabel(QStringLiteral("Список шаблонов"), TabSheet1));
    answerList->addWidget(grTemplates, 1);
    auto* answerAdd = new QHBoxLayout;
    answerAdd->addWidget(btnCopy);
    answerAdd->addWidget(new QLabel(QStringLiteral("или"), TabSheet1));
    answerAdd->addWidget(btnBrowse);
    answerAdd->addStretch();
    answerAdd->addWidget(lblHelp);
    answerList->addLayout(answerAdd);
    auto* answerGroup = new QGroupBox(QStringLiteral("Описание шаблона"), TabSheet1);
    auto* answerForm = new QFormLayout;
    answerForm->setRowWrapPolicy(QFormLayout::WrapAllRows);
    answerForm->addRow(QStringLiteral("Название шаблона"), edTitle);
    answerForm->addRow(QStringLiteral("Применять к теме"), cbTopic);
    answerForm->addRow(QStringLiteral("Применять к результату"), cbResult);
    answerForm->addRow(QStringLiteral("Применять к виду обращений"), cbKind);
    auto* answerGroupLayout = new QVBoxLayout(answerGroup);
    answerGroupLayout->addLayout(answerForm);
    answerGroupLayout->addStretch();
    auto* answerButtons = new QHBoxLayout;
    answerButtons->addWidget(btnEdit);
    answerButtons->addWidget(btnRemove);
    answerGroupLayout->addLayout(answerButtons);
    auto* answerBody = new QHBoxLayout;
    answerBody->addLayout(answerList, 3);
    answerBody->addWidget(answerGroup, 2);
    auto* tab1 = new QVBoxLayout(TabSheet1);
    tab1->addWidget(Memo1);
    tab1->addLayout(answerBody, 1);

    // --- questionnaire templates ---
    TabSheet2 = named(new QWidget, "TabSheet2");
    TabSheet2->setProperty("helpContext", 1210);
    TabSheet2->setProperty("helpContext", 1210);
    Memo2 = helpMemo(helpLines(QStringLiteral("1. Для создания шаблона анкеты воспользуйтесь одним из предложенных "
                                              "способов:"))
                         << QStringLiteral("Для каждой темы можно создать не более одного шаблона анкеты"),
                     "Memo2", TabSheet2);
    m_questionnaires = new DatasetModel(dm->zATpls, this);
    m_questionnaires->setColumns({{QStringLiteral("name"), QStringLiteral("Название"), 300}});
    DBGridEh1 = templateGrid("DBGridEh1", m_questionnaires, TabSheet2);
    btnACopy = named(new QPushButton(QStringLiteral("Скопировать анкету"), TabSheet2), "btnACopy");
    btnABrowse = named(new QPushButton(QStringLiteral("Выбрать файл"), TabSheet2), "btnABrowse");
    lblAHelp = helpLink("lblAHelp", TabSheet2);
    edAName = named(new QLineEdit(TabSheet2), "edAName");
    cbATopic = named(new QComboBox(TabSheet2), "cbATopic");
    btnAEdit = named(new QPushButton(QStringLiteral("Открыть / Изменить"), TabSheet2), "btnAEdit");
    btnADel = named(new QPushButton(QStringLiteral("Удалить"), TabSheet2), "btnADel");

    auto* qList = new QVBoxLayout;
    qList->addWidget(DBGridEh1, 1);
    auto* qAdd = new QHBoxLayout;
    qAdd->addWidget(btnACopy);
    qAdd->addWidget(new QLabel(QStringLiteral("или"), TabSheet2));
    qAdd->addWidget(btnABrowse);
    qAdd->addStretch();
    qAdd->addWidget(lblAHelp);
    qList->addLayout(qAdd);
    auto* qGroup = new QGroupBox(QStringLiteral("Анкета"), TabSheet2);
    auto* qForm = new QFormLayout;
    qForm->setRowWrapPolicy(QFormLayout::WrapAllRows);
    qForm->addRow(QStringLiteral("Название"), edAName);
    qForm->addRow(QStringLiteral("Применять к теме"), cbATopic);
    auto* qGroupLayout = new QVBoxLayout(qGroup);
    qGroupLayout->addLayout(qForm);
    qGroupLayout->addStretch();
    auto* qButtons = new QHBoxLayout;
    qButtons->addWidget(btnAEdit);
    qButtons->addWidget(btnADel);
    qGroupLayout->addLayout(qButtons);
    auto* qBody = new QHBoxLayout;
    qBody->addLayout(qList, 3);
    qBody->addWidget(qGroup, 2);
    auto* tab2 = new QVBoxLayout(TabSheet2);
    tab2->addWidget(Memo2);
    tab2->addLayout(qBody, 1);

    PageControl1->addTab(TabSheet1, QStringLiteral("Шаблоны ответов"));
    PageControl1->addTab(TabSheet2, QStringLiteral("Шаблоны анкет"));
    // Corrections of the declension are shared by every letter: the administrator's to make.
    if (m_dm->user().role >= RoleAdministrator) {
        tshNameExceptions = new NameExceptionsPage(m_dm, this);
        tshNameExceptions->setProperty("helpContext", 1215);
        PageControl1->addTab(tshNameExceptions, QStringLiteral("Склонение"));
    }

    btnRestore = named(new QPushButton(QStringLiteral("Восстановить стандартные"), this), "btnRestore");
    btnRestore->setToolTip(QStringLiteral("Добавить в списки шаблоны, поставляемые с программой"));
    btnSave = named(new QPushButton(QStringLiteral("Сохранить"), this), "btnSave");
    btnClose = named(new QPushButton(QStringLiteral("Закрыть"), this), "btnClose");
    for (QPushButton* b :
         {btnCopy, btnBrowse, btnEdit, btnRemove, btnACopy, btnABrowse, btnAEdit, btnADel, btnRestore, btnSave})
        b->setAutoDefault(false);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(btnRestore);
    bottom->addStretch();
    bottom->addWidget(btnSave);
    bottom->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    layout->addLayout(bottom);
    resize(780, 520);
    // The window keeps its 780 × 520 size and cannot be resized.
    setFixedSize(size());

    // Each binder shows and edits the current row of its list. Topic, result and kind are bound by
    // key, and FormCreate puts those keys into the combos.
    m_answerBinder = new DataBinder(dm->zTemplates, this);
    m_answerBinder->bindLineEdit(edTitle, QStringLiteral("template_name"));
    m_answerBinder->bindComboKey(cbTopic, QStringLiteral("topic_id"));
    m_answerBinder->bindComboKey(cbResult, QStringLiteral("result_id"));
    m_answerBinder->bindComboKey(cbKind, QStringLiteral("inquiry_type"));
    m_questionnaireBinder = new DataBinder(dm->zATpls, this);
    m_questionnaireBinder->bindLineEdit(edAName, QStringLiteral("name"));
    m_questionnaireBinder->bindComboKey(cbATopic, QStringLiteral("topic_id"));

    followCursor(this, grTemplates, m_answers, dm->zTemplates);
    followCursor(this, DBGridEh1, m_questionnaires, dm->zATpls);
    // Any move, reload or change of edit state in either list re-evaluates which controls are
    // usable.
    for (Dataset* ds : {dm->zTemplates, dm->zATpls}) {
        connect(ds, &Dataset::currentChanged, this, &TemplatesForm::updateControls);
        connect(ds, &Dataset::reset, this, &TemplatesForm::updateControls);
        connect(ds, &Dataset::stateChanged, this, &TemplatesForm::updateControls);
    }

    connect(btnBrowse, &QPushButton::clicked, this, &TemplatesForm::btnBrowseClick);
    connect(btnCopy, &QPushButton::clicked, this, &TemplatesForm::btnCopyClick);
    connect(btnEdit, &QPushButton::clicked, this, &TemplatesForm::btnEditClick);
    connect(btnRemove, &QPushButton::clicked, this, &TemplatesForm::btnRemoveClick);
    connect(btnABrowse, &QPushButton::clicked, this, &TemplatesForm::btnABrowseClick);
    connect(btnACopy, &QPushButton::clicked, this, &TemplatesForm::btnACopyClick);
    connect(btnAEdit, &QPushButton::clicked, this, &TemplatesForm::btnAEditClick);
    connect(btnADel, &QPushButton::clicked, this, &TemplatesForm::btnADelClick);
    connect(btnRestore, &QPushButton::clicked, this, &TemplatesForm::btnRestoreClick);
    connect(btnSave, &QPushButton::clicked, this, &TemplatesForm::btnSaveClick);
    connect(btnClose, &QPushButton::clicked, this, &TemplatesForm::btnCloseClick);
    connect(this, &TemplatesForm::helpRequested, this, [this](int context) { HelpWindow::instance().showContext(context, this); });
    // Each tab's link opens its own help context.
    connect(lblHelp, &QLabel::linkActivated, this, [this] { Q_EMIT helpRequested(1200); });
    connect(lblAHelp, &QLabel::linkActivated, this, [this] { Q_EMIT helpRequested(1210); });
    // m_shownTab records the tab last shown, so the old tab's hide runs before the new tab's show.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == m_shownTab)
            return;
        // Leaving the questionnaire tab posts its list and closes it.
        if (m_shownTab == 1)
            TabSheet2Hide();
        if (m_shownTab == 2 && tshNameExceptions && !tshNameExceptions->PageHide()) {
            // Signals are blocked so that going back to tab 2 does not re-enter this handler;
            // m_shownTab is still 2.
            const QSignalBlocker block(PageControl1);
            PageControl1->setCurrentIndex(2); // the row is not stored yet: stay with it
            return;
        }
        m_shownTab = index;
        if (index == 1)
            TabSheet2Show();
        if (index == 2 && tshNameExceptions)
            tshNameExceptions->PageShow();
    });
    // Switching back from the word processor activates the application; only a visible window
    // reads the edited file back.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive && isVisible())
            applicationActivated();
    });

    // FormCreate fills the combos before any row is shown, and updateControls disables the fields
    // until a list has a current row.
    FormCreate();
    updateControls();
}

TemplatesForm::~TemplatesForm() = default;

void TemplatesForm::FormCreate()
{
    guarded(this, [this] {
        QStringList names, ids;
        // Names and ids arrive as parallel lists; each id is parsed as a 64-bit key and stored as
        // the item's data.
        m_dm->LookupList(1, names, QString(), ids);
        for (QComboBox* c : {cbTopic, cbATopic}) {
            // Both topic combos get the same entries, starting with "Любая тема" under key 0.
            c->addItem(QStringLiteral("Любая тема"), qint64(0));
            for (int i = 0; i < names.size(); ++i)
                c->addItem(names[i], ids[i].toLongLong());
        }
        names.clear();
        ids.clear();
        m_dm->LookupList(4, names, QString(), ids);
        cbResult->addItem(QStringLiteral("Любой результат"), qint64(0));
        for (int i = 0; i < names.size(); ++i)
            cbResult->addItem(names[i], ids[i].toLongLong());
        QStringList kinds, kindIds, prefixes;
        // The prefixes are fetched along with the kinds but are not used here.
        m_dm->KindLists(kinds, kindIds, prefixes);
        cbKind->addItem(QStringLiteral("Любой вид"), qint64(0));
        for (int i = 0; i < kinds.size(); ++i)
            cbKind->addItem(kinds[i], kindIds[i].toLongLong());
    });
}

void TemplatesForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    FormShow();
}

void TemplatesForm::hideEvent(QHideEvent* e)
{
    // The declension page gets its hide here as well, because closing the window does not switch
    // tabs. Its answer cannot stop the close.
    if (tshNameExceptions)
        tshNameExceptions->PageHide();
    FormClose();
    QDialog::hideEvent(e);
}

// Esc and the title bar's close both go through btnCloseClick, so they post and may keep the
// window open.
void TemplatesForm::reject()
{
    btnCloseClick();
}

void TemplatesForm::FormShow()
{
    guarded(this, [this] {
        // The lists are reloaded before the binders refresh, so the fields show the new current
        // rows.
        TemplateStore(*m_dm).ListAllTemplates();
        m_dm->zATpls->setLine(1, QStringLiteral(" "));
        m_dm->zATpls->open();
        m_answerBinder->refresh();
        m_questionnaireBinder->refresh();
    });
    updateControls();
}

void TemplatesForm::FormClose()
{
    // Normally stored by "Закрыть" already; a window closed another way must not lose edits.
    guarded(this, [this] {
        TemplateStore store(*m_dm);
        store.PostTemplate();
        store.PostQuestionnaire();
    });
    // The questionnaire list is closed along with the window; FormShow opens it again.
    m_dm->zATpls->close();
    TemplateStore(*m_dm).RestoreCardCondition();
    // The pending edit is forgotten, so a file still open elsewhere is no longer read back once
    // the window is gone.
    m_pending = Pending::None;
    m_editPath.clear();
}

void TemplatesForm::updateControls()
{
    // A list counts as having a row when its cursor is on one, or when a new row is being edited
    // and not yet posted.
    auto hasRow = [](Dataset* ds) { return ds->isOpen() && (ds->recNo() >= 0 || ds->isEditing()); };
    const bool answer = hasRow(m_dm->zTemplates);
    for (QWidget* w : std::initializer_list<QWidget*>{edTitle, cbTopic, cbResult, cbKind, btnEdit, btnRemove, btnCopy})
        w->setEnabled(answer);
    const bool questionnaire = hasRow(m_dm->zATpls);
    for (QWidget* w : std::initializer_list<QWidget*>{edAName, cbATopic, btnAEdit, btnADel, btnACopy})
        w->setEnabled(questionnaire);
    // Adding from a file needs only an open list, so the first questionnaire can be added to an
    // empty one.
    btnABrowse->setEnabled(m_dm->zATpls->isOpen());
}

void TemplatesForm::btnSaveClick()
{
    guarded(this, [this] {
        TemplateStore store(*m_dm);
        // Answers are posted first, then questionnaires; if the first post throws, the second is
        // not tried.
        store.PostTemplate();
        store.PostQuestionnaire();
    });
}

void TemplatesForm::btnRestoreClick()
{
    guarded(this, [this] {
        // A count of 0 means every shipped template was already in the lists. The binders refresh
        // in either case.
        const int added = TemplateStore(*m_dm).RestoreShippedTemplates();
        m_answerBinder->refresh();
        m_questionnaireBinder->refresh();
        Desktop::instance().message(this, windowTitle(),
                                    added > 0 ? QStringLiteral("Добавлено стандартных шаблонов: %1.").arg(added)
                                              : QStringLiteral("Стандартные шаблоны уже есть в списках."),
                                    Desktop::Icon::Information);
    });
}

void TemplatesForm::btnCloseClick()
{
    // A file edited and closed without switching back first is still read in.
    applicationActivated();
    // The posts come after the read-back, so a file reloaded just now is among what gets stored.
    const bool stored = guarded(this, [this] {
        TemplateStore store(*m_dm);
        store.PostTemplate();
        store.PostQuestionnaire();
    });
    // A failed post keeps the window open, so the change is not thrown away unseen.
    if (stored)
        done(QDialog::Accepted);
}

void TemplatesForm::btnBrowseClick()
{
    guarded(this, [this] {
        // A cancelled chooser returns an empty name, and nothing is added.
        const QString file = Desktop::instance().chooseOpenFile(this, kFileDialogTitle, QString(), kFileDialogFilter);
        if (file.isEmpty())
            return;
        TemplateStore(*m_dm).AddTemplateFromFile(file);
        m_answerBinder->refresh();
        // The new row's title gets focus and is selected, so it can be renamed at once.
        edTitle->setFocus();
        edTitle->selectAll();
    });
}

void TemplatesForm::btnCopyClick()
{
    const bool copied = guarded(this, [this] {
        // With no current row, Abort makes guarded return false, so no copy is made and
        // btnEditClick is not called.
        if (m_dm->zTemplates->recNo() < 0)
            throw Abort{};
        TemplateStore(*m_dm).CopyTemplate();
        m_answerBinder->refresh();
        edTitle->setFocus();
    });
    // A fresh copy is opened for editing straight away.
    if (copied)
        btnEditClick();
}

void TemplatesForm::btnABrowseClick()
{
    guarded(this, [this] {
        const QString file = Desktop::instance().chooseOpenFile(this, kFileDialogTitle, QString(), kFileDialogFilter);
        if (file.isEmpty())
            return;
        TemplateStore(*m_dm).AddQuestionnaireFromFile(file);
        m_questionnaireBinder->refresh();
        edAName->setFocus();
        edAName->selectAll();
    });
}

void TemplatesForm::btnACopyClick()
{
    guarded(this, [this] {
        TemplateStore(*m_dm).CopyQuestionnaire();
        m_questionnaireBinder->refresh();
        edAName->setFocus();
    });
}

void TemplatesForm::btnEditClick()
{
    startEditing(Pending::Answer);
}

void TemplatesForm::btnAEditClick()
{
    startEditing(Pending::Questionnaire);
}

// Gets the file path for the current row of the chosen list from TemplateStore and opens it with
// the desktop's handler. It remembers the row's id and the path for readBack.
void TemplatesForm::startEditing(Pending kind)
{
    guarded(this, [&] {
        TemplateStore store(*m_dm);
        const bool answer = kind == Pending::Answer;
        Dataset* list = answer ? m_dm->zTemplates : m_dm->zATpls;
        const QString path = answer ? store.AnswerTemplateFile() : store.QuestionnaireTemplateFile();
        // One edit at a time: a second one replaces the first.
        m_pending = kind;
        m_editPath = path;
        // Column 0 holds the row's id; readBack uses it to find the row again after the cursor has
        // moved.
        m_editId = list->integer(0);
        // On failure nothing stays pending, so no later activation tries to read the file.
        if (!Desktop::instance().openDocument(path)) {
            m_pending = Pending::None;
            m_editPath.clear();
            Desktop::instance().message(this, QStringLiteral("Редактор шаблонов"),
                                        QStringLiteral("Не удалось открыть файл %1: в системе не найдена программа "
                                                       "для документов RTF.")
                                            .arg(QDir::toNativeSeparators(path)),
                                        Desktop::Icon::Warning);
        }
    });
}

void TemplatesForm::applicationActivated()
{
    // Only one kind can be pending, so at most one list is read back per activation.
    if (m_pending == Pending::Answer)
        FormActivate();
    else if (m_pending == Pending::Questionnaire)
        ActivateAnk();
}

void TemplatesForm::FormActivate()
{
    readBack(Pending::Answer);
}

void TemplatesForm::ActivateAnk()
{
    readBack(Pending::Questionnaire);
}

// Stores an externally edited file into its row once the file is free and its content differs from
// the row; until then each activation tries again.
void TemplatesForm::readBack(Pending kind)
{
    // A call for a kind that is not pending is ignored, so repeated activations do no harm.
    if (m_pending != kind)
        return;
    guarded(this, [&] {
        // Still open in the word processor (or gone): try again at the next activation.
        if (FileIsFree(m_editPath) != 0)
            return;
        const bool answer = kind == Pending::Answer;
        Dataset* list = answer ? m_dm->zTemplates : m_dm->zATpls;
        const int content = answer ? int(TemplateStore::TplContent) : int(TemplateStore::ATplContent);
        // The questionnaire list is closed while its tab is hidden; the edit is stored all the same.
        const bool reopened = !list->isOpen();
        if (reopened)
            list->open();
        // The file belongs to the template it was taken from, wherever the cursor went since.
        if ((list->recNo() < 0 || list->integer(0) != m_editId) && !list->locateId(m_editId)) {
            m_pending = Pending::None; // deleted meanwhile
            m_editPath.clear();
            if (reopened)
                list->close();
            return;
        }
        // Nothing saved yet (the word processor may not have opened it): keep waiting.
        if (readTemplateFile(m_editPath) == list->value(content).toByteArray()) {
            if (reopened)
                list->close();
            return;
        }
        TemplateStore store(*m_dm);
        // The reload goes into the current row, which by now is the edited template.
        if (answer)
            store.ReloadTemplate(m_editPath);
        else
            store.ReloadQuestionnaire(m_editPath);
        m_pending = Pending::None;
        m_editPath.clear();
        // A list opened only for this is posted and closed again, so the hidden tab's list stays
        // closed. An already open list leaves the change for the next save.
        if (reopened) {
            list->post();
            list->close();
        }
    });
}

void TemplatesForm::btnRemoveClick()
{
    guarded(this, [this] {
        Dataset* list = m_dm->zTemplates;
        // Nothing to delete: the list is closed, or it has no current row and no new row in edit.
        if (!list->isOpen() || (list->recNo() < 0 && !list->isEditing()))
            return;
        if (Desktop::instance().message(this, QStringLiteral("Удаление шаблона"),
                                        QStringLiteral("Вы действительно хотите удалить шаблон: ") + edTitle->text()
                                            + QLatin1Char('?'),
                                        Desktop::Icon::Question, Desktop::Buttons::YesNo)
            != Desktop::Yes)
            return;
        // The id is taken before the row is deleted; a new row without an id gives 0.
        const qint64 id = list->isNull(0) ? 0 : list->integer(0);
        TemplateStore(*m_dm).DeleteTemplate();
        // The pending edit is dropped so that readBack does not look for a deleted row.
        if (m_pending == Pending::Answer && m_editId == id) {
            m_pending = Pending::None;
            m_editPath.clear();
        }
    });
}

void TemplatesForm::btnADelClick()
{
    guarded(this, [this] {
        Dataset* list = m_dm->zATpls;
        if (!list->isOpen() || (list->recNo() < 0 && !list->isEditing()))
            return;
        if (Desktop::instance().message(this, QStringLiteral("Удаление шаблона"),
                                        QStringLiteral("Вы действительно хотите удалить шаблон: ") + edAName->text()
                                            + QLatin1Char('?'),
                                        Desktop::Icon::Question, Desktop::Buttons::YesNo)
            != Desktop::Yes)
            return;
        const qint64 id = list->isNull(0) ? 0 : list->integer(0);
        TemplateStore(*m_dm).DeleteQuestionnaire();
        if (m_pending == Pending::Questionnaire && m_editId == id) {
            m_pending = Pending::None;
            m_editPath.clear();
        }
    });
}

void TemplatesForm::TabSheet2Show()
{
    guarded(this, [this] {
        // Reopens the list that leaving the tab had closed, then shows its current row.
        m_dm->zATpls->open();
        m_questionnaireBinder->refresh();
    });
    updateControls();
}

void TemplatesForm::TabSheet2Hide()
{
    // A change that could not be stored stays in the open list rather than vanish.
    if (guarded(this, [this] { TemplateStore(*m_dm).PostQuestionnaire(); }))
        m_dm->zATpls->close();
    // The controls are updated either way; a closed list disables the questionnaire fields and
    // btnABrowse.
    updateControls();
}

} // namespace velmora
