/*
 * Runs the Help commands against a real main window whose settings point at a loopback server, so
 * feed and version requests never leave the machine. A test writes the settings, opens the window
 * and then gives it idle passes by hand, since the news strip and the addresses change during
 * those passes. Links the window opens end in a recorder registered as the desktop's URL handler,
 * and questions it asks end in scripted dialog answers. The addresses are process-wide variables,
 * so tear-down empties them for the next test.
 */
#include "LoopbackHttpServer.h"
#include "MainWindowFixture.h"
#include "foundation/SynTaskDialogVNX.h"
#include "foundation/uSettings.h"
#include "shell/frmAbout.h"
#include "shell/frmAutoUpdate.h"
#include "shell/uHelpCommands.h"
#include "shell/uRSSFeed.h"

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolButton>

using namespace shell;

namespace {

// Takes the browser's place. QDesktopServices calls its handler by slot name, so the class needs
// Q_OBJECT and a slot spelled exactly as in SetUp, "open".
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> Opened;
public Q_SLOTS:
    void open(const QUrl &Url) { Opened.append(Url); }
};

// Builds an RSS document with posts numbered from 1. FirstLink goes to post 1 alone; post 2
// carries an escaped ampersand and no date, so a feed of two or more posts covers both special
// cases.
QByteArray Feed(int Items, const QByteArray &FirstLink)
{
    QByteArray xml = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel>";
    for (int i = 1; i <= Items; ++i) {
        const QByteArray link = i == 1 ? FirstLink : "https://example.org/p" + QByteArray::number(i);
        xml += "<item><title>Post " + QByteArray::number(i) + (i == 2 ? " &amp; more" : "") + "</title><link>" + link
               + "</link>" + (i == 2 ? QByteArray() : "<pubDate>Mon, 01 Jun 2026</pubDate>") + "</item>";
    }
    return xml + "</channel></rss>";
}

} // namespace

class HelpCommandsTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_TRUE(server.Running());
        // The file scheme is caught as well, so that a local link the window did open would show
        // up in the recorder instead of on the desktop.
        for (const char *scheme : {"https", "file"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), &browser, "open");
    }
    void TearDown() override
    {
        // The handlers are registered for the whole process while the recorder dies with the
        // fixture, so they are taken back here.
        for (const char *scheme : {"https", "file"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
        MainWindowTest::TearDown();
        TRSSFeedFetcher::FreeInstance();
        // Tests wait for such an address to become non-empty as the sign that the settings were
        // read; a value left from an earlier test would end that wait at once.
        NewsFeedURL.clear();
        AutoUpdateVersionInfoURL.clear();
        for (QString *address : {&QMWebSiteDoc, &QMWebSiteChangeLog, &QMWebSiteDonate, &QMWebSiteReport, &QMWebSite})
            address->clear();
    }
    // Serves the feed and writes the settings before the window opens, so its first idle pass
    // already finds both. The version address is always set, but info.xml exists only if the test
    // served it.
    void openWithFeed(const QByteArray &FeedBody)
    {
        server.Serve("feed.xml", FeedBody);
        writeSettings("[AutoUpdate]\r\nFrequency=3\r\nGetNewsRSS=1\r\nNewsFeedURL=" + server.Url("feed.xml").toEncoded()
                      + "\r\nVersionInfoURL=" + server.Url("info.xml").toEncoded() + "\r\n");
        open();
    }
    // The window's idle passes, as its event loop gives them whenever it
    // is about to wait, until Done holds.
    bool idleUntil(const std::function<bool()> &Done)
    {
        // The idle pass comes before the check, so Done sees the state that pass left behind.
        return WaitUntil([&] {
            HelpCommandsIdle(*window);
            return Done();
        });
    }
    QToolButton *newsButton() const { return window->menuBar()->findChild<QToolButton *>("btnRSSDropDown1"); }
    QMenu *newsMenu() const { return window->findChild<QMenu *>("popRSSDropDown"); }

    LoopbackHttpServer server;
    UrlRecorder browser;
    foundation::TScriptedTaskDialogAnswers answers;
};

TEST_F(HelpCommandsTest, TheLatestPostsShowBesideTheMenuAndInHelp)
{
    openWithFeed(Feed(10, "https://example.org/p1"));
    // isHidden() tells whether the widget itself was hidden, not whether it is on screen, so it
    // works although the window is never shown here.
    ASSERT_TRUE(idleUntil([this] { return !newsButton()->parentWidget()->isHidden(); }));
    EXPECT_EQ(newsButton()->text(), "Post 1");
    EXPECT_EQ(newsButton()->toolTip(), "Post 1\r\nMon, 01 Jun 2026\r\nhttps://example.org/p1");
    EXPECT_EQ(window->menuBar()->findChild<QLabel *>("lblLastPosts1")->text(), "Latest author's posts:");
    const QList<QAction *> items = newsMenu()->actions();
    // Ten posts are served and the menu stops at MaxNewsItems; the last entry being "Post 7" pins
    // that limit to seven.
    ASSERT_EQ(items.size(), MaxNewsItems);
    // A single ampersand in an action's text marks a mnemonic, so the menu text doubles it while
    // the tooltip keeps it plain. The missing date leaves an empty middle line in the tooltip.
    EXPECT_EQ(items.at(1)->text(), "Post 2 && more");
    EXPECT_EQ(items.at(1)->toolTip(), "Post 2 & more\r\n\r\nhttps://example.org/p2");
    EXPECT_EQ(items.last()->text(), "Post 7");
    QMenu *help = window->menuBar()->findChild<QMenu *>("QMHelp1");
    EXPECT_TRUE(help->actions().contains(newsMenu()->menuAction()));
    EXPECT_TRUE(newsMenu()->menuAction()->isVisible());
    EXPECT_TRUE(help->actions().contains(window->Action("ActAbout")));
    EXPECT_TRUE(help->actions().contains(window->Action("ActCheckForUpdates")));

    // The same beside the ribbon's tabs.
    auto *ribbonButton = window->findChild<QToolButton *>("btnRSSDropDown");
    ASSERT_NE(ribbonButton, nullptr);
    EXPECT_FALSE(ribbonButton->parentWidget()->isHidden());
    EXPECT_EQ(ribbonButton->text(), "Post 1");
    EXPECT_EQ(ribbonButton->toolTip(), newsButton()->toolTip());
    EXPECT_EQ(ribbonButton->menu(), newsMenu());
    EXPECT_EQ(window->findChild<QLabel *>("lblLastPosts")->text(), "Latest author's posts:");

    // Index 2 is the third post, and both buttons open the newest one, which gives p3, p1, p1.
    items.at(2)->trigger();
    newsButton()->click();
    ribbonButton->click();
    EXPECT_EQ(browser.Opened, QList<QUrl>({QUrl("https://example.org/p3"), QUrl("https://example.org/p1"),
                                           QUrl("https://example.org/p1")}));

    foundation::GetNewsRSS = false;
    ASSERT_TRUE(idleUntil([this] { return newsButton()->parentWidget()->isHidden(); }));
    EXPECT_TRUE(ribbonButton->parentWidget()->isHidden());
    EXPECT_FALSE(newsMenu()->menuAction()->isVisible());
    // One request after all these idle passes: neither repeated passes nor switching the news off
    // fetches the feed again.
    EXPECT_EQ(server.Requests(), QStringList{"/feed.xml"});
}

TEST_F(HelpCommandsTest, ALinkThatIsNoWebAddressIsRefused)
{
    // The post is still listed with its bad link; the refusal comes on opening, from the button
    // and from the menu alike, and the status bar names the address.
    openWithFeed(Feed(3, "file:///etc/passwd"));
    ASSERT_TRUE(idleUntil([this] { return !newsButton()->parentWidget()->isHidden(); }));
    newsButton()->click();
    newsMenu()->actions().first()->trigger();
    EXPECT_TRUE(browser.Opened.isEmpty());
    EXPECT_TRUE(window->statusBar()->currentMessage().contains("file:///etc/passwd"));
}

TEST_F(HelpCommandsTest, AFeedThatCannotBeReadShowsNothing)
{
    openWithFeed("<rss><channel><item><title>cut");
    // Nothing visible changes for a broken feed, so the wait is for the request to have arrived
    // and the fetch thread to have ended.
    ASSERT_TRUE(idleUntil([this] { return server.Requests().size() == 1 && !TRSSFeedFetcher::RSSFetchInstance({})->IsThreadRunning(); }));
    // The thread may have ended after the last pass inside the wait, so one more pass gives the
    // window the chance to take up the result.
    HelpCommandsIdle(*window);
    EXPECT_TRUE(newsButton()->parentWidget()->isHidden());
    EXPECT_FALSE(newsMenu()->menuAction()->isVisible());
    EXPECT_TRUE(answers.Questions().isEmpty());
}

TEST_F(HelpCommandsTest, CheckForUpdatesAsksTheAddressOfTheSettings)
{
    // The offered version equals the running one, so there is nothing to update to. The checksum
    // is 64 hex digits, the length of a SHA-256.
    server.Serve("info.xml", "<mxWebUpdate><mxVersion>" QM_VERSION "</mxVersion><mxDownload>r</mxDownload><mxSize>1</mxSize>"
                             "<mxSHA256>" + QByteArray(64, 'a') + "</mxSHA256></mxWebUpdate>");
    openWithFeed(Feed(1, "https://example.org/p1"));
    ASSERT_TRUE(idleUntil([] { return !AutoUpdateVersionInfoURL.isEmpty(); }));
    window->Action("ActCheckForUpdates")->trigger();
    ASSERT_TRUE(WaitUntil([this] { return !answers.Questions().isEmpty(); }));
    EXPECT_EQ(answers.Questions().first().Dialog.Content, "Congratulations! Quillenmark is up to date.");
    EXPECT_TRUE(server.Requests().contains("/info.xml"));
}

// Each web item of Help opens the address its key of the settings gives;
// one without an address, or with one that is no web address, opens
// nothing and says why.
TEST_F(HelpCommandsTest, TheWebItemsOpenTheAddressesOfTheSettings)
{
    // There is no WebSite key here, so ActWebSite covers the missing address and ActWebSiteReport
    // the refused one.
    writeSettings("[AutoUpdate]\r\nFrequency=3\r\nGetNewsRSS=0\r\nWebSiteDoc=https://example.org/doc\r\n"
                  "WebSiteChangeLog=https://example.org/log\r\nWebSiteDonate=https://example.org/give\r\n"
                  "WebSiteReport=file:///etc/passwd\r\n");
    open();
    ASSERT_TRUE(idleUntil([] { return !QMWebSiteDoc.isEmpty(); }));
    const struct {
        const char *Action;
        QString Opened;
        QString Message;
    } cases[] = {
        {"ActWebSiteDoc", "https://example.org/doc", {}},
        {"ActWebSiteChangeLog", "https://example.org/log", {}},
        {"ActWebSiteDonate", "https://example.org/give", {}},
        {"ActWebSiteReport", {}, "file:///etc/passwd"},
        {"ActWebSite", {}, "WebSite"},
    };
    QMenu *help = window->menuBar()->findChild<QMenu *>("QMHelp1");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Action);
        browser.Opened.clear();
        // Counted anew for each row, because the questions pile up over the loop.
        const qsizetype asked = answers.Questions().size();
        QAction *item = window->Action(c.Action);
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(help->actions().contains(item));
        item->trigger();
        EXPECT_EQ(browser.Opened, c.Opened.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl(c.Opened)});
        if (c.Message.isEmpty()) {
            EXPECT_EQ(answers.Questions().size(), asked);
            continue;
        }
        ASSERT_EQ(answers.Questions().size(), asked + 1);
        const QString said = answers.Questions().last().Dialog.Content;
        EXPECT_TRUE(said.contains(c.Message)) << said.toStdString();
    }
    EXPECT_EQ(window->Action("ActWebSiteReport")->text(), "Report an issue or request a feature");
}

#include "uHelpCommands_test.moc"
