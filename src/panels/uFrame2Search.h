#pragma once

class QWidget;

// The panel frame's side of its search panel: the panel above the list and
// whether the frame is in search mode, in which it keeps the focus, the
// drives pane and the disk gauge to the search.
namespace panels {

class TFrame2Search {
public:
    QWidget *CreatePanel(QWidget *Parent);
    bool Active() const { return FActive; }

private:
    bool FActive = false;
};

} // namespace panels
