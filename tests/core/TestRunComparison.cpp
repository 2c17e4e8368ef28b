/*
 * Checks how the results of two runs over a list of directories are compared and how the
 * differences are written out. Small helpers build the rows of an earlier and a later run,
 * CompareRuns turns them into a list of changes, and the tests check the kind, the text and the
 * two values shown. Some of them pass that list on to ChangesCsv and read the file back. A change
 * of verdict is reported first, and the link on the entry page matters only when the verdict
 * stayed at Jest. Row texts are Windows-1250 bytes while the file is UTF-8, so many comparisons
 * are made on bytes.
 */
#include "core/RunComparison.h"
#include "support/CsvReader.h"

#include <QtTest>

// Lets the outcome be a column type in linkChanges_data. It has to stand at global scope and
// before the first addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(core::EntryLinkOutcome)

// What changed between two runs: the kind of change for every pair of a
// row's verdicts, the pairing of directories, and the CSV file of it.
class TestRunComparison : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs the partner of a _data slot once for each row of its table. A slot without such
    // a partner runs once.
    void kindOfChange_data();
    void kindOfChange();
    void runsPairDirectoryByDirectory();
    void linkChanges_data();
    void linkChanges();
    void changesFile_data();
    void changesFile();
};

namespace {

// A row with the verdict that the words of its cell stand for.
core::ResultRow row(std::string address, std::string status, std::string_view verdict)
{
    // The members are filled by position, so a change in the order of ResultRow's fields has to be
    // followed here. The empty braces at the end leave their members at default values, which
    // includes a row with no entry page checked.
    return {std::move(address), std::move(status), "0,1 s.", core::VerdictOfWords(verdict), {}, {}};
}

// The flags are bits that can be combined. The failure text is given only with outcomes of a page
// that did not load.
core::EntryLinkOutcome outcome(core::EntryOutcome kind, std::uint8_t flags = 0, std::string failure = {})
{
    return {kind, flags, std::move(failure)};
}

// The address and status are fixed, so two such rows in different runs pair up and differ only in
// verdict and outcome. Inside this function the parameter hides the helper called outcome.
core::ResultRow checkedRow(std::string_view verdict, core::EntryLinkOutcome outcome)
{
    core::ResultRow checked = row("http://k.pl", "HTTP/1.1 200 OK", verdict);
    checked.entryLink = {std::move(outcome), "Moja Firma", "https://moja-firma.pl/"};
    return checked;
}

QByteArray bytesOf(const std::string& text) { return QByteArray::fromStdString(text); }

} // namespace

void TestRunComparison::kindOfChange_data()
{
    // False means the directory had no row at all in the earlier run, which is not the same as a
    // row without a verdict.
    QTest::addColumn<bool>("inEarlierRun");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("now");
    // Kinds are kept as int, a type Qt Test can store and print without a declaration of its own.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("text"); // Windows-1250

    using K = core::ChangeKind;
    // Three dashes are the words for a row that ended without a verdict.
    const QByteArray none = "---";
    QTest::newRow("Nie -> Jest") << true << QByteArray("Nie") << QByteArray("Jest") << int(K::NewEntry)
                                 << QByteArray("Nowy wpis");
    // An entry found now is a new entry whatever stood before, so this is not reported as a
    // directory answering again.
    QTest::newRow("no verdict -> Jest") << true << none << QByteArray("Jest") << int(K::NewEntry)
                                        << QByteArray("Nowy wpis");
    QTest::newRow("not in the run -> Jest")
        << false << QByteArray() << QByteArray("Jest") << int(K::NewEntry) << QByteArray("Nowy wpis");
    QTest::newRow("Jest -> Nie") << true << QByteArray("Jest") << QByteArray("Nie") << int(K::LostEntry)
                                 << QByteArray("Utracony wpis");
    QTest::newRow("Jest -> no verdict") << true << QByteArray("Jest") << none << int(K::StoppedAnswering)
                                        << QByteArray("Przesta\xB3 odpowiada\xE6");
    // Losing the verdict is reported the same way after Nie as after Jest: the missing answer
    // counts, not what was found earlier.
    QTest::newRow("Nie -> no verdict") << true << QByteArray("Nie") << none << int(K::StoppedAnswering)
                                       << QByteArray("Przesta\xB3 odpowiada\xE6");
    QTest::newRow("no verdict -> Nie") << true << none << QByteArray("Nie") << int(K::AnsweringAgain)
                                       << QByteArray("Znowu odpowiada");
    QTest::newRow("Jest -> Jest") << true << QByteArray("Jest") << QByteArray("Jest") << int(K::None) << QByteArray();
    QTest::newRow("Nie -> Nie") << true << QByteArray("Nie") << QByteArray("Nie") << int(K::None) << QByteArray();
    QTest::newRow("no verdict -> no verdict") << true << none << none << int(K::None) << QByteArray();
    // A directory seen for the first time is news only when it has the entry. With Nie or no
    // verdict it isn't listed.
    QTest::newRow("not in the run -> Nie")
        << false << QByteArray() << QByteArray("Nie") << int(K::None) << QByteArray();
    QTest::newRow("not in the run -> no verdict") << false << QByteArray() << none << int(K::None) << QByteArray();
}

void TestRunComparison::kindOfChange()
{
    QFETCH(bool, inEarlierRun);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, now);
    QFETCH(int, kind);
    QFETCH(QByteArray, text);

    const std::string beforeText = before.toStdString();
    // A missing earlier row is passed as nullopt, while "---" is passed as a verdict. The two must
    // stay apart: followed by Nie, the first gives no change and the second gives AnsweringAgain.
    const core::ChangeKind got = core::CompareVerdicts(
        inEarlierRun ? std::optional<core::Verdict>(core::VerdictOfWords(beforeText)) : std::nullopt,
        core::VerdictOfWords(now.toStdString()));
    QCOMPARE(int(got), kind);
    QCOMPARE(QByteArray::fromStdString(std::string(core::ChangeKindText(got))), text);

    // The same through whole runs: a changed row is listed, an unchanged one not.
    std::vector<core::ResultRow> beforeRun;
    if (inEarlierRun)
        beforeRun.push_back(row("http://k.pl", "HTTP/1.1 503 Service Unavailable", beforeText));
    // The two rows have different status texts on purpose: with Nie in both runs, going from a 503
    // to a read timeout must still leave the list empty.
    const auto changed = core::CompareRuns(beforeRun, {row("http://k.pl", "Read Timeout", now.toStdString())});
    QCOMPARE(changed.size(), std::size_t(kind == int(core::ChangeKind::None) ? 0 : 1));
}

void TestRunComparison::runsPairDirectoryByDirectory()
{
    // Holds the awkward cases: an address listed twice, two addresses that differ only in letter
    // case, and one, gone.pl, that the later run lacks and that is expected to go unreported.
    const std::vector<core::ResultRow> before {
        row("http://a.pl", "HTTP/1.1 200 OK", "Jest"),    row("http://b.pl", "HTTP/1.1 503 Service Unavailable", "---"),
        row("http://dwa.pl", "HTTP/1.1 200 OK", "Nie"),   row("http://dwa.pl", "HTTP/1.1 200 OK", "Jest"),
        row("http://gone.pl", "HTTP/1.1 200 OK", "Jest"), row("http://A.pl", "HTTP/1.1 200 OK", "Nie"),
    };
    // The order differs from the earlier run, so pairing by position would give wrong results.
    // "a.pl" and "A.pl" must each find their own row: the first goes from Jest to no verdict, the
    // second from Nie to Jest.
    const std::vector<core::ResultRow> now {
        row("http://new.pl", "HTTP/1.1 200 OK", "Jest"),
        row("http://b.pl", "HTTP/1.1 200 OK", "Nie"),
        row("http://a.pl", "Socket Error # 111\nConnection refused.", "---"),
        row("http://dwa.pl", "HTTP/1.1 200 OK", "Nie"),
        row("http://dwa.pl", "HTTP/1.1 200 OK", "Nie"),
        row("http://A.pl", "HTTP/1.1 200 OK", "Jest"),
    };
    // A change shows the verdict's words, or the status text where there was no verdict: b.pl went
    // from its 503 line to Nie. A directory new to the list shows an empty earlier value. The
    // second dwa.pl went from Jest to Nie, while the first stayed at Nie and is left out.
    const auto changed = core::CompareRuns(before, now);
    // In the order of the later run; the first "dwa" pairs with the first.
    const std::vector<std::tuple<std::string, std::string, std::string, core::ChangeKind>> expected {
        {"http://new.pl", "", "Jest", core::ChangeKind::NewEntry},
        {"http://b.pl", "HTTP/1.1 503 Service Unavailable", "Nie", core::ChangeKind::AnsweringAgain},
        {"http://a.pl", "Jest", "Socket Error # 111\nConnection refused.", core::ChangeKind::StoppedAnswering},
        {"http://dwa.pl", "Jest", "Nie", core::ChangeKind::LostEntry},
        {"http://A.pl", "Nie", "Jest", core::ChangeKind::NewEntry},
    };
    // Must come before the loop, which indexes changed by the length of expected. A failed
    // QCOMPARE leaves the function, so the loop never runs past the end.
    QCOMPARE(changed.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& [address, was, is, kind] = expected[i];
        QCOMPARE(changed[i].address, address);
        QCOMPARE(changed[i].before, was);
        QCOMPARE(changed[i].now, is);
        QCOMPARE(int(changed[i].kind), int(kind));
    }
}

void TestRunComparison::linkChanges_data()
{
    // One directory in both runs: its verdict and its entry page's outcome
    // before and now, whether both runs checked entry pages, and the change
    // listed: its kind, its text and the two outcomes it shows ("" for none).
    QTest::addColumn<QByteArray>("verdictBefore");
    QTest::addColumn<core::EntryLinkOutcome>("outcomeBefore");
    QTest::addColumn<QByteArray>("verdictNow");
    QTest::addColumn<core::EntryLinkOutcome>("outcomeNow");
    QTest::addColumn<bool>("compareLinks");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("shownBefore");
    QTest::addColumn<QByteArray>("shownNow");

    using K = core::ChangeKind;
    using O = core::EntryOutcome;
    const QByteArray jest = "Jest";
    // The full link: followed and with no flag set. A change of link is reported only when exactly
    // one of the two runs has it.
    const core::EntryLinkOutcome followed = outcome(O::Followed);
    // A default outcome stands for an entry page that was never checked.
    const core::EntryLinkOutcome none;
    // Builds a row that starts from the full link with the verdict Jest in both runs, so the link
    // is the one thing that can change. The next helper is its mirror image and ends at the full
    // link.
    const auto lost = [&](const char* name, const core::EntryLinkOutcome& now, const QByteArray& shown) {
        QTest::newRow(name) << jest << followed << jest << now << true << int(K::LinkLost)
                            << QByteArray("Utracony link") << QByteArray("Link dofollow") << shown;
    };
    const auto gained = [&](const char* name, const core::EntryLinkOutcome& before, const QByteArray& shown) {
        QTest::newRow(name) << jest << before << jest << followed << true << int(K::LinkNew) << QByteArray("Nowy link")
                            << shown << QByteArray("Link dofollow");
    };
    // The expected texts are left empty because linkChanges returns before it looks at them when
    // no change is due.
    const auto nothing
        = [&](const char* name, const QByteArray& verdictBefore, const core::EntryLinkOutcome& before,
              const QByteArray& verdictNow, const core::EntryLinkOutcome& now, bool compareLinks = true) {
              QTest::newRow(name) << verdictBefore << before << verdictNow << now << compareLinks << int(K::None)
                                  << QByteArray() << QByteArray() << QByteArray();
          };

    lost("dofollow -> nofollow", outcome(O::NoFollow), "Link nofollow");
    lost("dofollow -> ugc", outcome(O::Ugc), "Link ugc");
    lost("dofollow -> sponsored, noindex", outcome(O::Sponsored, core::kNoindexFlag), "Link sponsored, noindex");
    // The link itself is still dofollow here, but a flag alone is enough to make it count as lost.
    // The flag shows up as a suffix after the outcome's text.
    lost("dofollow -> dofollow, noindex", outcome(O::Followed, core::kNoindexFlag), "Link dofollow, noindex");
    lost("dofollow -> no link", outcome(O::NoLink), "Brak linku");
    lost("dofollow -> no link, noindex", outcome(O::NoLink, core::kNoindexFlag), "Brak linku, noindex");
    lost("dofollow -> through a redirect", outcome(O::ThroughRedirect), "Link przez przekierowanie");
    lost("dofollow -> hidden", outcome(O::Hidden), "Link ukryty");
    lost("dofollow -> dofollow, other canonical", outcome(O::Followed, core::kOtherCanonicalFlag),
         "Link dofollow, inny adres kanoniczny");
    lost("dofollow -> dofollow, blocked by robots.txt", outcome(O::Followed, core::kBlockedByRobotsFlag),
         "Link dofollow, zablokowana w robots.txt");
    gained("redirect -> dofollow", outcome(O::ThroughRedirect), "Link przez przekierowanie");
    gained("no link -> dofollow", outcome(O::NoLink), "Brak linku");
    gained("nofollow, noindex -> dofollow", outcome(O::NoFollow, core::kNoindexFlag), "Link nofollow, noindex");
    gained("dofollow, noindex -> dofollow", outcome(O::Followed, core::kNoindexFlag), "Link dofollow, noindex");
    gained("hidden -> dofollow", outcome(O::Hidden), "Link ukryty");
    // With all flags set the suffixes come in a fixed order: noindex, other canonical address,
    // blocked by robots.txt.
    gained("dofollow with every suffix -> dofollow", outcome(O::Followed, core::kAllEntryOutcomeFlags),
           "Link dofollow, noindex, inny adres kanoniczny, zablokowana w robots.txt");

    nothing("dofollow -> dofollow", jest, followed, jest, followed);
    // Neither side is the full link, so moving between two lesser outcomes is not reported. The
    // same goes for the flagged dofollow in the rows below.
    nothing("nofollow -> no link", jest, outcome(O::NoFollow), jest, outcome(O::NoLink));
    nothing("dofollow, noindex -> nofollow", jest, outcome(O::Followed, core::kNoindexFlag), jest,
            outcome(O::NoFollow));
    nothing("blocked by robots.txt -> hidden", jest, outcome(O::Followed, core::kBlockedByRobotsFlag), jest,
            outcome(O::Hidden));
    // A page that did not load, or was not asked for, tells nothing of its link.
    nothing("dofollow -> page failed", jest, followed, jest, outcome(O::PageFailed, 0, "HTTP/1.1 404 Not Found"));
    // The earlier state is unknown, so a full link found now can't be called new.
    nothing("page failed -> dofollow", jest, outcome(O::PageFailed, 0, "Read Timeout"), jest, followed);
    nothing("dofollow -> page off the directory", jest, followed, jest, outcome(O::OutsideDirectory));
    nothing("page off the directory -> dofollow", jest, outcome(O::OutsideDirectory), jest, followed);
    nothing("dofollow -> never checked", jest, followed, jest, none);
    nothing("never checked -> dofollow", jest, none, jest, followed);
    // A run that did not check entry pages has nothing to compare.
    nothing("not both runs checked", jest, followed, jest, outcome(O::NoFollow), false);
    nothing("not both runs checked, gained", jest, outcome(O::NoLink), jest, followed, false);
    // The link counts only for a directory found in both runs.
    nothing("Nie in both", "Nie", followed, "Nie", outcome(O::NoLink));
    // Both the verdict and the link changed, yet one change is listed. The verdict takes
    // precedence, and the values shown are its words rather than the outcomes.
    QTest::newRow("Jest -> Nie: the entry's loss")
        << jest << followed << QByteArray("Nie") << none << true << int(K::LostEntry) << QByteArray("Utracony wpis")
        << jest << QByteArray("Nie");
    QTest::newRow("Nie -> Jest: the entry's gain")
        << QByteArray("Nie") << none << jest << followed << true << int(K::NewEntry) << QByteArray("Nowy wpis")
        << QByteArray("Nie") << jest;
    // With no verdict the later value is the row's status text, and checkedRow gives every row the
    // status 200.
    QTest::newRow("Jest -> no verdict") << jest << followed << QByteArray("---") << none << true
                                        << int(K::StoppedAnswering) << QByteArray("Przesta\xB3 odpowiada\xE6") << jest
                                        << QByteArray("HTTP/1.1 200 OK");
}

void TestRunComparison::linkChanges()
{
    QFETCH(QByteArray, verdictBefore);
    QFETCH(core::EntryLinkOutcome, outcomeBefore);
    QFETCH(QByteArray, verdictNow);
    QFETCH(core::EntryLinkOutcome, outcomeNow);
    QFETCH(bool, compareLinks);
    QFETCH(int, kind);
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, shownBefore);
    QFETCH(QByteArray, shownNow);

    // Another directory, unchanged, keeps its place out of the list.
    const std::vector<core::ResultRow> before {
        row("http://inny.pl", "HTTP/1.1 200 OK", "Jest"),
        checkedRow(verdictBefore.toStdString(), outcomeBefore),
    };
    // The two directories stand in the opposite order from the earlier run, so they have to be
    // paired by address.
    const std::vector<core::ResultRow> now {
        checkedRow(verdictNow.toStdString(), outcomeNow),
        row("http://inny.pl", "HTTP/1.1 200 OK", "Jest"),
    };
    const auto changed = core::CompareRuns(before, now, compareLinks);
    // Without a change there is nothing to index, so the test ends here, before changed[0] is
    // read.
    if (kind == int(core::ChangeKind::None)) {
        QCOMPARE(changed.size(), std::size_t(0));
        return;
    }
    QCOMPARE(changed.size(), std::size_t(1));
    QCOMPARE(changed[0].address, std::string("http://k.pl"));
    QCOMPARE(int(changed[0].kind), kind);
    QCOMPARE(bytesOf(std::string(core::ChangeKindText(changed[0].kind))), text);
    QCOMPARE(bytesOf(changed[0].before), shownBefore);
    QCOMPARE(bytesOf(changed[0].now), shownNow);
    // The changes file keeps its four columns and names the link's kinds.
    const QByteArray file = bytesOf(core::ChangesCsv(changed));
    const auto records = testsupport::ReadCsv(file);
    // Guards the dereferences below: when the file can't be read as CSV, QVERIFY leaves the
    // function.
    QVERIFY(records);
    // One record is the header and the other the single change.
    QCOMPARE(records->size(), 2);
    QCOMPARE(records->at(1).size(), 4);
    // The texts of link changes are plain ASCII, so decoding them as Latin-1 gives the right
    // letters. That would not hold for "Przesta\xB3 odpowiada\xE6", where B3 and E6 are
    // Windows-1250 letters.
    if (kind == int(core::ChangeKind::LinkLost) || kind == int(core::ChangeKind::LinkNew))
        QCOMPARE(records->at(1), (QStringList {"http://k.pl", QString::fromLatin1(shownBefore),
                                               QString::fromLatin1(shownNow), QString::fromLatin1(text)}));
}

void TestRunComparison::changesFile_data()
{
    QTest::addColumn<QByteArray>("address"); // Windows-1250
    QTest::addColumn<QByteArray>("nowStatus");
    QTest::addColumn<QByteArray>("line"); // UTF-8, as written after the header

    QTest::newRow("plain") << QByteArray("http://k.pl") << QByteArray("HTTP/1.1 200 OK")
                           << QByteArray("http://k.pl;Jest;HTTP/1.1 200 OK;Przestał odpowiadać\r\n");
    // The bytes BF F3 B3 are ż, ó and ł in Windows-1250 and must come out in UTF-8. The second
    // literal is split before "d" because that letter is a hex digit and would be read as part of
    // the escape \xB9.
    QTest::newRow("Polish letters") << QByteArray("http://\xBF\xF3\xB3w.pl")
                                    << QByteArray("B\xB3\xB9"
                                                  "d")
                                    << QByteArray("http://żółw.pl;Jest;Błąd;Przestał odpowiadać\r\n");
    // A field with quotes or line breaks is put in quotes and its inner quotes are doubled. The
    // line break inside the field is kept as it is.
    QTest::newRow("quotes and breaks") << QByteArray("http://k.pl") << QByteArray("Socket \"Error\"\r\nx")
                                       << QByteArray("http://k.pl;Jest;\"Socket \"\"Error\"\"\r\nx\";Przestał "
                                                     "odpowiadać\r\n");
    // A spreadsheet could take a field that begins with "=" or "-" for a formula, so an apostrophe
    // is put in front. The address also contains quotes and is quoted after that; '-1 needs no
    // quoting.
    QTest::newRow("formula guard") << QByteArray("=HYPERLINK(\"x\")") << QByteArray("-1")
                                   << QByteArray("\"'=HYPERLINK(\"\"x\"\")\";Jest;'-1;Przestał odpowiadać\r\n");
}

void TestRunComparison::changesFile()
{
    QFETCH(QByteArray, address);
    QFETCH(QByteArray, nowStatus);
    QFETCH(QByteArray, line);

    // Going from Jest to no verdict gives exactly one change, and its later value is the status
    // text. That brings both the address and nowStatus into the file.
    const auto changed = core::CompareRuns({row(address.toStdString(), "HTTP/1.1 200 OK", "Jest")},
                                           {row(address.toStdString(), nowStatus.toStdString(), "---")});
    const QByteArray file = bytesOf(core::ChangesCsv(changed));
    // Compares the whole file byte for byte: the UTF-8 byte order mark, semicolons between fields
    // and a carriage return with line feed after the header.
    QCOMPARE(file, QByteArray("\xEF\xBB\xBFSprawdzany adres;Poprzednio;Teraz;Zmiana\r\n") + line);
    // Reading the file back shows that the quoting holds: a line break inside a quoted field must
    // not make a third record.
    const auto records = testsupport::ReadCsv(file);
    QVERIFY(records);
    QCOMPARE(records->size(), 2);
    QCOMPARE(records->at(0), (QStringList {"Sprawdzany adres", "Poprzednio", "Teraz", "Zmiana"}));
    // With no changes the file still has its mark and header, so it is never empty.
    QCOMPARE(bytesOf(core::ChangesCsv({})), QByteArray("\xEF\xBB\xBFSprawdzany adres;Poprzednio;Teraz;Zmiana\r\n"));
}

// Comparing runs needs no application object, so none is created. The moc file has to follow the
// class, which is defined in this source file.
QTEST_APPLESS_MAIN(TestRunComparison)
#include "TestRunComparison.moc"
