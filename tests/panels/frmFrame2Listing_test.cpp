#include "FrameFixture.h"
#include "ModelSelfCheck.h"
#include "support/EventWait.h"
#include "support/SlowMount.h"
#include "support/StallWatch.h"

#include "foundation/libQMPIDLFcts.h"
#include "panels/clsIShellFolderList.h"
#include "panels/QMCrumbBar.h"
#include "panels/frmLVSyncsManager.h"
#include "panels/uLVGridView.h"
#include "panels/uFrame2DiskGauge.h"
#include "panels/uRecordDisposal.h"
#include "platform/DirectoryWatch.h"
#include "platform/ItemIDList.h"

#include <QAbstractItemView>
#include <QDeadlineTimer>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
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
    bool SortedSoon() const
    {
        return WaitUntil([&] { return !Frame->Controler()->ShellModelInUse()->BackgroundSortRunning(); }, 600000);
    }

    void MakeEmptyFiles(const QString &Folder, int Count) const
    {
        QDir().mkpath(Folder);
        const QByteArray base = QFile::encodeName(Folder) + "/file";
        for (int i = 0; i < Count; ++i)
            ::close(::open(QByteArray(base + QByteArray::number(i)).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
    }

    // Count entries whose names mix letters of both cases, accents and
    // numbers, with sizes and times of their own; one in ten a folder.
    QString MakeVariedFolder(int Count) const
    {
        const QString folder = makeDir(QStringLiteral("varied"));
        const QByteArray base = QFile::encodeName(folder) + '/';
        const char *const stems[] = {"Report", "report", "\xc3\xa9t\xc3\xa9", "Zeta", "alpha", "10 x", "file"};
        for (int i = 0; i < Count; ++i) {
            const QByteArray name =
                base + stems[i % 7] + QByteArray::number((i * 7919) % Count) + '_' + QByteArray::number(i);
            if (i % 10 == 0) {
                ::mkdir(name.constData(), 0755);
                continue;
            }
            const int fd = ::open(name.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            EXPECT_EQ(::ftruncate(fd, off_t((qint64(i) * 104729) % 5000)), 0);
            const timespec times[2] = {{0, UTIME_OMIT}, {1600000000 + (i * 31) % 100000, 0}};
            ::futimens(fd, times);
            ::close(fd);
        }
        return folder;
    }

    // Mounts the slow file system below the test's folder, or skips.
    std::unique_ptr<TSlowMount> SlowMount(int Files, int DelayMs,
                                          TSlowMount::TCaching Caching = TSlowMount::TCaching::Cached)
    {
        auto mount = std::make_unique<TSlowMount>(pathOf(QStringLiteral("mnt")), Files, DelayMs, Caching);
        if (!mount->Mounted())
            return nullptr;
        return mount;
    }
};

} // namespace

// A folder read on a worker leaves the window answering; the panel says it
// reads, then shows every entry with the usual counts.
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

// The columns of the usual header.
constexpr int ColumnName = 0;
constexpr int ColumnSize = 2;
constexpr int ColumnType = 3;
constexpr int ColumnModified = 4;

// A list sorted on a worker, as it arrives and when sorted again by a
// column, is in the model's own order, whatever the order asked for; the
// focus stays on its item. Enough entries that the sort runs in parts.
TEST_F(FrameListingTest, AListIsSortedOnTheWorkerInTheModelsOrder)
{
    constexpr int Entries = 40000;
    const QString folder = MakeVariedFolder(Entries);
    const struct {
        const char *Name;
        int Column;
        bool Ascending;
        bool Logical;
        bool FoldersSorted;
    } orders[] = {
        {"names", ColumnName, true, true, false},
        {"names backwards, collated", ColumnName, false, false, false},
        {"sizes, folders among them", ColumnSize, true, true, true},
        {"sizes backwards", ColumnSize, false, true, false},
        {"newest first, collated ties", ColumnModified, false, false, true},
        {"types (sorted by the model itself)", ColumnType, true, true, false},
    };
    for (const auto &order : orders) {
        SCOPED_TRACE(order.Name);
        Frame->ChangePath(path());
        ASSERT_TRUE(ListedSoon());
        Frame->SetbSortWithLogicalOrder(order.Logical);
        Frame->SetbSortFolders(order.FoldersSorted);
        Frame->SortList(order.Column, order.Ascending, false);
        Frame->ChangePath(folder);
        ASSERT_TRUE(ListedSoon());
        ASSERT_TRUE(SortedSoon());
        TIShellFolderList *model = Frame->Controler()->ShellModelInUse();
        ASSERT_NE(model, nullptr);
        ASSERT_EQ(model->Count(), Entries + 1);
        EXPECT_TRUE(model->GetFSItem(0)->IsUpDir);
        EXPECT_MODEL_CONSISTENT(*model);
    }

    // Sorted again by a column: the focused entry keeps the focus.
    const int focused = Entries / 3;
    Frame->Controler()->SetFocusedItem(focused);
    const QString name = Frame->Controler()->ItemFileName(focused, false);
    Frame->SortListItems(ColumnName);
    ASSERT_TRUE(SortedSoon());
    EXPECT_MODEL_CONSISTENT(*Frame->Controler()->ShellModelInUse());
    EXPECT_EQ(Frame->Controler()->ItemFileName(Frame->frmLVSyncsManager1->FocusedItemIndex(), false), name);
}

// The sort of a very large folder, as it arrives and sorted again by a
// column header, leaves the window answering; the list shown meanwhile
// keeps its order and its keys.
TEST_F(FrameListingTest, AVeryLargeFolderIsSortedWhileTheWindowAnswers)
{
    constexpr int Files = 200000;
    const QString large = pathOf(QStringLiteral("large"));
    MakeEmptyFiles(large, Files);
    {
        TStallWatch watch;
        Frame->ChangePath(large);
        ASSERT_TRUE(ListedSoon());
        EXPECT_LT(watch.Longest(), TStallWatch::Allowed()) << watch.Longest().count() << " ms";
    }
    ASSERT_EQ(Frame->Controler()->Count(), Files + 1);
    EXPECT_EQ(Frame->Controler()->ItemFileName(1, false), QStringLiteral("file0"));
    EXPECT_EQ(Frame->Controler()->ItemFileName(2, false), QStringLiteral("file1"));

    Frame->Controler()->SetFocusedItem(5);
    TStallWatch watch;
    Frame->SortListItems(ColumnName);
    ASSERT_TRUE(Frame->Controler()->ShellModelInUse()->BackgroundSortRunning());
    EXPECT_EQ(Frame->Controler()->ItemFileName(1, false), QStringLiteral("file0")) << "the order shown meanwhile";
    QTest::keyClick(Frame->frmLVSyncsManager1->CurrentListView(), Qt::Key_Down);
    const QString moved = Frame->Controler()->ItemFileName(Frame->frmLVSyncsManager1->FocusedItemIndex(), false);
    EXPECT_EQ(moved, Frame->Controler()->ItemFileName(6, false));
    ASSERT_TRUE(SortedSoon());
    EXPECT_LT(watch.Longest(), TStallWatch::Allowed()) << watch.Longest().count() << " ms";
    EXPECT_FALSE(Frame->Controler()->SortOrderAsc());
    EXPECT_EQ(Frame->Controler()->ItemFileName(1, false), QStringLiteral("file%1").arg(Files - 1));
    EXPECT_EQ(Frame->Controler()->ItemFileName(Frame->frmLVSyncsManager1->FocusedItemIndex(), false), moved);
}

// In the thumbnail view a very large folder sorted again by a column leaves
// the window answering, with thumbnails still being made for the cells
// shown before the sort (at the end of the list, so that the sort brings
// them to its start): the cells on screen afterwards get theirs.
TEST_F(FrameListingTest, AVeryLargeFolderInThumbnailsIsSortedWhileTheWindowAnswers)
{
    constexpr int Files = 120000;
    const QString large = pathOf(QStringLiteral("large"));
    MakeEmptyFiles(large, Files);
    Frame->SetViewMode(vmThumbs);
    Frame->ChangePath(large);
    ASSERT_TRUE(ListedSoon());
    auto *grid = qobject_cast<TLVGridView *>(Frame->frmLVSyncsManager1->CurrentListView());
    ASSERT_NE(grid, nullptr);
    const auto thumbnailsOnScreenMade = [&] {
        QCoreApplication::processEvents();
        const auto [first, last] = grid->RowsOnScreen();
        for (int row = first; row <= last; ++row) {
            const PFSItem item = Frame->Controler()->GetItemFSItem(row);
            if (item && !item->IsUpDir && item->ThumbExtractionStatus != tesExtractedIfAny)
                return false;
        }
        return first >= 0;
    };
    Frame->Controler()->SetFocusedItem(Files);
    Frame->frmLVSyncsManager1->MakeVisible(Files, false);
    grid->viewport()->repaint();
    ASSERT_GT(grid->RowsOnScreen().first, Files / 2);

    TStallWatch watch;
    Frame->SortListItems(ColumnName);
    ASSERT_TRUE(SortedSoon());
    ASSERT_TRUE(WaitUntil([&] {
        const PFSItem last = Frame->Controler()->ShellModelInUse()->GetFSItem(Files);
        return last && last->IndexInList == Files;
    }));
    grid->viewport()->update();
    EXPECT_TRUE(WaitUntil(thumbnailsOnScreenMade, 600000));
    EXPECT_LT(watch.Longest(), TStallWatch::Allowed()) << watch.Longest().count() << " ms";
    EXPECT_EQ(Frame->Controler()->ItemFileName(1, false), QStringLiteral("file%1").arg(Files - 1));
    EXPECT_EQ(Frame->frmLVSyncsManager1->FocusedItemIndex(), 1) << "the focus follows its item";
}

// A large list sorted again is numbered in slices after the sort: each
// record is found at its new row meanwhile, and the focus follows its item.
TEST_F(FrameListingTest, ALargeListSortedAgainIsNumberedInSlices)
{
    constexpr int Files = 120000;
    const QString large = pathOf(QStringLiteral("large"));
    MakeEmptyFiles(large, Files);
    Frame->ChangePath(large);
    ASSERT_TRUE(ListedSoon());
    TIShellFolderList *model = Frame->Controler()->ShellModelInUse();
    Frame->Controler()->SetFocusedItem(5);
    const QString focused = Frame->Controler()->ItemFileName(5, false);
    Frame->SortListItems(ColumnName);
    ASSERT_TRUE(model->BackgroundSortRunning());
    // One pass of the event loop at a time, so the sort's end is seen
    // before any slice that it starts.
    const QDeadlineTimer limit(600000);
    while (model->BackgroundSortRunning() && !limit.hasExpired()) {
        QCoreApplication::processEvents();
        QThread::msleep(2);
    }
    ASSERT_FALSE(model->BackgroundSortRunning());
    const PFSItem last = model->GetFSItem(Files);
    ASSERT_NE(last, nullptr);
    EXPECT_NE(last->IndexInList, Files) << "numbered at once";
    EXPECT_EQ(model->RowOf(*last), Files);
    EXPECT_EQ(Frame->Controler()->ItemFileName(Frame->frmLVSyncsManager1->FocusedItemIndex(), false), focused);
    EXPECT_TRUE(WaitUntil([&] { return last->IndexInList == Files; }));
    for (int row : {1, Files / 2, Files})
        EXPECT_EQ(model->GetFSItem(row)->IndexInList, row);
}

// Leaving a very large folder leaves the window answering: the next folder
// shows at once while its records are freed on a worker, and none is left.
TEST_F(FrameListingTest, AVeryLargeFolderIsLeftWhileTheWindowAnswers)
{
    constexpr int Files = 200000;
    const QString large = pathOf(QStringLiteral("large"));
    MakeEmptyFiles(large, Files);
    Frame->ChangePath(large);
    ASSERT_TRUE(ListedSoon());
    ASSERT_EQ(Frame->Controler()->Count(), Files + 1);
    {
        TStallWatch watch;
        Frame->ChangePath(path());
        ASSERT_TRUE(ListedSoon());
        EXPECT_LT(watch.Longest(), TStallWatch::Allowed()) << watch.Longest().count() << " ms";
    }
    EXPECT_EQ(QDir::cleanPath(Frame->ReturnPath()), path());
    EXPECT_GE(IndexOf(QStringLiteral("two.txt")), 0);
    EXPECT_TRUE(WaitUntil([] { return RecordDisposalsRunning() == 0; }));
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

// A large folder read again keeps the focus on its item while the window
// answers: finding that item does not compare every item whole with it.
TEST_F(FrameListingTest, ALargeFolderReadAgainKeepsTheFocusWhileTheWindowAnswers)
{
    constexpr int Files = 200000;
    const QString large = pathOf(QStringLiteral("large"));
    MakeEmptyFiles(large, Files);
    Frame->ChangePath(large);
    ASSERT_TRUE(ListedSoon());
    const struct {
        const char *Name;
        int Focused;
    } cases[] = {{"the up entry", 0}, {"a file far down", Files - 7}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        Frame->Controler()->SetFocusedItem(c.Focused);
        const QString focused = Frame->Controler()->ItemFileName(c.Focused, false);
        TStallWatch watch;
        Frame->Controler()->ReReadSource();
        ASSERT_TRUE(ListedSoon());
        EXPECT_LT(watch.Longest(), TStallWatch::Allowed()) << watch.Longest().count() << " ms";
        EXPECT_EQ(Frame->Controler()->ItemFileName(Frame->frmLVSyncsManager1->FocusedItemIndex(), false), focused);
    }
}

// A place typed in the crumb bar is looked up on a worker: over a file
// system that answers each call after 1.5 s the window keeps answering
// while the look-up runs, a move elsewhere drops its answer, and once
// found the panel goes there (a folder, or a file shown in its folder).
TEST_F(FrameListingTest, APlaceTypedOnASlowMountIsLookedUpWhileTheWindowAnswers)
{
    const std::unique_ptr<TSlowMount> mount = SlowMount(2, 1500);
    if (!mount)
        GTEST_SKIP() << "FUSE file systems cannot be mounted here";
    const QString slow = pathOf(QStringLiteral("mnt/slow"));
    const auto type = [&](const QString &Text) {
        Frame->QMCrumbBar1->SetEditing(true);
        Frame->QMCrumbBar1->EditCrumb()->setText(Text);
        QTest::keyClick(Frame->QMCrumbBar1->EditCrumb(), Qt::Key_Return);
    };
    {
        TStallWatch watch;
        type(slow);
        // Less than one call of the file system.
        QTest::qWait(1000);
        ASSERT_TRUE(Frame->TypedPathPending());
        EXPECT_LT(watch.Longest(), TStallWatch::Allowed()) << watch.Longest().count() << " ms";
    }
    Frame->ChangePath(pathOf(QStringLiteral("alpha")));
    EXPECT_FALSE(Frame->TypedPathPending());
    // Long enough for the dropped look-up to have answered.
    QTest::qWait(8000);
    EXPECT_EQ(QDir::cleanPath(Frame->ReturnPath()), pathOf(QStringLiteral("alpha")));

    const struct {
        const char *Name;
        QString Typed;
    } places[] = {
        {"a folder", slow},
        {"a file, shown in its folder", slow + QStringLiteral("/f1")},
    };
    for (const auto &place : places) {
        SCOPED_TRACE(place.Name);
        Frame->ChangePath(path());
        ASSERT_TRUE(ListedSoon());
        const qsizetype callsBefore = mount->CallsFrom().size();
        type(place.Typed);
        ASSERT_TRUE(WaitUntil([&] { return !Frame->TypedPathPending(); }, 120000));
        ASSERT_TRUE(ListedSoon());
        EXPECT_EQ(mount->CallsFrom().mid(callsBefore).join(u", ").toStdString(), "");
        EXPECT_EQ(QDir::cleanPath(Frame->ReturnPath()), slow);
    }
}

// Entering a place on a file system that answers each call after 1.5 s:
// its free space, mount root, date and folder watch are read on a worker,
// so the window keeps answering; once they come the panel shows them as
// it did when it read them itself.
TEST_F(FrameListingTest, APlaceOnASlowMountIsEnteredWhileTheWindowAnswers)
{
    const std::unique_ptr<TSlowMount> mount = SlowMount(2, 1500);
    if (!mount)
        GTEST_SKIP() << "FUSE file systems cannot be mounted here";
    const QString root = pathOf(QStringLiteral("mnt"));
    const struct {
        const char *Name;
        QString Place;
    } places[] = {
        {"the mount's root", root},
        {"a folder on it", root + QStringLiteral("/slow")},
    };
    for (const auto &place : places) {
        SCOPED_TRACE(place.Name);
        Frame->ChangePath(path());
        ASSERT_TRUE(ListedSoon());
        ASSERT_TRUE(WaitUntil([&] { return !Frame->LocationFactsPending(); }, 120000));
        // Parsed here, as the crumb bar's look-up does on its worker.
        const platform::UniqueIDList placeID(foundation::PathToPIDL(place.Place));
        const qsizetype callsBefore = mount->CallsFrom().size();
        TStallWatch watch;
        Frame->ChangePath(placeID.get(), nullptr);
        EXPECT_TRUE(Frame->LocationFactsPending());
        EXPECT_TRUE(Frame->stbLbl1->text().isEmpty()) << "the other volume's figures";
        ASSERT_TRUE(ListedSoon());
        ASSERT_TRUE(WaitUntil([&] { return !Frame->LocationFactsPending(); }, 120000));
        EXPECT_EQ(mount->CallsFrom().mid(callsBefore).join(u", ").toStdString(), "");
        EXPECT_LT(watch.Longest(), TStallWatch::Allowed()) << watch.Longest().count() << " ms";
        EXPECT_EQ(Frame->stbLbl1->text(), DiskSpaceCaption(250 * 4096, 1000 * 4096));
        EXPECT_EQ(Frame->ShellChangeNotifier->Directory(), place.Place);
        EXPECT_NE(Frame->CurrentLastModificationDate, -1);
    }
    // The mount root was read with the rest: the root button goes there.
    Frame->tbToolRootClick();
    EXPECT_EQ(QDir::cleanPath(Frame->ReturnPath()), root);
}

// What the item commands may do with the focused entry (rename, move,
// copy, delete, drop into its folder) is asked at every move of the focus.
// It is known from the listing, and whether the folder is still one when
// the list takes the focus is looked at on a worker: on a file system that
// answers each call after 0.3 s and lets the kernel keep nothing, the
// window asks it nothing and keeps answering; the answers are the
// namespace's own.
TEST_F(FrameListingTest, TheFocusMovedOnASlowMountAsksItNothing)
{
    const std::unique_ptr<TSlowMount> mount = SlowMount(3, 300, TSlowMount::TCaching::Uncached);
    if (!mount)
        GTEST_SKIP() << "FUSE file systems cannot be mounted here";
    struct TCapabilities {
        bool Renamable = false, Movable = false, Copiable = false, Recyclable = false, Deletable = false,
             ParentIsTarget = false, ParentIsPastable = false;
    };
    const struct {
        const char *Name;
        QString Place;
        bool OnMount;
    } places[] = {
        {"a folder on the mount", pathOf(QStringLiteral("mnt/slow")), true},
        {"a local folder", path(), false},
    };
    for (const auto &place : places) {
        SCOPED_TRACE(place.Name);
        Frame->ChangePath(place.Place);
        ASSERT_TRUE(ListedSoon());
        const int count = Frame->Controler()->Count();
        ASSERT_GT(count, 2);
        std::vector<TCapabilities> shown(static_cast<size_t>(count));
        const qsizetype callsBefore = mount->CallsFrom().size();
        {
            TStallWatch watch;
            for (int i = 0; i < count; ++i) {
                Frame->Controler()->SetFocusedItem(i);
                TCapabilities &asked = shown[size_t(i)];
                Frame->GetFocusedItemCapabilities(asked.Renamable, asked.Movable, asked.Copiable, asked.Recyclable,
                                                  asked.Deletable, asked.ParentIsTarget, asked.ParentIsPastable);
            }
            // The list taking the focus looks whether its folder is still one.
            QFocusEvent focusIn(QEvent::FocusIn, Qt::OtherFocusReason);
            QCoreApplication::sendEvent(Frame->frmLVSyncsManager1->CurrentListView(), &focusIn);
            ASSERT_TRUE(WaitUntil([&] { return !Frame->PlaceCheckPending(); }, 120000));
            if (place.OnMount) {
                EXPECT_EQ(mount->CallsFrom().mid(callsBefore).join(u", ").toStdString(), "");
                EXPECT_LT(watch.Longest(), TStallWatch::Allowed()) << watch.Longest().count() << " ms";
            }
        }
        platform::PShellFolder parent;
        PCItemIDList folder = nullptr;
        foundation::BindToParentFolder(Frame->FullPIDL(), nullptr, parent, folder);
        const bool folderTakesDrops = foundation::IsDropTargetItem(parent, folder);
        for (int i = 1; i < count; ++i) {
            const PFSItem item = Frame->Controler()->ShellModelInUse()->GetFSItem(i);
            SCOPED_TRACE(item->DisplayName.toStdString());
            const TCapabilities &asked = shown[size_t(i)];
            EXPECT_EQ(asked.Movable, foundation::CanMoveItem(item->ShellFolder, item->ID()));
            EXPECT_EQ(asked.Copiable, foundation::CanCopyItem(item->ShellFolder, item->ID()));
            EXPECT_EQ(asked.Deletable, foundation::CanDeleteItem(item->ShellFolder, item->ID()));
            EXPECT_EQ(asked.Recyclable, asked.Deletable);
            EXPECT_EQ(asked.Renamable, foundation::CanRenameItem(item->ShellFolder, item->ID()));
            EXPECT_EQ(asked.ParentIsTarget, folderTakesDrops);
        }
    }
}

// On a file system that answers each call after 1.5 s, what decides a
// refresh or the panel's move after a mount change (the folder's date, that
// it is still a folder on the same mount) is looked at on a worker: the
// window keeps answering, and the folder, unchanged, is not read again.
TEST_F(FrameListingTest, ARefreshOrAMountChangeLooksAtASlowPlaceWhileTheWindowAnswers)
{
    const std::unique_ptr<TSlowMount> mount = SlowMount(2, 1500);
    if (!mount)
        GTEST_SKIP() << "FUSE file systems cannot be mounted here";
    const QString slow = pathOf(QStringLiteral("mnt/slow"));
    const struct {
        const char *Name;
        std::function<void()> Ask;
        bool Rereads;
    } requests[] = {
        {"a refresh", [&] { Frame->tbToolRefreshClick(false); }, false},
        {"a mount change", [&] { Frame->WMDeviceChange(); }, false},
        {"a refresh after a change was seen",
         [&] {
             Frame->ChangeInFolder = true;
             Frame->RefreshListIfChangeInFolder();
         },
         true},
    };
    Frame->ChangePath(slow);
    ASSERT_TRUE(ListedSoon());
    for (const auto &request : requests) {
        SCOPED_TRACE(request.Name);
        ASSERT_TRUE(WaitUntil([&] { return !Frame->LocationFactsPending(); }, 120000));
        // Past the pause between two refreshes.
        QTest::qWait(600);
        QSignalSpy rereads(Frame, &TFrame2::ListReread);
        const qsizetype callsBefore = mount->CallsFrom().size();
        TStallWatch watch;
        request.Ask();
        ASSERT_TRUE(WaitUntil([&] { return !Frame->PlaceCheckPending(); }, 120000));
        ASSERT_TRUE(ListedSoon());
        EXPECT_EQ(mount->CallsFrom().mid(callsBefore).join(u", ").toStdString(), "");
        EXPECT_LT(watch.Longest(), TStallWatch::Allowed()) << watch.Longest().count() << " ms";
        EXPECT_EQ(rereads.count(), request.Rereads ? 1 : 0);
        EXPECT_EQ(QDir::cleanPath(Frame->ReturnPath()), slow);
        EXPECT_EQ(Frame->Controler()->Count(), 3);
    }
}

// A refresh that is not forced reads the folder again once its date
// changed, when the worker has read it; the watch is off, as on a network
// file system that reports no change.
TEST_F(FrameListingTest, ARefreshReadsAFolderAgainOnceItsDateChanged)
{
    ASSERT_TRUE(ListedSoon());
    ASSERT_TRUE(WaitUntil([&] { return !Frame->LocationFactsPending(); }));
    Frame->ShellChangeNotifier->SetDirectory({});
    QSignalSpy rereads(Frame, &TFrame2::ListReread);
    QTest::qWait(600);
    Frame->tbToolRefreshClick(false);
    ASSERT_TRUE(WaitUntil([&] { return !Frame->PlaceCheckPending(); }));
    EXPECT_EQ(rereads.count(), 0);

    writeFile(QStringLiteral("later.txt"), "x");
    QTest::qWait(600);
    Frame->tbToolRefreshClick(false);
    EXPECT_TRUE(Frame->PlaceCheckPending());
    ASSERT_TRUE(WaitUntil([&] { return !Frame->PlaceCheckPending(); }));
    ASSERT_TRUE(ListedSoon());
    EXPECT_EQ(rereads.count(), 1);
    EXPECT_GE(IndexOf(QStringLiteral("later.txt")), 0);
}

// A file made while a large folder is read shows in the panel without a
// refresh: the folder is watched before its entries are read.
TEST_F(FrameListingTest, AFileMadeWhileAFolderIsReadShowsWithoutARefresh)
{
    const QString large = pathOf(QStringLiteral("large"));
    MakeEmptyFiles(large, 50000);
    Frame->ChangePath(large);
    ASSERT_TRUE(Frame->ListFilling());
    ASSERT_TRUE(WaitUntil([&] {
        return Frame->Controler()->ModelInUseForThisFS()->BackgroundEntriesRead() > 0 || !Frame->ListFilling();
    }, 600000));
    writeFile(QStringLiteral("large/made during the read"), "x");
    EXPECT_TRUE(WaitUntil([&] { return IndexOf(QStringLiteral("made during the read")) >= 0; }, 600000));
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
// window's thread (as every listing after start-up once did; left out when
// QM_STALL_WORKER_ONLY is set) and on a worker, while it sorted it again
// by name, and while it left it. QM_STALL_MODE picks the view mode by its
// number (0 report, 2 icons, 3 list, 4 thumbnails).
TEST_F(FrameListingTest, StallFiguresOfAFolder)
{
    const QString folder = qEnvironmentVariable("QM_STALL_FOLDER");
    if (folder.isEmpty())
        GTEST_SKIP() << "QM_STALL_FOLDER names no folder";
    const TLVViewMode mode = TLVViewMode(qBound(int(vmReport), qEnvironmentVariableIntValue("QM_STALL_MODE"), int(vmThumbs)));
    Frame->SetViewMode(mode);
    std::printf("view mode %d\n", int(mode));
    const QList<bool> ways = qEnvironmentVariableIsSet("QM_STALL_WORKER_ONLY") ? QList<bool>{true}
                                                                                : QList<bool>{false, true};
    for (const bool background : ways) {
        Frame->ChangePath(path());
        ASSERT_TRUE(ListedSoon());
        Frame->SetListInBackground(background);
        TStallWatch watch;
        Frame->ChangePath(folder);
        ASSERT_TRUE(ListedSoon());
        std::printf("%s: %d entries, longest stall %lld ms\n", background ? "on a worker" : "on the window's thread",
                    Frame->Controler()->Count() - 1, static_cast<long long>(watch.Longest().count()));
    }
    {
        TStallWatch watch;
        Frame->SortListItems(ColumnName);
        ASSERT_TRUE(SortedSoon());
        ASSERT_TRUE(WaitUntil([&] {
            const PFSItem last = Frame->Controler()->ShellModelInUse()->GetFSItem(Frame->Controler()->Count() - 1);
            return last && last->IndexInList == Frame->Controler()->Count() - 1;
        }));
        std::printf("sorting it again: longest stall %lld ms\n", static_cast<long long>(watch.Longest().count()));
    }
    TStallWatch watch;
    Frame->ChangePath(path());
    ASSERT_TRUE(ListedSoon());
    std::printf("leaving it: longest stall %lld ms\n", static_cast<long long>(watch.Longest().count()));
}
