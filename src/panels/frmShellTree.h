#pragma once

#include "panels/uFrame2Panes.h"
#include "panels/uDropEffectLookup.h"
#include "panels/uPaneDrops.h"
#include "platform/ItemIDList.h"

#include <QColor>
#include <QHash>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QTreeView>

class QStandardItem;
class QStandardItemModel;

namespace platform {
class DirectoryWatch;
class MountTableWatcher;
} // namespace platform

// The folder tree of a panel: the shell namespace from the desktop down,
// folders only. A node's sub-folders are read on the request worker when it
// opens; while it is open its folder is watched, and the computer folder
// follows mount changes, updating the nodes in place. Selecting a node asks the
// panel, half a second after the last change, to open that folder; the
// panel makes the tree follow its own folder without that round trip. A
// folder that cannot be read shows so on its node, the reason as its tip; one
// the user opened himself says so in a message box too, but never during a
// drag.
namespace panels {

struct TShellTreeChild;
class TShellTreeChildrenRequest;

class TShellTreeView : public QTreeView {
    Q_OBJECT
public:
    using QTreeView::QTreeView;

    std::function<void(QDragMoveEvent *Event)> OnDragMove;
    std::function<void(QDropEvent *Event)> OnDrop;
    TPaneNotify OnDragLeave;
    std::function<void(const QModelIndex &Node)> OnStartDrag;

protected:
    void dragEnterEvent(QDragEnterEvent *Event) override;
    void dragMoveEvent(QDragMoveEvent *Event) override;
    void dragLeaveEvent(QDragLeaveEvent *Event) override;
    void dropEvent(QDropEvent *Event) override;
    void startDrag(Qt::DropActions Actions) override;
};

class TframeShellTree : public TShellTreePane {
    Q_OBJECT
public:
    // What the model keeps of a node besides its name and icon.
    enum TNodeRole {
        RolePIDL = Qt::UserRole + 1, // bytes of the absolute list
        RoleKey,                     // the node's number for worker answers
        RoleRead,                    // its sub-folders have been read
        RoleHidden,
        RoleCompressed,
        RolePlaceholder, // the child standing for sub-folders not read yet
        RoleIdentity,    // the list's identity (see PIDLIdentity)
        RoleReadError,   // why its sub-folders could not be read, when they could not
    };

    explicit TframeShellTree(QWidget *Parent = nullptr);
    ~TframeShellTree() override;

    void InitShellTree() override;
    void DestroyShellTree() override;
    void SelectNode(PCItemIDList PIDL) override { SelectNodeByPIDL(PIDL); }

    // Selects the deepest node on the way to the location, reading the
    // folders on the way as needed; when some must be read first, the walk
    // goes on as their answers come.
    void SelectNodeByPIDL(PCItemIDList FullPIDL);
    void SelectNodeByPath(const QString &FullPath);
    // Reads the node's sub-folders again; nodes that stay keep their state.
    void RefreshNode(const QModelIndex &Node);
    // The selected node's absolute list, null when none; valid until the
    // next call.
    PCItemIDList GetFullPIDL() const;
    bool ShowHidden() const { return FShowHidden; }
    void SetShowHidden(bool Value);

    // The right-click menu of a node: the item menu of its folder with the
    // tree's Refresh and "Open in list" on top.
    void ShowNodeContextMenu(const QModelIndex &Node, const QPoint &GlobalPos);
    // What the tree does with the command chosen in a node's menu.
    void NodeMenuReturned(int Command);
    // Dragged items dropped on a node's folder (its absolute list).
    bool DropOnNode(const QMimeData *Mime, PCItemIDList Folder, Qt::DropAction Action);
    // Renames a node's folder; a refused name keeps the old one and says why.
    bool RenameNode(const QModelIndex &Node, const QString &NewName);
    // In-place editing of the node's name, when its folder can be renamed.
    void StartRename(const QModelIndex &Node);

    QTreeView *TreeView() const { return FTree; }
    // Where the node's name ends in the tree's viewport.
    int NameRight(const QModelIndex &Node, const QRect &Row) const;
    QStandardItemModel *Model() const { return FModel; }
    // The node of a location in the tree as it stands, without reading.
    QModelIndex NodeOfPIDL(PCItemIDList FullPIDL) const;
    // The node's folder path, or "::{GUID}" name for a virtual folder.
    QString NodePath(const QModelIndex &Node) const;
    // Whether every read asked for has been answered.
    bool Idle() const { return FPending.isEmpty(); }

    // The next selection change does not open the node in the panel.
    bool SkipNextChange = false;
    QColor ColorCurrTexte;
    QColor ColorCurrBckGrTexte;
    QColor ColorCurrFocusedTexte;
    QColor ColorCurrFocusedBckGrTexte;
    QColor ColorCompressed = QColor(0, 0, 255);

protected:
    bool event(QEvent *Event) override;

private:
    QStandardItem *NewNode(const QByteArray &FullPIDL, const QString &Name, int ImageIndex, bool HasSubFolders);
    QStandardItem *ItemOf(const QModelIndex &Node) const;
    QModelIndex NodeOfKey(quint64 Key) const;
    platform::UniqueIDList PIDLOf(const QModelIndex &Node) const;
    void SetHasSubFolders(QStandardItem *Item, bool Value);
    void RequestChildren(const QModelIndex &Node);
    void ChildrenAnswered(TShellTreeChildrenRequest &Answer);
    void MergeChildren(QStandardItem *Item, const QList<TShellTreeChild> &Children);
    void ForgetNode(QStandardItem *Item);
    void WatchNode(QStandardItem *Item);
    void NodeExpanded(const QModelIndex &Node);
    void ExpandByCode(const QModelIndex &Node);
    void ShowReadFailure(QStandardItem *Item, const QString &Reason, bool AskedByUser);
    void ContinuePendingSelection();
    void OpenLinkTarget(const QModelIndex &Node);
    void SelectByCode(const QModelIndex &Node);
    void SelectionChanged();
    void NavigationDelayElapsed();
    void MountsChanged();
    void ReadAgainEveryReadNode();
    void DragMove(QDragMoveEvent *Event);
    void DragEnded();
    void Drop(QDropEvent *Event);
    void StartDrag(const QModelIndex &Node);

    TShellTreeView *FTree = nullptr;
    QStandardItemModel *FModel = nullptr;
    bool FShowHidden = false;
    bool FSelectingByCode = false;
    bool FExpandingByCode = false;
    quint64 FNextKey = 1;
    QHash<quint64, QPersistentModelIndex> FNodes;
    QHash<quint64, platform::DirectoryWatch *> FWatches;
    QSet<quint64> FPending;
    // Pending reads the user asked for by opening the node; the others
    // (following the panel, a drag hovering, a refresh) fail quietly.
    QSet<quint64> FAskedByUser;
    platform::UniqueIDList FPendingSelection;
    mutable platform::UniqueIDList FSelectedPIDL;
    QTimer FNavigationTimer;
    QPersistentModelIndex FNodeUnderContextMenu;
    QTimer FAutoExpandTimer;
    QPersistentModelIndex FDropTarget;
    // Answers a drag over a node once its folder was looked at, then the
    // node is painted again: the drag's next move gets the answer.
    TDropEffectLookup FDropEffects{[this] { FTree->viewport()->update(); }};
    platform::MountTableWatcher *FMounts = nullptr;
};

} // namespace panels
