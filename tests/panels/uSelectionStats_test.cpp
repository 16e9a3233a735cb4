#include "panels/uSelectionStats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace panels;

namespace {

// Files of 10 bytes each, none selected.
struct TRecords {
    std::vector<std::unique_ptr<TFSItem>> Owned;
    QList<PFSItem> Items;

    explicit TRecords(int Count)
    {
        for (int i = 0; i < Count; ++i) {
            Owned.push_back(std::make_unique<TFSItem>());
            Owned.back()->IsFileSystem = true;
            Owned.back()->LVSize = 10;
            Items.append(Owned.back().get());
        }
    }
};

} // namespace

// A list just read is known to hold no selection, a list sorted holds what
// was counted, and results found are appended unselected: the tally then
// takes none of them for a new list to count again (a mark set behind its
// back stays unseen), yet follows every selection made through it, and a
// list whose length changed is counted.
TEST(SelectionTallyTest, AListJustMadeReorderedOrGrownIsNotCountedAgain)
{
    TRecords records(6);
    TSelectionTally tally;
    tally.NoneSelected(records.Items);
    records.Items[5]->Selected = true; // behind the tally's back
    EXPECT_EQ(tally.Of(records.Items).Items, 0);

    tally.Select(*records.Items[0], true);
    tally.Select(*records.Items[1], true);
    EXPECT_EQ(tally.Of(records.Items), (TSelectionStats{2, 2, 0, 0, 20, 0}));

    QList<PFSItem> sorted(records.Items.crbegin(), records.Items.crend());
    tally.Reordered(sorted);
    EXPECT_EQ(tally.Of(sorted), (TSelectionStats{2, 2, 0, 0, 20, 0}));
    tally.Select(*sorted[0], false); // the record marked behind its back
    EXPECT_EQ(tally.Of(sorted), (TSelectionStats{1, 1, 0, 0, 10, 0}));

    // Records gained unselected, one marked behind its back: still unseen.
    TRecords more(2);
    more.Items[0]->Selected = true;
    sorted.append(more.Items);
    tally.GainedUnselected(sorted);
    EXPECT_EQ(tally.Of(sorted), (TSelectionStats{1, 1, 0, 0, 10, 0}));
    tally.Select(*more.Items[1], true);
    EXPECT_EQ(tally.Of(sorted), (TSelectionStats{2, 2, 0, 0, 20, 0}));

    // Another length: counted anew, whatever it was told.
    sorted.removeLast();
    tally.Reordered(sorted);
    EXPECT_EQ(tally.Of(sorted), (TSelectionStats{3, 3, 0, 0, 30, 0}));
}
