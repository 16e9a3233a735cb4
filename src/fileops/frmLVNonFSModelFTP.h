#pragma once

#include "fileops/uFTPNonWinFS.h"
#include "fileops/uNonFSHandlerList.h"
#include "panels/uFileOpInterfaces.h"

#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QMimeData;
class QStringListModel;

// The panel's model of one FTP connection: lists the current remote folder
// with a ".." entry, enters folders, goes up and, at the server's root,
// offers to close the connection; downloads, uploads, renames, deletes and
// makes folders through the connection's handler, each transfer on a
// connection of its own.
namespace fileops {

// Texts; the language module replaces them at start-up.
extern QString QMOpsConfirmUpload;
extern QString QMOpsConfirmMoveUpload;
extern QString QMOpsUploadItems;
extern QString QMOpsTrdMoveTitle;
extern QString QMFTPWaitingForServer;

// The connection's log: lines arrive from the browsing connection and from
// the workers' connections; the panel's log list receives them on the GUI
// thread, in the order they were written there.
class TFTPLogChannel : public std::enable_shared_from_this<TFTPLogChannel> {
public:
    // Any thread.
    void Append(const QString &Line);
    QStringList Lines() const { return FLines.Lines(); }
    // GUI thread: the list shown to the user (may be null).
    void SetView(QStringListModel *View);

private:
    void AppendToView(const QString &Line);

    TFTPLog FLines;
    QPointer<QStringListModel> FView;
};

class TNonFSFTPFolderList : public TNonFSHandlerList<panels::TNonFSFTPFolderList> {
public:
    using TNonFSHandlerList::GetItemName;
    TNonFSFTPFolderList();
    ~TNonFSFTPFolderList() override;

    TFTPNonWinFS *Handler() const { return FHandler.get(); }
    // A login, a listing or a change is waiting on the server.
    bool IsBusy() const;
    // Asks whether LocalPaths go to the folder shown (moved when Move).
    bool ConfirmUpload(const QStringList &LocalPaths, bool Move);
    // Every log line of this connection so far.
    QStringList LogLines() const { return FLog->Lines(); }
    // Trust store for the connections (tests name their own authority).
    // None: the system's (made on the connection's thread: loading it
    // takes long the first time).
    std::optional<QSslConfiguration> SslConfiguration;
    // Local files and folders to the current remote folder, on a worker;
    // true when it started. The folder is listed again when the upload
    // ended, then WhenEnded (when given) runs, even when the model went.
    bool UploadItems(const QStringList &LocalPaths, bool Move = false,
                     std::function<void(bool Failed)> WhenEnded = {});

    bool SetPathFTP(const panels::TFTPSettings &recFTP, QStringListModel *Log) override;
    bool DoYouHandleThisNonFSAndKeepHandler(PCItemIDList, bool) override { return false; }
    void CloseNonWinFSHandler() override;
    bool ExtractItems(const QStringList &arrFullPaths, const QString &DestinationPath, bool bSilent, bool BackGround,
                      bool PerformFinalAction, TExtractionDone Done) override;

    void CloseFS() override;
    void GetItemColumnText(panels::PFSItem Item, int ColumnIndex, QString &Text) override;
    // While the server has not answered, the type cell of ".." says so.
    void ListviewGetText(quint32 Index, int Column, QString &CellText, quint8 FormatSizeSetting) override;
    qint64 GetItemColumnSize(panels::PFSItem Item, int ColumnIndex) override;
    bool ColumnIsDate(int ColumnIndex) override { return ColumnIndex == 3; }
    bool ColumnIsSize(int ColumnIndex) override { return ColumnIndex == 1; }
    bool ColumnsAreShell() override { return false; }
    int ComparePIDLs(int, PCItemIDList, PCItemIDList) override { return 0; }
    bool SetPath(const QString &Value, bool Silent) override;
    bool SetPath(PCItemIDList, PCItemIDList, int) override { return false; }
    void ReReadSource() override;
    QString GetItemName(panels::PFSItem FSItem, bool FullPath) override;
    void ListViewDblClick() override;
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
    bool CanCreateDir() override { return FHandler != nullptr; }
    bool CreateNewDir(const QString &NewDirPath, const QString &NewDirName) override;
    bool DirSize(int) override { return false; }
    void GetItemCapabilities(int ItemIndex, bool &Renamable, bool &Movable, bool &Copiable, bool &Recyclable,
                             bool &Deletable, bool &ParentIsTarget) override;
    // The work runs on a worker: these return once it started; a copy out
    // and a deletion raise OnFileOpDestroyed once they have ended well.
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
    void GetDropEffectOnPath(const QMimeData *Data, quint32 &Effect, panels::TShiftState, const QPoint &) override;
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
    bool EnumeratePIDL(PCItemIDList, bool, bool, foundation::TIDListArray &) override { return false; }
    void LanguageHasChanged() override;

private:
    TBaseNonWinFS *ListedHandler() const override { return FHandler.get(); }
    void PrepareListedItem(panels::TFSItem &Item) const override;
    void InitListedItem(int Index, panels::TFSItem &Item) override;
    QString OtherCellText(panels::PFSItem Item, int Column, quint8 FormatSizeSetting) override;
    void SetLocationFields();
    void Connected(bool Ok, const QString &Error);
    // KeepsFocusShown: without Focus, the item focused when the answer
    // comes is focused again.
    void Listed(const QString &Focus, bool KeepsFocusShown = false);
    void RepaintBusyState();
    // Lists Folder (as the server names it, or ".."), then focuses Focus.
    void NavigateTo(const QByteArray &Folder, const QString &Focus, bool KeepsFocusShown = false);
    static QByteArray TypedRemoteFolder(const QString &Path);
    // Lists the folder shown again, from the server, then focuses Name.
    void ReReadFocusing(const QString &Name);
    bool IsThisPathOurs(QString &Path, bool Relative);
    void ViewFile(panels::PFSItem Item);

    std::unique_ptr<TFTPNonWinFS> FHandler;
    std::shared_ptr<TFTPLogChannel> FLog = std::make_shared<TFTPLogChannel>();
    bool FHasLog = false;
};

} // namespace fileops
