#include "shell/frmMainGui.h"

#include "foundation/libFileFolderFcts.h"
#include "foundation/libShellFileFcts.h"
#include "platform/MountTableWatcher.h"
#include "shell/MainWindowFixture.h"
#include "shell/UHandleNonCMDParams.h"
#include "shell/uLanguageManager.h"
#include "shell/uQMApplication.h"

#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>

#include <stdexcept>

using namespace shell;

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

TEST_F(MainWindowTest, StartFoldersComeFromTheSavedSettings)
{
    const QString parent = makeDir("saved");
    const QString removed = makeDir("saved/removed");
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
        if (c.folder.isEmpty())
            EXPECT_TRUE(platform::ILIsEmpty(gui.Frame21->GetFullPIDL())) << c.leftPane.toStdString();
        else
            EXPECT_EQ(folderOf(gui.Frame21), c.folder) << c.leftPane.toStdString();
        window.reset();
    }
}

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
    gui.resize(1200, 700);
    QCoreApplication::processEvents();
    const int left = gui.PCLeft->width();
    const int right = gui.PcRight->width();
    EXPECT_NEAR(left * 100.0 / (left + right), 30.0, 1.0);
    gui.showMaximized();
    QCoreApplication::processEvents();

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

TEST_F(MainWindowTest, AnUnreadableSettingsFileIsNotOverwritten)
{
    // A folder where the file should be cannot be read.
    makeDir("Ini/Quillenmark.ini");
    TfrmMainGui &gui = open();
    EXPECT_TRUE(gui.Memo1->toPlainText().contains("could not be read"));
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
    gui.Frame22->FocusList();
    QCoreApplication::processEvents();
    EXPECT_EQ(gui.FocusedPanel(), gui.Frame22);
    EXPECT_EQ(gui.GetOppositePanel(), gui.Frame21);

    auto *search = new QWidget;
    search->setObjectName("PCLeft_QMSearch");
    gui.PCLeft->addTab(search, "Search");
    gui.PCLeft->setCurrentWidget(search);
    EXPECT_EQ(gui.GetOppositePanel(), nullptr) << "a search sheet without results panel";
    auto *results = new TFrame2Slot("Frame23", &gui, search);
    EXPECT_EQ(gui.GetOppositePanel(), results);
}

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
    for (const auto &c : cases) {
        gui.ApplyPanelNotification(gui.Frame21, c.kind, c.value);
        EXPECT_EQ(upDir->shortcut().isEmpty(), !c.shortcuts) << c.kind << ' ' << c.value;
        EXPECT_EQ(gui.Action("ActExitQM")->shortcut().isEmpty(), !c.shortcuts);
    }
    gui.ApplyPanelNotification(gui.Frame22, pcBeginDrag, true);
    EXPECT_TRUE(gui.Frame21->DragDropFromThisApp() && gui.Frame22->DragDropFromThisApp());
    gui.ApplyPanelNotification(gui.Frame22, pcEndDrag, true);
    EXPECT_FALSE(gui.Frame21->DragDropFromThisApp() || gui.Frame22->DragDropFromThisApp());
}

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
        const QString name = "renamed-" + QFileInfo(rightFolder).fileName();
        writeFile(QFileInfo(rightFolder).fileName() + '/' + name);
        gui.ApplyPanelNotification(left, pcRenamedNode, true);
        EXPECT_EQ(itemNames(right).contains(name), rightFolder == shared) << rightFolder.toStdString();
    }
}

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
    const QStringList entry = gui.Memo1->toPlainText().split('\n');
    ASSERT_EQ(entry.size(), 4);
    EXPECT_TRUE(entry[0].endsWith(" - Unexpected error"));
    EXPECT_FALSE(entry[0].startsWith(" - ")) << "the entry is dated";
    EXPECT_EQ(entry[1], "boom");
    EXPECT_EQ(entry[2], "std::runtime_error");
    EXPECT_EQ(entry[3], QString(80, '-'));
}

TEST_F(MainWindowTest, LanguageFilesChangeTheTextsAndTheSavedLanguage)
{
    writeFile("Lang/Francais.lng", "[Header]\nLangID=1036\n[$CONSTANTS]\nQMPortable=Portative\n"
                                   "QMUnexpectedError=Erreur inattendue\nQMUnitKB=Ko\n"
                                   "[frmMainGui]\nSpTBXtiREvents.Caption=Journal\nQMLanguages.Caption=Langues\n");
    writeFile("Lang/Broken.lng", QByteArray("\xff\xfe\x00[Header\x00\x01LangID==1031", 27));
    LanguageManager().ScanForLangFiles(pathOf("Lang"));
    LanguageManager().SetCurrentLanguageID(0);
    foundation::IsPortable = true;
    TfrmMainGui &gui = open();
    EXPECT_EQ(gui.PcRight->tabText(2), "Events Log");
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
    EXPECT_EQ(gui.PCLeft->tabText(0), "Exploration");
    EXPECT_TRUE(gui.windowTitle().startsWith("Quillenmark (Portative) "));
    EXPECT_EQ(foundation::SizeUnitKB, "Ko");
    // Written at once, while the window is still open.
    EXPECT_EQ(foundation::TMemIniFile(foundation::IniFilePath).ReadInteger("General", "LanguageID", -1), 1036);

    LanguageManager().SetCurrentLanguageID(1031); // only the malformed file claims it
    EXPECT_EQ(LanguageManager().CurrentLanguageID(), 0);
    EXPECT_EQ(gui.PcRight->tabText(2), "Events Log");
    EXPECT_EQ(foundation::SizeUnitKB, "KB");
    EXPECT_EQ(foundation::TMemIniFile(foundation::IniFilePath).ReadInteger("General", "LanguageID", -1), 0);
    foundation::IsPortable = false;
}

TEST_F(MainWindowTest, TitleNamesVersionPortableModeAndAdministrator)
{
    const QString admin = foundation::IsUserAdmin() ? " (Admin instance)" : "";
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
    EXPECT_TRUE(gui.Action("ActCloseToTray")->isChecked());
    gui.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&gui));
    // The offscreen platform has no tray: hiding would leave no way back.
    EXPECT_FALSE(gui.HideToTray());
    EXPECT_TRUE(gui.close());
    EXPECT_FALSE(gui.isVisible());
}

TEST_F(MainWindowTest, HandedOverCommandLinesNavigateThePanels)
{
    const QString left = makeDir("left");
    const QString right = makeDir("right dir");
    TfrmMainGui &gui = open();
    TWindowMessage message;
    message.Msg = WM_COPYDATA;
    message.LParam = SingleInstObject()->HandOverMarker();
    message.Data = BuildCommandLine({"quillenmark", "-QMRight", right, "-QMLeft", left}).toUtf8() + '\0';
    EXPECT_EQ(gui.WndProc(message), 1u);
    EXPECT_EQ(folderOf(gui.Frame21), left);
    EXPECT_EQ(folderOf(gui.Frame22), right);

    // A refresh request from another process reloads changed folders.
    writeFile("right dir/new file");
    QCoreApplication::processEvents();
    gui.WndProc({WM_USER + 1, 0, 0, {}});
    EXPECT_TRUE(itemNames(gui.Frame22).contains("new file"));
}

TEST_F(MainWindowTest, AMissingCommandLineFolderIsReported)
{
    const QString parent = makeDir("parent");
    const QString existing = makeDir("parent/here");
    TfrmMainGui &gui = open();
    const struct {
        QString left;
        QString right;
        const char *message; // with %1 the path asked for and %2 the folder shown; empty: none
        QString shownLeft;
    } cases[] = {
        {parent + "/gone/deeper", {}, "The folder \"%1\" asked for the left panel does not exist; it shows \"%2\" instead.",
         parent},
        {{}, parent + "/gone", "The folder \"%1\" asked for the right panel does not exist; it shows \"%2\" instead.",
         {}},
        {existing, {}, "", existing},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString(c.left + c.right).toStdString());
        gui.Memo1->clear();
        gui.statusBar()->clearMessage();
        gui.OpenPanelPaths({c.left, c.right});
        TPanelSlot *panel = c.left.isEmpty() ? gui.Frame22 : gui.Frame21;
        if (!c.shownLeft.isEmpty()) {
            EXPECT_EQ(folderOf(panel), c.shownLeft);
        }
        const QString expected =
            QString::fromUtf8(c.message).isEmpty() ? QString()
                                                   : QString::fromUtf8(c.message).arg(c.left + c.right, panel->FPath());
        EXPECT_EQ(gui.statusBar()->currentMessage(), expected);
        if (expected.isEmpty()) {
            EXPECT_TRUE(gui.Memo1->toPlainText().isEmpty());
        } else {
            EXPECT_TRUE(gui.Memo1->toPlainText().endsWith(" - " + expected)) << gui.Memo1->toPlainText().toStdString();
        }
    }
}

TEST_F(MainWindowTest, BothSidesAreRealPanelFramesOnTheirStartFolders)
{
    writeFile("left/a.txt");
    writeFile("left/sub/b.txt");
    writeFile("right/c.txt");
    writeSettings("[LeftPane]\nAllWaysSameDirLV1=0\nAllWaysDirLV1=" + pathOf("left").toUtf8()
                  + "\n[RightPane]\nAllWaysSameDirLV2=0\nAllWaysDirLV2=" + pathOf("right").toUtf8() + "\n");
    TfrmMainGui &gui = open();
    for (TPanelSlot *panel : {gui.Frame21, gui.Frame22}) {
        auto *slot = qobject_cast<TFrame2Slot *>(panel);
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(slot->Frame()->objectName(), slot->objectName()) << "names the frame's tab section";
        EXPECT_EQ(slot->Frame()->MainGui.MainForm, &gui);
    }
    EXPECT_EQ(gui.Frame21->objectName(), "Frame21");
    EXPECT_EQ(gui.Frame22->objectName(), "Frame22");
    EXPECT_EQ(folderOf(gui.Frame21), pathOf("left"));
    EXPECT_EQ(itemNames(gui.Frame21), QStringList({"sub", "a.txt"}));
    EXPECT_EQ(folderOf(gui.Frame22), pathOf("right"));
    EXPECT_EQ(itemNames(gui.Frame22), QStringList({"c.txt"}));
}

TEST_F(MainWindowTest, APanelsDetailsCommandIsTheMainWindowsActionOfItsSide)
{
    TfrmMainGui &gui = open();
    int reportsL = 0;
    QObject::connect(gui.Action("ActReportL"), &QAction::triggered, [&] { ++reportsL; });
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
    QDir(medium).removeRecursively();

    auto *mounts = gui.findChild<platform::MountTableWatcher *>();
    ASSERT_NE(mounts, nullptr);
    Q_EMIT mounts->MountsChanged();
    EXPECT_EQ(folderOf(gui.Frame21), pathOf("medium"));
}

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
    const bool rightCouldGoBack = backwardR->isEnabled();

    gui.Frame21->ChangePath(sub);
    EXPECT_TRUE(backwardL->isEnabled());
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
    Q_EMIT Menu->aboutToShow();
    QStringList paths;
    for (const QAction *item : Menu->actions())
        paths.append(item->statusTip());
    return paths;
}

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
    ASSERT_GE(steps.size(), 2);
    EXPECT_EQ(steps.mid(0, 2), QStringList({b, a})) << "nearest first";
    MenuItemFor(backward, a)->trigger();
    EXPECT_EQ(folderOf(gui.Frame21), a);
    EXPECT_EQ(MenuPaths(forward), QStringList({b, c}));
    EXPECT_TRUE(gui.Action("ActForwardL")->isEnabled());

    const QStringList visited = MenuPaths(history);
    for (const QString &folder : {a, b, c})
        EXPECT_TRUE(visited.contains(folder)) << folder.toStdString();
    EXPECT_TRUE(MenuItemFor(history, a)->isChecked()) << "the current place";
    MenuItemFor(history, c)->trigger();
    EXPECT_EQ(folderOf(gui.Frame21), c);
    EXPECT_EQ(MenuPaths(backward).first(), a) << "a recent location is a new visit";
}
