#include "panels/uFrame2ItemCommands.h"

#include "foundation/uScopeGuards.h"
#include "panels/clsCommonFrmLVModel.h"
#include "panels/frmFrame2.h"
#include "panels/frmLVControler.h"
#include "panels/frmLVSyncsManager.h"
#include "panels/uFrame2HostAnswers.h"
#include "panels/uFrame2Input.h"
#include "panels/uItemMimeData.h"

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
    const QString rest = QString(Mask).remove(u'*').trimmed();
    return !rest.isEmpty() && rest != QLatin1String(".");
}

namespace {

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
    DirIsFiltered = filter.bFilterOnFN || filter.bFilterOnModDate || filter.bFilterOnCreatDate ||
                    filter.bFilterOnLastAccDate || filter.bFilterOnAttr;
    if (MyFrmLVControler)
        MyFrmLVControler->SetFilterAttrs(filter);
}

void TFrame2::ResetSelFilter(const TFilterAttributes &FilterRec)
{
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
    RaisePropertyChanged(pcBeforeDelete, true);
    QueryFileOpFromOwnFrame(Definitely ? foundation::opKill : foundation::opRecycle);
}

// Folder sizes

void TFrame2::CalcDirSize(bool AllFolders)
{
    if (!MyFrmLVControler || PanelInfoSizeDir->isVisible())
        return;
    TFrmLVControler &controler = *MyFrmLVControler;
    const int focused = frmLVSyncsManager1->FocusedItemIndex();
    if (focused < 0 && !AllFolders)
        return;
    const bool focusedIsPlainFolder = focused >= 0 && IsFolderItem(controler, focused) &&
                                      !controler.GetItemSelected(focused);
    if (focused >= 0 && (ViewMode() != vmReport || (!AllFolders && !focusedIsPlainFolder))) {
        if (!controler.ItemIsUpDirDotDot(focused))
            controler.SetItemSelected(focused, !controler.GetItemSelected(focused));
        frmLVSyncsManager1->RepaintItem(focused);
        SetAppHintToSelectionState();
        return;
    }
    if (!controler.ModelInUse()->CanCalcDirSize() || (!AllFolders && controler.ItemIsUpDirDotDot(focused)))
        return;
    PanelInfoSizeDir->show();
    PanelInfoSizeDir->setFocus();
    const QPointer<TFrame2> self(this);
    const int first = AllFolders ? 0 : focused;
    const int last = AllFolders ? controler.Count() - 1 : focused;
    int lastDone = -1;
    for (int i = first; i <= last; ++i) {
        if (!MyFrmLVControler || !IsFolderItem(*MyFrmLVControler, i) || MyFrmLVControler->ItemIsUpDirDotDot(i) ||
            !MyFrmLVControler->ItemIsWinFS(i))
            continue;
        frmLVSyncsManager1->MakeVisible(i, false);
        // The walk runs the event loop: the frame may be closed meanwhile.
        const bool done = MyFrmLVControler->DirSize(i);
        if (!self)
            return;
        if (!done || !PanelInfoSizeDir->isVisible() || !MyFrmLVControler)
            break;
        frmLVSyncsManager1->RepaintItem(i);
        lastDone = i;
    }
    if (!MyFrmLVControler)
        return;
    if (!AllFolders && lastDone == focused)
        MyFrmLVControler->SetItemSelected(focused, true);
    if (lastDone >= 0 && lastDone < MyFrmLVControler->Count()) {
        IgnoreKeyboardPressWhenFocusChanges = true;
        frmLVSyncsManager1->SetFocusedItemIndex(lastDone);
        IgnoreKeyboardPressWhenFocusChanges = false;
        frmLVSyncsManager1->MakeVisible(lastDone, false);
    }
    frmLVSyncsManager1->RepaintAll();
    FocusList();
    PanelInfoSizeDirExit();
    if (MyFrmLVControler->ColumnIsSize(MyFrmLVControler->SortColumn()))
        SortList(MyFrmLVControler->SortColumn(), SortOrderAsc, true);
    SetAppHintToSelectionState();
}

void TFrame2::PanelInfoSizeDirExit()
{
    if (MyFrmLVControler)
        MyFrmLVControler->AbortCalcDirSize();
    PanelInfoSizeDir->hide();
}

// Keys

void TFrame2::ToggleFocusedAndMove(bool Up)
{
    TFrmLVControler &controler = *MyFrmLVControler;
    const int focused = frmLVSyncsManager1->FocusedItemIndex();
    if (focused < 0)
        return;
    if (!controler.ItemIsUpDirDotDot(focused))
        controler.SetItemSelected(focused, !controler.GetItemSelected(focused));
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
    const TListKeyCommand command = ListKeyCommandOf(Key, Shift, MyFrmLVControler->Count() == 0);
    if (command == TListKeyCommand::None)
        return;
    Key = 0;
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
    if (Shift.testFlag(ssDouble)) {
        DragPoint = QPoint(-1, -1);
        InitializedByLeftButton = false;
        return;
    }
    iIndexOnWichMouseWasPressed = -1;
    const int item = frmLVSyncsManager1->GetItemAt(X, Y);
    InitializedByLeftButton = Button == Qt::LeftButton;
    DragPoint = InitializedByLeftButton ? QPoint(X, Y) : QPoint(-1, -1);
    if (item < 0 || MyFrmLVControler->Count() == 0)
        return;
    iIndexOnWichMouseWasPressed = item;
    bMouseHasMoved = false;
    if (Button == Qt::RightButton)
        SelectionStateOfRClicked = MyFrmLVControler->GetItemSelected(item);
}

void TFrame2::RightDragSelect(int ItemIndex)
{
    if (ItemIndex != iIndexOnWichMouseWasPressed)
        bMouseHasMoved = true;
    if (!bMouseHasMoved)
        return;
    TFrmLVControler &controler = *MyFrmLVControler;
    for (int i = std::min(ItemIndex, iIndexOnWichMouseWasPressed);
         i <= std::max(ItemIndex, iIndexOnWichMouseWasPressed); ++i)
        if (!controler.ItemIsUpDirDotDot(i))
            controler.SetItemSelected(i, !SelectionStateOfRClicked);
    IgnoreKeyboardPressWhenFocusChanges = true;
    frmLVSyncsManager1->SetFocusedItemIndex(ItemIndex);
    IgnoreKeyboardPressWhenFocusChanges = false;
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
    if (Shift.testFlag(ssRight) && iIndexOnWichMouseWasPressed >= 0) {
        RightDragSelect(item);
        return;
    }
    const bool onlyOneButton = Shift == TShiftState(ssLeft) || Shift == TShiftState(ssRight);
    const int threshold = QGuiApplication::styleHints()->startDragDistance();
    if (InitializedByLeftButton && DragPoint.x() != -1 && iIndexOnWichMouseWasPressed >= 0 && onlyOneButton &&
        (qAbs(X - DragPoint.x()) >= threshold || qAbs(Y - DragPoint.y()) >= threshold))
        StartItemDrag();
}

bool TFrame2::ContextRequestTakenBySelection(int ItemIndex)
{
    if (!MyFrmLVControler)
        return false;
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
    const bool afterDragSelection = bMouseHasMoved;
    bMouseHasMoved = false;
    return afterDragSelection;
}

void TFrame2::StartItemDrag()
{
    DragPoint = QPoint(-1, -1);
    auto *data = new QMimeData;
    MyFrmLVControler->BeginDrag(data);
    if (data->formats().isEmpty()) {
        delete data;
        return;
    }
    const QPointer<TFrame2> self(this);
    RaisePropertyChanged(pcBeginDrag, true);
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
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
        auto *drag = static_cast<QDragMoveEvent *>(Event);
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
        const bool fromThisApp = drop->source() != nullptr;
        MyFrmLVControler->DoDrop(
            drop->mimeData(), DropShiftState(*drop), drop->position().toPoint(), effect, fromThisApp,
            FileOpCreatedEvent(), FileOpLaunchedEvent(), FileOpDestroyedEvent());
        if (MyFrmLVControler)
            MyFrmLVControler->DoDragLeave();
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
        if (Event->type() == QEvent::FocusOut && PanelInfoSizeDir->isVisible())
            PanelInfoSizeDirExit();
        return false;
    }
    // Only drag events are asked for the host's views: other events also
    // come while the host is being destroyed.
    const QEvent::Type type = Event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::DragLeave && type != QEvent::Drop)
        return false;
    for (QAbstractItemView *view : frmLVSyncsManager1->ListViews())
        if (Watched == view->viewport())
            return ListDragEvent(Event);
    return false;
}

} // namespace panels
