/*
 * Builds the two command surfaces of the main window, the classic menus with their toolbar and the
 * ribbon, from one shared set of actions. The constructor makes everything once; after that the
 * surfaces are only shown, hidden, filled and renamed. ShowOldToolbars decides between them, and
 * ApplySurface carries the decision out. Menus that depend on a panel's content are filled as they
 * open, while BindCommandsToFocusedPanel adjusts the shared commands when the focus or a tab
 * changes. The toolbar layout is kept in an ini file of its own, which the load and save methods
 * read and write.
 */
#include "shell/uMainMenus.h"

#include "foundation/libMsgDlgFcts.h"
#include "foundation/libQMPIDLFcts.h"
#include "foundation/uAssocHandlers.h"
#include "foundation/uIniFiles.h"
#include "foundation/uSettings.h"
#include "foundation/uSettingsLists.h"
#include "foundation/uSettingsPaths.h"
#include "foundation/uSkinColors.h"
#include "foundation/uSkinEngine.h"
#include "foundation/uWindowsVersion.h"
#include "panels/frmFrame2.h"
#include "panels/frmLVSyncs.h"
#include "panels/frmLVSyncsManager.h"
#include "shell/frmMainGui.h"
#include "foundation/uLanguageManager.h"
#include "shell/uPanelItems.h"
#include "shell/uRibbon.h"
#include "shell/uSkinFiles.h"

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QPointer>
#include <QTimer>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

#include <tuple>

namespace shell {

QString QMOpenWithNoFile = QStringLiteral("No file is focused");
QString QMOpenWithLoading = QStringLiteral("Looking for programs\u2026");
QString QMToolbarsNotSaved = QStringLiteral("The toolbar layout could not be saved: %1");

namespace {

// A longer text is cut to ShortenedMenuCaption characters plus three dots: 60 characters stay
// whole, 61 become 53.
constexpr int MaxMenuCaption = 60;
constexpr int ShortenedMenuCaption = 50;
const QString ToolbarsSection = QStringLiteral("Toolbars");

// Looks a text up under the form name frmMainGui. Default is passed along as UTF-8 for the
// language manager to fall back on.
QString FormText(const QString &Key, const char *Default)
{
    return foundation::LanguageManager().FormText(QStringLiteral("frmMainGui"), Key, QString::fromUtf8(Default));
}

// Pairs an object's name with a text. The text is a default caption in most tables, but the name
// of a theme icon in CommandIcons.
struct TCaption {
    const char *Name;
    const char *Caption;
};
// Each name here must belong to an existing command, because ApplyTexts sets the text without
// testing for null.
const TCaption Captions[] = {
    {"itSwitchToMenuUI", "Switch to classic menu"},
    {"itSwitchToRibbonUI", "Switch to Ribbon"},
    {"itToggleRibbonCollapse", "Toggle ribbon"},
    {"ActShowMainTB", "Show main toolbar"},
    {"QMSkinFromDisk", "Load from disk..."},
};
// A name may belong to a menu or to a tool button; ApplyTexts looks for a menu first and passes
// over a name that is neither.
const TCaption MenuCaptions[] = {
    {"SpTBXSubmenuThemes", "T&hemes"},   {"QMShellNew1", "New item"},   {"QMOpenWith1", "Open with"},        {"QMCurrentMainDir1", "Current path"},
    {"QMCurrentSHItem1", "Current item"}, {"QMSortColumns1", "Sort by"},       {"itSimpRibViewModes", "View mode"},
    {"itSimpRibSortColumn", "Sort by"},  {"itSimpRibExecuteShell", "Open with"},
};
// Kept in tab order: entry 0 is the caption of tab 1. ApplyTexts indexes the table up to
// TRibbon::TabCount, so a new tab needs an entry here and a list in RibbonCommands.
const TCaption TabCaptions[] = {
    {"tabRibbonHome", "&Home"},   {"tabRibbonManage", "&Manage"}, {"tabRibbonSelection", "&Selection"},
    {"tabRibbonView", "&View"},   {"tabRibbonTools", "&Tools"},
};

// The ribbon's toolbars, by tab; an empty name is a separator.
const QList<QStringList> &RibbonCommands()
{
    static const QList<QStringList> commands = {
        {"ActBackward", "ActForward", "ActGoUpDir", "ActGotoRoot", "ActRefresh", "ActHistory", "", "ActCutItems",
         "ActCopyItems", "ActPasteItems", "", "ActExecuteShell", "ActEdit", "ActQuickViewOut", "",
         "ActShowFavoritesMenu", "ActFavoritesManager"},
        {"ActCopyToOtherList", "ActMoveToOtherList", "ActRename", "ActRecycle", "ActKill", "ActMakeDir",
         "ActMakeShortcut", "", "actCreateArchive", "actUnArchive", "", "ActCalcOneDirSize", "ActCalcDirsSizes", "",
         "ActShowPropItem", "ActPropDir"},
        {"ActSelAllItems", "ActSelOnlyFiles", "ActDeselAll", "ActInvertSel", "ActRestoreSelection", "",
         "actFilterSelection", "actFilterDeselection", "", "ActCopyFileName", "ActCopyFilePath",
         "ActCopyFileNameList", "ActCopyFilePathList"},
        {"ActShowHideHiddenItems", "ActShowHideTree", "ActShowHideDrivePane", "actShowHideFolderTab",
         "ActShowHideFavtab", "ActShowHideCentreBar", "ActShowHideAppBar", "ActDisplayAppBarWithBigIcons", "",
         "actFilterSetting", "", "ActInvertLists", "ActLeftIsRight",
         "actEqualizeBothPanels"},
        {"actDiff", "actDiffPaths", "actHash", "", "ActCmdLine", "actNewInstance", "", "ActSearchForShellItem",
         "ActPreferences", "ActHelp"},
    };
    return commands;
}

// Icons of the desktop's theme for the commands the toolbars show most.
const TCaption CommandIcons[] = {
    {"ActGoUpDir", "go-up"},          {"ActGotoRoot", "go-top"},          {"ActRefresh", "view-refresh"},
    {"ActCutItems", "edit-cut"},      {"ActCopyItems", "edit-copy"},      {"ActPasteItems", "edit-paste"},
    {"ActExecuteShell", "document-open"}, {"ActEdit", "accessories-text-editor"}, {"ActRename", "edit-rename"},
    {"ActRecycle", "user-trash"},     {"ActKill", "edit-delete"},         {"ActMakeDir", "folder-new"},
    {"ActSelAllItems", "edit-select-all"}, {"ActShowFavoritesMenu", "user-bookmarks"},
    {"ActFavoritesManager", "bookmarks-organize"}, {"ActSearchForShellItem", "system-search"},
    {"ActPreferences", "preferences-system"}, {"ActCmdLine", "utilities-terminal"}, {"ActHelp", "help-contents"},
    {"ActShowPropItem", "document-properties"}, {"ActHistory", "document-open-recent"},
};

// Appends to what the bar already holds. A name the window has no command for is passed over
// without a gap or a message.
void FillToolbar(TfrmMainGui &W, QToolBar *Bar, const QStringList &Names)
{
    for (const QString &name : Names) {
        if (name.isEmpty())
            Bar->addSeparator();
        else if (QAction *action = W.Action(name))
            Bar->addAction(action);
    }
}

// The panel that menus act on: the focused one, which may be a search's panel, or the left main
// panel while none has the focus.
TPanelSlot *SidePanel(TfrmMainGui &W)
{
    return W.FocusedPanel() ? W.FocusedPanel() : W.Frame21;
}

// The null test comes first so that a missing panel never counts as equal to a side that is itself
// null.
bool IsMainPanel(TfrmMainGui &W, const TPanelSlot *Panel)
{
    return Panel && (Panel == W.Frame21 || Panel == W.Frame22);
}

// The skin's colours on a panel's lists.
void ApplySkinToPanel(panels::TFrame2 *Frame)
{
    // Callers pass the result of FrameOf unchecked, so a panel without a frame ends here.
    if (!Frame)
        return;
    using foundation::GetSkinColor;
    // The numbers are the skin's colour indices and do not follow the order of the fields: index 1
    // is the background and index 0 the text. Check each pair when adding a colour.
    panels::TLVColors colors;
    colors.WindowBackground = GetSkinColor(1, false);
    colors.Texte = GetSkinColor(0, false);
    colors.Selection = GetSkinColor(2, false);
    colors.BackgrSelection = GetSkinColor(3, false);
    colors.CurrTexte = GetSkinColor(4, false);
    colors.CurrBckGrTexte = GetSkinColor(5, false);
    colors.Odd = GetSkinColor(7, false);
    // With the option off, these entries take the ordinary text colour and so do not stand out.
    colors.Compressed = foundation::ShowEncryptCompressedColor ? GetSkinColor(6, false) : colors.Texte;
    Frame->frmLVSyncsManager1->SetColors(colors);
    foundation::SkinControlTree(Frame);
}

} // namespace

QString EllipsizedMenuCaption(const QString &Text)
{
    // The cut comes before the ampersands are doubled, so the limit counts the text as the user
    // reads it and no doubled pair is split. The returned string can therefore be longer than the
    // limit.
    QString caption = Text.size() > MaxMenuCaption ? Text.left(ShortenedMenuCaption) + QLatin1String("...") : Text;
    // A single ampersand would mark the next letter as a menu key and vanish from view; R&D has to
    // be passed as R&&D to show as R&D.
    return caption.replace(u'&', QLatin1String("&&"));
}

TMainMenus::TMainMenus(TfrmMainGui &Window)
    : QObject(&Window)
    , W(Window)
{
    setObjectName(QStringLiteral("MainMenus"));
    // The helper calls back for the file when it needs it, not when the menu is built, so it gets
    // the file focused at that moment. Abort is set for a folder, for an empty path and for a file
    // that has since gone.
    FAssocHandlersHelper = new foundation::TAssocHandlerSpTBXHelper(
        [this](QStringList &FilePaths, bool &Abort) {
            const QString file = FocusedFilePath();
            FilePaths = {file};
            Abort = !QFileInfo(file).isFile();
        },
        this);
    FAssocHandlersHelper->Owner = &W;
    // Icons that a command already has are kept. A name the desktop's theme does not know gives a
    // null icon, and the command stays without one.
    for (const TCaption &icon : CommandIcons)
        if (QAction *action = W.Action(QLatin1String(icon.Name)); action && action->icon().isNull())
            action->setIcon(QIcon::fromTheme(QLatin1String(icon.Caption)));
    // The order counts: the menus place commands made in the first step, the main toolbar serves
    // as the anchor for the ribbon, the ribbon takes over the themes menu, and the docking rules
    // find the toolbars by name.
    CreateCommands();
    CreateMenus();
    CreateMainToolbar();
    CreateRibbon();
    SetDockingRules();
    // A change of tab decides whether a side's list is in front, and with it which of the side's
    // commands can be used.
    for (QTabWidget *tabs : {W.PCLeft, W.PcRight})
        connect(tabs, &QTabWidget::currentChanged, this, &TMainMenus::BindCommandsToFocusedPanel);
    // Loaded before SkinChanged is connected, so a change signalled during loading does not reach
    // the handler here.
    foundation::LoadSkinFiles();
    HideMenuBarAfterKeyboardUse();
    connect(&foundation::SkinManager(), &foundation::TSkinManager::SkinChanged, this, &TMainMenus::SkinChanged);
}

TMainMenus::~TMainMenus() = default;

void TMainMenus::CreateCommands()
{
    W.NewAction(QStringLiteral("itSwitchToMenuUI"), [this] { itSwitchToMenuUIClick(); });
    W.NewAction(QStringLiteral("itSwitchToRibbonUI"), [this] { itSwitchToRibbonUIClick(); });
    // FRibbon does not exist yet. The lambda reads the member when the command runs, by which time
    // CreateRibbon has set it.
    W.NewAction(QStringLiteral("itToggleRibbonCollapse"), [this] { FRibbon->itToggleRibbonCollapseClick(); })
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F1));
    W.NewAction(QStringLiteral("QMSkinFromDisk"), [this] { QMSkinFromDiskClick(); });
    // Being checkable, the command has flipped its own mark by the time it is triggered, so
    // ApplySurface only needs to read the mark.
    QAction *mainToolbar = W.NewAction(QStringLiteral("ActShowMainTB"), [this] { ApplySurface(); });
    mainToolbar->setCheckable(true);
    mainToolbar->setChecked(true);
}

void TMainMenus::CreateMenus()
{
    QMenuBar *bar = W.menuBar();
    // Makes a menu owned by the window and puts it into Parent ahead of Before, or at the end when
    // Before is null. ApplyTexts later finds the menu by its object name, so the name has to match
    // the one in MenuCaptions.
    const auto submenu = [this](QMenu *Parent, const char *Name, QAction *Before) {
        auto *menu = new QMenu(&W);
        menu->setObjectName(QLatin1String(Name));
        Parent->insertMenu(Before, menu);
        return menu;
    };
    // QMFichier1 and QMView1 must be on the menu bar before this runs, as they are used untested.
    // A missing QMHelp1 is allowed for: the themes menu then goes to the end of the bar.
    QMenu *files = bar->findChild<QMenu *>(QStringLiteral("QMFichier1"));
    const QList<QAction *> fileItems = files->actions();
    // The item that follows ActExecuteShell. If that command is the last item, value returns null
    // and the submenus are appended; if it is not in the menu, indexOf gives -1 and they go before
    // item 0.
    QAction *afterOpen = fileItems.value(fileItems.indexOf(W.Action(QStringLiteral("ActExecuteShell"))) + 1);
    QMOpenWith1 = submenu(files, "QMOpenWith1", afterOpen);
    connect(QMOpenWith1, &QMenu::aboutToShow, this, [this] { FillOpenWithMenu(QMOpenWith1, 16); });
    // Uses the same anchor as the submenu above and is inserted later, so it comes below it.
    QMShellNew1 = submenu(files, "QMShellNew1", afterOpen);
    connect(QMShellNew1, &QMenu::aboutToShow, this, [this] {
        // Emptied before the frame is looked up, so items made for an earlier folder do not stay
        // when there is no frame.
        QMShellNew1->clear();
        if (panels::TFrame2 *frame = FrameOf(SidePanel(W)))
            frame->AddNewFiles(QMShellNew1);
    });
    files->addSeparator();
    QMCurrentMainDir1 = submenu(files, "QMCurrentMainDir1", nullptr);
    QMCurrentSHItem1 = submenu(files, "QMCurrentSHItem1", nullptr);
    // The versions for both sides are added; BindCommandsToFocusedPanel shows the ones that fit
    // the focused panel.
    for (const char *name : {"ActAddLeftPathToFav", "ActAddRightPathToFav", "ActOpenInOppositePaneL",
                             "ActOpenInOppositePaneR", "ActPropDir", "ActShowCtxtMenuDir", "ActEditPath", "ActCmdLine"})
        QMCurrentMainDir1->addAction(W.Action(QLatin1String(name)));
    for (const char *name : {"ActCopyFileName", "ActCopyFilePath", "ActCopyFileDir", "ActRename", "ActShowPropItem",
                             "ActShowCtxtItem", "ActShowTooltip"})
        QMCurrentSHItem1->addAction(W.Action(QLatin1String(name)));
    // Tied to the opening of the parent menu, because the titles of the two submenus are items in
    // it. Their own opening would be too late to set them.
    connect(files, &QMenu::aboutToShow, this, &TMainMenus::FillCurrentMenus);

    QMenu *view = bar->findChild<QMenu *>(QStringLiteral("QMView1"));
    view->addSeparator();
    QMSortColumns1 = submenu(view, "QMSortColumns1", nullptr);
    connect(QMSortColumns1, &QMenu::aboutToShow, this, [this] { FillColumnSortMenu(QMSortColumns1, SidePanel(W)); });
    view->addAction(W.Action(QStringLiteral("ActShowMainTB")));
    view->addAction(W.Action(QStringLiteral("itSwitchToRibbonUI")));

    // One menu object serves both the menu bar and the ribbon's file menu, so the window owns it
    // and neither surface does.
    SpTBXSubmenuThemes = new QMenu(&W);
    SpTBXSubmenuThemes->setObjectName(QStringLiteral("SpTBXSubmenuThemes"));
    QMenu *help = bar->findChild<QMenu *>(QStringLiteral("QMHelp1"));
    bar->insertMenu(help ? help->menuAction() : nullptr, SpTBXSubmenuThemes);
    connect(SpTBXSubmenuThemes, &QMenu::aboutToShow, this, &TMainMenus::FillThemesMenu);
    // A first filling, so the menu has items before it is ever opened. Skins loaded later appear
    // because each opening fills it again.
    FillThemesMenu();
}

// The classic surface's toolbar of the commands used most.
void TMainMenus::CreateMainToolbar()
{
    TBXtbMain01 = new QToolBar(&W);
    // Besides being used for lookups, the object name is how saveState and restoreState recognise
    // a toolbar; renaming it loses the bar's saved place.
    TBXtbMain01->setObjectName(QStringLiteral("TBXtbMain01"));
    FillToolbar(W, TBXtbMain01,
                {"ActBackward", "ActForward", "ActGoUpDir", "ActRefresh", "", "ActCutItems", "ActCopyItems",
                 "ActPasteItems", "", "ActShowFavoritesMenu", "ActSearchForShellItem", "ActPreferences"});
    // The new bar goes in ahead of TBXTbLeft and the break between the two, so TBXTbLeft starts on
    // the next row.
    QToolBar *first = W.findChild<QToolBar *>(QStringLiteral("TBXTbLeft"));
    W.insertToolBar(first, TBXtbMain01);
    W.insertToolBarBreak(first);
    // Shown and hidden by its command alone, which the ribbon overrules.
    TBXtbMain01->toggleViewAction()->setVisible(false);
}

void TMainMenus::CreateRibbon()
{
    // The ribbon is wrapped in a toolbar so that the window's toolbar area lays it out with the
    // others. It is fixed in place and limited to the top.
    FRibbonBar = new QToolBar(&W);
    FRibbonBar->setObjectName(QStringLiteral("TBXRibbonDock"));
    FRibbonBar->setMovable(false);
    FRibbonBar->setFloatable(false);
    FRibbonBar->setAllowedAreas(Qt::TopToolBarArea);
    FRibbonBar->toggleViewAction()->setVisible(false);
    FRibbon = new TRibbon(FRibbonBar);
    FRibbonBar->addWidget(FRibbon);
    // Placed ahead of the classic toolbar with a break between them, which is why
    // CreateMainToolbar has to run first.
    W.insertToolBar(TBXtbMain01, FRibbonBar);
    W.insertToolBarBreak(TBXtbMain01);

    FRibbonFileMenu = new QMenu(FRibbon);
    FRibbonFileMenu->setObjectName(QStringLiteral("popRibbonFile"));
    FRibbon->FileButton()->setMenu(FRibbonFileMenu);
    FRibbonFileMenu->addMenu(W.LanguagesMenu());
    FRibbonFileMenu->addMenu(SpTBXSubmenuThemes);
    FRibbonFileMenu->addSeparator();
    for (const char *name : {"itSwitchToMenuUI", "itToggleRibbonCollapse", "", "ActSendToTray", "ActCloseToTray", "",
                             "ActExitQM"})
        if (*name)
            FRibbonFileMenu->addAction(W.Action(QLatin1String(name)));
        else
            FRibbonFileMenu->addSeparator();
    FillRibbonToolbars();
    // However the ribbon comes to be expanded or folded, the option follows this signal, and
    // ApplySurface later passes it back to SetExpanded.
    connect(FRibbon, &TRibbon::ExpandedChanged, this, [](bool Expanded) { foundation::ShowRibbonExpanded = Expanded; });
    // After a tab is chosen the keys go to the list of the focused panel, if there is one.
    connect(FRibbon, &TRibbon::TabChosen, this, [this] {
        if (W.FocusedPanel())
            W.FocusedPanel()->FocusList();
    });
}

// The button has no action of its own, so InstantPopup opens the menu on a plain click. ApplyTexts
// finds the button by Name to give it its text.
QToolButton *TMainMenus::MenuButton(const char *Name, QMenu *Menu)
{
    auto *button = new QToolButton(FRibbon);
    button->setObjectName(QLatin1String(Name));
    button->setMenu(Menu);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    return button;
}

void TMainMenus::FillRibbonToolbars()
{
    // Tabs are counted from 1 and the command lists from 0: tab 5, Tools, takes entry 4.
    for (int tag = 1; tag <= TRibbon::TabCount; ++tag) {
        QToolBar *bar = FRibbon->Toolbar(tag);
        FillToolbar(W, bar, RibbonCommands()[tag - 1]);
        // A command that runs from the flying popup closes it; the keys go
        // back to where they were. (This runs for every trigger of the
        // command, also by its keys: it must not move the focus itself.)
        connect(bar, &QToolBar::actionTriggered, this, [this] {
            if (FRibbon->PopupShowing())
                FRibbon->FlyingForm()->hide();
        });
    }
    FRibbonOpenWith = new QMenu(FRibbon);
    FRibbonOpenWith->setObjectName(QStringLiteral("popSimpRibExecuteShell"));
    connect(FRibbonOpenWith, &QMenu::aboutToShow, this, [this] { FillOpenWithMenu(FRibbonOpenWith, 16); });
    QToolButton *openWith = MenuButton("itSimpRibExecuteShell", FRibbonOpenWith);
    openWith->setIcon(QIcon::fromTheme(QStringLiteral("system-run")));
    QToolBar *home = FRibbon->Toolbar(1);
    // Inserted before ActEdit, which puts it directly behind ActExecuteShell in the list for tab
    // 1. The toolbar must be filled by now, or there is no place to insert at.
    home->insertWidget(W.Action(QStringLiteral("ActEdit")), openWith);

    FRibbonViewModes = new QMenu(FRibbon);
    FRibbonViewModes->setObjectName(QStringLiteral("popSimpRibViewModes"));
    // These are the commands without a side letter, so the menu works on whichever panel is
    // focused.
    for (const char *name : {"ActReport", "ActReportLarge", "ActIcons", "ActList", "ActThumbs"})
        FRibbonViewModes->addAction(W.Action(QLatin1String(name)));
    itSimpRibViewModes = MenuButton("itSimpRibViewModes", FRibbonViewModes);
    FRibbonSortColumns = new QMenu(FRibbon);
    FRibbonSortColumns->setObjectName(QStringLiteral("popSimpRibSortColumn"));
    connect(FRibbonSortColumns, &QMenu::aboutToShow, this,
            [this] { FillColumnSortMenu(FRibbonSortColumns, SidePanel(W)); });
    QToolButton *sort = MenuButton("itSimpRibSortColumn", FRibbonSortColumns);
    sort->setIcon(QIcon::fromTheme(QStringLiteral("view-sort-ascending")));
    QToolBar *view = FRibbon->Toolbar(4);
    // Taken before anything is inserted. All three insertions go ahead of this same action, which
    // gives the order view modes, sort, separator, then the commands from the list.
    QAction *first = view->actions().value(0);
    view->insertWidget(first, itSimpRibViewModes);
    view->insertWidget(first, sort);
    view->insertSeparator(first);
}

// Each toolbar goes only where its design lets it: the window's toolbars
// dock above or below the panels, never beside them.
void TMainMenus::SetDockingRules()
{
    // A toolbar that is not found is skipped. The ribbon's bar is left out because CreateRibbon
    // confines it to the top.
    for (const char *name : {"TBXtbMain01", "TBXTbCenterActions", "tbFavTabs", "TBXTbLeft", "TBXTbRight"})
        if (auto *bar = W.findChild<QToolBar *>(QLatin1String(name)))
            bar->setAllowedAreas(Qt::TopToolBarArea | Qt::BottomToolBarArea);
}

// With the ribbon, F10 shows the menu bar for the keyboard; it goes again
// once no menu of it is open.
void TMainMenus::HideMenuBarAfterKeyboardUse()
{
    QMenuBar *bar = W.menuBar();
    // Only menus on the bar at this moment get the handler, so this has to run after CreateMenus
    // has added the themes menu.
    for (QAction *top : bar->actions()) {
        if (!top->menu())
            continue;
        connect(top->menu(), &QMenu::aboutToHide, this, [this] {
            // A menu also hides when the user moves on to its neighbour. Waiting one turn of the
            // event loop lets the bar settle, and activeAction then tells whether another menu
            // took over. Hiding at once would take the bar away in the middle of that move.
            QTimer::singleShot(0, this, [this] {
                if (RibbonShown() && !W.menuBar()->activeAction())
                    W.menuBar()->hide();
            });
        });
    }
}

// Read from the option each time, so there is no second record of the surface that could drift
// from it.
bool TMainMenus::RibbonShown() const
{
    return !foundation::ShowOldToolbars;
}

// Brings the window into line with the options and can be repeated freely. It has to run again
// after anything else changes the options or the toolbars' visibility.
void TMainMenus::ApplySurface()
{
    const bool ribbon = !foundation::ShowOldToolbars;
    FRibbonBar->setVisible(ribbon);
    W.menuBar()->setVisible(!ribbon);
    QAction *mainToolbar = W.Action(QStringLiteral("ActShowMainTB"));
    // Under the ribbon the command is disabled but keeps its mark, so the user's choice returns
    // with the classic surface: a marked toolbar shows again, an unmarked one stays hidden.
    mainToolbar->setEnabled(!ribbon);
    TBXtbMain01->setVisible(!ribbon && mainToolbar->isChecked());
    // Each surface offers only the switch that leads to the other one.
    W.Action(QStringLiteral("itSwitchToMenuUI"))->setVisible(ribbon);
    W.Action(QStringLiteral("itSwitchToRibbonUI"))->setVisible(!ribbon);
    FRibbon->SetExpanded(foundation::ShowRibbonExpanded);
}

void TMainMenus::itSwitchToMenuUIClick()
{
    // The option has to change first, because ApplySurface takes the surface from it.
    foundation::ShowOldToolbars = true;
    ApplySurface();
}

void TMainMenus::itSwitchToRibbonUIClick()
{
    foundation::ShowOldToolbars = false;
    ApplySurface();
}

// The commands on a panel's folder and tabs: a search's results have
// neither. (The sides' go-up and go-to-root commands follow their folders,
// creating follows what the folder takes: TfrmMainGui::UpdateItemCommands.)
const char *const MainPanelCommands[] = {
    "ActShowCtxtMenuDir", "ActPropDir",        "ActGotoRoot",      "ActGoUpDir",        "ActRefresh",
    "ActRefreshL",        "ActRefreshR",       "ActSearchForShellItem",
    "ActHistory",         "ActHistoryL",       "ActHistoryR",      "actFilterSetting",  "actTCFNew",
    "actTCFNewBack",      "actTCFDelete",      "actTCFDeleteByMenu", "actTCFScrollLeft", "actTCFScrollRight",
    "actTCFToggleLock",   "actTCFAllUnlocked", "actShowHideFolderTab", "ActEditPath",   "ActLeftIsRight",
    "ActInvertLists",     "ActThumbs",         "ActFlow",          "ActCalcDirsSizes",  "ActCalcOneDirSize",
    "ActShowTooltip",
};
// A side's commands on its list's panes, usable while its list shows.
const char *const ExplorationCommands[] = {"ActShowHideDrivePane", "ActShowHideTree", "actShowHideFolderTab",
                                           "ActThumbs", "ActFlow"};

// The focused side's look on the shared items; the items of a side show
// only while that side is focused, and those of a panel only while one is.
void TMainMenus::BindCommandsToFocusedPanel()
{
    TPanelSlot *panel = W.FocusedPanel();
    const bool mainPanel = IsMainPanel(W, panel);
    // Before any focus the left panel is the one commands go to.
    for (const char *name : MainPanelCommands)
        if (QAction *command = W.Action(QLatin1String(name)))
            command->setEnabled(!panel || mainPanel);
    // Each side is judged by its own tabs, whichever side is focused, and the side's letter
    // completes the command names. With the left on page 0 and the right on page 1,
    // ActShowHideTreeL is enabled and ActShowHideTreeR is disabled.
    for (const auto &[side, tabs, toolbar] : {std::tuple{u'L', W.PCLeft, "ActShowLListTB"},
                                              std::tuple{u'R', W.PcRight, "ActShowRListTB"}}) {
        const bool exploring = tabs->currentIndex() == 0;
        for (const char *name : ExplorationCommands)
            if (QAction *command = W.Action(QLatin1String(name) + side))
                command->setEnabled(exploring);
        W.Action(QLatin1String(toolbar))->setEnabled(exploring);
    }
    const bool right = panel == W.Frame22;
    for (QMenu *menu : {QMShellNew1, QMCurrentMainDir1, QMCurrentSHItem1})
        menu->menuAction()->setVisible(mainPanel);
    // With the left panel focused only the left versions show, and with the right panel only the
    // right ones. With no focus, or with a search's panel focused, both show, since the side
    // cannot be told.
    W.Action(QStringLiteral("ActAddLeftPathToFav"))->setVisible(!right);
    W.Action(QStringLiteral("ActAddRightPathToFav"))->setVisible(right || !mainPanel);
    W.Action(QStringLiteral("ActOpenInOppositePaneL"))->setVisible(!right);
    W.Action(QStringLiteral("ActOpenInOppositePaneR"))->setVisible(right || !mainPanel);
    const QChar side = right ? u'R' : u'L';
    static const char *const modes[] = {"ActReport", "ActReportLarge", "ActIcons", "ActList", "ActThumbs"};
    // Only the low seven bits select the mode: 0x82 gives 2, which is ActIcons. A result beyond
    // the table, such as 5, leaves the button's text and icon as they were.
    const int mode = (panel ? panel : W.Frame21)->GetViewMode() & 0x7F;
    if (mode >= 0 && mode < 5) {
        // The button borrows the text and icon of the side's own command, for example ActListR for
        // mode 3 on the right. A search's panel counts as left here.
        const QAction *source = W.Action(QLatin1String(modes[mode]) + side);
        itSimpRibViewModes->setText(source->text());
        itSimpRibViewModes->setIcon(source->icon().isNull() ? QIcon::fromTheme(QStringLiteral("view-list-details"))
                                                            : source->icon());
    }
}

void TMainMenus::FillCurrentMenus()
{
    TPanelSlot *panel = SidePanel(W);
    panels::TFrame2 *frame = FrameOf(panel);
    // False when there is no frame as well as in search mode. The uses of frame below rely on
    // that, as they are reached only when plain is true.
    const bool plain = frame && !frame->SearchMode();
    QMShellNew1->menuAction()->setVisible(plain && !frame->ReturnIsPathVirtual());
    QMCurrentMainDir1->menuAction()->setVisible(plain);
    QMCurrentSHItem1->menuAction()->setVisible(plain);
    if (!plain)
        return;
    // A virtual folder has no path: its display name stands for it.
    QMCurrentMainDir1->setTitle(EllipsizedMenuCaption(
        panel->FPath().isEmpty() ? foundation::GetPIDLDisplayName(panel->GetFullPIDL()) : panel->FPath()));
    // The file name part of the path, so /home/me/a&b.txt gives the title a&&b.txt. An empty name
    // means there is no item to act on: the submenu then shows its general caption and is
    // disabled.
    const QString item = QFileInfo(frame->QueryFocusedFilePath(false)).fileName();
    QMCurrentSHItem1->setTitle(EllipsizedMenuCaption(item.isEmpty() ? FormText(QStringLiteral("QMCurrentSHItem1.Caption"),
                                                                               "Current item")
                                                                    : item));
    QMCurrentSHItem1->setEnabled(!item.isEmpty());
    BindCommandsToFocusedPanel();
}

// Every visible column of the panel's report header, the current one
// checked with the direction's arrow.
void TMainMenus::FillColumnSortMenu(QMenu *Menu, TPanelSlot *Panel)
{
    Menu->clear();
    panels::TFrame2 *frame = FrameOf(Panel);
    if (!frame)
        return;
    const QHeaderView *header = frame->frmLVSyncsManager1->ReportHeader();
    if (!header || !header->model())
        return;
    // The items stay in the menu until it is filled again, and the panel may be gone before then.
    // The guarded pointer turns null in that case, where a plain one would dangle.
    const QPointer<TPanelSlot> panel(Panel);
    // Walks the positions as they are shown, so the menu keeps the header's order even when
    // columns were moved. If column 2 stands first, position 0 gives column 2, and that logical
    // number is what sorting and the model use.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (header->isSectionHidden(column))
            continue;
        const QString caption = header->model()->headerData(column, Qt::Horizontal).toString();
        QAction *item = Menu->addAction(QString(caption).replace(u'&', QLatin1String("&&")));
        item->setData(column);
        item->setCheckable(true);
        if (column == Panel->SortColumn()) {
            item->setChecked(true);
            item->setIcon(W.style()->standardIcon(Panel->SortAscending() ? QStyle::SP_ArrowUp : QStyle::SP_ArrowDown));
        }
        connect(item, &QAction::triggered, this, [panel, column] {
            if (panels::TFrame2 *target = FrameOf(panel))
                target->SortListItems(column);
        });
    }
}

// Empty when the panel has no frame. Otherwise the path need not be that of a file, so callers
// that need one test it themselves.
QString TMainMenus::FocusedFilePath() const
{
    panels::TFrame2 *frame = FrameOf(W.FocusedPanel() ? W.FocusedPanel() : W.Frame21);
    return frame ? frame->QueryFocusedFilePath(false) : QString();
}

void TMainMenus::FillOpenWithMenu(QMenu *Menu, int ImageSize)
{
    Menu->clear();
    const QString file = FocusedFilePath();
    if (!QFileInfo(file).isFile()) {
        // With a folder or nothing focused, one greyed line gives the reason in place of an empty
        // menu.
        Menu->addAction(QMOpenWithNoFile)->setEnabled(false);
        return;
    }
    // Set before each filling, so a change of language shows the next time the menu opens.
    FAssocHandlersHelper->MoreLabel = foundation::LangConst("QMDriveMoreFav");
    FAssocHandlersHelper->OpenWithLabel = foundation::LangConst("QMOpenWithMenu");
    FAssocHandlersHelper->LoadingLabel = QMOpenWithLoading;
    // The desktop is asked in the background; the menu fills when it has
    // answered, also while it shows.
    FAssocHandlersHelper->FillSubMenuItem(Menu, {file}, ImageSize, true);
}

void TMainMenus::FillThemesMenu()
{
    // Clearing deletes only actions that the menu itself owns, so the window's QMSkinFromDisk
    // command survives and can be added again below.
    SpTBXSubmenuThemes->clear();
    auto *group = new QActionGroup(SpTBXSubmenuThemes);
    const QString current = foundation::SkinManager().CurrentSkinName();
    for (const QString &name : OrderedSkinNames()) {
        QAction *item = SpTBXSubmenuThemes->addAction(QString(name).replace(u'&', QLatin1String("&&")));
        item->setCheckable(true);
        // The group allows one mark at a time. If the current skin is not among the listed names,
        // no item is marked.
        item->setChecked(name == current);
        group->addAction(item);
        connect(item, &QAction::triggered, this, [name] {
            // Stored before the skin is set, so code that runs on the change already finds the new
            // name in the options.
            foundation::LastTheme = name;
            foundation::SkinManager().SetSkin(name);
        });
    }
    SpTBXSubmenuThemes->addSeparator();
    SpTBXSubmenuThemes->addAction(W.Action(QStringLiteral("QMSkinFromDisk")));
}

void TMainMenus::QMSkinFromDiskClick()
{
    // The starting folder is settled on first use and afterwards follows the file picked last, for
    // the life of this object. mkpath also succeeds when the folder exists; the data folder is
    // used only if the skins folder cannot be made.
    if (FSkinDialogFolder.isEmpty()) {
        FSkinDialogFolder = QDir().mkpath(SkinsFolder()) ? SkinsFolder() : foundation::DataFolder;
    }
    QFileDialog dialog(&W, W.Action(QStringLiteral("QMSkinFromDisk"))->text().remove(u'&'), FSkinDialogFolder);
    dialog.setObjectName(QStringLiteral("Win7FileDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({QStringLiteral("Skin Files (*.skn *.ini)"), QStringLiteral("All Files (*)")});
    // Hidden entries are added to the filter the dialog already has, so its other settings stay in
    // force.
    if (foundation::ShowHiddenSystem)
        dialog.setFilter(dialog.filter() | QDir::Hidden);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString file = dialog.selectedFiles().first();
    // Remembered before loading, so the dialog opens in the same folder again even if this file
    // gives no skin.
    FSkinDialogFolder = QFileInfo(file).path();
    const QString name = LoadSkinFromDisk(file);
    // An empty name means that no skin was loaded; the stored theme then stays as it was.
    if (!name.isEmpty())
        foundation::LastTheme = name;
}

// The whole window, both panels and the search panels take the new skin;
// running viewers are told by the window itself.
void TMainMenus::SkinChanged()
{
    foundation::SkinControlTree(&W);
    // Goes through all pages of both sides, including those not in front. Of the panels found, the
    // two main ones are coloured, and those on pages whose object name contains _QMSearch in upper
    // or lower case.
    for (QTabWidget *side : {W.PCLeft, W.PcRight})
        for (int i = 0; i < side->count(); ++i)
            for (TPanelSlot *panel : side->widget(i)->findChildren<TPanelSlot *>())
                if (IsMainPanel(W, panel) || side->widget(i)->objectName().contains(QLatin1String("_QMSearch"), Qt::CaseInsensitive))
                    ApplySkinToPanel(FrameOf(panel));
}

void TMainMenus::LoadToolbarLayout()
{
    const QString path = foundation::IniFolder + QLatin1String("QMToolBars.ini");
    // Without a file the arrangement made by the constructor stands.
    if (!QFile::exists(path))
        return;
    try {
        const foundation::TMemIniFile ini(path);
        const QByteArray state =
            QByteArray::fromBase64(ini.ReadString(ToolbarsSection, QStringLiteral("State"), {}).toLatin1());
        // This also brings back which toolbars were visible, so ApplySurface has to run afterwards
        // to fit them to the current surface and to the mark read below.
        if (!state.isEmpty())
            W.restoreState(state);
        W.Action(QStringLiteral("ActShowMainTB"))
            ->setChecked(ini.ReadBool(ToolbarsSection, QStringLiteral("MainToolbarVisible"), true));
    } catch (const std::exception &error) {
        // A failure to read ends up in the events log and does not stop the window from opening
        // with the layout it has.
        W.LogEvent(QString::fromUtf8(error.what()));
    }
}

// Returns false when the file cannot be opened or written, with the reason in ErrorMessage. The
// caller may pass null there if it does not want the reason.
bool TMainMenus::SaveToolbarLayout(QString *ErrorMessage) const
{
    const QString path = foundation::IniFolder + QLatin1String("QMToolBars.ini");
    try {
        QString reason;
        const std::unique_ptr<foundation::TMemIniFile> ini = foundation::TMemIniFile::OpenForUpdate(path, 5000, &reason);
        if (!ini) {
            if (ErrorMessage)
                *ErrorMessage = reason;
            return false;
        }
        // The state is binary. Base64 turns it into plain ASCII, so the conversion through Latin-1
        // loses nothing here or on loading.
        ini->WriteString(ToolbarsSection, QStringLiteral("State"), QString::fromLatin1(W.saveState().toBase64()));
        // The command's mark is saved, not the toolbar's visibility: under the ribbon the toolbar
        // is hidden even when the user wants it on the classic surface.
        ini->WriteBool(ToolbarsSection, QStringLiteral("MainToolbarVisible"),
                       W.Action(QStringLiteral("ActShowMainTB"))->isChecked());
        // Inside the try block, so an exception while writing also ends in false.
        ini->UpdateFile();
        return true;
    } catch (const std::exception &error) {
        if (ErrorMessage)
            *ErrorMessage = QString::fromUtf8(error.what());
        return false;
    }
}

// Replaces the texts in place, so it can run again for another language. The constructor must have
// finished, as the commands, the ribbon and the toolbars are used untested.
void TMainMenus::ApplyTexts()
{
    // The key is the object's name with .Caption added, as in itToggleRibbonCollapse.Caption.
    for (const TCaption &caption : Captions)
        W.Action(QLatin1String(caption.Name))
            ->setText(FormText(QLatin1String(caption.Name) + QLatin1String(".Caption"), caption.Caption));
    for (const TCaption &caption : MenuCaptions) {
        const QString text = FormText(QLatin1String(caption.Name) + QLatin1String(".Caption"), caption.Caption);
        if (auto *menu = W.findChild<QMenu *>(QLatin1String(caption.Name)))
            menu->setTitle(text);
        else if (auto *button = W.findChild<QToolButton *>(QLatin1String(caption.Name)))
            button->setText(text);
    }
    for (int tag = 1; tag <= TRibbon::TabCount; ++tag) {
        const TCaption &tab = TabCaptions[tag - 1];
        FRibbon->SetTabCaption(tag, FormText(QLatin1String(tab.Name) + QLatin1String(".Caption"), tab.Caption));
    }
    FRibbon->FileButton()->setText(FormText(QStringLiteral("sbMainRibbonFile.Caption"), "&File"));
    TBXtbMain01->setWindowTitle(FormText(QStringLiteral("TBXtbMain01.Caption"), "Main toolbar"));
    FRibbonBar->setWindowTitle(FormText(QStringLiteral("TBXRibbonDock.Caption"), "Ribbon"));
    // Comes last because the loop above gave itSimpRibViewModes its general caption; this puts the
    // text of the current view mode back on it.
    BindCommandsToFocusedPanel();
}

} // namespace shell
