/*
 * Computes several digests of a file from a single read. HashFileOnce creates one engine per
 * digest, shareEngines spreads them over threads, and TBlockRing passes the blocks from the
 * reading thread to those threads. Values are collected only after the ring is destroyed, since
 * its destructor waits for the threads to finish. THashThread runs this for a list of files and
 * reports by signal. One atomic flag cancels it all and is looked at between blocks and between
 * files.
 */
#include "tools/uHashThread.h"

#include "platform/RawFile.h"
#include "tools/uHashDigestTable.h"

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tools {

namespace {

// Large blocks keep the hand-over between the reading thread and the
// digest threads rare.
constexpr qint64 BlockSize = 1 << 20;
constexpr qint64 ProgressIntervalMs = 300;

using TEngines = std::vector<std::unique_ptr<THashEngine>>;

// Shares the engines among at most one thread per core, the costliest
// first, each to the least loaded thread.
std::vector<std::vector<THashEngine *>> shareEngines(const TEngines &Engines, const QList<int> &Digests)
{
    // hardware_concurrency() may return 0, hence the minimum of one. Without engines there are no
    // groups, and the loop below never runs.
    const std::size_t threads =
        std::min<std::size_t>(Engines.size(), std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::size_t> order(Engines.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    const QList<THashDigestInfo> &table = HashDigestTable();
    // Sorts positions, not engines, so the engines stay in step with Digests. Equal costs keep
    // their order.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return table[Digests[a]].Cost > table[Digests[b]].Cost; });
    std::vector<std::vector<THashEngine *>> groups(threads);
    std::vector<int> load(threads, 0);
    // Costs 7, 5, 4 and 3 on two threads: 7 goes to the first, 5 and 4 to the second (9), then 3
    // to the first (10).
    for (std::size_t i : order) {
        const auto least = std::min_element(load.begin(), load.end()) - load.begin();
        groups[least].push_back(Engines[i].get());
        load[least] += table[Digests[i]].Cost;
    }
    return groups;
}

// A ring of blocks between the reading thread and one thread per group of
// engines. Each group goes at its own pace; the reader waits only when the
// slowest group still needs the slot it would fill next.
class TBlockRing {
public:
    explicit TBlockRing(std::vector<std::vector<THashEngine *>> Groups)
        : FGroups(std::move(Groups)), FConsumed(FGroups.size(), 0)
    {
        // The slots get their full size before any thread starts and are not resized afterwards,
        // so pointers into them stay valid.
        for (QByteArray &slot : FSlots)
            slot.resize(BlockSize);
        for (std::size_t g = 0; g < FGroups.size(); ++g)
            FThreads.emplace_back([this, g] { feedLoop(g); });
    }
    // Waits until the groups have digested every published block; finish() must come first, or
    // join() would never return.
    ~TBlockRing()
    {
        finish();
        for (std::thread &thread : FThreads)
            thread.join();
    }
    TBlockRing(const TBlockRing &) = delete;
    TBlockRing &operator=(const TBlockRing &) = delete;

    // The slot to read the next block into, once every group is done with it.
    char *nextSlot()
    {
        std::unique_lock lock(FMutex);
        // With 8 blocks published and the slowest group at 0, 0 + 8 > 8 is false: slot 0 is still
        // needed. Once that group has finished one block, slot 0 is free for block 8.
        FChanged.wait(lock, [this] { return slowestConsumed() + SlotCount > FProduced; });
        return FSlots[FProduced % SlotCount].data();
    }
    void publish(int Size)
    {
        {
            const std::lock_guard lock(FMutex);
            // Size and count change under the same lock, so a group that sees the new count also
            // sees the right size.
            FSizes[FProduced % SlotCount] = Size;
            ++FProduced;
        }
        FChanged.notify_all();
    }
    // No more blocks; the groups finish what was published.
    void finish()
    {
        {
            const std::lock_guard lock(FMutex);
            FFinished = true;
        }
        FChanged.notify_all();
    }

private:
    static constexpr qint64 SlotCount = 8;

    // Call with FMutex held. Without groups nothing lags behind, so the reader never waits.
    qint64 slowestConsumed() const { return FConsumed.empty() ? FProduced : *std::min_element(FConsumed.begin(), FConsumed.end()); }

    void feedLoop(std::size_t Group)
    {
        qint64 next = 0;
        std::unique_lock lock(FMutex);
        for (;;) {
            FChanged.wait(lock, [&] { return FProduced > next || FFinished; });
            // Tested after the wait rather than FFinished, so blocks still outstanding at finish()
            // are digested before the thread ends.
            if (FProduced <= next)
                return;
            // constData() never detaches, so several groups can read one slot together.
            const char *data = FSlots[next % SlotCount].constData();
            const int size = FSizes[next % SlotCount];
            // Hashing runs unlocked so that groups work in parallel. The slot can't be refilled
            // meanwhile, because FConsumed for this group rises only afterwards.
            lock.unlock();
            for (THashEngine *engine : FGroups[Group])
                engine->Calc(data, size);
            lock.lock();
            FConsumed[Group] = ++next;
            FChanged.notify_all();
        }
    }

    std::vector<std::vector<THashEngine *>> FGroups;
    QByteArray FSlots[SlotCount];
    int FSizes[SlotCount] = {};
    std::mutex FMutex;
    std::condition_variable FChanged;
    std::vector<qint64> FConsumed; // blocks each group has finished
    qint64 FProduced = 0;          // blocks published
    bool FFinished = false;
    std::vector<std::thread> FThreads;
};

// Passes on a percentage only if it has changed and the interval has passed. It keeps a reference
// to the callback, which must outlive it.
class TProgressThrottle {
public:
    TProgressThrottle(const THashProgress &Progress, qint64 Size) : FProgress(Progress), FSize(Size) { FTimer.start(); }
    void update(qint64 Position)
    {
        // An empty file has size 0, which would otherwise be a division by zero.
        if (!FProgress || FSize <= 0)
            return;
        const int percent = int(Position * 100 / FSize);
        if (percent != FLast && FTimer.elapsed() > ProgressIntervalMs) {
            FLast = percent;
            FTimer.restart();
            FProgress(percent);
        }
    }

private:
    const THashProgress &FProgress;
    qint64 FSize;
    int FLast = -1;
    QElapsedTimer FTimer;
};

QString changedWhileReadMessage(qint64 Read, qint64 Size)
{
    return QStringLiteral("The file changed while it was read (%1 bytes read, %2 expected).").arg(Read).arg(Size);
}

} // namespace

THashFileOutcome HashFileOnce(const QString &FileName, const QList<int> &Digests, const std::atomic<bool> &Cancel,
                              const THashProgress &Progress)
{
    THashFileOutcome outcome;
    const std::unique_ptr<QFile> file = platform::OpenFileForReading(FileName);
    if (!file) {
        outcome.ErrorMsg = QString::fromLocal8Bit(std::strerror(errno));
        return outcome;
    }
    // Taken before reading; the number of bytes read is compared with it at the end.
    const qint64 size = file->size();
    TEngines engines;
    for (int digest : Digests)
        engines.push_back(CreateHashEngine(digest));

    qint64 position = 0;
    qint64 got = 0;
    TProgressThrottle throttle(Progress, size);
    {
        // The ring holds plain pointers to the engines, so they are declared outside this block.
        // Its closing brace joins the threads, which completes the digests.
        TBlockRing ring(shareEngines(engines, Digests));
        while (!Cancel) {
            got = file->read(ring.nextSlot(), BlockSize);
            if (got <= 0)
                break;
            ring.publish(int(got));
            position += got;
            throttle.update(position);
        }
    }
    // Checked first: a cancelled read usually stops short and would otherwise be reported as a
    // changed file.
    if (Cancel) {
        outcome.Cancelled = true;
        return outcome;
    }
    if (got < 0) {
        outcome.ErrorMsg = file->errorString();
        return outcome;
    }
    if (position != size) {
        outcome.ErrorMsg = changedWhileReadMessage(position, size);
        return outcome;
    }
    // Engine i belongs to Digests[i], so values follow the order of Digests, however the engines
    // were shared out.
    for (std::size_t i = 0; i < engines.size(); ++i)
        outcome.Hashes.append({QString::fromLatin1(HashDigestTable()[Digests[int(i)]].DisplayName), engines[i]->Value()});
    // Small or empty files may finish without any throttled report, so the end is always announced
    // here.
    if (Progress)
        Progress(100);
    return outcome;
}

THashThread::THashThread(quint64 Run, QStringList Files, QList<int> Digests, QObject *Parent)
    : QThread(Parent), FRun(Run), FFiles(std::move(Files)), FDigests(std::move(Digests))
{
}

THashThread::~THashThread()
{
    // The flag makes run() stop at the next block; wait() then keeps the members alive until it
    // has returned.
    FCancel = true;
    wait();
}

void THashThread::run()
{
    for (int i = 0; i < FFiles.size() && !FCancel; ++i) {
        const THashFileOutcome outcome =
            HashFileOnce(FFiles[i], FDigests, FCancel, [this, i](int percent) { Q_EMIT FileProgress(FRun, i, percent); });
        // A cancelled file sends no FileHashed. A file with an error does, and the loop goes on to
        // the next one.
        if (outcome.Cancelled)
            return;
        Q_EMIT FileHashed(FRun, i, outcome);
    }
}

} // namespace tools
