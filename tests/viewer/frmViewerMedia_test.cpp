// qm-test-label: xvfb
#include "viewer/frmViewer.h"
#include "viewer/media/frmMMPlayerDS.h"
#include "viewer/media/uGstMMWrapper.h"
#include "viewer/media/uOscilloscope.h"
#include "viewer/uViewerCommands.h"
#include "viewer/uViewerPlaylistPane.h"


#include "support/EventWait.h"
#include "support/TempDir.h"
#include "support/WaveFixtures.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QtEndian>

#include <cmath>
#include <dlfcn.h>
#include <numbers>

using namespace viewer;
using namespace viewer::media;

namespace {

// Mesa's software renderer unloads its driver when the display closes,
// leaving the memory it still holds unreachable for the leak checker;
// keeping the driver loaded keeps that memory accounted for.
void KeepSoftwareRendererLoaded()
{
    static void *const driver =
        dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
    (void)driver;
}

class ViewerMedia : public TempDirTest {
protected:
    void SetUp() override
    {
        if (!GstBackEndAvailable())
            GTEST_SKIP() << "GStreamer with playbin3 is not installed";
        KeepSoftwareRendererLoaded();
        // No sound device: the clock still runs.
        qputenv("QM_GST_AUDIO_SINK", "fakesink sync=true");
    }
};

// The viewer opened on a sound shows it in the player: the placeholder
// cover, the live picture of the sound moving; Next and Previous walk the
// list, and the media keys reach the player.
TEST_F(ViewerMedia, ASoundPlaysInThePlayerAndTheListIsWalked)
{
    const QStringList files = {writeFile(QStringLiteral("a.wav"), fixtures::ToneWav(8000, 1, 30000, 440)),
                               writeFile(QStringLiteral("b.wav"), fixtures::ToneWav(8000, 1, 30000, 660)),
                               writeFile(QStringLiteral("c.wav"), fixtures::ToneWav(8000, 1, 30000, 880))};
    TFrmViewer frame;
    frame.resize(1100, 720);
    frame.show();
    ASSERT_TRUE(frame.OpenFileList(files, false));
    EXPECT_EQ(frame.CurrentMode(), vQMmodeVideo);
    auto *player = dynamic_cast<TfrmMMPlayer *>(frame.MediaPlayer());
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(frame.CurrentHost(), player);
    ASSERT_TRUE(WaitUntil([&] { return player->PlaybackState() == TMMState::mmsPlaying; }))
        << player->LastError().toStdString();
    EXPECT_EQ(player->TrackTitleLabel()->text(), QStringLiteral("a.wav"));
    ASSERT_TRUE(WaitUntil([&] { return !player->AlbumCover()->pixmap().isNull(); }));
    EXPECT_EQ(player->AlbumCover()->property("cover").value<QImage>(), player->NoCoverArt());
    ASSERT_TRUE(player->OscilloPanel()->isVisible());
    const QImage before = player->Oscilloscope()->Render().VideoBuffer();
    EXPECT_TRUE(WaitUntil([&] { return player->Oscilloscope()->Render().VideoBuffer() != before; }))
        << "the picture of the sound moves";
    EXPECT_TRUE(WaitUntil([&] {
        const QString time = player->TimeLabel()->text();
        return !time.startsWith(QLatin1String("00:00:00")) && time.endsWith(QLatin1String(" -- 00:00:30"));
    })) << "the time runs";
    ASSERT_EQ(frame.CurrentIndex(), 0) << "still the first item";
    frame.grab().save(QDir::temp().filePath(QStringLiteral("quillenmark-viewer-player.png")));

    player->findChild<QAction *>(QStringLiteral("TBXItStepForw"))->trigger();
    ASSERT_TRUE(WaitUntil([&] { return frame.CurrentIndex() == 1; }));
    EXPECT_EQ(player->TrackTitleLabel()->text(), QStringLiteral("b.wav"));
    EXPECT_TRUE(WaitUntil([&] { return player->PlaybackState() == TMMState::mmsPlaying; }));

    player->findChild<QAction *>(QStringLiteral("TBXItStepBackw"))->trigger();
    ASSERT_TRUE(WaitUntil([&] { return frame.CurrentIndex() == 0; }));
    EXPECT_EQ(player->TrackTitleLabel()->text(), QStringLiteral("a.wav"));
    ASSERT_TRUE(WaitUntil([&] { return player->PlaybackState() == TMMState::mmsPlaying; }));

    // Play/pause key; the player's own repeat switch rules the list's ends.
    EXPECT_TRUE(frame.Commands()->HandleAppCommand(14));
    EXPECT_TRUE(WaitUntil([&] { return player->PlaybackState() == TMMState::mmsPaused; }));
    player->SetRepeatList(false);
    EXPECT_FALSE(frame.Settings().ViMMRepeat) << "the choice is kept with the viewer's settings";
    frame.Prev();
    EXPECT_EQ(frame.CurrentIndex(), 0) << "no wrap without repeat";
    player->findChild<QAction *>(QStringLiteral("itRepeat"))->trigger();
    EXPECT_TRUE(frame.Settings().ViMMRepeat);
    frame.Prev();
    EXPECT_EQ(frame.CurrentIndex(), 2);
    EXPECT_EQ(player->TrackTitleLabel()->text(), QStringLiteral("c.wav"));

    // Another kind of file closes the player.
    frame.OpenFile(writeFile(QStringLiteral("note.txt"), "text\n"));
    EXPECT_EQ(player->PlaybackState(), TMMState::mmsUninitialized);
    EXPECT_FALSE(frame.Commands()->HandleAppCommand(14)) << "play/pause is for the player only";
}

// Several sounds handed over, or a text file that lists them, are a list:
// the first plays and the list shows; a text file naming other things is
// text.
TEST_F(ViewerMedia, TextFilesListingMediaPlayAsPlaylists)
{
    const QStringList sounds = {writeFile(QStringLiteral("a.wav"), fixtures::ToneWav(8000, 1, 30000, 440)),
                                writeFile(QStringLiteral("b.wav"), fixtures::ToneWav(8000, 1, 30000, 660))};
    const QString list = writeFile(QStringLiteral("list.txt"), "# tonight\na.wav\n\nb.wav\n");
    TFrmViewer frame;
    frame.resize(900, 600);
    frame.show();
    ASSERT_TRUE(frame.OpenFileList({list}, false));
    ASSERT_TRUE(WaitUntil([&] { return frame.Playlist() == sounds && frame.FilePlaying() == sounds.at(0); }))
        << frame.FilePlaying().toStdString();
    EXPECT_TRUE(WaitUntil([&] { return frame.CurrentMode() == vQMmodeVideo; }));
    EXPECT_TRUE(frame.PlaylistPane()->isVisibleTo(&frame));
}

// The live picture of the sound is drawn in the theme's colours, those
// given before the player was made and those of a later theme change.
TEST_F(ViewerMedia, ThePictureOfTheSoundTakesTheThemeColours)
{
    TFrmViewer frame;
    frame.resize(900, 600);
    frame.show();
    frame.ColorBackGround = 0x00102030;
    frame.ColorPanelForeGround = 0x00405060;
    frame.ColorAccent = 0x00708090;
    frame.CommitColorChanges(false);
    ASSERT_TRUE(frame.OpenFile(writeFile(QStringLiteral("a.wav"), fixtures::ToneWav(8000, 1, 30000, 440))));
    ASSERT_TRUE(WaitUntil([&] { return frame.MediaPlayer() != nullptr; }));
    auto *player = dynamic_cast<TfrmMMPlayer *>(frame.MediaPlayer());
    ASSERT_NE(player, nullptr);
    const TDisplayRender &render = player->Oscilloscope()->Render();
    EXPECT_EQ(render.ColorBackground(), qRgb(0x30, 0x20, 0x10));
    EXPECT_EQ(render.ColorChannelLeft(), qRgb(0x60, 0x50, 0x40));
    EXPECT_EQ(render.ColorPeaks2And3(), qRgb(0x90, 0x80, 0x70));

    frame.ColorBackGround = 0x00000000;
    frame.ColorPanelForeGround = 0x00FFFFFF;
    frame.CommitColorChanges(true);
    EXPECT_EQ(render.ColorBackground(), qRgb(0, 0, 0));
    EXPECT_EQ(render.ColorChannelRight(), qRgb(0xFF, 0xFF, 0xFF));
    EXPECT_EQ(render.ColorChannelDiff(), qRgb(0xFF, 0xFF, 0xFF));
}

} // namespace
