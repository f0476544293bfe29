#pragma once

#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace velmora::test {

// Another program holding a file (the program prints "ready" once it does); started and
// ready when the constructor returns, ended by stop() or the destructor.
class FileHolder {
public:
    FileHolder(const QString& program, const QStringList& args)
    {
        m_process.start(program, args);
        if (!m_process.waitForStarted(5000))
            ADD_FAILURE() << "cannot start " << program.toStdString();
        const QDeadlineTimer deadline(10000);
        while (!m_process.readAllStandardOutput().contains("ready") && !deadline.hasExpired())
            m_process.waitForReadyRead(100);
    }
    // A word processor keeping the document open for writing.
    static QStringList openForWriting(const QString& file)
    {
        return {QStringLiteral("-c"), QStringLiteral("exec 3<>\"$0\"; echo ready; exec sleep 60"), file};
    }
    ~FileHolder() { stop(); }
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(5000);
    }

private:
    QProcess m_process;
};

} // namespace velmora::test
