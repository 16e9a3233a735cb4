#pragma once

#include "fileops/trdFileOperations.h"
#include "fileops/uNonWinFSBase.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QAction;

// The workers that write into or extract from a container that is not a
// folder (an archive): one operation through one handler, or one operation
// over several archives in a row. Each reports to a progress window of its
// own and puts its handler's questions to the user there; the worker knows
// that window only through its control and the registered maker
// (fileops/uNonFSScreen.h makes it).
namespace fileops {

enum TThreadOperation { opExtract, opInsert, opRenameItems, opDeleteItems, opAddToExisting, opCreateDir };

enum TMsgReason { msgExistingDestination, msgNoDiskSpace, msgSimpleMessageOK, msgConfirmation, msgError };

// How a worker's run ended. The worker frees itself when it ends, so its
// creator keeps this and reads it instead of the worker.
struct TNonFSCompletion {
    std::atomic<bool> SingleOpIsDone{false};
    std::atomic<bool> MultiOpAreDone{false};
    std::atomic<bool> LastOperOnError{false};
    // Something was left out: the user cancelled or kept an existing file,
    // or an item was skipped.
    std::atomic<bool> Incomplete{false};
    // All of the work was done: what builds on it (a move's deletion, the
    // next step of a series) may go on.
    bool EndedWell() const { return !LastOperOnError && !Incomplete; }
};
using PNonFSCompletion = std::shared_ptr<const TNonFSCompletion>;

class TTrdNonFS : public TThreadWithDesktopAlert {
    Q_OBJECT
public:
    // Create it on the GUI thread; it frees itself when it ends. It gets
    // its GUI side from the registered maker.
    explicit TTrdNonFS(QObject *Parent = nullptr);
    ~TTrdNonFS() override;

    // Makes the GUI side of a new worker (on the GUI thread) and answers
    // the control the worker reports to and asks through.
    using TGuiSideMaker = std::function<PFileOpControl(TTrdNonFS &Worker)>;
    // The maker of the workers created from now on. A program without a
    // screen registers none: its workers then run on a bare control, where
    // every question answers Cancel (an existing file is not overwritten),
    // no password is given and progress goes nowhere.
    static void RegisterGuiSide(TGuiSideMaker Maker);
    // The window a maker made for this worker, kept until it goes.
    void SetGuiSideWindow(QObject *Window) { FGuiSideWindow = Window; }
    QObject *GuiSideWindow() const { return FGuiSideWindow; }

    // Clears the outcome, the totals, the speed memory and the names of the
    // current item.
    void Init();

    // Worker thread: a question on the progress window, by reason, about
    // Filename; the answer is stored and returned.
    TDlgMessModalResult DisplayMessage(TMsgReason MsgType, const QString &Filename, const QString &DstFolder);
    // Worker thread: whether to overwrite the existing Target with a file
    // of NewSize bytes modified at NewTime; the question shows the sizes and
    // dates of both, as the copy's does.
    TDlgMessModalResult AskOverwrite(const QString &Target, const QString &DstFolder, qint64 NewSize,
                                     const QDateTime &NewTime);
    // Worker thread: what an answer to an overwrite question does: true to
    // write the file, false to leave it; none when it was renamed (Target
    // then holds the new name, to be asked about again if taken too).
    std::optional<bool> TakeOverwriteAnswer(TDlgMessModalResult Answer, QString &Target);
    // Worker thread: whether an existing file is written over when no
    // question is asked.
    bool OverwritesSilently();
    // Worker thread: a question shown as given.
    TDlgMessModalResult DisplayMessageDirect(TBtnTypes admButtons, TDlgType admMsgType, const QString &aText,
                                             const QString &aFileToRenameIfAny);
    // Worker thread: the progress window's password question for the
    // handler's container; blocks until answered. OK puts the typed text
    // into PassWord; any other answer (also a cancel while the question is
    // open) cancels the operation.
    TDlgMessModalResult AskPassword();
    // Worker thread: the full path chosen at this worker's last Rename.
    QString RenamedItemName() const { return FControl->RenamedItemName(); }
    // Any thread: asks the handler's thread body to stop.
    void TerminateThread();
    bool IsCancelled() const { return FControl->IsCancelled(); }
    // Worker thread: waits while the operation is paused; answers whether
    // it was cancelled.
    bool CheckPauseAndCancel() { return FControl->CheckPauseAndCancel(); }
    // Worker thread: shows the totals and the current item.
    void UpdateProgress();

    PNonFSCompletion Completion() const { return FCompletion; }
    bool SingleOpIsDone() const { return FCompletion->SingleOpIsDone; }
    bool LastOperOnError() const override { return FCompletion->LastOperOnError; }
    TEndOfOperationKind EndOfOperationKind() const override;
    // The items the user chose to skip, each named with its reason.
    QStringList EndNotes() const override;
    // Worker thread: ends the operation as failed without a message (the
    // user declined, or was already told why).
    void MarkLastOperationFailed() { SetLastOperOnError(true); }

    QString PassWord;
    TThreadOperation Operation = opExtract;
    bool DoOverwrite = false;
    // Owned: freed when the operation ends.
    std::unique_ptr<TBaseNonWinFS> NonWinFSObject;
    QStringList aSrcFullPath;
    QString aContainerPath;
    QString adstFullPath;
    QString aNonFSRootDir;
    // The worker opens its handler on aContainerPath (in the folder
    // aNonFSRootDir) itself, so that reading a large archive never holds
    // the GUI thread.
    bool OpenContainerFirst = false;
    // Run on the GUI thread when the worker ends.
    QPointer<QAction> ActionToPerformAtTerminate;
    TActionOnQuestion ActOnExistingDestination = aqConfirmAll;
    // The operation's name in the window caption.
    QString sOperation;

    // Written by the handler's thread body (worker thread only).
    qint64 NbFilesToHandle = 0;
    qint64 NbFilesDone = 0;
    qint64 VolTotalDone = 0;
    qint64 VolTotalToDo = 0;
    qint64 CurFileVolToHandle = 0;
    qint64 CurFileVolDone = 0;
    QString CurFilenameFrom;
    QString CurFilenameTo;

    // The last question, for the handler's thread body.
    TMsgReason dmMsgReason = msgSimpleMessageOK;
    QString dmFilename;
    QString dmDstFolder;
    QString dmAnyMessage;
    QString dmLog;
    TDlgMessModalResult dmConfirmationAnswer = dmmrNone;
    // The items skipped on the user's answer ("<item> - <reason>"), for
    // the end alert; kept over all the archives of a run.
    QStringList SkippedItems;

protected:
    void run() override;
    // The single operation: the handler's thread body; a failure becomes
    // an error message and the error flag. The handler is freed after it.
    void ExecuteSingleOperation();
    void SetLastOperOnError(bool Value) { FCompletion->LastOperOnError = Value; }
    void SetMultiOpAreDone() { FCompletion->MultiOpAreDone = true; }

private:
    void RunHandlerOperation();

    std::shared_ptr<TNonFSCompletion> FCompletion = std::make_shared<TNonFSCompletion>();
    QPointer<QObject> FGuiSideWindow;
    PFileOpControl FControl;
};

// One archive of a multi-archive extraction; an empty path is a slot to
// skip.
struct TArcToUnarc {
    QString ArcPath;
    // The packer that accepted it.
    QString ArcHandler;
    TNonWinFSType ArcHandlerType = panels::nwtNone;
};

class TTrdMultiArc : public TTrdNonFS {
    Q_OBJECT
public:
    explicit TTrdMultiArc(QObject *Parent = nullptr);

    bool MultiOpAreDone() const { return Completion()->MultiOpAreDone; }

    // Makes the handler of a type (and packer path); none for a type no
    // handler here serves. Tests put their own in place.
    using THandlerFactory = std::function<std::unique_ptr<TBaseNonWinFS>(TNonWinFSType Type, const QString &Packer)>;
    static std::unique_ptr<TBaseNonWinFS> DefaultHandlerFactory(TNonWinFSType Type, const QString &Packer);
    THandlerFactory HandlerFactory = DefaultHandlerFactory;

    TCompressionInfo CompressionInfos;
    // Extracts each archive into a folder of its own name.
    bool CreateFolderToUnArc = false;
    QList<TArcToUnarc> ArcsToUnPack;
    // "<archive>: <reason>" for each archive that could not be extracted.
    QStringList FailedArchives;

    // The folder an archive is extracted into below BaseDir: its name
    // without extension, or that name with "[1]", "[2]", ... when taken.
    static QString FolderToUnArc(const QString &BaseDir, const QString &ArcPath);

protected:
    void run() override;

private:
    void RunInsert();
    void RunExtract(const QString &BaseDest);
    void ExtractOne(const TArcToUnarc &Arc, const QString &BaseDest);
};

} // namespace fileops
