/*
 * Checks how the viewer's settings travel between an INI file and TFrmViewerIni, and what becomes
 * of values that are missing or make no sense. The saving tests write through SaveToFile and then
 * open the result with TMemIniFile, so they judge the text stored on disk and not what the
 * settings class would read back. The loading tests go the other way, from INI text to fields. The
 * back-end order and the colour conversions are tested without a file.
 */
#include "viewer/frmViewerIni.h"

#include "foundation/uIniFiles.h"
#include "support/TempDir.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace viewer;

namespace {

// The INI texts in the tests spell this name out as [QuickView], so the two must change together.
const QString Section = QStringLiteral("QuickView");

class ViewerIniTest : public TempDirTest {
protected:
    // Each call fills a new TFrmViewerIni, so a value from one text cannot carry over into the
    // next.
    TFrmViewerIni Load(const QByteArray &Content)
    {
        TFrmViewerIni settings;
        settings.LoadFromFile(writeFile(QStringLiteral("in.ini"), Content), Section);
        return settings;
    }
};

// First close with no settings yet: every key with its default, in the
// fixed order, and no ModeToUse while detection is on.
TEST_F(ViewerIniTest, DefaultsAreWrittenOnFirstSave)
{
    TFrmViewerIni settings;
    // This file is not created, so what gets saved below is the defaults alone.
    settings.LoadFromFile(pathOf(QStringLiteral("missing.ini")), Section);
    const QString file = pathOf(QStringLiteral("Quillenmark.ini"));
    ASSERT_TRUE(settings.SaveToFile(file, Section));

    const foundation::TMemIniFile ini(file);
    // Values are compared as stored text, so the notation counts: TextHexColor2 is the decimal
    // 16711680 (0xFF0000), while FindFailColor uses the $ form.
    const QList<std::pair<const char *, const char *>> expected = {
        {"TextGotoMode", "0"},        {"ModeDetect", "1"},           {"TextWrap", "0"},
        {"TextWidth", "80"},          {"WebOffline", "1"},           {"TextFontName", "COURIER NEW"},
        {"TextFontSize", "8"},        {"TextFontStyleBold", "1"},    {"TextFontCharset", "1"},
        {"TextFontOemCharset", "255"}, {"TextHexColor1", "8388608"}, {"TextHexColor2", "16711680"},
        {"TextMaxLineLength", "1000"}, {"MMFrameworkOrder", "012"},  {"ExtPE", "386,dll,drv,exe,ocx,sys,vxd"},
        {"FindFailColor", "$00FF9999"}, {"MMShowMetadataPane", "1"}, {"MMAudioVisualType", "2"},
        {"MMAudioVisShowPresetName", "0"}, {"RepeatMultimediaPlaylist", "1"}, {"OpenWithMode", "0"},
        {"MapsEnabled", "0"},
    };
    // The fallback tells a missing key from one stored with an empty value.
    for (const auto &[key, value] : expected)
        EXPECT_EQ(ini.ReadString(Section, QLatin1String(key), QStringLiteral("<none>")), QLatin1String(value)) << key;
    for (const char *never : {"ModeToUse", "PluginsHighPriority", "TextOemSpecial", "MapsServer"})
        EXPECT_FALSE(ini.ValueExists(Section, QLatin1String(never))) << never;
    // The table above is not in file order: it ends with MapsEnabled, yet OpenWithMode must be the
    // last key.
    const QStringList keys = ini.ReadSection(Section);
    EXPECT_EQ(keys.first(), QStringLiteral("TextGotoMode"));
    EXPECT_LT(keys.indexOf(QStringLiteral("FindFailColor")), keys.indexOf(QStringLiteral("MMShowMetadataPane")));
    EXPECT_EQ(keys.last(), QStringLiteral("OpenWithMode"));
}

// The viewer writes its own keys into the current file: what the main
// window keeps there, in the same section or others, stays.
TEST_F(ViewerIniTest, SavingKeepsOtherKeysOfTheFile)
{
    const QString file = writeFile(QStringLiteral("Quillenmark.ini"),
                                   "[General]\nLanguageID=1031\n[QuickView]\nForcedViewModes=*.log|2\nTextWidth=80\n");
    TFrmViewerIni settings;
    settings.LoadFromFile(file, Section);
    settings.ViTextWidth = 132;
    // ModeToUse is written here because detection is off; with it on, the key stays out.
    settings.ViDetectMode = false;
    settings.ViModeToUse = vQMmodeHex;
    ASSERT_TRUE(settings.SaveToFile(file, Section));

    const foundation::TMemIniFile ini(file);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("General"), QStringLiteral("LanguageID"), 0), 1031);
    EXPECT_EQ(ini.ReadString(Section, QStringLiteral("ForcedViewModes"), {}), QStringLiteral("*.log|2"));
    EXPECT_EQ(ini.ReadInteger(Section, QStringLiteral("TextWidth"), 0), 132);
    EXPECT_EQ(ini.ReadString(Section, QStringLiteral("ModeDetect"), {}), QStringLiteral("0"));
    EXPECT_EQ(ini.ReadString(Section, QStringLiteral("ModeToUse"), {}), QStringLiteral("2"));
}

// A file that cannot be replaced (its folder is a file) is reported, and
// nothing is half-written.
TEST_F(ViewerIniTest, SaveFailureIsReported)
{
    // A path below a regular file cannot be created whatever the user's rights, so the save fails
    // even for root.
    writeFile(QStringLiteral("blocker"), "x");
    EXPECT_FALSE(TFrmViewerIni().SaveToFile(pathOf(QStringLiteral("blocker/Quillenmark.ini")), Section));
}

TEST_F(ViewerIniTest, MediaBackEndOrder)
{
    // A valid text may leave back-ends out, as "21" does, but one bad character rejects it whole:
    // "a1" gives 0, 1, 2 and not just 1.
    const struct {
        const char *Text;
        QList<int> Order;
    } cases[] = {
        {"21", {2, 1}}, {"012", {0, 1, 2}}, {"7", {0, 1, 2}}, {"a1", {0, 1, 2}},
        // Empty or repeated orders would leave the player nothing to try,
        // or the same back-end twice.
        {"", {0, 1, 2}}, {"000", {0, 1, 2}},
    };
    for (const auto &item : cases) {
        TFrmViewerIni settings;
        settings.ViMMFrameworkOrder = QLatin1String(item.Text);
        EXPECT_EQ(settings.MMFrameworkOrder(), item.Order) << item.Text;
    }
}

TEST_F(ViewerIniTest, OddValuesLoadAsTheirDefaults)
{
    // TextWidthFit alone also sets the hex variant, and the extensions come back trimmed, in lower
    // case and sorted.
    const TFrmViewerIni fit = Load("[QuickView]\nTextWidthFit=1\nOpenWithMode=5\nFindFailColor=nonsense\n"
                                   "TextGotoMode=9\nExtPE=EXE, Com\n");
    EXPECT_TRUE(fit.ViTextWidthFit);
    EXPECT_TRUE(fit.ViTextWidthFitHex);
    EXPECT_EQ(fit.ViOpenWithMode, vQMOpenWithAuto);
    EXPECT_EQ(fit.ViFindFailColor, 0xFF9999);
    EXPECT_EQ(fit.ViGotoMode, 0);
    EXPECT_EQ(fit.ViPEExtensions, (QStringList{"com", "exe"}));
    // With 5 above, this covers both sides of the range; 2 shows that a valid number is kept.
    EXPECT_EQ(Load("[QuickView]\nOpenWithMode=-1\n").ViOpenWithMode, vQMOpenWithAuto);
    EXPECT_EQ(Load("[QuickView]\nOpenWithMode=2\n").ViOpenWithMode, vQMOpenWithCompact);
}

TEST(ViewerColorText, RoundTrip)
{
    // A colour with a name is written by name, others as $ and eight hex digits. Blue is the high
    // byte, so 0xFF0000 is clBlue.
    EXPECT_EQ(ColorToText(0xFF9999), QStringLiteral("$00FF9999"));
    EXPECT_EQ(ColorToText(0xFF0000), QStringLiteral("clBlue"));
    EXPECT_EQ(ColorFromText(QStringLiteral("clBlue"), 0), 0xFF0000);
    EXPECT_EQ(ColorFromText(QStringLiteral("$00123456"), 0), 0x123456);
    EXPECT_EQ(ColorFromText(QStringLiteral("255"), 0), 255);
    // Unreadable text returns the second argument, here 7.
    EXPECT_EQ(ColorFromText(QStringLiteral("$zz"), 7), 7);
}

} // namespace
