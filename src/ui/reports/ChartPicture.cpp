#include "ui/reports/ChartPicture.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QGraphicsScene>
#include <QImageWriter>
#include <QLocale>
#include <QPainter>
#include <QSaveFile>
#include <QSet>

#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSet>
#include <QtCharts/QChartView>
#include <QtCharts/QHorizontalStackedBarSeries>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QPieSeries>
#include <QtCharts/QPieSlice>
#include <QtCharts/QValueAxis>

#include <algorithm>

namespace velmora {

namespace {

constexpr int kShortName = 40;
// Beside a pie the legend has a share of the chart's width only: its names are shorter.
constexpr int kPieLegendName = 28;
// The part of the chart's width the chart component leaves to a legend at its side.
constexpr double kSideLegendShare = 0.4;

QColor pointColour(int i)
{
    static const QRgb base[] = {0x4472c4, 0xed7d31, 0xa5a5a5, 0xffc000, 0x5b9bd5, 0x70ad47, 0x264478, 0x9e480e,
                                0x636363, 0x997300, 0x255e91, 0x43682b, 0xc00000, 0x7030a0, 0x00b0a0, 0xff66cc};
    constexpr int n = int(std::size(base));
    QColor c(base[i % n]);
    // Past the palette, the same hues again, lighter each round.
    return i < n ? c : c.lighter(100 + 25 * (i / n));
}

QString shortName(const QString& name, int size = kShortName)
{
    const QString simple = name.simplified();
    return simple.size() <= size ? simple : simple.left(size - 1).trimmed() + QChar(0x2026);
}

} // namespace

QString chartPointText(const ChartGroup& g)
{
    return g.name + QStringLiteral(" — ") + QString::number(g.count);
}

QChart* makeChart(const QList<ChartGroup>& groups, bool pie)
{
    auto* chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setBackgroundRoundness(0);
    chart->legend()->setShowToolTips(true);
    const int n = int(groups.size());
    // The legend lays its entries out in one line, so at the bottom only a few short ones fit
    // uncut. A pie lists its names and counts beside it; bars need a legend only when there are
    // few: the axis names every bar and each bar shows its count.
    chart->legend()->setAlignment(pie ? Qt::AlignRight : Qt::AlignBottom);
    chart->legend()->setVisible(pie || n <= 4);

    if (pie) {
        auto* series = new QPieSeries;
        series->setPieSize(0.75);
        qint64 total = 0;
        for (const ChartGroup& g : groups)
            total += g.count;
        const QLocale ru(QLocale::Russian);
        QStringList shares;
        for (int i = 0; i < n; ++i) {
            const double share = total > 0 ? 100.0 * double(groups[i].count) / double(total) : 0;
            shares << ru.toString(share, 'f', share < 10 ? 1 : 0) + QStringLiteral(" %");
            auto* slice = series->append(shares.last(), double(groups[i].count));
            slice->setColor(pointColour(i));
            // Only a slice wide enough holds its share inside; labels put outside the thin ones
            // run into each other. Every share is in the legend anyway.
            slice->setLabelVisible(share >= 5);
            slice->setLabelPosition(QPieSlice::LabelInsideHorizontal);
            slice->setLabelColor(pointColour(i).lightness() < 140 ? Qt::white : Qt::black);
        }
        chart->addSeries(series);
        // The legend names the slices with their counts and shares.
        const auto markers = chart->legend()->markers(series);
        for (int i = 0; i < markers.size() && i < n; ++i)
            markers[i]->setLabel(shortName(groups[i].name, kPieLegendName) + QStringLiteral(" — ")
                                 + QString::number(groups[i].count) + QStringLiteral(" (") + shares[i] + QLatin1Char(')'));
        return chart;
    }

    // One set per point, each holding only its own row, so that every bar has its own colour and
    // its own legend entry while the bars stay full height.
    auto* series = new QHorizontalStackedBarSeries;
    series->setBarWidth(0.7);
    QStringList categories;
    QSet<QString> taken;
    qint64 maximum = 0;
    for (int i = 0; i < n; ++i) {
        QString label = shortName(groups[i].name);
        // The axis needs distinct names; two executives may share one.
        for (int k = 2; taken.contains(label); ++k)
            label = shortName(groups[i].name) + QStringLiteral(" (%1)").arg(k);
        taken.insert(label);
        categories << label;
        auto* set = new QBarSet(shortName(groups[i].name) + QStringLiteral(" — ") + QString::number(groups[i].count));
        set->setColor(pointColour(i));
        set->setBorderColor(pointColour(i).darker(130));
        maximum = std::max(maximum, groups[i].count);
        for (int j = 0; j < n; ++j)
            *set << (j == i ? double(groups[i].count) : 0.0);
        series->append(set);
    }
    // A count is written at the base of its bar: light on a dark bar long enough to hold it,
    // dark where it stands on the light bar or runs past a short bar onto the background.
    const auto sets = series->barSets();
    for (int i = 0; i < sets.size(); ++i) {
        const bool holds = maximum > 0 && double(groups[i].count) >= 0.15 * double(maximum);
        sets[i]->setLabelColor(holds && pointColour(i).lightness() < 140 ? Qt::white : Qt::black);
    }
    series->setLabelsVisible(true);
    series->setLabelsFormat(QStringLiteral("@value"));
    series->setLabelsPosition(QAbstractBarSeries::LabelsInsideBase);
    chart->addSeries(series);

    auto* names = new QBarCategoryAxis;
    names->append(categories);
    chart->addAxis(names, Qt::AlignLeft);
    series->attachAxis(names);
    auto* values = new QValueAxis;
    values->setRange(0, double(std::max<qint64>(maximum, 1)) * 1.05);
    chart->addAxis(values, Qt::AlignBottom);
    series->attachAxis(values);
    values->setVisible(false);
    return chart;
}

QSize chartMinimumSize(int groups, bool pie)
{
    // Bars: a row per point and a legend line per few points; a pie grows so its slices stay apart.
    const int legendBelow = groups <= 4 ? 40 : 0;
    if (pie) {
        const int side = std::max(360, 12 * groups + 200);
        return {side + 80 + 300, std::max(side, 22 * groups + 60)};
    }
    return {520, std::max(360, 26 * groups + 60 + legendBelow)};
}

QSize chartMinimumSize(const QChart& chart, int groups, bool pie)
{
    QSize least = chartMinimumSize(groups, pie);
    if (!pie || !chart.legend()->isVisible())
        return least;
    // Wide enough that the legend's share holds its longest entry uncut.
    const QFontMetrics fm(chart.legend()->font());
    int widest = 0;
    for (const QLegendMarker* m : chart.legend()->markers())
        widest = std::max(widest, fm.horizontalAdvance(m->label()));
    const int needed = int(double(widest + 60) / kSideLegendShare);
    least.setWidth(std::max(least.width(), needed));
    return least;
}

QImage renderChart(const QList<ChartGroup>& groups, bool pie, const QSize& size)
{
    QChartView view(makeChart(groups, pie));
    view.setRenderHint(QPainter::Antialiasing);
    view.resize(size);
    view.chart()->resize(size);
    // The view lays the chart out when it is shown; an offscreen grab needs it done by hand.
    view.scene()->setSceneRect(QRectF(QPointF(0, 0), QSizeF(size)));
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    view.scene()->render(&painter, QRectF(QPointF(0, 0), QSizeF(size)), QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

bool saveChartImage(const QImage& image, const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    const QByteArray format = suffix == QLatin1String("png") ? QByteArray("png") : QByteArray("bmp");
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QImageWriter writer(&file, format);
    if (!writer.write(image)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace velmora
