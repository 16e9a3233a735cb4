/*
 * Checks how thumbnail plug-ins are accepted, matched to files by extension, located on disk and
 * registered at start-up. The first tests hand library paths straight to a local manager, while
 * the later ones go through the settings list and the shared manager built from it. Those later
 * tests change the globals AppFolder, IniFolder and ThumbnailPlugins, which the fixture saves
 * before a test and puts back after it. The plug-ins are real shared libraries built next to the
 * tests, and are copied into a temp folder where their location matters.
 */
#include "foundation/uQMPlugins.h"

#include "foundation/uSettings.h"
#include "foundation/uSettingsPaths.h"
#include "platform/FileNameCodec.h"

#include "support/TempDir.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>

#include <unistd.h>

using namespace foundation;

namespace {

QString BuiltPlugin(const QString &Name)
{
    // The folder is a string literal supplied by the build, so the preprocessor can join it to the
    // slash inside QStringLiteral.
    return QStringLiteral(QMX_TEST_PLUGIN_DIR "/") + Name + QStringLiteral(".so");
}

QImage Box(int Width = 8, int Height = 6)
{
    QImage box(Width, Height, QImage::Format_RGB32);
    box.fill(Qt::white);
    return box;
}

class QMPluginsTest : public TempDirTest {
protected:
    void SetUp() override
    {
        SavedAppFolder = AppFolder;
        SavedIniFolder = IniFolder;
        SavedPlugins = ThumbnailPlugins;
    }
    void TearDown() override
    {
        // The shared manager outlives a test unless it is freed here, and the start-up test
        // expects to find none before it creates its own.
        FreeThumbnailPluginManager();
        AppFolder = SavedAppFolder;
        IniFolder = SavedIniFolder;
        ThumbnailPlugins = SavedPlugins;
    }

    // A copy of a built plug-in inside the temp folder.
    QString Install(const QString &Plugin, const QString &Relative) const
    {
        QFile built(BuiltPlugin(Plugin));
        // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void and
        // this one returns the path of the copy.
        EXPECT_TRUE(built.open(QIODevice::ReadOnly)) << qPrintable(built.fileName());
        return writeFile(Relative, built.readAll());
    }

    QString SavedAppFolder;
    QString SavedIniFolder;
    QList<QMXPlugins> SavedPlugins;
};

} // namespace

TEST_F(QMPluginsTest, RegistersOnlyLibrariesThatAnswerAsOurs)
{
    const QString textFile = writeFile("fake.so", "not a library");
    const struct {
        QString Path;
        bool Registered;
    } cases[] = {
        {BuiltPlugin("qmx_red"), true},
        {BuiltPlugin("qmx_not_for_qm"), false},
        {BuiltPlugin("qmx_nameless"), false},
        {textFile, false},
        {pathOf("missing.so"), false},
        {path(), false},
    };
    TQMPluginManagment manager;
    // One manager takes the whole table, so the count below also shows that a refused library
    // leaves no entry behind.
    for (const auto &c : cases)
        EXPECT_EQ(manager.TestAndHandleQMX(c.Path, {QStringLiteral(".abc")}), c.Registered) << qPrintable(c.Path);
    ASSERT_EQ(manager.Count(), 1);
    EXPECT_EQ(manager.Plugin(0).QMPIName, QStringLiteral("qmx_red.so : Red"));
    EXPECT_TRUE(manager.Plugin(0).IsValidQMXPlugin);
}

TEST_F(QMPluginsTest, AsksOnlyTheFirstPluginServingTheExtension)
{
    const QString plain = writeFile("photo.JPG", "x");
    const QString noExtension = writeFile("folder.d/README", "x");
    const QString declined = writeFile("shape.abc", "x");
    const QString unserved = writeFile("image.png", "x");
    const QString missing = pathOf("gone.jpg");
    // Made through the raw bytes: the name is not valid UTF-8.
    const QByteArray rawBytes = QFile::encodeName(path()) + "/caf\xe9.jpg";
    // QFile takes its names as QString, which cannot carry the lone byte E9, so the file is made
    // with fopen from the raw bytes.
    FILE *file = std::fopen(rawBytes.constData(), "wb");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    const QString rawName = platform::FileNameToText(rawBytes);

    TQMPluginManagment manager;
    ASSERT_TRUE(manager.TestAndHandleQMX(BuiltPlugin("qmx_declining"), {QStringLiteral(".ABC")}));
    ASSERT_TRUE(manager.TestAndHandleQMX(BuiltPlugin("qmx_red"),
                                         {QStringLiteral("jpg"), QStringLiteral(" .abc"), QString()}));
    // The list is stored normalised and sorted: "jpg" gains its dot, " .abc" loses its space, and
    // the empty entry stays empty and comes first. An empty entry serves files that have no
    // extension.
    EXPECT_EQ(manager.Plugin(1).Extensions, QStringList({QString(), QStringLiteral(".abc"), QStringLiteral(".jpg")}));

    const struct {
        QString File;
        bool Drawn;
    } cases[] = {
        {plain, true},        // upper-case extension, entry written without its dot
        {noExtension, true},  // the empty entry; the folder's dot does not count
        {declined, false},    // the first plug-in listing it declines; no other is asked
        {unserved, false},
        {missing, false},     // the plug-in cannot open it
        {rawName, true},
    };
    for (const auto &c : cases) {
        // A fresh white box for every file, so the red checked below can only come from this call.
        // Pixel (7, 5) is the last corner of the 8 by 6 box.
        QImage thumb = Box();
        EXPECT_EQ(manager.GiveMeThumbForThisFile(c.File, thumb), c.Drawn) << qPrintable(c.File);
        if (c.Drawn) {
            EXPECT_EQ(thumb.size(), QSize(8, 6));
            EXPECT_EQ(thumb.pixel(7, 5), qRgb(255, 0, 0)) << "opaque red";
        }
    }
    // The temp folder cannot remove a name it cannot spell.
    ::unlink(rawBytes.constData());
}

TEST(QMPluginExtensions, AreTakenFromTheFileName)
{
    // The extension runs from the last dot of the last path part, keeps that dot and is
    // lower-cased. A leading dot counts too, so ".bashrc" is all extension, and a trailing dot
    // gives just ".".
    const struct {
        const char *Path;
        const char *Extension;
    } cases[] = {
        {"/a/b.TXT", ".txt"}, {"/a.d/b", ""}, {"/a/.bashrc", ".bashrc"}, {"/a/b.tar.gz", ".gz"}, {"c.", "."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PluginExtensionOf(QString::fromUtf8(c.Path)), QString::fromUtf8(c.Extension)) << c.Path;
}

TEST_F(QMPluginsTest, FindsPluginsOnlyByBareNameInTheTwoPluginFolders)
{
    AppFolder = pathOf("app/");
    IniFolder = pathOf("ini/");
    const QString besideExecutable = Install("qmx_red", "app/Plugins/red.so");
    const QString inSettings = Install("qmx_red", "ini/Plugins/settings.so");
    // This copy and the one in the subfolder are working plug-ins, so an empty result for them
    // comes from the form of the name, not from a missing file.
    Install("qmx_red", "app/elsewhere.so");
    Install("qmx_red", "app/Plugins/sub/deep.so");

    const struct {
        QString Name;
        QString Path;
    } cases[] = {
        {QStringLiteral("red.so"), besideExecutable},
        {QStringLiteral("settings.so"), inSettings},
        {QStringLiteral("../elsewhere.so"), QString()},
        {QStringLiteral("..\\elsewhere.so"), QString()},
        {QStringLiteral("sub/deep.so"), QString()},
        {pathOf("app/elsewhere.so"), QString()},
        {QStringLiteral("missing.so"), QString()},
        {QStringLiteral("sub"), QString()},
        {QString(), QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ThumbnailPluginPath(c.Name), c.Path) << qPrintable(c.Name);

    // With neither base folder set there is no plug-in folder at all, rather than a "Plugins"
    // folder relative to the current directory.
    AppFolder.clear();
    IniFolder.clear();
    EXPECT_EQ(ThumbnailPluginFolders(), QStringList());
}

TEST_F(QMPluginsTest, StartUpRegistersTheSettingsListAndDropsTheRest)
{
    AppFolder = pathOf("app/");
    IniFolder = pathOf("ini/");
    Install("qmx_red", "app/Plugins/red.so");
    Install("qmx_not_for_qm", "app/Plugins/stranger.so");
    const QString outside = Install("qmx_red", "outside.so");
    // The good entry stands last, so the refused ones before it must not end the registration. The
    // stranger lies in the right folder and fails only when it is loaded.
    ThumbnailPlugins = {
        {QStringLiteral("stranger.so"), {QStringLiteral("abc")}},
        {QStringLiteral("../outside.so"), {QStringLiteral("abc")}},
        {outside, {QStringLiteral("abc")}},
        {QStringLiteral("red.so"), {QStringLiteral("abc")}},
    };
    EXPECT_EQ(ThumbnailPluginManager(), nullptr);

    CreateThumbnailPluginManager();

    const std::shared_ptr<TQMPluginManagment> manager = ThumbnailPluginManager();
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(manager->Count(), 1);
    EXPECT_EQ(manager->Plugin(0).QMPIName, QStringLiteral("red.so : Red"));

    // A caller holding the manager keeps it, and its libraries, alive.
    FreeThumbnailPluginManager();
    // Freeing clears the shared pointer at once, while the local copy still owns the manager and
    // can go on drawing.
    EXPECT_EQ(ThumbnailPluginManager(), nullptr);
    QImage thumb = Box();
    EXPECT_TRUE(manager->GiveMeThumbForThisFile(writeFile("x.abc", "x"), thumb));
}
