#include "panels/uFolderListing.h"

#include "foundation/uColors.h"
#include "platform/FileNameCodec.h"
#include "platform/ShellFolderBase.h"
#include "platform/ShellItem.h"

#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cstring>
#include <iterator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace panels {

namespace {

// The record of one entry, with what the namespace would answer for an
// entry of a file-system folder, known from the entry's own data.
std::unique_ptr<TFSItem> FileSystemItem(const TFolderListingRequest &Request, const platform::FindData &Data)
{
    platform::ShellItem shellItem;
    shellItem.Name = Data.cFileName;
    shellItem.Data = Data;
    platform::UniqueIDList fullID(platform::CreateChildItemIDList(Request.FolderPIDL.get(), shellItem));
    if (!fullID)
        return nullptr;
    auto item = NewListedItem(Request.Folder, std::move(fullID), Data);
    item->IsFileSystem = true;
    item->IsLink = S_ISLNK(Data.nMode);
    item->IsFolder = Data.dwFileAttributes & platform::FILE_ATTRIBUTE_DIRECTORY;
    // Bytes that are not UTF-8 show as the replacement character; the real
    // bytes stay in the find data and the list, so the item still opens.
    item->DisplayName = QString::fromUtf8(Data.cFileName);
    item->FullPath = platform::FileNameToText(platform::JoinPath(Request.FolderPath, Data.cFileName));
    return item;
}

} // namespace

std::unique_ptr<TFSItem> NewListedItem(const platform::PShellFolder &Folder, platform::UniqueIDList FullID,
                                       const platform::FindData &Data)
{
    auto item = std::make_unique<TFSItem>();
    item->FullID = std::move(FullID);
    item->ShellFolder = Folder;
    item->FileData = Data;
    item->Empty = true;
    item->ImageIndex = -1;
    item->OpenImageIndex = -1;
    item->ClosedImageIndex = -1;
    item->LastDropEffect = -1;
    item->LVSize = ItemDetailsNotLoaded;
    item->TextColor = foundation::clNone;
    item->OnlineStorageStatus = ItemNoOnlineStatus;
    return item;
}

namespace {

// The names a folder read gave, in its order, in one block.
struct TEntryNames {
    QByteArray Block;
    std::vector<qsizetype> Starts;

    qsizetype Count() const { return qsizetype(Starts.size()); }
    const char *Name(qsizetype Index) const { return Block.constData() + Starts[size_t(Index)]; }
};

bool ReadEntryNames(DIR *Dir, TEntryNames &Names, const std::atomic<bool> *Cancelled)
{
    while (const dirent *entry = ::readdir(Dir)) {
        if (Cancelled && Cancelled->load(std::memory_order_relaxed))
            return false;
        if (platform::IsDotOrDotDot(entry->d_name))
            continue;
        Names.Starts.push_back(Names.Block.size());
        Names.Block.append(entry->d_name, qsizetype(std::strlen(entry->d_name)) + 1);
    }
    return true;
}

// Reads the data of entries [First, Last) and appends the accepted ones.
bool ListEntryRange(const TFolderListingRequest &Request, int DirFd, const TEntryNames &Names, qsizetype First,
                    qsizetype Last, TListedItems &Items, const std::atomic<bool> *Cancelled)
{
    for (qsizetype i = First; i < Last; ++i) {
        if (Cancelled && Cancelled->load(std::memory_order_relaxed))
            return false;
        platform::FindData data;
        // An entry removed since the folder was read is left out.
        if (platform::ReadFindData(DirFd, QByteArray(Names.Name(i)), data) != 0)
            continue;
        if ((!Request.ShowHidden && (data.dwFileAttributes & platform::FILE_ATTRIBUTE_HIDDEN))
            || (Request.Accepts && !Request.Accepts(data)))
            continue;
        if (auto item = FileSystemItem(Request, data))
            Items.push_back(std::move(item));
    }
    return true;
}

// Below this many entries one thread reads them all: starting others
// would cost more than it saves.
constexpr qsizetype EntriesPerReadingThread = 4096;
constexpr int MaxReadingThreads = 4;

int ReadingThreadsFor(qsizetype Entries)
{
    const qsizetype wanted = Entries / EntriesPerReadingThread;
    return int(std::clamp<qsizetype>(wanted, 1, std::min(MaxReadingThreads, QThread::idealThreadCount())));
}

} // namespace

bool ListFileSystemEntries(const TFolderListingRequest &Request, TListedItems &Items,
                           const std::atomic<bool> *Cancelled)
{
    const platform::UniqueDir dir = platform::OpenFolderEntries(Request.FolderPath);
    if (!dir)
        return false;
    TEntryNames names;
    if (!ReadEntryNames(dir.get(), names, Cancelled))
        return false;
    const int dirFd = ::dirfd(dir.get());
    const int threads = ReadingThreadsFor(names.Count());
    if (threads == 1)
        return ListEntryRange(Request, dirFd, names, 0, names.Count(), Items, Cancelled);

    // The entries' data are read by several threads, one contiguous range
    // each, and the ranges are joined in the folder's order.
    struct TRange {
        qsizetype First;
        qsizetype Last;
        TListedItems Items;
        bool Done = false;
    };
    std::vector<TRange> ranges;
    for (int t = 0; t < threads; ++t)
        ranges.push_back({names.Count() * t / threads, names.Count() * (t + 1) / threads, {}});
    QtConcurrent::blockingMap(ranges, [&](TRange &Range) {
        Range.Done = ListEntryRange(Request, dirFd, names, Range.First, Range.Last, Range.Items, Cancelled);
    });
    if (!std::all_of(ranges.cbegin(), ranges.cend(), [](const TRange &Range) { return Range.Done; }))
        return false;
    Items.reserve(Items.size() + size_t(names.Count()));
    for (TRange &range : ranges)
        std::move(range.Items.begin(), range.Items.end(), std::back_inserter(Items));
    return true;
}

TBackgroundListing::TBackgroundListing(TFolderListingRequest Request, TDone Done)
    : FShared(std::make_shared<TShared>())
    , FDone(std::move(Done))
{
    FShared->Receiver = this;
    QThreadPool::globalInstance()->start([shared = FShared, request = std::move(Request)] {
        auto items = std::make_shared<TListedItems>();
        const bool listed = ListFileSystemEntries(request, *items, &shared->Cancelled);
        const std::lock_guard<std::mutex> lock(shared->Lock);
        if (!shared->Receiver || shared->Cancelled)
            return;
        // Posted while the lock keeps the receiver alive; an event left
        // pending when the receiver goes is dropped with it, records too.
        QMetaObject::invokeMethod(
            shared->Receiver, [receiver = shared->Receiver, listed, items] { receiver->Deliver(listed, *items); },
            Qt::QueuedConnection);
    });
}

TBackgroundListing::~TBackgroundListing()
{
    Cancel();
}

void TBackgroundListing::Cancel()
{
    const std::lock_guard<std::mutex> lock(FShared->Lock);
    FShared->Cancelled = true;
    FShared->Receiver = nullptr;
}

void TBackgroundListing::Deliver(bool Listed, TListedItems &Items)
{
    if (FShared->Cancelled)
        return;
    FShared->Cancelled = true;
    const TDone done = FDone;
    done(Listed, Items);
}

} // namespace panels
