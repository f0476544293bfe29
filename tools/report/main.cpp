// Runs any of the report window's reports on a base folder without a window, so that an office
// can schedule its reports and tests can check them.
#include "app/Error.h"
#include "app/Platform.h"
#include "data/journal/ChartCounts.h"
#include "data/DataModule.h"
#include "reports/ChartBook.h"
#include "reports/ReportRun.h"
#include "reports/Reports.h"
#include "ui/reports/ChartPicture.h"

#include <QApplication>
#include <QSize>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>
#include <memory>
#include <optional>

using namespace velmora;

namespace {

// Printed unchanged by --help. The options it lists must stay in line with parse's known and flags
// lists and with each kind's allowed options.
const char* const kHelp =
    "Использование: velmora-report --kind ВИД --from ГГГГ-ММ-ДД --to ГГГГ-ММ-ДД [параметры] --out ФАЙЛ [ПАПКА_БАЗЫ]\n"
    "\n"
    "Строит отчёт окна «Параметры отчёта» по базе в ПАПКЕ_БАЗЫ (по умолчанию — текущая папка)\n"
    "и записывает его в ФАЙЛ, ничего не открывая.\n"
    "\n"
    "  --kind ВИД             номер отчёта 0–8 или его краткое имя:\n"
    "                           stat 0        Статистический (файл .html)\n"
    "                           president 1   Президентский\n"
    "                           topics 2      О темах запросов\n"
    "                           indicators 3  По показателям\n"
    "                           executives 4  По исполнителям\n"
    "                           terms 5       О сроках исполнения\n"
    "                           docs 6        Об использовании документов\n"
    "                           summary 7     Сводный по темам\n"
    "                           paid 8        Платные услуги\n"
    "                           chart         диаграмма окна «Диаграммы» (.png, .bmp или .xlsx)\n"
    "  --from ДАТА            начальная дата периода (ГГГГ-ММ-ДД)\n"
    "  --to ДАТА              конечная дата периода (не раньше начальной)\n"
    "  --inquiry-type ID      вид обращений (журнал); 0 или без параметра — все\n"
    "  --category ID          категория обращений: stat, president\n"
    "  --executive ID         ответственный исполнитель: stat, topics, indicators, terms, docs, summary, paid\n"
    "  --executives ID,ID,... столбцы отчёта executives; без параметра — все видимые пользователи\n"
    "  --place ТЕКСТ          населённый пункт: stat\n"
    "  --working-days         terms: срок в рабочих днях по календарю базы, а не в календарных\n"
    "  --dimension D          chart: в зависимости от чего — 0 вида обращения, 1 темы, 2 результата,\n"
    "                         3 исполнителя, 4 статуса заявителя, 5 категории\n"
    "  --executed             chart: считать исполненные (по дате ответа), а не поступившие\n"
    "  --pie                  chart: круговая диаграмма вместо линейчатой\n"
    "  --size ШxВ             chart: размер рисунка в точках, по умолчанию 800x600\n"
    "  --out ФАЙЛ             куда записать отчёт: .xlsx, для stat — .html; для chart — рисунок .png или .bmp\n"
    "                         либо книга .xlsx с данными диаграммы\n"
    "  --help                 эта справка\n"
    "\n"
    "Код завершения: 0 — отчёт записан, 1 — отчёт не построен, 2 — неверные параметры.\n";

// Thrown by the parsers and caught in main, which prints the text with a pointer to --help and
// exits with code 2.
struct BadArgument {
    QString text;
};

// Writes the UTF-8 bytes directly and flushes each time, so output to stdout and stderr keeps its
// order on a shared terminal.
void print(FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

// Trims first, so " 12 " gives 12. toUInt rejects signs such as "-1", letters and empty text;
// values above 65535 are rejected as well.
int toId(const QString& option, const QString& value)
{
    bool ok = false;
    const uint id = value.trimmed().toUInt(&ok);
    if (!ok || id > 65535)
        throw BadArgument{QStringLiteral("%1: «%2» — не номер (ожидается целое число от 0 до 65535).").arg(option, value)};
    return int(id);
}

// Parses the exact yyyy-MM-dd pattern only; any other shape, or a day that does not exist, gives
// an invalid date and a BadArgument.
QDate toDate(const QString& option, const QString& value)
{
    const QDate d = QDate::fromString(value, QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        throw BadArgument{QStringLiteral("%1: «%2» — не дата (ожидается ГГГГ-ММ-ДД).").arg(option, value)};
    return d;
}

// dimension stays -1 until parseChart sets it; size is the default picture size given in the help.
struct ChartOptions {
    int dimension = -1;
    bool executed = false;
    bool pie = false;
    QSize size{800, 600};
};

// executives is empty when the option was not given, so main then uses every visible user.
// "--executives=," gives a present but empty list instead.
struct Options {
    bool chart = false;
    ChartOptions chartOptions;
    ReportRequest request;
    QString out;
    QString folder;
    std::optional<QList<int>> executives;
    bool help = false;
};

// The chart of the chart window, without one.
Options parseChart(Options& o, const QMap<QString, QString>& given)
{
    // Called by parse once the required options are present; from here on only chart options are
    // allowed.
    o.chart = true;
    // Any option outside this list, such as --working-days or --category, ends parsing with an
    // error that names it.
    static const QStringList uses{"--kind", "--from", "--to", "--out", "--dimension", "--executed", "--pie",
                                  "--inquiry-type", "--size"};
    for (auto it = given.cbegin(); it != given.cend(); ++it)
        if (!uses.contains(it.key()))
            throw BadArgument{QStringLiteral("Параметр %1 не относится к диаграмме.").arg(it.key())};
    if (!given.contains("--dimension"))
        throw BadArgument{QStringLiteral("Не указан параметр --dimension.")};
    ChartOptions& c = o.chartOptions;
    bool ok = false;
    c.dimension = given.value("--dimension").toInt(&ok);
    // Accepts 0 to kChartDimensions - 1 only; text that is not an integer fails through ok.
    if (!ok || c.dimension < 0 || c.dimension >= kChartDimensions)
        throw BadArgument{QStringLiteral("--dimension: «%1» — ожидается число от 0 до 5.").arg(given.value("--dimension"))};
    c.executed = given.contains("--executed");
    c.pie = given.contains("--pie");
    ReportRequest& r = o.request;
    r.start = toDate("--from", given.value("--from"));
    r.end = toDate("--to", given.value("--to"));
    if (r.start > r.end)
        throw BadArgument{QStringLiteral("Конечная дата не должна быть меньше начальной.")};
    if (given.contains("--inquiry-type")) {
        r.inquiryType = toId("--inquiry-type", given.value("--inquiry-type"));
        // As in the window: a chart by kind covers every kind.
        if (c.dimension == ChartByKind && r.inquiryType > 0)
            throw BadArgument{QStringLiteral("--inquiry-type: диаграмма по видам обращений строится по всем видам.")};
    }
    if (given.contains("--size")) {
        // "800X600" is lower-cased and split to ["800", "600"]. "800" alone has one part, so okH
        // stays false; "800x600x1" has three parts and fails the same way.
        const QStringList wh = given.value("--size").toLower().split(u'x');
        bool okW = false, okH = false;
        const int w = wh.value(0).toInt(&okW), h = wh.size() == 2 ? wh.value(1).toInt(&okH) : 0;
        if (!okW || !okH || w < 100 || h < 100 || w > 10000 || h > 10000)
            throw BadArgument{QStringLiteral("--size: «%1» — ожидается ШИРИНАxВЫСОТА от 100 до 10000 точек.")
                                  .arg(given.value("--size"))};
        c.size = QSize(w, h);
    }
    o.out = given.value("--out");
    // The suffix is lower-cased, so "OUT.PNG" is accepted as a picture.
    const QString suffix = QFileInfo(o.out).suffix().toLower();
    if (suffix != QLatin1String("png") && suffix != QLatin1String("bmp") && suffix != QLatin1String("xlsx"))
        throw BadArgument{QStringLiteral("--out: диаграмма записывается в файл .png, .bmp или .xlsx.")};
    // Made absolute so that the path printed on success is complete.
    o.out = QFileInfo(o.out).absoluteFilePath();
    return o;
}

// Accepts "--opt value" and "--opt=value". Flags are accepted only without "=": "--pie=1" is not
// taken as a flag and is then rejected as an unknown option.
Options parse(const QStringList& args)
{
    Options o;
    QMap<QString, QString> given;
    QStringList positional;
    static const QStringList known{"--kind", "--from", "--to", "--inquiry-type", "--category", "--executive",
                                   "--executives", "--place", "--out", "--dimension", "--size"};
    static const QStringList flags{"--executed", "--pie", "--working-days"};
    for (int i = 0; i < args.size(); ++i) {
        QString arg = args[i];
        // Help is recognised only when parsing reaches it: "--bogus --help" reports --bogus
        // instead.
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            o.help = true;
            return o;
        }
        // Any argument not starting with "--", including "-x", is taken as the base folder.
        if (!arg.startsWith(QLatin1String("--"))) {
            positional << arg;
            continue;
        }
        QString value;
        // eq > 0 keeps an argument that begins with "=" as a whole; for "--out=a=b" the first "="
        // splits it, so the value is "a=b".
        const qsizetype eq = arg.indexOf(u'=');
        if (eq > 0) {
            value = arg.mid(eq + 1);
            arg = arg.left(eq);
        }
        if (flags.contains(arg) && eq < 0) {
            if (given.contains(arg))
                throw BadArgument{QStringLiteral("Параметр %1 указан дважды.").arg(arg)};
            given.insert(arg, QString());
            continue;
        }
        if (!known.contains(arg))
            throw BadArgument{QStringLiteral("Неизвестный параметр %1.").arg(arg)};
        // The next argument is taken as the value even if it starts with "--": "--out --kind" sets
        // --out to "--kind".
        if (eq < 0) {
            if (i + 1 >= args.size())
                throw BadArgument{QStringLiteral("У параметра %1 нет значения.").arg(arg)};
            value = args[++i];
        }
        if (given.contains(arg))
            throw BadArgument{QStringLiteral("Параметр %1 указан дважды.").arg(arg)};
        given.insert(arg, value);
    }
    if (positional.size() > 1)
        throw BadArgument{QStringLiteral("Лишний параметр «%1»: папка базы указывается одна.").arg(positional[1])};
    o.folder = positional.isEmpty() ? QDir::currentPath() : positional.first();

    // Checked before the kind is known, so charts and reports both require these four options.
    for (const char* required : {"--kind", "--from", "--to", "--out"})
        if (!given.contains(QLatin1String(required)))
            throw BadArgument{QStringLiteral("Не указан параметр %1.").arg(QLatin1String(required))};

    const QString kindText = given.value("--kind");
    // The chart kind is handled before the numeric parse, so "chart" never reaches
    // reportKindFromName.
    if (kindText == QLatin1String("chart"))
        return parseChart(o, given);
    bool numeric = false;
    int kind = kindText.toInt(&numeric);
    if (!numeric)
        kind = reportKindFromName(kindText);
    // A number is used as given; a name goes through reportKindFromName, and this range check
    // rejects whatever falls outside 0 to kReportKinds - 1.
    if (kind < 0 || kind >= kReportKinds)
        throw BadArgument{QStringLiteral("--kind: неизвестный вид отчёта «%1».").arg(kindText)};
    ReportRequest& r = o.request;
    r.kind = kind;
    r.start = toDate("--from", given.value("--from"));
    r.end = toDate("--to", given.value("--to"));
    if (r.start > r.end)
        throw BadArgument{QStringLiteral("Конечная дата не должна быть меньше начальной.")};

    // Which filters each kind takes, as in the report window.
    QStringList uses{"--inquiry-type"};
    // Every kind not named here takes --executive only, on top of --inquiry-type.
    switch (kind) {
    case StatReport: uses << "--category" << "--executive" << "--place"; break;
    case PresidentReport: uses << "--category"; break;
    case ExecutivesReport: uses << "--executives"; break;
    case TermsReport: uses << "--executive" << "--working-days"; break;
    default: uses << "--executive"; break;
    }
    // A given option that the kind does not take is an error rather than being silently ignored.
    for (auto it = given.cbegin(); it != given.cend(); ++it)
        if (!uses.contains(it.key()) && !QStringList{"--kind", "--from", "--to", "--out"}.contains(it.key()))
            throw BadArgument{QStringLiteral("Параметр %1 не относится к отчёту «%2».").arg(it.key(), reportKindTitle(kind))};

    if (given.contains("--inquiry-type"))
        r.inquiryType = toId("--inquiry-type", given.value("--inquiry-type"));
    if (given.contains("--category"))
        r.category = toId("--category", given.value("--category"));
    if (given.contains("--executive"))
        r.executive = toId("--executive", given.value("--executive"));
    if (given.contains("--place"))
        r.place = given.value("--place");
    // The flag only reaches this point for TermsReport, since the check above rejects it for other
    // kinds.
    r.workingDays = given.contains("--working-days");
    if (given.contains("--executives")) {
        QList<int> ids;
        // Empty parts are skipped: "3,,5" gives [3, 5]. Each part is checked as a number from 0 to
        // 65535.
        for (const QString& part : given.value("--executives").split(u',', Qt::SkipEmptyParts))
            ids << toId("--executives", part);
        o.executives = ids;
    }

    o.out = given.value("--out");
    // The suffix must be .html for the statistical report and .xlsx for every other kind; the
    // comparison ignores case.
    const QString wanted = kind == StatReport ? QStringLiteral("html") : QStringLiteral("xlsx");
    if (QFileInfo(o.out).suffix().compare(wanted, Qt::CaseInsensitive) != 0)
        throw BadArgument{QStringLiteral("--out: отчёт «%1» записывается в файл .%2.").arg(reportKindTitle(kind), wanted)};
    o.out = QFileInfo(o.out).absoluteFilePath();
    return o;
}

} // namespace

// Counts by registration date, or by answer date with --executed. An .xlsx suffix gives a workbook
// titled with the inquiry kind's name, looked up only when a kind above 0 was given; any other
// suffix gives a rendered picture.
void writeChart(DataModule& dm, const Options& o)
{
    const ReportRequest& r = o.request;
    const ChartOptions& c = o.chartOptions;
    const QList<ChartGroup> points =
        CountForChart(dm.db(), r.inquiryType, c.dimension, r.start, r.end, c.executed ? ChartByExecution : ChartByRegistration);
    if (QFileInfo(o.out).suffix().compare(QLatin1String("xlsx"), Qt::CaseInsensitive) == 0) {
        QString kind = QStringLiteral("Все");
        if (r.inquiryType > 0)
            kind = dm.db().scalar(QStringLiteral("SELECT name FROM v_inqtype WHERE id = ?"), {r.inquiryType}).toString();
        chartWorkbook(kind, r.start, r.end, points)->save(o.out);
        return;
    }
    // A picture that cannot be saved throws Error, which main reports with exit code 1.
    if (!saveChartImage(renderChart(points, c.pie, c.size), o.out))
        throw Error(QStringLiteral("Не удалось записать файл %1.").arg(o.out));
}

int main(int argc, char** argv)
{
    // A chart is drawn with the widgets, off any screen; the reports need no more than the core.
    bool chart = false;
    // Looks at the raw arguments before any application object exists, because the choice between
    // QApplication and QCoreApplication has to be made first. Both "--kind=chart" and "--kind
    // chart" are recognised.
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "--kind=chart") == 0 || (qstrcmp(argv[i], "--kind") == 0 && i + 1 < argc && qstrcmp(argv[i + 1], "chart") == 0))
            chart = true;
    // Only sets the platform when none was chosen, so the widgets can draw without a display while
    // a value the user set is kept.
    if (chart && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> app;
    if (chart)
        app = std::make_unique<QApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);
    velmora::platform::useUtf8Codeset();
    Options options;
    try {
        options = parse(app->arguments().mid(1));
    } catch (const BadArgument& e) {
        print(stderr, e.text + QStringLiteral("\nСправка: velmora-report --help\n"));
        return 2;
    }
    if (options.help) {
        print(stdout, QString::fromUtf8(kHelp));
        return 0;
    }
    // A missing folder counts as a bad argument, so the exit code is 2, not 1.
    const QFileInfo folder(options.folder);
    if (!folder.isDir()) {
        print(stderr, QStringLiteral("Папка базы %1 не найдена.\n").arg(options.folder));
        return 2;
    }

    try {
        DataModule dm(folder.absoluteFilePath());
        dm.DataModuleCreate();
        // A failed connection becomes an Error, so the catch below reports it with the database
        // file and the reason.
        if (!dm.isConnected())
            throw Error(QStringLiteral("Не удалось открыть базу данных %1. %2").arg(dm.databaseFile(), dm.connectFailure()));
        if (options.chart) {
            writeChart(dm, options);
            print(stdout, options.out + u'\n');
            return 0;
        }
        ReportRequest request = options.request;
        // Without --executives, the columns are every id that LookupList returns for the filter
        // "hidden = 0"; an explicit list, even an empty one, is used as given.
        if (request.kind == ExecutivesReport) {
            if (options.executives) {
                request.executives = *options.executives;
            } else {
                QStringList names, ids;
                dm.LookupList(0, names, QStringLiteral("hidden = 0"), ids);
                for (const QString& id : ids)
                    request.executives << id.toInt();
            }
        }
        // The base folder path is passed as well as the database.
        Reports reports(dm.db(), folder.absoluteFilePath());
        runReport(reports, request, options.out);
        print(stdout, options.out + u'\n');
        return 0;
    } catch (const Error& e) {
        print(stderr, QStringLiteral("Отчёт не построен: %1\n").arg(e.text()));
        return 1;
    } catch (const std::exception& e) {
        print(stderr, QStringLiteral("Отчёт не построен: %1\n").arg(QString::fromLocal8Bit(e.what())));
        return 1;
    }
}
