/*
 * Keeps the favourites list and its views in step: a toolbar with one button per favourite, a
 * context menu for those buttons, a menu in the menu bar and the manager dialog. Buttons and menu
 * entries carry list indexes, so a change of the list has to go through ListChanged, which sorts
 * and rebuilds the bar; the menu rebuilds itself when it opens. FPopUpTag holds the index of the
 * button last right-clicked and serves the commands on "this" favourite. The constructor loads the
 * list before it builds the commands, which read it. Save writes it back to the same place.
 */
#include "shell/uFavoritesBar.h"

#include "foundation/libMsgDlgFcts.h"
#include "foundation/uSettingsPaths.h"
#include "panels/frmFrame2.h"
#include "panels/frmLVControler.h"
#include "shell/frmFavorites.h"
#include "shell/frmMainGui.h"
#include "foundation/uLanguageManager.h"
#include "shell/uPanelItems.h"
#include "shell/uWindowCommands.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QToolBar>

#include <functional>

namespace shell {

QString QMFavConfirmRemoveAll = QStringLiteral("Remove all %1 favorites?");
QString QMFavConfirmRemoveInvalid =
    QStringLiteral("These favorites name places that do not exist now (a disk that is not mounted looks the same):\n\n"
                   "%1\n\nRemove them?");

namespace {

const QString FavoritesSection = QStringLiteral("Favorites");
// The dynamic property that ties a button widget to its list index: TbFavTabsUpdate sets it, and
// the bar's context menu handler reads it.
const char *const FavIndexProperty = "FavIndex";

QString FavoritesIniPath()
{
    return foundation::IniFolder + QLatin1String("QMFavorites.ini");
}

QString FormText(const QString &Key, const char *Default)
{
    return foundation::LanguageManager().FormText(QStringLiteral("frmMainGui"), Key, QString::fromUtf8(Default));
}

// A slot without a frame counts as not searching.
bool InSearch(const TPanelSlot *Panel)
{
    const panels::TFrame2 *frame = FrameOf(Panel);
    return frame && frame->SearchMode();
}

// The context menu of the bar opens on a favourite only.
class TFavTabsBar : public QToolBar {
public:
    TFavTabsBar(std::function<void(int Index, const QPoint &GlobalPos)> OnFavoriteMenu, QWidget *Parent)
        : QToolBar(Parent)
        , FOnFavoriteMenu(std::move(OnFavoriteMenu))
    {
    }

protected:
    void contextMenuEvent(QContextMenuEvent *Event) override
    {
        // Accepted even when no favourite is hit; otherwise the event would go on to the main
        // window, which offers a toolbar menu of its own.
        Event->accept();
        // childAt gives the innermost widget, which may lie inside a button, so the search climbs
        // until a widget has an index or the bar itself is reached. On an empty spot childAt gives
        // null and no menu opens.
        for (QWidget *child = childAt(Event->pos()); child && child != this; child = child->parentWidget()) {
            const QVariant index = child->property(FavIndexProperty);
            // A widget without the property gives an invalid variant. Testing the number instead
            // would confuse that with favourite 0, as toInt gives 0 for both.
            if (index.isValid()) {
                FOnFavoriteMenu(index.toInt(), Event->globalPos());
                return;
            }
        }
    }

private:
    std::function<void(int Index, const QPoint &GlobalPos)> FOnFavoriteMenu;
};

struct TFavCommand {
    const char *Action;
    const char *Caption;
};
// The English captions ApplyTexts falls back on. It looks each action up by name, so an entry here
// needs its NewAction call in CreateCommands.
const TFavCommand FavCommands[] = {
    {"ActOpenThisItem", "Open this Favorite"},
    {"ActAddFocusedPathToFav", "Add this folder to Favorites"},
    {"ActAddLeftPathToFav", "Add left path to Favorites"},
    {"ActAddRightPathToFav", "Add right path to Favorites"},
    {"ActDeleteThisItem", "Remove this favorite"},
    {"ActDeleteAll", "Remove all Favorites"},
    {"ActDeleteUnexistingPaths", "Remove invalid Favorites"},
    {"ActInvertSort", "Invert sort"},
    {"ActShowHideFavtab", "Show or hide the Favorites Bar"},
    {"ActShowFavoritesMenu", "Favorites menu"},
    {"ActFavoritesManager", "Favorites manager"},
};

} // namespace

TFavoritesBar::TFavoritesBar(TfrmMainGui &Window)
    : QObject(&Window)
    , W(Window)
{
    // Loaded and sorted first: CreateCommands reads Visible and Count, and the buttons take their
    // indexes from the sorted order.
    MyQMFavList.LoadFromIni(FavoritesIniPath(), FavoritesSection);
    MyQMFavList.SortList();
    tbFavTabs = new TFavTabsBar(
        [this](int Index, const QPoint &GlobalPos) {
            // The index must be set before the menu opens, because PopUpFavTntAt enables the
            // commands by it.
            FPopUpTag = Index;
            PopUpFavTntAt(GlobalPos);
        },
        &Window);
    tbFavTabs->setObjectName(QStringLiteral("tbFavTabs"));
    Window.addToolBarBreak();
    Window.addToolBar(tbFavTabs);
    // Needs tbFavTabs, the parent of the context menu, and must come before TbFavTabsUpdate only
    // in the sense that both belong to the finished bar; the list is already loaded for both.
    CreateCommands();
    TbFavTabsUpdate();
}

void TFavoritesBar::CreateCommands()
{
    // FPopUpTag is read when the command runs, not when it is created, so one action serves
    // whichever button was clicked last.
    W.NewAction(QStringLiteral("ActOpenThisItem"), [this] { OpenFavorite(FPopUpTag); });
    // One step for the usual case; the manager's wizard is for any other
    // place.
    W.NewAction(QStringLiteral("ActAddFocusedPathToFav"), [this] { AddPanelPath(W.FocusedPanel() != W.Frame22); });
    W.NewAction(QStringLiteral("ActAddLeftPathToFav"), [this] { AddPanelPath(true); });
    W.NewAction(QStringLiteral("ActAddRightPathToFav"), [this] { AddPanelPath(false); });
    W.NewAction(QStringLiteral("ActDeleteThisItem"), [this] {
        if (FPopUpTag < 0 || FPopUpTag >= MyQMFavList.Count())
            return;
        MyQMFavList.DeleteFavItem(FPopUpTag);
        // After the removal this index would mean the next favourite. -1 makes ListChanged switch
        // the commands on "this" favourite off until another button is clicked.
        FPopUpTag = -1;
        ListChanged();
    });
    W.NewAction(QStringLiteral("ActDeleteAll"), [this] { RemoveAll(); });
    W.NewAction(QStringLiteral("ActDeleteUnexistingPaths"), [this] { RemoveInvalid(); });
    W.NewAction(QStringLiteral("ActInvertSort"), [this] {
        // An order given by hand is not soAscending, so the first use sorts it ascending and the
        // next one descending.
        MyQMFavList.SetSortOrder(MyQMFavList.SortOrder() == soAscending ? soDescending : soAscending);
        ListChanged();
    });
    // The handler looks the action up by name, because showHide has no value yet while the lambda
    // is being made.
    QAction *showHide = W.NewAction(QStringLiteral("ActShowHideFavtab"),
                                    [this] { ShowHideBar(W.Action(QStringLiteral("ActShowHideFavtab"))->isChecked()); });
    showHide->setCheckable(true);
    showHide->setChecked(MyQMFavList.Visible);

    W.NewAction(QStringLiteral("ActShowFavoritesMenu"), [this] { PopUpFavoritesMenu(); });
    W.NewAction(QStringLiteral("ActFavoritesManager"), [this] { ShowManager(); });

    // Both look actions up by name, so they can run only after the NewAction calls above.
    EnableThisFavoriteCommands();
    ShowSortOrder();
    PopUpFavTnt = new QMenu(tbFavTabs);
    PopUpFavTnt->setObjectName(QStringLiteral("PopUpFavTnt"));
    // An empty name stands for a separator.
    for (const char *name : {"ActOpenThisItem", "ActDeleteThisItem", "", "ActAddLeftPathToFav", "ActAddRightPathToFav",
                             "ActDeleteUnexistingPaths", "ActDeleteAll", "", "ActInvertSort", "ActShowHideFavtab"})
        if (*name)
            PopUpFavTnt->addAction(W.Action(QLatin1String(name)));
        else
            PopUpFavTnt->addSeparator();

    // The title stays empty until ApplyTexts sets it.
    QMFavorites1 = W.menuBar()->addMenu(QString());
    QMFavorites1->setObjectName(QStringLiteral("QMFavorites1"));
    // Filling on each opening keeps the indexes in the entries current, so ListChanged need not
    // touch this menu.
    connect(QMFavorites1, &QMenu::aboutToShow, this, &TFavoritesBar::FillMenu);
    FillMenu();
}

// The favourites, then the commands on the list.
void TFavoritesBar::FillMenu()
{
    // Deletes the favourite entries made by the last filling, which the menu owns; the shared
    // window commands are only taken out.
    QMFavorites1->clear();
    for (int i = 0; i < MyQMFavList.Count(); ++i) {
        // A single "&" would mark a shortcut letter and vanish: "R&D" is passed as "R&&D" to be
        // shown as "R&D".
        QAction *entry = QMFavorites1->addAction(QString(MyQMFavList.GetAlias(i)).replace(u'&', QLatin1String("&&")));
        entry->setToolTip(MyQMFavList.GetHint(i));
        connect(entry, &QAction::triggered, this, [this, i] { OpenFavorite(i); });
    }
    if (MyQMFavList.Count() > 0)
        QMFavorites1->addSeparator();
    for (const char *name : {"ActAddFocusedPathToFav", "ActAddLeftPathToFav", "ActAddRightPathToFav",
                             "ActDeleteUnexistingPaths", "ActDeleteAll", "ActInvertSort", "ActShowHideFavtab",
                             "ActFavoritesManager"})
        QMFavorites1->addAction(W.Action(QLatin1String(name)));
}

// The favourites menu under the focused panel's location bar.
void TFavoritesBar::PopUpFavoritesMenu()
{
    // Without a focused panel the menu opens under Frame21's bar.
    const TPanelSlot *panel = W.FocusedPanel() ? W.FocusedPanel() : W.Frame21;
    const QWidget *bar = panel->PathBar();
    // The point (0, height) is the bar's lower left corner. Opening the menu here triggers
    // FillMenu as well.
    QMFavorites1->popup(bar->mapToGlobal(QPoint(0, bar->height())));
}

void TFavoritesBar::TbFavTabsUpdate()
{
    tbFavTabs->clear();
    for (int i = 0; i < MyQMFavList.Count(); ++i) {
        QAction *button = tbFavTabs->addAction(QString(MyQMFavList.GetAlias(i)).replace(u'&', QLatin1String("&&")));
        button->setToolTip(MyQMFavList.GetHint(i));
        button->setData(i);
        // The captured index is right only as long as the list keeps its order, so the buttons
        // must be rebuilt after a change.
        connect(button, &QAction::triggered, this, [this, i] { OpenFavorite(i); });
        if (QWidget *widget = tbFavTabs->widgetForAction(button))
            widget->setProperty(FavIndexProperty, i);
    }
    // An empty bar stays hidden even when the user wants it shown; Visible keeps that wish for the
    // first favourite.
    tbFavTabs->setVisible(MyQMFavList.Visible && MyQMFavList.Count() > 0);
}

// "This favourite" is the button the menu was last opened on: until there
// is one, its commands are not offered.
void TFavoritesBar::PopUpFavTntAt(const QPoint &Pos)
{
    W.Action(QStringLiteral("ActShowHideFavtab"))->setChecked(MyQMFavList.Visible);
    EnableThisFavoriteCommands();
    PopUpFavTnt->popup(Pos);
}

void TFavoritesBar::EnableThisFavoriteCommands()
{
    // Checked against the current count too, as the list may have become shorter since the click:
    // index 4 no longer counts when 4 favourites are left.
    const bool onFavorite = FPopUpTag >= 0 && FPopUpTag < MyQMFavList.Count();
    for (const char *name : {"ActOpenThisItem", "ActDeleteThisItem"})
        W.Action(QLatin1String(name))->setEnabled(onFavorite);
    // Commands on the whole list wait for a favourite.
    for (const char *name : {"ActDeleteAll", "ActDeleteUnexistingPaths", "ActInvertSort"})
        W.Action(QLatin1String(name))->setEnabled(MyQMFavList.Count() > 0);
}

// In the focused panel, else in the opposite one; never in a search.
void TFavoritesBar::OpenFavorite(int Index)
{
    // pidl owns the place until this method returns; OpenPlace only borrows it.
    const platform::UniqueIDList pidl = MyQMFavList.GetPIDL(Index);
    if (pidl)
        OpenPlace(pidl.get());
}

void TFavoritesBar::OpenPlace(PCItemIDList Place)
{
    // No focused panel is treated like one in a search: the opposite panel is tried. If that one
    // is missing or searching as well, nothing happens.
    TPanelSlot *focused = W.FocusedPanel();
    if (focused && !InSearch(focused)) {
        focused->ChangePath(Place);
        return;
    }
    TPanelSlot *opposite = W.GetOppositePanel();
    if (opposite && !InSearch(opposite))
        opposite->ChangePath(Place);
}

// The first favourite shows the bar even when the user had hidden it:
// otherwise the addition would seem to do nothing.
void TFavoritesBar::AddFavorite(PCItemIDList FullPIDL, const QString &Alias)
{
    if (!FullPIDL || !MyQMFavList.AddFav(FullPIDL, {}, Alias))
        return;
    // A count of 1 after a successful addition means that the list was empty before.
    if (MyQMFavList.Count() == 1 && !MyQMFavList.Visible) {
        MyQMFavList.Visible = true;
        W.Action(QStringLiteral("ActShowHideFavtab"))->setChecked(true);
    }
    ListChanged();
}

// Created once; Open goes to the focused panel, or the opposite one while
// the focused one shows search results.
void TFavoritesBar::ShowManager()
{
    if (!frmFavorites) {
        frmFavorites = new TfrmFavorites(MyQMFavList, &W);
        frmFavorites->OnListChanged = [this] { ListChanged(); };
    }
    // The manager shares OpenPlace with the buttons and menu entries, so a place chosen there
    // follows the same choice of panel.
    frmFavorites->CallingFrame = [this](PCItemIDList Place) { OpenPlace(Place); };
    frmFavorites->exec();
}

// The command for the focused folder passes true unless Frame22 has the focus, so without a
// focused panel the left folder is added. A refused addition changes nothing and skips the
// rebuild.
void TFavoritesBar::AddPanelPath(bool Left)
{
    TPanelSlot *panel = Left ? W.Frame21 : W.Frame22;
    if (MyQMFavList.AddFav(panel->GetFullPIDL(), {}, {}))
        ListChanged();
}

// Removing many favourites at once is asked first: nothing brings them back.
void TFavoritesBar::RemoveAll()
{
    if (MyQMFavList.Count() == 0)
        return;
    // An answer other than Yes leaves the list as it is.
    if (foundation::MessageDlgRemember(QStringLiteral("Fav_ConfirmRemoveAll"),
                                       QMFavConfirmRemoveAll.arg(MyQMFavList.Count()), panels::QMMsgRememberChoice,
                                       foundation::cbYes | foundation::cbNo, foundation::tdiQuestion)
        != foundation::mrYes)
        return;
    // Backwards, so that a deletion never shifts an index still to come: with three favourites 2,
    // 1 and 0 go in turn.
    for (int i = MyQMFavList.Count() - 1; i >= 0; --i)
        MyQMFavList.DeleteFavItem(i);
    ListChanged();
}

// A favourite on a disk that is not mounted now looks missing too, so the
// user sees the list before anything goes.
void TFavoritesBar::RemoveInvalid()
{
    // Each line of the question shows the alias and its path, such as "Backup (/mnt/backup)". When
    // nothing is invalid, no question is asked.
    QStringList names;
    for (int i = 0; i < MyQMFavList.Count(); ++i)
        if (!MyQMFavList.IsValid(i))
            names.append(MyQMFavList.GetAlias(i) + QLatin1String(" (") + MyQMFavList.GetPath(i) + u')');
    if (names.isEmpty())
        return;
    if (foundation::MessageDlgRemember(QStringLiteral("Fav_ConfirmRemoveInvalid"),
                                       QMFavConfirmRemoveInvalid.arg(names.join(u'\n')), panels::QMMsgRememberChoice,
                                       foundation::cbYes | foundation::cbNo, foundation::tdiQuestion)
        != foundation::mrYes)
        return;
    // Backwards matters here: if 1 and 2 are invalid, deleting 1 first would move the other to 1,
    // and a forward loop would go on to 2 and miss it.
    for (int i = MyQMFavList.Count() - 1; i >= 0; --i)
        if (!MyQMFavList.IsValid(i))
            MyQMFavList.DeleteFavItem(i);
    ListChanged();
}

void TFavoritesBar::ShowHideBar(bool Checked)
{
    // Stored even when the list is empty, so TbFavTabsUpdate can show the bar once there is a
    // favourite.
    MyQMFavList.Visible = Checked;
    if (MyQMFavList.Count() > 0) {
        tbFavTabs->setVisible(Checked);
        return;
    }
    tbFavTabs->hide();
    // Only a wish to show the bar needs the explanation that there is nothing in it; hiding it
    // stays silent.
    if (Checked)
        foundation::AppMessageBox(QMNoFavorites, foundation::MB_OK | foundation::MB_ICONERROR);
}

// Sorting comes first, because the buttons built next take their indexes from the order of the
// list. Enabling follows, as it depends on the new count.
void TFavoritesBar::ListChanged()
{
    MyQMFavList.SortList();
    TbFavTabsUpdate();
    EnableThisFavoriteCommands();
    ShowSortOrder();
}

// "Invert sort" shows the direction the list is sorted in; an order given
// by hand shows none.
void TFavoritesBar::ShowSortOrder()
{
    // Stays empty for an order that is neither ascending nor descending, which clears an icon set
    // earlier. The style's arrows stand in when the icon theme lacks the names.
    QIcon icon;
    if (MyQMFavList.SortOrder() == soAscending)
        icon = QIcon::fromTheme(QStringLiteral("view-sort-ascending"),
                                QApplication::style()->standardIcon(QStyle::SP_ArrowUp));
    else if (MyQMFavList.SortOrder() == soDescending)
        icon = QIcon::fromTheme(QStringLiteral("view-sort-descending"),
                                QApplication::style()->standardIcon(QStyle::SP_ArrowDown));
    W.Action(QStringLiteral("ActInvertSort"))->setIcon(icon);
}

// Can run again when the language changes, as it only replaces texts. The key is the action's name
// plus ".Caption", for example "ActDeleteAll.Caption". The single "&" in the menu title is meant
// as a shortcut mark, unlike one in an alias.
void TFavoritesBar::ApplyTexts()
{
    for (const TFavCommand &command : FavCommands)
        W.Action(QLatin1String(command.Action))
            ->setText(FormText(QLatin1String(command.Action) + QLatin1String(".Caption"), command.Caption));
    tbFavTabs->setWindowTitle(FormText(QStringLiteral("tbFavTabs.Caption"), "Favorites tab"));
    QMFavorites1->setTitle(FormText(QStringLiteral("QMFavorites1.Caption"), "F&avorites"));
}

// ListChanged does not call this, so whoever owns the bar has to. The path and section must stay
// the ones the constructor loads from.
bool TFavoritesBar::Save(QString *ErrorMessage) const
{
    return MyQMFavList.SaveToIni(FavoritesIniPath(), FavoritesSection, ErrorMessage);
}

} // namespace shell
