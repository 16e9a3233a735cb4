/*
 * Builds the main window's commands on its two panels and puts them in menus and toolbars. One
 * object per window makes the actions by name; a handler picks the focused panel or a fixed side
 * when it runs, then calls that panel's frame, controller or tabs. Captions, shortcuts and menus
 * refer to the actions by the same name strings, so a renamed action must be renamed in each
 * table. Creation comes first, then the texts, which look up the finished actions, and the
 * switches, which are set to the stored settings. File operations take one of two routes, chosen
 * by what the two panels show.
 */
#include "shell/uMainGuiCommands.h"

#include "fileops/uCrossPanelOps.h"
#include "foundation/libShellNew.h"
#include "foundation/uScopeGuards.h"
#include "foundation/uSettings.h"
#include "panels/frmFrame2.h"
#include "panels/frmLVControler.h"
#include "panels/clsQMTabFolder.h"
#include "panels/uFileOpInterfaces.h"
#include "panels/uFrame2Panes.h"
#include "panels/uFrame2Tabs.h"
#include "shell/frmMainGui.h"
#include "shell/uFilterCommands.h"
#include "foundation/uLanguageManager.h"
#include "shell/uPanelItems.h"
#include "shell/uPanelRequests.h"
#include "shell/uToolLaunchers.h"
#include "shell/uWindowCommands.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScopeGuard>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>

#include <cmath>

namespace shell {

QString QMTabsHidden = QStringLiteral("The folder tabs are hidden: Tabs, Show or hide Folder Tabs shows them.");
QString QMNoSelectionToRestore = QStringLiteral("There is no selection to restore in this folder.");
// %1 takes the path of the focused item as it was read before the attempt to enter it.
QString QMNotAnArchive = QStringLiteral("\"%1\" cannot be opened as an archive.");

namespace {

using panels::TFrame2;

// Action is looked up as it stands and again with L and with R appended, so one entry can serve
// three actions.
struct TCommandCaption {
    const char *Action;
    const char *Caption;
};

// Captions by action; the L and R variants share their command's caption.
const QList<TCommandCaption> &CommandCaptions()
{
    // The order of entries counts: a caption is set on the plain name and on its L and R forms,
    // and a later entry overwrites an earlier one. ActShowHideTree first gives its caption to
    // ActShowHideTreeL too, and the entry of that name further down then replaces it; placed
    // before, the side's own caption would be lost.
    static const QList<TCommandCaption> captions = {
        {"ActGotoRoot", "Go to root"},
        {"ActGoUpDirL", "Go up"},
        {"ActGoUpDirR", "Go up"},
        {"ActRefresh", "Refresh"},
        {"ActRefreshBoth", "Refresh panes"},
        {"ActOpenInOppositePaneL", "Open in opposite pane"},
        {"ActOpenInOppositePaneR", "Open in opposite pane"},
        {"ActLeftIsRight", "Duplicate pane"},
        {"ActInvertLists", "Invert panes"},
        {"ActExecuteShell", "Open item"},
        {"ActForceInArchive", "Navigate into item"},
        {"ActPropDir", "Path properties"},
        {"ActShowPropItem", "Item properties"},
        {"ActShowHideDrivePane", "Show drive pane"},
        {"ActShowHideTree", "Show or hide tree"},
        // Menus list both sides of these one under the other: each names
        // its side.
        {"ActShowHideDrivePaneL", "Show left drive pane"},
        {"ActShowHideDrivePaneR", "Show right drive pane"},
        {"ActShowHideTreeL", "Show or hide left tree"},
        {"ActShowHideTreeR", "Show or hide right tree"},
        {"ActSelOnlyFiles", "Select files"},
        {"ActDeselAll", "Deselect all"},
        {"ActInvertSel", "Invert selection"},
        {"ActRestoreSelection", "Restore selection"},
        {"ActCutItems", "Cut"},
        {"ActCopyItems", "Copy"},
        {"ActPasteItems", "Paste"},
        {"ActCopyFileName", "Copy item name"},
        {"ActCopyFileDir", "Copy item dir"},
        {"ActCopyFilePath", "Copy full path"},
        {"ActCopyFileNameList", "Copy names of the selection"},
        {"ActCopyFileDirList", "Copy dirs of the selection"},
        {"ActCopyFilePathList", "Copy full paths of the selection"},
        {"ActCopyToOtherList", "Copy to"},
        {"ActMoveToOtherList", "Move to"},
        {"ActMakeShortcut", "Create shortcut"},
        {"ActRecycle", "Recycle Bin"},
        {"ActKill", "Delete permanently"},
        {"ActRename", "Rename"},
        {"ActMakeDir", "Create Item"},
        {"ActDiskProperties", "Disk properties"},
        {"ActCalcDirsSizes", "All folder sizes"},
        {"ActCalcOneDirSize", "Folder Size"},
        {"actCreateArchive", "Create archive"},
        {"actUnArchive", "Unarchive"},
        {"ActShowLListTB", "Show left pane's toolbar"},
        {"ActShowRListTB", "Show right pane's toolbar"},
        {"ActShowHideCentreBar", "Show or hide Center Toolbar"},
        {"TBXItUseShell", "Use Shell"},
        {"ActSortFolder", "Sort folders"},
        {"ActSortWithLogicalOrder", "Sort with Logical Order"},
        {"ActLVCheckBoxes", "Item check boxes"},
        {"ActLVRectangleMarquee", "Rectangle marquee"},
        {"ActThumbInInfoTip", "Show thumbnail in infotips"},
        {"ActLVAutoShowInfotip", "Show infotip automatically"},
        {"actMaximizeLeft", "Maximize left pane"},
        {"actMaximizeRight", "Maximize right pane"},
        {"actEqualizeBothPanels", "Equalize both panes"},
        {"act20_80", "Arrange panes 20-80"},
        {"act30_70", "Arrange panes 30-70"},
        {"act40_60", "Arrange panes 40-60"},
        {"act50_50", "Arrange panes 50-50"},
        {"act60_40", "Arrange panes 60-40"},
        {"act70_30", "Arrange panes 70-30"},
        {"act80_20", "Arrange panes 80-20"},
        {"actNewInstance", "New instance"},
        {"actDiff", "Compare items"},
        {"actDiffPaths", "Compare listed paths"},
        {"actHash", "Hash Tool"},
        {"ActEdit", "Edit"},
        {"actFilterSetting", "Filter settings"},
        {"actFilterSelection", "Filter selection"},
        {"actFilterDeselection", "Filter deselection"},
        {"actTCFNew", "Create new tab"},
        {"actTCFNewBack", "Create new tab back"},
        {"actTCFDelete", "Close this tab"},
        {"actTCFDeleteByMenu", "Close this tab"},
        {"actTCFScrollLeft", "Previous tab"},
        {"actTCFScrollRight", "Next tab"},
        {"actTCFToggleLock", "Toggle lock"},
        {"actTCFAllUnlocked", "Unlock all tabs"},
        {"actTCFShowHideTabFolders", "Show or hide Folder Tabs"},
        {"actShowHideFolderTab", "Show or hide Folder Tabs"},
        {"ActFolderTabBottom", "Folder tabs at bottom"},
    };
    return captions;
}

// Name is both the object name the menu is found by and, with ".Caption" added, the key of its
// translated title. The ampersand in Title marks the access key.
struct TMenuTitle {
    const char *Name;
    const char *Title;
};
// The names must equal those CreateMenus gives its menus: a menu not found by its name is passed
// over silently and keeps its empty title.
const TMenuTitle MenuTitles[] = {
    {"QMFichier1", "&Files"}, {"QMEdit1", "&Edit"},       {"QMGoto1", "&Go"},
    {"QMTools1", "&Tools"},   {"QMSplitter1", "&Panes"}, {"QMTCFolders1", "T&abs"},
};

// Left shares in percent; 20 stands for the command act20_80. They must have two digits, because
// ArrangePanes reads the share back from two characters of the name.
constexpr int ArrangedPercents[] = {20, 30, 40, 50, 60, 70, 80};

// Asks the language manager for a text of the main window's form, handing it the English Default
// along.
QString FormText(const QString &Key, const char *Default)
{
    return foundation::LanguageManager().FormText(QStringLiteral("frmMainGui"), Key, QString::fromUtf8(Default));
}

// The commands the main window runs on its panels, bound to one window and
// living as long as it: the commands' handlers hold it.
class TCommands : public QObject {
public:
    // The window is the QObject parent and so deletes this object, which is why the creator can
    // drop the pointer it got from new.
    explicit TCommands(TfrmMainGui &Window)
        : QObject(&Window)
        , W(Window)
    {
    }

    // Meant to run once per window: a second run would add the menus and the centre toolbar again.
    void Create();

private:
    // Name is the key under which menus, captions and shortcuts later find the action through the
    // window.
    QAction *Add(const QString &Name, const std::function<void()> &Handler) { return W.NewAction(Name, Handler); }
    QAction *AddSwitch(const QString &Name, const std::function<void(bool)> &Handler)
    {
        // The handler looks the action up by name because the action does not exist yet when the
        // lambda is made. Qt flips a checkable action before it emits triggered, so isChecked
        // gives the new state.
        QAction *action = W.NewAction(Name, [this, Name, Handler] { Handler(W.Action(Name)->isChecked()); });
        action->setCheckable(true);
        return action;
    }
    // A command of the focused panel and of each side.
    void AddSided(const QString &Name, const std::function<void(TPanelSlot *)> &Handler, bool NotInSearch)
    {
        // NotInSearch holds for the plain command only. The L and R forms run on their own panel
        // whether or not it has the focus, and also while it searches.
        Add(Name, [this, Handler, NotInSearch] {
            if (TPanelSlot *panel = Focused(NotInSearch))
                Handler(panel);
        });
        Add(Name + u'L', [this, Handler] { Handler(W.Frame21); });
        Add(Name + u'R', [this, Handler] { Handler(W.Frame22); });
    }

    // The focused panel, none while it searches when NotInSearch is set.
    TPanelSlot *Focused(bool NotInSearch) const
    {
        // Null also when the window has no focused panel, so callers test the result before they
        // use it.
        TPanelSlot *panel = W.FocusedPanel();
        if (panel && NotInSearch && InSearch(panel))
            return nullptr;
        return panel;
    }
    static bool InSearch(const TPanelSlot *Panel)
    {
        // A panel without a frame counts as not searching.
        const TFrame2 *frame = FrameOf(Panel);
        return frame && frame->SearchMode();
    }
    static panels::TFrmLVControler *ControlerOf(const TPanelSlot *Panel)
    {
        // A missing frame is passed on as null. ActRename relies on it: it hands in whatever
        // Focused gives and tests the controller instead of the panel.
        TFrame2 *frame = FrameOf(Panel);
        return frame ? frame->Controler() : nullptr;
    }
    bool FocusedOnRight() const
    {
        // The side is decided by which tab control contains the panel. Without a focused panel the
        // answer is false, which callers take as the left side.
        const TPanelSlot *panel = W.FocusedPanel();
        return panel && W.PcRight->isAncestorOf(panel);
    }

    void CreateNavigation();
    void CreateSelection();
    void CreateNameLists();
    void CreateFileCommands();
    void CreateSwitches();
    void CreatePaneLayout();
    void CreateFolderTabs();
    void CreateTools();
    void CreateMenus();

    void OpenInOppositePane(TPanelSlot *From, TPanelSlot *To);
    void DuplicatePane();
    void InvertPanes();
    void RunCrossPanelOperation(foundation::TOperationBetweenFrames Operation);
    TPanelSlot *TargetOf(TPanelSlot *Focused) const;
    bool NeedsCrossPanelOperation(TPanelSlot *Source, TPanelSlot *Target,
                                  foundation::TOperationBetweenFrames Operation) const;
    void DeleteSelection(foundation::TOperationBetweenFrames Operation);
    void LaunchOperation(TPanelSlot *Source, TPanelSlot *Target, foundation::TOperationBetweenFrames Operation);
    void ArrangePanes(const QString &Name);

    // Valid for the whole life of this object, since the window owns it.
    TfrmMainGui &W;
};

// CreateMenus has to stay last: it fetches the actions by name from the window, so the steps
// before it must have made them. The order of the other steps is free, as their handlers look up
// toolbars and panels only when they run.
void TCommands::Create()
{
    CreateNavigation();
    CreateSelection();
    CreateNameLists();
    CreateFileCommands();
    CreateSwitches();
    CreatePaneLayout();
    CreateFolderTabs();
    CreateTools();
    CreateMenus();
}

// Commands that change what a panel shows. Those for moving between folders mostly refuse a
// searching panel, while refreshing and opening an item work on search results as well.
void TCommands::CreateNavigation()
{
    AddSided(QStringLiteral("ActGotoRoot"), [](TPanelSlot *Panel) { FrameOf(Panel)->tbToolRootClick(); }, true);
    AddSided(QStringLiteral("ActRefresh"), [](TPanelSlot *Panel) { Panel->tbToolRefreshClick(true); }, false);
    // Only the two sided forms are made here. The Go menu also lists a plain ActGoUpDir, which the
    // window must already have when CreateMenus runs.
    Add(QStringLiteral("ActGoUpDirL"), [this] { W.Frame21->GoUpDir(); });
    Add(QStringLiteral("ActGoUpDirR"), [this] { W.Frame22->GoUpDir(); });
    Add(QStringLiteral("ActRefreshBoth"), [this] { W.QueryRefreshBothLists(); });
    Add(QStringLiteral("ActOpenInOppositePaneL"), [this] { OpenInOppositePane(W.Frame21, W.Frame22); });
    Add(QStringLiteral("ActOpenInOppositePaneR"), [this] { OpenInOppositePane(W.Frame22, W.Frame21); });
    Add(QStringLiteral("ActLeftIsRight"), [this] { DuplicatePane(); });
    Add(QStringLiteral("ActInvertLists"), [this] { InvertPanes(); });
    Add(QStringLiteral("ActExecuteShell"), [this] {
        if (TPanelSlot *panel = Focused(false))
            FrameOf(panel)->ExecuteFocusedItem();
    });
    // A file the archive library does not take is said so.
    Add(QStringLiteral("ActForceInArchive"), [this] {
        TPanelSlot *panel = Focused(true);
        if (!panel)
            return;
        // Location and item are read before the attempt, because entering an archive changes both.
        const QString location = panel->FPath();
        const QString item = FrameOf(panel)->QueryFocusedFilePath(false);
        // ExecuteFocusedItem is the same call ActExecuteShell makes; what differs is that the
        // controller is told first to force the item open as an archive.
        ControlerOf(panel)->ForceInArchive();
        FrameOf(panel)->ExecuteFocusedItem();
        // An unchanged path is the only sign of failure, so the path must have changed by the time
        // ExecuteFocusedItem returns. With no focused item there is no name to report and the
        // message is left out.
        if (panel->FPath() == location && !item.isEmpty())
            W.statusBar()->showMessage(QMNotAnArchive.arg(item));
    });
    Add(QStringLiteral("ActPropDir"), [this] {
        // True asks for the properties of the panel's own path, false (in the next command) for
        // those of its items. The path form does nothing while the panel searches.
        if (TPanelSlot *panel = Focused(true))
            ControlerOf(panel)->ShowProperties(true);
    });
    Add(QStringLiteral("ActShowPropItem"), [this] {
        if (TPanelSlot *panel = Focused(false))
            ControlerOf(panel)->ShowProperties(false);
    });
    AddSided(QStringLiteral("ActShowHideDrivePane"), [](TPanelSlot *Panel) { FrameOf(Panel)->spShellDrivesClick(); },
             false);
    AddSided(QStringLiteral("ActShowHideTree"), [](TPanelSlot *Panel) { FrameOf(Panel)->spShellTreeClick(); }, true);
}

// Shows the focused item of From in To: a folder is opened there, while for a file To opens the
// folder of From with that file preselected. From must have the focus, so the L command does
// nothing while the right panel is focused, and both panes must be visible.
void TCommands::OpenInOppositePane(TPanelSlot *From, TPanelSlot *To)
{
    if (W.FocusedPanel() != From || !From->isVisible() || !To->isVisible())
        return;
    panels::TFrmLVControler *controler = ControlerOf(From);
    const int index = controler->GetFocusedItemIndex();
    // A negative index means that no item is focused, as in an empty list.
    if (index < 0)
        return;
    // The ".." entry counts as a folder but is kept out of this branch. It goes on with the files,
    // so To opens the folder From shows and not its parent.
    if (controler->ItemFolder(index) && !controler->ItemIsUpDirDotDot(index)) {
        To->ChangePath(controler->ItemFullPIDL(index));
        return;
    }
    // Both lists are copies owned by these two variables: they stay valid throughout the
    // ChangePath below and are freed on return.
    const platform::UniqueIDList folder(platform::ILClone(From->GetFullPIDL()));
    const platform::UniqueIDList preselect(platform::ILClone(controler->ItemFullPIDL(index)));
    FrameOf(To)->ChangePath(folder.get(), preselect.get());
}

// The focused panel goes to the folder of the opposite one, not the other way round: with the
// focus on the left showing A and the right showing B, both show B afterwards.
void TCommands::DuplicatePane()
{
    // Asking for the opposite panel makes the left one focused when none is.
    TPanelSlot *opposite = W.GetOppositePanel();
    TPanelSlot *focused = W.FocusedPanel();
    // A search on either side is refused with a beep, since one panel supplies the folder and the
    // other has to change to it.
    if ( !opposite || InSearch(focused) || InSearch(opposite)) {
        QApplication::beep();
        return;
    }
    const platform::UniqueIDList folder(platform::ILClone(opposite->GetFullPIDL()));
    focused->ChangePath(folder.get());
}

// Swaps the folders of the two panes. The result does not depend on which side has the focus; the
// focused panel is needed only for the search test.
void TCommands::InvertPanes()
{
    // Asked for before FocusedPanel, for the same reason as in DuplicatePane.
    TPanelSlot *opposite = W.GetOppositePanel();
    TPanelSlot *focused = W.FocusedPanel();
    if (!opposite || InSearch(focused) || InSearch(opposite)) {
        QApplication::beep();
        return;
    }
    // Both folders are copied before either panel moves. With the left on A and the right on B,
    // reading the left one after its change would give B, and both panes would end on B.
    const platform::UniqueIDList left(platform::ILClone(W.Frame21->GetFullPIDL()));
    const platform::UniqueIDList right(platform::ILClone(W.Frame22->GetFullPIDL()));
    W.Frame21->ChangePath(right.get());
    W.Frame22->ChangePath(left.get());
}

// These work on search results too, except the paste, which needs a folder to put the items in.
void TCommands::CreateSelection()
{
    Add(QStringLiteral("ActSelOnlyFiles"), [this] {
        if (TPanelSlot *panel = Focused(false))
            panel->SelectAll(false);
    });
    Add(QStringLiteral("ActDeselAll"), [this] {
        if (TPanelSlot *panel = Focused(false))
            FrameOf(panel)->DeselectAll();
    });
    Add(QStringLiteral("ActInvertSel"), [this] {
        if (TPanelSlot *panel = Focused(false))
            FrameOf(panel)->Inverserlaselection();
    });
    Add(QStringLiteral("ActRestoreSelection"), [this] {
        // The message appears only when there is a panel and it had nothing to restore; without a
        // focused panel the command stays silent.
        if (TPanelSlot *panel = Focused(false); panel && !FrameOf(panel)->RestoreSelection())
            W.statusBar()->showMessage(QMNoSelectionToRestore);
    });
    Add(QStringLiteral("ActCutItems"), [this] {
        if (TPanelSlot *panel = Focused(false))
            ControlerOf(panel)->CutItemsToClipboard();
    });
    Add(QStringLiteral("ActCopyItems"), [this] {
        if (TPanelSlot *panel = Focused(false))
            ControlerOf(panel)->CopyItemsToClipboard();
    });
    // The paste may land in the folder the other panel shows too: it reads
    // its folder again at its next check.
    Add(QStringLiteral("ActPasteItems"), [this] {
        TPanelSlot *panel = Focused(true);
        if (!panel)
            return;
        // A guarded pointer, because the paste may let events run in which the other panel goes
        // away; it then reads as null and the refresh is skipped.
        const QPointer<TPanelSlot> opposite(W.GetOppositePanel());
        FrameOf(panel)->tbClipPasteFileClick();
        // A panel that shows search results is left alone, so a paste does not replace them with a
        // folder listing.
        if (TFrame2 *other = FrameOf(opposite); other && !other->SearchMode()) {
            // The mark is set without comparing folders, so the other panel is told of a change
            // even when it shows a different folder.
            other->ChangeInFolder = true;
            other->RefreshListIfChangeInFolder();
        }
    });
}

// The single-item forms name the focused item; the list forms the
// selection, or the focused item when nothing is selected. There are no
// short names here, so the short forms copy the long ones.
void TCommands::CreateNameLists()
{
    // Every part yields four actions. ActCopyFileName gives ActCopyFileName, ActCopyFileName83,
    // ActCopyFileNameList and ActCopyFileNameList83, names that the caption code and the shortcut
    // table spell out again.
    const std::pair<const char *, TNameListPart> parts[] = {
        {"ActCopyFileName", nlpName}, {"ActCopyFileDir", nlpDir}, {"ActCopyFilePath", nlpPath}};
    for (const auto &entry : parts) {
        // Captured by value below, since the handlers outlive this loop.
        const TNameListPart part = entry.second;
        const auto copyFocused = [this, part] {
            // With no focused panel or item the clipboard keeps what it had.
            if (TPanelSlot *panel = Focused(false))
                if (const std::optional<TPanelItem> item = FocusedPanelItem(FrameOf(panel)))
                    QGuiApplication::clipboard()->setText(NameOfPart(*item, part));
        };
        const auto copyList = [this, part] {
            if (TPanelSlot *panel = Focused(false)) {
                // The wait cursor lasts until the end of this block, thus over both the gathering
                // of the items and the joining of their names.
                const foundation::TWaitCursor wait;
                QGuiApplication::clipboard()->setText(NameListText(SelectedPanelItems(FrameOf(panel), true), part));
            }
        };
        const QString base = QLatin1String(entry.first);
        Add(base, copyFocused);
        Add(base + QLatin1String("83"), copyFocused);
        Add(base + QLatin1String("List"), copyList);
        Add(base + QLatin1String("List83"), copyList);
    }
}

// Copy, move, link, pack and unpack take a second panel as target and go through
// RunCrossPanelOperation. The two deletes have no target and go through DeleteSelection.
void TCommands::CreateFileCommands()
{
    Add(QStringLiteral("ActCopyToOtherList"), [this] { RunCrossPanelOperation(foundation::opCopy); });
    Add(QStringLiteral("ActMoveToOtherList"), [this] { RunCrossPanelOperation(foundation::opMoveRename); });
    Add(QStringLiteral("ActMakeShortcut"), [this] { RunCrossPanelOperation(foundation::opLink); });
    Add(QStringLiteral("actCreateArchive"), [this] { RunCrossPanelOperation(foundation::opArchive); });
    Add(QStringLiteral("actUnArchive"), [this] { RunCrossPanelOperation(foundation::opUnarchive); });
    Add(QStringLiteral("ActRecycle"), [this] { DeleteSelection(foundation::opRecycle); });
    Add(QStringLiteral("ActKill"), [this] { DeleteSelection(foundation::opKill); });
    Add(QStringLiteral("ActRename"), [this] {
        TPanelSlot *panel = Focused(false);
        panels::TFrmLVControler *controler = ControlerOf(panel);
        // Renaming needs a focused item, so an empty list or a negative index ends the command
        // quietly. A null controller covers the case of no focused panel.
        if (controler && controler->Count() > 0 && controler->GetFocusedItemIndex() >= 0)
            FrameOf(panel)->RenameFocused();
    });
    Add(QStringLiteral("ActMakeDir"), [this] {
        // Refused during a search: a new item needs a folder to be created in.
        if (TPanelSlot *panel = Focused(true))
            CreateItemInPanel(&W, panel, W.GetOppositePanel(), foundation::snFolder);
    });
    Add(QStringLiteral("ActDiskProperties"), [this] { ShowDiskProperties(&W, Focused(false)); });
    // Summed on a worker by the panel, which shows its size panel meanwhile.
    Add(QStringLiteral("ActCalcOneDirSize"), [this] {
        // False sums one folder, true (in the command below) all of them.
        if (TFrame2 *frame = FrameOf(Focused(false)))
            frame->CalcDirSize(false);
    });
    Add(QStringLiteral("ActCalcDirsSizes"), [this] {
        if (TFrame2 *frame = FrameOf(Focused(false)))
            frame->CalcDirSize(true);
    });
}

// Shift (also the secondary keys Shift+F5, F6, F8, Shift+Alt+F5, F6) makes
// the focused panel its own target: a copy (or archive) beside the original.
TPanelSlot *TCommands::TargetOf(TPanelSlot *Focused) const
{
    // The parameter Focused hides the member function of that name here. The modifiers are queried
    // from the window system at this moment rather than taken from the last event, so Shift held
    // while a menu item is clicked counts as well.
    if (QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier)
        return InSearch(Focused) ? nullptr : Focused;
    // Without Shift a searching panel may be the source, so results can be copied to the other
    // side. With Shift it would have to be the target too, which the line above refuses with null.
    return W.GetOppositePanel();
}

// No focused panel ends the command silently, while a missing target beeps. The target is null
// when Shift is held over search results, or when the window gives no opposite panel.
void TCommands::RunCrossPanelOperation(foundation::TOperationBetweenFrames Operation)
{
    TPanelSlot *focused = Focused(false);
    if (!focused)
        return;
    TPanelSlot *target = TargetOf(focused);
    if (!target) {
        QApplication::beep();
        return;
    }
    LaunchOperation(focused, target, Operation);
}

// The delete is passed as what it is: no key state decides between the
// recycle bin and a permanent delete.
void TCommands::DeleteSelection(foundation::TOperationBetweenFrames Operation)
{
    if (TPanelSlot *panel = Focused(false)) {
        // Sent before the operation starts, so that it takes effect while the items still exist.
        W.ApplyPanelNotification(panel, panels::pcBeforeDelete, true);
        // Source and target are the same panel, so NeedsCrossPanelOperation answers false and
        // deletes take the operation dialog even when the panel shows an archive.
        LaunchOperation(panel, panel, Operation);
    }
}

// Packing, unpacking, and anything to or from a location that is not a
// folder (an archive) goes through the operations between panels, which
// stage through a temporary folder; the rest goes to the operation dialog.
bool TCommands::NeedsCrossPanelOperation(TPanelSlot *Source, TPanelSlot *Target,
                                         foundation::TOperationBetweenFrames Operation) const
{
    // Decided before the panels are looked at, so packing into the focused panel itself (Shift)
    // goes this way too.
    if (Operation == foundation::opArchive || Operation == foundation::opUnarchive)
        return true;
    const auto showsFolder = [](TPanelSlot *Panel) {
        // A panel without a model counts as not showing a folder.
        const panels::TBaseFrmLVModel *model = ControlerOf(Panel)->ModelInUse();
        return model && model->IsWindowsFS();
    };
    // One panel that is not a folder is enough: a copy from an archive on the left to a folder on
    // the right gives true. Between two folders, or within one panel, the answer is false.
    return Source != Target && (!showsFolder(Source) || !showsFolder(Target));
}

// Two routes with the same bracket: the window is told that a file operation begins and later that
// it has ended. The first route runs inside this call and closes the bracket with a scope guard;
// the second hands over callbacks that report start and end themselves.
void TCommands::LaunchOperation(TPanelSlot *Source, TPanelSlot *Target, foundation::TOperationBetweenFrames Operation)
{
    if (NeedsCrossPanelOperation(Source, Target, Operation)) {
        // The panel keys wait while the operation asks and stages.
        W.ApplyPanelNotification(Source, panels::pcFileOperation, true);
        // The operation can ask the user, and the window may be closed meanwhile. The guard below
        // therefore goes through this pointer and not through W.
        const QPointer<TfrmMainGui> window(&W);
        // Runs on every way out of this block, an exception included; otherwise the panel keys
        // could stay off. The release names no panel, unlike the start.
        const auto enableKeys = qScopeGuard([window] {
            if (window)
                window->ApplyPanelNotification(nullptr, panels::pcFileOperation, false);
        });
        fileops::RunCrossPanelOperation(*ControlerOf(Source), *ControlerOf(Target), Operation);
        return;
    }
    // The callbacks hold guarded pointers, so one that arrives after the window, panel or frame is
    // gone does nothing. Nothing in them may use this object or the raw parameters.
    const QPointer<TfrmMainGui> window(&W);
    const QPointer<TPanelSlot> source(Source);
    const QPointer<TFrame2> frame(FrameOf(Source));
    // Called once with true at the start and once with false at the end, which have to stay paired
    // for the keys to come back.
    const auto notify = [window, source](bool Running) {
        if (window && source)
            window->ApplyPanelNotification(source, panels::pcFileOperation, Running);
    };
    // The first callback reports the start and the last one the end. The middle one has the source
    // frame save its selection.
    ControlerOf(Source)->QueryFileOpFromOuterFrame(
        ControlerOf(Target), Operation, [notify](QObject *) { notify(true); },
        [frame](QObject *) {
            if (frame)
                frame->SaveCurrentSelection();
        },
        [notify](QObject *) { notify(false); }, true, false);
}

// The handlers run when an action is triggered, not when its check mark is set by code.
// CheckMainGuiSwitches builds on that: for most switches it sets the mark without running
// anything, and for the toolbars it triggers on purpose.
void TCommands::CreateSwitches()
{
    AddSwitch(QStringLiteral("ActShowHideCentreBar"), [this](bool Checked) {
        // The bar is made later, in CreateMenus, so it is looked up when the command runs. It is
        // used without a test and must exist by then.
        W.findChild<QToolBar *>(QStringLiteral("TBXTbCenterActions"))->setVisible(Checked);
    });
    // Folders of the file system listed through the shell namespace or read
    // directly; the list is read again either way.
    AddSwitch(QStringLiteral("TBXItUseShell"), [this](bool Checked) {
        // The setting is stored as well as passed to both frames, because CheckMainGuiSwitches
        // sets panels up from it.
        foundation::BrowseTroughShell = Checked;
        for (TPanelSlot *panel : {W.Frame21, W.Frame22})
            FrameOf(panel)->EnumTroughShell(Checked, true);
        // Hands the keyboard back to the focused panel's list once both lists have been told to
        // read again.
        if (TPanelSlot *focused = W.FocusedPanel())
            focused->FocusList();
    });
    AddSwitch(QStringLiteral("ActShowLListTB"), [this](bool Checked) {
        W.findChild<QToolBar *>(QStringLiteral("TBXTbLeft"))->setVisible(Checked);
    });
    AddSwitch(QStringLiteral("ActShowRListTB"), [this](bool Checked) {
        W.findChild<QToolBar *>(QStringLiteral("TBXTbRight"))->setVisible(Checked);
    });
    // Sorting is a setting for both panes at once: the shared value is stored, then both frames
    // are told.
    AddSwitch(QStringLiteral("ActSortFolder"), [this](bool Checked) {
        foundation::SortFolders = Checked;
        for (TPanelSlot *panel : {W.Frame21, W.Frame22})
            FrameOf(panel)->SetbSortFolders(Checked);
    });
    AddSwitch(QStringLiteral("ActSortWithLogicalOrder"), [this](bool Checked) {
        foundation::SortWithLogicalOrder = Checked;
        for (TPanelSlot *panel : {W.Frame21, W.Frame22})
            FrameOf(panel)->SetbSortWithLogicalOrder(Checked);
    });
    // This switch and the three below only store their setting; no panel is told here, so the new
    // value counts from when it is next read.
    AddSwitch(QStringLiteral("ActLVCheckBoxes"), [](bool Checked) { foundation::ShowCheckBoxes = Checked; });
    AddSwitch(QStringLiteral("ActLVRectangleMarquee"),
              [](bool Checked) { foundation::ShowRectangleMarquee = Checked; });
    AddSwitch(QStringLiteral("ActThumbInInfoTip"), [](bool Checked) { foundation::ThumbnailInInfotip = Checked; });
    AddSwitch(QStringLiteral("ActLVAutoShowInfotip"), [](bool Checked) { foundation::AutoShowInfotip = Checked; });
}

// Ten commands share one handler, which tells them apart by name: three fixed ones and one for
// every entry of ArrangedPercents.
void TCommands::CreatePaneLayout()
{
    QStringList names = {QStringLiteral("actMaximizeLeft"), QStringLiteral("actMaximizeRight"),
                         QStringLiteral("actEqualizeBothPanels")};
    // For 20 this gives act20_80. CreateMenus builds the names by the same pattern and the caption
    // table spells them out, so a new percentage needs a caption there.
    for (int percent : ArrangedPercents)
        names.append(QStringLiteral("act%1_%2").arg(percent).arg(100 - percent));
    for (const QString &name : names)
        Add(name, [this, name] { ArrangePanes(name); });
}

// Works out the new width of the left pane, gives the right pane the rest, and stores the
// resulting share in the settings.
void TCommands::ArrangePanes(const QString &Name)
{
    // The arithmetic below takes one left and one right pane; with another number of parts nothing
    // is moved.
    const QList<int> sizes = W.SpTBXMainPanel->sizes();
    if (sizes.size() != 2)
        return;
    const int left = sizes[0];
    const int right = sizes[1];
    const int total = left + right;
    // The larger of the explicit minimum and the one the layout asks for. A maximized pane leaves
    // the other this much: of 1000 pixels with a right minimum of 200, the left gets 800.
    const auto minimumWidth = [](const QWidget *Side) {
        return qMax(Side->minimumWidth(), Side->minimumSizeHint().width());
    };
    int newLeft = 0;
    // Stays -1 for the three named commands, whose share is measured afterwards.
    int percent = -1;
    if (Name == QLatin1String("actMaximizeLeft"))
        newLeft = total - minimumWidth(W.PcRight);
    else if (Name == QLatin1String("actMaximizeRight"))
        newLeft = minimumWidth(W.PCLeft);
    else if (Name == QLatin1String("actEqualizeBothPanels"))
        newLeft = ArrangedLeftWidth(left, right, 50);
    else {
        // Skips "act" and takes two digits: "act30_70" gives 30.
        percent = Name.mid(3, 2).toInt();
        newLeft = ArrangedLeftWidth(left, right, percent);
    }
    // The right side is the remainder and not a rounded share of its own, so the two widths always
    // add up to the old total.
    W.SpTBXMainPanel->setSizes({newLeft, total - newLeft});
    // Read back because the splitter may have changed the widths it was given to respect the
    // panes' minimum sizes.
    const QList<int> now = W.SpTBXMainPanel->sizes();
    // The percentage asked for is kept as it is, since measuring it could lose one: 30 percent of
    // 1001 pixels is 300, and 300 * 100 / 1001 cuts to 29.
    foundation::SplitterPercent = percent >= 0 ? percent : SplitterPercentOf(now[0], now[1]);
}

// The folder-tab commands of the focused panel; none while it searches.
// A new tab shows the tabs when they are hidden; the other commands say
// that the tabs are hidden instead of acting on tabs nobody sees.
void TCommands::CreateFolderTabs()
{
    // tcNew shows hidden tabs and goes on, tcOther refuses when they are hidden, and tcOfMenu
    // refuses likewise but also points the tab menu at the active tab first.
    enum TTabCommand { tcNew, tcOther, tcOfMenu };
    // Wraps a tab action into a command handler with the checks they share. The returned handler
    // outlives this method, so it captures its kind and action by value.
    const auto onTabs = [this](TTabCommand Kind, const std::function<void(panels::TFrame2Tabs &)> &Handler) {
        return [this, Kind, Handler] {
            TFrame2 *frame = FrameOf(Focused(true));
            if (!frame)
                return;
            panels::TFrame2Tabs &tabs = frame->Tabs();
            if (!tabs.TabFolder()->Visible()) {
                if (Kind != tcNew) {
                    W.statusBar()->showMessage(QMTabsHidden);
                    return;
                }
                // Runs before the handler, so the new tab appears in a bar that is already shown.
                tabs.ShowHideTabFoldersClick();
            }
            // The handlers of this kind belong to the tab menu and act on the tab it was opened
            // for. A command comes without that menu, so the active tab is set as its target.
            if (Kind == tcOfMenu)
                tabs.AimMenuAtActiveTab();
            Handler(tabs);
        };
    };
    Add(QStringLiteral("actTCFNew"), onTabs(tcNew, [](panels::TFrame2Tabs &Tabs) { Tabs.NewPageClick(); }));
    Add(QStringLiteral("actTCFNewBack"),
        onTabs(tcNew, [](panels::TFrame2Tabs &Tabs) { Tabs.NewPageBackGroundClick(); }));
    Add(QStringLiteral("actTCFDelete"), onTabs(tcOther, [](panels::TFrame2Tabs &Tabs) { Tabs.CloseActivePage(); }));
    Add(QStringLiteral("actTCFDeleteByMenu"),
        onTabs(tcOfMenu, [](panels::TFrame2Tabs &Tabs) { Tabs.CloseThisPageClick(); }));
    Add(QStringLiteral("actTCFScrollLeft"),
        onTabs(tcOther, [](panels::TFrame2Tabs &Tabs) { Tabs.TCFScrollLeftExecute(); }));
    Add(QStringLiteral("actTCFScrollRight"),
        onTabs(tcOther, [](panels::TFrame2Tabs &Tabs) { Tabs.TCFScrollRightExecute(); }));
    Add(QStringLiteral("actTCFToggleLock"),
        onTabs(tcOfMenu, [](panels::TFrame2Tabs &Tabs) { Tabs.ToggleLockPageClick(); }));
    Add(QStringLiteral("actTCFAllUnlocked"),
        onTabs(tcOther, [](panels::TFrame2Tabs &Tabs) { Tabs.CloseAllUnlockedPageClick(); }));
    // Kept out of onTabs, which would defeat a toggle: as tcNew hidden tabs would be shown and at
    // once hidden again, and as tcOther they could not be shown at all.
    Add(QStringLiteral("actTCFShowHideTabFolders"), [this] {
        if (TFrame2 *frame = FrameOf(Focused(true)))
            frame->Tabs().ShowHideTabFoldersClick();
    });
    // The plain form does the same as actTCFShowHideTabFolders; the sided forms are the ones in
    // the Tabs menu.
    AddSided(QStringLiteral("actShowHideFolderTab"),
             [](TPanelSlot *Panel) { FrameOf(Panel)->Tabs().ShowHideTabFoldersClick(); }, true);
    // One position for both panes. The setting is stored too, as the start sets the tabs from it.
    AddSwitch(QStringLiteral("ActFolderTabBottom"), [this](bool Checked) {
        foundation::DisplayFolderTabAtBottom = Checked;
        for (TPanelSlot *panel : {W.Frame21, W.Frame22})
            FrameOf(panel)->Tabs().SetTabFolderPosition(Checked ? panels::ttpBottom : panels::ttpTop);
    });
}

void TCommands::CreateTools()
{
    Add(QStringLiteral("actNewInstance"), [this] { StartNewInstance(&W); });
    Add(QStringLiteral("actDiff"), [this] {
        // Fetched in a statement of its own, because asking for the opposite panel can give the
        // left one the focus. C++ leaves the order of arguments open, so inside the call below
        // FocusedPanel might be read too early.
        TPanelSlot *opposite = W.GetOppositePanel();
        CompareItems(&W, W.FocusedPanel(), opposite, FocusedOnRight());
    });
    Add(QStringLiteral("actDiffPaths"), [this] {
        TPanelSlot *opposite = W.GetOppositePanel();
        const bool onRight = FocusedOnRight();
        // The panels are passed as left and then right, whichever has the focus: with the focus on
        // the right, the opposite panel is the left one and comes first.
        CompareListedPaths(&W, onRight ? opposite : W.FocusedPanel(), onRight ? W.FocusedPanel() : opposite);
    });
    Add(QStringLiteral("actHash"), [this] { StartHashTool(&W, W.FocusedPanel()); });
    Add(QStringLiteral("ActEdit"), [this] { EditFocusedFile(&W, W.FocusedPanel()); });
    // Only the list filter refuses a searching panel; selecting and deselecting by filter have no
    // such test.
    Add(QStringLiteral("actFilterSetting"), [this] {
        if (Focused(true))
            ShowFilterDialog(W, panels::fuFilterList);
    });
    Add(QStringLiteral("actFilterSelection"), [this] { ShowFilterDialog(W, panels::fuSelect); });
    Add(QStringLiteral("actFilterDeselection"), [this] { ShowFilterDialog(W, panels::fuDeselect); });
}

// Needs more than this class creates: actions such as ActSelAllItems, ActBackward and ActHistory
// and the two side toolbars must already be in the window.
void TCommands::CreateMenus()
{
    const auto menu = [this](const char *Name) {
        // Created without a title. ApplyMainGuiCommandTexts finds the menu by its object name and
        // sets the title in the current language.
        QMenu *added = W.menuBar()->addMenu(QString());
        added->setObjectName(QLatin1String(Name));
        return added;
    };
    const auto fill = [this](QMenu *Menu, const QStringList &Names) {
        for (const QString &name : Names) {
            // An empty name, written {} in the lists below, stands for a separator.
            if (name.isEmpty())
                Menu->addSeparator();
            else
                Menu->addAction(W.Action(name));
        }
    };
    fill(menu("QMFichier1"),
         {QStringLiteral("ActExecuteShell"), QStringLiteral("ActForceInArchive"), QStringLiteral("ActEdit"), {},
          QStringLiteral("ActCopyToOtherList"), QStringLiteral("ActMoveToOtherList"),
          QStringLiteral("ActMakeShortcut"), QStringLiteral("ActMakeDir"), QStringLiteral("ActRename"),
          QStringLiteral("ActRecycle"), QStringLiteral("ActKill"), {}, QStringLiteral("actCreateArchive"),
          QStringLiteral("actUnArchive"), {}, QStringLiteral("ActCalcOneDirSize"),
          QStringLiteral("ActCalcDirsSizes"), QStringLiteral("ActShowPropItem"), QStringLiteral("ActPropDir"),
          QStringLiteral("ActDiskProperties")});
    fill(menu("QMEdit1"),
         {QStringLiteral("ActCutItems"), QStringLiteral("ActCopyItems"), QStringLiteral("ActPasteItems"), {},
          QStringLiteral("ActSelAllItems"), QStringLiteral("ActSelOnlyFiles"), QStringLiteral("ActDeselAll"),
          QStringLiteral("ActInvertSel"), QStringLiteral("ActRestoreSelection"), QStringLiteral("actFilterSelection"),
          QStringLiteral("actFilterDeselection"), {}, QStringLiteral("ActCopyFileName"),
          QStringLiteral("ActCopyFileDir"), QStringLiteral("ActCopyFilePath"), QStringLiteral("ActCopyFileNameList"),
          QStringLiteral("ActCopyFileDirList"), QStringLiteral("ActCopyFilePathList")});
    fill(menu("QMGoto1"),
         {QStringLiteral("ActGoUpDir"), QStringLiteral("ActGotoRoot"), QStringLiteral("ActBackward"),
          QStringLiteral("ActForward"), QStringLiteral("ActHistory"), {}, QStringLiteral("ActRefresh"),
          QStringLiteral("ActRefreshBoth"), {}, QStringLiteral("ActOpenInOppositePaneL"),
          QStringLiteral("ActOpenInOppositePaneR"), QStringLiteral("ActLeftIsRight"),
          QStringLiteral("ActInvertLists")});
    fill(menu("QMTools1"), {QStringLiteral("actDiff"), QStringLiteral("actDiffPaths"), QStringLiteral("actHash"), {},
                             QStringLiteral("actNewInstance")});
    // The three fixed commands, a separator, then the percentages in rising order.
    QStringList layout = {QStringLiteral("actMaximizeLeft"), QStringLiteral("actMaximizeRight"),
                          QStringLiteral("actEqualizeBothPanels"), {}};
    for (int percent : ArrangedPercents)
        layout.append(QStringLiteral("act%1_%2").arg(percent).arg(100 - percent));
    fill(menu("QMSplitter1"), layout);
    fill(menu("QMTCFolders1"),
         {QStringLiteral("actTCFNew"), QStringLiteral("actTCFNewBack"), QStringLiteral("actTCFDelete"), {},
          QStringLiteral("actTCFScrollLeft"), QStringLiteral("actTCFScrollRight"), {},
          QStringLiteral("actTCFAllUnlocked"), {}, QStringLiteral("actShowHideFolderTabL"),
          QStringLiteral("actShowHideFolderTabR"), QStringLiteral("ActFolderTabBottom")});
    // The main actions on the focused panel, on a toolbar of their own.
    QToolBar *centre = W.addToolBar(QString());
    // ActShowHideCentreBar finds the toolbar by this name.
    centre->setObjectName(QStringLiteral("TBXTbCenterActions"));
    // Unlike in the menus, an action that does not exist is skipped. ActQuickViewOut is not one
    // this class makes.
    for (const char *name : {"ActQuickViewOut", "ActEdit", "ActCopyToOtherList", "ActMoveToOtherList", "ActMakeDir",
                             "ActRecycle", "ActKill"})
        if (QAction *action = W.Action(QLatin1String(name)))
            centre->addAction(action);
    // Each side's toolbar goes up and to the root of its own panel.
    for (const QChar side : {u'L', u'R'}) {
        // Used without a test, so both bars must exist before this runs. Side L leads to TBXTbLeft
        // with ActGoUpDirL and ActGotoRootL.
        QToolBar *bar = W.findChild<QToolBar *>(side == u'L' ? QStringLiteral("TBXTbLeft") : QStringLiteral("TBXTbRight"));
        QAction *up = W.Action(QStringLiteral("ActGoUpDir") + side);
        up->setIcon(W.style()->standardIcon(QStyle::SP_FileDialogToParent));
        QAction *root = W.Action(QStringLiteral("ActGotoRoot") + side);
        root->setIcon(W.style()->standardIcon(QStyle::SP_DriveHDIcon));
        bar->addAction(up);
        bar->addAction(root);
    }
    // The View menu is not made here: these entries are appended to what it holds, and without the
    // menu they are left out.
    if (QMenu *view = W.menuBar()->findChild<QMenu *>(QStringLiteral("QMView1")))
        fill(view, {QStringLiteral("actFilterSetting"), QStringLiteral("ActSortFolder"),
                    QStringLiteral("ActSortWithLogicalOrder"), {}, QStringLiteral("ActShowHideTreeL"),
                    QStringLiteral("ActShowHideTreeR"), QStringLiteral("ActShowHideDrivePaneL"),
                    QStringLiteral("ActShowHideDrivePaneR"), QStringLiteral("ActShowLListTB"),
                    QStringLiteral("ActShowRListTB"), QStringLiteral("ActShowHideCentreBar"),
                    QStringLiteral("TBXItUseShell"), {}, QStringLiteral("ActLVCheckBoxes"),
                    QStringLiteral("ActLVRectangleMarquee"), QStringLiteral("ActThumbInInfoTip"),
                    QStringLiteral("ActLVAutoShowInfotip")});
}

} // namespace

// Only supplies the table; nothing is bound here. It also covers commands other code must provide,
// such as ActHelp and ActCmdLine.
const QList<TCommandShortcut> &MainGuiCommandShortcuts()
{
    // The second key sequence is optional and stays empty when left out. Shift+F5 and its like
    // have to be listed, since a shortcut matches its modifiers exactly and F5 alone would not
    // fire with Shift held; TargetOf then reads the Shift key itself.
    static const QList<TCommandShortcut> shortcuts = {
        {"ActGotoRoot", QKeySequence(Qt::ALT | Qt::Key_Home), QKeySequence(Qt::CTRL | Qt::Key_Backslash)},
        {"ActInvertLists", QKeySequence(Qt::CTRL | Qt::Key_U)},
        {"ActRefresh", QKeySequence(Qt::CTRL | Qt::Key_R)},
        {"ActLeftIsRight", QKeySequence(Qt::CTRL | Qt::Key_E)},
        {"ActPropDir", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Return)},
        {"ActShowPropItem", QKeySequence(Qt::ALT | Qt::Key_Return)},
        // Many desktops take Alt+F1 (their applications menu) and Alt+F2
        // (their run dialog) before us: Shift+Alt reaches the panes there.
        {"ActShowHideDrivePaneL", QKeySequence(Qt::ALT | Qt::Key_F1), QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_F1)},
        {"ActShowHideDrivePaneR", QKeySequence(Qt::ALT | Qt::Key_F2), QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_F2)},
        // Ctrl+Alt+F1 to F12 switch to a text console under X: never ours.
        {"ActShowHideTreeL", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F1)},
        {"ActShowHideTreeR", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F2)},
        {"ActSelOnlyFiles", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A)},
        {"ActDeselAll", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_A)},
        {"ActInvertSel", QKeySequence(Qt::CTRL | Qt::Key_I), QKeySequence(Qt::KeypadModifier | Qt::Key_Asterisk)},
        {"ActCopyFileName", QKeySequence(Qt::CTRL | Qt::Key_J)},
        {"ActCopyFileDir", QKeySequence(Qt::CTRL | Qt::Key_K)},
        {"ActCopyFilePath", QKeySequence(Qt::CTRL | Qt::Key_L)},
        {"ActCopyFileName83", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_J)},
        {"ActCopyFileDir83", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_K)},
        {"ActCopyFilePath83", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_L)},
        {"ActCopyFileNameList", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_J)},
        {"ActCopyFileDirList", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K)},
        {"ActCopyFilePathList", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L)},
        {"ActCopyFileNameList83", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_J)},
        {"ActCopyFileDirList83", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_K)},
        {"ActCopyFilePathList83", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_L)},
        // Shift with the file commands' keys makes the focused panel the target.
        {"ActCopyToOtherList", QKeySequence(Qt::Key_F5), QKeySequence(Qt::SHIFT | Qt::Key_F5)},
        {"ActMoveToOtherList", QKeySequence(Qt::Key_F6), QKeySequence(Qt::SHIFT | Qt::Key_F6)},
        {"ActMakeShortcut", QKeySequence(Qt::Key_F8), QKeySequence(Qt::SHIFT | Qt::Key_F8)},
        {"actCreateArchive", QKeySequence(Qt::ALT | Qt::Key_F5), QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_F5)},
        {"actUnArchive", QKeySequence(Qt::ALT | Qt::Key_F6), QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_F6)},
        {"ActKill", QKeySequence(Qt::SHIFT | Qt::Key_Delete)},
        {"ActMakeDir", QKeySequence(Qt::Key_F7)},
        {"ActCalcDirsSizes", QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_Return)},
        {"actNewInstance", QKeySequence(Qt::CTRL | Qt::Key_N)},
        {"ActEdit", QKeySequence(Qt::Key_F4), QKeySequence(Qt::SHIFT | Qt::Key_F4)},
        {"actFilterSetting", QKeySequence(Qt::CTRL | Qt::Key_F12)},
        {"ActShowCtxtItem", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F10)},
        {"ActShowTooltip", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I)},
        {"ActEditPath", QKeySequence(Qt::ALT | Qt::Key_D)},
        {"ActCmdLine", QKeySequence(Qt::Key_F9)},
        {"ActCmdLineAdmin", QKeySequence(Qt::SHIFT | Qt::Key_F9)},
        {"ActHelp", QKeySequence(Qt::Key_F1)},
        {"ActShowMainMenu", QKeySequence(Qt::Key_F10)},
        {"ActShowFavoritesMenu", QKeySequence(Qt::CTRL | Qt::Key_D)},
        {"ActAddFocusedPathToFav", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D)},
        {"ActSearchForShellItem", QKeySequence(Qt::CTRL | Qt::Key_F), QKeySequence(Qt::ALT | Qt::Key_F7)},
        {"actTCFNew", QKeySequence(Qt::CTRL | Qt::Key_T)},
        {"actTCFNewBack", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T)},
        {"actTCFDelete", QKeySequence(Qt::CTRL | Qt::Key_W)},
        {"actTCFScrollLeft", QKeySequence(Qt::CTRL | Qt::Key_Tab)},
        {"actTCFScrollRight", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab)},
    };
    return shortcuts;
}

// To be called once per window, after its own actions and side toolbars exist and before
// ApplyMainGuiCommandTexts and CheckMainGuiSwitches, which use the actions made here without
// testing most of them.
void CreateMainGuiCommands(TfrmMainGui &Window)
{
    (new TCommands(Window))->Create();
}

// Can run again after a change of language: the first loop resets the plain captions, so the
// suffixes added further down do not pile up.
void ApplyMainGuiCommandTexts(TfrmMainGui &Window)
{
    for (const TCommandCaption &command : CommandCaptions()) {
        const QString name = QLatin1String(command.Action);
        // One key serves all sides: ActGotoRoot.Caption gives the text of ActGotoRoot,
        // ActGotoRootL and ActGotoRootR.
        const QString caption = FormText(name + QLatin1String(".Caption"), command.Caption);
        // Most commands lack some of these forms, so an action that is not found is simply passed
        // over.
        for (const QString &side : {QString(), QStringLiteral("L"), QStringLiteral("R")})
            if (QAction *action = Window.Action(name + side))
                action->setText(caption);
    }
    const std::pair<const char *, const char *> nameLists[] = {
        {"ActCopyFileName", "Copy item name"}, {"ActCopyFileDir", "Copy item dir"}, {"ActCopyFilePath", "Copy full path"}};
    for (const auto &[name, caption] : nameLists) {
        const QString text = FormText(QLatin1String(name) + QLatin1String(".Caption"), caption);
        // The 8.3 forms have no entry in the caption table; their texts are derived from those of
        // the long forms.
        Window.Action(QLatin1String(name) + QLatin1String("83"))->setText(text + QLatin1String(" (8.3)"));
        // Read back from the action, so this has to come after the loop that sets the list
        // captions.
        Window.Action(QLatin1String(name) + QLatin1String("List83"))
            ->setText(Window.Action(QLatin1String(name) + QLatin1String("List"))->text() + QLatin1String(" (8.3)"));
    }
    // The numeric pad's keys are named as users know them, not "Num++".
    for (const char *name : {"actFilterSelection", "actFilterDeselection"}) {
        QAction *action = Window.Action(QLatin1String(name));
        // The character at index 9 is the first after "actFilter": S for the selection (plus key),
        // D for the deselection (minus key).
        const QKeySequence keys(name[9] == 'S' ? Qt::KeypadModifier | Qt::Key_Plus : Qt::KeypadModifier | Qt::Key_Minus);
        // Qt menus show what follows a tab in the shortcut column. This is display only and binds
        // no key.
        action->setText(action->text() + u'\t' + KeysText(keys));
    }
    for (const TMenuTitle &title : MenuTitles)
        if (QMenu *menu = Window.menuBar()->findChild<QMenu *>(QLatin1String(title.Name)))
            menu->setTitle(FormText(QLatin1String(title.Name) + QLatin1String(".Caption"), title.Title));
}

// Brings check marks, toolbars and both panels in line with the settings, so the settings must be
// loaded and the commands and toolbars created before.
void CheckMainGuiSwitches(TfrmMainGui &Window)
{
    // setChecked does not emit triggered, so the handlers stay out of it and only the marks
    // change. The two sort settings are passed to the panels at the end.
    const std::pair<const char *, bool> switches[] = {
        {"ActSortFolder", foundation::SortFolders},
        {"ActSortWithLogicalOrder", foundation::SortWithLogicalOrder},
        {"ActLVCheckBoxes", foundation::ShowCheckBoxes},
        {"ActLVRectangleMarquee", foundation::ShowRectangleMarquee},
        {"ActThumbInInfoTip", foundation::ThumbnailInInfotip},
        {"ActLVAutoShowInfotip", foundation::AutoShowInfotip},
    };
    for (const auto &[name, checked] : switches)
        Window.Action(QLatin1String(name))->setChecked(checked);
    Window.Action(QStringLiteral("ActFolderTabBottom"))->setChecked(foundation::DisplayFolderTabAtBottom);
    // The tab position is handed over directly because setting the mark above does not run the
    // switch.
    for (TPanelSlot *panel : {Window.Frame21, Window.Frame22})
        FrameOf(panel)->Tabs().SetTabFolderPosition(foundation::DisplayFolderTabAtBottom ? panels::ttpBottom
                                                                                          : panels::ttpTop);
    // The toolbar switches are checked to their settings and run (running
    // one flips it).
    const std::pair<const char *, bool> shown[] = {
        {"ActShowLListTB", foundation::ShowListToolbar},
        {"ActShowRListTB", foundation::ShowListToolbar},
        {"ActShowHideCentreBar", foundation::CentralToolBarVisible},
    };
    for (const auto &[name, checked] : shown) {
        QAction *action = Window.Action(QLatin1String(name));
        // Set to the opposite first, as trigger flips the mark and then runs the handler. For a
        // toolbar to be shown, the mark goes to false, trigger makes it true and the handler shows
        // the bar.
        action->setChecked(!checked);
        action->trigger();
    }
    Window.Action(QStringLiteral("TBXItUseShell"))->setChecked(foundation::BrowseTroughShell);
    // Called directly and with false, where the switch passes true to have the lists read again;
    // triggering the switch would also move the focus to a list.
    for (TPanelSlot *panel : {Window.Frame21, Window.Frame22})
        FrameOf(panel)->EnumTroughShell(foundation::BrowseTroughShell, false);
    for (TPanelSlot *panel : {Window.Frame21, Window.Frame22}) {
        FrameOf(panel)->SetbSortFolders(foundation::SortFolders);
        FrameOf(panel)->SetbSortWithLogicalOrder(foundation::SortWithLogicalOrder);
    }
}

// nearbyint follows the current rounding mode, by default to the nearest with ties to the even
// number: 2.5 gives 2 and 3.5 gives 4.
int RoundHalfToEven(double Value)
{
    return int(std::nearbyint(Value));
}

// Dividing by 100.0 keeps the fraction for the rounding: 1001 pixels at 50 percent are 500.5 and
// give 500, while 1003 are 501.5 and give 502.
int ArrangedLeftWidth(int Left, int Right, int Percent)
{
    return RoundHalfToEven((Left + Right) * Percent / 100.0);
}

// Multiplies before the integer division, which would otherwise give 0 for nearly every width. The
// result is cut, not rounded: 299 and 701 give 29. Two zero widths give 0 instead of a division by
// zero.
int SplitterPercentOf(int Left, int Right)
{
    return Left + Right > 0 ? Left * 100 / (Left + Right) : 0;
}

} // namespace shell
