#include "FrameFixture.h"

#include "foundation/libQMPIDLFcts.h"
#include "panels/QMCrumbBar.h"
#include "panels/clsQMTabFolder.h"
#include "panels/uFrame2Tabs.h"
#include "panels/uFrame2DropTargets.h"
#include "support/EventWait.h"
#include "support/SlowMount.h"

#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QToolButton>
#include <QUrl>

using namespace panels;
using frametest::FrameFixture;

namespace {

[[maybe_unused]] const auto *const Environment =
    ::testing::AddGlobalTestEnvironment(new frametest::TFrameEnvironment);

class DropTargetsTest : public FrameFixture {
protected:
    // The centre of the name of the crumb showing Folder, in the bar's
    // coordinates.
    QPoint CrumbPoint(const QString &Folder) const
    {
        TQMCrumbBar *bar = Frame->QMCrumbBar1;
        for (int i = 0; i < bar->CrumbCount(); ++i) {
            if (bar->CrumbPIDL(i) && foundation::PIDLToParsingName(bar->CrumbPIDL(i)) == Folder) {
                TCrumbItem *name = bar->CrumbNameItem(i);
                return name->mapTo(bar, name->rect().center());
            }
        }
        ADD_FAILURE() << "no crumb for " << Folder.toStdString();
        return {};
    }

    std::unique_ptr<QMimeData> FilesOf(const QStringList &Names) const
    {
        auto mime = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const QString &name : Names)
            urls << QUrl::fromLocalFile(pathOf(name));
        mime->setUrls(urls);
        return mime;
    }

    static void Drop(QWidget *Target, const QPoint &At, const QMimeData &Mime, Qt::KeyboardModifiers Keys)
    {
        QDragEnterEvent enter(At, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &Mime, Qt::LeftButton, Keys);
        QCoreApplication::sendEvent(Target, &enter);
        QDropEvent drop(QPointF(At), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &Mime, Qt::LeftButton, Keys);
        QCoreApplication::sendEvent(Target, &drop);
    }
};

// Files dropped on a crumb go into that crumb's folder, copied or moved as
// the keys held ask; on the crumb of their own folder nothing happens.
TEST_F(DropTargetsTest, FilesDroppedOnACrumbGoIntoItsFolder)
{
    Frame->ChangePath(pathOf(QStringLiteral("alpha/inner")));
    const auto files = FilesOf({QStringLiteral("one.txt"), QStringLiteral("two.txt")});
    const QStringList items{pathOf(QStringLiteral("one.txt")), pathOf(QStringLiteral("two.txt"))};
    const struct {
        Qt::KeyboardModifiers Keys;
        foundation::TOperationBetweenFrames Operation;
    } cases[] = {{Qt::ControlModifier, foundation::opCopy}, {Qt::ShiftModifier, foundation::opMoveRename}};
    for (const auto &c : cases) {
        Runs.clear();
        Drop(Frame->QMCrumbBar1, CrumbPoint(pathOf(QStringLiteral("alpha"))), *files, c.Keys);
        // The crumb's folder is looked at on a worker first.
        ASSERT_TRUE(WaitUntil([this] { return !Runs.isEmpty(); })) << int(c.Keys);
        ASSERT_EQ(Runs.size(), 1) << int(c.Keys);
        EXPECT_EQ(Runs[0].Operation, c.Operation);
        EXPECT_EQ(Runs[0].Target, pathOf(QStringLiteral("alpha")));
        EXPECT_EQ(Runs[0].Items, items);
        EXPECT_TRUE(Runs[0].Background);
    }
    Runs.clear();
    Drop(Frame->QMCrumbBar1, CrumbPoint(path()), *files, Qt::ShiftModifier);
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_TRUE(Runs.isEmpty());
    // The crumb bar still shows where the panel is.
    EXPECT_EQ(Frame->ReturnPath(), pathOf(QStringLiteral("alpha/inner")));
}

// A drag hovering over the crumb or the tab of a folder of a file system
// that answers each call slowly: the window's thread never calls it. The
// drag is offered a copy until the folder was looked at on a worker, then
// the folder's own effect (a move, as Shift is held).
TEST_F(DropTargetsTest, AHoverOverAFolderOfASlowMountIsLookedUpOnAWorker)
{
    // Mounted away from the folder the panel shows, which thus stays as it
    // is: the crumbs and a tab show the mounted folder once it settled.
    const QTemporaryDir elsewhere;
    const TSlowMount mount(elsewhere.filePath(QStringLiteral("mnt")), 1, 300, TSlowMount::TCaching::Uncached);
    if (!mount.Mounted())
        GTEST_SKIP() << "FUSE file systems cannot be mounted here";
    ASSERT_TRUE(WaitUntil([this] {
        return Frame->Controler()->Count() == 5 && !Frame->LocationFactsPending() && !Frame->PlaceCheckPending();
    }));
    QCoreApplication::processEvents();
    const QString slow = QFileInfo(mount.FilePath(0)).absolutePath();
    const platform::UniqueIDList slowPIDL(foundation::PathToPIDL(slow));
    Frame->QMCrumbBar1->SetPIDL(slowPIDL.get());
    TFolderTabBar *tabs = Frame->Tabs().TCFolderTabs();
    Frame->Tabs().TabFolder()->SetTabInfos(0, slowPIDL.get(), slow, {}, {}, 0, 0, true, 0, false, false, false, -1);
    QCoreApplication::processEvents();
    const struct {
        const char *Name;
        QWidget *Target;
        QPoint At;
    } cases[] = {
        {"a crumb", Frame->QMCrumbBar1, CrumbPoint(slow)},
        {"a tab", tabs, tabs->tabRect(0).center()},
    };
    const auto files = FilesOf({QStringLiteral("one.txt")});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // The first move enters: the target of the others.
        auto hover = [&, entered = false]() mutable {
            QDragEnterEvent enter(c.At, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, files.get(),
                                  Qt::LeftButton, Qt::ShiftModifier);
            QDragMoveEvent move(c.At, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, files.get(), Qt::LeftButton,
                                Qt::ShiftModifier);
            QDragMoveEvent &event = std::exchange(entered, true) ? move : enter;
            QCoreApplication::sendEvent(c.Target, &event);
            return event.isAccepted() ? event.dropAction() : Qt::IgnoreAction;
        };
        const qsizetype callsBefore = mount.CallsFrom().size();
        EXPECT_EQ(hover(), Qt::CopyAction) << "a copy until the folder was looked at";
        EXPECT_TRUE(WaitUntil([&] { return hover() == Qt::MoveAction; }, 60000));
        EXPECT_EQ(mount.CallsFrom().mid(callsBefore).join(u", ").toStdString(), "")
            << "calls from the window's thread";
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(c.Target, &leave);
    }
}

// Items of a file system that answers each call slowly, dropped on a crumb,
// on a tab and beside the tabs: the window's thread never calls it. The
// items go into the crumb's and the tab's folder once read on a worker; a
// folder dropped beside the tabs opens as a tab behind the active one, and
// a file there is refused once it was looked at.
TEST_F(DropTargetsTest, DroppedItemsOfASlowMountAreReadOnAWorker)
{
    const QTemporaryDir elsewhere;
    const TSlowMount mount(elsewhere.filePath(QStringLiteral("mnt")), 1, 300, TSlowMount::TCaching::Uncached);
    if (!mount.Mounted())
        GTEST_SKIP() << "FUSE file systems cannot be mounted here";
    Frame->ChangePath(pathOf(QStringLiteral("alpha/inner")));
    ASSERT_TRUE(WaitUntil([this] { return !Frame->LocationFactsPending() && !Frame->PlaceCheckPending(); }));
    TFolderTabBar *tabs = Frame->Tabs().TCFolderTabs();
    const platform::UniqueIDList beta(foundation::PathToPIDL(pathOf(QStringLiteral("beta"))));
    Frame->Tabs().TabFolder()->SetTabInfos(0, beta.get(), pathOf(QStringLiteral("beta")), {}, {}, 0, 0, true, 0,
                                           false, false, false, -1);
    ASSERT_EQ(tabs->count(), 1);
    QCoreApplication::processEvents();
    const QString file = mount.FilePath(0);
    const QString slow = QFileInfo(file).absolutePath();
    QMimeData items;
    items.setUrls({QUrl::fromLocalFile(file)});
    const struct {
        const char *Name;
        QWidget *Target;
        QPoint At;
        QString Folder;
    } cases[] = {
        {"on a crumb", Frame->QMCrumbBar1, CrumbPoint(pathOf(QStringLiteral("alpha"))), pathOf(QStringLiteral("alpha"))},
        {"on a tab", tabs, tabs->tabRect(0).center(), pathOf(QStringLiteral("beta"))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        Runs.clear();
        const qsizetype callsBefore = mount.CallsFrom().size();
        Drop(c.Target, c.At, items, Qt::ControlModifier);
        ASSERT_TRUE(WaitUntil([this] { return !Runs.isEmpty(); }, 60000));
        EXPECT_EQ(mount.CallsFrom().mid(callsBefore).join(u", ").toStdString(), "")
            << "calls from the window's thread";
        ASSERT_EQ(Runs.size(), 1);
        EXPECT_EQ(Runs[0].Operation, foundation::opCopy);
        EXPECT_EQ(Runs[0].Target, c.Folder);
        EXPECT_EQ(Runs[0].Items, QStringList{file});
    }

    const QPoint besideTheTabs(tabs->width() - 5, tabs->height() / 2);
    ASSERT_LT(tabs->tabAt(besideTheTabs), 0);
    const auto over = [&](const QMimeData &Dragged) {
        QDragEnterEvent enter(besideTheTabs, Qt::CopyAction | Qt::LinkAction, &Dragged, Qt::LeftButton, {});
        QCoreApplication::sendEvent(tabs, &enter);
        return enter.isAccepted() ? enter.dropAction() : Qt::IgnoreAction;
    };
    const auto leave = [&] {
        QDragLeaveEvent left;
        QCoreApplication::sendEvent(tabs, &left);
    };
    const qsizetype callsBefore = mount.CallsFrom().size();
    EXPECT_EQ(over(items), Qt::LinkAction) << "a link until the item was looked at";
    EXPECT_TRUE(WaitUntil([&] { return over(items) == Qt::IgnoreAction; }, 60000)) << "a file opens no tab";
    leave();

    QMimeData folder;
    folder.setUrls({QUrl::fromLocalFile(slow)});
    EXPECT_EQ(over(folder), Qt::LinkAction);
    QDropEvent newTab(QPointF(besideTheTabs), Qt::CopyAction | Qt::LinkAction, &folder, Qt::LeftButton, {});
    QCoreApplication::sendEvent(tabs, &newTab);
    EXPECT_TRUE(newTab.isAccepted());
    EXPECT_EQ(newTab.dropAction(), Qt::LinkAction);
    ASSERT_TRUE(WaitUntil([&] { return tabs->count() == 2; }, 60000));
    EXPECT_EQ(Frame->Tabs().TabFolder()->Item(1).Path, slow);
    EXPECT_EQ(tabs->currentIndex(), 0) << "opened in the background";
    EXPECT_EQ(mount.CallsFrom().mid(callsBefore).join(u", ").toStdString(), "") << "calls from the window's thread";
}

// A web link dropped on a crumb becomes a link file in that folder.
TEST_F(DropTargetsTest, LinkDroppedOnACrumbIsWrittenIntoItsFolder)
{
    Frame->ChangePath(pathOf(QStringLiteral("alpha/inner")));
    QMimeData link;
    link.setUrls({QUrl(QStringLiteral("https://example.org/page"))});
    Drop(Frame->QMCrumbBar1, CrumbPoint(pathOf(QStringLiteral("alpha"))), link, Qt::NoModifier);
    // Written on a worker.
    const auto written = [this] {
        return QDir(pathOf(QStringLiteral("alpha"))).entryList({QStringLiteral("*.url")}, QDir::Files | QDir::Hidden);
    };
    EXPECT_TRUE(WaitUntil([&] { return !written().isEmpty(); }));
    EXPECT_EQ(written().size(), 1);
    EXPECT_TRUE(Runs.isEmpty());
}

// A drag resting on the tree button opens the tree; one that leaves before
// does not.
TEST_F(DropTargetsTest, DragRestingOnTheTreeButtonOpensTheTree)
{
    ASSERT_FALSE(Frame->TreeOpened());
    const auto files = FilesOf({QStringLiteral("one.txt")});
    QToolButton *button = Frame->spShellTree;
    const QPoint centre = button->rect().center();

    QDragEnterEvent early(centre, Qt::CopyAction, files.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(button, &early);
    EXPECT_TRUE(early.isAccepted());
    QTest::qWait(SpringLoadedPaneDelayMs / 2);
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(button, &leave);
    QTest::qWait(SpringLoadedPaneDelayMs);
    EXPECT_FALSE(Frame->TreeOpened());

    QDragEnterEvent resting(centre, Qt::CopyAction, files.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(button, &resting);
    EXPECT_TRUE(WaitUntil([&] { return Frame->TreeOpened(); }, 2 * SpringLoadedPaneDelayMs));

    // Over the button of an open pane the drag gets nothing.
    QCoreApplication::sendEvent(button, &leave);
    QDragEnterEvent again(centre, Qt::CopyAction, files.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(button, &again);
    EXPECT_FALSE(again.isAccepted());
}

} // namespace
