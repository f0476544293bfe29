/*
 * Builds the change-log dialog: a row of filter fields over a seven-column table of history
 * events, with export and integrity-check buttons. Every filter change runs applyFilter.
 * applyFilter asks condition() to turn the current filter values into a WHERE fragment with
 * numbered bound parameters, reads the matching events and fills the table in the reverse of the
 * order history::read returns them. Export rebuilds the same condition at the moment of the click,
 * so the workbook follows the filters and the same reversed order. Each database access runs
 * inside guarded, so a failure is shown and the dialog stays open.
 */
#include "ui/history/ChangeLogForm.h"

#include "data/history/ChangeHistory.h"
#include "data/DataModule.h"
#include "data/history/HistoryText.h"
#include "reports/HistoryExport.h"
#include "reports/ReportRun.h"
#include "ui/widgets/DateBox.h"
#include "ui/Desktop.h"
#include "ui/Guard.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace velmora {

namespace {

// A label tied to `buddy` through setBuddy and owned by `parent`, so the layout only places it.
QLabel* label(const QString& text, QWidget* buddy, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setBuddy(buddy);
    return l;
}

} // namespace

ChangeLogForm::ChangeLogForm(DataModule* dm, QWidget* parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("ChangeLogForm"));
    setWindowTitle(QStringLiteral("Журнал изменений"));
    // F1 on this dialog, or on any child without a context of its own, opens help page 1340, since
    // HelpWindow::contextOf walks up the parents.
    setProperty("helpContext", 1340);
    // Drops the title-bar "?" button; help is reached through F1.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(1100, 600);

    dFrom = new DateBox(this);
    dFrom->setObjectName(QStringLiteral("dFrom"));
    dTo = new DateBox(this);
    dTo->setObjectName(QStringLiteral("dTo"));
    cbUser = new QComboBox(this);
    cbUser->setObjectName(QStringLiteral("cbUser"));
    cbUser->setMinimumContentsLength(24);
    cbAction = new QComboBox(this);
    cbAction->setObjectName(QStringLiteral("cbAction"));
    edRegNum = new QLineEdit(this);
    edRegNum->setObjectName(QStringLiteral("edRegNum"));
    edRegNum->setClearButtonEnabled(true);
    edRegNum->setPlaceholderText(QStringLiteral("например, С12"));

    // Users as recorded, so the names of those since removed stay selectable.
    cbUser->addItem(QStringLiteral("Все"));
    // If the query fails, the error is shown and the list keeps only "Все"; the constructor still
    // goes on.
    guarded(this, [&] {
        for (const QVariantList& r :
             m_dm->db().rows(QStringLiteral("SELECT DISTINCT user_name FROM history ORDER BY user_name")))
            cbUser->addItem(r.value(0).toString());
    });
    // As with users, index 0 is "Все"; each later item carries the action code as its data, and
    // condition() filters on that code, not on the displayed name.
    cbAction->addItem(QStringLiteral("Все"));
    for (const QString& a : HistoryText::actions())
        cbAction->addItem(HistoryText::actionName(a), a);

    auto* filters = new QGridLayout;
    filters->addWidget(label(QStringLiteral("Период с"), dFrom, this), 0, 0);
    filters->addWidget(dFrom, 0, 1);
    filters->addWidget(label(QStringLiteral("по"), dTo, this), 0, 2);
    filters->addWidget(dTo, 0, 3);
    filters->addWidget(label(QStringLiteral("Пользователь"), cbUser, this), 0, 4);
    filters->addWidget(cbUser, 0, 5);
    filters->addWidget(label(QStringLiteral("Событие"), cbAction, this), 0, 6);
    filters->addWidget(cbAction, 0, 7);
    filters->addWidget(label(QStringLiteral("Рег. №"), edRegNum, this), 0, 8);
    filters->addWidget(edRegNum, 0, 9);
    // The empty stretching column 10 keeps the filter fields packed to the left when the dialog
    // widens.
    filters->setColumnStretch(10, 1);

    // Seven columns; the cell loop in applyFilter and the minimum width set on column 6 rely on
    // this count and order.
    grHistory = new QTableWidget(0, 7, this);
    grHistory->setObjectName(QStringLiteral("grHistory"));
    grHistory->setHorizontalHeaderLabels({QStringLiteral("№"), QStringLiteral("Дата и время"), QStringLiteral("Пользователь"),
                                          QStringLiteral("Событие"), QStringLiteral("Год"), QStringLiteral("Рег. №"),
                                          QStringLiteral("Описание")});
    grHistory->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grHistory->setSelectionBehavior(QAbstractItemView::SelectRows);
    grHistory->setWordWrap(true);
    grHistory->verticalHeader()->hide();
    grHistory->horizontalHeader()->setStretchLastSection(true);

    lblCount = new QLabel(this);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    btnExport = new QPushButton(QStringLiteral("Экспорт..."), this);
    btnExport->setObjectName(QStringLiteral("btnExport"));
    btnVerify = new QPushButton(QStringLiteral("Проверить целостность"), this);
    btnVerify->setObjectName(QStringLiteral("btnVerify"));
    btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lblCount);
    buttons->addStretch();
    buttons->addWidget(btnExport);
    buttons->addWidget(btnVerify);
    buttons->addWidget(btnClose);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(grHistory);
    layout->addLayout(buttons);

    connect(dFrom, &DateBox::dateChanged, this, &ChangeLogForm::applyFilter);
    connect(dTo, &DateBox::dateChanged, this, &ChangeLogForm::applyFilter);
    connect(cbUser, &QComboBox::currentIndexChanged, this, &ChangeLogForm::applyFilter);
    connect(cbAction, &QComboBox::currentIndexChanged, this, &ChangeLogForm::applyFilter);
    // The registration number filters on Enter or on leaving the field, not on every keystroke.
    connect(edRegNum, &QLineEdit::editingFinished, this, &ChangeLogForm::applyFilter);
    connect(btnExport, &QPushButton::clicked, this, &ChangeLogForm::btnExportClick);
    connect(btnVerify, &QPushButton::clicked, this, &ChangeLogForm::btnVerifyClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    // Fills the table once with whatever values the filters start with.
    applyFilter();
}

namespace {

// The filter's condition: fixed fragments, every value bound.
QString condition(const ChangeLogForm& f, QVariantList& params)
{
    QStringList parts;
    // The value is appended before the fragment is formatted, so each placeholder gets its 1-based
    // position: From and User set give "happened >= ?1 AND user_name = ?2" with params [from,
    // user].
    auto add = [&](const QString& fragment, const QVariant& value) {
        params << value;
        parts << fragment.arg(params.size());
    };
    if (f.dFrom->date().isValid())
        add(QStringLiteral("happened >= ?%1"), f.dFrom->date().toString(QStringLiteral("yyyy-MM-dd")));
    // The upper bound is the day after To, exclusive, so events at any time on the To day itself
    // still pass.
    if (f.dTo->date().isValid())
        add(QStringLiteral("happened < ?%1"), f.dTo->date().addDays(1).toString(QStringLiteral("yyyy-MM-dd")));
    if (f.cbUser->currentIndex() > 0)
        add(QStringLiteral("user_name = ?%1"), f.cbUser->currentText());
    if (f.cbAction->currentIndex() > 0)
        add(QStringLiteral("action = ?%1"), f.cbAction->currentData().toString());
    // Whitespace-only input counts as empty; otherwise the trimmed text must match reg_num
    // exactly.
    if (!f.edRegNum->text().trimmed().isEmpty())
        add(QStringLiteral("reg_num = ?%1"), f.edRegNum->text().trimmed());
    // With nothing set, the result is an empty string.
    return parts.join(QStringLiteral(" AND "));
}

} // namespace

void ChangeLogForm::applyFilter()
{
    guarded(this, [&] {
        QVariantList params;
        const QString where = condition(*this, params);
        Database& db = m_dm->db();
        const auto events = history::read(db, where, params);
        const HistoryText text(db);
        // Dropping all rows first discards every old item, so the resize that follows starts from
        // empty rows and no cell from an earlier filter stays behind.
        grHistory->setRowCount(0);
        grHistory->setRowCount(int(events.size()));
        int row = 0;
        // Walks from the last event to the first while the row index counts up, so the table holds
        // the events in the reverse of history::read's order.
        for (auto e = events.rbegin(); e != events.rend(); ++e, ++row) {
            const QString cells[] = {QString::number(e->id), HistoryText::when(*e), e->userName,
                                     HistoryText::actionName(e->action), QString::number(e->year), e->regNum,
                                     text.what(*e)};
            // Seven cells per row, matching the cells array and the table's column count.
            for (int c = 0; c < 7; ++c)
                grHistory->setItem(row, c, new QTableWidgetItem(cells[c]));
        }
        grHistory->resizeColumnsToContents();
        // The description column gets at least 300 px even when its texts are short, because
        // resizing to contents alone could shrink it.
        grHistory->setColumnWidth(6, qMax(grHistory->columnWidth(6), 300));
        // The count is the number of events read, which equals the rows in the table.
        lblCount->setText(QStringLiteral("Событий: %1").arg(events.size()));
    });
}

void ChangeLogForm::btnExportClick()
{
    // The workbook goes into the report folder under the temp folder, named with the data module's
    // today in dd.MM.yyyy form.
    const QString path = uniqueFilePath(reportOutputFolder(m_dm->values().tempFolder),
                                        QStringLiteral("Журнал изменений %1.xlsx")
                                            .arg(m_dm->today().toString(QStringLiteral("dd.MM.yyyy"))));
    // `written` is guarded's result, so the file is opened only when the export finished without
    // an error.
    const bool written = guarded(this, [&] {
        QVariantList params;
        const QString where = condition(*this, params);
        Database& db = m_dm->db();
        auto events = history::read(db, where, params);
        // Reversed in the same way as the table, so the workbook rows follow the on-screen order.
        std::reverse(events.begin(), events.end());
        // The chain's head from history::head goes into the workbook along with the events.
        ExportHistory(events, HistoryText(db), history::head(db), path);
    });
    if (written)
        Desktop::instance().openDocumentOrTell(this, path);
}

void ChangeLogForm::btnVerifyClick()
{
    guarded(this, [&] {
        // A result with ok false is shown with a warning icon, otherwise as information; an
        // exception thrown during the check is reported by guarded instead.
        const history::Check c = history::verify(m_dm->db());
        Desktop::instance().message(this, QStringLiteral("Проверка целостности"), c.message,
                                    c.ok ? Desktop::Icon::Information : Desktop::Icon::Warning);
    });
}

} // namespace velmora
