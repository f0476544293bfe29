/*
 * Implements the inquiry card, a modal dialog that registers or edits the current row of the data
 * module's inquiry list across registration, execution and result tabs and a history page.
 * DataBinder objects tie the controls to the inquiry row and to the current executive row, and
 * they are active only between FormShow and FormHide, which open, store and close the detail
 * lists. The grids over executives, resolutions and attached documents use DatasetModel subclasses
 * whose edits first move their list to the edited row; delegates supply date, user-list or text
 * editors. Leaving and entering controls is caught through the application's focusChanged signal
 * and sent on to exit and enter handlers. Dataset errors go through guarded, so they appear in a
 * message box instead of leaving the handler.
 */
#include "ui/InquiryForm.h"

#include "answers/AnswerDocuments.h"
#include "answers/AttachedDocuments.h"
#include "answers/TemplateStore.h"
#include "data/DataModule.h"
#include "ui/AddressForm.h"
#include "ui/DataBinder.h"
#include "ui/DateBox.h"
#include "ui/DatasetModel.h"
#include "ui/Desktop.h"
#include "ui/Guard.h"
#include "ui/HistoryPage.h"

#include <QAbstractItemView>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QStringListModel>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmora {

namespace {

// Base colour that setHighlighted gives a required field left empty.
const QColor kMissingColour(255, 255, 220);
// Names the subject field in the missing-fields message and is also the subject box's tooltip.
const QString kSubjectHint = QStringLiteral("Содержание обращения");

// The organisations box: its list is the organisations book shown as the completer's
// popup, so that narrowing the book while typing never touches the typed text.
class OrgComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;
    // Set by buildRegisterTab to open the completer over the organisations book; while it is
    // empty, the arrow opens nothing.
    std::function<void()> popup;
    // The box's own item list is not shown. The popup is the completer's, and a dataset filter
    // narrows its model, so opening it does not replace the text being typed.
    void showPopup() override
    {
        if (popup)
            popup();
    }
};

// The executives grid edits its one column, the user, through the users pick list.
class ExecutivesModel : public DatasetModel {
public:
    using DatasetModel::DatasetModel;

    // Every valid cell becomes editable, whatever the base model allows; the grid has only the
    // user column.
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        Qt::ItemFlags f = DatasetModel::flags(index);
        if (index.isValid())
            f |= Qt::ItemIsEditable;
        return f;
    }

    // Only EditRole on a valid cell is stored. The executives list is first moved to the edited
    // row. A refused move throws Abort, which guarded swallows without a message, and an error
    // from setValue is shown. In both cases the result is false, so the view keeps the old value.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (!index.isValid() || role != Qt::EditRole)
            return false;
        Dataset* ds = dataset();
        return guarded(nullptr, [&] {
            if (ds->recNo() != index.row() && !ds->moveTo(index.row()))
                throw Abort{};
            ds->setValue(QStringLiteral("user_id"), value);
        });
    }
};

class UserPickDelegate : public QStyledItemDelegate {
public:
    // names and ids are parallel lists in the users book's order. Item i shows names[i] and
    // carries ids[i] as a 64-bit number; that number is 0 when ids is shorter or the text is not a
    // number.
    UserPickDelegate(Dataset* ds, QStringList names, QStringList ids, QObject* parent)
        : QStyledItemDelegate(parent), m_ds(ds), m_names(std::move(names)), m_ids(std::move(ids))
    {
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        // The box is rebuilt from the lists for every edit.
        auto* box = new QComboBox(parent);
        box->setObjectName(QStringLiteral("edExecUser"));
        for (int i = 0; i < m_names.size(); ++i)
            box->addItem(m_names[i], m_ids.value(i).toLongLong());
        box->setMaxVisibleItems(15);
        // A choice is the whole edit: store it at once.
        connect(box, &QComboBox::activated, box, [this, box] {
            // commitData is a signal of the delegate, emitted from this const method through a
            // cast. activated comes only from a user's choice, so a picked name is written to the
            // row at once rather than when the editor closes.
            auto* self = const_cast<UserPickDelegate*>(this);
            Q_EMIT self->commitData(box);
        });
        return box;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        auto* box = static_cast<QComboBox*>(editor);
        // The current id is read straight from the executives list's row, not through the model's
        // display value.
        const QVariant id = m_ds->valueAt(index.row(), m_ds->fieldIndex(QStringLiteral("user_id")));
        // A null id, or one that is not in the list, leaves the box with no selection (index -1).
        box->setCurrentIndex(id.isNull() ? -1 : box->findData(id.toLongLong()));
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        auto* box = static_cast<QComboBox*>(editor);
        // With no selection nothing is written, so closing the editor without a pick leaves the
        // row as it was.
        if (box->currentIndex() >= 0)
            model->setData(index, box->currentData(), Qt::EditRole);
    }

private:
    Dataset* m_ds;
    QStringList m_names;
    QStringList m_ids;
};

// Grids over the card's detail lists whose cells are edited in place: an edit goes into the
// list's row (which starts editing it); the row is stored when the grid is left.
class EditableGridModel : public DatasetModel {
public:
    using DatasetModel::DatasetModel;
    // Asked per cell by flags; when it is unset, every valid cell is editable.
    std::function<bool(int row, int column)> editable;

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        Qt::ItemFlags f = DatasetModel::flags(index);
        if (index.isValid() && (!editable || editable(index.row(), index.column())))
            f |= Qt::ItemIsEditable;
        return f;
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (!index.isValid() || role != Qt::EditRole)
            return false;
        Dataset* ds = dataset();
        // The dataset field comes from the column spec, so columns map one to one onto fields by
        // index.
        const QString field = columns().at(index.column()).field;
        // As in the executives grid, the list moves to the edited row first, a refused move aborts
        // silently and any other error is shown. Either way, false keeps the grid's old value.
        return guarded(nullptr, [&] {
            if (ds->recNo() != index.row() && !ds->moveTo(index.row()))
                throw Abort{};
            ds->setValue(field, value);
        });
    }
};

// Cell editors by column kind: a date box for dates, the users list for a pick-list column,
// a line for text.
class GridDelegate : public QStyledItemDelegate {
public:
    // names and ids are the users book as parallel lists, used for any column with a pick list;
    // model supplies the column specs and the dataset behind them.
    GridDelegate(DatasetModel* model, QStringList names, QStringList ids, QObject* parent)
        : QStyledItemDelegate(parent), m_model(model), m_names(std::move(names)), m_ids(std::move(ids))
    {
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The editor is chosen from the column's spec in this order: date column, then pick list,
        // then the default line editor.
        const ColumnSpec& column = m_model->columns().at(index.column());
        if (column.dateColumn) {
            return new DateBox(parent);
        }
        if (!column.pickList.isEmpty()) {
            auto* box = new QComboBox(parent);
            for (int i = 0; i < m_names.size(); ++i)
                box->addItem(m_names[i], m_ids.value(i).toLongLong());
            box->setMaxVisibleItems(15);
            // A drop-down cell opens its list by itself once it is entered.
            QTimer::singleShot(0, box, [box] {
                // Runs after the zero-delay timer, once the view has placed and shown the editor.
                // An editor already hidden by then opens nothing, and the timer dies with the box.
                if (box->isVisible())
                    box->showPopup();
            });
            // A choice from the list is committed at once, as in UserPickDelegate.
            connect(box, &QComboBox::activated, box, [this, box] {
                auto* self = const_cast<GridDelegate*>(this);
                Q_EMIT self->commitData(box);
            });
            return box;
        }
        return QStyledItemDelegate::createEditor(parent, option, index);
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        // Values are read raw from the dataset row, not as the model's display text.
        const QVariant v = rawValue(index);
        if (auto* d = qobject_cast<DateBox*>(editor)) {
            // Only the first ten characters, a yyyy-MM-dd date, are parsed, so a stored date-time
            // text shows just its day. Any other text gives an invalid date in the box.
            d->setDate(QDate::fromString(v.toString().left(10), QStringLiteral("yyyy-MM-dd")));
            return;
        }
        if (auto* box = qobject_cast<QComboBox*>(editor)) {
            box->setCurrentIndex(v.isNull() ? -1 : box->findData(v.toLongLong()));
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        // The date is written only when the box accepts its text. An empty box stores null instead
        // of an invalid date.
        if (auto* d = qobject_cast<DateBox*>(editor)) {
            // A refused text leaves the stored date as it was; the box says why.
            if (d->commit())
                model->setData(index, d->date().isValid() ? QVariant(d->date()) : QVariant(), Qt::EditRole);
            // Returning here keeps the base class from writing the editor's user property as well.
            return;
        }
        if (auto* box = qobject_cast<QComboBox*>(editor)) {
            if (box->currentIndex() >= 0)
                model->setData(index, box->currentData(), Qt::EditRole);
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        // A refused date keeps its editor open and red instead of closing as if accepted.
        if (auto* d = qobject_cast<DateBox*>(object)) {
            // Leaving means one of two things. Either focus goes elsewhere for any reason but a
            // popup, which is the date box's own calendar. Or one of the keys that end an edit is
            // pressed: Return, Enter, Tab or Backtab.
            bool leaving = false;
            if (event->type() == QEvent::FocusOut)
                leaving = static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason;
            if (event->type() == QEvent::KeyPress) {
                const int key = static_cast<QKeyEvent*>(event)->key();
                leaving = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab || key == Qt::Key_Backtab;
            }
            // Eating the event keeps the editor open when the box refuses its text. Accepted dates
            // fall through to the base filter, which commits and closes.
            if (leaving && !d->commit())
                return true;
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    QVariant rawValue(const QModelIndex& index) const
    {
        Dataset* ds = m_model->dataset();
        // Looks up the column's field index and reads the cell by row, so each editor starts from
        // the stored value.
        return ds->valueAt(index.row(), ds->fieldIndex(m_model->columns().at(index.column()).field));
    }

    DatasetModel* m_model;
    QStringList m_names;
    QStringList m_ids;
};

// Fund, inventory, case and sheets of one archival reference.
class ArchivalReferenceDialog : public QDialog {
public:
    // Collects one archival reference. Add stays disabled until the fund holds non-blank text; the
    // fund is the only required part.
    explicit ArchivalReferenceDialog(QWidget* parent) : QDialog(parent)
    {
        setObjectName(QStringLiteral("ArchivalReferenceForm"));
        setWindowTitle(QStringLiteral("Архивная ссылка"));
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
        // The dialog takes its layout's size and cannot be resized.
        layout->setSizeConstraint(QLayout::SetFixedSize);
        // A reference names at least its fund.
        connect(edFund, &QLineEdit::textChanged, this,
                [this](const QString& t) { btnOk->setEnabled(!t.trimmed().isEmpty()); });
        connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    }

    // Each part is trimmed. The order fund, inventory, case, sheets is the member order
    // ArchivalReference is built with here.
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

// The file picker's filter for documents and answer files. All files come first: that is the
// entry the picker should start with, and the desktop's picker starts with the first one.
const QString kDocumentFilter = QStringLiteral(
    "Все виды файлов (*);;Документы Word (*.doc *.docx);;Документы PDF (*.pdf);;Изображения (*.jpg *.tiff)");

// Object names are set throughout, so widgets can be found by name.
QLabel* label(const QString& text, const char* name, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

// Returns the same pointer with its own type, so a widget can be built, named and stored in one
// expression.
template <class W>
W* named(W* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

DateBox* dateBox(const char* name, QWidget* parent)
{
    return named(new DateBox(parent), name);
}

// rows is the popup's visible item count; chars is the box's minimum width in characters.
QComboBox* lookupBox(const char* name, QWidget* parent, int rows, int chars)
{
    auto* c = named(new QComboBox(parent), name);
    c->setMaxVisibleItems(rows);
    // Reference names come from the office's own books; a long one must not widen the card.
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    c->setMinimumContentsLength(chars);
    return c;
}

// A hidden widget keeps its cell in the layout, so hiding the organisation-only fields does not
// reflow the declarant group.
void retainSpace(QWidget* w)
{
    QSizePolicy p = w->sizePolicy();
    p.setRetainSizeWhenHidden(true);
    w->setSizePolicy(p);
}

// True when w is box itself or any widget under it; a null w is never inside.
bool inside(QWidget* w, QWidget* box)
{
    for (; w; w = w->parentWidget())
        if (w == box)
            return true;
    return false;
}

} // namespace

// --- ReadOnlyCheckBox -------------------------------------------------------------------

bool ReadOnlyCheckBox::hitButton(const QPoint& pos) const
{
    // While read-only, a click never hits the button, so the mouse cannot toggle it.
    return !m_readOnly && QCheckBox::hitButton(pos);
}

void ReadOnlyCheckBox::keyPressEvent(QKeyEvent* e)
{
    // Space toggles a check box from the keyboard. Ignored here, it goes on to the parent instead.
    // The release is swallowed too, because a button toggles on the release that follows a press.
    if (m_readOnly && e->key() == Qt::Key_Space) {
        e->ignore();
        return;
    }
    QCheckBox::keyPressEvent(e);
}

void ReadOnlyCheckBox::keyReleaseEvent(QKeyEvent* e)
{
    if (m_readOnly && e->key() == Qt::Key_Space) {
        e->ignore();
        return;
    }
    QCheckBox::keyReleaseEvent(e);
}

// --- construction ----------------------------------------------------------------------

InquiryForm::InquiryForm(DataModule* dm, AddressForm* address, QWidget* parent)
    : QDialog(parent), m_dm(dm), zInquiry(dm->zInquiry), m_address(address)
{
    // The card's help context. The result tab and the answer group set their own, and
    // HelpWindow::contextOf takes the nearest one above the focused widget.
    setObjectName(QStringLiteral("InquiryForm"));
    setProperty("helpContext", 1250);
    setWindowTitle(QStringLiteral("Регистрация запроса"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setModal(true);

    PageControl1 = named(new QTabWidget(this), "PageControl1");
    PageControl1->setDocumentMode(true); // flat tabs
    tabRegister = named(new QWidget, "tabRegister");
    tabExDetails = named(new QWidget, "tabExDetails");
    tabResult = named(new QWidget, "tabResult");
    tabResult->setProperty("helpContext", 1270);
    PageControl1->addTab(tabRegister, QStringLiteral("Регистрация"));
    PageControl1->addTab(tabExDetails, QStringLiteral("Исполнение"));
    PageControl1->addTab(tabResult, QStringLiteral("Результат"));

    m_binder = new DataBinder(zInquiry, this);
    m_binder->setActive(false); // the card shows the row only while it is on screen
    // The registration tab is built first because it fills m_userNames and the two user lists,
    // which the documents group and the execution tab's grids read.
    buildRegisterTab();
    buildExecutionTab();
    buildResultTab();
    tabHistory = new HistoryPage(m_dm, PageControl1);
    buildButtons();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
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
    // The card takes its layout's size. Grids ask only for a few rows through fitRows, so the
    // registration tab's content decides the size.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setTabOrders();

    connect(PageControl1, &QTabWidget::currentChanged, this, &InquiryForm::PageControl1Change);
    // Focus moves anywhere in the application arrive here; focusChanged keeps only those inside
    // the card.
    connect(qApp, &QApplication::focusChanged, this, &InquiryForm::focusChanged);
    // Values set by the card itself (due date, address, organisation data) must show too.
    connect(zInquiry, &Dataset::rowChanged, m_binder, [this] { m_binder->refresh(); });
    // These keep cbOrg's text in step with the declarant field whenever the inquiry's row, state
    // or data change. showOrgText does nothing while the card is hidden.
    for (auto sig : {&Dataset::reset, &Dataset::stateChanged})
        connect(zInquiry, sig, this, [this] { showOrgText(); });
    connect(zInquiry, &Dataset::currentChanged, this, [this] { showOrgText(); });
    connect(zInquiry, &Dataset::rowChanged, this, [this] { showOrgText(); });
}

InquiryForm::~InquiryForm()
{
    // Disconnected here so that focus changes while the card's children are destroyed no longer
    // call focusChanged. QObject would cut the connection only later, in its own destructor.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

void InquiryForm::buildRegisterTab()
{
    // Group "Общая информация".
    gbGeneral = named(new QGroupBox(QStringLiteral("Общая информация"), tabRegister), "gbGeneral");
    lblRegNum = label(QStringLiteral("Рег. №"), "lblRegNum", gbGeneral);
    edRegNum = named(new QLineEdit(gbGeneral), "edRegNum");
    // Up to 18 digits and nothing else, which fits a 64-bit integer. An empty number is allowed
    // while typing and is caught by CheckRequiredFields.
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
    // Four text lines high, plus 12 px for the frame and margins.
    edSubject->setFixedHeight(edSubject->fontMetrics().lineSpacing() * 4 + 12);
    for (QLabel* l : {lblRegNum, lblDateReg, lblSource, lblInquiryType, lblTopic})
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblRegNum->setBuddy(edRegNum);
    lblDateReg->setBuddy(edDateReg);
    lblSource->setBuddy(cbSource);
    lblInquiryType->setBuddy(cbInquiryType);
    lblTopic->setBuddy(cbTopic);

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
    general->addWidget(edSubject, 2, 0, 1, 6);
    general->setColumnStretch(5, 1);

    // Group "Заявитель": labels above their boxes, the citizen's data on the left and an
    // organisation's letter and contact person on the right.
    gbDeclarant = named(new QGroupBox(QStringLiteral("Заявитель"), tabRegister), "gbDeclarant");
    lblStatus = label(QStringLiteral("Статус заявителя"), "lblStatus", gbDeclarant);
    cbStatus = lookupBox("cbStatus", gbDeclarant, 10, 30);
    lblOutNum = label(QStringLiteral("Исх. №"), "lblOutNum", gbDeclarant);
    edOutNum = named(new QLineEdit(gbDeclarant), "edOutNum");
    lblOutDate = label(QStringLiteral("От"), "lblOutDate", gbDeclarant);
    edOutDate = dateBox("edOutDate", gbDeclarant);
    lblFio = label(QStringLiteral("ФИО заявителя"), "lblFio", gbDeclarant);
    auto* org = new OrgComboBox(gbDeclarant);
    // cbOrg holds it as a plain combo box; org is kept so its popup callback can be set below.
    cbOrg = named(static_cast<QComboBox*>(org), "cbOrg");
    cbOrg->setEditable(true);
    // NoInsert keeps typed names out of the box's own items; the name goes into the declarant
    // field instead.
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
    // These belong to an organisation's letter and contact and are hidden for a private person;
    // see cbStatusChange.
    for (QWidget* w : std::initializer_list<QWidget*>{lblOutNum, edOutNum, lblOutDate, edOutDate, lblContact, cbOrg, edContact})
        retainSpace(w);
    edOutNum->setMinimumWidth(110);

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
    for (int row : {1, 3})
        m_declarantGrid->setRowMinimumHeight(row + 1, 0);
    // The label rows keep a label's height plus 6 px, so the group's height stays the same
    // whichever labels are visible.
    for (int row : {2, 4})
        m_declarantGrid->setRowMinimumHeight(row, lblFio->sizeHint().height() + 6);

    // Below the groups.
    chbControl = named(new ReadOnlyCheckBox(QStringLiteral("Контроль"), tabRegister), "chbControl");
    chbUrgent = named(new ReadOnlyCheckBox(QStringLiteral("Срочный"), tabRegister), "chbUrgent");
    lblDueDate = label(QStringLiteral("Срок исполнения"), "lblDueDate", tabRegister);
    edDueDate = dateBox("edDueDate", tabRegister);
    lblDueDate->setBuddy(edDueDate);
    lblRegistar = label(QStringLiteral("Зарегистрировал"), "lblRegistar", tabRegister);
    cbRegistar = lookupBox("cbRegistar", tabRegister, 10, 24);
    cbRegistar->setEnabled(false); // who registered is never changed by hand

    lblExecs = label(QStringLiteral("Отв. исполнители"), "lblExecs", tabRegister);
    grExecs = named(new QTableView(tabRegister), "grExecs");
    lblExecs->setBuddy(grExecs);
    SpeedButton1 = named(new QToolButton(tabRegister), "SpeedButton1");
    SpeedButton1->setText(QStringLiteral("+"));
    SpeedButton1->setToolTip(QStringLiteral("Добавить исполнителя"));
    SpeedButton2 = named(new QToolButton(tabRegister), "SpeedButton2");
    SpeedButton2->setText(QStringLiteral("−"));
    SpeedButton2->setToolTip(QStringLiteral("Удалить исполнителя"));
    for (QToolButton* b : {SpeedButton1, SpeedButton2}) {
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedSize(24, 24);
    }

    // LookupList fills the users book as parallel name and id lists. m_userNames maps id to name
    // for the pick-list columns, so a repeated id keeps its last name and a non-numeric id becomes
    // 0. The two lists keep the book's order for the combo editors.
    QStringList names, ids;
    m_dm->LookupList(0, names, QString(), ids);
    for (int i = 0; i < names.size(); ++i)
        m_userNames.insert(ids.value(i).toLongLong(), names[i]);
    m_userNameList = names;
    m_userIdList = ids;
    // This grid and the execution tab's grid show the same executives list, so moving in either
    // one moves both; see followExecutivesFrom and syncExecutivesSelection.
    m_execModel = new ExecutivesModel(m_dm->zExecutives, this);
    ColumnSpec user{QStringLiteral("user_id"), QStringLiteral("Исполнитель"), 200};
    user.pickList = m_userNames;
    m_execModel->setColumns({user});
    grExecs->setModel(m_execModel);
    grExecs->setItemDelegate(new UserPickDelegate(m_dm->zExecutives, names, ids, grExecs));
    grExecs->horizontalHeader()->hide();
    grExecs->horizontalHeader()->setStretchLastSection(true);
    grExecs->verticalHeader()->hide();
    grExecs->verticalHeader()->setDefaultSectionSize(grExecs->fontMetrics().height() + 8);
    grExecs->setSelectionBehavior(QAbstractItemView::SelectRows);
    grExecs->setSelectionMode(QAbstractItemView::SingleSelection);
    // Typing any key on a row opens the user list, and so do a double click and the edit key.
    grExecs->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                             | QAbstractItemView::AnyKeyPressed);
    // Four rows high plus 4 px, whatever the list holds.
    grExecs->setFixedHeight(grExecs->verticalHeader()->defaultSectionSize() * 4 + 4);
    followExecutivesFrom(grExecs);
    // A move of the list's current row, from code or from either grid, is mirrored into both
    // grids. A reset is followed in buildExecutionTab.
    connect(m_dm->zExecutives, &Dataset::currentChanged, this, [this] { syncExecutivesSelection(); });

    buildDocumentsGroup();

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
    auto* bottom = new QHBoxLayout;
    bottom->addLayout(execs, 2);
    bottom->addWidget(gbDocuments, 3);
    // Remembered so that placeDocuments can put the documents group back here with the same
    // stretch of 3.
    m_docsHome = bottom;

    auto* page = new QVBoxLayout(tabRegister);
    page->addWidget(gbGeneral);
    page->addWidget(gbDeclarant);
    page->addLayout(flags);
    page->addLayout(bottom);

    // Bindings to the current inquiry.
    m_binder->bindLineEdit(edRegNum, QStringLiteral("reg_id"));
    // While active, the binder shows the current inquiry's values and writes each control's edits
    // into its field.
    m_binder->bindDateEdit(edDateReg, QStringLiteral("reg_date"));
    m_binder->bindLookup(cbSource, QStringLiteral("source_id"), m_dm->zSource, QStringLiteral("id"),
                         QStringLiteral("source_name"));
    m_binder->bindLookup(cbInquiryType, QStringLiteral("inquiry_type"), m_dm->zITypes, QStringLiteral("id"),
                         QStringLiteral("name"));
    m_binder->bindLookup(cbTopic, QStringLiteral("topic_id"), m_dm->zTopics, QStringLiteral("id"),
                         QStringLiteral("topic_name"));
    m_binder->bindPlainText(edSubject, QStringLiteral("subject"));
    m_binder->bindLookup(cbStatus, QStringLiteral("status_id"), m_dm->zStatus, QStringLiteral("id"),
                         QStringLiteral("status_name"));
    m_binder->bindLineEdit(edOutNum, QStringLiteral("out_num"));
    m_binder->bindDateEdit(edOutDate, QStringLiteral("out_date"));
    m_binder->bindLineEdit(edContact, QStringLiteral("declarant"));
    m_binder->bindLineEdit(edAddress, QStringLiteral("address"));
    m_binder->bindLineEdit(edPhone, QStringLiteral("phone"));
    m_binder->bindCheckBox(chbControl, QStringLiteral("control"));
    m_binder->bindCheckBox(chbUrgent, QStringLiteral("due_days"));
    m_binder->bindDateEdit(edDueDate, QStringLiteral("due_date"));
    m_binder->bindLookup(cbRegistar, QStringLiteral("registar_id"), m_dm->zUsers, QStringLiteral("id"),
                         QStringLiteral("user_name"));

    // The organisations book behind cbOrg.
    m_orgModel = new DatasetModel(m_dm->zOrgs, this);
    // One column, name, serves as the completer's model; the book's filter decides which rows
    // appear.
    m_orgModel->setColumns({{QStringLiteral("name"), QStringLiteral("Название"), 300}});
    m_orgCompleter = new QCompleter(this);
    // UnfilteredPopupCompletion shows every row of the model, so the narrowing is left to the
    // dataset filter set in cbOrgChange, which matches from the start of the name.
    m_orgCompleter->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    m_orgCompleter->setCaseSensitivity(Qt::CaseInsensitive);
    m_orgCompleter->setMaxVisibleItems(10);
    // An empty list until FormShow picks the book or an empty list; see setOrgList.
    m_orgCompleter->setModel(new QStringListModel(this));
    cbOrg->setCompleter(m_orgCompleter);
    org->popup = [this] {
        // An empty prefix shows the whole filtered model, not only the rows that match the current
        // text.
        m_orgCompleter->setCompletionPrefix(QString());
        m_orgCompleter->complete();
    };
    connect(cbOrg->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        // textEdited comes only from typing, not from setEditText in showOrgText. Each keystroke
        // stores the text as the declarant and then narrows the book.
        storeOrgText(text);
        cbOrgChange();
    });
    // Picking a name from the popup puts it in the line, and storing that text makes it the
    // declarant as well.
    connect(m_orgCompleter, qOverload<const QString&>(&QCompleter::activated), this,
            [this] { storeOrgText(cbOrg->lineEdit()->text()); });

    connect(cbStatus, &QComboBox::currentIndexChanged, this, &InquiryForm::cbStatusChange);
    connect(cbInquiryType, &QComboBox::activated, this, &InquiryForm::cbInquiryTypeChange);
    connect(btnAddress, &QToolButton::clicked, this, &InquiryForm::edAddressButtonClick);
    connect(SpeedButton1, &QToolButton::clicked, this, &InquiryForm::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &InquiryForm::SpeedButton2Click);
    // The missing-field colour goes as soon as the number is there.
    connect(edRegNum, &QLineEdit::textChanged, this, [this](const QString& text) {
        // The colour is set only by CheckRequiredFields and is cleared here once the number holds
        // non-blank text.
        if (!text.trimmed().isEmpty())
            setHighlighted(edRegNum, false);
    });
    // Lays out the declarant group for the case of no status chosen yet, which counts as a private
    // person.
    cbStatusChange();
}

namespace {

QToolButton* flatButton(const char* name, QWidget* parent, const QIcon& icon, const QString& hint)
{
    // A 24 px auto-raised button that takes no focus, so a click does not move focus out of the
    // control being edited or run that control's exit handler.
    auto* b = named(new QToolButton(parent), name);
    b->setIcon(icon);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setFixedSize(24, 24);
    return b;
}

// The card's size comes from the registration tab: a grid asks for room for a few rows only
// and takes whatever its page has beyond that.
void fitRows(QTableView* grid, int rows)
{
    // With an Ignored vertical policy the grid's size hint does not count, and its height is its
    // minimum: rows times the row height, plus the header and 4 px. With 28 px rows, a 24 px
    // header and 3 rows, that is 112 px.
    grid->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    const int header = grid->horizontalHeader()->isHidden() ? 0 : grid->horizontalHeader()->sizeHint().height();
    grid->setMinimumHeight(grid->verticalHeader()->defaultSectionSize() * rows + header + 4);
}

void setUpGrid(QTableView* grid)
{
    grid->verticalHeader()->hide();
    // A row is the font's height plus 8 px.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 8);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->horizontalHeader()->setHighlightSections(false);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
}

} // namespace

void InquiryForm::buildDocumentsGroup()
{
    gbDocuments = named(new QGroupBox(QStringLiteral("Прикрепленные документы"), tabRegister), "gbDocuments");
    QStyle* st = style();
    btnAdd = flatButton("btnAdd", gbDocuments, st->standardIcon(QStyle::SP_DialogOpenButton),
                        QStringLiteral("Прикрепить документ"));
    btnViewDoc = flatButton("btnViewDoc", gbDocuments, st->standardIcon(QStyle::SP_FileDialogContentsView),
                            QStringLiteral("Просмотреть документ"));
    btnSaveDoc = flatButton("btnSaveDoc", gbDocuments, st->standardIcon(QStyle::SP_DialogSaveButton),
                            QStringLiteral("Сохранить документ в папку"));
    btnDel = flatButton("btnDel", gbDocuments, st->standardIcon(QStyle::SP_TrashIcon), QStringLiteral("Удалить"));
    btnSave = flatButton("btnSave", gbDocuments, st->standardIcon(QStyle::SP_DialogApplyButton),
                         QStringLiteral("Сохранить"));
    // The explicit save button is hidden. Rows are stored when the grid is left and in FormHide.
    btnSave->hide();
    btnAddRef = named(new QToolButton(gbDocuments), "btnAddRef");
    btnAddRef->setText(QStringLiteral("Архивная ссылка ..."));
    btnAddRef->setToolTip(QStringLiteral("Добавить архивную ссылку (фонд, опись, дело, листы) для строки «Основание» ответа"));
    btnAddRef->setAutoRaise(true);
    btnAddRef->setFocusPolicy(Qt::NoFocus);
    btnAddRef->setFixedHeight(24);

    grDocs = named(new QTableView(gbDocuments), "grDocs");
    auto* model = new EditableGridModel(m_dm->zDocs, this);
    m_docsModel = model;
    ColumnSpec user{QStringLiteral("user_id"), QStringLiteral("Исполнитель"), 140};
    user.pickList = m_userNames;
    model->setColumns({{QStringLiteral("doc_num"), QStringLiteral("№ документа"), 80},
                       {QStringLiteral("doc_title"), QStringLiteral("Название документа"), 190},
                       user});
    // A reference's number and text are made from its fund, inventory, case and sheets.
    model->editable = [this](int row, int column) {
        // Column 2, the executive, is editable on every row. The number and title are locked on a
        // row where any of case_num, sheets or fund_num holds non-blank text, which marks an
        // archival reference. A field the list lacks counts as empty.
        if (column == 2)
            return true;
        Dataset* docs = m_dm->zDocs;
        auto filled = [&](const char* f) {
            const int c = docs->fieldIndex(QLatin1String(f));
            return c >= 0 && !docs->valueAt(row, c).toString().trimmed().isEmpty();
        };
        return !(filled("case_num") || filled("sheets") || filled("fund_num"));
    };
    grDocs->setModel(model);
    grDocs->setItemDelegate(new GridDelegate(model, m_userNameList, m_userIdList, grDocs));
    setUpGrid(grDocs);
    // There is no double-click trigger, because a double click opens the document instead.
    grDocs->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed
                            | QAbstractItemView::SelectedClicked);
    // The number column is as wide as its title; the document's title takes what is left.
    const QFontMetrics header(grDocs->horizontalHeader()->font());
    grDocs->horizontalHeader()->setStretchLastSection(false);
    grDocs->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    // The number column is its title's width plus 24 px, the user column keeps its spec width, and
    // the title column stretches.
    grDocs->setColumnWidth(0, header.horizontalAdvance(model->columns().at(0).title) + 24);
    grDocs->setColumnWidth(2, model->columns().at(2).width);
    fitRows(grDocs, 3);

    auto* bar = new QHBoxLayout;
    bar->setSpacing(1);
    for (QToolButton* b : {btnAdd, btnViewDoc, btnSaveDoc, btnDel, btnSave})
        bar->addWidget(b);
    bar->addStretch();
    bar->addWidget(btnAddRef);
    auto* layout = new QVBoxLayout(gbDocuments);
    layout->setContentsMargins(4, 2, 4, 4);
    layout->setSpacing(2);
    layout->addLayout(bar);
    layout->addWidget(grDocs, 1);

    connect(btnAdd, &QToolButton::clicked, this, &InquiryForm::btnAddClick);
    connect(btnViewDoc, &QToolButton::clicked, this, &InquiryForm::btnViewDocClick);
    connect(btnSaveDoc, &QToolButton::clicked, this, &InquiryForm::btnSaveDocClick);
    connect(btnDel, &QToolButton::clicked, this, &InquiryForm::btnDelClick);
    connect(btnSave, &QToolButton::clicked, this, &InquiryForm::btnSaveClick);
    connect(btnAddRef, &QToolButton::clicked, this, &InquiryForm::btnAddRefClick);
    connect(grDocs, &QTableView::doubleClicked, this, [this] { btnViewDocClick(); });
    connect(grDocs->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // The grid's current row moves the documents list. A refused move is shown, and
                // the buttons then follow whatever row is current.
                Dataset* docs = m_dm->zDocs;
                if (current.isValid() && current.row() != docs->recNo() && docs->isOpen())
                    guarded(this, [&] { docs->moveTo(current.row()); });
                applyDocumentButtons();
            });
    auto follow = [this] {
        // The other direction: the grid follows the list's current row and keeps its current
        // column, or 0 when there is none. setCurrentIndex is skipped when the row already
        // matches, since it would otherwise call back into the handler above.
        Dataset* docs = m_dm->zDocs;
        const int row = docs->recNo();
        if (row >= 0 && row < m_docsModel->rowCount()) {
            const QModelIndex idx = m_docsModel->index(row, qMax(0, grDocs->currentIndex().column()));
            if (grDocs->currentIndex().row() != row)
                grDocs->setCurrentIndex(idx);
        }
        applyDocumentButtons();
    };
    connect(m_dm->zDocs, &Dataset::currentChanged, this, follow);
    connect(m_dm->zDocs, &Dataset::reset, this, follow);
    // A new row gets its id, and so a file to view, only once it is stored.
    connect(m_dm->zDocs, &Dataset::stateChanged, this, [this] { applyDocumentButtons(); });
    // Sets the buttons for the list as it is before the card is shown.
    applyDocumentButtons();
}

void InquiryForm::buildExecutionTab()
{
    GroupBox1 = named(new QGroupBox(QStringLiteral("Отв. исполнители"), tabExDetails), "GroupBox1");
    grExecs2 = named(new QTableView(GroupBox1), "grExecs2");
    // A second model over the same executives list, read-only here. Picking a row chooses whose
    // dates and resolutions are shown.
    m_exec2Model = new DatasetModel(m_dm->zExecutives, this);
    ColumnSpec user{QStringLiteral("user_id"), QStringLiteral("Исполнитель"), 200};
    user.pickList = m_userNames;
    m_exec2Model->setColumns({user});
    grExecs2->setModel(m_exec2Model);
    setUpGrid(grExecs2);
    grExecs2->horizontalHeader()->hide();
    grExecs2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Asks for four rows and grows with the page.
    fitRows(grExecs2, 4);
    lblStartDate = label(QStringLiteral("Дата получения обращения"), "lblStartDate", GroupBox1);
    dStartDate = dateBox("dStartDate", GroupBox1);
    lblEndDate = label(QStringLiteral("Дата исполнения обращения"), "lblEndDate", GroupBox1);
    dEndDate = dateBox("dEndDate", GroupBox1);
    lblStartDate->setBuddy(dStartDate);
    lblEndDate->setBuddy(dEndDate);
    auto* dates = new QVBoxLayout;
    dates->setSpacing(2);
    dates->addWidget(lblStartDate);
    dates->addWidget(dStartDate);
    dates->addSpacing(6);
    dates->addWidget(lblEndDate);
    dates->addWidget(dEndDate);
    dates->addStretch();
    auto* execs = new QHBoxLayout(GroupBox1);
    execs->addWidget(grExecs2, 1);
    execs->addLayout(dates);

    gbDocs = named(new QGroupBox(QStringLiteral("Резолюции"), tabExDetails), "gbDocs");
    btnAddExec = named(new QToolButton(gbDocs), "btnAddExec");
    btnAddExec->setText(QStringLiteral("+"));
    btnAddExec->setToolTip(QStringLiteral("Добавить резолюцию"));
    btnDelExec = named(new QToolButton(gbDocs), "btnDelExec");
    btnDelExec->setText(QStringLiteral("−"));
    btnDelExec->setToolTip(QStringLiteral("Удалить резолюцию"));
    for (QToolButton* b : {btnAddExec, btnDelExec}) {
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedSize(24, 24);
    }
    grOrders = named(new QTableView(gbDocs), "grOrders");
    auto* orders = new EditableGridModel(m_dm->zOrders, this);
    m_ordersModel = orders;
    // The cell editor is a date box: the column holds a whole date beside its calendar button.
    const int dateWidth = qMax(90, DateBox().sizeHint().width());
    // The column is at least 90 px and as wide as a default date box asks for, so the editor fits
    // over the cell.
    ColumnSpec given{QStringLiteral("start_date"), QStringLiteral("Поручено"), dateWidth};
    given.dateColumn = true;
    ColumnSpec done{QStringLiteral("end_date"), QStringLiteral("Выполнено"), dateWidth};
    done.dateColumn = true;
    ColumnSpec executive{QStringLiteral("user_id"), QStringLiteral("Исполнитель"), 230};
    executive.pickList = m_userNames;
    // The columns are start date 0, task 1, executive 2 and end date 3. Only the task column
    // stretches; the others keep their spec widths.
    orders->setColumns({given, {QStringLiteral("work_desc"), QStringLiteral("Поручение"), 260}, executive, done});
    grOrders->setModel(orders);
    grOrders->setItemDelegate(new GridDelegate(orders, m_userNameList, m_userIdList, grOrders));
    setUpGrid(grOrders);
    // Cell-by-cell selection, unlike the other grids, so each field can be reached and edited on
    // its own.
    grOrders->setSelectionBehavior(QAbstractItemView::SelectItems);
    grOrders->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked
                              | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    grOrders->horizontalHeader()->setStretchLastSection(false);
    grOrders->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    for (int c : {0, 2, 3})
        grOrders->setColumnWidth(c, orders->columns().at(c).width);
    fitRows(grOrders, 5);
    auto* orderButtons = new QVBoxLayout;
    orderButtons->setSpacing(2);
    orderButtons->addWidget(btnAddExec);
    orderButtons->addWidget(btnDelExec);
    orderButtons->addStretch();
    auto* ordersLayout = new QHBoxLayout(gbDocs);
    ordersLayout->setSpacing(2);
    ordersLayout->addLayout(orderButtons);
    ordersLayout->addWidget(grOrders, 1);

    auto* page = new QVBoxLayout(tabExDetails);
    page->addWidget(GroupBox1, 2);
    page->addWidget(gbDocs, 3);
    // Remembered so that placeDocuments can add the documents group below the resolutions.
    m_execPage = page;

    // Binds the two dates to the executives list's current row, not to the inquiry.
    m_execBinder = new DataBinder(m_dm->zExecutives, this);
    m_execBinder->setActive(false);
    m_execBinder->bindDateEdit(dStartDate, QStringLiteral("start_date"));
    m_execBinder->bindDateEdit(dEndDate, QStringLiteral("end_date"));

    followExecutivesFrom(grExecs2);
    // After a reset, both grids and the date controls follow the new current row.
    connect(m_dm->zExecutives, &Dataset::reset, this, [this] { syncExecutivesSelection(); });
    connect(btnAddExec, &QToolButton::clicked, this, &InquiryForm::btnAddExecClick);
    connect(btnDelExec, &QToolButton::clicked, this, &InquiryForm::btnDelExecClick);
}

void InquiryForm::buildResultTab()
{
    gbResult = named(new QGroupBox(QStringLiteral("Результат"), tabResult), "gbResult");
    lblResult = label(QStringLiteral("Результат ответа"), "lblResult", gbResult);
    cbResult = lookupBox("cbResult", gbResult, 8, 28);
    lblSentNum = label(QStringLiteral("Исх. №"), "lblSentNum", gbResult);
    edSentNum = named(new QLineEdit(gbResult), "edSentNum");
    lblSentDate = label(QStringLiteral("От"), "lblSentDate", gbResult);
    edSentDate = dateBox("edSentDate", gbResult);
    lblSentBy = label(QStringLiteral("Ответ дан"), "lblSentBy", gbResult);
    cbSentBy = named(new QComboBox(gbResult), "cbSentBy");
    const char* const sentBy[] = {"устно", "письменно (почтой)", "электронной почтой", "оба способа"};
    for (int i = 0; i < 4; ++i)
        cbSentBy->addItem(QString::fromUtf8(sentBy[i]), i + 1);
    lblConsider = label(QStringLiteral("Рассмотрено"), "lblConsider", gbResult);
    cbConsider = named(new QComboBox(gbResult), "cbConsider");
    // Keys 1 and 2, stored into docs_count through bindComboKey below.
    cbConsider->addItem(QStringLiteral("с выездом на место"), 1);
    cbConsider->addItem(QStringLiteral("комиссионно"), 2);
    lblNotesEx = label(QStringLiteral("Примечание"), "lblNotesEx", gbResult);
    edNotesEx = named(new QPlainTextEdit(gbResult), "edNotesEx");
    edNotesEx->setTabChangesFocus(true);
    edNotesEx->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edNotesEx->setFixedHeight(edNotesEx->fontMetrics().lineSpacing() * 5 + 12);
    edNotesEx->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    for (auto [l, w] : std::initializer_list<std::pair<QLabel*, QWidget*>>{
             {lblResult, cbResult}, {lblSentNum, edSentNum}, {lblSentDate, edSentDate}, {lblSentBy, cbSentBy},
             {lblConsider, cbConsider}, {lblNotesEx, edNotesEx}})
        l->setBuddy(w);
    for (QLabel* l : {lblResult, lblSentNum, lblSentDate, lblSentBy, lblConsider})
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblNotesEx->setAlignment(Qt::AlignRight | Qt::AlignTop);
    // No choice may stay stuck once made: Delete or Backspace clears a list box.
    for (QComboBox* c : {cbResult, cbSentBy, cbConsider})
        c->installEventFilter(this);

    auto* grid = new QGridLayout(gbResult);
    grid->addWidget(lblResult, 0, 0);
    grid->addWidget(cbResult, 0, 1, 1, 3);
    grid->addWidget(lblSentNum, 1, 0);
    grid->addWidget(edSentNum, 1, 1);
    grid->addWidget(lblSentDate, 1, 2);
    grid->addWidget(edSentDate, 1, 3);
    grid->addWidget(lblSentBy, 2, 0);
    grid->addWidget(cbSentBy, 2, 1);
    grid->addWidget(lblConsider, 2, 2);
    grid->addWidget(cbConsider, 2, 3);
    grid->addWidget(lblNotesEx, 3, 0);
    grid->addWidget(edNotesEx, 3, 1, 1, 3);
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(3, 1);

    gbAnswer = named(new QGroupBox(QStringLiteral("Создать ответ"), tabResult), "gbAnswer");
    // Help context for the answer group, nearer to its controls than the result tab's 1270.
    gbAnswer->setProperty("helpContext", 1280);
    lblTemplate = label(QStringLiteral("Используя шаблон"), "lblTemplate", gbAnswer);
    cbTemplate = lookupBox("cbTemplate", gbAnswer, 15, 30);
    lblTemplate->setBuddy(cbTemplate);
    btnAnswer = named(new QPushButton(QStringLiteral("Создать ответ"), gbAnswer), "btnAnswer");
    lblBrowse = label(QStringLiteral("Используя файл"), "lblBrowse", gbAnswer);
    btnBrowse = named(new QPushButton(QStringLiteral("Выбрать ..."), gbAnswer), "btnBrowse");
    lblBrowse->setBuddy(btnBrowse);
    for (QLabel* l : {lblTemplate, lblBrowse})
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (QPushButton* b : {btnAnswer, btnBrowse})
        b->setAutoDefault(false);
    auto* answer = new QGridLayout(gbAnswer);
    answer->addWidget(lblTemplate, 0, 0);
    answer->addWidget(cbTemplate, 0, 1);
    answer->addWidget(btnAnswer, 0, 2);
    answer->addWidget(lblBrowse, 1, 0);
    answer->addWidget(btnBrowse, 1, 2);
    answer->setColumnStretch(1, 1);

    auto* page = new QVBoxLayout(tabResult);
    page->addWidget(gbResult);
    page->addWidget(gbAnswer);
    page->addStretch();

    m_binder->bindLookup(cbResult, QStringLiteral("result_id"), m_dm->zResults, QStringLiteral("id"),
                         QStringLiteral("result_name"));
    m_binder->bindLineEdit(edSentNum, QStringLiteral("sent_num"));
    m_binder->bindDateEdit(edSentDate, QStringLiteral("result_date"));
    m_binder->bindPlainText(edNotesEx, QStringLiteral("notes_exec"));
    m_binder->bindComboKey(cbSentBy, QStringLiteral("sentby_id"));
    m_binder->bindComboKey(cbConsider, QStringLiteral("docs_count"));
    m_binder->bindLookup(cbTemplate, QStringLiteral("template_id"), m_dm->zTemplates, QStringLiteral("id"),
                         QStringLiteral("template_name"));

    connect(cbResult, &QComboBox::currentIndexChanged, this, &InquiryForm::cbResultChange);
    connect(btnAnswer, &QPushButton::clicked, this, &InquiryForm::btnAnswerClick);
    connect(btnBrowse, &QPushButton::clicked, this, &InquiryForm::btnBrowseClick);
    // Sets the template controls for an empty result before any row is shown.
    applyTemplateRule();
}

void InquiryForm::buildButtons()
{
    btnOk = named(new QPushButton(QStringLiteral("Сохранить"), this), "btnOk");
    btnCancel = named(new QPushButton(QStringLiteral("Отменить"), this), "btnCancel");
    btnPrint = named(new QPushButton(QStringLiteral("Карточка"), this), "btnPrint");
    btnSelect = named(new QToolButton(this), "btnSelect");
    btnSelect->setArrowType(Qt::DownArrow);
    btnSelect->setFixedWidth(18);
    // The arrow button sits flush beside Карточка at the same height and opens the choice menu.
    btnSelect->setFixedHeight(btnPrint->sizeHint().height());
    btnShowAnswer = named(new QPushButton(QStringLiteral("Ответ"), this), "btnShowAnswer");
    btnPrintPopup = named(new QMenu(this), "btnPrintPopup");
    m_printGroup = new QActionGroup(this);
    // Exactly one item is checked, showing what Карточка does by default: open the card (pmiFile)
    // or print it (pmiPrint).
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
    // Only the registration controls and the two main buttons form a Tab chain. Controls on the
    // other tabs keep their creation order.
    const QList<QWidget*> order = {edRegNum, edDateReg, cbSource, cbInquiryType, cbTopic, edSubject,
                                   cbStatus, edOutNum, edOutDate, cbOrg, edContact, edAddress,
                                   edPhone, chbControl, chbUrgent, edDueDate, grExecs, grDocs, btnOk, btnCancel};
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

// --- helpers -----------------------------------------------------------------------------

bool InquiryForm::isNew() const
{
    // A card is new while the inquiry's list is inserting a row. Once that row is posted, isNew
    // turns false even though the card is still open.
    return zInquiry->state() == Dataset::State::Insert;
}

bool InquiryForm::isLegal(qint64 statusId) const
{
    // Looks up statusId in the status book by a linear scan. A missing id or legal field, an
    // unknown id or a zero legal flag all mean a private person.
    Dataset* st = m_dm->zStatus;
    const int id = st->fieldIndex(QStringLiteral("id"));
    const int legal = st->fieldIndex(QStringLiteral("legal"));
    if (id < 0 || legal < 0)
        return false;
    for (int r = 0; r < st->recordCount(); ++r)
        if (st->valueAt(r, id).toLongLong() == statusId)
            return st->valueAt(r, legal).toLongLong() != 0;
    return false;
}

void InquiryForm::setHighlighted(QWidget* w, bool on)
{
    // Highlighting changes only the Base colour of the widget's palette. Clearing sets an empty
    // palette, so the widget takes the inherited colours again.
    if (on) {
        QPalette p = w->palette();
        p.setColor(QPalette::Base, kMissingColour);
        w->setPalette(p);
    } else {
        w->setPalette(QPalette());
    }
}

bool InquiryForm::postInquiry()
{
    // Nothing pending counts as stored. Otherwise success is read back from the state: a post that
    // throws is shown and leaves the row in editing, which gives false.
    if (!zInquiry->isEditing())
        return true;
    guarded(this, [&] { zInquiry->post(); });
    return !zInquiry->isEditing();
}

void InquiryForm::followExecutivesFrom(QTableView* grid)
{
    // Both executive grids move the executives list; an executive row added and left without
    // a user is dropped rather than stored.
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& current) {
        // Nothing happens for a move onto the list's current row or while the list is closed.
        Dataset* ex = m_dm->zExecutives;
        if (!current.isValid() || current.row() == ex->recNo() || !ex->isOpen())
            return;
        guarded(this, [&] {
            // A row still being inserted without a user is cancelled before the move, so moving
            // away does not store a blank executive.
            if (ex->state() == Dataset::State::Insert && ex->isNull(QStringLiteral("user_id")))
                ex->cancel();
            ex->moveTo(current.row());
        });
        // Brings the other executive grid and the date controls in line with the list.
        syncExecutivesSelection();
    });
}

void InquiryForm::syncExecutivesSelection()
{
    Dataset* ex = m_dm->zExecutives;
    const int row = ex->recNo();
    // Dates and resolutions belong to an executive row; without one there is nothing to date.
    const bool has = ex->isOpen() && (row >= 0 || ex->isEditing());
    // There is an executive when the list is open and has either a current row or a row being
    // edited.
    for (QWidget* w : std::initializer_list<QWidget*>{dStartDate, dEndDate, btnAddExec, btnDelExec})
        w->setEnabled(has);
    // Without a current row inside the model, the grid selections are left as they are.
    if (row < 0 || row >= m_execModel->rowCount())
        return;
    const QModelIndex idx = m_execModel->index(row, 0);
    // Each grid is set only when it differs, so setting it does not send the list back through
    // followExecutivesFrom.
    if (grExecs->currentIndex() != idx)
        grExecs->setCurrentIndex(idx);
    const QModelIndex idx2 = m_exec2Model->index(row, 0);
    if (grExecs2->currentIndex() != idx2)
        grExecs2->setCurrentIndex(idx2);
}

// --- required fields ---------------------------------------------------------------------

bool InquiryForm::CheckRequiredFields(bool silent)
{
    // Only the registration number is highlighted. The three lookups are checked by their shown
    // text, and the subject by any text at all. For example, an empty number and no topic give
    // "Следует заполнить следующие поля: Рег. №, Тематика" and return false. With silent set, the
    // result is the same but no message is shown.
    QStringList missing;
    // Cleared first, so a number filled since the last check loses its colour.
    setHighlighted(edRegNum, false);
    if (edRegNum->text().trimmed().isEmpty()) {
        missing << lblRegNum->text();
        setHighlighted(edRegNum, true);
    }
    const std::pair<QComboBox*, QLabel*> boxes[] = {
        {cbSource, lblSource}, {cbInquiryType, lblInquiryType}, {cbTopic, lblTopic}};
    for (const auto& [box, caption] : boxes)
        if (box->currentText().isEmpty())
            missing << caption->text();
    if (edSubject->toPlainText().isEmpty())
        missing << kSubjectHint;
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
    // Refuses with mrCancel when the list is closed or there is neither an edited nor a current
    // row. Resetting WA_Moved lets Qt centre the dialog on its parent again. Any result other than
    // mrOk becomes mrCancel.
    if (!zInquiry->isOpen() || (!zInquiry->isEditing() && zInquiry->recNo() < 0))
        return mrCancel;
    // Centred on the main window every time, wherever it was moved to the last time.
    setAttribute(Qt::WA_Moved, false);
    return exec() == mrOk ? mrOk : mrCancel;
}

void InquiryForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Spontaneous show and hide events come from the window system, for example when a minimised
    // window is restored. Only the card's own showing and hiding run FormShow and FormHide.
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
    // The steps run in this order: hold the journal, bring the first tab forward, and open the
    // executives. Then it notes whether the inquiry is new, loads its templates and activates the
    // binders. Last come the new-or-existing set-up, the books, the user's role and the dependent
    // controls.
    m_shown = true;
    // Posts made while the card is open must not re-run the journal under it.
    m_dm->holdJournalRefresh(true);
    {
        // The blocker keeps PageControl1Change from running its new-inquiry checks while the first
        // tab is put in front.
        const QSignalBlocker block(PageControl1);
        PageControl1->setCurrentIndex(0);
        m_currentTab = 0;
    }
    m_dm->zExecutives->open();
    const bool fresh = isNew();
    // Kept for btnOkClick, because by then a new inquiry may already be stored, for example when
    // executives were added.
    m_newAtShow = fresh;
    // The templates on offer for this inquiry, so that its chosen one shows by name.
    guarded(this, [&] {
        // The templates offered depend on the inquiry's topic and result.
        TemplateStore(*m_dm).OpenAnswerTemplatesFor(zInquiry->integer(QStringLiteral("topic_id")),
                                                   zInquiry->integer(QStringLiteral("result_id")));
    });
    // Activated only now, so the binders show a row whose lists are open.
    m_binder->setActive(true);
    m_execBinder->setActive(true);
    setHighlighted(edRegNum, false);
    edRegNum->setReadOnly(false);
    if (fresh) {
        setWindowTitle(QStringLiteral("Регистрация нового обращения"));
        setOrgList(true);
        // The subject clean-up on leaving the box runs only for a new inquiry.
        m_cleanUpAttached = true;
        btnShowAnswer->setVisible(false);
    } else {
        QString number = edRegNum->text();
        // A count above 1 is shown after the number: number 17 with count 3 titles the card
        // "17/3".
        if (zInquiry->integer(QStringLiteral("count")) > 1)
            number += QLatin1Char('/') + QString::number(zInquiry->integer(QStringLiteral("count")));
        // A no-break space keeps the № sign with the number.
        setWindowTitle(QStringLiteral("Обращение №") + QChar(0x00A0) + number);
        // When the inquiry's user is the one signed in, the first opening marks it notified and
        // stores that at once. A failed post is shown by postInquiry.
        const bool mine = !zInquiry->isNull(QStringLiteral("user_id"))
            && zInquiry->integer(QStringLiteral("user_id")) == m_dm->user().id;
        if (mine && zInquiry->integer(QStringLiteral("notified")) == 0) {
            zInquiry->edit();
            zInquiry->setValue(QStringLiteral("notified"), 1);
            postInquiry();
        }
        setOrgList(false);
        m_cleanUpAttached = false;
        setHighlighted(edSubject, false);
        setHighlighted(edContact, false);
        btnShowAnswer->setVisible(!zInquiry->isNull(QStringLiteral("result_date")));
    }
    // The organisations book starts unfiltered and open, for the completer and for the lookup on
    // leaving cbOrg.
    Dataset* orgs = m_dm->zOrgs;
    orgs->setFilter({});
    if (!orgs->isOpen())
        orgs->open();
    // The handlers start reacting only now, so values set while the card is shown do not draw
    // numbers or filter the book.
    m_handlersAttached = true;
    applySubjectHint();
    // Kept so that edDateRegExit can tell a changed registration date from one the user merely
    // passed through.
    m_shownRegDate = zInquiry->date(QStringLiteral("reg_date"));
    showOrgText();

    // Registration needs a role above RoleExecutive; execution and result need one above RoleView.
    const quint16 role = m_dm->user().role;
    tabRegister->setEnabled(role > RoleExecutive);
    tabExDetails->setEnabled(role > RoleView);
    tabResult->setEnabled(role > RoleView);
    chbUrgent->setReadOnly(!tabRegister->isEnabled());
    chbControl->setReadOnly(!tabRegister->isEnabled());
    // An executive who may not touch the registration still works with the inquiry's documents:
    // for him they are on the execution tab.
    placeDocuments(!tabRegister->isEnabled() && tabExDetails->isEnabled());
    // Focus and selection go to the number only when the registration tab can take them.
    if (tabRegister->isEnabled()) {
        edRegNum->setFocus(Qt::OtherFocusReason);
        edRegNum->selectAll();
    }
    if (!m_dm->zDocs->isOpen())
        m_dm->zDocs->open();
    // These depend on the row now shown and on the lists opened above.
    applyTemplateRule();
    applyDocumentButtons();
    syncExecutivesSelection();
}

void InquiryForm::FormHide()
{
    // A hide with no FormShow before it does nothing.
    if (!m_shown)
        return;
    // The handlers and the subject clean-up stop before the rows are stored and closed.
    m_handlersAttached = false;
    m_cleanUpAttached = false;
    Dataset* ex = m_dm->zExecutives;
    // The pending executive is settled first: a blank new row is dropped and any other edit is
    // stored. Resolutions are stored before their list and the executives list are closed.
    guarded(this, [&] {
        if (ex->state() == Dataset::State::Insert && ex->isNull(QStringLiteral("user_id")))
            ex->cancel();
        else if (ex->isEditing())
            ex->post();
    });
    postOrders();
    m_dm->zOrders->close();
    ex->close();
    if (zInquiry->isEditing()) {
        // An incomplete inquiry, or one whose post fails, is cancelled, so its edits are lost on
        // hide.
        if (!CheckRequiredFields(true) || !postInquiry())
            zInquiry->cancel();
    }
    postDocuments();
    guarded(this, [&] {
        m_dm->zDocs->close();
        m_dm->zOrgs->setFilter({});
        m_dm->zOrgs->close();
    });
    // The binders are switched off only after all the posts, so no control writes into a closed or
    // cancelled row. The journal refresh is released last.
    m_binder->setActive(false);
    m_execBinder->setActive(false);
    m_shown = false;
    guarded(this, [&] { m_dm->holdJournalRefresh(false); });
}

// Closing the card while it shows a complete, edited inquiry first posts it, and a failed post
// keeps the card open. An incomplete inquiry closes and is cancelled in FormHide.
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
    // Every close route, including the title bar, ends in done with mrCancel.
    done(mrCancel);
}

void InquiryForm::keyPressEvent(QKeyEvent* e)
{
    // Escape runs the Cancel button's handler, which cancels pending edits before closing, instead
    // of going to reject.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        btnCancelClick();
        return;
    }
    QDialog::keyPressEvent(e);
}

void InquiryForm::btnOkClick()
{
    // A date the box refused is not in the row: saving now would drop what the clerk typed.
    for (DateBox* d : findChildren<DateBox*>()) {
        // Any date box not hidden on its own counts, including one on another tab. That tab is
        // brought to the front and the box gets focus.
        if (!d->isHidden() && d->isRefused()) {
            Desktop::instance().message(this, QStringLiteral("Неверная дата"),
                                        QStringLiteral("Даты «%1» не существует. Исправьте её или очистите поле.")
                                            .arg(d->text().trimmed()),
                                        Desktop::Icon::Warning);
            for (int i = 0; i < PageControl1->count(); ++i)
                if (PageControl1->widget(i)->isAncestorOf(d))
                    PageControl1->setCurrentIndex(i);
            d->setFocus();
            return;
        }
    }
    // The book is updated only for an organisation declarant, and only while the book is open.
    const bool org = m_orgBound && m_dm->zOrgs->isOpen();
    const QString name = zInquiry->text(QStringLiteral("declarant"));
    const QString address = edAddress->text();
    const QString contact = edContact->text();
    // With nothing to post, the card closes as saved. An inquiry that was new when shown and is
    // already stored still has its organisation counted here, once.
    if (!zInquiry->isEditing()) {
        // A new inquiry already stored when its executives were added is saved now all
        // the same: its organisation is counted like that of any other registration.
        if (m_newAtShow && org && !name.isEmpty())
            guarded(this, [&] { updateOrganisation(name, address, contact); });
        done(mrOk);
        return;
    }
    if (!CheckRequiredFields(false))
        return;
    // The inquiry first: a save repeated after a failed post must not count the
    // organisation twice.
    if (!postInquiry())
        return;
    // The organisation's count, address and contact are updated only after the inquiry is stored.
    if (org && !name.isEmpty())
        guarded(this, [&] { updateOrganisation(name, address, contact); });
    done(mrOk);
}

void InquiryForm::btnCancelClick()
{
    // The executive row is cancelled before the inquiry. Errors are shown, and the card closes
    // anyway.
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
    // Set while the tab is put back to 0 below, so the signal this causes is ignored.
    if (m_switchingTab)
        return;
    const int from = m_currentTab;
    // A new inquiry may leave the registration tab only once it is complete and posted; otherwise
    // the tab goes back to 0.
    if (from == 0 && index != 0 && m_shown && isNew()) {
        const bool complete = CheckRequiredFields(true);
        if (!complete || !postInquiry()) {
            {
                const QScopedValueRollback<bool> guard(m_switchingTab, true);
                PageControl1->setCurrentIndex(0);
            }
            // Said only now, with the registration page back in front.
            if (!complete)
                CheckRequiredFields(false);
            return;
        }
    }
    m_currentTab = index;
    // Before FormShow, only the current tab is noted.
    if (!m_shown)
        return;
    // Leaving the execution tab stores and closes the resolutions; entering it opens them and the
    // documents.
    if (from == 1 && index != 1)
        tabExDetailsHide();
    if (index == 1 && from != 1)
        tabExDetailsShow();
    // The template controls are refreshed each time the result tab comes forward.
    if (index == 2)
        applyTemplateRule();
}

// --- registration tab handlers -----------------------------------------------------------

void InquiryForm::applySubjectHint()
{
    // The tip shows only when a type is selected and the inquiry types book's current row has
    // based_on equal to 1.
    const bool person = cbInquiryType->currentIndex() >= 0 && m_dm->zITypes->recNo() >= 0
        && m_dm->zITypes->integer(QStringLiteral("based_on")) == 1;
    edSubject->setToolTip(person ? kSubjectHint : QString());
}

void InquiryForm::cbInquiryTypeChange()
{
    if (!m_handlersAttached)
        return;
    guarded(this, [&] {
        // For a new inquiry with a count of at most 1, choosing a type draws the next registration
        // number. The number stays editable only if the type's num_editable is not 0.
        if (isNew() && zInquiry->integer(QStringLiteral("count")) <= 1) {
            zInquiry->setValue(QStringLiteral("reg_id"), m_dm->NextRegNumber());
            edRegNum->setReadOnly(m_dm->zITypes->integer(QStringLiteral("num_editable")) == 0);
        }
    });
    applySubjectHint();
}

void InquiryForm::cbStatusChange()
{
    // A status counts as legal when isLegal finds its id with a non-zero flag. No selection means
    // a private person.
    const bool legal = cbStatus->currentIndex() >= 0 && isLegal(cbStatus->currentData().toLongLong());
    m_orgBound = legal;
    lblFio->setText(legal ? QStringLiteral("Название организации") : QStringLiteral("ФИО заявителя"));
    // An organisation shows its letter's number and date, the name box and the contact; a person
    // shows none of them.
    for (QWidget* w : std::initializer_list<QWidget*>{lblOutNum, lblOutDate, edOutNum, edOutDate, lblContact})
        w->setVisible(legal);
    cbOrg->setVisible(legal);
    // The contact line moves between cells. For an organisation it sits beside the name, under its
    // own label. For a person it goes into the name cell and takes cbOrg's place.
    m_declarantGrid->removeWidget(edContact);
    if (legal)
        m_declarantGrid->addWidget(edContact, 3, 1, 1, 2);
    else
        m_declarantGrid->addWidget(edContact, 3, 0);
    // The same line edits the organisation's contact person or, for a person, the declarant's
    // name.
    m_binder->rebind(edContact, legal ? QStringLiteral("declarant_contact") : QStringLiteral("declarant"));
    showOrgText();
}

// With the list, the completer offers the organisations book. Without it, the completer gets an
// empty string list that it owns, so an existing inquiry's name shows as text and nothing is
// offered.
void InquiryForm::setOrgList(bool withList)
{
    // An existing inquiry shows its organisation as plain text, without the book.
    if (withList)
        m_orgCompleter->setModel(m_orgModel);
    else
        m_orgCompleter->setModel(new QStringListModel(m_orgCompleter));
}

void InquiryForm::showOrgText()
{
    if (!m_shown)
        return;
    // The text is the declarant field, and only for an organisation with a current or edited row;
    // otherwise the box is emptied.
    const QString text = m_orgBound && zInquiry->isOpen() && (zInquiry->isEditing() || zInquiry->recNo() >= 0)
        ? zInquiry->text(QStringLiteral("declarant"))
        : QString();
    // Skipped when the text is already equal, so the cursor and selection of the text being typed
    // stay as they are.
    if (cbOrg->currentText() == text)
        return;
    // Blocked so that setting the text does not count as the box's own change.
    const QSignalBlocker block(cbOrg);
    cbOrg->setEditText(text);
}

void InquiryForm::storeOrgText(const QString& text)
{
    if (!m_shown || !m_orgBound || !zInquiry->isOpen())
        return;
    // Writes only a real change. A null declarant is written even when the text equals its empty
    // shown value.
    if (zInquiry->text(QStringLiteral("declarant")) == text && !zInquiry->isNull(QStringLiteral("declarant")))
        return;
    guarded(this, [&] { zInquiry->setValue(QStringLiteral("declarant"), text); });
}

void InquiryForm::cbOrgChange()
{
    if (!m_handlersAttached)
        return;
    Dataset* orgs = m_dm->zOrgs;
    const int col = orgs->fieldIndex(QStringLiteral("name"));
    // There is nothing to filter while the book is closed or has no name field.
    if (!orgs->isOpen() || col < 0)
        return;
    QLineEdit* line = cbOrg->lineEdit();
    const QString text = line->text();
    guarded(this, [&] {
        // An empty line lifts the filter, so the whole book is offered.
        if (text.isEmpty()) {
            orgs->setFilter({});
            return;
        }
        // The typed prefix is data: matched literally, letter case ignored.
        const QString prefix = text.left(line->cursorPosition()).toCaseFolded();
        orgs->setFilter([col, prefix](const Dataset::Row& row) { return row.text(col).toCaseFolded().startsWith(prefix); });
    });
}

void InquiryForm::cbOrgExit()
{
    if (!m_shown || !m_orgBound)
        return;
    // An empty name on leaving changes nothing.
    const QString text = cbOrg->currentText();
    if (text.isEmpty())
        return;
    storeOrgText(text);
    Dataset* orgs = m_dm->zOrgs;
    guarded(this, [&] {
        if (!orgs->isOpen())
            orgs->open();
        orgs->setFilter({});
        // The whole book is searched for the exact name. A known organisation fills the inquiry's
        // address and contact from the book.
        if (orgs->locate(QStringLiteral("name"), text)) {
            zInquiry->setValue(QStringLiteral("address"), orgs->value(QStringLiteral("address")));
            zInquiry->setValue(QStringLiteral("declarant_contact"), orgs->value(QStringLiteral("contact")));
        } else {
            // The book learns the name; the list's link gives it the selected status.
            orgs->append();
            // An unknown name is added to the book and stored at once, then written again as the
            // declarant.
            orgs->setValue(QStringLiteral("name"), text);
            orgs->post();
            storeOrgText(text);
        }
    });
}

void InquiryForm::updateOrganisation(const QString& name, const QString& address, const QString& contact)
{
    Dataset* orgs = m_dm->zOrgs;
    if (!orgs->isOpen())
        return;
    orgs->setFilter({});
    // A name that is not in the book changes nothing.
    if (!orgs->locate(QStringLiteral("name"), name))
        return;
    // A null count counts as 0, so the first registration stores 1.
    const qint64 count = orgs->isNull(QStringLiteral("count")) ? 0 : orgs->integer(QStringLiteral("count"));
    orgs->setValue(QStringLiteral("count"), count + 1);
    orgs->setValue(QStringLiteral("address"), address);
    orgs->setValue(QStringLiteral("contact"), contact);
    orgs->post();
}

void InquiryForm::edDateRegExit()
{
    if (!m_shown || m_checkingDate)
        return;
    // Set for the whole check, so a second call while the question below is open returns at once.
    const QScopedValueRollback<bool> guard(m_checkingDate, true);
    if (!zInquiry->isEditing() && zInquiry->recNo() < 0)
        return;
    // Runs on leaving the date box. A date outside the working year asks whether to cancel the
    // registration; otherwise the date moves into the working year. The due date then becomes the
    // registration date plus currentTerm days, so a term of 30 sets it 30 days later. An existing
    // inquiry keeps its due date unless the registration date now differs from the one shown on
    // opening.
    QDate reg = zInquiry->date(QStringLiteral("reg_date"));
    if (!reg.isValid())
        return;
    const int year = m_dm->workingYear();
    if (reg.year() != year) {
        const int answer = Desktop::instance().message(
            this, QStringLiteral("Дата регистрации не соответствует текущему году"),
            QStringLiteral("Если Вы хотите зарегистрировать запрос за прошлый год, переключитесь на нужный год в "
                           "главном окне программы.\nОтменить регистрацию запроса в текущем году?"),
            Desktop::Icon::Warning, Desktop::Buttons::YesNo);
        // Yes cancels the whole card.
        if (answer == Desktop::Yes) {
            btnCancelClick();
            return;
        }
        // The same day and month in the working year.
        QDate moved(year, reg.month(), reg.day());
        if (!moved.isValid()) // 29 February into a year without it
            moved = QDate(year, reg.month(), 28);
        zInquiry->setValue(QStringLiteral("reg_date"), moved);
        reg = moved;
    }
    // An existing inquiry keeps its due date unless its registration date was changed:
    // passing through the box must not move a stored term.
    if (isNew() || reg != m_shownRegDate)
        zInquiry->setValue(QStringLiteral("due_date"), reg.addDays(m_dm->currentTerm()));
}

void InquiryForm::edSubjectExit()
{
    if (!m_cleanUpAttached)
        return;
    // The text is trimmed, then each double space loses one space per pass until none is left, so
    // "a   b" becomes "a b". Tabs and line breaks stay.
    const QString text = edSubject->toPlainText();
    QString clean = text.trimmed();
    for (qsizetype at = clean.indexOf(QLatin1String("  ")); at >= 0; at = clean.indexOf(QLatin1String("  ")))
        clean.remove(at, 1);
    // Written only when something changed.
    if (clean != text)
        guarded(this, [&] { zInquiry->setValue(QStringLiteral("subject"), clean); });
}

void InquiryForm::edAddressButtonClick()
{
    if (!m_address)
        return;
    QString address = edAddress->text();
    // The address form edits a copy; the inquiry changes only when the form returns true.
    if (m_address->edit(&address, this))
        guarded(this, [&] { zInquiry->setValue(QStringLiteral("address"), address); });
}

void InquiryForm::SpeedButton1Click()
{
    Dataset* ex = m_dm->zExecutives;
    guarded(this, [&] {
        // Executives are linked to the inquiry, so a new inquiry is posted first, and a failed
        // post stops here.
        if (isNew() && !postInquiry())
            return;
        if (!ex->isOpen())
            ex->open();
        // A blank row still being added is dropped before another one is added.
        if (ex->state() == Dataset::State::Insert && ex->isNull(QStringLiteral("user_id")))
            ex->cancel();
        ex->append();
        // Focus goes to the grid first, so the focus handlers see it entered; then the user list
        // opens on the new row.
        grExecs->setFocus(Qt::OtherFocusReason);
        const QModelIndex idx = m_execModel->index(ex->recNo(), 0);
        grExecs->setCurrentIndex(idx);
        grExecs->edit(idx);
    });
}

void InquiryForm::SpeedButton2Click()
{
    Dataset* ex = m_dm->zExecutives;
    // With neither a current nor an edited row, there is nothing to delete.
    if (!ex->isOpen() || (ex->recNo() < 0 && !ex->isEditing()))
        return;
    guarded(this, [&] { ex->remove(); });
}

// Runs whenever focus enters the executives grid from elsewhere in the card.
void InquiryForm::grExecsEnter()
{
    // Executives are linked to the inquiry's id: a new inquiry is stored first, checked or not.
    if (isNew())
        postInquiry();
}

void InquiryForm::grExecsExit()
{
    Dataset* ex = m_dm->zExecutives;
    // Runs when focus leaves the grid or its editors.
    guarded(this, [&] {
        // A row added and left without a user is no executive: drop it rather than store it.
        if (ex->state() == Dataset::State::Insert && ex->isNull(QStringLiteral("user_id")))
            ex->cancel();
        else if (ex->isEditing())
            ex->post();
    });
}

void InquiryForm::focusChanged(QWidget* old, QWidget* now)
{
    // Both ends of the move must be inside the card. Moves into or out of other windows, or from
    // no widget, are ignored.
    if (!m_shown || !old || !now || old->window() != this || now->window() != this)
        return;
    // Only moves between the card's own controls count as leaving or entering one: a
    // message box, a calendar or a list popping up does not.
    const std::pair<QWidget*, void (InquiryForm::*)()> exits[] = {
        {edDateReg, &InquiryForm::edDateRegExit},
        {cbOrg, &InquiryForm::cbOrgExit},
        {edSubject, &InquiryForm::edSubjectExit},
        {grExecs, &InquiryForm::grExecsExit},
        {grExecs2, &InquiryForm::ExecutiveExit},
        {dStartDate, &InquiryForm::ExecutiveExit},
        {dEndDate, &InquiryForm::ExecutiveExit},
        {grOrders, &InquiryForm::grOrdersExit},
        {grDocs, &InquiryForm::grDocsExit},
        {cbResult, &InquiryForm::cbResultExit},
    };
    // Every control that focus left runs its exit handler, in this order. A handler may close the
    // card, as the registration date's cancel answer does, and then no further handler runs.
    for (const auto& [box, handler] : exits) {
        if (inside(old, box) && !inside(now, box)) {
            (this->*handler)();
            if (!m_shown)
                return;
        }
    }
    // The enter handlers run after the exits, and only when focus arrives from outside the
    // control.
    if (!inside(old, grExecs) && inside(now, grExecs))
        grExecsEnter();
    if (!inside(old, cbTemplate) && inside(now, cbTemplate))
        cbTemplateEnter();
    if (!inside(old, gbDocuments) && inside(now, gbDocuments))
        gbDocumentsEnter();
}

// --- execution tab -------------------------------------------------------------------------

void InquiryForm::tabExDetailsShow()
{
    guarded(this, [&] {
        // Resolutions are opened only while the executives list is open; the documents list is
        // opened too if it is closed.
        if (m_dm->zExecutives->isOpen() && !m_dm->zOrders->isOpen())
            m_dm->zOrders->open();
        if (!m_dm->zDocs->isOpen())
            m_dm->zDocs->open();
    });
    syncExecutivesSelection();
}

void InquiryForm::tabExDetailsHide()
{
    postOrders();
    guarded(this, [&] { m_dm->zOrders->close(); });
}

void InquiryForm::ExecutiveExit()
{
    // Shared by the second grid and the two date boxes, since all of them edit the current
    // executive row.
    grExecsExit();
}

// True only when the current executive is stored: no row being edited, a current row and a
// non-null id. A blank new row gives false without being posted.
bool InquiryForm::postExecutive()
{
    Dataset* ex = m_dm->zExecutives;
    if (!ex->isOpen())
        return false;
    if (ex->isEditing()) {
        if (ex->state() == Dataset::State::Insert && ex->isNull(QStringLiteral("user_id")))
            return false; // an executive still to be chosen
        guarded(this, [&] { ex->post(); });
    }
    return !ex->isEditing() && ex->recNo() >= 0 && !ex->isNull(QStringLiteral("id"));
}

void InquiryForm::postOrders()
{
    Dataset* orders = m_dm->zOrders;
    if (!orders->isOpen() || !orders->isEditing())
        return;
    guarded(this, [&] {
        // A resolution added and left with nothing in it is no resolution.
        bool empty = orders->state() == Dataset::State::Insert;
        // A new resolution with all four fields blank is cancelled. Any other edited resolution is
        // posted, even with empty fields.
        for (const char* f : {"start_date", "work_desc", "user_id", "end_date"})
            if (!orders->text(QLatin1String(f)).trimmed().isEmpty())
                empty = false;
        if (empty)
            orders->cancel();
        else
            orders->post();
    });
}

void InquiryForm::btnAddExecClick()
{
    // A resolution needs a stored executive row to belong to.
    if (!postExecutive())
        return;
    Dataset* orders = m_dm->zOrders;
    guarded(this, [&] {
        if (!orders->isOpen())
            orders->open();
        postOrders();
        // If the pending resolution could not be stored, no new one is added.
        if (orders->isEditing())
            return; // the pending resolution could not be stored; it stays in front
        // The new row gets focus and an editor on its first column, the start date.
        orders->append();
        grOrders->setFocus(Qt::OtherFocusReason);
        const QModelIndex idx = m_ordersModel->index(orders->recNo(), 0);
        grOrders->setCurrentIndex(idx);
        grOrders->edit(idx);
    });
}

void InquiryForm::btnDelExecClick()
{
    Dataset* orders = m_dm->zOrders;
    if (!orders->isOpen() || (orders->recNo() < 0 && !orders->isEditing()))
        return;
    const int answer = Desktop::instance().message(this, QStringLiteral("Удаление"),
                                                   QStringLiteral("Вы действительно хотите удалить исполнителя из списка?"),
                                                   Desktop::Icon::Warning, Desktop::Buttons::YesNo);
    // Only an explicit Yes deletes.
    if (answer != Desktop::Yes)
        return;
    guarded(this, [&] { orders->remove(); });
}

void InquiryForm::grOrdersExit()
{
    postOrders();
}

// --- result tab ----------------------------------------------------------------------------

void InquiryForm::applyTemplateRule()
{
    // The template box and the Create answer button are usable only once a result is chosen.
    const bool chosen = !cbResult->currentText().isEmpty();
    cbTemplate->setEnabled(chosen);
    btnAnswer->setEnabled(chosen);
}

void InquiryForm::cbResultChange()
{
    applyTemplateRule();
}

void InquiryForm::cbResultExit()
{
    // Acts only when the result box was left empty and there is a row.
    if (!m_shown || !cbResult->currentText().isEmpty())
        return;
    if (!zInquiry->isEditing() && zInquiry->recNo() < 0)
        return;
    // A stored 0 is left alone. A null or any other value is set to 0, as the Delete key does for
    // the other two lists.
    if (!zInquiry->isNull(QStringLiteral("result_id")) && zInquiry->integer(QStringLiteral("result_id")) == 0)
        return;
    guarded(this, [&] { zInquiry->setValue(QStringLiteral("result_id"), 0); });
}

void InquiryForm::cbTemplateEnter()
{
    if (!m_shown)
        return;
    // The list is reloaded on entry for the topic and result the inquiry has now.
    guarded(this, [&] {
        TemplateStore(*m_dm).OpenAnswerTemplatesFor(zInquiry->integer(QStringLiteral("topic_id")),
                                                   zInquiry->integer(QStringLiteral("result_id")));
    });
    // The list drops down by itself, also when the box is reached with Tab.
    QTimer::singleShot(0, cbTemplate, [this] {
        // Drops down after focus has settled, and only if the box still has focus, is enabled and
        // its list is not already open.
        if (cbTemplate->hasFocus() && cbTemplate->isEnabled() && !cbTemplate->view()->isVisible())
            cbTemplate->showPopup();
    });
}

QString InquiryForm::answerPath()
{
    return AnswerDocuments(*m_dm).AnswerFileName(false);
}

void InquiryForm::btnAnswerClick()
{
    // A template must be chosen first, and nothing is stored before that.
    if (cbTemplate->currentText().isEmpty()) {
        Desktop::instance().message(this, QStringLiteral("Не указан шаблон для создания ответа"),
                                    QStringLiteral("Пожалуйста, выберите шаблон из списка доступных шаблонов."),
                                    Desktop::Icon::Information, Desktop::Buttons::Ok);
        return;
    }
    // The file is named by the stored number: store first.
    if (!postInquiry())
        return;
    guarded(this, [&] {
        AnswerDocuments docs(*m_dm);
        QString path = docs.AnswerFileName(false);
        bool create = true;
        // When an answer already exists, Yes deletes it and makes a new one, and No opens the
        // existing one.
        if (QFileInfo::exists(path)) {
            const int answer = Desktop::instance().message(
                this, QStringLiteral("Ответ уже был создан ранее"),
                QStringLiteral("Нажмите «ДА», чтобы создать новый ответ, «НЕТ» — чтобы открыть существующий"),
                Desktop::Icon::Information, Desktop::Buttons::YesNo);
            create = answer == Desktop::Yes;
            if (create)
                QFile::remove(path);
        }
        if (create)
            path = docs.CreateAnswer();
        Desktop::instance().openDocumentOrTell(this, path);
    });
}

void InquiryForm::btnBrowseClick()
{
    if (!postInquiry())
        return;
    guarded(this, [&] {
        const QString path = answerPath();
        if (QFileInfo::exists(path)) {
            const int answer = Desktop::instance().message(
                this, QStringLiteral("Ответ уже был создан ранее"),
                QStringLiteral("Нажмите «ДА», чтобы создать новый ответ, «НЕТ» — чтобы открыть существующий"),
                Desktop::Icon::Information, Desktop::Buttons::YesNo);
            // No opens the existing answer and stops; Yes goes on to pick a file.
            if (answer != Desktop::Yes) {
                Desktop::instance().openDocumentOrTell(this, path);
                return;
            }
            // The old answer is replaced only by the copy of a chosen file, so cancelling the
            // picker below keeps it.
        }
        const QString source =
            Desktop::instance().chooseOpenFile(this, QStringLiteral("Выбрать файл ответа"), QString(), kDocumentFilter);
        // Cancelling the picker leaves everything as it was.
        if (source.isEmpty())
            return;
        // The chosen file becomes the answer at the inquiry's answer path and is then opened.
        AnswerFromFile(*m_dm, source, path);
        Desktop::instance().openDocumentOrTell(this, path);
    });
}

void InquiryForm::btnShowAnswerClick()
{
    guarded(this, [&] {
        const QString path = answerPath();
        // With no answer yet, there is only a message.
        if (!QFileInfo::exists(path)) {
            Desktop::instance().message(this, btnShowAnswer->text(), QStringLiteral("Ответ еще не создан"),
                                        Desktop::Icon::Information, Desktop::Buttons::Ok);
            return;
        }
        const CurrentUser& user = m_dm->user();
        // Whether the file opens read-only depends on the user's role and id and on the inquiry's
        // user, as answerReadOnlyFor decides.
        setReadOnly(path, answerReadOnlyFor(user.role, user.id, zInquiry->integer(QStringLiteral("user_id"))));
        Desktop::instance().openDocumentOrTell(this, path);
    });
}

// --- card document -------------------------------------------------------------------------

void InquiryForm::printCard(bool open)
{
    // A questionnaire is named by the stored number: a number shown before saving may still
    // change or be cancelled, and another inquiry would later open this one's questionnaire.
    if (m_dm->values().questionnaireMode && !postInquiry())
        return;
    // The card document is built, then opened or sent to print.
    const QString path = AnswerDocuments(*m_dm).PrintCard();
    if (open) {
        Desktop::instance().openDocumentOrTell(this, path);
        return;
    }
    // A failed print is reported in a message; opening reports its own failures through
    // openDocumentOrTell.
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
        // A questionnaire that exists is opened as it is, not rebuilt. Otherwise Карточка does its
        // default, which is to open the card unless printing was chosen last.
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
    // The menu opens just below Карточка, its left edge 1 px left of the button.
    btnPrintPopup->popup(btnPrint->mapToGlobal(QPoint(-1, btnPrint->height())));
}

// The item becomes the default only when the card was made without an error. The checked item is
// then set from the default, so a failed attempt checks the previous item again.
void InquiryForm::pmiFileClick()
{
    // An item becomes the action of "Карточка" once a card was made with it.
    if (guarded(this, [&] { printCard(true); }))
        m_printByDefault = false;
    (m_printByDefault ? pmiPrint : pmiFile)->setChecked(true);
}

void InquiryForm::pmiPrintClick()
{
    // As in pmiFileClick, but with printing.
    if (guarded(this, [&] { printCard(false); }))
        m_printByDefault = true;
    (m_printByDefault ? pmiPrint : pmiFile)->setChecked(true);
}

// --- attached documents --------------------------------------------------------------------

void InquiryForm::placeDocuments(bool onExecutionTab)
{
    // Moves the documents group between the registration page and the execution page; nothing
    // happens when it is already on the right one.
    QWidget* page = onExecutionTab ? tabExDetails : tabRegister;
    if (gbDocuments->parentWidget() == page)
        return;
    if (onExecutionTab) {
        m_docsHome->removeWidget(gbDocuments);
        gbDocuments->setParent(tabExDetails);
        // Stretch 2 below the resolutions here, 3 beside the executives at home.
        m_execPage->addWidget(gbDocuments, 2);
    } else {
        m_execPage->removeWidget(gbDocuments);
        gbDocuments->setParent(tabRegister);
        m_docsHome->addWidget(gbDocuments, 3);
    }
    // Reparenting hides a widget, so the group is shown again.
    gbDocuments->show();
}

QString InquiryForm::tempFolder() const
{
    // The configured folder, or the system's temp folder when none is set; it is created if
    // missing.
    QString folder = m_dm->values().tempFolder;
    if (folder.isEmpty())
        folder = QDir::tempPath();
    QDir().mkpath(folder);
    return folder;
}

bool InquiryForm::documentSelected() const
{
    const Dataset* docs = m_dm->zDocs;
    // A document with a file is the current row of the open list, stored with an id, and not an
    // archival reference.
    return docs->isOpen() && docs->recNo() >= 0 && !docs->isNull(QStringLiteral("id"))
        && !AnswerDocuments::isArchivalReference(*docs);
}

void InquiryForm::applyDocumentButtons()
{
    // An archival reference has no file to view or save.
    const bool file = documentSelected();
    btnViewDoc->setEnabled(file);
    btnSaveDoc->setEnabled(file);
    const Dataset* docs = m_dm->zDocs;
    // Delete works on any current or edited row, references included.
    btnDel->setEnabled(docs->isOpen() && (docs->recNo() >= 0 || docs->isEditing()));
}

void InquiryForm::postDocuments()
{
    Dataset* docs = m_dm->zDocs;
    if (docs->isOpen() && docs->isEditing())
        guarded(this, [&] { docs->post(); });
}

// Entering the documents group stores a complete new inquiry. An incomplete one gets the
// missing-fields message and stays new.
void InquiryForm::gbDocumentsEnter()
{
    // Documents are linked to the inquiry's id: a new inquiry is stored once it is complete.
    if (m_shown && isNew() && CheckRequiredFields(false))
        postInquiry();
}

void InquiryForm::btnAddClick()
{
    // Attaching needs a complete inquiry, stored first if it is new; a failed post stops it.
    if (!CheckRequiredFields(false))
        return;
    if (isNew() && !postInquiry())
        return;
    const QString file =
        Desktop::instance().chooseOpenFile(this, QStringLiteral("Прикрепить документ"), QString(), kDocumentFilter);
    // A cancelled picker attaches nothing.
    if (file.isEmpty())
        return;
    guarded(this, [&] {
        if (!m_dm->zDocs->isOpen())
            m_dm->zDocs->open();
        AttachDocument(*m_dm, file);
    });
}

void InquiryForm::btnViewDocClick()
{
    if (!documentSelected())
        return;
    // A pending edit is stored before the file is read out.
    postDocuments();
    guarded(this, [&] {
        const Dataset* docs = m_dm->zDocs;
        // The copy is named by the document's id and extension in the temp folder: id 42 with
        // ".pdf" gives "<folder>/42.pdf". Each view therefore overwrites that document's last
        // copy.
        const QString target = tempFolder() + QLatin1Char('/') + QString::number(docs->integer(QStringLiteral("id")))
            + docs->text(QStringLiteral("doc_ext"));
        ExtractDocument(*m_dm, target);
        Desktop::instance().openDocumentOrTell(this, target);
    });
}

void InquiryForm::btnSaveDocClick()
{
    if (!documentSelected())
        return;
    postDocuments();
    guarded(this, [&] {
        const Dataset* docs = m_dm->zDocs;
        // Slashes and backslashes become underscores, so "a/b" becomes "a_b".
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
        // Only the chosen folder is used. The copy is named title plus extension, whatever file
        // name was typed in the picker, and is then opened.
        ExtractDocument(*m_dm, target);
        Desktop::instance().openDocumentOrTell(this, target);
    });
}

void InquiryForm::btnDelClick()
{
    Dataset* docs = m_dm->zDocs;
    // As with the other lists, there is nothing to delete without a current or edited row.
    if (!docs->isOpen() || (docs->recNo() < 0 && !docs->isEditing()))
        return;
    guarded(this, [&] { docs->remove(); });
}

void InquiryForm::btnSaveClick()
{
    // Stores a pending document edit, the same as leaving the grid does.
    postDocuments();
}

void InquiryForm::grDocsExit()
{
    postDocuments();
}

bool InquiryForm::addArchivalReference(const ArchivalReference& ref)
{
    // The same rules as attaching a file: the inquiry must be complete and is stored first if new.
    // Any refusal or error returns false.
    if (!CheckRequiredFields(false))
        return false;
    if (isNew() && !postInquiry())
        return false;
    return guarded(this, [&] {
        if (!m_dm->zDocs->isOpen())
            m_dm->zDocs->open();
        AnswerDocuments(*m_dm).AddArchivalReference(ref);
    });
}

void InquiryForm::btnAddRefClick()
{
    // Checked before the dialog opens, so an incomplete card gets no dialog.
    if (!CheckRequiredFields(false))
        return;
    ArchivalReferenceDialog dialog(this);
    if (dialog.exec() == QDialog::Accepted)
        addArchivalReference(dialog.reference());
}

bool InquiryForm::eventFilter(QObject* watched, QEvent* event)
{
    // Delete or Backspace in the result, sent-by or considered list clears the choice and is
    // consumed. Other keys and other boxes go to QDialog.
    if (event->type() == QEvent::KeyPress && m_shown) {
        auto* combo = qobject_cast<QComboBox*>(watched);
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (combo && (key == Qt::Key_Delete || key == Qt::Key_Backspace)
            && (combo == cbResult || combo == cbSentBy || combo == cbConsider)) {
            // Index -1 shows no choice.
            combo->setCurrentIndex(-1);
            // The result is stored when the box is left; the other two lists at once.
            if (combo != cbResult)
                guarded(this, [&] { zInquiry->setValue(m_binder->boundField(combo), 0); });
            // The key is consumed, so the box does not act on it as well.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace velmora
