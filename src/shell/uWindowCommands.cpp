#include "shell/uWindowCommands.h"

#include "foundation/libMsgDlgFcts.h"
#include "platform/RawFile.h"
#include "foundation/uSettings.h"
#include "foundation/uSettingsPaths.h"
#include "foundation/uSkinEngine.h"
#include "panels/frmDiskInfos.h"
#include "panels/frmFrame2.h"
#include "panels/frmLVControler.h"
#include "shell/frmMainGui.h"
#include "shell/uElevatedStart.h"
#include "shell/uLanguageManager.h"
#include "shell/uNetDrives.h"
#include "shell/uPanelItems.h"
#include "shell/uToolLaunchers.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStandardPaths>
#include <QStorageInfo>

namespace shell {

QString TerminalProgram = QStringLiteral("x-terminal-emulator");
QString QMTerminalMissing = QStringLiteral("No terminal could be started: \"%1\" was not found or did not start.");

namespace {

using panels::TFrame2;

// The menus' default position: where the keyboard asks for them.
const QPoint KeyboardPosition(-1, -1);

const std::pair<const char *, const char *> Captions[] = {
    {"ActShowCtxtMenuDir", "Path context menu"},
    {"ActShowCtxtItem", "Item context menu"},
    {"ActShowTooltip", "Show infotip"},
    {"ActEditPath", "Edit path"},
    {"ActDiskProperties", "Disk properties"},
    {"ActImmersiveTheme", "Immersive Theme"},
    {"actNewInstanceAdmin", "New instance as Admin"},
    {"ActCmdLine", "Show command line"},
    {"ActNetConnect", "Connect drive"},
    {"ActNetDisconnect", "Disconnect drive"},
};

// The focused panel's frame; none while it searches when NotInSearch.
TFrame2 *FocusedFrame(const TfrmMainGui &Window, bool NotInSearch)
{
    TFrame2 *frame = FrameOf(Window.FocusedPanel());
    return frame && !(NotInSearch && frame->SearchMode()) ? frame : nullptr;
}

void ShowInfoTip(TFrame2 *Frame)
{
    const int index = Frame->Controler()->GetFocusedItemIndex();
    if (index >= 0)
        Frame->DisplayItemInfoTip(index, false);
}

// In the focused panel's folder, or the nearest folder above it that exists.
void OpenTerminal(TfrmMainGui &Window)
{
    const TFrame2 *frame = FocusedFrame(Window, false);
    const QString folder = frame ? NearestExistingFolder(frame->Controler()->Path()) : QString();
    const QString program = QStandardPaths::findExecutable(TerminalProgram);
    if (program.isEmpty() || foundation::StartProgramDetached(program, {}, folder) != foundation::ShellExecuteSucceeded)
        foundation::AppMessageBox(QMTerminalMissing.arg(TerminalProgram), foundation::MB_OK | foundation::MB_ICONERROR);
}

// A connected network drive opens in the focused panel, or the left one.
void ConnectAndOpen(TfrmMainGui &Window)
{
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
    if (storage.isValid())
        panels::TDiskInfos::ShowFor(&Window, storage.rootPath());
}

// The settings file is written at once, as the skin's other processes read
// it from there.
void SwitchImmersiveTheme(TfrmMainGui &Window, bool Checked)
{
    foundation::ImmersiveSkin = Checked;
    foundation::ApplySkinSettings();
    if (Window.SettingsLoaded())
        foundation::SaveSettings(foundation::IniFilePath);
    Q_EMIT foundation::SkinManager().SkinChanged();
}

} // namespace

void CreateWindowCommands(TfrmMainGui &Window)
{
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
        SwitchImmersiveTheme(*w, w->Action(QStringLiteral("ActImmersiveTheme"))->isChecked());
    });
    immersive->setCheckable(true);
    immersive->setChecked(true);
    Window.NewAction(QStringLiteral("actNewInstanceAdmin"),
                     [w] { StartElevated(w, OwnExecutable(), {QStringLiteral("-New")}); });
    Window.NewAction(QStringLiteral("ActCmdLine"), [w] { OpenTerminal(*w); });
    const bool networkDrives = !NetworkSchemes().isEmpty();
    for (QAction *drive : {Window.NewAction(QStringLiteral("ActNetConnect"), [w] { ConnectAndOpen(*w); }),
                           Window.NewAction(QStringLiteral("ActNetDisconnect"), [w] { DisconnectNetDrive(w); })}) {
        drive->setEnabled(networkDrives);
        if (!networkDrives)
            drive->setStatusTip(QMNetNoBackEnd);
    }

    if (QMenu *view = Window.menuBar()->findChild<QMenu *>(QStringLiteral("QMView1"))) {
        view->addSeparator();
        view->addAction(Window.Action(QStringLiteral("ActImmersiveTheme")));
    }
    if (QMenu *go = Window.menuBar()->findChild<QMenu *>(QStringLiteral("QMGoto1"))) {
        go->addSeparator();
        for (const char *name : {"ActEditPath", "ActShowCtxtMenuDir", "ActShowCtxtItem", "ActShowTooltip"})
            go->addAction(Window.Action(QLatin1String(name)));
    }
    if (QMenu *files = Window.menuBar()->findChild<QMenu *>(QStringLiteral("QMFichier1"))) {
        files->addSeparator();
        for (const char *name : {"ActCmdLine", "ActNetConnect", "ActNetDisconnect", "ActDiskProperties"})
            files->addAction(Window.Action(QLatin1String(name)));
    }
    if (QMenu *tools = Window.menuBar()->findChild<QMenu *>(QStringLiteral("QMTools1")))
        tools->addAction(Window.Action(QStringLiteral("actNewInstanceAdmin")));
}

QString NearestExistingFolder(const QString &Path)
{
    if (!QDir::isAbsolutePath(Path))
        return {};
    QString folder = QDir::cleanPath(Path);
    while (!folder.isEmpty() && !platform::IsFolderPath(folder)) {
        const QString parent = QFileInfo(folder).path();
        if (parent == folder)
            return {};
        folder = parent;
    }
    return folder;
}

void ApplyWindowCommandTexts(TfrmMainGui &Window)
{
    for (const auto &[name, caption] : Captions)
        Window.Action(QLatin1String(name))
            ->setText(LanguageManager().FormText(QStringLiteral("frmMainGui"),
                                                 QLatin1String(name) + QLatin1String(".Caption"),
                                                 QString::fromUtf8(caption)));
}

void CheckWindowSwitches(TfrmMainGui &Window)
{
    Window.Action(QStringLiteral("ActImmersiveTheme"))->setChecked(foundation::ImmersiveSkin);
}

} // namespace shell
