#include "panels/uDragPreparation.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace panels {

TDragPreparation::~TDragPreparation()
{
    StopWatching();
}

void TDragPreparation::Begin()
{
    if (FWaiting)
        return;
    FWaiting = true;
    FHeld = true;
    // The whole program is watched: the release goes to whichever widget
    // holds the mouse, the key to whichever has the focus.
    qApp->installEventFilter(this);
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
}

bool TDragPreparation::End()
{
    const bool held = FWaiting && FHeld && QGuiApplication::mouseButtons().testFlag(Qt::LeftButton);
    StopWatching();
    return held;
}

void TDragPreparation::StopWatching()
{
    if (!FWaiting)
        return;
    FWaiting = false;
    qApp->removeEventFilter(this);
    QGuiApplication::restoreOverrideCursor();
}

bool TDragPreparation::eventFilter(QObject *Watched, QEvent *Event)
{
    switch (Event->type()) {
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent *>(Event)->button() == Qt::LeftButton)
            FHeld = false;
        break;
    case QEvent::KeyPress:
        // The key ends the drag to come and goes no further.
        if (static_cast<QKeyEvent *>(Event)->key() == Qt::Key_Escape) {
            FHeld = false;
            StopWatching();
            return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(Watched, Event);
}

} // namespace panels
