/*
 * Checks how links are sorted by scheme and what the opener then does with them. The first test
 * puts links through the rule alone, which answers open, ask or ignore. The second runs an opener
 * whose two hooks record the calls, so no desktop program starts and no dialog appears.
 */
#include "viewer/NyxLinkOpen.h"

#include <gtest/gtest.h>

using namespace viewer;

namespace {

TEST(NyxLinkOpen, OnlyWebAndMailLinksOpenDirectly)
{
    const struct {
        const char *Link;
        TNyLinkAction Action;
    } cases[] = {
        {"http://example.org/", TNyLinkAction::Open},
        {"https://example.org/a?b#c", TNyLinkAction::Open},
        {"mailto:someone@example.org", TNyLinkAction::Open},
        {"file:///home/u/run.sh", TNyLinkAction::AskFirst},
        {"javascript:alert(1)", TNyLinkAction::Ignore},
        {"ftp://example.org/x", TNyLinkAction::Ignore},
        {"smb://server/share", TNyLinkAction::Ignore},
        {"x-custom-handler:do-something", TNyLinkAction::Ignore},
        {"http:///no-host", TNyLinkAction::Ignore},
        {"relative/path.html", TNyLinkAction::Ignore},
        {"", TNyLinkAction::Ignore},
    };
    // Strict parsing keeps malformed links as they are, without Qt's tolerant repairs.
    for (const auto &c : cases)
        EXPECT_EQ(NyLinkActionFor(QUrl(QString::fromUtf8(c.Link), QUrl::StrictMode)), c.Action) << c.Link;
}

TEST(NyxLinkOpen, FileLinksAskAndThenShowOnlyTheFolder)
{
    // A local opener keeps these hooks away from the shared instance.
    TNyLinkOpener opener;
    QList<QUrl> opened;
    QStringList questions;
    bool agree = false;
    opener.SetOpenUrl([&](const QUrl &url) {
        opened << url;
        return true;
    });
    opener.SetConfirm([&](const QString &question) {
        questions << question;
        return agree;
    });

    EXPECT_TRUE(opener.Open("https://example.org/"));
    EXPECT_FALSE(opener.Open("javascript:alert(1)"));
    EXPECT_FALSE(opener.Open("file:///home/u/bin/launch.desktop"));
    // Only the file link led to a question; the web link opened and the script link was dropped
    // without one.
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions.front().contains("/home/u/bin/launch.desktop"));
    agree = true;
    EXPECT_TRUE(opener.Open("file:///home/u/bin/launch.desktop"));
    // After consent the folder /home/u/bin is opened, not launch.desktop itself, so agreeing never
    // starts the file. The refused attempt left no entry.
    EXPECT_EQ(opened, (QList<QUrl>{QUrl("https://example.org/"), QUrl::fromLocalFile("/home/u/bin")}));
}

} // namespace
