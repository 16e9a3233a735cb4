/*
 * Checks that following a link reports its target from a background search, and that the report is
 * dropped once its receiver is gone. The answer is delivered through the event loop of the test's
 * thread, so a test must let events run before it can judge the outcome.
 */
#include "support/EventWait.h"
#include "support/TempDir.h"

#include "foundation/libQMPIDLFcts.h"
#include "panels/uLinkFollow.h"

#include <QCoreApplication>
#include <QFile>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace panels;

namespace {

class LinkFollowTest : public TempDirTest {};

// What a link leads to, found on a worker: a file, a folder (also through
// a desktop shortcut), or nothing for a link whose target is gone.
TEST_F(LinkFollowTest, TheTargetIsFoundOnAWorker)
{
    const QString file = writeFile(QStringLiteral("target.txt"), "t");
    const QString folder = makeDir(QStringLiteral("folder"));
    ASSERT_TRUE(QFile::link(file, pathOf("to-file")));
    ASSERT_TRUE(QFile::link(folder, pathOf("to-folder")));
    ASSERT_TRUE(QFile::link(pathOf("gone"), pathOf("dangling")));
    writeFile(QStringLiteral("shortcut.desktop"),
              "[Desktop Entry]\nType=Link\nName=F\nURL=file://" + QFile::encodeName(folder) + "\n");
    const struct {
        const char *Link;
        QString Target;
        bool IsFolder;
    } cases[] = {
        {"to-file", file, false},
        {"to-folder", folder, true},
        {"shortcut.desktop", folder, true},
        {"dangling", QString(), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Link);
        // The optional tells "no answer yet" from "answered without a target", which the dangling
        // link needs: its answer is an empty text and false.
        std::optional<std::pair<QString, bool>> found;
        FollowLinkInBackground(pathOf(c.Link), nullptr, [&found](TFollowedLink &Found) {
            found.emplace(Found.Target ? foundation::PIDLToParsingName(Found.Target.get()) : QString(), Found.IsFolder);
        });
        ASSERT_TRUE(WaitUntil([&found] { return found.has_value(); }));
        EXPECT_EQ(found->first, c.Target);
        EXPECT_EQ(found->second, c.IsFolder);
    }
}

// An answer that comes after its context or owner went is dropped.
TEST_F(LinkFollowTest, NothingRunsOnceTheOwnerWent)
{
    const QString file = writeFile(QStringLiteral("target.txt"), "t");
    ASSERT_TRUE(QFile::link(file, pathOf("link")));
    int calls = 0;
    {
        // Context and owner both end with this block. No events run inside it, so even a search
        // that finishes early cannot deliver its answer while they live.
        QObject context;
        FollowLinkInBackground(pathOf("link"), &context, [&calls](TFollowedLink &) { ++calls; });
        auto owner = std::make_shared<int>(0);
        FollowLinkInBackground(pathOf("link"), std::weak_ptr<void>(owner), [&calls](TFollowedLink &) { ++calls; });
    }
    // The order matters: once the workers are done, their answers have been posted, and running
    // the events then shows that they are dropped and not merely late.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);
}

} // namespace
