/*
 * Implements the panel's model interfaces with answers a test can set, so the controller can be
 * driven without an archive, a server or a search. TRecordingModel gives neutral answers and logs
 * selected calls; TRecordingNonWinFSModel adds extraction that writes its files at once and
 * reports the end through the event loop. The archive and FTP models build on that and keep the
 * current name and path that the controller reads back. A test sets the hooks and results first,
 * lets the controller work, then reads the logs. The search model wraps a shell-folder model that
 * keeps a separate log.
 */
#pragma once

// Recording stand-ins for the models the list controller drives but that
// live in other subsystems: the archive model, the FTP model and the
// search-results model. They keep a log of the calls that matter to the
// controller and follow the path rules of the real models.

#include "FakeListModel.h"
#include "ShellFolderListProbe.h"

#include "foundation/libQMPIDLFcts.h"
#include "panels/clsIShellFolderList.h"
#include "panels/frmLVControler.h"
#include "panels/uFileOpInterfaces.h"

#include <QFile>
#include <QTimer>
#include <QString>
#include <QStringList>
#include <QStringListModel>

#include <functional>
#include <memory>

namespace panels {

// The list-model interface answered with nothing, plus a call log.
template <typename Base>
class TRecordingModel : public Base {
public:
    // One text per logged call, in the order the calls arrived. Flags appear as 0 or 1:
    // SetPath("\x", true) becomes "SetPath \x 1".
    QStringList Calls;
    // The answer of IsPathStillAvailable; false plays a location that has gone away.
    bool PathAvailable = true;
    // Returned by both forms of LaunchFileOperation. A launch is recorded even when this is false.
    bool LaunchResult = true;
    // Arguments of the last LaunchFileOperation.
    struct TLaunch {
        // The target as PIDLToString gives it, unlike Items, which holds parsing names; a test has
        // to build its expected value the same way.
        QByteArray Target;
        QStringList Items;
        foundation::TOperationBetweenFrames Operation = foundation::opNone;
        bool Silent = false;
        // Tells whether the caller passed an OnCreated handler; the other two handlers are not
        // looked at.
        bool WithEvents = false;
        // True when the overload taking an array of items was called. The other overload is given
        // no items, so Items stays empty there.
        bool ListForm = false;
    };
    QList<TLaunch> Launches;
    // Run inside ReReadSource, to raise events from within the model.
    std::function<void()> DuringReRead;

    // Clones FullID, so the caller keeps its own list. The counters of files and folders are left
    // alone; a test that depends on them has to set them itself.
    PFSItem AddItem(PCItemIDList FullID, const QString &Name, bool Selected = false)
    {
        auto *item = new TFSItem;
        item->FullID.reset(platform::ILClone(FullID));
        item->DisplayName = Name;
        item->Selected = Selected;
        // Taken before the append, so it equals the position the item is about to get: 0 for the
        // first, 1 for the second.
        item->IndexInList = this->Count();
        this->FItems.append(item);
        return item;
    }

    void InitFSItems(int, int) override {}
    void GetItemColumnText(PFSItem, int, QString &) override {}
    void GetItemColumnDate(PFSItem, int, quint64 &) override {}
    qint64 GetItemColumnSize(PFSItem, int) override { return 0; }
    bool ColumnIsDate(int) override { return false; }
    bool ColumnIsSize(int) override { return false; }
    bool ColumnsAreShell() override { return false; }
    int ComparePIDLs(int, PCItemIDList, PCItemIDList) override { return 0; }
    // Effect is left as the caller set it, here and in the overload for items.
    void GetDropEffectOnPath(const QMimeData *, quint32 &, TShiftState, const QPoint &) override {}
    void GetDropEffectOnItem(const QMimeData *, int, quint32 &, TShiftState, const QPoint &) override {}
    void SortList(int) override {}
    bool SetPath(const QString &Value, bool Silent) override
    {
        Calls.append(QStringLiteral("SetPath %1 %2").arg(Value).arg(Silent));
        return true;
    }
    bool SetPath(PCItemIDList aFullID, PCItemIDList, int) override
    {
        // The word "list" in the text tells this overload from the one that takes a path.
        Calls.append(QStringLiteral("SetPath list ") + foundation::PIDLToParsingName(aFullID));
        return true;
    }
    void ReReadSource() override
    {
        // Logged before the hook runs, so anything the hook causes to be logged comes after
        // "ReReadSource".
        Calls.append(QStringLiteral("ReReadSource"));
        if (DuringReRead)
            DuringReRead();
    }
    QString GetItemName(bool) override { return {}; }
    QString GetItemName(int, bool) override { return {}; }
    QString GetItemName(PFSItem, bool) override { return {}; }
    void ListviewGetText(quint32, int, QString &, quint8) override {}
    void ListViewDblClick() override { Calls.append(QStringLiteral("ListViewDblClick")); }
    void ListViewKeyDown(int &, TShiftState) override {}
    void Back() override { Calls.append(QStringLiteral("Back")); }
    bool GenerateThumbnail(quint32, bool) override { return false; }
    void GetHintText(quint32, QString &) override {}
    bool RenameItem(quint32, const QString &) override { return false; }
    bool IsItemRenamable(quint32) override { return false; }
    QString GetDisplaynameForRenaming(quint32) override { return {}; }
    QString CreateShortcut(int, const QString &, const QString &) override { return {}; }
    int ContextMenuPopup(const QPoint &, bool, const TNotifyEvent &) override { return -1; }
    void ShowProperties(bool) override {}
    bool CanCreateDir() override { return false; }
    bool CreateNewDir(const QString &, const QString &NewDirName) override
    {
        // Only the new folder's name is recorded; the directory it would go into is ignored.
        Calls.append(QStringLiteral("CreateNewDir ") + NewDirName);
        return true;
    }
    bool DirSize(int) override { return false; }
    void GetItemCapabilities(int, bool &, bool &, bool &, bool &, bool &, bool &) override {}
    bool LaunchFileOperation(PCItemIDList FullPIDLCible, const TNotifyEvent &OnCreated, const TNotifyEvent &,
                             const TNotifyEvent &, const foundation::TIDListArray &ArrFullPIDLs,
                             foundation::TOperationBetweenFrames OperationType, TShiftState, bool,
                             bool bSilent) override
    {
        // Filled in the order in which TLaunch declares its members, so a new member has to be
        // added here and in the other overload at the matching place.
        TLaunch launch{foundation::PIDLToString(FullPIDLCible), {}, OperationType, bSilent, bool(OnCreated), true};
        for (PItemIDList pidl : ArrFullPIDLs)
            launch.Items.append(foundation::PIDLToParsingName(pidl));
        Launches.append(launch);
        return LaunchResult;
    }
    bool LaunchFileOperation(PCItemIDList FullPIDLCible, const TNotifyEvent &OnCreated, const TNotifyEvent &,
                             const TNotifyEvent &, foundation::TOperationBetweenFrames OperationType, bool,
                             bool bSilent) override
    {
        Launches.append({foundation::PIDLToString(FullPIDLCible), {}, OperationType, bSilent, bool(OnCreated), false});
        return LaunchResult;
    }
    void CutItemsToClipboard() override {}
    void CopyItemsToClipboard() override {}
    void PasteItemFromClipboard() override {}
    void BeginDrag(QMimeData *) override {}
    void DoDrop(const QMimeData *, TShiftState, const QPoint &, quint32 &, bool, const TNotifyEvent &,
                const TNotifyEvent &, const TNotifyEvent &) override
    {
    }
    void DoDragSourceOnDrop(QObject *, Qt::DropAction, bool &) override {}
    bool IsThisPathRelative(QString &) override { return false; }
    bool IsThisPathAbsolute(QString &) override { return false; }
    bool IsPathStillAvailable() override { return PathAvailable; }
    void WMCommonThreadCallback(foundation::TWMThreadRequest &) override
    {
        Calls.append(QStringLiteral("WMCommonThreadCallback"));
    }
    bool EnumeratePIDL(PCItemIDList, bool, bool, foundation::TIDListArray &) override { return false; }
    bool EnumeratePath(const QString &, bool, bool, bool, QStringList &) override { return false; }
    bool HasSubFolder(const QString &) override { return false; }
    void LanguageHasChanged() override {}
    void CloseFS() override
    {
        Calls.append(QStringLiteral("CloseFS"));
        // The one method here that passes the call on: the base still has to do its own closing,
        // which a mere log entry would skip.
        Base::CloseFS();
    }
};

// Writes Count files named "extracted<n>.txt" into the folder.
inline bool WriteExtractedFiles(const QString &DestinationPath, int Count)
{
    for (int i = 0; i < Count; ++i) {
        // The name is appended directly, so DestinationPath must end with a separator: "/t/" with
        // a Count of 2 gives "/t/extracted0.txt" and "/t/extracted1.txt". A Count of 0 writes
        // nothing and succeeds.
        QFile file(DestinationPath + QStringLiteral("extracted%1.txt").arg(i));
        if (!file.open(QIODevice::WriteOnly))
            return false;
    }
    return true;
}

// Adds the extraction interface that the archive and FTP models share. The three ways to extract
// end in Started, which decides both the result and whether the completion is reported.
template <typename Base>
class TRecordingNonWinFSModel : public TRecordingModel<Base> {
public:
    // False plays an extraction that could not start: the caller gets false and Done is not
    // called.
    bool ExtractResult = true;
    int FilesToExtract = 1;

    void CloseNonWinFSHandler() override {}
    // The files are written at once; the end is told later, as a worker
    // tells it.
    bool ExtractFilesSelected(const QString &DestinationPath, bool, bool, bool, bool,
                              TCommonNonWinFSFrmLVModel::TExtractionDone Done) override
    {
        WriteExtractedFiles(DestinationPath, FilesToExtract);
        return Started(std::move(Done));
    }
    bool ExtractFSItem(PFSItem, const QString &DestinationPath, bool, bool, bool,
                       TCommonNonWinFSFrmLVModel::TExtractionDone Done) override
    {
        WriteExtractedFiles(DestinationPath, FilesToExtract);
        return Started(std::move(Done));
    }
    bool ExtractItems(const QStringList &, const QString &, bool, bool, bool,
                      TCommonNonWinFSFrmLVModel::TExtractionDone Done) override
    {
        // Writes no files, unlike the two methods above; only the start and the end are played.
        return Started(std::move(Done));
    }

private:
    bool Started(TCommonNonWinFSFrmLVModel::TExtractionDone Done) const
    {
        // A zero timer runs Done from the event loop, after the caller has received its result, so
        // a test must process events to see the end. The lambda holds a copy of Done and not the
        // model, so the report comes even if the model is deleted meanwhile.
        if (ExtractResult && Done)
            QTimer::singleShot(0, [Done] { Done(true); });
        return ExtractResult;
    }
};

// An archive model: accepts the files Accepts says yes to; its inner
// folders are "\x" texts.
class TFakeArchiveModel : public TRecordingNonWinFSModel<TNonFSFolderList> {
public:
    // Asked with the file's parsing name and the force flag. While it is empty, the model refuses
    // whatever it is offered.
    std::function<bool(const QString &File, bool Forced)> Accepts;
    // The complete inner paths that exist, such as "\x" and "\x\y". They are compared as whole
    // texts, so a parent has to be listed as well if a test enters it.
    QStringList Folders;

    bool DoYouHandleThisNonFSAndKeepHandler(PCItemIDList NonFSFullPIDL, bool bForceInArchive) override
    {
        const QString file = foundation::PIDLToParsingName(NonFSFullPIDL);
        // Logged before the decision, so refused files show up in Calls too.
        Calls.append(QStringLiteral("Handle %1 %2").arg(file).arg(bForceInArchive));
        if (!Accepts || !Accepts(file, bForceInArchive))
            return false;
        // Set only on acceptance: a refused file leaves the name of the archive that is already
        // open.
        CurrentNonWinFSName = file;
        return true;
    }
    // Enters the archive at its root. It relies on CurrentNonWinFSName, so
    // DoYouHandleThisNonFSAndKeepHandler must have accepted the file first; "/t/a.zip" then gives
    // the Path "/t/a.zip\".
    bool SetPath(PCItemIDList aFullID, PCItemIDList PreselectedPIDL, int SelectPosition) override
    {
        // Called for its log entry; the state is set below.
        TRecordingModel::SetPath(aFullID, PreselectedPIDL, SelectPosition);
        FullPIDL.reset(platform::ILClone(aFullID));
        FInternalPath = QStringLiteral("\\");
        Path = CurrentNonWinFSName + FInternalPath;
        return true;
    }
    bool SetPath(const QString &Value, bool Silent) override
    {
        TRecordingModel::SetPath(Value, Silent);
        // An unknown folder is logged but changes neither path. The root "\" is no exception and
        // has to be in Folders to be entered this way.
        if (!Folders.contains(Value))
            return false;
        FInternalPath = Value;
        Path = CurrentNonWinFSName + Value;
        return true;
    }
    bool IsThisPathRelative(QString &RelativePath) override
    {
        // The root is replaced by an empty text so that its backslash is not doubled: "x" becomes
        // "\x" at the root, and "y" becomes "\x\y" inside "\x".
        const QString candidate =
            (FInternalPath == QLatin1String("\\") ? QString() : FInternalPath) + QLatin1Char('\\') + RelativePath;
        if (!Folders.contains(candidate))
            return false;
        // The argument is rewritten to the full inner path only on success; on failure the
        // caller's text is untouched.
        RelativePath = candidate;
        return true;
    }
    bool IsThisPathAbsolute(QString &AbsolutePath) override { return Folders.contains(AbsolutePath); }
};

// One FTP connection. Its name is the scheme, "user@" and the host (with
// the port when it is not 21).
class TFakeFTPModel : public TRecordingNonWinFSModel<TNonFSFTPFolderList> {
public:
    ~TFakeFTPModel() override
    {
        if (Destroyed)
            *Destroyed = true;
    }

    // Decides whether the connection succeeds; left empty, each attempt does.
    std::function<bool(const TFTPSettings &)> Connect;
    TFTPSettings Settings;
    // Shared so that it outlives the model: a test copies the pointer before giving the model away
    // and later reads whether it was deleted.
    std::shared_ptr<bool> Destroyed = std::make_shared<bool>(false);

    // An FTP model takes no files; it is opened through SetPathFTP alone.
    bool DoYouHandleThisNonFSAndKeepHandler(PCItemIDList, bool) override { return false; }
    bool SetPathFTP(const TFTPSettings &recFTP, QStringListModel *Log) override
    {
        // Settings and log are filled before Connect is asked, so a test can examine them after a
        // failed attempt as well.
        Settings = recFTP;
        if (Log)
            Log->setStringList({QStringLiteral("> USER ") + recFTP.UserName});
        if (Connect && !Connect(recFTP))
            return false;
        CurrentNonWinFSName = (recFTP.AutoTLS ? QStringLiteral("ftps://") : QStringLiteral("ftp://")) +
                              (recFTP.UserName == QLatin1String("anonymous") ? QString() : recFTP.UserName + '@') +
                              recFTP.TargetHost +
                              (recFTP.TargetPort == QLatin1String("21") ? QString() : ':' + recFTP.TargetPort);
        Path = CurrentNonWinFSName + (recFTP.InitDir.isEmpty() ? QStringLiteral("/") : recFTP.InitDir);
        return true;
    }
};

// The shell-folder model with the operations of other units the
// controller routes to: new folders are recorded, and only real files are
// "extracted" (named where they are, as the shell model does for them).
class TTestShellFolderList : public TShellFolderListProbe {
public:
    QStringList NewDirs;

    bool CreateNewDir(const QString &, const QString &NewDirName) override
    {
        NewDirs.append(NewDirName);
        return true;
    }
    QStringList ExtractSelectionFromVirtual2FileSystem(const QString &, bool, bool FocusedFileOnly) override
    {
        QStringList paths;
        // The entry for the parent folder is skipped even when it is selected or focused, since it
        // is no file to extract.
        for (PFSItem item : std::as_const(FItems))
            if (!item->IsUpDir && (FocusedFileOnly ? item->Focused : item->Selected))
                paths.append(item->FullPath());
        // Sorted so that the result does not depend on how the list happens to be ordered.
        paths.sort();
        return paths;
    }
    QStringList ExtractFSItemFromVirtual2FileSystem(PFSItem FSItem, const QString &, bool) override
    {
        return {FSItem->FullPath()};
    }
};

// A search-results model: a shell-folder model with a recorded search.
class TFakeSearchModel : public ISearchResultsModel {
public:
    // Needs a log of its own because it is a separate object: callbacks land in List.Calls, while
    // searches and connected handlers land in the outer Calls.
    class TList : public TTestShellFolderList {
    public:
        QStringList Calls;
        void WMCommonThreadCallback(foundation::TWMThreadRequest &) override
        {
            Calls.append(QStringLiteral("WMCommonThreadCallback"));
        }
    };

    TList List;
    QStringList Calls;
    TNotifyEvent NeedToQuit;

    // Points at a member, so it is valid only as long as this search model lives.
    TIShellFolderList *ListModel() override { return &List; }
    void SearchStart() override { Calls.append(QStringLiteral("SearchStart")); }
    void SearchAbort() override { Calls.append(QStringLiteral("SearchAbort")); }
    TFindFileWQM *FindFileObject() override { return nullptr; }
    // The one handler that is kept, so a test can raise it. The setters below note that a handler
    // was connected and then drop it.
    void SetINeedToQuit(const TNotifyEvent &Value) override { NeedToQuit = Value; }
    void SetOnSearchBegin(const TNotifyEvent &) override { Calls.append(QStringLiteral("OnSearchBegin")); }
    void SetOnSearchFinish(const TNotifyEvent &) override { Calls.append(QStringLiteral("OnSearchFinish")); }
    void SetOnFolderChange(const TFolderChangeEvent &) override { Calls.append(QStringLiteral("OnFolderChange")); }
    void SetOnFileMatch(const TFileMatchEvent &) override { Calls.append(QStringLiteral("OnFileMatch")); }
    void SetOnFolderToOpen(const TUserQueryToOpenFolderEvent &) override
    {
        Calls.append(QStringLiteral("OnFolderToOpen"));
    }
};

} // namespace panels
