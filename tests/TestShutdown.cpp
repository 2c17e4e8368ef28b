#include "Shutdown.h"
#include "Unit1.h"
#include "net/HttpClient.h"
#include "support/WindowTest.h"
#include "toolkit/LabeledEdit.h"
#include "toolkit/ListView.h"

#include <QLineEdit>
#include <QPushButton>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

// Closing the main window in the middle of a run, with every worker waiting
// on the network: the program must end promptly, and no worker may reach the
// window once it is closed. The end of the program cannot be undone, so this
// file holds one test.
class TestShutdown : public WindowTest {
    Q_OBJECT
private slots:
    void closingMidRunEndsEveryWorker();
};

namespace {

// A port that takes connections and never answers: its backlog completes
// them, and nobody ever accepts.
class SilentPort {
public:
    SilentPort()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) != 0
            || ::listen(m_fd, 4096) != 0
            || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            qFatal("cannot open a loopback port");
        m_port = ntohs(address.sin_port);
    }
    ~SilentPort() { ::close(m_fd); }
    int Port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

} // namespace

void TestShutdown::closingMidRunEndsEveryWorker()
{
    constexpr int workers = 500;
    resetRecords();
    net::GlobalInit();
    SilentPort port;

    QByteArray list;
    for (int i = 0; i < workers; ++i)
        list += "http://127.0.0.1:" + QByteArray::number(port.Port()) + "/k" + QByteArray::number(i) + "/\n";
    pickFileWith(list);

    auto form = std::make_unique<TForm1>();
    bool closed = false;
    connect(form.get(), &TForm1::closed, this, [&] { closed = true; });
    form->Wgrajadresy1Click();
    form->LabeledEdit1->SetText("przyklad.pl");
    form->LabeledEdit2->SetText(QString::number(workers));
    form->Button1->click();
    QCOMPARE(form->ActiveWorkerCount, workers);
    // Every worker holds a row and waits for an answer that never comes.
    QTRY_COMPARE_WITH_TIMEOUT(form->Edit1->text(), QString::number(workers - 1), 30000);

    form->close();
    QVERIFY(closed);
    QVERIFY(EndWorkersForExit(std::chrono::seconds(2)));
    for (int row = 0; row < workers; ++row)
        QCOMPARE(form->ListView1->SubItem(row, 0), std::string("Start..."));
    form.reset();
    QVERIFY(errors.isEmpty());
    QVERIFY(messages.isEmpty());
}

TRAWLIK_WINDOW_TEST_MAIN(TestShutdown)
#include "TestShutdown.moc"
