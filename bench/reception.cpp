// The reception under load: C clients at once, each filling and sending the form S times (a fresh
// form page, then the post with a small attachment), against velmora-reception started on free
// loopback ports with its own database. Then the office end's list is read and every inquiry must
// be there once: as many as were answered with a code, no code twice, none lost.
//
//   reception [--clients C] [--each S] [--program PATH]
//
// Defaults: 20 clients, 10 submissions each (200 in all). Prints the wall time, the throughput
// and the median and 95th percentile of one submission (form page plus post). Exits with 3 when
// an inquiry is missing, doubled or refused.

#include "reception/FormClient.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

using velmora::reception::FormClient;

namespace {

// Writes the message to standard error behind a "reception: " prefix and ends the process at once
// with the given code: 2 for command-line errors, 1 otherwise.
[[noreturn]] void fail(const QString& text, int code = 1)
{
    std::fprintf(stderr, "reception: %s\n", text.toUtf8().constData());
    std::exit(code);
}

// Takes the vector by value, so sorting leaves the caller's order alone, and picks the sorted
// element nearest rank p·(n−1), rounded half up. With 200 latencies, p = 0.5 gives index 100 and p
// = 0.95 gives 189.05 + 0.5 → 189; std::min holds a p above 1 to the last element, and an empty
// vector yields 0.
double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int clients = 20;
    int each = 10;
    QString program = QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/velmora-reception")).absoluteFilePath();
    const QStringList args = app.arguments();
    // Options come in pairs, each consuming the next argument as its value; a count that is not a
    // number reads as 0 through toInt and is raised to 1 by qMax.
    for (int i = 1; i < args.size(); ++i) {
        const QString a = args[i];
        // An option in last place fails with code 2 before its name is checked, so an unknown
        // trailing option is reported as lacking a value.
        if (i + 1 >= args.size())
            fail(QStringLiteral("no value for %1").arg(a), 2);
        const QString v = args[++i];
        if (a == QLatin1String("--clients"))
            clients = qMax(1, v.toInt());
        else if (a == QLatin1String("--each"))
            each = qMax(1, v.toInt());
        else if (a == QLatin1String("--program"))
            program = v;
        else
            fail(QStringLiteral("unknown option %1").arg(a), 2);
    }

    QTemporaryDir dir;
    QFile settings(dir.filePath(QStringLiteral("reception.conf")));
    // Every client is 127.0.0.1 and sends at once: no hourly limit, no fill time.
    if (!settings.open(QIODevice::WriteOnly) || settings.write("per_hour = 0\nmin_fill_seconds = 0\n") < 0)
        fail(QStringLiteral("cannot write the settings"));
    settings.close();
    QProcess svc;
    // The database, the attachment folder and the settings all live in the temporary directory,
    // and port 0 on loopback for both listeners lets the system choose free ports, which the
    // service announces on its standard output.
    svc.start(program, {QStringLiteral("--db"), dir.filePath(QStringLiteral("r.db")), QStringLiteral("--files"),
                        dir.filePath(QStringLiteral("files")), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                        QStringLiteral("--office-listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--config"),
                        settings.fileName()});
    QString publicUrl, officeUrl;
    // Each wait allows 10 s for new output. A line split on tabs into exactly two fields supplies
    // a URL in its second field: the first such line is taken as the public URL and the second as
    // the office URL. Other lines are skipped, and 10 s of silence ends the loop.
    while ((publicUrl.isEmpty() || officeUrl.isEmpty()) && svc.waitForReadyRead(10000))
        while (svc.canReadLine()) {
            const QStringList l = QString::fromUtf8(svc.readLine()).trimmed().split(QLatin1Char('\t'));
            if (l.size() == 2)
                (publicUrl.isEmpty() ? publicUrl : officeUrl) = l[1];
        }
    // Testing the office URL alone is enough, because it is filled only after the public one.
    if (officeUrl.isEmpty())
        fail(QStringLiteral("velmora-reception did not start (%1): %2").arg(program, QString::fromUtf8(svc.readAllStandardError())));
    const int port = QUrl(publicUrl).port();

    std::mutex lock;
    std::vector<double> latencies;
    QStringList codes;
    int refused = 0;
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
            for (int s = 0; s < each; ++s) {
                // The clock covers building the client, opening the form page and the post, so one
                // latency is the whole submission.
                const auto t0 = std::chrono::steady_clock::now();
                FormClient f("127.0.0.1", port);
                std::string code;
                if (f.open()) {
                    // The name is unique per submission (client 3's eighth submission ends in 3-7)
                    // and is repeated in the content.
                    const std::string who = "Заявитель " + std::to_string(c) + "-" + std::to_string(s);
                    const auto reply = f.submit({{"fio", who},
                                                 {"email", "bench@example.ru"},
                                                 {"subject", "Нагрузка"},
                                                 {"content", "Текст обращения " + who},
                                                 {"consent", "1"}},
                                                {{"скан.pdf", std::string(20 * 1024, 'p'), "application/pdf"}});
                    // A failed open, a status other than 200, or an empty code from codeOf all
                    // leave code empty and count as refused.
                    if (reply.status == 200)
                        code = FormClient::codeOf(reply.body);
                }
                const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
                std::lock_guard<std::mutex> g(lock);
                latencies.push_back(ms);
                if (code.empty())
                    ++refused;
                else
                    codes << QString::fromStdString(code);
            }
        });
    for (std::thread& t : threads)
        t.join();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    httplib::Client office("127.0.0.1", QUrl(officeUrl).port());
    const auto listed = office.Get(QUrl(officeUrl).path().toStdString());
    // A failed GET leaves an empty object, so no code is listed and the final check fails instead
    // of the program stopping.
    const QJsonObject doc = listed ? QJsonDocument::fromJson(QByteArray::fromStdString(listed->body)).object() : QJsonObject();
    QStringList listedCodes;
    // The code is read from the first line of each inquiry's extra text, as the part after its
    // first ": " up to any second one: "A: K1\nB" gives "K1".
    for (const QJsonValue& v : doc.value(QStringLiteral("inquiries")).toArray())
        listedCodes << v[QStringLiteral("extra")].toString().section(QLatin1Char('\n'), 0, 0).section(QStringLiteral(": "), 1);
    svc.terminate();
    svc.waitForFinished(10000);

    const int total = clients * each;
    // As sets, a code answered twice shrinks unique below total, which the check at the end
    // catches.
    const QSet<QString> unique(codes.cbegin(), codes.cend());
    const QSet<QString> uniqueListed(listedCodes.cbegin(), listedCodes.cend());
    const int files = int(QDir(dir.filePath(QStringLiteral("files"))).entryList(QDir::Files).size());
    std::printf("submissions        %d (%d clients x %d)\n", total, clients, each);
    std::printf("answered with code %lld, refused %d\n", static_cast<long long>(codes.size()), refused);
    std::printf("listed             %lld (distinct %lld), files stored %d\n", static_cast<long long>(listedCodes.size()),
                static_cast<long long>(uniqueListed.size()), files);
    std::printf("wall time          %.2f s, %.1f submissions/s\n", wall, total / wall);
    std::printf("one submission     median %.1f ms, 95th percentile %.1f ms\n", percentile(latencies, 0.5),
                percentile(latencies, 0.95));
    // Success needs no refusals, as many distinct codes as submissions, a list holding each
    // answered code exactly once and nothing else, and one stored file per submission, since every
    // post carried one attachment.
    const bool ok = refused == 0 && unique.size() == total && listedCodes.size() == total && uniqueListed == unique
        && files == total;
    std::printf("stored once        %s\n", ok ? "yes" : "NO");
    return ok ? 0 : 3;
}
