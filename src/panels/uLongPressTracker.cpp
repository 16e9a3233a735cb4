#include "panels/uLongPressTracker.h"

#include <QChildEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTimer>
#include <QWidget>

#include <cmath>

namespace panels {

TLongPressTracker::TLongPressTracker(QObject *AOwner)
    : QObject(AOwner), FTimer(new QTimer(this))
{
    FTimer->setSingleShot(true);
    FTimer->setInterval(
        int(std::lround(1.5 * QGuiApplication::styleHints()->mouseDoubleClickInterval())));
    connect(FTimer, &QTimer::timeout, this, &TLongPressTracker::TimerFired);
    if (auto *widget = qobject_cast<QWidget *>(AOwner))
        SetForm(widget);
}

// Qt drops the filters of a destroyed filter object itself; the watched
// window may already be going when its children (this tracker) are.
TLongPressTracker::~TLongPressTracker()
{
    FTimer->stop();
}

quint32 TLongPressTracker::Duration() const
{
    return quint32(FTimer->interval());
}

void TLongPressTracker::SetDuration(quint32 Value)
{
    FTimer->setInterval(int(Value));
}

void TLongPressTracker::SetForm(QWidget *Value)
{
    if (FForm == Value)
        return;
    FTimer->stop();
    if (FForm)
        WatchTree(FForm, false);
    FForm = Value;
    if (FForm)
        WatchTree(FForm, true);
}

// Presses land on the deepest widget, so every descendant is watched, and
// widgets added later join as they arrive.
void TLongPressTracker::WatchTree(QWidget *Widget, bool Watch)
{
    if (Watch)
        Widget->installEventFilter(this);
    else
        Widget->removeEventFilter(this);
    const auto children = Widget->findChildren<QWidget *>();
    for (QWidget *child : children) {
        if (Watch)
            child->installEventFilter(this);
        else
            child->removeEventFilter(this);
    }
}

bool TLongPressTracker::eventFilter(QObject *Watched, QEvent *Event)
{
    switch (Event->type()) {
    case QEvent::ChildAdded:
        if (auto *child = qobject_cast<QWidget *>(static_cast<QChildEvent *>(Event)->child()))
            WatchTree(child, true);
        break;
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(Event);
        if (mouse->button() == Qt::LeftButton)
            StartPress(mouse->globalPosition().toPoint());
        break;
    }
    case QEvent::MouseMove:
        FLastPos = static_cast<QMouseEvent *>(Event)->globalPosition().toPoint();
        break;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent *>(Event)->button() == Qt::LeftButton)
            FTimer->stop();
        break;
    default:
        break;
    }
    return QObject::eventFilter(Watched, Event);
}

void TLongPressTracker::StartPress(const QPoint &GlobalPos)
{
    if (!FForm)
        return;
    FClickPos = GlobalPos;
    FLastPos = GlobalPos;
    QWidget *deepest = FForm->childAt(FForm->mapFromGlobal(GlobalPos));
    FChild = deepest ? deepest : FForm.data();
    FTimer->start();
}

// The release stops the timer, so a firing timer means the button is still
// held on the child.
void TLongPressTracker::TimerFired()
{
    if (!FChild)
        return;
    const int threshold = QGuiApplication::styleHints()->startDragDistance();
    const QPoint moved = FLastPos - FClickPos;
    if (std::abs(moved.x()) < threshold && std::abs(moved.y()) < threshold && OnLongPress)
        OnLongPress(FChild);
}

} // namespace panels
