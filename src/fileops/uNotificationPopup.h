#pragma once

#include "fileops/uNotificationPopupForm.h"

#include <QFlags>
#include <QFont>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QTimer;

// Desktop alerts: a small window in a corner of the desktop that fades in,
// stays for a while (longer while the mouse is over it) and fades out.
// Alerts on screen stack along their corner. An alert with AutoFree frees
// itself after it closed, so a caller creates, fills, executes and forgets:
//
//   auto *alert = new TSpTBXDesktopAlert(mainWindow);
//   alert->SetHeaderText(...); alert->SetMessageText(...); alert->SetImage(...);
//   alert->StyleOptions()->SetDisplayDuration(5000);
//   alert->SetAutoFree(true);
//   alert->Execute();
//
// Where the window system lets no client place its windows (Wayland), the
// header and message go to the desktop's notification service instead.
namespace fileops {

enum TSpTBXAlertStyle { asFade, asCenterGrow };
enum TSpTBXStyleHandlerStatus { hsIdle, hsStartAnim, hsEndAnim, hsDisplay };

enum TDesktopAlertPosition {
    dapTopLeft,
    dapTopRight,
    dapBottomLeft,
    dapBottomRight,
    dapCustom,
    dapDesktopCenter,
    dapMainFormCenter,
    dapOwnerFormCenter,
    dapActiveFormCenter,
    dapMainFormTopLeft,
    dapMainFormTopRight,
    dapMainFormBottomLeft,
    dapMainFormBottomRight,
    dapOwnerFormTopLeft,
    dapOwnerFormTopRight,
    dapOwnerFormBottomLeft,
    dapOwnerFormBottomRight,
    dapActiveFormTopLeft,
    dapActiveFormTopRight,
    dapActiveFormBottomLeft,
    dapActiveFormBottomRight
};

enum TSpTBXDesktopAlertOption {
    daoCanClick = 0x1,
    daoCanMove = 0x2,
    daoCanMoveAnywhere = 0x4,
    daoCanClose = 0x8
};
Q_DECLARE_FLAGS(TSpTBXDesktopAlertOptions, TSpTBXDesktopAlertOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TSpTBXDesktopAlertOptions)

// The work area alerts are placed against; GetWorkAreaRect unless replaced
// (tests put a rectangle of their own here).
extern std::function<QRect()> DesktopAlertWorkArea;

// Whether alerts go to the desktop's notification service because the
// window system named cannot place our own windows.
bool UsesDesktopNotifications(const QString &PlatformName);
// Hands header and message to org.freedesktop.Notifications on the session
// bus, expiring after ExpireMs (0: never), without waiting for the answer.
// False when there is no session bus.
bool SendDesktopNotification(const QString &Header, const QString &Message, int ExpireMs);

// Option objects that report every real change through OnChange.
class TSpTBXDesktopAlertChangePersistent {
public:
    std::function<void()> OnChange;

protected:
    void Changed() const;
    template <typename T> void SetIfChanged(T &Field, const T &Value)
    {
        if (Field == Value)
            return;
        Field = Value;
        Changed();
    }
};

class TSpTBXDesktopAlertColors : public TSpTBXDesktopAlertChangePersistent {
public:
    foundation::TColor Frame() const { return FFrame; }
    foundation::TColor WindowFrom() const { return FWindowFrom; }
    foundation::TColor WindowTo() const { return FWindowTo; }
    foundation::TColor CaptionFrom() const { return FCaptionFrom; }
    foundation::TColor CaptionTo() const { return FCaptionTo; }
    void SetFrame(foundation::TColor Value) { SetIfChanged(FFrame, Value); }
    void SetWindowFrom(foundation::TColor Value) { SetIfChanged(FWindowFrom, Value); }
    void SetWindowTo(foundation::TColor Value) { SetIfChanged(FWindowTo, Value); }
    void SetCaptionFrom(foundation::TColor Value) { SetIfChanged(FCaptionFrom, Value); }
    void SetCaptionTo(foundation::TColor Value) { SetIfChanged(FCaptionTo, Value); }
    // Copies all five colours and reports once.
    void Assign(const TSpTBXDesktopAlertColors &Source);

private:
    foundation::TColor FFrame = 0x943000;
    foundation::TColor FWindowFrom = 0xFFE7CE;
    foundation::TColor FWindowTo = 0xE7A67B;
    foundation::TColor FCaptionFrom = 0xD68652;
    foundation::TColor FCaptionTo = 0x944110;
};

// Where an alert goes; Left and Top serve dapCustom, a Width or Height of
// 0 means the default size.
class TSpTBXDesktopAlertLocation : public TSpTBXDesktopAlertChangePersistent {
public:
    TDesktopAlertPosition Position() const { return FPosition; }
    // Reports every time, also without a change.
    void SetPosition(TDesktopAlertPosition Value);
    int Top() const { return FTop; }
    int Left() const { return FLeft; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    bool AlwaysResetPosition() const { return FAlwaysResetPosition; }
    void SetTop(int Value) { SetIfChanged(FTop, Value); }
    void SetLeft(int Value) { SetIfChanged(FLeft, Value); }
    void SetWidth(int Value) { SetIfChanged(FWidth, Value); }
    void SetHeight(int Value) { SetIfChanged(FHeight, Value); }
    void SetAlwaysResetPosition(bool Value) { SetIfChanged(FAlwaysResetPosition, Value); }

private:
    TDesktopAlertPosition FPosition = dapBottomRight;
    int FTop = 0;
    int FLeft = 0;
    int FWidth = 0;
    int FHeight = 0;
    bool FAlwaysResetPosition = true;
};

struct TSpTBXDesktopAlertButtonItem {
    int ImageIndex = -1;
    qint32 Tag = 0;
    // Sender: the button made for the item.
    TNotifyEvent OnClick;
};

class TSpTBXDesktopAlertButtons {
public:
    TSpTBXDesktopAlertButtonItem &Add();
    TSpTBXDesktopAlertButtonItem &Items(int Index) { return FItems.at(size_t(Index)); }
    int Count() const { return int(FItems.size()); }
    void Clear() { FItems.clear(); }
    // Clears and copies every item.
    void Assign(const TSpTBXDesktopAlertButtons &Source) { FItems = Source.FItems; }

private:
    std::vector<TSpTBXDesktopAlertButtonItem> FItems;
};

// The alerts of one corner. A slot of the list may be empty.
class TSpTBXDesktopAlertStack : public QObject {
    Q_OBJECT
public:
    // Owner: the form the owner-form positions refer to; none for the
    // desktop.
    explicit TSpTBXDesktopAlertStack(QWidget *AOwner = nullptr, QObject *Parent = nullptr);

    TDesktopAlertPosition Position = dapBottomRight;

    void Add(TSpTBXCustomFormDesktopAlert *Form);
    // Empties the window's slot and lets the later windows that are not
    // under the mouse close the gap.
    void Remove(QObject *Form);
    TSpTBXCustomFormDesktopAlert *Items(int Index) const { return FItems.at(Index); }
    int Count() const { return int(FItems.size()); }
    QWidget *Owner() const { return FOwner; }
    virtual void Arrange();

private:
    QList<QPointer<TSpTBXCustomFormDesktopAlert>> FItems;
    QPointer<QWidget> FOwner;
};

// The stack of every alert that has none of its own; lives until the
// application ends.
TSpTBXDesktopAlertStack *DefaultAlertStack();

// The rectangle a position refers to: the work area, or the bounds of the
// main, the active or the owner form for the positions that name one.
QRect GetPositionRect(TDesktopAlertPosition Position, QObject *Owner);

// The animation engine of one alert window: a start animation, a display
// time, an end animation, all on one timer of the event loop.
class TSpTBXCustomDesktopAlertStyleHandler : public QObject {
    Q_OBJECT
public:
    explicit TSpTBXCustomDesktopAlertStyleHandler(TSpTBXCustomFormDesktopAlert *AOwnerForm);

    int StartInterval() const { return FStartInterval; }
    int StartSteps() const { return FStartSteps; }
    int EndInterval() const { return FEndInterval; }
    int EndSteps() const { return FEndSteps; }
    quint32 DisplayDuration() const { return FDisplayDuration; }
    void SetDisplayDuration(quint32 Value) { FDisplayDuration = Value; }
    virtual void SetStartInterval(int Value) { FStartInterval = Value; }
    // 0 steps become 1.
    virtual void SetStartSteps(int Value);
    virtual void SetEndInterval(int Value) { FEndInterval = Value; }
    virtual void SetEndSteps(int Value);
    TSpTBXCustomFormDesktopAlert *OwnerForm() const { return FOwnerForm; }
    int CurrentStep() const { return FCurrentStep; }
    // The timer runs.
    bool Active() const;
    TSpTBXStyleHandlerStatus Status() const { return FStatus; }

    void DoStartAnimation();
    void DoEndAnimation();
    void DoDisplay();
    // Stops an idle or ending animation and restores the full look; a start
    // animation or the display time go on.
    void AbortAnimation();

Q_SIGNALS:
    // The look the window was given: its opacity (0 to 255) when fading,
    // its visible percentage when growing.
    void LookChanged(double Value);

protected:
    virtual void StartAnimationStep();
    virtual void EndAnimationStep();
    virtual void DisplayElapsed();
    virtual void PrepareStartAnimation();
    virtual void FinishStartAnimation() = 0;
    virtual void PrepareEndAnimation() = 0;
    virtual void FinishEndAnimation();
    virtual void ShowStartStep(int Step) = 0;
    virtual void ShowEndStep(int Step) = 0;
    virtual void ShowFullLook() = 0;

private:
    void RunTimer(void (TSpTBXCustomDesktopAlertStyleHandler::*Tick)(), int Interval);
    void TimerTicked();

    QTimer *FAnimTimer = nullptr;
    QPointer<TSpTBXCustomFormDesktopAlert> FOwnerForm;
    int FStartSteps = 10;
    int FEndSteps = 10;
    int FEndInterval = 50;
    int FStartInterval = 25;
    quint32 FDisplayDuration = 1400;
    int FCurrentStep = 0;
    TSpTBXStyleHandlerStatus FStatus = hsIdle;
    void (TSpTBXCustomDesktopAlertStyleHandler::*FTick)() = nullptr;
};

// Fades the window through its opacity.
class TSpTBXFadeAlertStyleHandler : public TSpTBXCustomDesktopAlertStyleHandler {
    Q_OBJECT
public:
    using TSpTBXCustomDesktopAlertStyleHandler::TSpTBXCustomDesktopAlertStyleHandler;

    quint8 MinAlphaBlendValue = 0;
    quint8 MaxAlphaBlendValue = 255;
    // The opacity last given to the window.
    int AlphaBlendValue() const { return FAlpha; }

protected:
    void FinishStartAnimation() override { SetAlpha(MaxAlphaBlendValue); }
    void PrepareEndAnimation() override { SetAlpha(MaxAlphaBlendValue); }
    void PrepareStartAnimation() override;
    void FinishEndAnimation() override;
    void ShowStartStep(int Step) override;
    void ShowEndStep(int Step) override;
    void ShowFullLook() override { SetAlpha(MaxAlphaBlendValue); }

private:
    void SetAlpha(int Alpha);

    int FAlpha = 255;
};

// Grows the window from its centre through a window region.
class TSpTBXCenterGrowAlertStyleHandler : public TSpTBXCustomDesktopAlertStyleHandler {
    Q_OBJECT
public:
    using TSpTBXCustomDesktopAlertStyleHandler::TSpTBXCustomDesktopAlertStyleHandler;

    double MaxGrowthPercentage() const { return FMaxGrowthPercentage; }
    double MinGrowthPercentage() const { return FMinGrowthPercentage; }
    // Both clamp to 0 to 100.
    void SetMaxGrowthPercentage(double Value);
    void SetMinGrowthPercentage(double Value);
    // The part of the window shown last, in its own coordinates.
    QRect VisibleRect() const { return FVisible; }

protected:
    void FinishStartAnimation() override { SetGrowth(FMaxGrowthPercentage); }
    void PrepareEndAnimation() override { SetGrowth(FMaxGrowthPercentage); }
    void PrepareStartAnimation() override;
    void FinishEndAnimation() override;
    void ShowStartStep(int Step) override;
    void ShowEndStep(int Step) override;
    void ShowFullLook() override { SetGrowth(FMaxGrowthPercentage); }

private:
    void SetGrowth(double Percentage);

    double FMaxGrowthPercentage = 100;
    double FMinGrowthPercentage = 0;
    QRect FVisible;
};

// The component behind an alert: options, location, stack and animation;
// what the window shows comes from TSpTBXDesktopAlert.
class TSpTBXCustomDesktopAlert : public QObject {
    Q_OBJECT
public:
    ~TSpTBXCustomDesktopAlert() override;

    // None while the default stack serves the alert.
    TSpTBXDesktopAlertStack *AlertStack() const { return FStacker; }
    // Takes the stack's position into Location.
    void SetAlertStack(TSpTBXDesktopAlertStack *Value);
    TSpTBXAlertStyle AlertStyle() const { return FAlertStyle; }
    // A new style brings a new handler with its own defaults.
    void SetAlertStyle(TSpTBXAlertStyle Value);
    bool AutoFocus = false;
    bool AutoFree() const { return FAutoFree; }
    void SetAutoFree(bool Value) { FAutoFree = Value; }
    TSpTBXDesktopAlertOptions Options() const { return FOptions; }
    // Without daoCanMove, daoCanMoveAnywhere goes too.
    void SetOptions(TSpTBXDesktopAlertOptions Value);
    TSpTBXDesktopAlertColors *Colors() { return &FColors; }
    void SetColors(const TSpTBXDesktopAlertColors &Value) { FColors.Assign(Value); }
    TSpTBXDesktopAlertLocation *Location() { return &FLocation; }
    TSpTBXCustomDesktopAlertStyleHandler *StyleOptions() const { return FStyleHandler.get(); }

    bool Showing() const;
    // Immediate closes at once, otherwise the end animation starts.
    void Close(bool Immediate = false);
    // Shows the alert; ParentWnd serves the owner-form positions when the
    // owner is no form, and gets the activation when no window had it.
    bool Execute(QWidget *ParentWnd = nullptr);

protected:
    explicit TSpTBXCustomDesktopAlert(QObject *AOwner);
    // The derived component gives the window it shows, once, while it is
    // constructed.
    void SetDesktopForm(TSpTBXCustomFormDesktopAlert *Form);
    TSpTBXCustomFormDesktopAlert *DesktopForm() const { return FDesktopForm; }
    TSpTBXDesktopAlertStack *Stack() const;

    // The window's contents just before it shows.
    virtual void PrepareForm(QWidget *ParentWnd);
    virtual void DoShowing() {}
    virtual void DoShow() {}
    virtual void DoShown() {}
    virtual void DoClose() {}
    virtual void DoMouseEnter() {}
    virtual void DoMouseLeave() {}
    virtual void DoMessageClick() {}

private:
    void LocationChanged();
    void UserMoved();
    void FormClosed();
    void BindFormEvents();
    void PlaceForm(QWidget *ParentWnd);
    void ExecuteAsNotification();
    void ReleaseForm();

    QPointer<TSpTBXDesktopAlertStack> FStacker;
    TSpTBXDesktopAlertColors FColors;
    TSpTBXDesktopAlertLocation FLocation;
    TSpTBXDesktopAlertOptions FOptions = {daoCanClick, daoCanMove, daoCanMoveAnywhere, daoCanClose};
    bool FAutoFree = false;
    TSpTBXAlertStyle FAlertStyle = asFade;
    std::unique_ptr<TSpTBXCustomDesktopAlertStyleHandler> FStyleHandler;
    TSpTBXCustomFormDesktopAlert *FDesktopForm = nullptr;
    bool FDestroying = false;
};

class TSpTBXDesktopAlert : public TSpTBXCustomDesktopAlert {
    Q_OBJECT
public:
    // The owner frees the alert unless AutoFree frees it first.
    explicit TSpTBXDesktopAlert(QObject *AOwner = nullptr);

    // The window; none once an AutoFree alert closed.
    TSpTBXFormDesktopAlert *Form() const;

    QString HeaderText() const;
    void SetHeaderText(const QString &Value);
    QString MessageText() const;
    void SetMessageText(const QString &Value);
    QFont HeaderFont() const;
    void SetHeaderFont(const QFont &Value);
    // The message font, also the window's.
    QFont Font() const;
    void SetFont(const QFont &Value);
    QPixmap Image() const;
    void SetImage(const QPixmap &Value);
    void SetHint(const QString &Value);
    void SetBiDiMode(Qt::LayoutDirection Value);
    void SetDropDownMenu(QMenu *Value);
    void SetPopupMenu(QMenu *Value);

    TSpTBXDesktopAlertButtons *Buttons() { return &FButtons; }
    void SetButtons(const TSpTBXDesktopAlertButtons &Value) { FButtons.Assign(Value); }
    // Shared, so the list cannot go away under the buttons that draw it.
    std::shared_ptr<const foundation::TQMImageList> Images;
    QObject *Data = nullptr;

    TNotifyEvent OnShowing;
    TNotifyEvent OnShow;
    TNotifyEvent OnShown;
    TNotifyEvent OnClose;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;
    // Only with daoCanClick.
    TNotifyEvent OnMessageClick;
    // Replaces the default close of the close button.
    TNotifyEvent OnCloseButtonClick;

protected:
    void PrepareForm(QWidget *ParentWnd) override;
    void DoShowing() override { Raise(OnShowing); }
    void DoShow() override { Raise(OnShow); }
    void DoShown() override { Raise(OnShown); }
    void DoClose() override { Raise(OnClose); }
    void DoMouseEnter() override { Raise(OnMouseEnter); }
    void DoMouseLeave() override { Raise(OnMouseLeave); }
    void DoMessageClick() override;

private:
    // A copy runs, so the event may free the alert.
    void Raise(TNotifyEvent Event)
    {
        if (Event)
            Event(this);
    }
    void MakeItemButtons();

    TSpTBXDesktopAlertButtons FButtons;
    QList<QPointer<TSpTBXDesktopAlertButton>> FFormButtons;
};

} // namespace fileops
