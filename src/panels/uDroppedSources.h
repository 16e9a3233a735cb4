#pragma once

#include "panels/uItemMimeData.h"
#include "platform/ItemIDList.h"
#include "platform/ShellFolder.h"

#include <QString>

#include <vector>

// The items a drop carries, read on a worker. A path dragged from another
// program becomes an item only by a look at the file system, and binding an
// item to its folder may look too: on a slow or hung mount neither may hold
// the window, so the drop goes on in a completion once they are read.
namespace panels {

// A dragged place that cannot be read: its path and the system's reason.
extern QString QMDropSourceUnreadable;

struct TDroppedSources {
    // The items' absolute lists in the drop's order, and the folder each
    // one is in.
    std::vector<platform::UniqueIDList> Items;
    std::vector<platform::PShellFolder> Parents;
    // The first dragged place that could not be read, and why; empty when
    // every one was.
    QString Error;
};

// The absolute lists of what a transfer carries: our own lists when it
// has them, else the local paths that still name an item; Error, when
// given, tells the first path left out and why. Touches the disk for
// paths: runs on a worker.
std::vector<platform::UniqueIDList> TransferredItems(const TItemTransfer &Transfer, QString *Error = nullptr);
// The folder each item is in, in the items' order. Runs on a worker.
std::vector<platform::PShellFolder> ParentFoldersOf(const std::vector<platform::UniqueIDList> &Items);
// The transfer's items, each bound to its folder. Runs on a worker.
TDroppedSources ReadDroppedSources(const TItemTransfer &Transfer);
// Whether the transfer names any item; tells by its data alone.
bool NamesItems(const TItemTransfer &Transfer);

} // namespace panels
