#pragma once
// The loopback directory server of examples/, started for one test program
// on a free port and stopped with it.

#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>

class DirectoryServerProcess {
public:
    // Starts the server; false when it did not come up.
    bool Start(const QStringList& extraArguments = {})
    {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(QStringLiteral(TRAWLIK_DIRECTORY_SERVER),
                        QStringList{"--port", "0", "--quiet"} + extraArguments);
        if (!m_process.waitForStarted())
            return false;
        while (!m_process.canReadLine())
            if (!m_process.waitForReadyRead(10000))
                return false;
        const auto match = QRegularExpression(QStringLiteral("^listening on 127\\.0\\.0\\.1:(\\d+)\\n$"))
                               .match(QString::fromLatin1(m_process.readLine()));
        if (!match.hasMatch())
            return false;
        m_port = match.captured(1).toInt();
        return true;
    }

    // Asks the server to end; true when it ended cleanly, with exit code 0.
    bool Stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return false;
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
            return false;
        }
        return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }

    ~DirectoryServerProcess() { Stop(); }

    int Port() const { return m_port; }
    QByteArray Address(const QByteArray& directory) const
    {
        return "http://127.0.0.1:" + QByteArray::number(m_port) + "/" + directory;
    }

    // A directory address on a loopback port that nobody listens on: the port
    // was free a moment ago and is closed again when the probe goes.
    static QByteArray RefusedAddress()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        return "http://127.0.0.1:" + QByteArray::number(probe.serverPort()) + "/katalog";
    }

private:
    QProcess m_process;
    int m_port = 0;
};
