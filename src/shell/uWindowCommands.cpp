/*
 * Creates the main window's commands for the focused panel, terminals, network drives, preferences
 * and key help, and puts them into the menus. CreateWindowCommands has to run first: it registers
 * the actions by name, and ApplyWindowCommandTexts and CheckWindowSwitches then look them up by
 * that name to set captions and the theme's tick. The handlers ask for the focused panel when they
 * are triggered, so they follow the user from one panel to the other. Code that may run after a
 * dialog or a wait holds the window in a QPointer and tests it before use.
 */
#include "shell/uWindowCommands.h"


#include "foundation/libMsgDlgFcts.h"
#include "foundation/libShellNew.h"
#include "platform/RawFile.h"
#include "foundation/uSettings.h"
#include "foundation/uSettingsPaths.h"
#include "foundation/uSkinEngine.h"
#include "panels/frmDiskInfos.h"
#include "panels/frmFrame2.h"
#include "panels/frmLVControler.h"
#include "shell/QMOptionsUnit.h"
#include "shell/frmMainGui.h"
#include "shell/uElevatedStart.h"
#include "foundation/uLanguageManager.h"
#include "shell/uMainMenus.h"
#include "shell/uNetDrives.h"
#include "shell/uQMListerManager.h"
#include "shell/uPanelItems.h"
#include "shell/uPanelRequests.h"
#include "shell/uSearchTabs.h"
#include "shell/uToolLaunchers.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QShortcut>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStandardPaths>
#include <QStorageInfo>

#include <algorithm>

namespace shell {

QString TerminalProgram = QStringLiteral("x-terminal-emulator");
QString QMTerminalMissing = QStringLiteral("No terminal could be started: \"%1\" was not found or did not start.");

namespace {

using panels::TFrame2;

// The menus' default position: where the keyboard asks for them.
const QPoint KeyboardPosition(-1, -1);

// Action names with the captions passed along when their texts are looked up; "ActEditPath" is
// asked for as "ActEditPath.Caption". A name added here needs an action of that name before
// ApplyWindowCommandTexts runs, as the action found there is used at once.
const std::pair<const char *, const char *> Captions[] = {
    {"ActShowCtxtMenuDir", "Path context menu"},
    {"ActShowCtxtItem", "Item context menu"},
    {"ActShowTooltip", "Show infotip"},
    {"ActEditPath", "Edit path"},
    {"ActDiskProperties", "Disk properties"},
    {"ActImmersiveTheme", "Immersive Theme"},
    {"actNewInstanceAdmin", "New instance as Admin"},
    {"ActCmdLine", "Show command line"},
    {"ActCmdLineAdmin", "Show command line as Admin"},
    {"ActNetConnect", "Connect drive"},
    {"ActNetDisconnect", "Disconnect drive"},
    {"ActHelp", "Keys"},
    {"ActShowMainMenu", "Menu"},
    {"ActSearchForShellItem", "Search items"},
    {"ActNewShortcut", "New shortcut"},
    {"ActFindFiles", "Find files"},
    {"ActPreferences", "Preferences"},
};

// Keys of the lists themselves, which no command of the window carries.
const std::pair<const char *, const char *> ListKeys[] = {
    {"Enter", "Open the item"},
    {"Backspace", "Parent folder"},
    {"Space", "Folder size, or select the item"},
    {"Insert", "Select the item and go to the next one"},
    {"Tab", "The other panel"},
    {"Shift+F10, Menu", "The item's menu"},
};

// The focused panel's frame; none while it searches when NotInSearch.
TFrame2 *FocusedFrame(const TfrmMainGui &Window, bool NotInSearch)
{
    TFrame2 *frame = FrameOf(Window.FocusedPanel());
    // With NotInSearch, a searching frame counts as no frame, so commands such as path editing or
    // a new shortcut do nothing during a search.
    return frame && !(NotInSearch && frame->SearchMode()) ? frame : nullptr;
}

void ShowInfoTip(TFrame2 *Frame)
{
    const int index = Frame->Controler()->GetFocusedItemIndex();
    // A negative index means that no item has the focus, and no tip is shown.
    if (index >= 0)
        Frame->DisplayItemInfoTip(index, false);
}

// In the focused panel's folder, or the nearest folder above it that exists.
void OpenTerminal(TfrmMainGui &Window)
{
    const TFrame2 *frame = FocusedFrame(Window, false);
    const QString folder = frame ? NearestExistingFolder(frame->Controler()->Path()) : QString();
    const QString program = QStandardPaths::findExecutable(TerminalProgram);
    // An empty program name skips the start, so a terminal that is not found and one that does not
    // start end in the same message.
    if (program.isEmpty() || foundation::StartProgramDetached(program, {}, folder) != foundation::ShellExecuteSucceeded)
        foundation::AppMessageBox(QMTerminalMissing.arg(TerminalProgram), foundation::MB_OK | foundation::MB_ICONERROR);
}

// The same with administrator rights: the terminal starts in the folder
// through "env -C", as the elevation starts programs in a clean state.
void OpenTerminalAsAdmin(TfrmMainGui &Window)
{
    const TFrame2 *frame = FocusedFrame(Window, false);
    const QString folder = frame ? NearestExistingFolder(frame->Controler()->Path()) : QString();
    const QString program = QStandardPaths::findExecutable(TerminalProgram);
    if (program.isEmpty()) {
        foundation::AppMessageBox(QMTerminalMissing.arg(TerminalProgram), foundation::MB_OK | foundation::MB_ICONERROR);
        return;
    }
    QStringList arguments;
    // For the folder /srv/a and the terminal /usr/bin/xterm, env receives "-C /srv/a
    // /usr/bin/xterm": it changes the folder, then runs the terminal. Without a folder it receives
    // the terminal alone.
    if (!folder.isEmpty())
        arguments << QStringLiteral("-C") << folder;
    StartElevated(&Window, QStringLiteral("/usr/bin/env"), arguments << program, program);
}

// A connected network drive opens in the focused panel, or the left one.
void ConnectAndOpen(TfrmMainGui &Window)
{
    // Becomes null when the window is destroyed, so a path that arrives after that is dropped.
    const QPointer<TfrmMainGui> window(&Window);
    ConnectNetDrive(&Window, [window](const QString &Path) {
        if (!window)
            return;
        TPanelSlot *panel = window->FocusedPanel() ? window->FocusedPanel() : window->Frame21;
        panel->ChangePath(Path);
    });
}

void ShowDiskProperties(TfrmMainGui &Window, TFrame2 *Frame)
{
    const QString path = Frame->Controler()->Path();
    const QStorageInfo storage(path);
    // The root path is where the volume is mounted: for /mnt/data/photos on a disk mounted at
    // /mnt/data the dialog gets /mnt/data. A path that belongs to no valid volume shows nothing.
    if (storage.isValid())
        panels::TDiskInfos::ShowFor(&Window, storage.rootPath());
}

// The settings file is written at once, as the skin's other processes read
// it from there.
void SwitchImmersiveTheme(TfrmMainGui &Window, bool Checked)
{
    // The order matters: the flag is set, applied and saved before SkinChanged is emitted, so
    // whoever answers the signal already finds the new state.
    foundation::ImmersiveSkin = Checked;
    foundation::ApplySkinSettings();
    // Before the settings are loaded, the values in memory may not be the stored ones, so nothing
    // is written then.
    if (Window.SettingsLoaded())
        SaveMainSettings();
    Q_EMIT foundation::SkinManager().SkinChanged();
}

// The options dialog, filled with what the window shows now; a change that
// needs a restart ends this window, and the main role starts the new copy.
void ShowPreferences(TfrmMainGui &Window)
{
    const QPointer<TfrmMainGui> window(&Window);
    // The dialog is a child of the window and is destroyed with it if the window goes while exec
    // runs. The pointer is null then and the delete below does nothing; otherwise that delete
    // frees the dialog.
    const QPointer<TQMOptions> dialog = new TQMOptions(&Window);
    // The side letter completes the action's name, so "ActReport" becomes "ActReportL" for the
    // left list. The tuples hold the addresses of the dialog's own fields, which the inner loop
    // fills directly.
    for (const auto &[side, modes, selected] :
         {std::tuple{u'L', &dialog->ListDispLeft, &dialog->SelectedDisplayModeLeft},
          std::tuple{u'R', &dialog->ListDispRight, &dialog->SelectedDisplayModeRight}}) {
        for (const char *name : {"ActReport", "ActReportLarge", "ActIcons", "ActList", "ActThumbs", "ActFlow"}) {
            const QAction *mode = Window.Action(QLatin1String(name) + side);
            // Keys after a tab and the mnemonic's & are taken off: "&Icons\tCtrl+2" is offered as
            // "Icons".
            modes->append(mode->text().section(u'\t', 0, 0).remove(u'&'));
            // The first checked mode becomes the selection; the isEmpty test keeps a later one
            // from replacing it.
            if (mode->isChecked() && selected->isEmpty())
                *selected = modes->last();
        }
    }
    dialog->SetCentralToolBarShown(Window.Action(QStringLiteral("ActShowHideCentreBar"))->isChecked());
    if (TFrame2 *left = FrameOf(Window.Frame21))
        dialog->SetFileColorListFont(left->font());
    for (const char *name : {"ActDisplayAppBarWithBigIcons", "ActFolderTabBottom", "ActLVAutoShowInfotip",
                             "ActLVCheckBoxes", "ActLVRectangleMarquee"})
        dialog->BindAction(QLatin1String(name), Window.Action(QLatin1String(name)));
    dialog->ListViewerModes = ViewerModeNames();
    dialog->CallBackApplySettings = [window] {
        if (window)
            window->GetUserSettings(true);
        // The list manager is not reached through the window, so its spare viewer is renewed
        // whether or not the window still exists.
        GetListerManager().RenewSpareViewer();
    };
    dialog->CallBackRefreshLists = [window] {
        if (window)
            window->QueryRefreshBothLists();
    };
    // The choice is stored by the dialog; the window shows what it says.
    dialog->CallBackSwitchMenuToClassic = dialog->CallBackSwitchMenuToRibbon = [window] {
        if (window && window->MainMenus())
            window->MainMenus()->ApplySurface();
    };
    dialog->exec();
    delete dialog.data();
    // Asked after the dialog is gone, so the session does not end beneath an open dialog.
    if (window && RestartRequested())
        window->EndSession();
}

// Every command that has keys, then the list's own keys; one window, shown
// again when asked again.
void ShowKeysHelp(TfrmMainGui &Window)
{
    // The dialog is built on the first call and found by its object name later. Its rows are
    // filled again on each call, so changed keys and captions show up.
    auto *help = Window.findChild<QDialog *>(QStringLiteral("QMKeysHelp"), Qt::FindDirectChildrenOnly);
    if (!help) {
        help = new QDialog(&Window);
        help->setObjectName(QStringLiteral("QMKeysHelp"));
        help->setWindowTitle(Window.Action(QStringLiteral("ActHelp"))->text().remove(u'&'));
        auto *table = new QTableWidget(help);
        table->setObjectName(QStringLiteral("QMKeysTable"));
        table->setColumnCount(2);
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->verticalHeader()->hide();
        table->horizontalHeader()->setStretchLastSection(true);
        auto *close = new QDialogButtonBox(QDialogButtonBox::Close, help);
        QObject::connect(close, &QDialogButtonBox::rejected, help, &QDialog::close);
        auto *layout = new QVBoxLayout(help);
        layout->addWidget(table);
        layout->addWidget(close);
        help->resize(560, 640);
    }
    QList<std::pair<QString, QString>> rows;
    for (QAction *action : Window.actions()) {
        const QString caption = action->text().section(u'\t', 0, 0).remove(u'&');
        if (caption.isEmpty() || action->shortcuts().isEmpty())
            continue;
        QStringList keys;
        // Empty sequences are left out, as they would leave stray commas; two real ones read like
        // "F5, Ctrl+R".
        for (const QKeySequence &sequence : action->shortcuts())
            if (!sequence.isEmpty())
                keys << KeysText(sequence);
        rows.append({keys.join(QLatin1String(", ")), caption});
    }
    // Sorted before the list's own keys are added, so those stay at the end in their written
    // order. The comparison goes by character code, which puts "Zoom" before "edit".
    std::sort(rows.begin(), rows.end(), [](const auto &A, const auto &B) { return A.second < B.second; });
    for (const auto &[keys, caption] : ListKeys)
        rows.append({QLatin1String(keys), QLatin1String(caption)});
    // Looked up by name because on later calls the table comes from an earlier one.
    auto *table = help->findChild<QTableWidget *>(QStringLiteral("QMKeysTable"));
    table->setRowCount(int(rows.size()));
    table->setHorizontalHeaderLabels({QStringLiteral("Keys"), QStringLiteral("Command")});
    for (int row = 0; row < rows.size(); ++row) {
        // The table owns its items: setting a new one deletes the item left in that cell from the
        // last showing.
        table->setItem(row, 0, new QTableWidgetItem(rows[row].first));
        table->setItem(row, 1, new QTableWidgetItem(rows[row].second));
    }
    table->resizeColumnToContents(0);
    help->show();
    help->raise();
    help->activateWindow();
}

// The menu bar takes the keyboard, its first menu open; hidden behind the
// ribbon, it shows for as long as one of its menus is open.
void ShowMainMenu(TfrmMainGui &Window)
{
    QMenuBar *bar = Window.menuBar();
    // The bar has to be visible before a menu is made active, as a hidden bar has no place to open
    // it.
    bar->show();
    for (QAction *menu : bar->actions()) {
        // Hidden and disabled menus are passed over; when no other is left, the bar is shown with
        // nothing opened.
        if (menu->isVisible() && menu->isEnabled()) {
            bar->setActiveAction(menu);
            return;
        }
    }
}

} // namespace

QString KeysText(const QKeySequence &Keys)
{
    if (Keys.isEmpty())
        return {};
    const QKeyCombination first = Keys[0];
    // Only a single key press with the keypad modifier gets the special text; sequences of several
    // presses keep Qt's own.
    if (Keys.count() != 1 || !(first.keyboardModifiers() & Qt::KeypadModifier))
        return Keys.toString(QKeySequence::NativeText);
    // The keypad modifier is removed and the others stay, so Ctrl with the pad's plus reads "Num
    // Ctrl++".
    const QKeySequence withoutPad((first.keyboardModifiers() & ~Qt::KeypadModifier) | first.key());
    return QStringLiteral("Num ") + withoutPad.toString(QKeySequence::NativeText);
}

QAction *AddNotBuiltYet(TfrmMainGui &Window, const QString &Name, const QString &Tip, const QList<QKeySequence> &Keys)
{
    QAction *action = Window.NewAction(Name, [] {});
    action->setEnabled(false);
    action->setToolTip(Tip);
    action->setStatusTip(Tip);
    const QPointer<TfrmMainGui> window(&Window);
    for (const QKeySequence &keys : Keys) {
        // A disabled action does not answer its keys, so separate shortcuts of the window do. The
        // action itself is given none, which also keeps it out of the list ShowKeysHelp builds
        // from action shortcuts.
        auto *shortcut = new QShortcut(keys, &Window);
        QObject::connect(shortcut, &QShortcut::activated, &Window, [window, Tip] {
            // Without a timeout the tip stays until another message replaces or clears it.
            if (window)
                window->statusBar()->showMessage(Tip);
        });
    }
    return action;
}

void CreateWindowCommands(TfrmMainGui &Window)
{
    // The handlers keep this plain pointer, so they must not be triggered after the window is
    // gone.
    TfrmMainGui *w = &Window;
    Window.NewAction(QStringLiteral("ActShowCtxtMenuDir"), [w] {
        if (TFrame2 *frame = FocusedFrame(*w, true)) {
            bool handled = false;
            frame->QMCrumbContextPopup(frame, KeyboardPosition, handled);
        }
    });
    Window.NewAction(QStringLiteral("ActShowCtxtItem"), [w] {
        if (TFrame2 *frame = FocusedFrame(*w, false))
            frame->DisplayFocusedItemCtxtPopup(KeyboardPosition);
    });
    Window.NewAction(QStringLiteral("ActShowTooltip"), [w] {
        if (TFrame2 *frame = FocusedFrame(*w, false))
            ShowInfoTip(frame);
    });
    Window.NewAction(QStringLiteral("ActEditPath"), [w] {
        if (TFrame2 *frame = FocusedFrame(*w, true))
            frame->EditCrumb();
    });
    Window.NewAction(QStringLiteral("ActDiskProperties"), [w] {
        if (TFrame2 *frame = FocusedFrame(*w, false))
            ShowDiskProperties(*w, frame);
    });
    QAction *immersive = Window.NewAction(QStringLiteral("ActImmersiveTheme"), [w] {
        // A checkable action changes its tick before it emits triggered, so isChecked is the state
        // just asked for.
        SwitchImmersiveTheme(*w, w->Action(QStringLiteral("ActImmersiveTheme"))->isChecked());
    });
    immersive->setCheckable(true);
    // A starting value; CheckWindowSwitches later replaces it with foundation::ImmersiveSkin.
    immersive->setChecked(true);
    Window.NewAction(QStringLiteral("actNewInstanceAdmin"),
                     [w] { StartElevated(w, OwnExecutable(), {QStringLiteral("-New")}); });
    Window.NewAction(QStringLiteral("ActCmdLine"), [w] { OpenTerminal(*w); });
    Window.NewAction(QStringLiteral("ActCmdLineAdmin"), [w] { OpenTerminalAsAdmin(*w); });
    // Held as guarded pointers because the answer about the back-ends comes later, when an action
    // may be gone.
    const QList<QPointer<QAction>> drives = {
        Window.NewAction(QStringLiteral("ActNetConnect"), [w] { ConnectAndOpen(*w); }),
        Window.NewAction(QStringLiteral("ActNetDisconnect"), [w] { DisconnectNetDrive(w); })};
    // Which back-ends exist is learnt on a worker: asking loads GIO's
    // modules, which the window's start need not wait for.
    for (QAction *drive : drives)
        drive->setEnabled(false);
    ReadNetworkSchemes(w, [drives](const QStringList &Schemes) {
        for (QAction *drive : drives) {
            if (!drive)
                continue;
            // Without any scheme both commands stay disabled and the status tip gives the reason;
            // otherwise that tip is cleared.
            drive->setEnabled(!Schemes.isEmpty());
            drive->setStatusTip(Schemes.isEmpty() ? QMNetNoBackEnd : QString());
        }
    });

    Window.NewAction(QStringLiteral("ActHelp"), [w] { ShowKeysHelp(*w); });
    Window.NewAction(QStringLiteral("ActShowMainMenu"), [w] { ShowMainMenu(*w); });
    Window.NewAction(QStringLiteral("ActSearchForShellItem"), [w] { w->SearchTabs()->ActSearchForShellItem(); });
    // A link made in the focused panel's folder, its target asked first.
    Window.NewAction(QStringLiteral("ActNewShortcut"), [w] {
        // The frame serves only as a test that a panel has the focus and is not searching; the
        // panel itself is what gets passed on.
        if (FocusedFrame(*w, true))
            CreateItemInPanel(w, w->FocusedPanel(), w->GetOppositePanel(), foundation::snShortcut);
    });
    // A search of the focused panel's whole folder.
    Window.NewAction(QStringLiteral("ActFindFiles"), [w] {
        if (FocusedFrame(*w, true)) {
            // This list ends with the handler, so the pointer handed to SearchInFolder is good for
            // the length of the call.
            const QStringList folder{w->FocusedPanel()->FPath()};
            w->SearchTabs()->SearchInFolder(&folder);
        }
    });
    Window.NewAction(QStringLiteral("ActPreferences"), [w] { ShowPreferences(*w); })
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));

    // Menus are found by object name, and one that is absent just goes without these entries. The
    // menu bar must therefore be filled before this point, and ActShowHideAppBar and
    // ActDisplayAppBarWithBigIcons, which are not created in this function, must exist too.
    if (QMenu *view = Window.menuBar()->findChild<QMenu *>(QStringLiteral("QMView1"))) {
        view->addSeparator();
        view->addAction(Window.Action(QStringLiteral("ActImmersiveTheme")));
        view->addAction(Window.Action(QStringLiteral("ActShowHideAppBar")));
        view->addAction(Window.Action(QStringLiteral("ActDisplayAppBarWithBigIcons")));
    }
    if (QMenu *go = Window.menuBar()->findChild<QMenu *>(QStringLiteral("QMGoto1"))) {
        go->addSeparator();
        for (const char *name : {"ActEditPath", "ActShowCtxtMenuDir", "ActShowCtxtItem", "ActShowTooltip"})
            go->addAction(Window.Action(QLatin1String(name)));
    }
    if (QMenu *files = Window.menuBar()->findChild<QMenu *>(QStringLiteral("QMFichier1"))) {
        files->addSeparator();
        for (const char *name : {"ActCmdLine", "ActCmdLineAdmin", "ActNetConnect", "ActNetDisconnect", "ActDiskProperties"})
            files->addAction(Window.Action(QLatin1String(name)));
    }
    if (QMenu *tools = Window.menuBar()->findChild<QMenu *>(QStringLiteral("QMTools1"))) {
        tools->addAction(Window.Action(QStringLiteral("actNewInstanceAdmin")));
        tools->addSeparator();
        tools->addAction(Window.Action(QStringLiteral("ActSearchForShellItem")));
        tools->addAction(Window.Action(QStringLiteral("ActFindFiles")));
        tools->addAction(Window.Action(QStringLiteral("ActNewShortcut")));
        tools->addAction(Window.Action(QStringLiteral("ActPreferences")));
    }
    // Made without a title: ApplyWindowCommandTexts finds the menu by its object name and sets the
    // title in the current language.
    QMenu *help = Window.menuBar()->addMenu(QString());
    help->setObjectName(QStringLiteral("QMHelp1"));
    help->addAction(Window.Action(QStringLiteral("ActHelp")));
}

QString NearestExistingFolder(const QString &Path)
{
    if (!QDir::isAbsolutePath(Path))
        return {};
    // Cleaning removes trailing slashes and "..", so each step below goes up one whole folder:
    // "/srv/a/../b/" is tried as /srv/b, then /srv, then /. The path of a file ends at the folder
    // that holds it.
    QString folder = QDir::cleanPath(Path);
    while (!folder.isEmpty() && !platform::IsFolderPath(folder)) {
        const QString parent = QFileInfo(folder).path();
        // The root is its own parent, so this ends the loop when even the root is not found to be
        // a folder.
        if (parent == folder)
            return {};
        folder = parent;
    }
    return folder;
}

void ApplyWindowCommandTexts(TfrmMainGui &Window)
{
    if (QMenu *help = Window.menuBar()->findChild<QMenu *>(QStringLiteral("QMHelp1")))
        help->setTitle(foundation::LanguageManager().FormText(QStringLiteral("frmMainGui"), QStringLiteral("QMHelp1.Caption"),
                                                  QStringLiteral("&Help")));
    for (const auto &[name, caption] : Captions)
        Window.Action(QLatin1String(name))
            ->setText(foundation::LanguageManager().FormText(QStringLiteral("frmMainGui"),
                                                 QLatin1String(name) + QLatin1String(".Caption"),
                                                 QString::fromUtf8(caption)));
}

void CheckWindowSwitches(TfrmMainGui &Window)
{
    // setChecked emits toggled but not triggered, so a handler tied to triggered does not save and
    // announce the skin again.
    Window.Action(QStringLiteral("ActImmersiveTheme"))->setChecked(foundation::ImmersiveSkin);
}

} // namespace shell
