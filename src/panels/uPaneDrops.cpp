#include "panels/uPaneDrops.h"

#include "foundation/libMsgDlgFcts.h"
#include "foundation/libQMPIDLFcts.h"
#include "panels/clsIShellFolderList.h"
#include "panels/uFileOpInterfaces.h"
#include "panels/uLVSyncsHost.h"
#include "platform/ShellTypes.h"

#include <QApplication>
#include <QMimeData>
#include <QPointer>
#include <QUrl>

namespace panels {

using namespace platform;

std::optional<quint32> TDropEffectCache::Find(const QByteArray &Target, Qt::KeyboardModifiers Keys) const
{
    if (FEffect && Target == FTarget && Keys == FKeys)
        return FEffect;
    return std::nullopt;
}

void TDropEffectCache::Store(const QByteArray &Target, Qt::KeyboardModifiers Keys, quint32 Effect)
{
    FTarget = Target;
    FKeys = Keys;
    FEffect = Effect;
}

void TDropEffectCache::Clear()
{
    FEffect.reset();
    FTarget.clear();
}

std::vector<UniqueIDList> DraggedPIDLs(const QMimeData *Mime)
{
    std::vector<UniqueIDList> lists;
    if (!Mime)
        return lists;
    for (const QUrl &url : Mime->urls()) {
        if (!url.isLocalFile())
            continue;
        try {
            lists.emplace_back(UniqueIDList(foundation::PathToPIDL(url.toLocalFile())));
        } catch (const EOleSysError &) {
            // A dragged file that is gone meanwhile is not part of the drop.
        }
    }
    return lists;
}

quint32 DropEffectOnFolder(const QMimeData *Mime, PCItemIDList Target, Qt::KeyboardModifiers Keys)
{
    const std::vector<UniqueIDList> dragged = DraggedPIDLs(Mime);
    if (dragged.empty() || !Target)
        return DROPEFFECT_NONE;
    quint32 effect = DROPEFFECT_NONE;
    // The drag's lists are its source folder, then its items.
    foundation::GetDropEffectOnPIDL(int(dragged.size()) + 1, effect, Keys, Target, dragged.front().get());
    return effect;
}

std::shared_ptr<QMimeData> CopyOfDroppedData(const QMimeData *Mime)
{
    auto copy = std::make_shared<QMimeData>();
    if (Mime)
        copy->setUrls(Mime->urls());
    return copy;
}

Qt::DropAction DropActionOfEffect(quint32 Effect)
{
    if (Effect & DROPEFFECT_MOVE)
        return Qt::MoveAction;
    if (Effect & DROPEFFECT_COPY)
        return Qt::CopyAction;
    if (Effect & DROPEFFECT_LINK)
        return Qt::LinkAction;
    return Qt::IgnoreAction;
}

namespace {

foundation::TOperationBetweenFrames OperationOfAction(Qt::DropAction Action)
{
    switch (Action) {
    case Qt::MoveAction:
        return foundation::opMoveRename;
    case Qt::LinkAction:
        return foundation::opLink;
    default:
        return foundation::opCopy;
    }
}

} // namespace

bool DropOnFolder(QWidget *Owner, const QMimeData *Mime, PCItemIDList Target, Qt::DropAction Action,
                  Qt::KeyboardModifiers Keys)
{
    std::vector<UniqueIDList> dragged = DraggedPIDLs(Mime);
    if (dragged.empty() || !Target || Action == Qt::IgnoreAction)
        return false;
    TformFileOp *dialog = CreateFormFileOp(Owner);
    if (!dialog) {
        foundation::AppMessageBox(QMListFileOpsNotAvailable, foundation::MB_OK | foundation::MB_ICONINFORMATION);
        return false;
    }
    for (size_t i = 0; i < dragged.size(); ++i) {
        PShellFolder parent;
        PCItemIDList child = nullptr;
        foundation::BindToParentFolder(dragged[i].get(), nullptr, parent, child);
        const int index = dialog->AddFOToList();
        dialog->ListFOParams(index, parent, child, std::move(dragged[i]), -1, i + 1 == dragged.size());
    }
    dialog->PIDLTarget = ILCloneUnique(Target);
    dialog->CurrentDirectory = foundation::PIDLToParsingName(Target);
    dialog->OperationType = OperationOfAction(Action);
    dialog->ShiftState = ShiftStateOf(Keys, Qt::NoButton);
    // The operation goes on beside the pane, which stays usable; the
    // request object is done with once it started it.
    dialog->DoOnBackGround = true;
    const QPointer<TformFileOp> request(dialog);
    dialog->Run();
    if (request)
        request->deleteLater();
    return true;
}

} // namespace panels
