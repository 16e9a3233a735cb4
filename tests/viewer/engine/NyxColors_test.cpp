/*
 * Checks that an ink colour is returned unchanged when it already reaches a contrast of 4.5 with
 * its ground, and otherwise is changed until it does, with its hue kept.
 */
#include "viewer/engine/NyxColors.h"

#include <gtest/gtest.h>

using namespace viewer;

TEST(NyxColors, InkIsKeptWhenReadableAndMovedAwayFromTheGroundOtherwise)
{
    const QColor black(Qt::black), white(Qt::white), navy(0, 0, 128), blue(0, 0, 255), grey(0xEC, 0xEC, 0xEC);
    const struct {
        const char *Name;
        QColor Ink, Ground;
        bool Kept;
    } cases[] = {
        {"navy on white", navy, white, true},
        {"navy on light grey", navy, grey, true},
        {"navy on black", navy, black, false},
        {"pure blue on black", blue, black, false},
        {"white on black", white, black, true},
        {"light grey on white", grey, white, false},
        {"black on black", black, black, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const QColor ink = ReadableInk(c.Ink, c.Ground);
        EXPECT_GE(ContrastRatio(ink, c.Ground), 4.5);
        EXPECT_EQ(ink == c.Ink, c.Kept);
        // Greys and black have no hue to compare, so only inks with some saturation are checked.
        if (!c.Kept && c.Ink.hslSaturationF() > 0)
            EXPECT_NEAR(ink.hslHueF(), c.Ink.hslHueF(), 0.02) << "the hue stays";
    }
    EXPECT_NEAR(ContrastRatio(black, white), 21.0, 1e-9);
    // An invalid ink stays invalid and is not replaced by a readable colour.
    EXPECT_FALSE(ReadableInk(QColor(), black).isValid());
}
