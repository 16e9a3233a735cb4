/*
 * Shows the shell namespace as a tree of folders that is read node by node, as nodes are opened,
 * and kept in step with the panel, the disk and the mounts. Opening a node sends a request to a
 * worker; the answer returns as an event, finds its node by key and is merged into the children
 * already shown. The same keys index the nodes, the waiting requests and the watches, so news of a
 * removed node finds nothing. A selection by code walks down from the root, resumed by answers,
 * while one by the user starts a timer that tells the host.
 */
#include "panels/frmShellTree.h"

#include "foundation/MPThreadManagerQM.h"
#include "foundation/clsQMImageList.h"
#include "foundation/libMsgDlgFcts.h"
#include "foundation/libQMPIDLFcts.h"
#include "panels/uLinkFollow.h"
#include "panels/uShellCtxtMenuManager.h"
#include "panels/uShellTreeRequest.h"
#include "platform/DirectoryWatch.h"
#include "platform/FileNameCodec.h"
#include "platform/MountTableWatcher.h"
#include "platform/ShellTypes.h"

#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QFileInfo>
#include <QDragMoveEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QMimeData>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QUrl>
#include <QVBoxLayout>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace panels {

using namespace platform;
using enum TframeShellTree::TNodeRole;

namespace {

// Each selection change starts this delay afresh, so running through the nodes with the arrow keys
// reports only the one where the user rests.
constexpr int NavigationDelayMs = 500;
// How long a drag must stay on one node before that node opens.
constexpr int AutoExpandDelayMs = 2000;
// Each watch holds an inotify instance, of which a user has few (128 by
// default) for every program: the tree watches its open nodes up to this.
constexpr int MaxWatchedNodes = 24;

QString QMTreeRefresh = QStringLiteral("Refresh");
QString QMTreeOpenInList = QStringLiteral("Open in list");

// Hidden folders dimmed, compressed ones in their colour, the node under a
// drag in the other weight, the selection in the host's colours.
class TShellTreeDelegate : public QStyledItemDelegate {
public:
    TShellTreeDelegate(TframeShellTree *Tree, std::function<bool(const QModelIndex &)> IsDropTarget)
        : QStyledItemDelegate(Tree), FTree(Tree), FIsDropTarget(std::move(IsDropTarget))
    {
    }

    std::function<void(const QModelIndex &Node, const QString &NewName)> OnRename;

    void paint(QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        // The changes are made on a copy and survive the base paint, which fills fonts and colours
        // only from the model's font and foreground roles; the nodes are given neither.
        QStyleOptionViewItem option(Option);
        if (Index.data(RoleCompressed).toBool())
            option.palette.setColor(QPalette::Text, FTree->ColorCompressed);
        if (FIsDropTarget(Index))
            option.font.setBold(!option.font.bold());
        // Comes after the compressed colour, so a folder that is both compressed and unreadable
        // shows in the disabled colour.
        if (Index.data(RoleReadError).isValid()) {
            option.font.setItalic(true);
            option.palette.setColor(QPalette::Text, option.palette.color(QPalette::Disabled, QPalette::Text));
        }
        const bool selected = Option.state.testFlag(QStyle::State_Selected);
        const bool focused = Option.state.testFlag(QStyle::State_HasFocus);
        SetSelectionColours(option, selected && focused ? FTree->ColorCurrFocusedBckGrTexte : FTree->ColorCurrBckGrTexte,
                            selected && focused ? FTree->ColorCurrFocusedTexte : FTree->ColorCurrTexte);
        // The opacity belongs to the painter, which goes on to draw other rows: without save and
        // restore one hidden folder would dim those after it.
        Painter->save();
        if (Index.data(RoleHidden).toBool())
            Painter->setOpacity(0.5);
        QStyledItemDelegate::paint(Painter, option, Index);
        Painter->restore();
    }

    QWidget *createEditor(QWidget *Parent, const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        if (FTree->OnNodeEditBegin)
            FTree->OnNodeEditBegin();
        return QStyledItemDelegate::createEditor(Parent, Option, Index);
    }

    // Closes what createEditor announced. The view destroys the editor after a commit and after a
    // cancel alike, so OnNodeEditEnd follows OnNodeEditBegin in both cases.
    void destroyEditor(QWidget *Editor, const QModelIndex &Index) const override
    {
        QStyledItemDelegate::destroyEditor(Editor, Index);
        if (FTree->OnNodeEditEnd)
            FTree->OnNodeEditEnd();
    }

    // The name goes to the file system, not into the model: the node shows
    // what the rename achieved.
    void setModelData(QWidget *Editor, QAbstractItemModel *, const QModelIndex &Index) const override
    {
        // The default editor for a string is a line edit, whose content can be read as a property
        // without casting the widget.
        const QString name = Editor->property("text").toString();
        if (OnRename)
            OnRename(QPersistentModelIndex(Index), name);
    }

private:
    // An invalid colour leaves the palette's own in place, so background and text can be set
    // independently.
    static void SetSelectionColours(QStyleOptionViewItem &Option, const QColor &Background, const QColor &Text)
    {
        if (Background.isValid())
            Option.palette.setColor(QPalette::Highlight, Background);
        if (Text.isValid())
            Option.palette.setColor(QPalette::HighlightedText, Text);
    }

    TframeShellTree *FTree;
    std::function<bool(const QModelIndex &)> FIsDropTarget;
};

// A picture that cannot be had gives an empty icon, and the node then shows its name alone.
QIcon IconOfImageIndex(int ImageIndex)
{
    const QImage picture = foundation::SystemImageOfIndex(ImageIndex, foundation::ImgListStyleSize(foundation::ilsSmall));
    return picture.isNull() ? QIcon() : QIcon(QPixmap::fromImage(picture));
}

// Renames without ever replacing what exists at New.
int RenameWithoutReplacing(const QByteArray &Old, const QByteArray &New)
{
    // The kernel checks the target and renames in a single step, so a folder that another program
    // creates at New in the meantime is not replaced.
    if (::renameat2(AT_FDCWD, Old.constData(), AT_FDCWD, New.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // EINVAL stands for a file system that does not know the flag and ENOSYS for a kernel without
    // the call. Any other error, EEXIST included, is the final answer.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system that cannot refuse by itself: look first.
    struct stat target {};
    // lstat does not follow links, so a dangling link at New counts as existing too.
    if (::lstat(New.constData(), &target) == 0)
        return EEXIST;
    return ::rename(Old.constData(), New.constData()) == 0 ? 0 : errno;
}

// Returns an empty string for a name that may be tried. A "/" would move the folder elsewhere
// instead of renaming it, and a null character would cut the path short when it is passed as a C
// string. The text completes the message that RenameNode shows, so it starts in lower case.
QString RefusedNameReason(const QString &Name)
{
    if (Name.isEmpty())
        return TframeShellTree::tr("a folder name cannot be empty");
    if (Name.contains(QLatin1Char('/')) || Name.contains(QChar(0)))
        return TframeShellTree::tr("a folder name cannot hold \"/\" or a null character");
    if (Name == QLatin1String(".") || Name == QLatin1String(".."))
        return TframeShellTree::tr("\".\" and \"..\" are not folder names");
    return {};
}

} // namespace

// Takes in anything that carries URLs; whether a given node accepts it is settled on each move.
// None of these drag handlers calls the base class, so the model's own drop handling stays out of
// it and the callbacks decide alone.
void TShellTreeView::dragEnterEvent(QDragEnterEvent *Event)
{
    if (Event->mimeData()->hasUrls())
        Event->acceptProposedAction();
    else
        Event->ignore();
}

void TShellTreeView::dragMoveEvent(QDragMoveEvent *Event)
{
    if (OnDragMove)
        OnDragMove(Event);
}

void TShellTreeView::dragLeaveEvent(QDragLeaveEvent *)
{
    if (OnDragLeave)
        OnDragLeave();
}

void TShellTreeView::dropEvent(QDropEvent *Event)
{
    if (OnDrop)
        OnDrop(Event);
}

// The base class would build the drag from the model's items; the callback builds it from the
// folder's path instead, with its own set of actions.
void TShellTreeView::startDrag(Qt::DropActions)
{
    if (OnStartDrag)
        OnStartDrag(currentIndex());
}

TframeShellTree::TframeShellTree(QWidget *Parent)
    : TShellTreePane(Parent)
{
    FModel = new QStandardItemModel(this);
    FTree = new TShellTreeView(this);
    FTree->setObjectName(QStringLiteral("TreeView"));
    FTree->setModel(FModel);
    FTree->setHeaderHidden(true);
    // Deep nodes scroll sideways rather than lose their names.
    FTree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    FTree->header()->setStretchLastSection(false);
    FTree->setIndentation(19);
    FTree->setUniformRowHeights(true);
    // An editor opens only through StartRename, which first checks that the folder can be renamed.
    FTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FTree->setContextMenuPolicy(Qt::CustomContextMenu);
    FTree->setDragEnabled(true);
    FTree->setAcceptDrops(true);
    FTree->setDropIndicatorShown(false);
    FTree->setDragDropMode(QAbstractItemView::DragDrop);
    // FDropTarget is read at each paint, so moving the highlight takes no more than setting it and
    // updating the viewport.
    auto *delegate = new TShellTreeDelegate(this, [this](const QModelIndex &Node) {
        return FDropTarget.isValid() && Node == FDropTarget;
    });
    // The rename runs once the editor is gone: a refusal's message must not
    // take the focus from a live editor, which would commit again.
    delegate->OnRename = [this](const QModelIndex &Node, const QString &NewName) {
        // The persistent index follows the node if rows shift before the queued call runs, and
        // turns invalid if the node is removed, in which case the new name is dropped.
        QMetaObject::invokeMethod(
            this,
            [this, node = QPersistentModelIndex(Node), NewName] {
                if (node.isValid())
                    RenameNode(node, NewName);
            },
            Qt::QueuedConnection);
    };
    FTree->setItemDelegate(delegate);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FTree);

    FNavigationTimer.setSingleShot(true);
    FNavigationTimer.setInterval(NavigationDelayMs);
    connect(&FNavigationTimer, &QTimer::timeout, this, &TframeShellTree::NavigationDelayElapsed);
    FAutoExpandTimer.setSingleShot(true);
    FAutoExpandTimer.setInterval(AutoExpandDelayMs);
    connect(&FAutoExpandTimer, &QTimer::timeout, this, [this] {
        if (FDropTarget.isValid())
            ExpandByCode(FDropTarget);
    });
    connect(FTree, &QTreeView::expanded, this, &TframeShellTree::NodeExpanded);
    // Closing a node frees its watch for another one. Nothing is lost by it, as NodeExpanded reads
    // the node again when it is reopened.
    connect(FTree, &QTreeView::collapsed, this,
            [this](const QModelIndex &Node) { delete FWatches.take(Node.data(RoleKey).toULongLong()); });
    // Must come after setModel, which gives the view the selection model connected here.
    connect(FTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TframeShellTree::SelectionChanged);
    connect(FTree, &QWidget::customContextMenuRequested, this, [this](const QPoint &Pos) {
        const QModelIndex node = FTree->indexAt(Pos);
        if (node.isValid())
            ShowNodeContextMenu(node, FTree->viewport()->mapToGlobal(Pos));
    });
    auto *rename = new QAction(FTree);
    rename->setShortcut(Qt::Key_F2);
    // F2 acts only while the tree itself has the focus, which leaves the key free for other
    // widgets of the window.
    rename->setShortcutContext(Qt::WidgetShortcut);
    connect(rename, &QAction::triggered, this, [this] { StartRename(FTree->currentIndex()); });
    FTree->addAction(rename);
    FTree->OnDragMove = [this](QDragMoveEvent *Event) { DragMove(Event); };
    FTree->OnDragLeave = [this] { DragEnded(); };
    FTree->OnDrop = [this](QDropEvent *Event) { Drop(Event); };
    FTree->OnStartDrag = [this](const QModelIndex &Node) { StartDrag(Node); };
    setFocusProxy(FTree);
}

// The view goes first, while everything its signals reach still exists.
TframeShellTree::~TframeShellTree()
{
    DestroyShellTree();
    delete FTree;
}

void TframeShellTree::InitShellTree()
{
    // A second call does nothing while the root exists. Without a desktop list nothing is built,
    // and the call can be repeated later.
    if (FModel->rowCount() > 0 || !foundation::DesktopPIDL)
        return;
    SkipNextChange = false;
    FMounts = new MountTableWatcher(this);
    connect(FMounts, &MountTableWatcher::MountsChanged, this, &TframeShellTree::MountsChanged);
    QStandardItem *root = NewNode(PIDLBytes(foundation::DesktopPIDL),
                                  foundation::GetPIDLDisplayName(foundation::DesktopPIDL),
                                  foundation::GetPIDLIconIndex(foundation::DesktopPIDL), true);
    FModel->appendRow(root);
    // A node has a valid index only once it is in the model, so it is registered after appendRow.
    // The root is expanded last, because the answer to that request is matched through FNodes.
    FNodes.insert(root->data(RoleKey).toULongLong(), QPersistentModelIndex(root->index()));
    ExpandByCode(root->index());
}

// Leaves the object ready for another InitShellTree. FNextKey is deliberately not started over: an
// answer still under way from before carries a key that no later node gets, and is dropped by
// NodeOfKey.
void TframeShellTree::DestroyShellTree()
{
    FNavigationTimer.stop();
    FAutoExpandTimer.stop();
    foundation::GlobalThreadManager().FlushMessageCache(this, ShellTreeThreadRequestID, 0);
    qDeleteAll(FWatches);
    FWatches.clear();
    FNodes.clear();
    FPending.clear();
    FAskedByUser.clear();
    FPendingSelection.reset();
    FModel->clear();
    delete FMounts;
    FMounts = nullptr;
}

// Makes a node that is not in the model yet. The caller inserts it and then enters its key in
// FNodes, because the index does not exist earlier.
QStandardItem *TframeShellTree::NewNode(const QByteArray &FullPIDL, const QString &Name, int ImageIndex,
                                        bool HasSubFolders)
{
    auto *item = new QStandardItem(IconOfImageIndex(ImageIndex), Name);
    const quint64 key = FNextKey++;
    item->setData(FullPIDL, RolePIDL);
    // The identity is kept as bytes beside the list, so that merging and searching compare byte
    // arrays and need not rebuild a list for each node.
    item->setData(PIDLIdentity(PIDLFromBytes(FullPIDL).get()), RoleIdentity);
    item->setData(key, RoleKey);
    item->setData(false, RoleRead);
    // The editable flag is missing on purpose: StartRename lends it for the moment an editor is
    // opened.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled);
    SetHasSubFolders(item, HasSubFolders);
    return item;
}

QStandardItem *TframeShellTree::ItemOf(const QModelIndex &Node) const
{
    return Node.isValid() ? FModel->itemFromIndex(Node) : nullptr;
}

// An unknown key and a node removed since both give an invalid index, so callers need a single
// check.
QModelIndex TframeShellTree::NodeOfKey(quint64 Key) const
{
    const QPersistentModelIndex node = FNodes.value(Key);
    return node.isValid() ? QModelIndex(node) : QModelIndex();
}

UniqueIDList TframeShellTree::PIDLOf(const QModelIndex &Node) const
{
    return PIDLFromBytes(Node.data(RolePIDL).toByteArray());
}

QString TframeShellTree::NodePath(const QModelIndex &Node) const
{
    const UniqueIDList pidl = PIDLOf(Node);
    return pidl ? foundation::PIDLToParsingName(pidl.get()) : QString();
}

// The list returned belongs to FSelectedPIDL and is freed by the next call, so a caller that keeps
// it longer must copy it.
PCItemIDList TframeShellTree::GetFullPIDL() const
{
    FSelectedPIDL = PIDLOf(FTree->currentIndex());
    return FSelectedPIDL.get();
}

// A node not read yet shows an expander through a placeholder child.
void TframeShellTree::SetHasSubFolders(QStandardItem *Item, bool Value)
{
    // Only the placeholder is added or taken away here. Real children stay whatever Value says;
    // they change through MergeChildren.
    const bool hasPlaceholder = Item->rowCount() == 1 && Item->child(0)->data(RolePlaceholder).toBool();
    if (Value && Item->rowCount() == 0) {
        auto *placeholder = new QStandardItem(QStringLiteral("..."));
        placeholder->setData(true, RolePlaceholder);
        placeholder->setFlags(Qt::NoItemFlags);
        Item->appendRow(placeholder);
    } else if (!Value && hasPlaceholder) {
        Item->removeRow(0);
    }
}

// Searches only the nodes already in the tree, one after the other, and asks for nothing: a folder
// whose parent was not read yet is not found.
QModelIndex TframeShellTree::NodeOfPIDL(PCItemIDList FullPIDL) const
{
    const QByteArray identity = PIDLIdentity(FullPIDL);
    for (const QPersistentModelIndex &node : FNodes) {
        if (node.isValid() && node.data(RoleIdentity).toByteArray() == identity)
            return node;
    }
    return {};
}

void TframeShellTree::RequestChildren(const QModelIndex &Node)
{
    const quint64 key = Node.data(RoleKey).toULongLong();
    // A placeholder and an invalid index read as key 0, which belongs to no request. A node
    // already waiting is not asked for a second time.
    if (!key || FPending.contains(key))
        return;
    auto request = std::make_unique<TShellTreeChildrenRequest>();
    request->SetID(ShellTreeThreadRequestID);
    request->SetPIDL(PIDLOf(Node).get());
    request->ShowHidden = FShowHidden;
    request->SetWindow(this);
    // The request carries the key instead of a pointer to the item, which may be deleted before
    // the answer comes.
    request->SetItem(key);
    // Marked as waiting only when the request was accepted; otherwise the node would wait for an
    // answer that is not coming and could not be asked for again.
    if (foundation::GlobalThreadManager().AddRequest(std::move(request), true))
        FPending.insert(key);
}

bool TframeShellTree::event(QEvent *Event)
{
    if (Event->type() != QEvent::Type(foundation::WM_COMMONTHREADCALLBACK))
        return TShellTreePane::event(Event);
    foundation::TCommonThreadRequest *request = static_cast<foundation::TWMThreadRequest *>(Event)->Request;
    if (auto *answer = dynamic_cast<TShellTreeChildrenRequest *>(request);
        answer && answer->ID() == ShellTreeThreadRequestID)
        ChildrenAnswered(*answer);
    // Released whatever the kind of request, and only after ChildrenAnswered, which reads the
    // children and the failure text out of it.
    request->Release();
    return true;
}

void TframeShellTree::ChildrenAnswered(TShellTreeChildrenRequest &Answer)
{
    // The marks go before any check, so that even an answer that is then dropped leaves its node
    // free to be asked for again.
    FPending.remove(Answer.Item());
    const bool askedByUser = FAskedByUser.remove(Answer.Item());
    const QModelIndex node = NodeOfKey(Answer.Item());
    // The key alone is not enough: RenameNode keeps a node's key but gives it a new list, and an
    // answer for the old list must not fill the renamed node.
    if (!node.isValid() || !ILIsEqual(PIDLOf(node).get(), Answer.PIDL()))
        return;
    QStandardItem *item = ItemOf(node);
    if (Answer.Failed()) {
        FPendingSelection.reset();
        // A folder read again that failed is dealt with by its parent's
        // watch; only a first read tells.
        if (!item->data(RoleRead).toBool())
            ShowReadFailure(item, Answer.FailureText(), askedByUser);
        return;
    }
    item->setData(QVariant(), RoleReadError);
    item->setToolTip(QString());
    MergeChildren(item, Answer.Children);
    // Set before the selection continues: the walk would take a node not marked as read for one it
    // has to ask for and wait again. WatchNode follows the merge, so watching starts with children
    // in place.
    item->setData(true, RoleRead);
    WatchNode(item);
    // The answer of any node resumes the walk. That does no harm, as it starts from the root each
    // time and a repeated request for a waiting node is ignored.
    if (FPendingSelection)
        ContinuePendingSelection();
}

// The node closes and shows that it cannot be read, the reason as its tip;
// opening it again reads it again. The message box, which waits for the
// user, only answers a node the user opened, and never during a drag.
void TframeShellTree::ShowReadFailure(QStandardItem *Item, const QString &Reason, bool AskedByUser)
{
    const QString text = tr("The folder \"%1\" cannot be read: %2").arg(NodePath(Item->index()), Reason);
    // RoleRead stays false and the placeholder stays in place, so the closed node keeps its
    // expander and can be tried again.
    FTree->collapse(Item->index());
    Item->setData(Reason, RoleReadError);
    Item->setToolTip(text);
    // Comes last because the user's answer is waited for in an event loop, during which the item
    // may be removed.
    if (AskedByUser && !FDropTarget.isValid())
        foundation::AppMessageBox(text, foundation::MB_OK | foundation::MB_ICONINFORMATION);
}

// Children that stay keep their node (its state, selection and read
// sub-folders); gone ones are removed, new ones take their place in order.
void TframeShellTree::MergeChildren(QStandardItem *Item, const QList<TShellTreeChild> &Children)
{
    if (Item->rowCount() == 1 && Item->child(0)->data(RolePlaceholder).toBool())
        Item->removeRow(0);
    QSet<QByteArray> listed;
    for (const TShellTreeChild &child : Children)
        listed.insert(child.Identity);
    // Runs from the last row up, so that a removal does not shift the rows still to be looked at.
    // ForgetNode comes before removeRow, which deletes the item it reads.
    for (int row = Item->rowCount() - 1; row >= 0; --row) {
        if (!listed.contains(Item->child(row)->data(RoleIdentity).toByteArray())) {
            ForgetNode(Item->child(row));
            Item->removeRow(row);
        }
    }
    for (int row = 0; row < Children.size(); ++row) {
        const TShellTreeChild &child = Children[row];
        // Rows above this one are already in their final place, so the search starts here. With A,
        // C, B shown and A, B, C listed, B is found at row 2 and moved to row 1, which leaves C
        // right at row 2. With A, D shown and A, B, D listed, the search for B runs to the end, 2,
        // and a new node goes in at row 1.
        int found = row;
        while (found < Item->rowCount() && Item->child(found)->data(RoleIdentity).toByteArray() != child.Identity)
            ++found;
        QStandardItem *node = nullptr;
        if (found == Item->rowCount()) {
            node = NewNode(child.FullPIDL, child.Name, child.ImageIndex, child.HasSubFolders);
            Item->insertRow(row, node);
        } else {
            if (found != row)
                Item->insertRow(row, Item->takeRow(found));
            node = Item->child(row);
            node->setText(child.Name);
            // Two lists of the same identity may still differ in their bytes, so the node takes
            // over the newer one.
            node->setData(child.FullPIDL, RolePIDL);
            // A node already read shows its sub-folders by its real children; the placeholder
            // serves only those not read yet.
            if (!node->data(RoleRead).toBool())
                SetHasSubFolders(node, child.HasSubFolders);
        }
        node->setData(child.Hidden, RoleHidden);
        node->setData(child.Compressed, RoleCompressed);
        // Written for kept nodes as well: a row taken out and put back has lost its persistent
        // index, and the entry for its key must be renewed.
        FNodes.insert(node->data(RoleKey).toULongLong(), QPersistentModelIndex(node->index()));
    }
}

// Clears the records of the node and of all below it, but leaves the items themselves in the
// model; the caller removes them. A placeholder has key 0 and so matches no record.
void TframeShellTree::ForgetNode(QStandardItem *Item)
{
    for (int row = 0; row < Item->rowCount(); ++row)
        ForgetNode(Item->child(row));
    const quint64 key = Item->data(RoleKey).toULongLong();
    FNodes.remove(key);
    FPending.remove(key);
    FAskedByUser.remove(key);
    delete FWatches.take(key);
}

// Called after each successful read. With 24 nodes watched, the 25th open one goes without a watch
// until it is read again while a place is free.
void TframeShellTree::WatchNode(QStandardItem *Item)
{
    const quint64 key = Item->data(RoleKey).toULongLong();
    const UniqueIDList pidl = PIDLFromBytes(Item->data(RolePIDL).toByteArray());
    // The desktop's path is the desktop folder, not what its node lists.
    if (FWatches.contains(key) || ILIsEmpty(pidl.get()) || FWatches.size() >= MaxWatchedNodes
        || !FTree->isExpanded(Item->index()))
        return;
    const QByteArray path = foundation::PIDLToPath(pidl.get());
    if (path.isEmpty())
        return;
    auto *watch = new DirectoryWatch(this);
    if (!watch->SetDirectory(FileNameToText(path))) {
        delete watch;
        return;
    }
    // Holds the key and not the item, so a change reported for a node that has gone comes to
    // nothing.
    connect(watch, &DirectoryWatch::Changed, this, [this, key] {
        const QModelIndex node = NodeOfKey(key);
        if (node.isValid())
            RefreshNode(node);
    });
    FWatches.insert(key, watch);
}

// A node opened again is read again: it was not watched while closed.
void TframeShellTree::NodeExpanded(const QModelIndex &Node)
{
    RequestChildren(Node);
    const quint64 key = Node.data(RoleKey).toULongLong();
    // The request above sets the waiting mark tested here. If code had already asked for the node,
    // opening it still marks it as the user's, and a failure is then told in a message.
    if (!FExpandingByCode && FPending.contains(key))
        FAskedByUser.insert(key);
}

void TframeShellTree::ExpandByCode(const QModelIndex &Node)
{
    // expand emits its signal before it returns, so NodeExpanded sees the flag. A node already
    // open emits nothing.
    FExpandingByCode = true;
    FTree->expand(Node);
    FExpandingByCode = false;
}

void TframeShellTree::RefreshNode(const QModelIndex &Node)
{
    // A node neither read nor open is left alone: it will be read when it is opened.
    if (Node.data(RoleRead).toBool() || FTree->isExpanded(Node))
        RequestChildren(Node);
}

void TframeShellTree::SelectNodeByPIDL(PCItemIDList FullPIDL)
{
    if (!FullPIDL)
        return;
    // A copy, since the walk may wait for several answers and outlast the caller's list. It also
    // replaces a target still being walked to.
    FPendingSelection = ILCloneUnique(FullPIDL);
    ContinuePendingSelection();
}

void TframeShellTree::SelectNodeByPath(const QString &FullPath)
{
    try {
        const UniqueIDList pidl(foundation::PathToPIDL(FullPath.trimmed()));
        SelectNodeByPIDL(pidl.get());
    } catch (const EOleSysError &) {
        // Not a location: nothing to select.
    }
}

// Walks down from the root along the nodes above the location. A node on
// the way that is not read yet is asked for; its answer continues the walk.
void TframeShellTree::ContinuePendingSelection()
{
    // Starts over from the root at each call, so nodes that were removed or moved between two
    // answers cannot mislead it. For a target three levels down with only the root read, the first
    // call stops at level 1, its answer brings the walk to level 2, and the answer for that one
    // reaches the target.
    QModelIndex node = FModel->index(0, 0);
    if (!node.isValid() || !FPendingSelection)
        return;
    const PCItemIDList target = FPendingSelection.get();
    for (;;) {
        if (ILIsEqual(PIDLOf(node).get(), target))
            break;
        if (!node.data(RoleRead).toBool()) {
            SelectByCode(node);
            ExpandByCode(node);
            // Needed for a node that is already open, for which ExpandByCode emits no signal. If
            // the expansion did send the request, this one is ignored as a duplicate.
            RequestChildren(node);
            return;
        }
        QModelIndex next;
        for (int row = 0; row < FModel->rowCount(node) && !next.isValid(); ++row) {
            const QModelIndex child = FModel->index(row, 0, node);
            // With false as the last argument the child may lie any number of levels above the
            // target, not just directly above it.
            if (ILIsParent(PIDLOf(child).get(), target, false))
                next = child;
        }
        // No child leads to the target, as with a hidden folder that is not listed: the nearest
        // node above it is selected instead.
        if (!next.isValid())
            break;
        ExpandByCode(node);
        node = next;
    }
    FPendingSelection.reset();
    SelectByCode(node);
}

// Where the node's name ends: its row spans the whole column, as wide as
// the widest name shown.
int TframeShellTree::NameRight(const QModelIndex &Node, const QRect &Row) const
{
    constexpr int IconTextGap = 8;
    return Row.left() + FTree->iconSize().width() + IconTextGap
           + FTree->fontMetrics().horizontalAdvance(Node.data().toString());
}

void TframeShellTree::SelectByCode(const QModelIndex &Node)
{
    // The view reports the new current node before setCurrentIndex returns, so the flag is still
    // set when SelectionChanged looks at it.
    FSelectingByCode = true;
    FTree->setCurrentIndex(Node);
    FSelectingByCode = false;
    FTree->scrollTo(Node);
    // Sideways the tree shows from its left edge, levels and expanders
    // included; it moves only as far as the node's name needs to be seen
    // whole, and never past the name's start.
    QScrollBar *sideways = FTree->horizontalScrollBar();
    // visualRect counts from the visible edge, so the bar must stand at 0 before the row is
    // measured; scrollTo may have moved it.
    sideways->setValue(0);
    const QRect row = FTree->visualRect(Node);
    // With a viewport 200 wide and a row starting at 57, three indents of 19, a name ending at 230
    // scrolls by 30. One ending at 260 overflows by 60 but scrolls by 57 only, which puts the
    // row's start at the left edge.
    const int overflow = NameRight(Node, row) - FTree->viewport()->width();
    if (overflow > 0)
        sideways->setValue(std::min(overflow, row.left()));
}

void TframeShellTree::SelectionChanged()
{
    // Works once and is tested first, so a change made by code uses it up as well.
    if (SkipNextChange) {
        SkipNextChange = false;
        return;
    }
    // The tree following the panel never sends the panel anywhere.
    if (FSelectingByCode)
        return;
    // The user has chosen another node: a walk still waiting would pull the selection away at its
    // next answer.
    FPendingSelection.reset();
    FNavigationTimer.start();
}

void TframeShellTree::NavigationDelayElapsed()
{
    // Takes the node that is current when the delay ends, not the one that started it.
    const UniqueIDList selected = PIDLOf(FTree->currentIndex());
    if (OnNodeSelect && selected)
        OnNodeSelect(selected.get());
}

void TframeShellTree::SetShowHidden(bool Value)
{
    if (FShowHidden == Value)
        return;
    FShowHidden = Value;
    // Nodes not read yet need nothing, as their first request will carry the new setting. Those
    // read again keep their open branches, since the answers are merged.
    ReadAgainEveryReadNode();
}

void TframeShellTree::ReadAgainEveryReadNode()
{
    for (const QPersistentModelIndex &node : std::as_const(FNodes)) {
        if (node.isValid() && node.data(RoleRead).toBool())
            RequestChildren(node);
    }
}

void TframeShellTree::MountsChanged()
{
    const QModelIndex computer = NodeOfPIDL(foundation::DrivesPIDL);
    if (computer.isValid())
        RefreshNode(computer);
}

// The item menu of the node's folder, the tree's Refresh and "Open in list"
// on top; the menu runs the event loop, so the node is found again after.
void TframeShellTree::ShowNodeContextMenu(const QModelIndex &Node, const QPoint &GlobalPos)
{
    if (!Node.isValid())
        return;
    FNodeUnderContextMenu = QPersistentModelIndex(Node);
    TShellCtxtMenuManager &manager = GetShellCtxtMenuManager(this);
    manager.Clear();
    const QPointer<TframeShellTree> self(this);
    // The guarded pointer is null if the tree was destroyed while the menu was open, and the
    // command is then dropped.
    manager.OnShellCtxtMenuReturned = [self](QObject *) {
        if (self)
            self->NodeMenuReturned(GetShellCtxtMenuManager(self).LastResult());
    };
    // The two added items come back in NodeMenuReturned as cmdOwnItem0 and cmdOwnItem1, so their
    // order here must match the cases there.
    manager.StringToAdd0 = QMTreeRefresh;
    manager.StringToAdd1 = QMTreeOpenInList;
    manager.SearchAvailable = bool(OnsearchInFolder);
    manager.AddFullPidl(PIDLOf(Node).get());
    manager.ShowMenu(GlobalPos.x(), GlobalPos.y());
}

void TframeShellTree::NodeMenuReturned(int Command)
{
    // Taken over and cleared before any command runs, so a later menu can set the field anew. The
    // index is invalid if the node was removed while the menu was open.
    const QPersistentModelIndex node = FNodeUnderContextMenu;
    FNodeUnderContextMenu = QPersistentModelIndex();
    if (!node.isValid())
        return;
    switch (Command) {
    case cmdOwnItem0:
        RefreshNode(node);
        break;
    case cmdOwnItem1:
        FTree->setCurrentIndex(node);
        // Started explicitly because choosing the node that is already current changes no
        // selection and would tell the host nothing.
        FNavigationTimer.start();
        break;
    case cmdRenameVerb:
        StartRename(node);
        break;
    case cmdFindVerb:
        if (OnsearchInFolder)
            OnsearchInFolder(this, {NodePath(node)});
        break;
    case cmdDeleteVerb:
        // The node is not removed here; it goes when its parent is read again and no longer lists
        // it.
        InvokeShellVerbOnItem(this, QStringLiteral("delete"), PIDLOf(node).get());
        break;
    case cmdOpenContainingVerb:
        OpenLinkTarget(node);
        break;
    default:
        break;
    }
}

// A node that is a link to a folder: the tree goes to the folder it leads
// to, and the list follows. The link is read on a worker, as it may lie on a
// slow or hung mount; a node gone meanwhile is not followed.
void TframeShellTree::OpenLinkTarget(const QModelIndex &Node)
{
    const QPersistentModelIndex node = Node;
    FollowLinkInBackground(NodePath(Node), this, [this, node](TFollowedLink &Found) {
        if (!node.isValid() || !Found.Target || !Found.IsFolder)
            return;
        // The worker made the target's list: a path would be looked up
        // again here.
        SelectNodeByPIDL(Found.Target.get());
        // The selection above counts as made by code and starts no delay, so it is started here
        // for the list to follow.
        FNavigationTimer.start();
    });
}

void TframeShellTree::StartRename(const QModelIndex &Node)
{
    const UniqueIDList pidl = PIDLOf(Node);
    PShellFolder parent;
    PCItemIDList child = nullptr;
    foundation::BindToParentFolder(pidl.get(), nullptr, parent, child);
    if (!Node.isValid() || !parent || !child || !foundation::CanRenameItem(parent, child))
        return;
    QStandardItem *item = ItemOf(Node);
    // The editor takes its text from the item, so the item first gets the form of the name meant
    // for editing, which may differ from the one displayed.
    item->setText(foundation::GetChildDisplayName(parent, child, SHGDN_INFOLDER | SHGDN_FOREDITING));
    // The view checks the flag only when it opens the editor. It can be withdrawn at once, and the
    // open editor stays.
    item->setEditable(true);
    FTree->edit(Node);
    item->setEditable(false);
}

bool TframeShellTree::RenameNode(const QModelIndex &Node, const QString &NewName)
{
    const UniqueIDList pidl = PIDLOf(Node);
    const QByteArray oldPath = foundation::PIDLToPath(pidl.get());
    // The path is split after its last slash. For "/srv/old" renamed to "new", slash is 4, so the
    // old name is "old" and the new path is "/srv/" plus "new".
    const qsizetype slash = oldPath.lastIndexOf('/');
    if (!Node.isValid() || oldPath.isEmpty() || slash < 0)
        return false;
    QStandardItem *item = ItemOf(Node);
    const QString oldName = FileNameToText(oldPath.mid(slash + 1));
    if (NewName == oldName) {
        // Nothing to rename, which counts as success; the displayed name still has to replace the
        // editing form that StartRename put into the item.
        item->setText(foundation::GetPIDLDisplayName(pidl.get()));
        return true;
    }
    QString reason = RefusedNameReason(NewName);
    const QByteArray newPath = oldPath.left(slash + 1) + TextToFileName(NewName);
    if (reason.isEmpty()) {
        const int error = RenameWithoutReplacing(oldPath, newPath);
        // Both codes are ways in which a rename reports that a folder already stands at the new
        // path.
        if (error == EEXIST || error == ENOTEMPTY)
            reason = tr("\"%1\" already exists").arg(NewName);
        else if (error != 0)
            reason = QString::fromLocal8Bit(std::strerror(error));
    }
    if (!reason.isEmpty()) {
        // The shown name is put back before the message box, whose event loop may let the node be
        // removed; the item is not used after it.
        item->setText(foundation::GetPIDLDisplayName(pidl.get()));
        foundation::AppMessageBox(tr("The folder \"%1\" cannot be renamed to \"%2\": %3")
                                      .arg(FileNameToText(oldPath), NewName, reason),
                                  foundation::MB_OK | foundation::MB_ICONERROR);
        return false;
    }
    UniqueIDList renamed;
    try {
        renamed.reset(foundation::PathToPIDL(FileNameToText(newPath)));
    } catch (const EOleSysError &) {
        // Renamed, then removed at once by someone else: its parent's watch
        // takes the node away.
        return true;
    }
    // The sub-folders' lists name the old path: they are read again.
    ForgetNode(item);
    item->removeRows(0, item->rowCount());
    // The node keeps its key through the rename. ForgetNode has dropped the entry for it, so it is
    // entered again below.
    const quint64 key = Node.data(RoleKey).toULongLong();
    item->setData(PIDLBytes(renamed.get()), RolePIDL);
    item->setData(PIDLIdentity(renamed.get()), RoleIdentity);
    item->setData(false, RoleRead);
    item->setText(foundation::GetPIDLDisplayName(renamed.get()));
    // Whether the folder has sub-folders is not known until it is read, so it keeps an expander
    // for now.
    SetHasSubFolders(item, true);
    FNodes.insert(key, QPersistentModelIndex(item->index()));
    // An open node emits no expanded signal, so its children are asked for here. The answer also
    // brings back the watch that ForgetNode deleted.
    if (FTree->isExpanded(item->index()))
        RequestChildren(item->index());
    // Told directly and without the delay: the current node has not changed, so SelectionChanged
    // would not do it.
    if (OnNodeSelect)
        OnNodeSelect(renamed.get());
    return true;
}

void TframeShellTree::DragMove(QDragMoveEvent *Event)
{
    const QModelIndex node = FTree->indexAt(Event->position().toPoint());
    if (!node.isValid() || node.data(RolePlaceholder).toBool()) {
        DragEnded();
        Event->ignore();
        return;
    }
    // The delay starts only when the drag reaches another node. Restarting it at each move would
    // keep a slightly moving pointer from ever opening the node. This comes before the effect is
    // judged, so a folder that refuses the drop still opens to reach those below it.
    if (node != FDropTarget) {
        FDropTarget = node;
        FAutoExpandTimer.start();
        FTree->viewport()->update();
    }
    const QByteArray target = node.data(RoleIdentity).toByteArray();
    const Qt::KeyboardModifiers keys = Event->modifiers();
    std::optional<quint32> effect = FDropEffects.Find(target, keys);
    // Overrides whatever was found and, being a definite answer, also keeps the question below
    // from being asked.
    if (!DragsLocalPlaces(Event->mimeData()))
        effect = platform::DROPEFFECT_NONE;
    if (!effect) {
        // The question is put for this folder together with the keys held, as either can change
        // the result. Until it is answered the drag shows the provisional effect, and later moves
        // look the answer up.
        FDropEffects.Ask(target, keys, DropEffectOnFolderWork(Event->mimeData(), PIDLOf(node).get(), keys));
        effect = ProvisionalDropEffect;
    }
    const Qt::DropAction action = DropActionOfEffect(*effect);
    if (action == Qt::IgnoreAction) {
        Event->ignore();
        return;
    }
    Event->setDropAction(action);
    Event->accept();
}

void TframeShellTree::DragEnded()
{
    FAutoExpandTimer.stop();
    FDropEffects.Clear();
    // update only schedules the repaint, so the row is painted after FDropTarget has been cleared
    // on the next step and loses its highlight.
    if (FDropTarget.isValid())
        FTree->viewport()->update();
    FDropTarget = QPersistentModelIndex();
}

// The drop is taken at once and done after the drop event: the file
// operation may ask the user, and the drag's data goes with the event.
void TframeShellTree::Drop(QDropEvent *Event)
{
    DragEnded();
    const QModelIndex node = FTree->indexAt(Event->position().toPoint());
    const Qt::DropAction action = Event->dropAction();
    if (!node.isValid() || action == Qt::IgnoreAction || !Event->mimeData()->hasUrls()) {
        Event->ignore();
        return;
    }
    Event->accept();
    // The node's folder is looked at with the items on a worker: it may lie
    // on a slow or hung mount.
    QMetaObject::invokeMethod(
        this,
        [this, folder = node.data(RolePIDL).toByteArray(), mime = CopyOfDroppedData(Event->mimeData()), action] {
            DropOnNode(mime.get(), PIDLFromBytes(folder).get(), action);
        },
        Qt::QueuedConnection);
}

bool TframeShellTree::DropOnNode(const QMimeData *Mime, PCItemIDList Folder, Qt::DropAction Action)
{
    return DropOnFolder(this, Mime, Folder, Action, QApplication::keyboardModifiers());
}

void TframeShellTree::StartDrag(const QModelIndex &Node)
{
    const QByteArray path = foundation::PIDLToPath(PIDLOf(Node).get());
    // The desktop (the root) is no item to drag.
    if (!Node.isValid() || !Node.parent().isValid() || path.isEmpty())
        return;
    auto *mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(FileNameToText(path))});
    auto *drag = new QDrag(FTree);
    // The drag takes ownership of the data, and Qt deletes the drag object itself once it is over.
    drag->setMimeData(mime);
    // Runs until the drop or its cancellation, with copying as the default action. The node may be
    // gone by then, so nothing reads it afterwards.
    drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
}

} // namespace panels
