/*
 * Runs work on archives and other containers on a worker thread, through a handler object that
 * does the actual reading and writing. The caller fills in the operation, the paths and the
 * handler; ExecuteSingleOperation then calls the handler method for that operation, turns
 * exceptions into an error message and drops the handler. Handlers get the worker itself, so that
 * they can ask about overwriting or passwords and report progress through it, and these calls all
 * go to the shared FControl. The multi-archive worker builds on this: it makes a new handler for
 * each archive, resets the per-archive state and gathers the failures into one final result.
 */
#include "fileops/trdNonFS.h"

#include "fileops/uFileOpsTexts.h"
#include "fileops/uArcWCXNonWinFS.h"
#include "fileops/uNonWinFS.h"
#include "platform/RawFile.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <exception>
#include <sys/stat.h>

namespace fileops {

namespace {

// The language texts carry one "%s" for the file.
QString WithFile(const QString &Text, const QString &File)
{
    QString filled = Text;
    // Only the first "%s" is replaced, so a text with several is filled by calling this once per
    // value, in order. A text without one comes back unchanged.
    const qsizetype at = filled.indexOf(QLatin1String("%s"));
    return at < 0 ? filled : filled.replace(at, 2, File);
}

struct TMessageLayout {
    TDlgType Type;
    QString Text;
    TBtnTypes Buttons;
};

// Filename goes into the two texts about a destination file, while the other reasons show
// AnyMessage as it is. HasLog adds the View Log button, and only for the information and error
// layouts.
TMessageLayout LayoutOf(TMsgReason Reason, const QString &Filename, const QString &AnyMessage, bool HasLog)
{
    switch (Reason) {
    case msgExistingDestination:
        return {dtConfirmation,
                WithFile(FileOpsText("QMOpsTrdErrCreateCollision",
                                     "%s\r\nalready exists!\r\nDo you want to overwrite?"),
                         Filename),
                {btYes, btNo, btCancel, btNoToAll, btYesToAll, btRename}};
    case msgNoDiskSpace:
        return {dtError,
                WithFile(FileOpsText("QMOpsTrdErrFileDiskFullHint",
                                     "%s\r\ncannot be written: the destination disk is full."),
                         Filename),
                {btOK, btCancel, btRetry, btIgnore, btIgnoreAll}};
    case msgSimpleMessageOK:
        return {dtInformation, AnyMessage, HasLog ? TBtnTypes{btOK, btViewLog} : TBtnTypes{btOK}};
    case msgConfirmation: return {dtConfirmation, AnyMessage, {btYes, btNo}};
    case msgError:
        return {dtError, AnyMessage, HasLog ? TBtnTypes{btOK, btCancel, btViewLog} : TBtnTypes{btOK, btCancel}};
    }
    // Reached only by a value outside the cases above; it still gives a question that can be
    // answered.
    return {dtError, AnyMessage, {btOK}};
}

// What Rename proposes for a local file that is there already: a free name
// beside it, so that taking the proposal never lands on the taken one.
QString ProposedName(TMsgReason Reason, const QString &Filename)
{
    // Only an absolute path that exists is changed. A name without a leading slash, such as one
    // inside a container, is not looked up on the local disk.
    if (Reason != msgExistingDestination || !Filename.startsWith(u'/') || !platform::PathExists(Filename))
        return Filename;
    // With no free name to offer, the taken one is proposed and the user has to edit it.
    const QString free = platform::FreeName(Filename);
    return free.isEmpty() ? Filename : free;
}

QString UnsupportedPluginText()
{
    return FileOpsText("QMErrNonFSPluginUnsupported", "Plugin defined in Quillenmark's settings is not supported");
}

// A static inside a function is built on first use, so registering works whatever the order in
// which other static objects are initialised.
TTrdNonFS::TGuiSideMaker &RegisteredGuiSide()
{
    static TTrdNonFS::TGuiSideMaker Maker;
    return Maker;
}

PFileOpControl MakeGuiSide(TTrdNonFS &Worker)
{
    const TTrdNonFS::TGuiSideMaker &maker = RegisteredGuiSide();
    // Without a registered maker the worker still gets a control, so the rest of the code uses
    // FControl without checking for a window.
    return maker ? maker(Worker) : TFileOpControl::Create();
}

} // namespace

// Affects only workers constructed afterwards, since each one takes its control in its
// constructor.
void TTrdNonFS::RegisterGuiSide(TGuiSideMaker Maker)
{
    RegisteredGuiSide() = std::move(Maker);
}

// The maker receives a worker that is still being constructed: it may keep the reference, but a
// virtual call on it would not reach a derived class yet.
TTrdNonFS::TTrdNonFS(QObject *Parent)
    : TThreadWithDesktopAlert(Parent)
    , FControl(MakeGuiSide(*this))
{
    FreeOnTerminate = true;
    // Cancel and wait reach the worker through its control, window or not.
    BindControl(FControl);
}

TTrdNonFS::~TTrdNonFS()
{
    // run() uses the members below until it returns.
    CancelAndWait();
    // ExecuteSingleOperation drops the handler when it ends, so one is left here when it was set
    // but never used, for instance when the worker was not started.
    if (NonWinFSObject)
        NonWinFSObject->CloseNonWinFS();
}

// Clears what belongs to one operation. The overwrite answer, SkippedItems and the Incomplete flag
// are left alone, so over several archives an answer given "to all" stays in force and skipped
// items add up. PassWord is cleared too, so a caller that still needs it must put it back.
void TTrdNonFS::Init()
{
    FCompletion->SingleOpIsDone = false;
    FCompletion->LastOperOnError = false;
    NbFilesToHandle = 0;
    NbFilesDone = 0;
    VolTotalDone = 0;
    VolTotalToDo = 0;
    CurFileVolToHandle = 0;
    CurFileVolDone = 0;
    CurFilenameFrom.clear();
    CurFilenameTo.clear();
    dmFilename.clear();
    dmDstFolder.clear();
    dmAnyMessage.clear();
    dmLog.clear();
    PassWord.clear();
}

TEndOfOperationKind TTrdNonFS::EndOfOperationKind() const
{
    switch (Operation) {
    case opExtract: return eokExtract;
    case opInsert:
    case opAddToExisting: return eokInsert;
    case opRenameItems: return eokRename;
    case opDeleteItems: return eokKill;
    case opCreateDir: return eokCreateDir;
    }
    return eokOther;
}

QStringList TTrdNonFS::EndNotes() const
{
    QStringList notes;
    for (const QString &item : SkippedItems)
        notes.append(FileOpsText("QMArcSkippedItem", "Not extracted: %1").arg(item));
    return notes;
}

// The texts for msgSimpleMessageOK, msgConfirmation and msgError come from dmAnyMessage, which
// must be set before the call. The answer is also kept in dmConfirmationAnswer.
TDlgMessModalResult TTrdNonFS::DisplayMessage(TMsgReason MsgType, const QString &Filename, const QString &DstFolder)
{
    dmMsgReason = MsgType;
    dmFilename = Filename;
    dmDstFolder = DstFolder;
    const TMessageLayout layout = LayoutOf(MsgType, Filename, dmAnyMessage, !dmLog.isEmpty());
    // A plain confirmation renames nothing.
    const QString fileToRename = MsgType == msgConfirmation ? QString() : ProposedName(MsgType, Filename);
    dmConfirmationAnswer = FControl->Ask({layout.Buttons, layout.Type, layout.Text, fileToRename, dmLog, QString()});
    return dmConfirmationAnswer;
}

// Asks the same question as DisplayMessage does for an existing destination, but adds size and
// time of both files when the existing one can be read. If it cannot, the question is asked
// without them.
TDlgMessModalResult TTrdNonFS::AskOverwrite(const QString &Target, const QString &DstFolder, qint64 NewSize,
                                            const QDateTime &NewTime)
{
    dmMsgReason = msgExistingDestination;
    dmFilename = Target;
    dmDstFolder = DstFolder;
    TMessageLayout layout = LayoutOf(msgExistingDestination, Target, QString(), false);
    struct stat existing {};
    if (platform::StatPath(Target, existing)) {
        const QLocale locale;
        const auto size = [&](qint64 Bytes) {
            return WithFile(FileOpsText("QMOpsTrdBytes", "%s bytes"), locale.toString(Bytes));
        };
        const auto time = [](const QDateTime &Time) {
            return Time.isValid() ? Time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
        };
        QString facts = FileOpsText("QMOpsTrdCollisionFiles",
                                    "Existing file: %s, modified %s\r\nReplacing file: %s, modified %s");
        // The order must match the placeholders: existing size and time, then new size and time.
        // An unknown time gives an empty text but still uses up its "%s", so the later values stay
        // in place.
        for (const QString &fact : {size(existing.st_size), time(QDateTime::fromSecsSinceEpoch(existing.st_mtim.tv_sec)),
                                    size(NewSize), time(NewTime)})
            facts = WithFile(facts, fact);
        layout.Text += QStringLiteral("\r\n\r\n") + facts;
    }
    dmConfirmationAnswer = FControl->Ask(
        {layout.Buttons, layout.Type, layout.Text, ProposedName(msgExistingDestination, Target), dmLog, QString()});
    return dmConfirmationAnswer;
}

// True means overwrite and false means leave the existing file. No value means that Target now
// holds the name the user chose, which the caller has to check again because it may be taken as
// well.
std::optional<bool> TTrdNonFS::TakeOverwriteAnswer(TDlgMessModalResult Answer, QString &Target)
{
    switch (Answer) {
    case dmmrYes: return true;
    case dmmrYesToAll:
        ActOnExistingDestination = aqSilent;
        DoOverwrite = true;
        return true;
    case dmmrRename:
        // Rename without a name counts as a refusal: the item is not written and the operation is
        // marked incomplete.
        if (RenamedItemName().isEmpty())
            break;
        Target = RenamedItemName();
        return std::nullopt;
    case dmmrCancel: TerminateThread(); break;
    // DoOverwrite is not touched here; OverwritesSilently answers later collisions from its
    // current value.
    case dmmrNoToAll: ActOnExistingDestination = aqSilent; break;
    default: break;
    }
    // The existing file stays: this item was not written.
    FCompletion->Incomplete = true;
    return false;
}

// Answers from the earlier "to all" reply without asking. Each refusal marks the operation
// incomplete, as a refusal given in the dialog does.
bool TTrdNonFS::OverwritesSilently()
{
    if (!DoOverwrite)
        FCompletion->Incomplete = true;
    return DoOverwrite;
}

TDlgMessModalResult TTrdNonFS::DisplayMessageDirect(TBtnTypes admButtons, TDlgType admMsgType, const QString &aText,
                                                    const QString &aFileToRenameIfAny)
{
    dmAnyMessage = aText;
    dmFilename = aFileToRenameIfAny;
    dmConfirmationAnswer = FControl->Ask({admButtons, admMsgType, aText, aFileToRenameIfAny, dmLog, QString()});
    return dmConfirmationAnswer;
}

// Stores the password in PassWord for the handler to use. Declining cancels the whole operation,
// not just the current file.
TDlgMessModalResult TTrdNonFS::AskPassword()
{
    // The handler knows which file it is working on; without one the container path is shown
    // instead.
    const QString container = NonWinFSObject ? NonWinFSObject->CurrentFileDealingWith : aContainerPath;
    const std::optional<QString> given = FControl->AskPassword(container);
    dmConfirmationAnswer = given ? dmmrOK : dmmrCancel;
    if (given)
        PassWord = *given;
    else
        TerminateThread();
    return dmConfirmationAnswer;
}

void TTrdNonFS::TerminateThread()
{
    FControl->RequestCancel();
}

// Sends a full snapshot of the counters, so callers update the members first and then call this.
// The raised total is kept in the member: 0 becomes 1 until Init or the handler sets it again.
void TTrdNonFS::UpdateProgress()
{
    // An operation of nothing still shows one item, as it does one thing.
    NbFilesToHandle = qMax<qint64>(NbFilesToHandle, 1);
    TFileOpProgressState state;
    state.NbTotFiles = NbFilesToHandle;
    state.NbDoneFiles = NbFilesDone;
    state.VolTotal = VolTotalToDo;
    state.VolDone = VolTotalDone;
    state.CurrentFileSize = CurFileVolToHandle;
    state.CurrentFileProgress = CurFileVolDone;
    state.Operation = sOperation;
    state.SourceLine = FileOpsText("QMOpsTrdDlgFrom", "From: %1").arg(CurFilenameFrom);
    state.DestinationLine = FileOpsText("QMOpsTrdDlgTo", "To: %1").arg(CurFilenameTo);
    FControl->ReportProgress(state);
}

void TTrdNonFS::run()
{
    ExecuteSingleOperation();
}

// Exceptions from the handler are not caught here; ExecuteSingleOperation turns them into the
// failure text. NonWinFSObject must be set.
void TTrdNonFS::RunHandlerOperation()
{
    TBaseNonWinFS &handler = *NonWinFSObject;
    if (OpenContainerFirst) {
        handler.OpenNonWinFS(aContainerPath);
        handler.SetPath(aNonFSRootDir);
    }
    switch (Operation) {
    case opExtract: handler.ThreadGetFiles(*this, aSrcFullPath, aContainerPath, adstFullPath, aNonFSRootDir); break;
    case opInsert: handler.ThreadPutFiles(*this, aSrcFullPath, aContainerPath, adstFullPath); break;
    // A rename takes only the first source; an empty list gives an empty name rather than an
    // out-of-range access.
    case opRenameItems: handler.ThreadRenameItem(*this, aSrcFullPath.value(0), adstFullPath); break;
    case opDeleteItems: handler.ThreadDeleteItems(*this, aSrcFullPath); break;
    case opAddToExisting: handler.ThreadAddItems(*this, aSrcFullPath, false); break;
    // The same call as for adding items; the last argument is what makes it create folders.
    case opCreateDir: handler.ThreadAddItems(*this, aSrcFullPath, true); break;
    }
}

void TTrdNonFS::ExecuteSingleOperation()
{
    UpdateProgress();
    QString failure;
    if (!NonWinFSObject) {
        failure = UnsupportedPluginText();
    } else {
        try {
            RunHandlerOperation();
        } catch (const ENonWinFSError &e) {
            failure = e.Text();
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
    }
    // Dropped before the error is shown, so the handler does not live on while the dialog waits.
    // The next operation needs a new one.
    NonWinFSObject.reset();
    // Cancelled or skipped work is incomplete but not an error; LastOperOnError is set below only
    // for a failure.
    if (IsCancelled() || !SkippedItems.isEmpty())
        FCompletion->Incomplete = true;
    if (!failure.isEmpty()) {
        dmAnyMessage = failure;
        SetLastOperOnError(true);
        DisplayMessage(msgError, dmFilename, dmDstFolder);
    }
    // Set last, after any error message has been answered.
    FCompletion->SingleOpIsDone = true;
}

TTrdMultiArc::TTrdMultiArc(QObject *Parent)
    : TTrdNonFS(Parent)
{
}

// Returns null for other types, which the callers report as an unsupported plugin. The second
// argument is ignored here; ExtractOne passes the plugin path to the handler afterwards.
std::unique_ptr<TBaseNonWinFS> TTrdMultiArc::DefaultHandlerFactory(TNonWinFSType Type, const QString &)
{
    if (Type == panels::nwtARCQMX)
        return std::make_unique<TArcSevenZipNonWinFS>();
    if (Type == panels::nwtARCWCX)
        return std::make_unique<TArcWCXNonWinFS>();
    return nullptr;
}

// Drops only the last extension, then counts up until the name is free. For a.tar.gz in /out the
// folder is /out/a.tar; if that and /out/a.tar[1] exist, it is /out/a.tar[2].
QString TTrdMultiArc::FolderToUnArc(const QString &BaseDir, const QString &ArcPath)
{
    const QString stem = QDir(BaseDir).filePath(QFileInfo(ArcPath).completeBaseName());
    QString folder = stem;
    for (int n = 1; platform::PathExists(folder); ++n)
        folder = stem + u'[' + QString::number(n) + u']';
    return folder;
}

void TTrdMultiArc::run()
{
    if (IsCancelled()) {
        SetMultiOpAreDone();
        return;
    }
    // A file as destination stands for its folder.
    struct stat dest {};
    // An existing file /out/x.txt gives /out. A path that does not exist is kept as it is.
    const QString baseDest = platform::StatPath(adstFullPath, dest) && !S_ISDIR(dest.st_mode)
                                 ? QFileInfo(adstFullPath).absolutePath()
                                 : adstFullPath;
    // Reset once per run and not per archive, so "to all" covers the remaining archives too.
    ActOnExistingDestination = aqConfirmAll;
    if (Operation == opInsert)
        RunInsert();
    else if (Operation == opExtract)
        RunExtract(baseDest);
    SetMultiOpAreDone();
}

void TTrdMultiArc::RunInsert()
{
    const TNonWinFSType type = CompressionInfos.ArcType;
    if (type == panels::nwtARCWCX || type == panels::nwtARCQMX)
        NonWinFSObject = HandlerFactory(type, QString());
    if (!NonWinFSObject) {
        dmAnyMessage = UnsupportedPluginText();
        DisplayMessageDirect({btOK}, dtError, dmAnyMessage, QString());
        SetLastOperOnError(true);
        return;
    }
    adstFullPath = CompressionInfos.DestMask;
    ExecuteSingleOperation();
}

void TTrdMultiArc::RunExtract(const QString &BaseDest)
{
    // Each archive starts with a clear error flag; a failed one must still
    // make the whole run end in error.
    bool anyFailed = false;
    // Init clears PassWord, so the caller's password is put back for each archive. One typed in
    // for an archive is therefore not carried over to the next.
    const QString password = PassWord;
    for (const TArcToUnarc &arc : std::as_const(ArcsToUnPack)) {
        if (IsCancelled())
            break;
        if (arc.ArcPath.isEmpty())
            continue;
        Init();
        PassWord = password;
        ExtractOne(arc, BaseDest);
        anyFailed = anyFailed || LastOperOnError();
    }
    SetLastOperOnError(anyFailed);
}

void TTrdMultiArc::ExtractOne(const TArcToUnarc &Arc, const QString &BaseDest)
{
    // Records the failure without a dialog, so the loop goes on with the next archive.
    // ExecuteSingleOperation shows its own errors before they are recorded here.
    const auto fail = [&](const QString &Reason) {
        FailedArchives.append(Arc.ArcPath + QLatin1String(": ") + Reason);
        qWarning("Archive not extracted: %s: %s", qUtf8Printable(Arc.ArcPath), qUtf8Printable(Reason));
        SetLastOperOnError(true);
    };
    if (Arc.ArcHandlerType != panels::nwtARCWCX && Arc.ArcHandlerType != panels::nwtARCQMX)
        return;
    NonWinFSObject = HandlerFactory(Arc.ArcHandlerType, Arc.ArcHandler);
    if (!NonWinFSObject) {
        fail(UnsupportedPluginText());
        return;
    }
    NonWinFSObject->SetNonFSPIPath(Arc.ArcHandler);
    adstFullPath = BaseDest;
    if (CreateFolderToUnArc) {
        adstFullPath = FolderToUnArc(BaseDest, Arc.ArcPath);
        if (!platform::MakeFolderPath(adstFullPath)) {
            NonWinFSObject.reset();
            fail(FileOpsText("QMOpsTrdErrCreateDstDir", "The destination folder cannot be created: %1")
                     .arg(adstFullPath));
            return;
        }
    }
    try {
        // Set before opening, so that it is available to the handler while it opens the archive.
        NonWinFSObject->Password = PassWord;
        NonWinFSObject->OpenNonWinFS(Arc.ArcPath);
    } catch (const std::exception &e) {
        NonWinFSObject.reset();
        fail(QString::fromUtf8(e.what()));
        return;
    }
    // Selection and root folder are emptied so that nothing left from the caller limits or shifts
    // what is extracted from this archive.
    aSrcFullPath.clear();
    aContainerPath = Arc.ArcPath;
    aNonFSRootDir.clear();
    ExecuteSingleOperation();
    // dmAnyMessage still holds the failure text that ExecuteSingleOperation put there.
    if (LastOperOnError())
        fail(dmAnyMessage);
}

} // namespace fileops
