/*
 * Runs velmora-websvc as a child process for one test, over a JSON file that both the test and the
 * service use. The test writes the list into the file, the service prints its URL as the first
 * line of standard output, and store reads the file back to see what the service left there.
 * webEntry and webList build that list, with defaults that a test can override.
 */
#pragma once

// Starts velmora-websvc on 127.0.0.1 (a free port) over a list file for one test, and stops it.

#include "support/TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

namespace velmora::test {

inline QString webServiceBinary() { return QStringLiteral(VELMORA_BINARY_DIR "/tools/velmora-websvc"); }

// One list entry with every key; `more` overrides or adds keys.
inline QJsonObject webEntry(qint64 id, const QJsonObject& more = {})
{
    QJsonObject o{{"id", id},
                  {"fio", "Соколова Анна Павловна"},
                  {"address", "г. Тверь, ул. Советская, д. 5, кв. 12"},
                  {"email", ""},
                  {"phone", "8 (4822) 33-44-55"},
                  {"subject", "О выдаче архивной справки о стаже"},
                  {"content", "Прошу выдать справку о стаже.|Работала на заводе с 1979 по 1991 год."},
                  {"reg_date", "05.03.2026"},
                  {"extra", ""},
                  {"type", 1},
                  {"smev_id", 0}};
    // Keys in `more` replace the defaults of the same name, and other keys are added.
    for (auto it = more.begin(); it != more.end(); ++it)
        o.insert(it.key(), it.value());
    return o;
}

inline QByteArray webList(const QJsonArray& entries, int count = -1)
{
    // When `count` is negative, the real number of entries is used: three entries give "count":3.
    // Any other value is written as given, even if it does not match.
    return QJsonDocument(QJsonObject{{"count", count < 0 ? int(entries.size()) : count}, {"inquiries", entries}})
        .toJson(QJsonDocument::Compact);
}

class WebService {
public:
    // `file` receives `list` first when it is not empty.
    WebService(const QString& file, const QByteArray& list, const QStringList& options = {}) : m_file(file)
    {
        // The list is written before the start, so the service finds it already in the file.
        if (!list.isEmpty())
            writeList(list);
        m_proc.start(webServiceBinary(),
                     QStringList{QStringLiteral("--file"), file, QStringLiteral("--exit-after"), QStringLiteral("300")}
                         + options);
        // If the process does not start or prints nothing, m_url stays empty.
        if (m_proc.waitForStarted(10000) && m_proc.waitForReadyRead(10000)) {
            m_proc.setReadChannel(QProcess::StandardOutput);
            // The loop waits, up to 5 seconds at a time, until a complete line has arrived.
            while (!m_proc.canReadLine() && m_proc.waitForReadyRead(5000)) {
            }
            m_url = QString::fromUtf8(m_proc.readLine()).trimmed();
        }
    }
    ~WebService() { stop(); }
    void stop()
    {
        // When the process is not running there is nothing to do, so calling stop again, including
        // from the destructor, does nothing.
        if (m_proc.state() != QProcess::NotRunning) {
            m_proc.kill();
            m_proc.waitForFinished(5000);
        }
    }

    QString url() const { return m_url; }
    void writeList(const QByteArray& list) const
    {
        QFile f(m_file);
        if (f.open(QIODevice::WriteOnly))
            f.write(list);
    }
    QJsonObject store() const
    {
        QFile f(m_file);
        // A missing file, or content that is not a JSON object, gives an empty object.
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(f.readAll()).object();
    }
    QJsonArray statuses() const { return store().value("statuses").toArray(); }
    QJsonArray waiting() const { return store().value("inquiries").toArray(); }

private:
    QString m_file;
    QProcess m_proc;
    QString m_url;
};

// A loopback port that nothing listens on: bound once and released.
QString refusedUrl();
// A port of 127.0.0.1 that nothing listens on.
int closedPort();

} // namespace velmora::test
