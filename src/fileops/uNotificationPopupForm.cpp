/*
 * Shows a desktop alert in a frameless top window, lets the user drag, click or close it, and
 * frees it at the end. ShowNoActivate runs DoShow, which calls the owner's callbacks, lays out the
 * children and starts the animation and the mouse timer. From then on the timer and the enter and
 * leave events decide together whether the alert stays or starts its end animation. The animation
 * lives in a handler of the owner component, which the window looks up through Handler() whenever
 * it needs it. Freeing goes through a posted event, so that the window and its component can go
 * away together outside their own callbacks.
 */
#include "fileops/uNotificationPopupForm.h"

#include "fileops/uFileOpsTexts.h"
#include "fileops/uNotificationPopup.h"
#include "foundation/clsQMImageList.h"
#include "foundation/uSkinColors.h"
#include "foundation/uSkinEngine.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QFontDatabase>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QTimer>
#include <QWindow>

namespace fileops {

namespace {

// Milliseconds between two looks at the cursor, so an idle alert notices up to about 200 ms late
// that the mouse is gone.
constexpr int MouseTimerInterval = 200;
constexpr int GripWidth = 50;
constexpr int GripTop = 3;
const QColor FrameGrey(0x80, 0x80, 0x80);

// Frees the window it is sent to and the alert component it carries.
class TDesktopAlertReleaseEvent : public QEvent {
public:
    TDesktopAlertReleaseEvent(QWidget *AWindow, TSpTBXCustomDesktopAlert *AAlert)
        : QEvent(EventType()), Window(AWindow), Alert(AAlert)
    {
    }
    static QEvent::Type EventType() { return QEvent::Type(QEvent::User + WM_DESKTOPALERTRELEASE); }

    QWidget *Window;
    // A guarded pointer, because the component may be freed while the event still waits in the
    // queue.
    QPointer<TSpTBXCustomDesktopAlert> Alert;
};

// Takes the first or second body colour of the skin's normal state, or Fallback when the converted
// colour is not valid.
QColor SkinBodyColor(foundation::TSkinComponent Component, bool Second, const QColor &Fallback)
{
    const auto &body = foundation::SkinManager().CurrentSkin().Options(Component, foundation::sknsNormal).Body;
    const QColor color = foundation::ColorToQColor(Second ? body.Color2 : body.Color1);
    return color.isValid() ? color : Fallback;
}

} // namespace

// Pixels96 is used directly as an index into the table, so it must lie within the table's bounds.
int ScaledAlertSize(int Pixels96)
{
    return foundation::ScaledPixelTable[Pixels96];
}

QString SymbolGlyph(TDesktopAlertButtonType ToolType)
{
    switch (ToolType) {
    case abtArrowLeft: return QStringLiteral("\u25C0");
    case abtArrowRight: return QStringLiteral("\u25B6");
    case abtClose: return QStringLiteral("\u2715");
    case abtMaximize: return QStringLiteral("\u25A1");
    case abtMinimize: return QStringLiteral("\u2013");
    case abtDropDown:
    case abtDropDownChevron: return QStringLiteral("\u25BC");
    case abtRestore: return QStringLiteral("\u2750");
    // An image button gets no text; paintEvent draws its picture instead.
    case abtImage: break;
    }
    return {};
}

TMLForm::TMLForm(QWidget *Parent)
    : QWidget(Parent)
{
}

void TMLForm::enterEvent(QEnterEvent *Event)
{
    QWidget::enterEvent(Event);
    MouseIsHovering = true;
    if (OnMouseHitStatusChanged)
        OnMouseHitStatusChanged(this);
}

void TMLForm::leaveEvent(QEvent *Event)
{
    QWidget::leaveEvent(Event);
    MouseIsHovering = false;
    if (OnMouseHitStatusChanged)
        OnMouseHitStatusChanged(this);
}

TSpTBXDesktopAlertButton::TSpTBXDesktopAlertButton(QWidget *Parent, TDesktopAlertButtonType AToolType)
    : QToolButton(Parent), FToolType(AToolType)
{
    setAutoRaise(true);
    // A click must not pull the keyboard focus into the alert.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    const int size = ScaledAlertSize(DesktopAlertButtonSize);
    resize(size, size);
    setText(SymbolGlyph(FToolType));
    connect(this, &QToolButton::clicked, this, &TSpTBXDesktopAlertButton::Clicked);
}

void TSpTBXDesktopAlertButton::SetToolType(TDesktopAlertButtonType Value)
{
    if (FToolType == Value)
        return;
    FToolType = Value;
    setText(SymbolGlyph(FToolType));
    update();
}

void TSpTBXDesktopAlertButton::SetImages(std::shared_ptr<const foundation::TQMImageList> Value)
{
    FImages = std::move(Value);
    update();
}

void TSpTBXDesktopAlertButton::SetImageIndex(int Value)
{
    FImageIndex = Value;
    update();
}

void TSpTBXDesktopAlertButton::paintEvent(QPaintEvent *Event)
{
    QToolButton::paintEvent(Event);
    // Other button types are complete with their glyph. An index outside the list, such as the
    // default -1 of a button item, leaves the button without a picture.
    if (FToolType != abtImage || !FImages || FImageIndex < 0 || FImageIndex >= FImages->Count())
        return;
    QImage image = FImages->Image(FImageIndex);
    if (image.isNull())
        return;
    QPainter painter(this);
    if (!isEnabled())
        painter.setOpacity(0.5);
    // The size in logical pixels keeps pictures for dense screens at their intended size: 32
    // pixels at a ratio of 2 count as 16, and in a button 20 wide the picture starts at x = 2.
    const QSize size = image.deviceIndependentSize().toSize();
    painter.drawImage(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size), image);
}

void TSpTBXDesktopAlertButton::contextMenuEvent(QContextMenuEvent *Event)
{
    if (OnContextPopup)
        OnContextPopup(this);
    // Accepting keeps the event from travelling on to the parent widget.
    Event->accept();
}

void TSpTBXDesktopAlertButton::Clicked()
{
    // popup() returns at once, so OnClick runs while the menu is still open.
    if (FDropDownMenu)
        FDropDownMenu->popup(mapToGlobal(QPoint(0, height())));
    if (OnClick)
        OnClick(this);
}

TSpTBXCustomFormDesktopAlert::TSpTBXCustomFormDesktopAlert(TSpTBXCustomDesktopAlert *AOwner)
    : FOwner(AOwner)
{
    setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    MouseTimer = new QTimer(this);
    MouseTimer->setInterval(MouseTimerInterval);
    connect(MouseTimer, &QTimer::timeout, this, &TSpTBXCustomFormDesktopAlert::MouseTimerTick);
    ApplyWindowFlags();
    resize(ScaledAlertSize(DesktopAlertWidth), ScaledAlertSize(DesktopAlertHeight));
    acClose = new QAction(FileOpsText("QMClose", "Close"), this);
    acClose->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    // The shortcut works only while this window is the active one.
    acClose->setShortcutContext(Qt::WindowShortcut);
    connect(acClose, &QAction::triggered, this, &TSpTBXCustomFormDesktopAlert::acCloseExecute);
    addAction(acClose);
}

TSpTBXCustomFormDesktopAlert::~TSpTBXCustomFormDesktopAlert() = default;

// Looked up anew for each use, since a change of the alert style replaces the handler; callers
// must cope with null.
TSpTBXCustomDesktopAlertStyleHandler *TSpTBXCustomFormDesktopAlert::Handler() const
{
    return FOwner ? FOwner->StyleOptions() : nullptr;
}

void TSpTBXCustomFormDesktopAlert::SetAllowFocus(bool Value)
{
    if (FAllowFocus == Value)
        return;
    FAllowFocus = Value;
    ApplyWindowFlags();
}

void TSpTBXCustomFormDesktopAlert::ApplyWindowFlags()
{
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
    if (!FAllowFocus)
        flags |= Qt::WindowDoesNotAcceptFocus;
    // setWindowFlags hides a window that is showing, so the state is read first and the window
    // shown again afterwards.
    const bool wasVisible = isVisible();
    setWindowFlags(flags);
    setAttribute(Qt::WA_ShowWithoutActivating, !FAllowFocus);
    if (wasVisible)
        show();
}

void TSpTBXCustomFormDesktopAlert::acCloseExecute()
{
    if (Closeable)
        close();
}

bool TSpTBXCustomFormDesktopAlert::MouseOverWindow() const
{
    return frameGeometry().contains(QCursor::pos());
}

// Moves the window by program. A visible window under the mouse stays where it is, so it does not
// slip away from the user's pointer.
void TSpTBXCustomFormDesktopAlert::SetNewOrigin(int ALeft, int ATop)
{
    if (pos() == QPoint(ALeft, ATop) || (isVisible() && MouseOverWindow()))
        return;
    // Stored before move(), because moveEvent compares against it and would otherwise report this
    // move as one by the user.
    FPlacedAt = QPoint(ALeft, ATop);
    move(FPlacedAt);
}

void TSpTBXCustomFormDesktopAlert::ShowNoActivate()
{
    // Remembered before the alert appears; event() hands the activation back to this window if the
    // alert receives it after all.
    if (!FAllowFocus)
        FFocusKeeper = QApplication::activeWindow();
    DoShow();
    if (!isVisible())
        show();
    raise();
}

void TSpTBXCustomFormDesktopAlert::DoShow()
{
    // An opened drop-down may have left the handler's end interval at 0; a new showing starts with
    // the saved value again.
    RestoreEndInterval();
    if (OnShowing)
        OnShowing(this);
    if (OnShow)
        OnShow(this);
    AbortHandlerAnimation();
    // Comes after the callbacks, so that a size, menu or close setting they change still counts in
    // the layout.
    PrepareLayout();
    if (auto *handler = Handler())
        handler->DoStartAnimation();
    MouseTimer->start();
    if (OnShown)
        OnShown(this);
}

void TSpTBXCustomFormDesktopAlert::AbortHandlerAnimation() const
{
    if (auto *handler = Handler())
        handler->AbortAnimation();
}

// Starts fading out unless the handler's timer is already running. A display duration of 0 keeps
// the alert on screen until something else closes it.
void TSpTBXCustomFormDesktopAlert::StartEndAnimationWhenIdle() const
{
    auto *handler = Handler();
    if (handler && !handler->Active() && handler->DisplayDuration() != 0)
        handler->DoEndAnimation();
}

void TSpTBXCustomFormDesktopAlert::MouseTimerTick()
{
    // A hidden window has nothing to fade out.
    if (!isVisible())
        return;
    // Polling catches the case where the display time ran out under the mouse and no leave event
    // starts the end animation later.
    FMouseInControl = MouseOverWindow();
    if (!FMouseInControl)
        StartEndAnimationWhenIdle();
}

void TSpTBXCustomFormDesktopAlert::enterEvent(QEnterEvent *Event)
{
    TMLForm::enterEvent(Event);
    FMouseInControl = true;
    // Brings an alert that is already fading out back to its full look.
    AbortHandlerAnimation();
    if (OnMouseEnter)
        OnMouseEnter(this);
}

void TSpTBXCustomFormDesktopAlert::leaveEvent(QEvent *Event)
{
    TMLForm::leaveEvent(Event);
    // A leave event can arrive while the pointer is still within the frame; the alert then stays
    // under the mouse's control.
    if (!FMouseInControl || MouseOverWindow())
        return;
    if (OnMouseLeave)
        OnMouseLeave(this);
    StartEndAnimationWhenIdle();
    FMouseInControl = false;
}

int TSpTBXCustomFormDesktopAlert::HeaderHeight() const
{
    return ScaledAlertSize(DesktopAlertHeaderHeight);
}

// The header strip drags when Moveable is set, even over a child; the rest of the window drags
// only with MoveAnywhere and where no child lies under the point.
bool TSpTBXCustomFormDesktopAlert::IsDragPoint(const QPoint &ClientPoint) const
{
    return (ClientPoint.y() < HeaderHeight() && Moveable) || (MoveAnywhere && !childAt(ClientPoint));
}

void TSpTBXCustomFormDesktopAlert::mousePressEvent(QMouseEvent *Event)
{
    if (Event->button() != Qt::LeftButton || !IsDragPoint(Event->position().toPoint())) {
        TMLForm::mousePressEvent(Event);
        return;
    }
    AbortHandlerAnimation();
    Event->accept();
    // The window system moves the window where it can; elsewhere the drag
    // is followed here.
    if (windowHandle() && windowHandle()->startSystemMove())
        return;
    FDragging = true;
    // The distance from the window's corner to the pointer stays fixed during the drag. Pressed at
    // (500, 300) with the window at (480, 290) it is (20, 10), so a pointer at (510, 305) puts the
    // window at (490, 295).
    FDragOffset = Event->globalPosition().toPoint() - pos();
}

void TSpTBXCustomFormDesktopAlert::mouseMoveEvent(QMouseEvent *Event)
{
    if (!FDragging) {
        TMLForm::mouseMoveEvent(Event);
        return;
    }
    move(Event->globalPosition().toPoint() - FDragOffset);
}

void TSpTBXCustomFormDesktopAlert::mouseReleaseEvent(QMouseEvent *Event)
{
    FDragging = false;
    TMLForm::mouseReleaseEvent(Event);
}

void TSpTBXCustomFormDesktopAlert::moveEvent(QMoveEvent *Event)
{
    TMLForm::moveEvent(Event);
    // The window system reports our own moves later, so they are told
    // apart by where they put the window.
    if (isVisible() && pos() != FPlacedAt && OnUserMove)
        OnUserMove(this);
}

void TSpTBXCustomFormDesktopAlert::closeEvent(QCloseEvent *Event)
{
    // Stopped before OnClose runs, so no further tick can start an end animation on the closed
    // window.
    MouseTimer->stop();
    FDragging = false;
    TMLForm::closeEvent(Event);
    if (OnClose)
        OnClose(this);
}

void TSpTBXCustomFormDesktopAlert::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect strip(0, 0, width(), HeaderHeight());
    painter.fillRect(strip, SkinBodyColor(foundation::skncPanel, false, palette().color(QPalette::Window)));
    const QColor gripDark = SkinBodyColor(foundation::skncToolbarGrip, false, palette().color(QPalette::Dark));
    const QColor gripLight = SkinBodyColor(foundation::skncToolbarGrip, true, palette().color(QPalette::Light));
    const int gripLeft = (width() - GripWidth) / 2;
    // Draws 13 dots, at offsets 0, 4 and so on to 48 from gripLeft. The light square goes first,
    // one pixel down and right, so the dark one covers the overlap and leaves a light edge.
    for (int x = gripLeft; x + 2 <= gripLeft + GripWidth; x += 4) {
        painter.fillRect(x + 1, GripTop + 1, 2, 2, gripLight);
        painter.fillRect(x, GripTop, 2, 2, gripDark);
    }
    painter.setPen(FrameGrey);
    // An outline one pixel wide reaches one pixel past the rectangle's width and height, so both
    // shrink by 1 to keep the right and bottom edges inside the window.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

bool TSpTBXCustomFormDesktopAlert::event(QEvent *Event)
{
    // The window system may activate the alert anyway; the focus goes back
    // to where it was.
    if (Event->type() == QEvent::WindowActivate && !FAllowFocus) {
        if (FFocusKeeper && FFocusKeeper != this)
            FFocusKeeper->activateWindow();
        // The base class does not get to see the activation.
        return true;
    }
    return TMLForm::event(Event);
}

// Returns at once; the freeing happens when the event loop delivers the event, so this may be
// called from the window's own callbacks. The queue owns the event, which therefore has to come
// from new.
void TSpTBXCustomFormDesktopAlert::PostRelease(TSpTBXCustomDesktopAlert *Alert)
{
    QCoreApplication::postEvent(this, new TDesktopAlertReleaseEvent(this, Alert));
}

void TSpTBXCustomFormDesktopAlert::customEvent(QEvent *Event)
{
    if (Event->type() != TDesktopAlertReleaseEvent::EventType()) {
        TMLForm::customEvent(Event);
        return;
    }
    auto *release = static_cast<TDesktopAlertReleaseEvent *>(Event);
    if (release->Window != this)
        return;
    // The window is scheduled before the component is deleted, and nothing of the window is used
    // after that. If the component is already gone, the pointer is null and the delete does
    // nothing.
    deleteLater();
    delete release->Alert.data();
}

TSpTBXFormDesktopAlert::TSpTBXFormDesktopAlert(TSpTBXCustomDesktopAlert *AOwner)
    : TSpTBXCustomFormDesktopAlert(AOwner)
{
    const int header = HeaderHeight();
    pnlBody = new foundation::TSkinnedPanel(this);
    pnlBody->setObjectName(QStringLiteral("pnlBody"));
    pnlBody->SetTBXStyleBackground(true);
    pnlBody->setGeometry(1, header, width() - 2, height() - header - 1);

    imIcon = new QLabel(pnlBody);
    imIcon->setObjectName(QStringLiteral("imIcon"));
    imIcon->setAlignment(Qt::AlignCenter);
    imIcon->setAttribute(Qt::WA_TranslucentBackground);

    lblHeader = new QLabel(pnlBody);
    lblHeader->setObjectName(QStringLiteral("lblHeader"));
    QFont bold = lblHeader->font();
    bold.setBold(true);
    lblHeader->setFont(bold);
    // Plain text shows markup characters in the caller's text literally.
    lblHeader->setTextFormat(Qt::PlainText);

    lblText = new QLabel(pnlBody);
    lblText->setObjectName(QStringLiteral("lblText"));
    lblText->setWordWrap(true);
    lblText->setTextFormat(Qt::PlainText);
    lblText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A QLabel has no click signal, so eventFilter watches for the mouse release.
    lblText->installEventFilter(this);

    const int close = ScaledAlertSize(DesktopAlertCloseSize);
    // The buttons are children of the window, not of the panel; created after the panel, they lie
    // above it.
    tbClose = new TSpTBXDesktopAlertButton(this, abtClose);
    tbClose->setObjectName(QStringLiteral("tbClose"));
    tbClose->setGeometry(width() - close - 2, header + 2, close, close);
    tbDropDown = new TSpTBXDesktopAlertButton(this, abtDropDown);
    tbDropDown->setObjectName(QStringLiteral("tbDropDown"));
    tbDropDown->setGeometry(tbClose->geometry().translated(-16, 0));
    tbDropDown->OnContextPopup = [this](QObject *Sender) { DropDownContextPopup(Sender); };
}

void TSpTBXFormDesktopAlert::PrepareLayout()
{
    lblText->setCursor(ClickableMessage ? Qt::PointingHandCursor : Qt::ArrowCursor);
    tbDropDown->setVisible(tbDropDown->DropDownMenu() != nullptr);
    tbClose->setVisible(Closeable);
    const int close = ScaledAlertSize(DesktopAlertCloseSize);
    tbClose->move(width() - close - 2, tbClose->y());
    // Without a close button the drop-down takes over its place.
    tbDropDown->move(Closeable ? tbClose->x() - 16 : tbClose->x(), tbClose->y());
    pnlBody->setGeometry(1, HeaderHeight(), width() - 2, height() - HeaderHeight() - 1);

    imIcon->setGeometry(0, 0, ScaledAlertSize(DesktopAlertIconWidth), pnlBody->height());
    // right() is the last column inside the icon, so + 1 gives its width and 5 is the gap: an icon
    // 40 wide ends at 39 and the text starts at 45.
    const int textLeft = imIcon->geometry().right() + 1 + 5;
    // isVisibleTo also answers correctly while the window itself is still hidden, as on a first
    // showing. Subtracting the panel's x turns window coordinates into panel coordinates.
    const int buttonsLeft = (tbDropDown->isVisibleTo(this) ? tbDropDown->x() : tbClose->x()) - pnlBody->x();
    const int textWidth = qMax(0, buttonsLeft - textLeft);
    const int lineHeight = lblHeader->fontMetrics().height();
    lblHeader->setGeometry(textLeft, 2, textWidth, lineHeight);
    const int textTop = lblHeader->geometry().bottom() + 1;
    lblText->setGeometry(textLeft, textTop, textWidth, qMax(0, pnlBody->height() - textTop - 2));
}

bool TSpTBXFormDesktopAlert::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == lblText && Event->type() == QEvent::MouseButtonRelease && ClickableMessage
        && static_cast<QMouseEvent *>(Event)->button() == Qt::LeftButton && OnMessageClick) {
        OnMessageClick(this);
        return true;
    }
    return TSpTBXCustomFormDesktopAlert::eventFilter(Watched, Event);
}

// Runs the button's InternalClick with an end interval of 0, then starts the end animation if the
// mouse is not over the window.
void TSpTBXFormDesktopAlert::DoButtonClick(QObject *Sender)
{
    auto *button = qobject_cast<TSpTBXDesktopAlertButton *>(Sender);
    auto *handler = Handler();
    if (!button || !handler)
        return;
    // The click may free this window, so members are reached only through the guard afterwards.
    const QPointer<TSpTBXFormDesktopAlert> self(this);
    {
        const QPointer<TSpTBXCustomDesktopAlertStyleHandler> guardedHandler(handler);
        const int endInterval = handler->EndInterval();
        handler->SetEndInterval(0);
        // The inner block ends before DoEndAnimation below, so that animation runs at the normal
        // interval. The guard covers a click that replaces or frees the handler.
        const auto restore = qScopeGuard([&] {
            if (guardedHandler)
                guardedHandler->SetEndInterval(endInterval);
        });
        if (button->InternalClick)
            button->InternalClick(button);
    }
    if (self && !self->MouseOverWindow())
        if (auto *current = self->Handler())
            current->DoEndAnimation();
}

void TSpTBXCustomFormDesktopAlert::DropDownContextPopup(QObject *)
{
    auto *handler = Handler();
    // A value already saved must stay: with an interval of 50 the first call saves 50 and sets 0,
    // and a second would otherwise save that 0 and lose the 50.
    if (!handler || FEndInterval)
        return;
    FEndInterval = handler->EndInterval();
    handler->SetEndInterval(0);
}

void TSpTBXCustomFormDesktopAlert::RestoreEndInterval()
{
    auto *handler = Handler();
    if (handler && FEndInterval)
        handler->SetEndInterval(*FEndInterval);
    FEndInterval.reset();
}

} // namespace fileops
