/*
 * A user list dialog over the v_user query. A name grid sits next to a form whose fields are bound
 * to the same dataset row; the dataset is opened on show, and posted or cancelled, then closed, on
 * hide. New rows take defaults from onNewRecord plus the position and department on screen, and
 * beforePost refuses a blank name by throwing Abort. A password is stored only as passwords::hash
 * of the entered text, and only its presence is displayed. Grid selection and dataset cursor
 * follow each other through two connections, each acting only when the two differ, so neither
 * change echoes back.
 */
#include "ui/books/UsersForm.h"

#include "data/office/Passwords.h"
#include "ui/books/PasswordDialog.h"

#include "data/DataModule.h"
#include "ui/widgets/DataBinder.h"
#include "ui/widgets/DatasetModel.h"
#include "ui/Desktop.h"
#include "ui/Guard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableView>
#include <QVBoxLayout>

namespace velmora {

UsersForm::UsersForm(DataModule* dm, QWidget* parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("UsersForm"));
    setProperty("helpContext", 1120);
    setWindowTitle(QStringLiteral("Список пользователей"));
    // Removes the title bar's context-help button.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    zUserEdit = new Dataset(dm->db(), QStringLiteral("zUserEdit"), this);
    zUserEdit->setSql(QStringLiteral("SELECT * FROM v_user"));
    // Columns are set by position, so this depends on v_user's column order; column 1 is the one
    // read as the user name elsewhere in this file.
    zUserEdit->onNewRecord = [](Dataset& ds) {
        ds.setValue(1, QStringLiteral("Новый пользователь"));
        ds.setValue(3, RoleAllInquiries);
        ds.setValue(7, 0);
    };
    zUserEdit->beforePost = [this](Dataset& ds) {
        // The form stores an emptied name as an empty text, not NULL: both are no name.
        if (ds.text(1).trimmed().isEmpty()) {
            Desktop::instance().message(this, QStringLiteral("Список пользователей"),
                                        QStringLiteral("Укажите имя пользователя: пользователь без имени не сохраняется."),
                                        Desktop::Icon::Warning);
            throw Abort{}; // stays in editing
        }
    };

    grUserList = new QTableView(this);
    grUserList->setObjectName(QStringLiteral("grUserList"));
    m_model = new DatasetModel(zUserEdit, this);
    m_model->setColumns({{QStringLiteral("user_name"), QStringLiteral("Пользователь"), 220}});
    grUserList->setModel(m_model);
    grUserList->horizontalHeader()->setStretchLastSection(true);
    grUserList->verticalHeader()->hide();
    grUserList->setSelectionBehavior(QAbstractItemView::SelectRows);
    grUserList->setSelectionMode(QAbstractItemView::SingleSelection);
    // The grid is read-only; all editing goes through the bound form fields.
    grUserList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grUserList->setMinimumSize(240, 300);

    edName = new QLineEdit(this);
    edName->setObjectName(QStringLiteral("edName"));
    edName->setToolTip(QStringLiteral("Указывайте в той форме, в которой хотите, чтобы вставлялось в ответ"));
    // A stored password is never shown, only whether there is one.
    lblPassword = new QLabel(this);
    lblPassword->setObjectName(QStringLiteral("lblPassword"));
    btnSetPassword = new QPushButton(QStringLiteral("Задать пароль..."), this);
    btnSetPassword->setObjectName(QStringLiteral("btnSetPassword"));
    btnSetPassword->setAutoDefault(false);
    cbAccess = new QComboBox(this);
    cbAccess->setObjectName(QStringLiteral("cbAccess"));
    const QStringList roles = {QStringLiteral("Просмотр"), QStringLiteral("Исполнитель"),
                               QStringLiteral("Полный к «своим» запросам"), QStringLiteral("Полный ко всем запросам"),
                               QStringLiteral("Администратор")};
    // Each item's data is its index, which bindComboKey stores in "access". The list order is
    // therefore the stored value: for example, "Администратор" is stored as 4, and reordering the
    // list would change the meaning of stored rows.
    for (int i = 0; i < roles.size(); ++i)
        cbAccess->addItem(roles[i], qint64(i));
    cbPosition = new QComboBox(this);
    cbPosition->setObjectName(QStringLiteral("cbPosition"));
    // Editable combos bound with bindComboText store whatever text is typed, not only the listed
    // entries.
    cbPosition->setEditable(true);
    cbPosition->addItems({QStringLiteral("ведущий специалист"), QStringLiteral("главный специалист"),
                          QStringLiteral("специалист 1-ой категории")});
    cbDepartment = new QComboBox(this);
    cbDepartment->setObjectName(QStringLiteral("cbDepartment"));
    cbDepartment->setEditable(true);
    cbDepartment->addItem(QStringLiteral("исполнения запросов"));
    edPhone = new QLineEdit(this);
    edPhone->setObjectName(QStringLiteral("edPhone"));
    chbHidden = new QCheckBox(QStringLiteral("Скрыть (уволен)"), this);
    chbHidden->setObjectName(QStringLiteral("chbHidden"));
    btnNewUser = new QPushButton(QStringLiteral("Добавить"), this);
    btnNewUser->setObjectName(QStringLiteral("btnNewUser"));
    btnDelUser = new QPushButton(QStringLiteral("Удалить"), this);
    btnDelUser->setObjectName(QStringLiteral("btnDelUser"));
    btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // With auto-default off, pressing Enter in a field does not press one of these buttons.
    for (QPushButton* b : {btnNewUser, btnDelUser, btnClose})
        b->setAutoDefault(false);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("ФИО"), edName);
    auto* passwordRow = new QHBoxLayout;
    passwordRow->addWidget(lblPassword, 1);
    passwordRow->addWidget(btnSetPassword);
    form->addRow(QStringLiteral("Пароль"), passwordRow);
    form->addRow(QStringLiteral("Доступ"), cbAccess);
    form->addRow(QStringLiteral("Должность"), cbPosition);
    form->addRow(QStringLiteral("Отдел"), cbDepartment);
    form->addRow(QStringLiteral("Телефон"), edPhone);
    form->addRow(QString(), chbHidden);
    auto* right = new QVBoxLayout;
    right->addLayout(form);
    right->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(grUserList);
    top->addLayout(right, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnNewUser);
    buttons->addWidget(btnDelUser);
    buttons->addStretch();
    buttons->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    resize(640, 380);

    m_binder = new DataBinder(zUserEdit, this);
    m_binder->bindLineEdit(edName, QStringLiteral("user_name"));
    m_binder->bindComboKey(cbAccess, QStringLiteral("access"));
    m_binder->bindComboText(cbPosition, QStringLiteral("position"));
    m_binder->bindComboText(cbDepartment, QStringLiteral("department"));
    m_binder->bindLineEdit(edPhone, QStringLiteral("phone"));
    m_binder->bindCheckBox(chbHidden, QStringLiteral("hidden"));

    connect(btnNewUser, &QPushButton::clicked, this, &UsersForm::btnNewUserClick);
    connect(btnSetPassword, &QPushButton::clicked, this, &UsersForm::btnSetPasswordClick);
    // The password label is redrawn on cursor moves, row changes and state changes, so it always
    // describes the current row.
    for (auto signal : {&Dataset::currentChanged, &Dataset::rowChanged})
        connect(zUserEdit, signal, this, &UsersForm::showPasswordState);
    connect(zUserEdit, &Dataset::stateChanged, this, &UsersForm::showPasswordState);
    connect(btnDelUser, &QPushButton::clicked, this, &UsersForm::btnDelUserClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    // When the dataset returns to Browse, for example after a post, a newly typed position is
    // offered in the combo for later users.
    connect(zUserEdit, &Dataset::stateChanged, this, [this] {
        if (zUserEdit->state() == Dataset::State::Browse)
            offerPositions();
    });

    // Grid and dataset cursor follow each other.
    connect(grUserList->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& cur) {
                // Moving only when the rows differ stops the cursor-to-grid connection below from
                // triggering this one in a loop.
                if (cur.isValid() && cur.row() != zUserEdit->recNo())
                    guarded(this, [&] { zUserEdit->moveTo(cur.row()); });
            });
    connect(zUserEdit, &Dataset::currentChanged, this, [this](int row) {
        if (row >= 0 && grUserList->currentIndex().row() != row)
            grUserList->setCurrentIndex(m_model->index(row, 0));
    });
}

UsersForm::~UsersForm() = default;

void UsersForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // FormShow runs after the base show; FormHide below runs before the base hide, while the
    // dataset is still open.
    FormShow();
}

void UsersForm::hideEvent(QHideEvent* e)
{
    FormHide();
    QDialog::hideEvent(e);
}

void UsersForm::FormShow()
{
    guarded(this, [this] {
        zUserEdit->open();
        offerPositions();
        m_binder->refresh();
        if (zUserEdit->recNo() >= 0)
            grUserList->setCurrentIndex(m_model->index(zUserEdit->recNo(), 0));
    });
}

void UsersForm::FormHide()
{
    guarded(this, [this] {
        if (zUserEdit->isEditing()) {
            // Checking the field first avoids beforePost's blank-name warning while the dialog is
            // closing; a blank new row is cancelled instead.
            if (!edName->text().trimmed().isEmpty())
                zUserEdit->post();
            else
                zUserEdit->cancel(); // a row whose name was emptied is dropped
        }
    });
    // Close runs outside guarded, so it happens after the post or cancel attempt.
    zUserEdit->close();
}

void UsersForm::offerPositions()
{
    // Returns if the dataset is closed or has no "position" column.
    const int column = zUserEdit->fieldIndex(QStringLiteral("position"));
    if (!zUserEdit->isOpen() || column < 0)
        return;
    const QString shown = cbPosition->currentText();
    // Signals are blocked so that adding items does not report a text change for the binder to
    // write into the current row.
    const QSignalBlocker block(cbPosition);
    for (int r = 0; r < zUserEdit->recordCount(); ++r) {
        const QString position = zUserEdit->valueAt(r, column).toString().trimmed();
        // MatchFixedString compares without regard to case, so "Ведущий специалист" is not added
        // beside "ведущий специалист".
        if (!position.isEmpty() && cbPosition->findText(position, Qt::MatchFixedString) < 0)
            cbPosition->addItem(position);
    }
    // Adding items can change the shown text; for example, the first item added to an empty combo
    // becomes current. The text shown before is therefore put back.
    cbPosition->setEditText(shown);
}

void UsersForm::btnNewUserClick()
{
    guarded(this, [this] {
        // Both values are read before append, so the new user inherits the position and department
        // shown for the previous row.
        const QString position = cbPosition->currentText();
        const QString department = cbDepartment->currentText();
        zUserEdit->append();
        zUserEdit->setValue(QStringLiteral("position"), position);
        zUserEdit->setValue(QStringLiteral("department"), department);
        m_binder->refresh();
        edName->setFocus();
        edName->selectAll();
    });
}

void UsersForm::showPasswordState()
{
    // A password is "задан" when the stored text is non-empty; no row at all also shows "не
    // задан".
    const bool has = zUserEdit->isOpen() && zUserEdit->recNo() >= 0
        && !zUserEdit->text(QStringLiteral("password")).isEmpty();
    lblPassword->setText(has ? QStringLiteral("задан") : QStringLiteral("не задан"));
    btnSetPassword->setEnabled(zUserEdit->isOpen() && zUserEdit->recNo() >= 0);
}

void UsersForm::btnSetPasswordClick()
{
    // Without a current row there is no user to set a password for.
    if (zUserEdit->recNo() < 0)
        return;
    PasswordDialog dialog(QStringLiteral("Задать пароль"), false, true, this,
                          QStringLiteral("Пользователь: %1").arg(zUserEdit->text(QStringLiteral("user_name"))));
    if (dialog.exec() != QDialog::Accepted)
        return;
    guarded(this, [&] {
        // Only the hash is written, into the current row; it is stored when that row is posted.
        zUserEdit->setValue(QStringLiteral("password"), passwords::hash(dialog.newPassword()));
        showPasswordState();
    });
}

void UsersForm::btnDelUserClick()
{
    guarded(this, [this] {
        if (zUserEdit->recNo() < 0)
            return;
        // A saved row whose column 0 holds 1 can't be deleted. A row still being inserted is
        // exempt from this check.
        if (zUserEdit->state() != Dataset::State::Insert && zUserEdit->integer(0) == 1) {
            Desktop::instance().message(this, QStringLiteral("Удаление пользователя"),
                                        QStringLiteral("Вы не можете удалить администратора программы"),
                                        Desktop::Icon::Information);
            return;
        }
        const QString text = QStringLiteral("Вы уверены, что хотите удалить пользователя: %1?\r\nЕсли пользователем "
                                            "были исполнены запросы, лучше его не удалять, а скрыть")
                                 .arg(zUserEdit->text(1));
        // The row is removed only when the user answers Yes.
        if (Desktop::instance().message(this, QStringLiteral("Удаление пользователя"), text, Desktop::Icon::Warning,
                                        Desktop::Buttons::YesNo)
            == Desktop::Yes)
            zUserEdit->remove();
    });
}

} // namespace velmora
