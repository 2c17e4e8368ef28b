// The one mapping of a status cell's words, as the history kept them before
// it kept the kind, to what they stand for.

#include "core/ExchangeStatus.h"

#include <QtTest>

// Lets the enum be a column type of its own in addColumn and QFETCH. The macro has to stand
// outside any namespace and ahead of the first use of the type in a table.
Q_DECLARE_METATYPE(core::ExchangeKind)

class TestExchangeStatus : public QObject {
    Q_OBJECT

private slots:
    void kindOfEarlierWords_data();
    void kindOfEarlierWords();
};

void TestExchangeStatus::kindOfEarlierWords_data()
{
    QTest::addColumn<QByteArray>("words"); // Windows-1250, as the cell showed them
    QTest::addColumn<core::ExchangeKind>("kind");
    // The number read out of the words: the HTTP status for an answer, the socket error number for
    // a socket failure, and 0 for the kinds that carry no number.
    QTest::addColumn<int>("code");

    using K = core::ExchangeKind;
    QTest::newRow("answer") << QByteArray("HTTP/1.1 200 OK") << K::Answered << 200;
    QTest::newRow("server error") << QByteArray("HTTP/1.1 503 Service Unavailable") << K::Answered << 503;
    // The code must be found even where the line ends right after it, with no reason phrase.
    QTest::newRow("answer without its reason") << QByteArray("HTTP/1.0 403") << K::Answered << 403;
    QTest::newRow("too many requests") << QByteArray("HTTP/1.1 429 Too Many Requests") << K::Answered << 429;
    // Socket errors 11001 and 111 have kinds of their own, while 104 below stays the general
    // SocketError. The number is kept as the code in all three cases.
    QTest::newRow("host not found") << QByteArray("Socket Error # 11001\r\nHost not found.") << K::HostNotFound
                                    << 11001;
    QTest::newRow("refused") << QByteArray("Socket Error # 111\r\nConnection refused.") << K::ConnectionRefused << 111;
    // The words may break with a bare line feed as well as with CR LF; kind and code come out the
    // same.
    QTest::newRow("refused, one line feed")
        << QByteArray("Socket Error # 111\nConnection refused.") << K::ConnectionRefused << 111;
    QTest::newRow("other socket error") << QByteArray("Socket Error # 104\r\nConnection reset by peer.")
                                        << K::SocketError << 104;
    QTest::newRow("connect limit") << QByteArray("Connect timed out.") << K::ConnectTimeout << 0;
    QTest::newRow("read limit") << QByteArray("Read Timeout") << K::ReadTimeout << 0;
    QTest::newRow("exchange limit") << QByteArray("Exchange Timeout") << K::ExchangeTimeout << 0;
    QTest::newRow("closed") << QByteArray("Connection Closed Gracefully.") << K::Closed << 0;
    // Two different openings, one of the handshake and one of the certificate, lead to the same
    // kind.
    QTest::newRow("TLS handshake") << QByteArray("TLS handshake failed: wrong version number") << K::Tls << 0;
    QTest::newRow("certificate") << QByteArray("SSL certificate problem: self-signed certificate") << K::Tls << 0;
    QTest::newRow("https off") << QByteArray("IOHandler value is not valid") << K::HttpsNotAllowed << 0;
    // The 100000 in these words is a size limit, so it must not turn up as the code.
    QTest::newRow("body too large") << QByteArray("Answer body larger than 100000 bytes.") << K::BodyTooLarge << 0;
    QTest::newRow("header line") << QByteArray("Header line too long.") << K::HeaderLineTooLong << 0;
    QTest::newRow("own network") << QByteArray("Address on the user's own network refused") << K::AddressRefused << 0;
    QTest::newRow("IDN host") << QByteArray("Invalid international host name") << K::InvalidIdnHost << 0;
    QTest::newRow("aborted") << QByteArray("Operation aborted.") << K::Aborted << 0;
    QTest::newRow("out of memory") << QByteArray("Out of memory") << K::OutOfMemory << 0;
    // Each of these texts names its own row. It is passed through "%s" because addRow takes a
    // printf format.
    for (const char* setUp :
         {"libcurl cannot be initialised", "libcurl refused an option of the HTTP client",
          "Cannot create an HTTP client", "Cannot start an HTTP transfer", "The HTTP transfer could not be driven"})
        QTest::addRow("%s", setUp) << QByteArray(setUp) << K::ClientSetUp << 0;
    // These exact words have their own kind, distinct from Other, which takes words that match
    // nothing.
    QTest::newRow("unknown failure") << QByteArray("Unknown failure") << K::Unknown << 0;
    // What no kind matches is a failure in words of its own.
    QTest::newRow("not an http address") << QByteArray("Not an absolute http address: \"\"") << K::Other << 0;
    QTest::newRow("Polish words") << QByteArray("Przekroczono czas oczekiwania na odpowied\x9F") << K::Other << 0;
    // The opening "HTTP/1.1 " is not enough for Answered: without a number after it the words fall
    // to Other with code 0. The same holds for "Socket Error # " in the next row.
    QTest::newRow("status line without a code") << QByteArray("HTTP/1.1 abc") << K::Other << 0;
    QTest::newRow("socket error without a number") << QByteArray("Socket Error # x") << K::Other << 0;
    // Matching heeds case: "Read Timeout" gives ReadTimeout, "read timeout" gives Other.
    QTest::newRow("read limit in lower case") << QByteArray("read timeout") << K::Other << 0;
    // The table's placeholders and no words: nothing reported.
    QTest::newRow("never checked") << QByteArray("---") << K::None << 0;
    QTest::newRow("started") << QByteArray("Start...") << K::None << 0;
    QTest::newRow("no words") << QByteArray() << K::None << 0;
}

void TestExchangeStatus::kindOfEarlierWords()
{
    QFETCH(QByteArray, words);
    QFETCH(core::ExchangeKind, kind);
    QFETCH(int, code);

    // The view borrows the bytes of words, which lives until the slot ends. Its length is passed
    // explicitly, so no terminating NUL is searched for.
    const core::ExchangeStatus status
        = core::ExchangeStatusOfWords(std::string_view(words.constData(), static_cast<std::size_t>(words.size())));
    QCOMPARE(status.kind, kind);
    QCOMPARE(status.code, code);
}

QTEST_APPLESS_MAIN(TestExchangeStatus)
#include "TestExchangeStatus.moc"
