#pragma once

#include "foundation/clsQMImageList.h"
#include "foundation/libFileFolderFcts.h"
#include "panels/clsCommonNonWinFSFrmLVModel.h"
#include "panels/uNonWinFSTypes.h"
#include "platform/ItemIDList.h"
#include "platform/ShellFolder.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QStringListModel;

// What the panels use of the file-operation subsystem, which depends on the
// panels and so cannot be called by name: its operation-confirmation dialog,
// its archive and FTP list models and its operations between two panels. The subsystem registers their
// constructors at start-up; until it has, asking for one answers null.
namespace panels {

// The operation-confirmation dialog: lists the items and the destination,
// lets the user confirm or change the operation, then starts it. The fields
// are read when the dialog is shown.
class TformFileOp : public QDialog {
public:
    using QDialog::QDialog;

    // Appends an empty item slot and answers its index.
    virtual int AddFOToList() = 0;
    // Fills slot Index with an item: its parent folder, its last and its
    // absolute list (the dialog keeps the latter) and its image index (-1:
    // the dialog finds it). Sort, given with the last item, sorts the list.
    virtual void ListFOParams(int Index, const platform::PShellFolder &ParentSF, PCItemIDList aSimplePIDL,
                              platform::UniqueIDList aFullPIDL, int ImageIdx, bool Sort) = 0;
    // Shows the dialog with the fields set: modeless when DoOnBackGround,
    // else modal. It returns at once (nothing waits on the GUI thread); the
    // dialog and its work go on on their own, and this object may be freed.
    virtual void Run() = 0;

    const foundation::TQMImageList *LVSmImageListHandle = nullptr;
    bool ShowDetails = false;
    // Base of a relative destination text.
    QString CurrentDirectory;
    platform::UniqueIDList PIDLTarget;
    foundation::TOperationBetweenFrames OperationType = foundation::opNone;
    TShiftState ShiftState;
    // The operation runs while the panel stays usable.
    bool DoOnBackGround = false;
    // Run when the operation ends (not owned).
    QAction *ActionToPerformAtTerminate = nullptr;
    // Each is raised with the dialog as sender: on showing, just before the
    // operation starts, and on closing.
    TNotifyEvent OnFrmFileOpCreated;
    TNotifyEvent OnFrmFileOpLaunched;
    TNotifyEvent OnFrmFileOpDestroyed;
};

// The model of an archive or packer plug-in folder. Its Path is the archive
// file's path, then, from the root on, a backslash and the inner folder
// ("/home/u/a.zip\" the root, "/home/u/a.zip\x\y" inside), which no Linux
// path can be confused with. A text starting with a backslash names an
// inner folder ("\" alone: the root).
class TNonFSFolderList : public TCommonNonWinFSFrmLVModel {
public:
    // Whether a handler opens the file the list names; when the file's type
    // has no program, any handler that recognises the content may. On True
    // the model is emptied and keeps the new handler; on False nothing
    // changes.
    virtual bool DoYouHandleThisNonFSAndKeepHandler(PCItemIDList NonFSFullPIDL, bool bForceInArchive) = 0;
    // When only the file's content can tell whether it is handled, reads it
    // on a worker and returns true: WhenChosen runs on this thread with the
    // answer kept for a DoYouHandleThisNonFSAndKeepHandler of that file it
    // makes (never when the model went). False when that call can answer at
    // once.
    virtual bool ChooseHandlerInBackground(PCItemIDList, bool, std::function<void()>) { return false; }

    // The selection, or the focused item alone, extracted through
    // ExtractItems; nothing to extract is told unless silent.
    bool ExtractFilesSelected(const QString &DestinationPath, bool bSilent, bool BackGround, bool PerformFinalAction,
                              bool FocusedFileOnly, TExtractionDone Done) override;
    bool ExtractFSItem(PFSItem FSItem, const QString &DestinationPath, bool bSilent, bool BackGround,
                       bool PerformFinalAction, TExtractionDone Done) override;

    // The open archive's path; for an FTP model the connection's name.
    QString CurrentNonWinFSName;

protected:
    // The inner paths of the selected items, or of the focused one when
    // nothing is selected (or FocusedOnly); never the up-item.
    QStringList SelectedFullPaths(bool FocusedOnly) const;
};

// The message when nothing is selected (defined with the folder model's
// texts).
extern QString QMErrNoItemSelected;

// The model of one FTP connection; its Path is the connection's name
// (scheme, "user@" when there is a user, host) and the server folder.
class TNonFSFTPFolderList : public TNonFSFolderList {
public:
    // Connects, appending the session log to Log, and lists the first
    // folder. The log is shown to the user: a password sent to the server
    // is logged as "PASS <hidden>". False, or an exception, when the
    // connection fails.
    virtual bool SetPathFTP(const TFTPSettings &recFTP, QStringListModel *Log) = 0;
};

// Constructors the file-operation subsystem registers. The dialog's owner
// becomes its parent; empty texts select the program's settings file and
// the section "FileOp".
using TformFileOpClass =
    std::function<TformFileOp *(QWidget *AOwner, const QString &aIniFilePath, const QString &aIniSection)>;
using TNonFSFolderListClass = std::function<std::unique_ptr<TNonFSFolderList>()>;
using TNonFSFTPFolderListClass = std::function<std::unique_ptr<TNonFSFTPFolderList>()>;

// An item the create-item dialog made, and what the user wants done with it
// afterwards: 0 nothing, 1 open it in our editor, 2 open it with its
// program; -1 when the choice was not offered.
struct TCreatedItem {
    QString Path;
    int ActionAfterCreation = -1;
};
// Asks what to create in Folder, preselecting Kind (a New-menu kind);
// ShellFolderModel: the panel lists a folder of the file system. None when
// nothing was created.
using TCreateItemDialog = std::function<std::optional<TCreatedItem>(QWidget *Parent, const QString &Folder,
                                                                    bool ShellFolderModel, int Kind)>;

// An empty constructor unregisters.
void RegisterFormFileOpClass(TformFileOpClass Class);
void RegisterNonFSFolderListClass(TNonFSFolderListClass Class);
void RegisterNonFSFTPFolderListClass(TNonFSFTPFolderListClass Class);
void RegisterCreateItemDialog(TCreateItemDialog Dialog);
bool CreateItemDialogRegistered();
bool FormFileOpRegistered();

// Null while nothing is registered.
TformFileOp *CreateFormFileOp(QWidget *AOwner, const QString &aIniFilePath = QString(),
                              const QString &aIniSection = QString());
std::unique_ptr<TNonFSFolderList> CreateNonFSFolderList();
std::unique_ptr<TNonFSFTPFolderList> CreateNonFSFTPFolderList();
// None also while no dialog is registered.
std::optional<TCreatedItem> RunCreateItemDialog(QWidget *Parent, const QString &Folder, bool ShellFolderModel,
                                                int Kind);

} // namespace panels
