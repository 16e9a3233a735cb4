#pragma once

#include "shell/uPanelSlot.h"
#include "shell/uSingleInst.h"
#include "shell/uSplash.h"

#include <QList>
#include <QMainWindow>
#include <QRect>
#include <QStringList>

#include <functional>
#include <optional>

class QAction;
class QMenu;
class QPlainTextEdit;
class QSplitter;
class QSystemTrayIcon;
class QTabWidget;
class QToolBar;

namespace shell {

class TAppBarView;
class TFavoritesBar;
class TMainMenus;
class TQuickView;
class TSearchTabs;

// Running progress windows of file operations; while one is open, coming
// back to the application refreshes no panel.
extern int FileOpProgressCount;

// The panel paths a command line asks for: "-QMLeft <path>" and
// "-QMRight <path>" (switches in any letter case), at most two pairs, the
// first argument a switch; a later pair for the same side wins.
struct TPanelPaths {
    QString Left;
    QString Right;
};
TPanelPaths PanelPathsFromArguments(const QStringList &Params);

// The main window: two panel frames side by side, each on the exploration
// sheet of its side's tab control, the events log on the right side, the
// back, forward and history commands of each side with their menus, the
// languages menu, the tray icon, and the window's share of the settings:
// loaded while it is built, saved when it is destroyed.
class TfrmMainGui : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmMainGui(QWidget *Parent = nullptr);
    // Only the start: the rest of the window is built by running
    // ConstructionSteps, one per turn of the event loop (see
    // TStartUpRunner); the plain constructor runs them all at once.
    enum TDeferConstruction { DeferConstruction };
    TfrmMainGui(TDeferConstruction, QWidget *Parent = nullptr);
    ~TfrmMainGui() override;

    QList<TStartUpStep> ConstructionSteps();
    // All construction steps have run.
    bool IsConstructed() const { return FConstructed; }

    // Copies the option globals into the panels and the window; bUpdate is
    // true when the options dialog applies, false while the window is built.
    void GetUserSettings(bool bUpdate);
    // Copies the window's and the panels' state back into the globals.
    void SetUserSettings();
    void UpdateTitle();
    void QueryRefreshBothLists();
    // Sends the panels to the "-QMLeft"/"-QMRight" paths of a command line
    // (program first), as a second start hands it over.
    void OpenCommandLinePaths(const QString &CommandLine);
    void OpenPanelPaths(const TPanelPaths &Paths);
    // The start folders are read in the background, so the window shows
    // before a large folder is read: true until both lists are filled.
    bool PanelsFilling() const;

    // The panel on the other side's active sheet; the focused one is the
    // left panel while no panel had the focus yet.
    TPanelSlot *GetOppositePanel();
    TPanelSlot *FocusedPanel() const { return FrmLVFocused; }
    // The panel the window's commands go to from now on.
    void SetFocusedPanel(TPanelSlot *Panel);
    TSearchTabs *SearchTabs() const { return FSearchTabs; }
    void ApplyPanelNotification(TPanelSlot *Sender, TPropertyChanged Kind, bool Value);

    // A message from another process (single-instance hand-over, refresh
    // requests); offered to the single-instance object first.
    quint32 WndProc(const TWindowMessage &Message);
    // Writes the dated entry of an unexpected exception to the events log.
    void AppEventsException(const QString &Message, const QString &ClassName);
    // The session ends (logout, SIGTERM, the Exit command): the window
    // closes for real, even when closing is set to send it to the tray.
    void EndSession();
    // Saves the panels' folders, the favourites, the launcher bar, the
    // toolbars and the settings; once, whichever of quitting and the
    // window's end comes first.
    void SaveSession();
    bool HideToTray();
    // Whether the desktop shows tray icons; replaceable where no tray can run.
    static std::function<bool()> SystemTrayAvailable;
    void OuvrirQuillenmark2Click();
    void ExitApplicationClick();

    QAction *Action(const QString &Name) const;
    // A command of the window's action list, named as its settings and
    // language texts know it.
    QAction *NewAction(const QString &Name, const std::function<void()> &Handler);
    TQuickView *QuickView() const { return FQuickView; }
    TFavoritesBar *Favorites() const { return FFavorites; }
    TAppBarView *AppBar() const { return FAppBar; }
    TMainMenus *MainMenus() const { return FMainMenus; }
    // False when the settings file exists but could not be read: it is
    // then never overwritten.
    bool SettingsLoaded() const { return FSettingsLoaded; }
    QMenu *LanguagesMenu() const { return QMLanguages; }
    // Appends an entry to the "Events Log" tab (cleared when it grows past
    // its line limit).
    void LogEvent(const QString &Entry);

    TPanelSlot *Frame21 = nullptr;
    TPanelSlot *Frame22 = nullptr;
    QTabWidget *PCLeft = nullptr;
    QTabWidget *PcRight = nullptr;
    QSplitter *SpTBXMainPanel = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    bool RefreshOnActivate = false;

Q_SIGNALS:
    // Both panels' lists are filled after a background read.
    void PanelsFilled();

protected:
    void closeEvent(QCloseEvent *Event) override;
    void showEvent(QShowEvent *Event) override;
    bool focusNextPrevChild(bool Next) override;
    void changeEvent(QEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    friend class TSearchTabs;

    bool TriggerNumericPadShortcut(QObject *Watched, QEvent *Event);
    void CreateSides();
    void ConnectPanelRequests(TPanelSlot *Panel, TPanelSlot *Opposite);
    void RunAction(const char *Name);
    void UpdateItemCommands(TPanelSlot *Panel);
    void UpdateFocusedSideCommands();
    // The viewers let go of the files about to be renamed or deleted.
    void ReleaseFilesOfViewers(TPanelSlot *Panel, bool SelectionToo);
    void CreateActionsAndMenus();
    void CreateViewCommands();
    void CreateViewerCommands(QMenu *Menu);
    void FillViewerProcessMenu();
    void SetPanelViewMode(TPanelSlot *Panel, TLVViewMode Mode);
    void ShowPanelThumbFlow(TPanelSlot *Panel);
    void CheckSideViewMode(TPanelSlot *Panel);
    void CheckFocusedViewMode();
    void CreateHistoryCommands(TPanelSlot *Panel, QChar Side);
    QMenu *NewHistoryMenu(const QString &Name, TPanelSlot *Panel, panels::THistoryMenuKind Kind);
    void FillPanelHistoryMenu(QMenu *Menu, TPanelSlot *Panel, panels::THistoryMenuKind Kind);
    void PopUpPanelHistory(TPanelSlot *Panel, QMenu *Menu);
    void RunFocusedSideAction(const QString &Name);
    void PanelsIdle();
    void CreateTrayIcon();
    void ConstructWidgets();
    void ConstructSettings();
    void ConstructPanels();
    void ConstructEvents();
    // A second start's command line; one that comes while the window is
    // built waits until its panels have their start folders.
    void TakeCommandLine(const QString &CommandLine);
    void LoadUserSettings();
    // Once at start: the stored skin is not there, another shows.
    void ReportMissingSkin();
    void FormDestroy();
    void DisconnectFromSenders();
    void OpenStartFolder(TPanelSlot *Panel, int AllWaysSameDir, const QByteArray &Chemin, const QString &AllWaysDir);
    void OpenPanelPath(TPanelSlot *Panel, const QString &Path, const char *MissingText);
    void ApplyPaneSettings(TPanelSlot *Panel, bool bUpdate, int &Style, bool ThumbFlowVisible, const QString &ColOrder,
                           const QList<int> &ColumnsWidth, bool TreeVisible, int TreeWidth);
    void CollectPaneSettings(const TPanelSlot *Panel, int &Style, QList<int> &ColumnsWidth, QString &ColOrder,
                             int &SortOn, bool &SortOrder, bool &TreeVisible, int &TreeWidth) const;
    void RememberPlacement();
    void ApplyGUIFont();
    void TntFormResize();
    void Splitter1Moved();
    void FillLanguagesMenu();
    void CheckLanguageItems();
    void DKLCLanguageChanged();
    void ApplyLanguageTexts();
    void WriteLanguageIDNow();
    void PanelFocusChanged(QWidget *Old, QWidget *Now);
    TPanelSlot *PanelHolding(QWidget *Widget) const;
    void PanelEntered(TPanelSlot *Panel);
    void PanelExited(TPanelSlot *Panel);
    void EnablePanelShortcuts();
    void DisablePanelShortcuts();
    void AppEventsActivate();
    void AppEventsIdle();
    void ApplicationEvents1Deactivate();
    bool ForwardMediaKey(QKeyEvent *Event);
    QString FormText(const char *Key, const char *Default) const;

    bool bPopulatedShellNew = false;
    bool FConstructed = false;
    QStringList FPendingCommandLines;
    TPanelSlot *FrmLVFocused = nullptr;
    bool FSessionEnding = false;
    bool FSessionSaved = false;
    // A settings file that exists but could not be read is not overwritten
    // with defaults at close.
    bool FSettingsLoaded = false;
    // The window's restored rectangle and maximised state, read while its
    // native window exists: closing through the window manager destroys
    // that before this window is destroyed and the settings are saved.
    std::optional<QRect> FRestoredPlacement;
    bool FPlacementMaximized = false;
    // The panels whose stored Thumb Flow shows once the window does.
    QList<TPanelSlot *> FThumbFlowsAtShow;
    QList<QAction *> AMGeneralActions;
    QMenu *QMLanguages = nullptr;
    QMenu *TBXSubmenuListerList = nullptr;
    QToolBar *TBXTbLeft = nullptr;
    QToolBar *TBXTbRight = nullptr;
    QMenu *PopUpMainWindow = nullptr;
    QSystemTrayIcon *TrayIcon1 = nullptr;
    TQuickView *FQuickView = nullptr;
    TSearchTabs *FSearchTabs = nullptr;
    TFavoritesBar *FFavorites = nullptr;
    TAppBarView *FAppBar = nullptr;
    TMainMenus *FMainMenus = nullptr;
};

} // namespace shell
