#pragma once

#include <QPointer>
#include <Qt>

class QAction;
class QKeyEvent;
class QWidget;

// What a panel frame uses of the main window: the window that plays media
// takes the media commands the panel receives, and the main window's
// details-view action of each side is what the panel runs when its
// alternative view asks to close.
namespace panels {

// Application commands, numbered as the desktop's command messages number
// them, so that logs and settings keep the same values.
constexpr int APPCOMMAND_BROWSER_BACKWARD = 1;
constexpr int APPCOMMAND_BROWSER_FORWARD = 2;
constexpr int APPCOMMAND_BROWSER_REFRESH = 3;
constexpr int APPCOMMAND_MEDIA_NEXTTRACK = 11;
constexpr int APPCOMMAND_MEDIA_PREVIOUSTRACK = 12;
constexpr int APPCOMMAND_MEDIA_STOP = 13;
constexpr int APPCOMMAND_MEDIA_PLAY_PAUSE = 14;
constexpr int APPCOMMAND_MEDIA_PLAY = 46;
constexpr int APPCOMMAND_MEDIA_PAUSE = 47;

// The command a key stands for; 0 for a key that is no command.
int AppCommandOfKey(int Key);
// The command of a mouse button (the side buttons); 0 for others.
int AppCommandOfMouseButton(Qt::MouseButton Button);
bool IsMediaAppCommand(int Command);

// The main window's side of a panel: where media commands go, and the
// action that shows the panel in the details view.
struct TMainGuiServices {
    QPointer<QWidget> MainForm;
    QPointer<QAction> ActReport;

    // Hands a media key on to the main window unchanged; its answer is not
    // looked at. False when there is no main window.
    bool ForwardMediaCommand(const QKeyEvent &Event) const;
    // Runs the details-view action when the main window gave one.
    void ExecuteActReport() const;
};

} // namespace panels
