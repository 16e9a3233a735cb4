/*
 * Carries questions, progress, pause and cancel between a worker thread and the GUI thread.
 * Questions travel as queued calls to the application object while the worker sleeps on a
 * condition variable; progress is posted without waiting. One mutex guards the pause flag, the
 * pending figures, the chosen name and the answers handed over, and one condition variable serves
 * both pausing and waiting for answers, so each wait tests its own condition again after waking.
 */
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
    // The constructor is private, so std::make_shared could not call it.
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
        // Set under the lock although atomic: otherwise a worker between testing its condition and
        // falling asleep would miss the wake-up.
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
    // A cancel also ends a pause, so a paused worker need not be resumed first.
    FWake.wait(lock, [this] { return !FPaused || FCancel; });
    return FCancel;
}

template <typename T> T TFileOpControl::AnswerOnGuiThread(std::function<T()> GuiCall, T Otherwise)
{
    if (IsCancelled())
        return Otherwise;
    // Queuing here would block the GUI thread on a call only it can run.
    if (OnGuiThread())
        return GuiCall();
    auto answer = std::make_shared<std::optional<T>>();
    // The call holds the control: it outlives a worker that stops waiting.
    QMetaObject::invokeMethod(
        qApp,
        [self = shared_from_this(), answer, GuiCall = std::move(GuiCall)] {
            // Runs without the lock, so a cancel can get through while the question is open.
            T given = GuiCall();
            {
                const std::lock_guard lock(self->FMutex);
                *answer = std::move(given);
            }
            self->FWake.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(FMutex);
    FWake.wait(lock, [this, &answer] { return answer->has_value() || FCancel; });
    // Cancel wins even over an answer that has already arrived.
    return FCancel ? Otherwise : std::move(**answer);
}

TDlgMessModalResult TFileOpControl::Ask(const TConfirmQuestion &Question)
{
    const TConfirmAnswer answer = AnswerOnGuiThread<TConfirmAnswer>(
        [this, Question] {
            // A copy: the handler may be replaced while its question is shown.
            const TQuestionHandler handler = FQuestionHandler;
            return handler ? handler(Question) : TConfirmAnswer(dmmrCancel);
        },
        TConfirmAnswer(dmmrCancel));
    // The answer stays with the operation that asked.
    const std::lock_guard lock(FMutex);
    FRenamedItemName = answer.RenamedItemName.isEmpty() ? Question.FileToRenameIfAny : answer.RenamedItemName;
    return answer.Result;
}

QString TFileOpControl::RenamedItemName() const
{
    const std::lock_guard lock(FMutex);
    return FRenamedItemName;
}

std::optional<QString> TFileOpControl::AskPassword(const QString &Container)
{
    return AnswerOnGuiThread<std::optional<QString>>(
        [this, Container] {
            const TPasswordHandler handler = FPasswordHandler;
            return handler ? handler(Container) : std::nullopt;
        },
        std::nullopt);
}

void TFileOpControl::ReportProgress(const TFileOpProgressState &State)
{
    bool post = false;
    {
        const std::lock_guard lock(FMutex);
        // Three reports before the GUI thread gets round to them post one call, which shows the
        // third.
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
        // Emptying the slot makes the next report post again.
        state.swap(FPendingProgress);
    }
    const TProgressHandler handler = FProgressHandler;
    if (state && handler)
        handler(*state);
}

} // namespace fileops
