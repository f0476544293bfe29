/*
 * A settings dialog in four tabs, with all of its widgets built once in the constructor. Each time
 * the dialog is shown, FormShow refills the fields from a fresh ini snapshot and from the data
 * module's values and deadline rules, so edits left from an earlier opening are dropped. Сохранить
 * checks the backup folder, then hands both the data-module values and the ini entries to
 * SaveSettings in one call, and it closes with accept only when guarded returns true. Закрыть
 * rejects without writing anything.
 */
#include "ui/SetupForm.h"

#include "app/Settings.h"
#include "data/Backup.h"
#include "data/DataModule.h"
#include "ui/Desktop.h"
#include "ui/Guard.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace velmora {

SetupForm::SetupForm(DataModule* dm, QWidget* parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("SetupForm"));
    setProperty("helpContext", 1130);
    setWindowTitle(QStringLiteral("Параметры"));
    // Removes the title bar's context-help button.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // Names a widget and returns it with its own type, so each member can be created, named and
    // assigned in one expression.
    auto named = [](auto* w, const char* name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    pcSetup = named(new QTabWidget(this), "pcSetup");

    // "Основные": the answers folder cannot be changed here; the establishment's details.
    auto* main = new QWidget;
    edStorePath = named(new QLineEdit(main), "edStorePath");
    btnBrowse = named(new QPushButton(QStringLiteral("Обзор..."), main), "btnBrowse");
    // Both stay disabled, yet btnOkClick still writes this field's text as StorePath, so the
    // answersFolder value that FormShow loaded goes back unchanged.
    edStorePath->setEnabled(false);
    btnBrowse->setEnabled(false);
    auto* store = new QHBoxLayout;
    store->addWidget(edStorePath, 1);
    store->addWidget(btnBrowse);
    auto* esmt = new QGroupBox(QStringLiteral("Учреждение"), main);
    edEsmt = named(new QLineEdit(esmt), "edEsmt");
    edDirPos = named(new QLineEdit(esmt), "edDirPos");
    edDirName = named(new QLineEdit(esmt), "edDirName");
    auto* esmtForm = new QFormLayout(esmt);
    esmtForm->addRow(QStringLiteral("Наименование"), edEsmt);
    esmtForm->addRow(QStringLiteral("Должность"), edDirPos);
    esmtForm->addRow(QStringLiteral("Руководитель"), edDirName);
    auto* mainLayout = new QFormLayout(main);
    mainLayout->addRow(QStringLiteral("Папка для хранения ответов"), store);
    mainLayout->addRow(esmt);
    pcSetup->addTab(main, QStringLiteral("Основные"));

    // "Запуск".
    auto* start = new QWidget;
    chbAutoLogin = named(new QCheckBox(QStringLiteral("Отключить запрос пароля при входе"), start), "chbAutoLogin");
    auto* views = new QGroupBox(QStringLiteral("При запуске показывать"), start);
    views->setObjectName(QStringLiteral("rgOnStartup"));
    // Parented to the dialog, since a QButtonGroup is not a widget. Each button's id is its index,
    // 0 to 2, which is the number stored as OnStartup.
    rgOnStartup = new QButtonGroup(this);
    auto* viewsGrid = new QGridLayout(views);
    const QStringList viewNames{QStringLiteral("все запросы"), QStringLiteral("мои запросы"),
                                QStringLiteral("неисполненные запросы")};
    for (int i = 0; i < viewNames.size(); ++i) {
        auto* b = new QRadioButton(viewNames[i], views);
        rgOnStartup->addButton(b, i);
        // Two columns: index i goes to row i/2 and column i%2, so the third choice (i = 2) starts
        // row 1 in column 0.
        viewsGrid->addWidget(b, i / 2, i % 2);
    }
    auto* startLayout = new QVBoxLayout(start);
    startLayout->addWidget(chbAutoLogin);
    startLayout->addWidget(views);
    startLayout->addStretch();
    pcSetup->addTab(start, QStringLiteral("Запуск"));

    // "Дополнительно".
    auto* more = new QWidget;
    cbFonts = named(new QComboBox(more), "cbFonts");
    // Editable, so a family name typed by hand is kept, because btnOkClick saves currentText
    // rather than an index.
    cbFonts->setEditable(true);
    cbFonts->addItems(QFontDatabase::families());
    edFontSize = named(new QSpinBox(more), "edFontSize");
    // The spin box clamps any setValue outside 8 to 12; edMaxExtensions below clamps to 0 to 9.
    edFontSize->setRange(8, 12);
    edBackupPath = named(new QLineEdit(more), "edBackupPath");
    btnBrowseBackup = named(new QPushButton(QStringLiteral("Обзор..."), more), "btnBrowseBackup");
    auto* backup = new QHBoxLayout;
    backup->addWidget(edBackupPath, 1);
    backup->addWidget(btnBrowseBackup);
    auto* moreForm = new QFormLayout(more);
    moreForm->addRow(QStringLiteral("Шрифт в таблице"), cbFonts);
    moreForm->addRow(QStringLiteral("Размер"), edFontSize);
    moreForm->addRow(QStringLiteral("Папка для резервного копирования"), backup);
    pcSetup->addTab(more, QStringLiteral("Дополнительно"));

    // "Сроки": the office's rules for due dates, shared by every workstation.
    auto* terms = new QWidget;
    chbDueWorkdays = named(new QCheckBox(QStringLiteral("Переносить срок с нерабочего дня на следующий рабочий"), terms),
                           "chbDueWorkdays");
    edMaxExtensions = named(new QSpinBox(terms), "edMaxExtensions");
    edMaxExtensions->setRange(0, 9);
    edMaxExtensions->setMaximumWidth(80);
    chbReminders = named(new QCheckBox(QStringLiteral("Напоминать исполнителю о подходящих сроках после входа"), terms),
                         "chbReminders");
    auto* termsForm = new QFormLayout(terms);
    termsForm->addRow(chbDueWorkdays);
    termsForm->addRow(QStringLiteral("Сколько раз можно продлить срок"), edMaxExtensions);
    termsForm->addRow(chbReminders);
    pcSetup->addTab(terms, QStringLiteral("Сроки"));

    btnOk = named(new QPushButton(QStringLiteral("Сохранить"), this), "btnOk");
    btnCancel = named(new QPushButton(QStringLiteral("Закрыть"), this), "btnCancel");
    // With autoDefault off, these buttons do not take Enter when they have focus, and btnOk
    // remains the only auto-default button.
    for (QPushButton* b : {btnBrowse, btnBrowseBackup, btnCancel})
        b->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pcSetup);
    layout->addLayout(buttons);
    setMinimumWidth(640);

    connect(btnBrowseBackup, &QPushButton::clicked, this, &SetupForm::btnBrowseBackupClick);
    connect(btnOk, &QPushButton::clicked, this, &SetupForm::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void SetupForm::showEvent(QShowEvent* e)
{
    // The base show runs first, and the fields are then reloaded on every show, not only the
    // first.
    QDialog::showEvent(e);
    FormShow();
}

void SetupForm::FormShow()
{
    guarded(this, [this] {
        // A fresh Settings over the base folder is read once into a snapshot that the rest of this
        // lambda queries.
        const Settings::Snapshot ini = Settings(m_dm->values().baseFolder).read();
        const int view = ini.integer(IniKey::OnStartup);
        // Ids outside 0 to 2 fall back to the first choice, so a stored 5 or -1 checks "все
        // запросы"; the if also covers a null button().
        if (QAbstractButton* b = rgOnStartup->button(view >= 0 && view <= 2 ? view : 0))
            b->setChecked(true);
        edBackupPath->setText(ini.text(IniKey::BackupPath));
        edEsmt->setText(m_dm->values().establishment);
        edDirName->setText(m_dm->values().directorName);
        edDirPos->setText(m_dm->values().directorPos);
        edStorePath->setText(m_dm->values().answersFolder);
        chbAutoLogin->setChecked(m_dm->values().autoSignIn);
        chbDueWorkdays->setChecked(m_dm->deadlines().moveToWorkingDay);
        edMaxExtensions->setValue(m_dm->deadlines().maxExtensions);
        chbReminders->setChecked(m_dm->deadlines().reminders);
        // Long names and paths read from their start.
        for (QLineEdit* e : {edEsmt, edDirName, edDirPos, edStorePath, edBackupPath})
            e->setCursorPosition(0);
    });
}

void SetupForm::btnBrowseBackupClick()
{
    const QString folder = Desktop::instance().chooseFolder(
        this, QStringLiteral("Укажите папку для хранения резервных копий"), edBackupPath->text());
    // An empty result leaves the previous path in place.
    if (!folder.isEmpty())
        edBackupPath->setText(folder);
}

void SetupForm::btnOkClick()
{
    const bool saved = guarded(this, [this] {
        // The copy at close must never replace the live database.
        const QString problem = backup::backupFolderProblem(edBackupPath->text(), m_dm->values().baseFolder);
        // A non-empty problem text stops the save before SaveSettings runs, so nothing at all is
        // written.
        if (!problem.isEmpty())
            throw Error(problem);
        const DeadlineSettings deadlines{chbDueWorkdays->isChecked(), edMaxExtensions->value(), chbReminders->isChecked()};
        // The auto sign-in box is written in both parts, with the data-module values and as
        // AutoAdminLogon. checkedId is -1 when no radio button is checked, and qMax turns that
        // into 0.
        m_dm->SaveSettings({edEsmt->text(), edDirPos->text(), edDirName->text(), chbAutoLogin->isChecked(), deadlines},
                           {{IniKey::Font, cbFonts->currentText()},
                            {IniKey::FontSize, edFontSize->value()},
                            {IniKey::OnStartup, qMax(0, rgOnStartup->checkedId())},
                            {IniKey::StorePath, edStorePath->text()},
                            {IniKey::BackupPath, edBackupPath->text()},
                            {IniKey::AutoAdminLogon, chbAutoLogin->isChecked()}});
    });
    // accept runs only when guarded returned true; otherwise the dialog stays open with the
    // entries as typed.
    if (saved)
        accept();
}

} // namespace velmora
