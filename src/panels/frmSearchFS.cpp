/*
 * Runs a panel's file search and keeps the results as a list of items, shown much like a folder's.
 * The walk goes by item-identifier lists: namespace folders are enumerated through shell
 * interfaces, file-system folders go to the base walk, and matches come back in batches through
 * the engine's signals. Starting a search empties the list, each batch appends rows, and the
 * finish sorts them by name, on a worker when there are many. Names collected for that sort carry
 * item pointers by row, so re-sorting and re-reading are refused while a search or sort runs, and
 * the sort is dropped before the items are cleared.
 */
#include "panels/frmSearchFS.h"

#include "foundation/MPThreadManagerQM.h"
#include "foundation/libQMPIDLFcts.h"
#include "foundation/uSkinColors.h"
#include "panels/FindFileWWalk.h"
#include "panels/clsQMColumnHeader.h"
#include "panels/uFolderListing.h"
#include "panels/uListColumnTexts.h"
#include "platform/FileNameCodec.h"
#include "platform/ShellFolder.h"
#include "platform/ShellItem.h"
#include "platform/WinConstants.h"

#include <QApplication>

#include <algorithm>

#include <sys/stat.h>

namespace panels {

QString QMCommFullpath = QStringLiteral("Full path");

namespace {

// Hands ownership to a shared pointer with the list's own deleter, so a folder's list can be
// shared by its matches instead of being copied for each.
std::shared_ptr<const ITEMIDLIST> SharedIDList(platform::UniqueIDList pidl)
{
    return std::shared_ptr<const ITEMIDLIST>(pidl.release(), platform::IDListDeleter());
}

// The path of a list whose last item is a place of the file system; empty
// for the desktop and the folders of the namespace alone.
QByteArray FileSystemFolderOf(PCItemIDList pidl)
{
    // The kind of the last item decides, not the path text: a namespace folder yields an empty
    // result, and that sends ScanFolderByPidl down the namespace branch. The "/" added at the end
    // lets entry names be appended directly.
    if (platform::ILIsEmpty(pidl))
        return {};
    const std::optional<platform::ShellItem> last = platform::FirstShellItem(platform::ILFindLastID(pidl));
    if (!last || (last->Kind != platform::ikFileSystem && last->Kind != platform::ikAbsolutePath))
        return {};
    QByteArray path = foundation::PIDLToPath(pidl);
    if (!path.isEmpty() && !path.endsWith('/'))
        path += '/';
    return path;
}

// Brings namespace folder texts to the form that file-system folder paths have here; a text that
// already ends in "/" stays as it is.
QString WithTrailingSlash(QString text)
{
    if (!text.endsWith(u'/'))
        text += u'/';
    return text;
}

// The name the namespace parses: without the "/" that ends folder texts.
QString ParsingNameOf(const QString &folder)
{
    // "/home/" becomes "/home", while "/" has size 1 and stays, as chopping it would leave an
    // empty name.
    return folder.size() > 1 && folder.endsWith(u'/') ? folder.chopped(1) : folder;
}

} // namespace

// The walk of the panels' search, by item-identifier lists.
class TNamespaceSearchWalk : public TSearchWalk {
public:
    using TSearchWalk::TSearchWalk;

protected:
    void ScanTargetPaths() override;
    void DoFileMatch(const TWalkFolder &folder, const TSearchEntry &entry) override;
    // The list records of the batch's matches in folders of the file
    // system are made here, on the walk's worker, rather than by the list
    // on the window's thread; a match no list could name is dropped.
    void CompleteBatch(TFoundFiles &batch) override;

private:
    void ScanFolderByPidl(platform::UniqueIDList pidl);
    void ScanNamespaceFolder(const platform::UniqueIDList &pidl);
    bool IsNamespaceSubfolderToEnter(const platform::FindData &data) const;
    // Queues the match with its absolute list, which it keeps.
    void DoFileMatchEx(const QString &folder, const TSearchEntry &entry, platform::UniqueIDList pidl);

    // Where the names and texts of the records go: each batch's arena
    // goes on filling the blocks of the last.
    TFSItemArena FTextBlocks;
};

void TNamespaceSearchWalk::ScanTargetPaths()
{
    // Targets are walked one after the other, and the stop request is checked before each, so a
    // stopped search begins no further target.
    const TTargetPaths &targets = Targets();
    for (int i = 0; i < targets.Count() && !Stopped(); ++i) {
        const TTargetPath *target = targets.Items(i);
        BeginTarget(target);
        platform::UniqueIDList pidl;
        // PathToPIDL reports a path it can't resolve by throwing. Catching it inside the loop
        // keeps the error text and goes on with the next target, so one bad path doesn't end the
        // whole search.
        try {
            pidl.reset(foundation::PathToPIDL(ParsingNameOf(target->fFolder)));
        } catch (const std::exception &error) {
            KeepError(QCoreApplication::translate("panels::TFindFileWQM", "\"%1\" cannot be searched: %2")
                          .arg(target->fFolder, QString::fromUtf8(error.what())));
            continue;
        }
        ScanFolderByPidl(std::move(pidl));
    }
}

// The switch between the two ways of walking, used for targets and for subfolders met in the
// namespace. A null list is ignored, and ownership of the list passes on to the walk's folder
// record in the file-system case.
void TNamespaceSearchWalk::ScanFolderByPidl(platform::UniqueIDList pidl)
{
    if (Stopped() || !pidl)
        return;
    const QByteArray path = FileSystemFolderOf(pidl.get());
    if (path.isEmpty()) {
        ScanNamespaceFolder(pidl);
        return;
    }
    // The list travels with the folder; DoFileMatch recognises by it that matches can later be
    // named from their folder's list.
    WalkFolder({path, platform::FileNameToText(path), SharedIDList(std::move(pidl))});
}

// Lists one folder through the shell interfaces, reports its matching entries and then enters its
// subfolders through ScanFolderByPidl, which may hand them to the file-system walk. A folder that
// can't be bound or enumerated is passed over without an error entry.
void TNamespaceSearchWalk::ScanNamespaceFolder(const platform::UniqueIDList &pidl)
{
    const QString folderText = WithTrailingSlash(foundation::PIDLToParsingName(pidl.get()));
    const TLevelStep level(fCurrentLevel);
    const TFolderIgnore ignore = DoFolderChange(folderText);
    // Listing and descending are separate decisions: a folder may be entered only for its
    // subfolders, or listed without going deeper. With neither wanted, it isn't even opened.
    const bool list = ListsAtLevel(ignore);
    const bool descend = DescendsAtLevel(ignore);
    if (!list && !descend)
        return;
    const platform::PShellFolder desktop = platform::SHGetDesktopFolder();
    platform::PShellFolder folder = desktop;
    // An empty list stands for the desktop itself, which is already at hand; only other folders
    // have to be bound from it.
    if (!platform::ILIsEmpty(pidl.get()) && (platform::Failed(desktop->BindToObject(pidl.get(), folder)) || !folder))
        return;
    QSharedPointer<platform::IEnumIDList> children;
    const quint32 flags = platform::SHCONTF_FOLDERS | platform::SHCONTF_NONFOLDERS | platform::SHCONTF_INCLUDEHIDDEN;
    if (platform::Failed(folder->EnumObjects(flags, children)) || !children)
        return;
    std::vector<platform::UniqueIDList> subfolders;
    // Targets may overlap. The call returns the targets that came to this folder before, and a
    // name one of them takes is skipped below, so that an entry isn't reported twice.
    const std::vector<const TTargetPath *> earlier = list ? NoteListedFolder(folderText)
                                                          : std::vector<const TTargetPath *>();
    PItemIDList next = nullptr;
    while (!Stopped() && children->Next(next) == platform::S_OK) {
        // Takes ownership of the list that Next returned, so it is freed on every way out of this
        // pass, including the "continue" below.
        const platform::UniqueIDList child(next);
        platform::FindData data;
        // Folders of the namespace alone carry no find data: they are no
        // entries to report, and searching the desktop does not go on into
        // the whole computer through them.
        if (!platform::GetFindDataOfChild(child.get(), data))
            continue;
        platform::UniqueIDList full(platform::ILCombine(pidl.get(), child.get()));
        if (list && ActiveTarget->NameMatches(data.cFileName) && !TakenByAny(earlier, data.cFileName)) {
            const QString parsingName = foundation::PIDLToParsingName(full.get());
            // The folder part is cut from the parsing name up to and including the last "/":
            // "/home/a/b.txt" gives "/home/a/". A name without "/" gives an empty folder, as -1 +
            // 1 is 0.
            const QString itemFolder = parsingName.left(parsingName.lastIndexOf(u'/') + 1);
            const TSearchEntry entry{data, SearchAttributesOf(data, nullptr)};
            // The match gets a clone because the full list may still be needed: a folder can be
            // both a match and a subfolder to enter, and the latter moves the list away.
            if (FileMatchesCriteria(itemFolder, entry))
                DoFileMatchEx(itemFolder, entry, platform::ILCloneUnique(full.get()));
        }
        if (descend && IsNamespaceSubfolderToEnter(data))
            subfolders.push_back(std::move(full));
    }
    // The enumeration is released before any subfolder is entered. Recursing from inside the loop
    // would keep one open for each level of depth.
    children.reset();
    for (platform::UniqueIDList &subfolder : subfolders) {
        if (Stopped())
            return;
        ScanFolderByPidl(std::move(subfolder));
    }
}

// A link is entered only if the search follows links; directories with an attribute from
// SubfolderOffAttrs are left out either way.
bool TNamespaceSearchWalk::IsNamespaceSubfolderToEnter(const platform::FindData &data) const
{
    return (data.dwFileAttributes & platform::FILE_ATTRIBUTE_DIRECTORY) && !(data.dwFileAttributes & SubfolderOffAttrs)
        && (FollowsLinks() || !S_ISLNK(data.nMode));
}

// Called for entries of the file-system walk. The match carries the shared folder list and no list
// of its own, which is what CompleteBatch looks for when it picks the matches to build records
// for.
void TNamespaceSearchWalk::DoFileMatch(const TWalkFolder &folder, const TSearchEntry &entry)
{
    if (!folder.IDList) {
        TSearchWalk::DoFileMatch(folder, entry);
        return;
    }
    // The match's own list is made by whoever needs it, from the folder's.
    if (!Stopped())
        AddMatch({folder.Text, entry.Data, entry.Attributes, nullptr, folder.IDList});
}

void TNamespaceSearchWalk::CompleteBatch(TFoundFiles &batch)
{
    // Matches from ScanNamespaceFolder have their own list but no folder list, so they pass
    // through this method unchanged and get their list item in AddFound.
    const auto inFileSystem = [](const TFoundFile &Found) { return Found.FolderIDList != nullptr; };
    const qsizetype count = std::count_if(batch.cbegin(), batch.cend(), inFileSystem);
    if (count == 0)
        return;
    auto records = std::make_shared<TFSItemArena>();
    // The number of records is announced beforehand, which is why the matches are counted first; a
    // batch without file-system matches returns before an arena is made.
    records->Expect(count);
    records->ContinueTextsOf(FTextBlocks);
    const QString *folderText = nullptr;
    for (TFoundFile &found : batch) {
        if (!inFileSystem(found))
            continue;
        // Neighbouring matches of one folder share a single stored text. Only a change from the
        // previous match's folder stores a new one, so a folder that comes up again later in the
        // batch is stored again.
        if (!folderText || *folderText != found.Location)
            folderText = records->KeepText(found.Location);
        // The list binds the folder: the namespace's folders are used on
        // the window's thread only.
        found.Record = NewFileSystemItem(*records, nullptr, found.FolderIDList, folderText, found.FindData);
        // Each match holds the arena its record lives in, so the record stays valid while the
        // batch travels to the window's thread, where FilesFound adopts the arena.
        found.Records = records;
        // The match's own copy of the name is freed here, not on the
        // window's thread with the batch.
        if (found.Record)
            found.FindData.cFileName = found.Record->FileData.cFileName;
    }
    // Passes the text blocks back after filling, so the next batch goes on where this one ended.
    // Without it, the next batch would start from the blocks as they were before this one.
    FTextBlocks.ContinueTextsOf(*records);
    batch.removeIf([&](const TFoundFile &Found) { return inFileSystem(Found) && !Found.Record; });
}

void TNamespaceSearchWalk::DoFileMatchEx(const QString &folder, const TSearchEntry &entry, platform::UniqueIDList pidl)
{
    if (!Stopped())
        AddMatch({folder, entry.Data, entry.Attributes, SharedIDList(std::move(pidl)), nullptr});
}

// The engine asks for its walk here; returning the namespace walk is what lets it search by
// item-identifier lists.
std::shared_ptr<TSearchWalk> TFindFileWQM::MakeWalk(const TSearchCriteria &criteria, bool followFolderLinks,
                                                    TFolderChangeEvent onFolderChange)
{
    return std::make_shared<TNamespaceSearchWalk>(criteria, followFolderLinks, std::move(onFolderChange));
}

} // namespace panels

namespace panels {

namespace {

// The result columns; above the full path they are the shell model's,
// one place further right.
constexpr int ColumnFullPath = 2;
// These positions must agree with the order of the table in BuildColumns: size is at 3, and the
// dates are at 5 to 7.
constexpr int ColumnSize = 3;
constexpr int ColumnFirstDate = 5;
constexpr int ColumnLastDate = 7;
// The list host learns the count of a growing list at most this often.
constexpr qint64 ListUpdateMs = 1000;
// Results from this many on are sorted on a worker after the search: on
// the GUI thread their sort would hold the window.
constexpr int SortInBackgroundFrom = 20000;

// The full path is an extra column at place 2, so 3 (size) maps to the shell model's 2 and 5
// (first date) to 4, while 0 to 2 stay. Column 2 itself must be handled by the caller before
// mapping, as the model has something else there.
int ShellColumnOf(int Column)
{
    return Column > ColumnFullPath ? Column - 1 : Column;
}

// lstat looks at the entry itself, so a link whose target is gone still counts as existing. Any
// failure of the call, not only a missing entry, gives false.
bool EntryExists(const QString &Path)
{
    struct stat status {};
    return ::lstat(platform::TextToFileName(Path).constData(), &status) == 0;
}

} // namespace

TFrmSearchFS::TFrmSearchFS() = default;

TFrmSearchFS::~TFrmSearchFS()
{
    // The sort goes first: its callback captures this object, and its names refer to the listed
    // items.
    FBackgroundSort.reset();
    // The engine's worker ends before the items it reports into go.
    FFindFile.reset();
}

// Prepares the list without a folder of its own: the desktop serves as both folder and parent, and
// the path stays empty. A repeated call keeps the existing engine, so its signals aren't connected
// a second time.
void TFrmSearchFS::InitFS(ILVSyncsHost *LVSyncsManager, QObject *ThreadCallbackDestinator)
{
    TIShellFolderList::InitFS(LVSyncsManager, ThreadCallbackDestinator);
    BuildColumns();
    if (!FFindFile) {
        FFindFile = std::make_unique<TFindFileWQM>();
        FFindFile->Threaded = true;
        // With the engine as context object, the connections end with it, and the handlers run in
        // the thread the engine belongs to, even when its worker emits. They touch the list and
        // the view, so they must not run on the worker.
        QObject::connect(FFindFile.get(), &TFindFileW::SearchBegin, FFindFile.get(), [this] { SearchBegin(); });
        QObject::connect(FFindFile.get(), &TFindFileW::FilesFound, FFindFile.get(),
                         [this](const TFoundFiles &Files) { FilesFound(Files); });
        QObject::connect(FFindFile.get(), &TFindFileW::SearchFinish, FFindFile.get(), [this] { SearchFinish(); });
    }
    FullPIDL = platform::ILCloneUnique(foundation::DesktopPIDL);
    FIShellFolder = platform::SHGetDesktopFolder();
    FIParentFolder = FIShellFolder;
    Path.clear();
    PathIsVirtualFolder = false;
    ContainsAtLeast1Virtual = false;
    FbSortFolders = true;
}

void TFrmSearchFS::CloseFS()
{
    // Both hold on to this object through their callbacks, so they end before the base class
    // closes the list.
    FBackgroundSort.reset();
    FFindFile.reset();
    TIShellFolderList::CloseFS();
}

void TFrmSearchFS::SetOnFolderChange(const TFolderChangeEvent &Value)
{
    fOnFolderChange = Value;
    if (FFindFile)
        FFindFile->OnFolderChange = Value;
}

// Fills the header from the current language texts, so a second call after a language change
// replaces the columns. Without a view or header there is nothing to do. The nameless column at
// place 1 is hidden; it keeps the numbering in step with the shell model's.
void TFrmSearchFS::BuildColumns()
{
    TQMColumnHeader *header = LVSync ? LVSync->QMColumnHeaders() : nullptr;
    if (!header)
        return;
    struct TColumn {
        const QString *Caption;
        Qt::Alignment Alignment;
        int Width;
        quint32 Flags;
    };
    const QString none;
    const TColumn columns[] = {
        {&QMListColName, Qt::AlignLeft, 150, 0},    {&none, Qt::AlignLeft, 20, SHCOLSTATE_HIDDEN},
        {&QMCommFullpath, Qt::AlignLeft, 300, 0},   {&QMListColSize, Qt::AlignRight, 100, 0},
        {&QMListColType, Qt::AlignLeft, 150, 0},    {&QMListColModifDT, Qt::AlignRight, 120, 0},
        {&QMListColLastDT, Qt::AlignRight, 120, 0}, {&QMListColCreatDT, Qt::AlignRight, 120, 0},
        {&QMListColAttrs, Qt::AlignLeft, 50, 0},
    };
    header->ClearList();
    int index = 0;
    for (const TColumn &column : columns)
        header->AddColumn(*column.Caption, foundation::ScaledPixelTable[column.Width], column.Alignment, index++,
                          column.Flags);
    header->ApplyColumnTitles(false);
}

void TFrmSearchFS::LanguageHasChanged()
{
    BuildColumns();
    // Info tips already made keep their old wording; dropping them lets them be made again in the
    // new language.
    for (PFSItem item : std::as_const(FItems))
        item->ForgetInfoTip();
}

// Searching

void TFrmSearchFS::SearchStart()
{
    if (!FFindFile || FFindFile->Busy())
        return;
    // A sort still running from the last search refers to items that are cleared below, so it and
    // the collected names have to go first.
    FBackgroundSort.reset();
    FNamesToSort = {};
    // Late icons, thumbnails and cloud states of the last results would
    // land on records that are about to go.
    for (const quint32 request : {foundation::IconThreadRequestID, foundation::ThumbnailThreadRequestID,
                                  foundation::OnlineStatusThreadRequestID})
        foundation::GlobalThreadManager().FlushMessageCache(FThreadCallbackDestinator, request, 0);
    // The view is told of zero rows before the items go, so that it doesn't ask for rows that no
    // longer exist.
    if (LVSync)
        LVSync->SetItemsCount(0);
    ClearListedItems();
    ListHoldsNoSelection();
    FocusedIndex = 0;
    NbrOfFiles = NbrOfFolders = NbrOfSelectedItems = 0;
    TotFileSize = TotFolderSize = TotItemSize = TotSelectedItemSize = 0;
    FFindFile->Threaded = true;
    FFindFile->Execute();
}

void TFrmSearchFS::SearchAbort()
{
    if (FFindFile)
        FFindFile->Abort();
}

void TFrmSearchFS::SearchBegin()
{
    FParentFolders.clear();
    FResultFolders.clear();
    // An invalid timer makes FilesFound announce the first batch at once instead of waiting for
    // the interval.
    fLastListUpdate.invalidate();
    if (fOnSearchBegin)
        fOnSearchBegin(FFindFile.get());
}

// Runs once for each batch. The records' arena is adopted before the records are listed, since
// they must outlive the batch; matches of one batch share an arena, so comparing with the last one
// avoids adopting it again.
void TFrmSearchFS::FilesFound(const TFoundFiles &Files)
{
    const TFSItemArena *adopted = nullptr;
    for (const TFoundFile &found : Files) {
        if (found.Records && found.Records.get() != adopted) {
            adopted = found.Records.get();
            ItemArena().Adopt(*found.Records);
        }
        AddFound(found);
    }
    ListGainedUnselected();
    // Batches arriving at 0, 400, 900 and 1300 ms update the view at 0 and 1300 only. Rows left
    // unannounced at the end are covered by the count that SearchFinish or ShowSortedResults sets.
    if (LVSync && (!fLastListUpdate.isValid() || fLastListUpdate.elapsed() > ListUpdateMs)) {
        LVSync->SetItemsCount(quint32(Count()));
        fLastListUpdate.start();
    }
}

void TFrmSearchFS::AddFound(const TFoundFile &Found)
{
    // The record of a file-system entry comes made from its find data (types
    // and icons are worked out for the rows shown): asking the namespace for
    // each of 100,000 results would hold the list for seconds.
    if (Found.Record) {
        // The worker left the record without its shell folder, which is bound here.
        Found.Record->ShellFolder = ResultFolderOf(Found);
        AppendListedItem(Found.Record);
    } else if (Found.IDList) {
        AddFSItemFromPIDL(ParentFolderOf(Found), Found.IDList.get(), Found.FindData, false);
    } else {
        return;
    }
    // The item was appended last, so its row is Count() - 1. Its name is appended in the same
    // step, and the two must stay paired: the background sort takes a name's place as the item's
    // row.
    FItems.last()->IndexInList = Count() - 1;
    AppendNameToSort(FItems.last());
    if (fOnFileMatch)
        fOnFileMatch(FFindFile.get(), Found.Details());
}

// Binds a parent once per location and remembers the outcome, even an unsuccessful one, so a
// folder with thousands of matches costs one bind. The cache is cleared at the beginning and end
// of a search.
platform::PShellFolder TFrmSearchFS::ParentFolderOf(const TFoundFile &Found)
{
    const auto known = FParentFolders.constFind(Found.Location);
    if (known != FParentFolders.cend())
        return *known;
    platform::PShellFolder parent;
    PCItemIDList child = nullptr;
    foundation::BindToParentFolder(Found.IDList.get(), platform::SHGetDesktopFolder(), parent, child);
    FParentFolders.insert(Found.Location, parent);
    return parent;
}

// Does for file-system matches what ParentFolderOf does for the others, except that the item's
// list must first be made from the folder's. The reference points into the cache and holds only
// until the cache changes, so copy it at once, as AddFound does.
const platform::PShellFolder &TFrmSearchFS::ResultFolderOf(const TFoundFile &Found)
{
    auto known = FResultFolders.constFind(Found.Location);
    if (known != FResultFolders.cend())
        return *known;
    platform::PShellFolder folder;
    const platform::UniqueIDList first = Found.ItemIDList();
    PCItemIDList child = nullptr;
    foundation::BindToParentFolder(first.get(), platform::SHGetDesktopFolder(), folder, child);
    return *FResultFolders.insert(Found.Location, folder);
}

void TFrmSearchFS::SearchFinish()
{
    FParentFolders.clear();
    FResultFolders.clear();
    TNamesToSort names = std::move(FNamesToSort);
    // A moved-from object has no promised content, so it is set to empty explicitly; RenameItem
    // tests its size to see whether names are still being collected.
    FNamesToSort = {};
    // Each result's place among the names is its row (see AddFound).
    if (Count() < SortInBackgroundFrom || qsizetype(names.size()) != Count()) {
        ShowSortedResults(nullptr);
        return;
    }
    // All rows become visible in the order found while the worker sorts them.
    if (LVSync)
        LVSync->SetItemsCount(quint32(Count()));
    FBackgroundSort = std::make_unique<TBackgroundNameSort>(
        std::move(names), FSortWithLogicalOrder, [this](TSortedResults &Sorted) { BackgroundSortDone(Sorted); });
}

// Ends a search in the view. Null means the list still has to be sorted by name here; otherwise
// the worker's finished order is taken over.
void TFrmSearchFS::ShowSortedResults(TSortedResults *Sorted)
{
    if (LVSync) {
        LVSync->BeginUpdate();
        LVSync->SetItemsCount(quint32(Count()));
        if (Count() > 0) {
            SetFocusedItem(0, false);
            if (Count() > 1) {
                FSortOrderAsc = true;
                Sorted ? TakeSortedItems(*Sorted) : SortList(0);
            }
            // Focus is set again after sorting, because sorting keeps it on the same item, which
            // may have left row 0.
            SetFocusedItem(0, true);
        }
        LVSync->EndUpdate();
        if (Count() > 0)
            LVSync->MakeVisible(0, false);
    }
    // While rows are still being renumbered, the callback given in TakeSortedItems reports the end
    // later; reporting here too would announce it twice.
    if (!Renumbering())
        TellSearchFinished();
}

void TFrmSearchFS::TellSearchFinished()
{
    if (fOnSearchFinish)
        fOnSearchFinish(FFindFile.get());
    QApplication::beep();
}

// As the list model's sort groups them: folders, then files, each after
// the entries without attributes; by the text of the name column.
quint8 TFrmSearchFS::SortGroupOf(PFSItem Item)
{
    // Gives 1 for a folder and 2 for a file without attributes, 3 for a folder and 4 for a file
    // with them; lower groups come first.
    const bool real = Item->FileData.dwFileAttributes != 0;
    return quint8(1 + (real ? 2 : 0) + (Item->IsFolder ? 0 : 1));
}

QByteArray TFrmSearchFS::SortNameOf(PFSItem Item)
{
    // The raw file name is preferred, and only an entry without one falls back to its display
    // text, turned into bytes so that all the names are of one type.
    return Item->FileData.cFileName.isEmpty() ? platform::TextToFileName(Item->DisplayName) : Item->FileData.cFileName;
}

void TFrmSearchFS::AppendNameToSort(PFSItem Item)
{
    FNamesToSort.Append(SortNameOf(Item), Item, SortGroupOf(Item));
}

// Nothing changes the list while the sort runs (see SortList, ReReadSource
// and RenameItem), so the sorted items are still the list's.
void TFrmSearchFS::BackgroundSortDone(TSortedResults &Sorted)
{
    // The sort object is still in the middle of calling this method, and Sorted came from it by
    // reference. Deleting it later, from the event loop, keeps both usable until ShowSortedResults
    // has returned.
    FBackgroundSort.release()->deleteLater();
    ShowSortedResults(&Sorted);
}

void TFrmSearchFS::TakeSortedItems(TSortedResults &Sorted)
{
    // This path bypasses SortList, so the sort column, header arrow and alternative view are
    // brought up to date by hand below. The order flag was already set by ShowSortedResults.
    TakeReorderedList(Sorted.Items, std::move(Sorted.NewRowOfOld), [this] { TellSearchFinished(); });
    FSortColumnIndex = 0;
    SetHeaderIcon(FSortColumnIndex, FSortOrderAsc);
    if (FAlternativeView)
        RefreshAlternativeView();
}

// Columns

bool TFrmSearchFS::ColumnIsDate(int ColumnIndex)
{
    return ColumnIndex >= ColumnFirstDate && ColumnIndex <= ColumnLastDate;
}

bool TFrmSearchFS::ColumnIsSize(int ColumnIndex)
{
    return ColumnIndex == ColumnSize;
}

void TFrmSearchFS::GetItemColumnText(PFSItem Item, int ColumnIndex, QString &Text)
{
    if (ColumnIndex == ColumnFullPath)
        Text = Item->FullPath();
    else if (ColumnIndex == 1)
        Text.clear();
    else
        TIShellFolderList::GetItemColumnText(Item, ShellColumnOf(ColumnIndex), Text);
}

void TFrmSearchFS::GetItemColumnDate(PFSItem Item, int ColumnIndex, quint64 &Date)
{
    TIShellFolderList::GetItemColumnDate(Item, ShellColumnOf(ColumnIndex), Date);
}

// Gives -1 for every column but the size, including the full path.
qint64 TFrmSearchFS::GetItemColumnSize(PFSItem Item, int ColumnIndex)
{
    return ColumnIndex == ColumnSize ? TIShellFolderList::GetItemColumnSize(Item, ShellColumnOf(ColumnIndex)) : -1;
}

void TFrmSearchFS::ListviewGetText(quint32 Index, int Column, QString &CellText, quint8 FormatSizeSetting)
{
    // A view may still ask for a row beyond the present count; the text is then left untouched.
    if (Index >= quint32(Count()))
        return;
    if (Column == ColumnFullPath)
        CellText = FItems[int(Index)]->FullPath();
    else if (Column == 1)
        CellText.clear();
    else
        TIShellFolderList::ListviewGetText(Index, ShellColumnOf(Column), CellText, FormatSizeSetting);
}

void TFrmSearchFS::GetHintText(quint32 ItemIndex, QString &MyHintText)
{
    TIShellFolderList::GetHintText(ItemIndex, MyHintText);
    const PFSItem item = GetFSItem(int(ItemIndex));
    if (!item)
        return;
    if (!MyHintText.isEmpty())
        MyHintText += u'\n';
    MyHintText += item->FullPath();
}

// Rows must not move during a search or sort, since the collected names are tied to them. The
// request is dropped, not kept for later.
void TFrmSearchFS::SortList(int ColumnIndex)
{
    if ((FFindFile && FFindFile->Busy()) || Sorting())
        return;
    TIShellFolderList::SortList(ColumnIndex);
}

// Item commands

void TFrmSearchFS::ListViewDblClick()
{
    const PFSItem item = GetFSItemFocused();
    if (!item)
        return;
    if (!item->IsFolder) {
        TIShellFolderList::ListViewDblClick();
        return;
    }
    // Folders aren't opened in the result list; the absolute list goes to the handler, which
    // decides where to show them.
    if (fOnFolderToOpen)
        fOnFolderToOpen(FFindFile.get(), item->FullID.get(), nullptr);
}

// Lets the base class rename, then replaces the row's record with one built from the new path.
// Once the base has succeeded the result is true, even if the new record can't be made and the row
// keeps the old one.
bool TFrmSearchFS::RenameItem(quint32 ItemIndex, const QString &NewName)
{
    const PFSItem item = GetFSItem(int(ItemIndex));
    if (!item || Sorting())
        return false;
    // Taken before the rename, as the item may give a different path afterwards.
    const QString oldPath = item->FullPath();
    if (!TIShellFolderList::RenameItem(ItemIndex, NewName))
        return false;
    // If something still stands at the old path, the row's record is left as it is.
    if (EntryExists(oldPath))
        return true;
    const QString newPath = oldPath.left(oldPath.lastIndexOf(u'/') + 1) + NewName;
    platform::UniqueIDList renamed;
    try {
        renamed.reset(foundation::PathToPIDL(newPath));
    } catch (const std::exception &) {
        return true;
    }
    platform::PShellFolder parent;
    PCItemIDList child = nullptr;
    platform::FindData data;
    if (platform::Failed(foundation::BindToParentFolder(renamed.get(), platform::SHGetDesktopFolder(), parent, child))
        || !platform::GetFindDataOfChild(child, data))
        return true;
    // The row takes the new entry's record in its place.
    const bool selected = item->Selected;
    // The old item is deselected while its own data still counts, and the new one selected later,
    // so the selection totals follow the replacement.
    MarkSelected(item, false);
    // AddFSItemFromPIDL counts the entry as an additional one. The totals are saved and put back
    // because this is a replacement, not a new result.
    const qint64 files = NbrOfFiles, folders = NbrOfFolders, size = TotFileSize;
    AddFSItemFromPIDL(parent, renamed.get(), data, false);
    NbrOfFiles = files;
    NbrOfFolders = folders;
    TotFileSize = size;
    // The new record was appended at the end; it is taken off again and put in the old one's row,
    // so the other rows keep their numbers.
    const PFSItem fresh = FItems.takeLast();
    fresh->IndexInList = int(ItemIndex);
    fresh->Focused = item->Focused;
    if (BoldedListItem == item)
        BoldedListItem = nullptr;
    FItems[int(ItemIndex)] = fresh;
    MarkSelected(fresh, selected);
    // A search still running sorts the new record at its end.
    if (ItemIndex < FNamesToSort.size())
        FNamesToSort.Set(ItemIndex, SortNameOf(fresh), fresh, SortGroupOf(fresh));
    // Only records that aren't self-managed are deleted one by one; deleting another kind here
    // would free memory it doesn't own singly.
    if (!item->SelfManaged)
        delete item;
    // It takes its place in the order, keeping the focus and selection.
    SortList(FSortColumnIndex);
    if (LVSync)
        LVSync->RepaintAll();
    return true;
}

int TFrmSearchFS::ContextMenuPopup(const QPoint &, bool, const TNotifyEvent &)
{
    return 0xFFFF;
}

// Results can come from many folders, so there is no single parent folder to describe, and that
// request does nothing.
void TFrmSearchFS::ShowProperties(bool ForParentFolder)
{
    if (!ForParentFolder)
        TIShellFolderList::ShowProperties(false);
}

void TFrmSearchFS::DoDrop(const QMimeData *DDTarget, TShiftState ShiftState, const QPoint &Point, quint32 &Effect,
                          bool DragDropFromThisApp, const TNotifyEvent &OnFileOpCreated,
                          const TNotifyEvent &OnFileOpLaunched, const TNotifyEvent &OnFileOpDestroyed)
{
    // A drop counts only on a row, where the base class handles it. On empty space there is no
    // folder to receive it, so the effect is set to none.
    if (LVSync && LVSync->GetItemAt(Point.x(), Point.y()) >= 0)
        TIShellFolderList::DoDrop(DDTarget, ShiftState, Point, Effect, DragDropFromThisApp, OnFileOpCreated,
                                  OnFileOpLaunched, OnFileOpDestroyed);
    else
        Effect = 0;
}

void TFrmSearchFS::GetDropEffectOnPath(const QMimeData *, quint32 &Effect, TShiftState, const QPoint &)
{
    Effect = 0;
}

// Results don't belong to one path, so both forms accept the call and leave the list alone.
bool TFrmSearchFS::SetPath(const QString &, bool)
{
    return true;
}

bool TFrmSearchFS::SetPath(PCItemIDList, PCItemIDList, int)
{
    return true;
}

bool TFrmSearchFS::DirSize(int)
{
    return false;
}

QString TFrmSearchFS::CreateShortcut(int, const QString &, const QString &)
{
    return {};
}

// Re-reading doesn't search again: it only drops rows whose entries have gone and recounts the
// rest. New files that would match aren't added.
void TFrmSearchFS::ReReadSource()
{
    if ((FFindFile && FFindFile->Busy()) || Sorting())
        return;
    const PFSItem focused = GetFSItemFocused();
    QList<PFSItem> kept;
    kept.reserve(FItems.size());
    NbrOfFiles = NbrOfFolders = TotFileSize = 0;
    for (PFSItem item : std::as_const(FItems)) {
        if (EntryExists(item->FullPath())) {
            // Rows close up as entries fall out: with row 1 gone, the item from row 2 gets index
            // 1.
            item->IndexInList = int(kept.size());
            kept.append(item);
            item->IsFolder ? ++NbrOfFolders : ++NbrOfFiles;
            TotFileSize += foundation::FindDataFileSize(item->FileData, true);
            continue;
        }
        if (BoldedListItem == item)
            BoldedListItem = nullptr;
        if (!item->SelfManaged)
            delete item;
    }
    // With nothing removed, the indexes and totals just rebuilt match the rows, and view and focus
    // can stay as they are.
    if (kept.size() == FItems.size())
        return;
    // The focused item may have been deleted above, so its pointer is only compared here. If it is
    // gone, the focus stays at the same row or moves to the last: focus at 7 with 5 rows left
    // gives min(7, 4) = 4.
    const int focusedAt = kept.indexOf(focused);
    FItems = kept;
    if (LVSync)
        LVSync->SetItemsCount(quint32(Count()));
    if (Count() > 0)
        SetFocusedItem(focusedAt >= 0 ? focusedAt : std::min(FocusedIndex, Count() - 1), true);
}

} // namespace panels
