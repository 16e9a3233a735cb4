/*
 * Drives the favourites bar through the real main window, mostly by triggering its named actions,
 * and compares the favourites list with the buttons shown. Each test writes the settings file
 * first and then opens the window, because the favourites come from that file. Questions to the
 * user are caught by a scripted answers object, which has to exist before the command that asks.
 * The manager is a modal dialog, so the steps inside it are queued on a timer before the command
 * that opens it. Destroying the window saves the list, which lets a test read the file back or
 * simulate a restart.
 */
#include "MainWindowFixture.h"

#include "foundation/SynTaskDialogVNX.h"
#include "foundation/libQMPIDLFcts.h"
#include "shell/frmFavorites.h"
#include "shell/uFavoritesBar.h"

#include "support/ButtonAnswer.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QTreeWidget>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

using namespace shell;

class FavoritesBarTest : public MainWindowTest {
protected:
    // A settings file with the favourites of these folders (aliases = names).
    void writeFavorites(const QStringList &Folders, bool Visible = true)
    {
        // Favourite number i gets a PIDLi-1 line and an Aliasi line, so the first folder is stored
        // under PIDL0-1 and Alias0. The folders are really created, as the stored place is made
        // from an existing path.
        QByteArray ini = "[Favorites]\nVisible=" + QByteArray(Visible ? "1" : "0") + "\n";
        for (int i = 0; i < Folders.size(); ++i) {
            const platform::UniqueIDList pidl(foundation::PathToPIDL(makeDir(Folders[i])));
            ini += "PIDL" + QByteArray::number(i) + "-1=" + foundation::PIDLToString(pidl.get()) + "\nAlias"
                   + QByteArray::number(i) + "=" + Folders[i].toUtf8() + "\n";
        }
        writeFile("Ini/QMFavorites.ini", ini);
    }
    TFavoritesBar &favorites() { return *window->Favorites(); }
    QStringList aliases()
    {
        QStringList names;
        for (int i = 0; i < favorites().List().Count(); ++i)
            names.append(favorites().List().GetAlias(i));
        return names;
    }
    // Read from the bar's actions and not from the list, so a bar that was not rebuilt after a
    // change shows up as a difference from aliases().
    QStringList buttonTexts()
    {
        QStringList texts;
        for (QAction *button : favorites().Bar()->actions())
            texts.append(button->text());
        return texts;
    }
    void run(const char *Action) { window->Action(QLatin1String(Action))->trigger(); }
    void focusLeft(TfrmMainGui &Gui)
    {
        // The window has to be shown and active before a panel can hold the focus, so activation
        // is awaited first and the focus afterwards. Commands that work on the focused panel
        // depend on this.
        Gui.show();
        Gui.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Gui));
        Gui.Frame21->FocusList();
        ASSERT_TRUE(WaitUntil([&] { return Gui.FocusedPanel() == Gui.Frame21; }));
    }
};

// The bar shows the favourites sorted; a button opens its folder in the
// focused panel; the list is saved when the window closes.
TEST_F(FavoritesBarTest, ButtonsOpenFavoritesAndTheListIsSavedAtClose)
{
    writeFavorites({"zeta", "alpha", "R&D"});
    makeDir("start");
    // No answer is pushed: the object is here to record questions, and it outlives the window so
    // that closing is covered too.
    foundation::TScriptedTaskDialogAnswers noQuestion;
    TfrmMainGui &gui = open();
    gui.OpenPanelPaths({pathOf("start"), pathOf("start")});
    focusLeft(gui);
    // The file lists zeta first, yet the buttons are sorted. The ampersand is doubled because Qt
    // reads a single one in an action's text as a shortcut mark.
    EXPECT_EQ(buttonTexts(), (QStringList{"alpha", "R&&D", "zeta"}));
    EXPECT_TRUE(favorites().Bar()->isVisible());
    favorites().Bar()->actions().at(2)->trigger();
    EXPECT_TRUE(WaitUntil([&] { return folderOf(gui.Frame21) == pathOf("zeta"); }));

    // The right panel still shows start, as the button moved the left one. The new favourite is
    // sorted in between R&D and zeta.
    run("ActAddRightPathToFav");
    EXPECT_EQ(aliases(), (QStringList{"alpha", "R&D", "start", "zeta"}));
    run("ActInvertSort");
    EXPECT_EQ(aliases(), (QStringList{"zeta", "start", "R&D", "alpha"}));
    // The window must be gone before the file is read, since closing is what saves the list.
    window.reset();
    TQMFavList saved;
    saved.LoadFromIni(pathOf("Ini/QMFavorites.ini"), "Favorites");
    EXPECT_EQ(saved.Count(), 4);
    // Index 1 proves that the inverted order was saved as well: in ascending order R&D would be
    // there.
    EXPECT_EQ(saved.GetAlias(1), "start");
    EXPECT_TRUE(noQuestion.Questions().isEmpty());
}

// Favourites whose folder is gone are listed and removed only after the
// user agreed; removing them all asks too.
TEST_F(FavoritesBarTest, BulkRemovalsAskFirst)
{
    writeFavorites({"kept", "gone1", "gone2"});
    TfrmMainGui &gui = open();
    Q_UNUSED(gui);
    // The folders go after the favourites were written and loaded, so their entries are valid but
    // point to nothing.
    QDir(pathOf("gone1")).removeRecursively();
    QDir(pathOf("gone2")).removeRecursively();
    {
        // The block ends this script before the next begins, so each one counts its own questions
        // from zero.
        foundation::TScriptedTaskDialogAnswers answers;
        answers.Push(ButtonAnswer(foundation::mrNo));
        run("ActDeleteUnexistingPaths");
        ASSERT_EQ(answers.Questions().size(), 1);
        EXPECT_TRUE(answers.Questions()[0].Dialog.Content.contains("gone1 (" + pathOf("gone1") + ")"));
        EXPECT_FALSE(answers.Questions()[0].Dialog.Content.contains("kept"));
        // Answering No keeps the dead favourites too, so all three remain.
        EXPECT_EQ(aliases().size(), 3);
    }
    {
        foundation::TScriptedTaskDialogAnswers answers;
        answers.Push(ButtonAnswer(foundation::mrYes));
        run("ActDeleteUnexistingPaths");
        EXPECT_EQ(aliases(), QStringList{"kept"});
    }
    foundation::TScriptedTaskDialogAnswers answers;
    answers.Push(ButtonAnswer(foundation::mrYes));
    run("ActDeleteAll");
    EXPECT_EQ(answers.Questions().size(), 1);
    EXPECT_EQ(favorites().List().Count(), 0);
    EXPECT_TRUE(buttonTexts().isEmpty());
}

// "Remove this favourite" removes the one the bar's menu was opened on.
TEST_F(FavoritesBarTest, TheContextMenuWorksOnItsFavorite)
{
    writeFavorites({"a", "b", "c"});
    makeDir("start");
    TfrmMainGui &gui = open();
    gui.OpenPanelPaths({pathOf("start"), pathOf("start")});
    focusLeft(gui);
    QWidget *button = favorites().Bar()->widgetForAction(favorites().Bar()->actions().at(1));
    ASSERT_NE(button, nullptr);
    // The event goes to the bar, so the position is in the bar's coordinates. The button's
    // geometry is already relative to the bar, its parent, and needs converting for the global
    // position alone.
    QContextMenuEvent event(QContextMenuEvent::Mouse, button->geometry().center(),
                            favorites().Bar()->mapToGlobal(button->geometry().center()));
    QApplication::sendEvent(favorites().Bar(), &event);
    // The tag is the index of the favourite under the pointer, here b. It must outlast the menu,
    // because the commands below run after the menu was closed and still work on b.
    EXPECT_EQ(favorites().PopUpTag(), 1);
    QMenu *menu = favorites().Bar()->findChild<QMenu *>("PopUpFavTnt");
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(WaitUntil([&] { return menu->isVisible(); }));
    menu->close();
    run("ActOpenThisItem");
    EXPECT_TRUE(WaitUntil([&] { return folderOf(gui.Frame21) == pathOf("b"); }));
    run("ActDeleteThisItem");
    EXPECT_EQ(aliases(), (QStringList{"a", "c"}));
}

// One command, also from the keyboard, adds the focused panel's folder:
// no dialog, no question.
TEST_F(FavoritesBarTest, OneCommandAddsTheFocusedPanelsFolder)
{
    writeFavorites({"a"});
    makeDir("left");
    makeDir("right");
    TfrmMainGui &gui = open();
    gui.OpenPanelPaths({pathOf("left"), pathOf("right")});
    focusLeft(gui);
    foundation::TScriptedTaskDialogAnswers answers;
    QAction *add = window->Action("ActAddFocusedPathToFav");
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D));
    add->trigger();
    // The same action now has to follow the focus: its first run took the left folder, the second
    // must take the right one.
    gui.Frame22->FocusList();
    ASSERT_TRUE(WaitUntil([&] { return gui.FocusedPanel() == gui.Frame22; }));
    add->trigger();
    EXPECT_EQ(aliases(), (QStringList{"a", "left", "right"}));
    EXPECT_TRUE(answers.Questions().isEmpty());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// With no favourites the bar cannot be shown: the user is told, the bar
// stays hidden.
TEST_F(FavoritesBarTest, ShowingTheBarWithoutFavoritesTellsWhy)
{
    writeFavorites({}, false);
    TfrmMainGui &gui = open();
    // A widget in a window that is not shown is never visible, so without this the check for a
    // hidden bar would prove nothing.
    gui.show();
    QAction *showHide = gui.Action("ActShowHideFavtab");
    EXPECT_FALSE(showHide->isChecked());
    foundation::TScriptedTaskDialogAnswers answers;
    showHide->trigger();
    ASSERT_EQ(answers.Questions().size(), 1);
    EXPECT_EQ(answers.Questions()[0].Dialog.Content, "There are no favorites to show");
    EXPECT_FALSE(favorites().Bar()->isVisible());
    // The flag in the list turns true although the bar stays hidden, so the wish to see the bar
    // and its actual state can differ.
    EXPECT_TRUE(favorites().List().Visible);
}

// The first favourite shows a bar the user had hidden: the addition would
// otherwise seem to do nothing.
TEST_F(FavoritesBarTest, TheFirstFavoriteShowsAHiddenBar)
{
    writeFavorites({}, false);
    TfrmMainGui &gui = open();
    // This also shows the window, which gives the visibility checks before and after the addition
    // their meaning.
    focusLeft(gui);
    ASSERT_EQ(favorites().List().Count(), 0);
    EXPECT_FALSE(favorites().Bar()->isVisible());
    const platform::UniqueIDList pidl(foundation::PathToPIDL(makeDir("first")));
    favorites().AddFavorite(pidl.get(), "First");
    EXPECT_EQ(buttonTexts(), QStringList{"First"});
    EXPECT_TRUE(favorites().Bar()->isVisible());
    EXPECT_TRUE(gui.Action("ActShowHideFavtab")->isChecked());
}

// The manager opens from its command, lists the favourites and opens the
// one chosen in the focused panel; a favourite it adds reaches the bar.
TEST_F(FavoritesBarTest, TheManagerOpensAChosenFavoriteInTheFocusedPanel)
{
    writeFavorites({"alpha", "beta"});
    TfrmMainGui &gui = open();
    focusLeft(gui);
    QStringList rows;
    // Queued before the command, which does not return while the dialog is open. The timer fires
    // in the dialog's own event loop, when the manager is the active modal widget.
    QTimer::singleShot(0, [&] {
        auto *manager = qobject_cast<TfrmFavorites *>(QApplication::activeModalWidget());
        ASSERT_NE(manager, nullptr);
        for (int i = 0; i < manager->NodeUser()->childCount(); ++i)
            rows << manager->NodeUser()->child(i)->text(0);
        // Replaces the folder choice with a fixed one: both output parameters are filled, and true
        // reports that a folder was chosen.
        manager->ChooseFolder = [this](QString &Path, platform::UniqueIDList &Place) {
            Path = makeDir("gamma");
            Place.reset(foundation::PathToPIDL(Path));
            return true;
        };
        foundation::TScriptedTaskDialogAnswers answers;
        // The answers are pushed in the order they will be used up, and before bbAddClick, which
        // asks while it runs.
        for (const char *text : {"gamma", ""}) {
            foundation::TTaskDialogAnswer typed = ButtonAnswer(foundation::mrOk);
            typed.QueryText = text;
            answers.Push(typed);
        }
        answers.Push(ButtonAnswer(foundation::mrOk));
        manager->bbAddClick();
        // Index 1 is still beta, as gamma is sorted in behind it. The rows were collected before
        // the addition and so hold two names.
        manager->SelectFavorite(1);
        manager->bbOpenClick();
    });
    run("ActFavoritesManager");
    EXPECT_EQ(rows, (QStringList{"alpha", "beta"}));
    EXPECT_EQ(buttonTexts(), (QStringList{"alpha", "beta", "gamma"}));
    // The folder opens in the panel that had the focus before the dialog took it.
    EXPECT_TRUE(WaitUntil([&] { return folderOf(gui.Frame21) == pathOf("beta"); }));
}

// A favourite moved in the manager keeps its place on the bar, after a
// restart and when another is added; "Invert sort" sorts the list again.
TEST_F(FavoritesBarTest, AnOrderGivenByHandSurvivesARestart)
{
    writeFavorites({"alpha", "beta", "gamma"});
    makeDir("start");
    foundation::TScriptedTaskDialogAnswers noQuestion;
    open();
    QTimer::singleShot(0, [&] {
        auto *manager = qobject_cast<TfrmFavorites *>(QApplication::activeModalWidget());
        ASSERT_NE(manager, nullptr);
        // Gamma moves from index 2 to 1 and then to 0. The selection follows the moved favourite,
        // so the second click needs no new selection.
        manager->SelectFavorite(2);
        manager->bbMoveUpClick();
        manager->bbMoveUpClick();
        // Rejecting the dialog closes it without taking the moves back.
        manager->reject();
    });
    run("ActFavoritesManager");
    EXPECT_EQ(buttonTexts(), (QStringList{"gamma", "alpha", "beta"}));

    // Saving happens on destruction, so the old window has to go before a new one reads the file.
    window.reset();
    TfrmMainGui &gui = open();
    EXPECT_EQ(buttonTexts(), (QStringList{"gamma", "alpha", "beta"}));
    // Icons cannot be compared directly, so they are rendered to images. The window is looked up
    // at call time, so the lambda shows the icon of the current sort state.
    const auto sortImage = [this] { return window->Action("ActInvertSort")->icon().pixmap(16, 16).toImage(); };
    EXPECT_TRUE(window->Action("ActInvertSort")->icon().isNull()) << "no sort order is shown for an order by hand";
    gui.OpenPanelPaths({pathOf("start"), pathOf("start")});
    // The next command takes the right panel's folder, so the panel must have arrived there first.
    ASSERT_TRUE(WaitUntil([&] { return folderOf(gui.Frame22) == pathOf("start"); }));
    run("ActAddRightPathToFav");
    EXPECT_EQ(aliases(), (QStringList{"gamma", "alpha", "beta", "start"}));
    // From an order by hand the first run sorts ascending, and the next one inverts that to
    // descending.
    run("ActInvertSort");
    EXPECT_EQ(aliases(), (QStringList{"alpha", "beta", "gamma", "start"}));
    // Kept before the second run, since the icon changes with the order and the two images are
    // compared below.
    const QImage ascending = sortImage();
    EXPECT_FALSE(ascending.isNull());
    run("ActInvertSort");
    EXPECT_EQ(aliases(), (QStringList{"start", "gamma", "beta", "alpha"}));
    EXPECT_FALSE(sortImage().isNull());
    EXPECT_NE(sortImage(), ascending);
    EXPECT_TRUE(noQuestion.Questions().isEmpty());
}
