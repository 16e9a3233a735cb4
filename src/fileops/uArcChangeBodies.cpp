/*
 * Each entry point here fills in the worker's names and counters, hands a change the hooks that
 * WorkerHooks builds, and passes the outcome to RaiseOnFailure. While the change runs, the hooks
 * lead back to the worker: progress moves its counters and questions go to its dialogs. The hooks
 * hold the worker by reference, so it must outlive them. A cancel or a failure leaves as
 * ENonWinFSError.
 */
#include "fileops/uArcChangeBodies.h"

#include "fileops/trdNonFS.h"
#include "fileops/uArcBaseNonWinFS.h"
#include "fileops/uArchiveChanges.h"
#include "fileops/uFileOpsTexts.h"

#include <QElapsedTimer>

#include <memory>

namespace fileops {

namespace {

constexpr HRESULT AbortChange = platform::MakeFailure(0x80004004u);
constexpr qint64 ChangeProgressIntervalMs = 100;

T7zProgressCallback WorkerProgress(TTrdNonFS &Thread)
{
    // Shared rather than held by value, so that copies of the callback keep to one display
    // interval.
    auto shown = std::make_shared<QElapsedTimer>();
    return [&Thread, shown](void *, bool Total, qint64 Value) -> HRESULT {
        // Asked before any counter moves; the failure code returned is what tells the change to
        // stop.
        if (Thread.CheckPauseAndCancel())
            return AbortChange;
        // One callback carries three kinds of report: (true, 5000) sets the total, (false, 1200)
        // the amount done, and (false, -1) counts one more finished file.
        if (Total)
            Thread.VolTotalToDo = Value;
        else if (Value < 0)
            ++Thread.NbFilesDone;
        else
            Thread.VolTotalDone = Value;
        // The timer is invalid until its first restart, so the first report shows at once. Reports
        // at 0, 40 and 100 ms update the window at 0 and 100.
        if (!shown->isValid() || shown->elapsed() >= ChangeProgressIntervalMs) {
            Thread.UpdateProgress();
            shown->restart();
        }
        return platform::S_OK;
    };
}

TArchiveChangeHooks WorkerHooks(TTrdNonFS &Thread, const QString &Password)
{
    TArchiveChangeHooks hooks;
    hooks.Password = Password;
    hooks.ProgressSender = &Thread;
    hooks.Progress = WorkerProgress(Thread);
    hooks.AskExisting = [&Thread](const QString &FileName, const QString &PackedPath, QString &NewName) {
        // A silent worker must not open a dialog: DoOverwrite alone decides.
        if (Thread.ActOnExistingDestination == aqSilent)
            return Thread.DoOverwrite ? dmmrYes : dmmrNo;
        const TDlgMessModalResult answer = Thread.DisplayMessage(msgExistingDestination, PackedPath, FileName);
        // NewName is written for a rename only; with other answers it keeps the caller's value.
        if (answer == dmmrRename)
            NewName = Thread.RenamedItemName();
        return answer;
    };
    hooks.ConfirmOverwrite = [&Thread](const QString &PackedPath) {
        const QString question =
            FileOpsText("QMOpsTrdErrCreateCollision", "%s\r\nalready exists!\r\nDo you want to overwrite?")
                .replace(QLatin1String("%s"), PackedPath);
        return Thread.DisplayMessageDirect({btYes, btNo}, dtConfirmation, question, QString()) == dmmrYes;
    };
    hooks.ConfirmReplaceArchive = [&Thread](const QString &ArchiveName) {
        // Any answer but the two kinds of yes, a rename included, counts as a refusal.
        const TDlgMessModalResult answer = Thread.DisplayMessage(msgExistingDestination, ArchiveName, QString());
        return answer == dmmrYes || answer == dmmrYesToAll;
    };
    return hooks;
}

void RaiseOnFailure(TTrdNonFS &Thread, const TArchiveChangeResult &Result)
{
    // Shows the final counters, which the display interval may have held back. The cancel is
    // tested before the result, so that the user reads the abort text and not the error the
    // interrupted change reported.
    Thread.UpdateProgress();
    if (Thread.IsCancelled())
        throw ENonWinFSError(ArcErrorCodeToText(E_EABORTED));
    if (!Result.Ok())
        throw ENonWinFSError(Result.Error);
}

} // namespace

void ThreadCreateArchives(TTrdNonFS &Thread, const TCompressionInfo &Info, const QString &Library)
{
    Thread.NbFilesToHandle = Info.OriginalItems.size();
    Thread.CurFilenameTo = Info.DestMask;
    RaiseOnFailure(Thread, CreateArchives(Info, WorkerHooks(Thread, Info.secPassWord), Library));
}

void ThreadRenameInArchive(TTrdNonFS &Thread, const QString &Archive, const QString &OldPath,
                           const QString &NewPath, const QString &Password, const QString &Library)
{
    Thread.CurFilenameFrom = OldPath;
    Thread.CurFilenameTo = NewPath;
    RaiseOnFailure(Thread, RenameInArchive(Archive, OldPath, NewPath, WorkerHooks(Thread, Password), Library));
}

void ThreadAddToArchive(TTrdNonFS &Thread, const QString &Archive, const QStringList &Sources,
                        const QString &DestFolder, bool NewFolders, const QString &Password, const QString &Library)
{
    Thread.NbFilesToHandle = Sources.size();
    // value(0) gives an empty text for an empty list, where at(0) would be out of range.
    Thread.CurFilenameFrom = Sources.value(0);
    Thread.CurFilenameTo = Archive;
    const TArchiveChangeHooks hooks = WorkerHooks(Thread, Password);
    RaiseOnFailure(Thread, NewFolders ? CreateFoldersInArchive(Archive, Sources, hooks, Library)
                                      : AddToArchive(Archive, Sources, DestFolder, hooks, Library));
}

void ThreadDeleteFromArchive(TTrdNonFS &Thread, const QString &Archive, const QStringList &ItemPaths,
                             const QString &Password, const QString &Library)
{
    Thread.NbFilesToHandle = ItemPaths.size();
    Thread.CurFilenameFrom = Archive;
    RaiseOnFailure(Thread, DeleteFromArchive(Archive, ItemPaths, WorkerHooks(Thread, Password), Library));
}

} // namespace fileops
