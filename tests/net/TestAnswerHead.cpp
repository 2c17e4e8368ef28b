// Reading an answer's head as libcurl hands it over: the status code, the
// fields the client looks at, whether the head came whole, and the pause
// that a Retry-After asks for.

#include "net/AnswerHead.h"
#include "net/RetryAfter.h"
#include "support/Bytes.h"

#include <QTest>

using testsupport::BytesOf;

// Each test with a _data() partner runs once for every row of that table. The current time is
// passed in as a value, so no result depends on when the tests run.
class TestAnswerHead : public QObject {
    Q_OBJECT
private slots:
    void statusCode_data();
    void statusCode();
    void answerHead_data();
    void answerHead();
    void retryAfterFields();
    void httpDate_data();
    void httpDate();
    void retryAfter_data();
    void retryAfter();
};

namespace {

// Sun, 06 Nov 1994 08:49:37 GMT
constexpr qint64 kSample = 784111777;
// 31536000 seconds, a year without a leap day.
constexpr qint64 kYear = 365LL * 24 * 3600;
// Stands for an empty optional in the tables. Zero could not serve, since it is both a valid
// moment (the epoch) and a valid pause.
constexpr qint64 kNone = -1;

} // namespace

// The code is the second field, with a single blank before it, and must consist of digits alone.
// Whatever fails that gives -1.
void TestAnswerHead::statusCode_data()
{
    QTest::addColumn<QByteArray>("statusLine");
    QTest::addColumn<int>("expected");
    QTest::newRow("200") << QByteArray("HTTP/1.1 200 OK") << 200;
    QTest::newRow("302 of 1.0") << QByteArray("HTTP/1.0 302 Found") << 302;
    QTest::newRow("no reason phrase") << QByteArray("HTTP/1.1 404") << 404;
    QTest::newRow("reason of several words") << QByteArray("HTTP/1.1 500 Internal Server Error") << 500;
    // The digits are read as a number and their count is not checked, so 0200 is 200.
    QTest::newRow("leading zero") << QByteArray("HTTP/1.1 0200 OK") << 200;
    QTest::newRow("letters") << QByteArray("HTTP/1.1 abc OK") << -1;
    QTest::newRow("digits then letter") << QByteArray("HTTP/1.1 20x OK") << -1;
    QTest::newRow("sign") << QByteArray("HTTP/1.1 +200 OK") << -1;
    // The second blank ends an empty field, so the code is not found where it should be.
    QTest::newRow("two blanks") << QByteArray("HTTP/1.1  200 OK") << -1;
    QTest::newRow("single field") << QByteArray("HTTP/1.1") << -1;
    QTest::newRow("empty") << QByteArray() << -1;
    // 99999999999 does not fit an int, whose largest value is 2147483647 here. It has to be
    // refused, not wrapped round to some other code.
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
    // Blanks and tabs go from both ends of a value, while those inside stay: "\t /a b \t" becomes
    // "/a b".
    QTest::newRow("names in any case, blanks trimmed")
        << QByteArrayList {"HTTP/1.1 200 OK\r\n", "LOCATION:\t /a b \t\r\n", "content-TYPE:text/plain  \r\n", "\r\n"}
        << QByteArray("HTTP/1.1 200 OK") << QByteArray("/a b") << QByteArray("text/plain") << true;
    QTest::newRow("first of repeated fields")
        << QByteArrayList {"HTTP/1.1 302 Found\r\n", "Location: /1\r\n",    "Location: /2\r\n",
                           "Content-Type: x\r\n",    "Content-Type: y\r\n", "\r\n"}
        << QByteArray("HTTP/1.1 302 Found") << QByteArray("/1") << QByteArray("x") << true;
    // An empty value does not count as the first one, so the later field still gets its turn.
    QTest::newRow("empty value, then one")
        << QByteArrayList {"HTTP/1.1 302 Found\r\n", "Location:  \r\n", "Location: /2\r\n", "\r\n"}
        << QByteArray("HTTP/1.1 302 Found") << QByteArray("/2") << QByteArray() << true;
    // The name must match as a whole and the colon must follow it directly, so "Location :" is not
    // a Location field.
    QTest::newRow("similar names ignored")
        << QByteArrayList {"HTTP/1.1 200 OK\r\n",   "Content-Location: /x\r\n", "Location : /y\r\n",
                           "X-Content-Type: z\r\n", "Location /z\r\n",          "\r\n"}
        << QByteArray("HTTP/1.1 200 OK") << QByteArray() << QByteArray() << true;
    // A status line after the blank line starts a new head and drops what the interim one had set:
    // "/interim" must not survive into the final answer.
    QTest::newRow("interim answer skipped")
        << QByteArrayList {"HTTP/1.1 100 Continue\r\n", "Location: /interim\r\n",      "\r\n",
                           "HTTP/1.1 200 OK\r\n",       "Content-Type: text/html\r\n", "\r\n"}
        << QByteArray("HTTP/1.1 200 OK") << QByteArray() << QByteArray("text/html") << true;
    // Here the line after the blank one is no status line, so the head stays complete and later
    // fields are not taken, even though no Location was seen before.
    QTest::newRow("trailers ignored") << QByteArrayList {"HTTP/1.1 200 OK\r\n", "\r\n", "Location: /trailer\r\n",
                                                         "Content-Type: t\r\n"}
                                      << QByteArray("HTTP/1.1 200 OK") << QByteArray() << QByteArray() << true;
    // What was read before the break stays readable. Only Complete() tells that the blank line
    // never came.
    QTest::newRow("cut off inside the headers")
        << QByteArrayList {"HTTP/1.1 302 Found\r\n", "Location: /a\r\n"} << QByteArray("HTTP/1.1 302 Found")
        << QByteArray("/a") << QByteArray() << false;
    // The first line is taken as the status line without a look at its form, so its Location does
    // not count as a field.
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
    // A fresh head for every row, fed line by line, since it gathers its state across the calls.
    net::AnswerHead head;
    for (const QByteArray& line : lines)
        head.TakeLine(line.toStdString());
    QCOMPARE(BytesOf(head.StatusLine()), statusLine);
    QCOMPARE(BytesOf(head.Location()), location);
    QCOMPARE(BytesOf(head.ContentType()), contentType);
    QCOMPARE(head.Complete(), complete);
}

void TestAnswerHead::retryAfterFields()
{
    net::AnswerHead head;
    // Both fields come twice, and the first value of each is the one that counts: 120, not 5, and
    // the full date, not "later".
    for (const char* line : {"HTTP/1.1 429 Too Many Requests\r\n", "retry-AFTER:  120 \r\n", "Retry-After: 5\r\n",
                             "Date: Sun, 06 Nov 1994 08:49:37 GMT\r\n", "Date: later\r\n", "\r\n"})
        head.TakeLine(line);
    QCOMPARE(BytesOf(head.RetryAfter()), QByteArray("120"));
    QCOMPARE(BytesOf(head.Date()), QByteArray("Sun, 06 Nov 1994 08:49:37 GMT"));
    // A status line after the finished head begins another answer. Both fields must be empty
    // again, or the pause asked for by the 429 would be applied to the 200.
    head.TakeLine("HTTP/1.1 200 OK\r\n");
    QCOMPARE(BytesOf(head.RetryAfter()), QByteArray());
    QCOMPARE(BytesOf(head.Date()), QByteArray());
}

// Three spellings of a date are accepted, and each must give the same moment for the same date.
// The rows that expect kNone change one detail at a time, to show that nothing is guessed or
// rounded.
void TestAnswerHead::httpDate_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint64>("expected"); // seconds since 1970, kNone for no date
    QTest::newRow("fixed") << QByteArray("Sun, 06 Nov 1994 08:49:37 GMT") << kSample;
    QTest::newRow("blanks around") << QByteArray(" Sun, 06 Nov 1994 08:49:37 GMT\t") << kSample;
    QTest::newRow("of 850") << QByteArray("Sunday, 06-Nov-94 08:49:37 GMT") << kSample;
    // A two-digit year needs a century: 26 is read as 2026, while 94 in the row above is 1994.
    QTest::newRow("of 850, this century") << QByteArray("Thursday, 01-Jan-26 00:00:00 GMT") << qint64(1767225600);
    // This form pads a one-digit day with a blank, so there are two blanks before the 6.
    QTest::newRow("asctime") << QByteArray("Sun Nov  6 08:49:37 1994") << kSample;
    // The 16th is ten days after the sample's 6th, hence ten times 86400 seconds.
    QTest::newRow("asctime, two-digit day") << QByteArray("Wed Nov 16 08:49:37 1994") << kSample + qint64(10) * 86400;
    QTest::newRow("epoch") << QByteArray("Thu, 01 Jan 1970 00:00:00 GMT") << qint64(0);
    QTest::newRow("leap day") << QByteArray("Thu, 29 Feb 2024 12:00:00 GMT") << qint64(1709208000);
    // The day is checked against the month and the year: 2023 has no 29 February, and the date
    // must not roll over into 1 March.
    QTest::newRow("no leap day") << QByteArray("Thu, 29 Feb 2023 12:00:00 GMT") << kNone;
    QTest::newRow("day 32") << QByteArray("Sun, 32 Nov 1994 08:49:37 GMT") << kNone;
    QTest::newRow("hour 24") << QByteArray("Sun, 06 Nov 1994 24:00:00 GMT") << kNone;
    QTest::newRow("minute 60") << QByteArray("Sun, 06 Nov 1994 08:60:00 GMT") << kNone;
    QTest::newRow("another zone") << QByteArray("Sun, 06 Nov 1994 08:49:37 CET") << kNone;
    QTest::newRow("no zone") << QByteArray("Sun, 06 Nov 1994 08:49:37") << kNone;
    // Month names are compared with regard to case, unlike the field names of a head.
    QTest::newRow("month in capitals") << QByteArray("Sun, 06 NOV 1994 08:49:37 GMT") << kNone;
    QTest::newRow("one-digit day") << QByteArray("Sun, 6 Nov 1994 08:49:37 GMT") << kNone;
    QTest::newRow("something after") << QByteArray("Sun, 06 Nov 1994 08:49:37 GMTx") << kNone;
    QTest::newRow("cut short") << QByteArray("Sun, 06 Nov 1994 08:4") << kNone;
    QTest::newRow("no day name") << QByteArray("06 Nov 1994 08:49:37 GMT") << kNone;
    QTest::newRow("empty") << QByteArray() << kNone;
}

void TestAnswerHead::httpDate()
{
    QFETCH(QByteArray, text);
    QFETCH(qint64, expected);
    const auto moment = net::HttpDateOf(text.toStdString());
    // The count is compared without conversion, so the moment must be held in whole seconds.
    QCOMPARE(moment ? qint64(moment->time_since_epoch().count()) : kNone, expected);
}

// The value is either a number of seconds or a date. A date is measured from the answer's Date
// field if that can be read, and otherwise from `now`. A value that is neither counts as absent.
void TestAnswerHead::retryAfter_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("date"); // the answer's Date field
    QTest::addColumn<qint64>("now"); // the local clock, seconds since 1970
    QTest::addColumn<qint64>("expected"); // the pause in seconds, kNone as if absent
    const QByteArray sampleDate("Sun, 06 Nov 1994 08:49:37 GMT");
    const qint64 longest = net::kLongestRetryAfter.count();
    QTest::newRow("seconds") << QByteArray("120") << QByteArray() << kSample << qint64(120);
    QTest::newRow("blanks around") << QByteArray(" 7\t") << QByteArray() << kSample << qint64(7);
    QTest::newRow("0") << QByteArray("0") << QByteArray() << kSample << qint64(0);
    QTest::newRow("leading zeros") << QByteArray("0005") << QByteArray() << kSample << qint64(5);
    // A whole year passes uncut, so the longest pause allowed is no shorter than that.
    QTest::newRow("a year") << QByteArray("31536000") << QByteArray() << kSample << kYear;
    // A number too large for any integer type is still a valid wish for a long pause, so it gives
    // the longest one and not kNone.
    QTest::newRow("beyond the longest") << QByteArray("99999999999999999999999999999") << QByteArray() << kSample
                                        << longest;
    QTest::newRow("negative") << QByteArray("-5") << QByteArray() << kSample << kNone;
    QTest::newRow("a fraction") << QByteArray("1.5") << QByteArray() << kSample << kNone;
    QTest::newRow("a sign") << QByteArray("+5") << QByteArray() << kSample << kNone;
    QTest::newRow("garbage") << QByteArray("soon") << QByteArray() << kSample << kNone;
    QTest::newRow("empty") << QByteArray("") << QByteArray() << kSample << kNone;
    // 08:51:37 less 08:49:37 is 120 seconds. The local clock is an hour ahead; measured from it,
    // the date would already be past and the pause would be 0.
    QTest::newRow("a date against the Date field")
        << QByteArray("Sun, 06 Nov 1994 08:51:37 GMT") << sampleDate << kSample + 3600 << qint64(120);
    // Without a Date field the local clock counts: it stands at 08:50:37, which leaves 60 seconds.
    QTest::newRow("a date against now, no Date field")
        << QByteArray("Sun, 06 Nov 1994 08:51:37 GMT") << QByteArray() << kSample + 60 << qint64(60);
    QTest::newRow("a date against now, a Date field unreadable")
        << QByteArray("Sun, 06 Nov 1994 08:51:37 GMT") << QByteArray("yesterday") << kSample << qint64(120);
    // A date 60 seconds in the past gives no pause, not a negative one, and it is still told apart
    // from a missing value.
    QTest::newRow("a date gone") << QByteArray("Sun, 06 Nov 1994 08:48:37 GMT") << sampleDate << kSample << qint64(0);
    QTest::newRow("the Date itself") << sampleDate << sampleDate << kSample << qint64(0);
    // No 29 February lies between the two dates, so the distance is exactly kYear.
    QTest::newRow("a date a year on") << QByteArray("Mon, 06 Nov 1995 08:49:37 GMT") << sampleDate << kSample << kYear;
    QTest::newRow("a date far on") << QByteArray("Fri, 31 Dec 9999 23:59:59 GMT") << sampleDate << kSample << longest;
    QTest::newRow("an obsolete date") << QByteArray("Sun Nov  6 08:50:37 1994") << sampleDate << kSample << qint64(60);
    // The seconds are missing, so the value is no date at all. It gives kNone, not the 0 of a date
    // gone by.
    QTest::newRow("a damaged date") << QByteArray("Sun, 06 Nov 1994 08:51 GMT") << sampleDate << kSample << kNone;
}

void TestAnswerHead::retryAfter()
{
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, date);
    QFETCH(qint64, now);
    QFETCH(qint64, expected);
    // The table's seconds widen to the finer tick of the system clock without loss.
    const std::chrono::system_clock::time_point clock {std::chrono::seconds(now)};
    const auto pause = net::RetryAfterOf(value.toStdString(), date.toStdString(), clock);
    // An empty optional becomes kNone, which keeps "no pause given" apart from a pause of 0
    // seconds.
    QCOMPARE(pause ? qint64(pause->count()) : kNone, expected);
}

// Creates no application object: these tests only call plain functions and need no event loop.
QTEST_APPLESS_MAIN(TestAnswerHead)
#include "TestAnswerHead.moc"
