#pragma once

#include "panels/clsBaseFrmLVModel.h"
#include "panels/uListSort.h"
#include "panels/uSharedTextBlocks.h"
#include "platform/FindData.h"
#include "platform/FolderEntries.h"
#include "platform/ItemIDList.h"
#include "platform/ShellFolder.h"

#include <QByteArray>
#include <QList>
#include <QObject>

#include <dirent.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// Reading the entries of a file-system folder into list records: one statx
// per entry, whose data every record carries (names, kind, link, sizes and
// times), so nothing is read twice. The reading touches no model and no
// widget, so it runs on the GUI thread or on a worker thread alike.
namespace panels {

// LVSize of a record whose details are not loaded yet.
constexpr qint64 ItemDetailsNotLoaded = -10;
// OnlineStorageStatus of a record whose cloud state is not known.
constexpr quint8 ItemNoOnlineStatus = 255;

// A new record as a listing leaves it before names and kinds are set.
std::unique_ptr<TFSItem> NewListedItem(const platform::PShellFolder &Folder, platform::UniqueIDList FullID,
                                       const platform::FindData &Data);

// What one listing needs, held by value so a worker can run it.
struct TFolderListingRequest {
    platform::PShellFolder Folder;
    QByteArray FolderPath;
    std::shared_ptr<const ITEMIDLIST> FolderPIDL;
    bool ShowHidden = false;
    // Entries it refuses are left out (the display filter).
    std::function<bool(const platform::FindData &)> Accepts;
    // A listing on a worker sorts its records there when given an order;
    // SortNumber tells the number of a date or size column.
    std::optional<TListOrder> Order;
    std::function<quint64(PFSItem)> SortNumber;
    // Called on the worker before the folder is opened: the folder watch
    // added there sees every change made while the entries are read.
    std::function<int()> WatchBeforeReading;
    // The window puts the parent folder's entry first: a listing on a
    // worker leaves that row free (see TListedRows).
    bool ParentEntryFirst = false;
};

// The records of one listing, made in blocks rather than one allocation
// each, their item-identifier lists too. The arena owns them all: a model
// that lists them keeps them SelfManaged and keeps the arena as long as it
// shows them. An arena that goes while the program is ending leaves its
// blocks to the system: freeing a large folder's records one by one would
// only delay the exit.
class TFSItemArena {
public:
    TFSItemArena();
    ~TFSItemArena();
    TFSItemArena(const TFSItemArena &) = delete;
    TFSItemArena &operator=(const TFSItemArena &) = delete;

    // A record set as NewListedItem sets it, with a copy of FullID made in
    // the arena.
    PFSItem NewItem(const platform::PShellFolder &Folder, PCItemIDList FullID, const platform::FindData &Data);
    // The same for an entry of the folder FolderID: the arena keeps a copy
    // of the entry's own item and shares the folder's list.
    PFSItem NewItem(const platform::PShellFolder &Folder, const std::shared_ptr<const ITEMIDLIST> &FolderID,
                    PCItemIDList ChildID, const platform::FindData &Data);
    // Where the records' texts and names are kept, a few to a block.
    TSharedTextBlocks<QString> &Texts() { return FTexts; }
    TSharedTextBlocks<QByteArray> &Names() { return FNames; }
    // At most Count more records will come: the blocks, of records and of
    // their lists, are made no larger than they need.
    void Expect(qsizetype Count);
    // Goes on filling the text blocks that Other was filling, which takes
    // this arena's: a run of small arenas made one after another (a
    // search's batches) fills its blocks instead of leaving each one's end
    // unused.
    void ContinueTextsOf(TFSItemArena &Other);
    // A text kept as long as the arena (records point to it).
    const QString *KeepText(QString Text);
    // Takes over every record of Other, which is left empty.
    void Adopt(TFSItemArena &Other);
    // Frees every record; none may still be listed.
    void Clear();
    qsizetype Count() const;

private:
    struct TBlock;
    struct TBytes;
    PFSItem NewRecord(const platform::PShellFolder &Folder, const platform::FindData &Data);
    PItemIDList CopyIDList(PCItemIDList List);
    void Free();

    std::vector<std::unique_ptr<TBlock>> FBlocks;
    std::vector<std::unique_ptr<TBytes>> FBytes;
    std::vector<std::shared_ptr<const ITEMIDLIST>> FFolderIDs;
    std::vector<std::unique_ptr<const QString>> FKeptTexts;
    qsizetype FExpected = 0;
    bool FExpectsCount = false;
    TSharedTextBlocks<QString> FTexts;
    TSharedTextBlocks<QByteArray> FNames;
};

// The record of an entry of a file-system folder, made in Arena with what
// the namespace would answer for it, known from the entry's own data.
// FolderID is the folder's absolute list; FolderText its path followed by a
// separator, kept as long as the arena. Null when no list can name it.
PFSItem NewFileSystemItem(TFSItemArena &Arena, const platform::PShellFolder &Folder,
                          const std::shared_ptr<const ITEMIDLIST> &FolderID, const QString *FolderText,
                          const platform::FindData &Data);

// The list the window shows a listing's records in, made on the worker so
// that taking a million records costs the window no pass over them: each
// record knows its row, the first row is left free (null) when the parent
// folder's entry goes there, and what the records add up to is counted.
struct TListedRows {
    QList<PFSItem> Rows;
    qint64 Folders = 0;
    qint64 Files = 0;
    qint64 FileBytes = 0;
};
TListedRows ListedRowsOf(const std::vector<PFSItem> &Items, bool FirstRowFree);

// What a listing found: records in the file system's order (or the
// request's, once sorted), owned by the arena; a listing on a worker hands
// them over as Rows, Items then empty.
struct TListedItems {
    std::unique_ptr<TFSItemArena> Arena = std::make_unique<TFSItemArena>();
    std::vector<PFSItem> Items;
    TListedRows Rows;
    // The folder could be written when it was read: its entries can be
    // renamed, moved and deleted.
    bool FolderWritable = false;
};

// How a listing on a worker is followed and stopped from another thread.
struct TListingProgress {
    std::atomic<bool> Cancelled{false};
    // Entries read so far.
    std::atomic<qsizetype> Read{0};
    // Why the folder could not be opened (an errno value); 0 otherwise.
    std::atomic<int> Error{0};
};

// Lists the folder in the order the file system gives. False when the
// folder cannot be opened, or when Cancelled was set while it read.
bool ListFileSystemEntries(const TFolderListingRequest &Request, TListedItems &Items,
                           TListingProgress *Progress = nullptr);

// Puts the records in the request's order, when it has one.
void SortListedItems(const TFolderListingRequest &Request, TListedItems &Items);

// One listing on a worker thread, sorted and made into rows there. Its
// records reach Done on the thread of
// the listing object, through its event loop; destroying the object or
// calling Cancel first drops them, and Done is never called after that.
// Error is the system's reason when the folder could not be opened. The
// records come in the request's order when it has one, else in the file
// system's. A
// worker stuck in a call on a hung mount is never waited for: it ends on
// its own and its records are dropped.
class TBackgroundListing : public QObject {
public:
    using TDone = std::function<void(bool Listed, int Error, TListedItems &Items)>;

    TBackgroundListing(TFolderListingRequest Request, TDone Done);
    ~TBackgroundListing() override;

    void Cancel();
    // Entries read so far, for a panel that shows how far a long read is.
    qsizetype EntriesRead() const;

private:
    // Shared with the worker, which may outlive this object.
    struct TShared {
        std::mutex Lock;
        TListingProgress Progress;
        TBackgroundListing *Receiver = nullptr;
    };
    void Deliver(bool Listed, int Error, TListedItems &Items);

    std::shared_ptr<TShared> FShared;
    TDone FDone;
};

} // namespace panels
