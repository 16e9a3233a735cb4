#include "tools/uHashThread.h"

#include "tools/uHashDigestTable.h"

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <barrier>
#include <memory>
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
    const std::size_t threads =
        std::min<std::size_t>(Engines.size(), std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::size_t> order(Engines.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    const QList<THashDigestInfo> &table = HashDigestTable();
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return table[Digests[a]].Cost > table[Digests[b]].Cost; });
    std::vector<std::vector<THashEngine *>> groups(threads);
    std::vector<int> load(threads, 0);
    for (std::size_t i : order) {
        const auto least = std::min_element(load.begin(), load.end()) - load.begin();
        groups[least].push_back(Engines[i].get());
        load[least] += table[Digests[i]].Cost;
    }
    return groups;
}

// Feeds blocks to groups of engines, one thread per group, while the
// caller reads the next block.
class TBlockFeeder {
public:
    explicit TBlockFeeder(std::vector<std::vector<THashEngine *>> Groups)
        : FGroups(std::move(Groups)), FSync(std::ptrdiff_t(FGroups.size()) + 1)
    {
        for (std::size_t g = 0; g < FGroups.size(); ++g)
            FThreads.emplace_back([this, g] { feedLoop(FGroups[g]); });
    }
    ~TBlockFeeder()
    {
        FStop = true;
        FSync.arrive_and_wait();
        for (std::thread &thread : FThreads)
            thread.join();
    }
    TBlockFeeder(const TBlockFeeder &) = delete;
    TBlockFeeder &operator=(const TBlockFeeder &) = delete;

    void startBlock(const char *Data, int Size)
    {
        FData = Data;
        FSize = Size;
        FSync.arrive_and_wait();
    }
    void waitBlockDone() { FSync.arrive_and_wait(); }

private:
    void feedLoop(const std::vector<THashEngine *> &Group)
    {
        for (;;) {
            FSync.arrive_and_wait();
            if (FStop)
                return;
            for (THashEngine *engine : Group)
                engine->Calc(FData, FSize);
            FSync.arrive_and_wait();
        }
    }

    std::vector<std::vector<THashEngine *>> FGroups;
    std::barrier<> FSync;
    std::vector<std::thread> FThreads;
    // Written by the reading thread before the barrier, read by the
    // feeding threads after it.
    const char *FData = nullptr;
    int FSize = 0;
    bool FStop = false;
};

class TProgressThrottle {
public:
    TProgressThrottle(const THashProgress &Progress, qint64 Size) : FProgress(Progress), FSize(Size) { FTimer.start(); }
    void update(qint64 Position)
    {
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
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly)) {
        outcome.ErrorMsg = file.errorString();
        return outcome;
    }
    const qint64 size = file.size();
    TEngines engines;
    for (int digest : Digests)
        engines.push_back(CreateHashEngine(digest));

    QByteArray buffers[2] = {QByteArray(BlockSize, Qt::Uninitialized), QByteArray(BlockSize, Qt::Uninitialized)};
    qint64 position = 0;
    qint64 got = file.read(buffers[0].data(), BlockSize);
    int current = 0;
    TProgressThrottle throttle(Progress, size);
    {
        TBlockFeeder feeder(shareEngines(engines, Digests));
        while (got > 0 && !Cancel) {
            feeder.startBlock(buffers[current].constData(), int(got));
            const qint64 next = file.read(buffers[1 - current].data(), BlockSize);
            feeder.waitBlockDone();
            position += got;
            throttle.update(position);
            got = next;
            current = 1 - current;
        }
    }
    if (Cancel) {
        outcome.Cancelled = true;
        return outcome;
    }
    if (got < 0) {
        outcome.ErrorMsg = file.errorString();
        return outcome;
    }
    if (position != size) {
        outcome.ErrorMsg = changedWhileReadMessage(position, size);
        return outcome;
    }
    for (std::size_t i = 0; i < engines.size(); ++i)
        outcome.Hashes.append({QString::fromLatin1(HashDigestTable()[Digests[int(i)]].DisplayName), engines[i]->Value()});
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
    FCancel = true;
    wait();
}

void THashThread::run()
{
    for (int i = 0; i < FFiles.size() && !FCancel; ++i) {
        const THashFileOutcome outcome =
            HashFileOnce(FFiles[i], FDigests, FCancel, [this, i](int percent) { Q_EMIT FileProgress(FRun, i, percent); });
        if (outcome.Cancelled)
            return;
        Q_EMIT FileHashed(FRun, i, outcome);
    }
}

} // namespace tools
