#include "panels/uRecordDisposal.h"

#include "panels/uFolderListing.h"

#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <memory>

namespace panels {

namespace {

std::atomic<int> DisposalsRunning{0};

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

} // namespace

void DisposeOfRecords(QList<PFSItem> Items, std::unique_ptr<TFSItemArena> Arena)
{
    const qsizetype records = std::max(Items.size(), Arena ? Arena->Count() : 0);
    auto left = std::make_shared<TRecords>(TRecords{std::move(Items), std::move(Arena)});
    if (records < RecordsFreedOnAWorker) {
        left->Free();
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

} // namespace panels
