// velmora-web: the web inquiries of the office's site from the command line, for scheduled runs
// and checks. Uses the base folder's Inquiry.ini (WA_URL, proxy, time-outs).

#include "app/Platform.h"
#include "app/Error.h"
#include "data/DataModule.h"
#include "web/WebInquiries.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

namespace {

// Usage text. It goes to stdout for --help and to stderr, with exit code 2, for malformed
// arguments.
const char* kUsage =
    "Использование: velmora-web --list [ПАПКА_БАЗЫ]\n"
    "               velmora-web --update-status [ПАПКА_БАЗЫ]\n"
    "  --list           вывести ожидающие обращения с сайта, по одному в строке:\n"
    "                   номер, дата (ДД.ММ.ГГГГ), заявитель, тема — через табуляцию\n"
    "  --update-status  сообщить сайту результаты зарегистрированных обращений и вывести журнал\n"
    "  --help           эта справка\n"
    "Папка базы по умолчанию — текущая. Код завершения: 0 — успешно, 1 — сервис недоступен,\n"
    "ответил ошибкой или отклонил статус, 2 — неверные аргументы.\n";

// Changes tabs, carriage returns and newlines to blanks one for one, so "a\r\nb" becomes "a  b"
// with two blanks.
QString flat(QString s)
{
    for (QChar& c : s)
        if (c == u'\t' || c == u'\r' || c == u'\n')
            c = u' ';
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    velmora::platform::useUtf8Codeset();
    // Separate UTF-8 streams keep listed rows on stdout and failure messages on stderr.
    QTextStream out(stdout);
    out.setEncoding(QStringConverter::Utf8);
    QTextStream err(stderr);
    err.setEncoding(QStringConverter::Utf8);

    QStringList args = app.arguments().mid(1);
    // --help anywhere in the arguments wins over everything else.
    if (args.contains(QStringLiteral("--help"))) {
        out << QString::fromUtf8(kUsage);
        return 0;
    }
    // Accepts the action first and at most one folder after it. A second argument starting with
    // "--" is rejected rather than taken as a folder.
    if (args.isEmpty() || args.size() > 2
        || (args[0] != QLatin1String("--list") && args[0] != QLatin1String("--update-status"))
        || (args.size() == 2 && args[1].startsWith(QLatin1String("--")))) {
        err << QString::fromUtf8(kUsage);
        return 2;
    }
    const bool list = args[0] == QLatin1String("--list");
    const QString base = args.size() == 2 ? args[1] : QDir::currentPath();
    // A missing folder counts as an argument error (2), not a service failure (1).
    if (!QDir(base).exists()) {
        err << QStringLiteral("Папка базы не найдена: %1\n").arg(base);
        return 2;
    }

    try {
        velmora::DataModule dm(QDir(base).absolutePath());
        // Runs right after construction and before the connection is checked. A failed connection
        // exits with 1 and adds connectFailure's text when there is any.
        dm.DataModuleCreate();
        if (!dm.isConnected()) {
            err << QStringLiteral("Не удалось открыть базу данных в папке %1\n").arg(base);
            if (!dm.connectFailure().isEmpty())
                err << dm.connectFailure() << '\n';
            return 1;
        }
        velmora::WebInquiries site(dm);
        bool noConnection = false;
        // The flag lets --update-status exit with 1 when this signal fired, even if the run's own
        // counters show nothing wrong. The message is flushed at once.
        QObject::connect(&site, &velmora::WebInquiries::webConnectionFailed, [&](const QString& text) {
            noConnection = true;
            err << text << '\n';
            err.flush();
        });
        if (list) {
            if (!site.FetchWebInquiries())
                return 1;
            // Rows come from the site's mtWebInquiry dataset, which the fetch above has just
            // filled.
            velmora::Dataset& w = *site.mtWebInquiry;
            for (int r = 0; r < w.recordCount(); ++r) {
                auto v = [&](const char* f) { return w.valueAt(r, w.field(QLatin1String(f))); };
                // An unparseable reg_date prints an empty date column.
                const QDate d = QDate::fromString(v("reg_date").toString(), Qt::ISODate);
                out << v("web_id").toString() << '\t' << (d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString())
                    << '\t' << flat(v("fio").toString()) << '\t' << flat(v("subject").toString()) << '\n';
            }
            out.flush();
            return 0;
        }
        bool started = false;
        // started stops a newline from being written before the first piece of text, so the
        // journal never begins with an empty line.
        const auto run = site.UpdateWebStatuses([&](const QString& text, bool newLine) {
            if (newLine && started)
                out << '\n';
            started = true;
            out << text;
            out.flush();
        });
        // Ends the last journal line.
        out << '\n';
        out.flush();
        // Exit 0 needs no failed statuses, no connection lost during the run and no
        // webConnectionFailed signal.
        return run.failed == 0 && !run.connectionLost && !noConnection ? 0 : 1;
    } catch (const velmora::Error& e) {
        // Output already written reaches stdout before the error text appears.
        out.flush();
        err << e.text() << '\n';
        return 1;
    }
}
