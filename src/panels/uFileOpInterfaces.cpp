/*
 * Turns a selection in a non-file-system list into inner paths for ExtractItems, and holds the
 * constructors through which panels create dialogs and models they cannot name. Each registration
 * replaces the slot for its type, and the matching create or run function reads that same slot.
 * The slots have no lock of their own.
 */
#include "panels/uFileOpInterfaces.h"

#include "foundation/libMsgDlgFcts.h"

namespace panels {

namespace {

// One slot exists per function type, so two registrations stay apart only while their signatures
// differ, as the two list models' do by return type. Being local, the slot is built on first use
// and is ready even for a call made during static initialisation.
template <typename TClass>
TClass &Registered()
{
    static TClass constructor;
    return constructor;
}

} // namespace

bool TNonFSFolderList::ExtractFilesSelected(const QString &DestinationPath, bool bSilent, bool BackGround,
                                            bool PerformFinalAction, bool FocusedFileOnly, TExtractionDone Done)
{
    const QStringList paths = SelectedFullPaths(FocusedFileOnly);
    if (paths.isEmpty()) {
        if (!bSilent)
            foundation::MessageDlgTask(QMErrNoItemSelected, QString(), foundation::cbOK, foundation::tdiWarning);
        // Done is not called on this path; the false result is the only answer the caller gets.
        return false;
    }
    return ExtractItems(paths, DestinationPath, bSilent, BackGround, PerformFinalAction, std::move(Done));
}

bool TNonFSFolderList::ExtractFSItem(PFSItem FSItem, const QString &DestinationPath, bool bSilent, bool BackGround,
                                     bool PerformFinalAction, TExtractionDone Done)
{
    if (!FSItem || FSItem->IsUpDir)
        return false;
    return ExtractItems({FSItem->FullPath()}, DestinationPath, bSilent, BackGround, PerformFinalAction,
                        std::move(Done));
}

QStringList TNonFSFolderList::SelectedFullPaths(bool FocusedOnly) const
{
    QStringList paths;
    if (!FocusedOnly)
        for (const PFSItem item : FItems)
            if (item->Selected && !item->IsUpDir)
                paths.append(item->FullPath());
    // Also reached when the up-item alone is selected: the loop skips it, and the focused item is
    // tried instead.
    if (paths.isEmpty()) {
        const int focused = LVSync ? LVSync->FocusedItemIndex() : FocusedIndex;
        // The focused index may be -1 or past the end of the list, in which case the result stays
        // empty.
        if (focused >= 0 && focused < FItems.size() && !FItems[focused]->IsUpDir)
            paths.append(FItems[focused]->FullPath());
    }
    return paths;
}

void RegisterFormFileOpClass(TformFileOpClass Class)
{
    Registered<TformFileOpClass>() = std::move(Class);
}

void RegisterNonFSFolderListClass(TNonFSFolderListClass Class)
{
    Registered<TNonFSFolderListClass>() = std::move(Class);
}

void RegisterNonFSFTPFolderListClass(TNonFSFTPFolderListClass Class)
{
    Registered<TNonFSFTPFolderListClass>() = std::move(Class);
}

void RegisterCreateItemDialog(TCreateItemDialog Dialog)
{
    Registered<TCreateItemDialog>() = std::move(Dialog);
}

bool CreateItemDialogRegistered()
{
    // The cast is needed because std::function converts to bool only explicitly.
    return bool(Registered<TCreateItemDialog>());
}

bool FormFileOpRegistered()
{
    return bool(Registered<TformFileOpClass>());
}

TformFileOp *CreateFormFileOp(QWidget *AOwner, const QString &aIniFilePath, const QString &aIniSection)
{
    const TformFileOpClass &constructor = Registered<TformFileOpClass>();
    // Calling an empty std::function throws, so the slot is tested first.
    return constructor ? constructor(AOwner, aIniFilePath, aIniSection) : nullptr;
}

std::unique_ptr<TNonFSFolderList> CreateNonFSFolderList()
{
    const TNonFSFolderListClass &constructor = Registered<TNonFSFolderListClass>();
    // The null becomes an empty unique_ptr; otherwise the caller owns the new model.
    return constructor ? constructor() : nullptr;
}

std::unique_ptr<TNonFSFTPFolderList> CreateNonFSFTPFolderList()
{
    const TNonFSFTPFolderListClass &constructor = Registered<TNonFSFTPFolderListClass>();
    return constructor ? constructor() : nullptr;
}

std::optional<TCreatedItem> RunCreateItemDialog(QWidget *Parent, const QString &Folder, bool ShellFolderModel,
                                                int Kind)
{
    // A copy: the dialog runs the event loop, during which the registration
    // may change.
    const TCreateItemDialog dialog = Registered<TCreateItemDialog>();
    // An empty result thus means either that no dialog is registered or that the dialog created
    // nothing; CreateItemDialogRegistered() tells the two apart.
    return dialog ? dialog(Parent, Folder, ShellFolderModel, Kind) : std::nullopt;
}

} // namespace panels
