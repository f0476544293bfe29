/*
 * A dialog that counts the inquiries of a period by one chosen dimension with CountForChart and
 * draws the counts as bars or a pie through makeChart. The counted points live in m_points and
 * feed the chart, its tool tips, the workbook export and, through picture, the saved image.
 * Switching the chart kind redraws the same points without counting again. Each redraw gives the
 * view a fresh QChart and deletes the old one.
 */
#include "ui/reports/ChartForm.h"

#include "data/DataModule.h"
#include "reports/ChartBook.h"
#include "reports/ReportRun.h"
#include "ui/reports/ChartPicture.h"
#include "ui/widgets/DateBox.h"
#include "ui/Desktop.h"
#include "ui/Guard.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QToolTip>
#include <QVBoxLayout>

#include <QtCharts/QAbstractBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QChartView>
#include <QtCharts/QPieSeries>
#include <QtCharts/QPieSlice>

namespace velmora {

namespace {

// Radio button ids equal their positions in items, so checkedId() is the chosen item's index. The
// box comes back through box so the caller can lay it out. items must not be empty, because the
// first button is checked at once.
QButtonGroup* radioGroup(QWidget* parent, const char* name, const QString& title, const QStringList& items,
                         QGroupBox** box)
{
    *box = new QGroupBox(title, parent);
    (*box)->setObjectName(QLatin1String(name));
    auto* group = new QButtonGroup(*box);
    group->setObjectName(QLatin1String(name));
    auto* layout = new QVBoxLayout(*box);
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], *box);
        b->setObjectName(QStringLiteral("%1%2").arg(QLatin1String(name)).arg(i));
        group->addButton(b, i);
        layout->addWidget(b);
    }
    group->button(0)->setChecked(true);
    return group;
}

} // namespace

// An out-of-range currentKind selects the first entry, and an invalid today falls back to the
// system date.
ChartForm::ChartForm(DataModule* dm, const QStringList& kindNames, const QStringList& kindIds, int currentKind,
                     const QDate& today, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_today(today.isValid() ? today : QDate::currentDate()), m_kindIds(kindIds)
{
    setObjectName(QStringLiteral("ChartForm"));
    setWindowTitle(QStringLiteral("Диаграммы"));
    setProperty("helpContext", 1310);

    cbInqType = new QComboBox(this);
    cbInqType->setObjectName(QStringLiteral("cbInqType"));
    cbInqType->addItems(kindNames);
    cbInqType->setCurrentIndex(currentKind >= 0 && currentKind < kindNames.size() ? currentKind : 0);
    cbDependOn = new QComboBox(this);
    cbDependOn->setObjectName(QStringLiteral("cbDependOn"));
    for (int d = 0; d < kChartDimensions; ++d)
        cbDependOn->addItem(chartDimensionTitle(d));
    // No dimension is chosen at start (index -1), so btnShow stays disabled and btnShowClick
    // returns on a negative index.
    cbDependOn->setCurrentIndex(-1);
    cbDependOn->setPlaceholderText(QStringLiteral("выберите признак"));
    dtDateStart = new DateBox(this);
    dtDateStart->setObjectName(QStringLiteral("dtDateStart"));
    dtDateStart->setNullable(false);
    dtDateEnd = new DateBox(this);
    dtDateEnd->setObjectName(QStringLiteral("dtDateEnd"));
    dtDateEnd->setNullable(false);
    QGroupBox *kindBox = nullptr, *dateBox = nullptr;
    rgChartKind = radioGroup(this, "rgChartKind", QStringLiteral("Вид диаграммы"),
                             {QStringLiteral("Линейчатая"), QStringLiteral("Круговая")}, &kindBox);
    rgDate = radioGroup(this, "rgDate", QStringLiteral("Показывать количество"),
                        {QStringLiteral("поступивших"), QStringLiteral("исполненных")}, &dateBox);
    btnShow = new QPushButton(QStringLiteral("Показать"), this);
    btnShow->setObjectName(QStringLiteral("btnShow"));
    btnShow->setDefault(true);
    // Nothing to count by until a dimension is chosen.
    btnShow->setEnabled(false);
    btnShow->setToolTip(QStringLiteral("Выберите, в зависимости от чего строить диаграмму"));
    btnExcel = new QPushButton(QStringLiteral("Передать в Excel"), this);
    btnExcel->setObjectName(QStringLiteral("btnExcel"));
    btnSave = new QPushButton(QStringLiteral("Сохранить в файл"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnCancel = new QPushButton(QStringLiteral("Закрыть"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    Chart1 = new QChartView;
    Chart1->setObjectName(QStringLiteral("Chart1"));
    Chart1->setRenderHint(QPainter::Antialiasing);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("scrChart"));
    m_scroll->setWidgetResizable(true);
    // The scroll area resizes the chart to fill its viewport, so scrollbars appear only when
    // redraw sets a minimum size larger than the viewport.
    m_scroll->setWidget(Chart1);
    // At the window's least size the chart is still a chart, not a strip; beyond, it scrolls.
    m_scroll->setMinimumSize(480, 320);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Вид обращений (Журнал)"), cbInqType);
    form->addRow(QStringLiteral("в зависимости от"), cbDependOn);
    auto* period = new QHBoxLayout;
    period->addWidget(dtDateStart);
    period->addWidget(new QLabel(QStringLiteral("—"), this));
    period->addWidget(dtDateEnd);
    period->addStretch();
    form->addRow(QStringLiteral("Период"), period);
    auto* top = new QHBoxLayout;
    top->addLayout(form, 1);
    top->addWidget(kindBox);
    top->addWidget(dateBox);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnShow);
    buttons->addWidget(btnExcel);
    buttons->addWidget(btnSave);
    buttons->addStretch();
    buttons->addWidget(btnCancel);
    auto* main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addWidget(m_scroll, 1);
    main->addLayout(buttons);
    resize(960, 640);

    // activated fires only on the user's own choice, not on setCurrentIndex. So when one handler
    // corrects the other combo, that combo's handler is not called back.
    connect(cbDependOn, &QComboBox::activated, this, &ChartForm::cbDependOnChange);
    connect(cbInqType, &QComboBox::activated, this, &ChartForm::cbInqTypeChange);
    connect(rgChartKind, &QButtonGroup::idClicked, this, &ChartForm::rgChartKindClick);
    connect(btnShow, &QPushButton::clicked, this, [this] { guarded(this, [this] { btnShowClick(); }); });
    connect(btnExcel, &QPushButton::clicked, this, [this] { guarded(this, [this] { btnExcelClick(); }); });
    connect(btnSave, &QPushButton::clicked, this, [this] { guarded(this, [this] { btnSaveClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    FormCreate();
}

ChartForm::~ChartForm() = default;

void ChartForm::FormCreate()
{
    dtDateStart->setDate(QDate(m_today.year(), 1, 1));
    dtDateEnd->setDate(m_today);
    redraw();
}

bool ChartForm::showsPie() const { return rgChartKind->checkedId() == 1; }

// A chart by kind resets the journal to index 0, which covers all kinds. Results and executives
// are counted by execution (rgDate id 1), and every other dimension by arrival (id 0). Choosing
// any dimension enables btnShow.
void ChartForm::cbDependOnChange(int index)
{
    if (index == ChartByKind && cbInqType->currentIndex() > 0)
        cbInqType->setCurrentIndex(0); // a chart by kind covers all kinds
    rgDate->button(index == ChartByResult || index == ChartByExecutive ? 1 : 0)->setChecked(true);
    btnShow->setEnabled(index >= 0);
    btnShow->setToolTip(QString());
}

// Picking one particular kind while charting by kind moves the dimension to ChartByTopic.
// cbDependOnChange does not run here, so rgDate keeps its current setting.
void ChartForm::cbInqTypeChange(int index)
{
    if (index > 0 && cbDependOn->currentIndex() == ChartByKind)
        cbDependOn->setCurrentIndex(ChartByTopic);
}

// Only redraws the points already counted.
void ChartForm::rgChartKindClick(int index)
{
    rgChartKind->button(index == 1 ? 1 : 0)->setChecked(true);
    redraw();
}

void ChartForm::btnShowClick()
{
    const int dimension = cbDependOn->currentIndex();
    if (dimension < 0)
        return;
    // A refused date is not the period the clerk means: nothing is counted until it is corrected.
    if (!DateBox::confirmAll(this))
        return;
    // Cleared before the period check, so a bad period or a count that throws leaves an empty
    // chart rather than the old result.
    m_points.clear();
    redraw();
    if (dtDateStart->date() > dtDateEnd->date()) {
        Desktop::instance().message(this, QStringLiteral("Неверный период"),
                                    QStringLiteral("Конечная дата не должна быть меньше начальной"),
                                    Desktop::Icon::Information);
        return;
    }
    if (!m_dm)
        return;
    const int t = cbInqType->currentIndex();
    // An index outside m_kindIds counts as kind 0.
    const int kind = t >= 0 && t < m_kindIds.size() ? m_kindIds[t].toInt() : 0;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        m_points = CountForChart(m_dm->db(), kind, dimension, dtDateStart->date(), dtDateEnd->date(),
                                 rgDate->checkedId());
    } catch (...) {
        // The cursor is restored before the exception goes on to the guarded wrapper.
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    redraw();
}

void ChartForm::redraw()
{
    const bool pie = showsPie();
    QChart* chart = makeChart(m_points, pie);
    // Hovering a bar, a slice or a legend entry names the point in full.
    const QList<ChartGroup> points = m_points;
    auto tip = [this, points](bool on, int i) {
        if (on && i >= 0 && i < points.size())
            QToolTip::showText(QCursor::pos(), chartPointText(points[i]), Chart1);
        else
            QToolTip::hideText();
    };
    for (QAbstractSeries* s : chart->series()) {
        if (auto* bars = qobject_cast<QAbstractBarSeries*>(s)) {
            // makeChart gives each point its own bar set, so a set's position is the point's
            // index, just as a slice's position is on a pie.
            connect(bars, &QAbstractBarSeries::hovered, Chart1, [bars, tip](bool on, int, QBarSet* set) {
                tip(on, int(bars->barSets().indexOf(set)));
            });
        } else if (auto* slices = qobject_cast<QPieSeries*>(s)) {
            connect(slices, &QPieSeries::hovered, Chart1, [slices, tip](QPieSlice* slice, bool on) {
                tip(on, int(slices->slices().indexOf(slice)));
            });
        }
    }
    // setChart releases the replaced chart without deleting it. Deleting it here also drops the
    // hover connections of its series.
    QChart* old = Chart1->chart();
    Chart1->setChart(chart);
    delete old;
    // Many points make the chart taller (or wider) than the window; it scrolls then.
    Chart1->setMinimumSize(chartMinimumSize(*chart, int(m_points.size()), pie));
}

// The image has the view's current size, not a fixed one.
QImage ChartForm::picture() const { return Chart1->grab().toImage(); }

QString ChartForm::outputFolder() const
{
    return reportOutputFolder(m_dm ? m_dm->values().tempFolder : QString());
}

// Exports m_points as last counted and counts nothing itself. The path is stored in m_lastWorkbook
// before the file is opened.
void ChartForm::btnExcelClick()
{
    if (!DateBox::confirmAll(this))
        return;
    auto book = chartWorkbook(cbInqType->currentText(), dtDateStart->date(), dtDateEnd->date(), m_points);
    const QString path = uniqueFilePath(outputFolder(), chartWorkbookName(dtDateStart->date(), dtDateEnd->date()));
    book->save(path);
    m_lastWorkbook = path;
    Desktop::instance().openDocumentOrTell(this, path);
}

void ChartForm::btnSaveClick()
{
    Desktop& desktop = Desktop::instance();
    const QString start = (m_dm ? m_dm->values().baseFolder : QDir::currentPath()) + QStringLiteral("/Диаграмма.bmp");
    const QString path = desktop.chooseSaveFile(this, QStringLiteral("Сохранить диаграмму"), start,
                                                QStringLiteral("Растровые изображения (*.bmp);;Изображения PNG (*.png)"));
    if (path.isEmpty())
        return;
    QString target = path;
    // Any other suffix gets .bmp appended, so Диаграмма.jpg becomes Диаграмма.jpg.bmp and a bare
    // name gets .bmp. saveChartImage then picks the format from that suffix.
    const QString suffix = QFileInfo(target).suffix().toLower();
    if (suffix != QLatin1String("bmp") && suffix != QLatin1String("png"))
        target += QStringLiteral(".bmp");
    if (!saveChartImage(picture(), target)) {
        desktop.message(this, QStringLiteral("Ошибка"),
                        QStringLiteral("Не удалось сохранить файл в указанную Вами папку. Возможно, недостаточно места на диске."),
                        Desktop::Icon::Error);
        return;
    }
    desktop.showInFolder(target);
}

} // namespace velmora
