#pragma once

#include "panels/uLVSyncsHandler.h"

// How a panel frame answers its list-view host: the item states clicks need,
// thumbnails and cloud marks come from the list controller; focus, clicks,
// keys, the rubber band and the rename editor act on the frame. Before LVInit and
// after LVClose there is no controller and the host gets its defaults.
namespace panels {

class TFrame2;
class TFrmLVControler;

class TFrame2HostAnswers : public ILVSyncsHandler {
public:
    explicit TFrame2HostAnswers(TFrame2 &Frame);

    void OnQueryFolderState(int ItemIndex, bool &IsFolder) override;
    void OnQueryIsUpDirDotDot(int ItemIndex, bool &IsUpDir) override;

    void OnLVQueryThumbnail(int ItemIndex, const QRect &rDest, QPainter &aCanvas) override;
    void OnQueryAfterNodePaint(int ItemIndex, QPainter &aCanvas, const QRect &aCellRect, int aColumnIndex) override;

    void OnLVFocusChanged(QWidget *Sender, int OldIndex, int NewIndex) override;
    void OnLVEnter() override;
    void OnLVItemDblClick(int ItemIndex) override;
    void OnLVContextPopup(int ItemIndex, const QPoint &MousePos) override;
    void OnLVQueryDisplayInfotip(int ItemIndex) override;
    void OnLVItemCheckClicked(int ItemIndex) override;
    void OnLVQueryItemLongPress(int ItemIndex) override;
    void OnLVQueryHeaderClick(int Column, Qt::MouseButton Button, TShiftState Shift, int X, int Y) override;
    void OnLVQueryKeyDown(int &Key, TShiftState Shift) override;
    void OnLVQueryMouseDown(Qt::MouseButton Button, TShiftState Shift, int X, int Y) override;
    void OnLVQueryMouseMove(TShiftState Shift, int X, int Y) override;

    void OnQuerySelectionSnapShot(TBooleanArray &SelectionArray) override;
    void OnLVItemSelChngdByList(int ItemIndex, bool &IsSelected) override;

    void OnQueryEdited(int ItemIndex, QString &NewLabelValue) override;
    void OnEditionAborted() override;

private:
    // Null before LVInit and after LVClose.
    TFrmLVControler *Controler() const;
    bool State(bool (TFrmLVControler::*Query)(int), int ItemIndex, bool Default) const;
    // Shift extends the selection from the old to the new item, Ctrl adds
    // both; not while the focus is moved by code or a right or middle
    // button is held.
    void ExtendSelection(int OldIndex, int NewIndex);

    TFrame2 &FFrame;
};

} // namespace panels
