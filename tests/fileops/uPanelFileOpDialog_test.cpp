/*
 * Drives file operations from two real panels down to the files on disk: keys, clipboard data and
 * drop events start a copy, move or delete, the operation dialog is answered, and the result is
 * read from temporary folders. A process-wide environment loads private settings and registers the
 * dialog before the first test; the fixture then builds both panels anew for each test. The dialog
 * often opens later than the step that asks for it, or blocks inside it, so a test either arms a
 * timer that clicks OK beforehand or waits until the dialog is visible.
 */
#include "fileops/uPanelFileOpDialog.h"

#include "fileops/frmConfirmationdlg.h"
#include "fileops/frmFileOperations.h"
#include "foundation/SynTaskDialogVNX.h"
#include "foundation/libQMPIDLFcts.h"
#include "foundation/uSettings.h"
#include "foundation/uSettingsPaths.h"
#include "panels/clsIShellFolderList.h"
#include "panels/frmFrame2.h"
#include "panels/frmLVControler.h"
#include "panels/clsQMTabFolder.h"
#include "panels/frmLVSyncsManager.h"
#include "panels/uFrame2Tabs.h"
#include "panels/uItemMimeData.h"
#include "panels/uPaneDrops.h"
#include "platform/KnownFolders.h"
#include "shell/uAppBar.h"

#include "support/EndAlertsClosed.h"
#include "support/EventWait.h"
#include "support/PanelGlobals.h"
#include "support/PrivateTrash.h"
#include "support/TempDir.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace panels;

namespace {

// Setup shared by the whole test program: gtest calls SetUp once before the first test and
// TearDown once after the last, so the settings folder outlives each single fixture.
class PanelEnvironment : public ::testing::Environment {
public:
    // The order matters: the environment variables and the ini path point into the temporary
    // folder before the settings are loaded and the panel globals start, so the configuration is
    // read from there.
    void SetUp() override
    {
        ASSERT_TRUE(Folder.isValid());
        QDir(Folder.path()).mkpath(QStringLiteral("config"));
        QDir(Folder.path()).mkpath(QStringLiteral("cache"));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(Folder.filePath(QStringLiteral("config"))));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(Folder.filePath(QStringLiteral("cache"))));
        foundation::IniFilePath = Folder.filePath(QStringLiteral("config/Quillenmark.ini"));
        foundation::LoadSettings(foundation::IniFilePath);
        InitPanelGlobals();
        // Each call hands out a new folder list that belongs to the caller.
        ShellFolderListMaker = [] { return std::make_unique<TIShellFolderList>(); };
        fileops::RegisterPanelFileOpDialog();
    }

    // Undoes SetUp in reverse order: the dialog class goes first, then the list maker, and the
    // globals they were registered on top of go last.
    void TearDown() override
    {
        RegisterFormFileOpClass(nullptr);
        ShellFolderListMaker = {};
        FinalizePanelGlobals();
    }

private:
    // Deletes the folder with its content when the environment itself is destroyed, which is after
    // TearDown.
    QTemporaryDir Folder;
};

// The call runs during static initialization, so the environment is known before the tests start.
// The variable exists only to make that call happen; gtest owns and deletes the object.
[[maybe_unused]] const auto *const Environment = ::testing::AddGlobalTestEnvironment(new PanelEnvironment);

// A file that cannot be opened gives a marker instead of an empty array, so a missing file is told
// apart from an empty one, and a wait on the content just stays false until the file is there.
QByteArray ContentOf(const QString &File)
{
    QFile file(File);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Returns the first visible operation dialog, or null when none is open. Hidden dialogs are passed
// over because a closed one remains among the top-level widgets until it is destroyed.
fileops::TformFileOp *VisibleDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<fileops::TformFileOp *>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

// Runs Action on the operation dialog once it shows.
void WhenDialogShown(std::function<void(fileops::TformFileOp *)> Action)
{
    // The timer hangs on the application, so it also fires inside a modal dialog's own event loop.
    // It stops only when it has found a dialog, so each call needs a dialog to follow; a timer
    // left over would act on the dialog of a later step.
    auto *timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, Action] {
        if (fileops::TformFileOp *dialog = VisibleDialog()) {
            // Stopped before Action runs: a click may start a nested event loop, and another tick
            // there would run Action a second time.
            timer->stop();
            timer->deleteLater();
            Action(dialog);
        }
    });
    timer->start(10);
}

// Call this before a step that may open the dialog modally, since that step would not return until
// someone has clicked.
void ConfirmDialog()
{
    WhenDialogShown([](fileops::TformFileOp *Dialog) { Dialog->btOK->click(); });
}

// Two panels side by side, as in the main window.
class PanelOperationsTest : public TempDirTest {
protected:
    // The folders are filled before the panels are pointed at them, so the first listing already
    // holds the items: a.txt, b.txt and a nested tree on the left, nothing on the right.
    void SetUp() override
    {
        makeDir(QStringLiteral("left/tree/sub"));
        writeFile(QStringLiteral("left/tree/sub/deep.txt"), "deep");
        writeFile(QStringLiteral("left/a.txt"), "alpha");
        writeFile(QStringLiteral("left/b.txt"), "beta");
        makeDir(QStringLiteral("right"));
        auto *layout = new QHBoxLayout(&Window);
        Left = new TFrame2(&Window);
        Right = new TFrame2(&Window);
        layout->addWidget(Left);
        layout->addWidget(Right);
        for (TFrame2 *frame : {Left, Right}) {
            frame->MainGui.MainForm = &Window;
            // Keeps the sender of each notice that a deletion is about to start, so a test can
            // count them per panel.
            frame->SetOnPropertyChanged([this](QObject *Sender, TPropertyChanged Kind, bool) {
                if (Kind == pcBeforeDelete)
                    BeforeDelete.append(Sender);
            });
            frame->LVInit();
        }
        Window.resize(1000, 500);
        Window.show();
        Window.activateWindow();
        // Focus and key handling depend on the window being active, so the test does not go on
        // before it is.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
        Left->ChangePath(pathOf(QStringLiteral("left")));
        Right->ChangePath(pathOf(QStringLiteral("right")));
    }

    // The dialog has to be gone before the panels are deleted, as an operation may still be
    // running behind it. Each question the worker asked is then reported as a failure with its
    // title, text and log.
    void TearDown() override
    {
        EXPECT_TRUE(WaitUntil([] { return VisibleDialog() == nullptr; }));
        for (const fileops::TConfirmQuestion &question : Confirmations.Questions())
            ADD_FAILURE() << "the worker asked: " << question.Title.toStdString() << " / " << question.Text.toStdString()
                          << " / " << question.Log.toStdString();
        // Window is a member and is destroyed only after TearDown. Deleting the panels here
        // removes them from its children, so they are not deleted a second time.
        delete Left;
        delete Right;
        // Emptied so that the next test cannot paste the files of this one.
        QGuiApplication::clipboard()->clear();
        QCoreApplication::processEvents();
    }

    // Returns the first row whose file name equals Name, or -1 if the panel does not list it.
    static int IndexOf(TFrame2 *Frame, const QString &Name)
    {
        TFrmLVControler *controler = Frame->Controler();
        for (int i = 0; i < controler->Count(); ++i)
            if (controler->ItemFileName(i, false) == Name)
                return i;
        return -1;
    }

    // The focus moves first: a focus change with a modifier the test's
    // keys left behind would extend the selection.
    static void Select(TFrame2 *Frame, const QStringList &Names)
    {
        Frame->frmLVSyncsManager1->SetFocusedItemIndex(IndexOf(Frame, Names.last()));
        Frame->Controler()->DeselectAll();
        for (const QString &name : Names) {
            const int index = IndexOf(Frame, name);
            // A failed ASSERT leaves only this helper: the calling test goes on with the names
            // selected so far.
            ASSERT_GE(index, 0) << name.toStdString();
            Frame->Controler()->SetItemSelected(index, true);
        }
    }

    // A key as the user types it into the panel's list.
    static void Press(TFrame2 *Frame, int Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier)
    {
        // QTest sends the key straight to the given view, whatever has the focus, so the focus is
        // set as well to match what a user's typing would find.
        QAbstractItemView *view = Frame->frmLVSyncsManager1->CurrentListView();
        view->setFocus();
        QTest::keyClick(view, Qt::Key(Key), Modifiers);
    }

    // The worker asks nothing when all goes well.
    fileops::TScriptedConfirmAnswers Confirmations;
    QWidget Window;
    TFrame2 *Left = nullptr;
    TFrame2 *Right = nullptr;
    // One entry for each notice, in the order they came, so the same panel can appear several
    // times.
    QList<QObject *> BeforeDelete;
};

} // namespace

// The left panel fills the clipboard and the right one reads it, so both directions are covered. A
// copy is marked by the first line of the GNOME format, a cut by the KDE format holding 1.
TEST_F(PanelOperationsTest, CtrlCThenCtrlVCopiesAndCtrlXThenCtrlVMoves)
{
    Select(Left, {QStringLiteral("a.txt"), QStringLiteral("tree")});
    Press(Left, Qt::Key_C, Qt::ControlModifier);
    const QMimeData *copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    EXPECT_TRUE(copied->data(GnomeCopiedFilesMimeType).startsWith("copy\n"));

    ConfirmDialog();
    Press(Right, Qt::Key_V, Qt::ControlModifier);
    // The paste returns at once; the dialog and its work go on.
    EXPECT_TRUE(WaitUntil([this] {
        // The contents are compared, not just the names, so the wait does not end on a file that
        // exists but is not filled yet.
        return ContentOf(pathOf(QStringLiteral("right/a.txt"))) == "alpha" &&
               ContentOf(pathOf(QStringLiteral("right/tree/sub/deep.txt"))) == "deep";
    }));
    EXPECT_EQ(ContentOf(pathOf(QStringLiteral("left/a.txt"))), "alpha") << "a copy keeps the source";

    Select(Left, {QStringLiteral("b.txt")});
    Press(Left, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data(KdeCutSelectionMimeType), "1");
    ConfirmDialog();
    Press(Right, Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(WaitUntil([this] {
        // A move is complete only when the target has its content and the source is gone, so both
        // are awaited together.
        return ContentOf(pathOf(QStringLiteral("right/b.txt"))) == "beta" &&
               !QFileInfo::exists(pathOf(QStringLiteral("left/b.txt")));
    })) << "a cut paste moves";
}

// Another file manager puts only its own formats on the clipboard.
TEST_F(PanelOperationsTest, AClipboardFilledByAnotherFileManagerPastes)
{
    const QString spaced = writeFile(QStringLiteral("elsewhere/with space.txt"), "spaced");
    const QString plain = writeFile(QStringLiteral("elsewhere/plain.txt"), "plain");
    // The slash is excluded from the encoding so the path keeps its parts, while the space in the
    // first name becomes %20, as a file URI needs it.
    const QByteArray spacedUri = "file://" + QFile::encodeName(spaced).toPercentEncoding("/");
    const QByteArray plainUri = "file://" + QFile::encodeName(plain).toPercentEncoding("/");
    struct Case {
        const char *name;
        const char *format;
        QByteArray data;
        bool moves;
        QString pasted;
    };
    const Case cases[] = {
        {"desktop copy", GnomeCopiedFilesMimeType, "copy\n" + spacedUri, false, QStringLiteral("with space.txt")},
        {"desktop cut", GnomeCopiedFilesMimeType, "cut\n" + plainUri, true, QStringLiteral("plain.txt")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The clipboard takes ownership of this object, so it is not deleted here.
        auto *data = new QMimeData;
        data->setData(QLatin1String(c.format), c.data);
        QGuiApplication::clipboard()->setMimeData(data);
        ConfirmDialog();
        Press(Right, Qt::Key_V, Qt::ControlModifier);
        EXPECT_TRUE(WaitUntil([&] {
            // The source must exist exactly when the case does not move: for the cut, moves is
            // true, so plain.txt has to be gone from its old folder once it has arrived.
            return QFileInfo::exists(pathOf(QStringLiteral("right/") + c.pasted)) &&
                   QFileInfo::exists(pathOf(QStringLiteral("elsewhere/") + c.pasted)) == !c.moves;
        }));
    }
}

// The data a drag from one panel carries, dropped on the other panel's
// list: Ctrl copies, Shift moves. The dialog opens once the target was
// looked at on a worker: beside the panel for a drop from this program,
// modal for one from another program (the drop events alone).
TEST_F(PanelOperationsTest, ADropOfRealMimeDataCopiesAndWithShiftMoves)
{
    struct Case {
        const char *name;
        QString item;
        Qt::KeyboardModifiers keys;
        bool fromThisProgram;
        bool moves;
    };
    // The order of the rows matters: the third only copies b.txt, so it is still on the left for
    // the fourth, which moves it.
    const Case cases[] = {
        {"ctrl copies, from this program", QStringLiteral("a.txt"), Qt::ControlModifier, true, false},
        {"shift moves, from this program", QStringLiteral("tree"), Qt::ShiftModifier, true, true},
        {"ctrl copies, from another program", QStringLiteral("b.txt"), Qt::ControlModifier, false, false},
        {"shift moves, from another program", QStringLiteral("b.txt"), Qt::ShiftModifier, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Takes away the b.txt the third case left on the right, so the fourth neither meets an
        // existing target nor passes because of the old file. Where there is nothing to remove,
        // the call just fails without effect.
        QFile::remove(pathOf(QStringLiteral("right/") + c.item));
        Select(Left, {c.item});
        QMimeData data;
        // Fills the data as a real drag would and returns, so the test can deliver the drop
        // itself.
        Left->Controler()->BeginDrag(&data);
        ASSERT_TRUE(data.hasFormat(ItemListMimeType));
        QWidget *viewport = Right->frmLVSyncsManager1->CurrentListView()->viewport();
        // Five pixels above the lower edge there is no row, which the negative index confirms, so
        // the drop goes to the panel's folder and not onto an item.
        const QPoint below(10, viewport->height() - 5);
        ASSERT_LT(Right->frmLVSyncsManager1->GetItemAt(below.x(), below.y()), 0);
        if (c.fromThisProgram) {
            // Passed by reference: it goes in as the effects the source allows and comes back as
            // the one the source is told. Even for the Shift case it must come back as copy, or
            // the source would remove items that the operation is still moving.
            quint32 effect = platform::DROPEFFECT_COPY | platform::DROPEFFECT_MOVE;
            Right->Controler()->DoDrop(&data, ShiftStateOf(c.keys, Qt::LeftButton), below, effect, true, {}, {}, {});
            EXPECT_EQ(effect, platform::DROPEFFECT_COPY) << "the source keeps its items: moving them is ours";
            ASSERT_TRUE(WaitUntil([] { return VisibleDialog() != nullptr; })) << "opened beside the panel";
            VisibleDialog()->btOK->click();
        } else {
            // The events follow Qt's own order of enter, move and drop, each carrying the same
            // data, buttons and keys.
            QDragEnterEvent enter(below, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, c.keys);
            QCoreApplication::sendEvent(viewport, &enter);
            EXPECT_TRUE(enter.isAccepted());
            // The effect is looked up on a worker; until then a copy is offered.
            const Qt::DropAction expected = c.moves ? Qt::MoveAction : Qt::CopyAction;
            // Each call sends a new move event and returns the action the view answered, or
            // IgnoreAction if it refused. The worker's result shows only in the answer to a later
            // event, so the move has to be repeated until it matches.
            const auto hover = [&] {
                QDragMoveEvent move(below, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, c.keys);
                QCoreApplication::sendEvent(viewport, &move);
                return move.isAccepted() ? move.dropAction() : Qt::IgnoreAction;
            };
            EXPECT_TRUE(WaitUntil([&] { return hover() == expected; }));
            QDropEvent drop(QPointF(below), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, c.keys);
            QCoreApplication::sendEvent(viewport, &drop);
            EXPECT_TRUE(drop.isAccepted());
            EXPECT_EQ(VisibleDialog(), nullptr) << "not inside the drop";
            // Arming the timer after the drop is early enough: the dialog opens from the event
            // loop, which runs again only in the waits below.
            ConfirmDialog();
        }
        const QString target = pathOf(QStringLiteral("right/") + c.item);
        EXPECT_TRUE(WaitUntil([&] { return QFileInfo::exists(target); }));
        EXPECT_TRUE(
            WaitUntil([&] { return QFileInfo::exists(pathOf(QStringLiteral("left/") + c.item)) != c.moves; }));
        // The next case looks for any visible dialog and would otherwise find this one.
        EXPECT_TRUE(WaitUntil([] { return VisibleDialog() == nullptr; }));
        // Lists the left folder anew, so the next case selects from rows that match the disk after
        // a move.
        Left->tbToolRefreshClick(true);
    }
    EXPECT_EQ(ContentOf(pathOf(QStringLiteral("right/tree/sub/deep.txt"))), "deep");
}

// Items dropped on a folder tab go into that tab's folder, not into the
// folder the panel shows; one folder dropped beside the tabs opens as a new
// tab behind the active one.
TEST_F(PanelOperationsTest, ADropOnAFolderTabCopiesIntoItsFolder)
{
    makeDir(QStringLiteral("right/shown"));
    TFrame2Tabs &tabs = Right->Tabs();
    // The new page becomes the active tab, so the path change after it applies to tab 1 alone, and
    // tab 0 stays on the right folder.
    tabs.NewPageClick();
    Right->ChangePath(pathOf(QStringLiteral("right/shown")));
    TFolderTabBar *bar = tabs.TCFolderTabs();
    ASSERT_EQ(bar->count(), 2);

    Select(Left, {QStringLiteral("a.txt")});
    QMimeData data;
    Left->Controler()->BeginDrag(&data);
    const QPoint onFirstTab = bar->tabRect(0).center();
    QDragEnterEvent enter(onFirstTab, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::ControlModifier);
    QCoreApplication::sendEvent(bar, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    ConfirmDialog();
    QDropEvent drop(QPointF(onFirstTab), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::ControlModifier);
    QCoreApplication::sendEvent(bar, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_TRUE(WaitUntil([&] { return QFileInfo::exists(pathOf(QStringLiteral("right/a.txt"))); }));
    EXPECT_EQ(ContentOf(pathOf(QStringLiteral("right/a.txt"))), "alpha");
    EXPECT_FALSE(QFileInfo::exists(pathOf(QStringLiteral("right/shown/a.txt"))));
    EXPECT_EQ(ContentOf(pathOf(QStringLiteral("left/a.txt"))), "alpha") << "a copy keeps the source";
    EXPECT_TRUE(WaitUntil([] { return VisibleDialog() == nullptr; }));

    Select(Left, {QStringLiteral("tree")});
    QMimeData folder;
    Left->Controler()->BeginDrag(&folder);
    // Near the right end of the bar there is no tab, which tabAt confirms with a negative index.
    const QPoint besideTheTabs(bar->width() - 5, bar->height() / 2);
    ASSERT_LT(bar->tabAt(besideTheTabs), 0);
    // No modifier is held and the source offers copy or link. Beside the tabs the bar chooses
    // link, because a tab is opened and no file is touched, so no dialog is armed here.
    QDragEnterEvent over(besideTheTabs, Qt::CopyAction | Qt::LinkAction, &folder, Qt::LeftButton, {});
    QCoreApplication::sendEvent(bar, &over);
    EXPECT_EQ(over.dropAction(), Qt::LinkAction);
    QDropEvent newTab(QPointF(besideTheTabs), Qt::CopyAction | Qt::LinkAction, &folder, Qt::LeftButton, {});
    QCoreApplication::sendEvent(bar, &newTab);
    EXPECT_TRUE(newTab.isAccepted());
    EXPECT_EQ(newTab.dropAction(), Qt::LinkAction);
    // The folder is read on a worker before its tab opens.
    ASSERT_TRUE(WaitUntil([&] { return bar->count() == 3; }));
    // The active tab has index 1, so the place right behind it is index 2.
    EXPECT_EQ(tabs.TabFolder()->Item(2).Path, pathOf(QStringLiteral("left/tree")));
    EXPECT_EQ(bar->currentIndex(), 1) << "opened in the background";
}

// Files dropped on a folder button of the launcher bar start nothing: the
// bar answers the folder, and they are copied there as any drop on a folder.
TEST_F(PanelOperationsTest, FilesDroppedOnALauncherFolderAreCopiedThere)
{
    shell::TAppBar launcher;
    launcher.AppendAppToBar(platform::UniqueIDList(foundation::PathToPIDL(pathOf(QStringLiteral("right")))).get(),
                            true);
    const QStringList files{pathOf(QStringLiteral("left/a.txt")), pathOf(QStringLiteral("left/b.txt"))};
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(files[0]), QUrl::fromLocalFile(files[1])});
    // A non-null answer is the folder behind button 0. The returned list is owned here and has to
    // live until DropOnFolder has used it.
    const platform::UniqueIDList folder = launcher.ExecuteAppWithParams(0, files);
    ASSERT_NE(folder, nullptr);
    // Armed before the drop in case the dialog runs before DropOnFolder returns.
    ConfirmDialog();
    EXPECT_TRUE(DropOnFolder(&Window, &data, folder.get(), Qt::CopyAction, Qt::NoModifier));
    EXPECT_TRUE(WaitUntil([&] {
        return QFileInfo::exists(pathOf(QStringLiteral("right/a.txt")))
               && QFileInfo::exists(pathOf(QStringLiteral("right/b.txt")));
    }));
    EXPECT_EQ(ContentOf(pathOf(QStringLiteral("right/b.txt"))), "beta");
    EXPECT_EQ(ContentOf(files[0]), "alpha") << "a copy keeps the source";
    EXPECT_TRUE(WaitUntil([] { return VisibleDialog() == nullptr; }));
}

// Three deletions reach the dialog: a.txt to the trash, b.txt refused, then b.txt confirmed. The
// refused one is announced too, so three notices are expected although only two files go.
TEST_F(PanelOperationsTest, DeleteTrashesAndShiftDeleteAsksThenDeletes)
{
    // The trash keeps the item itself under files and a record of the same name with .trashinfo
    // added under info; both are checked below.
    const QString trashFiles = QFile::decodeName(platform::TrashPath()) + QStringLiteral("/files");
    Select(Left, {QStringLiteral("a.txt")});
    Press(Left, Qt::Key_Delete);
    // The items are checked on a worker before the dialog opens.
    fileops::TformFileOp *dialog = nullptr;
    // The condition also stores the dialog, so the checks that follow use the very one that ended
    // the wait.
    ASSERT_TRUE(WaitUntil([&dialog] { return (dialog = VisibleDialog()) != nullptr; }));
    EXPECT_TRUE(dialog->rbToTrash->isChecked());
    dialog->btOK->click();
    EXPECT_TRUE(WaitUntil([&] { return !QFileInfo::exists(pathOf(QStringLiteral("left/a.txt"))); }));
    EXPECT_EQ(ContentOf(trashFiles + QStringLiteral("/a.txt")), "alpha");
    EXPECT_TRUE(QFileInfo::exists(trashFiles + QStringLiteral("/../info/a.txt.trashinfo")));

    Select(Left, {QStringLiteral("b.txt")});
    // Cancel comes first and OK second on the same selection, so b.txt has to survive the first
    // round for the second to delete it.
    for (const bool confirm : {false, true}) {
        Press(Left, Qt::Key_Delete, Qt::ShiftModifier);
        ASSERT_TRUE(WaitUntil([&dialog] { return (dialog = VisibleDialog()) != nullptr; }));
        EXPECT_TRUE(dialog->rbDefinitely->isChecked());
        EXPECT_EQ(dialog->focusWidget(), dialog->btCancel) << "for good asks with Cancel as the default";
        (confirm ? dialog->btOK : dialog->btCancel)->click();
        // Existence has to differ from confirm: after Cancel the file must still be there, after
        // OK it must disappear.
        EXPECT_TRUE(WaitUntil([&] { return QFileInfo::exists(pathOf(QStringLiteral("left/b.txt"))) != confirm; }));
    }
    EXPECT_FALSE(QFileInfo::exists(trashFiles + QStringLiteral("/b.txt"))) << "not in the trash";
    EXPECT_EQ(BeforeDelete.count(Left), 3);
}

TEST_F(PanelOperationsTest, OnlyTheUpItemFocusedAsksForASelection)
{
    Left->Controler()->DeselectAll();
    // Row 0 leads to the parent folder and does not count as an item to delete, so the key finds
    // nothing selected.
    Left->frmLVSyncsManager1->SetFocusedItemIndex(0);
    ASSERT_TRUE(Left->Controler()->ItemIsUpDirDotDot(0));
    // Has to exist before the key is pressed, so that the message is recorded here and the test
    // can read its text.
    foundation::TScriptedTaskDialogAnswers answers;
    Press(Left, Qt::Key_Delete);
    ASSERT_EQ(answers.Questions().size(), 1);
    EXPECT_TRUE(answers.Questions().at(0).Dialog.Content.contains(QStringLiteral("Please select at least one item")));
    EXPECT_EQ(VisibleDialog(), nullptr);
}
