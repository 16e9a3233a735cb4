#include "MainWindowFixture.h"

#include "shell/uMainMenus.h"
#include "shell/uRibbon.h"
#include "shell/uSearchTabs.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace shell;

TEST(MenuCaptionTest, LongCaptionsAreCutAndAmpersandsDoubled)
{
    const struct {
        QString Text;
        QString Caption;
    } cases[] = {
        {"/home/u", "/home/u"},
        {"A&B", "A&&B"},
        {QString(60, 'x'), QString(60, 'x')},
        {QString(61, 'x'), QString(50, 'x') + "..."},
        {QString(49, 'x') + "&&" + QString(20, 'y'), QString(49, 'x') + "&&..."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(EllipsizedMenuCaption(c.Text), c.Caption) << c.Text.toStdString();
}

class MainMenusTest : public MainWindowTest {
protected:
    TfrmMainGui &openOnFolders()
    {
        writeFile("left/a.txt", "a");
        writeFile("right/b.txt", "b");
        TfrmMainGui &gui = open();
        gui.OpenPanelPaths({pathOf("left"), pathOf("right")});
        gui.show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&gui));
        return gui;
    }
    void focus(TfrmMainGui &Gui, TPanelSlot *Panel)
    {
        Panel->FocusList();
        ASSERT_TRUE(WaitUntil([&] { return Gui.FocusedPanel() == Panel; }));
    }
    static QToolButton *button(TfrmMainGui &Gui, const char *Name) { return Gui.findChild<QToolButton *>(Name); }
};

// The ribbon shows by default; switching shows the menu bar and the main
// toolbar instead and back, and the choice is saved.
TEST_F(MainMenusTest, TheSurfacesSwitchAndTheChoiceIsSaved)
{
    TfrmMainGui &gui = openOnFolders();
    TMainMenus &menus = *gui.MainMenus();
    EXPECT_TRUE(menus.RibbonBar()->isVisible());
    EXPECT_FALSE(gui.menuBar()->isVisible());
    EXPECT_FALSE(menus.MainToolbar()->isVisible());
    EXPECT_TRUE(menus.Ribbon()->Expanded());

    gui.Action("itSwitchToMenuUI")->trigger();
    EXPECT_FALSE(menus.RibbonBar()->isVisible());
    EXPECT_TRUE(gui.menuBar()->isVisible());
    EXPECT_TRUE(menus.MainToolbar()->isVisible());
    EXPECT_FALSE(gui.Action("itSwitchToMenuUI")->isVisible());
    EXPECT_TRUE(gui.Action("itSwitchToRibbonUI")->isVisible());

    gui.Action("itSwitchToRibbonUI")->trigger();
    gui.Action("itToggleRibbonCollapse")->trigger();
    EXPECT_FALSE(menus.Ribbon()->Expanded());
    gui.Action("itSwitchToMenuUI")->trigger();
    const auto settings = closeAndReadSettings();
    EXPECT_TRUE(settings->ReadBool("General", "ShowOldToolbars", false));
    EXPECT_FALSE(settings->ReadBool("General", "ShowRibbonExpanded", true));
    EXPECT_TRUE(QFile::exists(pathOf("Ini/QMToolBars.ini")));
}

// With the ribbon, F10 brings the menu bar for the keyboard, which goes
// again once its menu closes.
TEST_F(MainMenusTest, TheMenuBarShowsForTheKeyboardBehindTheRibbon)
{
    TfrmMainGui &gui = openOnFolders();
    focus(gui, gui.Frame21);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F10);
    ASSERT_TRUE(WaitUntil([&] { return gui.menuBar()->isVisible() && gui.menuBar()->activeAction(); }));
    QMenu *open = gui.menuBar()->activeAction()->menu();
    ASSERT_TRUE(WaitUntil([&] { return open->isVisible(); }));
    open->hide();
    gui.menuBar()->setActiveAction(nullptr);
    EXPECT_TRUE(WaitUntil([&] { return !gui.menuBar()->isVisible(); }));
}

// The shared items follow the focused panel: the view-mode button shows
// that side's mode, and a side's items show only while it is focused.
TEST_F(MainMenusTest, FocusMovesRebindTheSharedItems)
{
    TfrmMainGui &gui = openOnFolders();
    gui.Action("ActReportL")->trigger();
    gui.Action("ActIconsR")->trigger();
    const struct {
        TPanelSlot *Panel;
        QString Mode;
        bool LeftItems;
    } sides[] = {{gui.Frame21, "Details", true}, {gui.Frame22, "Icons", false}, {gui.Frame21, "Details", true}};
    for (const auto &side : sides) {
        focus(gui, side.Panel);
        EXPECT_EQ(button(gui, "itSimpRibViewModes")->text(), side.Mode);
        EXPECT_EQ(gui.Action("ActAddLeftPathToFav")->isVisible(), side.LeftItems);
        EXPECT_EQ(gui.Action("ActAddRightPathToFav")->isVisible(), !side.LeftItems);
        EXPECT_EQ(gui.Action("ActOpenInOppositePaneL")->isVisible(), side.LeftItems);
    }
    // The view-mode menu changes the focused side's mode and the button
    // follows.
    gui.Action("ActList")->trigger();
    EXPECT_EQ(gui.Frame21->GetViewMode(), vmList);
    EXPECT_EQ(button(gui, "itSimpRibViewModes")->text(), "List");
}

// The File menu names the focused panel's folder and item; the column
// menu lists the visible columns with the current one checked, and sorts.
TEST_F(MainMenusTest, FilledMenusFollowTheFocusedPanel)
{
    TfrmMainGui &gui = openOnFolders();
    focus(gui, gui.Frame22);
    // The panel lists on a worker: the item is there once its listing came.
    auto *right = qobject_cast<TFrame2Slot *>(gui.Frame22)->Frame()->Controler();
    ASSERT_TRUE(WaitUntil([right] { return right->SetFocusedByFileName("b.txt"); }));
    auto *files = gui.menuBar()->findChild<QMenu *>("QMFichier1");
    QMetaObject::invokeMethod(files, "aboutToShow", Qt::DirectConnection);
    auto *path = gui.findChild<QMenu *>("QMCurrentMainDir1");
    EXPECT_TRUE(path->menuAction()->isVisible());
    EXPECT_TRUE(path->title().endsWith("right")) << path->title().toStdString();
    EXPECT_EQ(gui.findChild<QMenu *>("QMCurrentSHItem1")->title(), "b.txt");

    auto *sort = gui.findChild<QMenu *>("QMSortColumns1");
    QMetaObject::invokeMethod(sort, "aboutToShow", Qt::DirectConnection);
    ASSERT_GE(sort->actions().size(), 2);
    int checked = 0;
    for (QAction *item : sort->actions())
        checked += item->isChecked();
    EXPECT_EQ(checked, 1);
    QAction *second = sort->actions().at(1);
    const int column = second->data().toInt();
    second->trigger();
    EXPECT_EQ(gui.Frame22->SortColumn(), column);
    QMetaObject::invokeMethod(sort, "aboutToShow", Qt::DirectConnection);
    EXPECT_TRUE(sort->actions().at(1)->isChecked());
}

// Collapsed, a ribbon tab flies out with its toolbar and a command run
// from it closes it; the ribbon comes back expanded on the same tab.
TEST_F(MainMenusTest, ACollapsedRibbonTabFliesOutAndClosesAfterACommand)
{
    TfrmMainGui &gui = openOnFolders();
    focus(gui, gui.Frame21);
    TRibbon *ribbon = gui.MainMenus()->Ribbon();
    ribbon->SetActiveTabIndex(2);
    gui.Action("itToggleRibbonCollapse")->trigger();
    ASSERT_FALSE(ribbon->Expanded());
    QTabBar *row = ribbon->TabRow();
    QTest::mouseClick(row, Qt::LeftButton, {}, row->tabRect(3).center());
    ASSERT_TRUE(WaitUntil([&] { return ribbon->PopupShowing(); }));
    EXPECT_EQ(ribbon->PopupTag(), 4);
    EXPECT_TRUE(ribbon->FlyingForm()->isAncestorOf(ribbon->Toolbar(4)));
    const bool hidden = gui.Action("ActShowHideHiddenItems")->isChecked();
    auto *toggle = qobject_cast<QToolButton *>(ribbon->Toolbar(4)->widgetForAction(gui.Action("ActShowHideHiddenItems")));
    ASSERT_NE(toggle, nullptr);
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_NE(gui.Action("ActShowHideHiddenItems")->isChecked(), hidden);
    EXPECT_TRUE(WaitUntil([&] { return !ribbon->PopupShowing(); }));
    EXPECT_FALSE(ribbon->FlyingForm()->isAncestorOf(ribbon->Toolbar(4)));
    gui.Action("itToggleRibbonCollapse")->trigger();
    EXPECT_EQ(ribbon->ActiveTabIndex(), 4);
}

// The toolbars' places are kept in their own file and come back.
TEST_F(MainMenusTest, ToolbarPlacesAreKeptInTheirOwnFile)
{
    {
        TfrmMainGui &gui = openOnFolders();
        gui.Action("itSwitchToMenuUI")->trigger();
        gui.addToolBar(Qt::BottomToolBarArea, gui.MainMenus()->MainToolbar());
    }
    window.reset();
    TfrmMainGui &again = open();
    EXPECT_EQ(again.toolBarArea(again.MainMenus()->MainToolbar()), Qt::BottomToolBarArea);
    EXPECT_FALSE(again.MainMenus()->MainToolbar()->isHidden());
    EXPECT_EQ(again.MainMenus()->MainToolbar()->allowedAreas(), Qt::TopToolBarArea | Qt::BottomToolBarArea);
}

// With the classic menus, the main toolbar shows and hides by its command,
// and stays as it was left at the next start; the ribbon shows none, so
// there the command has nothing to do.
TEST_F(MainMenusTest, TheMainToolbarShowsAndHidesByItsCommand)
{
    {
        TfrmMainGui &gui = openOnFolders();
        QAction *command = gui.Action("ActShowMainTB");
        EXPECT_FALSE(command->isEnabled());
        gui.Action("itSwitchToMenuUI")->trigger();
        EXPECT_TRUE(command->isEnabled());
        EXPECT_TRUE(command->isChecked());
        EXPECT_TRUE(gui.MainMenus()->MainToolbar()->isVisible());
        EXPECT_TRUE(gui.menuBar()->findChild<QMenu *>("QMView1")->actions().contains(command));
        command->trigger();
        EXPECT_FALSE(command->isChecked());
        EXPECT_FALSE(gui.MainMenus()->MainToolbar()->isVisible());
        gui.Action("itSwitchToRibbonUI")->trigger();
        gui.Action("itSwitchToMenuUI")->trigger();
        EXPECT_FALSE(gui.MainMenus()->MainToolbar()->isVisible()) << "the surface switch keeps the choice";
    }
    window.reset();
    TfrmMainGui &again = open();
    again.show();
    EXPECT_FALSE(again.Action("ActShowMainTB")->isChecked());
    EXPECT_TRUE(again.menuBar()->isVisible());
    EXPECT_FALSE(again.MainMenus()->MainToolbar()->isVisible());
    again.Action("ActShowMainTB")->trigger();
    EXPECT_TRUE(again.MainMenus()->MainToolbar()->isVisible());
}

// A side's pane commands act while its list shows, not its preview; the
// commands on a panel's folder wait while a search's results are focused.
TEST_F(MainMenusTest, CommandsAreOfferedWhereThePanelCanTakeThem)
{
    TfrmMainGui &gui = openOnFolders();
    focus(gui, gui.Frame21);
    const char *const paneCommands[] = {"ActShowHideDrivePane", "ActShowHideTree", "actShowHideFolderTab",
                                        "ActThumbs", "ActFlow"};
    const struct {
        int LeftTab;
        bool Left;
    } sheets[] = {{1, false}, {0, true}};
    for (const auto &sheet : sheets) {
        gui.PCLeft->setCurrentIndex(sheet.LeftTab);
        for (const char *name : paneCommands) {
            EXPECT_EQ(gui.Action(QLatin1String(name) + 'L')->isEnabled(), sheet.Left) << name << sheet.LeftTab;
            EXPECT_TRUE(gui.Action(QLatin1String(name) + 'R')->isEnabled()) << name;
        }
        EXPECT_EQ(gui.Action("ActShowLListTB")->isEnabled(), sheet.Left);
    }
    focus(gui, gui.Frame21);

    const char *const folderCommands[] = {"ActRefresh", "ActEditPath", "ActGoUpDir", "actTCFNew", "ActInvertLists"};
    gui.Action("ActSearchForShellItem")->trigger();
    TPanelSlot *search = gui.SearchTabs()->PanelOf(gui.PCLeft);
    ASSERT_NE(search, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return gui.FocusedPanel() == search; }));
    for (const char *name : folderCommands)
        EXPECT_FALSE(gui.Action(name)->isEnabled()) << name;
    EXPECT_FALSE(gui.Action("ActShowHideTreeL")->isEnabled()) << "the search tab shows, not the list";
    gui.PCLeft->setCurrentIndex(0);
    focus(gui, gui.Frame21);
    for (const char *name : folderCommands)
        EXPECT_TRUE(gui.Action(name)->isEnabled()) << name;
}
