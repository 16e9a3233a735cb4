#pragma once

#include "panels/frmLVAlterBase.h"

#include <QImage>

class QKeyEvent;
class QLabel;
class QToolButton;

// "Thumb Flow": the panel's items as a strip of covers above its list, the
// focused item in the middle with its name in the caption. The list model
// fills it; the covers ask the panel for thumbnails as they come into view,
// showing the folder or file picture until the thumbnail is made.
namespace panels {

class TFlyingCow;

class TfrmLVAlterCoverFlow : public TfrmLVAlterBase {
    Q_OBJECT
public:
    explicit TfrmLVAlterCoverFlow(QWidget *AOwner = nullptr);
    ~TfrmLVAlterCoverFlow() override;

    void SetParentLV(QObject *Value) override;
    void SetFocusedItem(quint32 ItemIndex) override;
    void SetSelectedItem(quint32 ItemIndex, bool Selected) override;
    void Clear() override;
    void AddItem(const TFSItem &FSItem) override;
    void Reserve(qsizetype Count) override;
    void BeginUpdate() override;
    void EndUpdate() override;
    void ThumbGenerated(const TFSItem &FSItem) override;
    void IconGenerated(const TFSItem &FSItem) override;
    // The caption and a scene that shows a cover of the configured
    // thumbnail size whole, at that size.
    QSize sizeHint() const override;

    QLabel *lblItemName = nullptr;
    QToolButton *btnClose = nullptr;
    // The cover scene, made with the parent list; it is the render panel.
    TFlyingCow *fc = nullptr;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void PictureRequested(int Index);
    void ShowDefaultPicture(int Index, bool Folder);
    const QImage &DefaultPictureOf(bool Folder);
    bool ListKeyPress(const QKeyEvent &Key);
    void pnlCoverFlowMouseMove(const QPoint &Position);
    void pnlCoverFlowMouseDown(const QPoint &Position);
    void pnlCoverFlowWheel(int Delta);
    void FocusCover(int Index);
    void btnCloseClick();

    QImage FolderIcon;
    QImage FileIcon;
    bool FIsUpdating = false;
    int FWheelDelta = 0;
};

} // namespace panels
