#pragma once

#include "foundation/libFileFolderFcts.h"
#include "panels/clsBaseFrmLVModel.h"
#include "panels/clsQMHistorique.h"
#include "panels/frmLVControler.h"
#include "panels/uFileOpInterfaces.h"
#include "panels/uFrame2Panes.h"
#include "panels/uFrame2Search.h"
#include "panels/uLVSyncsHost.h"
#include "panels/uMainGuiServices.h"
#include "platform/ItemIDList.h"

#include <QEvent>
#include <QFrame>
#include <QPoint>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>
#include <optional>

class QAction;
class QLabel;
class QListView;
class QMenu;
class QMimeData;
class QProgressBar;
class QSplitter;
class QStringListModel;
class QTimer;
class QToolButton;

namespace foundation {
class TWMThreadRequest;
}

namespace platform {
class DirectoryWatch;
}

// One file panel: its list controller, the list-view host and the panes
// around them (crumb bar, tabs, folder tree, drives pane, search panel, FTP
// log, status bars), the directory watcher and the navigation history. It
// answers every question the host asks about the items from the controller
// and reports its changes to the main window through notifications.
namespace panels {

struct TDirSizeRun;
class TDragPreparation;
class TFrame2Drives;
class TFrame2HostAnswers;
class TFrame2Location;
class TFrame2PlaceCheck;
struct TPlaceState;
class TFrame2Tabs;
class TFrame2Tree;
class TFrmLVControler;
class TQMCrumbBar;
class TfrmLVAlterBase;
class TfrmLVSyncsManager;

// What a panel tells the main window; the order is fixed.
enum TPropertyChanged {
    pcFrame2Focused,
    pcFileOperation,
    pcBeginDrag,
    pcEndDrag,
    pcPathChanged,
    pcQueryQuickView,
    pcBackWard,
    pcForward,
    pcViewStyleWithThumb,
    pcRenamedNode,
    pcBeforeRename,
    pcBeforeDelete,
};

using TOnPropertyChanged = std::function<void(QObject *Sender, TPropertyChanged PropertyName, bool PropertyValue)>;
using TOnAddToFavorites = std::function<void(QObject *Sender, PCItemIDList aFullPIDL, const QString &aAlias)>;
using TOnShellNew = std::function<void(QObject *Sender, int ShellNewItemIndex)>;
using TOnFocusLastFor500ms = std::function<void(QObject *Sender, quint32 FocusIndex)>;

// Messages a panel posts to itself, so that the action runs after the menu
// or drag that asked for it has returned.
constexpr int WM_RENAMEFOCUSED = 0x062B;
constexpr int WM_RECYCLEFROMCTXMENU = 0x062C;
constexpr int WM_KILLFROMCTXMENU = 0x062D;
constexpr int WM_SHOWCREATEITEMDIALOG = 0x062E;
constexpr int WM_FREEALTVIEW = 0x062F;

// The timer that tells the focused item has rested for half a second.
constexpr int TimerFocusRested = 3;

class TFrameMessage : public QEvent {
public:
    TFrameMessage(int AMsg, qintptr ALParam)
        : QEvent(QEvent::Type(AMsg))
        , LParam(ALParam)
    {
    }
    const qintptr LParam;
};

// The last-write time of a folder in nanoseconds since the epoch; -1 when
// the path is no folder. A refresh that is not forced re-reads only when it
// changed.
qint64 GetFolderDateStamp(const QString &Path);

// How long a change seen by the directory watcher waits for more changes
// before the list is read again; later changes do not delay it further.
constexpr int WatchRefreshDelayMs = 400;
// How often a panel reading a long folder shows how far it is.
constexpr int ReadingCountEveryMs = 250;

// Where the panel's up-folder icon files are looked for, below the program
// folder.
extern const QString UpDirIcon256File;
extern const QString UpDirIcon16File;
// The tooltip of the crumb bar's filter button.
extern QString frmLVCrumbFilterHint;
// The info tip of a selection whose focused item has none of its own.
extern QString QMListNoInfoTip;

class TFrame2 : public QFrame {
    Q_OBJECT
public:
    explicit TFrame2(QWidget *AOwner = nullptr);
    ~TFrame2() override;

    // Called once by the main window after it has wired the events; LVClose
    // runs at destruction.
    void LVInit();
    void LVClose();
    // The main window calls it from its idle handler.
    void OnIdle(bool &Done);
    void FrameEnter();
    void FrameExit();
    void FrameResize();
    void ShowDrivesPane();
    void HideDrivesPane();
    void spShellTreeClick();
    void spShellDrivesClick();
    void DKLCLanguageChanged();
    void GenerateUpDirThumb();
    void SetAppHintToSelectionState();

    // An application command (back, forward, refresh, media keys) reached
    // the panel; answers the message result: 1 when the panel handled it.
    int WMAppCommand(int Command, const QKeyEvent *MediaKey = nullptr);
    // A posted message of the panel, run now.
    void PostFrameMessage(int Msg, qintptr LParam = 0);
    // A timer of the panel fired.
    void WMTimer(int TimerID);

    // Navigation.
    void ChangePath(const QString &PathToBrowse);
    void ChangePath(PCItemIDList PIDLToBrowse, PCItemIDList PreselectID);
    // 1 the desktop, 2 the computer, 3 the network.
    void ChangePathToSpecialFolder(int IDL);
    // While set, moves to file-system folders show the location at once and
    // fill the list from a worker thread (the window's start-up uses it);
    // OnListFilled runs when such a list is filled.
    void SetListInBackground(bool Value);
    bool ListFilling() const;
    // A place typed in the crumb bar is being looked up.
    bool TypedPathPending() const;
    TNotifyEvent OnListFilled;
    void GoUpDir();
    void ExecuteFocusedItem();
    void tbHistPrevClick();
    void tbHistNextClick();
    // A back or forward menu entry: goes there and makes it the current one.
    void PrevClick(const THistoryMenuItem &Item);
    // A recent-locations menu entry: goes there as a new visit.
    void PopUpHistoryClick(const THistoryMenuItem &Item);
    // To the root of the location's file system, or of its archive or
    // server; the item leading back is focused.
    void tbToolRootClick();
    void tbToolRefreshClick(bool ForceRefresh);
    // The menu's refresh: re-reads even a folder that did not change.
    void Rafraichir1Click();
    void RefreshListIfChangeInFolder();
    // A file system was mounted or unmounted (the main window calls it on
    // the mount-table watcher's MountsChanged).
    void WMDeviceChange();
    void EnumTroughShell(bool UseShell, bool Refresh);
    // The crumb bar becomes a text box for typing a location.
    void EditCrumb();
    void SyncAfterNavigation();
    void SortListItems(int Column);
    void SortList(int ColumnIndex, bool Ascending, bool ApplyImmediately);
    void RenameFocused();
    void SelectAll(bool WithFolders);
    bool SaveCurrentSelection();
    // False when nothing was saved for this folder.
    bool RestoreSelection();
    QString ReturnPath() const;
    bool ReturnIsPathVirtual() const;
    // The controller's location, not a copy; null before LVInit.
    PCItemIDList FullPIDL() const;
    PFSItem FocusedItem() const;

    TLVViewMode ViewMode() const;
    void SetViewMode(TLVViewMode Value);
    // The details view with the Thumb Flow strip above it.
    void ShowThumbFlow();
    bool ShowSystemAndHidden() const { return FShowSystemAndHidden; }
    void SetShowSystemAndHidden(bool Value);
    bool bSortFolders() const { return FbSortFolders; }
    void SetbSortFolders(bool Value);
    bool bSortWithLogicalOrder() const { return FbSortWithLogicalOrder; }
    void SetbSortWithLogicalOrder(bool Value);
    bool ShowGridLines() const { return FShowGridLines; }
    void SetShowGridLines(bool Value);
    bool IsRefreshing() const { return FIsRefreshing; }
    void SetIsRefreshing(bool Value);
    bool SearchMode() const;
    // The panel's search: running, stopped, its tool left (OnSearchQuit).
    bool SearchRunning() const;
    void StopSearch();
    void CloseSearch();
    // Turns the panel into the search tool (uFrame2Search.cpp).
    void SearchShow(const QStringList *ItemMasks, const QStringList *BaseDir, TSearchLiteSetting slLite);
    TFrame2Search &Search() const { return *FSearch; }
    // The user leaves the search tool; a found folder is to be opened.
    TNotifyEvent OnSearchQuit;
    TUserQueryToOpenFolderEvent OnSearchQueryOpenFolder;
    // The last search that found something, handed to the viewers so that
    // F3 there goes on with it.
    struct TLastValidSearch {
        QString Expression;
        bool WholeWord = false;
        bool CaseSensitive = false;
        bool Hexa = false;
    };
    TLastValidSearch LastValidSearch;
    TfrmLVAlterBase *AlternativeFrmLV() const { return FAlternativeFrmLV; }
    void SetAlternativeFrmLV(TfrmLVAlterBase *Value);
    QMenu *ListsCheckBoxPopup() const;
    void SetListsCheckBoxPopup(QMenu *Value);
    bool TreeOpened() const;
    int TreeOpenedWidth() const;
    void SetTreePane(bool Opened, int Width);
    bool DrivesPaneOpened() const;

    TOnPropertyChanged OnPropertyChanged() const { return FOnPropertyChanged; }
    void SetOnPropertyChanged(const TOnPropertyChanged &Value) { FOnPropertyChanged = Value; }

    // Events the main window sets before LVInit.
    TNotifyEvent OnDisplayDrivesPane;
    TNotifyEvent OnQueryExpandDrivePanel;
    TNotifyEvent OnQueryMoreDiskInfos;
    TOnAddToFavorites OnQueryAddToFavorites;
    TNotifyEvent OnQueryHashVT;
    TOnShellNew OnQueryShellNew;
    TOnFocusLastFor500ms OnFocusLastFor500ms;
    TOnQuerySearchInFolder OnQuerySearch;
    // Sets OnQuerySearch for the list, the folder tree and the drives pane.
    void SetOnQuerySearch(const TOnQuerySearchInFolder &Handler);
    TNotifyEvent OnQueryFavoritesShow;
    TNotifyEvent OnQueryFocusedItemChanged;
    // What the panel uses of the main window.
    TMainGuiServices MainGui;
    // Written by the main window.
    bool DragDropFromThisApp = false;
    TPaneNotify DirIsFilteredButtonClick;

    // Item commands: selection, filters, clipboard, deletion and folder
    // sizes (uFrame2ItemCommands.cpp).
    void DeselectAll();
    void Inverserlaselection();
    void SelectByFilter();
    void DeSelectByFilter();
    // A copy of FilterRec becomes the list filter or the selection filter;
    // a name mask of only "*" and "." filters nothing.
    void ResetFilter(const TFilterAttributes &FilterRec);
    void ResetSelFilter(const TFilterAttributes &FilterRec);
    bool ListIsFiltered() const { return DirIsFiltered; }
    PFSItem GetFocusedItem() const { return FocusedItem(); }
    void tbClipCutFileClick();
    void tbClipCopyFileClick();
    void tbClipPasteFileClick();
    // The operation dialog for the selection: to the trash, or for good.
    void DeleteSelection(bool Definitely);
    // Space: the focused folder's size (all folders' with AllFolders); in
    // the views without details, or on a file, the focused item's selection
    // toggles instead.
    void CalcDirSize(bool AllFolders);
    void PanelInfoSizeDirExit();
    // A folder-size calculation runs on a worker.
    bool CalculatingDirSize() const { return FDirSizeRun != nullptr; }
    // The list's key table; a key it used becomes 0.
    void ListKeyDown(int &Key, TShiftState Shift);
    // The list's mouse: right-button drag selection and drag start.
    void ListMouseDown(Qt::MouseButton Button, TShiftState Shift, int X, int Y);
    void ListMouseMove(TShiftState Shift, int X, int Y);
    // A context request the selection used up: Ctrl+right click toggles the
    // item, the release of a right-button drag selection shows no menu.
    bool ContextRequestTakenBySelection(int ItemIndex);
    // The right-button drag selection in progress.
    bool RightDragSelecting() const { return bMouseHasMoved; }

    // The form's parts.
    QWidget *Panelexplor;
    QWidget *pnlCrumbBar;
    TQMCrumbBar *QMCrumbBar1;
    QWidget *SpTBXPnlTabFolder;
    QSplitter *svSplitter;
    QWidget *svTree;
    TShellTreePane *frmShellTree1;
    QToolButton *spShellTree;
    QWidget *svDrives;
    TDrivesPane *FrmPanelDrive1;
    QToolButton *spShellDrives;
    QSplitter *SplitterFTP;
    QListView *spTBXlbFTPLog;
    QWidget *pnlListViews;
    TfrmLVSyncsManager *frmLVSyncsManager1;
    QWidget *PanelInfoSizeDir;
    QLabel *lblCalcDirSize;
    QWidget *pnlStatusBars;
    QWidget *SpTBXStatusBar1;
    QLabel *stbLbl0;
    QLabel *stbLbl1;
    QProgressBar *pbDiskGauge;
    QWidget *SpTBXStatusBar2;
    QLabel *stbLbl2;
    QSplitter *SpTBXSplitter1;
    QWidget *dckAltView;
    platform::DirectoryWatch *ShellChangeNotifier;
    QMenu *PopupFolder;
    QMenu *Affichage1;
    QAction *Details;
    QMenu *Trier1;

    // State shared with the main window and the tests.
    bool ListviewIsScrolling = false;
    bool ChangeInFolder = false;
    bool AllowInfoTipByParent = false;
    qint64 CurrentLastModificationDate = -1;
    QStringList SavSelectionBeforeOperation;
    TFrmLVControler *Controler() const { return MyFrmLVControler.get(); }
    THistorique *Historique() const { return clsHistorique.get(); }
    // The folder tabs and their commands (uFrame2Tabs.cpp).
    TFrame2Tabs &Tabs() const { return *FTabs; }
    // The FTP model in use writes its protocol log here.
    QStringListModel *FTPLog;

    // What the panel offers the other panel and the main window: file
    // operations on its selection, its items as texts, the focused item's
    // capabilities and the column settings (uFrame2CrossPanel.cpp).
    // The selection (else the focused item) towards a folder or another
    // panel's location; for the own controller, to the trash or deleted.
    bool QueryFileOpFromOuterFrame(PCItemIDList TargetPIDL, foundation::TOperationBetweenFrames Operation,
                                   bool BackGround, bool PartOfSerie);
    bool QueryFileOpFromOuterFrame(TFrmLVControler *Target, foundation::TOperationBetweenFrames Operation,
                                   bool BackGround, bool PartOfSerie);
    // The operation dialog's three events, safe to call after the frame
    // has gone (the dialog may outlive it).
    TNotifyEvent FileOpCreatedEvent();
    TNotifyEvent FileOpLaunchedEvent();
    TNotifyEvent FileOpDestroyedEvent();
    void OnFrmFileOpCreated(QObject *Sender);
    void OnFrmFileOpDestroyed(QObject *Sender);
    void OnFrmFileOpLaunched(QObject *Sender);
    // Whether the volume of aPath keeps 8.3 names; when not and bShowAlert,
    // the user is warned that short names may be the long ones.
    bool CheckIfVolumeSupportsHeightThree(const QString &aPath, bool bShowAlert);
    // The focused item's full path, name, or folder (without a trailing
    // "/" except for a root); empty without a focused item.
    QString QueryFocusedFilePath(bool HeightThree);
    QString QueryFocusedFileName(bool HeightThree);
    QString QueryFocusedFileDir(bool HeightThree);
    // The selected items' full paths in list order, the up-item left out;
    // with nothing selected and IncludeNonSelectedFocusedIfNoHit, the
    // focused item. SrcObjects, when given, receives each entry's item.
    QStringList QuerySelectedFilePathList(bool HeightThree, bool IncludeNonSelectedFocusedIfNoHit,
                                          QList<PFSItem> *SrcObjects = nullptr);
    QStringList QuerySelectedFileNameList(bool HeightThree, bool IncludeNonSelectedFocusedIfNoHit);
    QStringList QuerySelectedFileDirList(bool HeightThree, bool IncludeNonSelectedFocusedIfNoHit);
    // Real files for the selection (or the focused item) to Done: archived,
    // remote or virtual items are extracted first (Done runs once they are,
    // as the controller's extraction says); empty when nothing could be had.
    void ReturnFileSelectedArray(bool bFullPath, bool AllowPartial, bool FocusedFileOnly,
                                 std::function<void(QStringList Files)> Done);
    // Without a controller or a focused item the answers stay as they are.
    void GetFocusedItemCapabilities(bool &Renamable, bool &Movable, bool &Copiable, bool &Recyclable,
                                    bool &Deletable, bool &ParentIsTarget, bool &ParentIsPastable);
    void SetDefaultColumnSize(int ColumnIndex, int Size);
    int GetDefaultColumnSize(int ColumnIndex) const;
    // The default column shown at display position ColumnIndex.
    void SetColumnOrdering(int ColumnIndex, int Order);
    QString GetColumnOrderAsString() const;

    // Drops onto the crumb bar and the pane buttons, and onto a location
    // given by the tabs, the tree or the drives pane
    // (uFrame2DropTargets.cpp). The items Data carries go into Target with
    // the effect Keys ask there, once they and Target were looked at on a
    // worker.
    bool DropItemsOnLocation(const QMimeData &Data, PCItemIDList Target, Qt::KeyboardModifiers Keys);
    // Text, links or file contents without item lists, written as files
    // into the location.
    void DropDataNoPIDLOnLocation(const QMimeData *Target, PCItemIDList PIDL);
    // The panel's own drag ended with DragType.
    void DropFileSource1Drop(QObject *Sender, Qt::DropAction DragType, bool &ContinueDrop);

    // The FTP connections listed in the drives pane (uFrame2FTPLog.cpp).
    void FTPConnectionChange(QObject *Sender, const QString &FTPName, int Index, FTPConnectionAction Action);

    // The alternative view docked under the list (uFrame2AltView.cpp).
    void ShowAlternativeView(TfrmLVAlterBase *AltObject);
    void HideAlternativeView();
    void dckpnlAltViewClose();
    void AltViewCloseRequest();

    // The free-space gauge of the status bar (uFrame2DiskGauge.cpp), with
    // the figures last read for the location.
    void UpdateDiskSpaceInfo();
    // Whether the location's free space, mount root, date and watch are
    // still being read (uFrame2Location.cpp).
    bool LocationFactsPending() const;
    // Whether a refresh or a mount change still waits for the look at the
    // location that decides it.
    bool PlaceCheckPending() const;
    void pbDiskGaugeClick();

    // Item menus, the "New" menu, the properties window and the info tip
    // (uFrame2Menus.cpp).
    // The list's menu request: the item under MousePos (-1 for none), and
    // MousePos (-1, -1) when it came from the keyboard.
    void LVContextPopup(int ItemIndex, const QPoint &MousePos);
    void ContextPopup(bool InvokedThroughKeyboard, bool ForParentFolder);
    void DisplayFocusedItemCtxtPopup(const QPoint &AtPos);
    void QMCrumbContextPopup(QObject *Sender, const QPoint &MousePos, bool &Handled);
    // What the panel does with the command chosen in an item menu.
    void OnShellCtxtMenuReturned(QObject *Sender);
    void AddNewFiles(QMenu *MenuItem);
    // A "New" entry was chosen: Tag is its kind. The owner's
    // OnQueryShellNew answers it; without one the create-item dialog asks.
    void Raccourcis1Click(int Tag);
    // Asks with the create-item dialog what to create in the panel's folder,
    // preselecting Kind; the created item is listed, focused and selected.
    // A location that is not a folder of the file system (an archive) gets
    // the item under its default name, renamed in place. None when nothing
    // was created.
    std::optional<TCreatedItem> CreateItemWithDialog(int Kind);
    void PopupFolderPopup();
    void PopupCtxtNonFSPopup();
    void NonFSGoToParentClick();
    void DisplayItemInfoTip(int ItemIndex, bool AtCursorPos);
    // Where the tip of Rect's size goes for the item, in screen
    // coordinates, kept inside the list and the desktop.
    QPoint InfoTipPosition(int ItemIndex, const QRect &Rect, bool AtCursorPos) const;
    void HideInfoTip();
    // The info tip shows, shown by this panel for an item, not following
    // the mouse.
    bool InfoTipShownHere() const;
    void ShowDirProperties();
    void proprietesFocusedClick();
    // The next menu of the list is shown for the keyboard.
    bool ContextInvokedThroughKeyboard = false;
    QMenu *PopupFolderNew = nullptr;
    QAction *PopupFolderPaste = nullptr;
    QMenu *PopupCtxtNonFS = nullptr;
    QAction *NonFSGoToParent = nullptr;
    QAction *NonFSRename = nullptr;
    QAction *NonFSDelete = nullptr;
    QAction *NonFSCutToClipBoard = nullptr;
    QAction *NonFSPaste = nullptr;
    QAction *NonFSCopyPath = nullptr;
    QAction *NonFSGet = nullptr;
    QAction *NonFSView = nullptr;
    QAction *NonFSProperties = nullptr;
    // The main window's command behind an entry of the menu above, which is
    // offered from then on.
    void BindNonFSCommand(QAction *MenuItem, const std::function<void()> &Command);

Q_SIGNALS:
    // The list was read again from its source by a refresh.
    void ListReread();
    // The selection (or the focused item) changed; its counts are shown.
    void SelectionShown();

protected:
    bool event(QEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    // The parts of the frame's work that belong to one pane each.
    friend class TFrame2Drives;
    friend class TFrame2HostAnswers;
    friend class TFrame2Location;
    friend class TFrame2Search;
    friend class TFrame2Tabs;
    friend class TFrame2Tree;

    void CreateForm();
    void CreateMenus();
    void RaisePropertyChanged(TPropertyChanged PropertyName, bool PropertyValue);
    void WMThreadCallback(foundation::TWMThreadRequest &Msg);
    void FocusList();
    // The keyboard focus is on the frame or one of its parts.
    bool HoldsFocus() const;
    void SetUpDirIcon(const QString &FileName, int Size, bool Large);
    void UpdateListStats();
    void BackgroundListFilled();
    void UpdatePathHint();
    void UpdateStatusBarsHeight();
    void UpdateFTPLog();
    void ShellChangeNotifier1Change();
    void RefreshChangedFolder();
    void RefreshIfDateChanged(const TPlaceState &State);
    void RefreshIfNoLongerFolder();
    bool ShowsFolderStill() const;
    // Lists the folder again and makes the item at Path the focused and
    // only selected one.
    void FocusCreatedItem(const QString &Path);
    bool ShowsComputerFolder() const;
    void MenuSort(int Tag);
    void OpenFocusedItem();
    void QMCrumbBar1NewPath(const QString &NewPath, PCItemIDList NewPIDL);
    // After a move from the crumb bar: the focused item in view, the
    // crumbs, tab and history following.
    void ShowNavigatedPlace();
    void QMCrumbBar1BeginEdit();
    void QMCrumbBar1EndEdit();
    void PopupFolderSortPopup();
    void HeaderClick(int Column, Qt::MouseButton Button);
    void QueryFileOpFromOwnFrame(foundation::TOperationBetweenFrames Operation);
    // The short-name warning for the location (uFrame2CrossPanel.cpp).
    bool WarnedOfShortNames();
    // Item commands (uFrame2ItemCommands.cpp).
    void ToggleFocusedAndMove(bool Up);
    void FolderSized(int Folder, qint64 Total);
    void DirSizeFinished();
    void RightDragSelect(int ItemIndex);
    void StartItemDrag();
    void ItemDragPrepared(std::unique_ptr<QMimeData> Data);
    void RunItemDrag(QMimeData *Data);
    bool ListDragEvent(QEvent *Event);
    bool ItemCommandsEvent(QObject *Watched, QEvent *Event);
    // Item menus (uFrame2Menus.cpp).
    void CreateItemMenus();
    // The tip goes when the mouse leaves its item, and moves with the
    // mouse when it follows it.
    void InfoTipMouseEvent(const QEvent *Event);
    // The last item menu was the location's (crumb bar or background), not
    // the items'.
    bool FContextMenuReturnsForParentFolder = false;

    const std::unique_ptr<TFrame2HostAnswers> FHostAnswers;
    const std::unique_ptr<TFrame2Tabs> FTabs;
    const std::unique_ptr<TFrame2Tree> FTree;
    const std::unique_ptr<TFrame2Drives> FDrives;
    const std::unique_ptr<TFrame2Location> FLocation;
    const std::unique_ptr<TFrame2PlaceCheck> FPlaceCheck;
    const std::unique_ptr<TFrame2Search> FSearch;
    std::unique_ptr<TFrmLVControler> MyFrmLVControler;
    std::unique_ptr<THistorique> clsHistorique;
    TOnPropertyChanged FOnPropertyChanged;
    QTimer *FTimerFocusRested;
    QTimer *FWatchRefreshTimer;
    // What a refresh restores (focus, selection, scrolling) once the
    // folder it reads again on a worker is listed, unless the panel moved.
    struct TAfterListing {
        QString Location;
        std::function<void()> Restore;
    };
    TAfterListing FAfterListing;
    // While the folder is read on a worker, moves the count shown on.
    QTimer *FReadingTimer;
    QString FPath;
    QString FPathDisplayName;
    int columntosort = 0;
    bool SortOrderAsc = true;
    bool PrevClicked = false;
    // The last navigation came from the history: a place listed later is
    // not recorded either.
    bool FNavigationNotRecorded = false;
    bool FViewStyleWithThumb = false;
    bool FShowGridLines = false;
    bool FIsRefreshing = false;
    bool FShowSystemAndHidden = false;
    bool FbSortFolders = false;
    bool FbSortWithLogicalOrder = true;
    bool DirIsFiltered = false;
    bool IgnoreKeyboardPressWhenFocusChanges = false;
    quint32 LastRefreshTime = 0;
    int LastResizeWidth = 0;
    TfrmLVAlterBase *FAlternativeFrmLV = nullptr;
    std::unique_ptr<TDirSizeRun> FDirSizeRun;
    QPointer<TfrmLVAlterBase> TmpAltViewToFree;
    platform::UniqueIDList FPIDLToBrowseOnIdle;
    // Mouse state of the item commands.
    int iIndexOnWichMouseWasPressed = -1;
    bool bMouseHasMoved = false;
    bool SelectionStateOfRClicked = false;
    QPoint DragPoint{-1, -1};
    // A drag whose items are being made while the button is held.
    std::unique_ptr<TDragPreparation> FDragPreparation;
    bool InitializedByLeftButton = false;
};

} // namespace panels
