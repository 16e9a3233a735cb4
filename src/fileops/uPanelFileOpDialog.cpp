/*
 * Turns items given as identifier lists into a path list and passes it on as one request.
 * AddFOToList reserves an empty slot, ListFOParams fills it by index, and Run copies the filled
 * slots with the current settings, so the calls belong in that order.
 */
#include "fileops/uPanelFileOpDialog.h"

#include "fileops/frmFileOperations.h"
#include "foundation/libQMPIDLFcts.h"
#include "platform/FileNameCodec.h"
#include "platform/KnownFolders.h"

#include <QPointer>

namespace fileops {

int TPanelFileOpDialog::AddFOToList()
{
    // The index returned is the new slot's own: 0 for the first call, 1 for the second.
    FItemPaths.append(QString());
    return int(FItemPaths.size()) - 1;
}

void TPanelFileOpDialog::ListFOParams(int Index, const platform::PShellFolder &, PCItemIDList,
                                      platform::UniqueIDList aFullPIDL, int, bool)
{
    // An index that AddFOToList never handed out is ignored.
    if (Index < 0 || Index >= FItemPaths.size())
        return;
    const QByteArray path = foundation::PIDLToPath(aFullPIDL.get());
    FItemPaths[Index] = path.isEmpty() ? QString() : platform::FileNameToText(path);
}

QString TPanelFileOpDialog::DestinationText() const
{
    if (!PIDLTarget)
        return {};
    const QString parsingName = foundation::PIDLToParsingName(PIDLTarget.get());
    // Tested before the path conversion, so the trash is passed on by name.
    if (parsingName == QLatin1String(platform::TrashFolderName))
        return parsingName;
    const QByteArray path = foundation::PIDLToPath(PIDLTarget.get());
    return path.isEmpty() ? QString() : platform::FileNameToText(path);
}

void TPanelFileOpDialog::Run()
{
    TFileOpRequest request;
    // Empty slots are dropped: three slots with the middle one empty give two Items, so positions
    // there can differ from slot indexes.
    for (const QString &path : std::as_const(FItemPaths))
        if (!path.isEmpty())
            request.Items << path;
    request.CurrentDirectory = CurrentDirectory;
    request.Destination = DestinationText();
    request.Operation = OperationType;
    request.DoOnBackGround = DoOnBackGround;
    request.ActionToPerformAtTerminate = ActionToPerformAtTerminate;
    request.OnFrmFileOpCreated = OnFrmFileOpCreated;
    request.OnFrmFileOpLaunched = OnFrmFileOpLaunched;
    request.OnFrmFileOpDestroyed = OnFrmFileOpDestroyed;
    // The real dialog lives beside this one: the panel may free this
    // object while a background operation goes on.
    RunFileOperationDialog(request, parentWidget());
}

void RegisterPanelFileOpDialog()
{
    // Both string arguments are ignored; only the owner reaches the new dialog.
    panels::RegisterFormFileOpClass([](QWidget *AOwner, const QString &, const QString &) {
        return new TPanelFileOpDialog(AOwner);
    });
}

} // namespace fileops
