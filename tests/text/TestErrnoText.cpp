#include "text/CodePage.h"
#include "text/ErrnoText.h"

#include <QTest>
#include <cerrno>
#include <clocale>
#include <cstring>

using text::ErrnoWording;

Q_DECLARE_METATYPE(text::ErrnoWording)

// The system's reasons as Windows-1250 text: the words, the number the
// system has none for, and the conversion from the locale's character set,
// with Polish words whether or not this machine has a Polish locale.
class TestErrnoText : public QObject {
    Q_OBJECT
private slots:
    void words_data();
    void words();
    void fromCodeSet_data();
    void fromCodeSet();
    void polishLocale();
};

void TestErrnoText::words_data()
{
    // Under the tests' C.UTF-8 both wordings are glibc's English.
    QTest::addColumn<int>("error");
    QTest::addColumn<ErrnoWording>("wording");
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("in the locale") << ENOENT << ErrnoWording::UserLocale << QByteArray("No such file or directory");
    QTest::newRow("untranslated") << ECONNREFUSED << ErrnoWording::Untranslated << QByteArray("Connection refused");
    QTest::newRow("unknown, in the locale") << 99999 << ErrnoWording::UserLocale << QByteArray("Unknown error 99999");
    QTest::newRow("unknown, untranslated") << 99999 << ErrnoWording::Untranslated << QByteArray("Unknown error 99999");
}

void TestErrnoText::words()
{
    QFETCH(int, error);
    QFETCH(ErrnoWording, wording);
    QFETCH(QByteArray, text);

    errno = EINTR;
    QCOMPARE(QByteArray::fromStdString(text::ErrnoText(error, wording)), text);
    QCOMPARE(errno, EINTR); // a caller may still read it
}

void TestErrnoText::fromCodeSet_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("codeSet");
    QTest::addColumn<bool>("converted");
    QTest::addColumn<QByteArray>("cp1250");

    // "Zasoby chwilowo niedostępne — żądanie odrzucone".
    const QByteArray polish = "Zasoby chwilowo niedost\xea"
                              "pne \x97 \xbf\xb9"
                              "danie odrzucone";
    QTest::newRow("UTF-8") << QByteArray("Zasoby chwilowo niedostępne — żądanie odrzucone") << QByteArray("UTF-8")
                           << true << polish;
    QTest::newRow("ISO-8859-2") << QByteArray("Zasoby chwilowo niedost\xea"
                                              "pne - \xbf\xb1"
                                              "danie odrzucone")
                                << QByteArray("ISO-8859-2") << true
                                << QByteArray("Zasoby chwilowo niedost\xea"
                                              "pne - \xbf\xb9"
                                              "danie odrzucone");
    QTest::newRow("the C locale's ASCII") << QByteArray("No such file or directory") << QByteArray("ANSI_X3.4-1968")
                                          << true << QByteArray("No such file or directory");
    QTest::newRow("broken UTF-8") << QByteArray("niedost\xc4") << QByteArray("UTF-8") << false << QByteArray();
    QTest::newRow("unknown set") << QByteArray("abc") << QByteArray("NO-SUCH-SET") << false << QByteArray();
}

void TestErrnoText::fromCodeSet()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, codeSet);
    QFETCH(bool, converted);
    QFETCH(QByteArray, cp1250);

    const std::optional<std::string> text = text::CodeSetToCp1250(bytes.toStdString(), codeSet.constData());
    QCOMPARE(text.has_value(), converted);
    if (text)
        QCOMPARE(QByteArray::fromStdString(*text), cp1250);
}

// Where the machine has a Polish UTF-8 locale, the user's words arrive as
// Windows-1250, not as UTF-8 bytes.
void TestErrnoText::polishLocale()
{
    const locale_t polish = newlocale(LC_ALL_MASK, "pl_PL.UTF-8", nullptr);
    if (polish == nullptr)
        QSKIP("no Polish UTF-8 locale here (locale -a); fromCodeSet checks the conversion");
    const std::string system = strerror_l(ENOENT, polish);
    const locale_t previous = uselocale(polish);
    const std::string shown = text::ErrnoText(ENOENT);
    const std::string untranslated = text::ErrnoText(ENOENT, ErrnoWording::Untranslated);
    uselocale(previous);
    freelocale(polish);
    QCOMPARE(QByteArray::fromStdString(untranslated), QByteArray("No such file or directory"));
    QCOMPARE(QByteArray::fromStdString(shown), QByteArray::fromStdString(text::Utf8ToCp1250(system)));
}

QTEST_GUILESS_MAIN(TestErrnoText)
#include "TestErrnoText.moc"
