/*
 * Drives the favourites window over a list of two real folders, alpha and beta. The window's
 * buttons and handlers change the list and rebuild the tree, and the tests compare both sides:
 * aliases() reads the list, userRows() the rows shown. Questions are answered from a script that
 * has to be filled before the command runs, in the order in which they are asked. Settings files
 * live in the test's own folder. Two callbacks record how often the list changed and which place
 * was opened.
 */
#include "foundation/SynTaskDialogVNX.h"
#include "foundation/libQMPIDLFcts.h"
#include "foundation/uIniFiles.h"
#include "foundation/uSettings.h"
#include "foundation/uSettingsPaths.h"
#include "shell/clsQMFavList.h"
#include "shell/frmFavorites.h"
#include "support/EventWait.h"
#include "support/TempDir.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace shell;

namespace {

// An argument left out stays an empty optional, so the scripted answer then carries no text or no
// tick of its own.
foundation::TTaskDialogAnswer answer(int Button, std::optional<QString> Text = {}, std::optional<bool> Remember = {})
{
    foundation::TTaskDialogAnswer given;
    given.Answer = Button;
    given.QueryText = Text;
    given.VerificationChecked = Remember;
    return given;
}

} // namespace

// The window works on the fixture's List, so tests can change the list behind its back or check it
// without going through the tree.
class FavoritesManagerTest : public TempDirTest {
protected:
    void SetUp() override
    {
        foundation::InitShellGlobals();
        // The slash belongs to the value: the file path on the next line is made by plain
        // concatenation.
        foundation::IniFolder = makeDir("Ini") + '/';
        foundation::IniFilePath = foundation::IniFolder + "Quillenmark.ini";
        // Remembered answers go to the settings file in use.
        ASSERT_TRUE(foundation::SaveSettings(foundation::IniFilePath));
        for (const char *name : {"alpha", "beta"})
            ASSERT_TRUE(List.AddFav(pidlOf(name).get(), QString("about ") + name, name));
        Form = std::make_unique<TfrmFavorites>(List, nullptr);
        // Counts the reports of a change; cancelled or useless commands must not add to it.
        Form->OnListChanged = [this] { ++Changes; };
        Form->CallingFrame = [this](PCItemIDList Place) { Opened = foundation::PIDLToParsingName(Place); };
    }

    platform::UniqueIDList pidlOf(const QString &Relative) const
    {
        // The folder is made first, so the id list is that of an existing place.
        return platform::UniqueIDList(foundation::PathToPIDL(makeDir(Relative)));
    }
    // Writes a row as "alias=path", the two columns of the tree, so one comparison covers text and
    // order.
    QStringList userRows() const
    {
        QStringList rows;
        for (int i = 0; i < Form->NodeUser()->childCount(); ++i)
            rows << Form->NodeUser()->child(i)->text(0) + '=' + Form->NodeUser()->child(i)->text(1);
        return rows;
    }
    QStringList aliases() const
    {
        QStringList names;
        for (int i = 0; i < List.Count(); ++i)
            names << List.GetAlias(i);
        return names;
    }
    // Finds the button by its object name, so the names in the window are part of what these tests
    // rely on.
    bool enabled(const char *Button) const { return Form->findChild<QPushButton *>(Button)->isEnabled(); }

    TQMFavList List;
    // Declared after List, on which it is built, so it is destroyed before the list.
    std::unique_ptr<TfrmFavorites> Form;
    int Changes = 0;
    QString Opened;
};

// Open needs a place, Edit and Remove a favourite; the comment follows
// the favourite selected.
TEST_F(FavoritesManagerTest, ButtonsFollowTheKindOfRowSelected)
{
    Form->ListView1()->expandItem(Form->NodeSystem());
    // Needed before child(0) is used below, which would be null for an empty System row.
    ASSERT_GT(Form->NodeSystem()->childCount(), 0);
    EXPECT_EQ(userRows(), (QStringList{"alpha=" + pathOf("alpha"), "beta=" + pathOf("beta")}));
    // One row of each kind: a heading offers none of the three commands, a system folder can only
    // be opened, a favourite allows everything. The state of a favourite includes its index, here
    // 1 for beta.
    struct {
        QTreeWidgetItem *Row;
        int State;
        bool Open, Edit, Remove;
    } cases[] = {
        {Form->NodeUser(), TfrmFavorites::StateExpanded, false, false, false},
        {Form->NodeSystem()->child(0), TfrmFavorites::StateSystem, true, false, false},
        {Form->NodeUser()->child(1), TfrmFavorites::StateOfFavorite(1), true, true, true},
    };
    for (const auto &row : cases) {
        Form->ListView1()->setCurrentItem(row.Row);
        EXPECT_EQ(TfrmFavorites::StateOf(row.Row), row.State) << row.Row->text(0).toStdString();
        EXPECT_EQ(enabled("bbOpen"), row.Open) << row.Row->text(0).toStdString();
        EXPECT_EQ(enabled("bbEditItem"), row.Edit) << row.Row->text(0).toStdString();
        EXPECT_EQ(enabled("bbDeleteItem"), row.Remove) << row.Row->text(0).toStdString();
    }
    // The loop ended on beta, so the label shows its comment; the two leading blanks are added by
    // the label.
    EXPECT_EQ(Form->CommentLabel()->text(), "  about beta");
}

// Open sends the panel the favourite's place, or a system folder's path.
TEST_F(FavoritesManagerTest, OpenSendsTheChosenPlaceToThePanel)
{
    Form->SelectFavorite(1);
    Form->bbOpenClick();
    EXPECT_EQ(Opened, pathOf("beta"));
    EXPECT_EQ(Form->result(), QDialog::Accepted);

    Form->ListView1()->expandItem(Form->NodeSystem());
    QTreeWidgetItem *system = Form->NodeSystem()->child(0);
    Form->ListView1()->setCurrentItem(system);
    Form->bbOpenClick();
    // The path in a system row ends in a slash and the one sent to the panel does not, so the
    // slash is added before comparing.
    EXPECT_EQ(Opened + '/', system->text(1));
    EXPECT_TRUE(SystemFolderPaths().contains(QDir::cleanPath(QDir::tempPath())));
}

// The wizard: folder, alias, comment, summary; a cancel at any step adds
// nothing; the new favourite is listed last.
TEST_F(FavoritesManagerTest, TheWizardAddsAFavoriteAfterItsSummary)
{
    const QString folder = makeDir("projects");
    // Replaces the folder dialog: true stands for a choice made, and Place takes ownership of the
    // new id list.
    Form->ChooseFolder = [&](QString &Path, platform::UniqueIDList &Place) {
        Path = folder;
        Place.reset(foundation::PathToPIDL(folder));
        return true;
    };
    {
        // The inner block ends this script before another one is made for the complete run.
        foundation::TScriptedTaskDialogAnswers answers;
        answers.Push(answer(foundation::mrOk, "Work"));
        // Cancels at the second question, the comment. The third must not be asked, which is why
        // two questions are expected.
        answers.Push(answer(foundation::mrCancel));
        Form->bbAddClick();
        EXPECT_EQ(answers.Questions().size(), 2);
        // The wizard proposes the folder's last component as alias before anything is typed.
        EXPECT_EQ(answers.Questions()[0].Dialog.QueryText, "projects");
    }
    EXPECT_EQ(List.Count(), 2);
    EXPECT_EQ(Changes, 0);

    foundation::TScriptedTaskDialogAnswers answers;
    // One answer for each step: alias, comment, then the summary, which takes no text.
    answers.Push(answer(foundation::mrOk, "Work"));
    answers.Push(answer(foundation::mrOk, "my comment"));
    answers.Push(answer(foundation::mrOk));
    Form->bbAddClick();
    ASSERT_EQ(answers.Questions().size(), 3);
    // The summary shows the values typed, not the proposed alias "projects".
    EXPECT_TRUE(answers.Questions()[2].Dialog.Content.contains("Path: " + folder + "\nAlias: Work\nComment: my comment"))
        << answers.Questions()[2].Dialog.Content.toStdString();
    EXPECT_EQ(Changes, 1);
    EXPECT_EQ(aliases(), (QStringList{"alpha", "beta", "Work"}));
    EXPECT_EQ(List.GetComment(2), "my comment");
    EXPECT_EQ(userRows().last(), "Work=" + folder);
}

// Editing: an empty alias becomes the path's last component; an alias of
// another favourite asks, and Yes replaces that one.
TEST_F(FavoritesManagerTest, EditingTrimsAndResolvesAliasClashes)
{
    // Favourite 0 is alpha. Its blank alias falls back to the folder name, "alpha" again, and the
    // comment loses the blanks around it.
    Form->SelectFavorite(0);
    {
        foundation::TScriptedTaskDialogAnswers answers;
        answers.Push(answer(foundation::mrOk, "   "));
        answers.Push(answer(foundation::mrOk, "  new comment "));
        answers.Push(answer(foundation::mrOk));
        Form->bbEditItemClick();
    }
    EXPECT_EQ(aliases(), (QStringList{"alpha", "beta"}));
    EXPECT_EQ(List.GetComment(0), "new comment");
    // The two blanks here are the label's own; the stored comment begins with "new".
    EXPECT_EQ(Form->CommentLabel()->text(), "  new comment");

    // No comes first and must leave both favourites in place, since the second round selects index
    // 1 again and has to meet the same clash.
    for (const int reply : {foundation::mrNo, foundation::mrYes}) {
        Form->SelectFavorite(1);
        foundation::TScriptedTaskDialogAnswers answers;
        // Differs from "alpha" in case alone, so the clash shows that aliases are compared without
        // regard to case.
        answers.Push(answer(foundation::mrOk, "ALPHA"));
        answers.Push(answer(foundation::mrOk, ""));
        answers.Push(answer(foundation::mrOk));
        answers.Push(answer(reply));
        Form->bbEditItemClick();
        ASSERT_EQ(answers.Questions().size(), 4);
        EXPECT_TRUE(answers.Questions()[3].Dialog.Content.startsWith("ALPHA\nalready exists!"));
    }
    EXPECT_EQ(aliases(), QStringList{"ALPHA"});
    // The favourite left is the edited one: it has the alias ALPHA but still leads to beta, while
    // the old alpha is gone.
    EXPECT_EQ(List.GetPath(0), pathOf("beta"));
}

// A remembered OK removes without asking again.
TEST_F(FavoritesManagerTest, RemovingWithARememberedAnswerAsksOnce)
{
    {
        foundation::TScriptedTaskDialogAnswers answers;
        // The third argument ticks the box that remembers the answer.
        answers.Push(answer(foundation::mrOk, {}, true));
        Form->SelectFavorite(0);
        Form->bbDeleteItemClick();
        EXPECT_EQ(answers.Questions().size(), 1);
    }
    EXPECT_EQ(aliases(), QStringList{"beta"});
    // No answer is pushed this time. The list of questions must stay empty while the favourite is
    // removed all the same.
    foundation::TScriptedTaskDialogAnswers answers;
    Form->SelectFavorite(0);
    Form->bbDeleteItemClick();
    EXPECT_TRUE(answers.Questions().isEmpty());
    EXPECT_EQ(List.Count(), 0);
    EXPECT_TRUE(userRows().isEmpty());
    // One change for each of the two removals.
    EXPECT_EQ(Changes, 2);
}

// The move buttons (and Ctrl+Up/Down on the list) move the selected
// favourite one place, which stays selected; they are offered only where
// there is room to move. The order then survives saving and loading, and
// sorting as the window does at start leaves it alone until a sort order is
// chosen again.
TEST_F(FavoritesManagerTest, MovedFavoritesKeepTheirOrderThroughTheFile)
{
    ASSERT_TRUE(List.AddFav(pidlOf("gamma").get(), {}, "gamma"));
    // Showing lists the favourite added meanwhile.
    Form->show();
    // Starts with gamma, the last of three, so there is room for two moves up.
    Form->SelectFavorite(2);
    // Each step goes on from the order the one before left. Selected is the index of the moved
    // favourite afterwards, and Up and Down tell which buttons must then be enabled.
    struct {
        const char *Step;
        std::function<void()> Move;
        QStringList Order;
        int Selected;
        bool Up, Down;
    } steps[] = {
        {"up", [&] { Form->findChild<QPushButton *>("bbMoveUp")->click(); }, {"alpha", "gamma", "beta"}, 1, true, true},
        {"ctrl+up", [&] { QTest::keyClick(Form->ListView1(), Qt::Key_Up, Qt::ControlModifier); },
         {"gamma", "alpha", "beta"}, 0, false, true},
        {"up at the top", [&] { Form->bbMoveUpClick(); }, {"gamma", "alpha", "beta"}, 0, false, true},
        {"down", [&] { Form->findChild<QPushButton *>("bbMoveDown")->click(); }, {"alpha", "gamma", "beta"}, 1, true,
         true},
        {"ctrl+down", [&] { QTest::keyClick(Form->ListView1(), Qt::Key_Down, Qt::ControlModifier); },
         {"alpha", "beta", "gamma"}, 2, true, false},
        {"up", [&] { Form->bbMoveUpClick(); }, {"alpha", "gamma", "beta"}, 1, true, true},
    };
    for (const auto &step : steps) {
        step.Move();
        EXPECT_EQ(aliases(), step.Order) << step.Step;
        // The rows are compared with their paths, so a move that swapped aliases but not places
        // would be noticed.
        EXPECT_EQ(userRows(), QStringList({step.Order[0] + '=' + pathOf(step.Order[0]),
                                           step.Order[1] + '=' + pathOf(step.Order[1]),
                                           step.Order[2] + '=' + pathOf(step.Order[2])}))
            << step.Step;
        EXPECT_EQ(Form->NodeUser()->indexOfChild(Form->ListView1()->currentItem()), step.Selected) << step.Step;
        EXPECT_EQ(enabled("bbMoveUp"), step.Up) << step.Step;
        EXPECT_EQ(enabled("bbMoveDown"), step.Down) << step.Step;
    }
    // Six steps but five changes: the move up at the top has no effect and must not be reported.
    EXPECT_EQ(Changes, 5);
    // The heading is no favourite, so neither button may be offered.
    Form->ListView1()->setCurrentItem(Form->NodeUser());
    EXPECT_FALSE(enabled("bbMoveUp"));
    EXPECT_FALSE(enabled("bbMoveDown"));

    const QString file = pathOf("Ini/QMFavorites.ini");
    ASSERT_TRUE(List.SaveToIni(file, "Favorites"));
    TQMFavList loaded;
    loaded.LoadFromIni(file, "Favorites");
    // The sort must leave the order as loaded: alphabetically gamma would come last, but it stays
    // second.
    loaded.SortList();
    ASSERT_EQ(loaded.Count(), 3);
    EXPECT_EQ(QStringList({loaded.GetAlias(0), loaded.GetAlias(1), loaded.GetAlias(2)}),
              (QStringList{"alpha", "gamma", "beta"}));
    EXPECT_EQ(loaded.GetPath(1), pathOf("gamma"));

    // Choosing an order ends the manual one, so this sort does rearrange the list.
    loaded.SetSortOrder(soAscending);
    loaded.SortList();
    ASSERT_TRUE(loaded.SaveToIni(file, "Favorites"));
    TQMFavList sorted;
    sorted.LoadFromIni(file, "Favorites");
    sorted.SortList();
    EXPECT_EQ(QStringList({sorted.GetAlias(0), sorted.GetAlias(1), sorted.GetAlias(2)}),
              (QStringList{"alpha", "beta", "gamma"}));
    EXPECT_EQ(sorted.SortOrder(), soAscending);
    // Saving is finished in the background, so the file is read only when no write is pending.
    ASSERT_TRUE(WaitUntil([] { return foundation::PendingSettingsWrites() == 0; })) << "the save reached the disk";
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The mark of a manual order must go from the file, or the next start would still leave the
    // list unsorted.
    EXPECT_FALSE(saved.readAll().contains("ManualOrder"));
}

// A favourite dragged onto another takes its place, onto the User row the
// last place; dropped on the System rows it stays where it was.
TEST_F(FavoritesManagerTest, ADroppedFavoriteTakesThePlaceOfTheOneDroppedOn)
{
    ASSERT_TRUE(List.AddFav(pidlOf("gamma").get(), {}, "gamma"));
    Form->show();
    Form->ListView1()->expandItem(Form->NodeSystem());
    ASSERT_GT(Form->NodeSystem()->childCount(), 0);
    // The drops build on one another. Alpha onto the third row gives beta, gamma, alpha; gamma
    // onto the first gives gamma, beta, alpha; gamma onto the User row gives beta, alpha, gamma.
    // Row is a function so that the target is looked up when its turn comes, after the moves
    // before it.
    struct {
        const char *Target;
        int Dragged;
        std::function<QTreeWidgetItem *()> Row;
        QStringList Order;
    } drops[] = {
        {"a system folder", 0, [&] { return Form->NodeSystem()->child(0); }, {"alpha", "beta", "gamma"}},
        {"the System row", 0, [&] { return Form->NodeSystem(); }, {"alpha", "beta", "gamma"}},
        {"the last favourite", 0, [&] { return Form->NodeUser()->child(2); }, {"beta", "gamma", "alpha"}},
        {"the first favourite", 1, [&] { return Form->NodeUser()->child(0); }, {"gamma", "beta", "alpha"}},
        {"the User row", 0, [&] { return Form->NodeUser(); }, {"beta", "alpha", "gamma"}},
    };
    for (const auto &drop : drops) {
        Form->SelectFavorite(drop.Dragged);
        // Noted before the move, because afterwards the index may belong to another favourite.
        const QString dragged = List.GetAlias(drop.Dragged);
        Form->MoveSelectedTo(drop.Row());
        EXPECT_EQ(aliases(), drop.Order) << drop.Target;
        ASSERT_NE(Form->ListView1()->currentItem(), nullptr) << drop.Target;
        EXPECT_EQ(Form->ListView1()->currentItem()->text(0), dragged) << drop.Target;
    }
    // Moving by hand switches the list to manual order, so that a later sort keeps the result.
    EXPECT_EQ(List.SortOrder(), soManual);
}
