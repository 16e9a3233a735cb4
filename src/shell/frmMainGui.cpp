/*
 * Builds the two-panel main window in ordered steps, then turns what its panels, tray icon,
 * application and other program instances report into commands and saved settings. NewAction
 * registers commands by object name, and Action() finds them again, so menus, shortcuts and panel
 * notifications meet through those names. FrmLVFocused holds the panel that last had the focus and
 * decides which side a command without a side suffix works on. Settings travel from the foundation
 * globals to the panels in GetUserSettings and back in SetUserSettings. FConstructed marks the end
 * of building: until then command lines are queued and no session is saved.
 */
#include "shell/frmMainGui.h"

#include "foundation/libFileFolderFcts.h"
#include "foundation/libQMPIDLFcts.h"
#include "foundation/libShellFileFcts.h"
#include "foundation/uQMPlugins.h"
#include "foundation/uScopeGuards.h"
#include "foundation/uSettings.h"
#include "foundation/uSettingsPaths.h"
#include "foundation/uSkinEngine.h"
#include "foundation/uWindowsVersion.h"
#include "platform/MountTableWatcher.h"
#include "platform/RawFile.h"
#include "shell/QMOptionsUnit.h"
#include "shell/UHandleNonCMDParams.h"
#include "panels/QMHintWindow.h"
#include "panels/clsIShellFolderList.h"
#include "panels/frmLVSyncsManager.h"
#include "panels/frmLVControler.h"
#include "panels/frmSearchFS.h"
#include "shell/uAppBarView.h"
#include "shell/uFavoritesBar.h"
#include "shell/uFrame2Slot.h"
#include "shell/uHelpCommands.h"
#include "foundation/uLanguageManager.h"
#include "shell/uMainMenus.h"
#include "shell/uMainGuiCommands.h"
#include "shell/uMainGuiFileOpsHost.h"
#include "shell/uPanelItems.h"
#include "shell/uPanelRequests.h"
#include "shell/uQMApplication.h"
#include "shell/uQMListerManager.h"
#include "shell/uQuickView.h"
#include "shell/uSearchTabs.h"
#include "shell/uSheetTabs.h"
#include "shell/uWindowCommands.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QKeyEvent>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCollator>
#include <QShowEvent>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace shell {

// While this is not zero, AppEventsActivate leaves the lists alone, so coming back to the window
// does not refresh them in the middle of a file operation.
int FileOpProgressCount = 0;

namespace {

const QLatin1String FormName("frmMainGui");
// LogEvent compares this with the lines already there before it appends, and empties the whole log
// once they exceed it; old lines are not trimmed one by one.
constexpr int MaxEventsLogLines = 1000;

// Letter case does not matter, so "-qmleft" is taken for "-QMLeft", but the whole argument must
// match.
bool IsSwitch(const QString &Argument, const char *Name)
{
    return Argument.compare(QLatin1String(Name), Qt::CaseInsensitive) == 0;
}

// The shortcuts the panels' commands carry while no edit box needs the keys;
// the first one is the one the menus show.
struct TPanelShortcut {
    // The object name NewAction gave the command. A name that Action() does not find is skipped
    // when the keys are set or cleared.
    const char *Action;
    QList<QKeySequence> Keys;
};

// EnablePanelShortcuts and DisablePanelShortcuts both walk this table, so what one sets the other
// clears. The two entries with KeypadModifier are matched by TriggerNumericPadShortcut on the key
// press itself.
const QList<TPanelShortcut> &PanelShortcuts()
{
    static const QList<TPanelShortcut> shortcuts = {
        {"ActGoUpDir",
         {QKeySequence(Qt::Key_Backspace), QKeySequence(Qt::ALT | Qt::Key_Up), QKeySequence(Qt::CTRL | Qt::Key_PageUp)}},
        {"ActCutItems", {QKeySequence(Qt::CTRL | Qt::Key_X)}},
        {"ActCopyItems", {QKeySequence(Qt::CTRL | Qt::Key_C)}},
        {"ActPasteItems", {QKeySequence(Qt::CTRL | Qt::Key_V)}},
        {"ActRecycle", {QKeySequence(Qt::Key_Delete)}},
        {"ActCalcOneDirSize", {QKeySequence(Qt::Key_Space)}},
        {"actFilterSelection", {QKeySequence(Qt::KeypadModifier | Qt::Key_Plus)}},
        {"actFilterDeselection", {QKeySequence(Qt::KeypadModifier | Qt::Key_Minus)}},
        {"ActOpenInOppositePaneL", {QKeySequence(Qt::CTRL | Qt::Key_Right)}},
        {"ActOpenInOppositePaneR", {QKeySequence(Qt::CTRL | Qt::Key_Left)}},
        {"ActRename", {QKeySequence(Qt::Key_F2)}},
        {"ActEscape", {QKeySequence(Qt::Key_Escape)}},
        {"ActSelAllItems", {QKeySequence(Qt::CTRL | Qt::Key_A)}},
        {"ActBackward", {QKeySequence(Qt::ALT | Qt::Key_Left)}},
        {"ActForward", {QKeySequence(Qt::ALT | Qt::Key_Right)}},
        {"ActHistory", {QKeySequence(Qt::CTRL | Qt::Key_H)}},
        {"ActReport", {QKeySequence(Qt::CTRL | Qt::Key_1)}},
        {"ActReportLarge", {QKeySequence(Qt::CTRL | Qt::Key_2)}},
        {"ActIcons", {QKeySequence(Qt::CTRL | Qt::Key_3)}},
        {"ActList", {QKeySequence(Qt::CTRL | Qt::Key_4)}},
        {"ActThumbs", {QKeySequence(Qt::CTRL | Qt::Key_5)}},
        {"ActFlow", {QKeySequence(Qt::CTRL | Qt::Key_6)}},
        {"ActShowHideHiddenItems", {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H)}},
        {"ActShowPopupLst", {QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_F10)}},
    };
    return shortcuts;
}

// The view-mode commands: the focused panel's command and each side's.
// Thumb Flow shows the details mode with the cover strip above it.
struct TViewModeCommand {
    // The base name: "ActIcons" is the focused panel's command, "ActIconsL" and "ActIconsR" are
    // those of the two sides.
    const char *Action;
    // Not unique in the table: the details command and Thumb Flow both carry vmReport, and only
    // the ThumbFlow flag tells them apart.
    TLVViewMode Mode;
    const char *Caption;
    bool ThumbFlow = false;
};

// The order here is the order of the entries in the View menu. Adding a row also creates its two
// side commands and makes ApplyLanguageTexts look up its caption.
const QList<TViewModeCommand> &ViewModeCommands()
{
    static const QList<TViewModeCommand> commands = {
        {"ActReport", vmReport, "Details"},
        {"ActReportLarge", vmReportLarge, "Large Report"},
        {"ActIcons", vmIcon, "Icons"},
        {"ActList", vmList, "List"},
        {"ActThumbs", vmThumbs, "Thumbnails"},
        {"ActFlow", vmReport, "Thumb Flow", true},
    };
    return commands;
}

// The folder to open for a saved item-identifier text: the nearest
// existing folder above a removed one; the desktop for an empty or damaged
// text.
platform::UniqueIDList SavedStartFolder(const QByteArray &Chemin)
{
    platform::UniqueIDList folder;
    if (!Chemin.isEmpty()) {
        // A text that cannot be parsed must not stop the start: the exception is logged and the
        // folder stays null, which the fallback below turns into the desktop.
        try {
            folder.reset(foundation::StringToPIDL(Chemin));
        } catch (const std::exception &error) {
            qWarning("Quillenmark: saved panel folder ignored: %s", error.what());
        }
    }
    // Climbs one parent at a time until a folder passes IsPathPIDL or the empty list, the desktop,
    // is reached. The parent is computed from the old list before reset frees that list, so the
    // order inside the call matters.
    while (folder && !platform::ILIsEmpty(folder.get()) && !foundation::IsPathPIDL(folder.get()))
        folder.reset(foundation::GetParentPIDL(folder.get()));
    // Reached with null for an empty or unreadable text. The holder frees what it owns, so it gets
    // a clone and the shared desktop list stays intact.
    if (!folder)
        folder.reset(platform::ILClone(foundation::DesktopPIDL));
    return folder;
}

using foundation::TWaitCursor;

// The style's folder icon stands in when the icon theme has no file manager icon, as on platforms
// without icon themes.
QIcon ApplicationIcon()
{
    return QIcon::fromTheme(QStringLiteral("system-file-manager"),
                            QApplication::style()->standardIcon(QStyle::SP_DirIcon));
}

} // namespace

// Reads at most two switch and path pairs from the front of the list. A side that is not named
// stays empty, which OpenPanelPaths takes as "leave that panel where it is".
TPanelPaths PanelPathsFromArguments(const QStringList &Params)
{
    TPanelPaths paths;
    // Steps over pairs: for "-QMLeft /a -QMRight /b" i is 0 and then 2, giving Left "/a" and Right
    // "/b". The test on i + 1 drops a last switch that has no path after it. If the first argument
    // is neither switch, nothing further is read.
    for (int i = 0; i < 4 && i + 1 < Params.size(); i += 2) {
        if (IsSwitch(Params[i], "-QMLeft"))
            paths.Left = Params[i + 1];
        else if (IsSwitch(Params[i], "-QMRight"))
            paths.Right = Params[i + 1];
        else if (i == 0)
            break;
    }
    return paths;
}

// Runs every step at once. Because it delegates, the object counts as constructed when the steps
// begin, so a step that throws leads to the destructor being run on a half-built window; the
// destructor's code has to cope with members that are still null.
TfrmMainGui::TfrmMainGui(QWidget *Parent)
    : TfrmMainGui(DeferConstruction, Parent)
{
    for (const TStartUpStep &step : ConstructionSteps())
        step.Run();
}

// Does only what has to be in place before the first step. Whoever uses this constructor must then
// run ConstructionSteps in their order; until the last one has run the window counts as
// unfinished.
TfrmMainGui::TfrmMainGui(TDeferConstruction, QWidget *Parent)
    : QMainWindow(Parent)
{
    // Set only when empty, so a maker installed before the window is created stays in force. The
    // same holds for the search results model.
    if (!panels::ShellFolderListMaker)
        panels::ShellFolderListMaker = [] { return std::make_unique<panels::TIShellFolderList>(); };
    if (!panels::SearchResultsModelMaker)
        panels::SearchResultsModelMaker = [] { return std::make_unique<panels::TFrmSearchFS>(); };
    setObjectName(FormName);
    setWindowIcon(ApplicationIcon());
    InstallMainGuiFileOpsHost();
    TSingleInst *singleInst = SingleInstObject();
    // Another instance may hand over its command line while this window is still being built;
    // TakeCommandLine sorts out whether it can be opened yet.
    singleInst->OnProcessParam = [this](const QString &CommandLine) { TakeCommandLine(CommandLine); };
    singleInst->CreateParams(this, [this](const TWindowMessage &Message) { return WndProc(Message); });
}

// Splash texts in the order the steps run.
QList<TStartUpStep> TfrmMainGui::ConstructionSteps()
{
    // The order is binding. The settings step logs into Memo1 and uses FMainMenus, both made by
    // the widgets step; applying needs the loaded values; the event step comes last because it
    // declares the window constructed. The steps capture this, so the list must not outlive the
    // window.
    return {
        {"frmSplashInitAppl", [this] { ConstructWidgets(); }},
        {"frmSplashLoadSettings", [this] { ConstructSettings(); }},
        {"frmSplashApplySettings", [this] { GetUserSettings(false); }},
        {"frmSplashInitLists", [this] { ConstructPanels(); }},
        {"frmSplashInitTools", [this] { ConstructEvents(); }},
    };
}

void TfrmMainGui::ConstructWidgets()
{
    SetUnexpectedExceptionHandler(
        [this](const QString &Message, const QString &ClassName) { AppEventsException(Message, ClassName); });
    // PanelHolding and QueryRefreshBothLists use this object without a null test, so it is created
    // ahead of the panels and stays for the window's life.
    FSearchTabs = new TSearchTabs(*this);
    // The sides come before the commands, because the history and view commands are bound to
    // Frame21 and Frame22 as they are created.
    CreateSides();
    CreateActionsAndMenus();
    CreateTrayIcon();
    connect(&foundation::LanguageManager(), &foundation::TLanguageManager::LanguageChanged, this, &TfrmMainGui::DKLCLanguageChanged);
    // Paste follows what the clipboard holds, wherever it was put there.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] { UpdateItemCommands(FrmLVFocused); });
    // Has to follow the creation of tabs, commands, menus and tray menu: it looks them up by name
    // and sets their texts without testing for null.
    ApplyLanguageTexts();
    UpdateTitle();
    FillLanguagesMenu();
}

void TfrmMainGui::ConstructSettings()
{
    // The layout and the font that follow depend on the loaded values. A file that cannot be read
    // does not end the start; LoadUserSettings logs it and the values stay as they are.
    LoadUserSettings();
    FMainMenus->LoadToolbarLayout();
    foundation::CreateThumbnailPluginManager();
    ApplyGUIFont();
}

void TfrmMainGui::ConstructPanels()
{
    for (TPanelSlot *panel : {Frame21, Frame22})
        panel->SetListInBackground(true);
    // The start folders from the settings are opened first and the command line afterwards, so a
    // path given there wins, while a side without one keeps its start folder.
    OpenStartFolder(Frame21, foundation::AllWaysSameDirLV1, foundation::CheminLV1, foundation::AllWaysDirLV1);
    OpenStartFolder(Frame22, foundation::AllWaysSameDirLV2, foundation::CheminLV2, foundation::AllWaysDirLV2);
    OpenPanelPaths(PanelPathsFromArguments(ProgramArguments()));
    EnablePanelShortcuts();
    UpdateFocusedSideCommands();
    // Both panels begin as not focused. FrameExit is called directly rather than through
    // PanelExited, which would also record the panel in FrmLVFocused.
    Frame21->FrameExit();
    Frame22->FrameExit();
}

void TfrmMainGui::ConstructEvents()
{
    // Connected only now, so the focus changes that building the window causes do not run the
    // panels' enter and exit handling.
    connect(qApp, &QApplication::focusChanged, this, &TfrmMainGui::PanelFocusChanged);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState State) {
        if (State == Qt::ApplicationActive)
            AppEventsActivate();
        else
            ApplicationEvents1Deactivate();
    });
    qApp->installEventFilter(this);
    // When the desktop session ends, closeEvent must let the window close instead of hiding it in
    // the tray.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this] { FSessionEnding = true; });
    // Runs once the event loop is turning, so RefreshOnActivate becomes true only after the start
    // has finished.
    QTimer::singleShot(0, this, &TfrmMainGui::AppEventsIdle);
    // The dispatcher emits this just before it waits for events, which gives the panels their idle
    // time without a timer that keeps waking the program.
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
            &TfrmMainGui::PanelsIdle);
    // Set before the queue is replayed, so a command line that arrives during the replay is opened
    // directly instead of being added to a list nobody reads again.
    FConstructed = true;
    // exchange empties the member first, so the loop walks its own list even if opening a folder
    // lets other code run.
    for (const QString &commandLine : std::exchange(FPendingCommandLines, {}))
        OpenCommandLinePaths(commandLine);
}

void TfrmMainGui::TakeCommandLine(const QString &CommandLine)
{
    // Opening needs both panels and their start folders; opened earlier, the path would be
    // replaced when ConstructPanels opens the start folders. Queued lines are replayed in their
    // order of arrival by ConstructEvents.
    if (FConstructed)
        OpenCommandLinePaths(CommandLine);
    else
        FPendingCommandLines.append(CommandLine);
}

TfrmMainGui::~TfrmMainGui()
{
    // Signals are cut first, then FormDestroy runs while the child widgets still exist, because
    // saving the session reads the panels, the splitter and the commands.
    DisconnectFromSenders();
    FormDestroy();
}

void TfrmMainGui::DisconnectFromSenders()
{
    // Destroying the children moves the focus and may notify; no slot of this
    // window may run once its destructor has begun.
    qApp->removeEventFilter(this);
    // Lists what outlives the window, such as the application and the managers, together with the
    // children that may still emit while they are destroyed. A new connection from a sender not
    // listed here needs its own entry.
    const QList<QObject *> senders = {qApp, QAbstractEventDispatcher::instance(), &foundation::LanguageManager(),
                                      SpTBXMainPanel, Frame21, Frame22, &GetListerManager(),
                                      &foundation::SkinManager()};
    // A window whose construction failed half-way lacks some of them.
    for (QObject *sender : senders)
        if (sender)
            sender->disconnect(this);
    // The panels of search tabs come and go, so they are asked for now rather than kept in the
    // list above.
    if (FSearchTabs)
        for (TPanelSlot *panel : FSearchTabs->Panels())
            panel->disconnect(this);
}

// The order of the sheets is relied on elsewhere by index: 0 is the panel and 1 the preview on
// either side, 2 the events log on the right. ApplyLanguageTexts and ForwardMediaKey use these
// numbers.
void TfrmMainGui::CreateSides()
{
    // The tab text stays empty until ApplyLanguageTexts fills it. The object name is fixed and
    // does not change with the language.
    const auto addSheet = [](QTabWidget *Tabs, const char *Name) {
        auto *sheet = new QWidget(Tabs);
        sheet->setObjectName(QLatin1String(Name));
        auto *layout = new QVBoxLayout(sheet);
        layout->setContentsMargins(0, 0, 0, 0);
        Tabs->addTab(sheet, QString());
        return sheet;
    };
    const auto addPanel = [this](QWidget *Sheet, const char *Name) {
        TPanelSlot *panel = new TFrame2Slot(QLatin1String(Name), this, Sheet);
        Sheet->layout()->addWidget(panel);
        return panel;
    };

    SpTBXMainPanel = new QSplitter(Qt::Horizontal, this);
    SpTBXMainPanel->setObjectName(QStringLiteral("SpTBXMainPanel"));
    // Neither side can be dragged down to nothing, so both panels stay reachable.
    SpTBXMainPanel->setChildrenCollapsible(false);
    PCLeft = new TSheetTabs(SpTBXMainPanel);
    PCLeft->setObjectName(QStringLiteral("PCLeft"));
    PcRight = new TSheetTabs(SpTBXMainPanel);
    PcRight->setObjectName(QStringLiteral("PcRight"));
    Frame21 = addPanel(addSheet(PCLeft, "LExpl"), "Frame21");
    addSheet(PCLeft, "LVisual");
    Frame22 = addPanel(addSheet(PcRight, "RExpl"), "Frame22");
    addSheet(PcRight, "RVisual");
    QWidget *errorLog = addSheet(PcRight, "ErrorLog");
    Memo1 = new QPlainTextEdit(errorLog);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    errorLog->layout()->addWidget(Memo1);
    SpTBXMainPanel->addWidget(PCLeft);
    SpTBXMainPanel->addWidget(PcRight);
    setCentralWidget(SpTBXMainPanel);
    // Lets eventFilter see the splitter being resized and share the new width by the stored
    // proportion.
    SpTBXMainPanel->installEventFilter(this);
    connect(SpTBXMainPanel, &QSplitter::splitterMoved, this, &TfrmMainGui::Splitter1Moved);

    // Both panels must exist before this loop, since each one's requests also refer to the
    // opposite panel.
    for (TPanelSlot *panel : {Frame21, Frame22}) {
        ConnectPanelRequests(panel, panel == Frame21 ? Frame22 : Frame21);
        connect(panel, &TPanelSlot::PropertyChanged, this, &TfrmMainGui::ApplyPanelNotification);
        // Either panel may finish first. The signal goes out only when neither is filling any
        // more, so it is the later one that raises it.
        connect(panel, &TPanelSlot::ListFilled, this, [this] {
            if (!PanelsFilling())
                Q_EMIT PanelsFilled();
        });
    }
    auto *mounts = new platform::MountTableWatcher(this);
    // A mount or unmount concerns both sides, whichever folder they show, so both are told.
    connect(mounts, &platform::MountTableWatcher::MountsChanged, this, [this] {
        for (TPanelSlot *panel : {Frame21, Frame22})
            panel->WMDeviceChange();
    });
}

// Every request a panel raises comes here.
void TfrmMainGui::ConnectPanelRequests(TPanelSlot *Panel, TPanelSlot *Opposite)
{
    // A slot that holds no TFrame2 raises none of these requests, and there is nothing to connect.
    panels::TFrame2 *frame = FrameOf(Panel);
    if (!frame)
        return;
    frame->SetOnQuerySearch([this, Panel](QObject *, const QStringList &FolderPaths) {
        // Several of these handlers set FrmLVFocused before they act: a click on a button in a
        // panel need not have moved the focus there, and the command would otherwise work on the
        // other side.
        FrmLVFocused = Panel;
        FSearchTabs->SearchInFolder(&FolderPaths);
    });
    // A guarded pointer, which turns null when the opposite panel is destroyed, so a late request
    // does not reach a dead object.
    const QPointer<TPanelSlot> opposite(Opposite);
    frame->OnQueryShellNew = [this, Panel, opposite](QObject *, int Kind) {
        CreateItemInPanel(this, Panel, opposite, Kind);
    };
    frame->OnQueryMoreDiskInfos = [this, Panel](QObject *) { ShowDiskProperties(this, Panel); };
    // Only one side shows its drives pane at a time: opening it here closes the other one.
    frame->OnDisplayDrivesPane = [opposite](QObject *) {
        if (panels::TFrame2 *other = FrameOf(opposite))
            other->HideDrivesPane();
    };
    frame->OnQueryExpandDrivePanel = [this, Panel](QObject *) {
        RunAction(Panel == Frame21 ? "ActShowHideDrivePaneL" : "ActShowHideDrivePaneR");
    };
    frame->OnQueryAddToFavorites = [this](QObject *, PCItemIDList FullPIDL, const QString &Alias) {
        FFavorites->AddFavorite(FullPIDL, Alias);
    };
    // The drives pane's "More..." button: the manager, for that panel.
    frame->OnQueryFavoritesShow = [this, Panel](QObject *) {
        FrmLVFocused = Panel;
        RunAction("ActFavoritesManager");
    };
    // Puts the real keyboard focus into the list as well, and then records the panel, before the
    // command looks at the selection.
    frame->OnQueryHashVT = [this, Panel](QObject *) {
        Panel->FocusList();
        FrmLVFocused = Panel;
        RunAction("actHash");
    };
    // A new focused item and a changed selection both alter what may be cut, renamed or deleted,
    // hence the two connections to the same update.
    frame->OnQueryFocusedItemChanged = [this, Panel](QObject *) { UpdateItemCommands(Panel); };
    connect(frame, &panels::TFrame2::SelectionShown, this, [this, Panel] { UpdateItemCommands(Panel); });
    // The delay is the panel's: the preview follows only an item that kept the focus for a while,
    // so running through a list with the arrow keys does not load every file.
    frame->OnFocusLastFor500ms = [this, Panel](QObject *, quint32) { FQuickView->PreviewFollowsFocus(Panel); };
    frame->DirIsFilteredButtonClick = [this, Panel] {
        FrmLVFocused = Panel;
        RunAction("actFilterSetting");
    };
    // The menu of archive and server items copies to the other panel and
    // views through the window's commands.
    frame->BindNonFSCommand(frame->NonFSGet, [this, Panel] {
        FrmLVFocused = Panel;
        RunAction("ActCopyToOtherList");
    });
    frame->BindNonFSCommand(frame->NonFSView, [this, Panel] {
        FrmLVFocused = Panel;
        RunAction("ActQuickViewOut");
    });
}

// A free-standing viewer of such a file closes; a preview shows nothing.
// A rename is of the focused item, a deletion of the selection.
void TfrmMainGui::ReleaseFilesOfViewers(TPanelSlot *Panel, bool SelectionToo)
{
    panels::TFrame2 *frame = FrameOf(Panel);
    if (!frame)
        return;
    // Called before the rename or deletion starts. For a rename the list holds just the focused
    // file, for a deletion the selected ones.
    const QStringList files =
        SelectionToo ? frame->QuerySelectedFilePathList(false, true) : QStringList{frame->QueryFocusedFilePath(false)};
    // A file can be open in a separate viewer and in the preview at once, so both are asked to let
    // go of it.
    for (const QString &file : std::as_const(files)) {
        GetListerManager().DeleteProcess(file, true);
        FQuickView->ReleaseFile(file);
    }
}

// An unknown name or a disabled command is passed over silently. RunFocusedSideAction is the
// counterpart that beeps.
void TfrmMainGui::RunAction(const char *Name)
{
    if (QAction *action = Action(QLatin1String(Name)); action && action->isEnabled())
        action->trigger();
}

// The item commands offer what the focused item allows (".." stands for
// the selection when there is one); paste also needs items on the
// clipboard, and creating needs a folder that takes new items.
void TfrmMainGui::UpdateItemCommands(TPanelSlot *Panel)
{
    panels::TFrame2 *frame = FrameOf(Panel);
    // The commands are shared by both panels, so a change in the panel that is not focused must
    // not overwrite what the focused one allows.
    if (!frame || Panel != FrmLVFocused)
        return;
    // Passed by reference and filled in by the frame; whatever it leaves untouched stays allowed.
    bool renamable = true, movable = true, copiable = true, recyclable = true, deletable = true,
         parentIsTarget = true, parentIsPastable = true;
    frame->GetFocusedItemCapabilities(renamable, movable, copiable, recyclable, deletable, parentIsTarget,
                                      parentIsPastable);
    // Example: in a writable folder with nothing usable on the clipboard, parentIsTarget is true
    // and parentIsPastable false, so creating a folder is offered and pasting is not.
    const std::pair<const char *, bool> commands[] = {
        {"ActRename", renamable},   {"ActCutItems", movable},         {"ActCopyItems", copiable},
        {"ActRecycle", recyclable}, {"ActKill", deletable},           {"ActPasteItems", parentIsTarget && parentIsPastable},
        {"ActMakeDir", parentIsTarget}, {"ActMakeShortcut", parentIsTarget},
    };
    for (const auto &[name, allowed] : commands)
        if (QAction *action = Action(QLatin1String(name)))
            action->setEnabled(allowed);
}

// The one place where a command enters AMGeneralActions, the list Action() searches; the name must
// therefore be unique, as the first match wins. Adding the action to the window lets its shortcut
// work even when no menu shows it. The window owns the action.
QAction *TfrmMainGui::NewAction(const QString &Name, const std::function<void()> &Handler)
{
    auto *action = new QAction(this);
    action->setObjectName(Name);
    connect(action, &QAction::triggered, this, Handler);
    addAction(action);
    AMGeneralActions.append(action);
    return action;
}

void TfrmMainGui::CreateActionsAndMenus()
{
    // Exit ends the program, only the window's close box may send it to the
    // tray; quitting needs no key an edit box uses: it works wherever the
    // focus is.
    NewAction(QStringLiteral("ActExitQM"), [this] { EndSession(); })
        ->setShortcuts({QKeySequence(Qt::ALT | Qt::Key_F4), QKeySequence(Qt::CTRL | Qt::Key_Q)});
    // FrmLVFocused is null until a panel has had the focus, so commands for "the focused panel"
    // have to test it.
    NewAction(QStringLiteral("ActGoUpDir"), [this] {
        if (FrmLVFocused)
            FrmLVFocused->GoUpDir();
    });
    // triggered comes from the user's choice and not from setChecked, so GetUserSettings can set
    // the check mark without this handler writing the setting back.
    NewAction(QStringLiteral("ActCloseToTray"), [this] {
        foundation::PutInSysTrayOnClose = Action(QStringLiteral("ActCloseToTray"))->isChecked();
    })->setCheckable(true);
    NewAction(QStringLiteral("ActSendToTray"), [this] {
        foundation::PutInSysTray = Action(QStringLiteral("ActSendToTray"))->isChecked();
    })->setCheckable(true);
    // The command without a suffix holds no logic of its own; it runs the L or R command of the
    // focused side, which knows whether a step is possible.
    NewAction(QStringLiteral("ActBackward"), [this] { RunFocusedSideAction(QStringLiteral("ActBackward")); });
    NewAction(QStringLiteral("ActForward"), [this] { RunFocusedSideAction(QStringLiteral("ActForward")); });
    NewAction(QStringLiteral("ActHistory"), [this] { RunFocusedSideAction(QStringLiteral("ActHistory")); });
    TBXTbLeft = addToolBar(QString());
    TBXTbLeft->setObjectName(QStringLiteral("TBXTbLeft"));
    TBXTbRight = addToolBar(QString());
    TBXTbRight->setObjectName(QStringLiteral("TBXTbRight"));
    // Needs both toolbars above, since it puts the side's buttons on them.
    CreateHistoryCommands(Frame21, u'L');
    CreateHistoryCommands(Frame22, u'R');
    CreateViewCommands();
    NewAction(QStringLiteral("ActSelAllItems"), [this] {
        if (FrmLVFocused)
            FrmLVFocused->SelectAll(true);
    });
    NewAction(QStringLiteral("ActShowPopupLst"), [this] {
        if (FrmLVFocused)
            FrmLVFocused->PopupListMenu();
    });

    // Menus start without a title. ApplyLanguageTexts finds them by object name, so a renamed menu
    // must be renamed there too.
    QMenu *mainMenu = menuBar()->addMenu(QString());
    mainMenu->setObjectName(QStringLiteral("mnuQuillenmark"));
    QMenu *viewMenu = menuBar()->addMenu(QString());
    viewMenu->setObjectName(QStringLiteral("QMView1"));
    for (const TViewModeCommand &command : ViewModeCommands())
        viewMenu->addAction(Action(QLatin1String(command.Action)));
    viewMenu->addSeparator();
    viewMenu->addAction(Action(QStringLiteral("ActShowHideHiddenItems")));
    // The menu is shared by both sides, so its check marks are worked out afresh for the focused
    // panel each time it opens.
    connect(viewMenu, &QMenu::aboutToShow, this, &TfrmMainGui::CheckFocusedViewMode);
    QMLanguages = mainMenu->addMenu(QString());
    QMLanguages->setObjectName(QStringLiteral("QMLanguages"));
    connect(QMLanguages, &QMenu::aboutToShow, this, &TfrmMainGui::CheckLanguageItems);
    mainMenu->addSeparator();
    mainMenu->addAction(Action(QStringLiteral("ActSendToTray")));
    mainMenu->addAction(Action(QStringLiteral("ActCloseToTray")));
    mainMenu->addSeparator();
    mainMenu->addAction(Action(QStringLiteral("ActExitQM")));
    CreateMainGuiCommands(*this);
    FFavorites = new TFavoritesBar(*this);
    FAppBar = new TAppBarView(*this);
    CreateWindowCommands(*this);
    CreateHelpCommands(*this);
    CreateViewerCommands(menuBar()->addMenu(QString()));
    // Created after the other commands. Notifications can arrive before this point, which is why
    // ApplyPanelNotification and PanelEntered test the pointer.
    FMainMenus = new TMainMenus(*this);
}

// The viewer commands: F3 a viewer process for the selection, Shift+F3 the
// focused file in the other side's preview, Escape closes that preview.
void TfrmMainGui::CreateViewerCommands(QMenu *Menu)
{
    // The commands below call into this object, so it has to exist first; ForwardMediaKey and the
    // panel requests use it as well.
    FQuickView = new TQuickView(this);
    NewAction(QStringLiteral("ActQuickViewOut"), [this] { FQuickView->ActQuickViewOut(); })
        ->setShortcut(QKeySequence(Qt::Key_F3));
    NewAction(QStringLiteral("ActQuickView"), [this] { FQuickView->ActQuickView(); })
        ->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3));
    // No shortcut is set here: Escape comes from the panel shortcut table, so it is taken away
    // again while an edit box needs the key.
    NewAction(QStringLiteral("ActEscape"), [this] { FQuickView->ActEscape(); });
    NewAction(QStringLiteral("ActCloseAllViewers"), [] { GetListerManager().ClearButEmbedded(); });
    Menu->setObjectName(QStringLiteral("TBXSubmenuViewer"));
    for (const char *name : {"ActQuickViewOut", "ActQuickView", "ActCloseAllViewers"})
        Menu->addAction(Action(QLatin1String(name)));
    TBXSubmenuListerList = Menu->addMenu(QString());
    TBXSubmenuListerList->setObjectName(QStringLiteral("TBXSubmenuListerList"));
    connect(TBXSubmenuListerList, &QMenu::aboutToShow, this, &TfrmMainGui::FillViewerProcessMenu);
    // Filled once at the start, so the submenu already has its disabled entry; after that it is
    // rebuilt when it opens and when a viewer ends.
    FillViewerProcessMenu();
    connect(&GetListerManager(), &TQMListerManager::ProcessTerminate, this, &TfrmMainGui::FillViewerProcessMenu);
    // Running viewers take the skin and the language the window takes.
    connect(&foundation::SkinManager(), &foundation::TSkinManager::SkinChanged, this,
            [] { GetListerManager().UpdateSkin(foundation::SkinManager().CurrentSkinName()); });
}

// The viewer windows of their own, by the title each shows (the name of
// its file), sorted as the user's language sorts names; one brings that
// window to the front. Empty: the entry says so, disabled.
void TfrmMainGui::FillViewerProcessMenu()
{
    // Rebuilt from nothing: the running viewers are collected, sorted, and only then added,
    // because the manager's own order is not the one shown.
    TBXSubmenuListerList->clear();
    struct TViewerItem {
        QString Caption;
        QString Hint;
        QString ID;
    };
    QList<TViewerItem> viewers;
    TQMListerManager &manager = GetListerManager();
    for (int i = 0; i < manager.Count(); ++i) {
        // A viewer embedded in a preview has no window of its own to bring to the front.
        if (manager.IsProcessEmbedded(i))
            continue;
        const QStringList files = manager.FileList(i);
        // value(0) gives an empty text for an empty list instead of failing. A viewer with three
        // files, the first being a.txt, appears as "a.txt (+2)".
        QString caption = QFileInfo(files.value(0)).fileName();
        if (files.size() > 1)
            caption += QStringLiteral(" (+%1)").arg(files.size() - 1);
        viewers.append({caption, files.join(u'\n'), manager.ID(i)});
    }
    QCollator order;
    order.setCaseSensitivity(Qt::CaseInsensitive);
    // Stable, so viewers with equal captions stay in the manager's order and do not change places
    // between two openings of the menu.
    std::stable_sort(viewers.begin(), viewers.end(), [&order](const TViewerItem &A, const TViewerItem &B) {
        return order.compare(A.Caption, B.Caption) < 0;
    });
    for (const TViewerItem &viewer : std::as_const(viewers)) {
        // The entry remembers the viewer's ID and not its index: a viewer may end while the menu
        // is open, and the indexes after it would then shift. If the ID is gone when the entry is
        // chosen, nothing happens.
        const QString id = viewer.ID;
        // A single ampersand in a menu text marks the access key and is not shown, so "R&D.txt"
        // has to be written "R&&D.txt".
        const QString caption = QString(viewer.Caption).replace(u'&', QLatin1String("&&"));
        QAction *entry = TBXSubmenuListerList->addAction(caption, this, [id] {
            TQMListerManager &running = GetListerManager();
            for (int j = 0; j < running.Count(); ++j)
                if (running.ID(j) == id)
                    running.BringToFront(j);
        });
        entry->setToolTip(viewer.Hint);
    }
    if (TBXSubmenuListerList->isEmpty())
        TBXSubmenuListerList->addAction(FormText("QMNoViewerOpen", "No viewer window is open"))->setEnabled(false);
}

// Each side's view-mode commands (a radio group per side, the details one
// also run by the panel when its alternative view closes), the focused
// panel's ones, and the hidden-items switch.
void TfrmMainGui::CreateViewCommands()
{
    // An action group is exclusive by default, so checking one mode clears the one checked before.
    auto *focusedModes = new QActionGroup(this);
    for (const TViewModeCommand &command : ViewModeCommands()) {
        const QString name = QLatin1String(command.Action);
        QAction *focused = NewAction(name, [this, name] { RunFocusedSideAction(name); });
        focused->setCheckable(true);
        focusedModes->addAction(focused);
    }
    // Each side gets a group of its own, as the panels can be in different modes. The lambda takes
    // the panel under a new name, since a structured binding cannot be captured directly in C++17.
    for (const auto &[panel, side] : {std::pair{Frame21, u'L'}, std::pair{Frame22, u'R'}}) {
        auto *sideModes = new QActionGroup(this);
        for (const TViewModeCommand &command : ViewModeCommands()) {
            // Thumb Flow's command closes the strip it opened: the panel
            // is left in the details view the strip stood over.
            QAction *mode = NewAction(QLatin1String(command.Action) + side,
                                      [this, frame = panel, command] {
                                          // Choosing a mode that is already checked still triggers
                                          // its command, which is what lets the same entry close
                                          // the strip again.
                                          if (command.ThumbFlow && frame->ThumbFlowShown())
                                              SetPanelViewMode(frame, vmReport);
                                          else if (command.ThumbFlow)
                                              ShowPanelThumbFlow(frame);
                                          else
                                              SetPanelViewMode(frame, command.Mode);
                                      });
            mode->setCheckable(true);
            sideModes->addAction(mode);
        }
        // Must follow the loop above, which creates the command handed over here.
        panel->SetActReport(Action(QStringLiteral("ActReport") + side));
    }
    QAction *hidden = NewAction(QStringLiteral("ActShowHideHiddenItems"), [this] {
        foundation::ShowHiddenSystem = Action(QStringLiteral("ActShowHideHiddenItems"))->isChecked();
        // The setting is common to both panels, so both are told, not only the focused one.
        for (TPanelSlot *panel : {Frame21, Frame22})
            panel->SetShowSystemAndHidden(foundation::ShowHiddenSystem);
    });
    hidden->setCheckable(true);
}

void TfrmMainGui::SetPanelViewMode(TPanelSlot *Panel, TLVViewMode Mode)
{
    // Anything shown in place of or above the list, such as the thumb strip, is closed first;
    // otherwise ShowsViewMode would still report Thumb Flow after the change.
    Panel->HideAlternativeView();
    Panel->SetViewMode(Mode);
    (Panel == Frame21 ? foundation::StyleLV1 : foundation::StyleLV2) = Mode & 0x7F;
    // Also needed when the mode did not come from the side's own command, for instance when
    // applying options.
    CheckSideViewMode(Panel);
}

// The stored view mode stays: Thumb Flow is kept apart from it.
void TfrmMainGui::ShowPanelThumbFlow(TPanelSlot *Panel)
{
    Panel->ShowThumbFlow();
    // Only the check mark follows. The StyleLV1 and StyleLV2 settings are left alone, so closing
    // the strip does not lose a stored mode.
    CheckSideViewMode(Panel);
}

namespace {

bool ShowsViewMode(const TPanelSlot &Panel, const TViewModeCommand &Command)
{
    // While the strip is shown only the Thumb Flow command matches, otherwise only the others by
    // mode. In vmReport with the strip, "ActFlow" is true and "ActReport" false, though both carry
    // vmReport.
    return Panel.ThumbFlowShown() ? Command.ThumbFlow : !Command.ThumbFlow && Command.Mode == Panel.GetViewMode();
}

} // namespace

// Each side's commands show the mode its panel is in, whoever changed it.
void TfrmMainGui::CheckSideViewMode(TPanelSlot *Panel)
{
    const QChar side = Panel == Frame21 ? u'L' : u'R';
    // Only the matching command is checked; the side's group clears the rest. A mode that has no
    // command in the table leaves the marks as they were.
    for (const TViewModeCommand &command : ViewModeCommands())
        if (ShowsViewMode(*Panel, command))
            Action(QLatin1String(command.Action) + side)->setChecked(true);
}

void TfrmMainGui::CheckFocusedViewMode()
{
    // Before any panel has had the focus the left one counts, the same rule as in
    // RunFocusedSideAction.
    const TPanelSlot *panel = FrmLVFocused ? FrmLVFocused : Frame21;
    for (const TViewModeCommand &command : ViewModeCommands())
        Action(QLatin1String(command.Action))->setChecked(ShowsViewMode(*panel, command));
}

// The backward and forward commands of one side, each with the menu of
// its steps, and the side's history command with the menu of the places
// visited, on the side's toolbar.
void TfrmMainGui::CreateHistoryCommands(TPanelSlot *Panel, QChar Side)
{
    QToolBar *toolBar = Side == u'L' ? TBXTbLeft : TBXTbRight;
    QAction *backward = NewAction(QStringLiteral("ActBackward") + Side, [Panel] { Panel->tbHistPrevClick(); });
    backward->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    backward->setMenu(NewHistoryMenu(QStringLiteral("TBXSubItBackward") + Side, Panel, panels::hmkBackward));
    QAction *forward = NewAction(QStringLiteral("ActForward") + Side, [Panel] { Panel->tbHistNextClick(); });
    forward->setIcon(style()->standardIcon(QStyle::SP_ArrowForward));
    forward->setMenu(NewHistoryMenu(QStringLiteral("TBXSubItForward") + Side, Panel, panels::hmkForward));
    // Enabled by the panel's notifications once it has somewhere to go.
    for (QAction *step : {backward, forward}) {
        // The panel reports pcBackWard and pcForward when its history changes, and
        // ApplyPanelNotification then switches the command of that side.
        step->setEnabled(false);
        toolBar->addAction(step);
        // A click on the button itself goes one step; the small arrow beside it opens the list of
        // steps.
        if (auto *button = qobject_cast<QToolButton *>(toolBar->widgetForAction(step)))
            button->setPopupMode(QToolButton::MenuButtonPopup);
    }
    // This menu is not attached to the button: the command opens it below the path bar, so key and
    // button show it in the same place.
    QMenu *history = NewHistoryMenu(QStringLiteral("TBXSubItHistory") + Side, Panel, panels::hmkHistory);
    QAction *showHistory =
        NewAction(QStringLiteral("ActHistory") + Side, [this, Panel, history] { PopUpPanelHistory(Panel, history); });
    showHistory->setIcon(QIcon::fromTheme(QStringLiteral("document-open-recent"),
                                          style()->standardIcon(QStyle::SP_FileDialogDetailedView)));
    toolBar->addAction(showHistory);
}

QMenu *TfrmMainGui::NewHistoryMenu(const QString &Name, TPanelSlot *Panel, panels::THistoryMenuKind Kind)
{
    auto *menu = new QMenu(this);
    menu->setObjectName(Name);
    // The entries are built each time the menu is about to show, so a visit made since the last
    // time is included and nothing has to be updated in between.
    connect(menu, &QMenu::aboutToShow, this, [this, menu, Panel, Kind] { FillPanelHistoryMenu(menu, Panel, Kind); });
    return menu;
}

void TfrmMainGui::FillPanelHistoryMenu(QMenu *Menu, TPanelSlot *Panel, panels::THistoryMenuKind Kind)
{
    const TWaitCursor wait;
    const panels::THistorique *history = Panel->Historique();
    // A panel without a history gives an empty list, and the menu is still filled from it rather
    // than left with old entries.
    const QList<panels::THistoryMenuItem> items =
        history ? panels::GetHistoryMenuItems(*history, Kind, Panel->FPath()) : QList<panels::THistoryMenuItem>();
    const QScreen *shown = screen() ? screen() : QGuiApplication::primaryScreen();
    // Long paths are held to a third of the screen: 640 pixels on a screen 1920 wide, and 400 when
    // no screen is known.
    const int captionWidth = shown ? shown->geometry().width() / 3 : 400;
    panels::FillHistoryMenu(Menu, items, captionWidth, [Panel, Kind](const panels::THistoryMenuItem &Item) {
        // The choice runs from a Qt signal, and an exception must not travel through Qt's event
        // handling, so it is passed on to the common handler here.
        try {
            // An entry of the history menu is a place to open, while backward and forward entries
            // are steps within the history, so the panel handles them differently.
            if (Kind == panels::hmkHistory)
                Panel->PopUpHistoryClick(Item);
            else
                Panel->PrevClick(Item);
        } catch (...) {
            HandleUnexpectedException(std::current_exception());
        }
    });
}

void TfrmMainGui::PopUpPanelHistory(TPanelSlot *Panel, QMenu *Menu)
{
    const QWidget *pathBar = Panel->PathBar();
    // Placed at the path bar's lower left corner in screen coordinates, which is what popup
    // expects.
    Menu->popup(pathBar->mapToGlobal(QPoint(0, pathBar->height())));
}

// The command of the focused panel's side; a beep when that side cannot
// run it now.
void TfrmMainGui::RunFocusedSideAction(const QString &Name)
{
    // Anything other than Frame22 counts as left, including a search panel and no panel at all.
    QAction *action = Action(Name + (FrmLVFocused == Frame22 ? u'R' : u'L'));
    if (action && action->isEnabled())
        action->trigger();
    else
        QApplication::beep();
}

void TfrmMainGui::PanelsIdle()
{
    // Called by the event dispatcher, through which no exception may pass.
    try {
        bool done = true;
        Frame21->OnIdle(done);
        Frame22->OnIdle(done);
    } catch (...) {
        HandleUnexpectedException(std::current_exception());
    }
}

void TfrmMainGui::CreateTrayIcon()
{
    // Created but not shown: the icon appears only when HideToTray hides the window, and goes when
    // the window is opened again.
    TrayIcon1 = new QSystemTrayIcon(windowIcon(), this);
    PopUpMainWindow = new QMenu(this);
    PopUpMainWindow->setObjectName(QStringLiteral("PopUpMainWindow"));
    QAction *open = PopUpMainWindow->addAction(QString(), this, &TfrmMainGui::OuvrirQuillenmark2Click);
    open->setObjectName(QStringLiteral("OuvrirQuillenmark2"));
    QAction *exit = PopUpMainWindow->addAction(QString(), this, &TfrmMainGui::ExitApplicationClick);
    exit->setObjectName(QStringLiteral("ExitApplication"));
    TrayIcon1->setContextMenu(PopUpMainWindow);
    // The right click is left to the context menu set above; only a plain or double click opens
    // the window.
    connect(TrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason Reason) {
        if (Reason == QSystemTrayIcon::Trigger || Reason == QSystemTrayIcon::DoubleClick)
            OuvrirQuillenmark2Click();
    });
}

QString TfrmMainGui::FormText(const char *Key, const char *Default) const
{
    return foundation::LanguageManager().FormText(FormName, QLatin1String(Key), QString::fromUtf8(Default));
}

// Runs at the start and again at every change of language, so it may only set texts and must not
// create anything.
void TfrmMainGui::ApplyLanguageTexts()
{
    PCLeft->setTabText(0, FormText("SpTBXtiLExpl.Caption", "Exploration"));
    PCLeft->setTabText(1, FormText("SpTBXtiLVisual.Caption", "Preview"));
    PcRight->setTabText(0, FormText("SpTBXtiRExpl.Caption", "Exploration"));
    PcRight->setTabText(1, FormText("SpTBXtiRVisual.Caption", "Preview"));
    PcRight->setTabText(2, FormText("SpTBXtiREvents.Caption", "Events Log"));
    menuBar()->findChild<QMenu *>(QStringLiteral("mnuQuillenmark"))->setTitle(FormText("mnuQuillenmark.Caption", "&Quillenmark"));
    QMLanguages->setTitle(FormText("QMLanguages.Caption", "Languages"));
    Action(QStringLiteral("ActExitQM"))->setText(FormText("ActExitQM.Caption", "Exit"));
    Action(QStringLiteral("ActGoUpDir"))->setText(FormText("ActGoUpDir.Caption", "Up one level"));
    Action(QStringLiteral("ActCloseToTray"))->setText(FormText("ActCloseToTray.Caption", "Close to tray"));
    Action(QStringLiteral("ActSendToTray"))->setText(FormText("ActSendToTray.Caption", "Minimize to tray"));
    // The empty suffix is the focused panel's command, so all three versions of a command carry
    // the same caption.
    for (const QString &side : {QString(), QStringLiteral("L"), QStringLiteral("R")}) {
        Action(QStringLiteral("ActBackward") + side)->setText(FormText("ActBackward.Caption", "Backward"));
        Action(QStringLiteral("ActForward") + side)->setText(FormText("ActForward.Caption", "Forward"));
        Action(QStringLiteral("ActHistory") + side)->setText(FormText("ActHistory.Caption", "History"));
    }
    menuBar()->findChild<QMenu *>(QStringLiteral("QMView1"))->setTitle(FormText("QMView1.Caption", "&View"));
    for (const TViewModeCommand &command : ViewModeCommands()) {
        // Builds for example "ActReport.Caption". The byte array is kept in a variable because
        // FormText receives only a pointer into it.
        const QByteArray key = QByteArray(command.Action) + ".Caption";
        const QString caption = FormText(key.constData(), command.Caption);
        for (const QString &side : {QString(), QStringLiteral("L"), QStringLiteral("R")})
            Action(QLatin1String(command.Action) + side)->setText(caption);
    }
    Action(QStringLiteral("ActShowHideHiddenItems"))
        ->setText(FormText("ActShowHideHiddenItems.Caption", "Show hidden items"));
    Action(QStringLiteral("ActSelAllItems"))->setText(FormText("ActSelAllItems.Caption", "Select all"));
    menuBar()->findChild<QMenu *>(QStringLiteral("TBXSubmenuViewer"))->setTitle(FormText("TBXSubmenuViewer.Caption", "Vie&wer"));
    Action(QStringLiteral("ActQuickViewOut"))->setText(FormText("ActQuickViewOut.Caption", "External viewer"));
    Action(QStringLiteral("ActQuickView"))->setText(FormText("ActQuickView.Caption", "Embedded viewer"));
    Action(QStringLiteral("ActCloseAllViewers"))->setText(FormText("ActCloseAllViewers.Caption", "Close all viewers"));
    TBXSubmenuListerList->setTitle(FormText("TBXSubmenuListerList.Caption", "Viewer windows"));
    Action(QStringLiteral("ActShowPopupLst"))->setText(FormText("ActShowPopupLst.Caption", "List menu"));
    PopUpMainWindow->findChild<QAction *>(QStringLiteral("OuvrirQuillenmark2"))
        ->setText(FormText("OuvrirQuillenmark2.Caption", "Open Quillenmark"));
    PopUpMainWindow->findChild<QAction *>(QStringLiteral("ExitApplication"))
        ->setText(FormText("ExitApplication.Caption", "Exit Quillenmark"));

    // The parts of the window made elsewhere set their texts before the loop at the end, which
    // derives hints from the captions.
    ApplyMainGuiCommandTexts(*this);
    FFavorites->ApplyTexts();
    FAppBar->ApplyTexts();
    ApplyWindowCommandTexts(*this);
    ApplyHelpCommandTexts(*this);
    FMainMenus->ApplyTexts();

    // These globals are plain copies of the language's words and do not follow a change by
    // themselves, so they are read again here.
    foundation::ShellOpTitleCopy = foundation::LangConst("QMOpsTrdCopy");
    foundation::ShellOpTitleDelete = foundation::LangConst("QMOpsTrdDelete");
    foundation::ShellOpTitleMove = foundation::LangConst("QMOpsTrdMove");
    foundation::ShellOpTitleRename = foundation::LangConst("QMOpsTrdRename");
    foundation::SizeUnitByte = foundation::LangConst("QMUnitByte");
    foundation::SizeUnitKB = foundation::LangConst("QMUnitKB");
    foundation::SizeUnitMB = foundation::LangConst("QMUnitMB");
    foundation::SizeUnitGB = foundation::LangConst("QMUnitGB");
    foundation::SizeUnitTB = foundation::LangConst("QMUnitTB");
    foundation::SizeUnitPB = foundation::LangConst("QMUnitPB");
    // Every command's caption is its status-bar hint unless it has its own.
    for (QAction *action : std::as_const(AMGeneralActions)) {
        // A hint that is not empty and lacks the mark was written for the command and stays. A
        // marked one was derived from a caption in the former language and has to be replaced.
        if (!action->statusTip().isEmpty() && !action->property("CaptionStatusTip").toBool())
            continue;
        // Takes the caption up to the tab and drops the access key sign: "E&xit", a tab and
        // "Alt+F4" become "Exit".
        action->setStatusTip(action->text().section(u'\t', 0, 0).remove(u'&'));
        action->setProperty("CaptionStatusTip", true);
    }
}

QAction *TfrmMainGui::Action(const QString &Name) const
{
    // Compares exactly, letter case included, and returns null for an unknown name. Many callers
    // use the result without a test, so renaming a command means renaming it at each lookup.
    for (QAction *action : AMGeneralActions)
        if (action->objectName() == Name)
            return action;
    return nullptr;
}

void TfrmMainGui::LoadUserSettings()
{
    try {
        foundation::LoadSettings(foundation::IniFilePath);
        // Stays false when the load throws. SaveSession then leaves the settings file alone, so a
        // file that could not be read is not replaced by defaults.
        FSettingsLoaded = true;
        ReportMissingSkin();
    } catch (const std::exception &error) {
        const QString text = foundation::LangConst("QMSettingsNotRead").arg(foundation::IniFilePath, QString::fromUtf8(error.what()));
        qWarning("Quillenmark: %s", qUtf8Printable(text));
        LogEvent(QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat) + QLatin1String(" - ") + text);
    }
}

void TfrmMainGui::ReportMissingSkin()
{
    const QString shown = foundation::SkinManager().CurrentSkinName();
    // LastTheme is what the user chose, the manager's name is what is really shown; they differ
    // when the chosen skin could not be used.
    if (shown == foundation::LastTheme)
        return;
    const QString text = foundation::LangConst("QMSkinNotFound").arg(foundation::LastTheme, shown);
    qWarning("Quillenmark: %s", qUtf8Printable(text));
    LogEvent(QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat) + QLatin1String(" - ") + text);
}

void TfrmMainGui::FormDestroy()
{
    // Both handlers capture this window and are held by objects that outlive it, so they are
    // cleared before anything else is torn down.
    SetUnexpectedExceptionHandler(nullptr);
    SingleInstObject()->OnProcessParam = nullptr;
    GetListerManager().Clear();
    foundation::FreeThumbnailPluginManager();
    if (panels::InfoTipWindowExists())
        panels::InfoTipWindow().HideHint();
    // Keeps AppEventsActivate from refreshing the panels should the application become active
    // during the teardown.
    RefreshOnActivate = false;
    SaveSession();
}

void TfrmMainGui::SaveSession()
{
    // Half a window would save defaults over what the user keeps.
    if (!FConstructed || std::exchange(FSessionSaved, true))
        return;
    try {
        foundation::CheminLV1 = foundation::PIDLToString(Frame21->GetFullPIDL());
        foundation::CheminLV2 = foundation::PIDLToString(Frame22->GetFullPIDL());
        QDir().mkpath(foundation::IniFolder);
        QString favoritesError;
        // Each part is saved on its own: a failure is written to stderr and the next part is still
        // tried.
        if (!FFavorites->Save(&favoritesError))
            std::fprintf(stderr, "Quillenmark: %s\n",
                         qUtf8Printable(foundation::LangConst("QMFavoritesNotSaved").arg(favoritesError)));
        QString appBarError;
        if (!FAppBar->Save(&appBarError))
            std::fprintf(stderr, "Quillenmark: %s\n",
                         qUtf8Printable(QMAppBarNotSaved.arg(FAppBar->Bar().IniPath, appBarError)));
        QString toolbarsError;
        if (!FMainMenus->SaveToolbarLayout(&toolbarsError))
            std::fprintf(stderr, "Quillenmark: %s\n", qUtf8Printable(QMToolbarsNotSaved.arg(toolbarsError)));
        if (!FSettingsLoaded)
            return;
        // The globals must be brought up to date from the window before the file is written from
        // them.
        SetUserSettings();
        QString error;
        if (!SaveMainSettings(&error))
            std::fprintf(stderr, "Quillenmark: %s\n", qUtf8Printable(foundation::LangConst("QMSettingsNotSaved").arg(error)));
    } catch (...) {
        HandleUnexpectedException(std::current_exception());
    }
}

void TfrmMainGui::OpenStartFolder(TPanelSlot *Panel, int AllWaysSameDir, const QByteArray &Chemin,
                                  const QString &AllWaysDir)
{
    // Chooses among three sources: -1 reopens the folder saved at the end of the last session, 0
    // and 5 open the fixed path from the settings, and other values are passed on as a special
    // folder code.
    if (AllWaysSameDir == -1)
        Panel->ChangePath(SavedStartFolder(Chemin).get());
    else if (AllWaysSameDir == 0 || AllWaysSameDir == 5)
        Panel->ChangePath(AllWaysDir);
    else
        Panel->ChangePathToSpecialFolder(AllWaysSameDir);
}

void TfrmMainGui::OpenCommandLinePaths(const QString &CommandLine)
{
    OpenPanelPaths(PanelPathsFromArguments(ParamsOf(CommandLine)));
}

bool TfrmMainGui::PanelsFilling() const
{
    return Frame21->ListFilling() || Frame22->ListFilling();
}

void TfrmMainGui::OpenPanelPaths(const TPanelPaths &Paths)
{
    if (!Paths.Left.isEmpty())
        OpenPanelPath(Frame21, Paths.Left, "QMStartFolderMissingL");
    if (!Paths.Right.isEmpty())
        OpenPanelPath(Frame22, Paths.Right, "QMStartFolderMissingR");
}

// A folder that does not exist leaves the panel on its nearest existing
// ancestor; the user is told, or would take that folder for the one asked.
void TfrmMainGui::OpenPanelPath(TPanelSlot *Panel, const QString &Path, const char *MissingText)
{
    // The panel moves first, so FPath() below names the folder it really ended up in.
    Panel->ChangePath(Path);
    // Only an absolute path can be checked on disk; any other text is left to the panel without a
    // message.
    if (!QDir::isAbsolutePath(Path) || platform::PathExists(Path))
        return;
    // Both values go into one arg call, so a "%1" or "%2" that happens to be part of the path is
    // not replaced in turn.
    const QString text = foundation::LangConst(MissingText).arg(Path, Panel->FPath());
    LogEvent(QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat) + QLatin1String(" - ") + text);
    statusBar()->showMessage(text);
}

// With bUpdate false the panel gets its whole stored state at the start; with true, after options
// were applied, its column order, widths and tree stay as the user has them now. Style is a
// reference, so a corrected value also replaces the setting.
void TfrmMainGui::ApplyPaneSettings(TPanelSlot *Panel, bool bUpdate, int &Style, bool ThumbFlowVisible,
                                    const QString &ColOrder, const QList<int> &ColumnsWidth, bool TreeVisible,
                                    int TreeWidth)
{
    // Both sides get the range check: a damaged file must not set a view
    // mode that does not exist.
    if (Style < vmReport || Style > vmThumbs)
        Style = vmReport;
    // Widths nobody changed yet are fitted to this screen and locale.
    const bool defaultWidths = ColumnsWidth == foundation::DefaultColumnsWidths();
    if (!bUpdate) {
        // Each character is the column shown at that position: "0213" puts column 2 at position 1
        // and column 1 at position 2. A character that is not a digit leaves the position's own
        // column, and a short text leaves the remaining positions untouched.
        for (int column = 0; column < PanelColumnCount; ++column) {
            if (column < ColOrder.size()) {
                const QChar digit = ColOrder.at(column);
                Panel->SetColumnOrdering(column, digit.isDigit() ? digit.digitValue() : column);
            }
            if (column < ColumnsWidth.size() && !defaultWidths)
                Panel->SetDefaultColumnSize(column, ColumnsWidth.at(column));
        }
        Panel->SetTreePane(TreeVisible, TreeWidth);
    }
    // Applying the options runs the side's view command; Thumb Flow, once
    // shown, is kept as it is. A stored one shows with the window, once the
    // panel has its height for the strip.
    if (!bUpdate && ThumbFlowVisible) {
        // Remembered until showEvent. SetUserSettings also looks at this list, so a strip that was
        // never shown because the window stayed hidden is not stored as closed.
        FThumbFlowsAtShow.append(Panel);
        Panel->SetViewMode(vmReport);
    } else if (ThumbFlowVisible) {
        // Only opened when missing, so applying options does not rebuild a strip that is already
        // there.
        if (!Panel->ThumbFlowShown())
            ShowPanelThumbFlow(Panel);
    } else if (bUpdate) {
        SetPanelViewMode(Panel, TLVViewMode(Style));
    } else {
        Panel->SetViewMode(TLVViewMode(Style));
    }
    Panel->SetFormatSizeSetting(foundation::FormatSize);
    if (!bUpdate && defaultWidths)
        Panel->FitDefaultColumnSizes();
}

void TfrmMainGui::GetUserSettings(bool bUpdate)
{
    using namespace foundation;
    ApplyPaneSettings(Frame21, bUpdate, StyleLV1, ThumbFlowLV1Visible, ColOrderLV1, ColumnsWidthLV1, TreeVisibleLV1,
                      TreeWidthLV1);
    ApplyPaneSettings(Frame22, bUpdate, StyleLV2, ThumbFlowLV2Visible, ColOrderLV2, ColumnsWidthLV2, TreeVisibleLV2,
                      TreeWidthLV2);
    // Sort order, window position and splitter are restored at the start only; repeating this
    // after an options change would undo what the user did in this session.
    if (!bUpdate) {
        Frame21->SortList(SortOnLV1, SortOrderLV1);
        Frame22->SortList(SortOnLV2, SortOrderLV2);
    }
    Action(QStringLiteral("ActShowHideHiddenItems"))->setChecked(ShowHiddenSystem);
    // Setting the check mark does not run the command's handler, so the panels are told directly.
    for (TPanelSlot *panel : {Frame21, Frame22}) {
        panel->SetShowSystemAndHidden(ShowHiddenSystem);
        panel->SetShowGridLines(GridLine);
        CheckSideViewMode(panel);
    }
    if (!bUpdate) {
        // The normal geometry goes first and the maximized state second, so leaving the maximized
        // state returns to the stored rectangle.
        setGeometry(WinLeft, WinTop, WinWidth, WinHeight);
        setWindowState(WinMaximized ? Qt::WindowMaximized : Qt::WindowNoState);
        TntFormResize();
    }
    Action(QStringLiteral("ActCloseToTray"))->setChecked(PutInSysTrayOnClose);
    Action(QStringLiteral("ActSendToTray"))->setChecked(PutInSysTray);
    CheckMainGuiSwitches(*this);
    CheckWindowSwitches(*this);
    FFavorites->TbFavTabsUpdate();
    FAppBar->ApplySettings();
    FMainMenus->ApplySurface();
    ApplyGUIFont();
}

void TfrmMainGui::CollectPaneSettings(const TPanelSlot *Panel, int &Style, QList<int> &ColumnsWidth,
                                      QString &ColOrder, int &SortOn, bool &SortOrder, bool &TreeVisible,
                                      int &TreeWidth) const
{
    // The reverse of ApplyPaneSettings: the results are written through the references straight
    // into the settings globals of one side.
    Style = Panel->GetViewMode() & 0x7F;
    // The list is rebuilt with exactly PanelColumnCount entries, whatever length was loaded.
    ColumnsWidth.clear();
    for (int column = 0; column < PanelColumnCount; ++column)
        ColumnsWidth.append(Panel->GetDefaultColumnSize(column));
    ColOrder = Panel->GetColumnOrderAsString();
    SortOn = Panel->SortColumn();
    SortOrder = Panel->SortAscending();
    TreeVisible = Panel->TreeOpened();
    TreeWidth = Panel->TreeOpenedWidth();
}

void TfrmMainGui::SetUserSettings()
{
    using namespace foundation;
    CollectPaneSettings(Frame21, StyleLV1, ColumnsWidthLV1, ColOrderLV1, SortOnLV1, SortOrderLV1, TreeVisibleLV1,
                        TreeWidthLV1);
    CollectPaneSettings(Frame22, StyleLV2, ColumnsWidthLV2, ColOrderLV2, SortOnLV2, SortOrderLV2, TreeVisibleLV2,
                        TreeWidthLV2);
    ThumbFlowLV1Visible = Frame21->ThumbFlowShown() || FThumbFlowsAtShow.contains(Frame21);
    ThumbFlowLV2Visible = Frame22->ThumbFlowShown() || FThumbFlowsAtShow.contains(Frame22);
    LanguageID = foundation::LanguageManager().CurrentLanguageID();
    CentralToolBarVisible = Action(QStringLiteral("ActShowHideCentreBar"))->isChecked();
    // LastTheme is the user's choice, set when one is made: a stored skin
    // that was not found stays stored rather than the one shown instead.
    RememberPlacement();
    // Empty when the window never got a real placement; the values that were loaded are then kept.
    if (FRestoredPlacement) {
        WinLeft = FRestoredPlacement->left();
        WinTop = FRestoredPlacement->top();
        WinWidth = FRestoredPlacement->width();
        WinHeight = FRestoredPlacement->height();
        WinMaximized = FPlacementMaximized;
    }
    // Takes the proportion from the splitter as it stands, in case it changed without the user
    // dragging it.
    Splitter1Moved();
}

void TfrmMainGui::RememberPlacement()
{
    // Without a native window the geometry is only Qt's initial value and says nothing about where
    // the user had the window.
    if (!testAttribute(Qt::WA_WState_Created))
        return;
    // A maximized or minimized window reports the rectangle it would return to; storing its
    // present one would lose the normal size.
    const QRect normal = isMaximized() || isMinimized() ? normalGeometry() : geometry();
    if (!normal.isValid())
        return;
    FRestoredPlacement = normal;
    FPlacementMaximized = isMaximized();
}

void TfrmMainGui::ApplyGUIFont()
{
    // A missing name or a size of zero or less means no choice was made, and the application's
    // font stays.
    if (foundation::GUIFont.isEmpty() || foundation::GUIFontSize <= 0)
        return;
    setFont(QFont(foundation::GUIFont, foundation::GUIFontSize));
}

void TfrmMainGui::TntFormResize()
{
    const QList<int> sizes = SpTBXMainPanel->sizes();
    if (sizes.size() != 2)
        return;
    const int total = sizes[0] + sizes[1];
    // With a total of 1001 and 33 percent the left side gets 330, the fraction being cut off. The
    // right side takes the remaining 671, so the sum matches the width exactly.
    const int left = total * foundation::SplitterPercent / 100;
    SpTBXMainPanel->setSizes({left, total - left});
}

void TfrmMainGui::Splitter1Moved()
{
    const QList<int> sizes = SpTBXMainPanel->sizes();
    // Not laid out yet (or minimised): keep the proportion there is.
    if (sizes.size() != 2 || sizes[0] + sizes[1] <= 0)
        return;
    // Rounded, so that the proportion does not shrink a little at every start.
    foundation::SplitterPercent = qRound(sizes[0] * 100.0 / (sizes[0] + sizes[1]));
}

// Under X11 a shortcut that names the numeric pad never matches: the key
// map offers the pressed key without its pad flag. The pad's keys are
// matched here, on the key press the focused widget would get.
bool TfrmMainGui::TriggerNumericPadShortcut(QObject *Watched, QEvent *Event)
{
    // Key presses in other windows, such as dialogs, pass through untouched, since the filter is
    // installed on the whole application.
    if (Event->type() != QEvent::KeyPress || !Watched->isWidgetType()
        || static_cast<QWidget *>(Watched)->window() != this)
        return false;
    const auto *key = static_cast<QKeyEvent *>(Event);
    if (!(key->modifiers() & Qt::KeypadModifier))
        return false;
    // The combination includes the keypad flag, so the plus of the main keyboard does not match.
    // While the panel shortcuts are cleared no action holds this sequence, and the key reaches the
    // edit box.
    const QKeySequence pressed(key->keyCombination());
    for (QAction *action : findChildren<QAction *>()) {
        if (action->isEnabled() && action->shortcuts().contains(pressed)) {
            action->trigger();
            return true;
        }
    }
    return false;
}

bool TfrmMainGui::eventFilter(QObject *Watched, QEvent *Event)
{
    // When the window changes width the splitter would share the difference in its own way; this
    // puts the stored percentage back.
    if (Watched == SpTBXMainPanel && Event->type() == QEvent::Resize)
        TntFormResize();
    // True ends the event here, so the focused list does not also act on the key.
    if (TriggerNumericPadShortcut(Watched, Event))
        return true;
    // The hint of a control under the mouse, on one line, is the status
    // text; the info tip gives way to it.
    if (Event->type() == QEvent::Enter && Watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(Watched);
        // Widgets without a hint leave the last status text standing, and those of other windows
        // do not write into this status bar.
        if (!widget->toolTip().isEmpty() && widget->window() == this) {
            if (panels::InfoTipWindowExists())
                panels::InfoTipWindow().HideHint();
            // toolTip() returns a copy, so the widget's own hint keeps its lines. Removing the
            // carriage returns first turns a Windows line end into one blank instead of two.
            statusBar()->showMessage(widget->toolTip().remove(u'\r').replace(u'\n', u' '));
        }
    }
    return QMainWindow::eventFilter(Watched, Event);
}

void TfrmMainGui::FillLanguagesMenu()
{
    QMLanguages->clear();
    const QList<foundation::TLanguageEntry> &languages = foundation::LanguageManager().Languages();
    // Starts at 1: the first entry of the language list is not offered in the menu.
    for (qsizetype i = 1; i < languages.size(); ++i) {
        const int id = languages[i].LangID;
        QAction *item = QMLanguages->addAction(languages[i].Name, this,
                                               [id] { foundation::LanguageManager().SetCurrentLanguageID(id); });
        item->setData(id);
        item->setCheckable(true);
    }
    CheckLanguageItems();
}

void TfrmMainGui::CheckLanguageItems()
{
    const int current = foundation::LanguageManager().CurrentLanguageID();
    // An entry with a negative ID is never marked, even if the current ID has the same value.
    for (QAction *item : QMLanguages->actions())
        item->setChecked(item->data().toInt() >= 0 && item->data().toInt() == current);
}

void TfrmMainGui::DKLCLanguageChanged()
{
    // The window's texts come first, then the writing direction, then the panels and the running
    // viewers, so all of them follow the same language.
    ApplyLanguageTexts();
    QApplication::setLayoutDirection(foundation::IsRightToLeftLanguage(foundation::LanguageManager().CurrentLanguageID()) ? Qt::RightToLeft
                                                                                                : Qt::LeftToRight);
    // The panels hold texts of their own that ApplyLanguageTexts does not reach.
    for (TPanelSlot *panel : {Frame21, Frame22})
        if (panels::TFrame2 *frame = FrameOf(panel))
            frame->DKLCLanguageChanged();
    GetListerManager().UpdateLang(foundation::LanguageManager().CurrentLanguageID());
    UpdateTitle();
    WriteLanguageIDNow();
}

void TfrmMainGui::WriteLanguageIDNow()
{
    // Writes this one value at once instead of waiting for SaveSession, so the choice is kept even
    // if the session does not end normally. A write failure is only logged; the language has
    // already changed.
    foundation::LanguageID = foundation::LanguageManager().CurrentLanguageID();
    try {
        foundation::TIniFile(foundation::IniFilePath)
            .WriteString(QStringLiteral("General"), QStringLiteral("LanguageID"),
                         QString::number(foundation::LanguageID));
    } catch (const std::exception &error) {
        LogEvent(QString::fromUtf8(error.what()));
    }
}

void TfrmMainGui::UpdateTitle()
{
    QString title = QStringLiteral("Quillenmark ");
    // The title is put together from parts, a portable copy giving "Quillenmark (", the language's
    // word for it, ") " and then the version read from the program file.
    if (foundation::IsPortable)
        title += u'(' + foundation::LangConst("QMPortable") + QLatin1String(") ");
    title += foundation::TCEVersionInfo(QCoreApplication::applicationFilePath()).ProductVersion();
    if (foundation::IsUserAdmin())
        title += QLatin1String(" (Admin instance)");
    setWindowTitle(title);
}

TPanelSlot *TfrmMainGui::GetOppositePanel()
{
    // Asking for the opposite panel also settles the focused one: with none recorded, the left
    // panel is taken and remembered.
    if (!FrmLVFocused)
        FrmLVFocused = Frame21;
    // Tests the tab control rather than the panel itself, so a search panel opened on the left
    // also counts as left.
    const bool focusOnLeft = PCLeft->isAncestorOf(FrmLVFocused);
    QTabWidget *opposite = focusOnLeft ? PcRight : PCLeft;
    const QWidget *sheet = opposite->currentWidget();
    // When the other side shows its search tab, named for example "PcRight_QMSearch", that tab's
    // panel is the opposite one and not the folder panel hidden behind it.
    if (sheet && sheet->objectName() == opposite->objectName() + QLatin1String("_QMSearch"))
        return sheet->findChild<TPanelSlot *>();
    return focusOnLeft ? Frame22 : Frame21;
}

void TfrmMainGui::ApplyPanelNotification(TPanelSlot *Sender, TPropertyChanged Kind, bool Value)
{
    switch (Kind) {
    case pcFrame2Focused:
        // False means an edit box of the panel needs the keys: Delete or Backspace must then edit
        // text and not act on files.
        Value ? EnablePanelShortcuts() : DisablePanelShortcuts();
        break;
    case pcFileOperation:
        // The other way round from the case above: here true announces that an operation runs, and
        // the shortcuts are withdrawn until it ends.
        Value ? DisablePanelShortcuts() : EnablePanelShortcuts();
        break;
    case pcBeginDrag:
    case pcEndDrag:
        // Both panels are told, since the one that did not start the drag may be where it is
        // dropped.
        Frame21->SetDragDropFromThisApp(Kind == pcBeginDrag);
        Frame22->SetDragDropFromThisApp(Kind == pcBeginDrag);
        break;
    case pcBackWard:
    case pcForward:
        // Search panels have no backward and forward commands on the toolbars, so their
        // notifications are ignored.
        if (Sender == Frame21 || Sender == Frame22) {
            const QString name = QLatin1String(Kind == pcBackWard ? "ActBackward" : "ActForward");
            if (QAction *step = Action(name + (Sender == Frame21 ? u'L' : u'R')))
                step->setEnabled(Value);
            // The focused panel's commands copy the state of the side's commands, so they are
            // updated after the side's.
            UpdateFocusedSideCommands();
        }
        break;
    case pcViewStyleWithThumb:
        if (Sender == Frame21 || Sender == Frame22)
            CheckSideViewMode(Sender);
        if (FMainMenus)
            FMainMenus->BindCommandsToFocusedPanel();
        break;
    case pcPathChanged:
        for (TPanelSlot *panel : {Frame21, Frame22}) {
            // The desktop is the empty item list and has nothing above it, so "up" and "root" are
            // switched off there.
            const bool atDesktop = platform::ILIsEmpty(panel->GetFullPIDL());
            const QChar side = panel == Frame21 ? u'L' : u'R';
            for (const char *name : {"ActGotoRoot", "ActGoUpDir"})
                if (QAction *action = Action(QLatin1String(name) + side))
                    action->setEnabled(!atDesktop);
        }
        UpdateItemCommands(Sender);
        break;
    case pcQueryQuickView:
        RunAction("ActQuickView");
        break;
    case pcBeforeRename:
    case pcBeforeDelete:
        // Sent before the operation starts, so a viewer no longer holds the file when it is
        // renamed or deleted.
        ReleaseFilesOfViewers(Sender, Kind == pcBeforeDelete);
        break;
    case pcRenamedNode: {
        TPanelSlot *other = Sender == Frame21 ? Frame22 : Frame21;
        // Only a panel showing the same folder has an outdated name in its list. The focus is then
        // given back to the panel where the rename took place.
        if (platform::ILIsEqual(Sender->GetFullPIDL(), other->GetFullPIDL())) {
            other->tbToolRefreshClick(true);
            Sender->FocusList();
        }
        break;
    }
    default:
        break;
    }
}

void TfrmMainGui::EnablePanelShortcuts()
{
    for (const TPanelShortcut &shortcut : PanelShortcuts())
        if (QAction *action = Action(QLatin1String(shortcut.Action)))
            action->setShortcuts(shortcut.Keys);
    for (const TCommandShortcut &shortcut : MainGuiCommandShortcuts()) {
        // The main key goes first, because menus display the first shortcut of an action.
        QList<QKeySequence> keys{shortcut.Keys};
        if (!shortcut.SecondaryKeys.isEmpty())
            keys.append(shortcut.SecondaryKeys);
        Action(QLatin1String(shortcut.Action))->setShortcuts(keys);
    }
}

void TfrmMainGui::DisablePanelShortcuts()
{
    // Only the keys in the two tables are cleared. Commands with keys of their own, such as Exit
    // and the viewer commands, keep them while text is edited.
    for (const TPanelShortcut &shortcut : PanelShortcuts())
        if (QAction *action = Action(QLatin1String(shortcut.Action)))
            action->setShortcuts({});
    for (const TCommandShortcut &shortcut : MainGuiCommandShortcuts())
        Action(QLatin1String(shortcut.Action))->setShortcuts({});
}

TPanelSlot *TfrmMainGui::PanelHolding(QWidget *Widget) const
{
    // The folder panels are tried before those of the search tabs. A null widget, meaning no
    // focus, belongs to no panel and gives null.
    for (TPanelSlot *panel : {Frame21, Frame22})
        if (Widget && (Widget == panel || panel->isAncestorOf(Widget)))
            return panel;
    for (TPanelSlot *panel : FSearchTabs->Panels())
        if (Widget && (Widget == panel || panel->isAncestorOf(Widget)))
            return panel;
    return nullptr;
}

void TfrmMainGui::SetFocusedPanel(TPanelSlot *Panel)
{
    // Changes only which panel commands work on; the keyboard focus is not moved and FrameEnter is
    // not called.
    FrmLVFocused = Panel;
    UpdateFocusedSideCommands();
}

// Tab goes from one panel's list to the other's; the tab bars and the
// panels' buttons are for the mouse. A part of a panel hidden while it has
// the focus leaves it to that panel's list; from outside the panels the
// focus goes back to the panel that had it last.
bool TfrmMainGui::focusNextPrevChild(bool)
{
    QWidget *focused = QApplication::focusWidget();
    TPanelSlot *holding = PanelHolding(focused);
    TPanelSlot *target = FrmLVFocused ? FrmLVFocused : Frame21;
    // From a visible part of the left panel the target is the right one, from anywhere else in a
    // panel the left one. The direction of the key plays no part, as Tab and Shift+Tab do the same
    // between two lists.
    if (holding)
        target = !focused->isVisible() ? holding : holding == Frame21 ? Frame22 : Frame21;
    target->FocusList();
    // Tells Qt that the move is done, so its own tab order is not used.
    return true;
}

void TfrmMainGui::PanelFocusChanged(QWidget *Old, QWidget *Now)
{
    TPanelSlot *left = PanelHolding(Old);
    TPanelSlot *entered = PanelHolding(Now);
    // Moving between parts of one panel is no change, nor is moving between two places outside the
    // panels.
    if (left == entered)
        return;
    // Exit comes before enter: PanelExited records the old panel in FrmLVFocused, and PanelEntered
    // must have the last word. When the focus leaves for a menu, the old panel stays recorded and
    // the menu's commands still work on it.
    if (left)
        PanelExited(left);
    if (entered)
        PanelEntered(entered);
}

void TfrmMainGui::PanelEntered(TPanelSlot *Panel)
{
    // Has to be set first: UpdateItemCommands returns at once for a panel that is not the focused
    // one.
    FrmLVFocused = Panel;
    Panel->FrameEnter();
    UpdateFocusedSideCommands();
    UpdateItemCommands(Panel);
    if (FMainMenus)
        FMainMenus->BindCommandsToFocusedPanel();
}

// The commands of the focused side are offered as that side allows: back
// and forward as its history, "Open in opposite pane" from it only.
void TfrmMainGui::UpdateFocusedSideCommands()
{
    const bool right = FrmLVFocused == Frame22;
    for (const char *name : {"ActBackward", "ActForward"})
        if (QAction *side = Action(QLatin1String(name) + (right ? u'R' : u'L')))
            Action(QLatin1String(name))->setEnabled(side->isEnabled());
    // With a search panel focused, or none, both of these commands are off.
    Action(QStringLiteral("ActOpenInOppositePaneL"))->setEnabled(FrmLVFocused == Frame21);
    Action(QStringLiteral("ActOpenInOppositePaneR"))->setEnabled(right);
}

void TfrmMainGui::PanelExited(TPanelSlot *Panel)
{
    Panel->FrameExit();
    // Kept on purpose rather than cleared, so that commands and later focus changes can return to
    // the panel last used.
    FrmLVFocused = Panel;
}

void TfrmMainGui::QueryRefreshBothLists()
{
    {
        // The inner block ends the wait cursor before the focus is set.
        const TWaitCursor wait;
        Frame21->tbToolRefreshClick(false);
        Frame22->tbToolRefreshClick(false);
        for (TPanelSlot *panel : FSearchTabs->Panels())
            panel->tbToolRefreshClick(false);
    }
    if (FrmLVFocused)
        FrmLVFocused->FocusList();
}

quint32 TfrmMainGui::WndProc(const TWindowMessage &Message)
{
    quint32 result = 0;
    // The window shows by itself once it is built.
    if (!FConstructed && Message.Msg == SingleInstObject()->EnsureRestoreMsg())
        return 1;
    // HandleMessages writes result only for the caller's use when it returns true; otherwise the
    // message is looked at further below.
    if (SingleInstObject()->HandleMessages(Message, result))
        return result;
    // A request to bring both lists up to date. Before the window is built it is dropped, as the
    // panels may not exist yet.
    if (Message.Msg == WM_USER + 1 && FConstructed) {
        Frame21->RefreshListIfChangeInFolder();
        Frame22->RefreshListIfChangeInFolder();
    }
    return 0;
}

void TfrmMainGui::AppEventsActivate()
{
    // Activation is acted on only if this window itself is the active one and no operation is in
    // progress. RefreshOnActivate is false during the start, when the lists are being filled
    // anyway, and again during the teardown.
    if (!isActiveWindow() || FileOpProgressCount != 0 || !RefreshOnActivate)
        return;
    Frame21->RefreshListIfChangeInFolder();
    Frame22->RefreshListIfChangeInFolder();
    if (FrmLVFocused)
        FrmLVFocused->FocusList();
}

// Leaving the application ends a name being edited in either panel, as a
// click elsewhere would.
void TfrmMainGui::ApplicationEvents1Deactivate()
{
    for (TPanelSlot *panel : {Frame21, Frame22})
        if (panels::TFrame2 *frame = FrameOf(panel))
            frame->frmLVSyncsManager1->EditStop();
}

// The media keys reach the viewer of the preview shown, left first; with
// both sides on their panels they are ignored.
bool TfrmMainGui::ForwardMediaKey(QKeyEvent *Event)
{
    static const QList<int> mediaKeys = {Qt::Key_MediaNext,  Qt::Key_MediaPrevious, Qt::Key_MediaStop,
                                         Qt::Key_MediaTogglePlayPause, Qt::Key_MediaPlay, Qt::Key_MediaPause};
    if (!mediaKeys.contains(Event->key()))
        return false;
    // Sheet 1 is the preview on either side; the left one wins if both are shown.
    QWidget *sheet = PCLeft->currentIndex() == 1 ? FQuickView->VisualSheet(true)
                     : PcRight->currentIndex() == 1 ? FQuickView->VisualSheet(false)
                                                    : nullptr;
    if (TPreviewViewer *preview = FQuickView->PreviewIn(sheet)) {
        // A copy is sent, so the viewer's accepting or ignoring it does not alter the event Qt is
        // still delivering here.
        QKeyEvent copy(Event->type(), Event->key(), Event->modifiers(), Event->text(), Event->isAutoRepeat());
        QCoreApplication::sendEvent(preview, &copy);
    }
    // A media key counts as handled even without a preview, so it is not passed on to the main
    // window.
    return true;
}

void TfrmMainGui::keyPressEvent(QKeyEvent *Event)
{
    if (!ForwardMediaKey(Event))
        QMainWindow::keyPressEvent(Event);
}

void TfrmMainGui::AppEventsIdle()
{
    // Acts once; bPopulatedShellNew is the mark that it has been done.
    if (bPopulatedShellNew)
        return;
    RefreshOnActivate = true;
    bPopulatedShellNew = true;
}

void TfrmMainGui::LogEvent(const QString &Entry)
{
    // An empty document still has one block, so it is counted as 0 here. With 1000 lines the next
    // entry is still appended, with 1001 the log starts afresh with that entry. Each line of a
    // longer entry counts.
    const int lines = Memo1->document()->isEmpty() ? 0 : Memo1->document()->blockCount();
    if (lines > MaxEventsLogLines)
        Memo1->clear();
    Memo1->appendPlainText(Entry);
}

void TfrmMainGui::AppEventsException(const QString &Message, const QString &ClassName)
{
    // While the application shuts down the log widget may already be going, so the message is
    // dropped.
    if (QCoreApplication::closingDown())
        return;
    LogEvent(QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat) + QLatin1String(" - ")
             + foundation::LangConst("QMUnexpectedError") + u'\n' + Message + u'\n' + ClassName + u'\n' + QString(80, u'-'));
}

void TfrmMainGui::EndSession()
{
    // Makes closeEvent skip the tray, even when "Close to tray" is checked.
    FSessionEnding = true;
    // A window hidden in the tray is not the last visible one any more, so
    // its close alone would not end the program.
    if (close())
        QCoreApplication::quit();
}

// A replaceable function instead of a direct call, so HideToTray can be run with a different
// answer; by default Qt is asked each time.
std::function<bool()> TfrmMainGui::SystemTrayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };

// Returns false without touching the window when there is no tray, and closeEvent then goes on to
// close it.
bool TfrmMainGui::HideToTray()
{
    // Without a tray there would be no way back to a hidden window.
    if (!SystemTrayAvailable())
        return false;
    hide();
    TrayIcon1->show();
    return true;
}

void TfrmMainGui::OuvrirQuillenmark2Click()
{
    TrayIcon1->hide();
    // show() alone would bring a minimized window back still minimized, which is the state it is
    // in after being sent to the tray by minimizing.
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

void TfrmMainGui::ExitApplicationClick()
{
    EndSession();
}

void TfrmMainGui::closeEvent(QCloseEvent *Event)
{
    // Closing from the window's menu while another window of the program
    // is in front closes that one first, as it would have been.
    QWidget *active = QApplication::activeWindow();
    // spontaneous() is true for a close that came from the window system; a close() called by the
    // program does not close the other window.
    if (active && active != this && Event->spontaneous())
        active->close();
    // HideToTray stands last because it really hides the window: it must run only when the other
    // two conditions call for it. Ignoring the event keeps the window alive.
    if (Action(QStringLiteral("ActCloseToTray"))->isChecked() && !FSessionEnding && HideToTray()) {
        Event->ignore();
        return;
    }
    // Taken while the window still has its place on the screen, for SetUserSettings to use when
    // the session is saved.
    RememberPlacement();
    Event->accept();
}

// The keyboard starts in a list, the last focused panel's or the left one,
// so the keys work without a click first.
void TfrmMainGui::showEvent(QShowEvent *Event)
{
    QMainWindow::showEvent(Event);
    // The list is emptied as it is taken, so showing the window again from the tray does not
    // reopen a strip the user has closed.
    for (TPanelSlot *panel : std::exchange(FThumbFlowsAtShow, {}))
        if (!panel->ThumbFlowShown())
            ShowPanelThumbFlow(panel);
    // A spontaneous event comes from the window system, for example on restoring, and must not
    // move the focus; nor is it moved if it is already in a panel.
    if (Event->spontaneous() || PanelHolding(QApplication::focusWidget()))
        return;
    (FrmLVFocused ? FrmLVFocused : Frame21)->FocusList();
}

void TfrmMainGui::changeEvent(QEvent *Event)
{
    QMainWindow::changeEvent(Event);
    // Hiding waits for the next turn of the event loop, so the state change is finished first.
    // Without a tray HideToTray does nothing and the window simply stays minimized.
    if (Event->type() == QEvent::WindowStateChange && isMinimized() && foundation::PutInSysTray)
        QTimer::singleShot(0, this, &TfrmMainGui::HideToTray);
}

} // namespace shell
