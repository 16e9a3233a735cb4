#pragma once

class QToolButton;
class QWidget;

// The dock under a panel's list that holds an alternative view of its
// items (the cover-flow strip); the TFrame2 members that show and free the
// view are defined in uFrame2AltView.cpp.
namespace panels {

// The dock's height for a frame of FrameHeight pixels: a third of the
// frame at most, else one and a half thumbnails.
int AltViewDockHeight(int FrameHeight, int ThumbnailSize);

// The dock's close button, above the view it will hold.
QToolButton *AddAltViewCloseButton(QWidget *Dock);

} // namespace panels
