/*
 * Tests the main window as a whole: start folders, settings, languages, skins, the tray, command
 * lines, menus and the work in its two panels. A test usually writes a settings file, opens the
 * window with open(), acts on it, and closes it with closeAndReadSettings() to see what was
 * stored. Listing folders and reading their facts happens in the background, so listed() or
 * WaitUntil comes between an action and a look at the rows. Frame21 is the left panel and Frame22
 * the right one. Language, skin, portable mode and tray state outlive a window, so tests that
 * change them put them back where later ones could notice.
 */
#include "shell/frmMainGui.h"
#include "shell/uSearchTabs.h"

#include "foundation/libFileFolderFcts.h"
#include "foundation/libShellFileFcts.h"
#include "foundation/libShellNew.h"
#include "foundation/uSkinColors.h"
#include "foundation/uSkinEngine.h"
#include "platform/FileNameCodec.h"
#include "platform/MountTableWatcher.h"
#include "platform/RawFile.h"
#include "shell/MainWindowFixture.h"
#include "shell/UHandleNonCMDParams.h"
#include "foundation/uLanguageManager.h"
#include "shell/uQMApplication.h"
#include "shell/uWindowCommands.h"

#include "panels/frmLVAltCoverFlow.h"
#include "panels/frmLVSyncsManager.h"
#include "panels/frmSearchFS.h"
#include "panels/uLVItemModel.h"
#include "panels/unitFlyingCow.h"
#include "support/EventWait.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>

#include <stdexcept>

#include <sys/stat.h>

using namespace shell;

// Switch pairs are read from the front, without regard to case, until something else turns up: in
// "prog x -QMLeft /a" the x ends the reading at once. A switch without a value is ignored. Two
// pairs are read at most, and the later one wins, so "/a" then "/b" for the left gives "/b", while
// a third pair has no effect.
TEST(PanelPathsFromArguments, OnlyLeadingSwitchPairsCount)
{
    const struct {
        QString commandLine;
        QString left;
        QString right;
    } cases[] = {
        {R"(prog -QMRight "/tmp/a b" -QMLeft /)", "/", "/tmp/a b"},
        {"prog x -QMLeft /a", "", ""},
        {"prog -qmleft /a", "/a", ""},
        {"prog -QMLeft", "", ""},
        {"prog -QMLeft /a -QMLeft /b", "/b", ""},
        {"prog -QMLeft /a -QMRight", "/a", ""},
        {"prog -QMLeft /a x /b -QMRight /c", "/a", ""},
        {"prog -QMLeft /a -QMRight /b -QMLeft /c", "/a", "/b"},
    };
    for (const auto &c : cases) {
        const TPanelPaths paths = PanelPathsFromArguments(ParamsOf(c.commandLine));
        EXPECT_EQ(paths.Left, c.left) << c.commandLine.toStdString();
        EXPECT_EQ(paths.Right, c.right) << c.commandLine.toStdString();
    }
}

// The value of AllWaysSameDirLV1 decides the start folder: -1 takes the folder saved at the last
// close, 0 the fixed one from AllWaysDirLV1, and 1 the desktop.
TEST_F(MainWindowTest, StartFoldersComeFromTheSavedSettings)
{
    const QString parent = makeDir("saved");
    const QString removed = makeDir("saved/removed");
    // The id list has to be taken while the folder still exists. With the folder removed
    // afterwards, the saved text names a missing place, and the window must start in the nearest
    // parent that is left.
    const platform::UniqueIDList removedList(foundation::PathToPIDL(removed));
    const QByteArray removedText = foundation::PIDLToString(removedList.get());
    QDir().rmdir(removed);
    const QString fixed = makeDir("fixed");
    const struct {
        QByteArray leftPane;
        QByteArray chemin;
        QString folder; // empty: the desktop
    } cases[] = {
        {"AllWaysSameDirLV1=-1", removedText, parent},
        {"AllWaysSameDirLV1=-1", "#4#0#65", QString()}, // damaged text
        {"AllWaysSameDirLV1=-1", "", QString()},
        {"AllWaysSameDirLV1=0\nAllWaysDirLV1=" + fixed.toUtf8(), removedText, fixed},
        {"AllWaysSameDirLV1=1", removedText, QString()},
    };
    for (const auto &c : cases) {
        writeSettings("[RootPaths]\nCheminLV1-1=" + c.chemin + "\n[LeftPane]\n" + c.leftPane + "\n");
        TfrmMainGui &gui = open();
        // The desktop is the root of the shell's tree and has an empty id list, so there is no
        // path to compare.
        if (c.folder.isEmpty())
            EXPECT_TRUE(platform::ILIsEmpty(gui.Frame21->GetFullPIDL())) << c.leftPane.toStdString();
        else
            EXPECT_EQ(folderOf(gui.Frame21), c.folder) << c.leftPane.toStdString();
        // Ends this window before the next case writes its settings; otherwise open() would find
        // the old window still there.
        window.reset();
    }
}

// Follows values from the file into the window and back. Style 7 is outside the range and becomes
// the report view. The column order is damaged twice, with an x and without its eighth column, and
// comes out as the complete order 32104567. What is saved at close is the repaired value, not the
// text read.
TEST_F(MainWindowTest, SettingsAreAppliedAndCollectedAgain)
{
    writeSettings("[LeftPane]\nStyleLV1=7\nColOrderLV1=3210x56\nColumnsWidthLV1=300;26;91;120;120;120;120;51;\n"
                  "TreeVisibleLV1=1\nSortOnLV1=2\nSortOrderLV1=0\n"
                  "[RightPane]\nStyleLV2=7\n"
                  "[General]\nSplitterPercent=30\nWinLeft=10\nWinTop=20\nWinWidth=900\nWinHeight=600\nWinMaximized=0\n");
    TfrmMainGui &gui = open();
    EXPECT_EQ(gui.Frame21->GetViewMode(), vmReport);
    EXPECT_EQ(gui.Frame22->GetViewMode(), vmReport) << "the right side gets the same range check";
    EXPECT_EQ(gui.Frame21->GetColumnOrderAsString(), "32104567");
    gui.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&gui));
    // The settings ask for 900 x 600; the resize shows that the 30 percent split holds for another
    // width and that the new size is saved.
    gui.resize(1200, 700);
    QCoreApplication::processEvents();
    const int left = gui.PCLeft->width();
    const int right = gui.PcRight->width();
    // The share is measured without the splitter handle, hence the tolerance of one percent.
    EXPECT_NEAR(left * 100.0 / (left + right), 30.0, 1.0);
    // Maximised last, so that the size on the screen at close differs from the restored size to be
    // saved.
    gui.showMaximized();
    QCoreApplication::processEvents();

    // The defaults given to the reads below differ from the expected values, so a key that was not
    // written fails the test.
    const auto saved = closeAndReadSettings();
    EXPECT_EQ(saved->ReadInteger("LeftPane", "StyleLV1", -1), 0);
    EXPECT_EQ(saved->ReadInteger("RightPane", "StyleLV2", -1), 0);
    EXPECT_EQ(saved->ReadString("LeftPane", "ColOrderLV1", ""), "32104567");
    EXPECT_EQ(saved->ReadString("LeftPane", "ColumnsWidthLV1", ""), "300;26;91;120;120;120;120;51;");
    EXPECT_TRUE(saved->ReadBool("LeftPane", "TreeVisibleLV1", false));
    EXPECT_EQ(saved->ReadInteger("LeftPane", "SortOnLV1", -1), 2);
    EXPECT_FALSE(saved->ReadBool("LeftPane", "SortOrderLV1", true));
    EXPECT_EQ(saved->ReadInteger("General", "SplitterPercent", -1), 30);
    EXPECT_TRUE(saved->ReadBool("General", "WinMaximized", false));
    EXPECT_EQ(saved->ReadInteger("General", "WinWidth", -1), 1200) << "the restored size, not the maximised one";
    EXPECT_EQ(saved->ReadInteger("General", "WinHeight", -1), 700);
}

// Closing through the window manager destroys the native window before the
// main window is destroyed and saves: the placement must survive that.
TEST_F(MainWindowTest, PlacementIsSavedWhenTheWindowManagerClosesTheWindow)
{
    // The window starts maximised from its settings and is then restored and resized, so neither
    // the old size nor the old state can pass for the new one.
    const struct {
        const char *name;
        bool maximisedAtClose;
    } cases[] = {{"un-maximised", false}, {"maximised", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeSettings("[General]\nWinLeft=10\nWinTop=20\nWinWidth=900\nWinHeight=600\nWinMaximized=1\n");
        TfrmMainGui &gui = open();
        gui.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&gui));
        gui.showNormal();
        gui.resize(1000, 640);
        QCoreApplication::processEvents();
        if (c.maximisedAtClose) {
            gui.showMaximized();
            QCoreApplication::processEvents();
        }
        // Closes the native window, not the widget, which is the path a window manager's close
        // request takes.
        gui.windowHandle()->close();
        ASSERT_FALSE(gui.testAttribute(Qt::WA_WState_Created)) << "the native window is gone, as under a window manager";
        const auto saved = closeAndReadSettings();
        // The default is the opposite of the expected state, so a missing key cannot pass.
        EXPECT_EQ(saved->ReadBool("General", "WinMaximized", !c.maximisedAtClose), c.maximisedAtClose);
        EXPECT_EQ(saved->ReadInteger("General", "WinWidth", -1), 1000) << "the restored size";
        EXPECT_EQ(saved->ReadInteger("General", "WinHeight", -1), 640);
    }
}

TEST_F(MainWindowTest, AnUnreadableSettingsFileIsNotOverwritten)
{
    // A folder where the file should be cannot be read.
    makeDir("Ini/Quillenmark.ini");
    TfrmMainGui &gui = open();
    EXPECT_TRUE(gui.Memo1->toPlainText().contains("could not be read"));
    // Destroying the window saves the settings; the folder must still stand in the file's place
    // afterwards.
    window.reset();
    EXPECT_TRUE(QFileInfo(foundation::IniFilePath).isDir());
}

TEST_F(MainWindowTest, OppositePanelFollowsTheFocusAndSearchSheets)
{
    TfrmMainGui &gui = open();
    EXPECT_EQ(gui.GetOppositePanel(), gui.Frame22) << "without focus the left panel counts as focused";
    EXPECT_EQ(gui.FocusedPanel(), gui.Frame21);

    gui.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&gui));
    gui.activateWindow();
    // Focus changes are delivered through the event loop, so events are processed before the
    // focused panel is asked for.
    gui.Frame22->FocusList();
    QCoreApplication::processEvents();
    EXPECT_EQ(gui.FocusedPanel(), gui.Frame22);
    EXPECT_EQ(gui.GetOppositePanel(), gui.Frame21);

    auto *search = new QWidget;
    // The sheet is recognised as a search by this object name: the name of the tab widget followed
    // by "_QMSearch".
    search->setObjectName("PCLeft_QMSearch");
    gui.PCLeft->addTab(search, "Search");
    gui.PCLeft->setCurrentWidget(search);
    EXPECT_EQ(gui.GetOppositePanel(), nullptr) << "a search sheet without results panel";
    // Placed inside the sheet, so the opposite panel is now the one with the results. Until then
    // there is none, and callers have to cope with null.
    auto *results = new TFrame2Slot("Frame23", &gui, search);
    EXPECT_EQ(gui.GetOppositePanel(), results);
}

// Destroying the window's children moves the focus out of a panel; the
// window's own focus handling must be gone by then (a debug build asserts,
// a sanitizer build reports the call on a destroyed window).
TEST_F(MainWindowTest, ClosingWithAFocusedPanelReachesNoSlotOfTheDestroyedWindow)
{
    TfrmMainGui &gui = open();
    gui.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&gui));
    gui.activateWindow();
    gui.Frame22->FocusList();
    QCoreApplication::processEvents();
    ASSERT_EQ(gui.FocusedPanel(), gui.Frame22);
    QWidget *focused = QApplication::focusWidget();
    // Without a focused widget the case would not arise: nothing could lose the focus on closing.
    ASSERT_NE(focused, nullptr);
    int focusChanges = 0;
    // Counts changes at the application, which outlives the window. The connection has no receiver
    // object to end it and refers to a local variable, so it is cut by hand below.
    const QMetaObject::Connection counter =
        QObject::connect(qApp, &QApplication::focusChanged, [&] { ++focusChanges; });
    window.reset();
    QObject::disconnect(counter);
    // Proves that the focus did move during the destruction; otherwise the test would pass without
    // testing anything.
    EXPECT_GT(focusChanges, 0) << "the focus left the destroyed panel";
}

// Plain keys such as Backspace belong to an edit box while one is in use, so the window takes away
// its shortcuts when a panel starts a file operation or loses the focus and gives them back
// afterwards.
TEST_F(MainWindowTest, PanelNotificationsSwitchShortcutsAndDragState)
{
    TfrmMainGui &gui = open();
    QAction *upDir = gui.Action("ActGoUpDir");
    ASSERT_NE(upDir, nullptr);
    EXPECT_EQ(upDir->shortcut(), QKeySequence(Qt::Key_Backspace));
    const struct {
        TPropertyChanged kind;
        bool value;
        bool shortcuts;
    } cases[] = {
        {pcFileOperation, true, false},
        {pcFileOperation, false, true},
        {pcFrame2Focused, false, false},
        {pcFrame2Focused, true, true},
    };
    // The cases run in order on one window: each pair first takes the shortcuts away and then
    // restores them.
    for (const auto &c : cases) {
        gui.ApplyPanelNotification(gui.Frame21, c.kind, c.value);
        EXPECT_EQ(upDir->shortcut().isEmpty(), !c.shortcuts) << c.kind << ' ' << c.value;
        // Quitting keeps its keys while an edit box has the focus.
        EXPECT_EQ(gui.Action("ActExitQM")->shortcuts(),
                  (QList<QKeySequence>{QKeySequence(Qt::ALT | Qt::Key_F4), QKeySequence(Qt::CTRL | Qt::Key_Q)}));
    }
    // The drag starts in one panel, yet both must know of it, since the other may be where the
    // items are dropped.
    gui.ApplyPanelNotification(gui.Frame22, pcBeginDrag, true);
    EXPECT_TRUE(gui.Frame21->DragDropFromThisApp() && gui.Frame22->DragDropFromThisApp());
    gui.ApplyPanelNotification(gui.Frame22, pcEndDrag, true);
    EXPECT_FALSE(gui.Frame21->DragDropFromThisApp() || gui.Frame22->DragDropFromThisApp());
}

// The left panel reports a rename; the right one has to reload when it shows the same folder and
// need not otherwise.
TEST_F(MainWindowTest, RenameRefreshesTheOtherPanelOnlyOnTheSameFolder)
{
    const QString shared = makeDir("shared");
    const QString elsewhere = makeDir("elsewhere");
    TfrmMainGui &gui = open();
    TPanelSlot *left = gui.Frame21;
    TPanelSlot *right = gui.Frame22;
    for (const QString &rightFolder : {shared, elsewhere}) {
        left->ChangePath(shared);
        right->ChangePath(rightFolder);
        ASSERT_TRUE(listed());
        const QString name = "renamed-" + QFileInfo(rightFolder).fileName();
        // Written straight to the disk after both panels are listed, so its name in the right
        // panel tells whether that panel was read again.
        writeFile(QFileInfo(rightFolder).fileName() + '/' + name);
        gui.ApplyPanelNotification(left, pcRenamedNode, true);
        ASSERT_TRUE(listed());
        EXPECT_EQ(itemNames(right).contains(name), rightFolder == shared) << rightFolder.toStdString();
    }
}

// An entry takes four lines: dated title, message, exception type and a rule of 80 dashes. A log
// of more than 1000 lines is emptied first, so 1001 lines become 4 while 1000 grow to 1004.
TEST_F(MainWindowTest, UnexpectedExceptionsGoToTheEventsLog)
{
    TfrmMainGui &gui = open();
    const struct {
        int linesBefore;
        int linesAfter;
    } cases[] = {{1001, 4}, {1000, 1004}, {0, 4}};
    for (const auto &c : cases) {
        gui.Memo1->clear();
        for (int i = 0; i < c.linesBefore; ++i)
            gui.Memo1->appendPlainText(QString::number(i));
        HandleUnexpectedException(std::make_exception_ptr(std::runtime_error("boom")));
        EXPECT_EQ(gui.Memo1->document()->blockCount(), c.linesAfter) << c.linesBefore;
    }
    // The last case began with an empty log, so the text now holds this single entry.
    const QStringList entry = gui.Memo1->toPlainText().split('\n');
    ASSERT_EQ(entry.size(), 4);
    EXPECT_TRUE(entry[0].endsWith(" - Unexpected error"));
    EXPECT_FALSE(entry[0].startsWith(" - ")) << "the entry is dated";
    EXPECT_EQ(entry[1], "boom");
    EXPECT_EQ(entry[2], "std::runtime_error");
    EXPECT_EQ(entry[3], QString(80, '-'));
}

// Offers one good language file and one damaged one, then switches between French and the built-in
// texts while the window stays open.
TEST_F(MainWindowTest, LanguageFilesChangeTheTextsAndTheSavedLanguage)
{
    writeFile("Lang/Francais.lng", "[Header]\nLangID=1036\n[$CONSTANTS]\nQMPortable=Portative\n"
                                   "QMUnexpectedError=Erreur inattendue\nQMUnitKB=Ko\n"
                                   "[frmMainGui]\nSpTBXtiREvents.Caption=Journal\nQMLanguages.Caption=Langues\n");
    // UTF-16 of an odd byte count (the literal's own zero included).
    const char broken[] = "\xff\xfe\x00[Header\x00\x01LangID==1031";
    // The size is given explicitly because the text contains zero bytes, at which a plain C string
    // would end.
    writeFile("Lang/Broken.lng", QByteArray(broken, sizeof broken));
    foundation::LanguageManager().ScanForLangFiles(pathOf("Lang"));
    // Language 0 stands for the built-in texts and is set first, so the test does not depend on
    // the language used before it.
    foundation::LanguageManager().SetCurrentLanguageID(0);
    foundation::IsPortable = true;
    TfrmMainGui &gui = open();
    EXPECT_EQ(gui.PcRight->tabText(2), "Events Log");
    // The menu must offer the readable file alone; the list is built once, before the language
    // changes.
    const QStringList menuItems = [&] {
        QStringList names;
        for (const QAction *item : gui.LanguagesMenu()->actions())
            names.append(item->text());
        return names;
    }();
    EXPECT_EQ(menuItems, QStringList{"Francais"}) << "the malformed file is not offered";

    gui.LanguagesMenu()->actions().first()->trigger();
    EXPECT_EQ(gui.PcRight->tabText(2), "Journal");
    EXPECT_EQ(gui.LanguagesMenu()->title(), "Langues");
    // The file has no text for this tab, so the built-in one stays.
    EXPECT_EQ(gui.PCLeft->tabText(0), "Exploration");
    // The title is put together from translated parts, so it has to be made again when the
    // language changes.
    EXPECT_TRUE(gui.windowTitle().startsWith("Quillenmark (Portative) "));
    EXPECT_EQ(foundation::SizeUnitKB, "Ko");
    // Written at once, while the window is still open.
    EXPECT_EQ(foundation::TMemIniFile(foundation::IniFilePath).ReadInteger("General", "LanguageID", -1), 1036);

    foundation::LanguageManager().SetCurrentLanguageID(1031); // only the malformed file claims it
    // An id without a usable file falls back to 0, and that is also what gets stored, so the next
    // start does not ask for it again.
    EXPECT_EQ(foundation::LanguageManager().CurrentLanguageID(), 0);
    EXPECT_EQ(gui.PcRight->tabText(2), "Events Log");
    EXPECT_EQ(foundation::SizeUnitKB, "KB");
    EXPECT_EQ(foundation::TMemIniFile(foundation::IniFilePath).ReadInteger("General", "LanguageID", -1), 0);
    foundation::IsPortable = false;
}

// The toolbar switches, the shell switch and the theme are applied from the
// settings and collected again at close.
TEST_F(MainWindowTest, ToolbarShellAndThemeSettingsAreAppliedAndSaved)
{
    // One setting covers both list toolbars, another the bar between the panels; the loop below
    // expects all three to be hidden.
    writeSettings("[Files]\nShowListToolbar=0\n"
                  "[General]\nCentralToolBarVisible=0\nBrowseTroughShell=1\nLastTheme=Windows Classic\n");
    TfrmMainGui &gui = open();
    gui.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&gui));
    for (const char *bar : {"TBXTbLeft", "TBXTbRight", "TBXTbCenterActions"})
        EXPECT_TRUE(gui.findChild<QToolBar *>(bar)->isHidden()) << bar;
    EXPECT_FALSE(gui.Action("ActShowHideCentreBar")->isChecked());
    EXPECT_TRUE(gui.Action("TBXItUseShell")->isChecked());
    EXPECT_EQ(foundation::SkinManager().CurrentSkinName(), "Windows Classic");

    // Triggering the commands turns the loaded values round, so the saved ones must differ from
    // the file written above.
    gui.Action("ActShowHideCentreBar")->trigger();
    EXPECT_FALSE(gui.findChild<QToolBar *>("TBXTbCenterActions")->isHidden());
    gui.Action("TBXItUseShell")->trigger();
    EXPECT_FALSE(foundation::BrowseTroughShell);
    // The stored skin is the one the user chooses, from the themes menu here.
    QMenu *themes = gui.findChild<QMenu *>("SpTBXSubmenuThemes");
    ASSERT_NE(themes, nullptr);
    // The menu's entries are made when it is about to open; the signal fills it without showing
    // it.
    Q_EMIT themes->aboutToShow();
    for (QAction *theme : themes->actions())
        if (theme->text() == "Default")
            theme->trigger();
    EXPECT_EQ(foundation::SkinManager().CurrentSkinName(), "Default");
    // Each read defaults to the value from before the change, so a setting that was not written is
    // noticed.
    const auto saved = closeAndReadSettings();
    EXPECT_TRUE(saved->ReadBool("General", "CentralToolBarVisible", false));
    EXPECT_FALSE(saved->ReadBool("General", "BrowseTroughShell", true));
    EXPECT_EQ(saved->ReadString("General", "LastTheme", ""), "Default");
}

// A language written from right to left turns the layout; the open panels
// and viewers take the change too.
TEST_F(MainWindowTest, ARightToLeftLanguageTurnsTheLayout)
{
    // The file holds little more than its language id; the direction is expected to follow from
    // that id.
    writeFile("Lang/Arabic.lng", "[Header]\nLangID=1025\n[$CONSTANTS]\nQMUnitKB=KA\n");
    foundation::LanguageManager().ScanForLangFiles(pathOf("Lang"));
    foundation::LanguageManager().SetCurrentLanguageID(0);
    TfrmMainGui &gui = open();
    EXPECT_EQ(QApplication::layoutDirection(), Qt::LeftToRight);
    foundation::LanguageManager().SetCurrentLanguageID(1025);
    // The direction belongs to the whole application, which is why it is set back through language
    // 0 below: later tests would otherwise run mirrored.
    EXPECT_EQ(QApplication::layoutDirection(), Qt::RightToLeft);
    EXPECT_TRUE(gui.Frame21->isRightToLeft());
    foundation::LanguageManager().SetCurrentLanguageID(0);
    EXPECT_EQ(QApplication::layoutDirection(), Qt::LeftToRight);
}

TEST_F(MainWindowTest, TitleNamesVersionPortableModeAndAdministrator)
{
    // Depends on the account that runs the tests, so the suffix is asked for and not assumed.
    const QString admin = foundation::IsUserAdmin() ? " (Admin instance)" : "";
    // The title is set when the window opens, so the flag has to be changed before open() and each
    // case needs its own window.
    for (const bool portable : {false, true}) {
        foundation::IsPortable = portable;
        TfrmMainGui &gui = open();
        EXPECT_EQ(gui.windowTitle(), QString(portable ? "Quillenmark (Portable) " : "Quillenmark ") + QM_VERSION + admin);
        window.reset();
    }
    foundation::IsPortable = false;
}

TEST_F(MainWindowTest, ClosingToATrayThatDoesNotExistClosesTheWindow)
{
    writeSettings("[General]\nPutInSysTrayOnClose=1\n");
    TfrmMainGui &gui = open();
    // The setting is in force, so the window would go to the tray on closing if there were one.
    EXPECT_TRUE(gui.Action("ActCloseToTray")->isChecked());
    gui.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&gui));
    // The offscreen platform has no tray: hiding would leave no way back.
    EXPECT_FALSE(gui.HideToTray());
    // Since hiding is refused, close() has to go through as an ordinary close.
    EXPECT_TRUE(gui.close());
    EXPECT_FALSE(gui.isVisible());
}

// With "Close to tray" on, the window's close box sends it to the tray;
// Exit, from the menu, its keys or the tray's menu, ends the program and
// leaves the setting as it was.
TEST_F(MainWindowTest, ExitEndsTheProgramWhereTheCloseBoxGoesToTheTray)
{
    // The question whether a tray exists is a replaceable function. The guard puts the real one
    // back even when an ASSERT leaves the test early.
    const std::function<bool()> realTray = TfrmMainGui::SystemTrayAvailable;
    const auto restoreTray = qScopeGuard([&] { TfrmMainGui::SystemTrayAvailable = realTray; });
    // The offscreen platform has no tray to show the icon in.
    TfrmMainGui::SystemTrayAvailable = [] { return true; };
    writeSettings("[General]\nPutInSysTrayOnClose=1\n");
    // The first name is a command of the main window, the second the entry of the tray's menu.
    // Each round starts from a window of its own and has to end the same way.
    for (const char *exit : {"ActExitQM", "ExitApplication"}) {
        SCOPED_TRACE(exit);
        TfrmMainGui &gui = open();
        auto *tray = gui.findChild<QSystemTrayIcon *>();
        ASSERT_NE(tray, nullptr);
        gui.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&gui));
        gui.close();
        EXPECT_FALSE(gui.isVisible());
        EXPECT_TRUE(tray->isVisible()) << "the close box goes to the tray";
        // Brings the window back from the tray, so that Exit is tried from a visible window, just
        // as the close box was.
        gui.OuvrirQuillenmark2Click();
        EXPECT_TRUE(gui.isVisible());
        // The tray's entry is not known to Action(), so it is looked up among the window's child
        // objects instead.
        if (QAction *command = gui.Action(QLatin1String(exit)))
            command->trigger();
        else
            gui.findChild<QAction *>(QLatin1String(exit))->trigger();
        EXPECT_FALSE(gui.isVisible());
        EXPECT_FALSE(tray->isVisible()) << "Exit does not go to the tray";
        // Exit passes over the tray this once; the command must stay checked and be saved as set.
        EXPECT_TRUE(gui.Action("ActCloseToTray")->isChecked());
        const auto saved = closeAndReadSettings();
        EXPECT_TRUE(saved->ReadBool("General", "PutInSysTrayOnClose", false));
    }
}

// A first start keeps the defaults: the left panel's cover flow, and the
// skin chosen even when it cannot be found, which is told once.
TEST_F(MainWindowTest, FirstStartWritesTheDefaultsAndKeepsAMissingSkin)
{
    // No settings are written before this, so the window opens with the built-in defaults.
    TfrmMainGui &gui = open();
    gui.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&gui));
    EXPECT_TRUE(gui.Frame21->ThumbFlowShown());
    EXPECT_FALSE(gui.Frame22->ThumbFlowShown());
    const QString log = gui.Memo1->toPlainText();
    // Counted and not merely searched for, because a repeated report would be an error too.
    EXPECT_EQ(log.count("was not found"), 1) << log.toStdString();
    EXPECT_TRUE(log.contains("\"Alien\"")) << log.toStdString();
    auto saved = closeAndReadSettings();
    EXPECT_TRUE(saved->ReadBool("LeftPane", "ThumbFlowLV1Visible", false));
    EXPECT_FALSE(saved->ReadBool("RightPane", "ThumbFlowLV2Visible", true));
    // The missing skin is still what the user has chosen, so its name is saved and not that of the
    // skin shown instead.
    EXPECT_EQ(saved->ReadString("General", "LastTheme", QString()), "Alien");

    writeSettings("[General]\nLastTheme=Windows Classic\n");
    TfrmMainGui &again = open();
    EXPECT_EQ(foundation::SkinManager().CurrentSkinName(), "Windows Classic");
    EXPECT_FALSE(again.Memo1->toPlainText().contains("was not found")) << "a skin that is there is not reported";
    saved = closeAndReadSettings();
    EXPECT_EQ(saved->ReadString("General", "LastTheme", QString()), "Windows Classic");
    // The skin manager is shared by the tests and outlives the window.
    foundation::SkinManager().SetSkin(QStringLiteral("Default"));
}

// A second start of the program hands its command line to the running one by a window message;
// this plays the receiving side.
TEST_F(MainWindowTest, HandedOverCommandLinesNavigateThePanels)
{
    const QString left = makeDir("left");
    const QString right = makeDir("right dir");
    TfrmMainGui &gui = open();
    TWindowMessage message;
    message.Msg = WM_COPYDATA;
    // The marker tells a handed-over command line from other messages of the same kind.
    message.LParam = SingleInstObject()->HandOverMarker();
    // The text travels as UTF-8 with a closing zero. BuildCommandLine sees to the quoting, which
    // the blank in "right dir" needs.
    message.Data = BuildCommandLine({"quillenmark", "-QMRight", right, "-QMLeft", left}).toUtf8() + '\0';
    EXPECT_EQ(gui.WndProc(message), 1u);
    EXPECT_EQ(folderOf(gui.Frame21), left);
    EXPECT_EQ(folderOf(gui.Frame22), right);

    // A refresh request from another process reloads changed folders (once
    // the folder is watched and dated, on a worker).
    panels::TFrame2 *rightFrame = qobject_cast<TFrame2Slot *>(gui.Frame22)->Frame();
    ASSERT_TRUE(WaitUntil([rightFrame] { return !rightFrame->LocationFactsPending(); }));
    writeFile("right dir/new file");
    QCoreApplication::processEvents();
    // Sends the refresh message directly to the window procedure, in place of another process.
    gui.WndProc({WM_USER + 1, 0, 0, {}});
    ASSERT_TRUE(listed());
    EXPECT_TRUE(itemNames(gui.Frame22).contains("new file"));
}

TEST_F(MainWindowTest, AMissingCommandLineFolderIsReported)
{
    const QString parent = makeDir("parent");
    const QString existing = makeDir("parent/here");
    // A name is bytes: one that is not UTF-8 names a folder all the same.
    const QByteArray notUtf8 = platform::TextToFileName(parent) + "/here\xe9";
    // Created with the system call, because the name holds the single byte e9, which is no valid
    // UTF-8, and must reach the file system unchanged.
    ASSERT_EQ(::mkdir(notUtf8.constData(), 0755), 0);
    // The text form has to lead back to the same bytes, so that such a folder can be opened,
    // compared and shown like any other.
    const QString existingNotUtf8 = platform::FileNameToText(notUtf8);
    TfrmMainGui &gui = open();
    const struct {
        QString left;
        QString right;
        const char *message; // with %1 the path asked for and %2 the folder shown; empty: none
        QString shown;
    } cases[] = {
        {parent + "/gone/deeper", {}, "The folder \"%1\" asked for the left panel does not exist; it shows \"%2\" instead.",
         parent},
        {{}, parent + "/gone", "The folder \"%1\" asked for the right panel does not exist; it shows \"%2\" instead.",
         parent},
        {existing, {}, "", existing},
        {existingNotUtf8, {}, "", existingNotUtf8},
        {{}, existingNotUtf8, "", existingNotUtf8},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString(c.left + c.right).toStdString());
        // Log and status bar are emptied for each case, so a message left from the one before
        // cannot pass for a new one.
        gui.Memo1->clear();
        gui.statusBar()->clearMessage();
        gui.OpenPanelPaths({c.left, c.right});
        // Each case names one side; an empty left path means that the right panel was meant.
        TPanelSlot *panel = c.left.isEmpty() ? gui.Frame22 : gui.Frame21;
        EXPECT_EQ(folderOf(panel), c.shown);
        // The message holds the path asked for and the folder now shown. With "parent/gone/deeper"
        // missing, the panel climbs two levels and the second path is that of parent.
        const QString expected =
            QString::fromUtf8(c.message).isEmpty() ? QString()
                                                   : QString::fromUtf8(c.message).arg(c.left + c.right, panel->FPath());
        EXPECT_EQ(gui.statusBar()->currentMessage(), expected);
        if (expected.isEmpty()) {
            EXPECT_TRUE(gui.Memo1->toPlainText().isEmpty());
        } else {
            // The log puts the date and " - " before the text, so only the end of the line is
            // compared.
            EXPECT_TRUE(gui.Memo1->toPlainText().endsWith(" - " + expected)) << gui.Memo1->toPlainText().toStdString();
        }
    }
}

TEST_F(MainWindowTest, BothSidesAreRealPanelFramesOnTheirStartFolders)
{
    writeFile("left/a.txt");
    writeFile("left/sub/b.txt");
    writeFile("right/c.txt");
    // The value 0 selects the fixed folder of each side, so the start does not depend on a saved
    // place.
    writeSettings("[LeftPane]\nAllWaysSameDirLV1=0\nAllWaysDirLV1=" + pathOf("left").toUtf8()
                  + "\n[RightPane]\nAllWaysSameDirLV2=0\nAllWaysDirLV2=" + pathOf("right").toUtf8() + "\n");
    TfrmMainGui &gui = open();
    for (TPanelSlot *panel : {gui.Frame21, gui.Frame22}) {
        auto *slot = qobject_cast<TFrame2Slot *>(panel);
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(slot->Frame()->objectName(), slot->objectName()) << "names the frame's tab section";
        // A frame reaches the commands of the window through this pointer, so it must name the
        // window it sits in.
        EXPECT_EQ(slot->Frame()->MainGui.MainForm, &gui);
    }
    EXPECT_EQ(gui.Frame21->objectName(), "Frame21");
    EXPECT_EQ(gui.Frame22->objectName(), "Frame22");
    EXPECT_EQ(folderOf(gui.Frame21), pathOf("left"));
    // Folders come before files, so "sub" precedes "a.txt" although the alphabet says otherwise.
    EXPECT_EQ(itemNames(gui.Frame21), QStringList({"sub", "a.txt"}));
    EXPECT_EQ(folderOf(gui.Frame22), pathOf("right"));
    EXPECT_EQ(itemNames(gui.Frame22), QStringList({"c.txt"}));
}

// The panel's own command must go through the main window's action for its side, not set the view
// by itself; otherwise the checked state in the menus would not follow.
TEST_F(MainWindowTest, APanelsDetailsCommandIsTheMainWindowsActionOfItsSide)
{
    TfrmMainGui &gui = open();
    int reportsL = 0;
    QObject::connect(gui.Action("ActReportL"), &QAction::triggered, [&] { ++reportsL; });
    // Both sides leave the report view first, so that the change on the left can be seen and a
    // wrong change on the right too.
    gui.Frame21->SetViewMode(vmIcon);
    gui.Frame22->SetViewMode(vmIcon);

    qobject_cast<TFrame2Slot *>(gui.Frame21)->Frame()->Details->trigger();
    EXPECT_EQ(reportsL, 1);
    EXPECT_EQ(gui.Frame21->GetViewMode(), vmReport);
    EXPECT_EQ(gui.Frame22->GetViewMode(), vmIcon);
}

TEST_F(MainWindowTest, AMountChangeMovesAPanelWhoseFolderWentAway)
{
    const QString medium = makeDir("medium/deep");
    TfrmMainGui &gui = open();
    gui.Frame21->ChangePath(medium);
    ASSERT_EQ(folderOf(gui.Frame21), medium);
    // Removes the "deep" folder and keeps its parent, as if the medium had been taken out of its
    // mount point.
    QDir(medium).removeRecursively();

    auto *mounts = gui.findChild<platform::MountTableWatcher *>();
    ASSERT_NE(mounts, nullptr);
    // Emitting the watcher's signal stands for a real change of the mount table, which a test
    // could not make without special rights.
    Q_EMIT mounts->MountsChanged();
    // The place is looked at on a worker; the panel moves when it answers.
    EXPECT_TRUE(WaitUntil([&] { return folderOf(gui.Frame21) == pathOf("medium"); }));
    ASSERT_TRUE(listed());
    EXPECT_EQ(folderOf(gui.Frame21), pathOf("medium"));
}

// Follows the commands through a step into a folder, back and forward again. Back and forward are
// tracked for each side on its own.
TEST_F(MainWindowTest, NavigatingASideEnablesItsBackAndForwardCommands)
{
    const QString start = makeDir("start");
    const QString sub = makeDir("start/sub");
    TfrmMainGui &gui = open();
    gui.Frame21->ChangePath(start);
    gui.Frame22->ChangePath(start);
    QAction *backwardL = gui.Action("ActBackwardL");
    QAction *forwardL = gui.Action("ActForwardL");
    QAction *backwardR = gui.Action("ActBackwardR");
    ASSERT_TRUE(backwardL && forwardL && backwardR);
    // The right side may already have a history from its start, so its state is noted and only a
    // change of it counts as an error.
    const bool rightCouldGoBack = backwardR->isEnabled();

    gui.Frame21->ChangePath(sub);
    EXPECT_TRUE(backwardL->isEnabled());
    // A new visit leaves nothing ahead, so going forward is not offered until a step back was
    // made.
    EXPECT_FALSE(forwardL->isEnabled());
    EXPECT_EQ(backwardR->isEnabled(), rightCouldGoBack) << "the other side is not touched";

    backwardL->trigger();
    EXPECT_EQ(folderOf(gui.Frame21), start);
    EXPECT_TRUE(forwardL->isEnabled());
    forwardL->trigger();
    EXPECT_EQ(folderOf(gui.Frame21), sub);
    EXPECT_FALSE(forwardL->isEnabled());

    // The side-less command follows the focused panel: the left one until
    // a panel had the focus.
    gui.Action("ActBackward")->trigger();
    EXPECT_EQ(folderOf(gui.Frame21), start);
}

static QStringList MenuPaths(QMenu *Menu)
{
    // The history menus are filled when they are about to open, so the signal has to be sent
    // before the entries are read. The full path of an entry is in its status tip.
    Q_EMIT Menu->aboutToShow();
    QStringList paths;
    for (const QAction *item : Menu->actions())
        paths.append(item->statusTip());
    return paths;
}

// Searches the entries as they are, without filling the menu again, so MenuPaths() must have been
// called for this menu before. Returns null when no entry has the path.
static QAction *MenuItemFor(QMenu *Menu, const QString &Path)
{
    for (QAction *item : Menu->actions())
        if (item->statusTip() == Path)
            return item;
    return nullptr;
}

TEST_F(MainWindowTest, HistoryMenusListVisitedFoldersAndNavigate)
{
    const QString a = makeDir("a");
    const QString b = makeDir("b");
    const QString c = makeDir("c");
    TfrmMainGui &gui = open();
    for (const QString &folder : {a, b, c})
        gui.Frame21->ChangePath(folder);
    auto *backward = gui.findChild<QMenu *>("TBXSubItBackwardL");
    auto *forward = gui.findChild<QMenu *>("TBXSubItForwardL");
    auto *history = gui.findChild<QMenu *>("TBXSubItHistoryL");
    ASSERT_TRUE(backward && forward && history);
    EXPECT_EQ(gui.Action("ActBackwardL")->menu(), backward);

    const QStringList steps = MenuPaths(backward);
    // The list may go on with the place from the start of the window, so only the first two
    // entries are compared.
    ASSERT_GE(steps.size(), 2);
    EXPECT_EQ(steps.mid(0, 2), QStringList({b, a})) << "nearest first";
    // Jumps two steps at once. The places passed over, b and c, must then be ahead, the nearer one
    // first.
    MenuItemFor(backward, a)->trigger();
    EXPECT_EQ(folderOf(gui.Frame21), a);
    EXPECT_EQ(MenuPaths(forward), QStringList({b, c}));
    EXPECT_TRUE(gui.Action("ActForwardL")->isEnabled());

    const QStringList visited = MenuPaths(history);
    for (const QString &folder : {a, b, c})
        EXPECT_TRUE(visited.contains(folder)) << folder.toStdString();
    EXPECT_TRUE(MenuItemFor(history, a)->isChecked()) << "the current place";
    // Choosing from the history is a new visit and no walk along the old steps, so the place just
    // left, a, becomes the first one to go back to.
    MenuItemFor(history, c)->trigger();
    EXPECT_EQ(folderOf(gui.Frame21), c);
    EXPECT_EQ(MenuPaths(backward).first(), a) << "a recent location is a new visit";
}

// What a user does in the panels: the window shown and active, the keys and
// clicks sent to the widget that has the focus.
class PanelUseTest : public MainWindowTest {
protected:
    // Gives a shown and active window with both lists filled and the keyboard in the left one. The
    // order matters: keys go to the widget with the focus, and that needs an active window. It
    // uses EXPECT because ASSERT cannot be used in a function that returns a value.
    TfrmMainGui &openOn(const QString &Left, const QString &Right)
    {
        TfrmMainGui &gui = open();
        gui.OpenPanelPaths({Left, Right});
        EXPECT_TRUE(listed());
        gui.show();
        gui.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&gui));
        gui.Frame21->FocusList();
        QCoreApplication::processEvents();
        return gui;
    }
    static panels::TFrame2 *frameOf(TPanelSlot *Panel) { return qobject_cast<TFrame2Slot *>(Panel)->Frame(); }
    static QAbstractItemView *listOf(TPanelSlot *Panel)
    {
        // The view in use changes with the view mode, so it is asked for every time and never
        // kept.
        return frameOf(Panel)->frmLVSyncsManager1->CurrentListView();
    }
    // Gives the row of a name in the panel's present order, or -1 if it is not listed. The index
    // is good only until the panel is sorted or read again.
    static int indexOf(TPanelSlot *Panel, const QString &Name)
    {
        panels::TFrmLVControler *controler = frameOf(Panel)->Controler();
        for (int i = 0; i < controler->Count(); ++i)
            if (controler->ItemFileName(i, false) == Name)
                return i;
        return -1;
    }
    static QStringList selectedNames(TPanelSlot *Panel)
    {
        panels::TFrmLVControler *controler = frameOf(Panel)->Controler();
        QStringList names;
        for (int i = 0; i < controler->Count(); ++i)
            if (controler->GetItemSelected(i))
                names.append(controler->ItemFileName(i, false));
        return names;
    }
    static void click(TPanelSlot *Panel, const QString &Name)
    {
        // The rectangle is taken from the view in use, so the same helper works in every view
        // mode.
        const QRect item = frameOf(Panel)->frmLVSyncsManager1->GetDisplayRect(quint32(indexOf(Panel, Name)));
        ASSERT_TRUE(item.isValid()) << Name.toStdString();
        // Item views receive their mouse events in the viewport, so the click goes there and not
        // to the view itself.
        QTest::mouseClick(listOf(Panel)->viewport(), Qt::LeftButton, {}, item.center());
    }
    static void press(QKeySequence Keys)
    {
        // A sequence may hold several strokes; the first one is sent, which is enough for the keys
        // used here.
        const QKeyCombination keys = Keys[0];
        QWidget *focused = QApplication::focusWidget();
        EXPECT_NE(focused, nullptr);
        // Sent to the focused widget and not to the window, so a key that an edit box or a list
        // would swallow is swallowed here too.
        QTest::keyClick(focused, keys.key(), keys.keyboardModifiers());
    }
};

// Background refreshes and renames reload the lists, and neither may pull the focus out of the
// panel in which the user is working.
TEST_F(PanelUseTest, OnlyTheUserMovesTheFocusFromOnePanelToTheOther)
{
    writeFile("left/a.txt");
    writeFile("right/b.txt");
    writeFile("shared/old.txt");
    TfrmMainGui &gui = openOn(pathOf("left"), pathOf("right"));
    ASSERT_EQ(QApplication::focusWidget(), listOf(gui.Frame21));

    // Another program writes into the right panel's folder.
    ASSERT_EQ(QProcess::execute("touch", {pathOf("right/new.txt")}), 0);
    ASSERT_TRUE(WaitUntil([&] { return itemNames(gui.Frame22).contains("new.txt"); }));
    // Waits two refresh delays more, since a late second refresh could still move the focus.
    QTest::qWait(2 * panels::WatchRefreshDelayMs);
    EXPECT_EQ(QApplication::focusWidget(), listOf(gui.Frame21)) << "after a change in the other folder";

    // A rename in the left panel while both panels show the same folder.
    gui.OpenPanelPaths({pathOf("shared"), pathOf("shared")});
    ASSERT_TRUE(listed());
    gui.Frame21->FocusList();
    panels::TFrame2 *left = frameOf(gui.Frame21);
    ASSERT_TRUE(left->Controler()->SetFocusedByFileName("old.txt"));
    // Opens the edit box over the name; Return in it carries out the rename.
    left->RenameFocused();
    QLineEdit *editor = left->frmLVSyncsManager1->edLabelEdit;
    ASSERT_TRUE(editor->isVisible());
    editor->setText("renamed.txt");
    QTest::keyClick(editor, Qt::Key_Return);
    // The right panel shows the same folder and must follow, which is the moment at which the
    // focus used to be at risk of moving.
    ASSERT_TRUE(WaitUntil([&] { return itemNames(gui.Frame22).contains("renamed.txt"); }));
    QTest::qWait(2 * panels::WatchRefreshDelayMs);
    EXPECT_EQ(QApplication::focusWidget(), listOf(gui.Frame21)) << "after a rename seen by both panels";
    EXPECT_EQ(gui.FocusedPanel(), gui.Frame21);
}

TEST_F(PanelUseTest, TheKeyboardStartsInTheLeftList)
{
    writeFile("left/a.txt");
    TfrmMainGui &gui = open();
    // Opens the window without openOn(), because that helper focuses the left list itself and
    // would hide a wrong start.
    gui.OpenPanelPaths({pathOf("left"), pathOf("left")});
    gui.show();
    gui.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&gui));
    EXPECT_EQ(QApplication::focusWidget(), listOf(gui.Frame21));
}

TEST_F(PanelUseTest, TabGoesFromOneListToTheOtherOnly)
{
    writeFile("left/a.txt");
    writeFile("right/b.txt");
    TfrmMainGui &gui = openOn(pathOf("left"), pathOf("right"));
    // Tab and Shift+Tab both go to the other list, as there are just two stops. The steps follow
    // on one another from the left list.
    const struct {
        QKeySequence keys;
        TPanelSlot *focused;
    } steps[] = {
        {QKeySequence(Qt::Key_Tab), gui.Frame22},
        {QKeySequence(Qt::Key_Tab), gui.Frame21},
        {QKeySequence(Qt::SHIFT | Qt::Key_Backtab), gui.Frame22},
        {QKeySequence(Qt::SHIFT | Qt::Key_Backtab), gui.Frame21},
    };
    for (const auto &step : steps) {
        press(step.keys);
        EXPECT_EQ(QApplication::focusWidget(), listOf(step.focused)) << step.keys.toString().toStdString();
    }
    // From a tab bar, reached with the mouse, Tab goes back to the lists.
    gui.PCLeft->tabBar()->setFocus();
    press(QKeySequence(Qt::Key_Tab));
    EXPECT_EQ(QApplication::focusWidget(), listOf(gui.Frame21));
}

TEST_F(PanelUseTest, AClickSelectsTheItemAloneAndCtrlASelectsAll)
{
    for (const char *file : {"left/a.txt", "left/b.txt", "left/c.txt"})
        writeFile(file);
    TfrmMainGui &gui = openOn(pathOf("left"), pathOf("left"));
    // Each mode may use a different view, so selecting is tried in all five. A click has to
    // replace the selection left by the mode before.
    for (TLVViewMode mode : {vmReport, vmReportLarge, vmIcon, vmList, vmThumbs}) {
        SCOPED_TRACE(int(mode));
        gui.Frame21->SetViewMode(mode);
        QCoreApplication::processEvents();
        click(gui.Frame21, "c.txt");
        EXPECT_EQ(selectedNames(gui.Frame21), QStringList({"c.txt"}));
        click(gui.Frame21, "a.txt");
        EXPECT_EQ(selectedNames(gui.Frame21), QStringList({"a.txt"}));
        // Follows a click, which has put the focus in the view; press() sends the key there.
        press(QKeySequence(Qt::CTRL | Qt::Key_A));
        EXPECT_EQ(selectedNames(gui.Frame21), QStringList({"a.txt", "b.txt", "c.txt"}));
        EXPECT_TRUE(selectedNames(gui.Frame22).isEmpty()) << "the other panel keeps its selection";
    }
}

// The view modes are commands with keys, and every view has the panel's own
// menu: the list's background, or Shift+Alt+F10.
TEST_F(PanelUseTest, EveryViewModeIsReachableFromTheKeyboardAndThePanelsMenu)
{
    writeFile("left/a.txt");
    TfrmMainGui &gui = openOn(pathOf("left"), pathOf("left"));
    // The report view comes last because the panel starts in it: tried first, the key could fail
    // without being noticed.
    const struct {
        Qt::Key key;
        TLVViewMode mode;
        const char *sideAction;
    } keys[] = {
        {Qt::Key_2, vmReportLarge, "ActReportLargeL"}, {Qt::Key_3, vmIcon, "ActIconsL"},
        {Qt::Key_4, vmList, "ActListL"},               {Qt::Key_5, vmThumbs, "ActThumbsL"},
        {Qt::Key_1, vmReport, "ActReportL"},
    };
    for (const auto &k : keys) {
        press(QKeySequence(Qt::CTRL | k.key));
        EXPECT_EQ(gui.Frame21->GetViewMode(), k.mode);
        EXPECT_TRUE(gui.Action(k.sideAction)->isChecked()) << k.sideAction;
        EXPECT_EQ(gui.Frame22->GetViewMode(), vmReport) << "the other panel keeps its view";
        EXPECT_EQ(QApplication::focusWidget(), listOf(gui.Frame21));
    }

    panels::TFrame2 *left = frameOf(gui.Frame21);
    QMenu *menu = left->PopupFolder;
    // Looks through the submenus as well, since the view modes need not be at the top level of the
    // menu.
    const auto menuEntry = [menu](const QString &Text) -> QAction * {
        for (QAction *entry : menu->findChildren<QAction *>())
            if (entry->text() == Text)
                return entry;
        return nullptr;
    };
    for (TLVViewMode mode : {vmReport, vmReportLarge, vmIcon, vmList, vmThumbs}) {
        SCOPED_TRACE(int(mode));
        gui.Frame21->SetViewMode(mode);
        QCoreApplication::processEvents();
        QWidget *viewport = listOf(gui.Frame21)->viewport();
        // Five pixels inside the lower right corner: with a single file listed, this is clear of
        // any item.
        const QPoint background(viewport->width() - 5, viewport->height() - 5);
        // Built and sent by hand, because a simulated right click would not produce a context menu
        // event in every case.
        QContextMenuEvent request(QContextMenuEvent::Mouse, background, viewport->mapToGlobal(background));
        QApplication::sendEvent(viewport, &request);
        ASSERT_TRUE(WaitUntil([menu] { return menu->isVisible(); }));
        menu->hide();
    }
    // A closed menu gives the window back its activation.
    gui.activateWindow();
    ASSERT_TRUE(WaitUntil([&gui] { return QApplication::activeWindow() == &gui; }));
    gui.Frame21->FocusList();
    // The keyboard way to the same menu; it needs the focus in the list, which was given back just
    // before.
    press(QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_F10));
    ASSERT_TRUE(WaitUntil([menu] { return menu->isVisible(); }));
    QAction *list = menuEntry("List");
    ASSERT_NE(list, nullptr);
    list->trigger();
    menu->hide();
    EXPECT_EQ(gui.Frame21->GetViewMode(), vmList);
    EXPECT_TRUE(gui.Action("ActListL")->isChecked()) << "the side's command follows the panel's menu";
}

// Thumb Flow shows the details list with the cover strip above it; the
// keys stay with the list, whose focus the covers follow; another view
// mode takes the strip away, and whether it shows is kept per side.
TEST_F(PanelUseTest, ThumbFlowShowsTheCoversAboveTheDetailsList)
{
    for (const char *file : {"left/a.txt", "left/b.txt", "left/c.txt"})
        writeFile(file);
    // The left panel starts with its strip unless told otherwise.
    writeSettings("[LeftPane]\nThumbFlowLV1Visible=0\n");
    TfrmMainGui &gui = openOn(pathOf("left"), pathOf("left"));
    panels::TFrame2 *left = frameOf(gui.Frame21);
    // Starts from the icon view, so the change to the details list below is caused by the key.
    gui.Frame21->SetViewMode(vmIcon);
    press(QKeySequence(Qt::CTRL | Qt::Key_6));
    ASSERT_TRUE(listed());
    auto *flow = qobject_cast<panels::TfrmLVAlterCoverFlow *>(left->AlternativeFrmLV());
    ASSERT_NE(flow, nullptr);
    EXPECT_TRUE(flow->isVisible());
    // The strip is an addition to the report view and no mode of its own: the mode reads as report
    // while the checked command is that of the flow.
    EXPECT_EQ(gui.Frame21->GetViewMode(), vmReport);
    EXPECT_TRUE(gui.Action("ActFlowL")->isChecked());
    EXPECT_FALSE(gui.Action("ActReportL")->isChecked());
    EXPECT_EQ(frameOf(gui.Frame22)->AlternativeFrmLV(), nullptr) << "the other side keeps its view";
    EXPECT_EQ(QApplication::focusWidget(), listOf(gui.Frame21));
    // Compares the lower edge of the strip with the upper edge of the list, both in the frame's
    // coordinates.
    EXPECT_LT(flow->mapTo(left, QPoint(0, flow->height())).y(), listOf(gui.Frame21)->mapTo(left, QPoint()).y())
        << "the covers stand above the list";

    // One cover for each row, so a cover's index and a row's index mean the same item.
    ASSERT_EQ(flow->fc->Count(), left->Controler()->Count());
    ASSERT_TRUE(left->Controler()->SetFocusedByFileName("a.txt"));
    // With a.txt focused, Down goes to b.txt and the cover follows. Right then steps on to c.txt,
    // where another Right has no effect, and Left returns to b.txt.
    press(QKeySequence(Qt::Key_Down));
    EXPECT_EQ(flow->fc->CurrentItem(), indexOf(gui.Frame21, "b.txt"));
    EXPECT_EQ(flow->lblItemName->text(), "b.txt");
    press(QKeySequence(Qt::Key_Right));
    EXPECT_EQ(left->Controler()->GetFocusedItemIndex(), indexOf(gui.Frame21, "c.txt")) << "from cover to cover";
    EXPECT_EQ(flow->fc->CurrentItem(), indexOf(gui.Frame21, "c.txt"));
    press(QKeySequence(Qt::Key_Right));
    EXPECT_EQ(flow->fc->CurrentItem(), indexOf(gui.Frame21, "c.txt")) << "the last cover stays";
    press(QKeySequence(Qt::Key_Left));
    EXPECT_EQ(flow->lblItemName->text(), "b.txt");

    // The corner of the strip is used, since what matters here is where the keyboard goes and not
    // which cover is hit.
    QTest::mouseClick(flow->fc, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(QApplication::focusWidget(), listOf(gui.Frame21)) << "a click on the covers focuses the list";

    // Choosing the icon view takes the strip away and must clear the alternative view, not just
    // hide it.
    press(QKeySequence(Qt::CTRL | Qt::Key_3));
    EXPECT_EQ(left->AlternativeFrmLV(), nullptr);
    EXPECT_EQ(gui.Frame21->GetViewMode(), vmIcon);
    EXPECT_TRUE(gui.Action("ActIconsL")->isChecked());

    // Turned on for the right side alone, so the two saved switches have to differ.
    gui.Action("ActFlowR")->trigger();
    EXPECT_NE(frameOf(gui.Frame22)->AlternativeFrmLV(), nullptr);
    const auto saved = closeAndReadSettings();
    EXPECT_FALSE(saved->ReadBool("LeftPane", "ThumbFlowLV1Visible", true));
    EXPECT_TRUE(saved->ReadBool("RightPane", "ThumbFlowLV2Visible", false));
    EXPECT_EQ(saved->ReadInteger("LeftPane", "StyleLV1", -1), int(vmIcon));
}

// Applying the options runs each side's view command: Thumb Flow where it
// is set, the stored mode elsewhere.
TEST_F(PanelUseTest, AppliedOptionsShowOrHideThumbFlow)
{
    writeFile("left/a.txt");
    writeSettings("[LeftPane]\nThumbFlowLV1Visible=0\n");
    TfrmMainGui &gui = openOn(pathOf("left"), pathOf("left"));
    // The strip is switched off in the settings, so its later appearance comes from the options.
    EXPECT_EQ(frameOf(gui.Frame21)->AlternativeFrmLV(), nullptr) << "none stored";
    // Sets the globals as they would be after a change of the options; GetUserSettings then brings
    // both panels in line.
    foundation::ThumbFlowLV1Visible = true;
    foundation::ThumbFlowLV2Visible = false;
    foundation::StyleLV2 = vmList;
    gui.GetUserSettings(true);
    EXPECT_NE(frameOf(gui.Frame21)->AlternativeFrmLV(), nullptr);
    EXPECT_TRUE(gui.Action("ActFlowL")->isChecked());
    EXPECT_EQ(gui.Frame22->GetViewMode(), vmList);
    EXPECT_TRUE(gui.Action("ActListR")->isChecked());

    // Turning the switch off must lead to the stored mode, and not leave the details list that
    // stood below the covers.
    foundation::ThumbFlowLV1Visible = false;
    foundation::StyleLV1 = vmThumbs;
    gui.GetUserSettings(true);
    EXPECT_EQ(frameOf(gui.Frame21)->AlternativeFrmLV(), nullptr);
    EXPECT_EQ(gui.Frame21->GetViewMode(), vmThumbs);
    EXPECT_TRUE(gui.Action("ActThumbsL")->isChecked());
}

// A flow turned on is shown again at every start, on its side only, until
// another view mode is chosen there.
TEST_F(PanelUseTest, ThumbFlowIsShownAgainAtEveryStart)
{
    writeFile("left/a.png");
    writeSettings("[LeftPane]\nThumbFlowLV1Visible=0\nStyleLV1=2\n");
    // The first start turns the flow on for the right side. The later two do nothing but open and
    // close, so the strip can only come from what the window before saved.
    for (int start = 0; start < 3; ++start) {
        SCOPED_TRACE(start);
        TfrmMainGui &gui = openOn(pathOf("left"), pathOf("left"));
        EXPECT_EQ(gui.Frame22->ThumbFlowShown(), start > 0);
        EXPECT_EQ(gui.Action("ActFlowR")->isChecked(), start > 0);
        EXPECT_FALSE(gui.Frame21->ThumbFlowShown());
        // The stored style 2 is the icon view; it must survive the starts, untouched by the flow
        // on the other side.
        EXPECT_EQ(gui.Frame21->GetViewMode(), vmIcon);
        if (start == 0)
            gui.Action("ActFlowR")->trigger();
        const auto saved = closeAndReadSettings();
        EXPECT_TRUE(saved->ReadBool("RightPane", "ThumbFlowLV2Visible", false));
        EXPECT_FALSE(saved->ReadBool("LeftPane", "ThumbFlowLV1Visible", true));
    }
}

// One key changes a setting shared by both panels, so both are read again while the focus stays
// where it was.
TEST_F(PanelUseTest, TheHiddenItemsKeyTogglesBothPanelsAtOnce)
{
    writeFile("left/.secret");
    writeFile("left/shown");
    TfrmMainGui &gui = openOn(pathOf("left"), pathOf("left"));
    ASSERT_FALSE(foundation::ShowHiddenSystem);
    // The second press must undo the first, which also leaves the global setting as the test found
    // it.
    for (bool shown : {true, false}) {
        press(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H));
        EXPECT_EQ(foundation::ShowHiddenSystem, shown);
        EXPECT_EQ(gui.Action("ActShowHideHiddenItems")->isChecked(), shown);
        ASSERT_TRUE(listed());
        for (TPanelSlot *panel : {gui.Frame21, gui.Frame22})
            EXPECT_EQ(itemNames(panel).contains(".secret"), shown);
        EXPECT_EQ(QApplication::focusWidget(), listOf(gui.Frame21));
    }
}

// The keys users of dual-pane file managers reach for first all do
// something; a command that is not built yet says so in the status bar.
TEST_F(PanelUseTest, TheCommonKeysOfDualPaneFileManagersAllAct)
{
    writeFile("left/sub/a.txt");
    writeFile("right/b.txt");
    TfrmMainGui &gui = openOn(pathOf("left/sub"), pathOf("right"));
    // The left side shows its search tab (closed again by backToTheList).
    const auto searchTabShown = [&gui] {
        const QWidget *page = gui.PCLeft->currentWidget();
        return page && page->objectName() == "PCLeft_QMSearch";
    };
    // Puts the window back in order after a key: closes other windows, an open menu and the search
    // tab, then returns to the left list. After Ctrl+Q the window is hidden and there is nothing
    // to restore, so that key has to stay the last one.
    const auto backToTheList = [&gui] {
        if (!gui.isVisible())
            return;
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top != &gui && top->isVisible() && top->isWindow())
                top->close();
        // The menu is hidden before its title is released; an open popup would keep the keyboard
        // from the list.
        if (QAction *active = gui.menuBar()->activeAction())
            if (active->menu())
                active->menu()->hide();
        gui.menuBar()->setActiveAction(nullptr);
        gui.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&gui));
        if (TPanelSlot *search = gui.SearchTabs()->PanelOf(gui.PCLeft))
            gui.SearchTabs()->CloseSearchTab(gui.PCLeft, search);
        gui.Frame21->FocusList();
        QCoreApplication::processEvents();
    };
    // The first four keys build on one another. Alt+Up goes from left/sub to left, Ctrl+U
    // exchanges the sides, Ctrl+PageUp goes from right to its parent, and Ctrl+Backslash to the
    // root of the mount.
    const struct {
        QKeyCombination Keys;
        std::function<bool()> Acted;
    } keys[] = {
        {Qt::ALT | Qt::Key_Up, [&] { return folderOf(gui.Frame21) == pathOf("left"); }},
        {Qt::CTRL | Qt::Key_U,
         [&] { return folderOf(gui.Frame21) == pathOf("right") && folderOf(gui.Frame22) == pathOf("left"); }},
        {Qt::CTRL | Qt::Key_PageUp, [&] { return folderOf(gui.Frame21) == path(); }},
        {Qt::CTRL | Qt::Key_Backslash,
         [&] { return folderOf(gui.Frame21) == platform::MountRootOf(path()); }},
        {QKeyCombination(Qt::Key_F1),
         [&] {
             auto *help = gui.findChild<QDialog *>("QMKeysHelp");
             if (!help || !help->isVisible())
                 return false;
             // The help has to list the keys themselves, so one that is known to work is searched
             // for in its table.
             const QList<QTableWidgetItem *> rows =
                 help->findChild<QTableWidget *>()->findItems("Ctrl+U", Qt::MatchContains);
             return !rows.isEmpty();
         }},
        {QKeyCombination(Qt::Key_F10), [&] { return gui.menuBar()->activeAction() != nullptr; }},
        {Qt::CTRL | Qt::Key_D,
         [&] {
             auto *favorites = gui.menuBar()->findChild<QMenu *>("QMFavorites1");
             return favorites && favorites->isVisible();
         }},
        {Qt::CTRL | Qt::Key_F, searchTabShown},
        {Qt::ALT | Qt::Key_F7, searchTabShown},
        {Qt::CTRL | Qt::Key_Q, [&] { return !gui.isVisible(); }},
    };
    for (const auto &k : keys) {
        const QString name = QKeySequence(k.Keys).toString();
        SCOPED_TRACE(name.toStdString());
        gui.statusBar()->clearMessage();
        press(QKeySequence(k.Keys));
        // Some keys act through a worker or a menu that opens later, so the condition is tried
        // until it holds.
        EXPECT_TRUE(WaitUntil(k.Acted));
        backToTheList();
    }
}

// Without widths of its own in the settings, a panel's columns show the
// size of a 200 MB file and the dates of any month whole, and fill the list.
TEST_F(PanelUseTest, DefaultColumnsHoldTheWidestSizeAndDateTexts)
{
    QFile big(pathOf("left/big.iso"));
    writeFile("left/big.iso");
    // Only the length is set and no data written: 200 * 1024 * 1024 = 209715200 bytes, which the
    // size column shows with separators.
    ASSERT_TRUE(big.resize(200LL * 1024 * 1024));
    const int year = QDate::currentDate().year();
    // The plain list: the cover strip would hide rows whose details load once shown.
    writeSettings("[LeftPane]\nThumbFlowLV1Visible=0\n"
                  "[General]\nWinLeft=0\nWinTop=0\nWinWidth=1600\nWinHeight=800\nWinMaximized=0\n");
    // Every month has a 28th, and its two digits, like those of the time, make the text wide. The
    // widest month name differs with the font and the language, hence all twelve.
    for (int month = 1; month <= 12; ++month) {
        QFile dated(writeFile(QStringLiteral("left/m%1").arg(month)));
        ASSERT_TRUE(dated.open(QIODevice::ReadWrite));
        ASSERT_TRUE(dated.setFileTime(QDateTime(QDate(year, month, 28), QTime(23, 58, 58)),
                                      QFileDevice::FileModificationTime));
    }
    TfrmMainGui &gui = openOn(pathOf("left"), pathOf("left"));
    panels::TFrame2 *left = frameOf(gui.Frame21);
    panels::TLVTreeView *tree = left->frmLVSyncsManager1->VirtualTree;
    const QFontMetrics metrics(tree->font());
    // Each cell keeps room on both sides of its text, so this much is taken off before a column is
    // compared with its text.
    const int margins = 2 * foundation::ScaledPixelTable[4];
    const panels::TLVItemModel *cells = left->frmLVSyncsManager1->ItemModel();
    // Columns can be moved, so the cell is found by the column's tag and not by its position. An
    // unknown tag gives an empty text.
    const auto cellText = [cells](int Row, int Tag) {
        for (int column = 0; column < cells->columnCount(); ++column)
            if (cells->Columns()[column].Tag == Tag)
                return cells->index(Row, column).data(Qt::DisplayRole).toString();
        return QString();
    };
    const auto widestText = [&](int Column) {
        int widest = 0;
        for (int i = 0; i < left->Controler()->Count(); ++i)
            widest = std::max(widest, metrics.horizontalAdvance(cellText(i, Column)));
        return widest;
    };
    const QString bigSize = cellText(indexOf(gui.Frame21, "big.iso"), 2);
    EXPECT_TRUE(bigSize.startsWith(QStringLiteral("209,715,200"))) << bigSize.toStdString();
    QHeaderView *header = tree->header();
    // Tag 2 is the size and tag 4 the date. The widest text of each must fit in full, not
    // shortened by dots.
    EXPECT_GE(header->sectionSize(2) - margins, widestText(2));
    EXPECT_GE(header->sectionSize(4) - margins, widestText(4));
    EXPECT_EQ(header->sectionSize(0), foundation::ScaledPixelTable[270]);
    // The two limits leave one pixel for rounding: no gap at the right, and no scroll bar for
    // columns wider than the list.
    EXPECT_GE(header->length(), tree->viewport()->width()) << "the columns fill the list";
    EXPECT_LE(header->length(), tree->viewport()->width() + 1) << "and make it no wider";
}

// Leaving the application ends a name being edited; a control's hint
// shows in the status bar while the mouse is on it.
TEST_F(PanelUseTest, LeavingTheApplicationEndsRenamingAndHintsShowInTheStatusBar)
{
    writeFile("left/a.txt");
    TfrmMainGui &gui = openOn(pathOf("left"), pathOf("left"));
    panels::TFrame2 *left = frameOf(gui.Frame21);
    ASSERT_TRUE(left->Controler()->SetFocusedByFileName("a.txt"));
    left->RenameFocused();
    ASSERT_TRUE(left->frmLVSyncsManager1->IsEditing());
    // As the platform tells it when another program takes the keyboard.
    const auto tellState = [](Qt::ApplicationState State) {
        QMetaObject::invokeMethod(qApp, "applicationStateChanged", Qt::DirectConnection,
                                  Q_ARG(Qt::ApplicationState, State));
    };
    tellState(Qt::ApplicationInactive);
    EXPECT_FALSE(left->frmLVSyncsManager1->IsEditing());
    tellState(Qt::ApplicationActive);

    QWidget *button = left->spShellTree;
    // With an empty hint the comparison below would hold even if nothing were shown.
    ASSERT_FALSE(button->toolTip().isEmpty());
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(button, &enter);
    // The status bar has a single line, so line breaks in the hint become blanks.
    EXPECT_EQ(gui.statusBar()->currentMessage(), QString(button->toolTip()).replace('\n', ' '));
}

// Ctrl+F opens the side's search tab seeded from the selection, a second
// Ctrl+F reuses it, a found folder opens in the side's main panel, and
// Escape closes the tab, leaving the main panel focused.
TEST_F(PanelUseTest, SearchTabsOpenSeededAndCloseToTheMainPanel)
{
    writeFile("left/a.txt", "needle");
    writeFile("left/b.txt");
    writeFile("left/dir/x.txt");
    writeFile("right/r.txt");
    TfrmMainGui &gui = openOn(pathOf("left"), pathOf("right"));
    panels::TFrmLVControler *main = frameOf(gui.Frame21)->Controler();
    // Two files and a folder are selected: the files become the masks "a.txt;b.txt;", and the
    // folder is the place to search.
    for (const char *name : {"a.txt", "b.txt", "dir"})
        main->SetItemSelected(indexOf(gui.Frame21, name), true);
    gui.Action("ActSearchForShellItem")->trigger();
    ASSERT_EQ(gui.PCLeft->currentWidget()->objectName(), "PCLeft_QMSearch");
    TPanelSlot *search = gui.SearchTabs()->PanelOf(gui.PCLeft);
    ASSERT_NE(search, nullptr);
    panels::TFrame2Search &form = frameOf(search)->Search();
    EXPECT_TRUE(form.LiteShown());
    EXPECT_EQ(form.cboFileMasksLite->currentText(), "a.txt;b.txt;");
    EXPECT_EQ(form.edFolderList->text(), pathOf("left/dir"));
    // The search takes the focus a little later, so the test waits for it before trying the
    // command from inside the tab.
    ASSERT_TRUE(WaitUntil([&] { return gui.FocusedPanel() == search; }));

    // From inside the search tab Ctrl+F does nothing.
    const int tabs = gui.PCLeft->count();
    gui.Action("ActSearchForShellItem")->trigger();
    EXPECT_EQ(gui.PCLeft->count(), tabs);

    // Again from the main panel with nothing selected: the same tab, its
    // form kept, the panel's folder searched.
    form.btnAdvSearch->click();
    gui.PCLeft->setCurrentIndex(0);
    gui.Frame21->FocusList();
    ASSERT_TRUE(WaitUntil([&] { return gui.FocusedPanel() == gui.Frame21; }));
    // Without a selection there is nothing to seed from, so the panel's own folder replaces the
    // earlier left/dir.
    main->DeselectAll();
    gui.Action("ActSearchForShellItem")->trigger();
    EXPECT_EQ(gui.PCLeft->count(), tabs);
    EXPECT_EQ(gui.SearchTabs()->PanelOf(gui.PCLeft), search);
    EXPECT_FALSE(form.LiteShown());
    EXPECT_EQ(form.edFolderList->text(), pathOf("left"));

    form.cboFileMasks->setCurrentText("dir");
    form.btnSearch->click();
    ASSERT_TRUE(WaitUntil([&] { return frameOf(search)->stbLbl1->text() == "Search finished"; }));
    // The cast to a reference throws if the results do not come from the search model, so a wrong
    // model ends the test here.
    auto &results = dynamic_cast<panels::TFrmSearchFS &>(*frameOf(search)->Controler()->ShellModelInUse());
    ASSERT_EQ(results.Count(), 1);
    results.SetFocusedItem(0, false);
    // A found folder must open in the main panel on tab 0, not inside the list of results.
    results.ListViewDblClick();
    EXPECT_EQ(gui.PCLeft->currentIndex(), 0);
    EXPECT_EQ(QDir::cleanPath(gui.Frame21->FPath()), pathOf("left/dir"));

    // Escape in the form keeps the tab and what was typed; from the
    // results it closes the tab; the side's main panel takes the commands
    // and the keyboard, and the closed panel is gone for good.
    gui.Action("ActSearchForShellItem")->trigger();
    ASSERT_TRUE(WaitUntil([&] { return gui.FocusedPanel() == search; }));
    // Turns null when the panel is deleted, so the test can tell a destroyed panel from a hidden
    // one.
    const QPointer<TPanelSlot> closed(search);
    form.cboFileMasks->setFocus();
    ASSERT_TRUE(WaitUntil([&] { return form.cboFileMasks->hasFocus(); }));
    form.cboFileMasks->setCurrentText("typed");
    // Escape is tried both as a key in the edit box and as the window's command; neither may close
    // the tab while the form has the focus.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    gui.Action("ActEscape")->trigger();
    QCoreApplication::processEvents();
    ASSERT_TRUE(closed);
    EXPECT_EQ(gui.SearchTabs()->PanelOf(gui.PCLeft), search);
    EXPECT_EQ(form.cboFileMasks->currentText(), "typed");
    search->FocusList();
    // The command looks at where the focus is, so it has to have left the form before the next
    // Escape.
    ASSERT_TRUE(WaitUntil([&] { return !form.pnlSearch->isAncestorOf(QApplication::focusWidget()); }));
    gui.Action("ActEscape")->trigger();
    // The panel is deleted some time after the tab closes, hence the wait.
    ASSERT_TRUE(WaitUntil([&] { return !closed; }));
    EXPECT_EQ(gui.SearchTabs()->PanelOf(gui.PCLeft), nullptr);
    EXPECT_EQ(gui.PCLeft->currentIndex(), 0);
    EXPECT_EQ(gui.FocusedPanel(), gui.Frame21);
    EXPECT_TRUE(gui.Frame21->isAncestorOf(QApplication::focusWidget()));
    // A command after the closing must reach the main panel; a reference kept to the deleted one
    // would show here.
    gui.Action("ActRefresh")->trigger();
}

// The item commands offer what the focused item allows: a file and a
// folder can be renamed, cut, copied and removed; ".." alone can not, but
// stands for the selection once there is one; paste waits for items on the
// clipboard, and creating for a folder that takes new items.
TEST_F(PanelUseTest, ItemCommandsFollowWhatTheFocusedItemAllows)
{
    writeFile("left/sub/a.txt");
    makeDir("left/sub/folder");
    TfrmMainGui &gui = openOn(pathOf("left/sub"), pathOf("left"));
    panels::TFrame2 *left = frameOf(gui.Frame21);
    // The clipboard is shared with other tests, and items left on it would enable pasting.
    QGuiApplication::clipboard()->clear();
    const auto focusOn = [&](const QString &Name) {
        for (int i = 0; i < left->Controler()->Count(); ++i) {
            const panels::PFSItem item = left->Controler()->GetItemFSItem(i);
            // The entry for the parent folder is known by its flag and not by its name; all others
            // are compared by file name.
            if (Name == ".." ? item->IsUpDir : left->Controler()->ItemFileName(i, false) == Name)
                left->frmLVSyncsManager1->SetFocusedItemIndex(i);
        }
        QCoreApplication::processEvents();
    };
    // These five work on items, so they must be enabled and disabled together.
    const char *const itemCommands[] = {"ActRename", "ActCutItems", "ActCopyItems", "ActRecycle", "ActKill"};
    // The last two cases both focus the parent entry: alone it allows none of the commands, but
    // with everything else selected they apply to the selection.
    const struct {
        QString Focused;
        bool SelectAll;
        bool ItemCommands;
    } cases[] = {
        {"a.txt", false, true},
        {"folder", false, true},
        {"..", false, false},
        {"..", true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Focused.toStdString() + (c.SelectAll ? " with a selection" : ""));
        // Clears what the case before selected, since a remaining selection would enable the
        // commands.
        gui.Action("ActDeselAll")->trigger();
        focusOn(c.Focused);
        if (c.SelectAll) {
            gui.Action("ActSelAllItems")->trigger();
            QCoreApplication::processEvents();
        }
        for (const char *name : itemCommands)
            EXPECT_EQ(gui.Action(name)->isEnabled(), c.ItemCommands) << name;
        EXPECT_TRUE(gui.Action("ActMakeDir")->isEnabled());
        EXPECT_FALSE(gui.Action("ActPasteItems")->isEnabled()) << "nothing on the clipboard";
    }
    gui.Action("ActDeselAll")->trigger();
    focusOn("a.txt");
    gui.Action("ActCopyItems")->trigger();
    // The clipboard reports its change through the event loop, so the command's state follows with
    // a delay.
    EXPECT_TRUE(WaitUntil([&] { return gui.Action("ActPasteItems")->isEnabled(); }));
    // Replaces the copied item by text, which cannot be pasted as a file, so the command must be
    // disabled again.
    QGuiApplication::clipboard()->setText("just text");
    EXPECT_TRUE(WaitUntil([&] { return !gui.Action("ActPasteItems")->isEnabled(); }));
}

// "Find files" searches the focused panel's whole folder, whatever is
// selected; "New shortcut" asks for a link in that folder.
TEST_F(PanelUseTest, FindFilesAndNewShortcutActInTheFocusedFolder)
{
    writeFile("left/a.txt");
    makeDir("left/dir");
    TfrmMainGui &gui = openOn(pathOf("left"), pathOf("right"));
    QString asked;
    // The command below opens a modal dialog and does not return until it is closed. The timer is
    // therefore started first: it fires inside the dialog's event loop, notes the title and closes
    // it.
    QTimer::singleShot(0, [&] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            asked = modal->windowTitle();
            modal->close();
        }
    });
    gui.Action("ActNewShortcut")->trigger();
    EXPECT_EQ(asked, foundation::QMCommShortcut) << "the link's target is asked first";
    gui.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&gui));

    // With this selection Ctrl+F would search left/dir; this command must still search the whole
    // of left.
    frameOf(gui.Frame21)->Controler()->SetItemSelected(indexOf(gui.Frame21, "dir"), true);
    gui.Action("ActFindFiles")->trigger();
    ASSERT_EQ(gui.PCLeft->currentWidget()->objectName(), "PCLeft_QMSearch");
    TPanelSlot *search = gui.SearchTabs()->PanelOf(gui.PCLeft);
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(frameOf(search)->Search().edFolderList->text(), pathOf("left"));
    search->FocusList();
    ASSERT_TRUE(WaitUntil([&] { return gui.FocusedPanel() == search; }));
    // Counted with the search focused, so the second call must leave the number of tabs as it is.
    const int tabs = gui.PCLeft->count();
    gui.Action("ActFindFiles")->trigger();
    EXPECT_EQ(gui.PCLeft->count(), tabs) << "from a search nothing more opens";
}
