#include "panels/uSelectionStats.h"

namespace panels {

namespace {

// The size of an item whose details are not loaded yet.
constexpr qint64 DetailsNotLoaded = -10;

} // namespace

// Negative sizes are markers, never bytes: a folder whose size is unknown
// adds nothing, and a file whose details are not loaded yet adds the size
// its find data carries. ".." is marked by a range selection over it, but
// stands for no item.
void TSelectionTally::Add(TSelectionStats &Stats, const TFSItem &Item, int Sign)
{
    if (!Item.Selected || Item.IsUpDir)
        return;
    Stats.Items += Sign;
    if (!Item.IsFileSystem)
        Stats.Virtuals += Sign;
    if (Item.IsFolder) {
        Stats.Folders += Sign;
        if (Item.LVSize >= 0)
            Stats.SizeFolders += Sign * Item.LVSize;
        return;
    }
    Stats.Files += Sign;
    if (Item.LVSize >= 0)
        Stats.SizeFiles += Sign * Item.LVSize;
    else if (Item.LVSize == DetailsNotLoaded && Item.FileData.dwFileAttributes != 0)
        Stats.SizeFiles += Sign * qint64(Item.FileData.nFileSize);
}

TSelectionStats TSelectionTally::Recount(const QList<PFSItem> &Items)
{
    TSelectionStats stats;
    for (const PFSItem item : Items)
        Add(stats, *item, 1);
    return stats;
}

bool TSelectionTally::Current(const QList<PFSItem> &Items) const
{
    return FCounted && FCount == Items.size() && FStorage == Items.constData();
}

const TSelectionStats &TSelectionTally::Of(const QList<PFSItem> &Items)
{
    if (!Current(Items)) {
        FStats = Recount(Items);
        FCount = Items.size();
        FStorage = Items.constData();
        FCounted = true;
    }
    return FStats;
}

void TSelectionTally::NoneSelected(const QList<PFSItem> &Items)
{
    FStats = {};
    FCount = Items.size();
    FStorage = Items.constData();
    FCounted = true;
}

void TSelectionTally::Reordered(const QList<PFSItem> &Items)
{
    if (!FCounted || FCount != Items.size())
        return;
    FStorage = Items.constData();
}

void TSelectionTally::GainedUnselected(const QList<PFSItem> &Items)
{
    if (!FCounted || FCount > Items.size())
        return;
    FCount = Items.size();
    FStorage = Items.constData();
}

void TSelectionTally::Select(TFSItem &Item, bool Value)
{
    if (Item.Selected == Value)
        return;
    Add(FStats, Item, -1);
    Item.Selected = Value;
    Add(FStats, Item, 1);
}

void TSelectionTally::SetSize(TFSItem &Item, qint64 Size)
{
    Add(FStats, Item, -1);
    Item.LVSize = Size;
    Add(FStats, Item, 1);
}

} // namespace panels
