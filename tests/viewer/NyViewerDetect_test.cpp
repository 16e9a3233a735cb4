/*
 * Checks how DetectViewerMode turns a file's name, content, settings and extension lists into a
 * viewer mode and a text encoding. Table rows supply the bytes, Detect() writes them to a
 * temporary file and runs the detection, and a loop compares the result and names the failing row.
 * The settings test changes one or two fields of a default object, so a different outcome points
 * at them. Plug-ins are played by callbacks that count their calls, which also shows the order of
 * the decisions.
 */
#include "viewer/NyViewerDetect.h"

#include "support/TempDir.h"

using namespace viewer;

namespace {

// Builds 280 bytes: 200 plain letters, 60 of AByte and 20 of 0xE9. AByte makes up 60 of the 80
// high bytes, so it tips the guess: 196 must give the OEM index and 228 the ANSI one.
QByteArray HighBytesMostly(quint8 AByte)
{
    QByteArray bytes(200, 'a');
    for (int i = 0; i < 60; ++i)
        bytes.append(char(AByte));
    for (int i = 0; i < 20; ++i)
        bytes.append(char(0xE9));
    return bytes;
}

class NyViewerDetectTest : public TempDirTest {
protected:
    // The default encoding 5 differs from the 0 that plain text rows expect, so a row shows
    // whether the passed encoding was kept or replaced.
    TNyViewerDetection Detect(const QString &AName, const QByteArray &AContent,
                              const TNyViewerDetectSettings &ASettings = {},
                              const TNyViewerGlobalOptions &AOptions = DefaultNyViewerOptions(),
                              TNyEncoding AEncoding = 5)
    {
        return DetectViewerMode(writeFile(AName, AContent), ASettings, AOptions, AEncoding);
    }
};

} // namespace

TEST_F(NyViewerDetectTest, DefaultListsAndSniffingPickTheMode)
{
    const QByteArray binary = QByteArray("PK\x03\x04\x14\x00\x00\x00", 8) + QByteArray(100, '\0');
    QByteArray withEof(4096, 'x');
    // One 0x1A among 4095 printable bytes is enough to keep the file from counting as text.
    withEof[2000] = '\x1A';
    // The name alone settles film.mkv, which has no content; names without an extension rely on
    // the bytes. The literal after \xFF\xFE is split because the letter a would otherwise be read
    // as another hex digit.
    const struct {
        const char *Name;
        QByteArray Content;
        TNyViewerMode Mode;
        TNyEncoding Encoding;
    } cases[] = {
        {"x.RTF", "{\\rtf1 hello}", vmodeRTF, 0},
        {"README", "plain words\r\n\tand a tab\f", vmodeText, 0},
        {"notes", QByteArray("\xFF\xFE" "a\0b\0", 6), vmodeUnicode, 0},
        {"big-endian", QByteArray("\xFE\xFF\0a\0b", 6), vmodeUnicode, 0},
        {"page", "<!DOCTYPE html><p>x</p>", vmodeWeb, 0},
        {"page2", "<!doctypehtml><p>x</p>", vmodeText, 0},
        {"data.XML", "<a/>", vmodeWeb, 0},
        {"short", "<html>", vmodeText, 0},
        {"feed", "<?xml version='1.0'?><a/>", vmodeWeb, 0},
        {"control", withEof, vmodeNone, 0},
        {"empty", "", vmodeNone, 0},
        {"dos", HighBytesMostly(196), vmodeText, CodepageIndexOem},
        {"latin", HighBytesMostly(228), vmodeText, CodepageIndexAnsi},
        {"photo.png", "\x89PNG", vmodeMedia, 0},
        {"song.Mp3", "ID3", vmodeMedia, 0},
        {"film.mkv", "", vmodeMedia, 0},
        {"paper.pdf", "%PDF-1.4", vmodeWeb, 0},
        {"letter.odt", "PK", vmodeWeb, 0},
        {"archive.zip", binary, vmodeNone, 0},
        {"movie.swf", binary, vmodeNone, 0},
        {"x.ab", "text", vmodeText, 0},
    };
    for (const auto &c : cases) {
        const TNyViewerDetection detection = Detect(QString::fromLatin1(c.Name), c.Content);
        EXPECT_EQ(detection.Mode, c.Mode) << c.Name;
        EXPECT_EQ(detection.TextEncoding, c.Encoding) << c.Name;
        // Finding no mode does not set this flag. It marks the fallback to the dump, which the
        // empty file gets in the settings test.
        EXPECT_FALSE(detection.Undetected) << c.Name;
    }
}

TEST_F(NyViewerDetectTest, SettingsChangeTheOutcome)
{
    TNyViewerDetectSettings noRtf;
    noRtf.ModesDisabledForDetect = {vmodeRTF};
    TNyViewerDetectSettings noUnicode;
    noUnicode.ModesDisabledForDetect = {vmodeUnicode};
    TNyViewerDetectSettings noWeb;
    noWeb.ModesDisabledForDetect = {vmodeWeb};
    TNyViewerDetectSettings limited;
    // The limit counts units of 1024 bytes: a file of 99 * 1024 is still sniffed, one of 150 *
    // 1024 is not.
    limited.TextDetectLimit = 100;
    TNyViewerDetectSettings undetectedShown;
    undetectedShown.ModeUndetectedCfm = false;
    TNyViewerDetectSettings noSniff;
    noSniff.TextDetect = false;
    TNyViewerDetectSettings nothingRead;
    nothingRead.TextDetectSize = 0;
    TNyViewerDetectSettings keepEncoding;
    keepEncoding.TextDetectOEM = false;
    TNyViewerGlobalOptions officeOnly = DefaultNyViewerOptions();
    officeOnly.ExtInetUse = false;
    TNyViewerGlobalOptions noMedia = DefaultNyViewerOptions();
    noMedia.ExtImagesUse = false;
    noMedia.ExtMediaUse = false;
    TNyViewerGlobalOptions textList = DefaultNyViewerOptions();
    // Case does not matter, so app.LOG matches, but the blank after the comma keeps app.ini from
    // matching.
    textList.ExtText = "log, ini";

    const struct {
        const char *Name;
        QByteArray Content;
        TNyViewerDetectSettings Settings;
        TNyViewerGlobalOptions Options;
        TNyViewerMode Mode;
        TNyEncoding Encoding;
    } cases[] = {
        {"x.rtf", "{\\rtf1 hello}", noRtf, DefaultNyViewerOptions(), vmodeText, 0},
        {"u16", QByteArray("\xFF\xFE<?xml vers", 12), noUnicode, DefaultNyViewerOptions(), vmodeText,
         CodepageIndexOem},
        {"feed", "<?xml version='1.0'?><a/>", noWeb, DefaultNyViewerOptions(), vmodeText, 0},
        {"big", QByteArray(150 * 1024, 'a'), limited, DefaultNyViewerOptions(), vmodeNone, 0},
        {"small", QByteArray(99 * 1024, 'a'), limited, DefaultNyViewerOptions(), vmodeText, 0},
        {"empty", "", undetectedShown, DefaultNyViewerOptions(), vmodeBinary, 0},
        {"README", "words", noSniff, DefaultNyViewerOptions(), vmodeNone, 0},
        {"README", "words", nothingRead, DefaultNyViewerOptions(), vmodeNone, 0},
        {"dos", HighBytesMostly(196), keepEncoding, DefaultNyViewerOptions(), vmodeText, 5},
        {"x.odt", "PK", {}, officeOnly, vmodeWeb, 0},
        {"x.html", "<html></html>", {}, officeOnly, vmodeWeb, 0},
        {"x.png", "\x89PNG\r\n", {}, noMedia, vmodeText, 0},
        {"app.LOG", QByteArray(10, '\0'), {}, textList, vmodeText, 0},
        {"app.ini", QByteArray(10, '\0'), {}, textList, vmodeNone, 0},
    };
    for (const auto &c : cases) {
        const TNyViewerDetection detection = Detect(QString::fromLatin1(c.Name), c.Content, c.Settings, c.Options);
        EXPECT_EQ(detection.Mode, c.Mode) << c.Name;
        EXPECT_EQ(detection.TextEncoding, c.Encoding) << c.Name;
    }
    EXPECT_TRUE(Detect("empty", "", undetectedShown).Undetected);
}

TEST_F(NyViewerDetectTest, PluginsAreAskedByPriority)
{
    const QString text = writeFile("x.rtf", "{\\rtf1}");
    // Both callbacks count the call before they answer, accepting with true and declining with
    // false.
    int asked = 0;
    const auto accepting = [&asked] { return ++asked > 0; };
    const auto declining = [&asked] { return ++asked < 0; };
    TNyViewerDetectSettings low;
    low.PluginsHighPriority = false;
    TNyViewerDetectSettings disabled;
    disabled.ModesDisabledForDetect = {vmodeWLX};
    const TNyViewerGlobalOptions options = DefaultNyViewerOptions();

    EXPECT_EQ(DetectViewerMode(text, {}, options, 0, accepting).Mode, vmodeWLX);
    EXPECT_EQ(DetectViewerMode(text, low, options, 0, accepting).Mode, vmodeRTF);
    EXPECT_EQ(DetectViewerMode(text, disabled, options, 0, accepting).Mode, vmodeRTF);
    // The one call is from the first check: with low priority the RTF match wins before the
    // plug-in is asked, and a disabled plug-in mode is not asked at all.
    EXPECT_EQ(asked, 1);
    const QString unknown = writeFile("blob", QByteArray(8, '\0'));
    EXPECT_EQ(DetectViewerMode(unknown, low, options, 0, accepting).Mode, vmodeWLX);
    EXPECT_EQ(DetectViewerMode(unknown, {}, options, 0, declining).Mode, vmodeNone);
    // The unknown file adds two calls: a low-priority plug-in is asked when nothing else matched,
    // and a refusal leaves no mode.
    EXPECT_EQ(asked, 3);
}

TEST_F(NyViewerDetectTest, ExtensionListsFollowTheirSwitches)
{
    TNyViewerGlobalOptions options = DefaultNyViewerOptions();
    options.ExtInetUse = false;
    EXPECT_EQ(EffectiveExtWeb(options), "," + options.ExtOoo);
    options.ExtOooUse = false;
    EXPECT_TRUE(EffectiveExtWeb(options).isEmpty());
    options.ExtImagesUse = false;
    EXPECT_TRUE(EffectiveExtImages(options).isEmpty());
    EXPECT_EQ(TNyViewerModes({vmodeText, vmodeWLX}).Bits(), 0x102);
    EXPECT_TRUE(TNyViewerModes::FromBits(0xFFFF).Contains(vmodeWLX));
    // Bits above the nine lowest are dropped, so 0xFFFF comes back as 0x1FF.
    EXPECT_EQ(TNyViewerModes::FromBits(0xFFFF).Bits(), 0x1FF);
}
