#pragma once

#include "panels/uFSItem.h"

#include <QList>

#include <memory>

// Freeing the records of a large list costs a pass over them: a million
// records of a folder just left would hold the window for a second. Such a
// list is handed to a worker that frees it there; the records are no longer
// the window's from the moment they are handed over.
namespace panels {

class TFSItemArena;

// Frees the records of Items that the list owns (those not SelfManaged),
// then Arena with the records it holds (either may be empty). A list of
// RecordsFreedOnAWorker or more is freed on a worker.
void DisposeOfRecords(QList<PFSItem> Items, std::unique_ptr<TFSItemArena> Arena);

inline constexpr qsizetype RecordsFreedOnAWorker = 10000;

// The lists handed to a worker and not yet freed.
int RecordDisposalsRunning();

// Called once the process is ending (its settings saved): lists of
// RecordsFreedOnAWorker or more disposed of from then on are not freed at
// all, since the end of the process gives their memory back at once, where
// freeing a million records one by one would hold the end for seconds.
// Smaller lists are freed as before; lists already on a worker still end.
void LeaveRecordsToTheProcessEnd();

} // namespace panels
