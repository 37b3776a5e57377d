#pragma once

// The command line run as a process of its own (the tests' cli_runner, given as CLI_RUNNER),
// for tests where two processes share one data folder. Waiting spins the test's event loop,
// so a sandbox served in the test process keeps answering.
#include <QProcess>
#include <QTest>

class CliProcess final
{
public:
    void start(const QString &dataDir, const QStringList &arguments)
    {
        m_process.start(
            QStringLiteral(CLI_RUNNER),
            QStringList{QStringLiteral("--data-dir"), dataDir, QStringLiteral("--quiet")} +
                arguments);
        QVERIFY(m_process.waitForStarted(5000));
        m_pid = m_process.processId(); // gone once it ended
    }

    // False when it did not end in `timeoutMs`.
    bool waitForEnd(int timeoutMs = 30000)
    {
        if (!QTest::qWaitFor([this] { return m_process.state() == QProcess::NotRunning; },
                             timeoutMs))
            return false;
        m_out = QString::fromUtf8(m_process.readAllStandardOutput());
        m_err = QString::fromUtf8(m_process.readAllStandardError());
        return true;
    }

    qint64 pid() const { return m_pid; }
    int exitCode() const
    {
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    QString out() const { return m_out; }
    QString err() const { return m_err; }

private:
    QProcess m_process;
    qint64 m_pid = 0;
    QString m_out;
    QString m_err;
};
