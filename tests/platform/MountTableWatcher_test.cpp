#include "support/TempDir.h"

#include "platform/MountTableWatcher.h"

#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>

using platform::MountTableWatcher;

namespace {

TEST(MountTableWatcher, ReadsTheMountTableAgainFromItsStart)
{
    MountTableWatcher watcher;
    ASSERT_TRUE(watcher.IsWatching());
    const QByteArray first = watcher.MountTable();
    // Every line names a mount; the root of the namespace is among them.
    EXPECT_TRUE(first.contains(" / ")) << first.constData();
    ASSERT_TRUE(watcher.ReRead());
    EXPECT_EQ(watcher.MountTable(), first);
}

class MountTableWatcherMountTest : public TempDirTest {};

// Needs the right to mount. It runs in a mount namespace of its own, so the
// mount is seen by nobody else.
TEST_F(MountTableWatcherMountTest, AMountAndAnUnmountEachAreReported)
{
    if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "no mount namespace of our own here";
    const QByteArray target = QFile::encodeName(makeDir(QStringLiteral("medium")));
    const QByteArray mountColumn = ' ' + target + ' ';
    MountTableWatcher watcher;
    ASSERT_TRUE(watcher.IsWatching());
    QSignalSpy changes(&watcher, &MountTableWatcher::MountsChanged);
    if (::mount("qmtest", target.constData(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    EXPECT_TRUE(changes.wait(5000));
    EXPECT_TRUE(watcher.MountTable().contains(mountColumn));

    changes.clear();
    ASSERT_EQ(::umount(target.constData()), 0);
    EXPECT_TRUE(changes.wait(5000));
    EXPECT_FALSE(watcher.MountTable().contains(mountColumn));
}

} // namespace
