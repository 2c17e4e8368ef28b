// Host names for the wire: an international host in its IDNA form, one
// without such a form refused before any request, and which numeric
// addresses belong to the user's own machine or network.

#include "net/Failures.h"
#include "net/HostName.h"

#include <QTest>

// Each test takes its rows from the _data slot of the same name. The first two cover both ends of
// AsciiHostAddress, a rewritten address or an exception, and the third covers IsInternalAddress.
class TestHostName : public QObject {
    Q_OBJECT
private slots:
    void asciiHostAddress_data();
    void asciiHostAddress();
    void noIdnaForm_data();
    void noIdnaForm();
    void internalAddress_data();
    void internalAddress();
};

// Addresses as the list and the decoded pages have them: Windows-1250.
void TestHostName::asciiHostAddress_data()
{
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<QByteArray>("expected");

    // Being a QByteArray, this makes the + in the rows below join bytes, so raw high bytes in a
    // path or user name are kept in the expected value.
    const QByteArray idna = "xn--katalog-ty-nbb26grv.pl";
    QTest::newRow("a Polish host") << QByteArray("http://katalog-\xbf\xf3\xb3ty.pl/") << "http://" + idna + "/";
    // The IDNA form comes out in lower case, yet the scheme keeps its capitals: only the host part
    // is rewritten.
    QTest::newRow("in capitals") << QByteArray("HTTP://KATALOG-\xaf\xd3\xa3TY.PL/") << "HTTP://" + idna + "/";
    // The bytes 0xBF, 0xB3 and 0xF3 also occur after the host here, and must come back raw there.
    QTest::newRow("port, path and query stay")
        << QByteArray("http://katalog-\xbf\xf3\xb3ty.pl:8080/szukaj/\xbf?q=\xb3#\xf3")
        << "http://" + idna + ":8080/szukaj/\xbf?q=\xb3#\xf3";
    QTest::newRow("user name stays") << QByteArray("http://j\xf3zef@katalog-\xbf\xf3\xb3ty.pl/")
                                     << "http://j\xf3zef@" + idna + "/";
    QTest::newRow("https") << QByteArray("https://katalog-\xbf\xf3\xb3ty.pl") << "https://" + idna;
    QTest::newRow("scheme-relative") << QByteArray("//katalog-\xbf\xf3\xb3ty.pl/wpis") << "//" + idna + "/wpis";
    // The capitals of Katalog.PL show that a host already in ASCII is not even lower-cased.
    QTest::newRow("an ASCII host is left as written")
        << QByteArray("http://Katalog.PL/\xbf") << QByteArray("http://Katalog.PL/\xbf");
    QTest::newRow("a relative link") << QByteArray("wpis/\xbf\xf3\xb3w.html") << QByteArray("wpis/\xbf\xf3\xb3w.html");
    // The host has the same kind of letters as above, but the scheme is not http or https, so
    // nothing is converted.
    QTest::newRow("no http") << QByteArray("ftp://\xbf\xf3\xb3w.pl/") << QByteArray("ftp://\xbf\xf3\xb3w.pl/");
    // A soft hyphen is dropped by IDNA: the name that remains is the one a
    // browser reaches, and the host rule compares that one.
    QTest::newRow("another directory's name")
        << QByteArray("http://katalog.pl\xad/") << QByteArray("http://katalog.pl/");
}

void TestHostName::asciiHostAddress()
{
    QFETCH(QByteArray, address);
    QFETCH(QByteArray, expected);
    QCOMPARE(QByteArray::fromStdString(net::AsciiHostAddress(address.toStdString())), expected);
}

void TestHostName::noIdnaForm_data()
{
    QTest::addColumn<QByteArray>("address");
    QTest::newRow("a no-break space") << QByteArray("http://katalog\xa0\xbf\xf3\xb3ty.pl/");
    QTest::newRow("an acute accent alone") << QByteArray("http://\xb4.pl/");
    QTest::newRow("a blank between the words") << QByteArray("http://katalog \xbf\xf3\xb3ty.pl/");
    // In Windows-1250 0x85 is the ellipsis, which IDNA mapping turns into three dots, and labels
    // between adjacent dots are empty.
    QTest::newRow("an ellipsis that would make empty labels") << QByteArray("http://a\x85\xbf.pl/");
    QTest::newRow("a number once the soft hyphen goes") << QByteArray("http://127.0.0.1\xad/");
    QTest::newRow("a hexadecimal number") << QByteArray("http://0x7f000001\xad/");
    QTest::newRow("a number as the last label") << QByteArray("http://\xbf\xf3\xb3w.1/");
    QTest::newRow("the control byte of a bad page") << QByteArray("http://\x81.pl/");
}

void TestHostName::noIdnaForm()
{
    QFETCH(QByteArray, address);
    try {
        (void)net::AsciiHostAddress(address.toStdString());
        // QFAIL returns from the test, so an address that is accepted is reported here and never
        // reaches the comparison below.
        QFAIL("no failure");
    } catch (const net::HttpFailure& failure) {
        QCOMPARE(std::string(failure.what()), std::string(net::kInvalidIdnHostText));
    }
}

void TestHostName::internalAddress_data()
{
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<bool>("internal");
    for (const char* address :
         {"127.0.0.1", "127.0.0.2", "10.1.2.3", "172.16.0.1", "172.31.255.255", "192.168.1.1", "169.254.169.254",
          "100.64.0.1", "0.0.0.0", "224.0.0.1", "255.255.255.255", "::1", "::", "fc00::1", "fd12:3456::1", "fe80::1",
          "ff02::1", "::ffff:192.168.0.1", "::ffff:127.0.0.1"})
        QTest::addRow("%s", address) << QByteArray(address) << true;
    // A host name and the empty string are no numeric addresses and give false.
    for (const char* address : {"93.184.216.34", "172.15.255.255", "172.32.0.1", "100.128.0.1", "192.169.0.1",
                                "8.8.8.8", "2a00:1450:4001::1", "::ffff:8.8.8.8", "katalog.pl", ""})
        QTest::addRow("%s", address) << QByteArray(address) << false;
}

void TestHostName::internalAddress()
{
    QFETCH(QByteArray, address);
    QFETCH(bool, internal);
    QCOMPARE(net::IsInternalAddress(address.toStdString()), internal);
}

QTEST_GUILESS_MAIN(TestHostName)
#include "TestHostName.moc"
