/*
 * Carries out what the user asks of a panel's items: selecting, filtering, clipboard and deletion,
 * folder sizes, keys, mouse gestures, drags and drops. The list controller does the work on the
 * items, while the frame repaints rows through the list host and refreshes the application hint. A
 * size calculation lives in FDirSizeRun, which FolderSized reads and which DirSizeFinished or
 * PanelInfoSizeDirExit takes away. A mouse press records the state that later moves and the
 * context request rely on, so ListMouseDown has to come first. Paste, key commands and the drag
 * loop can outlast the frame, so they test a QPointer to it afterwards.
 */
#include "panels/uFrame2ItemCommands.h"

#include "foundation/uScopeGuards.h"
#include "panels/clsCommonFrmLVModel.h"
#include "panels/clsIShellFolderList.h"
#include "panels/frmFrame2.h"
#include "panels/frmLVControler.h"
#include "panels/frmLVSyncsManager.h"
#include "panels/uDragPreparation.h"
#include "panels/uFrame2HostAnswers.h"
#include "panels/uFrame2Input.h"
#include "panels/uFolderSizeJob.h"
#include "panels/uItemMimeData.h"
#include "platform/FileNameCodec.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QStyleHints>

namespace panels {

bool MaskFiltersNames(const QString &Mask)
{
    // "*.*" shrinks to "." and an empty mask stays empty, so neither filters; "*.txt" shrinks to
    // ".txt" and does.
    const QString rest = QString(Mask).remove(u'*').trimmed();
    return !rest.isEmpty() && rest != QLatin1String(".");
}

namespace {

// Works on its own copy of the filter, so the caller's record keeps its name flag.
TFilterAttributes WithoutEmptyNameMask(TFilterAttributes Filter)
{
    if (!MaskFiltersNames(Filter.CurFilterFN))
        Filter.bFilterOnFN = false;
    return Filter;
}

bool IsFolderItem(TFrmLVControler &Controler, int ItemIndex)
{
    const PFSItem item = Controler.GetItemFSItem(ItemIndex);
    return item && item->IsFolder;
}

TShiftState DropShiftState(const QDropEvent &Event)
{
    return ShiftStateOf(Event.modifiers(), Event.buttons());
}

// Expects one single effect once the scroll bit is masked off: copy with scroll gives CopyAction,
// but copy and move together match no case and give IgnoreAction.
Qt::DropAction DropActionOf(quint32 Effect)
{
    switch (Effect & ~DROPEFFECT_SCROLL) {
    case platform::DROPEFFECT_COPY:
        return Qt::CopyAction;
    case platform::DROPEFFECT_MOVE:
        return Qt::MoveAction;
    case platform::DROPEFFECT_LINK:
        return Qt::LinkAction;
    default:
        return Qt::IgnoreAction;
    }
}

} // namespace

// Selection

void TFrame2::DeselectAll()
{
    SaveCurrentSelection();
    SetAppHintToSelectionState();
}

void TFrame2::Inverserlaselection()
{
    if (!MyFrmLVControler)
        return;
    // An inversion can change rows anywhere in the list, hence the full repaint before the hint is
    // refreshed.
    MyFrmLVControler->InvertSelection();
    frmLVSyncsManager1->RepaintAll();
    SetAppHintToSelectionState();
}

void TFrame2::SelectByFilter()
{
    if (!MyFrmLVControler)
        return;
    MyFrmLVControler->SelectByFilter();
    frmLVSyncsManager1->RepaintAll();
    SetAppHintToSelectionState();
}

void TFrame2::DeSelectByFilter()
{
    if (!MyFrmLVControler)
        return;
    MyFrmLVControler->DeSelectByFilter();
    frmLVSyncsManager1->RepaintAll();
    SetAppHintToSelectionState();
}

void TFrame2::ResetFilter(const TFilterAttributes &FilterRec)
{
    const TFilterAttributes filter = WithoutEmptyNameMask(FilterRec);
    // Judged after the name flag was cleared, so a filter of just "*.*" does not count as
    // filtering. The flag is set even without a controller.
    DirIsFiltered = filter.bFilterOnFN || filter.bFilterOnModDate || filter.bFilterOnCreatDate ||
                    filter.bFilterOnLastAccDate || filter.bFilterOnAttr;
    if (MyFrmLVControler)
        MyFrmLVControler->SetFilterAttrs(filter);
}

void TFrame2::ResetSelFilter(const TFilterAttributes &FilterRec)
{
    // The selection filter hides no rows, so DirIsFiltered is left alone here.
    if (MyFrmLVControler)
        MyFrmLVControler->SetSelectionAttrs(WithoutEmptyNameMask(FilterRec));
}

// Clipboard and deletion

void TFrame2::tbClipCutFileClick()
{
    if (!MyFrmLVControler)
        return;
    const foundation::TWaitCursor wait;
    MyFrmLVControler->CutItemsToClipboard();
}

void TFrame2::tbClipCopyFileClick()
{
    if (!MyFrmLVControler)
        return;
    const foundation::TWaitCursor wait;
    MyFrmLVControler->CopyItemsToClipboard();
}

void TFrame2::tbClipPasteFileClick()
{
    if (!MyFrmLVControler)
        return;
    // The paste's dialog is modal: the frame may be gone when it returns.
    const QPointer<TFrame2> self(this);
    MyFrmLVControler->PasteItemFromClipboard();
    if (self)
        ChangeInFolder = true;
}

void TFrame2::DeleteSelection(bool Definitely)
{
    // Announced before the operation is requested, so that listeners hear of the deletion while it
    // is still ahead.
    RaisePropertyChanged(pcBeforeDelete, true);
    QueryFileOpFromOwnFrame(Definitely ? foundation::opKill : foundation::opRecycle);
}

// Folder sizes

void TFrame2::CalcDirSize(bool AllFolders)
{
    // One calculation at a time: a visible size panel or a run still held turns the request away.
    if (!MyFrmLVControler || PanelInfoSizeDir->isVisible() || FDirSizeRun)
        return;
    TFrmLVControler &controler = *MyFrmLVControler;
    const int focused = frmLVSyncsManager1->FocusedItemIndex();
    if (focused < 0 && !AllFolders)
        return;
    // A folder that is not selected yet is the one kind of focused item whose size is calculated
    // on its own.
    const bool focusedIsPlainFolder = focused >= 0 && IsFolderItem(controler, focused) &&
                                      !controler.GetItemSelected(focused);
    // In the other cases the request just flips the focused item's selection. In report view,
    // Space on a file marks it, and Space on an unselected folder sizes it; DirSizeFinished then
    // selects that folder, so a second Space takes the mark off again. Outside report view a
    // focused item is toggled even when all folders were asked for.
    if (focused >= 0 && (ViewMode() != vmReport || (!AllFolders && !focusedIsPlainFolder))) {
        if (!controler.ItemIsUpDirDotDot(focused))
            controler.SetItemSelected(focused, !controler.GetItemSelected(focused));
        frmLVSyncsManager1->RepaintItem(focused);
        SetAppHintToSelectionState();
        return;
    }
    // Without AllFolders the focused index is known to be at least 0 here, thanks to the early
    // return above.
    if (!controler.ModelInUse()->CanCalcDirSize() || (!AllFolders && controler.ItemIsUpDirDotDot(focused)))
        return;
    auto run = std::make_unique<TDirSizeRun>();
    run->AllFolders = AllFolders;
    run->Focused = focused;
    QList<QByteArray> roots;
    const int first = AllFolders ? 0 : focused;
    // With AllFolders on an empty list this is -1 and the loop does not run.
    const int last = AllFolders ? controler.Count() - 1 : focused;
    for (int i = first; i <= last; ++i) {
        const PFSItem item = controler.GetItemFSItem(i);
        if (!item || !item->IsFolder || item->IsUpDir || !controler.ItemIsWinFS(i) || !item->FullID)
            continue;
        QString path = item->FullPath();
        // "/data/a/" becomes "/data/a", while the root "/" is kept because its length is 1.
        if (path.size() > 1 && path.endsWith(u'/'))
            path.chop(1);
        // The three lists grow together, so the folder number reported by the job is an index into
        // roots, Items and Rows alike.
        roots.append(platform::TextToFileName(path));
        run->Items.push_back(platform::ILCloneUnique(item->FullID.get()));
        run->Rows.append(i);
    }
    PanelInfoSizeDir->show();
    // The panel takes the focus because losing it is what stops the calculation, through
    // ItemCommandsEvent.
    PanelInfoSizeDir->setFocus();
    if (!run->Rows.isEmpty())
        frmLVSyncsManager1->MakeVisible(run->Rows.first(), false);
    // The sizes are summed on a worker; the panel stays usable, and leaving
    // the size panel stops the worker.
    auto *job = new TFolderSizeJob(roots, this);
    run->Job = job;
    // The run is stored and the signals are connected before the job starts, since FolderSized
    // drops a size for which it finds no run.
    FDirSizeRun = std::move(run);
    connect(job, &TFolderSizeJob::FolderSized, this, &TFrame2::FolderSized);
    connect(job, &TFolderSizeJob::Finished, this, &TFrame2::DirSizeFinished);
    job->Start();
}

// The folder's row is found again by its list: the list may have been read
// again since the calculation began.
void TFrame2::FolderSized(int Folder, qint64 Total)
{
    // A size that arrives when no run is held, for example after the size panel was left, is
    // dropped.
    if (!FDirSizeRun || !MyFrmLVControler || Folder < 0 || Folder >= FDirSizeRun->Rows.size())
        return;
    PCItemIDList wanted = FDirSizeRun->Items[size_t(Folder)].get();
    int row = FDirSizeRun->Rows[Folder];
    const auto isWanted = [this, wanted](int Row) {
        const PFSItem item = MyFrmLVControler->GetItemFSItem(Row);
        return item && item->FullID && item->FullID.Equals(wanted);
    };
    // The remembered row is tried first and the whole list is searched only if another item sits
    // there. If a folder asked for at row 2 is now at row 5, row becomes -1 and the loop ends with
    // 5.
    if (!isWanted(row)) {
        row = -1;
        for (int i = 0; i < MyFrmLVControler->Count() && row < 0; ++i)
            if (isWanted(i))
                row = i;
    }
    // The folder is no longer listed, so its size has nowhere to go.
    if (row < 0)
        return;
    MyFrmLVControler->ModelInUse()->SetItemSize(MyFrmLVControler->GetItemFSItem(row), Total);
    frmLVSyncsManager1->RepaintItem(row);
    FDirSizeRun->LastDone = row;
    if (Folder + 1 < FDirSizeRun->Rows.size())
        frmLVSyncsManager1->MakeVisible(FDirSizeRun->Rows[Folder + 1], false);
}

void TFrame2::DirSizeFinished()
{
    // Taking the run out of the member first means that a PanelInfoSizeDirExit set off by the
    // focus changes below finds no job to stop. When the run was already dropped there, nothing is
    // left to do.
    const std::unique_ptr<TDirSizeRun> run = std::move(FDirSizeRun);
    if (!run || !MyFrmLVControler)
        return;
    // Deleted later, not at once, because this slot is called by the job's own signal.
    if (run->Job)
        run->Job->deleteLater();
    // A single folder is selected only if its size arrived and it still sits at the row where it
    // was asked for. LastDone stays -1 when no size came in, which matches no focused row.
    if (!run->AllFolders && run->LastDone == run->Focused && run->Focused < MyFrmLVControler->Count())
        MyFrmLVControler->SetItemSelected(run->Focused, true);
    if (run->LastDone >= 0 && run->LastDone < MyFrmLVControler->Count()) {
        // The flag marks a focus change made by code, so that Shift or Ctrl held at that moment
        // does not extend the selection.
        IgnoreKeyboardPressWhenFocusChanges = true;
        frmLVSyncsManager1->SetFocusedItemIndex(run->LastDone);
        IgnoreKeyboardPressWhenFocusChanges = false;
        frmLVSyncsManager1->MakeVisible(run->LastDone, false);
    }
    frmLVSyncsManager1->RepaintAll();
    PanelInfoSizeDir->hide();
    FocusList();
    // The rows were ordered before these sizes were known, so a list sorted by size has to be
    // sorted again.
    if (MyFrmLVControler->ColumnIsSize(MyFrmLVControler->SortColumn()))
        SortList(MyFrmLVControler->SortColumn(), SortOrderAsc, true);
    SetAppHintToSelectionState();
}

// Leaving the size panel stops the calculation; the sizes found so far stay.
void TFrame2::PanelInfoSizeDirExit()
{
    if (MyFrmLVControler)
        MyFrmLVControler->AbortCalcDirSize();
    // The run leaves the member before the job is stopped, so a late FolderSized or
    // DirSizeFinished finds none and returns.
    if (const std::unique_ptr<TDirSizeRun> run = std::move(FDirSizeRun); run && run->Job) {
        run->Job->Stop();
        run->Job->deleteLater();
        frmLVSyncsManager1->RepaintAll();
    }
    PanelInfoSizeDir->hide();
}

// Keys

void TFrame2::ToggleFocusedAndMove(bool Up)
{
    // Used without a test: ListKeyDown, which calls this, has already returned if there is no
    // controller.
    TFrmLVControler &controler = *MyFrmLVControler;
    const int focused = frmLVSyncsManager1->FocusedItemIndex();
    if (focused < 0)
        return;
    if (!controler.ItemIsUpDirDotDot(focused))
        controler.SetItemSelected(focused, !controler.GetItemSelected(focused));
    // Clamping keeps the focus inside the list: with 10 items, moving down from row 9 gives 10 and
    // is brought back to 9. The item there is still toggled.
    const int next = std::clamp(focused + (Up ? -1 : 1), 0, controler.Count() - 1);
    IgnoreKeyboardPressWhenFocusChanges = true;
    frmLVSyncsManager1->SetFocusedItemIndex(next);
    IgnoreKeyboardPressWhenFocusChanges = false;
    frmLVSyncsManager1->MakeVisible(next, false);
    frmLVSyncsManager1->RepaintItem(focused);
    frmLVSyncsManager1->RepaintItem(next);
}

void TFrame2::ListKeyDown(int &Key, TShiftState Shift)
{
    if (!MyFrmLVControler)
        return;
    // Escape is taken only without modifiers and while the list is being filled. Otherwise it has
    // no entry in the key table and Key is left as it was.
    if (Key == Qt::Key_Escape && Shift == TShiftState() && ListFilling()) {
        Key = 0;
        MyFrmLVControler->ModelInUseForThisFS()->AbandonBackgroundListing();
        return;
    }
    const TListKeyCommand command = ListKeyCommandOf(Key, Shift, MyFrmLVControler->Count() == 0);
    if (command == TListKeyCommand::None)
        return;
    // Cleared for a key that has a command, and left untouched for the rest by the return above.
    Key = 0;
    // A command such as paste may end with the frame destroyed, so the hint is refreshed only if
    // it still exists.
    const QPointer<TFrame2> self(this);
    const int focused = frmLVSyncsManager1->FocusedItemIndex();
    switch (command) {
    case TListKeyCommand::GoUpDir:
        GoUpDir();
        break;
    case TListKeyCommand::ExecuteFocused:
        ExecuteFocusedItem();
        break;
    case TListKeyCommand::ContextMenu:
        frmLVSyncsManager1->MakeVisible(focused, false);
        FHostAnswers->OnLVContextPopup(focused, QPoint(-1, -1));
        break;
    case TListKeyCommand::CalcDirSize:
        frmLVSyncsManager1->MakeVisible(focused, false);
        CalcDirSize(false);
        break;
    case TListKeyCommand::ToggleAndMoveDown:
    case TListKeyCommand::ToggleAndMoveUp:
        ToggleFocusedAndMove(command == TListKeyCommand::ToggleAndMoveUp);
        break;
    case TListKeyCommand::Rename:
        RenameFocused();
        break;
    case TListKeyCommand::Recycle:
    case TListKeyCommand::Kill:
        DeleteSelection(command == TListKeyCommand::Kill);
        break;
    case TListKeyCommand::CutToClipboard:
        tbClipCutFileClick();
        break;
    case TListKeyCommand::CopyToClipboard:
        tbClipCopyFileClick();
        break;
    case TListKeyCommand::PasteFromClipboard:
        tbClipPasteFileClick();
        break;
    case TListKeyCommand::None:
        break;
    }
    if (self)
        SetAppHintToSelectionState();
}

// Mouse: right-button drag selection and drag start

void TFrame2::ListMouseDown(Qt::MouseButton Button, TShiftState Shift, int X, int Y)
{
    // The second press of a double click must not start a drag, so the start point and the
    // left-button mark are both cleared.
    if (Shift.testFlag(ssDouble)) {
        DragPoint = QPoint(-1, -1);
        InitializedByLeftButton = false;
        return;
    }
    // Reset before the hit test: a press on empty space leaves -1, and ListMouseMove then starts
    // neither a drag nor a right-button selection.
    iIndexOnWichMouseWasPressed = -1;
    const int item = frmLVSyncsManager1->GetItemAt(X, Y);
    InitializedByLeftButton = Button == Qt::LeftButton;
    DragPoint = InitializedByLeftButton ? QPoint(X, Y) : QPoint(-1, -1);
    if (item < 0 || MyFrmLVControler->Count() == 0)
        return;
    iIndexOnWichMouseWasPressed = item;
    bMouseHasMoved = false;
    // Remembered at the press because RightDragSelect gives the swept rows the opposite state,
    // however often the move events repeat.
    if (Button == Qt::RightButton)
        SelectionStateOfRClicked = MyFrmLVControler->GetItemSelected(item);
}

void TFrame2::RightDragSelect(int ItemIndex)
{
    // Once the pointer has left the pressed row the gesture counts as a drag, even if it comes
    // back. Until then the press can still become a context menu.
    if (ItemIndex != iIndexOnWichMouseWasPressed)
        bMouseHasMoved = true;
    if (!bMouseHasMoved)
        return;
    TFrmLVControler &controler = *MyFrmLVControler;
    // Pressing on unselected row 3 and dragging to row 6 selects rows 3 to 6. Going back to row 4
    // does not undo rows 5 and 6, since only the range up to the current row is written.
    for (int i = std::min(ItemIndex, iIndexOnWichMouseWasPressed);
         i <= std::max(ItemIndex, iIndexOnWichMouseWasPressed); ++i)
        if (!controler.ItemIsUpDirDotDot(i))
            controler.SetItemSelected(i, !SelectionStateOfRClicked);
    IgnoreKeyboardPressWhenFocusChanges = true;
    frmLVSyncsManager1->SetFocusedItemIndex(ItemIndex);
    IgnoreKeyboardPressWhenFocusChanges = false;
    // Shows the row after the current one so that a downward drag keeps scrolling; on the last row
    // the index is held at Count() - 1.
    frmLVSyncsManager1->MakeVisible(std::min(ItemIndex + 1, controler.Count() - 1), true);
    frmLVSyncsManager1->RepaintAll();
    if (!frmLVSyncsManager1->isAncestorOf(QApplication::focusWidget()))
        FocusList();
    SetAppHintToSelectionState();
}

void TFrame2::ListMouseMove(TShiftState Shift, int X, int Y)
{
    const int item = frmLVSyncsManager1->GetItemAt(X, Y);
    if (item < 0 || MyFrmLVControler->Count() == 0)
        return;
    // Comes before the drag test, so holding the right button after a press on an item selects and
    // does not drag.
    if (Shift.testFlag(ssRight) && iIndexOnWichMouseWasPressed >= 0) {
        RightDragSelect(item);
        return;
    }
    // An exact comparison: a second button or a held Ctrl, Shift or Alt keeps the drag from
    // starting.
    const bool onlyOneButton = Shift == TShiftState(ssLeft) || Shift == TShiftState(ssRight);
    const int threshold = QGuiApplication::styleHints()->startDragDistance();
    // Either axis is enough. With a start distance of 10, moving from (50, 40) to (53, 50) starts
    // the drag, because the vertical change reaches 10.
    if (InitializedByLeftButton && DragPoint.x() != -1 && iIndexOnWichMouseWasPressed >= 0 && onlyOneButton &&
        (qAbs(X - DragPoint.x()) >= threshold || qAbs(Y - DragPoint.y()) >= threshold))
        StartItemDrag();
}

// Returns true when the right button was used for selecting, so the request is not one for a menu.
bool TFrame2::ContextRequestTakenBySelection(int ItemIndex)
{
    if (!MyFrmLVControler)
        return false;
    // With Ctrl the focused item is toggled, not the one passed in. The request counts as taken
    // even if the focused item is the up-directory entry and stays unchanged.
    if (ItemIndex >= 0 && QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier)) {
        const int focused = frmLVSyncsManager1->FocusedItemIndex();
        if (focused >= 0 && !MyFrmLVControler->ItemIsUpDirDotDot(focused)) {
            MyFrmLVControler->SetItemSelected(focused, !MyFrmLVControler->GetItemSelected(focused));
            frmLVSyncsManager1->RepaintItem(focused);
            SetAppHintToSelectionState();
        }
        return true;
    }
    iIndexOnWichMouseWasPressed = -1;
    // Read and cleared in one go, so one right-button drag suppresses one menu and the next plain
    // right click gets its own.
    const bool afterDragSelection = bMouseHasMoved;
    bMouseHasMoved = false;
    return afterDragSelection;
}

void TFrame2::StartItemDrag()
{
    // Cleared first, so that further mouse moves of the same press do not start a second drag.
    DragPoint = QPoint(-1, -1);
    if (!FDragPreparation)
        FDragPreparation = std::make_unique<TDragPreparation>();
    if (FDragPreparation->Waiting())
        return;
    // Items that must first be made (copies out of an archive) are made
    // before the drag starts, so that a drop anywhere finds them whole.
    const QPointer<TFrame2> self(this);
    // True means the data will come later through the callback, which may outlive the frame and
    // therefore tests self. False means the data can be filled in at once below.
    if (MyFrmLVControler->PrepareDrag([self](std::unique_ptr<QMimeData> Data) {
            if (self)
                self->ItemDragPrepared(std::move(Data));
        })) {
        FDragPreparation->Begin();
        return;
    }
    auto *data = new QMimeData;
    MyFrmLVControler->BeginDrag(data);
    RunItemDrag(data);
}

// Ends the wait begun in StartItemDrag. RunItemDrag takes over the released data; if it is not
// called, the unique_ptr frees the data here.
void TFrame2::ItemDragPrepared(std::unique_ptr<QMimeData> Data)
{
    // Let go of meanwhile, the copies stay in the temporary folder and go
    // with it.
    if (FDragPreparation->End() && Data)
        RunItemDrag(Data.release());
}

void TFrame2::RunItemDrag(QMimeData *Data)
{
    // With nothing to offer no QDrag is made, so the data has no other owner and is deleted here,
    // before pcBeginDrag is raised.
    if (Data->formats().isEmpty()) {
        delete Data;
        return;
    }
    const QPointer<TFrame2> self(this);
    RaisePropertyChanged(pcBeginDrag, true);
    auto *drag = new QDrag(this);
    drag->setMimeData(Data);
    // The drag loop runs the event loop; the frame may be gone after it.
    drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
    if (self)
        RaisePropertyChanged(pcEndDrag, true);
}

// Drops onto the list and its items

bool TFrame2::ListDragEvent(QEvent *Event)
{
    if (!MyFrmLVControler)
        return false;
    switch (Event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both event types.
        auto *drag = static_cast<QDragMoveEvent *>(Event);
        // Starts with the three effects allowed; DoDragOver is to leave the one that fits the
        // target, which DropActionOf then translates.
        quint32 effect = platform::DROPEFFECT_COPY | platform::DROPEFFECT_MOVE | platform::DROPEFFECT_LINK;
        MyFrmLVControler->DoDragOver(drag->mimeData(), DropShiftState(*drag), drag->position().toPoint(), effect);
        const Qt::DropAction action = DropActionOf(effect);
        // Data without items (web links, file contents) is written as files.
        if (action == Qt::IgnoreAction && !HasTransferredItems(*drag->mimeData())) {
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        } else if (action == Qt::IgnoreAction) {
            drag->ignore();
        } else {
            drag->setDropAction(action);
            drag->accept();
        }
        return true;
    }
    case QEvent::DragLeave:
        MyFrmLVControler->DoDragLeave();
        return true;
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(Event);
        quint32 effect = platform::DROPEFFECT_COPY | platform::DROPEFFECT_MOVE | platform::DROPEFFECT_LINK;
        // Qt gives a null source when the drag began in another application.
        const bool fromThisApp = drop->source() != nullptr;
        MyFrmLVControler->DoDrop(
            drop->mimeData(), DropShiftState(*drop), drop->position().toPoint(), effect, fromThisApp,
            FileOpCreatedEvent(), FileOpLaunchedEvent(), FileOpDestroyedEvent());
        // Tested again because the controller may be gone once DoDrop returns.
        if (MyFrmLVControler)
            MyFrmLVControler->DoDragLeave();
        // A drop is accepted in any case; an effect that names no single action is reported as a
        // copy.
        drop->setDropAction(DropActionOf(effect) == Qt::IgnoreAction ? Qt::CopyAction : DropActionOf(effect));
        drop->accept();
        return true;
    }
    default:
        return false;
    }
}

bool TFrame2::ItemCommandsEvent(QObject *Watched, QEvent *Event)
{
    if (Watched == PanelInfoSizeDir) {
        // The visibility test keeps a focus loss caused by hiding the panel from ending the
        // calculation a second time.
        if (Event->type() == QEvent::FocusOut && PanelInfoSizeDir->isVisible())
            PanelInfoSizeDirExit();
        return false;
    }
    // Only drag events are asked for the host's views: other events also
    // come while the host is being destroyed.
    const QEvent::Type type = Event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::DragLeave && type != QEvent::Drop)
        return false;
    // Item views receive drag events on their viewport, so that is what is compared, not the view
    // itself.
    for (QAbstractItemView *view : frmLVSyncsManager1->ListViews())
        if (Watched == view->viewport())
            return ListDragEvent(Event);
    return false;
}

} // namespace panels
