#include "panels/uCaptionGlyphs.h"

#include "foundation/uWindowsVersion.h"

#include <QFontDatabase>
#include <QFontMetrics>

#include <gtest/gtest.h>

using namespace panels;

TEST(CaptionGlyphs, VersionChoosesTheSetAndAMissingFontFallsBack)
{
    const auto all = [](const QString &) { return true; };
    const auto none = [](const QString &) { return false; };
    // The set changes between 21 and 22: with every font present 21 gives Marlett and 22 Segoe
    // MDL2 Assets. With none present both give DejaVu Sans, though the predicate denies that one
    // too.
    const struct Case {
        quint8 version;
        std::function<bool(const QString &)> installed;
        TCaptionGlyphs expected;
    } cases[] = {
        {0, all, {"Marlett", QChar(u'0'), QChar(u'2'), QChar(u'r')}},
        {21, all, {"Marlett", QChar(u'0'), QChar(u'2'), QChar(u'r')}},
        {22, all, {"Segoe MDL2 Assets", QChar(0xE921), QChar(0xE923), QChar(0xE8BB)}},
        {24, all, {"Segoe MDL2 Assets", QChar(0xE921), QChar(0xE923), QChar(0xE8BB)}},
        {21, none, {"DejaVu Sans", QChar(0x25B4), QChar(0x25BE), QChar(0x2715)}},
        {22, none, {"DejaVu Sans", QChar(0x25B4), QChar(0x25BE), QChar(0x2715)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.version));
        const TCaptionGlyphs glyphs = CaptionGlyphsFor(c.version, c.installed);
        EXPECT_EQ(glyphs.Font, c.expected.Font);
        EXPECT_EQ(glyphs.Expand, c.expected.Expand);
        EXPECT_EQ(glyphs.Collapse, c.expected.Collapse);
        EXPECT_EQ(glyphs.Close, c.expected.Close);
    }
}

TEST(CaptionGlyphs, StartUpSetsGlyphsThisSystemCanDraw)
{
    foundation::WindowsVersion = foundation::wvWin10;
    InitializeCaptionGlyphs();
    // Stops here if the family is missing: Qt would quietly substitute another font, and the
    // metrics below would describe that one.
    ASSERT_TRUE(QFontDatabase::hasFamily(CaptionGlyphFont)) << CaptionGlyphFont.toStdString();
    const QFontMetrics metrics{QFont(CaptionGlyphFont)};
    for (const QChar glyph : {CaptionGlyphExpand, CaptionGlyphCollapse, CaptionGlyphClose})
        EXPECT_TRUE(metrics.inFont(glyph)) << int(glyph.unicode());
}
