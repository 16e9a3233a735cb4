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

// The source's selection extracted into the staging folder.
QStringList ExtractToStaging(TFrmLVControler &Source, const TStaging &Staging)
{
    if (!Source.QueryFileOpFromOuterFrame(Staging.List(), foundation::opCopy, {}, {}, {}, false, true))
        return {};
    const QStringList staged = Staging.Content(Source.ShowHiddenAndSystem());
    if (staged.isEmpty())
        ShowError(QMOpsMngrErrUnArcFailed);
    return staged;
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

bool PackIntoArchive(TFrmLVControler &Source, TFrmLVControler &Target)
{
    if (!Target.CanCreateDir()) {
        ShowError(QMErrNonFSReadOnly);
        return false;
    }
    if (!AskYesNo(QMOpsMngrArcFS2NonFS, Target))
        return false;
    const TStaging staging;
    if (!staging.Valid() || !Source.DoArchiveSelected(staging.List(), false, false))
        return false;
    const QStringList archives = staging.Content(true);
    if (archives.isEmpty()) {
        ShowError(QMOpsMngrErrTmpArcFailed);
        return false;
    }
    return Target.DoArchiveSelected(Target.FullPIDL(), archives, false, false);
}

bool UnpackIntoArchive(TFrmLVControler &Source, TFrmLVControler &Target)
{
    if (!TakesItems(Target) || !AskYesNo(QMOpsMngrUnarcFS2NonFS, Target))
        return false;
    const TStaging staging;
    if (!staging.Valid() || !Source.UnArchiveSelected(staging.List(), false, false))
        return false;
    // An unpacking that gave nothing is a failure, not an empty success.
    const QStringList unpacked = staging.Content(true);
    if (unpacked.isEmpty()) {
        ShowError(QMOpsMngrErrUnArcFailed);
        return false;
    }
    return Target.DoArchiveSelected(Target.FullPIDL(), unpacked, false, false);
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
    const bool move = Operation == foundation::opMoveRename;
    if (!Source.QueryFileOpFromOuterFrame(&Target, foundation::opCopy, {}, {}, {}, !move, false))
        return false;
    if (!move)
        return true;
    // A move deletes at the source only where the source can delete.
    if (!SourceCanDelete(Source))
        return Refuse(QMOpsMngrMoveKeepsArchive);
    return Source.QueryFileOpFromOuterFrame(&Source, foundation::opKill, {}, {}, {}, true, false);
}

bool PackOut(TFrmLVControler &Source, TFrmLVControler &Target)
{
    if (!AskOkCancel(QMOpsMngrArcNonFS2FS, Target))
        return false;
    const TStaging staging;
    const QStringList staged = staging.Valid() ? ExtractToStaging(Source, staging) : QStringList();
    return !staged.isEmpty() && Source.DoArchiveSelected(Target.FullPIDL(), staged, false, false);
}

// The source's selection extracted into a staging folder, whose entries
// the target unpacks as archives. The staging folder goes whatever happens.
bool UnpackThroughStaging(TFrmLVControler &Source, TFrmLVControler &Target)
{
    if (!AskOkCancel(QMOpsMngrUnarcNonFS2FS, Target))
        return false;
    const TStaging staging;
    const QStringList staged = staging.Valid() ? ExtractToStaging(Source, staging) : QStringList();
    return !staged.isEmpty() && Target.UnArchiveSelected(Target.FullPIDL(), staged, false, false);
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
    const TStaging staging;
    const QStringList staged = staging.Valid() ? ExtractToStaging(Source, staging) : QStringList();
    return !staged.isEmpty() && Target.DoArchiveSelected(Target.FullPIDL(), staged, false, false);
}

// A staging step's entries replaced by what Step made of them there.
QStringList Restaged(const TStaging &Staging, const QStringList &Entries, bool Done)
{
    if (!Done)
        return {};
    Staging.RemoveEntries(Entries);
    const QStringList made = Staging.Content(true);
    if (made.isEmpty())
        ShowError(QMOpsMngrErrUnArcFailed);
    return made;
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
    const TStaging staging;
    const QStringList staged = staging.Valid() ? ExtractToStaging(Source, staging) : QStringList();
    if (staged.isEmpty())
        return false;
    const QStringList archives =
        Restaged(staging, staged, Source.DoArchiveSelected(staging.List(), staged, false, false));
    return !archives.isEmpty() && Target.DoArchiveSelected(Target.FullPIDL(), archives, false, false);
}

bool UnpackArchiveToArchive(TFrmLVControler &Source, TFrmLVControler &Target)
{
    if (!TakesItems(Target) || !AskOkCancel(QMOpsMngrUnarcNonFS2NonFS, Target))
        return false;
    const TStaging staging;
    const QStringList staged = staging.Valid() ? ExtractToStaging(Source, staging) : QStringList();
    if (staged.isEmpty())
        return false;
    const QStringList unpacked =
        Restaged(staging, staged, Target.UnArchiveSelected(staging.List(), staged, false, false));
    return !unpacked.isEmpty() && Target.DoArchiveSelected(Target.FullPIDL(), unpacked, false, false);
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

// The selection unpacked into a staging folder, uploaded from there once
// the user agrees, as from a folder; the folder goes afterwards.
bool UploadThroughStaging(TFrmLVControler &Source, TNonFSFTPFolderList &Server, bool Move)
{
    const TStaging staging;
    if (!staging.Valid())
        return false;
    const QStringList staged = ExtractToStaging(Source, staging);
    return !staged.isEmpty() && Server.ConfirmUpload(staged, Move) && Server.UploadItems(staged, false);
}

// A copy (or move) to an FTP server: uploaded from a folder at once, from
// anything else through the staging folder.
bool IntoServer(TFrmLVControler &Source, TFrmLVControler &Target, TNonFSFTPFolderList &Server,
                TOperationBetweenFrames Operation)
{
    if (Operation != foundation::opCopy && Operation != foundation::opMoveRename)
        return BeepOnly();
    // From a folder the upload itself moves, in the background: each file
    // goes once the server holds all of it.
    if (ShowsFolder(Source))
        return Source.QueryFileOpFromOuterFrame(&Target, Operation, {}, {}, {}, true, false);
    const bool move = Operation == foundation::opMoveRename;
    const bool uploaded = UploadThroughStaging(Source, Server, move);
    if (!move || !uploaded)
        return uploaded;
    if (!SourceCanDelete(Source))
        return Refuse(QMOpsMngrMoveKeepsArchive);
    return Source.QueryFileOpFromOuterFrame(&Source, foundation::opKill, {}, {}, {}, true, false);
}

} // namespace

bool RunCrossPanelOperation(TFrmLVControler &Source, TFrmLVControler &Target, TOperationBetweenFrames Operation)
{
    const bool fromFolder = ShowsFolder(Source);
    const bool toFolder = ShowsFolder(Target);
    if (fromFolder && toFolder)
        return FolderToFolder(Source, Target, Operation);
    if (TNonFSFTPFolderList *server = toFolder ? nullptr : ServerShownBy(Target))
        return IntoServer(Source, Target, *server, Operation);
    if (fromFolder)
        return FolderToArchive(Source, Target, Operation);
    if (toFolder)
        return OutOfArchive(Source, Target, Operation);
    return ArchiveToArchive(Source, Target, Operation);
}

} // namespace fileops
