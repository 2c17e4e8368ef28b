/*
 * Checks the two steps an entry page's result passes through: a judgement of its link becomes an
 * outcome (a kind, flag bits and a failure text), and an outcome becomes Windows-1250 words plus
 * two yes-or-no answers. Qt Test runs each test slot once per row of the table that the slot with
 * the same name and "_data" fills. Enums and flag bits cross the tables as int and are cast back
 * in the test slots, so the enum types need no registration with Qt's meta-type system. Rows share
 * no state, so their order is free.
 */
#include "core/EntryLink.h"
#include "core/EntryLinkOutcome.h"

#include <QtTest>

#include <string>

// The words of an entry page's outcome, made in one place from its kind and
// suffixes, and which outcomes count as a followed link.
class TestEntryLinkOutcome : public QObject {
    Q_OBJECT

private slots:
    void words_data();
    void words();
    void judgementToKind_data();
    void judgementToKind();
};

void TestEntryLinkOutcome::words_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("flags");
    QTest::addColumn<QByteArray>("failure"); // Windows-1250
    QTest::addColumn<QByteArray>("text"); // Windows-1250
    QTest::addColumn<bool>("followed");
    QTest::addColumn<bool>("judged");

    using O = core::EntryOutcome;
    // Every judged kind with every combination of suffixes: the suffixes in
    // their one order, whichever bits are set.
    const std::array<std::pair<O, const char*>, 7> judged {{
        {O::Followed, "Link dofollow"},
        {O::NoFollow, "Link nofollow"},
        {O::Ugc, "Link ugc"},
        {O::Sponsored, "Link sponsored"},
        {O::ThroughRedirect, "Link przez przekierowanie"},
        {O::Hidden, "Link ukryty"},
        {O::NoLink, "Brak linku"},
    }};
    // Counting up to the mask of all flags reaches every combination, as no combination can be
    // larger than the mask. The words are appended in a fixed order: Hidden with the noindex and
    // robots.txt bits expects "Link ukryty, noindex, zablokowana w robots.txt".
    for (const auto& [kind, words] : judged) {
        for (int flags = 0; flags <= core::kAllEntryOutcomeFlags; ++flags) {
            QByteArray text(words);
            if ((flags & core::kNoindexFlag) != 0)
                text += ", noindex";
            if ((flags & core::kOtherCanonicalFlag) != 0)
                text += ", inny adres kanoniczny";
            if ((flags & core::kBlockedByRobotsFlag) != 0)
                text += ", zablokowana w robots.txt";
            const QByteArray name = text.isEmpty() ? "none" : text;
            // Only a Followed link with no flag at all counts as followed: "Link dofollow" expects
            // true, "Link dofollow, noindex" expects false, and both count as judged.
            QTest::newRow(name.constData())
                << int(kind) << flags << QByteArray() << text << (kind == O::Followed && flags == 0) << true;
        }
    }
    // The spelled-out texts, lest the loop above merely mirror the code.
    QTest::newRow("spelled: nofollow, noindex, canonical")
        << int(O::NoFollow) << int(core::kNoindexFlag | core::kOtherCanonicalFlag) << QByteArray()
        << QByteArray("Link nofollow, noindex, inny adres kanoniczny") << false << true;
    QTest::newRow("spelled: hidden, robots.txt")
        << int(O::Hidden) << int(core::kBlockedByRobotsFlag) << QByteArray()
        << QByteArray("Link ukryty, zablokowana w robots.txt") << false << true;

    // Pages not judged carry no suffix, whatever the bits say.
    for (const int flags : {0, int(core::kAllEntryOutcomeFlags)}) {
        // Keeps the row names of the two passes apart: "not checked" for no flags, "not checked
        // (flags set)" for the full mask.
        const QByteArray suffix = flags == 0 ? "" : " (flags set)";
        QTest::newRow(("not checked" + suffix).constData())
            << int(O::None) << flags << QByteArray() << QByteArray() << false << false;
        QTest::newRow(("off the directory" + suffix).constData())
            << int(O::OutsideDirectory) << flags << QByteArray() << QByteArray("Strona wpisu poza katalogiem") << false
            << false;
        // The failure text is the only source of detail here: it follows the "Strona wpisu: "
        // prefix, and flag bits add nothing to it.
        QTest::newRow(("page failed" + suffix).constData())
            << int(O::PageFailed) << flags << QByteArray("HTTP/1.1 404 Not Found")
            << QByteArray("Strona wpisu: HTTP/1.1 404 Not Found") << false << false;
    }
    // 0x9F is "ź" in Windows-1250. The failure text is already in that code page, so it must come
    // through byte for byte, not converted a second time.
    QTest::newRow("page failed, Polish failure text")
        << int(O::PageFailed) << 0 << QByteArray("Przekroczono czas oczekiwania na odpowied\x9F")
        << QByteArray("Strona wpisu: Przekroczono czas oczekiwania na odpowied\x9F") << false << false;
    // With an empty failure text the prefix stands alone, its trailing blank included.
    QTest::newRow("page failed, no text")
        << int(O::PageFailed) << 0 << QByteArray() << QByteArray("Strona wpisu: ") << false << false;
}

void TestEntryLinkOutcome::words()
{
    QFETCH(int, kind);
    QFETCH(int, flags);
    QFETCH(QByteArray, failure);
    QFETCH(QByteArray, text);
    QFETCH(bool, followed);
    QFETCH(bool, judged);

    // The explicit cast to uint8_t is needed because initialisation in braces refuses to narrow an
    // int.
    const core::EntryLinkOutcome outcome {static_cast<core::EntryOutcome>(kind), static_cast<std::uint8_t>(flags),
                                          failure.toStdString()};
    // Compared as bytes, because Windows-1250 letters would be misread if the text were taken for
    // UTF-8.
    QCOMPARE(QByteArray::fromStdString(core::EntryLinkOutcomeText(outcome)), text);
    QCOMPARE(core::IsFollowedLink(outcome), followed);
    QCOMPARE(core::IsJudgedPage(outcome), judged);
}

void TestEntryLinkOutcome::judgementToKind_data()
{
    QTest::addColumn<int>("linkKind");
    QTest::addColumn<int>("notFollowedBy");
    QTest::addColumn<bool>("noindex");
    QTest::addColumn<bool>("otherCanonical");
    QTest::addColumn<int>("kind");
    // Holds only the noindex and canonical bits, as those match the two booleans that the test
    // sets in the judgement.
    QTest::addColumn<int>("flags");

    using L = core::EntryLinkKind;
    using N = core::NotFollowedBy;
    using O = core::EntryOutcome;
    QTest::newRow("followed") << int(L::Followed) << int(N::None) << false << false << int(O::Followed) << 0;
    QTest::newRow("nofollow") << int(L::NotFollowed) << int(N::NoFollow) << false << false << int(O::NoFollow) << 0;
    QTest::newRow("ugc") << int(L::NotFollowed) << int(N::Ugc) << false << false << int(O::Ugc) << 0;
    QTest::newRow("sponsored") << int(L::NotFollowed) << int(N::Sponsored) << false << false << int(O::Sponsored) << 0;
    // A link that is not followed, with no named reason, falls back to NoFollow, so it gets the
    // same kind as an explicit nofollow.
    QTest::newRow("not followed, by nothing named")
        << int(L::NotFollowed) << int(N::None) << false << false << int(O::NoFollow) << 0;
    QTest::newRow("through a redirect") << int(L::ThroughRedirect) << int(N::None) << false << false
                                        << int(O::ThroughRedirect) << 0;
    QTest::newRow("hidden") << int(L::Hidden) << int(N::None) << false << false << int(O::Hidden) << 0;
    // Flags describe the page and not the link, so they are kept even when there is no link.
    QTest::newRow("no link, noindex") << int(L::NoLink) << int(N::None) << true << false << int(O::NoLink)
                                      << int(core::kNoindexFlag);
    QTest::newRow("followed, canonical elsewhere")
        << int(L::Followed) << int(N::None) << false << true << int(O::Followed) << int(core::kOtherCanonicalFlag);
    QTest::newRow("ugc, noindex, canonical elsewhere")
        << int(L::NotFollowed) << int(N::Ugc) << true << true << int(O::Ugc)
        << int(core::kNoindexFlag | core::kOtherCanonicalFlag);
}

void TestEntryLinkOutcome::judgementToKind()
{
    QFETCH(int, linkKind);
    QFETCH(int, notFollowedBy);
    QFETCH(bool, noindex);
    QFETCH(bool, otherCanonical);
    QFETCH(int, kind);
    QFETCH(int, flags);

    // Fields not set below keep the values of a default judgement.
    core::EntryLinkJudgement judgement;
    judgement.kind = static_cast<core::EntryLinkKind>(linkKind);
    judgement.notFollowedBy = static_cast<core::NotFollowedBy>(notFollowedBy);
    judgement.noindex = noindex;
    judgement.otherCanonical = otherCanonical;
    const core::EntryLinkOutcome outcome = core::OutcomeOfJudgement(judgement);
    QCOMPARE(int(outcome.kind), kind);
    QCOMPARE(int(outcome.flags), flags);
    // The failure text belongs to pages that could not be fetched, so an outcome made from a
    // judgement must leave it empty.
    QVERIFY(outcome.failure.empty());
}

// Makes a main() without an application object, so nothing tested here may rely on an event loop.
QTEST_APPLESS_MAIN(TestEntryLinkOutcome)
#include "TestEntryLinkOutcome.moc"
