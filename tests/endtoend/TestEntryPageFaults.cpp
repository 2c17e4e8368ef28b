// The check of a found entry's page against the demo server's wpis-
// directories: every kind of page and every hostile one ends with the
// outcome the catalogue names, within the exchange's limits, and an entry
// link that points off the directory costs no request there.

#include "core/Verdict.h"
#include "directory-server/DirectoryServerProcess.h"
#include "directory-server/FaultCatalogue.h"
#include "net/Global.h"
#include "support/Bytes.h"
#include "support/QuickLimits.h"
#include "worker/EntryLinkStep.h"
#include "worker/HttpSearchStep.h"

#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

using testsupport::BytesOf;

namespace {

constexpr std::string_view kDomain = "moja-firma.pl";

// A port that listens and never accepts: a connection that reaches it waits
// in the backlog, where a non-blocking accept finds it afterwards.
class WatchedPort {
public:
    WatchedPort(const char* address, int port)
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in where {};
        where.sin_family = AF_INET;
        where.sin_port = htons(static_cast<std::uint16_t>(port));
        const int one = 1;
        ::setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        m_listening = m_socket >= 0 && ::inet_pton(AF_INET, address, &where.sin_addr) == 1
                      && ::bind(m_socket, reinterpret_cast<const sockaddr*>(&where), sizeof where) == 0
                      && ::listen(m_socket, 16) == 0;
    }
    ~WatchedPort()
    {
        if (m_socket >= 0)
            ::close(m_socket);
    }
    WatchedPort(const WatchedPort&) = delete;
    WatchedPort& operator=(const WatchedPort&) = delete;

    bool Listening() const { return m_listening; }
    bool Reached() const
    {
        const int connection = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            return errno != EAGAIN && errno != EWOULDBLOCK;
        ::close(connection);
        return true;
    }

private:
    int m_socket = -1;
    bool m_listening = false;
};

} // namespace

class TestEntryPageFaults : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void outcomeOfEveryKind_data();
    void outcomeOfEveryKind();

private:
    DirectoryServerProcess m_server;
    std::optional<WatchedPort> m_otherPort;
    std::optional<WatchedPort> m_otherAddress;
};

void TestEntryPageFaults::initTestCase()
{
    net::GlobalInit();
    // The port above the server's is where wpis-inny-port points; another
    // program may hold it, so a server that cannot have it watched gives way
    // to one on another port.
    for (int attempt = 0; attempt < 5 && !m_otherPort; ++attempt) {
        QVERIFY(m_server.Start());
        const int port = m_server.Port();
        m_otherPort.emplace("127.0.0.1", port == 65535 ? 65534 : port + 1);
        m_otherAddress.emplace(std::string(dirserver::kOtherAddress).c_str(), port);
        if (!m_otherPort->Listening() || !m_otherAddress->Listening()) {
            m_otherPort.reset();
            m_otherAddress.reset();
            QVERIFY(m_server.Stop());
        }
    }
    QVERIFY2(m_otherPort, "no port next to the server's was free to watch");
}

void TestEntryPageFaults::cleanupTestCase() { QVERIFY(m_server.Stop()); }

void TestEntryPageFaults::outcomeOfEveryKind_data()
{
    QTest::addColumn<QByteArray>("directory");
    QTest::addColumn<QByteArray>("outcome");
    for (const dirserver::EntryPageDirectory& kind : dirserver::kEntryPageDirectories)
        // A suffix, as a long list gives its rows.
        QTest::newRow(kind.name.data()) << BytesOf(kind.name) + "-1" << BytesOf(kind.outcome);
}

void TestEntryPageFaults::outcomeOfEveryKind()
{
    QFETCH(QByteArray, directory);
    QFETCH(QByteArray, outcome);

    const std::string directoryAddress = (m_server.Address(directory) + "/").toStdString();
    const ExchangeResult results = HttpSearchStep(testsupport::QuickLimits())(directoryAddress, std::string(kDomain));
    QCOMPARE(QByteArray::fromStdString(results.StatusText), QByteArray("HTTP/1.1 200 OK"));
    // The row's verdict, and its link as the row keeps it: the entry link
    // that the check starts from.
    const core::PageEvaluation evaluation = core::EvaluatePage(results.PageText, results.StatusText);
    QCOMPARE(evaluation.verdict, core::Verdict::Found);

    const core::EntryLinkCells cells = HttpEntryLinkStep(testsupport::QuickLimits())(
        {evaluation.link, results.PageAddress, directoryAddress, std::string(kDomain)});
    // Whatever the page, nothing goes off the directory: not to the address
    // and the port that wpis-inny-adres and wpis-inny-port name, which
    // listen all the while.
    QVERIFY2(!m_otherAddress->Reached(), "a request went to another address");
    QVERIFY2(!m_otherPort->Reached(), "a request went to another port");
    QCOMPARE(QByteArray::fromStdString(core::EntryLinkOutcomeText(cells.outcome)), outcome);
}

QTEST_GUILESS_MAIN(TestEntryPageFaults)
#include "TestEntryPageFaults.moc"
