/*
 * Shows small alert windows that fade or grow in, stay for a while and animate out, or passes
 * their text to the desktop's notification service on Wayland. An alert's Execute places its form,
 * copies options and colours into it, shows it and then adds it to a stack, which lines up the
 * forms that share a corner. A style handler drives the animation from one timer, and its last
 * step closes the form, which reports back to the alert through OnClose. Caller events run in the
 * middle of these steps and may delete the alert, so the code after them checks a QPointer first.
 */
#include "fileops/uNotificationPopup.h"

#include "fileops/uFileOpsHost.h"
#include "foundation/uThumbnails.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cmath>

namespace fileops {

// A replaceable function, read again at each position lookup; it must hold a callable, since
// calling an empty std::function throws.
std::function<QRect()> DesktopAlertWorkArea = [] { return foundation::GetWorkAreaRect(); };

namespace {

// cnNone covers the positions without a corner, the centred ones and dapCustom, which the stack
// leaves alone.
enum TCorner { cnTopLeft, cnTopRight, cnBottomLeft, cnBottomRight, cnNone };

// The corner a position stands for, in the reference rectangle.
TCorner CornerOf(TDesktopAlertPosition Position)
{
    switch (Position) {
    case dapTopLeft:
    case dapMainFormTopLeft:
    case dapOwnerFormTopLeft:
    case dapActiveFormTopLeft: return cnTopLeft;
    case dapTopRight:
    case dapMainFormTopRight:
    case dapOwnerFormTopRight:
    case dapActiveFormTopRight: return cnTopRight;
    case dapBottomLeft:
    case dapMainFormBottomLeft:
    case dapOwnerFormBottomLeft:
    case dapActiveFormBottomLeft: return cnBottomLeft;
    case dapBottomRight:
    case dapMainFormBottomRight:
    case dapOwnerFormBottomRight:
    case dapActiveFormBottomRight: return cnBottomRight;
    default: return cnNone;
    }
}

// The window's top-left point that puts it flush into the corner. In a 1920x1040 rectangle at 0,0
// a 300x100 window goes to 1620,940 at the bottom right. Width and height are used because
// QRect::right() and bottom() lie one pixel short of the edge.
QPoint CornerOrigin(TCorner Corner, const QRect &R, const QSize &Size)
{
    const int right = R.x() + R.width() - Size.width();
    const int bottom = R.y() + R.height() - Size.height();
    switch (Corner) {
    case cnTopLeft: return R.topLeft();
    case cnTopRight: return {right, R.y()};
    case cnBottomLeft: return {R.x(), bottom};
    case cnBottomRight: return {right, bottom};
    case cnNone: break;
    }
    // Reached for cnNone as a mere starting value; PlaceForm replaces it for custom and centred
    // positions.
    return R.topLeft();
}

QPoint CenteredIn(const QRect &R, const QSize &Size)
{
    // A window larger than the rectangle gets a negative offset and sticks out on both sides.
    return {R.x() + (R.width() - Size.width()) / 2, R.y() + (R.height() - Size.height()) / 2};
}

QWidget *MainForm()
{
    const IFileOpsHost *host = FileOpsHost();
    return host ? host->MainWindow() : nullptr;
}

// An alert that is itself the active window does not count, so a new alert is not placed relative
// to another alert.
QWidget *ActiveForm()
{
    QWidget *active = QApplication::activeWindow();
    return qobject_cast<TSpTBXCustomFormDesktopAlert *>(active) ? nullptr : active;
}

// An owner that is no widget, or a widget embedded in another, gives null, and callers then fall
// back to another rectangle.
QWidget *OwnerForm(QObject *Owner)
{
    auto *widget = qobject_cast<QWidget *>(Owner);
    return widget && widget->isWindow() ? widget : nullptr;
}

} // namespace

// The prefix test also accepts variants such as "wayland-egl". Wayland does not let a client
// choose the screen position of its top-level windows, which the corner stacking depends on.
bool UsesDesktopNotifications(const QString &PlatformName)
{
    return PlatformName.startsWith(QLatin1String("wayland"));
}

// True means that the message was queued on the session bus; send does not wait for a reply, so a
// service that is absent or refuses is not noticed.
bool SendDesktopNotification(const QString &Header, const QString &Message, int ExpireMs)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // Notify is matched by its argument types, so the quint32 and qint32 casts and the empty list
    // and map must stay. The zero id asks for a new notification instead of replacing an earlier
    // one.
    call << QCoreApplication::applicationName() << quint32(0) << QString() << Header << Message << QStringList()
         << QVariantMap() << qint32(ExpireMs);
    return bus.send(call);
}

void TSpTBXDesktopAlertChangePersistent::Changed() const
{
    if (OnChange)
        OnChange();
}

void TSpTBXDesktopAlertColors::Assign(const TSpTBXDesktopAlertColors &Source)
{
    // The fields are written directly so that OnChange runs once, after all five colours are in
    // place; the source's OnChange is not taken over.
    FFrame = Source.FFrame;
    FWindowFrom = Source.FWindowFrom;
    FWindowTo = Source.FWindowTo;
    FCaptionFrom = Source.FCaptionFrom;
    FCaptionTo = Source.FCaptionTo;
    Changed();
}

// Notifies even when the value stays the same. LocationChanged calls back into this setter, and
// its own comparison of positions is what ends the recursion.
void TSpTBXDesktopAlertLocation::SetPosition(TDesktopAlertPosition Value)
{
    FPosition = Value;
    Changed();
}

TSpTBXDesktopAlertButtonItem &TSpTBXDesktopAlertButtons::Add()
{
    return FItems.emplace_back();
}

TSpTBXDesktopAlertStack::TSpTBXDesktopAlertStack(QWidget *AOwner, QObject *Parent)
    : QObject(Parent), FOwner(AOwner)
{
}

// The newest form goes to the end and so lands farthest from the corner.
void TSpTBXDesktopAlertStack::Add(TSpTBXCustomFormDesktopAlert *Form)
{
    FItems.append(Form);
    Arrange();
}

// Empties the form's slot and lets later forms move up into the nearest gap before them, except a
// form under the mouse, which keeps its index. With A, B, C, D, where A is removed while the mouse
// is over C, B takes slot 0, D takes slot 1 and C keeps slot 2, which leaves B, D, C. An object
// that is not in the list changes nothing.
void TSpTBXDesktopAlertStack::Remove(QObject *Form)
{
    auto *window = qobject_cast<TSpTBXCustomFormDesktopAlert *>(Form);
    const int index = window ? int(FItems.indexOf(window)) : -1;
    if (index < 0)
        return;
    FItems[index] = nullptr;
    for (int later = index + 1; later < FItems.size(); ++later) {
        if (!FItems[later] || FItems[later]->MouseOverWindow())
            continue;
        int slot = later - 1;
        while (slot >= 0 && FItems[slot])
            --slot;
        if (slot >= 0)
            std::swap(FItems[slot], FItems[later]);
    }
    // Gaps are trimmed from the end alone; one left in front of a hovered form stays, Arrange
    // steps over it, and a later removal can fill it.
    while (!FItems.isEmpty() && !FItems.last())
        FItems.removeLast();
    Arrange();
}

// Lays the showing forms out from the corner inwards, each offset by the heights of those before
// it. Null and hidden entries take up no room. In a 1920x1040 rectangle with the bottom right
// corner, two forms 100 high get y 940 and then 840.
void TSpTBXDesktopAlertStack::Arrange()
{
    if (FItems.isEmpty())
        return;
    const TCorner corner = CornerOf(Position);
    // Without a corner there is no direction to stack in, so the forms stay where PlaceForm put
    // them.
    if (corner == cnNone)
        return;
    const QRect reference = GetPositionRect(Position, FOwner);
    const bool fromTop = corner == cnTopLeft || corner == cnTopRight;
    int offset = 0;
    for (const auto &window : std::as_const(FItems)) {
        if (!window || !window->Showing())
            continue;
        QPoint origin = CornerOrigin(corner, reference, window->size());
        origin.ry() += fromTop ? offset : -offset;
        window->SetNewOrigin(origin.x(), origin.y());
        offset += window->height();
    }
}

TSpTBXDesktopAlertStack *DefaultAlertStack()
{
    // The application object owns the stack. Once it has deleted it, the QPointer reads null and a
    // later call makes a new stack rather than returning a dangling pointer.
    static QPointer<TSpTBXDesktopAlertStack> stack;
    if (!stack)
        stack = new TSpTBXDesktopAlertStack(nullptr, qApp);
    return stack;
}

// The frame of the form that a corner position refers to, or the desktop work area when that form
// does not exist. The range tests need the four corners of each group to stand together in the
// enum, from TopLeft to BottomRight.
QRect GetPositionRect(TDesktopAlertPosition Position, QObject *Owner)
{
    QRect reference = DesktopAlertWorkArea();
    QWidget *form = nullptr;
    if (Position >= dapMainFormTopLeft && Position <= dapMainFormBottomRight && (form = MainForm()))
        reference = form->frameGeometry();
    else if (Position >= dapActiveFormTopLeft && Position <= dapActiveFormBottomRight && (form = ActiveForm()))
        reference = form->frameGeometry();
    else if (Position >= dapOwnerFormTopLeft && Position <= dapOwnerFormBottomRight && (form = OwnerForm(Owner)))
        reference = form->frameGeometry();
    return reference;
}

TSpTBXCustomDesktopAlertStyleHandler::TSpTBXCustomDesktopAlertStyleHandler(TSpTBXCustomFormDesktopAlert *AOwnerForm)
    : FAnimTimer(new QTimer(this)), FOwnerForm(AOwnerForm)
{
    connect(FAnimTimer, &QTimer::timeout, this, &TSpTBXCustomDesktopAlertStyleHandler::TimerTicked);
}

// ShowStartStep divides by this count in both the fade and the grow handler, so zero becomes one,
// which makes the animation a single tick.
void TSpTBXCustomDesktopAlertStyleHandler::SetStartSteps(int Value)
{
    FStartSteps = Value == 0 ? 1 : Value;
}

void TSpTBXCustomDesktopAlertStyleHandler::SetEndSteps(int Value)
{
    FEndSteps = Value == 0 ? 1 : Value;
}

bool TSpTBXCustomDesktopAlertStyleHandler::Active() const
{
    return FAnimTimer->isActive();
}

// One timer serves all phases, and FTick names the method it runs. Starting a running QTimer
// restarts it with the new interval, so a new phase replaces the old one.
void TSpTBXCustomDesktopAlertStyleHandler::RunTimer(void (TSpTBXCustomDesktopAlertStyleHandler::*Tick)(),
                                                    int Interval)
{
    FTick = Tick;
    FAnimTimer->start(Interval);
}

void TSpTBXCustomDesktopAlertStyleHandler::TimerTicked()
{
    if (FTick)
        (this->*FTick)();
}

void TSpTBXCustomDesktopAlertStyleHandler::DoStartAnimation()
{
    if (FStartSteps == 0)
        return;
    FAnimTimer->stop();
    FCurrentStep = 0;
    PrepareStartAnimation();
    FStatus = hsStartAnim;
    RunTimer(&TSpTBXCustomDesktopAlertStyleHandler::StartAnimationStep, FStartInterval);
}

// Shows the step before counting it, so the steps run from 0 to FStartSteps - 1: with 10 steps the
// last one shown is 9. That same tick also finishes the animation and moves on to the display
// phase.
void TSpTBXCustomDesktopAlertStyleHandler::StartAnimationStep()
{
    ShowStartStep(FCurrentStep);
    ++FCurrentStep;
    if (FCurrentStep < FStartSteps)
        return;
    FAnimTimer->stop();
    FinishStartAnimation();
    DoDisplay();
}

// With a duration of zero no display timer starts, and the handler does not time the alert out.
void TSpTBXCustomDesktopAlertStyleHandler::DoDisplay()
{
    if (FDisplayDuration == 0)
        return;
    FCurrentStep = 0;
    FStatus = hsDisplay;
    // QTimer takes an int, so a longer duration is capped; 4294967295 would otherwise turn into
    // -1.
    RunTimer(&TSpTBXCustomDesktopAlertStyleHandler::DisplayElapsed, int(qMin<quint32>(FDisplayDuration, INT_MAX)));
}

// The end of the display time merely makes the handler idle; fading out takes a separate call of
// DoEndAnimation.
void TSpTBXCustomDesktopAlertStyleHandler::DisplayElapsed()
{
    FAnimTimer->stop();
    FStatus = hsIdle;
}

// Stops whichever phase is running, so a close can cut the start animation or the display time
// short.
void TSpTBXCustomDesktopAlertStyleHandler::DoEndAnimation()
{
    if (FEndSteps == 0)
        return;
    FAnimTimer->stop();
    FCurrentStep = 0;
    PrepareEndAnimation();
    FStatus = hsEndAnim;
    RunTimer(&TSpTBXCustomDesktopAlertStyleHandler::EndAnimationStep, FEndInterval);
}

// Counts before showing, unlike the start animation: with 4 steps the ticks show steps 1, 2 and 3,
// and the fourth closes the form.
void TSpTBXCustomDesktopAlertStyleHandler::EndAnimationStep()
{
    ++FCurrentStep;
    if (FCurrentStep >= FEndSteps) {
        FAnimTimer->stop();
        FStatus = hsIdle;
        // Closing runs the caller's close event, which may free the alert
        // and this handler with it.
        const QPointer<TSpTBXCustomDesktopAlertStyleHandler> self(this);
        FinishEndAnimation();
        if (!self)
            return;
    }
    ShowEndStep(FCurrentStep);
}

// Acts when the handler is idle or in its end animation; a start or display phase runs on
// untouched. Afterwards the alert has its full look and no timer running, so it stays until
// something closes it or starts another animation.
void TSpTBXCustomDesktopAlertStyleHandler::AbortAnimation()
{
    if (FStatus != hsIdle && FStatus != hsEndAnim)
        return;
    FAnimTimer->stop();
    FStatus = hsIdle;
    ShowFullLook();
}

void TSpTBXCustomDesktopAlertStyleHandler::PrepareStartAnimation()
{
    if (FOwnerForm && !FOwnerForm->isVisible())
        FOwnerForm->show();
}

// The close may delete this handler, so an override must do its own work before calling this and
// touch no member afterwards.
void TSpTBXCustomDesktopAlertStyleHandler::FinishEndAnimation()
{
    if (FOwnerForm)
        FOwnerForm->close();
}

// Maps 0..255 to Qt's 0.0..1.0 opacity. LookChanged is emitted even without a form.
void TSpTBXFadeAlertStyleHandler::SetAlpha(int Alpha)
{
    FAlpha = Alpha;
    if (OwnerForm())
        OwnerForm()->setWindowOpacity(Alpha / 255.0);
    Q_EMIT LookChanged(Alpha);
}

void TSpTBXFadeAlertStyleHandler::PrepareStartAnimation()
{
    // The opacity is lowered before the base class shows the form; the other way round it would
    // flash up at its previous opacity.
    SetAlpha(MinAlphaBlendValue);
    TSpTBXCustomDesktopAlertStyleHandler::PrepareStartAnimation();
}

void TSpTBXFadeAlertStyleHandler::FinishEndAnimation()
{
    SetAlpha(MinAlphaBlendValue);
    TSpTBXCustomDesktopAlertStyleHandler::FinishEndAnimation();
}

void TSpTBXFadeAlertStyleHandler::ShowStartStep(int Step)
{
    // Multiplying before dividing matters, because Step / StartSteps() alone is zero in integers.
    // From 0 to 255 in 10 steps, step 3 gives 76.
    SetAlpha(MinAlphaBlendValue + (MaxAlphaBlendValue - MinAlphaBlendValue) * Step / StartSteps());
}

void TSpTBXFadeAlertStyleHandler::ShowEndStep(int Step)
{
    // Runs from the maximum down; a step equal to EndSteps() gives exactly the minimum.
    SetAlpha(MaxAlphaBlendValue - (MaxAlphaBlendValue - MinAlphaBlendValue) * Step / EndSteps());
}

void TSpTBXCenterGrowAlertStyleHandler::SetMaxGrowthPercentage(double Value)
{
    // A value above 100 would make the visible part in SetGrowth larger than the form, and a
    // negative one would give it a negative size.
    FMaxGrowthPercentage = std::clamp(Value, 0.0, 100.0);
}

void TSpTBXCenterGrowAlertStyleHandler::SetMinGrowthPercentage(double Value)
{
    FMinGrowthPercentage = std::clamp(Value, 0.0, 100.0);
}

// The form keeps its real size and a centred mask decides how much of it shows, so the stack,
// which reads the window size, is not disturbed. At 50 percent a 300x100 form shows the 150x50
// area at 75,25.
void TSpTBXCenterGrowAlertStyleHandler::SetGrowth(double Percentage)
{
    auto *form = OwnerForm();
    if (form) {
        const int w = int(std::lround(form->width() * Percentage / 100));
        const int h = int(std::lround(form->height() * Percentage / 100));
        FVisible = QRect((form->width() - w) / 2, (form->height() - h) / 2, w, h);
        // An empty mask would show the whole window, so nothing shown is
        // an invisible window.
        form->setWindowOpacity(FVisible.isEmpty() ? 0.0 : 1.0);
        if (!FVisible.isEmpty())
            form->setMask(FVisible);
    }
    Q_EMIT LookChanged(Percentage);
}

void TSpTBXCenterGrowAlertStyleHandler::PrepareStartAnimation()
{
    SetGrowth(FMinGrowthPercentage);
    TSpTBXCustomDesktopAlertStyleHandler::PrepareStartAnimation();
}

void TSpTBXCenterGrowAlertStyleHandler::FinishEndAnimation()
{
    SetGrowth(FMinGrowthPercentage);
    TSpTBXCustomDesktopAlertStyleHandler::FinishEndAnimation();
}

void TSpTBXCenterGrowAlertStyleHandler::ShowStartStep(int Step)
{
    SetGrowth(FMinGrowthPercentage + (FMaxGrowthPercentage - FMinGrowthPercentage) * Step / StartSteps());
}

void TSpTBXCenterGrowAlertStyleHandler::ShowEndStep(int Step)
{
    SetGrowth(FMaxGrowthPercentage - (FMaxGrowthPercentage - FMinGrowthPercentage) * Step / EndSteps());
}

TSpTBXCustomDesktopAlert::TSpTBXCustomDesktopAlert(QObject *AOwner)
    : QObject(AOwner)
{
    // From here on each change of position runs LocationChanged, which keeps the alert and its
    // stack on the same corner.
    FLocation.OnChange = [this] { LocationChanged(); };
}

TSpTBXCustomDesktopAlert::~TSpTBXCustomDesktopAlert()
{
    // The flag is set and OnClose cleared before the close, so that closing does not lead back
    // into FormClosed on an alert that is being destroyed.
    FDestroying = true;
    if (FDesktopForm) {
        FDesktopForm->OnClose = nullptr;
        if (FDesktopForm->Showing())
            FDesktopForm->close();
        Stack()->Remove(FDesktopForm);
        // Deferred because this destructor may be running inside one of the form's own events.
        FDesktopForm->deleteLater();
    }
}

void TSpTBXCustomDesktopAlert::SetDesktopForm(TSpTBXCustomFormDesktopAlert *Form)
{
    FDesktopForm = Form;
    FStyleHandler = std::make_unique<TSpTBXFadeAlertStyleHandler>(Form);
}

// FStacker turns null when its stack is deleted, and the alert then falls back to the shared
// default stack.
TSpTBXDesktopAlertStack *TSpTBXCustomDesktopAlert::Stack() const
{
    return FStacker ? FStacker.data() : DefaultAlertStack();
}

// The alert takes over the stack's position, not the reverse. Null puts it back on the default
// stack.
void TSpTBXCustomDesktopAlert::SetAlertStack(TSpTBXDesktopAlertStack *Value)
{
    FStacker = Value;
    FLocation.SetPosition(Stack()->Position);
}

// Builds a new handler, so steps, intervals and durations set on the old one are lost; choose the
// style before setting them.
void TSpTBXCustomDesktopAlert::SetAlertStyle(TSpTBXAlertStyle Value)
{
    switch (Value) {
    case asFade: FStyleHandler = std::make_unique<TSpTBXFadeAlertStyleHandler>(FDesktopForm); break;
    case asCenterGrow: FStyleHandler = std::make_unique<TSpTBXCenterGrowAlertStyleHandler>(FDesktopForm); break;
    }
    FAlertStyle = Value;
}

void TSpTBXCustomDesktopAlert::SetOptions(TSpTBXDesktopAlertOptions Value)
{
    // Moving anywhere is an extension of moving, so it is dropped when moving itself is not
    // allowed.
    if (!Value.testFlag(daoCanMove))
        Value.setFlag(daoCanMoveAnywhere, false);
    FOptions = Value;
}

bool TSpTBXCustomDesktopAlert::Showing() const
{
    return FDesktopForm && FDesktopForm->Showing();
}

// Unless Immediate is set, the form is still showing on return, and the end animation closes it
// later from its timer.
void TSpTBXCustomDesktopAlert::Close(bool Immediate)
{
    if (!Showing())
        return;
    if (Immediate)
        FDesktopForm->close();
    else
        FStyleHandler->DoEndAnimation();
}

// An assigned stack wins and pulls the alert back to its own position. Without one, the default
// stack takes the alert's position, which also affects the other alerts on it when they are next
// arranged.
void TSpTBXCustomDesktopAlert::LocationChanged()
{
    TSpTBXDesktopAlertStack *stack = Stack();
    if (stack->Position == FLocation.Position())
        return;
    if (FStacker)
        FLocation.SetPosition(stack->Position);
    else
        stack->Position = FLocation.Position();
}

// A dragged alert leaves its stack and becomes dapCustom, unless it always resets its position.
void TSpTBXCustomDesktopAlert::UserMoved()
{
    if (FLocation.AlwaysResetPosition() || FLocation.Position() == dapCustom || !FDesktopForm)
        return;
    // Must come before FStacker is cleared, since Stack() would then name the default stack and
    // the form would stay in its old one.
    Stack()->Remove(FDesktopForm);
    FStacker = nullptr;
    // Leaving the stack must not move the default stack's other alerts.
    FLocation.OnChange = nullptr;
    FLocation.SetPosition(dapCustom);
    FLocation.OnChange = [this] { LocationChanged(); };
}

void TSpTBXCustomDesktopAlert::FormClosed()
{
    if (FDestroying || !FDesktopForm)
        return;
    // The place is recorded for custom positions alone, and it has to be read while the form is
    // still there, before ReleaseForm drops it.
    if (FLocation.Position() == dapCustom) {
        FLocation.SetLeft(FDesktopForm->x());
        FLocation.SetTop(FDesktopForm->y());
    }
    const QPointer<TSpTBXCustomDesktopAlert> self(this);
    DoClose();
    // The close event may have deleted the alert or released its form, so both are checked before
    // the stack is touched.
    if (!self || !FDesktopForm)
        return;
    Stack()->Remove(FDesktopForm);
    if (FAutoFree)
        ReleaseForm();
}

// Clearing FDesktopForm ends the alert's use: Showing turns false, FormClosed does nothing and a
// further Execute returns false.
void TSpTBXCustomDesktopAlert::ReleaseForm()
{
    FDesktopForm->OnClose = nullptr;
    FDesktopForm->PostRelease(this);
    FDesktopForm = nullptr;
}

// The form's events hold a QPointer instead of this, because the form can outlive the alert
// through deleteLater; an event that arrives afterwards does nothing. The helper adapts members
// without parameters to callbacks that receive a sender.
void TSpTBXCustomDesktopAlert::BindFormEvents()
{
    const QPointer<TSpTBXCustomDesktopAlert> self(this);
    auto forward = [self](void (TSpTBXCustomDesktopAlert::*Member)()) {
        return [self, Member](QObject *) {
            if (self)
                (self.data()->*Member)();
        };
    };
    FDesktopForm->OnShowing = forward(&TSpTBXCustomDesktopAlert::DoShowing);
    FDesktopForm->OnShow = forward(&TSpTBXCustomDesktopAlert::DoShow);
    FDesktopForm->OnShown = forward(&TSpTBXCustomDesktopAlert::DoShown);
    FDesktopForm->OnClose = forward(&TSpTBXCustomDesktopAlert::FormClosed);
    FDesktopForm->OnMouseEnter = forward(&TSpTBXCustomDesktopAlert::DoMouseEnter);
    FDesktopForm->OnMouseLeave = forward(&TSpTBXCustomDesktopAlert::DoMouseLeave);
    FDesktopForm->OnUserMove = forward(&TSpTBXCustomDesktopAlert::UserMoved);
}

void TSpTBXCustomDesktopAlert::PlaceForm(QWidget *ParentWnd)
{
    // Zero in the location means the default size, scaled; width and height are decided
    // separately.
    const QSize size(FLocation.Width() ? FLocation.Width() : ScaledAlertSize(DesktopAlertWidth),
                     FLocation.Height() ? FLocation.Height() : ScaledAlertSize(DesktopAlertHeight));
    FDesktopForm->resize(size);
    const TDesktopAlertPosition position = FLocation.Position();
    const QRect reference = GetPositionRect(position, parent());
    QPoint origin = CornerOrigin(CornerOf(position), reference, size);
    if (position == dapCustom) {
        origin = QPoint(FLocation.Left(), FLocation.Top());
    } else if (position >= dapDesktopCenter && position <= dapActiveFormCenter) {
        origin = CenteredIn(reference, size);
        QWidget *form = nullptr;
        if (position == dapActiveFormCenter)
            form = ActiveForm();
        else if (position == dapMainFormCenter)
            form = MainForm();
        else if (position == dapOwnerFormCenter)
            form = OwnerForm(parent()) ? OwnerForm(parent()) : ParentWnd;
        // If the wanted form does not exist, the alert stays centred in the reference rectangle. A
        // 300x100 alert over a form at 100,100 of 800x600 goes to 350,350.
        if (form)
            origin = CenteredIn(form->frameGeometry(), size);
    }
    FDesktopForm->SetNewOrigin(origin.x(), origin.y());
}

// Copies the settings at each Execute, so options changed while the alert shows reach these form
// fields at the next run.
void TSpTBXCustomDesktopAlert::PrepareForm(QWidget *)
{
    FDesktopForm->Moveable = FOptions.testFlag(daoCanMove);
    FDesktopForm->MoveAnywhere = FOptions.testFlag(daoCanMoveAnywhere);
    FDesktopForm->Closeable = FOptions.testFlag(daoCanClose);
    FDesktopForm->FrameColor = FColors.Frame();
    FDesktopForm->WindowColorFrom = FColors.WindowFrom();
    FDesktopForm->WindowColorTo = FColors.WindowTo();
    FDesktopForm->CaptionColorFrom = FColors.CaptionFrom();
    FDesktopForm->CaptionColorTo = FColors.CaptionTo();
    BindFormEvents();
}

// Sends the texts without showing the form, then runs the close event at once, so callers and
// auto-freeing still see the alert end. A display duration of 0 is passed on as 0, which means no
// expiry in the notification protocol.
void TSpTBXCustomDesktopAlert::ExecuteAsNotification()
{
    auto *form = qobject_cast<TSpTBXFormDesktopAlert *>(FDesktopForm);
    const int expire = int(qMin<quint32>(FStyleHandler->DisplayDuration(), INT_MAX));
    if (form)
        SendDesktopNotification(form->lblHeader->text(), form->lblText->text(), expire);
    const QPointer<TSpTBXCustomDesktopAlert> self(this);
    DoClose();
    if (self && FAutoFree && FDesktopForm)
        ReleaseForm();
}

bool TSpTBXCustomDesktopAlert::Execute(QWidget *ParentWnd)
{
    Q_ASSERT_X(FDesktopForm, "TSpTBXCustomDesktopAlert::Execute", "an AutoFree alert runs once");
    if (!FDesktopForm)
        return false;
    if (UsesDesktopNotifications(QGuiApplication::platformName())) {
        ExecuteAsNotification();
        return true;
    }
    if (FDesktopForm->Showing()) {
        FDesktopForm->close();
        // With FAutoFree set, the close has just released the form through FormClosed, and nothing
        // is left to show.
        if (!FDesktopForm)
            return false;
    }
    PlaceForm(ParentWnd);
    PrepareForm(ParentWnd);
    FLocation.SetPosition(Stack()->Position);

    FDesktopForm->SetAllowFocus(AutoFocus);
    // Remembered before showing, as weak pointers, because the events run by showing may delete
    // either window.
    const QPointer<QWidget> focused = QApplication::activeWindow();
    const QPointer<QWidget> parentWindow = ParentWnd;
    // Showing runs the caller's events, which may free the alert.
    const QPointer<TSpTBXCustomDesktopAlert> self(this);
    FDesktopForm->ShowNoActivate();
    if (!self)
        return true;
    // The new window may have become active although AutoFocus is off; activation then goes back
    // to the window that had it, or to ParentWnd when there was none.
    if (!AutoFocus && QApplication::activeWindow() != focused) {
        if (focused)
            focused->activateWindow();
        else if (parentWindow)
            parentWindow->activateWindow();
    }
    // Added after showing because Arrange skips forms that do not show yet. The events may also
    // have closed and released the form by now.
    if (FDesktopForm)
        Stack()->Add(FDesktopForm);
    return true;
}

TSpTBXDesktopAlert::TSpTBXDesktopAlert(QObject *AOwner)
    : TSpTBXCustomDesktopAlert(AOwner)
{
    SetDesktopForm(new TSpTBXFormDesktopAlert(this));
}

// The static_cast relies on the constructor having set this form type. After ReleaseForm the
// result is null, so the getters below return empty values and the setters do nothing.
TSpTBXFormDesktopAlert *TSpTBXDesktopAlert::Form() const
{
    return static_cast<TSpTBXFormDesktopAlert *>(DesktopForm());
}

QString TSpTBXDesktopAlert::HeaderText() const
{
    return Form() ? Form()->lblHeader->text() : QString();
}

void TSpTBXDesktopAlert::SetHeaderText(const QString &Value)
{
    if (Form())
        Form()->lblHeader->setText(Value);
}

QString TSpTBXDesktopAlert::MessageText() const
{
    return Form() ? Form()->lblText->text() : QString();
}

void TSpTBXDesktopAlert::SetMessageText(const QString &Value)
{
    if (Form())
        Form()->lblText->setText(Value);
}

QFont TSpTBXDesktopAlert::HeaderFont() const
{
    return Form() ? Form()->lblHeader->font() : QFont();
}

void TSpTBXDesktopAlert::SetHeaderFont(const QFont &Value)
{
    if (Form())
        Form()->lblHeader->setFont(Value);
}

QFont TSpTBXDesktopAlert::Font() const
{
    return Form() ? Form()->lblText->font() : QFont();
}

void TSpTBXDesktopAlert::SetFont(const QFont &Value)
{
    if (Form())
        Form()->lblText->setFont(Value);
}

QPixmap TSpTBXDesktopAlert::Image() const
{
    return Form() ? Form()->imIcon->pixmap() : QPixmap();
}

void TSpTBXDesktopAlert::SetImage(const QPixmap &Value)
{
    if (Form())
        Form()->imIcon->setPixmap(Value);
}

void TSpTBXDesktopAlert::SetHint(const QString &Value)
{
    if (Form())
        Form()->setToolTip(Value);
}

void TSpTBXDesktopAlert::SetBiDiMode(Qt::LayoutDirection Value)
{
    if (Form())
        Form()->setLayoutDirection(Value);
}

void TSpTBXDesktopAlert::SetDropDownMenu(QMenu *Value)
{
    if (Form())
        Form()->tbDropDown->SetDropDownMenu(Value);
}

void TSpTBXDesktopAlert::SetPopupMenu(QMenu *Value)
{
    TSpTBXFormDesktopAlert *form = Form();
    if (!form)
        return;
    form->setContextMenuPolicy(Value ? Qt::CustomContextMenu : Qt::DefaultContextMenu);
    // Drops all receivers of this signal, so that a replaced menu does not open along with the new
    // one.
    QObject::disconnect(form, &QWidget::customContextMenuRequested, nullptr, nullptr);
    if (Value)
        connect(form, &QWidget::customContextMenuRequested, Value,
                [form, menu = QPointer<QMenu>(Value)](const QPoint &At) {
                    if (menu)
                        menu->popup(form->mapToGlobal(At));
                });
}

void TSpTBXDesktopAlert::PrepareForm(QWidget *ParentWnd)
{
    TSpTBXCustomDesktopAlert::PrepareForm(ParentWnd);
    TSpTBXFormDesktopAlert *form = Form();
    form->ClickableMessage = Options().testFlag(daoCanClick);
    const QPointer<TSpTBXDesktopAlert> self(this);
    form->OnMessageClick = [self](QObject *) {
        if (self)
            self->DoMessageClick();
    };
    form->tbClose->OnClick = [self, form](QObject *) {
        // A caller's handler replaces the default closing, so it has to close the alert itself if
        // that is wanted. If the alert is gone, the form still closes.
        if (self && self->OnCloseButtonClick)
            self->OnCloseButtonClick(self);
        else
            form->acCloseExecute();
    };
    form->setFont(form->lblText->font());
    MakeItemButtons();
}

void TSpTBXDesktopAlert::MakeItemButtons()
{
    // A button's own click may execute the alert again.
    for (const auto &button : std::as_const(FFormButtons))
        if (button) {
            // Hidden at once because deleteLater leaves the button alive until control returns to
            // the event loop.
            button->hide();
            button->deleteLater();
        }
    FFormButtons.clear();
    TSpTBXFormDesktopAlert *form = Form();
    const int size = ScaledAlertSize(DesktopAlertButtonSize);
    for (int index = 0; index < FButtons.Count(); ++index) {
        const TSpTBXDesktopAlertButtonItem &item = FButtons.Items(index);
        auto *button = new TSpTBXDesktopAlertButton(form, abtImage);
        // Buttons run from left to right, at x 2, 24 and 46 for the first three, along the bottom
        // edge. The form's height must be final here, which holds because Execute calls PlaceForm
        // before PrepareForm.
        button->setGeometry(2 + 22 * index, form->height() - 23, size, size);
        button->SetImages(Images);
        button->SetImageIndex(item.ImageIndex);
        button->Tag = item.Tag;
        button->InternalClick = item.OnClick;
        button->OnClick = [form](QObject *Sender) { form->DoButtonClick(Sender); };
        button->show();
        FFormButtons.append(button);
    }
}

// Runs the caller's click event and then lets the alert fade out, unless the mouse is still over
// it.
void TSpTBXDesktopAlert::DoMessageClick()
{
    auto *handler = StyleOptions();
    if (!OnMessageClick || !Options().testFlag(daoCanClick) || !handler)
        return;
    const QPointer<TSpTBXDesktopAlert> self(this);
    const int endInterval = handler->EndInterval();
    // If the event closes the alert with animation, the steps then follow without pause. The timer
    // takes its interval when it starts, so restoring the value afterwards does not slow that
    // animation.
    handler->SetEndInterval(0);
    {
        const auto restore = qScopeGuard([&] {
            // The handler is fetched again because the event may have deleted the alert or
            // replaced the handler through SetAlertStyle.
            if (self && self->StyleOptions())
                self->StyleOptions()->SetEndInterval(endInterval);
        });
        OnMessageClick(this);
    }
    if (self && self->Form() && self->StyleOptions() && !self->Form()->MouseOverWindow())
        self->StyleOptions()->DoEndAnimation();
}

} // namespace fileops
