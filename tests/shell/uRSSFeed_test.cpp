/*
 * Checks the RSS parser on XML held in memory, then the fetcher against a loopback HTTP server.
 * The parser returns an optional: no value means the text was rejected, while an empty list is a
 * readable document without items. The fetcher is one shared instance, so a test obtains it with
 * an address, starts it, waits for its state to settle, then compares its items and the server's
 * request log. It has to be freed before another address can take effect.
 */
#include "LoopbackHttpServer.h"
#include "shell/uRSSFeed.h"
#include "support/EventWait.h"

#include <gtest/gtest.h>

using namespace shell;

namespace {

QByteArray Feed(int Items, const QByteArray &Extra = {})
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel><title>News</title>";
    for (int i = 1; i <= Items; ++i)
        xml += "<item><title>Post " + QByteArray::number(i) + "</title><link>https://example.org/p" + QByteArray::number(i)
               + "</link><pubDate>Mon, 0" + QByteArray::number(i % 10) + " Jun 2026 10:00:00 GMT</pubDate></item>";
    return xml + Extra + "</channel></rss>\n";
}

} // namespace

TEST(RSSFeed, ReadsTheItemsOfTheChannel)
{
    const std::optional<TRSSFeedRec> ten = ParseRSSFeed(Feed(10));
    ASSERT_TRUE(ten);
    ASSERT_EQ(ten->size(), 10);
    EXPECT_EQ(ten->first().Title, "Post 1");
    EXPECT_EQ(ten->first().Link, "https://example.org/p1");
    EXPECT_EQ(ten->first().PubDate, "Mon, 01 Jun 2026 10:00:00 GMT");
    EXPECT_EQ(ten->last().Title, "Post 10");

    // Two entries are expected: the item under other is not a direct child of channel, and the
    // empty item still counts. The title joins the text inside the b element with the text around
    // it.
    const std::optional<TRSSFeedRec> partial = ParseRSSFeed(
        "<rss><channel><item><title>Caf\xc3\xa9 &amp; <b>news</b></title><link>https://e/x</link></item>"
        "<other><item><title>nested, not read</title></item></other><item/></channel></rss>");
    ASSERT_TRUE(partial);
    ASSERT_EQ(partial->size(), 2);
    EXPECT_EQ(QString::fromUtf8(partial->at(0).Title), QString::fromUtf8("Café & news"));
    EXPECT_EQ(partial->at(0).PubDate, QByteArray());
    EXPECT_EQ(partial->at(1).Title, QByteArray());
}

TEST(RSSFeed, AnythingButWellFormedXmlIsNoFeed)
{
    struct Case {
        const char *Name;
        QByteArray Body;
        // Zero and nullopt differ here: well-formed XML without a channel is a feed of 0 items.
        std::optional<int> Items;
    } cases[] = {
        {"empty", "", std::nullopt},
        {"not XML", "<html><body>Not found</body>", std::nullopt},
        {"cut short", Feed(3).left(150), std::nullopt},
        {"two roots", Feed(1) + "<rss/>", std::nullopt},
        {"no channel", "<rss version=\"2.0\"/>", 0},
        {"an undeclared entity", "<rss><channel><item><title>&secret;</title></item></channel></rss>", std::nullopt},
    };
    for (const Case &c : cases) {
        const std::optional<TRSSFeedRec> entries = ParseRSSFeed(c.Body);
        // Stops the test on a mismatch, so c.Items is known to hold a value when it is
        // dereferenced below.
        ASSERT_EQ(entries.has_value(), c.Items.has_value()) << c.Name;
        if (entries)
            EXPECT_EQ(entries->size(), *c.Items) << c.Name;
    }
}

// A document that asks for a file of this computer through an external
// entity gets nothing of it.
TEST(RSSFeed, NeverReadsExternalEntities)
{
    const std::optional<TRSSFeedRec> entries =
        ParseRSSFeed("<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY file SYSTEM \"file:///etc/hostname\">]>"
                     "<rss><channel><item><title>x&file;</title></item></channel></rss>");
    // Rejecting the whole document passes too; if it is accepted, the entity must add nothing
    // after the x.
    if (entries) {
        ASSERT_EQ(entries->size(), 1);
        EXPECT_EQ(entries->first().Title, "x");
    }
}

class RSSFeedFetcherTest : public ::testing::Test {
protected:
    // Runs before the server member is destroyed, and leaves the next test free to create a
    // fetcher with its own address.
    void TearDown() override { TRSSFeedFetcher::FreeInstance(); }
    LoopbackHttpServer server;
};

TEST_F(RSSFeedFetcherTest, FetchesOncePerProcess)
{
    ASSERT_TRUE(server.Running());
    server.Serve("feed.xml", Feed(10));
    TRSSFeedFetcher *fetcher = TRSSFeedFetcher::RSSFetchInstance(server.Url("feed.xml").toString());
    // While an instance exists, a different address is ignored and the same pointer comes back.
    EXPECT_EQ(TRSSFeedFetcher::RSSFetchInstance(QStringLiteral("https://other.example/feed")), fetcher);
    fetcher->StartFetch();
    fetcher->StartFetch();
    ASSERT_TRUE(WaitUntil([&] { return fetcher->IsFetchCompleted(); }));
    EXPECT_FALSE(fetcher->IsThreadRunning());
    EXPECT_EQ(fetcher->FeedItems().size(), 10);
    EXPECT_EQ(server.Requests(), QStringList{"/feed.xml"});
}

TEST_F(RSSFeedFetcherTest, AFailedFetchIsNeverCompleted)
{
    ASSERT_TRUE(server.Running());
    server.Serve("broken.xml", "<rss><channel><item>");
    for (const QString &path : {QStringLiteral("missing.xml"), QStringLiteral("broken.xml")}) {
        TRSSFeedFetcher *fetcher = TRSSFeedFetcher::RSSFetchInstance(server.Url(path).toString());
        fetcher->StartFetch();
        // Waits for the thread to end, since IsFetchCompleted stays false after a failure and
        // would never end the wait.
        ASSERT_TRUE(WaitUntil([&] { return !fetcher->IsThreadRunning(); }));
        EXPECT_FALSE(fetcher->IsFetchCompleted()) << path.toStdString();
        EXPECT_TRUE(fetcher->FeedItems().isEmpty());
        // Without this the second pass would get the fetcher still bound to missing.xml.
        TRSSFeedFetcher::FreeInstance();
    }
    EXPECT_EQ(server.Requests(), QStringList({"/missing.xml", "/broken.xml"}));
}
