#pragma once
// The cases of the one same-site rule (text::SameSite), read by either
// reader of an address: the browser's way (text::SiteOriginOf), for the
// entry page's links, and libcurl's (net::OriginOf), for its requests. Both
// must give every row the same answer.

#include <QByteArray>
#include <QTest>

namespace testsupport {

inline void SameSiteRows()
{
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<QByteArray>("directory");
    QTest::addColumn<bool>("same");

    const auto row = [](const char* name, const char* address, const char* directory, bool same) {
        QTest::newRow(name) << QByteArray(address) << QByteArray(directory) << same;
    };
    row("same host", "http://k.pl/wpis/1", "http://k.pl/", true);
    row("www. on the entry", "http://www.k.pl/w", "http://k.pl/", true);
    row("www. on the directory", "http://k.pl/w", "http://www.k.pl/", true);
    row("www. on both", "http://www.k.pl/w", "http://www.k.pl/", true);
    row("WWW. in capitals", "http://WWW.K.PL/w", "http://k.pl/", true);
    row("www. before one label", "http://www.pl/w", "http://pl/", false);
    row("www. alone", "http://www./w", "http://k.pl/", false);
    row("www. twice", "http://www.www.k.pl/w", "http://k.pl/", false);
    row("letter case", "http://K.PL/w", "http://k.pl/", true);
    row("a final dot", "http://k.pl./w", "http://k.pl/", true);
    row("a final dot on the directory", "http://www.k.pl/w", "http://k.pl./", true);
    row("https on its own port", "https://k.pl/w", "http://k.pl/", true);
    row("https's own port written", "https://k.pl:443/w", "http://k.pl:80/", true);
    row("the same port written", "http://k.pl:80/w", "http://k.pl/", true);
    row("another port", "http://k.pl:8080/w", "http://k.pl/", false);
    row("another port on the directory", "http://k.pl/w", "http://k.pl:8080/", false);
    row("the same other port", "http://www.k.pl:8080/w", "http://k.pl:8080/", true);
    row("the same other port over https", "https://k.pl:8080/w", "http://k.pl:8080/", true);
    row("http on https's port", "http://k.pl:443/w", "http://k.pl/", false);
    row("a user and password", "http://ja:tajne@k.pl/w", "http://k.pl/", true);
    row("a user name that looks like the host", "http://k.pl@obcy.pl/w", "http://k.pl/", false);
    row("a subdomain", "http://wpisy.k.pl/w", "http://k.pl/", false);
    row("a longer name", "http://xk.pl/w", "http://k.pl/", false);
    row("an address on the user's network", "http://192.168.1.1/w", "http://k.pl/", false);
    row("another loopback address", "http://127.0.0.2:81/", "http://127.0.0.1:81/", false);
    row("the same loopback address", "http://127.0.0.1:81/w", "http://127.0.0.1:81/", true);
    row("an IPv6 literal", "http://[::1]:81/w", "http://[::1]:81/", true);
    row("an IPv6 literal on another port", "http://[::1]:82/w", "http://[::1]:81/", false);
    row("another IPv6 literal", "http://[::2]:81/w", "http://[::1]:81/", false);
    row("no http", "ftp://k.pl/w", "http://k.pl/", false);
}

} // namespace testsupport
