#include "fileops/uFileOpControl.h"

#include <QCoreApplication>
#include <QThread>

namespace fileops {

TFileOpControl::TFileOpControl()
    : FGuiThread(QThread::currentThread())
{
}

std::shared_ptr<TFileOpControl> TFileOpControl::Create()
{
    return std::shared_ptr<TFileOpControl>(new TFileOpControl);
}

bool TFileOpControl::OnGuiThread() const
{
    return QThread::currentThread() == FGuiThread;
}

void TFileOpControl::RequestCancel()
{
    {
        const std::lock_guard lock(FMutex);
        FCancel = true;
    }
    FWake.notify_all();
}

void TFileOpControl::SetPaused(bool Paused)
{
    {
        const std::lock_guard lock(FMutex);
        FPaused = Paused;
    }
    FWake.notify_all();
}

bool TFileOpControl::IsPaused() const
{
    const std::lock_guard lock(FMutex);
    return FPaused;
}

bool TFileOpControl::CheckPauseAndCancel()
{
    std::unique_lock lock(FMutex);
    FWake.wait(lock, [this] { return !FPaused || FCancel; });
    return FCancel;
}

TDlgMessModalResult TFileOpControl::Ask(const TConfirmQuestion &Question)
{
    if (IsCancelled())
        return dmmrCancel;
    if (OnGuiThread()) {
        // A copy: the handler may be replaced while its question is shown.
        const TQuestionHandler handler = FQuestionHandler;
        return handler ? handler(Question) : dmmrCancel;
    }
    auto answer = std::make_shared<std::optional<TDlgMessModalResult>>();
    // The call holds the control: it outlives a worker that stops waiting.
    QMetaObject::invokeMethod(
        qApp,
        [self = shared_from_this(), this, answer, Question] {
            const TQuestionHandler handler = FQuestionHandler;
            const TDlgMessModalResult given = handler ? handler(Question) : dmmrCancel;
            {
                const std::lock_guard lock(FMutex);
                *answer = given;
            }
            FWake.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(FMutex);
    FWake.wait(lock, [this, &answer] { return answer->has_value() || FCancel; });
    return FCancel ? dmmrCancel : answer->value();
}

void TFileOpControl::ReportProgress(const TFileOpProgressState &State)
{
    bool post = false;
    {
        const std::lock_guard lock(FMutex);
        post = !FPendingProgress.has_value();
        FPendingProgress = State;
    }
    if (post)
        QMetaObject::invokeMethod(qApp, [self = shared_from_this()] { self->DeliverProgress(); },
                                  Qt::QueuedConnection);
}

void TFileOpControl::DeliverProgress()
{
    std::optional<TFileOpProgressState> state;
    {
        const std::lock_guard lock(FMutex);
        state.swap(FPendingProgress);
    }
    const TProgressHandler handler = FProgressHandler;
    if (state && handler)
        handler(*state);
}

} // namespace fileops
