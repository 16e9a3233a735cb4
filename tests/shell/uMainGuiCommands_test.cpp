/*
 * Drives the main window's commands through named actions and real key presses, then checks the
 * panels, the clipboard, the dialogs and the saved settings. CommandsTest opens the window on two
 * folders, waits until both are listed and gives the left panel the focus, which decides the side
 * many commands act on. Folders and files are therefore made before the window opens. Modal
 * dialogs block the command that opens them, so their answer is set up beforehand by a timer that
 * fires inside the dialog's own event loop. Filters, styles and the splitter percentage live in
 * process-wide variables of foundation.
 */
#include "MainWindowFixture.h"

#include "foundation/SynTaskDialogVNX.h"
#include "foundation/uSkinEngine.h"
#include "panels/QMCrumbBar.h"
#include "panels/frmDiskInfos.h"
#include "panels/frmFilter.h"
#include "panels/frmLVSyncsManager.h"
#include "fileops/frmDoArchive.h"
#include "fileops/frmUnArchive.h"
#include "fileops/uNonFSFolderList.h"
#include "panels/uFileOpInterfaces.h"
#include "panels/uFramePanelDrives.h"
#include "shell/uMainGuiCommands.h"
#include "shell/uToolLaunchers.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QScopeGuard>
#include <QCheckBox>
#include <QDir>
#include <QSignalSpy>
#include <QSplitter>
#include <QProcess>
#include <QProgressBar>
#include <QStorageInfo>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace shell;

// Pure arithmetic, checked without a window: a left width is a rounded share of both widths
// together, while a percentage read back from two widths is cut off.
TEST(PaneArrangementTest, WidthsRoundHalfToEvenAndPercentsDivide)
{
    const struct {
        int Left, Right, Percent, ExpectedLeft;
    } widths[] = {
        {301, 300, 50, 300}, {300, 303, 50, 302}, {500, 500, 20, 200}, {401, 400, 80, 641}, {0, 0, 50, 0},
    };
    for (const auto &c : widths)
        EXPECT_EQ(ArrangedLeftWidth(c.Left, c.Right, c.Percent), c.ExpectedLeft) << c.Left << "/" << c.Right;
    // 300 of 601 is 49.9%, which is cut to 49 and not rounded to 50.
    EXPECT_EQ(SplitterPercentOf(300, 301), 49);
    EXPECT_EQ(SplitterPercentOf(300, 300), 50);
    // Two panels without any width give 0 instead of a division by zero.
    EXPECT_EQ(SplitterPercentOf(0, 0), 0);
}

class CommandsTest : public MainWindowTest {
protected:
    // Opens the window with Left and Right in its panels, shows it and focuses the left one. Both
    // folders must exist by then. The checks are EXPECT because a fatal gtest assertion cannot be
    // used in a function that returns a value.
    TfrmMainGui &openOn(const QString &Left, const QString &Right)
    {
        TfrmMainGui &gui = open();
        gui.OpenPanelPaths({Left, Right});
        EXPECT_TRUE(listed());
        gui.show();
        gui.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&gui));
        // Tests that do not choose a panel themselves rely on this: their commands act on the left
        // side.
        focus(gui.Frame21);
        // Showing the window may read a panel again (the cover strip's list).
        EXPECT_TRUE(listed());
        return gui;
    }
    // Activates the window first, since a dialog may have taken the activation and a list in an
    // inactive window gets no keyboard focus. It returns once the window itself names Panel as the
    // focused one, which is what the commands go by.
    void focus(TPanelSlot *Panel)
    {
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        Panel->FocusList();
        EXPECT_TRUE(WaitUntil([&] { return window->FocusedPanel() == Panel; }));
    }
    // Panel must be a TFrame2Slot, the slot type that holds a file list; the cast gives null for
    // another type.
    static panels::TFrmLVControler *controlerOf(TPanelSlot *Panel)
    {
        return qobject_cast<TFrame2Slot *>(Panel)->Frame()->Controler();
    }
    // Makes the selection exactly Names: every row is set or cleared, so an empty list clears the
    // selection. Names that are not in the panel are ignored, and the focused item stays where it
    // was.
    static void select(TPanelSlot *Panel, const QStringList &Names)
    {
        panels::TFrmLVControler *controler = controlerOf(Panel);
        for (int i = 0; i < controler->Count(); ++i)
            controler->SetItemSelected(i, Names.contains(controler->ItemFileName(i, false)));
    }
    // Gives the names in the panel's row order, so tests that expect more than one name sort the
    // result before comparing.
    static QStringList selectedNames(TPanelSlot *Panel)
    {
        panels::TFrmLVControler *controler = controlerOf(Panel);
        QStringList names;
        for (int i = 0; i < controler->Count(); ++i)
            if (controler->GetItemSelected(i))
                names.append(controler->ItemFileName(i, false));
        return names;
    }
    static QString focusedName(TPanelSlot *Panel)
    {
        panels::TFrmLVControler *controler = controlerOf(Panel);
        return controler->ItemFileName(controler->GetFocusedItemIndex(), false);
    }
    void run(const char *Action) { window->Action(QLatin1String(Action))->trigger(); }
};

// Ctrl+6 opens Thumb Flow and closes it again, also while the strip has
// the keyboard; the panel is then in its details view.
TEST_F(CommandsTest, ThumbFlowsKeyOpensAndClosesTheStrip)
{
    // The left panel starts with its strip unless told otherwise.
    writeSettings("[LeftPane]\nThumbFlowLV1Visible=0\n");
    TfrmMainGui &gui = openOn(path(), path());
    ASSERT_FALSE(gui.Frame21->ThumbFlowShown());
    // The key goes to whatever widget has the focus at that moment, which is how the second press
    // comes from inside the strip. A failed assertion leaves only this lambda, not the test.
    const auto press = [&] {
        QWidget *focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        QTest::keyClick(focused, Qt::Key_6, Qt::ControlModifier);
    };
    press();
    ASSERT_TRUE(WaitUntil([&] { return gui.Frame21->ThumbFlowShown(); }));
    auto *frame = qobject_cast<TFrame2Slot *>(gui.Frame21)->Frame();
    // The strip's container is asked for the focus first, and the cover view inside it only if it
    // exists, so the test does not depend on that child.
    frame->dckAltView->setFocus();
    QWidget *strip = frame->dckAltView->findChild<QWidget *>(QStringLiteral("pnlCoverFlow"));
    if (strip) {
        strip->setFocusPolicy(Qt::StrongFocus);
        strip->setFocus();
    }
    // Lets the focus change be delivered before the second press looks for the focused widget.
    QCoreApplication::processEvents();
    press();
    EXPECT_TRUE(WaitUntil([&] { return !gui.Frame21->ThumbFlowShown(); }));
    EXPECT_EQ(gui.Frame21->GetViewMode(), vmReport);
    EXPECT_TRUE(gui.Action("ActReportL")->isChecked());
}

// No command takes the keys that switch to a text console under X, and the
// entries of the View menu can be told apart.
TEST_F(CommandsTest, NoKeysOfTheDesktopAndNoTwinMenuEntries)
{
    TfrmMainGui &gui = open();
    // Looks at every action below the window, including those in no menu, and at all their
    // shortcuts, against Ctrl+Alt with F1 up to F12.
    for (QAction *action : gui.findChildren<QAction *>())
        for (const QKeySequence &keys : action->shortcuts())
            for (int key = Qt::Key_F1; key <= Qt::Key_F12; ++key)
                EXPECT_NE(keys, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key(key))) << action->objectName().toStdString();
    EXPECT_EQ(gui.Action("ActShowHideTreeL")->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F1));
    EXPECT_EQ(gui.Action("ActShowHideTreeR")->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F2));
    QMenu *view = gui.menuBar()->findChild<QMenu *>(QStringLiteral("QMView1"));
    ASSERT_NE(view, nullptr);
    QStringList texts;
    // Separators have no text worth comparing and submenus are not commands, so both are left out.
    for (QAction *action : view->actions())
        if (!action->isSeparator() && !action->menu())
            texts << action->text();
    // A set drops duplicates, so the two sizes agree only if no text occurs twice; on failure the
    // whole list is printed.
    EXPECT_EQ(texts.size(), QSet<QString>(texts.begin(), texts.end()).size()) << texts.join(", ").toStdString();
}

// Each drives pane opens and closes by its Alt key and, where the desktop
// takes that one, by the same key with Shift.
TEST_F(CommandsTest, DrivesPanesAnswerTheirKeysWithAndWithoutShift)
{
    TfrmMainGui &gui = openOn(path(), path());
    focus(gui.Frame21);
    const struct {
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
        TPanelSlot *Panel;
    } cases[] = {
        {Qt::Key_F1, Qt::AltModifier, gui.Frame21},
        {Qt::Key_F1, Qt::AltModifier | Qt::ShiftModifier, gui.Frame21},
        {Qt::Key_F2, Qt::AltModifier, gui.Frame22},
        {Qt::Key_F2, Qt::AltModifier | Qt::ShiftModifier, gui.Frame22},
    };
    // Every row opens its pane and closes it again, so the next row, which may use the same pane,
    // starts from a closed one.
    for (const auto &c : cases) {
        SCOPED_TRACE(QKeySequence(c.Modifiers | c.Key).toString().toStdString());
        auto *frame = qobject_cast<TFrame2Slot *>(c.Panel)->Frame();
        ASSERT_FALSE(frame->DrivesPaneOpened());
        // The key opens the pane while a panel's list has the focus, and
        // closes it again from wherever the pane put the focus once its
        // buttons came (moving the focus out would close it by itself).
        for (const bool opened : {true, false}) {
            // The left list has the focus for the right pane's keys too: the key decides which
            // pane opens, not the focused side.
            if (opened)
                focus(gui.Frame21);
            QWidget *focused = QApplication::focusWidget();
            ASSERT_NE(focused, nullptr);
            QTest::keyClick(focused, c.Key, c.Modifiers);
            // Opening and closing need not be finished when the key press returns, hence the wait
            // for the state.
            EXPECT_TRUE(WaitUntil([&] { return frame->DrivesPaneOpened() == opened; }));
            const auto *drives = dynamic_cast<panels::TfrmPanelDrive2 *>(frame->FrmPanelDrive1);
            ASSERT_NE(drives, nullptr);
            // Without this wait the closing key could be sent before the buttons arrive and the
            // focus moves to them.
            if (opened)
                ASSERT_TRUE(WaitUntil([drives] { return !drives->Buttons().isEmpty(); }));
        }
    }
}

// Covers which items the copy commands take. The List variants use the selection and fall back to
// the focused item; the others take the focused item whatever is selected.
TEST_F(CommandsTest, NameListsEndEveryLineWithCrLfAndNeverListTheUpEntry)
{
    writeFile("left/a.txt");
    writeFile("left/b.txt");
    writeFile("left/c.txt");
    makeDir("right");
    TfrmMainGui &gui = openOn(pathOf("left"), pathOf("right"));
    panels::TFrmLVControler *left = controlerOf(gui.Frame21);
    // The focus stays on b.txt for the whole table, so b.txt in a result where it was not selected
    // comes from the focus.
    ASSERT_TRUE(left->SetFocusedByFileName("b.txt"));
    const QString folder = QDir::toNativeSeparators(pathOf("left"));

    // With a.txt and c.txt selected, ActCopyFileName still copies just "b.txt", with no line end.
    // With ".." and c.txt selected, the list holds c.txt alone, a name that is already short
    // enough for the 8.3 form.
    const struct {
        const char *Action;
        QStringList Selected;
        QString Expected;
    } cases[] = {
        {"ActCopyFileNameList", {}, "b.txt\r\n"},
        {"ActCopyFileNameList", {"a.txt", "b.txt", "c.txt"}, "a.txt\r\nb.txt\r\nc.txt\r\n"},
        {"ActCopyFileNameList83", {"..", "c.txt"}, "c.txt\r\n"},
        {"ActCopyFilePathList", {"a.txt", "c.txt"}, pathOf("left/a.txt") + "\r\n" + pathOf("left/c.txt") + "\r\n"},
        {"ActCopyFileDirList", {"a.txt"}, folder + "\r\n"},
        {"ActCopyFileName", {"a.txt", "c.txt"}, "b.txt"},
        {"ActCopyFilePath", {}, pathOf("left/b.txt")},
        {"ActCopyFileDir83", {}, folder},
    };
    for (const auto &c : cases) {
        select(gui.Frame21, c.Selected);
        // Emptied before each command, so one that copies nothing fails instead of passing on the
        // text of the row before.
        QGuiApplication::clipboard()->clear();
        run(c.Action);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.Expected) << c.Action << " " << c.Selected.join(',').toStdString();
    }
}

// On the ".." entry the command does not send the opposite panel to the parent: it shows the
// folder the left panel is in, with ".." focused there.
TEST_F(CommandsTest, OpenInOppositePaneOnTheUpEntryShowsTheFolderWithTheEntryPreselected)
{
    writeFile("left/sub/inner.txt");
    writeFile("right/r.txt");
    TfrmMainGui &gui = openOn(pathOf("left/sub"), pathOf("right"));
    panels::TFrmLVControler *left = controlerOf(gui.Frame21);
    ASSERT_TRUE(left->SetFocusedItem(0));
    // The rest of the first half means something only if row 0 really is the up entry.
    ASSERT_TRUE(left->ItemIsUpDirDotDot(0));

    run("ActOpenInOppositePaneL");
    ASSERT_TRUE(WaitUntil([&] { return !gui.PanelsFilling() && folderOf(gui.Frame22) == pathOf("left/sub"); }));
    EXPECT_TRUE(controlerOf(gui.Frame22)->ItemIsUpDirDotDot(controlerOf(gui.Frame22)->GetFocusedItemIndex()));
    EXPECT_EQ(folderOf(gui.Frame21), pathOf("left/sub")) << "the left panel did not go up";

    // On a folder the opposite panel opens it; the mirror command needs its
    // own side focused.
    gui.OpenPanelPaths({pathOf("left"), pathOf("right")});
    // The rows of the new folder must be there before "sub" can be focused by name.
    ASSERT_TRUE(listed());
    ASSERT_TRUE(left->SetFocusedByFileName("sub"));
    // The left side has the focus, so the right side's command leaves the left panel alone; the
    // left side's command then opens left/sub on the right.
    run("ActOpenInOppositePaneR");
    EXPECT_EQ(folderOf(gui.Frame21), pathOf("left"));
    run("ActOpenInOppositePaneL");
    EXPECT_TRUE(WaitUntil([&] { return folderOf(gui.Frame22) == pathOf("left/sub"); }));
}

namespace {

// Collects the disk dialogs on screen. topLevelWidgets() also gives hidden ones, such as a closed
// dialog that has not been deleted yet, so visibility is checked too.
QList<panels::TDiskInfos *> ShownDiskDialogs()
{
    QList<panels::TDiskInfos *> shown;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<panels::TDiskInfos *>(widget); dialog && dialog->isVisible())
            shown.append(dialog);
    return shown;
}

} // namespace

// The command and a click on a panel's disk gauge show the disk of the
// panel's folder; a place outside the file systems shows none.
TEST_F(CommandsTest, DiskPropertiesShowTheFileSystemOfThePanelsFolder)
{
    TfrmMainGui &gui = openOn(pathOf("."), pathOf("."));
    const QString root = QStorageInfo(path()).rootPath();
    // Both ways have to end in the same dialog, so they share the checks of the loop.
    const std::function<void()> asks[] = {
        [this] { run("ActDiskProperties"); },
        [&gui] {
            panels::TFrame2 *frame = qobject_cast<TFrame2Slot *>(gui.Frame21)->Frame();
            QTest::mouseClick(frame->pbDiskGauge, Qt::LeftButton);
        },
    };
    for (const auto &ask : asks) {
        ask();
        const QList<panels::TDiskInfos *> shown = ShownDiskDialogs();
        // Checked with no waiting: the dialog is up when the command returns and does not block
        // it.
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown.first()->DiskToAnalyse, root);
        shown.first()->close();
        // Carries out deletions that were put off until the event loop runs, so a closed dialog is
        // gone before the next way is tried.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    gui.Frame21->ChangePathToSpecialFolder(sfComputer);
    run("ActDiskProperties");
    EXPECT_TRUE(ShownDiskDialogs().isEmpty());
}

// The command without a side in its name acts on the focused panel. With the right one focused,
// its view, the checked state of ActReportLargeR and the stored StyleLV2 change, while the left
// view stays as it was.
TEST_F(CommandsTest, TheFocusedViewModeCommandsRunTheFocusedSidesOne)
{
    makeDir("d");
    TfrmMainGui &gui = openOn(pathOf("d"), pathOf("d"));
    focus(gui.Frame22);
    run("ActReportLarge");
    EXPECT_EQ(gui.Frame22->GetViewMode(), panels::vmReportLarge);
    EXPECT_TRUE(gui.Action("ActReportLargeR")->isChecked());
    EXPECT_EQ(foundation::StyleLV2, 1);
    EXPECT_EQ(gui.Frame21->GetViewMode(), panels::vmReport);
}

// After the swap the left panel shows "right" and the right panel shows "left". With the right
// side focused, ActLeftIsRight then gives the right panel the left one's folder, so both end on
// "right".
TEST_F(CommandsTest, PanesAreDuplicatedAndInverted)
{
    makeDir("left");
    makeDir("right");
    TfrmMainGui &gui = openOn(pathOf("left"), pathOf("right"));
    run("ActInvertLists");
    EXPECT_TRUE(WaitUntil([&] { return folderOf(gui.Frame21) == pathOf("right") && folderOf(gui.Frame22) == pathOf("left"); }));
    focus(gui.Frame22);
    run("ActLeftIsRight");
    EXPECT_TRUE(WaitUntil([&] { return folderOf(gui.Frame22) == pathOf("right"); }));
    EXPECT_EQ(folderOf(gui.Frame21), pathOf("right"));
}

// Alt+F5 and Alt+F6 open the pack and unpack dialogs on the focused
// panel's selection with the opposite panel's folder as destination, and
// what the user accepts lands there.
TEST_F(CommandsTest, PackAndUnpackHandTheFocusedSelectionToTheOppositePanel)
{
    writeFile("left/a.txt", "a");
    makeDir("right");
    // Needs the 7z program on the path. The archive holds a.txt alone, and the two -bs switches
    // keep the program's messages out of the test's output.
    ASSERT_EQ(QProcess::execute("7z", {"a", "-bso0", "-bsp0", pathOf("left/pack.zip"), pathOf("left/a.txt")}), 0);
    // The factory that lets panels treat archives as folders is registered for the whole process;
    // the guard below takes it back even if an assertion ends the test early.
    panels::RegisterNonFSFolderListClass([] { return std::make_unique<fileops::TNonFSArcFolderList>(); });
    const auto unregister = qScopeGuard([] { panels::RegisterNonFSFolderListClass({}); });
    TfrmMainGui &gui = openOn(pathOf("left"), pathOf("right"));
    // The poll writes into the test's destination: it goes with the owner,
    // declared after it, even when no dialog ever shows.
    const auto acceptWhenShown = [](const std::function<QString(QWidget *)> &DestinationOf, QString &Destination,
                                    QObject &Owner) {
        auto *poll = new QTimer(&Owner);
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, [poll, DestinationOf, &Destination] {
            // Gives null while no modal window is up or if it is not a dialog; the timer then
            // simply tries again.
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            // Stopped before Enter is sent: what follows the acceptance may run an event loop of
            // its own, in which the poll would fire again.
            poll->stop();
            poll->deleteLater();
            Destination = DestinationOf(dialog);
            // Enter, as the user accepts, so the dialog takes what it shows.
            QTest::keyClick(dialog, Qt::Key_Return);
        });
        poll->start();
    };
    // The wrong dialog gives a text instead of a path, so the comparison fails with the reason in
    // its message.
    const auto packDestination = [](QWidget *Dialog) {
        auto *pack = dynamic_cast<fileops::TformCreateArchive *>(Dialog);
        return pack ? pack->DstPath() : QStringLiteral("not the pack dialog");
    };
    const auto unpackDestination = [](QWidget *Dialog) {
        auto *unpack = dynamic_cast<fileops::TformExtractArchive *>(Dialog);
        return unpack ? unpack->DstPath() : QStringLiteral("not the unpack dialog");
    };
    EXPECT_EQ(gui.Action(QStringLiteral("actCreateArchive"))->shortcut(), QKeySequence(Qt::ALT | Qt::Key_F5));
    EXPECT_EQ(gui.Action(QStringLiteral("actUnArchive"))->shortcut(), QKeySequence(Qt::ALT | Qt::Key_F6));

    focus(gui.Frame21);
    select(gui.Frame21, {"a.txt"});
    QString destination;
    QObject pollOwner;
    // Set up before the key press, because that call returns only after the dialog has closed. By
    // then destination has been filled in.
    acceptWhenShown(packDestination, destination, pollOwner);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5, Qt::AltModifier);
    EXPECT_EQ(QDir::cleanPath(destination).toStdString(), pathOf("right").toStdString());
    // The archive is written after the dialog has closed, hence the long wait. The pattern leaves
    // the file type open, as the dialog chooses it.
    EXPECT_TRUE(WaitUntil([&] { return !QDir(pathOf("right")).entryList({"a.*"}, QDir::Files).isEmpty(); }, 20000))
        << "the archive made in the opposite panel's folder";

    // The dialog took the focus away, and Alt+F6 acts on the focused panel.
    focus(gui.Frame21);
    select(gui.Frame21, {"pack.zip"});
    acceptWhenShown(unpackDestination, destination, pollOwner);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6, Qt::AltModifier);
    EXPECT_EQ(QDir::cleanPath(destination).toStdString(), pathOf("right").toStdString());
    // Both layouts count: the file directly in the destination or in a folder named after the
    // archive.
    EXPECT_TRUE(WaitUntil(
        [&] { return QFile::exists(pathOf("right/a.txt")) || QFile::exists(pathOf("right/pack/a.txt")); }, 20000))
        << "the archive's content unpacked in the opposite panel's folder";
}

// Follows the splitter through the arrangement commands. The sum of both sides must stay the same
// whatever the proportion, and SplitterPercent must follow each change, since that is the value
// that is kept.
TEST_F(CommandsTest, ArrangementsSetTheLeftWidthAndTheSavedProportion)
{
    makeDir("d");
    TfrmMainGui &gui = openOn(pathOf("d"), pathOf("d"));
    gui.resize(1200, 700);
    QCoreApplication::processEvents();
    // Adds the two panels only, without the handle between them, so the sum can be passed on as
    // the width to divide.
    const auto total = [&] { return gui.SpTBXMainPanel->sizes()[0] + gui.SpTBXMainPanel->sizes()[1]; };
    const int sum = total();
    run("act20_80");
    EXPECT_EQ(gui.SpTBXMainPanel->sizes()[0], ArrangedLeftWidth(sum, 0, 20));
    EXPECT_EQ(foundation::SplitterPercent, 20);
    run("act50_50");
    EXPECT_EQ(gui.SpTBXMainPanel->sizes()[0], ArrangedLeftWidth(sum, 0, 50));
    EXPECT_EQ(foundation::SplitterPercent, 50);
    run("actMaximizeLeft");
    // Maximizing stops at the other side's minimum, which is the larger of its size hint and its
    // explicit minimum width.
    EXPECT_EQ(gui.SpTBXMainPanel->sizes()[1], qMax(gui.PcRight->minimumSizeHint().width(), gui.PcRight->minimumWidth()));
    // No fixed percentage belongs to this arrangement, so the stored one is worked out from the
    // widths it ended with.
    EXPECT_EQ(foundation::SplitterPercent, SplitterPercentOf(gui.SpTBXMainPanel->sizes()[0], gui.SpTBXMainPanel->sizes()[1]));
    run("actEqualizeBothPanels");
    // An odd sum cannot be halved in whole pixels: 1201 would give 600 and 601.
    EXPECT_LE(std::abs(gui.SpTBXMainPanel->sizes()[0] - gui.SpTBXMainPanel->sizes()[1]), 1);
    EXPECT_EQ(total(), sum);

    // A hidden sheet, however wide its content (a search or a quick view
    // once shown there), holds its side no wider than the sheet shown.
    auto *wide = new QWidget;
    // Half the window's width is more than the left side may keep when the right one is maximized.
    // The widget goes into sheet 1 while sheet 0 is the current one, so it must not count.
    wide->setMinimumWidth(gui.width() / 2);
    gui.PCLeft->widget(1)->layout()->addWidget(wide);
    ASSERT_EQ(gui.PCLeft->currentIndex(), 0);
    run("actMaximizeRight");
    EXPECT_LT(gui.SpTBXMainPanel->sizes()[0], wide->minimumWidth());
    EXPECT_EQ(total(), sum);
}

// Follows the choice of the two items to compare: two or more selected in the focused panel are a
// pair by themselves, otherwise each side gives one. The focused panel is passed first, and the
// last argument is true when that is the right one.
TEST_F(CommandsTest, ComparisonPairsFollowTheSelectionsAndTheSides)
{
    writeFile("left/f.txt");
    writeFile("left/g.txt");
    makeDir("left/folder");
    writeFile("right/a.txt");
    writeFile("right/f.txt");
    writeFile("right/z.txt");
    TfrmMainGui &gui = openOn(pathOf("left"), pathOf("right"));
    ASSERT_TRUE(controlerOf(gui.Frame21)->SetFocusedByFileName("f.txt"));
    // Put on another file than f.txt, so that the focus found on f.txt below proves the lookup
    // moved it.
    ASSERT_TRUE(controlerOf(gui.Frame22)->SetFocusedByFileName("z.txt"));

    // Nothing selected: the right panel finds the left file's name.
    std::optional<TComparisonPair> pair = ChooseComparisonPair(gui.Frame21, gui.Frame22, false);
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->first.Path, pathOf("left/f.txt"));
    EXPECT_EQ(pair->second.Path, pathOf("right/f.txt"));
    EXPECT_EQ(focusedName(gui.Frame22), "f.txt");

    // Three selected in the focused right panel: the first two, not swapped.
    select(gui.Frame22, {"a.txt", "f.txt", "z.txt"});
    pair = ChooseComparisonPair(gui.Frame22, gui.Frame21, true);
    EXPECT_EQ(pair->first.Path, pathOf("right/a.txt"));
    EXPECT_EQ(pair->second.Path, pathOf("right/f.txt"));

    // One selected on the right only, the focus on the right side: the left
    // has no such name and gives its focused item; left first.
    select(gui.Frame22, {"a.txt"});
    // The right panel has no g.txt and the left no a.txt, so the name lookup has to fail and the
    // focused g.txt is taken. Although the right panel is passed first, the left item comes first
    // in the pair.
    ASSERT_TRUE(controlerOf(gui.Frame21)->SetFocusedByFileName("g.txt"));
    pair = ChooseComparisonPair(gui.Frame22, gui.Frame21, true);
    EXPECT_EQ(pair->first.Path, pathOf("left/g.txt"));
    EXPECT_EQ(pair->second.Path, pathOf("right/a.txt"));
    EXPECT_EQ(focusedName(gui.Frame21), "g.txt") << "the failed lookup put the focus back";

    // A folder and a file are refused with a message; nothing starts.
    select(gui.Frame22, {});
    select(gui.Frame21, {"folder", "f.txt"});
    // Points the launcher at a program that does not exist, so no comparison tool could start even
    // if the command went on.
    LauncherExecutable = pathOf("no-such-program");
    // Must exist before the command runs, because the question is asked while run() is still busy.
    foundation::TScriptedTaskDialogAnswers answers;
    run("actDiff");
    ASSERT_EQ(answers.Questions().size(), 1);
    EXPECT_EQ(answers.Questions()[0].Dialog.Content, "You cannot compare a file with a folder");
    // The variable outlives the test, so it is emptied for the next one.
    LauncherExecutable.clear();
}

// The dialog is modal: its answer is given once it shows.
class FilterCommandsTest : public CommandsTest {
protected:
    // Call this before the command that opens the dialog. The command blocks while the dialog is
    // up; a timer waits for it, lets Fill set the fields and then closes it with OK or Cancel,
    // after which the command goes on. Each call answers one dialog, and other modal windows are
    // left alone.
    void answerFilterDialog(const std::function<void(panels::TfrmFilterSettings &)> &Fill, bool Ok)
    {
        auto *poll = new QTimer;
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, [poll, Fill, Ok] {
            auto *dialog = qobject_cast<panels::TfrmFilterSettings *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            // Stopped before the fields are filled, so one dialog is never answered twice.
            poll->stop();
            poll->deleteLater();
            Fill(*dialog);
            Ok ? dialog->accept() : dialog->reject();
        });
        poll->start();
    }
};

// Each side has its own set of filter variables, ending in LV1 for the left and LV2 for the right.
// The left ones get values of their own first, so a command that wrote to the wrong side would be
// noticed.
TEST_F(FilterCommandsTest, TheFilterOfOneSideIsStoredForThatSideOnly)
{
    writeFile("left/a.txt");
    writeFile("right/b.txt");
    TfrmMainGui &gui = openOn(pathOf("left"), pathOf("right"));
    foundation::CurrentFilterNameLV1 = "*.keep";
    foundation::CurrentFilterAttributesLV1 = 1;
    foundation::ApplyFilterFNLV1 = false;
    foundation::FilterHistory = {"*.doc", "*.txt", "*.png"};
    focus(gui.Frame22);

    answerFilterDialog([](panels::TfrmFilterSettings &Dialog) {
        EXPECT_EQ(Dialog.windowTitle(), "Filter settings");
        Dialog.TntChkFileName->setChecked(true);
        // The blanks in front are deliberate: the mask is stored without them.
        Dialog.TntEdFilterName->setEditText("  *.txt");
        Dialog.TntChkAttrs->setChecked(true);
        Dialog.TntChkHidden->setChecked(true);
        Dialog.TntChkArchive->setChecked(true);
    }, true);
    run("actFilterSetting");
    // The attributes are added up as bits: hidden is 2 and archive is 32, together 34.
    EXPECT_EQ(foundation::CurrentFilterAttributesLV2, 34);
    EXPECT_TRUE(foundation::ApplyFilterAttributesLV2);
    EXPECT_EQ(foundation::CurrentFilterNameLV2, "*.txt");
    // A mask that is already in the history moves to the front and is not listed twice.
    EXPECT_EQ(foundation::FilterHistory, (QStringList{"*.txt", "*.doc", "*.png"}));
    EXPECT_EQ(foundation::CurrentFilterNameLV1, "*.keep");
    EXPECT_EQ(foundation::CurrentFilterAttributesLV1, 1);
    EXPECT_FALSE(foundation::ApplyFilterFNLV1);
    EXPECT_TRUE(controlerOf(gui.Frame22)->FilterAttrs().bFilterOnFN);
    EXPECT_FALSE(controlerOf(gui.Frame21)->FilterAttrs().bFilterOnFN);

    // The left panel's dialog shows the left pane's filter; Cancel keeps all.
    focus(gui.Frame21);
    // The fields are changed and the dialog is then cancelled, so neither the stored mask nor the
    // history may show "*.new".
    answerFilterDialog([](panels::TfrmFilterSettings &Dialog) {
        EXPECT_EQ(Dialog.TntEdFilterName->currentText(), "*.keep");
        EXPECT_FALSE(Dialog.TntChkFileName->isChecked());
        Dialog.TntChkFileName->setChecked(true);
        Dialog.TntEdFilterName->setEditText("*.new");
    }, false);
    run("actFilterSetting");
    EXPECT_EQ(foundation::CurrentFilterNameLV1, "*.keep");
    EXPECT_EQ(foundation::FilterHistory, (QStringList{"*.txt", "*.doc", "*.png"}));

    // Saved per side.
    const auto settings = closeAndReadSettings();
    EXPECT_EQ(settings->ReadInteger("RightPane", "CurrentFilterAttributesLV2", 0), 34);
    EXPECT_EQ(settings->ReadString("RightPane", "CurrentFilterNameLV2", ""), "*.txt");
    EXPECT_EQ(settings->ReadString("LeftPane", "CurrentFilterNameLV1", ""), "*.keep");
}

// The mask must fit the whole name, whatever its case: two.TXT matches *.txt and four.txt.bak does
// not. The folder named folder.txt stays unselected although its name fits.
TEST_F(FilterCommandsTest, SelectionByFilterSelectsExactlyTheMatchingItems)
{
    for (const char *name : {"one.txt", "two.TXT", "three.doc", "four.txt.bak"})
        writeFile(QStringLiteral("left/") + name);
    makeDir("left/folder.txt");
    TfrmMainGui &gui = openOn(pathOf("left"), pathOf("left"));
    // Gives an answer that clears the dialog before it sets the mask, so that conditions left from
    // an earlier use cannot narrow the match.
    const auto byMask = [](const QString &Mask) {
        return [Mask](panels::TfrmFilterSettings &Dialog) {
            Dialog.btnClearClick();
            Dialog.TntEdFilterName->setEditText(Mask);
        };
    };
    answerFilterDialog(byMask("*.txt"), true);
    run("actFilterSelection");
    QStringList selected = selectedNames(gui.Frame21);
    selected.sort();
    EXPECT_EQ(selected, (QStringList{"one.txt", "two.TXT"}));

    // Deselecting takes away only what matches: one.txt goes and two.TXT stays selected.
    answerFilterDialog(byMask("one*"), true);
    run("actFilterDeselection");
    EXPECT_EQ(selectedNames(gui.Frame21), QStringList{"two.TXT"});
}

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget *Widget) { Widget->installEventFilter(this); }
    int Count = 0;

protected:
    // Returns false so that the widget still gets the event and paints as usual.
    bool eventFilter(QObject *, QEvent *Event) override
    {
        if (Event->type() == QEvent::Paint)
            ++Count;
        return false;
    }
};

// What F5 acts on is what the user sees: every change of the selection, by
// key, menu or mask, repaints the rows and the status line at once.
TEST_F(FilterCommandsTest, EverySelectionChangeShowsInTheRowsAndTheStatusAtOnce)
{
    for (const char *name : {"a.txt", "b.txt", "c.doc"})
        writeFile(QStringLiteral("left/") + name);
    makeDir("left/sub");
    TfrmMainGui &gui = openOn(pathOf("left"), pathOf("left"));
    panels::TFrame2 *frame = qobject_cast<TFrame2Slot *>(gui.Frame21)->Frame();
    // A scrolling view paints its rows on its viewport, so that is the widget whose paint events
    // count.
    QWidget *rows = frame->frmLVSyncsManager1->CurrentListView()->viewport();
    const auto press = [](QKeyCombination Keys) {
        QWidget *focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        QTest::keyClick(focused, Keys.key(), Keys.keyboardModifiers());
    };
    // Hands the key straight to the focused widget. QTest::keyClick would try the shortcuts first,
    // and this case is about the list handling the key itself.
    const auto pressPastShortcuts = [](Qt::Key Key, const char *Text) {
        QKeyEvent event(QEvent::KeyPress, Key, Qt::KeypadModifier, QString::fromLatin1(Text));
        QApplication::sendEvent(QApplication::focusWidget(), &event);
    };
    // Returns the action to run later: it sets up the dialog's answer and then presses the key.
    // Mask and Keys are copied because the arguments no longer exist when the table's row is run.
    const auto byMask = [this, press](const QString &Mask, QKeyCombination Keys) {
        return [this, press, Mask, Keys] {
            answerFilterDialog([Mask](panels::TfrmFilterSettings &Dialog) {
                Dialog.btnClearClick();
                Dialog.TntEdFilterName->setEditText(Mask);
            }, true);
            press(Keys);
        };
    };
    const struct {
        const char *What;
        QStringList Before;
        std::function<void()> Change;
        QStringList After;
    } cases[] = {
        {"Ctrl+Alt+A", {"a.txt", "sub"}, [&] { press(Qt::CTRL | Qt::ALT | Qt::Key_A); }, {}},
        {"Ctrl+I", {"a.txt"}, [&] { press(Qt::CTRL | Qt::Key_I); }, {"b.txt", "c.doc", "sub"}},
        {"Num*", {"a.txt", "c.doc"}, [&] { press(Qt::KeypadModifier | Qt::Key_Asterisk); }, {"b.txt", "sub"}},
        // X11's key map drops the pad flag before shortcuts are matched: the
        // key press itself reaches the focused list.
        {"Num* the shortcuts missed", {"a.txt", "c.doc"}, [&] { pressPastShortcuts(Qt::Key_Asterisk, "*"); },
         {"b.txt", "sub"}},
        {"menu Deselect all", {"b.txt"}, [&] { gui.Action("ActDeselAll")->trigger(); }, {}},
        {"Num+ by mask", {"sub"}, byMask("*.txt", Qt::KeypadModifier | Qt::Key_Plus), {"a.txt", "b.txt", "sub"}},
        {"Num- by mask", {"a.txt", "c.doc"}, byMask("*.doc", Qt::KeypadModifier | Qt::Key_Minus), {"a.txt"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        // The window manager gives the window back its activation after a
        // dialog; the offscreen platform does not.
        gui.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&gui));
        select(gui.Frame21, c.Before);
        // Brings the status line and the rows in step with the new selection and uses up the
        // pending paint events, so that what is counted below comes from the change alone.
        frame->SetAppHintToSelectionState();
        frame->frmLVSyncsManager1->RepaintAll();
        QCoreApplication::processEvents();
        PaintCounter painted(rows);
        c.Change();
        // A single round of events and no waiting: the change has to show at once, not after some
        // delay.
        QCoreApplication::processEvents();
        QStringList selected = selectedNames(gui.Frame21);
        selected.sort();
        EXPECT_EQ(selected, c.After);
        // One item has its own wording; zero takes the plural, "0 items selected". The label may
        // go on after that, so only its start is compared.
        const QString counted = c.After.size() == 1 ? QStringLiteral("1 item selected") : QString::number(c.After.size()) + QStringLiteral(" items selected");
        EXPECT_TRUE(frame->stbLbl2->text().startsWith(counted))
            << frame->stbLbl2->text().toStdString();
        EXPECT_GT(painted.Count, 0) << "the rows were not repainted";
    }
    // The menu names the pad's keys as users know them, not "Num++".
    EXPECT_TRUE(gui.Action("actFilterSelection")->text().endsWith(QStringLiteral("\tNum +")));
    EXPECT_TRUE(gui.Action("actFilterDeselection")->text().endsWith(QStringLiteral("\tNum -")));
}

// The window's commands on the focused panel: typing a location, the disk
// properties of its file system; the immersive switch is saved at once.
TEST_F(CommandsTest, WindowCommandsReachTheFocusedPanel)
{
    makeDir("left");
    makeDir("right");
    TfrmMainGui &gui = openOn(pathOf("left"), pathOf("right"));
    const auto crumbOf = [](TPanelSlot *Panel) {
        return qobject_cast<TFrame2Slot *>(Panel)->Frame()->findChild<panels::TQMCrumbBar *>();
    };
    focus(gui.Frame22);
    run("ActDiskProperties");
    panels::TDiskInfos *disk = nullptr;
    // The wait leaves the visible dialog in disk, which is read after it.
    ASSERT_TRUE(WaitUntil([&] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if ((disk = qobject_cast<panels::TDiskInfos *>(top)) && disk->isVisible())
                return true;
        return false;
    }));
    EXPECT_EQ(disk->DiskToAnalyse, QStorageInfo(pathOf("right")).rootPath());
    disk->close();

    focus(gui.Frame21);
    run("ActEditPath");
    EXPECT_TRUE(crumbOf(gui.Frame21)->Editing());
    EXPECT_FALSE(crumbOf(gui.Frame22)->Editing());

    QAction *immersive = gui.Action("ActImmersiveTheme");
    // Gives the switch a known start. setChecked() does not send triggered(), and the spy is made
    // only afterwards, so the one change counted comes from trigger(), which turns the switch off.
    immersive->setChecked(true);
    QSignalSpy skinChanged(&foundation::SkinManager(), &foundation::TSkinManager::SkinChanged);
    immersive->trigger();
    EXPECT_FALSE(foundation::ImmersiveSkin);
    EXPECT_EQ(skinChanged.count(), 1);
    // Read from the file while the window is still open, with the opposite of the expected value
    // as default, so a key that was never written fails the check.
    EXPECT_FALSE(foundation::TMemIniFile(foundation::IniFilePath).ReadBool("Colors", "ImmersiveSkin", true));
    immersive->trigger();
    EXPECT_TRUE(foundation::TMemIniFile(foundation::IniFilePath).ReadBool("Colors", "ImmersiveSkin", false));
}
