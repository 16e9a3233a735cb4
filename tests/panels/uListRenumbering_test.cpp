#include "panels/uListRenumbering.h"

#include "../support/EventWait.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace panels;

namespace {

// Count records numbered in their order, and the list of them reversed with
// the new row of each old one.
struct TReversed {
    std::vector<std::unique_ptr<TFSItem>> Owned;
    QList<PFSItem> Items;
    std::vector<int> NewRowOfOld;

    explicit TReversed(int Count)
    {
        for (int i = 0; i < Count; ++i) {
            Owned.push_back(std::make_unique<TFSItem>());
            Owned.back()->IndexInList = i;
            NewRowOfOld.push_back(Count - 1 - i);
        }
        for (int i = Count - 1; i >= 0; --i)
            Items.append(Owned[size_t(i)].get());
    }

    // Rows RowOf gives that are not the record's row in Items.
    int WrongRows(const TListRenumbering &Numbering) const
    {
        int wrong = 0;
        for (int row = 0; row < Items.size(); ++row)
            wrong += Numbering.RowOf(*Items[row]) != row;
        return wrong;
    }
};

} // namespace

// Records are numbered a slice per turn of the event loop; at every point
// each one's row is found, numbered or not; the end is told once, after the
// last record is numbered.
TEST(ListRenumberingTest, EveryRecordIsFoundWhileTheListIsNumberedInSlices)
{
    const int count = int(TListRenumbering::SliceRows) * 2 + 7;
    TReversed list(count);
    int told = 0;
    TListRenumbering numbering(list.Items, list.NewRowOfOld, [&] { ++told; });
    EXPECT_EQ(list.WrongRows(numbering), 0) << "before any slice";
    EXPECT_EQ(list.Items[0]->IndexInList, count - 1) << "numbered at once";

    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(WaitUntil([&] { return list.Items[0]->IndexInList == 0; }));
    EXPECT_NE(list.Items.last()->IndexInList, count - 1) << "numbered in one slice";
    EXPECT_EQ(told, 0);
    EXPECT_EQ(list.WrongRows(numbering), 0) << "part numbered";

    ASSERT_TRUE(WaitUntil([&] { return told > 0; }));
    for (int row = 0; row < count; ++row)
        ASSERT_EQ(list.Items[row]->IndexInList, row);
    EXPECT_EQ(list.WrongRows(numbering), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(told, 1);
}

// A numbering dropped before its end tells nothing.
TEST(ListRenumberingTest, ANumberingDroppedTellsNothing)
{
    TReversed list(int(TListRenumbering::SliceRows) + 1);
    int told = 0;
    auto numbering = std::make_unique<TListRenumbering>(list.Items, list.NewRowOfOld, [&] { ++told; });
    numbering.reset();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(told, 0);
}
