#include "MenuDriver.h"
#include "support/EventWait.h"
#include "support/PanelGlobals.h"
#include "support/PrivateTrash.h"
#include "support/SlowMount.h"
#include "support/StallWatch.h"
#include "support/TempDir.h"

#include "foundation/SynTaskDialogVNX.h"
#include "foundation/libQMPIDLFcts.h"
#include "panels/ContextMenu.h"
#include "panels/frmShellTree.h"
#include "panels/uFileOpInterfaces.h"
#include "panels/uShellTreeRequest.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>
#include <QUrl>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>

using namespace panels;

namespace {

class TreeEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        Folder = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(Folder->isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(Folder->filePath(QStringLiteral("config"))));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(Folder->filePath(QStringLiteral("cache"))));
        InitPanelGlobals();
    }
    void TearDown() override
    {
        FinalizePanelGlobals();
        Folder.reset();
    }

private:
    std::unique_ptr<QTemporaryDir> Folder;
};

[[maybe_unused]] const auto *const Environment = ::testing::AddGlobalTestEnvironment(new TreeEnvironment);

void RunElsewhere(const QString &Command)
{
    QProcess shell;
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), Command});
    ASSERT_TRUE(shell.waitForFinished(10000)) << Command.toStdString();
    ASSERT_EQ(shell.exitCode(), 0) << Command.toStdString();
}

// A dialog standing in for the file-operation dialog, which the panels
// cannot build themselves: it records what a drop asks of it.
// What the operation dialog was asked to run, kept after it went.
struct TRecordedRun {
    QStringList Items;
    QString Target;
    foundation::TOperationBetweenFrames Operation = foundation::opNone;
    bool Background = false;
};

class TRecordingFileOp : public TformFileOp {
public:
    TRecordingFileOp(QWidget *Owner, std::optional<TRecordedRun> &Ran)
        : TformFileOp(Owner)
        , FRan(Ran)
    {
    }
    int AddFOToList() override { return int(FItems.size()); }
    void ListFOParams(int, const platform::PShellFolder &, PCItemIDList, platform::UniqueIDList aFullPIDL, int,
                      bool) override
    {
        FItems.append(foundation::PIDLToParsingName(aFullPIDL.get()));
    }
    void Run() override
    {
        FRan = TRecordedRun{FItems, foundation::PIDLToParsingName(PIDLTarget.get()), OperationType, DoOnBackGround};
    }

private:
    std::optional<TRecordedRun> &FRan;
    QStringList FItems;
};

// A tree over a temporary folder: a/b/c, a hidden folder, a file and an
// archive beside them.
class ShellTreeTest : public TempDirTest {
protected:
    void SetUp() override
    {
        makeDir(QStringLiteral("a/b/c"));
        makeDir(QStringLiteral("a/other"));
        makeDir(QStringLiteral(".secret"));
        writeFile(QStringLiteral("a/file.txt"), "text");
        writeFile(QStringLiteral("a/pack.zip"), QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
        Tree.resize(400, 600);
        Tree.InitShellTree();
        Tree.OnNodeSelect = [this](PCItemIDList PIDL) { Selected.append(foundation::PIDLToParsingName(PIDL)); };
    }

    QString SelectedPath() const
    {
        return Tree.GetFullPIDL() ? foundation::PIDLToParsingName(Tree.GetFullPIDL()) : QString();
    }

    // Selects the location and waits until every folder on the way is read.
    void Select(const QString &Path)
    {
        Tree.SelectNodeByPath(Path);
        ASSERT_TRUE(WaitUntil([this] { return Tree.Idle(); }));
    }

    QModelIndex Node(const QString &Path) const
    {
        const platform::UniqueIDList pidl(foundation::PathToPIDL(Path));
        return Tree.NodeOfPIDL(pidl.get());
    }

    QStringList ChildNames(const QModelIndex &Node) const
    {
        QStringList names;
        for (int row = 0; row < Tree.Model()->rowCount(Node); ++row)
            names.append(Tree.Model()->index(row, 0, Node).data().toString());
        return names;
    }

    TframeShellTree Tree;
    QStringList Selected;
};

} // namespace

TEST_F(ShellTreeTest, FollowsALocationReadingOnlyTheFoldersOnTheWay)
{
    Select(pathOf(QStringLiteral("a/b/c")));
    EXPECT_EQ(SelectedPath(), pathOf(QStringLiteral("a/b/c")));
    // Sub-folders only, no file and no archive, hidden ones left out.
    EXPECT_EQ(ChildNames(Node(pathOf(QStringLiteral("a")))), (QStringList{"b", "other"}));
    EXPECT_FALSE(ChildNames(Node(path())).contains(QStringLiteral(".secret")));
    EXPECT_FALSE(Tree.Model()->itemFromIndex(Node(pathOf(QStringLiteral("a/other"))))->data(TframeShellTree::RoleRead).toBool())
        << "a folder not opened is not read";

    // A file, or an archive, selects the deepest folder the tree lists.
    for (const char *inside : {"a/file.txt", "a/pack.zip"}) {
        Select(pathOf(QString::fromLatin1(inside)));
        EXPECT_EQ(SelectedPath(), pathOf(QStringLiteral("a"))) << inside;
    }
    // Following the panel never sends the panel anywhere.
    QTest::qWait(700);
    EXPECT_TRUE(Selected.isEmpty());
}

// A deep location among long folder names: the tree shows from its left
// edge when the node's name fits that way, and otherwise moves sideways
// only as far as the name needs, never past its level.
TEST_F(ShellTreeTest, TheTreeShowsFromItsLeftEdge)
{
    makeDir(QStringLiteral("a/a-folder-whose-long-name-makes-the-tree-wider-than-its-pane-for-sure-and-more"));
    Tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Tree));
    QTreeView *view = Tree.TreeView();
    const struct {
        int Width;
        bool FromTheLeft;
    } widths[] = {{480, true}, {200, false}};
    for (const auto &w : widths) {
        SCOPED_TRACE(w.Width);
        Tree.resize(w.Width, 400);
        QCoreApplication::processEvents();
        Select(pathOf(QStringLiteral("a/other")));
        Select(pathOf(QStringLiteral("a/b/c")));
        ASSERT_GT(view->horizontalScrollBar()->maximum(), 0) << "the tree is wider than its pane";
        const QModelIndex node = Node(pathOf(QStringLiteral("a/b/c")));
        const QRect row = view->visualRect(node);
        if (w.FromTheLeft)
            EXPECT_EQ(view->horizontalScrollBar()->value(), 0);
        EXPECT_LE(Tree.NameRight(node, row), view->viewport()->width()) << "the name shows whole";
        EXPECT_GE(row.left(), 0) << "the node's level shows";
    }
}

TEST_F(ShellTreeTest, QuickSelectionChangesOpenOnlyTheLastNode)
{
    Select(pathOf(QStringLiteral("a/b")));
    Tree.SkipNextChange = true;
    Tree.TreeView()->setCurrentIndex(Node(pathOf(QStringLiteral("a/other"))));
    EXPECT_FALSE(Tree.SkipNextChange);
    for (const char *folder : {"a", "a/b", "a/other"})
        Tree.TreeView()->setCurrentIndex(Node(pathOf(QString::fromLatin1(folder))));
    ASSERT_TRUE(WaitUntil([this] { return !Selected.isEmpty(); }));
    QTest::qWait(700);
    EXPECT_EQ(Selected, QStringList{pathOf(QStringLiteral("a/other"))});
}

TEST_F(ShellTreeTest, FoldersMadeOrRemovedByAnotherProgramShowInTheTree)
{
    Select(pathOf(QStringLiteral("a/b")));
    const QModelIndex a = Node(pathOf(QStringLiteral("a")));
    RunElsewhere(QStringLiteral("mkdir '%1'").arg(pathOf(QStringLiteral("a/new"))));
    ASSERT_TRUE(WaitUntil([&] { return ChildNames(a) == QStringList({"b", "new", "other"}); }))
        << ChildNames(a).join(',').toStdString();
    EXPECT_EQ(SelectedPath(), pathOf(QStringLiteral("a/b"))) << "the selection stays";

    RunElsewhere(QStringLiteral("rm -r '%1'").arg(pathOf(QStringLiteral("a/b"))));
    ASSERT_TRUE(WaitUntil([&] { return ChildNames(a) == QStringList({"new", "other"}); }))
        << ChildNames(a).join(',').toStdString();
}

TEST_F(ShellTreeTest, ShowingHiddenFoldersReadsAgainAndKeepsTheSelection)
{
    Select(pathOf(QStringLiteral("a/b")));
    Tree.SetShowHidden(true);
    ASSERT_TRUE(WaitUntil([this] { return Tree.Idle(); }));
    EXPECT_TRUE(ChildNames(Node(path())).contains(QStringLiteral(".secret")));
    EXPECT_EQ(SelectedPath(), pathOf(QStringLiteral("a/b")));
    const QModelIndex secret = Node(pathOf(QStringLiteral(".secret")));
    EXPECT_TRUE(secret.data(TframeShellTree::RoleHidden).toBool()) << "drawn dimmed";
}

TEST_F(ShellTreeTest, RenameRefusesBadNamesAndNeverReplaces)
{
    Select(pathOf(QStringLiteral("a/b")));
    foundation::TScriptedTaskDialogAnswers answers;
    struct Case {
        const char *name;
        bool accepted;
    };
    const Case refused[] = {{"b", true}, {"x/y", false}, {".", false}, {"..", false}, {"", false}, {"other", false}};
    qsizetype messages = 0;
    for (const Case &c : refused) {
        const QModelIndex b = Node(pathOf(QStringLiteral("a/b")));
        ASSERT_TRUE(b.isValid());
        EXPECT_EQ(Tree.RenameNode(b, QString::fromLatin1(c.name)), c.accepted) << c.name;
        messages += c.accepted ? 0 : 1;
        EXPECT_EQ(answers.Questions().size(), messages) << c.name << ": a refusal says why";
        EXPECT_TRUE(QDir(pathOf(QStringLiteral("a/b/c"))).exists()) << c.name;
        EXPECT_TRUE(QDir(pathOf(QStringLiteral("a/other"))).exists()) << c.name;
        EXPECT_EQ(b.data().toString(), QStringLiteral("b")) << c.name;
    }
    EXPECT_TRUE(answers.Questions().last().Dialog.Content.contains(QStringLiteral("already exists")));
    EXPECT_TRUE(Selected.isEmpty());

    ASSERT_TRUE(Tree.RenameNode(Node(pathOf(QStringLiteral("a/b"))), QStringLiteral("renamed")));
    EXPECT_TRUE(QDir(pathOf(QStringLiteral("a/renamed/c"))).exists());
    EXPECT_EQ(Selected, QStringList{pathOf(QStringLiteral("a/renamed"))}) << "the panel follows the folder";
    const QModelIndex renamed = Node(pathOf(QStringLiteral("a/renamed")));
    ASSERT_TRUE(renamed.isValid());
    EXPECT_EQ(renamed.data().toString(), QStringLiteral("renamed"));
    Select(pathOf(QStringLiteral("a/renamed/c")));
    EXPECT_EQ(SelectedPath(), pathOf(QStringLiteral("a/renamed/c"))) << "its sub-folders are read again";
}

TEST_F(ShellTreeTest, DropOnANodeAsksTheFileOperationDialogToCopyIntoIt)
{
    Select(pathOf(QStringLiteral("a/b")));
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(pathOf(QStringLiteral("a/file.txt")))});
    const platform::UniqueIDList folder(foundation::PathToPIDL(pathOf(QStringLiteral("a/b"))));
    {
        foundation::TScriptedTaskDialogAnswers answers;
        EXPECT_FALSE(Tree.DropOnNode(&mime, folder.get(), Qt::CopyAction));
        EXPECT_EQ(answers.Questions().size(), 1) << "no file-operation dialog yet: the user is told";
    }
    QPointer<TRecordingFileOp> dialog;
    std::optional<TRecordedRun> ran;
    RegisterFormFileOpClass([&](QWidget *Owner, const QString &, const QString &) {
        dialog = new TRecordingFileOp(Owner, ran);
        return dialog.data();
    });
    EXPECT_TRUE(Tree.DropOnNode(&mime, folder.get(), Qt::CopyAction));
    RegisterFormFileOpClass(nullptr);
    ASSERT_TRUE(dialog);
    // The dragged items are read on a worker first.
    ASSERT_TRUE(WaitUntil([&] { return ran.has_value(); }));
    EXPECT_EQ(ran->Items, QStringList{pathOf(QStringLiteral("a/file.txt"))});
    EXPECT_EQ(ran->Target, pathOf(QStringLiteral("a/b")));
    EXPECT_EQ(ran->Operation, foundation::opCopy);
    EXPECT_TRUE(ran->Background) << "the pane stays usable while the operation runs";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(dialog) << "the request is freed once it started the operation";
}

// Items dropped on the node of a folder of a file system that answers
// each call slowly: the folder is looked up again with the items on a
// worker, the tree shows the busy cursor meanwhile, the window's thread
// never calls the file system and keeps answering, and the operation
// dialog opens for that folder.
TEST_F(ShellTreeTest, ADropOnANodeOfASlowMountLooksAtItOnAWorker)
{
    const TSlowMount mount(pathOf(QStringLiteral("mnt")), 1, 300, TSlowMount::TCaching::Uncached);
    if (!mount.Mounted())
        GTEST_SKIP() << "FUSE file systems cannot be mounted here";
    const QString slow = QFileInfo(mount.FilePath(0)).absolutePath();
    Select(slow);
    const QModelIndex node = Node(slow);
    ASSERT_TRUE(node.isValid());
    Tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Tree));
    QTreeView *view = Tree.TreeView();
    view->scrollTo(node);
    ASSERT_TRUE(WaitUntil([this] { return Tree.Idle(); }, 60000));
    std::optional<TRecordedRun> ran;
    RegisterFormFileOpClass(
        [&](QWidget *Owner, const QString &, const QString &) { return new TRecordingFileOp(Owner, ran); });
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(pathOf(QStringLiteral("a/file.txt")))});

    const QPoint at = view->visualRect(node).center();
    const qsizetype callsBefore = mount.CallsFrom().size();
    const TStallWatch watch;
    QDragEnterEvent enter(at, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    drop.setDropAction(Qt::CopyAction);
    QCoreApplication::sendEvent(view->viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_TRUE(WaitUntil([&] { return Tree.cursor().shape() == Qt::BusyCursor || ran.has_value(); }));
    EXPECT_FALSE(ran.has_value()) << "the tree shows that it is reading while the worker looks";
    const bool answered = WaitUntil([&] { return ran.has_value(); }, 60000);
    RegisterFormFileOpClass(nullptr);
    EXPECT_NE(Tree.cursor().shape(), Qt::BusyCursor) << "the answer came";
    EXPECT_LT(watch.Longest(), TStallWatch::Allowed()) << watch.Longest().count() << " ms";
    EXPECT_EQ(mount.CallsFrom().mid(callsBefore).join(u", ").toStdString(), "") << "calls from the window's thread";
    ASSERT_TRUE(answered);
    EXPECT_EQ(ran->Target, slow);
    EXPECT_EQ(ran->Items, QStringList{pathOf(QStringLiteral("a/file.txt"))});
    EXPECT_EQ(ran->Operation, foundation::opCopy);
}

// A node whose folder went before the drop was looked at: the user is told
// which and why, and no operation starts.
TEST_F(ShellTreeTest, ADropOnANodeWhoseFolderWentSaysSo)
{
    const platform::UniqueIDList gone(foundation::PathToPIDL(pathOf(QStringLiteral("a/other"))));
    ASSERT_TRUE(QDir(pathOf(QStringLiteral("a/other"))).removeRecursively());
    std::optional<TRecordedRun> ran;
    RegisterFormFileOpClass(
        [&](QWidget *Owner, const QString &, const QString &) { return new TRecordingFileOp(Owner, ran); });
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(pathOf(QStringLiteral("a/file.txt")))});
    foundation::TScriptedTaskDialogAnswers answers;
    EXPECT_TRUE(Tree.DropOnNode(&files, gone.get(), Qt::CopyAction));
    const bool told = WaitUntil([&] { return !answers.Questions().isEmpty(); });
    RegisterFormFileOpClass(nullptr);
    ASSERT_TRUE(told);
    EXPECT_TRUE(answers.Questions().constFirst().Dialog.Content.contains(pathOf(QStringLiteral("a/other"))));
    EXPECT_FALSE(ran.has_value());
}

TEST(DropEffectCache, BelongsToTheTargetAndTheKeysHeld)
{
    TDropEffectCache cache;
    cache.Store("node", Qt::NoModifier, 2);
    EXPECT_EQ(cache.Find("node", Qt::NoModifier), 2u);
    EXPECT_FALSE(cache.Find("node", Qt::ControlModifier)) << "Ctrl pressed over the same node asks again";
    EXPECT_FALSE(cache.Find("other", Qt::NoModifier));
    cache.Clear();
    EXPECT_FALSE(cache.Find("node", Qt::NoModifier));
}

// The node's menu is the item menu of its folder with the tree's own
// commands on top; each command reaches the node it was opened on.
TEST_F(ShellTreeTest, ContextMenuRefreshesAndSearchesTheNodesFolder)
{
    Select(pathOf(QStringLiteral("a/b")));
    QStringList searched;
    Tree.OnsearchInFolder = [&searched](QObject *, const QStringList &Folders) { searched = Folders; };
    const QModelIndex a = Node(pathOf(QStringLiteral("a")));
    const auto choose = [this, &a](const QString &Entry) {
        TMenuDriver driver(Entry);
        driver.Arm();
        Tree.ShowNodeContextMenu(a, Tree.mapToGlobal(QPoint(10, 10)));
        EXPECT_TRUE(driver.Shown) << Entry.toStdString();
        return driver.Seen;
    };

    QDir(path()).mkdir(QStringLiteral("a/made"));
    const QStringList seen = choose(QStringLiteral("Refresh"));
    ASSERT_GE(seen.size(), 4);
    EXPECT_EQ(seen.mid(0, 2), (QStringList{QStringLiteral("Refresh"), QStringLiteral("Open in list")}));
    for (const QString &entry : {QMCtxOpen, QMCtxMoveToTrash, QMCtxRename, QMCtxSearchHere, QMCtxProperties})
        EXPECT_TRUE(seen.contains(entry)) << entry.toStdString() << " in " << seen.join(u'|').toStdString();
    ASSERT_TRUE(WaitUntil([this] { return ChildNames(Node(pathOf(QStringLiteral("a")))).contains("made"); }));
    choose(QMCtxSearchHere);
    EXPECT_EQ(searched, QStringList{pathOf(QStringLiteral("a"))});
    choose(QStringLiteral("Open in list"));
    ASSERT_TRUE(WaitUntil([this] { return !Selected.isEmpty(); }));
    EXPECT_EQ(Selected, QStringList{pathOf(QStringLiteral("a"))});
}

// "Move to trash" in a node's menu trashes the folder itself, and the
// tree lets the node go.
TEST_F(ShellTreeTest, ContextMenuMovesTheNodesFolderToTheTrash)
{
    Select(pathOf(QStringLiteral("a/other")));
    TMenuDriver driver(QMCtxMoveToTrash);
    driver.Arm();
    Tree.ShowNodeContextMenu(Node(pathOf(QStringLiteral("a/other"))), Tree.mapToGlobal(QPoint(10, 10)));
    EXPECT_FALSE(QFileInfo::exists(pathOf(QStringLiteral("a/other"))));
    EXPECT_TRUE(QFileInfo::exists(TestDataHome().path() + QStringLiteral("/Trash/files/other")));
    ASSERT_TRUE(WaitUntil([this] { return !ChildNames(Node(pathOf(QStringLiteral("a")))).contains("other"); }));
}

// A drag hovering over the node of a folder of a file system that answers
// each call slowly: the window's thread never calls it. The drag is offered
// a copy until the folder was looked at on a worker, then the folder's own
// effect (a move, as Shift is held).
TEST_F(ShellTreeTest, AHoverOverANodeOfASlowMountIsLookedUpOnAWorker)
{
    const TSlowMount mount(pathOf(QStringLiteral("mnt")), 1, 300, TSlowMount::TCaching::Uncached);
    if (!mount.Mounted())
        GTEST_SKIP() << "FUSE file systems cannot be mounted here";
    const QString slow = QFileInfo(mount.FilePath(0)).absolutePath();
    Tree.SelectNodeByPath(slow);
    ASSERT_TRUE(WaitUntil([this] { return Tree.Idle(); }, 60000));
    const QModelIndex node = Node(slow);
    ASSERT_TRUE(node.isValid());
    Tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Tree));
    QTreeView *view = Tree.TreeView();
    // Opened and read before the drag: a slow answer would otherwise let the
    // hover's own opening read the folder while the mount goes.
    view->expand(node);
    ASSERT_TRUE(WaitUntil([this] { return Tree.Idle(); }, 60000));
    view->scrollTo(node);
    const QPoint at = view->visualRect(node).center();
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(pathOf(QStringLiteral("a/file.txt")))});
    const auto hover = [&] {
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &files, Qt::LeftButton,
                            Qt::ShiftModifier);
        QCoreApplication::sendEvent(view->viewport(), &move);
        return move.isAccepted() ? move.dropAction() : Qt::IgnoreAction;
    };

    const qsizetype callsBefore = mount.CallsFrom().size();
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &files, Qt::LeftButton,
                          Qt::ShiftModifier);
    QCoreApplication::sendEvent(view->viewport(), &enter);
    EXPECT_EQ(hover(), Qt::CopyAction) << "a copy until the folder was looked at";
    EXPECT_TRUE(WaitUntil([&] { return hover() == Qt::MoveAction; }, 60000));
    EXPECT_EQ(mount.CallsFrom().mid(callsBefore).join(u", ").toStdString(), "") << "calls from the window's thread";
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(view->viewport(), &leave);
    ASSERT_TRUE(WaitUntil([this] { return Tree.Idle(); }, 60000));
}

// A folder of the slow file system that cannot be read: opened by a drag
// hovering over its node, it shows on the node why, and no message box
// comes, even once the drag has gone. Opened by the user it says so in a
// message box too, but not while a drag is over the tree.
TEST_F(ShellTreeTest, AFolderThatCannotBeReadShowsOnItsNode)
{
    const TSlowMount mount(pathOf(QStringLiteral("mnt")), 1, 300, TSlowMount::TCaching::Uncached);
    if (!mount.Mounted())
        GTEST_SKIP() << "FUSE file systems cannot be mounted here";
    const QString locked = pathOf(QStringLiteral("mnt/locked"));
    Select(pathOf(QStringLiteral("mnt/slow")));
    const QPersistentModelIndex node(Node(locked));
    ASSERT_TRUE(node.isValid());
    Tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Tree));
    QTreeView *view = Tree.TreeView();
    view->scrollTo(node);
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(pathOf(QStringLiteral("a/file.txt")))});
    const auto dragOver = [&](const QModelIndex &Over) {
        const QPoint at = view->visualRect(Over).center();
        QDragEnterEvent enter(at, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view->viewport(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view->viewport(), &move);
    };
    const auto dragLeaves = [&] {
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(view->viewport(), &leave);
    };
    const auto failureShown = [&] { return node.data(TframeShellTree::RoleReadError).isValid(); };
    foundation::TScriptedTaskDialogAnswers answers;

    // The drag keeps moving over the node, as a hand holding it does, until
    // the hover opened it. (The test's folder is read again meanwhile: the
    // slow file system notes each call in a file there.)
    ASSERT_TRUE(WaitUntil([&] {
        dragOver(node);
        return view->isExpanded(node) || failureShown();
    })) << "the hover opens the node";
    // The drag goes before the answer comes: the read still was no one's wish.
    dragLeaves();
    ASSERT_TRUE(WaitUntil([&] { return failureShown() && Tree.Idle(); }));
    const QString tip = node.data(Qt::ToolTipRole).toString();
    EXPECT_TRUE(tip.contains(locked)) << tip.toStdString();
    EXPECT_TRUE(tip.contains(QString::fromLocal8Bit(std::strerror(EACCES)))) << tip.toStdString();
    EXPECT_FALSE(view->isExpanded(node));
    EXPECT_TRUE(answers.Questions().isEmpty()) << "a message box during a drag";

    dragOver(Node(pathOf(QStringLiteral("mnt/slow"))));
    view->expand(node);
    ASSERT_TRUE(WaitUntil([&] { return Tree.Idle(); }));
    dragLeaves();
    EXPECT_TRUE(answers.Questions().isEmpty()) << "a message box during a drag";

    view->expand(node);
    ASSERT_TRUE(WaitUntil([&] { return Tree.Idle(); }));
    ASSERT_EQ(answers.Questions().size(), 1);
    EXPECT_EQ(answers.Questions().constFirst().Dialog.Content, tip);
}

// "Open the link's target" on a node that links to a folder of a file
// system answering each call after 1.5 s: the link is read on a worker, the
// window answers meanwhile, and the tree then goes to the linked folder.
TEST_F(ShellTreeTest, ALinkNodeIsFollowedFromAWorker)
{
    const TSlowMount mount(pathOf(QStringLiteral("mnt")), 1, 300, TSlowMount::TCaching::Uncached);
    if (!mount.Mounted())
        GTEST_SKIP() << "FUSE file systems cannot be mounted here";
    const QString far = QFileInfo(mount.FilePath(0)).absolutePath();
    ASSERT_TRUE(QFile::link(far, pathOf(QStringLiteral("a/far"))));
    // Its folder is read on the way to a sibling, the link's node included.
    Tree.SelectNodeByPath(pathOf(QStringLiteral("a/b")));
    ASSERT_TRUE(WaitUntil([this] { return Tree.Idle(); }, 60000));
    ASSERT_TRUE(ChildNames(Node(pathOf(QStringLiteral("a")))).contains("far"));
    const QModelIndex link = Node(pathOf(QStringLiteral("a/far")));
    ASSERT_TRUE(link.isValid());

    const qsizetype callsBefore = mount.CallsFrom().size();
    TMenuDriver driver(QMCtxOpenContaining);
    driver.Arm();
    Tree.ShowNodeContextMenu(link, Tree.mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(driver.Shown);
    ASSERT_TRUE(WaitUntil([&] { return SelectedPath() == far && Tree.Idle(); }, 60000));
    EXPECT_EQ(mount.CallsFrom().mid(callsBefore).join(u", ").toStdString(), "") << "calls from the window's thread";
}
