#pragma once

#include "foundation/uColors.h"

#include <QEvent>
#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QTimer;

namespace foundation {
class TQMImageList;
class TSkinnedPanel;
} // namespace foundation

// The window a desktop alert shows: borderless, topmost, never taking the
// focus unless allowed, dragged by its header strip, watching the mouse so
// that a hovered alert stays, and driving the animation of its alert's
// style handler.
namespace fileops {

class TSpTBXCustomDesktopAlert;
class TSpTBXCustomDesktopAlertStyleHandler;

using TNotifyEvent = std::function<void(QObject *Sender)>;

// The message an alert window handles to free itself and its component.
constexpr int WM_DESKTOPALERTRELEASE = 0x0400 + 1001;

// Sizes at 96 DPI; ScaledAlertSize gives them in pixels of the screen.
constexpr int DesktopAlertWidth = 329;
constexpr int DesktopAlertHeight = 90;
constexpr int DesktopAlertHeaderHeight = 12;
constexpr int DesktopAlertIconWidth = 40;
constexpr int DesktopAlertCloseSize = 15;
constexpr int DesktopAlertButtonSize = 21;
int ScaledAlertSize(int Pixels96);

enum TDesktopAlertButtonType {
    abtArrowLeft,
    abtArrowRight,
    abtClose,
    abtMaximize,
    abtMinimize,
    abtDropDown,
    abtDropDownChevron,
    abtRestore,
    abtImage
};

// The caption a button of that type shows; empty for abtImage.
QString SymbolGlyph(TDesktopAlertButtonType ToolType);

// A window that says when the mouse enters and leaves it.
class TMLForm : public QWidget {
    Q_OBJECT
public:
    explicit TMLForm(QWidget *Parent = nullptr);

    bool MouseIsHovering = false;
    TNotifyEvent OnMouseHitStatusChanged;

protected:
    void enterEvent(QEnterEvent *Event) override;
    void leaveEvent(QEvent *Event) override;
};

// A small flat button of an alert: a symbol glyph, or an image of an image
// list, drawn from the current list and index whenever it paints.
class TSpTBXDesktopAlertButton : public QToolButton {
    Q_OBJECT
public:
    explicit TSpTBXDesktopAlertButton(QWidget *Parent, TDesktopAlertButtonType AToolType = abtImage);

    TDesktopAlertButtonType ToolType() const { return FToolType; }
    void SetToolType(TDesktopAlertButtonType Value);
    QMenu *DropDownMenu() const { return FDropDownMenu; }
    void SetDropDownMenu(QMenu *Value) { FDropDownMenu = Value; }
    const std::shared_ptr<const foundation::TQMImageList> &Images() const { return FImages; }
    void SetImages(std::shared_ptr<const foundation::TQMImageList> Value);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int Value);

    qint32 Tag = 0;
    TNotifyEvent OnClick;
    // The click of the alert's button item, run by the window's DoButtonClick.
    TNotifyEvent InternalClick;
    // A right click on the button.
    TNotifyEvent OnContextPopup;

protected:
    void paintEvent(QPaintEvent *Event) override;
    void contextMenuEvent(QContextMenuEvent *Event) override;

private:
    void Clicked();

    TDesktopAlertButtonType FToolType = abtImage;
    QPointer<QMenu> FDropDownMenu;
    std::shared_ptr<const foundation::TQMImageList> FImages;
    int FImageIndex = -1;
};

// The alert window without its controls: window behaviour, mouse watch,
// dragging, painting of the frame and header strip, self-release.
class TSpTBXCustomFormDesktopAlert : public TMLForm {
    Q_OBJECT
public:
    explicit TSpTBXCustomFormDesktopAlert(TSpTBXCustomDesktopAlert *AOwner);
    ~TSpTBXCustomFormDesktopAlert() override;

    TSpTBXCustomDesktopAlert *Owner() const { return FOwner; }
    // The owner's style handler; none once the owner is gone.
    TSpTBXCustomDesktopAlertStyleHandler *Handler() const;

    bool Moveable = true;
    bool MoveAnywhere = true;
    bool Closeable = true;
    foundation::TColor WindowColorFrom = foundation::clNone;
    foundation::TColor WindowColorTo = foundation::clNone;
    foundation::TColor CaptionColorFrom = foundation::clNone;
    foundation::TColor CaptionColorTo = foundation::clNone;
    foundation::TColor FrameColor = foundation::clNone;

    bool MouseInControl() const { return FMouseInControl; }
    bool AllowFocus() const { return FAllowFocus; }
    void SetAllowFocus(bool Value);
    bool Showing() const { return isVisible(); }

    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;
    TNotifyEvent OnUserMove;
    TNotifyEvent OnClose;
    TNotifyEvent OnShowing;
    TNotifyEvent OnShow;
    TNotifyEvent OnShown;

    QTimer *MouseTimer = nullptr;
    QAction *acClose = nullptr;

    void acCloseExecute();
    // Moves the window unless it is there already or under the mouse; such
    // moves are never taken for the user's.
    void SetNewOrigin(int ALeft, int ATop);
    void SetNewLeft(int ALeft) { SetNewOrigin(ALeft, y()); }
    void SetNewTop(int ATop) { SetNewOrigin(x(), ATop); }
    // Shows the window on top without activating it and starts its animation.
    void ShowNoActivate();
    virtual void PrepareLayout() {}
    bool MouseOverWindow() const;
    void MouseTimerTick();
    // Asks the window to free itself and the component once its pending
    // events are handled.
    void PostRelease(TSpTBXCustomDesktopAlert *Alert);

protected:
    // A right click on the drop-down button makes the next fade-out
    // instant; the end interval comes back when the window shows again.
    void DropDownContextPopup(QObject *Sender);
    int HeaderHeight() const;
    void enterEvent(QEnterEvent *Event) override;
    void leaveEvent(QEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;
    void moveEvent(QMoveEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;
    void paintEvent(QPaintEvent *Event) override;
    bool event(QEvent *Event) override;
    void customEvent(QEvent *Event) override;

private:
    void DoShow();
    bool IsDragPoint(const QPoint &ClientPoint) const;
    void AbortHandlerAnimation() const;
    void StartEndAnimationWhenIdle() const;
    void ApplyWindowFlags();
    void RestoreEndInterval();

    QPointer<TSpTBXCustomDesktopAlert> FOwner;
    bool FAllowFocus = false;
    bool FMouseInControl = false;
    // The window that was active before this one showed; it gets the focus
    // back when the window system hands it to the alert.
    QPointer<QWidget> FFocusKeeper;
    // Where the last move of our own put the window.
    QPoint FPlacedAt{-1, -1};
    // A drag in progress that the window system does not carry out itself.
    bool FDragging = false;
    QPoint FDragOffset;
    std::optional<int> FEndInterval;
};

// The alert window with its controls: icon, bold header line, wrapping
// message, close button and a drop-down button when it has a menu.
class TSpTBXFormDesktopAlert : public TSpTBXCustomFormDesktopAlert {
    Q_OBJECT
public:
    explicit TSpTBXFormDesktopAlert(TSpTBXCustomDesktopAlert *AOwner);

    bool ClickableMessage = false;
    TNotifyEvent OnMessageClick;

    QLabel *imIcon = nullptr;
    QLabel *lblText = nullptr;
    QLabel *lblHeader = nullptr;
    foundation::TSkinnedPanel *pnlBody = nullptr;
    TSpTBXDesktopAlertButton *tbDropDown = nullptr;
    TSpTBXDesktopAlertButton *tbClose = nullptr;

    void PrepareLayout() override;
    // The click of an item button: runs its inner click with the handler's
    // end interval at 0, then fades out when the mouse is elsewhere.
    void DoButtonClick(QObject *Sender);

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

};

} // namespace fileops
