#include "fileops/uCrossPanelOps.h"

#include "fileops/frmLVNonFSModelFTP.h"
#include "fileops/uArchiveChanges.h"
#include "fileops/uFileOpsTexts.h"
#include "fileops/uNonFSFolderList.h"
#include "foundation/libMsgDlgFcts.h"
#include "foundation/libQMPIDLFcts.h"
#include "panels/frmLVControler.h"
#include "platform/FolderEntries.h"
#include "platform/RawFile.h"

#include <QApplication>
#include <QDir>
#include <QPointer>

#include <functional>
#include <memory>
#include <stdexcept>

namespace fileops {

QString QMOpsMngrUnarcNonFS2FS = FileOpsText(
    "QMOpsMngrUnarcNonFS2FS", "Quillenmark will extract the selected items and unarchive them in\r\n%s\r\n\r\nContinue?");
QString QMOpsMngrErrTmpArcFailed =
    FileOpsText("QMOpsMngrErrTmpArcFailed", "The creation of the temporary archive has failed.");
QString QMOpsMngrMoveKeepsArchive =
    FileOpsText("QMOpsMngrMoveKeepsArchive", "The items were copied. The source cannot delete them: it keeps them.");
QString QMOpsMngrCopyFS2NonFS = FileOpsText("QMOpsMngrCopyFS2NonFS", "Copy the selected items in\r\n%s");
QString QMOpsMngrNoMove2NonFS = FileOpsText(
    "QMOpsMngrNoMove2NonFS", "You asked to move items.\r\nQuillenmark doesn't accept moves to this kind of "
                             "destination.\r\nDo you want to copy instead of move?\r\nThe destination is %s");
QString QMOpsMngrArcFS2NonFS = FileOpsText(
    "QMOpsMngrArcFS2NonFS",
    "Quillenmark will create an archive with the selected items\r\nand copy the resulting archive in\r\n%s\r\n\r\n"
    "Continue?");
QString QMOpsMngrUnarcFS2NonFS = FileOpsText(
    "QMOpsMngrUnarcFS2NonFS",
    "Quillenmark will unarchive the selected items and copy the output in\r\n%s\r\n\r\nContinue?");
QString QMOpsMngrArcNonFS2FS = FileOpsText(
    "QMOpsMngrArcNonFS2FS",
    "Quillenmark will extract the selected items and create a new archive in\r\n%s\r\n\r\nContinue?");
QString QMOpsMngrCopyNonFS2NonFS = FileOpsText(
    "QMOpsMngrCopyNonFS2NonFS", "Quillenmark will extract the selected items and copy them into\r\n%s\r\n\r\nContinue?");
QString QMOpsMngrArcNonFS2NonFS =
    FileOpsText("QMOpsMngrArcNonFS2NonFS", "Quillenmark will extract the selected items and create a new archive.\r\n"
                                           "The resulting archive will be copied in\r\n%s\r\n\r\nContinue?");
QString QMOpsMngrUnarcNonFS2NonFS =
    FileOpsText("QMOpsMngrUnarcNonFS2NonFS", "Quillenmark will extract the selected item then unarchive them\r\n"
                                             "Then it will copy the output in\r\n%s\r\n\r\nContinue?");

namespace {

using foundation::TOperationBetweenFrames;
using panels::TFrmLVControler;

bool ShowsFolder(const TFrmLVControler &Panel)
{
    return Panel.ModelInUse() && Panel.ModelInUse()->IsWindowsFS();
}

void ShowError(const QString &Text)
{
    foundation::AppMessageBox(Text, foundation::MB_OK | foundation::MB_ICONERROR);
}

bool Refuse(const QString &Text)
{
    foundation::ShowTaskMessage(Text, false);
    return false;
}

bool BeepOnly()
{
    QApplication::beep();
    return false;
}

QString WithTarget(const QString &Text, const TFrmLVControler &Target)
{
    return QString(Text).replace(QLatin1String("%s"), Target.Path());
}

// Yes/No when the source is a folder; everything but No goes on.
bool AskYesNo(const QString &Text, const TFrmLVControler &Target)
{
    return foundation::AppMessageBox(WithTarget(Text, Target), foundation::MB_YESNO | foundation::MB_ICONQUESTION) !=
           foundation::mrNo;
}

// OK/Cancel when the source is an archive; only OK goes on.
bool AskOkCancel(const QString &Text, const TFrmLVControler &Target)
{
    return foundation::AppMessageBox(WithTarget(Text, Target),
                                     foundation::MB_OKCANCEL | foundation::MB_ICONQUESTION) == foundation::mrOk;
}

// Whether the panel's location takes new items: asked before any question,
// so that nothing is staged for a target that refuses it.
bool TakesItems(TFrmLVControler &Target)
{
    bool renamable = false, movable = false, copiable = false, recyclable = false, deletable = false,
         takes = false;
    Target.GetItemCapabilities(0, renamable, movable, copiable, recyclable, deletable, takes);
    if (!takes)
        ShowError(QMErrNonFSReadOnly);
    return takes;
}

// Whether the source panel could delete its focused item.
bool SourceCanDelete(TFrmLVControler &Source)
{
    bool renamable = false, movable = false, copiable = false, recyclable = false, deletable = false,
         parent = false;
    Source.GetItemCapabilities(Source.GetFocusedItemIndex(), renamable, movable, copiable, recyclable, deletable,
                               parent);
    return deletable;
}

// A numbered folder of the private temporary folder for one dispatch; it
// goes with this object, whatever happened.
class TStaging {
public:
    TStaging()
        : FFolder(foundation::CreateUniqueTempFolder())
        , FList(foundation::PathToPIDL(FFolder))
    {
        if (!Valid())
            ShowError(QMOpsMngrErrTmpFolderFailed);
    }
    ~TStaging()
    {
        if (Valid())
            platform::RemoveFolderTree(FFolder);
    }
    TStaging(const TStaging &) = delete;
    TStaging &operator=(const TStaging &) = delete;

    bool Valid() const { return FList && QDir(FFolder) != QDir(foundation::GetAppTempFolder()); }
    PCItemIDList List() const { return FList.get(); }
    // The top-level entries, folders first; the hidden ones when the source
    // panel shows them.
    QStringList Content(bool ShowHidden) const
    {
        return platform::FolderEntryPaths(FFolder, ShowHidden);
    }
    void RemoveEntries(const QStringList &Entries) const
    {
        for (const QString &entry : Entries)
            if (platform::IsFolderPath(entry) && !platform::IsLinkPath(entry))
                platform::RemoveFolderTree(entry);
            else
                platform::RemoveFilePath(entry);
    }

private:
    QString FFolder;
    platform::UniqueIDList FList;
};

using TStagingRef = std::shared_ptr<const TStaging>;
using TNextStep = std::function<void(const QStringList &Entries)>;

// The end notice of a step of a series: the next step, run once the step's
// work has ended well. It holds the staging folder until then; a step that
// fails drops it, and the folder goes.
panels::TNotifyEvent Then(std::function<void()> Next)
{
    return [Next = std::move(Next)](QObject *) {
        // Run from the event loop, which no exception may reach.
        try {
            Next();
        } catch (const std::exception &error) {
            ShowError(QString::fromUtf8(error.what()));
        }
    };
}

// Holds the staging folder until the last step's work has ended.
panels::TNotifyEvent KeepUntilEnd(const TStagingRef &Staging)
{
    return [Staging](QObject *) {};
}

// What a step made in the staging folder, to Next; nothing made is told.
std::function<void()> WithContent(const TStagingRef &Staging, bool ShowHidden, const QString &Failure, TNextStep Next)
{
    return [Staging, ShowHidden, Failure, Next = std::move(Next)] {
        const QStringList made = Staging->Content(ShowHidden);
        if (made.isEmpty())
            ShowError(Failure);
        else
            Next(made);
    };
}

// The source's selection extracted into the staging folder; Next gets its
// entries once the extraction has ended.
bool ExtractToStaging(TFrmLVControler &Source, const TStagingRef &Staging, TNextStep Next)
{
    return Source.QueryFileOpFromOuterFrame(
        Staging->List(), foundation::opCopy, {}, {},
        Then(WithContent(Staging, Source.ShowHiddenAndSystem(), QMOpsMngrErrUnArcFailed, std::move(Next))), false,
        true);
}

// The items a move takes from an archive or a server: deleted there only
// once their copies are made, and only these, whatever the user selected
// meanwhile.
struct TMovedItems {
    QPointer<TFrmLVControler> Source;
    QString Place;
    QStringList Names;
};

TMovedItems ItemsToMove(TFrmLVControler &Source)
{
    TMovedItems moved{&Source, Source.Path(), {}};
    for (int i = 0; i < Source.Count(); ++i)
        if (Source.GetItemSelected(i) && !Source.ItemIsUpDirDotDot(i))
            moved.Names.append(Source.ItemFileName(i, false));
    const int focused = Source.GetFocusedItemIndex();
    if (moved.Names.isEmpty() && focused >= 0 && !Source.ItemIsUpDirDotDot(focused))
        moved.Names.append(Source.ItemFileName(focused, false));
    return moved;
}

// Selects exactly the moved items again; false when the panel left their
// place or one of them is gone.
bool SelectMovedItems(const TMovedItems &Moved)
{
    if (!Moved.Source || Moved.Source->Path() != Moved.Place)
        return false;
    qsizetype found = 0;
    for (int i = 0; i < Moved.Source->Count(); ++i) {
        const bool moved =
            !Moved.Source->ItemIsUpDirDotDot(i) && Moved.Names.contains(Moved.Source->ItemFileName(i, false));
        Moved.Source->SetItemSelected(i, moved);
        found += moved;
    }
    return found == Moved.Names.size();
}

// The second half of a move out of an archive or a server.
void DeleteMovedItems(const TMovedItems &Moved)
{
    if (!Moved.Source)
        return;
    if (!SourceCanDelete(*Moved.Source) || !SelectMovedItems(Moved)) {
        Refuse(QMOpsMngrMoveKeepsArchive);
        return;
    }
    Moved.Source->QueryFileOpFromOuterFrame(Moved.Source, foundation::opKill, {}, {}, {}, true, false);
}

bool FolderToFolder(TFrmLVControler &Source, TFrmLVControler &Target, TOperationBetweenFrames Operation)
{
    switch (Operation) {
    case foundation::opCopy:
    case foundation::opMoveRename:
    case foundation::opLink: return Source.QueryFileOpFromOuterFrame(&Target, Operation, {}, {}, {}, true, false);
    case foundation::opArchive: return Source.DoArchiveSelected(Target.FullPIDL(), true, false);
    case foundation::opUnarchive: return Source.UnArchiveSelected(Target.FullPIDL(), true, false);
    default: return false;
    }
}

// ---- From a folder into an archive ----

// The target puts the items into the archive in both cases: a move is
// confirmed as a copy, and the folder keeps its items.
bool CopyIntoArchive(TFrmLVControler &Source, TFrmLVControler &Target, TOperationBetweenFrames Operation)
{
    const bool move = Operation == foundation::opMoveRename;
    if (!TakesItems(Target) || !AskYesNo(move ? QMOpsMngrNoMove2NonFS : QMOpsMngrCopyFS2NonFS, Target))
        return false;
    return Source.QueryFileOpFromOuterFrame(&Target, foundation::opCopy, {}, {}, {}, !move, move);
}

// What the staging folder holds, packed into the target archive.
TNextStep PackInto(TFrmLVControler &Target, const TStagingRef &Staging)
{
    return [target = QPointer<TFrmLVControler>(&Target), Staging](const QStringList &Entries) {
        if (target)
            target->DoArchiveSelected(target->FullPIDL(), Entries, false, false, KeepUntilEnd(Staging));
    };
}

bool PackIntoArchive(TFrmLVControler &Source, TFrmLVControler &Target)
{
    if (!Target.CanCreateDir()) {
        ShowError(QMErrNonFSReadOnly);
        return false;
    }
    if (!AskYesNo(QMOpsMngrArcFS2NonFS, Target))
        return false;
    const auto staging = std::make_shared<const TStaging>();
    const auto packed = WithContent(staging, true, QMOpsMngrErrTmpArcFailed, PackInto(Target, staging));
    return staging->Valid() && Source.DoArchiveSelected(staging->List(), false, false, Then(packed));
}

bool UnpackIntoArchive(TFrmLVControler &Source, TFrmLVControler &Target)
{
    if (!TakesItems(Target) || !AskYesNo(QMOpsMngrUnarcFS2NonFS, Target))
        return false;
    // An unpacking that gave nothing is a failure, not an empty success.
    const auto staging = std::make_shared<const TStaging>();
    const auto unpacked = WithContent(staging, true, QMOpsMngrErrUnArcFailed, PackInto(Target, staging));
    return staging->Valid() && Source.UnArchiveSelected(staging->List(), false, false, Then(unpacked));
}

bool FolderToArchive(TFrmLVControler &Source, TFrmLVControler &Target, TOperationBetweenFrames Operation)
{
    switch (Operation) {
    case foundation::opCopy:
    case foundation::opMoveRename: return CopyIntoArchive(Source, Target, Operation);
    case foundation::opArchive: return PackIntoArchive(Source, Target);
    case foundation::opUnarchive: return UnpackIntoArchive(Source, Target);
    default: return BeepOnly();
    }
}

// ---- From an archive into a folder ----

bool CopyOut(TFrmLVControler &Source, TFrmLVControler &Target, TOperationBetweenFrames Operation)
{
    if (Operation != foundation::opMoveRename)
        return Source.QueryFileOpFromOuterFrame(&Target, foundation::opCopy, {}, {}, {}, true, false);
    // A move deletes at the source only where the source can delete, once
    // the copies are made.
    return Source.QueryFileOpFromOuterFrame(&Target, foundation::opCopy, {}, {},
                                            Then([moved = ItemsToMove(Source)] { DeleteMovedItems(moved); }), false,
                                            false);
}

// The source's selection extracted into a staging folder, whose entries
// Step turns into the result.
bool ThroughStaging(TFrmLVControler &Source, const std::function<void(const TStagingRef &, const QStringList &)> &Step)
{
    const auto staging = std::make_shared<const TStaging>();
    return staging->Valid() &&
           ExtractToStaging(Source, staging, [staging, Step](const QStringList &Staged) { Step(staging, Staged); });
}

bool PackOut(TFrmLVControler &Source, TFrmLVControler &Target)
{
    if (!AskOkCancel(QMOpsMngrArcNonFS2FS, Target))
        return false;
    return ThroughStaging(Source, [source = QPointer<TFrmLVControler>(&Source),
                                   target = QPointer<TFrmLVControler>(&Target)](const TStagingRef &Staging,
                                                                               const QStringList &Staged) {
        if (source && target)
            source->DoArchiveSelected(target->FullPIDL(), Staged, false, false, KeepUntilEnd(Staging));
    });
}

// The target unpacks the staged entries as archives.
bool UnpackThroughStaging(TFrmLVControler &Source, TFrmLVControler &Target)
{
    if (!AskOkCancel(QMOpsMngrUnarcNonFS2FS, Target))
        return false;
    return ThroughStaging(Source, [target = QPointer<TFrmLVControler>(&Target)](const TStagingRef &Staging,
                                                                              const QStringList &Staged) {
        if (target)
            target->UnArchiveSelected(target->FullPIDL(), Staged, false, false, KeepUntilEnd(Staging));
    });
}

bool OutOfArchive(TFrmLVControler &Source, TFrmLVControler &Target, TOperationBetweenFrames Operation)
{
    switch (Operation) {
    case foundation::opCopy:
    case foundation::opMoveRename: return CopyOut(Source, Target, Operation);
    case foundation::opArchive: return PackOut(Source, Target);
    case foundation::opUnarchive: return UnpackThroughStaging(Source, Target);
    default: return BeepOnly();
    }
}

// ---- From an archive into another ----

// A move is confirmed as a copy: the source archive keeps its items.
bool CopyArchiveToArchive(TFrmLVControler &Source, TFrmLVControler &Target, TOperationBetweenFrames Operation)
{
    const bool move = Operation == foundation::opMoveRename;
    if (!TakesItems(Target) || !AskOkCancel(move ? QMOpsMngrNoMove2NonFS : QMOpsMngrCopyNonFS2NonFS, Target))
        return false;
    return ThroughStaging(Source, [target = QPointer<TFrmLVControler>(&Target)](const TStagingRef &Staging,
                                                                              const QStringList &Staged) {
        if (target)
            PackInto(*target, Staging)(Staged);
    });
}

// The staged entries replaced by what Step made of them in the staging
// folder, once it ended; then Next.
void Restage(const TStagingRef &Staging, const QStringList &Entries,
             const std::function<bool(const panels::TNotifyEvent &)> &Step, TNextStep Next)
{
    Step(Then([Staging, Entries, Next = std::move(Next)] {
        Staging->RemoveEntries(Entries);
        WithContent(Staging, true, QMOpsMngrErrUnArcFailed, Next)();
    }));
}

bool PackArchiveToArchive(TFrmLVControler &Source, TFrmLVControler &Target)
{
    if (!TakesItems(Target) || !AskOkCancel(QMOpsMngrArcNonFS2NonFS, Target))
        return false;
    // A single-file archive that holds its file takes no new archive.
    if (!Target.CanCreateDir() && Target.NbrOfFiles() > 0) {
        ShowError(QMErrArcOnlyOneFile());
        return false;
    }
    return ThroughStaging(Source, [source = QPointer<TFrmLVControler>(&Source),
                                   target = QPointer<TFrmLVControler>(&Target)](const TStagingRef &Staging,
                                                                               const QStringList &Staged) {
        if (!source || !target)
            return;
        Restage(
            Staging, Staged,
            [&](const panels::TNotifyEvent &Ended) {
                return source->DoArchiveSelected(Staging->List(), Staged, false, false, Ended);
            },
            PackInto(*target, Staging));
    });
}

bool UnpackArchiveToArchive(TFrmLVControler &Source, TFrmLVControler &Target)
{
    if (!TakesItems(Target) || !AskOkCancel(QMOpsMngrUnarcNonFS2NonFS, Target))
        return false;
    return ThroughStaging(Source, [target = QPointer<TFrmLVControler>(&Target)](const TStagingRef &Staging,
                                                                              const QStringList &Staged) {
        if (!target)
            return;
        Restage(
            Staging, Staged,
            [&](const panels::TNotifyEvent &Ended) {
                return target->UnArchiveSelected(Staging->List(), Staged, false, false, Ended);
            },
            PackInto(*target, Staging));
    });
}

bool ArchiveToArchive(TFrmLVControler &Source, TFrmLVControler &Target, TOperationBetweenFrames Operation)
{
    switch (Operation) {
    case foundation::opCopy:
    case foundation::opMoveRename: return CopyArchiveToArchive(Source, Target, Operation);
    case foundation::opArchive: return PackArchiveToArchive(Source, Target);
    case foundation::opUnarchive: return UnpackArchiveToArchive(Source, Target);
    default: return BeepOnly();
    }
}

// ---- Into an FTP server ----

// The FTP connection a panel shows, or null.
TNonFSFTPFolderList *ServerShownBy(TFrmLVControler &Panel)
{
    return dynamic_cast<TNonFSFTPFolderList *>(Panel.ModelInUse());
}

// A copy (or move) to an FTP server: uploaded from a folder at once, from
// anything else through the staging folder once the user agrees, as from
// a folder; the folder goes once the upload ended. A move deletes at the
// source once the upload ended well.
bool IntoServer(TFrmLVControler &Source, TFrmLVControler &Target, TOperationBetweenFrames Operation)
{
    if (Operation != foundation::opCopy && Operation != foundation::opMoveRename)
        return BeepOnly();
    // From a folder the upload itself moves, in the background: each file
    // goes once the server holds all of it.
    if (ShowsFolder(Source))
        return Source.QueryFileOpFromOuterFrame(&Target, Operation, {}, {}, {}, true, false);
    const bool move = Operation == foundation::opMoveRename;
    return ThroughStaging(Source, [target = QPointer<TFrmLVControler>(&Target), move,
                                   moved = ItemsToMove(Source)](const TStagingRef &Staging, const QStringList &Staged) {
        TNonFSFTPFolderList *server = target ? ServerShownBy(*target) : nullptr;
        if (!server || !server->ConfirmUpload(Staged, move))
            return;
        const panels::TNotifyEvent deleteMoved = Then([moved] { DeleteMovedItems(moved); });
        server->UploadItems(Staged, false, [Staging, move, deleteMoved](bool Failed) {
            if (move && !Failed)
                deleteMoved(nullptr);
        });
    });
}

} // namespace

bool RunCrossPanelOperation(TFrmLVControler &Source, TFrmLVControler &Target, TOperationBetweenFrames Operation)
{
    const bool fromFolder = ShowsFolder(Source);
    const bool toFolder = ShowsFolder(Target);
    if (fromFolder && toFolder)
        return FolderToFolder(Source, Target, Operation);
    if (!toFolder && ServerShownBy(Target))
        return IntoServer(Source, Target, Operation);
    if (fromFolder)
        return FolderToArchive(Source, Target, Operation);
    if (toFolder)
        return OutOfArchive(Source, Target, Operation);
    return ArchiveToArchive(Source, Target, Operation);
}

} // namespace fileops
