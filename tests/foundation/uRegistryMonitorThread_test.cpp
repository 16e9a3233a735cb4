/*
 * Drives a file and folder watcher with real changes inside a temporary folder. A test creates a
 * TRegistryMonitorThread, hooks OnChange to a local counter, calls Start and then touches the
 * disk. No event loop is running in a test, so WaitForChanges or a plain processEvents call turns
 * it by hand while the counter is watched. Counts are compared with a baseline taken just before
 * the step, because one save may be reported more than once.
 */
#include "foundation/uRegistryMonitorThread.h"

#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

using namespace foundation;

namespace {

// Handles events until the watcher has reported at least Count changes; a
// generous limit only keeps a broken build from hanging.
bool WaitForChanges(const int &Changes, int Count)
{
    QDeadlineTimer limit(30000);
    // Changes refers to the counter that the callback raises, so the loop sees it grow. The 5 ms
    // bound hands control back often enough to look at the limit.
    while (Changes < Count && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Tested once more, so a change that arrives in the last turn before the limit still counts.
    return Changes >= Count;
}

} // namespace

using RegistryMonitor = TempDirTest;

TEST_F(RegistryMonitor, FollowsAFileThroughEditsReplacementAndCreation)
{
    // Nothing exists at this path when Start is called.
    const QString file = pathOf("mimeapps.list");
    TRegistryMonitorThread watcher(false, file);
    int changes = 0;
    TRegistryMonitorThread *sender = nullptr;
    watcher.OnChange = [&](TRegistryMonitorThread *s) {
        ++changes;
        sender = s;
    };
    watcher.Start();

    writeFile("mimeapps.list", "created\n");
    ASSERT_TRUE(WaitForChanges(changes, 1)) << "a file that did not exist yet is seen when it comes";
    EXPECT_EQ(sender, &watcher);

    // Editors save by writing a new file and renaming it over the old one.
    int before = changes;
    writeFile("new.tmp", "replaced\n");
    // QFile::rename refuses to overwrite, so the old file has to go first.
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QFile::rename(pathOf("new.tmp"), file));
    ASSERT_TRUE(WaitForChanges(changes, before + 1));

    before = changes;
    writeFile("mimeapps.list", "edited in place, longer than before\n");
    ASSERT_TRUE(WaitForChanges(changes, before + 1)) << "the replaced file is still watched";

    // Other files of the folder do not count.
    QCoreApplication::processEvents();
    // The baseline follows an extra turn of events, so leftovers of the previous save are not
    // charged to this one.
    before = changes;
    writeFile("unrelated.txt", "x");
    writeFile("mimeapps.list", "edited again, and longer still than before\n");
    ASSERT_TRUE(WaitForChanges(changes, before + 1));
    QCoreApplication::processEvents();
    EXPECT_LE(changes, before + 3) << "one save gives at most a few notifications";
}

TEST_F(RegistryMonitor, WatchesAFolderTreeAndStopsWhenTerminated)
{
    makeDir("applications/sub");
    TRegistryMonitorThread watcher(true, pathOf("applications"));
    int changes = 0;
    watcher.OnChange = [&](TRegistryMonitorThread *) { ++changes; };
    watcher.Start();
    writeFile("applications/sub/a.desktop", "[Desktop Entry]\n");
    ASSERT_TRUE(WaitForChanges(changes, 1));

    watcher.Terminate();
    // Taken after Terminate: what came before it is not in question.
    const int before = changes;
    writeFile("applications/b.desktop", "[Desktop Entry]\n");
    // Silence can only be shown by waiting, here for 200 ms.
    QDeadlineTimer settle(200);
    while (!settle.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(changes, before);
}

TEST_F(RegistryMonitor, AMissingFolderIsNotWatched)
{
    TRegistryMonitorThread watcher(false, pathOf("nowhere/file"));
    int changes = 0;
    watcher.OnChange = [&](TRegistryMonitorThread *) { ++changes; };
    watcher.Start();
    writeFile("nowhere/file", "late");
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 0);
    // The path is still reported although nothing is watched.
    EXPECT_EQ(watcher.KeyPath(), pathOf("nowhere/file"));
}
