/*
 * Runs one full-screen showing of a video. Showing the form hooks the picture's mouse and key
 * events, lays out picture and panel and starts the hide timer and the screen saver hold; closing
 * undoes all of that and then emits Closed. Mouse moves, whether they reach the form itself or
 * come through the event filter, end in FormMouseMove, which brings hidden controls back and
 * restarts the timer. FClosed is never reset, so a form serves for one showing.
 */
#include "viewer/media/uFullScreenForm.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QThreadPool>

#include <optional>

namespace viewer::media {

// The inhibitor and its cookie belong to the worker: the D-Bus calls can
// take up to a second, which the GUI thread must not wait for.
struct TScreenSaverHold {
    std::unique_ptr<platform::SleepInhibitor> Inhibitor;
    // Set only after a successful Inhibit, so a cookie also means that Inhibitor is not null.
    std::optional<quint32> Cookie;
};

namespace {

TFullScreenForm::TSleepInhibitorMaker &sleepInhibitorMaker()
{
    static TFullScreenForm::TSleepInhibitorMaker maker;
    return maker;
}

// One worker, so a release never overtakes the hold it ends.
QThreadPool &screenSaverWorker()
{
    static QThreadPool pool;
    pool.setMaxThreadCount(1);
    return pool;
}

} // namespace

TFullScreenForm::TFullScreenForm(QWidget *AParent)
    : QWidget(AParent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAutoFillBackground(true);
    QPalette shade = palette();
    shade.setColor(QPalette::Window, QColor(0x80, 0, 0));
    setPalette(shade);
    // Without tracking, Qt reports moves only while a button is held down.
    setMouseTracking(true);
    FHideTimer.setSingleShot(true);
    FHideTimer.setInterval(HideDelayMs);
    connect(&FHideTimer, &QTimer::timeout, this, [this] {
        // Remembered so that a move event reported at this same spot, with the mouse at rest, does
        // not bring the controls straight back.
        FSavCursorPos = QCursor::pos();
        ShowHideControls(false);
    });
}

TFullScreenForm::~TFullScreenForm()
{
    // Covers a form destroyed without being closed; after a close the hold is already gone and
    // this does nothing.
    ReleaseScreenSaver();
}

void TFullScreenForm::SetSleepInhibitorMaker(TSleepInhibitorMaker AMaker)
{
    sleepInhibitorMaker() = std::move(AMaker);
}

void TFullScreenForm::showEvent(QShowEvent *AEvent)
{
    QWidget::showEvent(AEvent);
    // Filled hooks mean the form is already set up; hooking again would record the changed
    // tracking flags as the original ones.
    if (FClosed || !FHooks.empty())
        return;
    HookMouseMoves();
    PlaceControls();
    // The keys must come here, not to the window below: a key leaves full
    // screen, where the viewer's window would take Escape for "close".
    activateWindow();
    setFocus();
    if (HideMouseCursor)
        FHideTimer.start();
    if (BlockScreenSaver)
        HoldScreenSaver();
}

void TFullScreenForm::closeEvent(QCloseEvent *AEvent)
{
    QWidget::closeEvent(AEvent);
    if (FClosed)
        return;
    FClosed = true;
    FHideTimer.stop();
    // Done while the form still knows its controls, as the blank cursor set on the picture would
    // otherwise stay there after the close.
    if (FControlsHidden)
        ShowHideControls(true);
    UnhookMouseMoves();
    ReleaseScreenSaver();
    Q_EMIT Closed();
}

void TFullScreenForm::keyPressEvent(QKeyEvent *)
{
    close();
}

void TFullScreenForm::mouseMoveEvent(QMouseEvent *AEvent)
{
    FormMouseMove(AEvent->globalPosition().toPoint());
}

void TFullScreenForm::resizeEvent(QResizeEvent *AEvent)
{
    QWidget::resizeEvent(AEvent);
    PlaceControls();
}

bool TFullScreenForm::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    if (AEvent->type() == QEvent::MouseMove)
        FormMouseMove(static_cast<QMouseEvent *>(AEvent)->globalPosition().toPoint());
    else if (AEvent->type() == QEvent::KeyPress)
        close();
    // The event goes on to the control. If it passes a move up to the form, that arrives with the
    // same global position and FormMouseMove drops it.
    return QWidget::eventFilter(AWatched, AEvent);
}

void TFullScreenForm::FormMouseMove(const QPoint &AGlobalPos)
{
    if (AGlobalPos == FSavCursorPos)
        return;
    FSavCursorPos = AGlobalPos;
    if (HideMouseCursor && FControlsHidden)
        ShowHideControls(true);
    FHideTimer.stop();
    if (HideMouseCursor)
        FHideTimer.start();
}

void TFullScreenForm::HookMouseMoves()
{
    if (!DisplayControl)
        return;
    QList<QWidget *> controls{DisplayControl};
    controls += DisplayControl->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *control : controls) {
        // The tracking flag is saved before it is changed, for UnhookMouseMoves to put back.
        FHooks.push_back({control, control->hasMouseTracking()});
        control->setMouseTracking(true);
        control->installEventFilter(this);
    }
}

void TFullScreenForm::UnhookMouseMoves()
{
    for (const THook &hook : FHooks)
        if (hook.Control) {
            hook.Control->removeEventFilter(this);
            hook.Control->setMouseTracking(hook.Tracking);
        }
    FHooks.clear();
}

void TFullScreenForm::ShowHideControls(bool AShow)
{
    FControlsHidden = !AShow;
    const QCursor cursor = AShow ? QCursor() : QCursor(Qt::BlankCursor);
    const auto apply = [&](QWidget *control) {
        if (AShow)
            control->unsetCursor();
        else
            control->setCursor(cursor);
    };
    if (DisplayControl) {
        for (QWidget *child : DisplayControl->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (child != ControlPanel)
                apply(child);
        apply(DisplayControl);
    }
    apply(this);
    if (ControlPanel)
        ControlPanel->setVisible(AShow);
}

void TFullScreenForm::PlaceControls()
{
    if (DisplayControl)
        DisplayControl->setGeometry(0, 0, width(), height());
    if (ControlPanel) {
        const int panelHeight = ControlPanel->height();
        // The panel keeps its height and takes the middle half of the bottom edge: in a 1920 by
        // 1080 form, a panel 60 high goes to x 480, y 1020, width 960.
        ControlPanel->setGeometry(width() / 4, height() - panelHeight, width() / 2, panelHeight);
        ControlPanel->raise();
    }
}

void TFullScreenForm::HoldScreenSaver()
{
    if (FHold)
        return;
    FHold = std::make_shared<TScreenSaverHold>();
    FHold->Inhibitor = sleepInhibitorMaker() ? sleepInhibitorMaker()() : platform::CreateSessionBusSleepInhibitor();
    const QString application = QCoreApplication::applicationName();
    screenSaverWorker().start([hold = FHold, application] {
        quint32 cookie = 0;
        if (hold->Inhibitor && hold->Inhibitor->Inhibit(application, QStringLiteral("Playing video full screen"), cookie))
            hold->Cookie = cookie;
    });
}

void TFullScreenForm::ReleaseScreenSaver()
{
    if (!FHold)
        return;
    // Moving FHold out leaves it null, so a second release returns early, and the job keeps the
    // state alive even if the form is gone before it runs.
    screenSaverWorker().start([hold = std::move(FHold)] {
        if (hold->Cookie)
            hold->Inhibitor->UnInhibit(*hold->Cookie);
        hold->Cookie.reset();
    });
}

} // namespace viewer::media
