/*
 * Checks that stored TColor numbers convert to QColor and back, with plain colours read as blue,
 * green, red from the high byte down and system colours looked up in the desktop palette.
 */
#include "foundation/uColors.h"

#include <gtest/gtest.h>

using namespace foundation;

TEST(ColorToQColorTest, StoredColoursBecomePaintableOnes)
{
    struct Case {
        TColor Stored;
        QColor Expected;
    };
    const QPalette desktop = SystemPalette();
    const Case cases[] = {
        {0x0000FF, QColor(255, 0, 0)},
        {0xFF0000, QColor(0, 0, 255)},
        {RGBToColor(0x353536), QColor(0x35, 0x35, 0x36)},
        {clWindow, desktop.color(QPalette::Base)},
        {clWindowText, desktop.color(QPalette::Text)},
        {clHighlight, desktop.color(QPalette::Highlight)},
        {clGrayText, desktop.color(QPalette::Disabled, QPalette::Text)},
        {clNone, QColor()},
        {clDefault, QColor()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ColorToQColor(c.Stored), c.Expected) << std::hex << c.Stored;
}

TEST(ColorToQColorTest, SystemColoursUseTheStoredEncoding)
{
    // 0xFF000005 read as a signed 32-bit number.
    EXPECT_EQ(clWindow, -16777211);
    EXPECT_TRUE(IsSystemColor(clBtnFace));
    EXPECT_FALSE(IsSystemColor(clCream));
    EXPECT_EQ(QColorToColor(ColorToQColor(0xADADD6)), 0xADADD6);
    // Both clNone and clDefault become an invalid QColor, but only clNone comes back.
    EXPECT_EQ(QColorToColor(QColor()), clNone);
}
