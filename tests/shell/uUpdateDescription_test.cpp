/*
 * Exercises the rules of the update check: when one is due, how an XML description is parsed or
 * refused, which version is newer, what name a download is saved under and which addresses may be
 * fetched. The parse tests share one builder that yields a valid description, which the refusal
 * rows then spoil. Most tests walk a table with EXPECT checks, so one failing row does not hide
 * the rest.
 */
#include "shell/uUpdateDescription.h"
#include "shell/uWebFetch.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

using namespace shell;

namespace {

// Passed in as the current time, so results do not depend on the real clock. The 31st matters for
// the monthly rows, as February has no such day.
const QDateTime Now(QDate(2026, 3, 31), QTime(12, 0));
// Hex text of 64 characters, used both to fill the description and as the text that refusal rows
// search for and replace.
const QByteArray Digest = QCryptographicHash::hash("release", QCryptographicHash::Sha256).toHex();

// Extra goes inside the root after the digest. All arguments are inserted unescaped, so they must
// already be valid XML text.
QByteArray Description(const QByteArray &Version, const QByteArray &Download, const QByteArray &Extra = {})
{
    // The refusal rows replace exact pieces of this text, such as the mxSize element. If the
    // spelling changes here, replace finds nothing and those rows pass in a valid description.
    return "<?xml version=\"1.0\"?>\n<mxWebUpdate><mxProduct>Quillenmark</mxProduct><mxVersion>" + Version
           + "</mxVersion><mxDownload>" + Download + "</mxDownload><mxSize>7</mxSize><mxSHA256>" + Digest
           + "</mxSHA256>" + Extra + "</mxWebUpdate>\n";
}

} // namespace

// The limits are inclusive: exactly one day or seven days is due. A month is a calendar month:
// from 1 March 13:00 it ends on 1 April, still ahead of Now, while from 28 February noon it ended
// on 28 March.
TEST(AutoUpdateDecision, FollowsFrequencyDatesAndReminder)
{
    // A reminder long gone, so that the frequency alone decides in the rows using it.
    const QDateTime past = Now.addDays(-60);
    struct Case {
        const char *Name;
        int Frequency;
        QDateTime LastChecked;
        QDateTime DontAskBefore;
        bool Due;
    } cases[] = {
        {"daily, checked 23 hours ago", 0, Now.addSecs(-23 * 3600), past, false},
        {"daily, checked a day ago", 0, Now.addDays(-1), past, true},
        {"weekly, checked 6 days ago", 1, Now.addDays(-6), past, false},
        {"weekly, checked 7 days ago", 1, Now.addDays(-7), past, true},
        {"monthly, checked on the 1st of the month", 2, QDateTime(QDate(2026, 3, 1), QTime(13, 0)), past, false},
        {"monthly, a calendar month ago", 2, QDateTime(QDate(2026, 2, 28), QTime(12, 0)), past, true},
        {"never", 3, Now.addYears(-1), past, false},
        {"an unknown frequency checks", 7, Now.addSecs(-60), past, true},
        {"a reminder for next week holds a daily check", 0, Now.addDays(-3), Now.addDays(4), false},
        {"a reminder that has passed", 0, Now.addDays(-3), Now.addSecs(-1), true},
        {"a last check in the future (clock changed)", 0, Now.addDays(2), past, false},
        {"never checked", 0, QDateTime(), QDateTime(), true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AutoUpdateCheckDue(Now, c.Frequency, c.LastChecked, c.DontAskBefore), c.Due) << c.Name;
}

TEST(UpdateDescription, ReadsTheElementsAndResolvesTheDownload)
{
    QString error;
    // The relative download replaces the last segment of the source address, so info.xml gives way
    // to files/qm-1.2.0.tar.xz under /update/.
    const auto description = ParseUpdateDescription(
        Description("1.2.0", "files/qm-1.2.0.tar.xz",
                    "<mxClientSideName>qm.tar.xz</mxClientSideName><mxRunParameters>--silent</mxRunParameters>"
                    "<mxAuthor>A. Maker</mxAuthor>"),
        QUrl("https://example.org/update/info.xml"), &error);
    // ASSERT ends the test here, because the lines below dereference the result.
    ASSERT_TRUE(description) << error.toStdString();
    EXPECT_EQ(description->Version, "1.2.0");
    EXPECT_EQ(description->Download, QUrl("https://example.org/update/files/qm-1.2.0.tar.xz"));
    EXPECT_EQ(description->ClientSideName, "qm.tar.xz");
    EXPECT_EQ(description->Author, "A. Maker");
    EXPECT_EQ(description->Size, 7);
    // The parsed digest is raw bytes, hence the conversion back to hex before comparing.
    EXPECT_EQ(description->SHA256.toHex(), Digest);
}

TEST(UpdateDescription, RefusesWhatCannotBeTrusted)
{
    const QUrl source("https://example.org/info.xml");
    // In the row cut short, 60 bytes end three characters into the closing mxProduct tag.
    struct Case {
        const char *Name;
        QByteArray Body;
        const char *Reason;
    } cases[] = {
        {"not XML", "this is no XML", "XML"},
        {"cut short", Description("1.0", "https://example.org/a").left(60), ""},
        {"no digest", QByteArray(Description("1.0", "https://example.org/a")).replace(Digest, ""), "SHA-256"},
        {"a short digest", QByteArray(Description("1.0", "https://example.org/a")).replace(Digest, "abcd"), "SHA-256"},
        {"no size", QByteArray(Description("1.0", "https://example.org/a")).replace("<mxSize>7</mxSize>", ""), "size"},
        {"a version with letters", Description("1.0-beta", "https://example.org/a"), "version"},
        {"another product", QByteArray(Description("1.0", "https://example.org/a")).replace("<mxProduct>Quillenmark", "<mxProduct>Other"),
         "another product"},
        {"a plain http download elsewhere", Description("1.0", "http://example.org/a"), "https"},
        {"a file download", Description("1.0", "file:///etc/passwd"), "https"},
        {"no download", Description("1.0", ""), "https"},
    };
    for (const Case &c : cases) {
        // Declared per row, so a message left by an earlier row cannot satisfy this one.
        QString error;
        EXPECT_FALSE(ParseUpdateDescription(c.Body, source, &error)) << c.Name;
        EXPECT_TRUE(error.contains(QLatin1String(c.Reason))) << c.Name << ": " << error.toStdString();
    }
}

// Parts compare as numbers, so 0.10 beats 0.9, and missing parts count as zero, so 1.0 equals
// 1.0.0.0. A malformed 1..2 is never newer.
TEST(UpdateDescription, ComparesVersionsByNumber)
{
    // The QM_VERSION row holds only while the version being built is at least 0.1.0.1.
    struct Case {
        const char *Candidate;
        const char *Current;
        bool Newer;
    } cases[] = {
        {"0.10", "0.9", true}, {"1.0", "1.0.0.0", false}, {"1.0.0.1", "1.0", true}, {"0.1.0.1", QM_VERSION, false},
        {"0.9", "0.10", false}, {"2", "1.99.99", true},   {"", "1.0", false},       {"1..2", "1.0", false},
        {"9", "", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsNewerVersion(c.Candidate, c.Current), c.Newer) << c.Candidate << " vs " << c.Current;
}

// Only the part after the last slash or backslash survives, and colons and asterisks become
// underscores. A rejected name such as .bashrc falls back to product and version, not to the x in
// the address.
TEST(UpdateDescription, SavesUnderAPlainFileName)
{
    struct Case {
        const char *Offered;
        const char *Download;
        const char *Saved;
    } cases[] = {
        {"qm-1.2.tar.xz", "https://h/x", "qm-1.2.tar.xz"},
        {"", "https://h/dl/qm-1.2.deb?mirror=1", "qm-1.2.deb"},
        {"../../.config/autostart/run.desktop", "https://h/x", "run.desktop"},
        {"..\\..\\evil.sh", "https://h/x", "evil.sh"},
        {".bashrc", "https://h/x", "Quillenmark-1.2"},
        {"", "https://h/", "Quillenmark-1.2"},
        {"a:b*c.zip", "https://h/x", "a_b_c.zip"},
    };
    for (const Case &c : cases) {
        TUpdateDescription description;
        description.Version = QStringLiteral("1.2");
        description.ClientSideName = QLatin1String(c.Offered);
        description.Download = QUrl(QLatin1String(c.Download));
        EXPECT_EQ(SafeDownloadFileName(description), c.Saved) << c.Offered;
    }
}

TEST(WebFetch, ReadsOnlyHttpsOrThisComputer)
{
    struct Case {
        const char *Url;
        bool Allowed;
    } cases[] = {
        {"https://example.org/feed.xml", true}, {"http://example.org/feed.xml", false},
        {"http://127.0.0.1:8080/x", true},      {"http://[::1]/x", true},
        {"http://localhost/x", true},           {"http://127.0.0.1.example.org/x", false},
        {"ftp://example.org/x", false},         {"file:///etc/passwd", false},
        {"", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsAllowedFetchAddress(QUrl(QLatin1String(c.Url))), c.Allowed) << c.Url;
}
