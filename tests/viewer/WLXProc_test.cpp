/*
 * Tests the host that finds, loads and calls lister plug-ins, using small real libraries copied
 * into a temporary program folder. Detect strings and flag building are checked as plain
 * functions; the rest registers plug-ins with AddPlugin, opens a file with OpenMatched and
 * compares the host's state with what the library itself recorded. The fixture redirects the
 * program folder before the host is used and puts it back after the host is cleared. Plug-ins are
 * numbered from 1, and an active index of 0 means none.
 */
#include "viewer/WLXProc.h"

#include "foundation/uSettingsPaths.h"
#include "viewer/engine/NyViewerMsg.h"

#include "support/TempDir.h"

#include <QFile>
#include <QWidget>

#include <dlfcn.h>

#include <utility>

using namespace viewer;

namespace {

// Plug-in libraries installed into the temp folder's "Plugins/", which the
// host takes as the program's plug-in folder.
class WlxPluginsTest : public TempDirTest {
protected:
    void SetUp() override
    {
        // The trailing slash belongs to the value, since "Plugins/" is found below it. Both
        // globals are saved here and restored in TearDown.
        SavedAppFolder = std::exchange(foundation::AppFolder, path() + QLatin1Char('/'));
        SavedMessages = std::exchange(ViewerMessagesEnabled, false);
        Host.InitParams(&Parent, QStringLiteral("/home/u/.config/Quillenmark/lsplugin.ini"));
    }
    void TearDown() override
    {
        // The plug-ins are let go while the folder setting and the parent window are still in
        // place.
        Host.Clear();
        foundation::AppFolder = SavedAppFolder;
        ViewerMessagesEnabled = SavedMessages;
    }

    // Copies a built test library under a name of the test's choice and gives its path. One
    // library can be installed under several names and then counts as several plug-ins.
    QString Install(const QString &ABuilt, const QString &AName)
    {
        QFile built(QStringLiteral(WLX_TEST_PLUGIN_DIR "/") + ABuilt);
        EXPECT_TRUE(built.open(QIODevice::ReadOnly)) << qPrintable(built.fileName());
        return writeFile(QStringLiteral("Plugins/") + AName, built.readAll());
    }

    // An export of the installed library the host has loaded.
    template <typename TProc>
    TProc Export(const QString &AInstalled, const char *AName)
    {
        // RTLD_NOLOAD gives a handle only if the library is already in the process, so the export
        // reads the very state the host's calls have changed. The handle adds a reference, which
        // is released again; the returned pointer stays good just as long as the host keeps the
        // library loaded.
        void *handle = ::dlopen(QFile::encodeName(AInstalled).constData(), RTLD_NOW | RTLD_NOLOAD);
        EXPECT_NE(handle, nullptr) << "not loaded: " << qPrintable(AInstalled);
        if (!handle)
            return nullptr;
        auto proc = reinterpret_cast<TProc>(::dlsym(handle, AName));
        ::dlclose(handle);
        return proc;
    }

    // The five fixed switches are what the plug-in's last flags are compared with later. ANewFile
    // set to false asks for another plug-in for the same file.
    bool Open(const QString &AFile, bool ANewFile = true)
    {
        return Host.OpenMatched(AFile, true, true, false, true, true, ANewFile);
    }

    // Declared before Host so that it is destroyed after it; the host keeps working with this
    // window.
    QWidget Parent;
    TWlxPlugins Host;
    QString SavedAppFolder;
    bool SavedMessages = true;
};

} // namespace

TEST(WlxDetectMatchesTest, DetectStringsByExtension)
{
    // FORCE matches a foreign extension only when the caller asks for force as well: a.bin fails
    // with either one alone. Extensions compare without regard to case, and a folder path counts
    // as having an empty one.
    const struct {
        const char *File;
        const char *Detect;
        bool Force;
        bool Matches;
    } cases[] = {
        {"/d/a.log", "EXT:TXT,LOG FORCE", false, true},
        {"/d/a.bin", "EXT:TXT,LOG FORCE", false, false},
        {"/d/a.bin", "EXT:TXT,LOG FORCE", true, true},
        {"/d/a.bin", "EXT:TXT,LOG", true, false},
        {"/d/a.Txt", "ext:txt", false, true},
        {"/d/x.png", "EXT=\"JPG\" | EXT=\"PNG\"", false, true},
        {"/d/x.gif", "EXT=\"JPG\" | EXT=\"PNG\"", false, false},
        {"/d/x.gif", "EXT=\"JPG\" | FORCE", true, true},
        {"/d/x.gif", "MULTIMEDIA & SIZE>0", false, true},
        {"/d/folder/", "EXT=\"\"", false, true},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(WlxDetectMatches(QString::fromLatin1(c.File), QString::fromLatin1(c.Detect), c.Force), c.Matches)
            << c.File << " / " << c.Detect << " / " << c.Force;
    }
}

TEST(WlxFlagsTest, ShowAndSearchFlags)
{
    // 103 is 64 + 32 + 4 + 2 + 1, one bit for each of the five switches that are on.
    EXPECT_EQ(WlxShowFlags(true, true, true, true, true, false), 103);
    // Two switches are on but one flag comes out, so one of them has no effect without another.
    EXPECT_EQ(WlxShowFlags(false, true, false, false, true, false), lcp_ansi);
    // With everything else off the result still names a character set: ASCII takes the place of
    // ANSI.
    EXPECT_EQ(WlxShowFlags(false, false, false, false, false, true), lcp_ascii | lcp_forceshow);
    EXPECT_EQ(WlxSearchFlags(true, true, true, true), 15);
    EXPECT_EQ(WlxSearchFlags(false, false, true, false), lcs_matchcase);
}

TEST_F(WlxPluginsTest, KeepsTheListWithinItsRules)
{
    EXPECT_TRUE(Host.AddPlugin(QStringLiteral("Lister.wlx"), QStringLiteral("EXT = \"TXT\" | EXT = \"LOG\"")));
    // Names are compared without regard to case, so this is the same plug-in again and is refused.
    EXPECT_FALSE(Host.AddPlugin(QStringLiteral("LISTER.WLX"), QString()));
    // Starts at 2 because one plug-in is already listed; the loop fills the list exactly to its
    // limit.
    for (int i = 2; i <= WlxPluginsMaxCount; ++i)
        ASSERT_TRUE(Host.AddPlugin(QStringLiteral("p%1.wlx").arg(i), QString()));
    EXPECT_FALSE(Host.AddPlugin(QStringLiteral("one-too-many.wlx"), QString()));
    EXPECT_EQ(Host.Count(), WlxPluginsMaxCount);

    QString name;
    QString detect;
    ASSERT_TRUE(Host.GetPlugin(1, name, detect));
    // The blanks around "=" are gone, while those around "|" are kept.
    EXPECT_EQ(detect, QStringLiteral("EXT=\"TXT\" | EXT=\"LOG\""));
    // Numbers run from 1 to Count(), so 0 and one past the end both fail.
    EXPECT_FALSE(Host.GetPlugin(0, name, detect));
    EXPECT_FALSE(Host.GetPlugin(WlxPluginsMaxCount + 1, name, detect));
    EXPECT_TRUE(Host.DebugInfo().startsWith(
        QStringLiteral("1: FileName: \"Lister.wlx\", DetectString: \"EXT=\"TXT\" | EXT=\"LOG\"\"\r2: FileName: ")));

    // Values above 100 are cut to 100.
    Host.SetActivePosPercent(150);
    EXPECT_EQ(Host.ActivePosPercent(), 100);
    Host.Clear();
    EXPECT_EQ(Host.Count(), 0);
}

TEST_F(WlxPluginsTest, ShowsAFileAndRelaysCallsToThePlugin)
{
    const QString installed = Install(QStringLiteral("wlx_full.wlx"), QStringLiteral("full.wlx"));
    const QString text = writeFile("a.txt", "hello");
    ASSERT_TRUE(Host.AddPlugin(QStringLiteral("full.wlx"), QStringLiteral("EXT:TXT")));
    QStringList loading;
    Host.SetOnBeforeLoading([&loading](const QString &AName) { loading << QStringLiteral("before ") + AName; });
    Host.SetOnAfterLoading([&loading](const QString &AName) { loading << QStringLiteral("after ") + AName; });

    // Refused by the detect string before any loading: the list checked below has one "before" and
    // one "after", both from the next call.
    EXPECT_FALSE(Open(pathOf("a.bin")));
    ASSERT_TRUE(Open(text));
    EXPECT_EQ(loading, QStringList({"before full.wlx", "after full.wlx"}));
    EXPECT_EQ(Host.ActiveIndex(), 1);
    EXPECT_EQ(Host.ActiveWindowHandle(), ListWindow(0x5157));
    EXPECT_EQ(Host.ActiveFileName(), QFile::encodeName(text));
    EXPECT_EQ(Host.GetActiveName(), QStringLiteral("full"));
    EXPECT_FALSE(Host.ActiveForceMode());
    EXPECT_EQ(Export<int (*)()>(installed, "TestLastFlags")(), lcp_wraptext | lcp_fittowindow | lcp_ansi | 32);

    // Points into the library's own memory, so it is read while the plug-in is still loaded.
    const auto *params = Export<const TListDefaultParams *(*)()>(installed, "TestLastParams")();
    EXPECT_EQ(params->Size, 272);
    EXPECT_EQ(params->PluginInterfaceVersionLow, 50);
    EXPECT_EQ(params->PluginInterfaceVersionHi, 1);
    EXPECT_STREQ(params->DefaultIniName, "/home/u/.config/Quillenmark/lsplugin.ini");

    EXPECT_TRUE(Host.ActiveSupportsSearch());
    EXPECT_TRUE(Host.ActiveSupportsPrint());
    EXPECT_TRUE(Host.ActiveSupportsCommands());
    Host.SendParamsToActive(false, false, true, false, false);
    // The test library packs the last command into one number, the command times 1000 plus its
    // parameter.
    EXPECT_EQ(Export<int (*)()>(installed, "TestLastCommand")(), lc_newparams * 1000 + (lcp_ascii | lcp_center));
    EXPECT_TRUE(Host.SearchActive(QStringLiteral("present"), true, false, true, false));
    EXPECT_EQ(Export<int (*)()>(installed, "TestLastFlags")(), lcs_findfirst | lcs_matchcase);
    EXPECT_FALSE(Host.SearchActive(QStringLiteral("absent"), false, false, false, false));
    EXPECT_TRUE(Host.SearchDialogActive(true));
    EXPECT_FALSE(Host.SearchDialogActive(false));
    EXPECT_TRUE(Host.PrintActive(QRect(1, 1, 10, 10)));
    EXPECT_FALSE(Host.PrintActive(QRect(-5, 1, 10, 10)));

    // A next file the active plug-in accepts keeps its window.
    const QString second = writeFile("b.txt", "again");
    // The counter lives in the library, so the checks compare with its present value rather than
    // with zero.
    const int closedBefore = Export<int (*)()>(installed, "TestClosed")();
    ASSERT_TRUE(Open(second));
    EXPECT_EQ(Export<int (*)()>(installed, "TestClosed")(), closedBefore);
    EXPECT_EQ(Host.ActiveFileName(), QFile::encodeName(second));

    Host.CloseActive();
    // The window is closed but the library stays loaded, or this export could not be reached.
    EXPECT_EQ(Export<int (*)()>(installed, "TestClosed")(), closedBefore + 1);
    EXPECT_EQ(Host.ActiveIndex(), 0);
    EXPECT_TRUE(Host.ActiveFileName().isEmpty());
    EXPECT_FALSE(Host.ActiveSupportsSearch());
    // With no active plug-in the call still gives true, so true alone does not mean that something
    // was printed.
    EXPECT_TRUE(Host.PrintActive(QRect()));
}

TEST_F(WlxPluginsTest, ForceModeGoesOnToTheNextPlugin)
{
    Install(QStringLiteral("wlx_full.wlx"), QStringLiteral("first.wlx"));
    Install(QStringLiteral("wlx_minimal.wlx"), QStringLiteral("second.wlx"));
    const QString file = writeFile("a.dat", "x");
    // An empty detect string takes any file, so this plug-in comes first for a.dat.
    ASSERT_TRUE(Host.AddPlugin(QStringLiteral("first.wlx"), QString()));
    ASSERT_TRUE(Host.AddPlugin(QStringLiteral("second.wlx"), QStringLiteral("EXT:TXT FORCE")));

    ASSERT_TRUE(Open(file));
    EXPECT_EQ(Host.GetActiveName(), QStringLiteral("first"));
    // Not a new file: the search starts after the active plug-in, in force mode.
    ASSERT_TRUE(Open(file, false));
    // The extension does not match "EXT:TXT"; the plug-in is taken because of its FORCE.
    EXPECT_EQ(Host.GetActiveName(), QStringLiteral("second"));
    EXPECT_TRUE(Host.ActiveForceMode());
    EXPECT_FALSE(Host.ActiveSupportsSearch());
    // A plug-in without a search function gives true, the same answer as a hit, so callers need
    // ActiveSupportsSearch() to tell them apart.
    EXPECT_TRUE(Host.SearchActive(QStringLiteral("x"), true, false, false, false));
    ASSERT_TRUE(Open(file, false));
    // After the last plug-in the search goes round to the start of the list.
    EXPECT_EQ(Host.GetActiveName(), QStringLiteral("first"));
}

TEST_F(WlxPluginsTest, LoadsOnlyBareNamesFromThePluginFolders)
{
    const QString installed = Install(QStringLiteral("wlx_full.wlx"), QStringLiteral("full.wlx"));
    // A copy of a working plug-in, so a refusal comes from its name and not from a broken file.
    const QString outside = makeDir("elsewhere") + QStringLiteral("/full2.wlx");
    ASSERT_TRUE(QFile::copy(installed, outside));
    const QString file = writeFile("a.txt", "x");
    const QString refused[] = {outside, QStringLiteral("../elsewhere/full2.wlx"), QStringLiteral("missing.wlx"),
                               QStringLiteral("Plugins/full.wlx")};
    for (const QString &name : refused) {
        // A fresh host for each name keeps one refusal from affecting the next. AddPlugin takes
        // the names as they are; they are turned down when a file is opened.
        TWlxPlugins host;
        host.InitParams(&Parent, QString());
        ASSERT_TRUE(host.AddPlugin(name, QString()));
        EXPECT_FALSE(host.OpenMatched(file, false, false, false, false, true, true)) << qPrintable(name);
    }
    // Asks the loader itself, apart from what the host reports, whether the outside copy is in the
    // process.
    EXPECT_EQ(::dlopen(QFile::encodeName(outside).constData(), RTLD_NOW | RTLD_NOLOAD), nullptr);
}

TEST_F(WlxPluginsTest, SurvivesAThrowingPluginAndAMissingParent)
{
    Install(QStringLiteral("wlx_throws.wlx"), QStringLiteral("throws.wlx"));
    const QString file = writeFile("a.txt", "x");
    ASSERT_TRUE(Host.AddPlugin(QStringLiteral("throws.wlx"), QString()));
    // The plug-in's exception does not reach the caller; opening just fails and no plug-in becomes
    // active.
    EXPECT_FALSE(Open(file));
    EXPECT_EQ(Host.ActiveIndex(), 0);

    // InitParams is left out on purpose here, so this host has no parent window to give to a
    // plug-in.
    TWlxPlugins orphan;
    ASSERT_TRUE(orphan.AddPlugin(QStringLiteral("throws.wlx"), QString()));
    EXPECT_FALSE(orphan.OpenMatched(file, false, false, false, false, true, true));
    // An empty file name is refused although the listed plug-in has no detect string to rule it
    // out.
    EXPECT_FALSE(Host.OpenMatched(QString(), false, false, false, false, true, true));
}
