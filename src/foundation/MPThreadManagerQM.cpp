/*
 * Runs jobs such as icon and thumbnail lookups on a background worker and hands finished copies
 * back on the GUI thread. AddRequest queues a job and wakes the worker, Execute runs a copy of it,
 * and PostAnswer puts that copy in an outbox and posts an event whose handler delivers it through
 * DispatchRequest. FLock guards the queue and FOutboxLock the outbox; code that needs both takes
 * FLock first. A stopped worker is not waited for: it goes to the reaper, and the manager's
 * destructor detaches it before the manager disappears.
 */
#include "foundation/MPThreadManagerQM.h"

#include "foundation/clsQMImageList.h"
#include "foundation/libQMPIDLFcts.h"
#include "foundation/uThreadReaper.h"
#include "foundation/uThumbnails.h"

#include <QCoreApplication>

#include <algorithm>
#include <exception>

namespace foundation {

namespace {

// Queue passes between two sorts by priority; in between, the newest job
// goes first.
constexpr quint64 PassesPerSort = 10;

// How long the program's end gives the worker to finish its job.
constexpr int WorkerEndAtExitMs = 2000;

// Null and 0 act as wildcards. A request whose receiver has been destroyed reads as a null window,
// so it matches a null AWindow but no particular one.
bool Matches(const TCommonThreadRequest &Request, QObject *AWindow, quint32 ARequestID)
{
    return (!AWindow || Request.Window() == AWindow) && (ARequestID == 0 || Request.ID() == ARequestID);
}

std::unique_ptr<TCommonThreadManager> &GlobalManagerSlot()
{
    static std::unique_ptr<TCommonThreadManager> manager;
    return manager;
}

} // namespace

// The serial, the thread and the failure state stay behind: Execute keeps the serial in a local,
// and the rest belongs to the run of the copy.
void TCommonThreadRequest::Assign(const TCommonThreadRequest &Source)
{
    FWindow = Source.FWindow;
    FID = Source.FID;
    FItem = Source.FItem;
    FRemainingRequests = Source.FRemainingRequests;
    FCallbackWndMessage = Source.FCallbackWndMessage;
    FPriority = Source.FPriority;
    FTag = Source.FTag;
}

void TCommonThreadRequest::Prioritize(TCommonThreadRequestList &)
{
}

// DispatchRequest sets the count before handing the object out, and the call that brings it to
// zero deletes it. The object must be on the heap and no longer owned by a unique_ptr.
void TCommonThreadRequest::Release()
{
    if (--FRefCount <= 0) {
        FRefCount = 0;
        delete this;
    }
}

void TCommonThreadRequest::SetPriority(TCommonThreadPriority Value)
{
    FPriority = std::clamp(Value, 0, 100);
}

void TCommonThreadRequest::MarkFailed(const QString &Text)
{
    FFailed = true;
    FFailureText = Text;
}

void TPIDLThreadRequest::Assign(const TCommonThreadRequest &Source)
{
    TCommonThreadRequest::Assign(Source);
    // A source of another class leaves the list held here unchanged.
    if (const auto *source = dynamic_cast<const TPIDLThreadRequest *>(&Source))
        SetPIDL(source->PIDL());
}

void TPIDLThreadRequest::SetPIDL(PCItemIDList Value)
{
    FPIDL.reset(platform::ILClone(Value));
}

QByteArray TPIDLThreadRequest::Path() const
{
    return PIDLToPath(PIDL());
}

void TShellIconThreadRequest::Assign(const TCommonThreadRequest &Source)
{
    TPIDLThreadRequest::Assign(Source);
    if (const auto *source = dynamic_cast<const TShellIconThreadRequest *>(&Source)) {
        FLarge = source->FLarge;
        FOpen = source->FOpen;
    }
}

std::unique_ptr<TCommonThreadRequest> TShellIconThreadRequest::Create() const
{
    return std::make_unique<TShellIconThreadRequest>();
}

bool TShellIconThreadRequest::HandleRequest()
{
    // Only a folder on disk has an open state to show.
    const QByteArray path = FOpen ? Path() : QByteArray();
    // A virtual item has an empty path, so even with FOpen set it falls back to the icon of its
    // identifier list.
    FImageIndex = path.isEmpty() ? GetPIDLIconIndex(PIDL()) : SystemImageIndexOfPath(path, true);
    return true;
}

void TThumbnailThreadRequest::Assign(const TCommonThreadRequest &Source)
{
    TPIDLThreadRequest::Assign(Source);
    if (const auto *source = dynamic_cast<const TThumbnailThreadRequest *>(&Source)) {
        // The box and AllowIcon are the job's input; the picture is its result and is not copied.
        ThumbRqstFrmt.Width = source->ThumbRqstFrmt.Width;
        ThumbRqstFrmt.Height = source->ThumbRqstFrmt.Height;
        ThumbRqstFrmt.AllowIcon = source->ThumbRqstFrmt.AllowIcon;
    }
}

std::unique_ptr<TCommonThreadRequest> TThumbnailThreadRequest::Create() const
{
    return std::make_unique<TThumbnailThreadRequest>();
}

bool TThumbnailThreadRequest::HandleRequest()
{
    GetPIDLThumbnail(PIDL(), ThumbRqstFrmt);
    return true;
}

TCommonThread::~TCommonThread()
{
    FlushRequestList();
}

void TCommonThread::Terminate()
{
    FTerminated = true;
    requestInterruption();
}

void TCommonThread::FlushRequestList()
{
    std::lock_guard lock(FLock);
    while (!FRequestList.empty())
        FRequestList.pop_back();
}

void TCommonThread::run()
{
    try {
        Execute();
    } catch (...) {
        // A worker ends quietly; its queue is freed with it.
    }
}

TCommonEventThread::TCommonEventThread(TCommonThreadManager *TargetWnd)
    : FTargetWnd(TargetWnd)
{
}

TCommonEventThread::~TCommonEventThread()
{
    // The wait belongs in this destructor: Execute uses the event members and overrides of this
    // class, which are gone once the base destructor runs.
    Terminate();
    wait();
}

void TCommonEventThread::Terminate()
{
    TCommonThread::Terminate();
    // The flag is set before the event, so a sleeping worker wakes, finds Terminated() true and
    // leaves its loop.
    SetEvent();
}

void TCommonEventThread::Detach()
{
    // The worker posts answers under this same lock, so once Detach returns it no longer touches
    // the manager. FlushRequestList locks again, which needs the mutex to be recursive.
    std::lock_guard lock(FLock);
    FTargetWnd = nullptr;
    FlushRequestList();
}

void TCommonEventThread::SetEvent()
{
    {
        std::lock_guard lock(FEventLock);
        FEventSignalled = true;
    }
    FEventChanged.notify_all();
}

void TCommonEventThread::WaitForEvent()
{
    std::unique_lock lock(FEventLock);
    // Waking does not clear the flag, so the worker makes pass after pass without sleeping until
    // it finds the queue empty.
    FEventChanged.wait(lock, [this] { return FEventSignalled; });
}

void TCommonEventThread::ResetEvent()
{
    std::lock_guard lock(FEventLock);
    FEventSignalled = false;
}

void TCommonEventThread::SortByPriority()
{
    // Ascending order puts the highest number at the back, where the default direction takes its
    // job: with 1, 25 and 50 queued, 50 runs first. Jobs of equal priority may change places.
    std::sort(FRequestList.begin(), FRequestList.end(),
              [](const auto &a, const auto &b) { return a->Priority() < b->Priority(); });
}

void TCommonEventThread::RunCopy(TCommonThreadRequest &Copy)
{
    Copy.FThread = this;
    try {
        if (!Copy.HandleRequest())
            Copy.MarkFailed(QStringLiteral("The request could not be completed."));
    } catch (const std::exception &e) {
        Copy.MarkFailed(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        Copy.MarkFailed(QStringLiteral("The request failed."));
    }
}

// One job per pass. The queued job stays queued while its copy runs, so a
// flush can still withdraw it; a job that fails is answered as failed and
// leaves the queue like any other, so it is never taken again.
void TCommonEventThread::Execute()
{
    quint64 pass = 0;
    while (!Terminated()) {
        WaitForEvent();
        if (Terminated())
            break;
        std::unique_ptr<TCommonThreadRequest> copy;
        // Serials start at 1, so 0 means that this pass found no job.
        quint64 serial = 0;
        {
            std::lock_guard lock(FLock);
            // Sorting happens on passes 0, 10, 20 and so on; passes that find the queue empty
            // count too.
            if (pass % PassesPerSort == 0)
                SortByPriority();
            if (FRequestList.empty()) {
                // Resetting under FLock loses no wake-up: AddRequest pushes under the same lock
                // and signals afterwards, so a job added after this check sets the event again.
                ResetEvent();
            } else {
                const TCommonThreadRequest &job =
                    Direction() == etdFirstInLastOut ? *FRequestList.back() : *FRequestList.front();
                serial = job.FSerial;
                try {
                    copy = job.Create();
                    copy->Assign(job);
                } catch (...) {
                    // The serial is kept, so the queued job itself is answered as failed further
                    // down.
                    copy.reset();
                }
            }
        }
        ++pass;
        if (serial == 0)
            continue;
        // The job runs without the queue lock, so adding and flushing need not wait for a slow
        // one.
        if (copy)
            RunCopy(*copy);

        std::lock_guard lock(FLock);
        // The queue may have been sorted, extended or flushed while the copy ran, so the job is
        // found by serial, not by position.
        const auto queued = std::find_if(FRequestList.begin(), FRequestList.end(),
                                         [serial](const auto &job) { return job->FSerial == serial; });
        if (queued == FRequestList.end())
            continue; // withdrawn by a flush meanwhile: the answer is not wanted
        if (!copy) {
            copy = std::move(*queued);
            copy->MarkFailed(QStringLiteral("The request could not be copied."));
        }
        FRequestList.erase(queued);
        // Counted after the removal: the answer to one of three queued jobs reports 2.
        copy->FRemainingRequests = int(FRequestList.size());
        if (FTargetWnd)
            FTargetWnd->PostAnswer(std::move(copy));
    }
}

TCommonThreadManager::TCommonThreadManager(QObject *AOwner)
    : QObject(AOwner)
{
}

TCommonThreadManager::~TCommonThreadManager()
{
    // The flushes come first because they need the worker's queue. Detaching comes last, so that
    // it also covers the worker FreeThread has just retired.
    UnRegisterAll();
    FlushMessageCache(nullptr, 0, 0);
    FreeThread();
    DetachRetiredThreads();
}

bool TCommonThreadManager::RegisterControl(QObject *Control)
{
    FControlList << QPointer<QObject>(Control);
    return true;
}

void TCommonThreadManager::UnRegisterControl(QObject *Control)
{
    // A control that was not registered, or is already unregistered, gets no flush.
    const qsizetype at = FControlList.indexOf(Control);
    if (at < 0)
        return;
    FlushAllMessageCache(Control);
    FControlList.removeAt(at);
}

void TCommonThreadManager::UnRegisterAll()
{
    while (!FControlList.isEmpty()) {
        QObject *control = FControlList.constLast();
        // A control destroyed without unregistering leaves a null entry, which is simply dropped.
        if (control)
            UnRegisterControl(control);
        else
            FControlList.removeLast();
    }
}

bool TCommonThreadManager::AddRequest(std::unique_ptr<TCommonThreadRequest> Request, bool SetEvent)
{
    if (!Request || !FEnabled)
        return false;
    if (!Request->Window()) {
        qWarning("A background request without a receiver was refused.");
        return false;
    }
    TCommonEventThread *worker = Thread();
    // Assigned before the push, because the worker may take the job as soon as the lock is
    // released.
    Request->FSerial = FNextSerial++;
    {
        std::lock_guard lock(worker->FLock);
        worker->FRequestList.push_back(std::move(Request));
    }
    // Without the signal a sleeping worker leaves the job queued until something else sets the
    // event.
    if (SetEvent)
        worker->SetEvent();
    return true;
}

void TCommonThreadManager::FlushMessageCache(QObject *AWindow, quint32 ARequestID, quint64 AItem)
{
    if (!FEnabled)
        return;
    std::unique_lock<std::recursive_mutex> queueLock;
    // Held to the end, so the current worker cannot move a job from queue to outbox between the
    // two halves and escape the flush. Answers dispatched below therefore reach their receivers
    // with the queue locked.
    if (FThread)
        queueLock = std::unique_lock(FThread->FLock);

    std::deque<std::unique_ptr<TCommonThreadRequest>> waiting;
    {
        std::lock_guard lock(FOutboxLock);
        waiting.swap(FOutbox);
    }
    std::deque<std::unique_ptr<TCommonThreadRequest>> later;
    for (auto &answer : waiting) {
        if (!Matches(*answer, AWindow, ARequestID))
            DispatchRequest(std::move(answer));
        else if (AItem != 0 && answer->Item() != AItem)
            later.push_back(std::move(answer));
    }
    if (!later.empty()) {
        {
            std::lock_guard lock(FOutboxLock);
            // Kept answers go back in front, in their old order, ahead of those that arrived
            // meanwhile.
            FOutbox.insert(FOutbox.begin(), std::make_move_iterator(later.begin()),
                           std::make_move_iterator(later.end()));
        }
        QCoreApplication::postEvent(this, new QEvent(QEvent::Type(WM_COMMONTHREADNOTIFIER)));
    }

    if (FThread) {
        TCommonThreadRequestList &queue = FThread->FRequestList;
        for (auto job = queue.end(); job != queue.begin();) {
            --job;
            // A job whose copy is running is still in the queue; erasing it here makes Execute
            // discard the result. The walk goes backwards, so the iterator returned by erase
            // points at jobs already checked.
            if (Matches(**job, AWindow, ARequestID) && (AItem == 0 || (*job)->Item() == AItem))
                job = queue.erase(job);
        }
    }
}

void TCommonThreadManager::FlushAllMessageCache(QObject *AWindow)
{
    FlushMessageCache(AWindow, 0, 0);
}

void TCommonThreadManager::SetEnabled(bool Value)
{
    if (Value == FEnabled)
        return;
    // The outbox is left alone, so finished answers are still delivered. Enabling starts no
    // thread; the next request does.
    if (!Value)
        FreeThread();
    FEnabled = Value;
}

int TCommonThreadManager::RequestCount()
{
    if (!FEnabled || !FThread)
        return 0;
    std::lock_guard lock(FThread->FLock);
    // Includes the job now running, which leaves the queue only when it is answered.
    return int(FThread->FRequestList.size());
}

TCommonEventThread *TCommonThreadManager::Thread()
{
    if (!FThread) {
        FThread = std::make_unique<TCommonEventThread>(this);
        FThread->start();
    }
    return FThread.get();
}

bool TCommonThreadManager::event(QEvent *Event)
{
    if (Event->type() != QEvent::Type(WM_COMMONTHREADNOTIFIER))
        return QObject::event(Event);
    DeliverPendingAnswers();
    return true;
}

void TCommonThreadManager::PostAnswer(std::unique_ptr<TCommonThreadRequest> Request)
{
    {
        std::lock_guard lock(FOutboxLock);
        FOutbox.push_back(std::move(Request));
    }
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(WM_COMMONTHREADNOTIFIER)));
}

void TCommonThreadManager::DeliverPendingAnswers()
{
    for (;;) {
        std::unique_ptr<TCommonThreadRequest> next;
        {
            std::lock_guard lock(FOutboxLock);
            if (FOutbox.empty())
                return;
            next = std::move(FOutbox.front());
            // The lock is released before delivery, since a receiver may call a flush that takes
            // this non-recursive mutex. One event can empty the outbox; later events then find
            // nothing to do.
            FOutbox.pop_front();
        }
        DispatchRequest(std::move(next));
    }
}

// The receiver holds one reference during the call and releases it; the
// manager releases the other afterwards. When the receiver is gone, nobody
// else holds the answer, so it is freed here.
void TCommonThreadManager::DispatchRequest(std::unique_ptr<TCommonThreadRequest> Request)
{
    // An answer can arrive after the worker was retired; there is then no queue to reorder.
    if (FThread) {
        std::lock_guard lock(FThread->FLock);
        try {
            Request->Prioritize(FThread->FRequestList);
        } catch (...) {
            // Reordering is optional; the answer is delivered all the same.
        }
    }
    TCommonThreadRequest *request = Request.release();
    QObject *window = request->Window();
    // The count is set before sending because the receiver may release during the event. If it
    // keeps its reference longer, the object outlives this call.
    request->FRefCount = window ? 2 : 1;
    if (window) {
        TWMThreadRequest message(request->CallbackWndMessage(), request->ID(), request);
        try {
            QCoreApplication::sendEvent(window, &message);
        } catch (...) {
            // Receivers must not throw; the answer is still released below.
        }
    }
    request->Release();
}

void TCommonThreadManager::FreeThread()
{
    if (!FThread)
        return;
    // A job stuck in a system call (a hung mount) would hold the window;
    // the worker ends on its own once it returns.
    FThread->Terminate();
    FRetired.removeIf([](const QPointer<TCommonEventThread> &Thread) { return Thread.isNull(); });
    // The weak pointer is recorded before ownership passes to the reaper; it turns null once the
    // thread is deleted.
    FRetired.append(FThread.get());
    ReapWhenFinished(FThread.release());
}

void TCommonThreadManager::DetachRetiredThreads()
{
    // Detach takes the queue lock, which is not held while a job runs, so a stuck job does not
    // block this loop.
    for (const QPointer<TCommonEventThread> &thread : std::exchange(FRetired, {}))
        if (thread)
            thread->Detach();
}

TCommonThreadManager &GlobalThreadManager()
{
    // There is no lock around the creation, so calls must stay on the GUI thread. A call after
    // FreeGlobalThreadManager would create a new manager.
    std::unique_ptr<TCommonThreadManager> &manager = GlobalManagerSlot();
    if (!manager) {
        manager = std::make_unique<TCommonThreadManager>();
        manager->SetEnabled(true);
    }
    return *manager;
}

void FreeGlobalThreadManager()
{
    // The manager's destructor hands its worker to the reaper, so this must precede the bounded
    // wait below.
    GlobalManagerSlot().reset();
    // What is freed after this may still be used by a job of the worker.
    EndReapedThreads(QDeadlineTimer(WorkerEndAtExitMs));
}

} // namespace foundation
