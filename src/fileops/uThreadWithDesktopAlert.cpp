/*
 * Reports a worker's end on the thread that created it, in a fixed order: callback, Ended signal,
 * then optional deletion.
 */
#include "fileops/uThreadWithDesktopAlert.h"

namespace fileops {

TThreadWithDesktopAlert::TThreadWithDesktopAlert(QObject *Parent)
    : QThread(Parent)
{
    // This object lives on the creating thread: the notice runs there.
    connect(this, &QThread::finished, this, &TThreadWithDesktopAlert::NotifyThreadEnds, Qt::QueuedConnection);
}

TThreadWithDesktopAlert::~TThreadWithDesktopAlert()
{
    // run() must have returned before the window goes, since the worker reports to it until then.
    CancelAndWait();
    delete FProgressWindow;
}

void TThreadWithDesktopAlert::CancelAndWait()
{
    if (FControl && isRunning())
        FControl->RequestCancel();
    wait();
}

void TThreadWithDesktopAlert::NotifyThreadEnds()
{
    if (FOnThreadEnds)
        FOnThreadEnds(this);
    Q_EMIT Ended();
    if (FreeOnTerminate)
        deleteLater();
}

} // namespace fileops
