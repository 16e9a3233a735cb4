#pragma once

class QToolButton;
class QWidget;

// The dock above a panel's list that holds an alternative view of its
// items (the cover-flow strip); the TFrame2 members that show and free the
// view are defined in uFrame2AltView.cpp.
namespace panels {

// The dock's height for a frame of FrameHeight pixels: the height its view
// wants (a cover strip: whole covers of the thumbnail size), while the
// list keeps at least half of the frame.
int AltViewDockHeight(int FrameHeight, int WantedHeight);

// The dock's close button, above the view it will hold.
QToolButton *AddAltViewCloseButton(QWidget *Dock);

} // namespace panels
