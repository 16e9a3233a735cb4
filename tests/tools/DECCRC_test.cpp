/*
 * Checks the CRC code against the CRC of the nine digits "123456789" for each preset row, then
 * feeds the same digits in pieces. A TCRCDef is prepared, updated and finished, and finishing
 * makes it ready for the next message. Crc32Update carries its state in the value instead, and the
 * last test holds both against each other with acceleration off and on.
 */
#include "DigestTestSupport.h"

#include "tools/DECCRC.h"

using namespace tools;

namespace {

const QByteArray Check = "123456789";

TEST(CrcPresets, EveryRowGivesItsCheckValue)
{
    // The position is the preset's row number, so the values must stay in row order.
    const quint32 expected[CrcPresetCount] = {0x07,       0x391,      0xC61, 0xBB3D, 0xE5CC, 0x0C73, 0x21CF02,
                                              0x7DC08C09, 0xCBF43926, 0x340BC6D9, 0x20, 0xF4, 0x3645, 0x31C3};
    for (quint8 row = 0; row < CrcPresetCount; ++row)
        EXPECT_EQ(CrcOfBuffer(row, Check.constData(), int(Check.size())), expected[row]) << "row " << int(row);
}

TEST(CrcPresets, FinishReturnsTheCrcAndRestartsTheRegister)
{
    TCRCDef def;
    ASSERT_TRUE(CrcPreparePreset(def, CrcRowCRC32));
    CrcUpdate(def, "12345", 5);
    CrcUpdate(def, "6789", 4);
    EXPECT_EQ(CrcFinish(def), 0xCBF43926u);
    // Back at the start value of all ones, so the next message needs no new prepare.
    EXPECT_EQ(def.CRC, 0xFFFFFFFFu);
    CrcUpdate(def, Check.constData(), int(Check.size()));
    EXPECT_EQ(CrcFinish(def), 0xCBF43926u);
}

TEST(CrcPresets, FinishWithoutDataGivesTheEmptyMessagesCrc)
{
    for (auto [row, empty] : {std::pair<quint8, quint32>{CrcRowCRC32, 0x00000000}, {CrcRowCRC16, 0x1D0F}}) {
        TCRCDef def;
        CrcPreparePreset(def, row);
        EXPECT_EQ(CrcFinish(def), empty) << int(row);
    }
}

TEST(CrcPrepare, WidthBelowEightIsRefusedAndLeavesTheRecord)
{
    TCRCDef def;
    CrcPreparePreset(def, CrcRowCRC16);
    EXPECT_FALSE(CrcPrepare(def, 0x07, 7, 0, 0, false));
    // 16 is the width of the preset prepared before, untouched by the refused call.
    EXPECT_EQ(def.Bits, 16u);
}

TEST(Crc32Update, ContinuesFromAPreviousValue)
{
    // Takes and returns finished CRC values, so one call's result feeds the next; with no data the
    // value comes back as it was.
    EXPECT_EQ(Crc32Update(0, Check.constData(), 9), 0xCBF43926u);
    EXPECT_EQ(Crc32Update(Crc32Update(0, "12345", 5), "6789", 4), 0xCBF43926u);
    EXPECT_EQ(Crc32Update(0x1234, "x", 0), 0x1234u);
}

// Lengths around the 64-byte folding start and the 16-byte tail, at odd
// offsets: the folding path must equal the byte-table path, which the check
// values above pin down. The reflected CRC-32 engine rows share the path.
TEST(Crc32Paths, FoldingEqualsTheTableAtEveryLengthAndOffset)
{
    if (!CpuHasPCLMUL())
        GTEST_SKIP() << "no carry-less multiplication on this processor";
    // Room for the longest run: offset 7 plus 4096 bytes is 4103 of 4160.
    const QByteArray data = pseudoRandomBytes(4096 + 64, 11);
    auto crcs = [](const quint8 *p, int size) {
        TCRCDef def;
        CrcPreparePreset(def, CrcRowCRC32);
        CrcUpdate(def, p, size);
        return std::pair{Crc32Update(0, p, size), CrcFinish(def)};
    };
    for (int offset : {0, 1, 7}) {
        for (int size : {0, 1, 15, 16, 63, 64, 65, 79, 80, 127, 128, 129, 1000, 4096}) {
            const auto *p = reinterpret_cast<const quint8 *>(data.constData()) + offset;
            // The switch is global; every round ends with acceleration on again.
            SetDECAccelerationEnabled(false);
            const auto portable = crcs(p, size);
            SetDECAccelerationEnabled(true);
            const auto folded = crcs(p, size);
            EXPECT_EQ(folded, portable) << offset << "/" << size;
            EXPECT_EQ(portable.first, portable.second);
        }
    }
}

} // namespace
