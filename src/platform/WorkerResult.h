#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <mutex>

namespace platform {

// One piece of work on a thread pool (the global one unless told) whose
// result reaches Done on the thread of this object, through its event loop. Destroying the object
// first drops the result, and Done is never called after that. Work stuck
// in a system call (a hung mount) is never waited for: it ends on its own
// and its result is dropped.
template <typename TResult>
class TWorkerResult : public QObject {
public:
    using TDone = std::function<void(TResult &Result)>;

    TWorkerResult(std::function<TResult()> Work, TDone Done, QThreadPool &Pool = *QThreadPool::globalInstance())
        : FShared(std::make_shared<TShared>())
        , FDone(std::move(Done))
    {
        FShared->Receiver = this;
        Pool.start([shared = FShared, work = std::move(Work)] {
            auto result = std::make_shared<TResult>(work());
            const std::lock_guard<std::mutex> lock(shared->Lock);
            if (!shared->Receiver)
                return;
            // Posted while the lock keeps the receiver alive; an event left
            // pending when the receiver goes is dropped with it.
            QMetaObject::invokeMethod(
                shared->Receiver,
                [receiver = shared->Receiver, result] {
                    const TDone done = receiver->FDone;
                    done(*result);
                },
                Qt::QueuedConnection);
        });
    }
    ~TWorkerResult() override
    {
        const std::lock_guard<std::mutex> lock(FShared->Lock);
        FShared->Receiver = nullptr;
    }

private:
    // Shared with the worker, which may outlive this object.
    struct TShared {
        std::mutex Lock;
        TWorkerResult *Receiver = nullptr;
    };

    std::shared_ptr<TShared> FShared;
    TDone FDone;
};

// Runs Work on the global pool; Done gets its result on Owner's thread and
// the job goes with it. A child of Owner: nothing arrives once Owner went.
template <typename TResult>
void RunOwnedWork(QObject &Owner, std::function<TResult()> Work, std::function<void(TResult &Result)> Done)
{
    auto job = std::make_shared<QPointer<QObject>>();
    *job = new TWorkerResult<TResult>(std::move(Work), [job, Done = std::move(Done)](TResult &Result) {
        (*job)->deleteLater();
        Done(Result);
    });
    (*job)->setParent(&Owner);
}

} // namespace platform
