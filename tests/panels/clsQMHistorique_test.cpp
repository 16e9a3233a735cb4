/*
 * Exercises the navigation history, which keeps two lists: the visited entries with a current
 * position for moving back and forward, and the recent locations, newest first and without
 * repeats. A visit through AddPath or AddPIDL feeds both, while a step only moves the position.
 * The later tests turn these lists into menu items with GetHistoryMenuItems and into actions with
 * FillHistoryMenu. In the back menu an item's Tag is the index of its entry, the kind of number
 * ChosenPathTagIndex takes.
 */
#include "panels/clsQMHistorique.h"

#include "foundation/libQMPIDLFcts.h"
#include "support/TempDir.h"

#include <QAction>
#include <QFontMetrics>
#include <QMenu>

#include <algorithm>
#include <string>
#include <vector>

using namespace panels;

namespace {

// Runs a script of steps: "+X" visits X, "<" steps back, ">" steps forward.
void Play(THistorique &History, const std::vector<std::string> &Steps)
{
    // Any step other than the two arrows is a visit and loses its first character, so "+  " visits
    // a path of two blanks. These visits pass no item list.
    for (const std::string &step : Steps) {
        if (step == "<")
            History.GetPreviousPath();
        else if (step == ">")
            History.GetNextPath();
        else
            History.AddPath(QString::fromStdString(step.substr(1)), nullptr);
    }
}

// Both bounds are included: 5 to 504 gives 500 texts.
QStringList Numbered(const QString &Prefix, int From, int To)
{
    QStringList texts;
    for (int n = From; n <= To; ++n)
        texts.append(Prefix + QString::number(n));
    return texts;
}

class HistoryMenu : public TempDirTest {
protected:
    static void SetUpTestSuite() { foundation::InitShellGlobals(); }

    void Visit(THistorique &History, const QString &Folder) const
    {
        // The list belongs to this function and is released on return, so the history cannot lean
        // on it when a later step hands the entry back.
        const platform::UniqueIDList pidl(foundation::PathToPIDL(Folder));
        History.AddPIDL(pidl.get());
    }
};

} // namespace

TEST(Historique, StartsEmptyAndRefusesImpossibleMoves)
{
    THistorique history;
    // -1 means no current entry. A refused step answers with a null list or an empty text and
    // leaves the position alone.
    EXPECT_EQ(history.CurrentIndex(), -1);
    EXPECT_EQ(history.MaxItemsToKeep(), 50);
    EXPECT_EQ(history.GetPreviousID(), nullptr);
    EXPECT_EQ(history.GetNextPath(), QString());
    QStringList items;
    history.GetPreviousItems(items);
    history.GetNextItems(items);
    EXPECT_TRUE(items.isEmpty());

    // With a single entry, index 0 is both ends of the history, so neither direction is open.
    history.AddPath("/a", nullptr);
    EXPECT_EQ(history.CurrentIndex(), 0);
    EXPECT_FALSE(history.CanGoBackward());
    EXPECT_FALSE(history.CanGoForward());
    EXPECT_EQ(history.GetPreviousPath(), QString());
    EXPECT_EQ(history.GetNextID(), nullptr);
    EXPECT_EQ(history.CurrentIndex(), 0);
}

TEST(Historique, VisitsAndStepsGiveEntriesAndPosition)
{
    // In the first case the position runs 0, 1, 2, back to 1 and 0, and then D replaces B and C at
    // index 1. The recent list ignores the position and still names all four, which is why the two
    // lists are expected separately.
    const struct Case {
        const char *name;
        std::vector<std::string> steps;
        QStringList entries;
        int current;
        QStringList recent;
    } cases[] = {
        {"a new visit after going back drops the forward entries",
         {"+A", "+B", "+C", "<", "<", "+D"}, {"A", "D"}, 1, {"D", "C", "B", "A"}},
        {"back and forward again", {"+A", "+B", "+C", "<", "<", ">"}, {"A", "B", "C"}, 1, {"C", "B", "A"}},
        {"steps past either end change nothing", {"+A", "+B", "<", "<", "<", ">", ">", ">"}, {"A", "B"}, 1,
         {"B", "A"}},
        {"a place visited again is one recent location but two entries", {"+/x", "+/y", "+/x"},
         {"/x", "/y", "/x"}, 2, {"/y", "/x"}},
        {"letter case makes another place", {"+/tmp/Dir", "+/tmp/dir"}, {"/tmp/Dir", "/tmp/dir"}, 1,
         {"/tmp/dir", "/tmp/Dir"}},
        {"a blank location is an entry, not a recent location", {"+/x", "+  ", "+/y"}, {"/x", "  ", "/y"}, 2,
         {"/y", "/x"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        THistorique history;
        Play(history, c.steps);
        EXPECT_EQ(history.PathListPreviousNext(), c.entries);
        EXPECT_EQ(history.CurrentIndex(), c.current);
        EXPECT_EQ(history.PathHistory(), c.recent);
        // Both answers follow from the position: index 1 of three entries allows either direction,
        // index 1 of two only the way back.
        EXPECT_EQ(history.CanGoBackward(), c.current > 0);
        EXPECT_EQ(history.CanGoForward(), c.current < c.entries.size() - 1);
    }
}

TEST(Historique, MenuListsNameEntriesNearestFirst)
{
    THistorique history;
    // The entries are "/b", "/A", a blank, "/c" and "/a" at 0 to 4; two steps back from 4 make the
    // blank one current.
    Play(history, {"+/b", "+/A", "+ ", "+/c", "+/a", "<", "<"});
    ASSERT_EQ(history.CurrentIndex(), 2);

    QStringList previous;
    history.GetPreviousItems(previous);
    // The number after the percent sign is the entry's index, so "/A%1" is the entry just before
    // the current index 2.
    EXPECT_EQ(previous, QStringList({"/A%1", "/b%0"}));
    QStringList next;
    history.GetNextItems(next);
    EXPECT_EQ(next, QStringList({"/c%3", "/a%4"}));
    // The list passed in is not cleared: "/zz" is still there afterwards, in its alphabetical
    // place. The blank visit is missing because it never became a recent location.
    QStringList recent{"/zz"};
    history.GetHistoryItems(recent);
    EXPECT_EQ(recent, QStringList({"/A", "/a", "/b", "/c", "/zz"})) << "alphabetical, whatever the case";
}

TEST(Historique, KeepsFiftyRecentLocationsAndFiveHundredEntries)
{
    THistorique history;
    // Visits "/p0" to "/p504", five more than the entry list holds, so "/p0" to "/p4" drop out.
    for (int n = 0; n < 505; ++n)
        history.AddPath(QStringLiteral("/p%1").arg(n), nullptr);

    EXPECT_EQ(history.PathHistory(), [] {
        QStringList newestFirst = Numbered("/p", 455, 504);
        std::reverse(newestFirst.begin(), newestFirst.end());
        return newestFirst;
    }());
    EXPECT_EQ(history.PathListPreviousNext(), Numbered("/p", 5, 504)) << "the oldest entries go";
    // Dropping old entries shifts the others down, so the position has to shift with them: the
    // last of 500 entries is 499.
    EXPECT_EQ(history.CurrentIndex(), 499) << "the entry just added stays the current one";
    EXPECT_FALSE(history.CanGoForward());
    EXPECT_EQ(history.GetPreviousPath(), "/p503");

    // The entry cap is ten times this limit, 500 for 50 and now 20 for 2. The step back made
    // "/p503" current, so the next visit first discards "/p504" as a forward entry; "/p485" to
    // "/p503" and "/last" then make 20. The recent list still names "/p504".
    history.SetMaxItemsToKeep(2);
    history.AddPath("/last", nullptr);
    EXPECT_EQ(history.PathHistory(), QStringList({"/last", "/p504"}));
    EXPECT_EQ(history.PathListPreviousNext(), Numbered("/p", 485, 503) << "/last") << "the cap follows the limit";
    EXPECT_EQ(history.CurrentIndex(), 19);
}

TEST(Historique, ChosenIndexMustNameAnEntry)
{
    THistorique history;
    Play(history, {"+A", "+B", "+C"});
    // Three entries allow the indexes 0 to 2; anything else is ignored rather than moved to the
    // nearest end.
    for (const int stale : {-1, 3, 40}) {
        history.ChosenPathTagIndex(stale);
        EXPECT_EQ(history.CurrentIndex(), 2) << stale;
    }
    history.ChosenPathTagIndex(0);
    EXPECT_EQ(history.CurrentIndex(), 0);
    // Choosing entry 0 counts like stepping back to it, so this visit drops B and C.
    history.AddPath("D", nullptr);
    EXPECT_EQ(history.PathListPreviousNext(), QStringList({"A", "D"}));
}

TEST_F(HistoryMenu, StepsAnswerTheRecordedLists)
{
    const QString first = makeDir("first");
    const QString second = makeDir("second");
    THistorique history;
    Visit(history, first);
    history.AddPath(first + "/a.zip\\inner", nullptr);
    Visit(history, second);

    EXPECT_EQ(history.PathListPreviousNext(), QStringList({first, first + "/a.zip\\inner", second}));
    // A null list does not by itself mean a refused step: here the position goes from 2 to 1, and
    // only CurrentIndex tells the two apart.
    EXPECT_EQ(history.GetPreviousID(), nullptr) << "an archive entry has no list";
    EXPECT_EQ(history.CurrentIndex(), 1) << "but the step is taken";
    const platform::UniqueIDList firstList(foundation::PathToPIDL(first));
    EXPECT_TRUE(platform::ILIsEqual(history.GetPreviousID(), firstList.get()));
    const platform::UniqueIDList secondList(foundation::PathToPIDL(second));
    // The position is 0 here, so this step only passes the archive entry at 1; the next one
    // reaches the second folder at 2.
    history.GetNextID();
    EXPECT_TRUE(platform::ILIsEqual(history.GetNextID(), secondList.get()));
}

TEST_F(HistoryMenu, BackMenuShowsCaptionsIconsAndChosenEntry)
{
    const QString plain = makeDir("plain");
    // The name holds both awkward characters: its "%1" looks like the index suffix of a menu
    // entry, and a menu takes a single "&" as a shortcut mark.
    const QString odd = makeDir("50%1 & more");
    THistorique history;
    Visit(history, plain);
    Visit(history, odd);
    history.AddPIDL(foundation::RecycleBinPIDL);
    Visit(history, plain);

    QMenu menu;
    // This action must be gone afterwards, since filling the menu replaces its contents; the count
    // of 3 below proves it.
    menu.addAction("left over");
    QList<THistoryMenuItem> chosen;
    // The current entry is index 3, so the back menu lists 2, 1 and 0. A width of 0 leaves the
    // captions unshortened.
    FillHistoryMenu(&menu, GetHistoryMenuItems(history, hmkBackward, plain), 0,
                    [&chosen](const THistoryMenuItem &item) { chosen.append(item); });

    const QList<QAction *> actions = menu.actions();
    ASSERT_EQ(actions.size(), 3);
    const QString trashName = foundation::GetPIDLDisplayName(foundation::RecycleBinPIDL);
    // Nearest entry first. The caption doubles the "&" so that the menu shows it, while the status
    // tip keeps the path unchanged.
    const struct {
        QString caption;
        QString path;
        int tag;
    } expected[] = {
        {trashName, foundation::PIDLToParsingName(foundation::RecycleBinPIDL), 2},
        {QString(odd).replace("&", "&&"), odd, 1},
        {plain, plain, 0},
    };
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(actions[n]->text(), expected[n].caption);
        EXPECT_EQ(actions[n]->statusTip(), expected[n].path);
        EXPECT_FALSE(actions[n]->icon().isNull());
        EXPECT_FALSE(actions[n]->isChecked()) << "back and forward menus check nothing";
    }
    EXPECT_NE(trashName, expected[0].path) << "a namespace folder shows its display name";

    actions[1]->trigger();
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0].Path, odd) << "a \"%\" inside the name does not confuse the entry index";
    EXPECT_EQ(chosen[0].Tag, 1);
}

TEST_F(HistoryMenu, RecentLocationsMenuIsSortedChecksTheCurrentOneAndShortens)
{
    // The two names differ only in case, so this needs a file system that tells them apart.
    const QString lower = makeDir("data");
    const QString upper = makeDir("Data");
    const QString deep = makeDir("a-rather-long-folder-name/with/several/levels/below/it");
    THistorique history;
    Visit(history, lower);
    Visit(history, deep);
    Visit(history, upper);
    history.AddPIDL(foundation::RecycleBinPIDL);
    const QString ftp = QStringLiteral("ftp://bob@127.0.0.1/pub");
    history.AddPath(ftp, nullptr);

    // The current location is the argument, not the history's own position, which is on the FTP
    // address by now.
    const QList<THistoryMenuItem> items = GetHistoryMenuItems(history, hmkHistory, upper);
    ASSERT_EQ(items.size(), 5);
    QStringList folders;
    // Only the test's own folders are compared, because where the other two entries sort depends
    // on the path of the temporary directory.
    for (const THistoryMenuItem &item : items)
        if (item.Path.startsWith(path()))
            folders.append(item.Path);
    EXPECT_EQ(folders, QStringList({deep, upper, lower})) << "sorted without regard to case, then by it";
    for (const THistoryMenuItem &item : items) {
        SCOPED_TRACE(item.Path.toStdString());
        EXPECT_EQ(item.Checked, item.Path == upper) << "only the same letter case is the current location";
        // Recent locations carry no entry index, so the path alone identifies the item.
        EXPECT_EQ(item.Tag, 0);
        EXPECT_EQ(item.ImageIndex >= 0, item.Path != ftp) << "an FTP address is no place of the namespace";
    }

    QMenu menu;
    // Half the width of the full path, measured in the menu's own font, makes sure that this
    // caption has to be shortened.
    const int width = QFontMetrics(menu.font()).horizontalAdvance(deep) / 2;
    FillHistoryMenu(&menu, items, width, [](const THistoryMenuItem &) {});
    const QList<QAction *> actions = menu.actions();
    // Searches by status tip, which keeps the full path when the caption is cut.
    const auto shortened = std::find_if(actions.begin(), actions.end(),
                                        [&deep](QAction *action) { return action->statusTip() == deep; });
    // Stops the test before the iterator is dereferenced if no action matched.
    ASSERT_NE(shortened, actions.end());
    EXPECT_LE(QFontMetrics(menu.font()).horizontalAdvance((*shortened)->text()), width);
    EXPECT_TRUE((*shortened)->text().endsWith("/it")) << "the folder's own name stays whole";
}
