#include "fileops/uNonFSScreen.h"

#include "fileops/frmFileOperationsProgress.h"
#include "fileops/frmGetPassWord.h"
#include "fileops/trdNonFS.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>

namespace fileops {

namespace {

// The progress window goes with its worker and builds its controls only
// when the work takes long enough to show it, or asks something; when the
// worker ends it shows the end alert and runs the creator's action.
PFileOpControl MakeProgressWindow(TTrdNonFS &Worker)
{
    auto *window = new TfrmFileOpProgr(TfrmFileOpProgr::cbWhenShown);
    Worker.SetGuiSideWindow(window);
    window->SetCurrentThread(&Worker);
    // The window shows itself only for a running worker; it is told on its
    // own thread.
    QObject::connect(&Worker, &QThread::started, window, [Window = QPointer<TfrmFileOpProgr>(window)] {
        if (Window)
            Window->ThreadRunning = true;
    });
    // After the end notice, on the GUI thread: the creator's action.
    QObject::connect(&Worker, &TThreadWithDesktopAlert::Ended, &Worker, [Self = &Worker] {
        auto *window = qobject_cast<TfrmFileOpProgr *>(Self->GuiSideWindow());
        if (!Self->ActionToPerformAtTerminate || !window)
            return;
        window->LastActionToExecute = Self->ActionToPerformAtTerminate;
        window->ExecuteTerminatingAction();
    });
    return window->Control();
}

bool AskArchivePassword(const QString &Path, QString &Password)
{
    QPointer<TformGetPassword> dialog = new TformGetPassword(QApplication::activeWindow());
    dialog->ArcPathName = Path;
    dialog->ShowUserField = false;
    const bool confirmed = ExecutePasswordDialog(*dialog);
    if (!dialog)
        return false;
    Password = dialog->TntEdTypePwd->text();
    delete dialog;
    return confirmed;
}

} // namespace

void RegisterNonFSScreen()
{
    TTrdNonFS::RegisterGuiSide(MakeProgressWindow);
    RegisterNonFSScreenHooks({AskArchivePassword, [] { QApplication::beep(); }});
}

TfrmFileOpProgr *NonFSProgressWindow(const TTrdNonFS &Worker)
{
    auto *window = qobject_cast<TfrmFileOpProgr *>(Worker.GuiSideWindow());
    if (window)
        window->EnsureControls();
    return window;
}

} // namespace fileops
