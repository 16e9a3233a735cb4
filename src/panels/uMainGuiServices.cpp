/*
 * Maps Qt keys and side mouse buttons to application command numbers, 0 meaning no command, and
 * tells media commands from browser ones. The remaining methods reach the main window through
 * QPointers, so a destroyed window or action makes them do nothing.
 */
#include "panels/uMainGuiServices.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

namespace panels {

int AppCommandOfKey(int Key)
{
    switch (Key) {
    case Qt::Key_Back:
        return APPCOMMAND_BROWSER_BACKWARD;
    case Qt::Key_Forward:
        return APPCOMMAND_BROWSER_FORWARD;
    case Qt::Key_Refresh:
        return APPCOMMAND_BROWSER_REFRESH;
    case Qt::Key_MediaNext:
        return APPCOMMAND_MEDIA_NEXTTRACK;
    case Qt::Key_MediaPrevious:
        return APPCOMMAND_MEDIA_PREVIOUSTRACK;
    case Qt::Key_MediaStop:
        return APPCOMMAND_MEDIA_STOP;
    case Qt::Key_MediaTogglePlayPause:
        return APPCOMMAND_MEDIA_PLAY_PAUSE;
    case Qt::Key_MediaPlay:
        return APPCOMMAND_MEDIA_PLAY;
    case Qt::Key_MediaPause:
        return APPCOMMAND_MEDIA_PAUSE;
    default:
        return 0;
    }
}

int AppCommandOfMouseButton(Qt::MouseButton Button)
{
    switch (Button) {
    case Qt::BackButton:
        return APPCOMMAND_BROWSER_BACKWARD;
    case Qt::ForwardButton:
        return APPCOMMAND_BROWSER_FORWARD;
    default:
        return 0;
    }
}

bool IsMediaAppCommand(int Command)
{
    // Relies on the numbers 11 to 14 having no gap; 46 and 47 lie apart. So 13 passes, while
    // browser command 2 and the 0 of no command do not.
    return (Command >= APPCOMMAND_MEDIA_NEXTTRACK && Command <= APPCOMMAND_MEDIA_PLAY_PAUSE) ||
           Command == APPCOMMAND_MEDIA_PLAY || Command == APPCOMMAND_MEDIA_PAUSE;
}

bool TMainGuiServices::ForwardMediaCommand(const QKeyEvent &Event) const
{
    if (!MainForm)
        return false;
    // sendEvent needs an event it can mark accepted, so a copy goes out and the caller's const
    // event keeps its own state.
    QKeyEvent copy(Event.type(), Event.key(), Event.modifiers(), Event.nativeScanCode(), Event.nativeVirtualKey(),
                   Event.nativeModifiers(), Event.text(), Event.isAutoRepeat(), quint16(Event.count()));
    QCoreApplication::sendEvent(MainForm, &copy);
    return true;
}

void TMainGuiServices::ExecuteActReport() const
{
    if (ActReport)
        ActReport->trigger();
}

} // namespace panels
