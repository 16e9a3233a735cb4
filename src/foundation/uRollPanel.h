#pragma once

#include "foundation/uSkinEngine.h"

#include <QList>
#include <QPixmap>
#include <QString>
#include <QTimer>

class QToolButton;

namespace foundation {

// The header strip of a roll panel: a skinned panel that reports the mouse
// entering and leaving it, and draws its caption centred, underlined while
// the mouse is over it.
class TMLPanel : public TSkinnedPanel {
    Q_OBJECT
public:
    explicit TMLPanel(QWidget *parent = nullptr);

    bool MouseIsHovering = false;

    QString Caption() const { return FCaption; }
    void SetCaption(const QString &ACaption);

Q_SIGNALS:
    void OnMouseHitStatusChanged(QObject *Sender);
    void OnClick(QObject *Sender);

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    QColor BackgroundColor() const override;

private:
    void SetHovering(bool AHovering);

    QString FCaption;
};

enum TRollpanelState { rsExpanded, rsCollapsed };

// A panel with a clickable header that rolls the panel up to its header and
// down again, growing or shrinking its parent by the same amount. Content
// placed in the panel by a layout starts below the header. The roll runs in
// steps of 100 pixels (at 96 DPI) on a timer; no events are processed inside
// it, so the dialog around it may close at any step.
class TRollPanel : public TSkinnedPanel {
    Q_OBJECT
public:
    explicit TRollPanel(QWidget *parent = nullptr);

    TMLPanel *PanelHeader = nullptr;
    QToolButton *PanelButton = nullptr;
    bool RollAnimation = true;

    // Images of the toggle button; an empty list means none.
    const QList<QPixmap> &ImageList() const { return FImageList; }
    void SetImageList(const QList<QPixmap> &AImages);
    // Button image per state; -1 shows the glyph instead.
    int CollapsedImage() const { return FCollapsedImage; }
    void SetCollapsedImage(int AIndex);
    int ExpandedImage() const { return FExpandedImage; }
    void SetExpandedImage(int AIndex);

    bool ApplyHeightVariationToParent() const { return FApplyHeightVariationToParent; }
    void SetApplyHeightVariationToParent(bool AApply) { FApplyHeightVariationToParent = AApply; }
    // Given to the header when the panel is created; later values are kept
    // only.
    TColor HeaderColor() const { return FHeaderColor; }
    void SetHeaderColor(TColor AColor) { FHeaderColor = AColor; }
    TRollpanelState RollState() const { return FRollState; }
    void SetRollState(TRollpanelState AState);
    int ExpandedHeigth() const { return FExpandedHeigth; }
    void SetExpandedHeigth(int AHeight) { FExpandedHeigth = AHeight; }
    QString HeaderCaption() const { return FHeaderCaption; }
    void SetHeaderCaption(const QString &ACaption);
    // Header text colours away from and under the mouse; clNone takes the
    // skin's text colour.
    TColor HeaderTextColor() const { return FHeaderTextColor; }
    void SetHeaderTextColor(TColor AColor) { FHeaderTextColor = AColor; }
    TColor HoverTextColor() const { return FHoverTextColor; }
    void SetHoverTextColor(TColor AColor) { FHoverTextColor = AColor; }
    int HeaderHeight() const { return FHeaderHeight; }
    void SetHeaderHeight(int AHeight);

    // Toggles the state, then reports OnHeaderClick.
    void HeaderClicked(QObject *Sender);
    void HeaderHovered(QObject *Sender);
    bool IsRolling() const { return FRollTimer.isActive(); }

Q_SIGNALS:
    void OnHeaderClick(QObject *Sender);
    // The roll reached its final heights.
    void RollFinished();

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void RefreshButton();
    void RollStep();
    void FinishRoll();
    void PlaceHeader();

    QList<QPixmap> FImageList;
    int FCollapsedImage = -1;
    int FExpandedImage = -1;
    bool FApplyHeightVariationToParent = false;
    TColor FHeaderColor = clCream;
    TRollpanelState FRollState = rsExpanded;
    int FExpandedHeigth = 100;
    QString FHeaderCaption;
    TColor FHeaderTextColor = clNone;
    TColor FHoverTextColor = clHotLight;
    int FHeaderHeight = 22;

    QTimer FRollTimer;
    int FPanelTarget = 0;
    int FParentTarget = 0;
};

} // namespace foundation
