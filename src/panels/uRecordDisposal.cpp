#include "panels/uRecordDisposal.h"

#include "panels/uFolderListing.h"

#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace panels {

namespace {

std::atomic<int> DisposalsRunning{0};
std::atomic<bool> ProcessEnding{false};

// What one list leaves to be freed.
struct TRecords {
    QList<PFSItem> Items;
    std::unique_ptr<TFSItemArena> Arena;

    void Free()
    {
        // The arena's records are read here: it goes last.
        for (const PFSItem item : std::as_const(Items))
            if (!item->SelfManaged)
                delete item;
        Items = {};
        Arena.reset();
    }
};

// Kept reachable to the end, so that a leak check at the end does not take
// them for lost.
void KeepToTheEnd(std::shared_ptr<TRecords> Records)
{
    static std::mutex lock;
    static auto *const kept = new std::vector<std::shared_ptr<TRecords>>();
    const std::lock_guard guard(lock);
    kept->push_back(std::move(Records));
}

} // namespace

void DisposeOfRecords(QList<PFSItem> Items, std::unique_ptr<TFSItemArena> Arena)
{
    const qsizetype records = std::max(Items.size(), Arena ? Arena->Count() : 0);
    auto left = std::make_shared<TRecords>(TRecords{std::move(Items), std::move(Arena)});
    if (records < RecordsFreedOnAWorker) {
        left->Free();
        return;
    }
    if (ProcessEnding) {
        KeepToTheEnd(std::move(left));
        return;
    }
    ++DisposalsRunning;
    QThreadPool::globalInstance()->start([left] {
        left->Free();
        --DisposalsRunning;
    });
}

int RecordDisposalsRunning()
{
    return DisposalsRunning;
}

void LeaveRecordsToTheProcessEnd()
{
    ProcessEnding = true;
}

} // namespace panels
