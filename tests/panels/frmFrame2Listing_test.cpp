#include "FrameFixture.h"
#include "support/EventWait.h"
#include "support/SlowMount.h"
#include "support/StallWatch.h"

#include "foundation/libQMPIDLFcts.h"
#include "panels/frmLVSyncsManager.h"
#include "platform/ItemIDList.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

using namespace panels;

namespace {

[[maybe_unused]] const auto *const Environment =
    ::testing::AddGlobalTestEnvironment(new frametest::TFrameEnvironment);

// The frame lists in the background, as the window does after start-up.
class FrameListingTest : public frametest::FrameFixture {
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        Frame->SetListInBackground(true);
    }

    bool ListedSoon() const
    {
        return WaitUntil([&] { return !Frame->ListFilling(); }, 600000);
    }
    QString StatusText() const { return Frame->stbLbl0->text(); }

    void MakeEmptyFiles(const QString &Folder, int Count) const
    {
        QDir().mkpath(Folder);
        const QByteArray base = QFile::encodeName(Folder) + "/file";
        for (int i = 0; i < Count; ++i)
            ::close(::open(QByteArray(base + QByteArray::number(i)).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
    }

    // Mounts the slow file system below the test's folder, or skips.
    std::unique_ptr<TSlowMount> SlowMount(int Files, int DelayMs)
    {
        auto mount = std::make_unique<TSlowMount>(pathOf(QStringLiteral("mnt")), Files, DelayMs);
        if (!mount->Mounted())
            return nullptr;
        return mount;
    }
};

} // namespace

// A folder read on a worker leaves the window answering; the panel says it
// reads, then shows every entry with the usual counts. (The entries are
// still sorted on the window's thread once delivered: a folder of a few
// hundred thousand entries stalls it for that long.)
TEST_F(FrameListingTest, ALargeFolderIsReadWhileTheWindowAnswers)
{
    constexpr int Files = 20000;
    const QString large = pathOf(QStringLiteral("large"));
    MakeEmptyFiles(large, Files);
    TStallWatch watch;
    Frame->ChangePath(large);
    EXPECT_TRUE(Frame->ListFilling());
    EXPECT_TRUE(StatusText().startsWith(QStringLiteral("Reading the folder"))) << StatusText().toStdString();
    ASSERT_TRUE(ListedSoon());
    EXPECT_LT(watch.Longest(), TStallWatch::Allowed()) << watch.Longest().count() << " ms";
    EXPECT_EQ(Frame->Controler()->Count(), Files + 1);
    EXPECT_TRUE(StatusText().startsWith(QStringLiteral("%1 items").arg(Files))) << StatusText().toStdString();
    EXPECT_EQ(QDir::cleanPath(Frame->ReturnPath()), large);
}

// A refresh read on a worker keeps the focus on the item it was on.
TEST_F(FrameListingTest, ARefreshKeepsTheFocusedItem)
{
    ASSERT_TRUE(ListedSoon());
    const int two = IndexOf(QStringLiteral("two.txt"));
    ASSERT_GE(two, 0);
    Frame->Controler()->SetFocusedItem(two);
    writeFile(QStringLiteral("another.txt"), "x");
    Frame->ChangeInFolder = true;
    Frame->RefreshListIfChangeInFolder();
    EXPECT_TRUE(Frame->ListFilling());
    ASSERT_TRUE(ListedSoon());
    ASSERT_GE(IndexOf(QStringLiteral("another.txt")), 0);
    EXPECT_EQ(Frame->frmLVSyncsManager1->FocusedItemIndex(), IndexOf(QStringLiteral("two.txt")));
}

// Over a file system that answers each call after 20 ms the window keeps
// answering; Esc stops the read and the panel says so.
TEST_F(FrameListingTest, ASlowFolderIsReadWhileTheWindowAnswersAndEscStopsIt)
{
    const std::unique_ptr<TSlowMount> mount = SlowMount(60, 20);
    if (!mount)
        GTEST_SKIP() << "FUSE file systems cannot be mounted here";
    const QString slow = pathOf(QStringLiteral("mnt/slow"));
    {
        TStallWatch watch;
        Frame->ChangePath(slow);
        ASSERT_TRUE(ListedSoon());
        EXPECT_LT(watch.Longest(), TStallWatch::Allowed()) << watch.Longest().count() << " ms";
        EXPECT_EQ(Frame->Controler()->Count(), 61);
    }
    Frame->ChangePath(path());
    ASSERT_TRUE(ListedSoon());
    Frame->ChangePath(slow);
    ASSERT_TRUE(Frame->ListFilling());
    QTest::keyClick(Frame->frmLVSyncsManager1->CurrentListView(), Qt::Key_Escape);
    EXPECT_FALSE(Frame->ListFilling());
    EXPECT_EQ(Frame->Controler()->Count(), 1);
    EXPECT_TRUE(StatusText().contains(QStringLiteral("was stopped"))) << StatusText().toStdString();
    EXPECT_TRUE(StatusText().contains(slow)) << StatusText().toStdString();
}

// Moving elsewhere while a slow folder is read drops that read: the list
// shows the new place only.
TEST_F(FrameListingTest, MovingElsewhereAbandonsTheRead)
{
    const std::unique_ptr<TSlowMount> mount = SlowMount(60, 20);
    if (!mount)
        GTEST_SKIP() << "FUSE file systems cannot be mounted here";
    Frame->ChangePath(pathOf(QStringLiteral("mnt/slow")));
    ASSERT_TRUE(Frame->ListFilling());
    Frame->ChangePath(pathOf(QStringLiteral("alpha")));
    ASSERT_TRUE(ListedSoon());
    EXPECT_EQ(QDir::cleanPath(Frame->ReturnPath()), pathOf(QStringLiteral("alpha")));
    EXPECT_GE(IndexOf(QStringLiteral("inner")), 0);
    EXPECT_EQ(Frame->Controler()->Count(), 2);
}

// A folder that cannot be opened is named in the panel with the system's
// reason.
TEST_F(FrameListingTest, AFolderThatCannotBeReadSaysWhy)
{
    const std::unique_ptr<TSlowMount> mount = SlowMount(1, 1);
    if (!mount)
        GTEST_SKIP() << "FUSE file systems cannot be mounted here";
    const QString locked = pathOf(QStringLiteral("mnt/locked"));
    Frame->ChangePath(locked);
    ASSERT_TRUE(ListedSoon());
    EXPECT_TRUE(StatusText().contains(locked)) << StatusText().toStdString();
    EXPECT_TRUE(StatusText().contains(QString::fromLocal8Bit(std::strerror(EACCES)))) << StatusText().toStdString();
}

// A folder that went away before it was read is named in the panel with
// the system's reason; the folder shown going away leads to its parent.
TEST_F(FrameListingTest, AFolderGoneIsNamedOrLeftForItsParent)
{
    const QString gone = makeDir(QStringLiteral("gone"));
    const platform::UniqueIDList goneID(foundation::PathToPIDL(gone));
    ASSERT_TRUE(QDir(gone).removeRecursively());
    Frame->ChangePath(goneID.get(), nullptr);
    ASSERT_TRUE(ListedSoon());
    EXPECT_TRUE(StatusText().contains(gone)) << StatusText().toStdString();
    EXPECT_TRUE(StatusText().contains(QString::fromLocal8Bit(std::strerror(ENOENT)))) << StatusText().toStdString();
    EXPECT_EQ(Frame->Controler()->Count(), 1);

    const QString inner = pathOf(QStringLiteral("alpha/inner"));
    Frame->ChangePath(inner);
    ASSERT_TRUE(ListedSoon());
    ASSERT_TRUE(QDir(inner).removeRecursively());
    Frame->ChangeInFolder = true;
    Frame->RefreshListIfChangeInFolder();
    ASSERT_TRUE(ListedSoon());
    EXPECT_EQ(QDir::cleanPath(Frame->ReturnPath()), pathOf(QStringLiteral("alpha")));
    EXPECT_EQ(Frame->Controler()->Count(), 1);
}

// Not a check: with QM_STALL_FOLDER naming a folder, prints the longest
// time the window went without answering while the panel listed it on the
// window's thread (as every listing after start-up once did) and on a
// worker.
TEST_F(FrameListingTest, StallFiguresOfAFolder)
{
    const QString folder = qEnvironmentVariable("QM_STALL_FOLDER");
    if (folder.isEmpty())
        GTEST_SKIP() << "QM_STALL_FOLDER names no folder";
    for (const bool background : {false, true}) {
        Frame->ChangePath(path());
        ASSERT_TRUE(ListedSoon());
        Frame->SetListInBackground(background);
        TStallWatch watch;
        Frame->ChangePath(folder);
        ASSERT_TRUE(ListedSoon());
        std::printf("%s: %d entries, longest stall %lld ms\n", background ? "on a worker" : "on the window's thread",
                    Frame->Controler()->Count() - 1, static_cast<long long>(watch.Longest().count()));
    }
}
