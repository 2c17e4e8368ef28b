// Reading an answer's head as libcurl hands it over: the status code, the
// fields the client looks at, and whether the head came whole.

#include "net/AnswerHead.h"
#include "support/Bytes.h"

#include <QTest>

using testsupport::BytesOf;

class TestAnswerHead : public QObject {
    Q_OBJECT
private slots:
    void statusCode_data();
    void statusCode();
    void answerHead_data();
    void answerHead();
};

void TestAnswerHead::statusCode_data()
{
    QTest::addColumn<QByteArray>("statusLine");
    QTest::addColumn<int>("expected");
    QTest::newRow("200") << QByteArray("HTTP/1.1 200 OK") << 200;
    QTest::newRow("302 of 1.0") << QByteArray("HTTP/1.0 302 Found") << 302;
    QTest::newRow("no reason phrase") << QByteArray("HTTP/1.1 404") << 404;
    QTest::newRow("reason of several words") << QByteArray("HTTP/1.1 500 Internal Server Error") << 500;
    QTest::newRow("leading zero") << QByteArray("HTTP/1.1 0200 OK") << 200;
    QTest::newRow("letters") << QByteArray("HTTP/1.1 abc OK") << -1;
    QTest::newRow("digits then letter") << QByteArray("HTTP/1.1 20x OK") << -1;
    QTest::newRow("sign") << QByteArray("HTTP/1.1 +200 OK") << -1;
    QTest::newRow("two blanks") << QByteArray("HTTP/1.1  200 OK") << -1;
    QTest::newRow("single field") << QByteArray("HTTP/1.1") << -1;
    QTest::newRow("empty") << QByteArray() << -1;
    QTest::newRow("too large") << QByteArray("HTTP/1.1 99999999999 X") << -1;
}

void TestAnswerHead::statusCode()
{
    QFETCH(QByteArray, statusLine);
    QFETCH(int, expected);
    QCOMPARE(net::StatusCodeOf(statusLine.toStdString()), expected);
}

void TestAnswerHead::answerHead_data()
{
    QTest::addColumn<QByteArrayList>("lines"); // as libcurl hands them over
    QTest::addColumn<QByteArray>("statusLine");
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<bool>("complete");

    QTest::newRow("plain") << QByteArrayList {"HTTP/1.1 302 Found\r\n", "Location: /wyniki\r\n",
                                              "Content-Type: text/html\r\n", "\r\n"}
                           << QByteArray("HTTP/1.1 302 Found") << QByteArray("/wyniki") << QByteArray("text/html")
                           << true;
    QTest::newRow("bare LF") << QByteArrayList {"HTTP/1.0 200 OK\n", "Content-Type: a\n", "\n"}
                             << QByteArray("HTTP/1.0 200 OK") << QByteArray() << QByteArray("a") << true;
    QTest::newRow("names in any case, blanks trimmed")
        << QByteArrayList {"HTTP/1.1 200 OK\r\n", "LOCATION:\t /a b \t\r\n", "content-TYPE:text/plain  \r\n", "\r\n"}
        << QByteArray("HTTP/1.1 200 OK") << QByteArray("/a b") << QByteArray("text/plain") << true;
    QTest::newRow("first of repeated fields")
        << QByteArrayList {"HTTP/1.1 302 Found\r\n", "Location: /1\r\n",    "Location: /2\r\n",
                           "Content-Type: x\r\n",    "Content-Type: y\r\n", "\r\n"}
        << QByteArray("HTTP/1.1 302 Found") << QByteArray("/1") << QByteArray("x") << true;
    QTest::newRow("empty value, then one")
        << QByteArrayList {"HTTP/1.1 302 Found\r\n", "Location:  \r\n", "Location: /2\r\n", "\r\n"}
        << QByteArray("HTTP/1.1 302 Found") << QByteArray("/2") << QByteArray() << true;
    QTest::newRow("similar names ignored")
        << QByteArrayList {"HTTP/1.1 200 OK\r\n",   "Content-Location: /x\r\n", "Location : /y\r\n",
                           "X-Content-Type: z\r\n", "Location /z\r\n",          "\r\n"}
        << QByteArray("HTTP/1.1 200 OK") << QByteArray() << QByteArray() << true;
    QTest::newRow("interim answer skipped")
        << QByteArrayList {"HTTP/1.1 100 Continue\r\n", "Location: /interim\r\n",      "\r\n",
                           "HTTP/1.1 200 OK\r\n",       "Content-Type: text/html\r\n", "\r\n"}
        << QByteArray("HTTP/1.1 200 OK") << QByteArray() << QByteArray("text/html") << true;
    QTest::newRow("trailers ignored") << QByteArrayList {"HTTP/1.1 200 OK\r\n", "\r\n", "Location: /trailer\r\n",
                                                         "Content-Type: t\r\n"}
                                      << QByteArray("HTTP/1.1 200 OK") << QByteArray() << QByteArray() << true;
    QTest::newRow("cut off inside the headers")
        << QByteArrayList {"HTTP/1.1 302 Found\r\n", "Location: /a\r\n"} << QByteArray("HTTP/1.1 302 Found")
        << QByteArray("/a") << QByteArray() << false;
    QTest::newRow("first line whatever it holds") << QByteArrayList {"Location: /a\r\n", "\r\n"}
                                                  << QByteArray("Location: /a") << QByteArray() << QByteArray() << true;
    QTest::newRow("nothing") << QByteArrayList {} << QByteArray() << QByteArray() << QByteArray() << false;
}

void TestAnswerHead::answerHead()
{
    QFETCH(QByteArrayList, lines);
    QFETCH(QByteArray, statusLine);
    QFETCH(QByteArray, location);
    QFETCH(QByteArray, contentType);
    QFETCH(bool, complete);
    net::AnswerHead head;
    for (const QByteArray& line : lines)
        head.TakeLine(line.toStdString());
    QCOMPARE(BytesOf(head.StatusLine()), statusLine);
    QCOMPARE(BytesOf(head.Location()), location);
    QCOMPARE(BytesOf(head.ContentType()), contentType);
    QCOMPARE(head.Complete(), complete);
}

QTEST_APPLESS_MAIN(TestAnswerHead)
#include "TestAnswerHead.moc"
