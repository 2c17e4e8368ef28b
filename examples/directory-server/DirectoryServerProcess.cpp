/*
 * Runs the server as a child process: Start launches it on port 0 and learns the actual port from
 * the first line of its output, which Address then builds on. Stop ends it, and the destructor
 * calls Stop.
 */
#include "DirectoryServerProcess.h"

#include <QRegularExpression>

#include <csignal>
#include <sys/prctl.h>

namespace {

constexpr int kStartLimitMs = 10000;
constexpr int kStopLimitMs = 10000;

} // namespace

DirectoryServerProcess::~DirectoryServerProcess() { Stop(); }

bool DirectoryServerProcess::Start(const QStringList& options)
{
    // A crashed test or benchmark leaves no server behind on its port.
    m_process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // Errors go straight to the parent's error output, so the line read below comes from standard
    // output alone.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The server takes the last of repeated options: `options` win.
    m_process.start(QStringLiteral(TRAWLIK_DIRECTORY_SERVER), QStringList {"--port", "0", "--quiet"} + options);
    if (!m_process.waitForStarted(kStartLimitMs))
        return false;
    // Output may arrive in pieces, so wait for a whole line. The time limit applies to each wait,
    // not to their sum.
    while (!m_process.canReadLine())
        if (!m_process.waitForReadyRead(kStartLimitMs))
            return false;
    static const QRegularExpression listening(QStringLiteral("^listening on 127\\.0\\.0\\.1:(\\d+)\\n$"));
    const auto match = listening.match(QString::fromLatin1(m_process.readLine()));
    if (!match.hasMatch())
        return false;
    m_port = match.captured(1).toInt();
    return true;
}

bool DirectoryServerProcess::Stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return false;
    m_process.terminate();
    // A server that had to be killed counts as a failed stop.
    if (!m_process.waitForFinished(kStopLimitMs)) {
        m_process.kill();
        m_process.waitForFinished(kStopLimitMs);
        return false;
    }
    return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
}

QByteArray DirectoryServerProcess::Address(const QByteArray& directory) const
{
    return "http://127.0.0.1:" + QByteArray::number(m_port) + "/" + directory;
}
