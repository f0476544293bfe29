#include "ui/MainForm.h"

#include "app/Clock.h"
#include "app/Settings.h"
#include "data/DataModule.h"
#include "ui/DatasetModel.h"
#include "ui/Guard.h"
#include "ui/UsersForm.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

namespace velmora {

MainForm::MainForm(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Velmora"));
    resize(850, 581);
    setMinimumSize(740, 550);
    // Taken once: the journal's colours and new records use this date for the whole run.
    m_today = Clock::today();

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    chbDetails = new QCheckBox(QStringLiteral("Подробнее"), central);
    chbDetails->setObjectName(QStringLiteral("chbDetails"));
    chbDetails->setChecked(true);
    layout->addWidget(chbDetails, 0, Qt::AlignRight);
    MainGrid = new QTableView(central);
    MainGrid->setObjectName(QStringLiteral("MainGrid"));
    MainGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    MainGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    MainGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(MainGrid);
    setCentralWidget(central);

    QMenu* service = menuBar()->addMenu(QStringLiteral("Сервис"));
    actUsers = service->addAction(QStringLiteral("Пользователи"), this, &MainForm::actUsersExecute);
    actUsers->setObjectName(QStringLiteral("actUsers"));
    QMenu* file = menuBar()->addMenu(QStringLiteral("Файл"));
    QAction* exit = file->addAction(QStringLiteral("Выход"), this, &QWidget::close);
    exit->setObjectName(QStringLiteral("actExit"));

    m_statusRows = new QLabel(this);
    m_statusRows->setMinimumWidth(200);
    m_statusUser = new QLabel(this);
    statusBar()->addWidget(m_statusRows);
    statusBar()->addWidget(m_statusUser, 1);
}

QDate MainForm::today() const
{
    return m_today;
}

void MainForm::attach(DataModule* dm)
{
    m_dm = dm;
    m_model = new DatasetModel(dm->zInquiry, this);
    m_model->setColumns({
        {QStringLiteral("reg_id"), QStringLiteral("Рег. №"), 65},
        {QStringLiteral("subject"), QStringLiteral("Содержание"), 249},
        {QStringLiteral("declarant"), QStringLiteral("Заявитель"), 217},
        {QStringLiteral("reg_date"), QStringLiteral("Дата рег."), 90, true, {}, true},
        {QStringLiteral("result_date"), QStringLiteral("Дата ответа"), 83, true, {}, true},
        {QStringLiteral("address"), QStringLiteral("Адрес"), 150},
        {QStringLiteral("due_date"), QStringLiteral("Срок ответа"), 80, true, {}, true},
    });
    MainGrid->setModel(m_model);
    for (int i = 0; i < m_model->columns().size(); ++i)
        MainGrid->setColumnWidth(i, m_model->columns()[i].width);
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        m_statusRows->setText(QStringLiteral("Показано обращений: %1").arg(m_model->rowCount()));
    });
    m_statusRows->setText(QStringLiteral("Показано обращений: %1").arg(m_model->rowCount()));
}

void MainForm::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void MainForm::FormShow()
{
    if (!m_dm)
        return;
    guarded(this, [this] {
        const Settings ini(m_dm->values().baseFolder);
        QFont f(ini.text(IniKey::Font), ini.integer(IniKey::FontSize));
        MainGrid->setFont(f);
        m_statusUser->setText(QStringLiteral("Пользователь: ") + m_dm->user().name);
        actUsers->setEnabled(m_dm->user().role >= RoleAdministrator);
    });
}

void MainForm::actUsersExecute()
{
    if (!m_dm)
        return;
    guarded(this, [this] {
        UsersForm form(m_dm, this);
        form.exec();
        m_dm->zUsers->close();
        m_dm->zUsers->open();
    });
}

void MainForm::closeEvent(QCloseEvent* e)
{
    if (m_dm) {
        guarded(this, [this] {
            Settings w(m_dm->values().baseFolder);
            w.setInteger(IniKey::Width, width());
            w.setInteger(IniKey::Height, height());
            w.setFlag(IniKey::Details, chbDetails->isChecked());
        });
        guarded(this, [this] { m_dm->zInquiry->close(); });
        m_dm->db().close();
    }
    e->accept();
}

} // namespace velmora
