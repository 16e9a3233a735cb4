#pragma once

#include "fileops/trdNonFS.h"
#include "fileops/uFileOpsTexts.h"
#include "fileops/uNonWinFSBase.h"
#include "fileops/uNonWinFSChooser.h"
#include "fileops/uNonFSHandlerList.h"
#include "panels/uFileOpInterfaces.h"
#include "platform/WorkerResult.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

template <typename T>
class QFutureWatcher;

class QMimeData;

// The panel's model of an open archive: lists the current folder of the
// archive through its handler with a ".." entry first, navigates inside,
// leaves at the root, and reads the archive: extraction to a folder (with
// the extract dialog), opening a file inside, copying to the clipboard and
// dragging out, and unpacking whole archives of a folder panel; and writes
// it: packing in (paste, drop, the other panel), deleting, renaming, new
// files and folders, each on a worker after which the list is read anew.
// A format the engine cannot write refuses every change with a message.
namespace fileops {

// Texts; the language module replaces them at start-up.
extern QString QMArcUnkFormatTitle;
extern QString QMArcUnkFormatCaption;
extern QString QMArcConfirmRunItem;
extern QString QMArcConfirmCopy;
extern QString QMArcConfirmCut;
using panels::QMErrNoItemSelected;
extern QString QMErrNonFSReadOnly;
extern QString QMArcErrArcIsFolder;
extern QString QMConfirmContinueWhenErrors;
extern QString QMOpsTrdExtract;
extern QString QMOpsTrdArchive;
extern QString QMOpsMngrErrUnArcFailed;
extern QString QMOpsMngrErrTmpFolderFailed;
extern QString QMArcReadingRunning;
extern QString QMArcChangeRunning;


class TNonFSArcFolderList : public TNonFSHandlerList<panels::TNonFSFolderList> {
public:
    using TNonFSHandlerList::GetItemName;
    TNonFSArcFolderList();
    ~TNonFSArcFolderList() override;

    // Makes an unopened handler of a packer kind (2 the built-in engine),
    // for this model and its workers; tests may put their own in place.
    TNonWinFSFactory HandlerFactory = DefaultArchiveHandler;
    static std::unique_ptr<TBaseNonWinFS> DefaultArchiveHandler(int PIType);

    TBaseNonWinFS *Handler() const { return FHandler.get(); }
    // True while a worker reads the archive entered last: the list then
    // holds ".." alone (or, while it is read anew, what was read before),
    // and the place asked for meanwhile is kept for when the reading ends.
    bool IsOpening() const { return FOpeningJob != nullptr; }
    // True while a worker looks whether the archive's file changed.
    bool IsLookingForChange() const { return FStampLook != nullptr; }
    // True while a change of this archive runs: another one is refused
    // meanwhile, since both would write the same file.
    bool IsChanging() const { return FChangesRunning > 0; }
    // True while any worker of this model runs, or what follows its end
    // has not run yet.
    bool IsWorking() const { return FWorkersRunning > 0; }
    // Whether the last change of this archive, and the last run over
    // several archives, that ended failed.
    bool LastChangeFailed() const { return FLastChangeFailed; }
    bool LastMultiArcOnError() const { return FLastMultiArcOnError; }
    // The folder of the last drag started from this model.
    QString LastTmpFolderForDD() const { return FLastTmpFolderForDD; }

    bool DoYouHandleThisNonFSAndKeepHandler(PCItemIDList NonFSFullPIDL, bool bForceInArchive) override;
    bool ChooseHandlerInBackground(PCItemIDList NonFSFullPIDL, bool bForceInArchive,
                                   std::function<void()> WhenChosen) override;
    void CloseNonWinFSHandler() override;
    bool ExtractItems(const QStringList &arrFullPaths, const QString &DestinationPath, bool bSilent, bool BackGround,
                      bool PerformFinalAction, TExtractionDone Done) override;

    void InitFS(panels::ILVSyncsHost *LVSyncsManager, QObject *ThreadCallbackDestinator) override;
    void CloseFS() override;
    void GetItemColumnText(panels::PFSItem Item, int ColumnIndex, QString &Text) override;
    qint64 GetItemColumnSize(panels::PFSItem Item, int ColumnIndex) override;
    bool ColumnIsDate(int ColumnIndex) override { return ColumnIndex == 5; }
    bool ColumnIsSize(int ColumnIndex) override { return ColumnIndex == 1 || ColumnIndex == 3; }
    bool ColumnsAreShell() override { return false; }
    int ComparePIDLs(int, PCItemIDList, PCItemIDList) override { return 0; }
    bool SetPath(const QString &Value, bool Silent) override;
    bool SetPath(PCItemIDList aFullID, PCItemIDList PreselectedPIDL, int SelectPosition) override;
    void ReReadSource() override;
    // Reads the archive anew once a look on a worker finds its file
    // changed since it was read: coming back to the window then holds no
    // change of the archive while it is read again for nothing.
    void ReReadSourceIfChanged() override;
    QString GetItemName(panels::PFSItem FSItem, bool FullPath) override;
    void ListViewDblClick() override;
    void ListviewGetText(quint32 Index, int Column, QString &CellText, quint8 FormatSizeSetting) override;
    void ListViewKeyDown(int &Key, panels::TShiftState Shift) override;
    void Back() override;
    void GetHintText(quint32 ItemIndex, QString &MyHintText) override;
    bool RenameItem(quint32 ItemIndex, const QString &NewName) override;
    bool IsItemRenamable(quint32 ItemIndex) override;
    QString GetDisplaynameForRenaming(quint32 ItemIndex) override;
    QString CreateShortcut(int SenderTag, const QString &FilePath, const QString &FileName) override;
    int ContextMenuPopup(const QPoint &TopLeft, bool ForParentFolder,
                         const panels::TNotifyEvent &CallBackMethod) override;
    void ShowProperties(bool ForParentFolder) override;
    bool CanCreateDir() override;
    bool CreateNewDir(const QString &NewDirPath, const QString &NewDirName) override;
    bool DirSize(int ItemIndex) override;
    void GetItemCapabilities(int ItemIndex, bool &Renamable, bool &Movable, bool &Copiable, bool &Recyclable,
                             bool &Deletable, bool &ParentIsTarget) override;
    // The work runs on a worker: these return once it started, and raise
    // OnFileOpDestroyed once it has ended well.
    bool LaunchFileOperation(PCItemIDList FullPIDLCible, const panels::TNotifyEvent &OnFileOpCreated,
                             const panels::TNotifyEvent &OnFileOpLaunched,
                             const panels::TNotifyEvent &OnFileOpDestroyed, const foundation::TIDListArray &ArrFullPIDLs,
                             foundation::TOperationBetweenFrames OperationType, panels::TShiftState Shift, bool bBackGround,
                             bool bSilent) override;
    bool LaunchFileOperation(PCItemIDList FullPIDLCible, const panels::TNotifyEvent &OnFileOpCreated,
                             const panels::TNotifyEvent &OnFileOpLaunched,
                             const panels::TNotifyEvent &OnFileOpDestroyed,
                             foundation::TOperationBetweenFrames OperationType, bool bBackGround,
                             bool bSilent) override;
    // A drop packs in: a copy wherever it lands, so that the source never
    // deletes what it gave.
    void GetDropEffectOnPath(const QMimeData *, quint32 &Effect, panels::TShiftState, const QPoint &) override;
    void CutItemsToClipboard() override;
    void CopyItemsToClipboard() override;
    void PasteItemFromClipboard() override;
    void DoDrop(const QMimeData *DDTarget, panels::TShiftState ShiftState, const QPoint &Point, quint32 &Effect,
                bool DragDropFromThisApp, const panels::TNotifyEvent &OnFileOpCreated,
                const panels::TNotifyEvent &OnFileOpLaunched, const panels::TNotifyEvent &OnFileOpDestroyed) override;
    bool IsThisPathRelative(QString &RelativePath) override;
    bool IsThisPathAbsolute(QString &AbsolutePath) override;
    bool IsPathStillAvailable() override;
    void WMCommonThreadCallback(foundation::TWMThreadRequest &) override {}
    bool EnumeratePIDL(PCItemIDList RootPIDL, bool OnlyFolder, bool ShowHidden,
                       foundation::TIDListArray &ItemList) override;
    void LanguageHasChanged() override;

private:
    TBaseNonWinFS *ListedHandler() const override { return FHandler.get(); }
    void PrepareListedItem(panels::TFSItem &Item) const override;
    void InitListedItem(int Index, panels::TFSItem &Item) override;
    QString OtherCellText(panels::PFSItem Item, int Column, quint8 FormatSizeSetting) override;
    QString NothingCopiedMessage() const override;
    panels::PFSItem MakeUpDirItem() const override;
    std::unique_ptr<TBaseNonWinFS> ChooseHandler(PCItemIDList NonFSFullPIDL, bool bForceInArchive);
    // Whether only the file's content can tell its handler: forced, or a
    // file of a type no program is known for (a program is run).
    static bool ContentDecides(PCItemIDList NonFSFullPIDL, const QString &Path, bool bForceInArchive);
    // What the list shows once the archive is read: the folder inside, the
    // item focused, and whether damage found while reading is told.
    struct TPlaceAfterOpening {
        QString Inner;
        QString FocusCaption;
        platform::UniqueIDList Preselected;
        int SelectPosition = 0;
        bool ShowDamage = true;
        bool AfterChange = false;
        // A reading anew focuses again the item focused when it ends, not
        // the one focused when it began: the user may have moved meanwhile.
        bool KeepsFocusShown = false;
    };
    struct TOpeningJob;
    struct TOpeningResult {
        QString Failure;
        bool Vanished = false;
    };
    // Hands the handler to a worker that reads the archive and returns at
    // once; OpeningEnded lists it. An opening started later wins. Without a
    // handler the worker first chooses one by the file's content. KeepShown:
    // the list read before stays until then (a reading anew).
    void StartOpening(TPlaceAfterOpening Place, bool KeepShown);
    void OpeningEnded();
    void ShowOpenedPlace(const TPlaceAfterOpening &Place);
    // Reads the archive anew, keeping the folder and the focus; after a
    // change the panel is told once it is listed, so its counters follow.
    void ReReadArchive(bool AfterChange);
    // Focuses the item of that caption now, or once the archive read anew
    // after a change is listed.
    void FocusWhenListed(const QString &Caption);
    void TakeHandler(std::unique_ptr<TBaseNonWinFS> Handler);
    void SetLocationFields();
    QString ExtractionDestination(const QString &DestinationPath, bool OneFolderPerArchive) const;
    // Runs the extraction worker on a handler of its own. False when it
    // could not start; else Done (when given) runs once it ended.
    bool StartExtraction(const QStringList &FullPaths, const QString &Destination, QAction *ActionToEnd,
                         bool NoConfirmCollision, TExtractionDone Done);
    void PutExtractedOnClipboard(bool Cut);
    void OpenFileInside(panels::PFSItem Item);
    // Asks where to, then looks at each archive on a worker and unpacks
    // those a handler recognises; true once that started.
    bool UnarchiveGivenItems(PCItemIDList FullPIDLCible, const foundation::TIDListArray &ArrFullPIDLs,
                             std::function<void(bool Failed)> WhenEnded);
    // What the look at the archives to unpack found: a slot per archive
    // (blank for one that cannot be unpacked) and why each such one cannot.
    struct TExaminedArchives {
        QList<TArcToUnarc> Archives;
        QStringList Errors;
    };
    static TExaminedArchives ExamineArchives(const QList<foundation::TNonWinFSIniRecord> &Packers,
                                             const TNonWinFSFactory &Factory, const QStringList &Paths);
    // Asks whether to go on without those that cannot be unpacked, then
    // starts the worker: false when it did not start.
    bool UnpackExamined(const TExaminedArchives &Examined, const QString &Destination, bool OneFolderPerArchive,
                        const QString &Password, std::function<void(bool Failed)> &WhenEnded);
    // One run of a worker on a handler of its own.
    struct TWorkerRequest {
        TThreadOperation Operation = opExtract;
        QString Title;
        QStringList Sources;
        QString Destination;
        QAction *ActionToEnd = nullptr;
        bool NoConfirmCollision = false;
        // A change of the archive: the list is read anew after the worker,
        // the item of this caption (when given) focused.
        bool Change = false;
        QString FocusAfter;
        // Run last, on the window's thread, even when the model went.
        std::function<void(bool Failed)> WhenEnded;
    };
    // Starts the worker and returns at once: false when it could not start.
    // What follows its end runs on the window's thread once it ended.
    bool StartWorker(TWorkerRequest Request);
    // The worker has ended: the list follows a change, then the request's
    // own step.
    void WorkerEnded(const TWorkerRequest &Request, bool Failed);
    // Refused, and told, while another change of this archive runs.
    bool StartChange(TThreadOperation Operation, const QString &Title, const QStringList &Sources,
                     const QString &Destination, QAction *ActionToEnd, const QString &FocusAfter = QString(),
                     std::function<void(bool Failed)> WhenEnded = {});
    void RunMultiArcWorker(TTrdMultiArc *Worker, std::function<void(bool Failed)> WhenEnded);
    bool CanModify() const;
    // Shows the read-only message when the archive cannot be changed, and
    // refuses while it is read.
    bool RefuseUnlessWritable();
    // The levels of an inner folder path the archive lacks, the last one
    // always (an existing one is then reported by the change).
    QStringList MissingFolderLevels(const QString &Folder) const;
    static QStringList DroppedPaths(const QMimeData *Data);
    QString DropFolder() const;
    // Adds files and folders below InnerFolder of the archive.
    // The changes below return at once, true when their worker started;
    // WhenEnded (when given) runs once it ended, even when the model went.
    bool PackIn(const QStringList &Paths, const QString &InnerFolder, std::function<void(bool Failed)> WhenEnded = {});
    bool PackGivenItems(const foundation::TIDListArray &ArrFullPIDLs, const panels::TNotifyEvent &OnFileOpLaunched,
                        std::function<void(bool Failed)> WhenEnded);
    bool DeleteSelection(std::function<void(bool Failed)> WhenEnded);
    bool CreateArchiveFrom(PCItemIDList FullPIDLCible, const foundation::TIDListArray &ArrFullPIDLs,
                           std::function<void(bool Failed)> WhenEnded);
    static bool AcceptTrimmed(QString &Path, const std::function<bool(const QString &)> &Accepts);

    std::unique_ptr<TBaseNonWinFS> FHandler;
    QString FLastNonWinFSTested;
    platform::UniqueIDList FLastPIDLTested;
    int FChangesRunning = 0;
    int FWorkersRunning = 0;
    bool FLastChangeFailed = false;
    bool FLastMultiArcOnError = false;
    std::unique_ptr<QFutureWatcher<TOpeningResult>> FOpening;
    std::shared_ptr<TOpeningJob> FOpeningJob;
    // What tells that the archive's file changed since it was read.
    struct TArchiveStamp {
        qint64 Device = -1;
        qint64 Inode = -1;
        qint64 Size = -1;
        qint64 Modified = -1;
        qint64 Changed = -1;
        bool operator==(const TArchiveStamp &) const = default;
    };
    static TArchiveStamp StampOf(const QString &Archive);
    TArchiveStamp FReadStamp;
    std::unique_ptr<platform::TWorkerResult<TArchiveStamp>> FStampLook;
    // What a worker found in a file's content, kept while its caller makes
    // the choice of that file that follows; a later look wins.
    struct TContentAnswer {
        QString Path;
        std::unique_ptr<TBaseNonWinFS> Handler;
    };
    std::optional<TContentAnswer> FContentAnswer;
    quint64 FContentLooks = 0;
};

} // namespace fileops
