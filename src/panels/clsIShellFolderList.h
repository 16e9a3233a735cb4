#pragma once

#include "panels/clsCommonFrmLVModel.h"
#include "panels/frmLVControler.h"
#include "panels/uDroppedSources.h"
#include "panels/uFileOpInterfaces.h"
#include "panels/uFolderListing.h"
#include "panels/uItemMimeData.h"
#include "panels/uLinkFollow.h"
#include "panels/uSlicedWalk.h"
#include "platform/FindData.h"
#include "platform/ShellFolder.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

// The list model of one folder of the shell namespace: file-system folders,
// the computer folder with its mount points, the trash and the desktop. It
// moves to a location named by a text or an item-identifier list, lists it
// (".." first), loads item details for what the panel shows, opens items,
// answers the sub-folder enumerations of the crumb bar, and fills the
// columns, sort keys, icons, thumbnails and info tips of its items. Icons,
// thumbnails and cloud states arrive in the background through the request
// manager; the list never waits for them.
namespace panels {

// Language texts; the language module replaces them at start-up.
extern QString QMListParentFolder;
// A folder asked for that cannot be opened: its path and the system's reason.
extern QString QMListFolderNotOpened;
// A folder whose reading the user stopped: its path.
extern QString QMListReadingStopped;
extern QString QMListDirType;
extern QString QMListUpDirType;
extern QString QMListCompressedHint;
extern QString QMOpsTrdErrCreateCollision;
extern QString QMOpsTrdErrOverwrite;
extern QString QMOpsTrdConfirmDirExists;
extern QString QMOpsTrdErrCreateDir;
extern QString QMOpsTrdErrCreateFile;
extern QString QMViewWithQM;
extern QString QMListAddToQMFav;
extern QString QMListCreateItem;
extern QString QMGetHashAndVT;
extern QString QMListFileOpsNotAvailable;
extern QString QMErrNoItemSelected;
extern QString QMOpsTrdErrCopyItem;
extern QString QMOpsTrdErrMoveItem;
extern QString QMOpsTrdErrSuppressItem;
extern QString QMOpsTrdErrUnk;

// Besides navigation, listing and display, the model renames items,
// creates folders, empty files and files from templates, computes folder
// sizes on the file system, shows the item menus and the properties window.
// Copying, moving, deleting and linking open the operation dialog of the
// file-operation subsystem; the clipboard and drag and drop carry the items
// as uItemMimeData encodes them.
class TIShellFolderList : public TCommonFrmLVModel, public IVirtualItemExtraction {
public:
    TIShellFolderList();
    ~TIShellFolderList() override;

    void InitFS(ILVSyncsHost *LVSyncsManager, QObject *ThreadCallbackDestinator) override;
    void CloseFS() override;
    // Both forms answer False when the location asked for could not be
    // listed; the model then shows the place it fell back to (Path and
    // FullPIDL say which).
    bool SetPath(const QString &Value, bool Silent) override;
    bool SetPath(PCItemIDList aFullID, PCItemIDList PreselectedPIDL, int SelectPosition) override;
    void ReReadSource() override;
    QString GetItemName(bool FullPath) override;
    QString GetItemName(int index, bool FullPath) override;
    QString GetItemName(PFSItem FSItem, bool FullPath) override;
    void InitFSItems(int StartIndex, int EndIndex) override;
    void ListViewDblClick() override;
    void ListViewKeyDown(int &Key, TShiftState Shift) override;
    void Back() override;
    bool IsThisPathRelative(QString &RelativePath) override;
    bool IsThisPathAbsolute(QString &AbsolutePath) override;
    bool IsPathStillAvailable() override;
    bool EnumeratePIDL(PCItemIDList RootPIDL, bool OnlyFolder, bool ShowHidden,
                       foundation::TIDListArray &ItemList) override;
    bool EnumeratePath(const QString &RootPath, bool OnlyFolder, bool Sorted, bool ShowHidden,
                       QStringList &ItemList) override;
    bool HasSubFolder(const QString &FullPath) override;

    bool ColumnIsDate(int ColumnIndex) override;
    bool ColumnIsSize(int ColumnIndex) override;
    bool ColumnsAreShell() override;
    void GetItemColumnText(PFSItem Item, int ColumnIndex, QString &Text) override;
    void GetItemColumnDate(PFSItem Item, int ColumnIndex, quint64 &Date) override;
    qint64 GetItemColumnSize(PFSItem Item, int ColumnIndex) override;
    int ComparePIDLs(int ColumnIndex, PCItemIDList PIDL1, PCItemIDList PIDL2) override;
    void SortList(int ColumnIndex) override;
    void ListviewGetText(quint32 Index, int Column, QString &CellText, quint8 FormatSizeSetting) override;
    void CreateRightIcone(int ItemIndex) override;
    bool GenerateThumbnail(quint32 ItemIndex, bool AllowIcons) override;
    // Applies a background answer to its item when the item is still listed
    // and still names the same place. The receiver that passed the message
    // on releases the request.
    void WMCommonThreadCallback(foundation::TWMThreadRequest &Msg) override;
    void GetHintText(quint32 ItemIndex, QString &MyHintText) override;
    void LanguageHasChanged() override;

    // Item commands.
    bool RenameItem(quint32 ItemIndex, const QString &NewName) override;
    bool IsItemRenamable(quint32 ItemIndex) override;
    QString GetDisplaynameForRenaming(quint32 ItemIndex) override;
    // SenderTag -2 with a name makes a folder (of several levels, see
    // CreateNewDir) and answers nothing; any other tag, or -2 without a
    // name, an item of that kind of the "New" list (named FileName, or the
    // kind's default name, under the first free name), focused. Answers the
    // new item's path, empty when nothing was made.
    QString CreateShortcut(int SenderTag, const QString &FilePath, const QString &FileName) override;
    // The menu of the selected items and the focused one (or of the folder
    // itself), with the program's own entries on top; it runs the event
    // loop, and CallBackMethod gets the command chosen.
    int ContextMenuPopup(const QPoint &TopLeft, bool ForParentFolder, const TNotifyEvent &CallBackMethod) override;
    void ShowProperties(bool ForParentFolder) override;
    bool CanCreateDir() override;
    // NewDirName may hold several "/"-separated levels; all are made and the
    // first one is focused.
    bool CreateNewDir(const QString &NewDirPath, const QString &NewDirName) override;
    // Sums the sizes of every file below the folder item into its LVSize,
    // before it returns.
    bool DirSize(int ItemIndex) override;
    void GetItemCapabilities(int ItemIndex, bool &Renamable, bool &Movable, bool &Copiable, bool &Recyclable,
                             bool &Deletable, bool &ParentIsTarget) override;

    // The items go to the operation dialog (nothing registered: a message
    // and False). The items and the target may lie on a slow mount: they
    // are looked at on a worker, and the dialog opens from the event loop
    // once they were; True says the request was taken. Items the operation
    // cannot take, or a virtual target that takes no drop, stop it there
    // with a message naming the first such item (none when bSilent).
    bool LaunchFileOperation(PCItemIDList FullPIDLCible, const TNotifyEvent &OnFileOpCreated,
                             const TNotifyEvent &OnFileOpLaunched, const TNotifyEvent &OnFileOpDestroyed,
                             const foundation::TIDListArray &ArrFullPIDLs,
                             foundation::TOperationBetweenFrames OperationType, TShiftState Shift, bool bBackGround,
                             bool bSilent) override;
    // The selected items, else the focused one; ".." alone is refused.
    bool LaunchFileOperation(PCItemIDList FullPIDLCible, const TNotifyEvent &OnFileOpCreated,
                             const TNotifyEvent &OnFileOpLaunched, const TNotifyEvent &OnFileOpDestroyed,
                             foundation::TOperationBetweenFrames OperationType, bool bBackGround,
                             bool bSilent) override;
    void GetDropEffectOnPath(const QMimeData *aDropTarget, quint32 &Effect, TShiftState ShiftState,
                             const QPoint &Point) override;
    void GetDropEffectOnItem(const QMimeData *aDropTarget, int ItemIndex, quint32 &Effect, TShiftState ShiftState,
                             const QPoint &Point) override;
    void CutItemsToClipboard() override;
    void CopyItemsToClipboard() override;
    // A cut paste moves, any other copies, into the listed folder; the
    // pasted items are read and checked on a worker, as LaunchFileOperation's.
    void PasteItemFromClipboard() override;
    // Fills the drag's data with the selected items (else the focused one);
    // the caller runs the drag.
    void BeginDrag(QMimeData *DDSource) override;
    // The target and the dragged items are looked at on a worker (they may
    // lie on a slow mount); the dialog then opens from the event loop,
    // modeless for a drop from this program, modal for one from another.
    // When no dragged item can be read the user is told which and why.
    void DoDrop(const QMimeData *DDTarget, TShiftState ShiftState, const QPoint &Point, quint32 &Effect,
                bool DragDropFromThisApp, const TNotifyEvent &OnFileOpCreated, const TNotifyEvent &OnFileOpLaunched,
                const TNotifyEvent &OnFileOpDestroyed) override;
    // The items Data carries go into the folder Target with the effect the
    // keys ask there, decided on a worker as DoDrop's; the dialog opens
    // beside the panel. Nothing for items that come from Target.
    void DropItemsIntoFolder(const QMimeData &Data, PCItemIDList Target, TShiftState ShiftState,
                             const TNotifyEvent &OnFileOpCreated, const TNotifyEvent &OnFileOpLaunched,
                             const TNotifyEvent &OnFileOpDestroyed);
    void DoDragSourceOnDrop(QObject *Sender, Qt::DropAction DragType, bool &ContinueDrop) override;

    // The items' files where they are; an item without a file behind it
    // is left out (nothing of it can be copied). DestFolder is not used.
    QStringList ExtractSelectionFromVirtual2FileSystem(const QString &DestFolder, bool SkipFolders,
                                                       bool FocusedFileOnly) override;
    QStringList ExtractFSItemFromVirtual2FileSystem(PFSItem FSItem, const QString &DestFolder,
                                                    bool SkipFolders) override;
    QStringList ExtractPIDLsFromVirtual2FileSystem(const foundation::TIDListArray &FullPIDLs,
                                                   const QString &DestFolder, bool SkipFolders);

    // The last operation dialog this model opened; a new request frees it.
    QPointer<TformFileOp> DialogFileOp;

    // The folder listed and its parent (the desktop at the top).
    platform::PShellFolder FIShellFolder;
    platform::PShellFolder FIParentFolder;
    // The last item of FullPIDL; points into it.
    PCItemIDList SimplePIDL = nullptr;
    // The listing holds an entry without file-system data.
    bool ContainsAtLeast1Virtual = false;
    // While set, a move to a file-system folder takes the location at once
    // (names, path, an empty list) and reads the entries on a worker
    // thread; the list fills when they arrive, unless a later move, a
    // re-read or closing the model came first. The records come sorted by
    // the list's order, and a large list is sorted again on a worker too.
    // The window lists so from start-up on, so it never waits for a large
    // or slow folder.
    bool ListInBackground = false;
    // Gives, for a folder about to be read on a worker, the adder of its
    // folder watch, which the worker calls before reading.
    std::function<std::function<int()>(const QString &Folder)> FolderWatchAdder;
    bool BackgroundListingRunning() const;
    // A re-sort of a large list runs on a worker.
    bool BackgroundSortRunning() const { return FSortRowsCopy != nullptr || FBackgroundSort != nullptr; }
    // Entries the background listing has read so far.
    qsizetype BackgroundEntriesRead() const;
    // Drops the records of a background listing still running; the list
    // stays as it is.
    void CancelBackgroundListing();
    // Stops the background listing at the user's request: the location
    // stays, shown with its ".." entry only, and ListingNote says so.
    void AbandonBackgroundListing();
    // Why the last background listing left the list empty (the folder and
    // the system's reason, or that it was stopped); empty once one filled
    // the list.
    QString ListingNote;
    // The location is a cloud-storage root or lies below one.
    bool OnlineStorageFolder = false;

protected:
    // Appends one entry of Folder, named by its absolute list (copied).
    // ThroughShell: the entry came from the namespace's own listing, so its
    // names and attributes are asked of the namespace.
    void AddFSItemFromPIDL(const platform::PShellFolder &Folder, PCItemIDList FullPIDL,
                           const platform::FindData &FindData, bool ThroughShell);
    // Where records of file-system entries are made (see TFSItemArena);
    // emptied with the list.
    TFSItemArena &ItemArena() { return FItemArena; }
    // Appends a record of the model's own.
    void AppendListedItem(PFSItem Item);
    // Empties the list and frees its records.
    void ClearListedItems();
    std::unique_ptr<TFSItemArena> TakeItemArena() override;

private:
    // An operation asked of the model, checked on a worker: the items (read
    // from Transfer there when it names any), the folder of each, whether
    // they allow the operation and whether the target takes them.
    struct TCheckedOperation {
        platform::UniqueIDList Target;
        TItemTransfer Transfer;
        TDroppedSources Sources;
        foundation::TOperationBetweenFrames Operation = foundation::opNone;
        TShiftState Shift;
        bool Background = false;
        bool Silent = false;
        // The refusal of the first item the operation cannot take.
        QString Refusal;
        bool TargetTakesItems = true;
        TNotifyEvent OnFileOpCreated, OnFileOpLaunched, OnFileOpDestroyed;
    };
    static void CheckOperation(TCheckedOperation &Operation);
    // Checks the operation on a worker, then runs it; nothing runs once
    // this list went.
    void CheckOperationOnWorker(TCheckedOperation Operation);
    void RunCheckedOperation(TCheckedOperation &Operation);
    // Tells the user (none when Silent) that the target takes no items.
    void RefuseTarget(bool Silent);
    // The operation dialog for items already checked, each in its folder
    // of Parents.
    bool OpenOperationDialog(PCItemIDList FullPIDLCible, const TNotifyEvent &OnFileOpCreated,
                             const TNotifyEvent &OnFileOpLaunched, const TNotifyEvent &OnFileOpDestroyed,
                             const foundation::TIDListArray &ArrFullPIDLs,
                             const std::vector<platform::PShellFolder> &Parents,
                             foundation::TOperationBetweenFrames OperationType, TShiftState Shift, bool bBackGround);
    bool FillTransferData(QMimeData &Data, TItemTransferUse Use);
    void ItemsToClipboard(TItemTransferUse Use);
    // The effect of a drop on Target, known or looked up on a worker (see
    // DROPEFFECT_PENDING).
    void DropEffectOn(const QMimeData *Data, PCItemIDList Target, quint32 &Effect, TShiftState ShiftState);
    std::optional<quint32> KnownDropEffectOnItem(const TFSItem &Item, TShiftState ShiftState) override;
    // A file written into the listed folder is listed and focused.
    void DroppedDataWritten(const QString &Path) override;
    // A drop, decided on a worker: onto a folder, where the items are
    // copied, moved or linked, or onto a file, which takes them by its
    // handler.
    struct TDecidedDrop {
        platform::UniqueIDList Target;
        bool TargetIsFolder = false;
        // What the drop carries, and the items read from it on the worker.
        TItemTransfer Transfer;
        TDroppedSources Sources;
        // Whether the target, found on the worker, takes items; the
        // refusal of the first item the operation cannot take.
        bool TargetTakesItems = false;
        QString Refusal;
        quint32 Effect = 0;
        TShiftState ShiftState;
        bool FromThisApp = false;
        TNotifyEvent OnFileOpCreated, OnFileOpLaunched, OnFileOpDestroyed;
    };
    // Whether our own lists of the transfer come from Target; by the data alone.
    static bool ListsFromFolder(const TItemTransfer &Transfer, PCItemIDList Target);
    static bool DropsIntoItsOwnFolder(const std::vector<platform::UniqueIDList> &Items, PCItemIDList Target);
    // Runs on a worker: the dropped items, where a link target leads, and
    // the drop's effect.
    static void DecideDrop(TDecidedDrop &Drop, bool TargetIsLink);
    // Decides the drop on a worker, then runs it.
    void DecideDropOnWorker(const QMimeData &Data, TDecidedDrop Drop, bool TargetIsLink);
    void RunDrop(const QMimeData &Data, TDecidedDrop &Drop);
    static QStringList RealPathsOf(const foundation::TIDListArray &Items);
    // Renames or moves OldPath to NewPath without replacing anything but
    // a file the user agreed to overwrite. A declined overwrite sets NewPath
    // to OldPath and answers True.
    bool RenameOnFileSystem(const QString &OldPath, QString &NewPath);
    void ListAgainAndFocus(const QString &FileName);
    bool SetPathOnce(const QString &Text);
    bool MoveTo(PCItemIDList aFullID, PCItemIDList PreselectedPIDL, int SelectPosition, int FallbackDepth);
    bool EnumerateFolderItems(const platform::PShellFolder &Folder, bool ThroughShell, PCItemIDList FolderPIDL);
    TFolderListingRequest ListingRequest(const platform::PShellFolder &Folder, const QByteArray &FolderPath,
                                         PCItemIDList FolderPIDL) const;
    bool ListFileSystemFolder(const platform::PShellFolder &Folder, const QByteArray &FolderPath,
                              PCItemIDList FolderPIDL);
    bool StartBackgroundListing(const platform::PShellFolder &Folder, const QByteArray &FolderPath,
                                PCItemIDList FolderPIDL);
    void BackgroundListingDone(bool Listed, int Error, TListedItems &Items);
    void ShowUnreadLocation(const QString &Note);
    void AppendListedItems(TListedItems &Items);
    // Takes the rows a worker made as the list, with what they add up to.
    void TakeListedRows(TListedItems &Items);
    bool ListThroughShell(const platform::PShellFolder &Folder, bool ThroughShell, PCItemIDList FolderPIDL);
    // Whether the folder's list starts with the entry of its parent.
    static bool HasUpDirEntry(PCItemIDList FolderPIDL);
    // Puts the parent's entry first, into the free first row when the list
    // has one; a free row left without an entry goes. True when it put one.
    bool InsertUpDirEntry();
    // Sorted: the records came in the list's current order. Numbered: each
    // knows its row, the first left free for the parent's entry when the
    // folder has one (see TListedRows).
    void ShowLocation(PCItemIDList PreselectedPIDL, int SelectPosition, bool Sorted = false, bool Numbered = false);
    bool SortsOnWorker() const;
    void StartBackgroundSort(const TListOrder &Order);
    void BackgroundSortDone(TSortedList &Sorted);
    void PutFocusedBackOn(PFSItem Focused);
    void UpdateColumnHeaders();
    bool AtDesktop() const;
    bool NamesFile(PCItemIDList Location) const;
    QString TypeNameOf(const TFSItem &Item);
    // The text of a date or attributes column.
    static QString FindDataColumnText(const platform::FindData &Data, int Column);
    int OverlayIndexOf(const TFSItem &Item) const;
    bool QueueIconRequest(PFSItem Item);
    void QueueOnlineStatusRequest(PFSItem Item);
    void ItemOnlineStatusGenerated(PFSItem Item);
    PFSItem ListedItemOfRequest(const foundation::TWMThreadRequest &Msg) const;
    void ApplyThumbnailAnswer(PFSItem Item, foundation::TThumbRequestFormats &Answer);
    QString CompressedSizeLine(const TFSItem &Item) const;
    bool NamesDirectory(const QString &Text) const;
    void LaunchItem(const TFSItem &Item);
    // Enters the folder a link leads to, or runs the link; one that leads
    // nowhere is launched as any item.
    void LinkFollowed(const TFSItem &Link, TFollowedLink &Found);
    // Owns the link look-ups under way: one that ends after the model went
    // is dropped.
    std::shared_ptr<int> FLinkFollowOwner = std::make_shared<int>(0);

    // The items a menu or the properties window is for: the selection and
    // the focused item, or the parent folder when only ".." is focused.
    foundation::TIDListArray ItemsForCommand();
    // An entry the listing of the file-system folder shown read.
    bool IsListedEntry(PFSItem Item) const;

    // Entries of a shown menu hold a weak copy: they act only while the
    // model still exists.
    const std::shared_ptr<char> FLifetime = std::make_shared<char>();
    // Type names of files by extension, looked up once each.
    QHash<QString, QString> FTypeNameOfExtension;
    std::unique_ptr<TBackgroundListing> FBackgroundListing;
    // The order the background listing sorts its records in, if any.
    std::optional<TListOrder> FBackgroundListingOrder;
    // A re-sort of a large list on a worker; the list keeps its order on
    // screen until the sorted one replaces it.
    std::unique_ptr<TSlicedWalk> FSortRowsCopy;
    std::unique_ptr<TBackgroundListSort> FBackgroundSort;
    // The records of the file-system folder listed (see TFSItemArena).
    TFSItemArena FItemArena;
    // Whether the file-system folder listed could be written when it was
    // read; none for a folder outside the file system.
    std::optional<bool> FListedFolderWritable;
    // What the move that started the background listing focuses once it
    // has filled the list.
    platform::UniqueIDList FBackgroundPreselected;
    int FBackgroundSelectPosition = 0;
    // The name of the entry to focus once listed (an item just created).
    QString FBackgroundFocusName;
    // The background listing re-reads the location already shown (a
    // refresh), and how many steps up a failed listing has already gone.
    bool FBackgroundRereads = false;
    int FBackgroundFallbackDepth = 0;
    // Owns the decisions of drops and the checks of operations under way:
    // freed with the model, which drops those still running.
    const std::unique_ptr<QObject> FUndecidedRequests = std::make_unique<QObject>();
};

} // namespace panels
