#pragma once

#include "panels/uFSItem.h"

#include <QList>

// What the selection of a list holds, kept as items are selected and
// unselected and as their sizes change: a focus move on a list of a million
// items asks for it without a pass over them.
namespace panels {

struct TSelectionStats {
    qint64 Items = 0;
    qint64 Files = 0;
    qint64 Folders = 0;
    qint64 Virtuals = 0;
    qint64 SizeFiles = 0;
    qint64 SizeFolders = 0;

    bool operator==(const TSelectionStats &) const = default;
};

// The statistics of one list. A list whose length or storage changed since
// the last count (items inserted, removed or the list replaced) is counted
// again once; every other change goes through Select and SetSize.
class TSelectionTally {
public:
    const TSelectionStats &Of(const QList<PFSItem> &Items);
    // Selects or unselects an item of the list.
    void Select(TFSItem &Item, bool Value);
    // Gives an item of the list another size.
    void SetSize(TFSItem &Item, qint64 Size);
    // The next question counts again.
    void Invalidate() { FCounted = false; }
    // Items, a list just made, hold no selected item: a list of a million
    // records just read is not counted.
    void NoneSelected(const QList<PFSItem> &Items);
    // Items hold what was counted last, in another order or storage.
    void Reordered(const QList<PFSItem> &Items);
    // Items hold what was counted last followed by records none selected
    // (results as a search finds them).
    void GainedUnselected(const QList<PFSItem> &Items);

    static TSelectionStats Recount(const QList<PFSItem> &Items);

private:
    // Adds what the item brings to the statistics, or takes it away
    // (Sign -1).
    static void Add(TSelectionStats &Stats, const TFSItem &Item, int Sign);
    bool Current(const QList<PFSItem> &Items) const;

    TSelectionStats FStats;
    bool FCounted = false;
    qsizetype FCount = 0;
    const PFSItem *FStorage = nullptr;
};

} // namespace panels
