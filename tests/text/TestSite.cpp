// Which site an address belongs to: the one rule of the entry page's check
// and its requests, over the browser's reading of an address.

#include "support/SameSiteCases.h"
#include "text/Site.h"

#include <QTest>

class TestSite : public QObject {
    Q_OBJECT
private slots:
    void sameSite_data();
    void sameSite();
    void browserForms_data();
    void browserForms();
    void portOf_data();
    void portOf();
    void hostKey_data();
    void hostKey();
};

void TestSite::sameSite_data() { testsupport::SameSiteRows(); }

void TestSite::sameSite()
{
    QFETCH(QByteArray, address);
    QFETCH(QByteArray, directory);
    QFETCH(bool, same);
    const auto a = text::SiteOriginOf(address.toStdString());
    const auto d = text::SiteOriginOf(directory.toStdString());
    QVERIFY(d);
    QCOMPARE(a && text::SameSite(*a, *d), same);
}

// One host for a pass's pace: what differs only in the writing of one
// server's name is the same key.
void TestSite::hostKey_data()
{
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<QByteArray>("key"); // empty: no key
    QTest::newRow("plain") << QByteArray("http://katalog.pl/szukaj") << QByteArray("katalog.pl");
    QTest::newRow("letter case") << QByteArray("HTTP://Katalog.PL/szukaj") << QByteArray("katalog.pl");
    QTest::newRow("a final dot") << QByteArray("http://katalog.pl./") << QByteArray("katalog.pl");
    QTest::newRow("www") << QByteArray("http://WWW.katalog.pl/") << QByteArray("katalog.pl");
    QTest::newRow("www with nothing after") << QByteArray("http://www.pl/") << QByteArray("www.pl");
    QTest::newRow("https on its own port") << QByteArray("https://katalog.pl/") << QByteArray("katalog.pl");
    QTest::newRow("the own port written") << QByteArray("http://katalog.pl:80/") << QByteArray("katalog.pl");
    QTest::newRow("another port") << QByteArray("http://katalog.pl:8080/") << QByteArray("katalog.pl:8080");
    QTest::newRow("another port, zeros before")
        << QByteArray("http://katalog.pl:08080/") << QByteArray("katalog.pl:8080");
    QTest::newRow("https on http's port") << QByteArray("https://katalog.pl:80/") << QByteArray("katalog.pl:80");
    QTest::newRow("a user dropped") << QByteArray("http://ja:haslo@katalog.pl/") << QByteArray("katalog.pl");
    QTest::newRow("a subdomain of its own") << QByteArray("http://spis.katalog.pl/") << QByteArray("spis.katalog.pl");
    QTest::newRow("an IPv6 literal") << QByteArray("http://[2001:DB8::1]:81/") << QByteArray("[2001:db8::1]:81");
    QTest::newRow("no scheme") << QByteArray("katalog.pl/szukaj") << QByteArray();
    QTest::newRow("another scheme") << QByteArray("ftp://katalog.pl/") << QByteArray();
    QTest::newRow("a port that is none") << QByteArray("http://katalog.pl:x/") << QByteArray();
}

void TestSite::hostKey()
{
    QFETCH(QByteArray, address);
    QFETCH(QByteArray, key);
    const std::optional<std::string> made = text::HostKeyOf(address.toStdString());
    QCOMPARE(made.has_value(), !key.isEmpty());
    if (made)
        QCOMPARE(QByteArray::fromStdString(*made), key);
}

// What browsers take for an address and libcurl does not: the entry page's
// links are read as a browser reads them.
void TestSite::browserForms_data()
{
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<QByteArray>("scheme"); // empty: no http or https address
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<int>("port");

    QTest::newRow("backslashes") << QByteArray("http:\\\\K.pl\\w") << QByteArray("http") << QByteArray("k.pl") << 80;
    QTest::newRow("three slashes") << QByteArray("https:///k.pl/w") << QByteArray("https") << QByteArray("k.pl") << 443;
    QTest::newRow("blanks around") << QByteArray("  HTTP://k.pl:81  ") << QByteArray("http") << QByteArray("k.pl")
                                   << 81;
    QTest::newRow("an empty port") << QByteArray("http://k.pl:/w") << QByteArray("http") << QByteArray("k.pl") << 80;
    QTest::newRow("a query at once") << QByteArray("http://k.pl?q=1") << QByteArray("http") << QByteArray("k.pl") << 80;
    QTest::newRow("a fragment at once") << QByteArray("http://k.pl:82#a") << QByteArray("http") << QByteArray("k.pl")
                                        << 82;
    QTest::newRow("an IPv6 literal with a user")
        << QByteArray("http://a:b@[2001:DB8::1]:8080/") << QByteArray("http") << QByteArray("[2001:db8::1]") << 8080;
    QTest::newRow("a port too high") << QByteArray("http://k.pl:65536/") << QByteArray() << QByteArray() << 0;
    QTest::newRow("a port that is none") << QByteArray("http://k.pl:8o/") << QByteArray() << QByteArray() << 0;
    QTest::newRow("no host") << QByteArray("http:///") << QByteArray() << QByteArray() << 0;
    QTest::newRow("only a user") << QByteArray("http://ja@/") << QByteArray() << QByteArray() << 0;
    QTest::newRow("another scheme") << QByteArray("javascript://k.pl/") << QByteArray() << QByteArray() << 0;
    QTest::newRow("no scheme") << QByteArray("//k.pl/") << QByteArray() << QByteArray() << 0;
}

void TestSite::browserForms()
{
    QFETCH(QByteArray, address);
    QFETCH(QByteArray, scheme);
    QFETCH(QByteArray, host);
    QFETCH(int, port);
    const auto origin = text::SiteOriginOf(address.toStdString());
    QCOMPARE(origin.has_value(), !scheme.isEmpty());
    if (!origin)
        return;
    QCOMPARE(QByteArray::fromStdString(origin->scheme), scheme);
    QCOMPARE(QByteArray::fromStdString(origin->host), host);
    QCOMPARE(origin->port, port);
}

void TestSite::portOf_data()
{
    QTest::addColumn<QByteArray>("scheme");
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<int>("port"); // -1: no port

    QTest::newRow("http's own") << QByteArray("http") << QByteArray() << 80;
    QTest::newRow("https's own") << QByteArray("HTTPS") << QByteArray() << 443;
    QTest::newRow("written") << QByteArray("https") << QByteArray("8443") << 8443;
    QTest::newRow("leading zeros") << QByteArray("http") << QByteArray("0080") << 80;
    QTest::newRow("the highest") << QByteArray("http") << QByteArray("65535") << 65535;
    QTest::newRow("too high") << QByteArray("http") << QByteArray("65536") << -1;
    QTest::newRow("a sign") << QByteArray("http") << QByteArray("+80") << -1;
    QTest::newRow("a letter after") << QByteArray("http") << QByteArray("80a") << -1;
}

void TestSite::portOf()
{
    QFETCH(QByteArray, scheme);
    QFETCH(QByteArray, written);
    QFETCH(int, port);
    QCOMPARE(text::PortOf(scheme.toStdString(), written.toStdString()).value_or(-1), port);
}

QTEST_APPLESS_MAIN(TestSite)
#include "TestSite.moc"
