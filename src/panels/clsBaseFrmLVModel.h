#pragma once

#include "foundation/libFileFolderFcts.h"
#include "foundation/libQMPIDLFcts.h"
#include "foundation/uColors.h"
#include "panels/uFSItem.h"
#include "panels/uLVSyncsHost.h"
#include "platform/FindData.h"
#include "platform/ItemIDList.h"
#include "platform/ShellFolder.h"

#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QMimeData;
class QObject;

namespace foundation {
class TThumbRequestFormats;
class TWMThreadRequest;
} // namespace foundation

// The item record of every file list and the interface every list model
// offers the panel: navigation, names, icons, sorting, selection, renaming,
// drag and drop, clipboard, file operations and enumeration of sub-folders.
namespace panels {

class TfrmLVAlterBase;

using TNotifyEvent = std::function<void(QObject *Sender)>;

// A panel's display filter, or the filter used to select by filter. Times
// are file times (100-ns ticks since 1601).
struct TFilterAttributes {
    QString CurFilterFN;
    quint64 CurFilterModDateFrom = 0;
    quint64 CurFilterCreatDateFrom = 0;
    quint64 CurFilterLastAccDateFrom = 0;
    quint64 CurFilterModDateTo = 0;
    quint64 CurFilterCreatDateTo = 0;
    quint64 CurFilterLastAccDateTo = 0;
    int CurFilterAttributes = 0;
    bool bFilterOnFN = false;
    bool bFilterOnModDate = false;
    bool bFilterOnCreatDate = false;
    bool bFilterOnLastAccDate = false;
    bool bFilterOnAttr = false;
    bool bFilterOnFNIncFolder = false;
};

// The list model interface. The list itself (index order = display order)
// and the state every model shares live here; TCommonFrmLVModel implements
// what is the same for every model, the concrete models the rest.
class TBaseFrmLVModel {
public:
    TBaseFrmLVModel() = default;
    virtual ~TBaseFrmLVModel() = default;
    TBaseFrmLVModel(const TBaseFrmLVModel &) = delete;
    TBaseFrmLVModel &operator=(const TBaseFrmLVModel &) = delete;

    int Count() const { return int(FItems.size()); }

    // Runs once the list was filled or read anew away from a move of the
    // panel: a background listing arrived, a worker changed the location.
    TNotifyEvent OnBackgroundListingDone;
    // False while the panel shows another model: a listing that arrives
    // then must not touch the panel's view.
    bool InUse = true;

    bool CanCalcDirSize() const { return FCanCalcDirSize; }
    bool bSortFolders() const { return FbSortFolders; }
    bool SortOrderAsc() const { return FSortOrderAsc; }
    int SortColumnIndex() const { return FSortColumnIndex; }
    bool IsWindowsFS() const { return FIsWindowsFS; }
    TfrmLVAlterBase *AlternativeView() const { return FAlternativeView; }
    int ImageSortAscIdx() const { return FImageSortAscIdx; }
    void SetImageSortAscIdx(int Value) { FImageSortAscIdx = Value; }
    int ImageSortDescIdx() const { return FImageSortDescIdx; }
    void SetImageSortDescIdx(int Value) { FImageSortDescIdx = Value; }

    virtual void SetAlternativeView(TfrmLVAlterBase *Value) = 0;
    virtual void ClearFSItems() = 0;
    virtual void RefreshAlternativeView() = 0;
    virtual int CompareItems(PFSItem Item1, PFSItem Item2) = 0;
    virtual void SetSortOrderAsc(bool Value) = 0;
    virtual void SetbSortFolders(bool Value) = 0;
    virtual void SetSortColumnIndex(int Value) = 0;
    virtual void SortItems() = 0;
    virtual bool ItemMatchesFilter(const platform::FindData &FindData, const TFilterAttributes &Filter) = 0;
    virtual void GetItemColumnText(PFSItem Item, int ColumnIndex, QString &Text) = 0;
    virtual void GetItemColumnDate(PFSItem Item, int ColumnIndex, quint64 &Date) = 0;
    virtual qint64 GetItemColumnSize(PFSItem Item, int ColumnIndex) = 0;
    virtual void ItemThumbGenerated(PFSItem Item) = 0;
    virtual void ItemIconGenerated(PFSItem Item) = 0;
    virtual void InitFS(ILVSyncsHost *LVSyncsManager, QObject *ThreadCallbackDestinator) = 0;
    virtual void CloseFS() = 0;
    virtual bool SetPath(const QString &Value, bool Silent) = 0;
    virtual bool SetPath(PCItemIDList aFullID, PCItemIDList PreselectedPIDL, int SelectPosition) = 0;
    virtual void ReReadSource() = 0;
    // Reads the source anew if it may have changed since it was read: a
    // model that can tell first looks (on a worker), the others read anew.
    virtual void ReReadSourceIfChanged() { ReReadSource(); }
    virtual PFSItem GetFSItemFocused() = 0;
    // The row of a record of the list.
    virtual int RowOf(const TFSItem &Item) const { return Item.IndexInList; }
    virtual PFSItem GetFSItem(int ItemIdx) = 0;
    virtual PFSItem GetFSItem(PCItemIDList PIDL) = 0;
    virtual QString GetItemName(bool FullPath) = 0;
    virtual QString GetItemName(int index, bool FullPath) = 0;
    virtual QString GetItemName(PFSItem FSItem, bool FullPath) = 0;
    virtual TColor GetItemTextColor(quint32 ItemIndex) = 0;
    virtual void ReturnSelectionStats(qint64 &NbShellItems, qint64 &NbFiles, qint64 &NbFolders, qint64 &NbVirtuals,
                                      qint64 &SizeFiles, qint64 &SizeFolders) = 0;
    virtual void SetItemSelected(int ItemIdx, bool Value) = 0;
    virtual void SetItemSize(PFSItem Item, qint64 Size) = 0;
    virtual bool ColumnIsDate(int ColumnIndex) = 0;
    virtual bool ColumnIsSize(int ColumnIndex) = 0;
    virtual bool ColumnsAreShell() = 0;
    virtual void SortList(int ColumnIndex) = 0;
    virtual int ComparePIDLs(int ColumnIndex, PCItemIDList PIDL1, PCItemIDList PIDL2) = 0;
    virtual bool SetFocusedItem(int Ind, bool ScrollToIt) = 0;
    virtual bool SetFocusedByPidl(PCItemIDList PIDL) = 0;
    virtual bool SetFocusedByFileName(const QString &FileName) = 0;
    virtual bool SetFocusedByCaption(const QString &Caption) = 0;
    virtual bool SetFocusedByFullPath(const QString &FullPath) = 0;
    virtual int FindLVIndexByCaption(const QString &wCaption) = 0;
    virtual int FindLVIndexByFileName(const QString &wFilename) = 0;
    virtual void DeselectAll() = 0;
    virtual void SelectAll(bool WithFolders) = 0;
    virtual void InvertSelection() = 0;
    virtual void DeselectByFilter() = 0;
    virtual void SelectByFilter() = 0;
    virtual void InitFSItems(int StartIndex, int EndIndex) = 0;
    virtual void ListviewGetText(quint32 Index, int Column, QString &CellText, quint8 FormatSizeSetting) = 0;
    virtual void ListviewGetImageIndex(quint32 Index, int Column, bool Overlay, bool &vGhosted, int &vImageIndex) = 0;
    virtual void ListViewDblClick() = 0;
    virtual void ListViewKeyDown(int &Key, TShiftState Shift) = 0;
    virtual void Back() = 0;
    virtual bool GenerateThumbnail(quint32 ItemIndex, bool AllowIcons) = 0;
    virtual void CreateRightIcone(int ItemIndex) = 0;
    virtual void GetHintText(quint32 ItemIndex, QString &MyHintText) = 0;
    virtual bool RenameItem(quint32 ItemIndex, const QString &NewName) = 0;
    virtual bool IsItemRenamable(quint32 ItemIndex) = 0;
    virtual QString GetDisplaynameForRenaming(quint32 ItemIndex) = 0;
    virtual QString CreateShortcut(int SenderTag, const QString &FilePath, const QString &FileName) = 0;
    // 0 when shown, -1 on failure.
    virtual int ContextMenuPopup(const QPoint &TopLeft, bool ForParentFolder, const TNotifyEvent &CallBackMethod) = 0;
    virtual void ShowProperties(bool ForParentFolder) = 0;
    virtual bool CanCreateDir() = 0;
    virtual bool CreateNewDir(const QString &NewDirPath, const QString &NewDirName) = 0;
    virtual bool DirSize(int ItemIndex) = 0;
    virtual void GetItemCapabilities(int ItemIndex, bool &Renamable, bool &Movable, bool &Copiable, bool &Recyclable,
                                     bool &Deletable, bool &ParentIsTarget) = 0;
    virtual bool LaunchFileOperation(PCItemIDList FullPIDLCible, const TNotifyEvent &OnFileOpCreated,
                                     const TNotifyEvent &OnFileOpLaunched, const TNotifyEvent &OnFileOpDestroyed,
                                     const foundation::TIDListArray &ArrFullPIDLs,
                                     foundation::TOperationBetweenFrames OperationType, TShiftState Shift,
                                     bool bBackGround, bool bSilent) = 0;
    virtual bool LaunchFileOperation(PCItemIDList FullPIDLCible, const TNotifyEvent &OnFileOpCreated,
                                     const TNotifyEvent &OnFileOpLaunched, const TNotifyEvent &OnFileOpDestroyed,
                                     foundation::TOperationBetweenFrames OperationType, bool bBackGround,
                                     bool bSilent) = 0;
    virtual void GetDropEffectOnPath(const QMimeData *aDropTarget, quint32 &Effect, TShiftState ShiftState,
                                     const QPoint &Point) = 0;
    virtual void GetDropEffectOnItem(const QMimeData *aDropTarget, int ItemIndex, quint32 &Effect,
                                     TShiftState ShiftState, const QPoint &Point) = 0;
    virtual void CutItemsToClipboard() = 0;
    virtual void CopyItemsToClipboard() = 0;
    virtual void PasteItemFromClipboard() = 0;
    virtual void BeginDrag(QMimeData *DDSource) = 0;
    // Items that must be made before a drag can name them (copies out of an
    // archive) are made on a worker: true when that started, and Prepared
    // then runs on the window's thread with the data to drag, null when
    // nothing could be made. False: BeginDrag fills the data at once.
    using TDragPrepared = std::function<void(std::unique_ptr<QMimeData> Data)>;
    virtual bool PrepareDrag(TDragPrepared Prepared)
    {
        Q_UNUSED(Prepared);
        return false;
    }
    virtual void DoDrop(const QMimeData *DDTarget, TShiftState ShiftState, const QPoint &Point, quint32 &Effect,
                        bool DragDropFromThisApp, const TNotifyEvent &OnFileOpCreated,
                        const TNotifyEvent &OnFileOpLaunched, const TNotifyEvent &OnFileOpDestroyed) = 0;
    virtual void DoDropDataNoPIDL(const QMimeData *Target, PCItemIDList TargetID) = 0;
    virtual int DragOverWichItem() = 0;
    virtual void DoDragOver(const QMimeData *DDTarget, TShiftState ShiftState, const QPoint &Point,
                            quint32 &Effect) = 0;
    virtual void DoDragLeave() = 0;
    virtual void DoDragSourceOnDrop(QObject *Sender, Qt::DropAction DragType, bool &ContinueDrop) = 0;
    virtual bool IsThisPathRelative(QString &RelativePath) = 0;
    virtual bool IsThisPathAbsolute(QString &AbsolutePath) = 0;
    virtual bool IsPathStillAvailable() = 0;
    virtual void WMCommonThreadCallback(foundation::TWMThreadRequest &Msg) = 0;
    virtual bool EnumeratePIDL(PCItemIDList RootPIDL, bool OnlyFolder, bool ShowHidden,
                               foundation::TIDListArray &ItemList) = 0;
    virtual bool EnumeratePath(const QString &RootPath, bool OnlyFolder, bool Sorted, bool ShowHidden,
                               QStringList &ItemList) = 0;
    virtual bool HasSubFolder(const QString &FullPath) = 0;
    virtual void SetUpDirIcons(const QString &UpIcon16, const QString &UpIcon256) = 0;
    virtual void LanguageHasChanged() = 0;

    // Shared fields.
    QString Filter;
    ILVSyncsHost *LVSync = nullptr;
    int FocusedIndex = 0;
    QString Path;
    QString Address;
    QString DisplayName;
    platform::UniqueIDList FullPIDL;
    bool EnumFileSystemTroughShell = false;
    PFSItem BoldedListItem = nullptr;
    bool PathIsVirtualFolder = false;
    bool bShowHiddenSystem = false;
    bool CalcDirSizeContinue = false;
    qint64 NbrOfFiles = 0;
    qint64 NbrOfFolders = 0;
    qint64 NbrOfSelectedItems = 0;
    qint64 TotFileSize = 0;
    qint64 TotFolderSize = 0;
    qint64 TotItemSize = 0;
    qint64 TotSelectedItemSize = 0;
    TFilterAttributes FilterAttrs;
    TFilterAttributes SelectionAttrs;

protected:
    // The list; the model owns every record that is not SelfManaged.
    QList<PFSItem> FItems;

    bool FCanCalcDirSize = false;
    bool FbSortFolders = false;
    bool FSortOrderAsc = false;
    int FSortColumnIndex = 0;
    bool FSortWithLogicalOrder = false;
    QObject *FThreadCallbackDestinator = nullptr;
    bool FIsWindowsFS = false;
    TfrmLVAlterBase *FAlternativeView = nullptr;
    int FDraggingOverListDropEffect = 0;
    TShiftState FDraggingOverListShiftState;
    // The effect and keys of the last drag over BoldedListItem.
    int FBoldedDropEffect = -1;
    TShiftState FBoldedShiftState;
    int FImageSortAscIdx = 0;
    int FImageSortDescIdx = 0;
};

// The shared up-folder icon index of the small system image list; -1 until
// a valid icon file has been seen.
extern int UpDirIconIndex;
// The shared up-folder picture at thumbnail size; null until first set.
extern std::unique_ptr<foundation::TThumbRequestFormats> UpDirThumbRequest;

} // namespace panels
