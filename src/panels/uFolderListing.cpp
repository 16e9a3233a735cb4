#include "panels/uFolderListing.h"

#include "foundation/libQMPIDLFcts.h"
#include "foundation/uColors.h"
#include "platform/FileNameCodec.h"
#include "platform/ShellFolderBase.h"
#include "platform/ShellItem.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace panels {

namespace {

bool IsAscii(const QByteArray &Bytes)
{
    return std::all_of(Bytes.cbegin(), Bytes.cend(), [](char Byte) { return quint8(Byte) < 0x80; });
}

} // namespace

PFSItem NewFileSystemItem(TFSItemArena &Arena, const platform::PShellFolder &Folder,
                          const std::shared_ptr<const ITEMIDLIST> &FolderID, const QString *FolderText,
                          const platform::FindData &Data)
{
    platform::ShellItem shellItem;
    shellItem.Name = Data.cFileName;
    shellItem.Data = Data;
    const platform::UniqueIDList childID(platform::CreateItemIDList(shellItem));
    if (!childID)
        return nullptr;
    const PFSItem item = Arena.NewItem(Folder, FolderID, childID.get(), Data);
    item->IsFileSystem = true;
    item->IsLink = S_ISLNK(Data.nMode);
    item->IsFolder = Data.dwFileAttributes & platform::FILE_ATTRIBUTE_DIRECTORY;
    item->FileData.cFileName = Arena.Names().Add({Data.cFileName});
    item->SetFullPathInFolder(FolderText);
    // Bytes that are not UTF-8 show as the replacement character; the real
    // bytes stay in the find data and the list, so the item still opens.
    item->DisplayName = IsAscii(Data.cFileName) ? Arena.Texts().AddLatin1(Data.cFileName)
                                                : Arena.Texts().Add({QString::fromUtf8(Data.cFileName)});
    return item;
}

namespace {

void SetListedDefaults(TFSItem &Item, const platform::PShellFolder &Folder, const platform::FindData &Data)
{
    Item.ShellFolder = Folder;
    Item.FileData = Data;
    Item.Empty = true;
    Item.ImageIndex = -1;
    Item.OpenImageIndex = -1;
    Item.ClosedImageIndex = -1;
    Item.LVSize = ItemDetailsNotLoaded;
    Item.TextColor = foundation::clNone;
    Item.OnlineStorageStatus = ItemNoOnlineStatus;
}

} // namespace

std::unique_ptr<TFSItem> NewListedItem(const platform::PShellFolder &Folder, platform::UniqueIDList FullID,
                                       const platform::FindData &Data)
{
    auto item = std::make_unique<TFSItem>();
    item->FullID = std::move(FullID);
    SetListedDefaults(*item, Folder, Data);
    return item;
}

namespace {

// Memory of a block, its pages filled in at once: every record of a block
// is written soon after it is made, and faulting its pages in one at a time
// costs a large folder more than writing them. A block is mapped on its
// own, apart from the heap: blocks outlive the allocations made around
// them on the worker that fills them (a search's matches on their way),
// which would otherwise leave gaps between them that the heap cannot give
// back. A small block (of a small folder, or a search's batch of a few
// matches) is an ordinary allocation: rounded up to whole pages it would
// cost several times its size.
struct TBlockBytes {
    static constexpr size_t PageSize = 4096;
    static constexpr size_t SmallestMapped = 4 * PageSize;
    explicit TBlockBytes(qsizetype Size)
        : Mapped(size_t(Size) >= SmallestMapped ? WholePages(size_t(Size)) : 0)
        , Data(static_cast<std::byte *>(Mapped ? Map(Mapped) : std::malloc(size_t(Size))))
    {
        if (!Data)
            throw std::bad_alloc();
    }
    ~TBlockBytes() { Mapped ? void(::munmap(Data, Mapped)) : std::free(Data); }
    static size_t WholePages(size_t Size) { return (Size + PageSize - 1) / PageSize * PageSize; }
    TBlockBytes(const TBlockBytes &) = delete;
    TBlockBytes &operator=(const TBlockBytes &) = delete;

    const size_t Mapped;
    std::byte *Data;

private:
    static void *Map(size_t Size)
    {
        void *memory = ::mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        return memory == MAP_FAILED ? nullptr : memory;
    }
};

// A listing's blocks grow from small ones, so a small folder takes little,
// to large ones, so a large folder takes few.
qsizetype NextCapacity(qsizetype Previous, qsizetype First, qsizetype Largest)
{
    return Previous == 0 ? First : std::min(Previous * 2, Largest);
}

} // namespace

// Records, and the bytes of their lists, in blocks rather than one
// allocation each.
struct TFSItemArena::TBlock {
    static constexpr qsizetype FirstCapacity = 64;
    static constexpr qsizetype LargestCapacity = 1024;
    explicit TBlock(qsizetype Capacity)
        : Memory(Capacity * qsizetype(sizeof(TFSItem)))
        , Capacity(Capacity)
    {
    }
    TBlockBytes Memory;
    qsizetype Capacity;
    qsizetype Used = 0;

    void *Slot(qsizetype Index) { return Memory.Data + Index * qsizetype(sizeof(TFSItem)); }
    TFSItem *At(qsizetype Index) { return std::launder(static_cast<TFSItem *>(Slot(Index))); }
};

struct TFSItemArena::TBytes {
    static constexpr qsizetype FirstCapacity = 16 * 1024;
    // Small enough that the unused end of each thread's last block, filled
    // in like the rest, costs a large folder little.
    static constexpr qsizetype LargestCapacity = 64 * 1024;
    explicit TBytes(qsizetype Size)
        : Memory(Size)
        , Capacity(Size)
    {
    }
    TBlockBytes Memory;
    qsizetype Capacity;
    qsizetype Used = 0;
};

namespace {

// Set once the event loop of the running application has ended; watched
// per application, so a later one (in tests) starts afresh.
std::atomic<bool> ProgramEnding{false};

void WatchForProgramEnd()
{
    static std::mutex lock;
    static const QCoreApplication *watched = nullptr;
    const std::lock_guard<std::mutex> guard(lock);
    const QCoreApplication *application = QCoreApplication::instance();
    if (!application || application == watched)
        return;
    watched = application;
    ProgramEnding = false;
    QObject::connect(application, &QCoreApplication::aboutToQuit, [] { ProgramEnding = true; });
}

// Blocks left to the system at the end of the program, still reachable so
// that leak checkers count them as in use.
template <class TStorage>
void LeaveToSystem(std::vector<std::unique_ptr<TStorage>> &Blocks)
{
    static std::mutex lock;
    static auto *left = new std::vector<void *>;
    const std::lock_guard<std::mutex> guard(lock);
    for (std::unique_ptr<TStorage> &block : Blocks)
        left->push_back(block.release());
    Blocks.clear();
}

} // namespace

TFSItemArena::TFSItemArena()
{
    WatchForProgramEnd();
}

TFSItemArena::~TFSItemArena()
{
    if (ProgramEnding) {
        LeaveToSystem(FBlocks);
        LeaveToSystem(FBytes);
        return;
    }
    Free();
}

PItemIDList TFSItemArena::CopyIDList(PCItemIDList List)
{
    const qsizetype size = platform::ILGetSize(List);
    // Lists stay aligned for the widest word code reads from them.
    constexpr qsizetype Alignment = alignof(quint64);
    const qsizetype rounded = (size + Alignment - 1) / Alignment * Alignment;
    if (rounded > TBytes::LargestCapacity) {
        // One longer than a block gets a block of its own, before the one
        // being filled.
        TBytes &own = **FBytes.insert(FBytes.begin(), std::make_unique<TBytes>(rounded));
        own.Used = rounded;
        std::memcpy(own.Memory.Data, List, size_t(size));
        return reinterpret_cast<PItemIDList>(own.Memory.Data);
    }
    if (FBytes.empty() || FBytes.back()->Used + rounded > FBytes.back()->Capacity) {
        const qsizetype previous = FBytes.empty() ? 0 : FBytes.back()->Capacity;
        // When the records still to come are known, their lists are taken
        // to be about as long as this one (whose record is counted already).
        const qsizetype capacity =
            FExpectsCount ? std::min(TBytes::LargestCapacity, (FExpected + 1) * rounded)
                          : NextCapacity(previous, TBytes::FirstCapacity, TBytes::LargestCapacity);
        FBytes.push_back(std::make_unique<TBytes>(std::max(rounded, capacity)));
    }
    TBytes &bytes = *FBytes.back();
    std::byte *copy = bytes.Memory.Data + bytes.Used;
    bytes.Used += rounded;
    std::memcpy(copy, List, size_t(size));
    return reinterpret_cast<PItemIDList>(copy);
}

PFSItem TFSItemArena::NewRecord(const platform::PShellFolder &Folder, const platform::FindData &Data)
{
    if (FBlocks.empty() || FBlocks.back()->Used == FBlocks.back()->Capacity) {
        const qsizetype previous = FBlocks.empty() ? 0 : FBlocks.back()->Capacity;
        const qsizetype capacity = FExpected > 0
                                       ? std::min(FExpected, TBlock::LargestCapacity)
                                       : NextCapacity(previous, TBlock::FirstCapacity, TBlock::LargestCapacity);
        FBlocks.push_back(std::make_unique<TBlock>(capacity));
    }
    FExpected = std::max<qsizetype>(FExpected - 1, 0);
    TBlock &block = *FBlocks.back();
    const PFSItem item = ::new (block.Slot(block.Used)) TFSItem();
    ++block.Used;
    item->SelfManaged = true;
    SetListedDefaults(*item, Folder, Data);
    return item;
}

PFSItem TFSItemArena::NewItem(const platform::PShellFolder &Folder, PCItemIDList FullID,
                              const platform::FindData &Data)
{
    const PFSItem item = NewRecord(Folder, Data);
    item->FullID.SetInFolder(nullptr, CopyIDList(FullID));
    return item;
}

PFSItem TFSItemArena::NewItem(const platform::PShellFolder &Folder,
                              const std::shared_ptr<const ITEMIDLIST> &FolderID, PCItemIDList ChildID,
                              const platform::FindData &Data)
{
    if (FFolderIDs.empty() || FFolderIDs.back() != FolderID)
        FFolderIDs.push_back(FolderID);
    const PFSItem item = NewRecord(Folder, Data);
    item->FullID.SetInFolder(FolderID.get(), CopyIDList(ChildID));
    return item;
}

const QString *TFSItemArena::KeepText(QString Text)
{
    return FKeptTexts.emplace_back(std::make_unique<const QString>(std::move(Text))).get();
}

void TFSItemArena::Expect(qsizetype Count)
{
    FExpected = Count;
    FExpectsCount = true;
}

void TFSItemArena::ContinueTextsOf(TFSItemArena &Other)
{
    FTexts.Swap(Other.FTexts);
    FNames.Swap(Other.FNames);
}

void TFSItemArena::Adopt(TFSItemArena &Other)
{
    std::move(Other.FKeptTexts.begin(), Other.FKeptTexts.end(), std::back_inserter(FKeptTexts));
    Other.FKeptTexts.clear();
    std::move(Other.FBlocks.begin(), Other.FBlocks.end(), std::back_inserter(FBlocks));
    std::move(Other.FBytes.begin(), Other.FBytes.end(), std::back_inserter(FBytes));
    std::move(Other.FFolderIDs.begin(), Other.FFolderIDs.end(), std::back_inserter(FFolderIDs));
    Other.FBlocks.clear();
    Other.FBytes.clear();
    Other.FFolderIDs.clear();
}

void TFSItemArena::Clear()
{
    Free();
}

qsizetype TFSItemArena::Count() const
{
    qsizetype count = 0;
    for (const std::unique_ptr<TBlock> &block : FBlocks)
        count += block->Used;
    return count;
}

void TFSItemArena::Free()
{
    for (std::unique_ptr<TBlock> &block : FBlocks) {
        for (qsizetype i = 0; i < block->Used; ++i)
            block->At(i)->~TFSItem();
    }
    FBlocks.clear();
    FBytes.clear();
    FFolderIDs.clear();
    FKeptTexts.clear();
}

namespace {

// The names a folder read gave, in its order, in one block.
struct TEntryNames {
    QByteArray Block;
    std::vector<qsizetype> Starts;

    qsizetype Count() const { return qsizetype(Starts.size()); }
    const char *Name(qsizetype Index) const { return Block.constData() + Starts[size_t(Index)]; }
};

bool IsCancelled(const TListingProgress *Progress)
{
    return Progress && Progress->Cancelled.load(std::memory_order_relaxed);
}

bool ReadEntryNames(DIR *Dir, TEntryNames &Names, const TListingProgress *Progress)
{
    while (const dirent *entry = ::readdir(Dir)) {
        if (IsCancelled(Progress))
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
                    qsizetype Last, TListedItems &Items, TListingProgress *Progress)
{
    const QString *folderText =
        Items.Arena->KeepText(platform::FileNameToText(platform::JoinPath(Request.FolderPath, QByteArray())));
    Items.Arena->Expect(Last - First);
    Items.Items.reserve(Items.Items.size() + size_t(Last - First));
    // The count others see is moved on every few entries, not every one.
    constexpr qsizetype CountEvery = 256;
    for (qsizetype i = First; i < Last; ++i) {
        if (IsCancelled(Progress))
            return false;
        if (Progress && (i - First) % CountEvery == CountEvery - 1)
            Progress->Read.fetch_add(CountEvery, std::memory_order_relaxed);
        platform::FindData data;
        // An entry removed since the folder was read is left out.
        if (platform::ReadFindData(DirFd, QByteArray(Names.Name(i)), data) != 0)
            continue;
        if ((!Request.ShowHidden && (data.dwFileAttributes & platform::FILE_ATTRIBUTE_HIDDEN))
            || (Request.Accepts && !Request.Accepts(data)))
            continue;
        if (const PFSItem item = NewFileSystemItem(*Items.Arena, Request.Folder, Request.FolderPIDL, folderText, data))
            Items.Items.push_back(item);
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

bool ListFileSystemEntries(const TFolderListingRequest &Request, TListedItems &Items, TListingProgress *Progress)
{
    if (Request.WatchBeforeReading)
        Request.WatchBeforeReading();
    const platform::UniqueDir dir = platform::OpenFolderEntries(Request.FolderPath);
    if (!dir) {
        if (Progress)
            Progress->Error = errno;
        return false;
    }
    const int dirFd = ::dirfd(dir.get());
    Items.FolderWritable = ::faccessat(dirFd, ".", W_OK, 0) == 0;
    TEntryNames names;
    if (!ReadEntryNames(dir.get(), names, Progress))
        return false;
    const int threads = ReadingThreadsFor(names.Count());
    if (threads == 1)
        return ListEntryRange(Request, dirFd, names, 0, names.Count(), Items, Progress);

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
        Range.Done = ListEntryRange(Request, dirFd, names, Range.First, Range.Last, Range.Items, Progress);
    });
    if (!std::all_of(ranges.cbegin(), ranges.cend(), [](const TRange &Range) { return Range.Done; }))
        return false;
    Items.Items.reserve(Items.Items.size() + size_t(names.Count()));
    for (TRange &range : ranges) {
        Items.Items.insert(Items.Items.end(), range.Items.Items.cbegin(), range.Items.Items.cend());
        Items.Arena->Adopt(*range.Items.Arena);
    }
    return true;
}

void SortListedItems(const TFolderListingRequest &Request, TListedItems &Items)
{
    if (!Request.Order)
        return;
    std::vector<TListSortRow> rows;
    rows.reserve(Items.Items.size());
    for (const PFSItem item : Items.Items)
        rows.push_back(ListSortRowOf(item, *Request.Order, Request.SortNumber ? Request.SortNumber(item) : 0));
    Items.Items = SortedListItems(rows, *Request.Order);
}

TListedRows ListedRowsOf(const std::vector<PFSItem> &Items, bool FirstRowFree)
{
    TListedRows rows;
    const int first = FirstRowFree ? 1 : 0;
    rows.Rows.reserve(qsizetype(Items.size()) + first);
    if (FirstRowFree)
        rows.Rows.append(nullptr);
    for (const PFSItem item : Items) {
        item->IndexInList = int(rows.Rows.size());
        rows.Rows.append(item);
        if (item->IsFolder)
            ++rows.Folders;
        else
            ++rows.Files;
        rows.FileBytes += foundation::FindDataFileSize(item->FileData, true);
    }
    return rows;
}

TBackgroundListing::TBackgroundListing(TFolderListingRequest Request, TDone Done)
    : FShared(std::make_shared<TShared>())
    , FDone(std::move(Done))
{
    FShared->Receiver = this;
    QThreadPool::globalInstance()->start([shared = FShared, request = std::move(Request)] {
        auto items = std::make_shared<TListedItems>();
        const bool listed = ListFileSystemEntries(request, *items, &shared->Progress);
        if (listed && !shared->Progress.Cancelled) {
            SortListedItems(request, *items);
            items->Rows = ListedRowsOf(items->Items, request.ParentEntryFirst);
            items->Items = std::vector<PFSItem>();
        }
        const int error = shared->Progress.Error;
        const std::lock_guard<std::mutex> lock(shared->Lock);
        if (!shared->Receiver || shared->Progress.Cancelled)
            return;
        // Posted while the lock keeps the receiver alive; an event left
        // pending when the receiver goes is dropped with it, records too.
        QMetaObject::invokeMethod(
            shared->Receiver,
            [receiver = shared->Receiver, listed, error, items] { receiver->Deliver(listed, error, *items); },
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
    FShared->Progress.Cancelled = true;
    FShared->Receiver = nullptr;
}

qsizetype TBackgroundListing::EntriesRead() const
{
    return FShared->Progress.Read.load(std::memory_order_relaxed);
}

void TBackgroundListing::Deliver(bool Listed, int Error, TListedItems &Items)
{
    if (FShared->Progress.Cancelled)
        return;
    FShared->Progress.Cancelled = true;
    const TDone done = FDone;
    done(Listed, Error, Items);
}

} // namespace panels
