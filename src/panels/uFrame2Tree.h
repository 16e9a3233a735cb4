#pragma once

#include "platform/ItemIDList.h"

class QSplitter;
class QToolButton;
class QWidget;

// The panel frame's side of its folder tree: the pane left of the list and
// the button that opens and closes it, the node of the location selected
// after every navigation, and a node chosen in the tree browsed to.
namespace panels {

class TFrame2;
class TShellTreePane;

class TFrame2Tree {
public:
    explicit TFrame2Tree(TFrame2 &Frame);

    // The pane goes first into Splitter; its button into ButtonParent.
    QToolButton *CreateButton(QWidget *ButtonParent);
    void CreatePane(QSplitter *Splitter);
    // At LVInit and LVClose.
    void Wire();
    void Close();

    bool Opened() const;
    int OpenedWidth() const { return FOpenedWidth; }
    void SetPane(bool Opened, int Width);
    void Toggle();
    void FollowLocation();

private:
    void Open();
    void Shut();
    void NodeSelected(PCItemIDList NodePIDL);

    TFrame2 &FFrame;
    int FOpenedWidth = 136;
};

} // namespace panels
