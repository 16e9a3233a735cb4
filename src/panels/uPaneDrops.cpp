#include "panels/uPaneDrops.h"

#include "foundation/libMsgDlgFcts.h"
#include "foundation/libQMPIDLFcts.h"
#include "panels/clsIShellFolderList.h"
#include "panels/uDroppedSources.h"
#include "panels/uFileOpInterfaces.h"
#include "panels/uItemMimeData.h"
#include "panels/uLVSyncsHost.h"
#include "platform/ShellTypes.h"
#include "platform/WorkerResult.h"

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

// Lists the items read into the operation dialog and runs it; with none
// read the user is told which could not be and why.
void RunPaneDrop(TformFileOp &Dialog, TDroppedSources &Sources)
{
    if (Sources.Items.empty()) {
        Dialog.deleteLater();
        if (!Sources.Error.isEmpty())
            foundation::AppMessageBox(Sources.Error, foundation::MB_OK | foundation::MB_ICONERROR);
        return;
    }
    for (size_t i = 0; i < Sources.Items.size(); ++i) {
        const int index = Dialog.AddFOToList();
        const PCItemIDList child = ILFindLastID(Sources.Items[i].get());
        Dialog.ListFOParams(index, Sources.Parents[i], child, std::move(Sources.Items[i]), -1,
                            i + 1 == Sources.Items.size());
    }
    // The operation goes on beside the pane, which stays usable; the
    // request object is done with once it started it.
    Dialog.DoOnBackGround = true;
    const QPointer<TformFileOp> request(&Dialog);
    Dialog.Run();
    if (request)
        request->deleteLater();
}

} // namespace

bool DropOnFolder(QWidget *Owner, const QMimeData *Mime, PCItemIDList Target, Qt::DropAction Action,
                  Qt::KeyboardModifiers Keys)
{
    const TItemTransfer transfer = Mime ? DecodeItemMimeData(*Mime) : TItemTransfer();
    if (!NamesItems(transfer) || !Target || Action == Qt::IgnoreAction)
        return false;
    TformFileOp *dialog = CreateFormFileOp(Owner);
    if (!dialog) {
        foundation::AppMessageBox(QMListFileOpsNotAvailable, foundation::MB_OK | foundation::MB_ICONINFORMATION);
        return false;
    }
    dialog->PIDLTarget = ILCloneUnique(Target);
    dialog->CurrentDirectory = foundation::PIDLToParsingName(Target);
    dialog->OperationType = OperationOfAction(Action);
    dialog->ShiftState = ShiftStateOf(Keys, Qt::NoButton);
    // The items may lie on a slow or hung mount: read on a worker, they are
    // listed once known. The read belongs to the dialog, which goes with
    // its owner, and its answer with it.
    const QPointer<TformFileOp> request(dialog);
    auto read = std::make_shared<QPointer<QObject>>();
    *read = new TWorkerResult<TDroppedSources>([transfer] { return ReadDroppedSources(transfer); },
                                               [request, read](TDroppedSources &Sources) {
                                                   (*read)->deleteLater();
                                                   if (request)
                                                       RunPaneDrop(*request, Sources);
                                               });
    (*read)->setParent(dialog);
    return true;
}

} // namespace panels
