/*
 * Performs one command file in a process of its own: a worker does the work, a progress window
 * shows it, and the exit code tells how it went. The worker's end starts a plain thread that sends
 * the refresh to the main window and then queues the quit, so the event loop ends only after that
 * attempt was made. The refresh goes out only over a socket whose owner, type and folder have been
 * checked first. With QM_UNATTENDED set, questions are written out and answered without being
 * shown.
 */
#include "fileops/uFileOpElevatedRole.h"

#include "fileops/frmConfirmationdlg.h"
#include "fileops/frmFileOperationsProgress.h"
#include "fileops/trdFileOperations.h"
#include "fileops/uFileOpsTexts.h"
#include "fileops/uOperationCmdFile.h"
#include "foundation/SynTaskDialogVNX.h"
#include "foundation/libMsgDlgFcts.h"
#include "foundation/uSkinEngine.h"
#include "platform/WindowMessages.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QPointer>

#include <sys/stat.h>

#include <cstdio>
#include <thread>

namespace fileops {

namespace {

bool IsOwnedBy(const QString &Path, uid_t Owner, struct stat &St)
{
    // lstat judges a link itself, not what it points to, so a link put at Path fails the socket or
    // folder test made on St afterwards.
    return ::lstat(QFile::encodeName(Path).constData(), &St) == 0 && St.st_uid == Owner;
}

bool IsPrivateSocketOf(const QString &SocketPath, uid_t Owner)
{
    struct stat socket {};
    struct stat folder {};
    // The mask 077 covers group and others: a folder of mode 0700 gives 0 and passes, one of mode
    // 0750 leaves 050 and is refused.
    return IsOwnedBy(SocketPath, Owner, socket) && S_ISSOCK(socket.st_mode)
        && IsOwnedBy(QFileInfo(SocketPath).absolutePath(), Owner, folder) && S_ISDIR(folder.st_mode)
        && (folder.st_mode & 077) == 0;
}

// An unattended run (QM_UNATTENDED set) shows no question: each is written
// to standard error and answered with Cancel, or OK where OK is the only
// answer.
void AnswerQuestionsUnattended()
{
    SetConfirmDialogAnswerHook([](const TConfirmQuestion &Question) {
        std::fprintf(stderr, "Quillenmark: %s\n", qUtf8Printable(Question.Text));
        return Question.Buttons == TBtnTypes{btOK} ? dmmrOK : dmmrCancel;
    });
    foundation::SetTaskDialogAnswerHook([](const foundation::TTaskDialogQuestion &Question) {
        std::fprintf(stderr, "Quillenmark: %s\n", qUtf8Printable(Question.Dialog.Content));
        return foundation::TTaskDialogAnswer();
    });
}

} // namespace

bool NotifyCallerAndClose(const QString &SocketPath, uid_t Owner)
{
    if (SocketPath.isEmpty() || !IsPrivateSocketOf(SocketPath, Owner))
        return false;
    QLocalSocket window;
    window.connectToServer(SocketPath);
    if (!window.waitForConnected(platform::HandOverTimeoutMs))
        return false;
    platform::TWindowMessage refresh;
    refresh.Msg = platform::WM_USER + 1;
    quint32 result = 0;
    return platform::SendWindowMessage(window, refresh, result);
}

int RunFileOperationRole(const QStringList &Arguments)
{
    if (qEnvironmentVariableIsSet("QM_UNATTENDED"))
        AnswerQuestionsUnattended();
    // value() answers an empty string past the end of the list, so the socket and the skin may be
    // left out.
    const QString cmdFile = Arguments.value(1);
    const QString mainWindow = Arguments.value(2);
    const QString skin = Arguments.value(3);
    if (!skin.isEmpty())
        foundation::SkinManager().SetSkin(skin);
    if (!QFileInfo(cmdFile).isFile()) {
        foundation::ShowTaskMessage(FileOpsText("QMErrOperFailedRetry", "Quillenmark encountered a problem and "
                                                                         "cannot continue the operation.\r\nPlease "
                                                                         "try again."),
                                    true);
        return 1;
    }
    auto *progress = new TfrmFileOpProgr;
    auto *worker = new TtrdFileOperations(progress->Control());
    worker->FreeOnTerminate = true;
    worker->UseCmdFile = true;
    worker->CmdFile = cmdFile;
    progress->SetCurrentThread(worker);
    QObject::connect(worker, &QThread::started, progress, [Window = QPointer<TfrmFileOpProgr>(progress)] {
        if (Window)
            Window->ThreadRunning = true;
    });
    // Stays 1 unless the worker ends without an error.
    int exitCode = 1;
    // Telling the main window waits on its socket: not on this thread.
    std::thread notifier;
    // With qApp as context this runs on the main thread. The locals taken by reference are still
    // there, because exec() below keeps this function from returning.
    QObject::connect(
        worker, &TThreadWithDesktopAlert::Ended, qApp,
        [worker, &exitCode, &notifier, mainWindow] {
            if (!worker->LastOperOnError())
                exitCode = 0;
            notifier = std::thread([mainWindow] {
                NotifyCallerAndClose(mainWindow, OperationCmdFileOwner());
                // Queued, since this runs on the notifier thread while the quit belongs to the
                // main thread's event loop.
                QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
            });
        });
    // The role ends once the main window was told, not when the progress
    // window closes at the end of the work (which would skip telling it).
    QApplication::setQuitOnLastWindowClosed(false);
    worker->start();
    QApplication::exec();
    // A std::thread destroyed while joinable ends the process with terminate. It is not joinable
    // when no end was signalled.
    if (notifier.joinable())
        notifier.join();
    return exitCode;
}

} // namespace fileops
