/*
 * Answers the list host's questions and events for a panel frame, turning them into calls on the
 * frame and its controler. Item states, thumbnails and cloud icons are answered from the
 * controler, while selection changes are written to it and then repainted through the host.
 * Opening, renaming and refreshing can replace what the controler shows, so those paths ask for it
 * again afterwards. Most answers do nothing while there is no controler.
 */
#include "panels/uFrame2HostAnswers.h"

#include "foundation/uScopeGuards.h"
#include "foundation/uSkinColors.h"
#include "foundation/uThumbRequestFormats.h"
#include "panels/clsIShellFolderList.h"
#include "panels/frmFrame2.h"
#include "panels/frmLVControler.h"
#include "panels/frmLVSyncsManager.h"
#include "panels/uFrame2Painting.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QTimer>

namespace panels {

namespace {

constexpr int SmallIconSize = 16;
constexpr int CellMargin = 4;

} // namespace

TFrame2HostAnswers::TFrame2HostAnswers(TFrame2 &Frame)
    : FFrame(Frame)
{
}

TFrmLVControler *TFrame2HostAnswers::Controler() const
{
    return FFrame.MyFrmLVControler.get();
}

bool TFrame2HostAnswers::State(bool (TFrmLVControler::*Query)(int), int ItemIndex, bool Default) const
{
    TFrmLVControler *controler = Controler();
    // Without a controler the default comes back. The callers pass the incoming value of their
    // reference argument, which therefore stays as the host set it.
    return controler ? (controler->*Query)(ItemIndex) : Default;
}

// Item states

void TFrame2HostAnswers::OnQueryFolderState(int ItemIndex, bool &IsFolder)
{
    IsFolder = State(&TFrmLVControler::ItemFolder, ItemIndex, IsFolder);
}

void TFrame2HostAnswers::OnQueryIsUpDirDotDot(int ItemIndex, bool &IsUpDir)
{
    IsUpDir = State(&TFrmLVControler::ItemIsUpDirDotDot, ItemIndex, IsUpDir);
}

// What is painted beside the roles

// Painting never waits for a thumbnail: a missing one is asked of the
// request threads, except while the scroll-bar thumb is dragged.
void TFrame2HostAnswers::OnLVQueryThumbnail(int ItemIndex, const QRect &rDest, QPainter &aCanvas)
{
    TFrmLVControler *controler = Controler();
    if (!controler)
        return;
    foundation::TThumbRequestFormats *thumb = controler->ItemThumb(ItemIndex);
    // An entry without a bitmap counts as missing too. The cell is painted at once either way,
    // with thumb possibly null.
    if ((!thumb || !thumb->HasBitmap()) && !FFrame.ListviewIsScrolling)
        controler->GenerateThumbnails(quint32(ItemIndex), true);
    // The item can be null, in which case the cell is drawn as not ghosted.
    const PFSItem item = controler->GetItemFSItem(ItemIndex);
    PaintThumbnailCell(aCanvas, rDest, thumb, item && item->IsGhosted, FFrame.palette().color(QPalette::Dark));
}

void TFrame2HostAnswers::OnQueryAfterNodePaint(int ItemIndex, QPainter &aCanvas, const QRect &aCellRect,
                                               int aColumnIndex)
{
    TFrmLVControler *controler = Controler();
    if (!controler)
        return;
    const TIShellFolderList *shellModel = controler->ModelInUseForThisFS();
    // Cloud icons need the shell model to be the one in use, and its folder to be marked as online
    // storage.
    if (controler->ModelInUse() != shellModel || !shellModel->OnlineStorageFolder)
        return;
    const TLVViewMode mode = FFrame.ViewMode();
    if (!CloudIconInColumn(mode, aColumnIndex))
        return;
    const PFSItem item = controler->GetItemFSItem(ItemIndex);
    const int image = item ? OnlineStatusImageIndex(item->OnlineStorageStatus) : -1;
    // A missing item and a status without an image both give a negative index, and nothing is
    // drawn.
    if (image < 0)
        return;
    const int size = foundation::ScaledPixelTable[SmallIconSize];
    const QRect target = CloudIconRect(mode, aCellRect, size, foundation::ScaledPixelTable[CellMargin]);
    aCanvas.drawImage(target, OnlineStatusImage(image, size));
}

// Focus, activation and menus

void TFrame2HostAnswers::ExtendSelection(int OldIndex, int NewIndex)
{
    // Asks for the keys held right now rather than those of the last event handled. When the frame
    // says to ignore them, the focus moves without changing the selection.
    const Qt::KeyboardModifiers keys =
        FFrame.IgnoreKeyboardPressWhenFocusChanges ? Qt::NoModifier : QGuiApplication::queryKeyboardModifiers();
    const Qt::MouseButtons buttons = QGuiApplication::mouseButtons();
    if ((buttons & (Qt::RightButton | Qt::MiddleButton)) || OldIndex < 0 || NewIndex < 0)
        return;
    TFrmLVControler *controler = Controler();
    // Shift is tested first, so Shift with Ctrl selects a range. Moving from 7 to 4 selects 4 to
    // 7, both ends included; items selected earlier stay selected, as nothing is cleared here.
    if (keys & Qt::ShiftModifier) {
        for (int i = std::min(OldIndex, NewIndex); i <= std::max(OldIndex, NewIndex); ++i)
            controler->SetItemSelected(i, true);
        FFrame.frmLVSyncsManager1->RepaintAll();
    } else if (keys & Qt::ControlModifier) {
        // The item left keeps its own state: a focus without a selection
        // (the folder just come from) is not added to the user's choice.
        controler->SetItemSelected(NewIndex, true);
        FFrame.frmLVSyncsManager1->RepaintAll();
    }
}

void TFrame2HostAnswers::OnLVFocusChanged(QWidget *, int OldIndex, int NewIndex)
{
    TFrmLVControler *controler = Controler();
    if (!controler)
        return;
    // Done even during a refresh, so that the controler's focused item matches the host's. The
    // selection, the timer and the notification below are left out then, since the user did not
    // move the focus.
    controler->SetFocusedItem(FFrame.frmLVSyncsManager1->FocusedItemIndex());
    if (FFrame.FIsRefreshing)
        return;
    ExtendSelection(OldIndex, NewIndex);
    // Starting a running timer begins its delay again, so it fires only once the focus has stopped
    // moving.
    FFrame.FTimerFocusRested->start();
    FFrame.SetAppHintToSelectionState();
    if (FFrame.OnQueryFocusedItemChanged)
        FFrame.OnQueryFocusedItemChanged(&FFrame);
}

// Entering a list whose folder has gone shows the nearest folder left.
void TFrame2HostAnswers::OnLVEnter()
{
    if (!Controler() || FFrame.ReturnIsPathVirtual() || FFrame.FPath.isEmpty())
        return;
    FFrame.RefreshIfNoLongerFolder();
}

void TFrame2HostAnswers::OnLVItemDblClick(int ItemIndex)
{
    if (!Controler() || ItemIndex == -1)
        return;
    const foundation::TWaitCursor wait;
    TfrmLVSyncsManager *host = FFrame.frmLVSyncsManager1;
    // The focused item is the one opened; ItemIndex only tells whether an item was hit at all.
    if (host->FocusedItemIndex() < 0)
        return;
    // Stopped so that the timer cannot fire for the old item while opening is under way. It starts
    // again only if the list still has a focused item.
    FFrame.FTimerFocusRested->stop();
    FFrame.OpenFocusedItem();
    if (host->FocusedItemIndex() >= 0)
        FFrame.FTimerFocusRested->start();
    FFrame.SetAppHintToSelectionState();
    // Opening a folder may have freed the controller's model: asked afresh.
    if (Controler() && Controler()->Path() != FFrame.FPath)
        FFrame.SyncAfterNavigation();
}

void TFrame2HostAnswers::OnLVContextPopup(int ItemIndex, const QPoint &MousePos)
{
    // The selection gets the first say, and a request it takes shows no menu.
    if (FFrame.ContextRequestTakenBySelection(ItemIndex))
        return;
    FFrame.LVContextPopup(ItemIndex, MousePos);
}

void TFrame2HostAnswers::OnLVQueryDisplayInfotip(int ItemIndex)
{
    if (ItemIndex < 0)
        FFrame.HideInfoTip();
    else if (FFrame.AllowInfoTipByParent)
        FFrame.DisplayItemInfoTip(ItemIndex, true);
}

void TFrame2HostAnswers::OnLVItemCheckClicked(int ItemIndex)
{
    TFrmLVControler *controler = Controler();
    if (!controler || ItemIndex == -1)
        return;
    // Toggles this item alone, leaving the rest of the selection as it is, so one repaint is
    // enough.
    controler->SetItemSelected(ItemIndex, !controler->GetItemSelected(ItemIndex));
    FFrame.frmLVSyncsManager1->RepaintItem(ItemIndex);
}

void TFrame2HostAnswers::OnLVQueryItemLongPress(int ItemIndex)
{
    if (ItemIndex != -1)
        FFrame.RenameFocused();
}

void TFrame2HostAnswers::OnLVQueryHeaderClick(int Column, Qt::MouseButton Button, TShiftState, int, int)
{
    FFrame.HeaderClick(Column, Button);
}

void TFrame2HostAnswers::OnLVQueryKeyDown(int &Key, TShiftState Shift)
{
    if (Controler())
        FFrame.ListKeyDown(Key, Shift);
}

void TFrame2HostAnswers::OnLVQueryMouseDown(Qt::MouseButton Button, TShiftState Shift, int X, int Y)
{
    if (Controler())
        FFrame.ListMouseDown(Button, Shift, X, Y);
}

void TFrame2HostAnswers::OnLVQueryMouseMove(TShiftState Shift, int X, int Y)
{
    if (Controler())
        FFrame.ListMouseMove(Shift, X, Y);
}

// Rubber band

void TFrame2HostAnswers::OnQuerySelectionSnapShot(TBooleanArray &SelectionArray)
{
    // Position i of the array stands for item i. It is emptied first, so without a controler the
    // host gets an empty snapshot and not an old one.
    SelectionArray.clear();
    TFrmLVControler *controler = Controler();
    if (!controler)
        return;
    const int count = controler->Count();
    SelectionArray.reserve(count);
    for (int i = 0; i < count; ++i)
        SelectionArray.append(controler->GetItemSelected(i));
}

void TFrame2HostAnswers::OnLVItemSelChngdByList(int ItemIndex, bool &IsSelected)
{
    TFrmLVControler *controler = Controler();
    // An item already in the wanted state is skipped, which saves a repaint for each unchanged
    // item as the band moves.
    if (!controler || controler->GetItemSelected(ItemIndex) == IsSelected)
        return;
    controler->SetItemSelected(ItemIndex, IsSelected);
    FFrame.frmLVSyncsManager1->RepaintItem(ItemIndex);
}

// The rename editor

void TFrame2HostAnswers::OnQueryEdited(int ItemIndex, QString &NewLabelValue)
{
    TFrmLVControler *controler = Controler();
    if (!controler)
        return;
    // An unchanged name only returns the focus to the list: no rename, no refresh and no
    // notification.
    if (NewLabelValue == controler->ItemFileName(ItemIndex, false)) {
        FFrame.FocusList();
        return;
    }
    // Raised before the attempt, so listeners hear of it even if the rename fails. After a failure
    // neither the refresh nor pcRenamedNode follows.
    FFrame.RaisePropertyChanged(pcBeforeRename, true);
    if (!controler->RenameItem(quint32(ItemIndex), NewLabelValue))
        return;
    FFrame.FocusList();
    // The refresh must come before the focus is set by name, because the list has to contain the
    // new name to find it. The controler is then asked for again, as the refresh may have changed
    // it.
    FFrame.tbToolRefreshClick(true);
    if (Controler())
        Controler()->SetFocusedByFileName(NewLabelValue);
    FFrame.RaisePropertyChanged(pcRenamedNode, true);
}

void TFrame2HostAnswers::OnEditionAborted()
{
    FFrame.FocusList();
    FFrame.RaisePropertyChanged(pcFrame2Focused, true);
}

} // namespace panels
