/*
 * Checks both ways of viewing a file from the main window: the preview embedded in the right side
 * and the separate viewer process. Tests focus or select rows in the left panel, trigger the
 * window's actions by name, then look at the right tab, the preview's shown file, or the lister
 * manager's record of started viewers. Panels fill with a delay, so the helpers wait for rows
 * instead of assuming them. The environment and the viewer list are shared by the process and are
 * reset after a test.
 */
#include "shell/MainWindowFixture.h"
#include "panels/frmFrame2.h"
#include "shell/uPanelItems.h"
#include "shell/uQMListerManager.h"
#include "shell/uQuickView.h"
#include "viewer/uCodeView.h"
#include "viewer/frmViewer.h"
#include "viewer/uViewerPreview.h"

#include <QAction>
#include <QTabWidget>
#include <QTest>

using namespace shell;

namespace {

panels::TFrmLVControler *ControlerOf(TPanelSlot *Panel)
{
    // The cast is not checked, so Panel has to be a TFrame2Slot.
    return qobject_cast<TFrame2Slot *>(Panel)->Frame()->Controler();
}

// Gives the row of FileName, or -1 while it is not listed, which makes it usable as a wait
// condition. The parent row is also recognised by its own flag, whatever name it shows.
int IndexOf(TPanelSlot *Panel, const QString &FileName)
{
    panels::TFrmLVControler *controler = ControlerOf(Panel);
    for (int i = 0; i < controler->Count(); ++i)
        if (controler->ItemFileName(i, false) == FileName || (FileName == u".." && controler->ItemIsUpDirDotDot(i)))
            return i;
    return -1;
}

class QuickViewTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        shell::RegisterViewerModule();
        TQMListerManager::SetViewerExecutable(QuillenmarkExecutable());
        // Set for the whole process and inherited by the viewers it starts, hence the unset in
        // TearDown.
        qputenv("QM_UNATTENDED", "1");
    }
    void TearDown() override
    {
        // Viewers go first, while the base fixture's window and folder still exist.
        GetListerManager().Clear();
        qunsetenv("QM_UNATTENDED");
        MainWindowTest::TearDown();
    }

    // The left panel in Folder with Name focused and nothing selected.
    void Focus(TfrmMainGui &Gui, const QString &Folder, const QString &Name)
    {
        Gui.Frame21->ChangePath(Folder);
        // ChangePath may return before the list is read, so the row is awaited rather than looked
        // up once.
        ASSERT_TRUE(WaitUntil([&] { return IndexOf(Gui.Frame21, Name) >= 0; }));
        if (!Gui.isVisible()) {
            Gui.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&Gui));
            Gui.activateWindow();
        }
        // Showing the window may read a panel again (the cover strip's list).
        ASSERT_TRUE(WaitUntil([&] { return !Gui.PanelsFilling() && IndexOf(Gui.Frame21, Name) >= 0; }));
        Gui.Frame21->FocusList();
        ASSERT_TRUE(WaitUntil([&] { return Gui.FocusedPanel() == Gui.Frame21; }));
        panels::TFrmLVControler *controler = ControlerOf(Gui.Frame21);
        // A selected row would take the place of the focused one when the action runs, so
        // leftovers from an earlier call are cleared.
        for (int i = 0; i < controler->Count(); ++i)
            controler->SetItemSelected(i, false);
        // The row is looked up again, since a refill during the waits may have moved it.
        controler->SetFocusedItem(IndexOf(Gui.Frame21, Name));
    }
};

// Shift+F3 shows the focused file in the right side's preview, switches
// the file there without a second viewer, ignores ".."; Escape closes it.
TEST_F(QuickViewTest, EmbeddedViewerFollowsShiftF3AndEscape)
{
    const QString folder = makeDir(QStringLiteral("files"));
    const QString first = writeFile(QStringLiteral("files/first.cpp"), "int first;\n");
    const QString second = writeFile(QStringLiteral("files/second.txt"), "second\n");
    TfrmMainGui &gui = open();
    Focus(gui, folder, QStringLiteral("first.cpp"));
    gui.Action(QStringLiteral("ActQuickView"))->trigger();
    // Page 1 of the right side holds the preview, page 0 the panel it covers.
    EXPECT_EQ(gui.PcRight->currentIndex(), 1);
    TPreviewViewer *preview = gui.QuickView()->PreviewIn(gui.PcRight->widget(1));
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->ShownFile(), first);
    // A static cast, valid because the preview made here is a TViewerPreview.
    auto *frame = static_cast<viewer::TViewerPreview *>(preview)->Frame();
    EXPECT_EQ(frame->CurrentHost(), frame->CodeView());
    EXPECT_EQ(gui.QuickView()->EmbeddedViewFilePathLeft, first);
    // F3, Shift+F3 and Ctrl+F (the file search) stay the window's; the
    // preview's find is reached through its menu.
    const QKeySequence windowKeys[] = {QKeySequence(Qt::Key_F3), QKeySequence(Qt::SHIFT | Qt::Key_F3),
                                       QKeySequence(Qt::CTRL | Qt::Key_F)};
    // Qt treats one shortcut on two active actions of a window as ambiguous and triggers neither,
    // so a preview action with such a key would block the window's own.
    for (const QKeySequence &key : windowKeys)
        for (const QAction *action : frame->findChildren<QAction *>())
            EXPECT_FALSE(action->shortcuts().contains(key)) << action->objectName().toStdString();
    EXPECT_NE(frame->findChild<QAction *>(QStringLiteral("SpTBXpopFind")), nullptr);

    Focus(gui, folder, QStringLiteral("second.txt"));
    gui.Action(QStringLiteral("ActQuickView"))->trigger();
    // Same pointer as before: the file is switched inside the existing preview.
    EXPECT_EQ(gui.QuickView()->PreviewIn(gui.PcRight->widget(1)), preview);
    EXPECT_EQ(preview->ShownFile(), second);
    EXPECT_EQ(GetListerManager().Count(), 0) << "the preview runs in this process";

    Focus(gui, folder, QStringLiteral(".."));
    // The parent row is not a file, so the earlier one stays shown.
    gui.Action(QStringLiteral("ActQuickView"))->trigger();
    EXPECT_EQ(preview->ShownFile(), second);

    gui.Action(QStringLiteral("ActEscape"))->trigger();
    EXPECT_EQ(gui.PcRight->currentIndex(), 0);
    // Escape also empties the preview, not just hides it, and the remembered path goes with it.
    EXPECT_EQ(preview->ShownFile(), QString());
    EXPECT_TRUE(gui.QuickView()->EmbeddedViewFilePathLeft.isEmpty());

    // The preview's own "Close window" does the same.
    Focus(gui, folder, QStringLiteral("first.cpp"));
    gui.Action(QStringLiteral("ActQuickView"))->trigger();
    ASSERT_EQ(gui.PcRight->currentIndex(), 1);
    frame->CloseAction()->trigger();
    EXPECT_EQ(gui.PcRight->currentIndex(), 0);
    EXPECT_EQ(preview->ShownFile(), QString());
}

// F3 starts one viewer process for the selected files.
TEST_F(QuickViewTest, ExternalViewerGetsTheSelection)
{
    const QString folder = makeDir(QStringLiteral("files"));
    const QString a = writeFile(QStringLiteral("files/a.txt"), "a\n");
    writeFile(QStringLiteral("files/b.txt"), "b\n");
    const QString c = writeFile(QStringLiteral("files/c.txt"), "c\n");
    TfrmMainGui &gui = open();
    Focus(gui, folder, QStringLiteral("b.txt"));
    // The focus is on b.txt while a.txt and c.txt are selected. The list expected below leaves b
    // out, so the selection goes before the focus.
    ControlerOf(gui.Frame21)->SetItemSelected(IndexOf(gui.Frame21, QStringLiteral("a.txt")), true);
    ControlerOf(gui.Frame21)->SetItemSelected(IndexOf(gui.Frame21, QStringLiteral("c.txt")), true);
    // The panel's last search that found something goes on in the viewer.
    FrameOf(gui.Frame21)->LastValidSearch = {QStringLiteral("needle"), true, false, false};
    gui.Action(QStringLiteral("ActQuickViewOut"))->trigger();
    ASSERT_EQ(GetListerManager().Count(), 1);
    EXPECT_EQ(GetListerManager().FileList(0), (QStringList{a, c}));
    // Three digits stand before the text. The flag set above is the first of its three, yet the 1
    // is in second place, so the digits do not follow the order of the initialiser.
    EXPECT_EQ(GetListerManager().SearchParams(), "010needle");

    // Closing the viewers also drops them from the manager's count.
    gui.Action(QStringLiteral("ActCloseAllViewers"))->trigger();
    EXPECT_EQ(GetListerManager().Count(), 0);
}

} // namespace
