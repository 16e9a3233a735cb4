/*
 * Tests the background request queue: a manager hands jobs to a worker thread, and the finished
 * copy of a job returns to its receiver as a posted event, which the receiver must release. Nearly
 * all tests use probe jobs whose behaviour is chosen per test and whose live objects are counted,
 * so a lost or doubly freed request shows in the count. Answers arrive only while the test thread
 * handles events, and the tests use that to hold them back and to flush or destroy things in
 * between. The last group runs real icon and thumbnail jobs through the same path.
 */
#include "foundation/MPThreadManagerQM.h"

#include "foundation/clsQMImageList.h"
#include "foundation/libQMPIDLFcts.h"
#include "support/ReapedThreads.h"
#include "support/StallWatch.h"
#include "support/StuckFifo.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QTemporaryDir>

#include <atomic>
#include <stdexcept>

using namespace foundation;

namespace {

// These are atomic because the worker and the test thread both touch them: jobs are created,
// copied and freed on either side.
std::atomic<int> LiveProbes{0};
std::atomic<bool> GateOpen{false};
std::atomic<bool> BlockerStarted{false};
// The FIFO a StuckInOpen job opens.
QString StuckFifoPath;

enum class TProbeBehaviour { Succeed, Throw, ReturnFalse, WaitForGate, StuckInOpen };

// A job whose behaviour the test chooses; counts its live objects so that
// leaks and double frees show.
class TProbeRequest : public TCommonThreadRequest {
public:
    TProbeRequest() { ++LiveProbes; }
    ~TProbeRequest() override { --LiveProbes; }

    // Create followed by Assign is how a request is copied without knowing its class. Handled is
    // not copied, so finding it true on an answer shows that this very object was run. The cast
    // needs a source that is a TProbeRequest too.
    void Assign(const TCommonThreadRequest &Source) override
    {
        TCommonThreadRequest::Assign(Source);
        Behaviour = static_cast<const TProbeRequest &>(Source).Behaviour;
    }
    std::unique_ptr<TCommonThreadRequest> Create() const override { return std::make_unique<TProbeRequest>(); }
    bool HandleRequest() override
    {
        switch (Behaviour) {
        case TProbeBehaviour::Throw:
            throw std::runtime_error("probe exploded");
        case TProbeBehaviour::ReturnFalse:
            return false;
        case TProbeBehaviour::WaitForGate:
            // The flag is raised before the wait, so a test that sees it knows the worker is busy.
            // The loop also ends when the thread is told to stop; otherwise a shutdown with a
            // closed gate would leave the job running.
            BlockerStarted = true;
            while (!GateOpen && !Thread()->Terminated())
                QThread::msleep(1);
            break;
        case TProbeBehaviour::StuckInOpen:
            BlockerStarted = true;
            // Unlike the gate, this call does not look at the thread's state, so a stop request
            // has no effect until the open returns.
            TStuckFifo::OpenAndClose(StuckFifoPath);
            break;
        case TProbeBehaviour::Succeed:
            break;
        }
        Handled = true;
        return true;
    }

    TProbeBehaviour Behaviour = TProbeBehaviour::Succeed;
    bool Handled = false;
};

// Holds copies of the values, because the request may be gone as soon as it is released. RequestID
// comes from the event and ID from the request itself, so a test can compare the two.
struct TAnswer {
    quint32 RequestID;
    quint32 ID;
    int Tag;
    quint64 Item;
    bool Failed;
    QString FailureText;
};

// Receives answers as a panel does: checks, copies, releases once.
class TReceiver : public QObject {
public:
    QList<TAnswer> Answers;
    bool KeepReferences = false;
    QList<TCommonThreadRequest *> Kept;

    // Kept references still count as this receiver's own, so they are released here unless a test
    // has taken them out of the list.
    ~TReceiver() override
    {
        for (TCommonThreadRequest *request : std::as_const(Kept))
            request->Release();
    }

protected:
    bool event(QEvent *Event) override
    {
        if (Event->type() != QEvent::Type(WM_COMMONTHREADCALLBACK))
            return QObject::event(Event);
        auto *message = static_cast<TWMThreadRequest *>(Event);
        TCommonThreadRequest *r = message->Request;
        // Everything needed is copied before Release, which may free the request. The reference is
        // given up exactly once: here, or later by whoever empties Kept.
        Answers << TAnswer{message->RequestID, r->ID(), r->Tag(), r->Item(), r->Failed(), r->FailureText()};
        if (KeepReferences)
            Kept << r;
        else
            r->Release();
        return true;
    }
};

// Builds a complete request. A null Window is allowed, since one test needs a request without a
// receiver.
std::unique_ptr<TProbeRequest> Probe(QObject *Window, quint32 ID, int Tag, quint64 Item = 0, int Priority = 50,
                                     TProbeBehaviour Behaviour = TProbeBehaviour::Succeed)
{
    auto request = std::make_unique<TProbeRequest>();
    request->SetWindow(Window);
    request->SetID(ID);
    request->SetTag(Tag);
    request->SetItem(Item);
    request->SetPriority(Priority);
    request->Behaviour = Behaviour;
    return request;
}

// Waits (handling events when asked) until the condition holds; a generous
// limit only keeps a broken build from hanging.
template <class Condition>
bool WaitUntil(Condition Done, bool HandleEvents = true)
{
    QDeadlineTimer limit(30000);
    while (!Done()) {
        if (limit.hasExpired())
            return false;
        // Without event handling finished answers stay in the event queue, so a test can wait for
        // the worker and still find its answers undelivered. Choosing the wrong mode makes the
        // flush tests lose their point.
        if (HandleEvents)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        else
            QThread::msleep(1);
    }
    return true;
}

QList<int> TagsOf(const TReceiver &Receiver)
{
    QList<int> tags;
    for (const TAnswer &a : Receiver.Answers)
        tags << a.Tag;
    return tags;
}

} // namespace

class ThreadManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The globals outlive a test, so they are reset before the new manager has a worker that
        // could read them.
        GateOpen = false;
        BlockerStarted = false;
        Manager = std::make_unique<TCommonThreadManager>();
        Manager->SetEnabled(true);
    }
    void TearDown() override
    {
        // The order matters: the gate opens first so that a waiting job can end, then the manager
        // goes, then the stopped threads are awaited. The last round of events clears what is
        // still posted; only after that can the count of live probes be expected to be zero.
        GateOpen = true;
        Manager.reset();
        // A worker that was told to stop ends on its own, its job with it.
        EXPECT_TRUE(WaitUntil(ReapedThreadsGone));
        QCoreApplication::processEvents();
        EXPECT_EQ(LiveProbes, 0) << "every request is freed once";
    }

    // Queues a job that holds the worker until the gate opens, and waits
    // until the worker runs it, so that what is queued next stays queued.
    void BlockWorker(QObject *Window)
    {
        // The blocking job is a normal request with tag 700 and later sends its own answer to
        // Window, which the tests have to include in their counts. Waiting without events keeps
        // earlier answers undelivered.
        ASSERT_TRUE(Manager->AddRequest(Probe(Window, 7, 700, 0, 50, TProbeBehaviour::WaitForGate)));
        ASSERT_TRUE(WaitUntil([] { return BlockerStarted.load(); }, false));
    }

    std::unique_ptr<TCommonThreadManager> Manager;
};

TEST_F(ThreadManager, ADisabledManagerFreesRequestsAndDeliversNothing)
{
    TReceiver w;
    Manager->SetEnabled(false);
    EXPECT_FALSE(Manager->AddRequest(Probe(&w, 1, 1)));
    // Refusal frees the request within the call, before any event is handled.
    EXPECT_EQ(LiveProbes, 0);
    EXPECT_EQ(Manager->RequestCount(), 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.Answers.isEmpty());
}

TEST_F(ThreadManager, RequestsWithoutReceiverAreRefusedAndFreed)
{
    EXPECT_FALSE(Manager->AddRequest(Probe(nullptr, 1, 1)));
    EXPECT_FALSE(Manager->AddRequest(nullptr));
    EXPECT_EQ(LiveProbes, 0);
}

TEST_F(ThreadManager, HighestPriorityFirstAfterASortThenNewestFirst)
{
    TReceiver w;
    TCommonEventThread *worker = Manager->Thread();
    // Holding the lock keeps the worker from taking a job until the whole batch is queued;
    // otherwise the first request could run alone and the order would depend on timing.
    worker->LockThread();
    Manager->AddRequest(Probe(&w, IconThreadRequestID, 1, 1, IconThreadRequestPriority));
    Manager->AddRequest(Probe(&w, IconThreadRequestID, 2, 2, IconThreadRequestPriority));
    Manager->AddRequest(Probe(&w, ThumbnailThreadRequestID, 3, 3, ThumbnailThreadRequestPriority));
    EXPECT_EQ(Manager->RequestCount(), 3);
    worker->UnlockThread();
    ASSERT_TRUE(WaitUntil([&] { return w.Answers.size() == 3; }));
    EXPECT_EQ(w.Answers[0].Tag, 3) << "the thumbnail outranks the icons";

    // Between two sorts the priority does not count: newest first.
    w.Answers.clear();
    worker->LockThread();
    // Sorted by priority the order would be 10, 12, 11. The expected 12, 11, 10 is the reverse of
    // the order in which they were added.
    Manager->AddRequest(Probe(&w, 1, 10, 0, 90));
    Manager->AddRequest(Probe(&w, 1, 11, 0, 10));
    Manager->AddRequest(Probe(&w, 1, 12, 0, 50));
    worker->UnlockThread();
    ASSERT_TRUE(WaitUntil([&] { return w.Answers.size() == 3; }));
    EXPECT_EQ(TagsOf(w), (QList<int>{12, 11, 10}));
}

TEST_F(ThreadManager, AnswersCarryTheirIdAndAreFreedByTheReceiversRelease)
{
    TReceiver w;
    Manager->AddRequest(Probe(&w, ThumbnailThreadRequestID, 5, 42));
    ASSERT_TRUE(WaitUntil([&] { return w.Answers.size() == 1; }));
    EXPECT_EQ(w.Answers[0].RequestID, ThumbnailThreadRequestID);
    EXPECT_EQ(w.Answers[0].ID, ThumbnailThreadRequestID);
    EXPECT_EQ(w.Answers[0].Item, 42u);
    EXPECT_FALSE(w.Answers[0].Failed);
    // By the time the answer has been handled, the queued request and the copy that ran are both
    // gone.
    EXPECT_EQ(LiveProbes, 0);

    TReceiver keeper;
    keeper.KeepReferences = true;
    Manager->AddRequest(Probe(&keeper, 1, 6));
    ASSERT_TRUE(WaitUntil([&] { return keeper.Answers.size() == 1; }));
    EXPECT_EQ(LiveProbes, 1) << "a receiver may keep its reference";
    EXPECT_TRUE(static_cast<TProbeRequest *>(keeper.Kept[0])->Handled) << "the answer is the copy that ran";
    // Taking the pointer out of Kept before releasing it keeps the receiver's destructor from
    // releasing it a second time.
    keeper.Kept.takeFirst()->Release();
    EXPECT_EQ(LiveProbes, 0);
}

TEST_F(ThreadManager, AFailingRequestIsAnsweredAsFailedAndTheNextOneRuns)
{
    TReceiver w;
    Manager->AddRequest(Probe(&w, 1, 1, 0, 50, TProbeBehaviour::Succeed));
    Manager->AddRequest(Probe(&w, 1, 2, 0, 50, TProbeBehaviour::Throw));
    Manager->AddRequest(Probe(&w, 1, 3, 0, 50, TProbeBehaviour::ReturnFalse));
    ASSERT_TRUE(WaitUntil([&] { return w.Answers.size() == 3; }));
    EXPECT_EQ(Manager->RequestCount(), 0);
    // The three may be answered in any order, so the checks go by tag. Only the succeeding job may
    // have an empty failure text; for the throwing one the text must be that of the exception,
    // while the one returning false just needs some text.
    for (const TAnswer &a : std::as_const(w.Answers)) {
        EXPECT_EQ(a.Failed, a.Tag != 1) << "tag " << a.Tag;
        EXPECT_EQ(a.FailureText.isEmpty(), a.Tag == 1);
        EXPECT_TRUE(a.Tag != 2 || a.FailureText == "probe exploded");
    }
}

TEST_F(ThreadManager, FlushByWindowAndIdDropsQueuedJobsAndWaitingAnswers)
{
    TReceiver w, v;
    Manager->RegisterControl(&w);
    // Two finished answers for W wait for delivery: no events are handled yet.
    Manager->AddRequest(Probe(&w, IconThreadRequestID, 1, 1));
    Manager->AddRequest(Probe(&w, ThumbnailThreadRequestID, 2, 2));
    // A count of zero means both jobs have finished, while their answers still wait in the event
    // queue.
    ASSERT_TRUE(WaitUntil([&] { return Manager->RequestCount() == 0; }, false));
    // And jobs stay queued behind a job that holds the worker.
    BlockWorker(&v);
    Manager->AddRequest(Probe(&w, IconThreadRequestID, 3, 3));
    Manager->AddRequest(Probe(&w, ThumbnailThreadRequestID, 4, 4));
    Manager->AddRequest(Probe(&v, IconThreadRequestID, 5, 5));
    // The running job counts as well: the blocker plus tags 3, 4 and 5.
    EXPECT_EQ(Manager->RequestCount(), 4);

    // Item 0 means all items of this id. The call removes icon answer 1 and queued icon job 3 but,
    // as a side effect, delivers answer 2 before it returns, so the receiver must be ready for
    // answers during a flush. Tag 5 has the same id but another window and stays.
    Manager->FlushMessageCache(&w, IconThreadRequestID, 0);
    EXPECT_EQ(TagsOf(w), QList<int>{2}) << "W's thumbnail answer is delivered at once";
    EXPECT_EQ(Manager->RequestCount(), 3) << "W's queued icon job is gone";

    GateOpen = true;
    // V gets the blocker's answer and tag 5, W gets tag 4 in addition to 2. The extra round of
    // events afterwards would expose a dropped answer that arrives late.
    ASSERT_TRUE(WaitUntil([&] { return v.Answers.size() == 2 && w.Answers.size() == 2; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(TagsOf(w), (QList<int>{2, 4}));
    EXPECT_EQ(v.Answers.size(), 2);
}

TEST_F(ThreadManager, FlushByItemKeepsOtherItemsForLater)
{
    TReceiver w;
    Manager->AddRequest(Probe(&w, IconThreadRequestID, 1, 1));
    Manager->AddRequest(Probe(&w, IconThreadRequestID, 2, 2));
    ASSERT_TRUE(WaitUntil([&] { return Manager->RequestCount() == 0; }, false));
    BlockWorker(&w);
    Manager->AddRequest(Probe(&w, IconThreadRequestID, 3, 1));
    Manager->AddRequest(Probe(&w, IconThreadRequestID, 4, 2));

    // A flush for one item removes answer 1 and queued job 3, which both belong to item 1. Tags 2
    // and 4 for item 2 survive, and unlike a flush of the whole id this one delivers nothing
    // during the call.
    Manager->FlushMessageCache(&w, IconThreadRequestID, 1);
    EXPECT_TRUE(w.Answers.isEmpty()) << "other items' answers come later, not during the flush";
    EXPECT_EQ(Manager->RequestCount(), 2) << "the blocker and item 2's job";

    GateOpen = true;
    // The three answers are tag 2, the blocker's 700 and tag 4.
    ASSERT_TRUE(WaitUntil([&] { return w.Answers.size() == 3; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(w.Answers.size(), 3);
    for (const TAnswer &a : std::as_const(w.Answers))
        EXPECT_NE(a.Item, 1u);
}

TEST_F(ThreadManager, UnregisteringDiscardsAllPendingWorkOfTheControl)
{
    TReceiver w, v;
    Manager->RegisterControl(&w);
    Manager->RegisterControl(&v);
    Manager->AddRequest(Probe(&w, IconThreadRequestID, 1));
    Manager->AddRequest(Probe(&w, ThumbnailThreadRequestID, 2));
    ASSERT_TRUE(WaitUntil([&] { return Manager->RequestCount() == 0; }, false));
    BlockWorker(&v);
    Manager->AddRequest(Probe(&w, OnlineStatusThreadRequestID, 3));
    Manager->AddRequest(Probe(&v, IconThreadRequestID, 4));

    // No id is given, so this covers all three ids in use: two finished answers and one queued
    // job. V's running and queued jobs are not affected and give the two answers awaited below.
    Manager->UnRegisterControl(&w);
    GateOpen = true;
    ASSERT_TRUE(WaitUntil([&] { return v.Answers.size() == 2; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.Answers.isEmpty());
}

TEST_F(ThreadManager, AnswersForADestroyedReceiverAreFreed)
{
    auto gone = std::make_unique<TReceiver>();
    Manager->AddRequest(Probe(gone.get(), 1, 1));
    ASSERT_TRUE(WaitUntil([&] { return Manager->RequestCount() == 0; }, false));
    // Qt discards events still posted to an object that is destroyed, so the receiver's Release
    // does not happen here and the request has to be freed without it.
    gone.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(LiveProbes, 0);
}

TEST_F(ThreadManager, AFolderChangeDropsTheOldFoldersWork)
{
    TReceiver panel;
    // No wait follows, so at the time of the flush some of these may be answered, one may be
    // running and the rest queued. None of the three kinds may reach the panel afterwards,
    // including the job caught in the middle of its run.
    for (int i = 1; i <= 200; ++i)
        Manager->AddRequest(Probe(&panel, IconThreadRequestID, i, quint64(i)));
    // What the folder model does when it loads another folder.
    for (quint32 id : {IconThreadRequestID, ThumbnailThreadRequestID, OnlineStatusThreadRequestID})
        Manager->FlushMessageCache(&panel, id, 0);
    for (int i = 1001; i <= 1010; ++i)
        Manager->AddRequest(Probe(&panel, IconThreadRequestID, i, quint64(i)));
    ASSERT_TRUE(WaitUntil([&] { return Manager->RequestCount() == 0; }));
    QCoreApplication::processEvents();
    // Exactly the ten requests added after the flush are answered; more would be old work slipping
    // through, fewer would mean that the flush also hit later requests.
    EXPECT_EQ(panel.Answers.size(), 10);
    for (const TAnswer &a : std::as_const(panel.Answers))
        EXPECT_GT(a.Tag, 1000);
}

TEST_F(ThreadManager, ShutdownStopsABusyWorkerAndFreesEverything)
{
    TReceiver w;
    // Sets up all three states a request can be in at shutdown: this one is finished with its
    // answer undelivered, the blocker is running, and the five added later are queued.
    Manager->AddRequest(Probe(&w, 1, 1));
    ASSERT_TRUE(WaitUntil([&] { return Manager->RequestCount() == 0; }, false));
    BlockWorker(&w);
    for (int i = 0; i < 5; ++i)
        Manager->AddRequest(Probe(&w, 1, 10 + i));
    Manager.reset(); // the gate stays closed: the job sees its thread stop
    ASSERT_TRUE(WaitUntil(ReapedThreadsGone));
    QCoreApplication::processEvents();
    EXPECT_EQ(LiveProbes, 0);
    EXPECT_TRUE(w.Answers.isEmpty());
}

// A job stuck in a system call does not see any stop request. The manager
// goes at once, the window's thread keeps answering, and the worker ends
// and is freed once the call returns, its answer given to no one.
TEST_F(ThreadManager, ShutdownLeavesAWorkerStuckInASystemCallToEndOnItsOwn)
{
    QTemporaryDir folder;
    TStuckFifo fifo(folder.path());
    ASSERT_TRUE(fifo.Made());
    // The path is stored before the job is queued, because the worker reads this plain string
    // without a lock.
    StuckFifoPath = fifo.Path();
    TReceiver w;
    ASSERT_TRUE(Manager->AddRequest(Probe(&w, 1, 1, 0, 50, TProbeBehaviour::StuckInOpen)));
    ASSERT_TRUE(WaitUntil([] { return BlockerStarted.load(); }, false));
    Manager->AddRequest(Probe(&w, 1, 2));
    {
        TStallWatch watch;
        // Waiting for the worker would last until the FIFO opens.
        fifo.ReleaseAfter(std::chrono::seconds(3));
        Manager.reset();
        // The stuck thread is still there, handed over to the list of threads that end by
        // themselves.
        EXPECT_EQ(ReapedThreadCount(), 1);
        QCoreApplication::processEvents();
        EXPECT_LT(watch.Longest(), TStallWatch::Allowed()) << watch.Longest().count() << " ms";
    }
    fifo.Release();
    ASSERT_TRUE(WaitUntil(ReapedThreadsGone));
    QCoreApplication::processEvents();
    EXPECT_EQ(LiveProbes, 0);
    EXPECT_TRUE(w.Answers.isEmpty());
}

TEST_F(ThreadManager, DisablingStopsTheWorkerAndEnablingBringsItBack)
{
    TReceiver w;
    BlockWorker(&w);
    Manager->AddRequest(Probe(&w, 1, 2));
    // The gate is still closed, so the blocker ends because its thread is told to stop. Its answer
    // is still delivered, unlike when the manager is destroyed, and the count drops to zero
    // without waiting for it.
    Manager->SetEnabled(false); // the running job finishes; the queued one is dropped
    EXPECT_EQ(Manager->RequestCount(), 0);
    Manager->SetEnabled(true);
    Manager->AddRequest(Probe(&w, 1, 3));
    // The two answers are 700 from the stopped worker and 3 from the new one; tag 2 was dropped
    // with the queue.
    ASSERT_TRUE(WaitUntil([&] { return w.Answers.size() == 2; }));
    QCoreApplication::processEvents();
    // The stopped worker and the new one answer in whatever order they end.
    QList<int> tags = TagsOf(w);
    std::sort(tags.begin(), tags.end());
    EXPECT_EQ(tags, (QList<int>{3, 700}));
}

TEST(GlobalThreadManagerTest, IsOneEnabledManagerUntilFreed)
{
    TCommonThreadManager &manager = GlobalThreadManager();
    EXPECT_TRUE(manager.Enabled());
    EXPECT_EQ(&GlobalThreadManager(), &manager);
    // The global manager outlives the tests unless it is freed explicitly, and its worker with it.
    FreeGlobalThreadManager();
}

class ShellRequests : public TempDirTest {
protected:
    void SetUp() override
    {
        InitShellGlobals();
        InitQMImageLists();
        // Points the cache folder into the temporary one, so that thumbnails cached by earlier
        // runs or by the user do not affect the results.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(pathOf("cache")));
    }
    void TearDown() override { qunsetenv("XDG_CACHE_HOME"); }
};

// Copies results the way the panels do, by item.
class TShellReceiver : public QObject {
public:
    QHash<quint64, int> IconIndexes;
    QHash<quint64, QImage> Thumbnails;
    int Answers = 0;
    bool AllOnGuiThread = true;

protected:
    bool event(QEvent *Event) override
    {
        if (Event->type() != QEvent::Type(WM_COMMONTHREADCALLBACK))
            return QObject::event(Event);
        TCommonThreadRequest *r = static_cast<TWMThreadRequest *>(Event)->Request;
        // Once false, this stays false, so a single answer on a wrong thread is enough to fail the
        // check at the end.
        AllOnGuiThread = AllOnGuiThread && QThread::currentThread() == qApp->thread();
        // Both kinds of job use the same event, so the class of the request decides which result
        // to take. The results are stored before Release, and by item, since the answers may come
        // in any order.
        if (auto *icon = dynamic_cast<TShellIconThreadRequest *>(r))
            IconIndexes.insert(r->Item(), icon->ImageIndex());
        if (auto *thumb = dynamic_cast<TThumbnailThreadRequest *>(r))
            Thumbnails.insert(r->Item(), thumb->ThumbRqstFrmt.Bitmap);
        ++Answers;
        r->Release();
        return true;
    }
};

TEST_F(ShellRequests, IconAndThumbnailJobsRunOnTheWorker)
{
    const QString text = writeFile("readme.txt", "hello\n");
    const QString picture = pathOf("pic.png");
    QImage image(300, 150, QImage::Format_ARGB32);
    image.fill(qRgb(10, 200, 30));
    ASSERT_TRUE(image.save(picture));
    const QString folder = makeDir("folder");

    TCommonThreadManager manager;
    manager.SetEnabled(true);
    TShellReceiver panel;
    const auto queue = [&](std::unique_ptr<TPIDLThreadRequest> request, quint32 ID, quint64 Item,
                           const QString &Path) {
        // An empty path stands for the trash, which has an id list but no path that could be
        // converted.
        const platform::UniqueIDList pidl(Path.isEmpty() ? GetSpecialFolderPIDL(platform::CSIDL_BITBUCKET)
                                                         : PathToPIDL(Path));
        request->SetWindow(&panel);
        request->SetID(ID);
        request->SetItem(Item);
        request->SetPIDL(pidl.get());
        manager.AddRequest(std::move(request));
    };
    queue(std::make_unique<TShellIconThreadRequest>(), IconThreadRequestID, 1, text);
    queue(std::make_unique<TShellIconThreadRequest>(), IconThreadRequestID, 2, QString());
    auto open = std::make_unique<TShellIconThreadRequest>();
    open->SetOpen(true);
    queue(std::move(open), IconThreadRequestID, 3, folder);
    using TItemPath = std::pair<quint64, QString>;
    // The wanted size is set before the request is handed over, because after queue() it belongs
    // to the manager.
    for (const auto &[item, path] : {TItemPath{4, picture}, TItemPath{5, QString()}}) {
        auto thumb = std::make_unique<TThumbnailThreadRequest>();
        thumb->ThumbRqstFrmt.Width = 96;
        thumb->ThumbRqstFrmt.Height = 96;
        queue(std::move(thumb), ThumbnailThreadRequestID, item, path);
    }

    ASSERT_TRUE(WaitUntil([&] { return panel.Answers == 5; }));
    EXPECT_TRUE(panel.AllOnGuiThread);
    EXPECT_EQ(panel.IconIndexes[1], SystemImageIndexOfIconName("text-plain"));
    EXPECT_EQ(panel.IconIndexes[2], GetPIDLIconIndex(RecycleBinPIDL)) << "virtual items have icons too";
    EXPECT_EQ(panel.IconIndexes[3], SystemImageIndexOfIconName("folder-open"));
    // The picture of 300 x 150 keeps its proportions inside the 96 x 96 box: the factor is 96 /
    // 300 = 0.32, which makes the height 48. The pixel tested next lies well inside that area.
    EXPECT_EQ(panel.Thumbnails[4].size(), QSize(96, 48));
    EXPECT_EQ(panel.Thumbnails[4].pixel(40, 20), qRgb(10, 200, 30));
    EXPECT_EQ(panel.Thumbnails[5].size(), QSize(96, 96)) << "the trash's thumbnail is its icon";
}
