/*
 * A dialog that gathers a report's parameters into a ReportRequest: kind, period, journal,
 * category, place, executive, and for some kinds the executives to include or working-day
 * counting. It runs the request with runReport under a progress dialog and opens the file written.
 * The place list is loaded at construction, and the executives are looked up once, on first show.
 * The report kind decides which controls are visible and sets some defaults. m_executiveIds holds
 * "0" first, so positions in the executive combo and list map onto ids.
 */
#include "ui/reports/ReportForm.h"

#include "app/Error.h"
#include "app/PlaceLists.h"
#include "data/DataModule.h"
#include "reports/Reports.h"
#include "ui/Desktop.h"
#include "ui/Guard.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include "ui/widgets/DateBox.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

namespace {

// These date boxes always hold a date; they cannot be cleared.
DateBox* makeDateEdit(QWidget* parent, const char* name)
{
    auto* e = new DateBox(parent);
    e->setObjectName(QLatin1String(name));
    e->setNullable(false);
    return e;
}

} // namespace

// Loads the places, then selects TopicSummaryReport and calls cbReportKindChange directly.
// setCurrentIndex emits nothing when the index is already current, but visibility and defaults
// must still be set.
ReportForm::ReportForm(DataModule* dm, const QStringList& kindNames, const QStringList& kindIds, const QDate& today,
                       QWidget* parent)
    : QDialog(parent), m_dm(dm), m_today(today.isValid() ? today : QDate::currentDate()), m_kindIds(kindIds)
{
    setObjectName(QStringLiteral("ReportForm"));
    setProperty("helpContext", 1300);
    setWindowTitle(QStringLiteral("Параметры отчёта"));

    cbReportKind = new QComboBox(this);
    cbReportKind->setObjectName(QStringLiteral("cbReportKind"));
    for (int k = 0; k < kReportKinds; ++k)
        cbReportKind->addItem(reportKindTitle(k));
    dtStart = makeDateEdit(this, "dtStart");
    dtEnd = makeDateEdit(this, "dtEnd");
    cbInqType = new QComboBox(this);
    cbInqType->setObjectName(QStringLiteral("cbInqType"));
    cbInqType->addItems(kindNames);
    cbCategory = new QComboBox(this);
    cbCategory->setObjectName(QStringLiteral("cbCategory"));
    cbCategory->addItems({QStringLiteral("Все"), QStringLiteral("Местные"), QStringLiteral("Областные"),
                          QStringLiteral("Президентские"), QStringLiteral("Правительственные")});
    cbLocation = new QComboBox(this);
    cbLocation->setObjectName(QStringLiteral("cbLocation"));
    // The combo is editable without inserting, so a typed place goes into the request as text and
    // is not added to the list.
    cbLocation->setEditable(true);
    cbLocation->setInsertPolicy(QComboBox::NoInsert);
    cbExecutive = new QComboBox(this);
    cbExecutive->setObjectName(QStringLiteral("cbExecutive"));
    lblUsers = new QLabel(QStringLiteral("Выберите исполнителей"), this);
    lblUsers->setObjectName(QStringLiteral("lblUsers"));
    chlUsers = new QListWidget(this);
    chlUsers->setObjectName(QStringLiteral("chlUsers"));
    btnSelectAll = new QPushButton(QStringLiteral("Выбрать всех"), this);
    btnSelectAll->setObjectName(QStringLiteral("btnSelectAll"));
    chbWorkingDays = new QCheckBox(QStringLiteral("Считать срок в рабочих днях"), this);
    chbWorkingDays->setObjectName(QStringLiteral("chbWorkingDays"));
    btnExecute = new QPushButton(QStringLiteral("Показать"), this);
    btnExecute->setObjectName(QStringLiteral("btnExecute"));
    btnExecute->setDefault(true);
    btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Вид отчёта"), cbReportKind);
    auto* period = new QHBoxLayout;
    period->addWidget(new QLabel(QStringLiteral("Начальная дата"), this));
    period->addWidget(dtStart);
    period->addSpacing(12);
    period->addWidget(new QLabel(QStringLiteral("Конечная дата"), this));
    period->addWidget(dtEnd);
    period->addStretch();
    form->addRow(period);
    form->addRow(QStringLiteral("Журнал"), cbInqType);
    form->addRow(QStringLiteral("Категория обращений"), cbCategory);
    form->addRow(QStringLiteral("Село (нас. пункт)"), cbLocation);
    form->addRow(QStringLiteral("Отв. исполнитель"), cbExecutive);
    form->addRow(chbWorkingDays);
    m_form = form;
    auto* users = new QVBoxLayout;
    users->addWidget(lblUsers);
    users->addWidget(chlUsers);
    auto* selectRow = new QHBoxLayout;
    selectRow->addWidget(btnSelectAll);
    selectRow->addStretch();
    users->addLayout(selectRow);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnExecute);
    buttons->addWidget(btnClose);
    auto* main = new QVBoxLayout(this);
    main->addLayout(form);
    main->addLayout(users, 1);
    main->addStretch();
    main->addLayout(buttons);
    setMinimumWidth(460);

    // Unlike activated, currentIndexChanged also fires on setCurrentIndex, so kind changes made in
    // code apply their defaults too.
    connect(cbReportKind, &QComboBox::currentIndexChanged, this, &ReportForm::cbReportKindChange);
    connect(dtStart, &DateBox::editingFinished, this, &ReportForm::dtStartExit);
    connect(dtEnd, &DateBox::editingFinished, this, &ReportForm::dtEndExit);
    connect(btnSelectAll, &QPushButton::clicked, this, &ReportForm::btnSelectAllClick);
    connect(btnExecute, &QPushButton::clicked, this, [this] { guarded(this, [this] { btnExecuteClick(); }); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    FormCreate();
    cbReportKind->setCurrentIndex(TopicSummaryReport);
    cbReportKindChange(TopicSummaryReport);
}

ReportForm::~ReportForm() = default;

void ReportForm::FormCreate()
{
    // Without a data module the place list stays empty.
    if (!m_dm)
        return;
    // A missing place list is said, and the window opens with an empty one.
    guarded(this, [this] {
        QStringList cities;
        const QString path = citiesFile(m_dm->values().baseFolder);
        if (!loadPlaceList(path, &cities))
            throw Error(QStringLiteral("Не удалось прочитать список населённых пунктов %1.").arg(path));
        cbLocation->addItems(cities);
        // No place is preselected, so the request's place stays empty until the clerk picks or
        // types one.
        cbLocation->setCurrentIndex(-1);
        cbLocation->setEditText(QString());
    });
}

void ReportForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // FormShow runs on the first show only, so later shows keep the clerk's choices.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void ReportForm::FormShow()
{
    QStringList names, ids;
    if (m_dm)
        guarded(this, [&] { m_dm->LookupList(0, names, QStringLiteral("hidden = 0"), ids); });
    chlUsers->clear();
    for (const QString& n : names) {
        auto* item = new QListWidgetItem(n, chlUsers);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // ids is prefixed with "0" so a position in cbExecutive, whose entry 0 is Все, indexes
    // m_executiveIds directly. List row i maps to m_executiveIds[i + 1]. For example, with ids {7,
    // 9}, combo index 2 gives 9.
    m_executiveIds = QStringList{QStringLiteral("0")} + ids;
    cbExecutive->clear();
    cbExecutive->addItem(QStringLiteral("Все"));
    cbExecutive->addItems(names);
    cbExecutive->setCurrentIndex(0);
    cbInqType->setCurrentIndex(0);
    dtEnd->setDate(m_today);
    dtStart->setDate(QDate(m_today.year(), 1, 1));
}

void ReportForm::cbReportKindChange(int index)
{
    // The president report preselects category 3, Президентские; every other kind resets the
    // category to Все.
    cbCategory->setCurrentIndex(index == PresidentReport ? 3 : 0);
    const bool executives = index == ExecutivesReport;
    chlUsers->setVisible(executives);
    btnSelectAll->setVisible(executives);
    lblUsers->setVisible(executives);
    cbCategory->setEnabled(!executives);
    // The working-days row is shown for the terms report only.
    m_form->setRowVisible(chbWorkingDays, index == TermsReport);
    // The window's least height follows what is shown only once the layout has seen it; before
    // that the list's height would hold the window tall after leaving the executives report.
    layout()->activate();
    // The height becomes the larger of a fixed base and what the layout needs. The base is 305
    // with the executives list and 199 without it.
    resize(width(), qMax(executives ? 305 : 199, minimumSizeHint().height()));
    // The terms report defaults to the whole year of m_today.
    if (index == TermsReport) {
        const int year = m_today.year();
        dtStart->setDate(QDate(year, 1, 1));
        dtEnd->setDate(QDate(year, 12, 31));
    }
}

// After the start is edited, the end may be no earlier than the day before it: a start on the 10th
// keeps the end from the 9th on. dtEndExit mirrors this by capping the start at the day after the
// end.
void ReportForm::dtStartExit() { dtEnd->setDateRange(dtStart->date().addDays(-1), dtEnd->maximumDate()); }
void ReportForm::dtEndExit() { dtStart->setDateRange(dtStart->minimumDate(), dtEnd->date().addDays(1)); }

void ReportForm::btnSelectAllClick()
{
    for (int i = 0; i < chlUsers->count(); ++i)
        chlUsers->item(i)->setCheckState(Qt::Checked);
}

ReportRequest ReportForm::request() const
{
    ReportRequest r;
    // The combo was filled in kind order from 0, so its index is the report kind.
    r.kind = cbReportKind->currentIndex();
    r.start = dtStart->date();
    r.end = dtEnd->date();
    const int t = cbInqType->currentIndex();
    r.inquiryType = t >= 0 && t < m_kindIds.size() ? m_kindIds[t].toInt() : 0;
    // Category index 0 (Все) and no selection (-1) both give 0.
    r.category = cbCategory->currentIndex() > 0 ? cbCategory->currentIndex() : 0;
    const int e = cbExecutive->currentIndex();
    r.executive = e > 0 && e < m_executiveIds.size() ? m_executiveIds[e].toInt() : 0;
    r.place = cbLocation->currentText();
    // The checkbox counts only for the terms report, even if it was left checked after switching
    // away.
    r.workingDays = r.kind == TermsReport && chbWorkingDays->isChecked();
    // Checked rows are collected for every kind, although the list is shown only for the
    // executives report.
    for (int i = 0; i < chlUsers->count(); ++i)
        if (chlUsers->item(i)->checkState() == Qt::Checked && i + 1 < m_executiveIds.size())
            r.executives << m_executiveIds[i + 1].toInt();
    return r;
}

QString ReportForm::outputFolder() const
{
    return reportOutputFolder(m_dm ? m_dm->values().tempFolder : QString());
}

void ReportForm::openResult(const QString& path)
{
    m_lastFile = path;
    Desktop::instance().openDocumentOrTell(this, path);
}

void ReportForm::btnExecuteClick()
{
    // A refused date is not the period the clerk means: the report waits until it is corrected.
    if (!DateBox::confirmAll(this))
        return;
    if (dtStart->date() > dtEnd->date()) {
        Desktop::instance().message(this, QStringLiteral("Неверный период"),
                                    QStringLiteral("Конечная дата не должна быть меньше начальной"),
                                    Desktop::Icon::Information);
        return;
    }
    if (!m_dm)
        return;
    const ReportRequest r = request();
    // The stat report always writes report.html in the base folder, replacing the previous one.
    // Other kinds get a path from uniqueFilePath in the output folder.
    const QString path = r.kind == StatReport ? m_dm->values().baseFolder + QStringLiteral("/report.html")
                                              : uniqueFilePath(outputFolder(), reportFileName(r));

    QProgressDialog progress(QStringLiteral("Строится отчёт «%1»…").arg(reportKindTitle(r.kind)),
                             QStringLiteral("Отмена"), 0, 1, this);
    progress.setObjectName(QStringLiteral("dlgProgress"));
    progress.setWindowTitle(QStringLiteral("Отчёт"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    // The range starts at 0–1 and the callback resets it. With autoClose or autoReset on, the
    // dialog would hide or reset whenever a step reached the current maximum.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setValue(0);
    Reports reports(m_dm->db(), m_dm->values().baseFolder);
    // processEvents lets the dialog repaint and take a click on Отмена. The callback returns false
    // once the run was cancelled.
    reports.progress = [&progress](int done, int total) {
        progress.setMaximum(total);
        progress.setValue(done);
        QApplication::processEvents();
        return !progress.wasCanceled();
    };
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    try {
        // ReportCancelled ends the run without a message. The texts of Error and std::exception
        // are kept and shown after the cursor and dialog are cleaned up.
        runReport(reports, r, path);
    } catch (const ReportCancelled&) {
    } catch (const Error& e) {
        error = e.text();
    } catch (const std::exception& e) {
        error = QString::fromLocal8Bit(e.what());
    }
    QApplication::restoreOverrideCursor();
    progress.close();
    // What was written is opened, also when the report stopped on the way.
    if (QFile::exists(path) && (r.kind != StatReport || error.isEmpty()))
        openResult(path);
    if (!error.isEmpty())
        Desktop::instance().showError(this, error);
}

} // namespace velmora
