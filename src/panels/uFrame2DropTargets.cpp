/*
 * Lets drags end on the crumb bar and lets a drag open the tree or drives pane by resting on its
 * button. An event filter on these three widgets catches their drag events and sends them to the
 * crumb bar or button handling. Over the crumb bar each move is answered with an effect, looked up
 * in the background for crumbs and cached until the drag leaves or drops; the drop then launches
 * the operation through the frame. Over a button a single-shot timer runs, and leaving or dropping
 * cancels it.
 */
#include "panels/uFrame2DropTargets.h"

#include "panels/QMCrumbBar.h"
#include "panels/clsIShellFolderList.h"
#include "panels/frmFrame2.h"
#include "panels/frmLVControler.h"
#include "panels/uItemMimeData.h"
#include "panels/uPaneDrops.h"

#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QToolButton>

namespace panels {

namespace {

// Start value when the effect is worked out: each of the three effects is allowed until something
// narrows it.
constexpr quint32 AnyDropEffect = platform::DROPEFFECT_COPY | platform::DROPEFFECT_MOVE | platform::DROPEFFECT_LINK;

bool IsDragEvent(QEvent::Type Type)
{
    return Type == QEvent::DragEnter || Type == QEvent::DragMove || Type == QEvent::DragLeave ||
           Type == QEvent::Drop;
}

// Text, links and file contents of other programs carry no item lists;
// they are written as files where they are dropped.
bool CarriesDataWithoutItems(const QMimeData *Mime)
{
    // Item lists win: data that has them is excluded even when it also offers text or links. Null
    // data gives false.
    return Mime && !HasTransferredItems(*Mime) && (Mime->hasText() || Mime->hasUrls() || !Mime->formats().isEmpty());
}

void AnswerDrag(QDragMoveEvent *Event, quint32 Effect)
{
    // An effect that maps to no action must be refused explicitly; otherwise the action is set
    // before accepting, so that the drag source sees the one chosen here and not the one proposed.
    const Qt::DropAction action = DropActionOfEffect(Effect);
    if (action == Qt::IgnoreAction) {
        Event->ignore();
        return;
    }
    Event->setDropAction(action);
    Event->accept();
}

} // namespace

// The frame's side

bool TFrame2::DropItemsOnLocation(const QMimeData &Data, PCItemIDList Target, Qt::KeyboardModifiers Keys)
{
    if (!MyFrmLVControler || !Target)
        return false;
    // The return value tells that the request was handed to the model, not that the operation
    // succeeded. The three events let the host follow the operation.
    MyFrmLVControler->ModelInUseForThisFS()->DropItemsIntoFolder(Data, Target, ShiftStateOf(Keys, Qt::NoButton),
                                                                 FileOpCreatedEvent(), FileOpLaunchedEvent(),
                                                                 FileOpDestroyedEvent());
    return true;
}

void TFrame2::DropDataNoPIDLOnLocation(const QMimeData *Target, PCItemIDList PIDL)
{
    if (MyFrmLVControler && Target && PIDL)
        MyFrmLVControler->DoDropDataNoPIDL(Target, PIDL);
}

void TFrame2::DropFileSource1Drop(QObject *Sender, Qt::DropAction DragType, bool &ContinueDrop)
{
    if (MyFrmLVControler)
        MyFrmLVControler->DoDragSourceOnDrop(Sender, DragType, ContinueDrop, DragDropFromThisApp);
}

// The targets

TFrame2DropTargets::TFrame2DropTargets(TFrame2 *Frame)
    : QObject(Frame)
    , FFrame(*Frame)
{
    // Qt sends drag events only to widgets that accept drops, so the filter would see none without
    // this. The crumb bar and both buttons must exist before this object is built.
    FFrame.QMCrumbBar1->setAcceptDrops(true);
    FFrame.QMCrumbBar1->installEventFilter(this);
    WatchButton(FTreeButton, FFrame.spShellTree);
    WatchButton(FDrivesButton, FFrame.spShellDrives);
}

void TFrame2DropTargets::WatchButton(TSpringButton &Spring, QToolButton *Button)
{
    Spring.Button = Button;
    Spring.Timer = new QTimer(this);
    Spring.Timer->setSingleShot(true);
    Spring.Timer->setInterval(SpringLoadedPaneDelayMs);
    // Spring is captured by reference and must therefore be a member of this object, as both
    // callers pass; a local would be gone when the timer fires.
    connect(Spring.Timer, &QTimer::timeout, this, [this, &Spring] { OpenPane(Spring); });
    Button->setAcceptDrops(true);
    Button->installEventFilter(this);
}

bool TFrame2DropTargets::eventFilter(QObject *Watched, QEvent *Event)
{
    // False lets the widget handle its other events, such as clicks and painting, as usual. True
    // from the handlers below keeps a drag event from the widget itself.
    if (!IsDragEvent(Event->type()))
        return false;
    if (Watched == FFrame.QMCrumbBar1)
        return CrumbBarDragEvent(Event);
    if (Watched == FTreeButton.Button)
        return ButtonDragEvent(FTreeButton, Event);
    if (Watched == FDrivesButton.Button)
        return ButtonDragEvent(FDrivesButton, Event);
    return false;
}

// Crumb bar: over a crumb, the effect of dropping into its folder;
// elsewhere, that of dropping into the location.
bool TFrame2DropTargets::CrumbBarDragEvent(QEvent *Event)
{
    TFrmLVControler *controler = FFrame.Controler();
    TQMCrumbBar *bar = FFrame.QMCrumbBar1;
    if (!controler)
        return false;
    switch (Event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // Valid for both cases, because QDragEnterEvent derives from QDragMoveEvent.
        auto *drag = static_cast<QDragMoveEvent *>(Event);
        const QPoint point = drag->position().toPoint();
        platform::UniqueIDList crumb;
        QString crumbPath;
        TCrumbItem *item = nullptr;
        // The hit test takes global coordinates, while the event's position is relative to the
        // bar.
        bar->GetHitInfoAt(bar->mapToGlobal(point), crumb, crumbPath, item);
        quint32 effect = AnyDropEffect;
        // Three outcomes: places that DragsLocalPlaces recognises get the looked-up effect for the
        // crumb, other data over a crumb is copied if it has no item lists and refused if it has,
        // and a point off the crumbs asks the controler about the current location. Dragged text
        // over a crumb thus shows a copy.
        if (item && crumb && DragsLocalPlaces(drag->mimeData()))
            effect = EffectOnCrumb(drag->mimeData(), crumb.get(), drag->modifiers());
        else if (item && crumb)
            effect = CarriesDataWithoutItems(drag->mimeData()) ? platform::DROPEFFECT_COPY : platform::DROPEFFECT_NONE;
        else
            controler->GetDropEffectOnPath(drag->mimeData(), effect, ShiftStateOf(drag->modifiers(), drag->buttons()),
                                           point);
        AnswerDrag(drag, effect);
        return true;
    }
    case QEvent::DragLeave:
        bar->DragLeave();
        // The cached effects belong to the data of this drag; the next one may carry something
        // else.
        FCrumbDropEffects.Clear();
        return true;
    case QEvent::Drop:
        CrumbBarDrop(static_cast<QDropEvent *>(Event));
        return true;
    default:
        return false;
    }
}

void TFrame2DropTargets::CrumbBarDrop(QDropEvent *Event)
{
    // The operations launched below may end with the frame destroyed, and this object, its child,
    // would go with it. The pointer then becomes null, and no member may be touched.
    const QPointer<TFrame2> frame(&FFrame);
    TQMCrumbBar *bar = FFrame.QMCrumbBar1;
    const QMimeData *mime = Event->mimeData();
    platform::UniqueIDList crumb;
    QString crumbPath;
    TCrumbItem *item = nullptr;
    // Tested again at the drop point, since nothing about the crumb is kept from the earlier
    // moves.
    bar->GetHitInfoAt(bar->mapToGlobal(Event->position().toPoint()), crumb, crumbPath, item);
    quint32 effect = AnyDropEffect;
    if (item && crumb) {
        if (!DragsLocalPlaces(mime)) {
            FFrame.DropDataNoPIDLOnLocation(mime, crumb.get());
            effect = platform::DROPEFFECT_COPY;
        } else {
            // Reuses the answer obtained during the moves for this crumb and these keys. A drop
            // that comes before the answer reports the provisional effect; the operation itself is
            // launched either way.
            effect = FCrumbDropEffects.Find(DropTargetKey(crumb.get()), Event->modifiers())
                         .value_or(ProvisionalDropEffect);
            FFrame.DropItemsOnLocation(*mime, crumb.get(), Event->modifiers());
        }
    } else if (TFrmLVControler *controler = FFrame.Controler()) {
        // Not on a crumb: into the location, as on the list's background.
        controler->DoDrop(mime, ShiftStateOf(Event->modifiers(), Event->buttons()), QPoint(-1, -1), effect,
                          Event->source() != nullptr, FFrame.FileOpCreatedEvent(), FFrame.FileOpLaunchedEvent(),
                          FFrame.FileOpDestroyedEvent());
    }
    if (!frame)
        return;
    bar->DragLeave();
    FCrumbDropEffects.Clear();
    const Qt::DropAction action = DropActionOfEffect(effect);
    // The drop is accepted from here on, so an effect that maps to no action is reported as a
    // copy.
    Event->setDropAction(action == Qt::IgnoreAction ? Qt::CopyAction : action);
    Event->accept();
    FFrame.RefreshListIfChangeInFolder();
}

quint32 TFrame2DropTargets::EffectOnCrumb(const QMimeData *Mime, PCItemIDList Crumb, Qt::KeyboardModifiers Keys)
{
    const QByteArray key = DropTargetKey(Crumb);
    // The lookup is by folder and keys together, so pressing Ctrl over the same crumb asks a new
    // question. The first move starts the work and gets the provisional effect; a later move finds
    // the real one, which keeps the drag from waiting on the folder.
    if (const std::optional<quint32> effect = FCrumbDropEffects.Find(key, Keys))
        return *effect;
    FCrumbDropEffects.Ask(key, Keys, DropEffectOnFolderWork(Mime, Crumb, Keys));
    return ProvisionalDropEffect;
}

// Pane buttons: a drag resting on the button of a closed pane opens it, so
// that the drag can go on into the pane. The button shows pressed while
// the pane is about to open; nothing is dropped on the button itself.
bool TFrame2DropTargets::ButtonDragEvent(TSpringButton &Spring, QEvent *Event)
{
    switch (Event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDragMoveEvent *>(Event);
        // Only a pane that was open when the drag arrived refuses it. Armed stays true after the
        // timer has opened the pane, so further moves neither end up here nor restart the timer.
        if (!Spring.Armed && PaneOpened(Spring)) {
            drag->ignore();
            return true;
        }
        if (!Spring.Armed) {
            Spring.Armed = true;
            Spring.Button->setDown(true);
            Spring.Timer->start();
        }
        drag->setDropAction(Qt::CopyAction);
        // Accepted although a drop here does nothing: Qt sends the moves that follow only after an
        // accepted enter event.
        drag->accept();
        return true;
    }
    case QEvent::DragLeave:
        Disarm(Spring);
        return true;
    case QEvent::Drop:
        Disarm(Spring);
        Event->ignore();
        return true;
    default:
        return false;
    }
}

void TFrame2DropTargets::Disarm(TSpringButton &Spring)
{
    // Stopping the timer is what keeps a button that was merely crossed from opening its pane.
    Spring.Timer->stop();
    Spring.Armed = false;
    Spring.Button->setDown(false);
}

bool TFrame2DropTargets::PaneOpened(const TSpringButton &Spring) const
{
    // The two springs are told apart by address, so Spring must be one of the members and not a
    // copy.
    return &Spring == &FTreeButton ? FFrame.TreeOpened() : FFrame.DrivesPaneOpened();
}

void TFrame2DropTargets::OpenPane(TSpringButton &Spring)
{
    // Released before the pane opens, because opening may press the button again, as
    // TFrame2Drives::Show does. The pane may also have been opened by other means during the
    // delay, hence the second test.
    Spring.Button->setDown(false);
    if (PaneOpened(Spring))
        return;
    if (&Spring == &FTreeButton)
        FFrame.SetTreePane(true, 0);
    else
        FFrame.ShowDrivesPane();
}

} // namespace panels
