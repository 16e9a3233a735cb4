/*
 * Checks three small pure functions against tables of inputs and expected results: the text of a
 * size, the letters of an attribute mask, and whether a capability mask grants what is asked.
 */
#include "fileops/uNonWinFSBase.h"

#include <gtest/gtest.h>

using namespace fileops;

TEST(ConvertSizeToStringTest, FormatsInTheChosenOrTheFittingUnit)
{
    // The dynamic unit changes only above 1,024 of the smaller one: 1024 stays in bytes, 1025
    // becomes 1 KB. Gigabytes are the largest, so 5 TB reads 5,120 GB.
    const struct {
        double Size;
        TSizeDisp Disp;
        const char *Expected;
    } cases[] = {
        {0, sdDynamic, "0 B"},
        {1024, sdDynamic, "1,024 B"},
        {1025, sdDynamic, "1 KB"},
        {1536, sdDynamic, "1.5 KB"},
        {1048576, sdDynamic, "1,024 KB"},
        {5.0 * 1024 * 1024 * 1024 * 1024, sdDynamic, "5,120 GB"},
        {5.0 * 1024 * 1024 * 1024, sdGB, "5 GB"},
        {1536, sdB, "1,536 B"},
        {1536, sdKB, "1.5 KB"},
        {3 * 1048576.0, sdMB, "3 MB"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Size);
        EXPECT_EQ(ConvertSizeToString(c.Size, c.Disp), QString::fromUtf8(c.Expected));
    }
}

TEST(AttributesToLettersTest, NamesTheFiveKnownBitsInOrder)
{
    EXPECT_EQ(AttributesToLetters(1 + 2 + 4 + 32 + 2048), u"RHSAC");
    EXPECT_EQ(AttributesToLetters(2048 + 1), u"RC");
    // Bit 16 has no letter, so a mask with nothing else gives an empty text.
    EXPECT_EQ(AttributesToLetters(16), u"");
    EXPECT_EQ(AttributesToLetters(0), u"");
}

TEST(CompareCapsToNonFSCapsTest, ReadsTheCapabilityBits)
{
    // nwcPriorToSystem is granted when bit 256 is clear. Either bit 1 or 2 grants nwcCanPut, while
    // 128 without 64 does not grant nwcCanDetect.
    const struct {
        int Caps;
        TNonWinFSCaps Asked;
        bool Expected;
    } cases[] = {
        {0, nwcCanGet, true},
        {0, nwcPriorToSystem, true},
        {256, nwcPriorToSystem, false},
        {1, nwcCanPut, true},
        {2, nwcCanPut, true},
        {4, nwcCanPut, false},
        {2, nwcCanCreate, false},
        {1, nwcCanCreate, true},
        {4, nwcCanPutMultiple, true},
        {1, nwcCanModify, false},
        {2, nwcCanModify, true},
        {16, nwcHasOptions, true},
        {192, nwcCanDetect, true},
        {128, nwcCanDetect, false},
        {192, nwcCanSearchContent, true},
        {511, nwcCanEncrypt, false},
        {512, nwcCanEncrypt, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Caps << " asked " << int(c.Asked));
        EXPECT_EQ(CompareCapsToNonFSCaps(c.Caps, c.Asked), c.Expected);
    }
    // All bits are set in -1.
    EXPECT_FALSE(CompareCapsToNonFSCaps(-1, TNonWinFSCaps(200))) << "an unknown capability is never granted";
}
