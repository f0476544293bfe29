#pragma once

// velmora-reception started for one test on free loopback ports, with its own database, files
// folder and settings; and the browser that the browser tests drive (tests/reception/browser.py).

#include "support/TestSupport.h"

#include "reception/FormClient.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QUrl>

#include <httplib.h>

namespace velmora::test {

class ReceptionProcess {
public:
    // `settings` is the settings file's text; `officeListen` puts the office end on its own
    // listener, else it answers on the public one under `secretPath`.
    explicit ReceptionProcess(const QString& settings, bool officeListen = true,
                              const QString& secretPath = QStringLiteral("/kanc-7f3a9c1e5b2d4f60/"))
    {
        folder.write(QStringLiteral("reception.conf"), settings.toUtf8());
        QStringList args{QStringLiteral("--db"), db(), QStringLiteral("--files"), files(),
                         QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                         QStringLiteral("--config"), folder.file(QStringLiteral("reception.conf"))};
        if (officeListen)
            args << QStringLiteral("--office-listen") << QStringLiteral("127.0.0.1:0");
        else
            args << QStringLiteral("--office-path") << secretPath;
        m_proc.start(QStringLiteral(VELMORA_BINARY_DIR "/tools/velmora-reception"), args);
        m_proc.setReadChannel(QProcess::StandardOutput);
        if (!m_proc.waitForStarted(10000))
            return;
        QStringList lines;
        while (lines.size() < 2 && m_proc.waitForReadyRead(10000))
            while (m_proc.canReadLine())
                lines << QString::fromUtf8(m_proc.readLine()).trimmed();
        for (const QString& l : lines) {
            const QStringList parts = l.split(QLatin1Char('\t'));
            if (parts.size() == 2 && parts[0] == QStringLiteral("Страницы для граждан"))
                publicUrl = parts[1];
            else if (parts.size() == 2 && parts[0] == QStringLiteral("Вход канцелярии"))
                officeUrl = parts[1];
        }
    }
    ~ReceptionProcess() { stop(); }
    // SIGTERM, as systemd stops it; the exit status.
    int stop()
    {
        if (m_proc.state() == QProcess::NotRunning)
            return m_proc.exitCode();
        m_proc.terminate();
        if (!m_proc.waitForFinished(10000)) {
            m_proc.kill();
            m_proc.waitForFinished(5000);
            return -1;
        }
        return m_proc.exitStatus() == QProcess::NormalExit ? m_proc.exitCode() : -1;
    }
    bool started() const { return !publicUrl.isEmpty() && !officeUrl.isEmpty(); }
    QString log() { return QString::fromUtf8(m_proc.readAllStandardError()); }

    QString db() const { return folder.file(QStringLiteral("reception.db")); }
    QString files() const { return folder.file(QStringLiteral("files")); }
    int publicPort() const { return QUrl(publicUrl).port(); }
    int officePort() const { return QUrl(officeUrl).port(); }
    QString officePath() const { return QUrl(officeUrl).path(); }

    reception::FormClient form() const { return reception::FormClient("127.0.0.1", publicPort()); }
    // The office end's list document.
    QJsonObject list() const
    {
        httplib::Client c("127.0.0.1", officePort());
        const auto res = c.Get(officePath().toStdString());
        return res && res->status == 200 ? QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).object()
                                         : QJsonObject();
    }
    int waiting() const { return list().value(QStringLiteral("count")).toInt(-1); }
    // Every inquiry stored, whatever its state, straight from the database.
    int stored() const
    {
        Database d;
        d.open(db());
        return d.scalar(QStringLiteral("SELECT COUNT(*) FROM inquiries")).toInt();
    }
    int storedFiles() const { return int(QDir(files()).entryList(QDir::Files).size()); }

    TempFolder folder;
    QString publicUrl;
    QString officeUrl;

private:
    QProcess m_proc;
};

// The settings the tests start from: small limits, a quick fill time.
inline QString testSettings(const QString& more = {})
{
    return QStringLiteral("office_name = Государственный архив Тверской области\n"
                          "intro = Напишите нам.\\nОтвет придёт в течение 30 дней.\n"
                          "contacts = 170100, г. Тверь, ул. Советская, д. 1\n"
                          "max_files = 2\nmax_file_kb = 64\nper_hour = 100\nmin_fill_seconds = 0\n")
        + more;
}

// The browser driven by browser.py; `run` answers the snapshots, or why it could not.
struct BrowserRun {
    int code = -1; // 0 ran, 77 no browser here, else a failed step
    QJsonArray snapshots;
    QString error;
};

inline QString browserPython()
{
    // The system's interpreter: it sees Debian's python3-selenium, whatever else is on PATH.
    return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
}

inline BrowserRun runBrowser(const QJsonArray& steps)
{
    BrowserRun r;
    QProcess p;
    // -B: nothing written into the source tree.
    p.start(browserPython(), {QStringLiteral("-B"), sourceDir() + QStringLiteral("/tests/reception/browser.py")});
    if (!p.waitForStarted(10000)) {
        r.code = 77;
        r.error = QStringLiteral("python3 cannot be started");
        return r;
    }
    p.write(QJsonDocument(steps).toJson(QJsonDocument::Compact));
    p.closeWriteChannel();
    if (!p.waitForFinished(240000)) {
        p.kill();
        p.waitForFinished();
        r.error = QStringLiteral("the browser did not finish in time");
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.error = QString::fromUtf8(p.readAllStandardError());
    r.snapshots = QJsonDocument::fromJson(p.readAllStandardOutput()).array();
    return r;
}

// Step builders for browser.py.
inline QJsonObject step(const char* op, const QJsonObject& more = {})
{
    QJsonObject o = more;
    o.insert(QStringLiteral("op"), QLatin1String(op));
    return o;
}
inline QJsonObject visit(const QString& url) { return step("open", {{"url", url}}); }
inline QJsonObject typeIn(const char* field, const QString& text) { return step("type", {{"field", field}, {"text", text}}); }
inline QJsonObject snapshot() { return step("snapshot"); }

} // namespace velmora::test
