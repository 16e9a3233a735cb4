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
#include <QWidget>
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

// What a pane drop needs to know of the disk: the folder dropped on, as it
// is now, and the items dropped.
struct TPaneDrop {
    platform::UniqueIDList Target;
    QString TargetPath;
    // Why the folder dropped on cannot be used; empty when it can.
    QString TargetError;
    TDroppedSources Sources;
};

// Looks the target folder up again by its path (it may have gone, or
// lie on a slow or hung mount) and reads the items. Runs on a worker.
TPaneDrop ReadPaneDrop(const UniqueIDList &Target, const TItemTransfer &Transfer)
{
    TPaneDrop drop;
    drop.TargetPath = foundation::PIDLToParsingName(Target.get());
    try {
        drop.Target.reset(foundation::PathToPIDL(drop.TargetPath));
    } catch (const EOleSysError &error) {
        drop.TargetError = QString::fromStdString(error.what());
        return drop;
    }
    drop.Sources = ReadDroppedSources(Transfer);
    return drop;
}

// Lists the items read into the operation dialog and runs it; with none
// read the user is told which could not be and why.
void RunPaneDrop(TformFileOp &Dialog, TPaneDrop &Drop)
{
    TDroppedSources &sources = Drop.Sources;
    const QString error = Drop.TargetError.isEmpty() ? sources.Error : Drop.TargetError;
    if (!Drop.Target || sources.Items.empty()) {
        Dialog.deleteLater();
        if (!error.isEmpty())
            foundation::AppMessageBox(error, foundation::MB_OK | foundation::MB_ICONERROR);
        return;
    }
    Dialog.PIDLTarget = std::move(Drop.Target);
    Dialog.CurrentDirectory = Drop.TargetPath;
    for (size_t i = 0; i < sources.Items.size(); ++i) {
        const int index = Dialog.AddFOToList();
        const PCItemIDList child = ILFindLastID(sources.Items[i].get());
        Dialog.ListFOParams(index, sources.Parents[i], child, std::move(sources.Items[i]), -1,
                            i + 1 == sources.Items.size());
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
    dialog->OperationType = OperationOfAction(Action);
    dialog->ShiftState = ShiftStateOf(Keys, Qt::NoButton);
    // The folder and the items may lie on a slow or hung mount: both are
    // looked at by one worker, and the items listed once known. The read
    // belongs to the dialog, which goes with its owner, and its answer
    // with it.
    // The pane shows that it is reading until the answer came.
    const QPointer<TformFileOp> request(dialog);
    const QPointer<QWidget> owner(Owner);
    if (Owner)
        Owner->setCursor(Qt::BusyCursor);
    platform::RunOwnedWork<TPaneDrop>(
        *dialog,
        [target = std::make_shared<UniqueIDList>(ILCloneUnique(Target)), transfer] {
            return ReadPaneDrop(*target, transfer);
        },
        [request, owner](TPaneDrop &Drop) {
            if (owner)
                owner->unsetCursor();
            if (request)
                RunPaneDrop(*request, Drop);
        });
    return true;
}

} // namespace panels
