// Resolving a Location value against the address it came from.

#include "net/Url.h"
#include "support/Bytes.h"

#include <QTest>

using testsupport::BytesOf;

// Needs neither a server nor an event loop: each row is one call on two strings.
class TestUrl : public QObject {
    Q_OBJECT
private slots:
    void resolveReference_data();
    void resolveReference();
};

void TestUrl::resolveReference_data()
{
    QTest::addColumn<QByteArray>("base");
    QTest::addColumn<QByteArray>("reference");
    QTest::addColumn<bool>("resolves");
    QTest::addColumn<QByteArray>("expected");
    // Its directory is /katalog/, its last segment szukaj.php; the relative rows below replace the
    // segment and keep the directory.
    const QByteArray base = "http://katalog.pl/katalog/szukaj.php?x=1";
    QTest::newRow("absolute path") << base << QByteArray("/wyniki/a.html") << true
                                   << QByteArray("http://katalog.pl/wyniki/a.html");
    QTest::newRow("relative to the directory")
        << base << QByteArray("wyniki.php?q=2") << true << QByteArray("http://katalog.pl/katalog/wyniki.php?q=2");
    QTest::newRow("dot dot") << base << QByteArray("../wyniki/a.html") << true
                             << QByteArray("http://katalog.pl/wyniki/a.html");
    // Only one directory can be left; the two further steps up are dropped at the root and are no
    // error.
    QTest::newRow("dot dot above the root")
        << base << QByteArray("../../../a") << true << QByteArray("http://katalog.pl/a");
    // From /katalog/ the path is a/./b/../c: the single dot vanishes and b is taken back by the
    // dots after it, leaving a/c.
    QTest::newRow("dot segments inside") << base << QByteArray("a/./b/../c") << true
                                         << QByteArray("http://katalog.pl/katalog/a/c");
    // The path stays whole, file name included, and the new query replaces x=1.
    QTest::newRow("query only") << base << QByteArray("?page=2") << true
                                << QByteArray("http://katalog.pl/katalog/szukaj.php?page=2");
    QTest::newRow("other host") << base << QByteArray("http://inny.pl/z") << true << QByteArray("http://inny.pl/z");
    // Only the scheme comes from the base here.
    QTest::newRow("scheme-relative") << base << QByteArray("//inny.pl/z") << true << QByteArray("http://inny.pl/z");
    QTest::newRow("port kept") << QByteArray("http://127.0.0.1:8080/a/b") << QByteArray("c") << true
                               << QByteArray("http://127.0.0.1:8080/a/c");
    QTest::newRow("blank encoded") << base << QByteArray("/moja strona") << true
                                   << QByteArray("http://katalog.pl/moja%20strona");
    QTest::newRow("base without scheme") << QByteArray("katalog.pl/x") << QByteArray("/y") << false << QByteArray();
    // A scheme begins with a letter: anything else before a colon is a path.
    QTest::newRow("not a scheme: digit first")
        << base << QByteArray("1x://inny.pl/") << true << QByteArray("http://katalog.pl/katalog/1x://inny.pl/");
    // An unfamiliar scheme still makes the reference absolute, so the base plays no part in the
    // result.
    QTest::newRow("scheme with digits") << base << QByteArray("x1://inny.pl/") << true << QByteArray("x1://inny.pl/");
    // The base is held to the same rule, even when the reference is empty.
    QTest::newRow("base scheme not a scheme")
        << QByteArray(".1x://inny.pl/") << QByteArray("") << false << QByteArray();
    // %7F stands for a control character, which cannot be part of a host name.
    QTest::newRow("host escape the client cannot use") << base << QByteArray("//%7F/") << false << QByteArray();
}

void TestUrl::resolveReference()
{
    QFETCH(QByteArray, base);
    QFETCH(QByteArray, reference);
    QFETCH(bool, resolves);
    QFETCH(QByteArray, expected);
    const auto resolved = net::ResolveReference(base.toStdString(), reference.toStdString());
    // Whether there is a result is compared first; where none is due, `expected` stays unused.
    QCOMPARE(resolved.has_value(), resolves);
    if (resolved)
        QCOMPARE(BytesOf(*resolved), expected);
}

QTEST_APPLESS_MAIN(TestUrl)
#include "TestUrl.moc"
