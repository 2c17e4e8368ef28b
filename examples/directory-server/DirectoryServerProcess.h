#pragma once
// The directory server of this folder as a child process, for the tests, the
// benchmarks and the screenshots: started on a loopback port, awaited until
// it listens, and ended with its owner. The one place that knows how the
// server is started and how it tells where it listens.

#include <QByteArray>
#include <QProcess>
#include <QStringList>

class DirectoryServerProcess {
public:
    DirectoryServerProcess() = default;
    ~DirectoryServerProcess();
    DirectoryServerProcess(const DirectoryServerProcess&) = delete;
    DirectoryServerProcess& operator=(const DirectoryServerProcess&) = delete;

    // Starts the server with its request log off and on a free port, unless
    // `options` (the server's own command-line options) name a port. False
    // when it did not come up.
    bool Start(const QStringList& options = {});
    // Asks the server to end; true when it ended cleanly, with exit code 0.
    bool Stop();

    int Port() const { return m_port; }
    qint64 Pid() const { return m_process.processId(); }
    // "http://127.0.0.1:<port>/<directory>"
    QByteArray Address(const QByteArray& directory) const;

private:
    QProcess m_process;
    int m_port = 0;
};
