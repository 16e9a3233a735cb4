/*
 * Checks the viewer's life cycle: opening files, folders and streams, choosing and changing modes,
 * and handing the content to the text view, a control from the factory or a plug-in. The fixture
 * writes the viewer's three file signals into one list, so tests can compare their exact order as
 * well as the final state. A recording control does the same for the calls a mode control
 * receives. The plug-in tests build a viewer of their own, after they have pointed the application
 * folder at a temporary one holding a real plug-in.
 */
#include "viewer/NyViewer.h"

#include "foundation/uSettingsPaths.h"
#include "viewer/NyxPanel.h"
#include "viewer/engine/NyViewerMsg.h"
#include "viewer/engine/NyxAssert.h"

#include "support/TempDir.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTest>

using namespace viewer;

namespace {

// A mode control that remembers what it was asked to show.
class TRecordingControl : public TNyViewerModeControl {
public:
    // The widget belongs to AParent through Qt's parent link, so the control does not delete it.
    // The log is the caller's own list, which lets a test read the calls after the viewer has
    // taken over the control.
    explicit TRecordingControl(QWidget *AParent, QStringList &ALog)
        : FWidget(new QWidget(AParent))
        , FLog(ALog)
    {
    }
    QWidget *Widget() override { return FWidget; }
    bool LoadFile(const QString &AFileName) override
    {
        // Logs the bare file name, as the temporary folder's path is not known in advance.
        // Returning true tells the viewer that the file is shown.
        FLog << QStringLiteral("load ") + QFileInfo(AFileName).fileName();
        return true;
    }
    bool LoadStream(QIODevice *) override
    {
        FLog << QStringLiteral("stream");
        return true;
    }
    void Unload() override { FLog << QStringLiteral("unload"); }

private:
    QWidget *FWidget;
    QStringList &FLog;
};

// Fixture with a visible viewer and a list of its signals. A test clears Events after its
// preparation, so that the comparison covers the step under test alone.
class NyViewerTest : public TempDirTest {
protected:
    void SetUp() override
    {
        SavedMessages = std::exchange(ViewerMessagesEnabled, false);
        // The three signals share one signature, so one loop can connect them and tell them apart
        // by comparing the member pointers.
        for (const auto signal : {&TNyViewer::OnFileUnload, &TNyViewer::OnModeDetected, &TNyViewer::OnFileLoad}) {
            QObject::connect(&Viewer, signal, &Viewer, [this, signal] {
                const char *name = signal == &TNyViewer::OnFileUnload   ? "unload "
                                   : signal == &TNyViewer::OnFileLoad ? "load "
                                                                      : "detected ";
                // The name is read while the signal is being sent, so "unload first.txt" also
                // proves that the old name is still set at that moment.
                Events << QLatin1String(name) + QFileInfo(Viewer.FileName()).fileName();
            });
        }
        Viewer.resize(400, 300);
        // Needed for the isVisible() checks, which would be false for children of a hidden window.
        Viewer.show();
    }
    void TearDown() override { ViewerMessagesEnabled = SavedMessages; }

    TNyViewer Viewer;
    QStringList Events;
    bool SavedMessages = true;
};

} // namespace

TEST_F(NyViewerTest, OpensEachFileOnceAndUnloadsOnEmptyName)
{
    const QString first = writeFile("first.txt", "one");
    const QString second = writeFile("second", "two\n");
    ASSERT_TRUE(Viewer.Open(first));
    EXPECT_EQ(Viewer.Mode(), vmodeText);
    EXPECT_EQ(Viewer.SourceType(), vfSrcFile);
    EXPECT_EQ(Viewer.FileSize(), 3);
    EXPECT_TRUE(Viewer.FileTime().isValid());
    EXPECT_TRUE(Viewer.BinHex()->isVisible());
    EXPECT_EQ(Viewer.BinHex()->FileName(), first);

    ASSERT_TRUE(Viewer.Open(second));
    // The old file is unloaded before the new one is detected, and detection comes before loading.
    EXPECT_EQ(Events, QStringList({"detected first.txt", "load first.txt", "unload first.txt", "detected second",
                                   "load second"}));

    // The same name again: nothing reloads, even after the file changed.
    Events.clear();
    writeFile("second", "changed content");
    // The path is normalised before the comparison, so "./second" counts as the file already open.
    EXPECT_TRUE(Viewer.Open(pathOf("./second")));
    EXPECT_TRUE(Events.isEmpty());
    // Still the 4 bytes of "two\n", although the file now holds 15.
    EXPECT_EQ(Viewer.FileSize(), 4);

    EXPECT_TRUE(Viewer.Open(QString()));
    EXPECT_EQ(Events, QStringList({"unload second"}));
    EXPECT_TRUE(Viewer.FileName().isEmpty());
    EXPECT_FALSE(Viewer.BinHex()->isVisible());
    EXPECT_TRUE(Viewer.BinHex()->FileName().isEmpty());
}

TEST_F(NyViewerTest, ReportsMissingFilesAndFolders)
{
    const QString shown = writeFile("shown.txt", "text");
    ASSERT_TRUE(Viewer.Open(shown));
    Events.clear();
    const QString missing = pathOf("gone.txt");
    // A folder passed to Open() is treated like a missing file; folders have their own
    // OpenFolder().
    for (const QString &name : {missing, path()}) {
        EXPECT_FALSE(Viewer.Open(name));
        EXPECT_TRUE(Viewer.FileName().isEmpty());
        EXPECT_EQ(Viewer.SourceType(), vfSrcNone);
        EXPECT_FALSE(Viewer.BinHex()->isVisible());
        EXPECT_EQ(Viewer.LastErrorMessage(), QStringLiteral("File not found: \"%1\"").arg(name));
    }
    // The first failed Open() let the shown file go, so the second had nothing left to unload.
    EXPECT_EQ(Events, QStringList({"unload shown.txt"}));

    EXPECT_FALSE(Viewer.OpenFolder(missing));
    EXPECT_EQ(Viewer.LastErrorMessage(), QStringLiteral("Folder not found: \"%1\"").arg(missing));
    // A folder no plug-in takes fails silently.
    EXPECT_FALSE(Viewer.OpenFolder(path()));
    EXPECT_TRUE(Viewer.FileName().isEmpty());
}

TEST_F(NyViewerTest, EmptyAndUnknownFilesShowTheirStrips)
{
    const QString empty = writeFile("empty", "");
    const QString unknown = writeFile("unknown", QByteArray("\x01\x02\x03", 3));
    // Open() succeeds even though no mode is found; the strip takes the place of the content, and
    // which strip depends on whether the file is empty.
    ASSERT_TRUE(Viewer.Open(empty));
    EXPECT_EQ(Viewer.Mode(), vmodeNone);
    EXPECT_TRUE(Viewer.TextPanel0()->isVisible());
    EXPECT_EQ(Viewer.TextPanel0()->LabCaption(), QStringLiteral("File is empty"));
    EXPECT_FALSE(Viewer.TextPanel()->isVisible());
    EXPECT_FALSE(Viewer.BinHex()->isVisible());

    ASSERT_TRUE(Viewer.Open(unknown));
    EXPECT_TRUE(Viewer.TextPanel()->isVisible());
    EXPECT_FALSE(Viewer.TextPanel0()->isVisible());
    EXPECT_EQ(Viewer.TextPanel()->Label()->height() + 4, Viewer.TextPanel()->height());

    // A click on the strip shows the dump.
    Events.clear();
    // The click goes to the label, which covers the strip except for 4 pixels of its height.
    QTest::mouseClick(Viewer.TextPanel()->Label(), Qt::LeftButton);
    EXPECT_FALSE(Viewer.TextPanel()->isVisible());
    EXPECT_EQ(Viewer.Mode(), vmodeBinary);
    EXPECT_TRUE(Viewer.BinHex()->isVisible());
    EXPECT_EQ(Viewer.BinHex()->Mode(), vbmodeBinary);
    // The load signal comes only now, when the content is really shown; the click does not detect
    // the file again.
    EXPECT_EQ(Events, QStringList({"load unknown"}));

    // With the confirmation off an undetected file goes straight to the dump, and a different
    // strip says why.
    Viewer.DetectSettings().ModeUndetectedCfm = false;
    ASSERT_TRUE(Viewer.Open(empty));
    EXPECT_EQ(Viewer.Mode(), vmodeBinary);
    EXPECT_FALSE(Viewer.TextPanel0()->isVisible());
    EXPECT_TRUE(Viewer.TextPanelErr()->isVisible());
    EXPECT_EQ(Viewer.TextPanelErr()->LabCaption(),
              QStringLiteral(" \rProgram could not detect file format\rDump is shown\r "));
}

TEST_F(NyViewerTest, ModeChangesKeepTheFileInTheTextView)
{
    const QString file = writeFile("u.txt", "abcd");
    ASSERT_TRUE(Viewer.Open(file));
    Viewer.SetMode(vmodeUnicode);
    EXPECT_EQ(Viewer.BinHex()->Mode(), vbmodeUnicode);
    // Choosing the Unicode mode again switches its text view to the hex form, without losing the
    // file.
    Viewer.SetMode(vmodeUnicode);
    EXPECT_EQ(Viewer.BinHex()->Mode(), vbmodeUHex);
    EXPECT_EQ(Viewer.BinHex()->FileName(), file);

    Viewer.SetMode(vmodeHex);
    EXPECT_EQ(Viewer.BinHex()->Mode(), vbmodeHex);
    Events.clear();
    Viewer.SetMode(vmodeNone);
    // Choosing no mode sniffs the content again.
    EXPECT_EQ(Viewer.Mode(), vmodeText);
    // Leaving the mode unloads the file first, then detection is reported twice before the load.
    // The list fixes this exact sequence, so a change that merges the two reports fails here.
    EXPECT_EQ(Events, QStringList({"unload u.txt", "detected u.txt", "detected u.txt", "load u.txt"}));
    Viewer.Reload();
    EXPECT_EQ(Viewer.BinHex()->Mode(), vbmodeText);
}

TEST_F(NyViewerTest, StreamsOpenWithoutEventsAndRefuseModeChanges)
{
    const QString file = writeFile("a.txt", "x");
    ASSERT_TRUE(Viewer.Open(file));
    Events.clear();
    // A null stream closes what is open and still counts as success.
    EXPECT_TRUE(Viewer.OpenStream(nullptr, vmodeText, vmmodeNone));
    EXPECT_EQ(Viewer.SourceType(), vfSrcNone);
    EXPECT_TRUE(Viewer.FileName().isEmpty());
    EXPECT_FALSE(Viewer.BinHex()->isVisible());
    // The file was let go, so opening it again loads it again.
    ASSERT_TRUE(Viewer.Open(file));
    EXPECT_TRUE(Viewer.BinHex()->isVisible());
    Events.clear();

    QBuffer stream;
    stream.setData("streamed text");
    ASSERT_TRUE(stream.open(QIODevice::ReadOnly));
    EXPECT_TRUE(Viewer.OpenStream(&stream, vmodeHex, vmmodeNone));
    EXPECT_EQ(Viewer.SourceType(), vfSrcStream);
    // "streamed text" is 13 bytes, counted from the stream as there is no file to ask.
    EXPECT_EQ(Viewer.FileSize(), 13);
    EXPECT_TRUE(Viewer.FileName().isEmpty());
    EXPECT_TRUE(Viewer.BinHex()->isVisible());
    EXPECT_EQ(Viewer.BinHex()->Mode(), vbmodeHex);
    // A stream keeps the mode it was opened with: changing the mode or reloading raises an
    // assertion.
    EXPECT_THROW(Viewer.SetMode(vmodeText), EAssertionFailed);
    EXPECT_THROW(Viewer.Reload(), EAssertionFailed);
    EXPECT_TRUE(Events.isEmpty());
}

TEST_F(NyViewerTest, DetectingAnotherNameLeavesNoFileName)
{
    const QString shown = writeFile("shown.txt", "text");
    const QString other = writeFile("other.rtf", "{\\rtf1}");
    ASSERT_TRUE(Viewer.Open(shown));
    Events.clear();
    // Detecting a different file changes the mode and drops the open file's name, yet sends no
    // signals.
    Viewer.DetectMode(other);
    EXPECT_EQ(Viewer.Mode(), vmodeRTF);
    EXPECT_TRUE(Viewer.FileName().isEmpty());
    EXPECT_TRUE(Events.isEmpty());
    ASSERT_TRUE(Viewer.Open(shown));
    // The shown file was already let go, so it loads again and no unload comes first.
    EXPECT_EQ(Events, QStringList({"detected shown.txt", "load shown.txt"}));
}

TEST_F(NyViewerTest, ModesWithoutControlStandInWithTheTextView)
{
    // This factory has no control for any mode, which forces the text view to step in.
    Viewer.SetModeControlFactory(
        [](TNyViewerMode, QWidget *) { return std::unique_ptr<TNyViewerModeControl>(); });
    const struct {
        const char *Name;
        QByteArray Content;
        TNyViewerMode Mode;
        TNyBinHexMode Shown;
        const char *Strip;
    } cases[] = {
        {"a.rtf", "{\\rtf1 x}", vmodeRTF, vbmodeText, "Rich text cannot be shown here"},
        {"a.html", "<html></html>", vmodeWeb, vbmodeText, "Web pages cannot be shown here"},
        {"a.png", "\x89PNG\r\n", vmodeMedia, vbmodeHex, "Pictures and media cannot be shown here"},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(Viewer.Open(writeFile(QString::fromLatin1(c.Name), c.Content))) << c.Name;
        EXPECT_EQ(Viewer.Mode(), c.Mode) << c.Name;
        EXPECT_TRUE(Viewer.BinHex()->isVisible()) << c.Name;
        EXPECT_EQ(Viewer.BinHex()->Mode(), c.Shown) << c.Name;
        EXPECT_TRUE(Viewer.TextPanelStandIn()->isVisible()) << c.Name;
        EXPECT_TRUE(Viewer.TextPanelStandIn()->LabCaption().startsWith(QLatin1String(c.Strip))) << c.Name;
    }
    Viewer.SetMode(vmodeText);
    EXPECT_FALSE(Viewer.TextPanelStandIn()->isVisible());
}

TEST_F(NyViewerTest, ModeControlsComeFromTheFactory)
{
    QStringList log;
    QList<TNyViewerMode> asked;
    // Records each request and supplies a control for rich text alone, so the web page further
    // down falls back to the text view.
    Viewer.SetModeControlFactory([&](TNyViewerMode AMode, QWidget *AParent) -> std::unique_ptr<TNyViewerModeControl> {
        asked << AMode;
        if (AMode != vmodeRTF)
            return nullptr;
        return std::make_unique<TRecordingControl>(AParent, log);
    });
    ASSERT_TRUE(Viewer.Open(writeFile("a.rtf", "{\\rtf1 x}")));
    TNyViewerModeControl *control = Viewer.ModeControl(vmodeRTF);
    ASSERT_NE(control, nullptr);
    EXPECT_TRUE(control->Widget()->isVisible());
    EXPECT_FALSE(Viewer.BinHex()->isVisible());
    EXPECT_FALSE(Viewer.TextPanelStandIn()->isVisible());
    EXPECT_EQ(log.last(), QStringLiteral("load a.rtf"));

    ASSERT_TRUE(Viewer.Open(writeFile("b.rtf", "{\\rtf1 y}")));
    // Unload() arrives before the first load and twice between the two files, so a mode control
    // has to accept it with nothing loaded.
    EXPECT_EQ(log, QStringList({"unload", "load a.rtf", "unload", "unload", "load b.rtf"}));
    ASSERT_TRUE(Viewer.Open(writeFile("c.html", "<html></html>")));
    EXPECT_FALSE(control->Widget()->isVisible());
    EXPECT_TRUE(Viewer.BinHex()->isVisible());
    // Two RTF files led to one request: the control is created once and then reused, which is also
    // why the pointer taken above still serves here.
    EXPECT_EQ(asked, QList<TNyViewerMode>({vmodeRTF, vmodeWeb}));
}

// The plug-in list and the plug-in's own search dialog through the viewer:
// the dialog belongs to the plug-in mode alone.
TEST_F(NyViewerTest, PluginCallsGoThroughTheViewer)
{
    // The plug-in is registered by its bare name and found in Plugins below this folder, so the
    // folder is swapped before the viewer is built. It ends with a slash because paths are
    // appended to it directly.
    const QString saved = std::exchange(foundation::AppFolder, path() + QLatin1Char('/'));
    QFile built(QStringLiteral(WLX_TEST_PLUGIN_DIR "/wlx_full.wlx"));
    ASSERT_TRUE(built.open(QIODevice::ReadOnly));
    writeFile("Plugins/full.wlx", built.readAll());
    {
        // The inner block destroys this viewer, and with it the plug-in it holds, before the old
        // folder is put back.
        TNyViewer viewer;
        ASSERT_TRUE(viewer.AddPlugin(QStringLiteral("full.wlx"), QStringLiteral("EXT:LOG")));
        QString name;
        QString detect;
        // Plug-ins count from 1, so with one added, 2 is already past the end.
        ASSERT_TRUE(viewer.GetPlugin(1, name, detect));
        EXPECT_EQ(name, QStringLiteral("full.wlx"));
        EXPECT_EQ(detect, QStringLiteral("EXT:LOG"));
        EXPECT_FALSE(viewer.GetPlugin(2, name, detect));

        ASSERT_TRUE(viewer.Open(writeFile("app.log", "text")));
        // The content alone would be plain text; the plug-in comes first because plug-ins have
        // high priority by default.
        ASSERT_EQ(viewer.Mode(), vmodeWLX);
        EXPECT_EQ(viewer.ActivePluginName(), QStringLiteral("full"));
        EXPECT_TRUE(viewer.FindDialog(true));
        EXPECT_FALSE(viewer.FindDialog(false)) << "the plug-in's own answer";
        // Leaving the plug-in mode closes the plug-in, so there is no active name and no search
        // dialog any more.
        viewer.SetMode(vmodeText);
        EXPECT_TRUE(viewer.ActivePluginName().isEmpty());
        EXPECT_FALSE(viewer.FindDialog(true));

        viewer.RemovePlugins();
        EXPECT_EQ(viewer.Plugins().Count(), 0);
        EXPECT_FALSE(viewer.GetPlugin(1, name, detect));
    }
    foundation::AppFolder = saved;
}

TEST_F(NyViewerTest, ShowsFilesThroughALoadedPlugin)
{
    const QString saved = std::exchange(foundation::AppFolder, path() + QLatin1Char('/'));
    QFile built(QStringLiteral(WLX_TEST_PLUGIN_DIR "/wlx_full.wlx"));
    ASSERT_TRUE(built.open(QIODevice::ReadOnly));
    writeFile("Plugins/full.wlx", built.readAll());
    {
        TNyViewer viewer;
        ASSERT_TRUE(viewer.Plugins().AddPlugin(QStringLiteral("full.wlx"), QString()));
        ASSERT_TRUE(viewer.Open(writeFile("app.log", "text")));
        EXPECT_EQ(viewer.Mode(), vmodeWLX);
        EXPECT_EQ(viewer.Plugins().GetActiveName(), QStringLiteral("full"));
        EXPECT_FALSE(viewer.BinHex()->isVisible());
        viewer.SetMode(vmodeText);
        // 0 means that no plug-in is active, and 1 is the first in the list.
        EXPECT_EQ(viewer.Plugins().ActiveIndex(), 0);
        viewer.SetMode(vmodeWLX);
        EXPECT_EQ(viewer.Plugins().ActiveIndex(), 1);
        // This time the mode was chosen by hand and not detected, which the plug-in list records
        // as forced.
        EXPECT_TRUE(viewer.Plugins().ActiveForceMode());
        // With a plug-in that takes it, a folder opens and its path becomes the file name; without
        // one the same call returns false.
        EXPECT_TRUE(viewer.OpenFolder(path()));
        EXPECT_EQ(viewer.FileName(), path());
    }
    foundation::AppFolder = saved;
}
