#pragma once

#include "fileops/uFileOpControl.h"
#include "fileops/uFileWorkPool.h"
#include "fileops/uOpenFolders.h"
#include "fileops/uThreadWithDesktopAlert.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

// The worker that copies, moves, trashes, deletes or links a selection with
// our own engine: it gathers the items (folders walked, links never
// followed), checks the free space, then performs item by item. Every
// question goes through the progress window's control; pause and cancel are
// honoured between items and between blocks of data. Names are handled as
// the bytes the file system holds (see platform/FileNameCodec).
namespace fileops {

enum TOperationKind { okCopy, okMove, okRecycle, okKill, okCreateShortcut };

enum TOperationStatus { osPending, osErrorCancel, osElevate, osDone, osElevateDelSrc, osSkipped };

// aqSilent and aqConfirmOnce apply an answer given earlier "to all";
// aqConfirmAll asks every time.
enum TActionOnQuestion { aqSilent, aqConfirmOnce, aqConfirmAll };

struct TOperationItem {
    QString SrcItem;
    QString DstItem;
    qint64 Size = 0;
    TOperationStatus OperationStatus = osPending;
};

// A source that a copy or move would put onto itself, or (a folder) into
// itself or below itself. Found by device and inode, so that a link to the
// same folder or a bind mount of it is seen as what it is.
struct TSelfOverlap {
    QString Source;
    // The folder it would go into.
    QString Destination;
    // The destination folder lies in the source folder (or is it); false:
    // the destination item is the source itself.
    bool IntoItself = false;
};
// Sources go into DestFolder (which need not exist yet) under their own
// names; the first that would overlap itself, or none.
std::optional<TSelfOverlap> FindSelfOverlap(const QStringList &Sources, const QString &DestFolder);
// The same for caller-given pairs: a source followed by its destination.
std::optional<TSelfOverlap> FindSelfOverlapInPairs(const QStringList &Pairs);
// What the user is told, naming the item and the destination.
QString SelfOverlapText(const TSelfOverlap &Overlap, bool Move);

class TtrdFileOperations : public TThreadWithDesktopAlert {
    Q_OBJECT
public:
    // Control: the progress window's (TfrmFileOpProgr::Control()).
    explicit TtrdFileOperations(PFileOpControl Control, QObject *Parent = nullptr);
    ~TtrdFileOperations() override;

    // What to do, filled before start().
    TOperationKind OperationKind = okCopy;
    // Sources; in pair mode a source followed by its destination.
    QStringList ListPaths;
    bool SrcAndDstPopulatedByCaller = false;
    // The destination folder (copy, move, link).
    QString DestPath;
    // The desktop's copy service does the work instead of our engine (never
    // for links); set from the setting of the same name.
    bool UseSystemForFileOperationsForVistaUp = false;
    // The items were handed over as a drop rather than as plain paths.
    bool UseSystemClipboard = false;

    TActionOnQuestion ActOnReadOnly = aqConfirmAll;
    TActionOnQuestion ActOnSystemHidden = aqConfirmAll;
    TActionOnQuestion ActOnExistingDestination = aqConfirmAll;
    TActionOnQuestion ActOnNoDiskSpace = aqConfirmAll;
    TActionOnQuestion ActOnCannotDelete = aqConfirmAll;
    TActionOnQuestion ActOnDirNotEmpty = aqConfirmAll;
    TActionOnQuestion ActOnCannotReadFile = aqConfirmAll;
    // Trashing an item that no trash can take deletes it for good.
    TActionOnQuestion ActOnNukeOnDelete = aqConfirmAll;

    // Free bytes of the file system holding a folder; none when unknown
    // (the check is then skipped). statvfs by default.
    std::function<std::optional<qint64>(const QString &Folder)> FreeSpaceProvider;
    // Called after each block of data written to a file, with the source and
    // the bytes of it done so far, on the thread that wrote it: the worker,
    // or one of the FileThreads for a small file of a copy of many.
    std::function<void(const QString &Source, qint64 Done)> OnBlockCopied;
    // Called on the worker once a file's copy is complete and in place,
    // before a move deletes its source.
    std::function<void(const QString &Source)> OnFileCopied;

    // The rest of the work of an elevated copy: CmdFile is performed in
    // place of the selection.
    bool UseCmdFile = false;
    QString CmdFile;
    // Starts the elevated copy of the program and answers its exit code
    // (126 or 127: not authorised or dismissed; negative: not started).
    // pkexec by default.
    std::function<int(const QStringList &Arguments)> ElevationLauncher;
    // Passed on to the elevated copy: the main instance's socket name and
    // the current skin.
    QString MainInstanceId;
    QString SkinName;

    // Threads that copy small files of a copy of many items, or delete the
    // files of a tree, beside the operation's own; 0 keeps all the work on
    // the operation's thread.
    int FileThreads = 4;

    // The work list, as gathered and as each item ended.
    QList<TOperationItem> arrFileList;
    // Set when the engine ended, also after a failure or a cancel.
    bool EveryOpAreDone = false;

    // The whole job on the calling thread (run() calls it).
    void Execute();

    TEndOfOperationKind EndOfOperationKind() const override;
    // Cancelled, failed, or an item was left incomplete.
    bool LastOperOnError() const override { return FCancelled || !FProblems.isEmpty(); }
    QStringList EndNotes() const override { return FProblems + FSkippedNotes; }
    qsizetype SkippedItems() const override { return FSkipped; }

protected:
    void run() override;

private:
    void PerformWithSystemFileOperation();
    void PerformByShellDrop();
    void PerformWithOwnEngine();
    // Gathering
    bool RefusedAsSelfOverlap();
    void AddRoots();
    // An entry of a side of the operation, reached through its open
    // folders, links not followed.
    bool SourceStat(const QString &Path, struct stat &St);
    void RemoveLeftoversOnce(const QString &Folder, int Fd);
    bool DestinationStat(const QString &Path, struct stat &St);
    enum class TDestinationState { Ready, Refused, Elevate };
    TDestinationState CheckDestination();
    void FastPasses();
    void GatherItems();
    void GatherFolder(const QString &Folder, const QString &DestFolder);
    bool ConfirmNonEmptyFolder(const QString &Folder);
    bool CheckFreeSpace();
    void PerformItems();
    // How an item ended for the loop over the items.
    enum class TItemEnd { Next, Stop, HandedOver };
    TItemEnd PerformItem(qsizetype Index, const struct stat *Known);
    bool HandToPool(TFileWorkPool &Pool, qsizetype Index, const struct stat &St, const QByteArray &SourceName);
    bool MadeFolderQuietly(const QString &Folder);
    void TakePoolResults(TFileWorkPool &Pool);
    TItemEnd FinishPoolWork(TFileWorkPool &Pool);
    TOperationStatus PerformFolderItem(int Index, const struct stat &Source);
    TOperationStatus PerformFileItem(const TOperationItem &Item, const struct stat *Known);
    void RemoveCollectedFolders();
    TOperationStatus RemoveEmptySourceFolder(const QString &Folder);
    void PerformFromCommandFile(const QString &Path);
    void RunElevatedWithCommandFile();

    // Item actions
    TOperationStatus CopyItem(const QString &Source, const QString &Destination, bool ForMove,
                              const struct stat *Known = nullptr);
    TOperationStatus CopyFileByBlocks(const QString &Source, const QString &Destination, const struct stat &SrcStat,
                                      bool Overwrite, bool Flush);
    qint64 CopyData(int In, int Out, const QString &Source, const struct stat &SrcStat, qint64 &End, int &ReadError,
                    int &WriteError);
    TOperationStatus AskCannotRead(const QString &Source, const QString &Reason, qint64 Size);
    TDlgMessModalResult AskSourceChanging(const QString &Source);
    void NoteKeptAsRead(const QString &Source, const QString &Destination);
    TOperationStatus AskCreateFileFailed(const QString &Destination, int Error, qint64 Size);
    TOperationStatus CopyLink(const QString &Source, const QString &Destination, bool Overwrite);
    TOperationStatus MoveItem(const QString &Source, const QString &Destination, bool Fast);
    TOperationStatus RecycleItem(const QString &Path, bool Fast);
    TOperationStatus KillInPlaceOfTrash(const QString &Path, const QString &Volume);
    TOperationStatus KillItem(const QString &Path, bool Counting);
    // Parent: the path of the folder open as ParentFd.
    TOperationStatus KillTree(int ParentFd, const QString &Parent, const QByteArray &Name);
    class TKillWalk;
    struct TKillFolder;
    TOperationStatus KillTreeOnPool(int ParentFd, const QString &Parent, const QByteArray &Name);
    TOperationStatus WalkToKill(TKillWalk &Walk, const PFolderFd &ParentFd, const QString &Parent,
                                const QByteArray &Name, const std::shared_ptr<TKillFolder> &ParentFolder);
    TOperationStatus SettleKillSteps(TKillWalk &Walk, std::size_t Keep);
    TOperationStatus KillStepEnded(TKillWalk &Walk, TOperationStatus Status,
                                   const std::shared_ptr<TKillFolder> &Holder);
    bool GoesOnWithoutAsking(int FolderFd, const QByteArray &Name);
    TOperationStatus KillEntry(int ParentFd, const QString &Parent, const QByteArray &Name, bool IsFolder,
                               bool Counting, const struct stat *Known = nullptr);
    bool ConfirmEntryAttributes(int ParentFd, const QString &Parent, const QByteArray &Name,
                                const struct stat *Known);
    void CreateLinkItem(const QString &Target);
    bool ConfirmSourceAttributes(const QString &Path, const struct stat &St);
    // The destination is in the way: overwrite (true), or a final status.
    std::optional<TOperationStatus> ResolveCollision(const struct stat &Source, QString &Destination, bool &Overwrite);
    // 1 there or made, 2 cancel, 10 made under the name the user chose
    // (Path), 12 try elevated.
    int EnsureDestinationFolder(const QString &Folder, QString &Path);
    TOperationStatus SkipItem(qint64 Size);

    // Questions and progress
    TDlgMessModalResult AskUser(TBtnTypes Buttons, TDlgType Type, const QString &Text,
                                const QString &FileToRename = QString(),
                                std::optional<TBtnType> DefaultButton = std::nullopt);
    void ItemDone(qint64 Size);
    // At most every few milliseconds unless forced.
    void UpdateProgress(bool Force = false);
    bool ProgressDue() const;
    void Cancel();
    bool Cancelled();

    // From this many items on, a copy or deletion uses FileThreads.
    static constexpr qsizetype ManyItems = 64;
    // A source written to while it is copied is copied this many times
    // before the user is asked.
    static constexpr int MaxCopyAttempts = 3;

    PFileOpControl FControl;
    bool FCancelled = false;
    // What the end of the operation must tell: items left incomplete.
    QStringList FProblems;
    // The items skipped, and the first of them by name.
    qsizetype FSkipped = 0;
    QStringList FSkippedNotes;
    // The source as the last file copied holds it, and where it went.
    struct stat FCopiedSource {};
    QString FCopyDestination;
    // Copied folders and their source times, set once their contents are in.
    QList<std::pair<QString, struct timespec>> FFolderTimes;
    // Copied folders whose mode is set once their contents are in.
    QList<std::pair<QString, mode_t>> FFolderModes;
    // Items the pool did not copy, for the operation to do again.
    QList<qsizetype> FNotCopied;
    // The source folders a move empties, with where they went.
    QList<TOperationItem> arrDirListToDel;
    qint64 NbTotFiles = 0;
    qint64 NbDoneFiles = 0;
    qint64 VolDone = 0;
    qint64 VolTotal = 0;
    qint64 CurrentFileSize = 1;
    qint64 CurrentFileProgress = 0;
    QString FichierSrcEnCours;
    QString FichierDstEnCours;
    QString FEnsuredFolder;
    // Folders this operation made: only its own items are in them.
    QSet<QString> FMadeFolders;
    // Folders cleared of what killed copies left.
    QSet<QString> FLeftoversChecked;
    // What is left free in FEnsuredFolder by our estimate, read again only
    // when a file would not fit.
    std::optional<qint64> FFreeSpaceLeft;
    // The largest file this process may write, read once per operation.
    qint64 FFileSizeLimit = std::numeric_limits<qint64>::max();
    std::chrono::steady_clock::time_point FLastReport;
    // Both sides of the operation; their folders below the roots are never
    // reached through a link.
    std::unique_ptr<TOpenFolders> FSources;
    std::unique_ptr<TOpenFolders> FDestinations;
    class TOpenFolder;
    std::unique_ptr<TOpenFolder> FSourceFolder;
    std::unique_ptr<TOpenFolder> FDestinationFolder;
    // The folder the pool copies into, and what is left free there by our
    // estimate.
    std::unique_ptr<TOpenFolder> FPoolTarget;
    std::optional<qint64> FPoolFreeSpaceLeft;
};

} // namespace fileops
