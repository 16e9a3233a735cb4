/*
 * Makes real changes in temporary folders and checks, with a QSignalSpy on Changed, which of them
 * the folder watcher reports. A report that should come is awaited until it arrives; a report that
 * should not come is ruled out by waiting a fixed time and finding the spy empty. The watched
 * folder can be replaced, cleared, taken over from a watch added on another thread, or lost when
 * it is deleted, and Directory() is checked to follow.
 */
#include "support/EventWait.h"
#include "support/TempDir.h"

#include "platform/DirectoryWatch.h"
#include "platform/FileNameCodec.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <functional>
#include <thread>

using platform::DirectoryWatch;

namespace {

// settle() waits for a condition that is never true, so it runs to its limit. Tests use it before
// claiming that nothing was reported, since an empty spy means little until the queued events have
// been read.
class DirectoryWatchTest : public TempDirTest {
protected:
    // Lets the watcher read what the kernel queued.
    static void settle() { WaitUntil([] { return false; }, 100); }
};

TEST_F(DirectoryWatchTest, EveryKindOfChangeInTheFolderIsReported)
{
    // These files exist before the watch starts, so their creation cannot be mistaken for the
    // change under test.
    writeFile(QStringLiteral("shown/old.txt"), "abc");
    writeFile(QStringLiteral("shown/leaving.txt"));
    writeFile(QStringLiteral("elsewhere/coming.txt"));
    const QString shown = pathOf(QStringLiteral("shown"));
    struct Case {
        const char *Name;
        std::function<void()> Change;
    };
    // The order matters, because steps use what earlier ones left: "created" makes new.txt,
    // "renamed" turns it into newer.txt and "deleted" removes that. old.txt must be appended to
    // before the "attributes" step makes it read-only.
    const Case cases[] = {
        {"created", [&] { writeFile(QStringLiteral("shown/new.txt")); }},
        {"written in place", [&] {
             QFile file(shown + QStringLiteral("/old.txt"));
             // A failed ASSERT inside these lambdas leaves only the lambda; the loop below still
             // goes on to wait for a report.
             ASSERT_TRUE(file.open(QIODevice::Append));
             file.write("more");
         }},
        {"renamed", [&] { ASSERT_TRUE(QFile::rename(shown + "/new.txt", shown + "/newer.txt")); }},
        {"moved in", [&] { ASSERT_TRUE(QFile::rename(pathOf("elsewhere/coming.txt"), shown + "/coming.txt")); }},
        {"moved out", [&] { ASSERT_TRUE(QFile::rename(shown + "/leaving.txt", pathOf("elsewhere/leaving.txt"))); }},
        {"attributes", [&] { ASSERT_TRUE(QFile::setPermissions(shown + "/old.txt", QFile::ReadOwner)); }},
        {"deleted", [&] { ASSERT_TRUE(QFile::remove(shown + "/newer.txt")); }},
        {"sub-folder made", [&] { ASSERT_TRUE(QDir(shown).mkdir(QStringLiteral("sub"))); }},
    };
    DirectoryWatch watch;
    ASSERT_TRUE(watch.SetDirectory(shown));
    QSignalSpy changes(&watch, &DirectoryWatch::Changed);
    for (const Case &c : cases) {
        // Drops what earlier steps reported, so that a signal found below arrived after this
        // point.
        changes.clear();
        c.Change();
        EXPECT_TRUE(WaitUntil([&] { return !changes.isEmpty(); })) << c.Name;
    }

    // A change inside a sub-folder changes nothing the folder shows.
    settle();
    // Cleared only after settling, or a late report about making the sub-folder would be counted
    // against deep.txt.
    changes.clear();
    writeFile(QStringLiteral("shown/sub/deep.txt"));
    settle();
    EXPECT_TRUE(changes.isEmpty());
}

TEST_F(DirectoryWatchTest, OnlyTheLastFolderGivenIsWatched)
{
    const QString first = makeDir(QStringLiteral("first"));
    const QString second = makeDir(QStringLiteral("second"));
    DirectoryWatch watch;
    ASSERT_TRUE(watch.SetDirectory(first));
    ASSERT_TRUE(watch.SetDirectory(second));
    EXPECT_EQ(watch.Directory(), second);
    QSignalSpy changes(&watch, &DirectoryWatch::Changed);
    writeFile(QStringLiteral("first/a.txt"));
    settle();
    EXPECT_TRUE(changes.isEmpty());

    // An empty path ends the watch, and later changes in the former folder bring no signal.
    watch.SetDirectory({});
    EXPECT_TRUE(watch.Directory().isEmpty());
    writeFile(QStringLiteral("second/b.txt"));
    settle();
    EXPECT_TRUE(changes.isEmpty());
}

TEST_F(DirectoryWatchTest, TheFolderGoingAwayIsReportedAndEndsTheWatch)
{
    const QString shown = makeDir(QStringLiteral("shown"));
    DirectoryWatch watch;
    ASSERT_TRUE(watch.SetDirectory(shown));
    QSignalSpy changes(&watch, &DirectoryWatch::Changed);
    ASSERT_TRUE(QDir(shown).removeRecursively());
    // Directory() becomes empty only when the watcher has read the removal, so this has to wait.
    // Changed is checked without a further wait: it must have been emitted by the time the watch
    // has ended.
    EXPECT_TRUE(WaitUntil([&] { return watch.Directory().isEmpty(); }));
    EXPECT_FALSE(changes.isEmpty());
}

TEST_F(DirectoryWatchTest, WhatIsNoFolderCannotBeWatched)
{
    DirectoryWatch watch;
    EXPECT_FALSE(watch.SetDirectory(writeFile(QStringLiteral("file.txt"))));
    EXPECT_FALSE(watch.SetDirectory(pathOf(QStringLiteral("missing"))));
    EXPECT_TRUE(watch.Directory().isEmpty());
}

// The watch added on another thread and adopted later: a change made in
// between is reported at the adoption, the folder watched before is no
// longer, and an adder outliving its watcher does no harm.
TEST_F(DirectoryWatchTest, AWatchAddedOnAWorkerIsAdoptedWithWhatItSawMeanwhile)
{
    const QString before = makeDir(QStringLiteral("before"));
    const QString shown = makeDir(QStringLiteral("shown"));
    DirectoryWatch watch;
    ASSERT_TRUE(watch.SetDirectory(before));
    QSignalSpy changes(&watch, &DirectoryWatch::Changed);
    // Starts at -1, the value an adder returns on failure, so a result that was never stored fails
    // the check below.
    int added = -1;
    // WatchAdder() itself runs on this thread, while the capture is set up; only the function it
    // returns runs on the worker. The join makes it valid to read added afterwards.
    std::thread adder([add = watch.WatchAdder(shown), &added] { added = add(); });
    adder.join();
    ASSERT_GE(added, 0);
    writeFile(QStringLiteral("shown/early.txt"));
    settle();
    EXPECT_TRUE(changes.isEmpty()) << "reported before the watch is the watcher's";
    // The signal count is read with no wait in between, so AdoptWatch has to emit Changed before
    // it returns, and just once for what happened earlier.
    EXPECT_TRUE(watch.AdoptWatch(shown, added));
    EXPECT_EQ(watch.Directory(), shown);
    EXPECT_EQ(changes.size(), 1);

    changes.clear();
    writeFile(QStringLiteral("before/late.txt"));
    settle();
    EXPECT_TRUE(changes.isEmpty());
    writeFile(QStringLiteral("shown/late.txt"));
    EXPECT_TRUE(WaitUntil([&] { return !changes.isEmpty(); }));

    // Called after its watcher is destroyed, so the adder must own what it needs and not reach
    // back into the watcher.
    std::function<int()> orphan;
    {
        DirectoryWatch gone;
        orphan = gone.WatchAdder(shown);
    }
    EXPECT_GE(orphan(), 0) << "the adder keeps the kernel's instance open";
    // The temporary watcher lives until the end of the full expression, so the -1 comes from the
    // empty folder name and not from a watcher already gone.
    EXPECT_EQ(DirectoryWatch().WatchAdder(QString())(), -1);
}

} // namespace

// The byte E9 alone is not valid UTF-8, so the text holds a lone surrogate in its place. The
// watcher must turn that back into the byte, or it would ask the kernel for a folder that does not
// exist.
TEST_F(DirectoryWatchTest, AFolderWhoseNameIsNotUtf8IsWatched)
{
    const QString shown = makeDir("shown" + platform::FileNameToText("\xe9"));
    DirectoryWatch watch;
    ASSERT_TRUE(watch.SetDirectory(shown));
    QSignalSpy changes(&watch, &DirectoryWatch::Changed);
    writeFile("shown" + platform::FileNameToText("\xe9") + "/new.txt");
    EXPECT_TRUE(WaitUntil([&] { return !changes.isEmpty(); }));
}
