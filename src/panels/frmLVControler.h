#pragma once

#include "foundation/libFileFolderFcts.h"
#include "foundation/libQMPIDLFcts.h"
#include "foundation/uColors.h"
#include "panels/FindFileW.h"
#include "panels/clsBaseFrmLVModel.h"
#include "panels/uLVSyncsHost.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

class QAction;
class QMimeData;
class QStringListModel;

namespace foundation {
class TQMImageList;
class TThumbRequestFormats;
class TWMThreadRequest;
} // namespace foundation

// The list controller of a panel: it owns the panel's list models (the shell
// folder, one archive, one per open FTP connection and, once the panel has
// searched, the search results), picks the model for every location the
// panel goes to and hands every request of the panel to the model in use.
namespace panels {

class TCommonNonWinFSFrmLVModel;
class TIShellFolderList;
class TNonFSFolderList;
class TNonFSFTPFolderList;
class TFindFileWQM;
class TfrmLVAlterBase;
struct TFTPSettings;
class TTypedPathLookup;
struct TTypedPlace;

// Where UpdateModelForThisPath goes: the item at ItemIndex of a list model,
// an absolute identifier list, or a typed text.
using TPathTarget = std::variant<TBaseFrmLVModel *, PCItemIDList, QString>;

enum FTPConnectionAction { ftpcaConnect, ftpcaDisconnect };

using TNonWinFSModelFTPList = QList<TNonFSFTPFolderList *>;
// FTPName is the connection's name, Index its position among the open
// connections.
using TOnFTPConnectionStatusChange =
    std::function<void(QObject *Sender, const QString &FTPName, int Index, FTPConnectionAction Action)>;

// What a search reports to the panel while it walks (see FindFileW.h).
using TFileMatchEvent = std::function<void(QObject *Sender, const TFileDetails &FileInfo)>;
using TUserQueryToOpenFolderEvent =
    std::function<void(QObject *Sender, PCItemIDList FolderFullID, PCItemIDList PreselectedPIDL)>;

// The search-results model as the controller drives it: a shell-folder
// model holding the matches of a search, with its search engine and events.
class ISearchResultsModel {
public:
    virtual ~ISearchResultsModel() = default;
    // The list model itself; it lives as long as this object.
    virtual TIShellFolderList *ListModel() = 0;
    virtual void SearchStart() = 0;
    virtual void SearchAbort() = 0;
    virtual TFindFileWQM *FindFileObject() = 0;
    virtual void SetINeedToQuit(const TNotifyEvent &Value) = 0;
    virtual void SetOnSearchBegin(const TNotifyEvent &Value) = 0;
    virtual void SetOnSearchFinish(const TNotifyEvent &Value) = 0;
    virtual void SetOnFolderChange(const TFolderChangeEvent &Value) = 0;
    virtual void SetOnFileMatch(const TFileMatchEvent &Value) = 0;
    virtual void SetOnFolderToOpen(const TUserQueryToOpenFolderEvent &Value) = 0;
};
// Set by the search module: makes a new, not yet initialised search-results
// model. Without it the panel cannot search.
extern std::function<std::unique_ptr<ISearchResultsModel>()> SearchResultsModelMaker;

// Makes the shell-folder model of each new controller: the model completed
// with the operations (renaming, file operations, clipboard, drag and drop)
// that other units add to it. A controller made while it is empty raises
// std::logic_error.
extern std::function<std::unique_ptr<TIShellFolderList>()> ShellFolderListMaker;

// Real files for a shell-folder model's items: virtual items are copied
// into a folder, real files are named where they are. A shell-folder model
// that can do so implements this too.
class IVirtualItemExtraction {
public:
    virtual ~IVirtualItemExtraction() = default;
    // The selection (or the focused file only), sorted.
    virtual QStringList ExtractSelectionFromVirtual2FileSystem(const QString &DestFolder, bool SkipFolders,
                                                               bool FocusedFileOnly) = 0;
    virtual QStringList ExtractFSItemFromVirtual2FileSystem(PFSItem FSItem, const QString &DestFolder,
                                                            bool SkipFolders) = 0;
};

// Raised with a language text that the panel shows to the user.
class ELVControlerError : public std::runtime_error {
public:
    explicit ELVControlerError(const QString &Text);
    QString Text() const { return QString::fromUtf8(what()); }
};

// Language texts.
extern QString QMListSFTPunsupp;
extern QString QMListFTPSMissingSSLTLS;
extern QString QMListCannotBrowseTitle;
extern QString QMListCannotBrowseCaption;
// A typed location that does not exist: the path and the system's reason.
extern QString QMListTypedPathMissing;
extern QString QMListConfirmCloseFTP;
extern QString QMMsgRememberChoice;
extern QString QMListConfirmDeletion;
extern QString QMListErrUnArcFromNonFS;
extern QString QMListErrDoArcFromNonFS;
extern QString QMListErrFindOnNonSearch;

// Reads a typed "ftp://" or "ftps://" address, "scheme://[user[:password]@]
// host[:port][/folder]", into connection settings: the user "anonymous" with
// an empty password when none is given, port 21 unless one is written, a
// 15-second time-out and passive mode; "ftps://" asks for TLS. The scheme
// counts only at the start of the text (letter case aside). False, with the
// settings untouched, when the text is no such address or has no host.
bool FTPSettingsFromText(const QString &Text, TFTPSettings &Settings);

// While Path is no existing file, it becomes its folder part (the text
// before its last "/" or "\"), until that changes nothing more. When an
// existing file is reached, Position becomes its length + 1, the position
// (counted from 1) of the separator that follows it. Answers Position > 0;
// Position keeps its entry value otherwise (callers pass 0).
bool FindExistingFilePrefix(QString Path, int &Position);

class TFrmLVControler : public QObject {
public:
    TFrmLVControler(ILVSyncsHost *LVSyncsManager, QObject *ThreadCallbackDestinator);
    ~TFrmLVControler() override;

    // Navigation. The text form collapses "." and ".." segments first; the
    // list form also focuses SelectPosition, then PreselectedPIDL when given.
    void SetPath(const QString &Value, bool Silent);
    void SetPath(PCItemIDList aFullID, PCItemIDList PreselectedPIDL, int SelectPosition);
    // A location the user typed: an absolute one is looked up on a worker,
    // and the panel moves when the answer arrives; one that does not exist
    // (not even as an archive with an inner path) is named with the
    // system's reason, and the panel stays where it is. Done (may be empty)
    // then tells whether it moved. Another move first drops the answer.
    void SetTypedPath(const QString &Text, std::function<void(bool Moved)> Done);
    // A typed location is being looked up.
    bool TypedPathPending() const { return FTypedPathLookup != nullptr; }
    // Picks the model for a location and, when GoToPath, moves it there.
    void UpdateModelForThisPath(int ItemIndex, const TPathTarget &Target, bool GoToPath);
    // Opens a connection in a new FTP model, which becomes the model in use.
    // Log receives the session's log lines; it may be null.
    bool SetPathFTP(const TFTPSettings &recFTP, QStringListModel *Log);
    void EnterOrDblClickPressed(int ItemIndex);
    // Qt key codes: Backspace goes up, Return or Enter opens the focused item.
    void KeyDown(int &Key, TShiftState Shift);
    void Back();
    void ReReadSource();
    void ReReadSourceIfChanged() { FModel->ReReadSourceIfChanged(); }
    // Raised by a model whose source has gone. A removed FTP model is freed
    // only once control has returned to the event loop.
    void NonFSNeedToQuit(TBaseFrmLVModel *Sender);
    // The next file the panel opens is tried as an archive whatever its type.
    void ForceInArchive();

    // Requests handed unchanged to the model in use.
    void DeselectAll();
    void SelectAll(bool WithFolder);
    void InvertSelection();
    void SelectByFilter();
    void DeSelectByFilter();
    void ReturnSelectionStats(qint64 &NbShellItems, qint64 &NbFiles, qint64 &NbFolders, qint64 &NbVirtuals,
                              qint64 &SizeFiles, qint64 &SizeFolders);
    void SortList(int ColumnIndex);
    bool ColumnIsDate(int ColumnIndex);
    bool ColumnIsSize(int ColumnIndex);
    bool SetFocusedItem(int ItemIndex);
    bool SetFocusedByFileName(const QString &FileName);
    bool SetFocusedByPIDL(PCItemIDList PIDL);
    bool SetFocusedByDisplayName(const QString &DisplayName);
    bool SetFocusedByFullPath(const QString &FullPath);
    bool RenameItem(quint32 ItemIndex, const QString &NewName);
    QString CreateShortCut(int SenderTag, const QString &FilePath, const QString &FileName);
    bool CanCreateDir();
    bool DirSize(int ItemIndex);
    void ShowProperties(bool ForParentFolder);
    int ContextMenuPopUp(const QPoint &TopLeft, bool ForParentFolder, const TNotifyEvent &CallBackMethod);
    void CutItemsToClipboard();
    void CopyItemsToClipboard();
    void PasteItemFromClipboard();
    void BeginDrag(QMimeData *DDSource);
    bool PrepareDrag(TBaseFrmLVModel::TDragPrepared Prepared);
    void GetDropEffectOnPath(const QMimeData *aDropTarget, quint32 &Effect, TShiftState ShiftState,
                             const QPoint &Point);
    void GetDropEffectOnItem(const QMimeData *aDropTarget, int ItemIndex, quint32 &Effect, TShiftState ShiftState,
                             const QPoint &Point);
    void DoDrop(const QMimeData *DDTarget, TShiftState ShiftState, const QPoint &Point, quint32 &Effect,
                bool DragDropFromThisApp, const TNotifyEvent &OnFileOpCreated, const TNotifyEvent &OnFileOpLaunched,
                const TNotifyEvent &OnFileOpDestroyed);
    void DoDropDataNoPIDL(const QMimeData *Target, PCItemIDList TargetID);
    void DoDragOver(const QMimeData *DDTarget, TShiftState ShiftState, const QPoint &Point, quint32 &Effect);
    void DoDragLeave();
    int DragOverWichItem();
    void DoDragSourceOnDrop(QObject *Sender, Qt::DropAction DragType, bool &ContinueDrop, bool DragFromThisApp);
    QString GetNodeHintText(quint32 ItemIndex);
    QString ItemFileName(int ItemIndex, bool FullPath);
    bool ItemRenamable(quint32 ItemIndex);
    QString ItemDisplayNameForRenaming(quint32 ItemIndex);
    bool GenerateThumbnails(quint32 ItemIndex, bool AllowIcons);
    void GetItemCapabilities(int ItemIndex, bool &Renamable, bool &Movable, bool &Copiable, bool &Recyclable,
                             bool &Deletable, bool &ParentIsPastable);
    PFSItem GetItemFSItem(int ItemIndex);
    PFSItem GetFocusedFSItem();
    void SetGlobalUpdirIcons(const QString &UpDir16, const QString &UpDir256);
    // The up-folder pictures drawn in memory; a null one is left as it is.
    void SetGlobalUpdirPictures(const QImage &UpDir16, const QImage &UpDir256);
    void LanguageHasChanged();

    // One field of the model in use's item at ItemIndex; an index outside
    // the list reads as empty and ignores writes.
    QString ItemDisplayName(int ItemIndex);
    bool ItemExist(int ItemIndex);
    PCItemIDList ItemFullPIDL(int ItemIndex);
    PCItemIDList ItemSimplePIDL(int ItemIndex);
    platform::PShellFolder ItemShellFolder(int ItemIndex);
    bool ItemFolder(int ItemIndex);
    foundation::TThumbRequestFormats *ItemThumb(int ItemIndex);
    bool ItemThumbIsForViewOnly(int ItemIndex);
    bool ItemIsWinFS(int ItemIndex);
    bool ItemIsUpDirDotDot(int ItemIndex);
    bool GetItemSelected(int ItemIndex);
    void SetItemSelected(int ItemIndex, bool Value);
    bool GetItemFocused(int ItemIndex);
    QString GetItemInfoTip(int ItemIndex);
    void SetItemInfoTip(int ItemIndex, const QString &Value);
    // -1 when no item has the focus.
    int GetFocusedItemIndex();

    // The model in use's location and counters.
    PCItemIDList FullPIDL() const;
    QString Path() const;
    QString Address() const;
    bool PathIsVirtualFolder() const;
    QString DisplayName() const;
    int Count() const;
    quint32 NbrOfFolders() const;
    quint32 NbrOfFiles() const;
    qint64 TotFileSize() const;
    qint64 NbrOfSelectedItems() const;
    qint64 TotFolderSize() const;
    qint64 TotItemSize() const;
    qint64 TotSelectedItemSize() const;
    TFilterAttributes FilterAttrs() const;
    void SetFilterAttrs(const TFilterAttributes &Value);
    TFilterAttributes SelectionAttrs() const;
    void SetSelectionAttrs(const TFilterAttributes &Value);
    foundation::TQMImageList &ImgLstSmall() const;
    foundation::TQMImageList &ImgLstLarge() const;

    TBaseFrmLVModel *ModelInUse() const { return FModel; }
    TIShellFolderList *ModelInUseForThisFS() const;
    TNonFSFolderList *ModelInUseForNonWinFS() const;
    // The FTP model reached last, or null once it has been removed.
    TNonFSFTPFolderList *ModelInUseForNonWinFSFTP() const;
    // The open connections, in opening order.
    const TNonWinFSModelFTPList &FTPModels() const { return FarrNonFSModelFTP; }

    QStringListModel *FTPLog() const { return FFTPLog; }
    void SetFTPLog(QStringListModel *Value) { FFTPLog = Value; }
    TOnFTPConnectionStatusChange OnFTPConnectAction() const { return FOnConnectFTP; }
    void SetOnFTPConnectAction(const TOnFTPConnectionStatusChange &Value) { FOnConnectFTP = Value; }
    // Given to every model of the panel, those of connections opened later
    // too: the list was read anew away from a move of the panel.
    void SetOnBackgroundListingDone(const TNotifyEvent &Value);

    // Display settings pushed into the models.
    bool ShowHiddenAndSystem() const { return FShowHiddenAndSystem; }
    void SetShowHiddenAndSystem(bool Value);
    bool UseShellNameSpacesIfPossible() const { return FUseShellNS; }
    void SetUseShellNameSpacesIfPossible(bool Value);
    bool FolderMustBeSorted() const { return FFolderMustBeSorted; }
    void SetFolderMustBeSorted(bool Value);
    bool SortWithLogicalOrder() const { return FSortWithLogicalOrder; }
    void SetSortWithLogicalOrder(bool Value);
    bool SortOrderAsc() const { return FSortOrderAsc; }
    void SetSortOrderAsc(bool Value);
    int SortColumn() const { return FSortColumn; }
    void SetSortColumn(int Value);
    int ImageSortAscIdx() const { return FImageSortAscIdx; }
    void SetImageSortAscIdx(int Value);
    int ImageSortDescIdx() const { return FImageSortDescIdx; }
    void SetImageSortDescIdx(int Value);
    void SetActionAfterOperation(QAction *ActionAfterOperation);
    TfrmLVAlterBase *AlternativeView() const { return FAlternativeView; }
    void SetAlternativeView(TfrmLVAlterBase *Value);

    // An absolute name is made by the shell-folder model whatever model is
    // in use.
    bool CreateNewDir(const QString &NewDirName);
    void AbortCalcDirSize();
    // Focuses the first item after index 0 that is an ancestor of
    // ChildFullPIDL.
    bool SetFocusedByParenthood(PCItemIDList ChildFullPIDL);
    // A background answer reaches only the shell-folder and search models;
    // false when it was dropped.
    bool WMCommonThreadCallback(foundation::TWMThreadRequest &Msg);

    // Cross-panel operations: this panel's selection towards Target, whose
    // archive or FTP model does the work when it shows one. A part of a
    // series raises no events but the last: an archive or FTP model raises
    // OnFileOpDestroyed once its worker has ended well, which is where the
    // series goes on. True once the request was taken: a folder model
    // checks the items on a worker and may refuse them then, with a message.
    bool QueryFileOpFromOuterFrame(TFrmLVControler *Target, foundation::TOperationBetweenFrames Operation,
                                   const TNotifyEvent &OnFileOpCreated, const TNotifyEvent &OnFileOpLaunched,
                                   const TNotifyEvent &OnFileOpDestroyed, bool BackGround, bool PartOfSerie);
    bool QueryFileOpFromOuterFrame(PCItemIDList TargetPIDL, foundation::TOperationBetweenFrames Operation,
                                   const TNotifyEvent &OnFileOpCreated, const TNotifyEvent &OnFileOpLaunched,
                                   const TNotifyEvent &OnFileOpDestroyed, bool BackGround, bool PartOfSerie);
    // Unpacking and packing through the archive engine. From inside an
    // archive they raise ELVControlerError; from an FTP server they beep.
    // The work runs on a worker: OnEnded is raised once it has ended well.
    // The text forms raise platform::EOleSysError for a text naming no item.
    bool UnArchiveSelected(PCItemIDList FullPIDLCible, bool BackGround, bool PartOfSerie,
                           const TNotifyEvent &OnEnded = {});
    bool UnArchiveSelected(PCItemIDList FullPIDLCible, const foundation::TIDListArray &ArrOfPIDLs,
                           bool BackGround, bool PartOfSerie, const TNotifyEvent &OnEnded = {});
    bool UnArchiveSelected(PCItemIDList FullPIDLCible, const QStringList &ArrOfItems, bool BackGround,
                           bool PartOfSerie, const TNotifyEvent &OnEnded = {});
    bool DoArchiveSelected(PCItemIDList FullPIDLCible, bool BackGround, bool PartOfSerie,
                           const TNotifyEvent &OnEnded = {});
    bool DoArchiveSelected(PCItemIDList FullPIDLCible, const foundation::TIDListArray &ArrOfPIDLs,
                           bool BackGround, bool PartOfSerie, const TNotifyEvent &OnEnded = {});
    bool DoArchiveSelected(PCItemIDList FullPIDLCible, const QStringList &ArrOfItems, bool BackGround,
                           bool PartOfSerie, const TNotifyEvent &OnEnded = {});
    // Real files for the selection (or one item): virtual, archived or
    // remote items are first extracted to a new temporary folder. Done gets
    // an empty optional when nothing could be had, or when the model in use
    // cannot extract. An archive or a server extracts on a worker: Done then
    // runs on the window's thread once it ended, even when this panel went;
    // otherwise before these return.
    using TRealFilesDone = std::function<void(std::optional<QStringList> Files)>;
    void ForceSelectionToRealShellThen(bool bFullPaths, bool AllowPartial, bool FocusedFileOnly, TRealFilesDone Done);
    void ForceFSItemToRealShellThen(PFSItem FSItem, bool bFullPaths, bool AllowPartial, TRealFilesDone Done);

    // Search mode. Everything but SearchFrameShow raises ELVControlerError
    // (QMListErrFindOnNonSearch) when the search model is not in use.
    void SearchFrameShow();
    bool IsSearchModelInUse() const;
    // The shell-folder or search model when one is in use, else null.
    TIShellFolderList *ShellModelInUse() const;
    void SearchFrameStart();
    void SearchFrameAbort();
    void SearchFrameQuit();
    TFindFileWQM *SearchFindFile();
    TFileMatchEvent OnFileMatch() const { return fOnFileMatch; }
    void SetOnFileMatch(const TFileMatchEvent &Value);
    TFolderChangeEvent OnFolderChange() const { return fOnFolderChange; }
    void SetOnFolderChange(const TFolderChangeEvent &Value);
    TNotifyEvent OnSearchBegin() const { return fOnSearchBegin; }
    void SetOnSearchBegin(const TNotifyEvent &Value);
    TNotifyEvent OnSearchFinish() const { return fOnSearchFinish; }
    void SetOnSearchFinish(const TNotifyEvent &Value);
    TUserQueryToOpenFolderEvent OnSearchOpenFolder() const { return FOnSearchOpenFolder; }
    void SetOnSearchOpenFolder(const TUserQueryToOpenFolderEvent &Value);

private:
    std::unique_ptr<TNonFSFTPFolderList> CreateFTPModel();
    void AddFTPModel(std::unique_ptr<TNonFSFTPFolderList> Model);
    void RemoveFTPModel(int Index);
    void FreeRemovedModels();

    void SetModelInUse(TBaseFrmLVModel *Model);
    TBaseFrmLVModel *ModelBeforeFTP() const;
    // The model's index among the open connections, -1 when it is none.
    int FTPIndexOf(const TBaseFrmLVModel *Model) const;
    bool IsShellOrSearchModelInUse() const;
    // The archive or an FTP model when one is in use, else null.
    TCommonNonWinFSFrmLVModel *NonWinFSModelInUse() const;
    void CheckSearchModelInUse() const;

    // The last step of the model choice, on an absolute list.
    void OpenTarget(PCItemIDList Target, const QString &Inner, bool FromListItem, bool GoToPath, bool Forced);
    platform::UniqueIDList ListItemTarget(int ItemIndex, TBaseFrmLVModel *Model) const;
    // False when the text is left to the model in use or to an FTP
    // connection; Target and Inner are set otherwise.
    bool ResolveTypedText(QString Text, platform::UniqueIDList &Target, QString &Inner, bool GoToPath);
    bool ArchiveAccepts(PCItemIDList Target, bool Forced);
    // True when the file's content must be read to know whether it opens
    // as an archive: that runs on a worker, and the opening goes on once it
    // is known if the panel still shows what it showed.
    bool ArchiveChosenInBackground(PCItemIDList Target, const QString &Inner, bool FromListItem, bool Forced);
    // True when Text was an FTP address (opened, switched to or refused).
    bool OpenFTPText(const QString &Text);

    bool ArchiveRequestAllowed(const QString &ErrorInArchive);
    bool LaunchArchiveOperation(PCItemIDList FullPIDLCible, const foundation::TIDListArray &ArrOfPIDLs,
                                foundation::TOperationBetweenFrames Operation, bool BackGround, bool PartOfSerie,
                                const TNotifyEvent &OnEnded = {});
    bool LaunchArchiveOperation(PCItemIDList FullPIDLCible, const QStringList &ArrOfItems,
                                foundation::TOperationBetweenFrames Operation, bool BackGround, bool PartOfSerie,
                                const TNotifyEvent &OnEnded = {});
    using TNonWinFSExtraction = std::function<bool(TCommonNonWinFSFrmLVModel &, const QString &Temp,
                                                   std::function<void(bool Ok)> Extracted)>;
    using TShellExtraction = std::function<QStringList(IVirtualItemExtraction &, const QString &Temp)>;
    void RealFilesThrough(bool bFullPaths, bool AllowPartial, const TNonWinFSExtraction &ExtractNonWinFS,
                          const TShellExtraction &ExtractShell, TRealFilesDone Done);

    void TypedPathFound(TTypedPlace &Found, const std::function<void(bool Moved)> &Done);
    // A place typed inside a file (an archive), the file parsed already.
    void OpenPlaceInFile(PCItemIDList File, const QString &Inner);
    void AlternativeViewFocusChanged(QObject *Sender, int NewFocusedIdx);
    template <typename Action>
    void ForEachOwnedListModel(Action &&Do);

    TBaseFrmLVModel *FModel = nullptr;
    TBaseFrmLVModel *FLastModelBeforeFTP = nullptr;
    std::unique_ptr<TIShellFolderList> FShellModel;
    std::unique_ptr<TNonFSFolderList> FNonFSModel;
    TNonWinFSModelFTPList FarrNonFSModelFTP;
    std::unique_ptr<ISearchResultsModel> FSearchModel;
    int FCurrentFTPIdx = -1;
    bool FShowHiddenAndSystem = false;
    bool FFolderMustBeSorted = false;
    bool FSortOrderAsc = true;
    bool FUseShellNS = false;
    int FSortColumn = 0;
    bool FForceInArchive = false;
    QStringListModel *FFTPLog = nullptr;
    ILVSyncsHost *FLVSyncsManager = nullptr;
    QObject *FThreadCallbackDestinator = nullptr;
    TOnFTPConnectionStatusChange FOnConnectFTP;
    TNotifyEvent FOnBackgroundListingDone;
    TNotifyEvent fOnSearchFinish;
    TNotifyEvent fOnSearchBegin;
    TFolderChangeEvent fOnFolderChange;
    TFileMatchEvent fOnFileMatch;
    TUserQueryToOpenFolderEvent FOnSearchOpenFolder;
    TfrmLVAlterBase *FAlternativeView = nullptr;
    bool FSortWithLogicalOrder = true;
    int FImageSortAscIdx = 0;
    int FImageSortDescIdx = 0;
    std::unique_ptr<TTypedPathLookup> FTypedPathLookup;
    // FTP models removed while they may still be on the call stack.
    std::vector<std::unique_ptr<TNonFSFTPFolderList>> FModelsToFree;
};

} // namespace panels
