#include "panels/uFolderListing.h"

#include "foundation/uColors.h"
#include "foundation/uThumbRequestFormats.h"
#include "platform/FileNameCodec.h"
#include "platform/ShellFolderBase.h"
#include "platform/ShellItem.h"

#include <QThreadPool>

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
    const platform::UniqueIDList child(platform::CreateItemIDList(shellItem));
    platform::UniqueIDList fullID(child ? platform::ILCombine(Request.FolderPIDL.get(), child.get()) : nullptr);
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

TUniqueDir OpenFolderEntries(const QByteArray &RawPath)
{
    const int fd = ::open(RawPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return TUniqueDir(dir);
}

bool IsDotOrDotDot(const char *Name)
{
    return Name[0] == '.' && (Name[1] == '\0' || (Name[1] == '.' && Name[2] == '\0'));
}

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
    item->ThumbRqstFrmt = std::make_unique<foundation::TThumbRequestFormats>();
    return item;
}

bool ListFileSystemEntries(const TFolderListingRequest &Request, TListedItems &Items,
                           const std::atomic<bool> *Cancelled)
{
    const TUniqueDir dir = OpenFolderEntries(Request.FolderPath);
    if (!dir)
        return false;
    while (const dirent *entry = ::readdir(dir.get())) {
        if (Cancelled && Cancelled->load(std::memory_order_relaxed))
            return false;
        if (IsDotOrDotDot(entry->d_name))
            continue;
        platform::FindData data;
        // An entry removed since the folder was read is left out.
        if (platform::ReadFindData(::dirfd(dir.get()), QByteArray(entry->d_name), data) != 0)
            continue;
        if ((!Request.ShowHidden && (data.dwFileAttributes & platform::FILE_ATTRIBUTE_HIDDEN))
            || (Request.Accepts && !Request.Accepts(data)))
            continue;
        if (auto item = FileSystemItem(Request, data))
            Items.push_back(std::move(item));
    }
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
