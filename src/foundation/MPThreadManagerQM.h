#pragma once

#include "foundation/uThumbRequestFormats.h"
#include "platform/ItemIDList.h"

#include <QByteArray>
#include <QEvent>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace foundation {

// Event types of the two messages: a finished request reaching the manager,
// and the manager handing it to its receiver.
constexpr quint32 WM_COMMONTHREADNOTIFIER = 0x8163;
constexpr quint32 WM_COMMONTHREADCALLBACK = 0x8164;

// Request kinds of the panels, and the priority each is queued with.
constexpr quint32 IconThreadRequestID = 9990;
constexpr quint32 ThumbnailThreadRequestID = 9991;
constexpr quint32 OnlineStatusThreadRequestID = 9992;
constexpr int IconThreadRequestPriority = 1;
constexpr int ThumbnailThreadRequestPriority = 50;
constexpr int OnlineStatusThreadRequestPriority = 25;

using TCommonThreadPriority = int; // 0..100
enum TCommonThreadDirection { etdFirstInFirstOut, etdFirstInLastOut };

class TCommonThread;
class TCommonThreadRequest;
using TCommonThreadRequestList = std::vector<std::unique_ptr<TCommonThreadRequest>>;

// One job for the worker. The worker runs a copy of the queued job and hands
// the copy, with its results, to the receiver on the GUI thread; it never
// writes into the requester's own data. The receiver checks that the item
// named by Item() still exists before it copies anything, and calls
// Release() exactly once.
class TCommonThreadRequest {
public:
    TCommonThreadRequest() = default;
    virtual ~TCommonThreadRequest() = default;
    TCommonThreadRequest(const TCommonThreadRequest &) = delete;
    TCommonThreadRequest &operator=(const TCommonThreadRequest &) = delete;

    // Copies what the job needs (not the reference count, not the results).
    virtual void Assign(const TCommonThreadRequest &Source);
    // A new, empty object of the same class.
    virtual std::unique_ptr<TCommonThreadRequest> Create() const = 0;
    // Runs on the worker. False or an exception makes the answer a failure.
    virtual bool HandleRequest() = 0;
    // Called on the GUI thread, with the queue locked, before delivery; may
    // reorder the queued jobs.
    virtual void Prioritize(TCommonThreadRequestList &RequestList);
    void Release();

    quint32 ID() const { return FID; }
    void SetID(quint32 Value) { FID = Value; }
    TCommonThreadPriority Priority() const { return FPriority; }
    void SetPriority(TCommonThreadPriority Value);
    int Tag() const { return FTag; }
    void SetTag(int Value) { FTag = Value; }
    TCommonThread *Thread() const { return FThread; }
    QObject *Window() const { return FWindow.data(); }
    void SetWindow(QObject *Value) { FWindow = Value; }
    // Identity of the requester's item: a number the requester never gives
    // to another item while it lives (0 stands for none).
    quint64 Item() const { return FItem; }
    void SetItem(quint64 Value) { FItem = Value; }
    int RemainingRequests() const { return FRemainingRequests; }
    quint32 CallbackWndMessage() const { return FCallbackWndMessage; }
    void SetCallbackWndMessage(quint32 Value) { FCallbackWndMessage = Value; }
    // Set when the job could not be done; FailureText says why.
    bool Failed() const { return FFailed; }
    QString FailureText() const { return FFailureText; }

private:
    friend class TCommonEventThread;
    friend class TCommonThreadManager;

    void MarkFailed(const QString &Text);

    quint32 FID = 0;
    TCommonThreadPriority FPriority = 50;
    std::atomic<int> FRefCount{0};
    int FTag = 0;
    TCommonThread *FThread = nullptr;
    QPointer<QObject> FWindow;
    quint64 FItem = 0;
    int FRemainingRequests = 0;
    quint32 FCallbackWndMessage = WM_COMMONTHREADCALLBACK;
    bool FFailed = false;
    QString FFailureText;
    quint64 FSerial = 0; // names the queued job while its copy runs
};

// A job about one shell item, named by its absolute item-identifier list.
// The request keeps its own copy of the list.
class TPIDLThreadRequest : public TCommonThreadRequest {
public:
    void Assign(const TCommonThreadRequest &Source) override;
    PCItemIDList PIDL() const { return FPIDL.get(); }
    // Stores a copy of Value (null clears it).
    void SetPIDL(PCItemIDList Value);
    // The item's file-system path in raw bytes; empty for a virtual item.
    QByteArray Path() const;

private:
    platform::UniqueIDList FPIDL;
};

// The system image index of the item's icon (the open folder's with Open).
class TShellIconThreadRequest : public TPIDLThreadRequest {
public:
    void Assign(const TCommonThreadRequest &Source) override;
    std::unique_ptr<TCommonThreadRequest> Create() const override;
    bool HandleRequest() override;

    int ImageIndex() const { return FImageIndex; }
    bool Large() const { return FLarge; }
    void SetLarge(bool Value) { FLarge = Value; }
    bool Open() const { return FOpen; }
    void SetOpen(bool Value) { FOpen = Value; }
    int OverlayIndex() const { return FOverlayIndex; }
    void SetOverlayIndex(int Value) { FOverlayIndex = Value; }

private:
    int FImageIndex = 0;
    bool FLarge = false;
    bool FOpen = false;
    int FOverlayIndex = 0;
};

// The item's thumbnail. The requester sets the box and AllowIcon of
// ThumbRqstFrmt; the answer carries the picture there.
class TThumbnailThreadRequest : public TPIDLThreadRequest {
public:
    void Assign(const TCommonThreadRequest &Source) override;
    std::unique_ptr<TCommonThreadRequest> Create() const override;
    bool HandleRequest() override;

    TThumbRequestFormats ThumbRqstFrmt;
};

// What a receiver gets: the event type is the request's CallbackWndMessage.
class TWMThreadRequest : public QEvent {
public:
    TWMThreadRequest(quint32 AMsg, quint32 ARequestID, TCommonThreadRequest *ARequest)
        : QEvent(QEvent::Type(AMsg))
        , Msg(AMsg)
        , RequestID(ARequestID)
        , Request(ARequest)
    {
    }

    quint32 Msg;
    quint32 RequestID;
    TCommonThreadRequest *Request;
    qintptr Result = 0;
};

// A worker thread with a queue of jobs.
class TCommonThread : public QThread {
public:
    ~TCommonThread() override;

    // Asks the thread to leave its loop; a job that takes long may look at
    // Terminated() and stop early.
    virtual void Terminate();
    bool Terminated() const { return FTerminated; }
    // The queue lock; re-entrant.
    void LockThread() { FLock.lock(); }
    void UnlockThread() { FLock.unlock(); }
    // Only while the queue is locked.
    TCommonThreadRequestList &RequestList() { return FRequestList; }
    void FlushRequestList();
    TCommonThreadDirection Direction() const { return FDirection; }
    void SetDirection(TCommonThreadDirection Value) { FDirection = Value; }

protected:
    friend class TCommonThreadManager;

    void run() final;
    virtual void Execute() = 0;

    std::recursive_mutex FLock;
    TCommonThreadRequestList FRequestList;

private:
    std::atomic<bool> FTerminated{false};
    std::atomic<TCommonThreadDirection> FDirection{etdFirstInLastOut};
};

class TCommonThreadManager;

// The worker of a manager: sleeps until jobs come, then runs them one at a
// time and posts each finished copy to the manager.
class TCommonEventThread : public TCommonThread {
public:
    explicit TCommonEventThread(TCommonThreadManager *TargetWnd);
    ~TCommonEventThread() override;

    void Terminate() override;
    void SetEvent();
    quint32 TargetWndNotifyMsg() const { return WM_COMMONTHREADNOTIFIER; }
    // Cuts the worker off its manager, which goes without waiting for it:
    // its queue is dropped and the job it may still be running is answered
    // to no one.
    void Detach();

protected:
    void Execute() override;

private:
    void WaitForEvent();
    void ResetEvent();
    void SortByPriority();
    void RunCopy(TCommonThreadRequest &Copy);

    TCommonThreadManager *FTargetWnd; // null once detached; under FLock
    std::mutex FEventLock;
    std::condition_variable FEventChanged;
    bool FEventSignalled = false;
};

// Queues jobs for its worker and delivers the answers, on the GUI thread, to
// the receivers named by the jobs. Lives on the GUI thread.
class TCommonThreadManager : public QObject {
    Q_OBJECT

public:
    explicit TCommonThreadManager(QObject *AOwner = nullptr);
    ~TCommonThreadManager() override;

    // Registration lets UnRegisterControl discard a receiver's pending work;
    // answers reach unregistered receivers too.
    bool RegisterControl(QObject *Control);
    void UnRegisterControl(QObject *Control);
    void UnRegisterAll();
    // Takes the job; false (the job freed) when the manager is disabled or
    // the job names no receiver.
    bool AddRequest(std::unique_ptr<TCommonThreadRequest> Request, bool SetEvent = true);
    // Drops the matching answers not yet delivered and the matching queued
    // jobs; null, 0 and 0 match anything. Answers of the window whose ID
    // does not match are delivered at once; matching answers of other items
    // are delivered later.
    void FlushMessageCache(QObject *AWindow, quint32 ARequestID, quint64 AItem);
    void FlushAllMessageCache(QObject *AWindow);
    bool Enabled() const { return FEnabled; }
    // Disabling stops the worker (after its current job, whose answer still
    // comes) and drops its queue; nothing waits for the job to end.
    void SetEnabled(bool Value);
    int RequestCount();
    // The worker, started on first use.
    TCommonEventThread *Thread();

protected:
    bool event(QEvent *Event) override;

private:
    friend class TCommonEventThread;

    // Worker side: the finished copy joins the answers to deliver.
    void PostAnswer(std::unique_ptr<TCommonThreadRequest> Request);
    void DeliverPendingAnswers();
    void DispatchRequest(std::unique_ptr<TCommonThreadRequest> Request);
    void FreeThread();
    void DetachRetiredThreads();

    QList<QPointer<QObject>> FControlList;
    bool FEnabled = false;
    std::unique_ptr<TCommonEventThread> FThread;
    // Workers told to stop that may still be running their last job.
    QList<QPointer<TCommonEventThread>> FRetired;
    std::mutex FOutboxLock;
    std::deque<std::unique_ptr<TCommonThreadRequest>> FOutbox;
    quint64 FNextSerial = 1;
};

// The process's manager, created and enabled on first use (on the GUI
// thread); FreeGlobalThreadManager ends it at shutdown.
TCommonThreadManager &GlobalThreadManager();
void FreeGlobalThreadManager();

} // namespace foundation
