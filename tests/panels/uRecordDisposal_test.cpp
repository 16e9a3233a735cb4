#include "panels/uRecordDisposal.h"

#include "../support/EventWait.h"

#include "panels/uFolderListing.h"
#include "platform/FileSystemShellFolder.h"
#include "platform/ShellItem.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <future>

using namespace panels;

namespace {

// Records of a list as a folder listing leaves them: Count in an arena and
// one of the list's own (as ".." is) first, every one holding Folder.
struct TListedRecords {
    QList<PFSItem> Items;
    std::unique_ptr<TFSItemArena> Arena = std::make_unique<TFSItemArena>();

    TListedRecords(const platform::PShellFolder &Folder, qsizetype Count)
    {
        platform::ShellItem entry;
        entry.Name = "entry";
        const platform::UniqueIDList list(platform::CreateChildItemIDList(nullptr, entry));
        auto own = new TFSItem;
        own->ShellFolder = Folder;
        Items.append(own);
        for (qsizetype i = 0; i < Count; ++i)
            Items.append(Arena->NewItem(Folder, list.get(), {}));
    }
};

// Keeps every thread of the shared pool busy until released, so that work
// handed to it waits.
class TBusyPool {
public:
    TBusyPool()
    {
        const std::shared_future<void> released = FRelease.get_future().share();
        for (int i = 0; i < QThreadPool::globalInstance()->maxThreadCount(); ++i)
            QThreadPool::globalInstance()->start([released] { released.wait(); });
    }
    ~TBusyPool() { Release(); }
    void Release()
    {
        if (!FReleased)
            FRelease.set_value();
        FReleased = true;
    }

private:
    std::promise<void> FRelease;
    bool FReleased = false;
};

} // namespace

// A small list is freed at once, its own records and the arena's alike.
TEST(RecordDisposalTest, ASmallListIsFreedAtOnce)
{
    platform::PShellFolder folder(new platform::FileSystemShellFolder("/"));
    const QWeakPointer<platform::IShellFolder> held(folder);
    {
        TListedRecords records(folder, 100);
        folder.reset();
        DisposeOfRecords(std::move(records.Items), std::move(records.Arena));
    }
    EXPECT_TRUE(held.isNull()) << "a record still holds the folder";
    EXPECT_EQ(RecordDisposalsRunning(), 0);
}

// A large list leaves the caller's thread at once and is freed on a worker,
// whole: nothing of it is freed before the worker runs, everything after.
TEST(RecordDisposalTest, ALargeListIsFreedOnAWorker)
{
    platform::PShellFolder folder(new platform::FileSystemShellFolder("/"));
    const QWeakPointer<platform::IShellFolder> held(folder);
    TBusyPool busy;
    {
        TListedRecords records(folder, RecordsFreedOnAWorker);
        folder.reset();
        DisposeOfRecords(std::move(records.Items), std::move(records.Arena));
    }
    EXPECT_FALSE(held.isNull()) << "freed on the caller's thread";
    EXPECT_EQ(RecordDisposalsRunning(), 1);
    busy.Release();
    ASSERT_TRUE(WaitUntil([] { return RecordDisposalsRunning() == 0; }));
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_TRUE(held.isNull()) << "a record was left";
}

// Once the process ends, a large list is kept as it is, neither freed here
// nor handed to a worker that the end would wait for; a small one is still
// freed. Last of this file: the end cannot be taken back.
TEST(RecordDisposalTest, AtTheProcessEndALargeListIsLeftToIt)
{
    LeaveRecordsToTheProcessEnd();
    platform::PShellFolder folder(new platform::FileSystemShellFolder("/"));
    const QWeakPointer<platform::IShellFolder> held(folder);
    {
        TListedRecords records(folder, RecordsFreedOnAWorker);
        DisposeOfRecords(std::move(records.Items), std::move(records.Arena));
    }
    EXPECT_EQ(RecordDisposalsRunning(), 0) << "handed to a worker";
    QThreadPool::globalInstance()->waitForDone();
    folder.reset();
    EXPECT_FALSE(held.isNull()) << "the large list was freed";

    platform::PShellFolder other(new platform::FileSystemShellFolder("/"));
    const QWeakPointer<platform::IShellFolder> heldBySmall(other);
    {
        TListedRecords records(other, 100);
        other.reset();
        DisposeOfRecords(std::move(records.Items), std::move(records.Arena));
    }
    EXPECT_TRUE(heldBySmall.isNull()) << "the small list was kept";
}
