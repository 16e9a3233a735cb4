/*
 * Opens, shuts and fills the folder tree beside a panel's list and keeps it in step with the
 * location. The widgets belong to the frame; what is kept here is the width to reopen with.
 * Control runs both ways: FollowLocation selects the node of the frame's location, and a node
 * picked in the tree goes through NodeSelected to the list's controler. CreateButton and
 * CreatePane come first, as the other methods use their widgets.
 */
#include "panels/uFrame2Tree.h"

#include "panels/frmFrame2.h"
#include "panels/frmLVControler.h"
#include "panels/frmShellTree.h"

#include <QApplication>
#include <QSplitter>
#include <QStyle>
#include <QToolButton>

#include <numeric>

namespace panels {

TFrame2Tree::TFrame2Tree(TFrame2 &Frame)
    : FFrame(Frame)
{
}

QToolButton *TFrame2Tree::CreateButton(QWidget *ButtonParent)
{
    QToolButton *button = NewPaneButton(ButtonParent, QStringLiteral("spShellTree"),
                                        TFrame2::tr("Display or hide a \"tree\" view of all drives, some virtual "
                                                    "folders, your favorites and system folders"),
                                        PaneButtonIcon(&FFrame, false));
    QObject::connect(button, &QToolButton::clicked, &FFrame, [this] { FFrame.spShellTreeClick(); });
    return button;
}

void TFrame2Tree::CreatePane(QSplitter *Splitter)
{
    FFrame.frmShellTree1 = new TframeShellTree;
    FFrame.frmShellTree1->setObjectName(QStringLiteral("frmShellTree1"));
    FFrame.svTree = NewPaneHolder(Splitter, QStringLiteral("svTree"), FFrame.frmShellTree1);
    QObject::connect(Splitter, &QSplitter::splitterMoved, &FFrame, [this] {
        if (FFrame.svTree->isVisible())
            FOpenedWidth = FFrame.svTree->width();
    });
}

// A closed tree reads no nodes: it is filled when it opens.
void TFrame2Tree::Wire()
{
    TShellTreePane *tree = FFrame.frmShellTree1;
    if (Opened())
        tree->InitShellTree();
    tree->OnNodeSelect = [this](PCItemIDList NodePIDL) { NodeSelected(NodePIDL); };
    tree->OnNodeEditBegin = [this] { FFrame.RaisePropertyChanged(pcFrame2Focused, false); };
    tree->OnNodeEditEnd = [this] { FFrame.RaisePropertyChanged(pcFrame2Focused, true); };
    tree->OnsearchInFolder = FFrame.OnQuerySearch;
}

void TFrame2Tree::Close()
{
    FFrame.frmShellTree1->DestroyShellTree();
}

bool TFrame2Tree::Opened() const
{
    return !FFrame.svTree->isHidden();
}

void TFrame2Tree::Open()
{
    FFrame.svTree->show();
    FFrame.frmShellTree1->InitShellTree();
    FFrame.frmShellTree1->SelectNode(FFrame.FullPIDL());
    QList<int> sizes = FFrame.svSplitter->sizes();
    const int total = std::accumulate(sizes.begin(), sizes.end(), 0);
    // The middle pane keeps its size and the last one pays for the tree: sizes 0, 200, 600 with a
    // width of 136 become 136, 200, 464. The last is never set below 1.
    sizes[0] = FOpenedWidth;
    sizes[2] = std::max(1, total - sizes[0] - sizes[1]);
    FFrame.svSplitter->setSizes(sizes);
    FFrame.spShellTree->setIcon(PaneButtonIcon(&FFrame, true));
    FFrame.frmShellTree1->setFocus();
}

void TFrame2Tree::Shut()
{
    // The focus leaves before the pane hides; otherwise Qt would pass it on to the next widget in
    // the tab order.
    FFrame.FocusList();
    FFrame.spShellTree->setIcon(PaneButtonIcon(&FFrame, false));
    FFrame.svTree->hide();
}

void TFrame2Tree::SetPane(bool Opened, int Width)
{
    // Stored first because Open reads it. A width of zero or less keeps the old one, and a pane
    // already open keeps its size on screen.
    if (Width > 0)
        FOpenedWidth = Width;
    if (Opened != this->Opened())
        Opened ? Open() : Shut();
}

void TFrame2Tree::Toggle()
{
    Opened() ? Shut() : Open();
}

// The open tree shows the location; the focus stays where it was.
void TFrame2Tree::FollowLocation()
{
    if (!Opened() || !FFrame.FullPIDL())
        return;
    const bool treeHadFocus = FFrame.frmShellTree1->isAncestorOf(QApplication::focusWidget());
    FFrame.frmShellTree1->SelectNode(FFrame.FullPIDL());
    if (treeHadFocus)
        FFrame.frmShellTree1->setFocus();
    else if (FFrame.HoldsFocus())
        FFrame.FocusList();
}

void TFrame2Tree::NodeSelected(PCItemIDList NodePIDL)
{
    TFrmLVControler *controler = FFrame.Controler();
    // The location's own node is ignored, so a selection made by Open or FollowLocation starts no
    // second navigation.
    if (!controler || !Opened() || platform::ILIsEqual(NodePIDL, FFrame.FullPIDL()))
        return;
    controler->SetPath(NodePIDL, nullptr, 0);
    FFrame.SyncAfterNavigation();
}

} // namespace panels
