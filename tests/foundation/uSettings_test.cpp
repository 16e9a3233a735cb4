/*
 * Tests loading and saving of the main settings file. LoadSettings fills global variables from the
 * file, and SaveSettings writes them back. On the window's thread a save is handed to a background
 * writer, so reads of the raw file go through ReadAll, which waits for it, and LoadFrom waits
 * before it replaces the file. The fixture fixes the screen, because sizes are stored for 96 dpi
 * and scaled on loading. Two tests go further and use a full disk and two child processes that
 * save at the same time.
 */
#include "foundation/uSettings.h"

#include "foundation/uIniFiles.h"
#include "foundation/uSettingsLists.h"
#include "foundation/uSkinColors.h"

#include "support/EventWait.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <thread>

#include <sys/mount.h>

using namespace foundation;

namespace {

// Once the saves handed to the settings writer are on disk.
bool SavesWritten()
{
    return WaitUntil([] { return PendingSettingsWrites() == 0; });
}

// What the disk holds once every save was written.
QByteArray ReadAll(const QString &Path)
{
    // Waits first: a save still in the queue would make this return the previous content.
    EXPECT_TRUE(SavesWritten());
    QFile file(Path);
    // A missing file and an empty one both give an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Default window sizes are three quarters of this screen: 1200 by 900.
const TScreenFacts Screen96{96, QRect(0, 0, 1600, 1200), QRect(0, 0, 1600, 1200)};

class SettingsTest : public TempDirTest {
protected:
    // Set before a test loads anything, since loading uses the screen for sizes and defaults.
    void SetUp() override { SetSettingsScreenOverride(Screen96); }
    void TearDown() override { SetSettingsScreenOverride(std::nullopt); }

    QString Ini() const { return pathOf("Quillenmark.ini"); }
    // Written over what a save of the test left.
    void LoadFrom(const QByteArray &Content)
    {
        // A save still on its way would otherwise land on top of the text written next.
        ASSERT_TRUE(SavesWritten());
        writeFile("Quillenmark.ini", Content);
        LoadSettings(Ini());
    }
};

// Every default, in the order and spelling a save of a missing file writes
// them; dates vary and are masked.
const char DefaultSettingsFile[] = R"([LeftPane]
StyleLV1=0
ThumbFlowLV1Visible=1
ColumnsWidthLV1=270;26;90;120;120;120;120;50;
AllWaysSameDirLV1=-1
AllWaysDirLV1=
SortOnLV1=0
SortOrderLV1=1
TreeVisibleLV1=0
TreeWidthLV1=136
ColOrderLV1=0123456
CurrentFilterNameLV1=*
CurrentFilterModDateFromLV1=<date>
CurrentFilterCreatDateFromLV1=<date>
CurrentFilterLastAccDateFromLV1=<date>
CurrentFilterModDateToLV1=<date>
CurrentFilterCreatDateToLV1=<date>
CurrentFilterLastAccDateToLV1=<date>
CurrentFilterAttributesLV1=0
ApplyfilterFNLV1=1
ApplyFilterModLV1=0
ApplyFilterCreatLV1=0
ApplyFilterLastAccLV1=0
ApplyFilterAttributesLV1=0

[RightPane]
StyleLV2=0
ThumbFlowLV2Visible=0
ColumnsWidthLV2=270;26;90;120;120;120;120;50;
AllWaysSameDirLV2=-1
AllWaysDirLV2=
SortOnLV2=0
SortOrderLV2=1
TreeVisibleLV2=0
TreeWidthLV2=136
ColOrderLV2=0123456
CurrentFilterNameLV2=*
CurrentFilterModDateFromLV2=<date>
CurrentFilterCreatDateFromLV2=<date>
CurrentFilterLastAccDateFromLV2=<date>
CurrentFilterModDateToLV2=<date>
CurrentFilterCreatDateToLV2=<date>
CurrentFilterLastAccDateToLV2=<date>
CurrentFilterAttributesLV2=0
ApplyfilterFNLV2=1
ApplyFilterModLV2=0
ApplyFilterCreatLV2=0
ApplyFilterLastAccLV2=0
ApplyFilterAttributesLV2=0

[Files]
ShowHiddenSystem=0
SortFolders=0
SortWithLogicalOrder=1
FilterString=
ContentStrings=
AlternateNames=0
CustomizeColors=1
HotTrackAndSingleClick=0
HotTrackTimeMS=400
ShowCheckBoxes=1
ShowRectangleMarquee=1
ThumbnailInInfotip=1
AutoShowInfotip=1
ShowListToolbar=1

[Editors]
Default=xdg-open

[General]
TjrsmmOnglet=1
OngletChoisit=0
CentralToolBarVisible=1
FormatSize=0
PutInSysTray=0
PutInSysTrayOnClose=0
WinMaximized=1
WinTop=0
WinLeft=0
WinWidth=1200
WinHeight=900
GridLine=0
UnderlineFolders=1
ShowColumnLastAccDate=0
ShowColumnCreationDate=0
ShowColumnAttributes=0
GUIFontUseSystem=1
LanguageID=1033
BrowseTroughShell=1
SplitterPercent=50
LastTheme=Alien
ForceSharedOverlay=1
UseSystemForFileOperationsForVistaUp=0
ShowOldToolbars=0
ShowRibbonExpanded=1
Use64bitsContextMenu=1
DisplayAppBarWithBigIcons=0
DisplayFolderTabAtBottom=1
RunOnce=0

[Colors]
UserColor=1
ImmersiveSkin=1
ColorBackground=-16777211
ColorTexte=-16777208
ColorSelection=-16777203
ColorBackgrSelection=-16777211
ColorCurrTexte=0
ColorCurrBckGrTexte=11382230
ColorCompressed=16711680
ColorOdd=12632256
SelectedBold=0
OddLine=1

[Thumbnails]
Size=100
IExtractPrior=0
ExtractForFolder=1

[AutoUpdate]
LastChecked=<date>
Frequency=0
GetNewsRSS=1

[Comparison]
ColorMissing=12303359
ColorModified=14540287
UseInternalDiffTool=1
PathOfExternalDiffTool=
ParamsOfExternalDiffTool=%1 %2

[QuickView]
SumatraPDFDefaultDisplayMode=0
OpenWithMode=0

)";

} // namespace

TEST_F(SettingsTest, MissingFileGivesEveryDefaultAndASaveWritesThem)
{
    // One second of slack on either side, because the defaults below are taken from the clock
    // during the load.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    LoadSettings(Ini());
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);

    EXPECT_TRUE(ThumbFlowLV1Visible);
    EXPECT_FALSE(ThumbFlowLV2Visible);
    EXPECT_EQ(CurrentFilterNameLV1, "*");
    EXPECT_EQ(ColumnsWidthLV2, QList<int>({270, 26, 90, 120, 120, 120, 120, 50}));
    // Filter dates without a stored value become the moment of loading.
    EXPECT_TRUE(CurrentFilterModDateFromLV1 >= before && CurrentFilterModDateFromLV1 <= after);
    EXPECT_TRUE(CurrentFilterLastAccDateToLV2 >= before && CurrentFilterLastAccDateToLV2 <= after);
    EXPECT_TRUE(WinMaximized);
    EXPECT_EQ(WinWidth, 1200);
    EXPECT_EQ(WinHeight, 900);
    EXPECT_EQ(SplitterPercent, 50);
    EXPECT_EQ(LastTheme, "Alien");
    // The file holds this colour as the signed number -16777211, whose 32 bits are 0xFF000005 when
    // read without a sign.
    EXPECT_EQ(ColorBackground, 0xFF000005u);
    EXPECT_EQ(ColorCurrBckGrTexte, 0xADADD6u);
    EXPECT_EQ(ParamsOfExternalDiffTool, "%1 %2");
    EXPECT_EQ(EditorAssociations.size(), 1);
    EXPECT_EQ(EditorAssociations.first().ExtensionMask, "*.*");
    EXPECT_EQ(StaticMapsZoom, 12);
    // With no check on record the last one is placed 60 days back.
    EXPECT_EQ(AutoUpdateLastChecked.daysTo(QDateTime::currentDateTime()), 60);
    // No list at all is a different state from an empty list, which a file can ask for with a
    // count of 0.
    EXPECT_FALSE(ForcedViewModes.has_value());
    EXPECT_FALSE(QFile::exists(Ini())) << "a load creates nothing";

    ASSERT_TRUE(SaveSettings(Ini()));
    // Dates depend on the clock, so they are masked; the rest is compared character by character,
    // order and blank lines included.
    const QString written = QString::fromUtf8(ReadAll(Ini()))
                                .replace(QRegularExpression("=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d"), "=<date>");
    EXPECT_EQ(written.toStdString(), std::string(DefaultSettingsFile));
    // Any file besides the settings themselves would be a leftover of the save.
    EXPECT_EQ(QDir(path()).entryList(QDir::Files), QStringList({"Quillenmark.ini"}))
        << "no temporary file stays behind";
}

TEST_F(SettingsTest, SectionsOfOtherModulesSurviveASaveByteForByte)
{
    // Holds what a parser that rewrites the file would lose: a comment, blanks around a name and a
    // value, and Windows line breaks.
    const QByteArray foreign = "[MsgBoxRemChoices]\r\n"
                               "List_TabRemoveLocked=6\r\n"
                               "; a comment someone wrote\r\n"
                               "\r\n"
                               "[FolderTabs]\r\n"
                               "  Odd Spacing =  kept as it is \r\n"
                               "Tab0=#4#0#65#66#0#0\r\n"
                               "\r\n";
    const QByteArray ours = "[AutoUpdate]\r\nDontAskBefore=2024-01-02T03:04:05\r\nFrequency=2\r\n\r\n";
    LoadFrom(foreign + ours);
    // One changed value proves that the save really wrote something.
    SplitterPercent = 30;
    ASSERT_TRUE(SaveSettings(Ini()));
    const QByteArray written = ReadAll(Ini());
    // The foreign sections stand first in the file, so a plain prefix comparison shows that
    // neither their text nor their place changed.
    EXPECT_TRUE(written.startsWith(foreign)) << written.toStdString();
    EXPECT_TRUE(written.contains("DontAskBefore=2024-01-02T03:04:05\r\nFrequency=2\r\n"));
    EXPECT_TRUE(written.contains("\r\nSplitterPercent=30\r\n")) << "new keys take the file's line breaks";
}

TEST_F(SettingsTest, ColumnWidths)
{
    // A part that is no number, or is empty, becomes 120. A closing ";" ends the list without
    // adding a part: "100;x;" gives two widths and "100;x;;" three. The last case has separate
    // keys for the first and last column: they override 300 with 200 and set 70, and the gaps
    // between are filled with 120.
    const struct {
        const char *file;
        QList<int> left;
    } cases[] = {
        {"[LeftPane]\nColumnsWidthLV1=100;x;\n", {100, 120}},
        {"[LeftPane]\nColumnsWidthLV1=100;x;;\n", {100, 120, 120}},
        {"[LeftPane]\nColumnsWidthLV1=1;2;3\n", {1, 2, 3}},
        {"[LeftPane]\nColumnsWidthLV1=300;26;90;\nColNameW1=200\nColAttrW1=70\n", {200, 26, 90, 120, 120, 120, 120, 70}},
    };
    for (const auto &c : cases) {
        LoadFrom(c.file);
        EXPECT_EQ(ColumnsWidthLV1, c.left) << c.file;
    }

    // Saves what the last case left in memory. The widths now go into one key, and the separate
    // ones are removed so they cannot override it at the next load.
    ASSERT_TRUE(SaveSettings(Ini()));
    const TMemIniFile saved(Ini());
    EXPECT_EQ(saved.ReadString("LeftPane", "ColumnsWidthLV1", {}), "200;26;90;120;120;120;120;70;");
    EXPECT_FALSE(saved.ValueExists("LeftPane", "ColNameW1"));
    EXPECT_FALSE(saved.ValueExists("LeftPane", "ColAttrW1"));
}

TEST_F(SettingsTest, LongFolderTextIsChunkedAndStaleChunksGo)
{
    QByteArray text;
    // Builds "#0#1#2" and so on past 2500 characters and then cuts it to length. The cut may fall
    // inside a number, which does not matter, as the text is only stored and compared.
    for (int i = 0; text.size() < 2500; ++i)
        text += "#" + QByteArray::number(i % 256);
    text.truncate(2500);
    // Four old pieces are in the file, but the new text needs three: 1024 + 1024 + 452 = 2500. If
    // the fourth stayed, the next load would add its "#0#0" to the end.
    LoadFrom("[RootPaths]\nCheminLV1-1=#0\nCheminLV1-2=#0\nCheminLV1-3=#0\nCheminLV1-4=#0#0\n");
    CheminLV1 = text;
    CheminLV2 = "#0#0";
    ASSERT_TRUE(SaveSettings(Ini()));

    const TMemIniFile saved(Ini());
    EXPECT_EQ(saved.ReadString("RootPaths", "CheminLV1-1", {}).size(), 1024);
    EXPECT_EQ(saved.ReadString("RootPaths", "CheminLV1-2", {}).size(), 1024);
    EXPECT_EQ(saved.ReadString("RootPaths", "CheminLV1-3", {}).size(), 452);
    EXPECT_FALSE(saved.ValueExists("RootPaths", "CheminLV1-4"));
    EXPECT_EQ(saved.ReadString("RootPaths", "CheminLV2-1", {}), "#0#0");

    // Emptied so that the text can only come from the file.
    CheminLV1.clear();
    LoadSettings(Ini());
    EXPECT_EQ(CheminLV1, text);
    EXPECT_EQ(CheminLV2, "#0#0");
}

TEST_F(SettingsTest, OutOfRangeValuesAreCorrected)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QString future = now.addDays(3).toString(Qt::ISODate);
    const QString lastWeek = now.addDays(-7).toString(Qt::ISODate);
    QByteArray history = "FilterString=";
    // The closing "%" adds an empty 46th entry; it is cut off with f41 to f45.
    for (int i = 1; i <= 45; ++i)
        history += "f" + QByteArray::number(i) + "%";
    // Limits are tested from both sides: zoom 17 stays and 18 becomes 12, frequency 3 stays and 4
    // becomes 0. A check dated in the future is moved to 60 days back. "Don't ask before" may lie
    // some way after the last check: 7 + 3 = 10 days is accepted, while 7 + 40 = 47 days is reset
    // to 60 days back.
    const struct {
        QByteArray file;
        // A function for each case, because the cases look at different variables and must do so
        // after the load.
        std::function<bool()> holds;
        const char *what;
    } cases[] = {
        {"[Maps]\nStaticMapsService=7\n", [] { return StaticMapsService == 0; }, "service 7"},
        {"[Maps]\nStaticMapsService=-1\n", [] { return StaticMapsService == 0; }, "service -1"},
        {"[Maps]\nStaticMapsService=4\n", [] { return StaticMapsService == 4; }, "service 4"},
        {"[Maps]\nStaticMapsZoom=18\n", [] { return StaticMapsZoom == 12; }, "zoom 18"},
        {"[Maps]\nStaticMapsZoom=17\n", [] { return StaticMapsZoom == 17; }, "zoom 17"},
        {"[AutoUpdate]\nFrequency=-1\n", [] { return AutoUpdateFrequency == 0; }, "frequency -1"},
        {"[AutoUpdate]\nFrequency=4\n", [] { return AutoUpdateFrequency == 0; }, "frequency 4"},
        {"[AutoUpdate]\nFrequency=3\n", [] { return AutoUpdateFrequency == 3; }, "frequency 3"},
        {"[AutoUpdate]\nLastChecked=" + future.toLatin1() + "\n",
         [] { return AutoUpdateLastChecked.daysTo(QDateTime::currentDateTime()) == 60; }, "last check in the future"},
        {"[AutoUpdate]\nLastChecked=" + lastWeek.toLatin1() + "\nDontAskBefore=" + future.toLatin1() + "\n",
         [] { return AutoUpdateDontAskBefore.daysTo(QDateTime::currentDateTime()) == -3; }, "10 days apart"},
        {"[AutoUpdate]\nLastChecked=" + lastWeek.toLatin1() + "\nDontAskBefore="
             + now.addDays(40).toString(Qt::ISODate).toLatin1() + "\n",
         [] { return AutoUpdateDontAskBefore.daysTo(QDateTime::currentDateTime()) == 60; }, "47 days apart"},
        {"[Files]\n" + history + "\n",
         [] { return FilterHistory.size() == 40 && FilterHistory.first() == "f1" && FilterHistory.last() == "f40"; },
         "45 history entries"},
    };
    for (const auto &c : cases) {
        LoadFrom(c.file);
        EXPECT_TRUE(c.holds()) << c.what;
    }
}

TEST_F(SettingsTest, ListsRoundTripAndLoadingTwiceDoesNotDoubleThem)
{
    LoadFrom("[PluginsQMX]\nPIPlugin001=a.qmx\nPIAssoc001=jpg,png\nPIPlugin002=b.qmx\nPIAssoc002=cad\n\n"
             "[QuickView]\nForcedViewModeCnt=2\nForcedViewMode_0=*.log;*.txt|3\nForcedViewMode_1=*.txt|5\n");
    // A second load of the same file must replace the lists; adding to them would give four
    // plug-ins.
    LoadSettings(Ini());
    ASSERT_EQ(ThumbnailPlugins.size(), 2);
    EXPECT_EQ(ThumbnailPlugins.at(0).ExtLst, QStringList({"jpg", "png"}));
    ASSERT_TRUE(ForcedViewModes.has_value());
    EXPECT_EQ(*ForcedViewModes, QStringList({"*.log;*.txt|3", "*.txt|5"}));

    // Entries chosen to need quoting: a blank, the "%" that separates entries, and quotes. The
    // ones with ";" or plain letters need none.
    FilterHistory = {"with space", "50%", "say \"hi\"", "*.txt;*.doc", "plain"};
    ContentHistory = {"a%b", " lead"};
    // The second colour has its top bit set and is stored as a signed number, here -16777208.
    FileColors = {{"*.cpp;*.h", 0xFF0000}, {"*.txt", 0xFF000008}};
    // The first association is the default and is stored as "Default", so this one gets the key
    // "1".
    EditorAssociations.append(TEditFile{"*.md;*.txt", "gedit --new-window %1"});
    // Put in front, because the first mask that fits decides; the order has to survive the file.
    ForcedViewModes->prepend("*.md|1");
    ASSERT_TRUE(SaveSettings(Ini()));
    const TMemIniFile saved(Ini());
    // Quotes inside an entry are doubled, so say "hi" becomes "say ""hi""" with its outer quotes.
    EXPECT_EQ(saved.ReadString("Files", "FilterString", {}),
              "\"with space\"%\"50%\"%\"say \"\"hi\"\"\"%*.txt;*.doc%plain");
    EXPECT_EQ(saved.ReadString("Files", "FileColorValue1", {}), "-16777208");
    EXPECT_EQ(saved.ReadString("Editors", "1", {}), "*.md;*.txt|gedit --new-window %1");

    LoadSettings(Ini());
    EXPECT_EQ(FilterHistory, QStringList({"with space", "50%", "say \"hi\"", "*.txt;*.doc", "plain"}));
    EXPECT_EQ(ContentHistory, QStringList({"a%b", " lead"}));
    ASSERT_EQ(FileColors.size(), 2);
    EXPECT_EQ(FileColors.at(1).FileExtension, "*.txt");
    EXPECT_EQ(FileColors.at(1).FileColor, 0xFF000008u);
    ASSERT_EQ(EditorAssociations.size(), 2);
    EXPECT_EQ(EditorAssociations.at(1).AppForEdition, "gedit --new-window %1");
    EXPECT_EQ(*ForcedViewModes, QStringList({"*.md|1", "*.log;*.txt|3", "*.txt|5"}));
    EXPECT_EQ(ThumbnailPlugins.size(), 2);
}

TEST_F(SettingsTest, DelimitedTextRules)
{
    // Outside quotes a blank separates entries just as "%" does. Two separators in a row, or one
    // at the end, give an empty entry. An opening quote that is not closed takes the rest of the
    // text.
    const struct {
        QString text;
        QStringList entries;
    } reading[] = {
        {"", {}},
        {"a%b", {"a", "b"}},
        {"a b%c", {"a", "b", "c"}},
        {"a%%b", {"a", "", "b"}},
        {"a%", {"a", ""}},
        {"  \"x y\" % \"q\"\"q\" ", {"x y", "q\"q"}},
        {"\"\"", {""}},
        {"\"open", {"open"}},
    };
    for (const auto &c : reading)
        EXPECT_EQ(FromDelimitedText(c.text, '%'), c.entries) << c.text.toStdString();

    // The list with one empty entry matters most: it must be written as a quoted nothing, since
    // empty text reads back as no entries at all.
    const QStringList samples[] = {{"a", "b c"}, {""}, {"", "x"}, {"tab\there", "100%", "\"quoted\""}};
    for (const QStringList &entries : samples)
        EXPECT_EQ(FromDelimitedText(ToDelimitedText(entries, '%'), '%'), entries)
            << ToDelimitedText(entries, '%').toStdString();
}

TEST_F(SettingsTest, SizesAreStoredAt96DpiAndScaledToTheScreen)
{
    // Here the scale is 144 / 96 = 1.5.
    SetSettingsScreenOverride(TScreenFacts{144, QRect(0, 0, 2400, 1800), QRect(0, 0, 2400, 1800)});
    LoadFrom("[LeftPane]\nTreeWidthLV1=137\n[Thumbnails]\nSize=100\n[General]\nWinLeft=10\nWinTop=20\n"
             "WinWidth=400\nWinHeight=300\n");
    EXPECT_EQ(TreeWidthLV1, 206) << "137 * 1.5 rounds half away from zero";
    // The default of 136 is scaled as well, to 204.
    EXPECT_EQ(TreeWidthLV2, 204);
    EXPECT_EQ(ThumbnailSize, 150);
    // Position and size are both scaled: 10 to 15, 20 to 30, 400 to 600 and 300 to 450.
    EXPECT_EQ(QRect(WinLeft, WinTop, WinWidth, WinHeight), QRect(15, 30, 600, 450));
    ASSERT_TRUE(SaveSettings(Ini()));
    const TMemIniFile saved(Ini());
    // 206 / 1.5 is 137.3 and rounds back to 137, so loading and saving does not make the width
    // drift.
    EXPECT_EQ(saved.ReadInteger("LeftPane", "TreeWidthLV1", 0), 137);
    EXPECT_EQ(saved.ReadInteger("Thumbnails", "Size", 0), 100);
    EXPECT_EQ(saved.ReadInteger("General", "WinWidth", 0), 400);
}

TEST_F(SettingsTest, MainWindowIsKeptOnTheDesktop)
{
    // The main screen starts at 0 and a second one lies to its left, so the desktop runs from
    // -1000 to 1000.
    SetSettingsScreenOverride(TScreenFacts{96, QRect(0, 0, 1000, 800), QRect(-1000, 0, 2000, 800)});
    // The first window lies wholly on the left screen and stays. 800 + 500 = 1300 passes the right
    // edge, so that window moves to the desktop's left edge. 500 + 400 = 900 passes the bottom at
    // 800, so the top becomes 0. The last case has no size and gets three quarters of the main
    // screen, 750 by 600.
    const struct {
        const char *general;
        QRect expected;
    } cases[] = {
        {"WinLeft=-900\nWinTop=10\nWinWidth=500\nWinHeight=400", QRect(-900, 10, 500, 400)},
        {"WinLeft=800\nWinTop=10\nWinWidth=500\nWinHeight=400", QRect(-1000, 10, 500, 400)},
        {"WinLeft=100\nWinTop=500\nWinWidth=500\nWinHeight=400", QRect(100, 0, 500, 400)},
        {"WinLeft=5000\nWinTop=5000\nWinWidth=500\nWinHeight=400", QRect(-1000, 0, 500, 400)},
        {"WinLeft=100\nWinTop=-50", QRect(100, 0, 750, 600)},
    };
    for (const auto &c : cases) {
        LoadFrom(QByteArray("[General]\n") + c.general + "\n");
        EXPECT_EQ(QRect(WinLeft, WinTop, WinWidth, WinHeight), c.expected) << c.general;
    }
}

TEST_F(SettingsTest, InterfaceFontIsReadOnlyWhenNotTheSystemOne)
{
    LoadFrom("[General]\nGUIFontUseSystem=0\nGUIFont=DejaVu Serif\nGUIFontSize=13\n");
    EXPECT_EQ(GUIFont, "DejaVu Serif");
    EXPECT_EQ(GUIFontSize, 13);
    // With the system font chosen, the save must remove the stored name, so the next load finds no
    // old font to use.
    GUIFontUseSystem = true;
    ASSERT_TRUE(SaveSettings(Ini()));
    EXPECT_FALSE(TMemIniFile(Ini()).ValueExists("General", "GUIFont"));
    LoadSettings(Ini());
    EXPECT_NE(GUIFont, "DejaVu Serif");
}

TEST_F(SettingsTest, MapAccessKeysNeverStayInTheFile)
{
    // A service number is also the index of its key: GoogleMaps belongs to service 4.
    LoadFrom("[Maps]\nStaticMapsService=4\nGoogleMaps=secret-key-123\nHEREMaps=\n");
    EXPECT_EQ(StaticMapsAPIKeys[4], "secret-key-123") << "a key older versions wrote in the clear";
    ASSERT_TRUE(SaveSettings(Ini()));
    EXPECT_FALSE(ReadAll(Ini()).contains("secret-key-123"));
    // The file keeps only a placeholder, which tells the next load to look for the key elsewhere.
    EXPECT_EQ(TMemIniFile(Ini()).ReadString("Maps", "GoogleMaps", {}), StaticMapsKeyInKeyring);
    LoadSettings(Ini());
    EXPECT_EQ(StaticMapsAPIKeys[4], "secret-key-123") << "kept by the keyring, or by this process without one";

    // SaveMapsSettings takes no path and writes to this one.
    IniFilePath = Ini();
    StaticMapsAPIKeys[2] = "here-key";
    // A cleared key is written as an empty value, not as the placeholder, so it stays empty after
    // a load.
    StaticMapsAPIKeys[4].clear();
    SaveMapsSettings();
    const TMemIniFile saved(Ini());
    // Names already in the file keep their place, and the missing ones are added after them.
    EXPECT_EQ(saved.ReadSectionValues("Maps"),
              QStringList({"StaticMapsService=4", "GoogleMaps=", "HEREMaps=<keyring>", "OpenStreetMaps=",
                           "YandexMaps=", "BingMaps=", "StaticMapsZoom=12"}));
    LoadSettings(Ini());
    EXPECT_EQ(StaticMapsAPIKeys[2], "here-key");
    EXPECT_EQ(StaticMapsAPIKeys[4], "");

    StaticMapsAPIKeys = {};
    SaveMapsSettings(); // leaves no test entry in a real keyring
}

TEST_F(SettingsTest, ImmersiveSkinOptionIsReadAgainAlone)
{
    LoadFrom("[Colors]\nImmersiveSkin=1\n");
    // Two options change on disk, but only ImmersiveSkin may be picked up. OddLine therefore keeps
    // the default it had.
    writeFile("Quillenmark.ini", "[Colors]\nImmersiveSkin=0\nOddLine=0\n");
    ReadImmersiveSkinOption();
    EXPECT_FALSE(ImmersiveSkin);
    // The skin colours keep a copy of the option, which has to follow.
    EXPECT_FALSE(SkinColorSettings.ImmersiveSkin);
    EXPECT_TRUE(OddLine);
}

// The viewer process writes its section alone; the main window reads it
// again, an emptied list included, before it saves everything.
TEST_F(SettingsTest, ViewerSectionIsWrittenAndReadAgainAlone)
{
    LoadFrom("[General]\nGridLine=1\n[QuickView]\nOpenWithMode=1\nForcedViewModeCnt=2\n"
             "ForcedViewMode_0=*.a|1\nForcedViewMode_1=*.b|2\n");
    // GridLine now differs between memory (1) and disk (0). A save that wrote more than its own
    // section would put the 1 back.
    writeFile("Quillenmark.ini", "[General]\nGridLine=0\n[QuickView]\nOpenWithMode=1\nForcedViewModeCnt=2\n"
                                 "ForcedViewMode_0=*.a|1\nForcedViewMode_1=*.b|2\n");
    OpenWithMode = 2;
    ForcedViewModes = QStringList{"*.c|3"};
    ASSERT_TRUE(SaveQuickViewSettings(Ini()));
    const TMemIniFile saved(Ini());
    EXPECT_EQ(saved.ReadString("General", "GridLine", {}), "0") << "other sections are left as they are";
    EXPECT_EQ(saved.ReadInteger("QuickView", "ForcedViewModeCnt", -1), 1);
    // The list shrank from two entries to one, so the second key must go along with the count.
    EXPECT_FALSE(saved.ValueExists("QuickView", "ForcedViewMode_1"));

    ASSERT_TRUE(SavesWritten()) << "the viewer's save reached the disk before the file changes again";
    writeFile("Quillenmark.ini", "[QuickView]\nOpenWithMode=0\nForcedViewModeCnt=0\n");
    ReloadQuickViewSettings(Ini());
    EXPECT_EQ(OpenWithMode, 0);
    // A count of 0 gives an empty list, not the "no list" state, so an emptied list replaces the
    // old one.
    ASSERT_TRUE(ForcedViewModes.has_value());
    EXPECT_TRUE(ForcedViewModes->isEmpty());
    EXPECT_TRUE(GridLine) << "nothing else is read";
}

TEST_F(SettingsTest, LoadingHandsTheColourOptionsAndTheSkinToTheSkinColours)
{
    // Sets up the skin colours that loading passes its options to; FinalizeSkinColors at the end
    // undoes it.
    InitSkinColors(96);
    // 1122867 is 0x112233, a plain colour, while the negative number is a system colour and comes
    // out as clWindow.
    LoadFrom("[General]\nLastTheme=Dark\n[Colors]\nUserColor=0\nImmersiveSkin=0\nColorTexte=1122867\n"
             "ColorOdd=-16777211\n");
    EXPECT_EQ(SkinManager().CurrentSkinName(), "Dark");
    EXPECT_FALSE(SkinColorSettings.UserColor);
    EXPECT_FALSE(SkinColorSettings.ImmersiveSkin);
    EXPECT_EQ(SkinColorSettings.ColorTexte, 0x112233);
    EXPECT_EQ(SkinColorSettings.ColorOdd, clWindow);
    EXPECT_EQ(GetSkinColor(0, false), clWindowText) << "neither user colours nor an immersive skin";

    // No skin is named here, so the default name "Alien" is looked up, not found, and replaced by
    // "Default". The colour options return to their defaults as well.
    LoadFrom("[Colors]\nColorTexte=1122867\n");
    EXPECT_EQ(SkinManager().CurrentSkinName(), "Default") << "the default skin name is not a skin of ours";
    EXPECT_TRUE(SkinColorSettings.UserColor);
    EXPECT_TRUE(SkinColorSettings.ImmersiveSkin);
    EXPECT_EQ(SkinColorSettings.ColorCurrBckGrTexte, 0xADADD6);
    EXPECT_EQ(GetSkinColor(0, false), 0x112233) << "the user's text colour";
    FinalizeSkinColors();
}

TEST_F(SettingsTest, FailedSaveIsReportedAndLeavesTheFileIntact)
{
    LoadSettings(Ini());
    // A plain file in the place of a folder, so the settings path below it cannot be created.
    writeFile("plain", "x");
    QString error;
    EXPECT_FALSE(SaveSettings(pathOf("plain/Quillenmark.ini"), &error));
    EXPECT_FALSE(error.isEmpty());
}

// A full disk: a tiny file system mounted for the test (skipped where mounting
// is not permitted).
TEST_F(SettingsTest, FullDiskLeavesThePreviousFileIntact)
{
    const QString disk = makeDir("disk");
    // Mounting needs rights that a test run often lacks, hence the skip.
    if (::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "mounting a small file system is not permitted here";
    const QString ini = disk + "/Quillenmark.ini";
    LoadSettings(ini);
    ASSERT_TRUE(SaveSettings(ini));
    // ReadAll waits for the save above, so this is the complete file that must survive.
    const QByteArray before = ReadAll(ini);
    {
        QFile filler(disk + "/filler");
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        // Flushing after each block makes the full disk show at once; otherwise the data could sit
        // in the buffer and the loop would write on.
        while (filler.write(QByteArray(4096, 'x')) > 0 && filler.flush()) {
        }
    }
    // Makes the settings longer than the saved file, so the save needs room that is no longer
    // there.
    for (int i = 0; i < MaxHistoryCount; ++i)
        AddToFilterHistory(QString("a long filter history entry number %1").arg(i));
    // Off the window's thread the save fails at once; the window's thread
    // hands it to the settings writer, which tells the failure there.
    QString error;
    // Joined at once, so the error text is complete before it is read.
    std::thread([&] { EXPECT_FALSE(SaveSettings(ini, &error)); }).join();
    EXPECT_TRUE(error.contains("could not be saved")) << error.toStdString();
    QStringList reported;
    // The reporter refers to a local list and is removed again before the test ends.
    SetSettingsWriteFailureReporter([&](const QString &Message) { reported << Message; });
    // True here means only that the save was accepted; how it ended comes through the reporter.
    EXPECT_TRUE(SaveSettings(ini));
    EXPECT_TRUE(WaitUntil([&] { return !reported.isEmpty(); }));
    SetSettingsWriteFailureReporter({});
    EXPECT_TRUE(reported.value(0).contains("could not be saved")) << reported.join(u'\n').toStdString();
    EXPECT_TRUE(reported.value(0).contains(ini)) << reported.join(u'\n').toStdString();
    // Neither of the two failed saves may have touched the earlier content.
    EXPECT_EQ(ReadAll(ini), before);
    QFile::remove(disk + "/filler");
    // Half-written temporary files of the failed saves would be listed here.
    EXPECT_EQ(QDir(disk).entryList(QDir::Files), QStringList({"Quillenmark.ini"}));
    ::umount(QFile::encodeName(disk).constData());
}

// The child process of the next test: loads, takes its writer's values and
// saves again and again.
TEST(SettingsChild, SaveRepeatedly)
{
    const QString ini = qEnvironmentVariable("QM_SETTINGS_CHILD_FILE");
    if (ini.isEmpty())
        GTEST_SKIP() << "child process only";
    const int writer = qEnvironmentVariableIntValue("QM_SETTINGS_CHILD_WRITER");
    // Many rounds make it likely that the two children meet in the middle of a save.
    for (int round = 0; round < 15; ++round) {
        LoadSettings(ini);
        // The writer's number goes into a number, a text and a list in different sections, so a
        // file mixed from both writers can be recognised.
        SplitterPercent = writer;
        LastTheme = QString("Writer%1").arg(writer);
        FilterHistory.clear();
        // Fills the history to its limit, so a list that was cut short or joined with the other's
        // shows as well.
        for (int i = 0; i < MaxHistoryCount; ++i)
            FilterHistory.append(QString("writer %1 entry %2").arg(writer).arg(i));
        ASSERT_TRUE(SaveSettings(ini));
    }
}

TEST_F(SettingsTest, TwoProcessesSavingAtOnceLeaveOneWritersFileWhole)
{
    // Belongs to neither writer and must come through every round of both.
    writeFile("Quillenmark.ini", "[Foreign]\nKeep=1\n");
    // A QProcess cannot be moved, so the vector holds pointers. They also end a child that is
    // still running if an assertion leaves the test early.
    std::vector<std::unique_ptr<QProcess>> writers;
    for (int writer = 1; writer <= 2; ++writer) {
        auto child = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QM_SETTINGS_CHILD_FILE", Ini());
        environment.insert("QM_SETTINGS_CHILD_WRITER", QString::number(writer));
        child->setProcessEnvironment(environment);
        // start returns without waiting, so both children run side by side; the waiting is done in
        // the next loop.
        child->start(QCoreApplication::applicationFilePath(), {"--gtest_filter=SettingsChild.*"});
        writers.push_back(std::move(child));
    }
    for (const auto &child : writers) {
        ASSERT_TRUE(child->waitForFinished(120000));
        EXPECT_EQ(child->exitCode(), 0) << child->readAllStandardOutput().toStdString();
    }

    LoadSettings(Ini());
    // Either writer may come last. The number tells which one did, and the theme and history must
    // then belong to it too.
    ASSERT_TRUE(SplitterPercent == 1 || SplitterPercent == 2) << SplitterPercent;
    EXPECT_EQ(LastTheme, QString("Writer%1").arg(SplitterPercent));
    ASSERT_EQ(FilterHistory.size(), MaxHistoryCount);
    for (int i = 0; i < MaxHistoryCount; ++i)
        EXPECT_EQ(FilterHistory.at(i), QString("writer %1 entry %2").arg(SplitterPercent).arg(i));
    EXPECT_EQ(TMemIniFile(Ini()).ReadString("Foreign", "Keep", {}), "1");
    EXPECT_EQ(QDir(path()).entryList(QDir::Files), QStringList({"Quillenmark.ini"}));
}
