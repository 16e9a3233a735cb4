#include "panels/uFileOpInterfaces.h"

#include <QApplication>

namespace panels {

namespace {

template <typename TClass>
TClass &Registered()
{
    static TClass constructor;
    return constructor;
}

} // namespace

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
    return bool(Registered<TCreateItemDialog>());
}

void RegisterCrossPanelOperation(TCrossPanelOperation Operation)
{
    Registered<TCrossPanelOperation>() = std::move(Operation);
}

bool LaunchCrossPanelOperation(TFrmLVControler &Source, TFrmLVControler &Target,
                               foundation::TOperationBetweenFrames Operation)
{
    const TCrossPanelOperation &operation = Registered<TCrossPanelOperation>();
    if (!operation) {
        QApplication::beep();
        return false;
    }
    return operation(Source, Target, Operation);
}

TformFileOp *CreateFormFileOp(QWidget *AOwner, const QString &aIniFilePath, const QString &aIniSection)
{
    const TformFileOpClass &constructor = Registered<TformFileOpClass>();
    return constructor ? constructor(AOwner, aIniFilePath, aIniSection) : nullptr;
}

std::unique_ptr<TNonFSFolderList> CreateNonFSFolderList()
{
    const TNonFSFolderListClass &constructor = Registered<TNonFSFolderListClass>();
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
    return dialog ? dialog(Parent, Folder, ShellFolderModel, Kind) : std::nullopt;
}

} // namespace panels
