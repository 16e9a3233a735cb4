#include "fileops/uCrossPanelOps.h"

#include "fileops/frmLVNonFSModelFTP.h"
#include "fileops/uFileOpsTexts.h"
#include "fileops/uNonFSFolderList.h"
#include "foundation/libMsgDlgFcts.h"
#include "foundation/libQMPIDLFcts.h"
#include "panels/frmLVControler.h"

#include <QApplication>
#include <QDir>
#include <QScopeGuard>

namespace fileops {

QString QMOpsMngrUnarcNonFS2FS = FileOpsText(
    "QMOpsMngrUnarcNonFS2FS", "Quillenmark will extract the selected items and unarchive them in\r\n%s\r\n\r\nContinue?");
QString QMOpsMngrErrTmpArcFailed =
    FileOpsText("QMOpsMngrErrTmpArcFailed", "The creation of the temporary archive has failed.");
QString QMOpsMngrMoveKeepsArchive =
    FileOpsText("QMOpsMngrMoveKeepsArchive",
                "The items were copied. The archive keeps them: changing archives is not available yet.");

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

// Whether the source panel could delete its focused item.
bool SourceCanDelete(TFrmLVControler &Source)
{
    bool renamable = false, movable = false, copiable = false, recyclable = false, deletable = false,
         parent = false;
    Source.GetItemCapabilities(Source.GetFocusedItemIndex(), renamable, movable, copiable, recyclable, deletable,
                               parent);
    return deletable;
}

// The FTP connection a panel shows, or null.
TNonFSFTPFolderList *ServerShownBy(TFrmLVControler &Panel)
{
    return dynamic_cast<TNonFSFTPFolderList *>(Panel.ModelInUse());
}

// The source's selection copied into a new staging folder: its entries, or
// nothing (the failure was shown).
QStringList StageSelection(TFrmLVControler &Source, const QString &Staging)
{
    const platform::UniqueIDList stagingList(foundation::PathToPIDL(Staging));
    if (!stagingList) {
        ShowError(QMOpsMngrErrTmpFolderFailed);
        return {};
    }
    if (!Source.QueryFileOpFromOuterFrame(stagingList.get(), foundation::opCopy, {}, {}, {}, false, true))
        return {};
    return foundation::GetFolderContent(Staging, QStringLiteral("*"), true, {}, true, true, true);
}

// A copy (or move) to an FTP server: uploaded from a folder at once, from
// anything else through a staging folder, which goes whatever happens.
bool IntoServer(TFrmLVControler &Source, TFrmLVControler &Target, TNonFSFTPFolderList &Server,
                TOperationBetweenFrames Operation)
{
    if (Operation != foundation::opCopy && Operation != foundation::opMoveRename)
        return BeepOnly();
    const bool move = Operation == foundation::opMoveRename;
    bool uploaded = false;
    if (ShowsFolder(Source)) {
        uploaded = Source.QueryFileOpFromOuterFrame(&Target, foundation::opCopy, {}, {}, {}, !move, false);
    } else {
        const QString staging = foundation::CreateUniqueTempFolder();
        if (QDir(staging) == QDir(foundation::GetAppTempFolder())) {
            ShowError(QMOpsMngrErrTmpFolderFailed);
            return false;
        }
        const auto removeStaging = qScopeGuard([&staging] { QDir(staging).removeRecursively(); });
        const QStringList staged = StageSelection(Source, staging);
        uploaded = !staged.isEmpty() && Server.UploadItems(staged, false);
    }
    if (!move || !uploaded)
        return uploaded;
    if (!SourceCanDelete(Source))
        return Refuse(QMOpsMngrMoveKeepsArchive);
    return Source.QueryFileOpFromOuterFrame(&Source, foundation::opKill, {}, {}, {}, true, false);
}

// Every other way into a location that is not a folder writes into an
// archive.
bool IntoArchive(TFrmLVControler &Target, TOperationBetweenFrames Operation)
{
    if (Operation == foundation::opLink)
        return BeepOnly();
    if (Operation == foundation::opArchive && !Target.CanCreateDir()) {
        ShowError(QMErrNonFSReadOnly);
        return false;
    }
    return Refuse(QMArcChangeNotAvailable);
}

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

// The source's selection extracted into a staging folder, whose entries
// the target unpacks as archives. The staging folder goes whatever happens.
bool UnpackThroughStaging(TFrmLVControler &Source, TFrmLVControler &Target)
{
    const QString question = QString(QMOpsMngrUnarcNonFS2FS).replace(QLatin1String("%s"), Target.Path());
    if (foundation::AppMessageBox(question, foundation::MB_OKCANCEL | foundation::MB_ICONQUESTION) !=
        foundation::mrOk)
        return false;
    const QString staging = foundation::CreateUniqueTempFolder();
    const platform::UniqueIDList stagingList(foundation::PathToPIDL(staging));
    if (QDir(staging) == QDir(foundation::GetAppTempFolder()) || !stagingList) {
        ShowError(QMOpsMngrErrTmpFolderFailed);
        return false;
    }
    const auto removeStaging = qScopeGuard([&staging] { QDir(staging).removeRecursively(); });
    if (!Source.QueryFileOpFromOuterFrame(stagingList.get(), foundation::opCopy, {}, {}, {}, false, true))
        return false;
    const QStringList staged = foundation::GetFolderContent(staging, QStringLiteral("*"), true, {},
                                                            Source.ShowHiddenAndSystem(), true, true);
    if (staged.isEmpty()) {
        ShowError(QMOpsMngrErrUnArcFailed);
        return false;
    }
    return Target.UnArchiveSelected(Target.FullPIDL(), staged, false, false);
}

bool OutOfArchive(TFrmLVControler &Source, TFrmLVControler &Target, TOperationBetweenFrames Operation)
{
    switch (Operation) {
    case foundation::opCopy:
    case foundation::opMoveRename: return CopyOut(Source, Target, Operation);
    case foundation::opUnarchive: return UnpackThroughStaging(Source, Target);
    case foundation::opArchive: return Refuse(QMArcChangeNotAvailable);
    default: return BeepOnly();
    }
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
    if (!toFolder)
        return IntoArchive(Target, Operation);
    return OutOfArchive(Source, Target, Operation);
}

} // namespace fileops
