#include "viewer/engine/NyFileNotification.h"
#include "viewer/engine/NyFileNotificationSimple.h"
#include "viewer/engine/NyxAssert.h"

#include "platform/FileNameCodec.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QThread>
#include <gtest/gtest.h>

using namespace viewer;

namespace {

// Waits generously for the signal; never asserts on how long it took.
constexpr int SignalWaitMs = 10000;
// How long a change that should not be reported is given to show up anyway.
constexpr int QuietWaitMs = 700;

// A shell command run by another process, as another program would write.
void RunShell(const QString &script, const QStringList &arguments = {})
{
    QProcess shell;
    shell.start("/bin/sh", QStringList {"-c", script, "sh"} + arguments);
    ASSERT_TRUE(shell.waitForFinished(SignalWaitMs));
    ASSERT_EQ(shell.exitCode(), 0);
}

} // namespace

class NyFileNotificationTest : public TempDirTest {
protected:
    void SetUp() override
    {
        QObject::connect(&FWatch, &TNyFileNotification::OnChanged, [this] {
            FOnGuiThread = FOnGuiThread && QThread::currentThread() == qApp->thread();
        });
    }

    TNyFileNotification FWatch;
    bool FOnGuiThread = true;
};

TEST_F(NyFileNotificationTest, AWriteByAnotherProcessRaisesOneEventOnTheGuiThread)
{
    const QString file = writeFile("watched.txt", "abc");
    FWatch.SetFileName(file);
    FWatch.SetEnabled(true);
    FWatch.SetEnabled(true); // a second start adds no second worker
    ASSERT_TRUE(FWatch.Enabled());
    QSignalSpy spy(&FWatch, &TNyFileNotification::OnChanged);
    // Same size, two writes in a row: one burst, one event.
    RunShell("printf xyz > \"$1\"; printf uvw > \"$1\"", {file});
    ASSERT_TRUE(spy.wait(SignalWaitMs));
    EXPECT_FALSE(spy.wait(QuietWaitMs));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(FOnGuiThread);

    // Renaming the file away reports its loss, renaming it back its return.
    RunShell("mv \"$1\" \"$1.bak\"", {file});
    ASSERT_TRUE(spy.wait(SignalWaitMs));
    RunShell("mv \"$1.bak\" \"$1\"", {file});
    ASSERT_TRUE(spy.wait(SignalWaitMs));
    EXPECT_EQ(spy.count(), 3);

    FWatch.Stop();
    EXPECT_FALSE(FWatch.Enabled());
    RunShell("printf changed > \"$1\"", {file});
    EXPECT_FALSE(spy.wait(QuietWaitMs));
}

TEST_F(NyFileNotificationTest, FileModeFiltersByTheSnapshotFolderModeDoesNot)
{
    const QString file = writeFile("data.bin", "1234");
    const QString other = writeFile("other.bin", "1234");
    FWatch.SetOptions(foNotifySize);
    FWatch.SetFileName(file);
    ASSERT_TRUE(FWatch.Start());
    QSignalSpy spy(&FWatch, &TNyFileNotification::OnChanged);
    // "1<>" rewrites in place: a truncating ">" would briefly make the size 0,
    // which a watcher may rightly catch.
    RunShell("chmod 600 \"$1\"; printf abcd 1<> \"$1\"; printf 12345 > \"$2\"", {file, other});
    EXPECT_FALSE(spy.wait(QuietWaitMs)); // neither the size of the file nor another file changed
    RunShell("printf abcde > \"$1\"", {file});
    ASSERT_TRUE(spy.wait(SignalWaitMs));
    FWatch.Stop();

    FWatch.SetDirectory(path());
    EXPECT_EQ(FWatch.FileName(), "");
    ASSERT_TRUE(FWatch.Start());
    RunShell("printf 54321 > \"$1\"", {other});
    ASSERT_TRUE(spy.wait(SignalWaitMs));
    EXPECT_TRUE(FOnGuiThread);
}

TEST_F(NyFileNotificationTest, SubtreeWatchesFoldersMadeLater)
{
    makeDir("a/b");
    FWatch.SetDirectory(path());
    FWatch.SetSubtree(true);
    ASSERT_TRUE(FWatch.Start());
    QSignalSpy spy(&FWatch, &TNyFileNotification::OnChanged);
    RunShell("mkdir \"$1/a/b/new\"", {path()});
    ASSERT_TRUE(spy.wait(SignalWaitMs));
    // The worker may still be adding the new folder's watch: retry the write
    // until it is seen, which it must be.
    for (int i = 0; i < 20 && spy.count() < 2; ++i) {
        RunShell("printf x > \"$1/a/b/new/f$2\"", {path(), QString::number(i)});
        spy.wait(QuietWaitMs);
    }
    EXPECT_GE(spy.count(), 2);
}

TEST_F(NyFileNotificationTest, AWatchThatCannotBeSetFailsAtOnce)
{
    const QString plain = writeFile("plain", "x");
    for (const QString &folder : QStringList {pathOf("missing"), plain, plain + "/below"}) {
        SCOPED_TRACE(folder.toStdString());
        FWatch.SetDirectory(folder);
        EXPECT_FALSE(FWatch.Start());
        EXPECT_FALSE(FWatch.Enabled());
    }
    FWatch.SetFileName(plain + "/below/file");
    EXPECT_FALSE(FWatch.Start());
    FWatch.SetDirectory(QString());
    EXPECT_FALSE(FWatch.Start());
}

TEST_F(NyFileNotificationTest, TheWorkerStopsWhenItsFolderGoes)
{
    const QString folder = makeDir("gone");
    FWatch.SetDirectory(folder);
    ASSERT_TRUE(FWatch.Start());
    QSignalSpy spy(&FWatch, &TNyFileNotification::OnChanged);
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(spy.wait(SignalWaitMs));
    for (int i = 0; i < 100 && FWatch.Enabled(); ++i)
        QThread::msleep(50);
    EXPECT_FALSE(FWatch.Enabled());
    makeDir("gone");
    EXPECT_TRUE(FWatch.Start());
}

TEST(WatchedFileChanged, ComparesOnlyWhatTheFilterAsksFor)
{
    WatchedFileInfo before;
    before.Exists = true;
    before.Size = 4;
    WatchedFileInfo attributes = before;
    attributes.Attributes = 0600;
    WatchedFileInfo written = before;
    written.LastWrite = 7;
    EXPECT_FALSE(WatchedFileChanged(before, attributes, foNotifySize));
    EXPECT_TRUE(WatchedFileChanged(before, attributes, foNotifyAttributes));
    EXPECT_TRUE(WatchedFileChanged(before, written, foNotifyLastWrite));
    EXPECT_FALSE(WatchedFileChanged(before, written, foNotifySize | foNotifyFilename));
    EXPECT_TRUE(WatchedFileChanged(before, WatchedFileInfo(), {}));
}

TEST_F(NyFileNotificationTest, PolledWatchReportsAChangedFile)
{
    TNyFileNotificationSimple watch;
    try {
        watch.SetFileName(pathOf("missing"));
        ADD_FAILURE() << "no error";
    } catch (const ENyException &e) {
        EXPECT_EQ(e.Message(), "File to watch doesn't exist");
    }
    EXPECT_FALSE(watch.Timer()->isActive());
    EXPECT_NO_THROW(watch.SetFileName(QString()));

    const QString file = writeFile("polled", "a");
    watch.Timer()->setInterval(20);
    watch.Timer()->start();
    watch.SetFileName(file);
    EXPECT_TRUE(watch.Timer()->isActive());
    QSignalSpy spy(&watch, &TNyFileNotificationSimple::OnChanged);
    EXPECT_FALSE(spy.wait(QuietWaitMs / 2)); // the baseline is the current state
    RunShell("printf abc > \"$1\"", {file});
    ASSERT_TRUE(spy.wait(SignalWaitMs));
    EXPECT_EQ(spy.count(), 1);
}

// A file whose name is not UTF-8 is watched by its own bytes.
TEST_F(NyFileNotificationTest, AFileWhoseNameIsNotUtf8IsWatched)
{
    const QString file = writeFile("watched" + platform::FileNameToText("\xe9") + ".txt", "abc");
    const WatchedFileInfo info = ReadWatchedFileInfo(file);
    EXPECT_TRUE(info.Exists);
    EXPECT_EQ(info.Size, 3);
    FWatch.SetFileName(file);
    FWatch.SetEnabled(true);
    ASSERT_TRUE(FWatch.Enabled());
    QSignalSpy spy(&FWatch, &TNyFileNotification::OnChanged);
    RunShell("cd \"$1\" && for f in watched*.txt; do printf longer > \"$f\"; done", {path()});
    ASSERT_TRUE(spy.wait(SignalWaitMs));
}

TEST_F(NyFileNotificationTest, SubtreeWatchesFoldersWhoseNamesAreNotUtf8)
{
    makeDir("a" + platform::FileNameToText("\xe9") + "/b");
    FWatch.SetDirectory(path());
    FWatch.SetSubtree(true);
    ASSERT_TRUE(FWatch.Start());
    QSignalSpy spy(&FWatch, &TNyFileNotification::OnChanged);
    RunShell("cd \"$1\" && for d in a*/b; do printf x > \"$d/f\"; done", {path()});
    ASSERT_TRUE(spy.wait(SignalWaitMs));
}
